#pragma once
// Message codes of the task machinery and the interchange session (see
// Tolvex/frame/Codes.h for the rules of these lists).
#include <cstdint>

#define TOLVEX_CODES_TASKS(X)                                                                      \
  X(kTaskPrerequisiteNotRun, 0x40002F3Eu)  /* 12094: prerequisite method, requested method */      \
  X(kTaskPrerequisitePending, 0x40002F3Fu) /* 12095: prerequisite method, requested method */      \
  X(kTaskUnknown, 0x00002FB7u)             /* 12215: a code without task node */                   \
  X(kTaskNoResult, 0x00002FB6u)            /* 12214: a result asked for a code without node */     \
  X(kTaskNoGuideline, 0x00003106u)         /* 12550: standard asked without a guideline */         \
  X(kTaskBadStandard, 0x80002FDBu)         /* 12251: unknown standard or agency (value) */         \
  X(kTaskIncludeKind, 0x00002FBFu)         /* 12223: Include kind other than 0 or 1 */             \
  X(kTaskNoSegment, 0x00002F36u)           /* 12086: Segment without a current segment */          \
  X(kTaskNoHeader, 0x00002FBBu)            /* 12219: the writer has no interchange header */       \
  X(kTaskNoTrailer, 0x00002FBCu)           /* 12220: the writer has no interchange trailer */      \
  X(kTaskBadProperty, 0x80002FFBu)         /* 12283: unknown property index (number) */            \
  X(kTaskPropertyFixed, 0x80002FFFu)       /* 12287: property that cannot be set now (number) */   \
  X(kTaskX12Only, 0x80003092u)             /* 12434: X12-only operation (method) */                \
  X(kTaskNotGenerating, 0x8000305Du)       /* 12381: write operation outside a generate session */ \
  X(kTaskNotBuilt, 0x800031F6u)            /* 12790: work this engine does not do yet (method) */  \
  X(kTaskSessionClosed, 0x800031F7u)       /* 12791: a task of a session without file (method) */  \
  X(kTaskTextTooLong, 0x200031F8u)         /* 12792: method, argument, longest length */           \
  X(kTaskNoTransfer, 0x00003056u)          /* 12374: the transfer library is not bound */

namespace tolvex::engine::codes {
// Task results that are never reported.
inline constexpr uint32_t kEndOfInput = 12068;      // the reader met the end of the input
inline constexpr uint32_t kReaderNotOpen = 12212;   // end-of-file query without an open reader
inline constexpr uint32_t kNoMoreSegments = 12272;  // end-of-file query at the end of the input
inline constexpr uint32_t kCaptureTookRest = 5015;  // the core's end of file: a captured block took the rest
}  // namespace tolvex::engine::codes
