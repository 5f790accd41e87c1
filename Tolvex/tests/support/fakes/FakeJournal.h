#pragma once
// The journal of the fake libraries: one line per call, appended to the file
// named by TOLVEX_FAKE_JOURNAL (nothing when it is not set).
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fake {

inline void Record(const std::string& line) {
  const char* path = std::getenv("TOLVEX_FAKE_JOURNAL");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "ab")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

inline std::string Str(const char* s) { return s ? s : "(null)"; }

// Records "<name>:load" when the module is loaded and "<name>:unload" when it goes.
struct LoadRecorder {
  explicit LoadRecorder(const char* n) : name(n) { Record(name + ":load"); }
  ~LoadRecorder() { Record(name + ":unload"); }
  std::string name;
};

}  // namespace fake
