/*
 * Wraps a stdio stream in an object that translates errno values into a small set of causes, and
 * adds helpers for whole files, temporary files and paths. Open clears the earlier state; later
 * failures are recorded in cause_ and osError_, which stay until another failure or the next Open
 * replaces them, so a caller can run several operations and ask once at the end. A failed write or
 * flush also sets writeFailed_, which makes Close return false even if closing succeeds. The
 * whole-file helpers run this open, transfer, close sequence. The path helpers work on text or ask
 * the file system directly and share no state with File.
 */
#include "platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace tolvex {

// Codes without a case, EINVAL among them, become kCauseGeneric. Open and Seek overrule the result
// where they know more.
int FileCauseFromErrno(int err) {
  switch (err) {
    case 0: return kCauseNone;
    case ENOENT: return kCauseFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kCauseBadPath;
    case EMFILE:
    case ENFILE: return kCauseTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kCauseAccessDenied;
    case EBADF: return kCauseInvalidFile;
    case EMLINK: return kCauseDirectoryFull;
    case ESPIPE: return kCauseBadSeek;
    case EIO: return kCauseHardIO;
    case EBUSY:
    case ETXTBSY: return kCauseSharingViolation;
    case ENOLCK:
    case EDEADLK: return kCauseLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kCauseDiskFull;
    default: return kCauseGeneric;
  }
}

// The result of fclose is lost here, so a caller who must know that buffered data was written has
// to call Close first.
File::~File() {
  if (fp_) std::fclose(fp_);
}

// Clearing o.fp_ leaves one owner of the stream; otherwise both destructors would close it.
File::File(File&& o) noexcept
    : fp_(o.fp_),
      path_(std::move(o.path_)),
      cause_(o.cause_),
      osError_(o.osError_),
      injectedWriteErrno_(o.injectedWriteErrno_),
      writeFailed_(o.writeFailed_) {
  o.fp_ = nullptr;
}

File& File::operator=(File&& o) noexcept {
  // Without this test a self-assignment would close the stream and then keep the dangling pointer.
  if (this != &o) {
    if (fp_) std::fclose(fp_);
    fp_ = o.fp_;
    path_ = std::move(o.path_);
    cause_ = o.cause_;
    osError_ = o.osError_;
    injectedWriteErrno_ = o.injectedWriteErrno_;
    writeFailed_ = o.writeFailed_;
    o.fp_ = nullptr;
  }
  return *this;
}

void File::SetError(int err) {
  osError_ = err;
  cause_ = FileCauseFromErrno(err);
  // Error() tests cause_, so a recorded failure must never carry kCauseNone, even when err is 0.
  if (cause_ == kCauseNone) cause_ = kCauseGeneric;
}

bool File::Open(const std::string& path, unsigned mode) {
  // Comes before the resets below, because Close may itself record an error that must not show up
  // as one of the new file.
  if (fp_) Close();
  path_ = path;
  cause_ = kCauseNone;
  osError_ = 0;
  writeFailed_ = false;
  injectedWriteErrno_ = 0;

  bool read = mode & kRead, write = mode & kWrite, append = mode & kAppend, createNew = mode & kCreateNew;
  const char* m = nullptr;
  // Append wins over write. kWrite alone empties or creates the file, while kRead with kWrite
  // needs an existing file and keeps its content unless kCreateNew is given.
  if (append) {
    m = read ? "a+" : "a";
  } else if (read && write) {
    m = createNew ? "w+" : "r+";
  } else if (write) {
    m = "w";
  } else if (read) {
    m = "r";
  } else {
    SetError(EINVAL);
    return false;
  }
  char fmode[8];
  // "x" makes the open fail if the file exists. kRead, kWrite and kCreateNew together give
  // "w+bxe".
  std::snprintf(fmode, sizeof fmode, "%sb%se", m, createNew && (write || append) ? "x" : "");  // e: close on exec

  errno = 0;
  FILE* fp = nullptr;
  if (mode & kPrivate) {
    // The flags of the fopen mode above; a link is not followed, and a file
    // that was there already becomes private too.
    const bool existingOnly = read && write && !append && !createNew;  // "r+"
    // kWrite alone ends up as O_WRONLY, O_CREAT and O_TRUNC. kRead with kWrite is existingOnly, so
    // it gets O_RDWR without O_CREAT or O_TRUNC.
    int flags = O_CLOEXEC | O_NOFOLLOW | (read && (write || append) ? O_RDWR : write || append ? O_WRONLY : O_RDONLY);
    if ((write || append) && !existingOnly) flags |= O_CREAT;
    if (write && !append && !existingOnly) flags |= O_TRUNC;
    if (append) flags |= O_APPEND;
    if (createNew && (write || append)) flags |= O_EXCL;
    constexpr mode_t kPrivateMode = 0600;
    const int fd = ::open(path.c_str(), flags, kPrivateMode);
    // The descriptor is closed by hand here because no FILE owns it yet. fp stays null, so the
    // common failure path below handles this case too.
    if (fd >= 0 && (::fchmod(fd, kPrivateMode) != 0 || !(fp = ::fdopen(fd, fmode)))) ::close(fd);
  } else {
    fp = std::fopen(path.c_str(), fmode);
  }
  if (!fp) {
    int err = errno ? errno : EINVAL;
    SetError(err);
    // A missing folder is a bad path, not a missing file.
    std::string folder = FolderOf(path);
    // Only cause_ changes; osError_ remains ENOENT. /tmp/none/a.txt gives kCauseBadPath when
    // /tmp/none does not exist.
    if (err == ENOENT && !folder.empty() && !DirectoryExists(folder)) cause_ = kCauseBadPath;
    return false;
  }
  // A folder is not a file (fopen of a folder for reading succeeds on Linux).
  struct stat st;
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    SetError(EISDIR);
    return false;
  }
  // Set only after every test has passed, so a failed Open leaves the object closed.
  fp_ = fp;
  return true;
}

