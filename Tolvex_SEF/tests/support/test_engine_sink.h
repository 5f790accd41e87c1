/*
 * Plays a client that listens to the engine. Eight event methods are answered by name; each turns
 * its arguments into text and passes them with a fixed id to one recording function, which appends
 * them in order of arrival. Tests can then compare the bare sequence of ids or the full entries. A
 * switch makes the recorder throw, to show how the engine copes with a failing listener.
 */
#pragma once
// Test support for the engine object: a sink of its outgoing interface that
// records every event with its arguments as text.
#include <stdexcept>
#include <string>
#include <vector>

#include "Tolvex_SEF/engine/sefEngine.h"
#include "platform/ole/dispatch.h"

namespace tolvex::sef::testing {

struct EngineEvent {
  int id;
  std::vector<std::string> args;
};

class EngineSink : public ole::AutoObject {
 public:
  // Map is static, so it can be called here before the sink itself has been constructed.
  EngineSink() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    using S = EngineSink;
    // Built on the first call and shared by all sinks, which is why the handlers capture nothing
    // and receive the sink as an argument.
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<S>({kEngineEventsIid})
            .Method("ImportComplete",
                    [](S& s, int32_t a, int32_t b, std::string t) {
                      s.Add(1, {std::to_string(a), std::to_string(b), t});
                    })
            .Method("BeforeImport", [](S& s, int32_t a) { s.Add(2, {std::to_string(a)}); })
            .Method("PercentImport",
                    [](S& s, int32_t a, int32_t b) {
                      s.Add(3, {std::to_string(a), std::to_string(b)});
                    })
            .Method("EventNotify",
                    [](S& s, int32_t sev, std::string t) {
                      s.Add(4, {std::to_string(sev), t});
                    })
            .Method("SaveComplete",
                    [](S& s, int32_t a, int32_t b, std::string t) {
                      s.Add(5, {std::to_string(a), std::to_string(b), t});
                    })
            .Method("BeforeSave", [](S& s, int32_t a) { s.Add(6, {std::to_string(a)}); })
            .Method("PercentSave",
                    [](S& s, int32_t a, int32_t b) {
                      s.Add(7, {std::to_string(a), std::to_string(b)});
                    })
            .Method("EventNotify2",
                    [](S& s, int32_t sev, int32_t code, std::string t) {
                      s.Add(8, {std::to_string(sev), std::to_string(code), t});
                    })
            .Build();
    return map;
  }
  // Records one event; with throwOnNotify an EventNotify then fails.
  void Add(int id, std::vector<std::string> args) {
    events.push_back({id, std::move(args)});
    // Thrown after the entry is stored, so the failed event is still on record. Only id 4 fails;
    // EventNotify2, id 8, goes through.
    if (throwOnNotify && id == 4) throw std::runtime_error("sink failure");
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const auto& e : events) ids.push_back(e.id);
    return ids;
  }
  std::vector<EngineEvent> events;
  bool throwOnNotify = false;
};

}  // namespace tolvex::sef::testing
