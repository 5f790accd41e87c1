#pragma once
// Test double of the engine library's two exports that the core calls back:
// LogExternalError and LogExternalString. The test program exports them, so
// the core finds them in the program's own module handle.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core_test {

struct HostReport {
  int32_t context = 0;
  int32_t severity = 0;
  std::string text;
  std::string sourceFile;
  int32_t line = 0;
  uint32_t code = 0;
  std::string t1, t2, t3, t4;
};

struct HostLine {
  int32_t level = 0;
  int32_t detail = 0;
  std::string operation;
  std::string sourceFile;
  int32_t line = 0;
  std::string text;
};

// What the host answers to a report. The default counts errors (severity 3)
// as failures and answers with their code, and lets notices and warnings pass.
using HostAnswer = std::function<int32_t(const HostReport&)>;
void SetAnswer(HostAnswer answer);
void AnswerZero();  // the engine counts nothing as a failure
void AnswerDefault();

void ClearHost();
std::vector<HostReport> Reports();
std::vector<HostLine> Lines();
// The first report with this code, or nullptr (copied into *out).
bool FindReport(uint32_t code, HostReport* out = nullptr);
bool HasLine(const std::string& part);

// The program's own module handle (what the engine passes to InitDLL).
void* HostModule();

}  // namespace core_test