// Closing a closed File succeeds. The first error is the one kept: once ok is false, later steps
// no longer call SetError, so the cause of a failed Write survives.
bool File::Close() {
  if (!fp_) return true;
  bool ok = !writeFailed_;
  errno = 0;
  if (std::fflush(fp_) != 0) {
    if (ok) SetError(errno ? errno : EIO);
    ok = false;
  }
  // The stream's error flag is sticky, so an earlier read error also makes Close return false.
  if (std::ferror(fp_) && ok) {
    SetError(errno ? errno : EIO);
    ok = false;
  }
  errno = 0;
  // Runs even after a failed flush, because the stream must be released either way.
  if (std::fclose(fp_) != 0) {
    if (ok) SetError(errno ? errno : EIO);
    ok = false;
  }
  fp_ = nullptr;
  return ok;
}

// A short count means end of file or an error; Eof and Error tell them apart.
size_t File::Read(void* buf, size_t n) {
  if (!fp_) {
    SetError(EBADF);
    return 0;
  }
  if (n == 0) return 0;
  errno = 0;
  size_t got = std::fread(buf, 1, n, fp_);
  if (got < n && std::ferror(fp_)) SetError(errno ? errno : EIO);
  return got;
}

bool File::Write(const void* buf, size_t n) {
  if (!fp_) {
    SetError(EBADF);
    return false;
  }
  // An injected error fires once: it is cleared before the failure is reported, nothing is
  // written, and the next Write works normally.
  if (injectedWriteErrno_) {
    int err = injectedWriteErrno_;
    injectedWriteErrno_ = 0;
    writeFailed_ = true;
    SetError(err);
    return false;
  }
  if (n == 0) return true;
  errno = 0;
  // Success means only that stdio took the bytes. A full disk may not show until Flush or Close.
  size_t put = std::fwrite(buf, 1, n, fp_);
  if (put != n) {
    writeFailed_ = true;
    SetError(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool File::Seek(int64_t offset, int whence) {
  if (!fp_) {
    SetError(EBADF);
    return false;
  }
  errno = 0;
  if (fseeko(fp_, static_cast<off_t>(offset), whence) != 0) {
    int err = errno ? errno : EINVAL;
    SetError(err);
    // EINVAL, as for a position before the start of the file, would map to kCauseGeneric, so the
    // cause is made precise here.
    if (err == EINVAL) cause_ = kCauseBadSeek;
    return false;
  }
  return true;
}

int64_t File::Tell() const {
  if (!fp_) return -1;
  return static_cast<int64_t>(ftello(fp_));
}

int64_t File::Length() const {
  if (!fp_) return -1;
  // fstat doesn't see bytes still in the stdio buffer. Without the flush, a new file with 10
  // buffered bytes would report 0.
  std::fflush(fp_);
  struct stat st;
  if (fstat(fileno(fp_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::Flush() {
  if (!fp_) {
    SetError(EBADF);
    return false;
  }
  errno = 0;
  if (std::fflush(fp_) != 0) {
    // Remembered so that Close also returns false, even if its own flush finds nothing left to
    // write.
    writeFailed_ = true;
    SetError(errno ? errno : EIO);
    return false;
  }
  return true;
}

// Becomes true only after a read has run into the end, not when the position merely reaches it.
bool File::Eof() const { return fp_ && std::feof(fp_); }

bool File::Error() const { return cause_ != kCauseNone || (fp_ && std::ferror(fp_)); }

// ---- whole files ----

bool ReadWholeFile(const std::string& path, std::string& out, int* cause) {
  // A failed open leaves out empty, but a read error later on leaves the part read so far.
  out.clear();
  File f;
  if (!f.Open(path, File::kRead)) {
    if (cause) *cause = f.cause();
    return false;
  }
  char buf[65536];
  for (;;) {
    size_t n = f.Read(buf, sizeof buf);
    out.append(buf, n);
    // A file of exactly 131072 bytes takes three reads, the last of which returns 0 and ends the
    // loop.
    if (n < sizeof buf) break;
  }
  // The result and cause are taken before Close, which could replace them.
  bool ok = !f.Error();
  int why = f.cause();
  f.Close();
  if (cause) *cause = ok ? kCauseNone : why;
  return ok;
}

bool WriteWholeFile(const std::string& path, std::string_view data, int* cause) {
  File f;
  // Empties an existing file at once, so a failed write leaves it empty or partial rather than
  // with its old content.
  if (!f.Open(path, File::kWrite)) {
    if (cause) *cause = f.cause();
    return false;
  }
  bool ok = f.Write(data);
  // Close is called first so that it runs after a failed write too, and its result counts because
  // buffered data may fail only then.
  ok = f.Close() && ok;
  if (cause) *cause = ok ? kCauseNone : f.cause();
  return ok;
}

// ---- temporary files ----

std::string TempPath() {
  const char* t = std::getenv("TMPDIR");
  if (!t || !*t) return "/tmp/";
  return EnsureTrailingSlash(t);
}

namespace {
// One counter per process: no two calls, on any thread, produce the same name.
std::atomic<uint32_t>& TempCounter() {
  // The static is initialized once even with several threads. The random value and the process id
  // make processes start at different numbers.
  static std::atomic<uint32_t> counter{[] {
    std::random_device rd;
    return static_cast<uint32_t>(rd()) ^ (static_cast<uint32_t>(getpid()) << 12);
  }()};
  return counter;
}
}  // namespace

// The file is left in place, empty and with mode 0600, to reserve the name; the caller has to
// remove it.
std::string TempFileName(const std::string& dir, const std::string& prefix) {
  std::string folder = EnsureTrailingSlash(dir.empty() ? TempPath() : dir);
  // Give up after a bounded number of names that already exist.
  for (int attempt = 0; attempt < 65536; ++attempt) {
    uint32_t n = TempCounter().fetch_add(1, std::memory_order_relaxed);
    char hex[16];
    // Fixed width keeps the names equally long: prefix "ab" and n = 0x1A2B give ab00001A2B.tmp.
    std::snprintf(hex, sizeof hex, "%08X", n);
    std::string path = folder + prefix + hex + ".tmp";
    // O_EXCL with O_CREAT never follows a symbolic link and never opens an existing file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Other errors, such as a missing folder, would recur with each name, so only a name clash is
    // retried.
    if (errno != EEXIST) return "";
  }
  return "";
}

// ---- paths ----

PathParts SplitPath(std::string_view path) {
  PathParts p;
  size_t slash = path.rfind('/');
  std::string_view last = path;
  if (slash != std::string_view::npos) {
    p.folder = std::string(path.substr(0, slash + 1));
    last = path.substr(slash + 1);
  }
  // Only the last component is searched, so a dot in a folder name is no extension. "/a/b.tar.gz"
  // splits into "/a/", "b.tar" and ".gz"; ".profile" has an empty name and is all extension.
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) {
    p.name = std::string(last);
  } else {
    p.name = std::string(last.substr(0, dot));
    p.ext = std::string(last.substr(dot));
  }
  return p;
}

// Keeps the final slash: "/a/b" gives "/a/", and "/a/" gives itself. A path without a slash gives
// "".
std::string FolderOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string r(a);
  // Exactly one slash is dropped or added: "a/" with "/b", and "a" with "b", both give "a/b". An
  // absolute b does not replace a.
  bool aSlash = r.back() == '/', bSlash = b.front() == '/';
  if (aSlash && bSlash)
    b.remove_prefix(1);
  else if (!aSlash && !bSlash)
    r += '/';
  r.append(b);
  return r;
}

std::string EnsureTrailingSlash(std::string_view folder) {
  std::string r(folder);
  // An empty folder stays empty; a slash added to it would turn it into the root.
  if (!r.empty() && r.back() != '/') r += '/';
  return r;
}

std::string ToSlashes(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as missing. Anything that is not a folder, such
  // as a device or pipe, counts as a file.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The error code is ignored and the outcome checked instead, so a folder that was there already,
  // or that another process has just made, counts as success.
  return DirectoryExists(path);
}

bool RemoveFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

int64_t FileSize(const std::string& path) {
  struct stat st;
  // -1 keeps failure and folders apart from an empty file, whose size is 0.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool PrivateFolder(const std::string& folder) {
  // The second DirectoryExists accepts the case where another process made the folder between the
  // first test and mkdir.
  if (!DirectoryExists(folder) && ::mkdir(folder.c_str(), 0700) != 0 && !DirectoryExists(folder)) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return true;
}

std::string DebugLogFolder() {
  std::string state;
  // Only absolute paths are accepted; a relative XDG_STATE_HOME falls through to HOME.
  // HOME=/home/u gives /home/u/.local/state/tolvex/.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    state = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  // The parent has to exist first, because PrivateFolder's mkdir makes a single level.
  if (!CreateDirectories(state)) return {};
  const std::string folder = EnsureTrailingSlash(state) + "tolvex/";
  return PrivateFolder(folder) ? folder : std::string();
}

}  // namespace tolvex
