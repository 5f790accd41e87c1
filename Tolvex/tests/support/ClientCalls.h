#pragma once
// What a client test of the registered engine needs around its automation
// calls: registering a module with tolvex-regsvr, and a raised dispatch
// exception caught as its code and description.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/ole/driver.h"

extern char** environ;

namespace tolvex::clienttest {

// Runs bin/tolvex-regsvr on module (silent; /u to unregister); its exit code.
inline int Regsvr(const std::string& bin, const std::string& module, bool unregister = false) {
  std::string tool = bin + "/tolvex-regsvr", u = "/u", s = "/s";
  std::string m = module;
  std::vector<char*> argv = {tool.data(), m.data(), s.data()};
  if (unregister) argv.push_back(u.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Raised {
  int code = 0;
  std::string description;
};

// The dispatch exception call raises; code 0 when it raises none.
template <class F>
Raised Raise(F call) {
  try {
    call();
  } catch (const ole::DispatchException& e) {
    return {e.code(), e.description()};
  }
  return {};
}

inline bool Mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace tolvex::clienttest
