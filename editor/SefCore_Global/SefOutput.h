#pragma once
// The file a save writes: binary, every line ended by CR LF, every write and
// the close checked. After the first failure nothing more is written and the
// failure stays (its file error cause).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/file.h"

namespace tolvex::editor {

class CSefOutput {
 public:
  CSefOutput() = default;
  CSefOutput(const CSefOutput&) = delete;
  CSefOutput& operator=(const CSefOutput&) = delete;

  bool Open(const std::string& path);
  bool Write(std::string_view text);
  // text and CR LF.
  bool WriteLine(std::string_view text);
  // Flushes and closes; false when that or an earlier write failed.
  bool Close();
  bool Failed() const { return failed_; }
  // The file error cause of the failure (0 to 14).
  int Cause() const { return cause_; }
  // The negative result of a section whose writing failed.
  int32_t FailureResult() const;
  File& file() { return file_; }

 private:
  bool Fail();

  File file_;
  bool failed_ = false;
  int cause_ = 0;
};

}  // namespace tolvex::editor
