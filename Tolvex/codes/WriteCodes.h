#pragma once
// Message codes of the writers (see Tolvex/frame/Codes.h for the rules of
// these lists).
#include <cstdint>

#define TOLVEX_CODES_WRITE(X)                                                                      \
  X(kWriteGroupNameTaken, 0x80002FC6u)    /* 12230: a group of that name exists (name) */          \
  X(kWriteNoServiceSegment, 0x80003093u)  /* 12435: no ISB or ISE in the guideline (method) */     \
  X(kWriteSegmentUndefined, 0x80001798u)  /* 6040: segment not in the guideline (tag) */           \
  X(kWriteSetNotInitialized, 0x00003022u) /* 12322: a transaction set could not be initialised */  \
  X(kWriteNoCurrentNotice, 0x8000320Au)   /* 12810: assignment with no TA1/TA3 created (method) */ \
  X(kWriteControlNumberLong, 0x4000320Bu) /* 12811: control number, element id */                  \
  X(kWriteLoopRepeats, 0x4000320Cu)       /* 12812: loop id, repeats: a loop walk was bounded */   \
  X(kWriteNoVersion, 0x8000322Au)         /* 12842: the guideline gives no version (element id) */ \
  /* element assignment of a transaction set */                                                    \
  X(kAssignNoOccurrence, 0x00002F30u)     /* 12080: occurrence 0 or below */                       \
  X(kAssignNoPosition, 0x00002F2Eu)       /* 12078: position 0 */                                  \
  X(kAssignNoTable, 0x00002F2Fu)          /* 12079: table number 0 or below */                     \
  X(kAssignNoLoopPath, 0x00002FA7u)       /* 12199: empty loop path */                             \
  X(kAssignNoSegmentId, 0x00002F31u)      /* 12081: empty segment identifier */                    \
  X(kAssignBadInstance, 0x00003031u)      /* 12337: loop instance below 0 */                       \
  X(kAssignNoStepAtPosition, 0x80002F15u) /* 12053: position */                                    \
  X(kAssignNoStepForId, 0x80002F16u)      /* 12054: segment identifier */                          \
  X(kAssignNoStepInLoop, 0x100030A6u)     /* 12454: identifier, loop path, instance, set id */     \
  X(kAssignLoopLevel, 0x8000320Du)        /* 12813: a step's loop level outside 0..49 (level) */   \
  X(kAssignNoHeader, 0x00003025u)         /* 12325: the set has no header segment */               \
  X(kAssignNoTrailer, 0x00003026u)        /* 12326: the set has no trailer segment */              \
  X(kGroupNoHeader, 0x00002FCDu)          /* 12237: the group has no header segment */             \
  X(kGroupNoTrailer, 0x00002FCFu)         /* 12239: the group has no trailer segment */            \
  X(kNoSecurityHeader, 0x00003027u)       /* 12327: no security header segment */                  \
  X(kNoSecurityTrailer, 0x00003028u)      /* 12328: no security trailer segment */                 \
  X(kSetTextNotPrepared, 0x00003030u)     /* 12336: the set's text is not prepared yet */

namespace tolvex::engine::codes {
// Results that are never reported.
inline constexpr uint32_t kWriteNoMoreSteps = 6001;  // the set writer's walk reached the last step
// A write outside a generate session (method); the session's task codes
// list the same number with its text.
inline constexpr uint32_t kWriteNoSession = 0x8000305Du;
}  // namespace tolvex::engine::codes
