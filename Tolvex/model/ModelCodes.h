#pragma once
// Message codes of the data elements and composites of the model.
#include <cstdint>

#define TOLVEX_CODES_MODEL(X)                                                     \
  X(kAssignWithoutInterchange, 12098u)                                            \
  X(kElementNotInTable, 0x80002FA4u)       /* element id (definition) */          \
  X(kElementNotDefined, 0x80002FA9u)       /* element id (assignment) */          \
  X(kNumericPadded, 0x100030AAu)           /* text, id, zeros, minimum */         \
  X(kReleaseEmpty, 12378u)                                                        \
  X(kReleaseIsSegmentTerminator, 12379u)                                          \
  X(kReleaseIsElementTerminator, 12380u)                                          \
  X(kReleaseIsCompositeTerminator, 12481u)                                        \
  X(kReleaseBeforeSegment, 0x4000305Fu)    /* release, text */                    \
  X(kReleaseBeforeElement, 0x40003060u)    /* release, text */                    \
  X(kReleaseBeforeComposite, 0x400030C2u)  /* release, text */                    \
  X(kMandatoryWithoutValue, 0x40002F34u)   /* element id, owner id */             \
  X(kMandatoryBlank, 0x40002F35u)          /* element id, owner id */             \
  X(kValueCut, 0x40002FD2u)                /* element id, cut text */             \
  X(kComponentNotCommitted, 12210u)                                               \
  X(kComponentIdNotFound, 0x40002FCBu)     /* key, composite id */                \
  X(kComponentPositionNotFound, 0x40002FCCu) /* position, composite id */   \
  /* data segments and segment lists */                                         \
  X(kSegmentElementNotInTable, 0x00002FB1u)  /* 12209 */                        \
  X(kSegmentCompositeNotInTable, 0x80002FB0u) /* composite id */                \
  X(kTerminatorsNotDistinct, 0x00003064u)    /* 12388 */                        \
  X(kSyntaxRulesRejected, 0x400030ABu)       /* segment id, present positions */\
  X(kSegmentComponentIdNotFound, 0x40002FC7u) /* key, composite id */           \
  X(kSegmentComponentPositionNotFound, 0x40002FC8u) /* position, composite id */ \
  X(kSegmentLocked, 0x00003020u)             /* 12320 */                        \
  X(kBinaryLengthReplaced, 0x2000306Cu)      /* id, old value, file size */     \
  X(kBinaryLengthSet, 0x4000306Du)           /* id, file size */                \
  X(kMaximumUseExceeded, 0x80002F32u)        /* segment id */

namespace tolvex::engine::codes {
// Results without a text of their own.
inline constexpr uint32_t kNoValue = 12202;           // the element gives an empty piece
inline constexpr uint32_t kElementNotFound = 19888;   // element or component not found (not reported)
inline constexpr uint32_t kAddElementFailed = 6014;   // an exception while adding an element
inline constexpr uint32_t kAssignException = 12057;   // automation code of a failed assignment
inline constexpr int32_t kNoValueStatus = 6071;       // status of an element without a value
}  // namespace tolvex::engine::codes
