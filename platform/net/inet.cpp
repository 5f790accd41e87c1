// Internet transfers over libcurl.
#include "platform/net/inet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/net/curl_util.h"

namespace tolvex::net {

namespace {

// Runs HTTP fetches and PUTs and FTP logins, uploads and downloads on libcurl easy handles, and
// turns their results into WinINet error numbers. OpenUrl makes a handle for one fetch, while a
// Connection keeps one handle that its requests reset and set up again, so a live connection can
// be used once more. Each operation clears t_lastResponse, hooks a ResponseLog on its own stack to
// the handle with ApplyCommon, performs, detaches the log and publishes it to t_lastResponse,
// which belongs to the calling thread. The callers' functions run inside wrappers that turn
// exceptions into aborts, because nothing may be thrown through libcurl's C code.
thread_local std::string t_lastResponse;

bool IsAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Takes an unsigned byte so that c >> 4 stays within 0 to 15 for bytes above 0x7F; a space (0x20)
// becomes "%20".
void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool FtpPathKeeps(unsigned char c) {
  if (IsAlnum(c)) return true;
  // strchr also finds the terminating NUL of its list, so without the c != 0 test a zero byte
  // would count as kept.
  return std::strchr("-._~!$&'()*+,=:@/", c) != nullptr && c != 0;
}

bool HttpObjectKeeps(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"<>\\^`{|}#", c) == nullptr;
}

// Rounds up to whole seconds, as the two libcurl options that use it take no milliseconds: 1500
// gives 2499 / 1000 = 2. The minimum of 1 matters because a low-speed time of 0 would switch that
// check off.
uint32_t Seconds(uint32_t ms) { return std::max<uint32_t>(1, (ms + 999) / 1000); }

std::string FtpUrl(const ServerName& server, std::string_view remotePath) {
  std::string url = "ftp://" + server.Authority(21) + "/";
  if (!remotePath.empty() && remotePath.front() == '/') {
    url += "%2F";
    remotePath.remove_prefix(1);
  }
  url += EncodeFtpPath(remotePath);
  return url;
}

// The strings tested here reach libcurl through c_str(), where a NUL would cut them short, and end
// up in line-based commands or headers, where a CR or LF would end the line early.
bool BadText(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
}

}  // namespace

// ---- curl helpers shared with the mail layer ----

void ResponseLog::Add(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A blank line, such as the one that closes an HTTP header block, neither clears nor extends the
  // kept reply.
  if (line.empty()) return;
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {  // a new HTTP status line
    // Replacing the text each time leaves the status line of the last response after redirects or
    // interim replies.
    text_.assign(line);
    inReply_ = false;
    return;
  }
  if (http_) return;  // other HTTP header lines are not responses
  if (!inReply_) text_.clear();
  constexpr size_t kMaxText = 4096;  // a reply of the server, bounded
  // Once the text is full, further lines are dropped but still pass the checks below, so the end
  // of a long multi-line reply is noticed all the same.
  if (text_.size() < kMaxText) {
    if (!text_.empty()) text_ += "\r\n";
    // The size is tested again because the separator alone can take it from 4095 to 4097, and
    // kMaxText - text_.size() would then wrap to a huge count.
    if (text_.size() < kMaxText) text_.append(line.substr(0, kMaxText - text_.size()));
  }
  // "ddd-" opens a multi-line reply that "ddd " ends.
  if (!inReply_) {
    // After "220-Welcome" replyOpen_ is "220", and lines are gathered until one starts with "220
    // ". A line inside the reply that starts with another code, or with "220-" again, does not end
    // it.
    inReply_ = line.size() >= 4 && line[3] == '-';
    if (inReply_) replyOpen_.assign(line.substr(0, 3));
  } else if (line.size() >= 4 && line.substr(0, 3) == replyOpen_ && line[3] == ' ') {
    inReply_ = false;
  }
  // Waits for the whole reply, then reads the code from the start of the joined text. The refusal
  // outlives later replies: after "550 No such file" and "221 Goodbye", text_ holds the 221 and
  // refusal_ still holds the 550.
  if (!inReply_ && CodeOf(text_) >= 400) refusal_ = text_;
}

