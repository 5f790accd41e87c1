#pragma once
// Message codes of the writers (see Tolvex/frame/Codes.h for the rules of
// these lists).
#include <cstdint>

#define TOLVEX_CODES_WRITE(X)                                                                        \
  X(kWriteGroupNameTaken, 0x80002FC6u)      /* 12230: a group of that name exists (name) */          \
  X(kWriteNoServiceSegment, 0x80003093u)    /* 12435: no ISB or ISE in the guideline (method) */     \
  X(kWriteSegmentUndefined, 0x80001798u)    /* 6040: segment not in the guideline (tag) */           \
  X(kWriteSetNotInitialized, 0x00003022u)   /* 12322: a transaction set could not be initialised */  \
  X(kWriteNoCurrentNotice, 0x8000320Au)     /* 12810: assignment with no TA1/TA3 created (method) */ \
  X(kWriteControlNumberLong, 0x4000320Bu)   /* 12811: control number, element id */                  \
  X(kWriteLoopRepeats, 0x4000320Cu)         /* 12812: loop id, repeats: a loop walk was bounded */

namespace tolvex::engine::codes {
// Results that are never reported.
inline constexpr uint32_t kWriteNoMoreSteps = 6001;  // the set writer's walk reached the last step
// A write outside a generate session (method); the session's task codes
// list the same number with its text.
inline constexpr uint32_t kWriteNoSession = 0x8000305Du;
}  // namespace tolvex::engine::codes
