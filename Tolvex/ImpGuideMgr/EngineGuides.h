#pragma once
// The engine's guideline cache: one CImpGuideManager per CediEngine, with
// the engine as its GuideHost (reports, the error list, events, the debug
// log and the library's string resources). Installed as the engine's
// IEngineGuides when the library loads.
#include <memory>
#include <string>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/frame/ediEngine.h"

namespace tolvex::engine {

class CEngineGuides : public IEngineGuides, public GuideHost {
 public:
  explicit CEngineGuides(CediEngine* engine);
  ~CEngineGuides() override;

  CImpGuideManager& Manager() { return *manager_; }

  // IEngineGuides
  bool IsStandardVersionLoaded(const std::string& agency, const std::string& version) override;
  void SetCodeFilter1(const std::string& list) override;
  void SetCodeFilter2(const std::string& list) override;

  // GuideHost
  uint32_t ReportGuideError(uint32_t code, int32_t severity, const std::vector<std::string>& args) override;
  void AddServerError(int32_t severity, int32_t code, const std::string& text) override;
  void NotifyGuideEvent(int32_t id, int32_t a, int32_t b, const std::string& text) override;
  void LogGuide(int32_t level, const char* where, const std::string& text) override;
  void GuideException(const char* where, const char* what) override;
  std::string GuideResourceString(uint32_t id) override;
  std::string LastGuideErrorText() override;

 private:
  CediEngine* engine_;
  std::unique_ptr<CImpGuideManager> manager_;
};

// The guideline manager of an engine (null without one).
CImpGuideManager* GuideManagerOf(CediEngine* engine);

}  // namespace tolvex::engine
