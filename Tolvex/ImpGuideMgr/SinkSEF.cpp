/*
 * Receives the events a guideline server fires and forwards them to the engine. The dispatch map
 * routes an incoming call to a handler, which passes it to NotifyGuideEvent under a note code;
 * server messages are also filed as errors. With engine_ null, events are dropped.
 */
#include "Tolvex/ImpGuideMgr/SinkSEF.h"

#include "Tolvex/ImpGuideMgr/GuideHost.h"

namespace tolvex::engine {

CSinkSEF::CSinkSEF() : AutoObject(Map()) {}

const ole::DispatchMap& CSinkSEF::Map() {
  using S = CSinkSEF;
  // Built on the first call and shared by all sinks, so handlers get their instance as an
  // argument. The empty lambdas accept their events and ignore them.
  static const ole::DispatchMap map = ole::DispatchMapBuilder<S>({})
                                          .Method("ImportComplete", &S::ImportComplete)                             // 1
                                          .Method("BeforeImport", &S::BeforeImport)                                 // 2
                                          .Method("PercentImport", &S::PercentImport)                               // 3
                                          .Method("EventNotify", [](S&, int32_t, const std::string&) {})            // 4
                                          .Method("SaveComplete", [](S&, int32_t, int32_t, const std::string&) {})  // 5
                                          .Method("BeforeSave", [](S&, int32_t) {})                                 // 6
                                          .Method("PercentSave", [](S&, int32_t, int32_t) {})                       // 7
                                          .Method("EventNotify2", &S::EventNotify2)                                 // 8
                                          .Build();
  return map;
}

bool CSinkSEF::SupportsInterface(const ole::Guid& iid) const {
  // While iid_ is still GUID_NULL it must match nothing, so a query for the null id goes to the
  // base class.
  return (!(iid_ == ole::GUID_NULL) && iid == iid_) || AutoObject::SupportsInterface(iid);
}

void CSinkSEF::ImportComplete(int32_t handle, int32_t code, const std::string& text) {
  if (engine_) engine_->NotifyGuideEvent(kNoteGuideImportComplete, handle, code, text);
}

void CSinkSEF::BeforeImport(int32_t handle) {
  if (engine_) engine_->NotifyGuideEvent(kNoteGuideBeforeImport, handle, 0, std::string());
}

void CSinkSEF::PercentImport(int32_t handle, int32_t percent) {
  // The percentage travels in the code argument.
  if (engine_) engine_->NotifyGuideEvent(kNoteGuidePercentImport, handle, percent, std::string());
}

void CSinkSEF::EventNotify2(int32_t severity, int32_t code, const std::string& text) {
  // Muting drops both the error and its notification; import events still pass.
  if (!engine_ || muted_ > 0) return;
  const std::string filed = "[SEF]" + text;
  // Filed before the notification, so a listener finds the error already added; "abc" becomes
  // "[SEF]abc" in both.
  engine_->AddServerError(severity, code, filed);
  engine_->NotifyGuideEvent(kNoteGuideError, severity, code, filed);
}

}  // namespace tolvex::engine
