#pragma once
// Internet transfers (the WinINet subset the transfer library needs) over
// libcurl: a session, a connection to one FTP or HTTP server, URL fetches,
// HTTP PUT, FTP put and get. Results are WinINet error numbers (0 = success).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace tolvex::net {

// WinINet error numbers
inline constexpr Win32Error ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr Win32Error ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr Win32Error ERROR_INTERNET_EXTENDED_ERROR = 12003;
inline constexpr Win32Error ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr Win32Error ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr Win32Error ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr Win32Error ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr Win32Error ERROR_INTERNET_PROTOCOL_NOT_FOUND = 12008;
inline constexpr Win32Error ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr Win32Error ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
inline constexpr Win32Error ERROR_INTERNET_LOGIN_FAILURE = 12015;
inline constexpr Win32Error ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr Win32Error ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr Win32Error ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr Win32Error ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr Win32Error ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr Win32Error ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED = 12044;
inline constexpr Win32Error ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr Win32Error ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
inline constexpr Win32Error ERROR_FTP_DROPPED = 12111;
inline constexpr Win32Error ERROR_FTP_NO_PASSIVE_MODE = 12112;
inline constexpr Win32Error ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr Win32Error ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr Win32Error ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

// Services
inline constexpr uint32_t INTERNET_SERVICE_FTP = 1;
inline constexpr uint32_t INTERNET_SERVICE_HTTP = 3;

// FTP transfer types (the low bits of the transfer flags)
inline constexpr uint32_t FTP_TRANSFER_TYPE_UNKNOWN = 0;  // binary
inline constexpr uint32_t FTP_TRANSFER_TYPE_ASCII = 1;
inline constexpr uint32_t FTP_TRANSFER_TYPE_BINARY = 2;
inline constexpr uint32_t FTP_TRANSFER_TYPE_MASK = 3;

// Limits: longer input is refused, never cut.
inline constexpr size_t kMaxUrlLength = 8191;
inline constexpr size_t kMaxServerLength = 261;  // host name (255) and ":port"
inline constexpr size_t kMaxCredentialLength = 1023;
inline constexpr size_t kMaxRemotePathLength = 4095;

// The one mapping of libcurl results to WinINet numbers.
Win32Error ErrorFromCurl(int curlCode);
// The Win32 code of a local file failure (an errno value) during a transfer.
// creating: the file was being created (a missing folder gives 3, not 2).
Win32Error ErrorFromErrno(int err, bool creating = false);

// The server's last response lines (FTP, SMTP replies; HTTP status line) of
// the last operation on this thread, like InternetGetLastResponseInfo. Never
// holds what the client sent.
std::string LastResponseInfo();

// Timeouts of every operation of a session. receiveMs: longest wait for a
// server reply, and longest time without any data moving.
struct Timeouts {
  uint32_t connectMs = 30000;
  uint32_t receiveMs = 60000;
};

// Bytes for an upload: fills buf with up to max bytes; returns the count,
// 0 at the end, -1 on a failure (the transfer is aborted).
using ReadFn = std::function<long(char* buf, size_t max)>;
// Bytes of a download; false aborts the transfer.
using WriteFn = std::function<bool(std::string_view data)>;
// Bytes of an HTTP response body with the response's status code.
using BodyFn = std::function<bool(long status, std::string_view data)>;

// InternetOpen: the agent name and the timeouts. Proxies come from the
// environment (the system's configured access).
class Session {
 public:
  explicit Session(std::string agent);
  const std::string& agent() const { return agent_; }
  Timeouts& timeouts() { return timeouts_; }
  const Timeouts& timeouts() const { return timeouts_; }

 private:
  std::string agent_;
  Timeouts timeouts_;
};

// Host and port of a server text: "host", "host:port", "[v6]", "[v6]:port",
// or a bare IPv6 literal. Port 0 when none is given.
struct ServerName {
  std::string host;  // without brackets
  uint16_t port = 0;
  // "host:port" ready for a URL (IPv6 in brackets).
  std::string Authority(uint16_t defaultPort) const;
};
// ERROR_INTERNET_INVALID_URL for an empty, over-long or malformed server text.
Win32Error ParseServerName(std::string_view server, ServerName* out);

// InternetOpenUrl and its read loop for http and https URLs (redirects are
// followed; other schemes give ERROR_INTERNET_UNRECOGNIZED_SCHEME). Each body
// piece goes to sink with the final response's status; *status is the final
// status (0 when none came).
Win32Error OpenUrl(const Session& session, const std::string& url, const BodyFn& sink, long* status);

// InternetConnect. FTP connects and logs in at once (an empty user name logs
// in anonymously); HTTP connects lazily, at the first request. The server
// text may carry a port; else the service's default port is used.
class Connection {
 public:
  static Win32Error Open(const Session& session, const std::string& server, const std::string& user,
                         const std::string& password, uint32_t service, std::unique_ptr<Connection>* out);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  uint32_t service() const { return service_; }
  const std::string& server() const { return serverText_; }
  // The connected server's host and port (FTP), or the server to use (HTTP).
  const ServerName& serverName() const { return server_; }

  // FTP: stores size bytes from read as remotePath ("/x" from the root, "x"
  // from the log-in folder); flags select ASCII or binary.
  Win32Error FtpPutFile(const std::string& remotePath, uint32_t flags, uint64_t size, const ReadFn& read);
  // FTP: fetches remotePath into write.
  Win32Error FtpGetFile(const std::string& remotePath, uint32_t flags, const WriteFn& write);
  // HTTP: PUT of size bytes to object ("/path" on this server), the request
  // completed and its response read; *status is the response status.
  Win32Error HttpPut(const std::string& object, uint64_t size, const ReadFn& read, long* status);

 private:
  Connection(const Session& session, uint32_t service);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint32_t service_;
  std::string serverText_;
  ServerName server_;
  bool serverValid_ = false;
};

// Percent-encoding for URLs. An FTP path keeps letters, digits and
// "-._~!$&'()*+,=:@/" and escapes every other byte (';', '?', '#', '%', space).
// An HTTP object gets a leading '/' and escapes only bytes never valid in a
// request target (controls, space, non-ASCII, "\"<>\\^`{|}#"); a query and
// escapes already there stay as given.
std::string EncodeFtpPath(std::string_view path);
std::string EncodeHttpObject(std::string_view object);

// curl_global_init once per process (thread-safe); 0, or
// ERROR_INTERNET_INTERNAL_ERROR when libcurl could not be initialised.
Win32Error EnsureCurlInitialised();

}  // namespace tolvex::net
