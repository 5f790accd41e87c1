#pragma once
// A GuideHost and GuideUser for the guideline manager's tests: every report,
// server error, notification and log line is recorded; the string resources
// are a map the test fills (the servers' ProgIDs by default); break-on
// settings decide what a report answers, as the engine's do.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "platform/module/module.h"

namespace tolvex::engine::testing {

struct GuideReport {
  uint32_t code;
  int32_t severity;
  std::vector<std::string> args;
};
struct GuideNote {
  int32_t id, a, b;
  std::string text;
};

class GuideTestHost : public GuideHost {
 public:
  std::map<uint32_t, std::string> resources{{12309, "Tolvex.sefEngine"}, {12316, "Tolvex.StdDictionary"}};
  bool breakOnErrors = true;
  bool breakOnWarnings = false;
  std::vector<GuideReport> reports;
  std::vector<GuideReport> serverErrors;  // args[0]: the text
  std::vector<GuideNote> notes;
  std::vector<std::string> logs;
  std::vector<std::string> exceptions;
  std::string lastError;

  uint32_t ReportGuideError(uint32_t code, int32_t severity, const std::vector<std::string>& args) override {
    reports.push_back({code, severity, args});
    lastError = "report " + std::to_string(code);
    if (severity >= 3 && breakOnErrors) return code;
    if (severity == 2 && breakOnWarnings) return code;
    return 0;
  }
  void AddServerError(int32_t severity, int32_t code, const std::string& text) override {
    serverErrors.push_back({static_cast<uint32_t>(code), severity, {text}});
    lastError = text;
  }
  void NotifyGuideEvent(int32_t id, int32_t a, int32_t b, const std::string& text) override {
    notes.push_back({id, a, b, text});
  }
  void LogGuide(int32_t, const char*, const std::string& text) override { logs.push_back(text); }
  void GuideException(const char* where, const char* what) override {
    exceptions.push_back(std::string(where) + ": " + what);
  }
  std::string GuideResourceString(uint32_t id) override {
    auto it = resources.find(id);
    return it == resources.end() ? std::string() : it->second;
  }
  std::string LastGuideErrorText() override { return lastError; }

  size_t CountReports(uint32_t code) const {
    size_t n = 0;
    for (const auto& r : reports) n += r.code == code;
    return n;
  }
  size_t CountNotes(int32_t id) const {
    size_t n = 0;
    for (const auto& x : notes) n += x.id == id;
    return n;
  }
  size_t CountLogs(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : logs) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

class GuideTestUser : public GuideUser {
 public:
  CImpGuideLink link{this};
  std::map<int32_t, bool> options;
  int stepClears = 0;

  CImpGuideLink& GuideLink() override { return link; }
  bool GuideOption(int32_t index) const override {
    auto it = options.find(index);
    return it != options.end() && it->second;
  }
  void ClearGuideSteps() override { ++stepClears; }
};

// Registers a server module (its DllRegisterServer) in this test's registry,
// once per module and process.
inline bool RegisterServerModule(const std::string& path) {
  static std::map<std::string, bool> done;
  auto it = done.find(path);
  if (it != done.end()) return it->second;
  bool ok = false;
  if (ModuleHandle h = LoadLibrary(path)) {
    auto reg = reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer"));
    ok = reg && reg() == S_OK;
    FreeLibrary(h);
  }
  done[path] = ok;
  return ok;
}

inline const std::string kGuideSefModule = std::string(TOLVEX_BIN_DIR) + "/Tolvex_SEF.so";
inline const std::string kGuideFakeDictionary = std::string(TOLVEX_BIN_DIR) + "/engine_guide_fakedict.so";
inline const std::string kGuideCorpus = std::string(TOLVEX_CORPUS) + "/sef/";

// A guideline manager over a test host with one interchange: loads corpus
// guidelines (a path under the corpus's sef folder) and imports them.
struct CorpusGuides {
  GuideTestHost host;
  CImpGuideManager manager{&host};
  GuideTestUser user;

  CImpGuideObject* Load(const std::string& relative) {
    EXPECT_TRUE(RegisterServerModule(kGuideSefModule));
    CImpGuideSet* set = nullptr;
    EXPECT_EQ(manager.IncludeGuide(kGuideCorpus + relative, 0, &user, &set), 0u);
    EXPECT_EQ(manager.ImportPendingGuides(false), 0u);
    return set ? set->GetGuideObject() : nullptr;
  }
};

}  // namespace tolvex::engine::testing
