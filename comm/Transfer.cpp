// FTP and HTTP transfers.
#include "Transfer.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace tolvex::comm {

namespace {

// Carries out one fetch or put on a worker thread while the caller waits in Execute. A fetch
// streams into a LocalTarget, which takes the target's name only after complete success; a put
// reads the file in pieces through a callback. Both end by choosing one cause among the local file
// error, the HTTP status and the network error, and record it here. The value is shared by the
// whole process and written from worker and calling threads, hence atomic.
std::atomic<uint32_t> g_lastError{0};

inline constexpr Win32Error kHandleEof = 38;         // ERROR_HANDLE_EOF
inline constexpr Win32Error kFileNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE

bool Is2xx(long status) { return status >= 200 && status <= 299; }

// Returns 0 for a usable path. A NUL inside is refused because C file functions would stop at it
// and open a shorter name.
Win32Error CheckLocalPath(const std::string& path) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  if (path.size() > kMaxLocalPath) return kFileNameTooLong;
  if (path.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
  return 0;
}

// The fallback stands in when the file holds no errno value, so a failure is not translated from
// 0.
Win32Error FileFailure(const File& f, int fallback, bool creating = false) {
  return net::ErrorFromErrno(f.osError() ? f.osError() : fallback, creating);
}

// The local file of a fetch: written to a new file beside the target and
// renamed into place only when the whole transfer succeeded, so a failed
// fetch leaves the target as it was.
class LocalTarget {
 public:
  // Covers early returns and exceptions. After a successful Commit temp_ is empty, so the finished
  // file is not removed.
  ~LocalTarget() { Discard(); }

  Win32Error Open(const std::string& path) {
    path_ = path;
    std::string folder = FolderOf(path);
    std::random_device rd;
    // Creating only new files means a name already taken gives EEXIST, and another random name is
    // tried, eight in all. Any other error would repeat itself, so it ends the loop at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
      temp_ = folder + Format(".tolvex-%08x%08x.part", static_cast<unsigned>(rd()), static_cast<unsigned>(rd()));
      if (file_.Open(temp_, File::kWrite | File::kCreateNew)) return 0;
      if (file_.osError() != EEXIST) break;
    }
    // Without this, Discard would delete a file this object never created, such as one that caused
    // EEXIST.
    temp_.clear();
    return FileFailure(file_, ENOENT, true);
  }

  bool Write(std::string_view data) {
    if (file_.Write(data.data(), data.size())) return true;
    // Kept because false only tells the transfer to stop; Run asks error() for the real cause
    // afterwards.
    err_ = FileFailure(file_, EIO);
    return false;
  }
  Win32Error error() const { return err_; }

  Win32Error Commit() {
    // Closing comes before the rename since a write error may show only then, and the target must
    // not be replaced by an incomplete file. On failure temp_ stays set for Discard.
    if (!file_.Close()) return FileFailure(file_, EIO);
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) return net::ErrorFromErrno(errno, true);
    temp_.clear();
    return 0;
  }

  void Discard() {
    if (file_.IsOpen()) file_.Close();
    if (!temp_.empty()) RemoveFile(temp_);
    temp_.clear();
  }

 private:
  std::string path_, temp_;
  File file_;
  Win32Error err_ = 0;
};

}  // namespace

// ---- last error ----

void ResetLastError() { g_lastError.store(0); }

void RecordError(Win32Error code) {
  if (code == net::ERROR_INTERNET_EXTENDED_ERROR) DebugOutput(net::LastResponseInfo() + "\n");
  g_lastError.store(code);
}

Win32Error LastError() { return g_lastError.load(); }

// ---- worker ----

TransferWorker::TransferWorker()
    : thread_([this]() -> uint32_t {
        // An exception from Run ends here as kException in the thread's result, which Execute
        // hands on to the caller.
        try {
          return static_cast<uint32_t>(Run());
        } catch (...) {
          return static_cast<uint32_t>(kException);
        }
      }) {}

TransferWorker::~TransferWorker() = default;

// Blocks until Run has ended, which is why workers may hold references to the caller's locals.
// Resume comes only now, after construction, because Run is virtual and needs the complete derived
// object. The cast undoes the one made in the thread function.
int32_t TransferWorker::Execute() {
  if (!thread_.Resume()) return kException;
  return static_cast<int32_t>(thread_.Join());
}

// ---- session and connection ----

TransferSession::TransferSession(uint32_t svc, std::string srv, std::string usr, std::string pwd)
    : session(kAgent), service(svc), server(std::move(srv)), user(std::move(usr)), password(std::move(pwd)) {}

Win32Error TransferSession::Open() { return net::EnsureCurlInitialised(); }

Win32Error TransferConnection::Open() {
  return net::Connection::Open(session.session, session.server, session.user, session.password, session.service,
                               &connection);
}

// ---- fetch ----