// Gives 0 for a reply that does not start with three digits, so such a line never counts as a
// refusal.
int ResponseLog::CodeOf(std::string_view reply) {
  if (reply.size() < 3) return 0;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (reply[i] < '0' || reply[i] > '9') return 0;
    code = code * 10 + (reply[i] - '0');
  }
  return code;
}

size_t ResponseLog::HeaderCallback(char* data, size_t size, size_t n, void* user) {
  try {
    static_cast<ResponseLog*>(user)->Add(std::string_view(data, size * n));
  } catch (...) {  // a reply not kept is no reason to fail the transfer
  }
  // libcurl takes any count other than the one it handed over as a failed write and ends the
  // transfer, so the full count is returned even when Add threw.
  return size * n;
}

size_t ResponseLog::Discard(char*, size_t size, size_t n, void*) { return size * n; }

// An operation can succeed although the server refused one of its commands on the way, so the
// refusal is used only when the whole operation failed.
void ResponseLog::Publish(bool failed) const { t_lastResponse = failed && !refusal_.empty() ? refusal_ : text_; }

// Must run after curl_easy_reset, which would wipe these options, and before the caller's own
// options, since some of those replace what is set here, such as the write callback. log has to
// stay alive until DetachLog is called.
void ApplyCommon(void* handle, const Timeouts& t, ResponseLog* log) {
  CURL* h = static_cast<CURL*>(handle);
  // Without this libcurl may use SIGALRM to time out name lookups, which affects the whole process
  // and does not work with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectMs));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(Seconds(t.receiveMs)));
  // Together with the time below this ends a transfer that moves less than one byte a second for
  // that long. No limit is set on the total time, so a large transfer may run on as long as data
  // flows.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(Seconds(t.receiveMs)));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ResponseLog::HeaderCallback);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, log);
  // Paths go to the server as the caller gave them: no "." or ".." removed.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  // Response bodies nobody asked for (of a PUT, say) are dropped, never
  // written to stdout.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ResponseLog::Discard);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
}

// The log lives on the stack of one operation while the handle may live longer. Callback and
// pointer are changed together, because HeaderCallback would dereference the null pointer, whereas
// Discard ignores it.
void DetachLog(void* handle) {
  CURL* h = static_cast<CURL*>(handle);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ResponseLog::Discard);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
}

