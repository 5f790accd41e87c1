// The internet layer: error mapping, names, URL fetch and HTTP PUT against a
// small HTTP server on 127.0.0.1, timeouts.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/inet.h"

using namespace tolvex;
using namespace tolvex::net;

namespace {

// The servers here are on loopback: never through a proxy from the environment.
const struct NoProxy {
  NoProxy() {
    setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost,::1", 1);
  }
} g_noProxy;

// One request as the server saw it.
struct Request {
  std::string method, target, headers, body;
};

// A small HTTP/1.1 server: one request per connection, answered by a handler.
class MiniHttp {
 public:
  using Handler = std::function<std::pair<int, std::string>(const Request&)>;
  explicit MiniHttp(Handler h) : handler_(std::move(h)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~MiniHttp() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> l(m_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Handle(c);
      close(c);
    }
  }
  void Handle(int c) {
    std::string in;
    char buf[8192];
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    Request r;
    std::string head = in.substr(0, end);
    size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    r.method = head.substr(0, sp1);
    r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    r.headers = head.substr(head.find("\r\n") + 2);
    r.body = in.substr(end + 4);
    size_t length = 0;
    size_t cl = r.headers.find("Content-Length: ");
    if (cl != std::string::npos) length = std::stoul(r.headers.substr(cl + 16));
    while (r.body.size() < length) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      r.body.append(buf, static_cast<size_t>(n));
    }
    auto [status, body] = handler_(r);
    {
      std::lock_guard<std::mutex> l(m_);
      requests_.push_back(r);
    }
    std::string reason = status == 200 ? "OK" : status == 201 ? "Created" : status == 404 ? "Not Found" : "Other";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    send(c, out.data(), out.size(), MSG_NOSIGNAL);
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  std::vector<Request> requests_;
};

// Accepts connections into its backlog and never answers.
struct SilentListener {
  int fd = -1, port = 0;
  SilentListener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    listen(fd, 16);
  }
  ~SilentListener() { close(fd); }
};

ReadFn FromString(const std::string& data, size_t* pos) {
  return [&data, pos](char* buf, size_t max) -> long {
    size_t n = std::min(max, data.size() - *pos);
    std::copy_n(data.data() + *pos, n, buf);
    *pos += n;
    return static_cast<long>(n);
  };
}

}  // namespace

TEST(NetErrors, CurlResultsMapToWinInetNumbers) {
  struct {
    int curl;
    Win32Error expected;
  } cases[] = {
      {CURLE_OK, 0},
      {CURLE_UNSUPPORTED_PROTOCOL, 12006},
      {CURLE_URL_MALFORMAT, 12005},
      {CURLE_COULDNT_RESOLVE_HOST, 12007},
      {CURLE_COULDNT_CONNECT, 12029},
      {CURLE_OPERATION_TIMEDOUT, 12002},
      {CURLE_LOGIN_DENIED, 12015},
      {CURLE_REMOTE_FILE_NOT_FOUND, 12003},
      {CURLE_UPLOAD_FAILED, 12003},
      {CURLE_RECV_ERROR, 12031},
      {CURLE_SEND_ERROR, 12030},
      {CURLE_ABORTED_BY_CALLBACK, 12017},
      {CURLE_PEER_FAILED_VERIFICATION, 12045},
      {CURLE_SSL_CONNECT_ERROR, 12157},
      {CURLE_TOO_MANY_REDIRECTS, 12156},
      {CURLE_GOT_NOTHING, 12152},
      {9999, 12004},
  };
  for (auto& c : cases) EXPECT_EQ(ErrorFromCurl(c.curl), c.expected) << c.curl;
}

TEST(NetErrors, FileErrnoMapsToWin32Codes) {
  EXPECT_EQ(ErrorFromErrno(ENOENT), 2u);
  EXPECT_EQ(ErrorFromErrno(ENOENT, true), 3u);
  EXPECT_EQ(ErrorFromErrno(EACCES), 5u);
  EXPECT_EQ(ErrorFromErrno(ENOSPC), 112u);
  EXPECT_EQ(ErrorFromErrno(ENAMETOOLONG), 206u);
}

TEST(NetNames, ServerNames) {
  struct {
    const char* text;
    Win32Error err;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"ftp.example.test", 0, "ftp.example.test", 0},
      {"127.0.0.1:2121", 0, "127.0.0.1", 2121},
      {"[::1]:8080", 0, "::1", 8080},
      {"[::1]", 0, "::1", 0},
      {"::1", 0, "::1", 0},
      {"", 12005, "", 0},
      {"host:", 12005, "", 0},
      {"host:0", 12005, "", 0},
      {"host:65536", 12005, "", 0},
      {"host:12a", 12005, "", 0},
      {"user@host", 12005, "", 0},
      {"host/path", 12005, "", 0},
      {"host name", 12005, "", 0},
      {"[::1]x", 12005, "", 0},
  };
  for (auto& c : cases) {
    ServerName s;
    EXPECT_EQ(ParseServerName(c.text, &s), c.err) << c.text;
    if (c.err == 0) {
      EXPECT_EQ(s.host, c.host) << c.text;
      EXPECT_EQ(s.port, c.port) << c.text;
    }
  }
  ServerName v6;
  ASSERT_EQ(ParseServerName("::1", &v6), 0u);
  EXPECT_EQ(v6.Authority(21), "[::1]:21");
  EXPECT_EQ(ParseServerName(std::string(300, 'h'), &v6), 12005u);
}

