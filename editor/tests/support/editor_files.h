/*
 * Gives each TempFolder object a directory of its own under the system's temp path, named from the
 * process id and a per-process counter. The destructor removes it with its contents, so paths from
 * File or Write must not outlive the object.
 */
#pragma once
// Test files: a fresh folder per test, files written and read whole.
#include <filesystem>
#include <string>

#include "platform/fs/file.h"

namespace tolvex::editor::testing {

inline std::string ReadFile(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

class TempFolder {
 public:
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("tolvex-editor-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    WriteWholeFile(File(name), text);
    return File(name);
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace tolvex::editor::testing
