#pragma once
// CSinkSEF: receives the events of a guideline server (the SEF engine or the
// standard dictionary) and passes them to the engine. Each sink answers the
// event interface of the server it was last connected to; the id is its own.
// It is a member of its guide object: its final release does nothing.
#include <cstdint>
#include <string>

#include "platform/ole/dispatch.h"
#include "platform/ole/guid.h"

namespace tolvex::engine {

class GuideHost;

// Engine notifications the server's events become.
inline constexpr int32_t kNoteGuideImportComplete = 3025;
inline constexpr int32_t kNoteGuideBeforeImport = 3029;
inline constexpr int32_t kNoteGuidePercentImport = 3033;
inline constexpr int32_t kNoteGuideError = 3037;

class CSinkSEF : public ole::AutoObject {
 public:
  CSinkSEF();
  static const ole::DispatchMap& Map();

  void SetEngine(GuideHost* engine) { engine_ = engine; }
  void SetEventInterface(const ole::Guid& iid) { iid_ = iid; }
  // While muted, server reports (EventNotify2) are dropped: a table lookup
  // of a key the guideline lacks is no error of the engine's.
  void Mute(bool muted) { muted_ += muted ? 1 : -1; }
  const ole::Guid& EventInterface() const { return iid_; }

  void ImportComplete(int32_t handle, int32_t code, const std::string& text);
  void BeforeImport(int32_t handle);
  void PercentImport(int32_t handle, int32_t percent);
  void EventNotify2(int32_t severity, int32_t code, const std::string& text);

 protected:
  bool SupportsInterface(const ole::Guid& iid) const override;
  void OnFinalRelease() override {}

 private:
  GuideHost* engine_ = nullptr;
  ole::Guid iid_{};
  int muted_ = 0;
};

}  // namespace tolvex::engine
