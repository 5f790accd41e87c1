#pragma once
// The EDI standard of an interchange, a group or a set: the number the
// controls keep and the automation interface reads.
#include <cstdint>

namespace tolvex::engine {

// Unscoped: the number travels as a plain int32_t through the sessions, the
// writers and the automation interface.
enum EdiStandard : int32_t {
  kStandardUnknown = 0,  // not known yet
  kStandardX12 = 1,      // ANSI X12
  kStandardEdifact = 2,  // UN/EDIFACT
};

}  // namespace tolvex::engine
