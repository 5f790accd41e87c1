#pragma once
// The severities of the engine's reports (EventNotify and the error list).
#include <cstdint>

namespace tolvex::engine {

inline constexpr int32_t kSeverityNotify = 1;
inline constexpr int32_t kSeverityWarning = 2;
inline constexpr int32_t kSeverityError = 3;

}  // namespace tolvex::engine
