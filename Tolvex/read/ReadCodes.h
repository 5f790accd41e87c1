#pragma once
// Message codes of the reading side (see Tolvex/frame/Codes.h for the rules
// of these lists): the checks of functional groups being read.
#include <cstdint>

#define TOLVEX_CODES_READ(X)                                                            \
  X(kGroupWithoutId, 0x00003085u)              /* 12421 */                              \
  X(kGroupWithoutControlNumber, 0x00003086u)   /* 12422 */                              \
  X(kDuplicateSetControlNumber, 0x80003087u)   /* 12423: control number */              \
  X(kGroupControlNumberMismatch, 0x4000307Eu)  /* 12414: header number, trailer number */ \
  X(kGroupCountMismatch, 0x40003081u)          /* 12417: recorded, actual */

namespace tolvex::engine::codes {
// The acknowledgement code of a set control number seen twice in a group.
inline constexpr uint32_t kAckDuplicateSetNumber = 12423;
}  // namespace tolvex::engine::codes