namespace {

// Points to the caller's function without copying it, so that function must outlive
// curl_easy_perform. remaining starts at the announced upload size and counts down.
struct ReadCtx {
  const ReadFn* read;
  uint64_t remaining;
};

size_t ReadCallback(char* buf, size_t size, size_t n, void* user) {
  auto* ctx = static_cast<ReadCtx*>(user);
  // Offers the source no more than is left of the announced size: with 10 bytes remaining and a 64
  // KB buffer max is 10, and the next call returns 0 without asking the source again. Taking the
  // minimum in 64 bits first means the cast cannot lose bits.
  size_t max = static_cast<size_t>(std::min<uint64_t>(size * n, ctx->remaining));
  if (max == 0) return 0;
  long got;
  try {
    got = (*ctx->read)(buf, max);
  } catch (...) {
    return CURL_READFUNC_ABORT;
  }
  // The negative case is tested first so that the cast is meaningful. A count above max would make
  // remaining wrap below zero and have libcurl send bytes beyond its buffer.
  if (got < 0 || static_cast<size_t>(got) > max) return CURL_READFUNC_ABORT;
  ctx->remaining -= static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

size_t WriteCallback(char* data, size_t size, size_t n, void* user) {
  const WriteFn& write = *static_cast<const WriteFn*>(user);
  try {
    // A return of 0 for non-empty data makes libcurl stop with CURLE_WRITE_ERROR, which
    // ErrorFromCurl reports as ERROR_INTERNET_OPERATION_CANCELLED.
    return write(std::string_view(data, size * n)) ? size * n : 0;
  } catch (...) {
    return 0;
  }
}

// Carries the handle next to the sink because libcurl's write callback is not told the response
// status; BodyCallback asks the handle for it with each piece.
struct BodyCtx {
  CURL* h;
  const BodyFn* sink;
};

size_t BodyCallback(char* data, size_t size, size_t n, void* user) {
  auto* ctx = static_cast<BodyCtx*>(user);
  long status = 0;
  curl_easy_getinfo(ctx->h, CURLINFO_RESPONSE_CODE, &status);
  try {
    return (*ctx->sink)(status, std::string_view(data, size * n)) ? size * n : 0;
  } catch (...) {
    return 0;
  }
}

struct EasyHandle {
  CURL* h = nullptr;
  EasyHandle() {
    // libcurl's global set-up has to come before the first easy handle. h is still null if the
    // handle could not be made, so users of this struct test it before use.
    EnsureCurlInitialised();
    h = curl_easy_init();
  }
  ~EasyHandle() {
    if (h) curl_easy_cleanup(h);
  }
};

}  // namespace

// ---- the one table ----

Win32Error ErrorFromCurl(int curlCode) {
  switch (curlCode) {  // an int: codes of newer libcurl versions are not CURLcode values here
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_NOT_BUILT_IN: return ERROR_INTERNET_PROTOCOL_NOT_FOUND;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_INTERFACE_FAILED:
    case CURLE_NO_CONNECTION_AVAILABLE:
    case CURLE_PROXY:
    case CURLE_QUIC_CONNECT_ERROR: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // The server answered with a refusal: its reply is the extended error.
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_UPLOAD_FAILED:
    // These codes can also stem from trouble other than a final refusal; the caller learns what
    // the server said, if anything, from LastResponseInfo().
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_RANGE_ERROR:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_PRET_FAILED: return ERROR_INTERNET_EXTENDED_ERROR;
    case CURLE_FTP_ACCEPT_FAILED: return ERROR_FTP_DROPPED;
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return ERROR_FTP_NO_PASSIVE_MODE;
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_LOGIN_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    // The callbacks in this file return 0 or CURL_READFUNC_ABORT when the caller's function fails
    // or throws, so an abort asked for by the caller comes out here as a cancelled operation.
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_UNKNOWN_OPTION:
    case CURLE_SETOPT_OPTION_SYNTAX: return ERROR_INTERNET_INVALID_OPTION;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_INVALIDCERTSTATUS: return ERROR_INTERNET_SEC_CERT_REV_FAILED;
    case CURLE_SSL_CLIENTCERT: return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// ENOENT is the one case that depends on creating: a file about to be created need not exist, so
// what is missing must be part of its path.
Win32Error ErrorFromErrno(int err, bool creating) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return creating ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // Windows answers an attempt to open a folder as a file with access denied, so EISDIR joins
    // the permission errors.
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case ENOSPC:
    case EDQUOT: return 112;        // ERROR_DISK_FULL
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return 80;  // ERROR_FILE_EXISTS
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return 31;  // ERROR_GEN_FAILURE
  }
}

std::string LastResponseInfo() { return t_lastResponse; }

Win32Error EnsureCurlInitialised() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // Threads that arrive during the first call wait for it to finish. The result is kept, so after
  // a failure every later call returns the same error and nothing is retried.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK ? 0 : ERROR_INTERNET_INTERNAL_ERROR;
}

// ---- encoding and names ----

