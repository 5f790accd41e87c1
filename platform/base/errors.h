#pragma once
// Exception types of the platform layer.
#include <stdexcept>
#include <string>

#include "platform/base/types.h"

namespace tolvex {

// A failure carrying a Win32 or COM code.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(int32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

// A file failure with the framework's cause number (see fs/file.h).
class FileError : public PlatformError {
 public:
  FileError(int cause, int osError, const std::string& path, const std::string& what)
      : PlatformError(osError, what), cause_(cause), path_(path) {}
  int cause() const { return cause_; }
  const std::string& path() const { return path_; }

 private:
  int cause_;
  std::string path_;
};

}  // namespace tolvex