Win32Error FetchTransfer::FtpRemotePath(std::string* out) const {
  if (url_.size() > net::kMaxUrlLength) return net::ERROR_INTERNET_INVALID_URL;
  if (url_.find("://") == std::string::npos) {
    *out = url_;
    return out->empty() ? net::ERROR_INTERNET_INVALID_URL : 0;
  }
  // A full URL: it must name the connected server (the log-in is that
  // server's); its path is taken as URLs mean it.
  CURLU* u = curl_url();
  if (!u) return ERROR_NOT_ENOUGH_MEMORY;
  // Starts as a failure, so each condition below that is not met falls through to the clean-up
  // with this code.
  Win32Error result = net::ERROR_INTERNET_INVALID_URL;
  char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr;
  // The NUL check comes first, as c_str() would show the parser only the part before it.
  if (url_.find('\0') == std::string::npos && curl_url_set(u, CURLUPART_URL, url_.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
    if (!EqualsNoCase(scheme, "ftp")) {
      result = net::ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    } else if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
               curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
               curl_url_get(u, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK) {
      const net::ServerName& mine = connection_.connection->serverName();
      std::string h = host;
      // An IPv6 host comes in brackets: "[::1]" has 5 characters, and substr(1, 3) leaves "::1"
      // for the comparison.
      if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
      long p = Atol(port);
      // A connection port of 0 stands for the FTP default, 21, which is also what
      // CURLU_DEFAULT_PORT supplies for a URL without a port.
      if (EqualsNoCase(h, mine.host) && p == (mine.port ? mine.port : 21)) {
        std::string remote = path;
        // Only the slash that separates host and path goes: "/a/b" becomes "a/b", while "/%2Fetc",
        // decoded to "//etc", stays absolute as "/etc". A bare "/" leaves nothing and is refused.
        if (!remote.empty() && remote.front() == '/') remote.erase(0, 1);
        if (!remote.empty() && remote.find('\0') == std::string::npos) {
          *out = remote;
          result = 0;
        }
      }
    }
  }
  // Parts that were not reached are still null, which curl_free accepts.
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_free(path);
  curl_url_cleanup(u);
  return result;
}

int32_t FetchTransfer::Run() {
  if (Win32Error e = CheckLocalPath(localPath_)) {
    RecordError(e);
    return kTransferFailed;
  }
  std::string remote;
  if (connection_.session.service == net::INTERNET_SERVICE_FTP) {
    if (Win32Error e = FtpRemotePath(&remote)) {
      RecordError(e);
      return kTransferFailed;
    }
  }
  // Opened after the path checks and before the transfer, so an unwritable folder is found without
  // asking for the file.
  LocalTarget target;
  if (Win32Error e = target.Open(localPath_)) {
    RecordError(e);
    return kTransferFailed;
  }

  Win32Error err = 0;
  long status = 0;
  if (connection_.session.service == net::INTERNET_SERVICE_HTTP) {
    // The callback refuses data unless the status is 2xx, so the body of an error page does not
    // get into the file.
    err = net::OpenUrl(
        connection_.session.session, url_,
        [&](long st, std::string_view data) { return Is2xx(st) && target.Write(data); }, &status);
  } else {
    err = connection_.connection->FtpGetFile(remote, net::FTP_TRANSFER_TYPE_BINARY,
                                             [&](std::string_view data) { return target.Write(data); });
  }

  Win32Error failure = 0;
  // The order matters: a callback that returns false makes the transfer fail too, and that
  // follow-on error must not hide the cause. With a 404 the recorded code is therefore 404, and a
  // full disk outranks both. Status 0 without an error means no usable answer came.
  if (target.error())
    failure = target.error();
  else if (connection_.session.service == net::INTERNET_SERVICE_HTTP && status != 0 && !Is2xx(status))
    failure = static_cast<Win32Error>(status);  // the refusal's HTTP status
  else if (err)
    failure = err;
  else if (connection_.session.service == net::INTERNET_SERVICE_HTTP && status == 0)
    failure = net::ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (!failure) failure = target.Commit();
  if (failure) {
    target.Discard();
    RecordError(failure);
    return kTransferFailed;
  }
  return kOk;
}

// ---- put ----

int32_t PutTransfer::Run() {
  if (Win32Error e = CheckLocalPath(localPath_)) {
    RecordError(e);
    return kTransferFailed;
  }
  File file;
  if (!file.Open(localPath_, File::kRead)) {
    RecordError(FileFailure(file, ENOENT));
    return kTransferFailed;
  }
  // Fixed before sending, since the server is told this size; the callback has to deliver that
  // much.
  int64_t length = file.Length();
  if (length < 0) {
    RecordError(FileFailure(file, EIO));
    return kTransferFailed;
  }
  uint64_t size = static_cast<uint64_t>(length);

  // Pieces of the file; a failed read, or an end before the length found at
  // the start, stops the transfer.
  Win32Error readError = 0;
  net::ReadFn read = [&](char* buf, size_t max) -> long {
    size_t got = file.Read(buf, max);
    if (got < max && file.Error()) {
      readError = FileFailure(file, EIO);
      return -1;
    }
    // If the file shrinks from 100 to 60 bytes meanwhile, one read gives 60, the next 0, and the
    // put stops with kHandleEof.
    if (got == 0) {
      readError = kHandleEof;
      return -1;
    }
    return static_cast<long>(got);
  };

  Win32Error err = 0;
  long status = 0;
  bool http = connection_.session.service == net::INTERNET_SERVICE_HTTP;
  if (http)
    err = connection_.connection->HttpPut(remotePath_, size, read, &status);
  else
    err = connection_.connection->FtpPutFile(remotePath_, ftpFlags_, size, read);
  file.Close();

  Win32Error failure = 0;
  // Returning -1 makes the transfer report an error of its own, so the read error is looked at
  // first.
  if (readError)
    failure = readError;
  else if (http && status != 0 && !Is2xx(status))
    failure = static_cast<Win32Error>(status);
  else if (err)
    failure = err;
  else if (http && status == 0)
    failure = net::ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (failure) {
    RecordError(failure);
    return kTransferFailed;
  }
  return kOk;
}

}  // namespace tolvex::comm
