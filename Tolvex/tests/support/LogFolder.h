#pragma once
// Where the engine writes its debug log: the user's state folder.
#include <cstdlib>
#include <string>

namespace tolvex::clienttest {

inline std::string EngineLogFolder() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/tolvex";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/state/tolvex";
}

}  // namespace tolvex::clienttest
