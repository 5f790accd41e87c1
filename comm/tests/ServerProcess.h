#pragma once
// Local servers for the transfer tests: Python scripts started on 127.0.0.1,
// each binding a free port and reporting it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace commtest {

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Runs /usr/bin/python3 <scripts>/<script> args..., waits for its
  // "READY <port>" line and for the port to accept. false with *error set.
  bool Start(const std::string& script, const std::vector<std::string>& args, std::string* error);
  void Stop();
  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A port that refuses connections: bound, never listening, held open.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A listening socket that never answers; Pending() tells whether a client
// connected to it.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  int port() const { return port_; }
  bool Pending(int waitMs) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

bool WaitAccepting(int port, int timeoutMs);

// Test folders and files.
std::string MakeTempDir(const std::string& prefix);
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);
// Deterministic bytes of every value, CR LF and NUL included.
std::string TestBytes(size_t n, unsigned seed);

}  // namespace commtest
