#pragma once
// Files and paths. Paths compose with '/'.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tolvex {

// File-error causes as the framework numbers them.
enum FileCause : int {
  kCauseNone = 0,
  kCauseGeneric = 1,
  kCauseFileNotFound = 2,
  kCauseBadPath = 3,
  kCauseTooManyOpenFiles = 4,
  kCauseAccessDenied = 5,
  kCauseInvalidFile = 6,
  kCauseRemoveCurrentDir = 7,
  kCauseDirectoryFull = 8,
  kCauseBadSeek = 9,
  kCauseHardIO = 10,
  kCauseSharingViolation = 11,
  kCauseLockViolation = 12,
  kCauseDiskFull = 13,
  kCauseEndOfFile = 14,
};
int FileCauseFromErrno(int err);

// Binary file over stdio with sticky error/EOF flags and 64-bit seek.
class File {
 public:
  enum Mode : unsigned {
    kRead = 1,
    kWrite = 2,      // create/truncate
    kReadWrite = 3,  // existing file
    kAppend = 4,     // create if missing, write at end
    kCreateNew = 8,  // with kWrite: fail when the file exists (O_EXCL)
    kPrivate = 16,   // the file is made 0600 (only its user reads it); a link is refused
  };
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;

  // Returns false on failure; cause() and osError() then tell why.
  bool Open(const std::string& path, unsigned mode);
  // Returns false when flushing or closing failed (a write that did not land).
  bool Close();
  bool IsOpen() const { return fp_ != nullptr; }

  size_t Read(void* buf, size_t n);       // short count at EOF or error
  bool Write(const void* buf, size_t n);  // false unless all n bytes written
  bool Write(std::string_view s) { return Write(s.data(), s.size()); }
  bool Seek(int64_t offset, int whence);  // SEEK_SET/SEEK_CUR/SEEK_END
  int64_t Tell() const;
  int64_t Length() const;
  bool Flush();
  bool Eof() const;
  bool Error() const;

  int cause() const { return cause_; }
  int osError() const { return osError_; }
  const std::string& path() const { return path_; }
  FILE* handle() const { return fp_; }

  // Failure injection for tests: the next write fails with this errno.
  void InjectWriteError(int err) { injectedWriteErrno_ = err; }

 private:
  void SetError(int err);
  FILE* fp_ = nullptr;
  std::string path_;
  int cause_ = kCauseNone;
  int osError_ = 0;
  int injectedWriteErrno_ = 0;
  bool writeFailed_ = false;  // a failed write makes Close() report failure
};

// Whole-file helpers; false on any failure.
bool ReadWholeFile(const std::string& path, std::string& out, int* cause = nullptr);
bool WriteWholeFile(const std::string& path, std::string_view data, int* cause = nullptr);

// "$TMPDIR" or "/tmp/", always ending in '/'.
std::string TempPath();
// Creates a new unique empty file "<dir>/<prefix><hex>.tmp" with O_EXCL and
// mode 0600 and returns its path; "" on failure. Never returns an existing file.
std::string TempFileName(const std::string& dir, const std::string& prefix);

struct PathParts {
  std::string folder;  // with trailing '/', or ""
  std::string name;    // without extension
  std::string ext;     // with leading '.', or ""
};
PathParts SplitPath(std::string_view path);
std::string FolderOf(std::string_view path);    // with trailing '/', "" when none
std::string FileNameOf(std::string_view path);  // last component
std::string JoinPath(std::string_view a, std::string_view b);
std::string EnsureTrailingSlash(std::string_view folder);
// Backslashes of composed Windows-style paths become '/'.
std::string ToSlashes(std::string_view path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool CreateDirectories(const std::string& path);  // like mkdir -p
// A folder that only this user may enter: created 0700 when missing, and
// refused when it is not a directory of ours.
bool PrivateFolder(const std::string& folder);
// The user's folder of debug logs, ${XDG_STATE_HOME:-~/.local/state}/tolvex/
// (private, made when missing); empty when there is none.
std::string DebugLogFolder();
bool RemoveFile(const std::string& path);
int64_t FileSize(const std::string& path);  // -1 when missing

}  // namespace tolvex
