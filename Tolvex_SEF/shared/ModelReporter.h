#pragma once
// What the line reader and the ordinal-path reader ask of whoever owns them:
// their reports. The SEF engine's host and the guideline editor's engine
// implement it.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace tolvex::sef {

// A file error is this base plus the file error cause (0 to 14); its one
// argument is the file name.
inline constexpr uint32_t kTextFileErrorBase = 0x80001389u;

class CModelReporter {
 public:
  // A numbered message with as many text arguments as its code says; 0 for a
  // notice, negative otherwise.
  virtual int32_t ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) = 0;
  // A caught exception; negative.
  virtual int32_t ReportException(const std::exception& e, const char* sourceFile, int32_t line) = 0;

 protected:
  ~CModelReporter() = default;
};

}  // namespace tolvex::sef