std::string EncodeFtpPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  // Works on single bytes, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". A '%' is escaped as well: the
  // path is taken as a plain name, and "a%20b" becomes "a%2520b".
  for (unsigned char c : path) {
    if (FtpPathKeeps(c))
      out += static_cast<char>(c);
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string EncodeHttpObject(std::string_view object) {
  std::string out;
  out.reserve(object.size() + 1);
  // Here '%' and '?' pass through, so "a b?x=%20" becomes "/a%20b?x=%20". An empty object becomes
  // "/".
  if (object.empty() || object.front() != '/') out += '/';
  for (unsigned char c : object) {
    if (HttpObjectKeeps(c))
      out += static_cast<char>(c);
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string ServerName::Authority(uint16_t defaultPort) const {
  // ServerName stores hosts without brackets, so a colon in the host is what marks an IPv6
  // literal. "::1" with port 0 and default 21 gives "[::1]:21".
  bool v6 = host.find(':') != std::string::npos;
  std::string out = v6 ? "[" + host + "]" : host;
  out += ':';
  out += std::to_string(port ? port : defaultPort);
  return out;
}

// Splits the text first, then checks host and port. *out is emptied at the start and filled only
// at the end, so after an error it holds an empty host and port 0.
Win32Error ParseServerName(std::string_view server, ServerName* out) {
  *out = ServerName{};
  if (server.empty() || server.size() > kMaxServerLength) return ERROR_INTERNET_INVALID_URL;
  std::string_view host, port;
  bool v6 = false;
  if (server.front() == '[') {
    size_t close = server.find(']');
    if (close == std::string_view::npos) return ERROR_INTERNET_INVALID_URL;
    // For "[::1]:8080" the bracket closes at index 4, so the host is the 3 characters from index
    // 1, "::1", and the rest is ":8080".
    host = server.substr(1, close - 1);
    std::string_view rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return ERROR_INTERNET_INVALID_URL;
      port = rest.substr(1);
      if (port.empty()) return ERROR_INTERNET_INVALID_URL;
    }
    v6 = true;
  } else {
    // One colon separates host and port. Two or more mean a bare IPv6 literal, where a port could
    // not be told from the last group, so the whole text is the host.
    size_t colons = static_cast<size_t>(std::count(server.begin(), server.end(), ':'));
    if (colons == 1) {
      size_t c = server.find(':');
      host = server.substr(0, c);
      port = server.substr(c + 1);
      if (port.empty()) return ERROR_INTERNET_INVALID_URL;
    } else {
      host = server;
      v6 = colons > 1;
    }
  }
  if (host.empty()) return ERROR_INTERNET_INVALID_URL;
  for (unsigned char c : host) {
    // Checks only which characters occur, not whether the address is well formed. None of the
    // accepted ones can end the host part of a URL, so Authority() may insert the host without
    // escaping.
    bool ok = v6 ? (IsHex(c) || c == ':' || c == '.') : (IsAlnum(c) || c == '-' || c == '.' || c == '_');
    if (!ok) return ERROR_INTERNET_INVALID_URL;
  }
  unsigned long p = 0;
  if (!port.empty()) {
    // Five digits keep p at 99999 or less, so the sum cannot overflow before the range test.
    if (port.size() > 5) return ERROR_INTERNET_INVALID_URL;
    for (char c : port) {
      if (c < '0' || c > '9') return ERROR_INTERNET_INVALID_URL;
      p = p * 10 + static_cast<unsigned long>(c - '0');
    }
    // An explicit port 0 is refused because 0 in ServerName means that no port was given.
    if (p == 0 || p > 65535) return ERROR_INTERNET_INVALID_URL;
  }
  out->host.assign(host);
  out->port = static_cast<uint16_t>(p);
  return 0;
}

// ---- session and URL fetch ----

Session::Session(std::string agent) : agent_(std::move(agent)) { EnsureCurlInitialised(); }

Win32Error OpenUrl(const Session& session, const std::string& url, const BodyFn& sink, long* status) {
  *status = 0;
  // Cleared before the first check, so a URL refused without any network traffic does not leave
  // the text of an earlier operation behind.
  t_lastResponse.clear();
  if (url.empty() || url.size() > kMaxUrlLength || BadText(url)) return ERROR_INTERNET_INVALID_URL;
  {
    CURLU* u = curl_url();
    if (!u) return ERROR_NOT_ENOUGH_MEMORY;
    // Uses libcurl's own parser, so this check and the transfer read the URL alike. With flags 0 a
    // missing scheme is not guessed, and "example.com/x" is refused.
    CURLUcode uc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    char* scheme = nullptr;
    if (uc == CURLUE_OK) uc = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    std::string s = scheme ? scheme : "";
    curl_free(scheme);
    curl_url_cleanup(u);
    if (uc == CURLUE_BAD_SCHEME || uc == CURLUE_UNSUPPORTED_SCHEME || uc == CURLUE_NO_SCHEME)
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    if (uc != CURLUE_OK) return ERROR_INTERNET_INVALID_URL;
    if (s != "http" && s != "https") return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
  }
  EasyHandle e;
  if (!e.h) return ERROR_INTERNET_OUT_OF_HANDLES;
  ResponseLog log(true);
  ApplyCommon(e.h, session.timeouts(), &log);
  BodyCtx ctx{e.h, &sink};
  curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect to another scheme therefore ends the fetch with an error instead of being followed.
  curl_easy_setopt(e.h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e.h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e.h, CURLOPT_USERAGENT, session.agent().c_str());
  curl_easy_setopt(e.h, CURLOPT_HTTPGET, 1L);
  // Replaces the Discard callback that ApplyCommon installed, so it has to come after that call.
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, &BodyCallback);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &ctx);
  CURLcode rc = curl_easy_perform(e.h);
  // An HTTP error status is not a libcurl failure here: a 404 gives CURLE_OK, its page goes to
  // sink, and the function returns 0. Callers have to look at *status as well.
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, status);
  // log is declared after e and so is destroyed before it; the handle must not point at log when
  // its destructor closes the connection.
  DetachLog(e.h);
  log.Publish(rc != CURLE_OK);
  return ErrorFromCurl(rc);
}

