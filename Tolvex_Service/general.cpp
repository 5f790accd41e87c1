/*
 * Appends one file to another in chunks and adds files to zip archives, reporting plain success or
 * failure. AppendFileTo() copies through a heap buffer and counts a failed close of the target as
 * a failed append; CompressFile() leaves the work to ZipAddFile() and sends its message to the
 * debug output.
 */
#include "Tolvex_Service/general.h"

#include <sys/stat.h>

#include <memory>
#include <new>

#include "platform/fs/file.h"
#include "platform/sys/sys.h"
#include "platform/zip/zip.h"

namespace tolvex::service {

namespace {

constexpr size_t kCopyBuffer = 10000;

bool SameFile(const File& a, const File& b) {
  struct stat sa {
  }, sb{};
  // Device and inode together identify a file, so a link or another spelling of the same path is
  // recognised too.
  if (::fstat(fileno(a.handle()), &sa) != 0 || ::fstat(fileno(b.handle()), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool AppendFileTo(const std::string& target, const std::string& source) {
  File out;
  if (!out.Open(target, File::kAppend)) return false;
  File in;
  if (!in.Open(source, File::kRead)) {
    out.Close();
    return false;
  }
  // A file appended to itself would grow without end.
  bool ok = !SameFile(out, in);
  std::unique_ptr<char[]> buffer(ok ? new (std::nothrow) char[kCopyBuffer] : nullptr);
  if (!buffer) ok = false;
  while (ok) {
    size_t n = in.Read(buffer.get(), kCopyBuffer);
    if (n == 0) {
      // Zero bytes can mean the end or a read error.
      if (in.Error() && !in.Eof()) ok = false;
      break;
    }
    if (!out.Write(buffer.get(), n)) ok = false;
  }
  in.Close();
  if (!out.Close()) ok = false;
  return ok;
}

bool CompressFile(const std::string& file, const std::string& archive) {
  ZipResult r = ZipAddFile(archive, file, ZipEntryName(file));
  if (!r.ok) DebugOutput("Tolvex_Service: Compress " + file + " into " + archive + ": " + r.message);
  return r.ok;
}

}  // namespace tolvex::service
