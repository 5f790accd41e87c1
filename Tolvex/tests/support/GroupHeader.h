// The GS header elements of a 004010 functional group the tests write:
// element id → value, GS01 (479) first with the group's code.
#pragma once

#include <array>
#include <utility>

namespace tolvex::engine::testing {

inline std::array<std::pair<const char*, const char*>, 8> GroupHeaderValues(const char* code) {
  return {{{"479", code},
           {"142", "SENDER"},
           {"124", "RECEIVER"},
           {"373", "20261217"},
           {"337", "0304"},
           {"28", "1"},
           {"455", "X"},
           {"480", "004010"}}};
}

}  // namespace tolvex::engine::testing