// ---- connection ----

struct Connection::Impl {
  EasyHandle easy;
  // Kept because curl_easy_reset also wipes the credentials, so each request has to set them
  // again.
  std::string user, password;
  Timeouts timeouts;
  std::string agent;
};

Connection::Connection(const Session& session, uint32_t service) : impl_(std::make_unique<Impl>()), service_(service) {
  impl_->timeouts = session.timeouts();
  impl_->agent = session.agent();
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
Connection::~Connection() = default;

namespace {

// An FTP request on url with the NOCWD file method, logged in as user when
// one is given.
void SetFtpRequest(CURL* h, const std::string& url, const std::string& user, const std::string& password) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  // Sends the whole path with the transfer command instead of changing folders first, so a
  // relative path keeps its meaning from one transfer to the next on the same connection.
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  if (!user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
  }
}

}  // namespace

Win32Error Connection::Open(const Session& session, const std::string& server, const std::string& user,
                            const std::string& password, uint32_t service, std::unique_ptr<Connection>* out) {
  // Releases a connection the caller still holds in *out, even if the new one then fails to open.
  out->reset();
  t_lastResponse.clear();
  if (service != INTERNET_SERVICE_FTP && service != INTERNET_SERVICE_HTTP) return ERROR_INVALID_PARAMETER;
  if (user.size() > kMaxCredentialLength || password.size() > kMaxCredentialLength || BadText(user) ||
      BadText(password))
    return ERROR_INVALID_PARAMETER;
  std::unique_ptr<Connection> c(new Connection(session, service));
  if (!c->impl_->easy.h) return ERROR_INTERNET_OUT_OF_HANDLES;
  c->serverText_ = server;
  c->impl_->user = user;
  c->impl_->password = password;
  Win32Error parsed = ParseServerName(server, &c->server_);
  // For HTTP a malformed server text is only remembered, and HttpPut reports it later. FTP needs
  // the server now and fails at once.
  c->serverValid_ = parsed == 0;
  if (service == INTERNET_SERVICE_FTP) {
    if (parsed) return parsed;
    // Log in now: connect, USER/PASS, PWD; the connection stays open for the
    // transfers that follow.
    CURL* h = c->impl_->easy.h;
    ResponseLog log(false);
    ApplyCommon(h, c->impl_->timeouts, &log);
    std::string url = FtpUrl(c->server_, "");
    SetFtpRequest(h, url, user, password);
    // Without a body no folder listing is fetched. The option stays set on the handle until the
    // next transfer resets it.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    CURLcode rc = curl_easy_perform(h);
    DetachLog(h);
    log.Publish(rc != CURLE_OK);
    if (rc != CURLE_OK) return ErrorFromCurl(rc);
  }
  *out = std::move(c);
  return 0;
}