TEST(NetNames, PathEncoding) {
  EXPECT_EQ(EncodeFtpPath("dir/file name;1.edi"), "dir/file%20name%3B1.edi");
  EXPECT_EQ(EncodeFtpPath("a?b#c%d"), "a%3Fb%23c%25d");
  EXPECT_EQ(EncodeFtpPath("x\r\ny"), "x%0D%0Ay");
  EXPECT_EQ(EncodeHttpObject("in/a b.edi"), "/in/a%20b.edi");
  EXPECT_EQ(EncodeHttpObject("/cgi?name=x&y=%41"), "/cgi?name=x&y=%41");
  EXPECT_EQ(EncodeHttpObject("/a#b\xC3\xBC"), "/a%23b%C3%BC");
}

TEST(NetHttp, OpenUrlDeliversTheBodyWithItsStatus) {
  std::string big(100000, 'z');
  MiniHttp server([&](const Request& r) -> std::pair<int, std::string> {
    if (r.target == "/big") return {200, big};
    return {404, "missing"};
  });
  Session session("TOLVEX_COMM");
  std::string got;
  long seenStatus = 0, status = 0;
  auto sink = [&](long st, std::string_view d) {
    seenStatus = st;
    got.append(d);
    return true;
  };
  EXPECT_EQ(OpenUrl(session, "http://" + server.Server() + "/big", sink, &status), 0u);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(seenStatus, 200);
  EXPECT_EQ(got, big);
  EXPECT_EQ(LastResponseInfo(), "HTTP/1.1 200 OK");

  got.clear();
  EXPECT_EQ(OpenUrl(session, "http://" + server.Server() + "/nothing", sink, &status), 0u);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(seenStatus, 404);
  EXPECT_EQ(got, "missing");
  EXPECT_EQ(LastResponseInfo(), "HTTP/1.1 404 Not Found");

  // A sink that stops the transfer.
  EXPECT_EQ(OpenUrl(
                session, "http://" + server.Server() + "/big", [](long, std::string_view) { return false; }, &status),
            ERROR_INTERNET_OPERATION_CANCELLED);
  auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests[0].headers.find("User-Agent: TOLVEX_COMM"), std::string::npos);
}

TEST(NetHttp, PutSendsTheWholeBodyAndReadsTheStatus) {
  MiniHttp server([](const Request& r) -> std::pair<int, std::string> {
    return {r.method == "PUT" ? 201 : 400, "ok"};
  });
  Session session("TOLVEX_COMM");
  std::unique_ptr<Connection> c;
  ASSERT_EQ(Connection::Open(session, server.Server(), "user", "pass word", INTERNET_SERVICE_HTTP, &c), 0u);
  std::string data(5000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  size_t pos = 0;
  long status = 0;
  EXPECT_EQ(c->HttpPut("in/a b.edi", data.size(), FromString(data, &pos), &status), 0u);
  EXPECT_EQ(status, 201);

  std::string empty;
  size_t pos2 = 0;
  EXPECT_EQ(c->HttpPut("/in/empty.edi", 0, FromString(empty, &pos2), &status), 0u);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/in/a%20b.edi");
  EXPECT_EQ(requests[0].body, data);
  EXPECT_NE(requests[0].headers.find("Content-Length: 5000"), std::string::npos);
  EXPECT_EQ(requests[0].headers.find("Expect:"), std::string::npos);
  // "user:pass word" in Basic form
  EXPECT_NE(requests[0].headers.find("Authorization: Basic dXNlcjpwYXNzIHdvcmQ="), std::string::npos);
  EXPECT_NE(requests[1].headers.find("Content-Length: 0"), std::string::npos);
  EXPECT_EQ(requests[1].body, "");
}

TEST(NetHttp, AFailedReadStopsThePut) {
  MiniHttp server([](const Request&) -> std::pair<int, std::string> { return {201, ""}; });
  Session session("TOLVEX_COMM");
  std::unique_ptr<Connection> c;
  ASSERT_EQ(Connection::Open(session, server.Server(), "", "", INTERNET_SERVICE_HTTP, &c), 0u);
  long status = 0;
  EXPECT_EQ(c->HttpPut(
                "/x", 100, [](char*, size_t) -> long { return -1; }, &status),
            ERROR_INTERNET_OPERATION_CANCELLED);
  // The wrong kind of connection for an FTP operation.
  EXPECT_EQ(c->FtpPutFile("x", 2, 0, [](char*, size_t) -> long { return 0; }), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
}

TEST(NetHttp, ASilentServerTimesOut) {
  SilentListener silent;
  Session session("TOLVEX_COMM");
  session.timeouts() = Timeouts{1000, 1000};
  auto start = std::chrono::steady_clock::now();
  long status = 0;
  EXPECT_EQ(OpenUrl(
                session, "http://127.0.0.1:" + std::to_string(silent.port) + "/x",
                [](long, std::string_view) { return true; }, &status),
            ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(status, 0);
  // An FTP log-in waiting for the greeting.
  std::unique_ptr<Connection> c;
  EXPECT_EQ(Connection::Open(session, "127.0.0.1:" + std::to_string(silent.port), "u", "p", INTERNET_SERVICE_FTP, &c),
            ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(c, nullptr);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
}

TEST(NetHttp, UrlsThatCannotBeFetched) {
  Session session("TOLVEX_COMM");
  long status = 0;
  auto sink = [](long, std::string_view) { return true; };
  EXPECT_EQ(OpenUrl(session, "file:///etc/passwd", sink, &status), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  EXPECT_EQ(OpenUrl(session, "no-scheme/x", sink, &status), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  EXPECT_EQ(OpenUrl(session, "", sink, &status), ERROR_INTERNET_INVALID_URL);
  EXPECT_EQ(OpenUrl(session, "http://a.test/\r\nX: y", sink, &status), ERROR_INTERNET_INVALID_URL);
  EXPECT_EQ(OpenUrl(session, "http://a.test/" + std::string(kMaxUrlLength, 'a'), sink, &status),
            ERROR_INTERNET_INVALID_URL);
}
