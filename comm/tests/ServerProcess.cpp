/*
 * Gives the transfer tests local peers: Python servers run as child processes, loopback sockets
 * that refuse or never answer, and small file helpers. Start() forks a script, reads the port it
 * reports through a pipe and then has WaitAccepting() probe that port, so a true result means a
 * client can connect. Once a child exists, Start() leaves its failure paths through Stop(), which
 * ends and reaps it. Both socket classes bind port 0 and ask the kernel which port they got.
 */
#include "ServerProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace commtest {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

int BindLoopback() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// The test servers are on loopback: never through a proxy from the
// environment.
const struct NoProxy {
  // Runs as the program starts, and execv() passes the environment on, so the servers inherit
  // these values too. Both spellings are set because clients differ in which one they read.
  NoProxy() {
    setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost,::1", 1);
  }
} g_noProxy;

}  // namespace

bool ServerProcess::Start(const std::string& script, const std::vector<std::string>& args, std::string* error) {
  Stop();
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the script; the copy that dup2() makes on descriptor 1
  // does not carry the flag and survives exec.
  if (pipe2(out, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  std::string path = std::string(COMM_SERVER_SCRIPTS) + "/" + script;
  std::vector<std::string> argv = {"/usr/bin/python3", "-u", path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls until exec
    // The signal follows the thread that forked, so call Start() from a thread that outlives the
    // server. A parent that died before this call sends none, hence the getppid() check.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(out[1], 1);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  // With this copy open, read() would never see end of file when the script exits early, and the
  // loop would wait out its 20 s.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    *error = "fork failed";
    return false;
  }
  pid_ = pid;
  // Read "READY <port>" (at most 20 s: the interpreter may start slowly on CI).
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (line.rfind("READY ", 0) != 0) {
    *error = script + " did not start (output: '" + line + "')";
    Stop();
    return false;
  }
  // atoi() stops at the line end: "READY 8080\n" gives 8080. Text without a number gives 0 and is
  // refused below.
  port_ = atoi(line.c_str() + 6);
  if (port_ <= 0 || !WaitAccepting(port_, 10000)) {
    *error = script + " does not accept connections";
    Stop();
    return false;
  }
  return true;
}

// Allows about 3 s (300 waits of 10 ms) for SIGTERM before SIGKILL. A call with no child running
// does nothing.
void ServerProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool WaitAccepting(int port, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

ClosedPort::ClosedPort() : fd_(BindLoopback()), port_(BoundPort(fd_)) {}
ClosedPort::~ClosedPort() { close(fd_); }

// The kernel completes connections into the backlog, so clients connect although accept() is never
// called.
SilentServer::SilentServer() : fd_(BindLoopback()), port_(BoundPort(fd_)) { listen(fd_, 16); }
SilentServer::~SilentServer() { close(fd_); }
bool SilentServer::Pending(int waitMs) const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, waitMs) > 0;
}

std::string MakeTempDir(const std::string& prefix) {
  const char* base = getenv("TOLVEX_TEST_TMP");
  if (!base || !*base) base = getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  std::string tmpl = std::string(base) + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return "";
  return tmpl;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The same n and seed give the same bytes. From four bytes up, the first four are fixed to CR, LF,
// NUL, LF, which a text-mode transfer would be likely to damage.
std::string TestBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 23);
  }
  if (n >= 4) {
    s[0] = '\r';
    s[1] = '\n';
    s[2] = '\0';
    s[3] = '\n';
  }
  return s;
}

}  // namespace commtest