Win32Error Connection::FtpPutFile(const std::string& remotePath, uint32_t flags, uint64_t size, const ReadFn& read) {
  t_lastResponse.clear();
  if (service_ != INTERNET_SERVICE_FTP) return ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
  if (remotePath.empty() || remotePath.size() > kMaxRemotePathLength || BadText(remotePath))
    return ERROR_INVALID_PARAMETER;
  CURL* h = impl_->easy.h;
  // Drops the options of the previous request, such as the NOBODY of the log-in, but keeps the
  // open connection, so the transfer can go on in the session already logged in.
  curl_easy_reset(h);
  ResponseLog log(false);
  ApplyCommon(h, impl_->timeouts, &log);
  std::string url = FtpUrl(server_, remotePath);
  ReadCtx ctx{&read, size};
  SetFtpRequest(h, url, impl_->user, impl_->password);
  // Only the two low bits count: flags of 0x80000001 masked with 3 give 1, ASCII. Each other value
  // of the two bits means binary.
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, (flags & FTP_TRANSFER_TYPE_MASK) == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadCallback);
  curl_easy_setopt(h, CURLOPT_READDATA, &ctx);
  CURLcode rc = curl_easy_perform(h);
  DetachLog(h);
  log.Publish(rc != CURLE_OK);
  return ErrorFromCurl(rc);
}

Win32Error Connection::FtpGetFile(const std::string& remotePath, uint32_t flags, const WriteFn& write) {
  t_lastResponse.clear();
  if (service_ != INTERNET_SERVICE_FTP) return ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
  if (remotePath.empty() || remotePath.size() > kMaxRemotePathLength || BadText(remotePath))
    return ERROR_INVALID_PARAMETER;
  CURL* h = impl_->easy.h;
  curl_easy_reset(h);
  ResponseLog log(false);
  ApplyCommon(h, impl_->timeouts, &log);
  std::string url = FtpUrl(server_, remotePath);
  SetFtpRequest(h, url, impl_->user, impl_->password);
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, (flags & FTP_TRANSFER_TYPE_MASK) == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteCallback);
  // The cast only satisfies libcurl's untyped pointer; WriteCallback turns it back into a const
  // reference. write must stay alive until the transfer ends.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, const_cast<WriteFn*>(&write));
  CURLcode rc = curl_easy_perform(h);
  DetachLog(h);
  log.Publish(rc != CURLE_OK);
  return ErrorFromCurl(rc);
}

Win32Error Connection::HttpPut(const std::string& object, uint64_t size, const ReadFn& read, long* status) {
  *status = 0;
  t_lastResponse.clear();
  if (service_ != INTERNET_SERVICE_HTTP) return ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
  if (!serverValid_) return ERROR_INTERNET_INVALID_URL;
  if (object.size() > kMaxRemotePathLength || BadText(object)) return ERROR_INVALID_PARAMETER;
  CURL* h = impl_->easy.h;
  curl_easy_reset(h);
  ResponseLog log(true);
  ApplyCommon(h, impl_->timeouts, &log);
  std::string url = "http://" + server_.Authority(80) + EncodeHttpObject(object);
  ReadCtx ctx{&read, size};
  // A header name with nothing after the colon removes that header, so libcurl sends the body
  // without first waiting for a "100 Continue".
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_USERAGENT, impl_->agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (!impl_->user.empty()) {
    // With Basic as the only method libcurl can send the credentials in the first request. No seek
    // callback is set, so a body already read could not be rewound for a second attempt.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, impl_->user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, impl_->password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadCallback);
  curl_easy_setopt(h, CURLOPT_READDATA, &ctx);
  CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, status);
  // libcurl keeps the pointer to the list rather than a copy, and the handle outlives this call,
  // so the option is cleared before the list is freed.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  DetachLog(h);
  log.Publish(rc != CURLE_OK);
  return ErrorFromCurl(rc);
}

}  // namespace tolvex::net
