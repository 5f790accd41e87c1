#pragma once
// Message codes of the data elements and composites of the model.
#include <cstdint>

#define TOLVEX_CODES_MODEL(X)                                                           \
  X(kAssignWithoutInterchange, 12098u)                                                  \
  X(kElementNotInTable, 0x80002FA4u) /* element id (definition) */                      \
  X(kElementNotDefined, 0x80002FA9u) /* element id (assignment) */                      \
  X(kNumericPadded, 0x100030AAu)     /* text, id, zeros, minimum */                     \
  X(kReleaseEmpty, 12378u)                                                              \
  X(kReleaseIsSegmentTerminator, 12379u)                                                \
  X(kReleaseIsElementTerminator, 12380u)                                                \
  X(kReleaseIsCompositeTerminator, 12481u)                                              \
  X(kValueHoldsTerminator, 0x20003229u)  /* 12841: value, element id, terminator */     \
  X(kReleaseBeforeSegment, 0x4000305Fu)   /* release, text */                           \
  X(kReleaseBeforeElement, 0x40003060u)   /* release, text */                           \
  X(kReleaseBeforeComposite, 0x400030C2u) /* release, text */                           \
  X(kMandatoryWithoutValue, 0x40002F34u)  /* element id, owner id */                    \
  X(kMandatoryBlank, 0x40002F35u)         /* element id, owner id */                    \
  X(kValueCut, 0x40002FD2u)               /* element id, cut text */                    \
  X(kComponentNotCommitted, 12210u)                                                     \
  X(kComponentIdNotFound, 0x40002FCBu)       /* key, composite id */                    \
  X(kComponentPositionNotFound, 0x40002FCCu) /* position, composite id */               \
  /* data segments and segment lists */                                                 \
  X(kSegmentElementNotInTable, 0x00002FB1u)         /* 12209 */                         \
  X(kSegmentCompositeNotInTable, 0x80002FB0u)       /* composite id */                  \
  X(kTerminatorsNotDistinct, 0x00003064u)           /* 12388 */                         \
  X(kSyntaxRulesRejected, 0x400030ABu)              /* segment id, present positions */ \
  X(kSegmentComponentIdNotFound, 0x40002FC7u)       /* key, composite id */             \
  X(kSegmentComponentPositionNotFound, 0x40002FC8u) /* position, composite id */        \
  X(kSegmentLocked, 0x00003020u)                    /* 12320 */                         \
  X(kBinaryLengthReplaced, 0x2000306Cu)             /* id, old value, file size */      \
  X(kBinaryLengthSet, 0x4000306Du)                  /* id, file size */                 \
  X(kMaximumUseExceeded, 0x80002F32u)               /* segment id */                    \
  /* assigned element store */                                                          \
  X(kStoreNoStep, 0x80003029u)           /* step index */                               \
  X(kStoreSegmentUnknown, 0x80001798u)   /* segment id */                               \
  X(kStoreLoopLookupFailed, 0x0000302Eu) /* 12334 */                                    \
  X(kStoreNoLoopSection, 0x8000302Du)    /* loop id */                                  \
  X(kStoreNoLoopInstance, 0x4000302Cu)   /* loop id, instance number */                 \
  /* transaction sets and groups */                                                     \
  X(kSetNotInGuideline, 0x00001773u)            /* 6003 */                              \
  X(kSetTrailerNotInGuideline, 0x00002FF5u)     /* 12277 */                             \
  X(kSetListWritten, 0x0000301Fu)               /* 12319 */                             \
  X(kLoopNotInSet, 0x400030ADu)                 /* loop id, set id */                   \
  X(kSecurityUnavailable, 0x0000309Au)          /* 12442 */                             \
  X(kSetWithoutId, 0x00003083u)                 /* 12419 */                             \
  X(kSetWithoutControlNumber, 0x80003084u)      /* set id */                            \
  X(kMessageTypeWithoutComponents, 0x80003002u) /* element id */                        \
  X(kSetControlNumberMismatch, 0x4000307Cu)     /* header number, trailer number */     \
  X(kSetCountMismatch, 0x4000307Fu)             /* recorded, actual */                  \
  X(kControlNumberTooLong, 0x4000320Bu)         /* 12811: number, element id */         \
  X(kGroupClosed, 0x00003021u)                  /* 12321 */                             \
  X(kSetNotInitialized, 0x00003022u)            /* 12322 */                             \
  X(kGroupTextNotPrepared, 0x00003032u)         /* 12338 */

namespace tolvex::engine::codes {
// Results without a text of their own.
inline constexpr uint32_t kNoValue = 12202;          // the element gives an empty piece
inline constexpr uint32_t kElementNotFound = 19888;  // element or component not found (not reported)
inline constexpr uint32_t kAddElementFailed = 6014;  // an exception while adding an element
inline constexpr uint32_t kAssignException = 12057;  // automation code of a failed assignment
inline constexpr int32_t kNoValueStatus = 6071;      // status of an element without a value
}  // namespace tolvex::engine::codes
