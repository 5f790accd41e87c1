#pragma once
// Message codes of the reading side (see Tolvex/frame/Codes.h for the rules
// of these lists): the checks of functional groups being read.
#include <cstdint>

#define TOLVEX_CODES_READ(X)                                                             \
  X(kGroupWithoutId, 0x00003085u)             /* 12421 */                                \
  X(kGroupWithoutControlNumber, 0x00003086u)  /* 12422 */                                \
  X(kDuplicateSetControlNumber, 0x80003087u)  /* 12423: control number */                \
  X(kGroupControlNumberMismatch, 0x4000307Eu) /* 12414: header number, trailer number */ \
  X(kGroupCountMismatch, 0x40003081u)         /* 12417: recorded, actual */              \
  TOLVEX_CODES_READ_ENVELOPE(X)

// The reader, the import step and the state machines.
#define TOLVEX_CODES_READ_ENVELOPE(X)                                                                 \
  X(kReadHeaderSegmentMissing, 0x00001775u)    /* 6005: the guideline has no ISA/UNB */               \
  X(kReadHeaderElementMissing, 0x80001776u)    /* 6006: no header element at a position */            \
  X(kReadHeaderElementOptional, 0x80001777u)   /* 6007: an optional ISA element (element id) */       \
  X(kReadControlTagUndefined, 0x80001798u)     /* 6040: control segment not in the guideline (tag) */ \
  X(kReadMandatoryMissing, 0x40001780u)        /* 6016: element id, "segment DTM" */                  \
  X(kReadExtraElement, 0x80002FDCu)            /* 12252: more elements than defined (tag) */          \
  X(kReadNoSegmentRecord, 0x00002FAFu)         /* 12207: success without a segment record */          \
  X(kReadUndefinedStep, 0x00002F50u)           /* 12112: undefined reader state */                    \
  X(kReadMailbagExpected, 0x00002F43u)         /* 12099: state 101 */                                 \
  X(kReadSetSecurityExpected, 0x00002FDDu)     /* 12253: states 117, 118 */                           \
  X(kReadInSetUnexpected, 0x80002FDEu)         /* 12254: state 110 (kind) */                          \
  X(kReadSetTrailerExpected, 0x00002FDFu)      /* 12255: states 119, 120 */                           \
  X(kReadAfterSetTrailer, 0x00002FE0u)         /* 12256: state 109 */                                 \
  X(kReadGroupTrailerExpected, 0x00002FE1u)    /* 12257: states 115, 116 */                           \
  X(kReadAfterGroupTrailer, 0x00002FE2u)       /* 12258: state 107 */                                 \
  X(kReadAfterInterchangeTrailer, 0x00002FE3u) /* 12259: state 105 */                                 \
  X(kReadStartExpected, 0x00002FEAu)           /* 12266: state 100 */                                 \
  X(kReadAfterInterchangeHeader, 0x00002FEBu)  /* 12267: states 104, 121..124 */                      \
  X(kReadAfterGroupHeader, 0x00002FECu)        /* 12268: state 106 */                                 \
  X(kReadSetHeaderExpected, 0x00002FEDu)       /* 12269: states 113, 114 */                           \
  X(kReadAfterSetHeader, 0x00002FEEu)          /* 12270: state 108 */                                 \
  X(kReadVersionDiffers, 0x40003065u)          /* 12389: ISA12, the guideline's version */            \
  X(kReadControlNumberDiffers, 0x4000307Du)    /* 12413: header number, trailer number */             \
  X(kReadGroupCountDiffers, 0x40003080u)       /* 12416: trailer count, counted groups */             \
  X(kReadHeaderWithoutTrailer, 0x0000308Au)    /* 12426: a header while the previous is open */       \
  X(kReadSetNotInGuideline, 0x0000308Cu)       /* 12428: transaction set the guideline lacks */       \
  X(kReadControlSegmentUndefined, 0x8000308Fu) /* 12431: control segment missing (tag) */             \
  X(kReadCompositeEmpty, 0x80003094u)          /* 12436: ISA16 empty (element id) */                  \
  X(kReadCompositeIsElement, 0x40003095u)      /* 12437: ISA16 = element separator (value, id) */     \
  X(kReadCompositeIsSegment, 0x40003096u)      /* 12438: ISA16 = segment terminator (value, id) */    \
  X(kReadFirstStepDiffers, 0x400030A1u)        /* 12449: step's segment, header tag */                \
  X(kReadTrailerMisplaced, 0x40003200u)        /* 12800: trailer tag, expected step's segment */      \
  X(kReadSegmentQuery, 0x40003201u)            /* 12801: query number, segment tag */                 \
  X(kReadVersionUnsettled, 0x80003202u)        /* 12802: the header's version text */                 \
  X(kReadSetTrailerMissing, 0x80003203u)       /* 12803: the set's control number */                  \
  X(kReadGroupTrailerMissing, 0x80003204u)     /* 12804: the group's control number */                \
  X(kReadInterchangeTrailerMissing, 0x80003205u) /* 12805: the interchange's control number */        \
  TOLVEX_CODES_READ_VERIFY(X)

// Segment verification against the set's step table.
#define TOLVEX_CODES_READ_VERIFY(X)                                                             \
  X(kPlacementFailed, 0x0000177Du)         /* 6013: the step table failed (tag) */              \
  X(kUseOverMaximum, 0x1000177Au)          /* 6010: tag, set id, step position, segment text */ \
  X(kLoopStartRepeated, 0x4000308Eu)       /* 12430: tag, set id */                             \
  X(kLoopRepeatExceeded, 0x80003071u)      /* 12401: loop section */                            \
  X(kSegmentOutsideLoop, 0x100030AFu)      /* 12463: tag, loop section, set id, segment text */ \
  X(kSegmentNotUsed, 0x10003117u)          /* 12567: tag, loop section, set id, segment text */ \
  X(kMandatorySegmentMissing, 0x4000177Bu) /* 6011: missing tag, tag placed after it */         \
  X(kSegmentOutOfPlace, 0x400030D0u)       /* 12496: tag, set id */                             \
  X(kSegmentNotInSet, 0x4000308Bu)         /* 12427: tag, set id */                             \
  X(kValueTooLong, 0x10001784u)            /* 6020: element id, value, length, limits */        \
  X(kValueTooShort, 0x20003010u)           /* 12304: element id, length, minimum */             \
  X(kNoRulesEntry, 0x8000177Cu)            /* 6012: segment id */

namespace tolvex::engine::codes {
// Results of the reader that are never reported themselves.
inline constexpr uint32_t kReadSetTableMissing = 12368;  // no step table for the set (0x3050)
inline constexpr uint32_t kReadSegmentDropped = 6001;    // verification dropped the segment

// The acknowledgement code of a set control number seen twice in a group.
inline constexpr uint32_t kAckDuplicateSetNumber = 12423;
}  // namespace tolvex::engine::codes
