/*
 * Records what the core reports and logs through two exported C functions, and lets a test choose
 * the answer that a report gets back. LogExternalError and LogExternalString copy their arguments
 * into two lists; Reports, Lines, FindReport and HasLine read those lists later. The lists and the
 * current answer are shared by the whole program and guarded by one mutex. They outlive a single
 * test, so a fixture calls ClearHost and sets the answer before its test starts.
 */
#include "host.h"

#include <dlfcn.h>

#include <mutex>

namespace core_test {
namespace {

std::mutex gMutex;
std::vector<HostReport> gReports;
std::vector<HostLine> gLines;

// The cast keeps the bits, so a code with the top bit set comes back as a negative number.
int32_t DefaultAnswer(const HostReport& r) { return r.severity == 3 ? static_cast<int32_t>(r.code) : 0; }
HostAnswer gAnswer = DefaultAnswer;

// A null pointer is recorded as "<null>", which lets a test tell it from an empty string.
std::string Str(const char* s) { return s ? std::string(s) : std::string("<null>"); }

}  // namespace

void SetAnswer(HostAnswer answer) {
  std::lock_guard<std::mutex> lock(gMutex);
  gAnswer = std::move(answer);
}
void AnswerZero() {
  SetAnswer([](const HostReport&) { return 0; });
}
void AnswerDefault() { SetAnswer(DefaultAnswer); }

void ClearHost() {
  std::lock_guard<std::mutex> lock(gMutex);
  gReports.clear();
  gLines.clear();
}

std::vector<HostReport> Reports() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gReports;
}

std::vector<HostLine> Lines() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLines;
}

bool FindReport(uint32_t code, HostReport* out) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& r : gReports)
    if (r.code == code) {
      if (out) *out = r;
      return true;
    }
  return false;
}

bool HasLine(const std::string& part) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& l : gLines)
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

// A null name makes dlopen return the handle of the running program, where the two exports below
// are found. The static keeps one handle for all calls.
void* HostModule() {
  static void* self = dlopen(nullptr, RTLD_LAZY);
  return self;
}

}  // namespace core_test

using core_test::HostLine;
using core_test::HostReport;

extern "C" __attribute__((visibility("default"))) int32_t LogExternalError(int32_t context, int32_t severity,
                                                                           const char* text, const char* sourceFile,
                                                                           int32_t line, uint32_t code, const char* t1,
                                                                           const char* t2, const char* t3,
                                                                           const char* t4) {
  HostReport r{context, severity,           core_test::Str(text), core_test::Str(sourceFile), line,
               code,    core_test::Str(t1), core_test::Str(t2),   core_test::Str(t3),         core_test::Str(t4)};
  // The answer is copied under the lock but called after it is released. The mutex is not
  // recursive, so an answer that itself called Reports() would otherwise deadlock.
  core_test::HostAnswer answer;
  {
    std::lock_guard<std::mutex> lock(core_test::gMutex);
    core_test::gReports.push_back(r);
    answer = core_test::gAnswer;
  }
  return answer ? answer(r) : 0;
}

extern "C" __attribute__((visibility("default"))) void LogExternalString(int32_t level, int32_t detail,
                                                                         const char* operation, const char* sourceFile,
                                                                         int32_t line, const char* text) {
  HostLine l{level, detail, core_test::Str(operation), core_test::Str(sourceFile), line, core_test::Str(text)};
  std::lock_guard<std::mutex> lock(core_test::gMutex);
  core_test::gLines.push_back(l);
}
