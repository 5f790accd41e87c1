#pragma once
// The client side of the engine's events: a sink base whose dispatch map
// calls one virtual member per event (each does nothing unless overridden),
// and the small helpers the clients share for reading event texts. Header
// only, on platform/ole alone, for clients that never link the engine.
//
//   class Sink : public tolvex::client::EngineEvents {
//    public:
//     void PercentTranslate(int32_t, int32_t) override { ++progress; }
//     int progress = 0;
//   };
//   auto sink = ole::MakeObject<Sink>();
//   ole::ConnectionAdvise(engine.get(), client::kEngineEventsIid, sink.get(), true, &cookie);
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ole/dispatch.h"
#include "platform/ole/guid.h"

namespace tolvex::client {

// The engine's outgoing interface.
inline constexpr ole::Guid kEngineEventsIid = ole::MakeGuid("{C75FDBA0-0CAD-11D3-AEC5-00400528C91D}");

class EngineEvents : public ole::AutoObject {
 public:
  // Dispatch ids 1 to 11, in this order.
  virtual void ImportComplete(int32_t /*handle*/, int32_t /*result*/, const std::string& /*text*/) {}
  virtual void TranslateComplete(int32_t /*handle*/, int32_t /*result*/, const std::string& /*text*/) {}
  virtual void GenerateComplete(int32_t /*handle*/, int32_t /*result*/, const std::string& /*text*/) {}
  virtual void BeforeImport(int32_t /*handle*/) {}
  virtual void BeforeTranslate(int32_t /*handle*/) {}
  virtual void BeforeGenerate(int32_t /*handle*/) {}
  virtual void PercentImport(int32_t /*handle*/, int32_t /*percent*/) {}
  virtual void PercentTranslate(int32_t /*handle*/, int32_t /*percent*/) {}
  virtual void PercentGenerate(int32_t /*handle*/, int32_t /*percent*/) {}
  virtual void EventNotify(int32_t /*severity*/, const std::string& /*text*/) {}
  virtual void EventNotify2(int32_t /*severity*/, int32_t /*code*/, const std::string& /*text*/) {}

  static const ole::DispatchMap& Map() {
    using E = EngineEvents;
    static const ole::DispatchMap map = ole::DispatchMapBuilder<E>({kEngineEventsIid})
                                            .Method("ImportComplete", &E::ImportComplete)
                                            .Method("TranslateComplete", &E::TranslateComplete)
                                            .Method("GenerateComplete", &E::GenerateComplete)
                                            .Method("BeforeImport", &E::BeforeImport)
                                            .Method("BeforeTranslate", &E::BeforeTranslate)
                                            .Method("BeforeGenerate", &E::BeforeGenerate)
                                            .Method("PercentImport", &E::PercentImport)
                                            .Method("PercentTranslate", &E::PercentTranslate)
                                            .Method("PercentGenerate", &E::PercentGenerate)
                                            .Method("EventNotify", &E::EventNotify)
                                            .Method("EventNotify2", &E::EventNotify2)
                                            .Build();
    return map;
  }

 protected:
  EngineEvents() : AutoObject(Map()) {}
};

// The value of the field "[NAME:value]" in an event text; empty when the
// text has none.
inline std::string EventField(const std::string& text, const std::string& name) {
  const std::string open = "[" + name + ":";
  const size_t at = text.find(open);
  if (at == std::string::npos) return {};
  const size_t from = at + open.size();
  return text.substr(from, text.find(']', from) - from);
}

// Reports with the acknowledgement error that belongs to each (Finding has
// a std::string ack). The acknowledgement comes just before or just after
// its report: after a report still without one, else before the next.
template <class Finding>
class AckPairing {
 public:
  void Report(Finding f) {
    f.ack = std::exchange(pendingAck_, std::string());
    findings.push_back(std::move(f));
    lastWasReport_ = true;
  }
  // An acknowledgement event: its "[CODE:...]" goes to its report.
  void Acknowledgement(const std::string& text) {
    std::string ack = EventField(text, "CODE");
    if (lastWasReport_ && !findings.empty() && findings.back().ack.empty())
      findings.back().ack = std::move(ack);
    else
      pendingAck_ = std::move(ack);
    lastWasReport_ = false;
  }
  // Forgets the reports and any acknowledgement still waiting.
  void ClearReports() {
    findings.clear();
    pendingAck_.clear();
    lastWasReport_ = false;
  }

  std::vector<Finding> findings;

 private:
  std::string pendingAck_;
  bool lastWasReport_ = false;
};

}  // namespace tolvex::client
