#pragma once
// What the guideline manager, its guide objects and the guideline tables need
// of the engine that owns them (reports, notifications, the error list, the
// debug log, string resources) and of an interchange that uses a guideline
// (its options, its guideline link, its step table). The engine object and
// the interchange implement these; tests use small hosts of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex/codes/Severities.h"

namespace tolvex::engine {

class CImpGuideLink;

// Debug-log levels of the engine (Part of the engine's log conventions).
enum GuideLogLevel : int32_t { kGuideLogInfo = 1, kGuideLogError = 2, kGuideLogWarning = 3 };

class GuideHost {
 public:
  // Reports message 'code' with its insertion texts at 'severity' (1 notify,
  // 2 warning, 3 error); the result is 0 or the code, as the engine's
  // break-on-error and break-on-warning settings decide.
  virtual uint32_t ReportGuideError(uint32_t code, int32_t severity, const std::vector<std::string>& args) = 0;
  // An error the guideline server reported: added to the engine's error list
  // with this severity, code and text, and made the engine's last error.
  virtual void AddServerError(int32_t severity, int32_t code, const std::string& text) = 0;
  // Raises engine notification id (3025, 3029, 3033, 3037) as a client event.
  virtual void NotifyGuideEvent(int32_t id, int32_t a, int32_t b, const std::string& text) = 0;
  virtual void LogGuide(int32_t level, const char* where, const std::string& text) = 0;
  // A framework exception caught at the edge of 'where'.
  virtual void GuideException(const char* where, const char* what) = 0;
  // String resource of the engine library (12309, 12316: the servers'
  // ProgIDs); empty when missing.
  virtual std::string GuideResourceString(uint32_t id) = 0;
  // The engine's last error text, for dispatch exceptions.
  virtual std::string LastGuideErrorText() = 0;

 protected:
  ~GuideHost() = default;
};

// An interchange as the guideline manager sees it.
class GuideUser {
 public:
  virtual CImpGuideLink& GuideLink() = 0;
  // Interchange option by index (11 strict version, 12 on-demand guidelines,
  // 13 next version); off by default.
  virtual bool GuideOption(int32_t index) const = 0;
  // The current guideline was given up: the step table built from it goes.
  virtual void ClearGuideSteps() = 0;

 protected:
  ~GuideUser() = default;
};

}  // namespace tolvex::engine
