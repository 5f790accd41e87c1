// The exports through which the translation core reports errors and log
// lines into the engine library (found by name in the module handle the
// library gives to the core's InitDLL).
#include <cstdint>
#include <string>

#include "Tolvex/frame/Manager.h"

namespace {

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

#define TOLVEX_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

// Reports one error into the engine the context names; 0 when there is none.
TOLVEX_ENGINE_EXPORT int32_t LogExternalError(int32_t context, int32_t severity, const char* method,
                                              const char* sourceFile, int32_t line, uint32_t code, const char* t1,
                                              const char* t2, const char* t3, const char* t4) {
  // Copied at once: the core's texts live only until its next call.
  const std::string m = Text(method), f = Text(sourceFile), a = Text(t1), b = Text(t2), c = Text(t3), d = Text(t4);
  tolvex::engine::CManager* manager = tolvex::engine::TheManager();
  if (!manager) return 0;
  return manager->LogExternalError(context, severity, m, f, line, code, a, b, c, d);
}

// Writes one line into the engine library's debug log.
TOLVEX_ENGINE_EXPORT void LogExternalString(int32_t level, int32_t debugOnly, const char* method,
                                            const char* sourceFile, int32_t line, const char* message) {
  if (tolvex::engine::CManager* manager = tolvex::engine::TheManager())
    manager->WriteDebugLogLine(level, debugOnly, Text(method), Text(sourceFile), line, Text(message));
}

// Looks up the engine the context names and does nothing further.
TOLVEX_ENGINE_EXPORT void NotifyExternalString(int32_t context, const char* message) {
  if (tolvex::engine::CManager* manager = tolvex::engine::TheManager())
    manager->NotifyExternalString(context, Text(message));
}
