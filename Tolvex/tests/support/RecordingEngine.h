#pragma once
// An engine for the frame's tests: it records the reports and notifications
// the manager and the bindings hand it and answers each report with its code
// (as an engine that stops on errors does).
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ManagedEngine.h"

namespace enginetest {

class RecordingEngine : public tolvex::engine::IManagedEngine {
 public:
  struct Report {
    int32_t severity;
    std::string method;
    uint32_t code;
    std::string t1, t2, t3, t4;
  };
  struct Note {
    int32_t message, value1, value2;
    std::string text1, text2;
  };

  int32_t EngineId() const override { return id_; }
  void* CoreHandle() const override { return core_; }
  void SetCoreHandle(void* handle) override { core_ = handle; }
  int32_t ReportEngineError(int32_t severity, const std::string& method, const std::string&, int32_t, uint32_t code,
                            const std::string& t1, const std::string& t2, const std::string& t3,
                            const std::string& t4) override {
    reports.push_back({severity, method, code, t1, t2, t3, t4});
    return stopOnErrors ? static_cast<int32_t>(code) : 0;
  }
  void NotifyEvent(int32_t message, int32_t value1, int32_t value2, const std::string& text1,
                   const std::string& text2) override {
    notes.push_back({message, value1, value2, text1, text2});
  }
  void DestroyByManager() override { destroyed = true; }

  std::vector<Report> reports;
  std::vector<Note> notes;
  bool stopOnErrors = true;
  bool destroyed = false;

 private:
  int32_t id_ = tolvex::engine::NewObjectId();
  void* core_ = nullptr;
};

// The fake libraries' journal: an empty file in the test's temporary folder
// that the fakes append their calls to (TOLVEX_FAKE_JOURNAL names it).
inline std::string StartJournal(const std::string& name) {
  const char* tmp = getenv("TOLVEX_TEST_TMP");
  const std::string journal = std::string(tmp ? tmp : "/tmp") + "/" + name;
  std::ofstream(journal, std::ios::trunc);
  setenv("TOLVEX_FAKE_JOURNAL", journal.c_str(), 1);
  return journal;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace enginetest
