#pragma once
// The message codes the SEF engine raises, by name. A code is the number of
// its text in TOLVEX_SEC (the low 16 bits) with the flag bits of its
// severity and arguments (0x80000000, 0x40000000, ...) as the reports pass
// them on.
#include <cstdint>

namespace tolvex::sef {

// ---- the document and the engine ----
enum : uint32_t {
  kFileErrorBase = 0x80001389u,    // 5001 + file error cause (0 to 14); the file name
  kCaughtException = 0x40002FACu,  // 12204: where (file and line), the exception's text
  kBadOptionId = 0x80002FFAu,      // 12282: the option number
  kBadOptionValue = 0x80002FFCu,   // 12284: the value
  kBodyAfterPublic = 12399,        // a body line after .PUBLIC
  kTableLineInPrivate = 12400,     // a table section inside a private area
  kSaveNotKept = 12457,            // save without kept sections (options 1 and 2 off)
  kUnexpectedFailure = 12306,      // an unexpected failure inside a facade
};

// A count in a guideline line larger than a count can be (three arguments:
// line number, the count's digits, line); the count is taken as that largest.
inline constexpr uint32_t kCountTooLarge = 0x20002FBAu;  // 12218
inline constexpr int32_t kLargestCount = 2147483647;

// ---- text sections and value lists (line number last) ----
enum : uint32_t {
  kEndsInName = 0x400030E8u,          // 12520: .VALLISTS line ends in the name
  kEndsInPath = 0x400030E9u,          // 12521
  kEndsInKind = 0x400030EAu,          // 12522
  kPathEndsInTilde = 0x400030F4u,     // 12532
  kKindWithoutCaption = 0x800030D1u,  // 12497: the kind
};

// ---- .ELMS ----
// Message codes of the element table.
enum : uint32_t {
  kElementNoEqualSign = 0x40000000u | 12117u,
  kElementNotInTable = 0x80000000u | 12196u,
  kKeyNotNumberOrText = 12246u,
  kElementAlreadyInTable = 0x80000000u | 12493u,
  kElementBadLength = 0x40000000u | 12580u,
  kElementDoesNotTakeText = 0x80000000u | 12499u,
  kElementMissing = 0x40000000u | 12450u,
};

// ---- .SEGS and .COMS definitions ----
// Message codes of the definition line (line number, line; 0x2FB8 none).
enum : uint32_t {
  kDefinitionNoEqualSign = 0x40002F56,
  kDefinitionEmptyId = 0x2FB8,
  kDefinitionBadStart = 0x40002F7A,
  kDefinitionBadGroup = 0x40002F7B,
  kDefinitionEndsAfterBracket = 0x40002F7C,
  kDefinitionEndsInId = 0x40002F7D,
  kDefinitionBadRequirement = 0x40002F7E,
  kDefinitionBadAfterRequirement = 0x40002F7F,
  kDefinitionBadRepeat = 0x40002FB9,
  kDefinitionEndsAfterAt = 0x40002F8C,
  kDefinitionEndsInOrdinal = 0x40002F8D,
  kDefinitionCloseWithoutGroup = 0x40002F8E,
  kDefinitionUnknownState = 0x40002F79,
  kMaskBadStart = 0x40002F84,
  kMaskEndsInBracket = 0x40002F85,
  kMaskBadInBracket = 0x40002F86,
  kMaskEndsInMaximum = 0x40002F87,
  kMaskBadInMaximum = 0x40002F88,
  kMaskEndsAfterStar = 0x40002F89,
  kMaskBadAfterStar = 0x40002F8A,
};

// ---- syntax rules ----
// Message codes of the rule tails (line number, line) and of the checks
// (definition id, positions).
enum : uint32_t {
  kRuleEndsAfterPlus = 0x40002F80,
  kRuleEndsAfterCode = 0x40002F81,
  kRuleEndsInPosition = 0x40002F82,
  kRuleCodeHasNoKind = 0x40002F8B,
  kNoteBadCode = 0x400030C3,
  kNoteEndsAfterCode = 0x400030C4,
  kNoteNoParenthesis = 0x400030C5,
  kNoteBadPosition = 0x400030C6,
  kNoteBadAfterClose = 0x400030C7,
  kPositionListOpen = 0x17B7,
  kRuleKindUnknown = 0x80003013,
  kViolatedRequired = 0x40003014,
  kViolatedConditional = 0x40003015,
  kViolatedExclusion = 0x40003016,
  kViolatedList = 0x40003017,
  kViolatedPaired = 0x40003018,
  kViolatedOneOnly = 0x400030C8,
  kViolatedAllOrNone = 0x400030C9,
  kViolatedOneOrNone = 0x400030CA,
  kViolatedIfFirstThenAll = 0x400030CB,
  kViolatedIfFirstThenNone = 0x400030CC,
};

// ---- .SETS ----
// Message codes of the .SETS line (two arguments: line number, line).
enum : uint32_t {
  kSetsNoEqualSign = 0x40002F57,
  kSetsEmptyId = 0x40002F58,
  kSetsUnexpected = 0x40002F8F,
  kSetsUnexpectedAfterArea = 0x40002F9A,
  kSetsUnexpectedAfterClose = 0x40002F98,
  kSetsEndsAfterArea = 0x40002F99,
  kSetsCloseWithoutLoop = 0x40002F96,
  kSetsLoopsOpen = 0x40002F97,
  kSetsEndsInLoopId = 0x40002F91,
  kSetsEndsAfterColon = 0x40002F93,
  kSetsEndsInRepeat = 0x40002F94,
  kSetsBadRepeat = 0x40002F95,
  kSetsEndsInIncrement = 0x40002F9B,
  kSetsBadIncrement = 0x40002F9C,
  kSetsEndsInLoopOrdinal = 0x40002F9D,
  kSetsBadLoopOrdinal = 0x40002F9E,
  kSetsEndsInSegmentId = 0x40002F92,
  kSetsBadMask = 0x40002FA2,
  kSetsEndsInMask = 0x4000309E,
  kSetsEndsAfterMaskAt = 0x4000309F,
  kSetsBadOrdinal = 0x40002FA3,
  kSetsEndsInOrdinal = 0x400030A0,
  kSetsBadRequirement = 0x40002F7E,
  kSetsBadAfterRequirement = 0x40002F7F,
  kSetsEndsInRequirement = 0x40002F9F,
  kSetsBadMaximumUse = 0x40002FA0,
  kSetsEndsInMaximumUse = 0x4000309D,
  // matching
  kSetsSegmentMissing = 0x400030A3,
  kSetsNoElementAtPosition = 0x400030FB,
  kSetsElementMissing = 0x80002FA4,
  kSetsCompositeMissing = 0x800030CE,
  kSetsNoComponentAtPosition = 0x400030CF,
  kSetsTwoComponents = 0x30FA,
  kSetsTextNotTaken = 0x800030D5,
  kSetsNoPositionForText = 0x40003103,
  kSetsTextWithoutSubElement = 0x40003104,
  kSetsNoComponentForText = 0x40003105,
  kSetsBadReferenceKey = 0x2FD8,
  kSetsCodeNotInList = 0x40003102,
  kSetsUnknownUserRequirement = 0x80003128,
};

// ---- .OBJVARS ----
enum : uint32_t {
  kObjVarNoEqualSign = 0x400030E7,
};

// ---- .VALREFS ----
enum : uint32_t {
  kValRefNoEqualSign = 0x400030E5,
  kValRefElementMissing = 0x80002FA4,
};

// ---- .SEMREFS ----
// Message codes of .SEMREFS.
enum : uint32_t {
  kSemRefUnexpected = 0x40000000u | 12524u,
  kSemRuleNoCondition = 0x40000000u | 12525u,
  kSemRuleEndsInCondition = 0x40000000u | 12526u,
  kSemRuleEndsInType = 0x40000000u | 12527u,
  kSemRuleEndsInSetting = 0x40000000u | 12528u,
  kSemRefEndsAfterEqualSign = 0x40000000u | 12529u,
  kSemRefEndsBeforeBracket = 0x40000000u | 12530u,
  kSemRefEndsAfterPath = 0x40000000u | 12531u,
  kSemRuleUnknownOperator = 0x80000000u | 12540u,
  kSemRuleEndsInOperand = 0x40000000u | 12541u,
  kSemRuleEndsInValue = 0x40000000u | 12542u,
  kSemRuleUsageWithoutPlace = 12543u,
  kSemRuleBadUsageSetting = 12544u,
  kSemRuleNoReference = 0x40000000u | 12545u,
  kSemRefElementMissing = 0x80000000u | 12196u,
};

// ---- .CODES ----
namespace codes {
// Message codes of the .CODES records.
inline constexpr uint32_t kNoEqualSign = 0x40002F53;
inline constexpr uint32_t kRangeLengthsDiffer = 0x40003141;
inline constexpr uint32_t kRangeNoEnd = 0x40003142;
inline constexpr uint32_t kTooManyCodes = 0x40003143;
inline constexpr uint32_t kMoreThanDictionary = 0x800030BD;
inline constexpr uint32_t kBadKeyType = 0x80002FD3;
inline constexpr uint32_t kBadTableKeyType = 0x00002FD6;
inline constexpr uint32_t kCodeListExists = 0x800033A7;
inline constexpr uint32_t kNoSuchElement = 0x800033A8;
inline constexpr uint32_t kSetCodeMissing = 0x40003102;
inline constexpr uint32_t kSegmentTextUnmatched = 0x800030D2;
inline constexpr uint32_t kSetTextUnmatched = 0x800030D5;
inline constexpr uint32_t kUnexpected = 12306;
// A code list line that breaks off or holds a character out of place
// (line number, line).
inline constexpr uint32_t kLineEndsAfterEqualSign = 0x40002F59;
inline constexpr uint32_t kLineEndsAfterSeparator = 0x40002F5A;
inline constexpr uint32_t kLineEndsAfterColon = 0x40002F5B;
inline constexpr uint32_t kImplementationWithoutBracket = 0x40002F5C;
inline constexpr uint32_t kLineEndsAfterBracket = 0x40002F5D;
inline constexpr uint32_t kLineEndsAfterMinus = 0x40002F5E;
inline constexpr uint32_t kLineEndsInExcludedCode = 0x40002F5F;
inline constexpr uint32_t kBadReferenceNumber = 0x40002F60;
inline constexpr uint32_t kLineEndsAfterHash = 0x40002F61;
inline constexpr uint32_t kBadAfterReference = 0x40002F62;
inline constexpr uint32_t kLineEndsAtPartition = 0x40002F63;
inline constexpr uint32_t kLineEndsInPartitionCode = 0x40002F64;
inline constexpr uint32_t kLineEndsAfterReferenceComma = 0x40002F66;
inline constexpr uint32_t kLineEndsAfterStar = 0x40002F67;
inline constexpr uint32_t kBadAfterStar = 0x40002F68;
inline constexpr uint32_t kLineEndsAfterParenthesis = 0x40002F69;
inline constexpr uint32_t kBadAfterParenthesis = 0x40002F6A;
inline constexpr uint32_t kLineEndsBetweenItems = 0x40002F6B;
inline constexpr uint32_t kLineEndsInCode = 0x40002F6D;
inline constexpr uint32_t kLineEndsInBraces = 0x40002F6E;
inline constexpr uint32_t kLineEndsAfterBrace = 0x40002F6F;
inline constexpr uint32_t kBadAfterClose = 0x40002F71;
inline constexpr uint32_t kLineEndsInUseSet = 0x40002F72;
inline constexpr uint32_t kLineEndsAfterUseSlash = 0x40002F73;
inline constexpr uint32_t kLineEndsInUseSegment = 0x40002F74;
inline constexpr uint32_t kLineEndsInUse = 0x40002F75;
inline constexpr uint32_t kBadInUseElement = 0x40002F76;
inline constexpr uint32_t kLineEndsAfterUseRange = 0x40002F77;
inline constexpr uint32_t kBadInUseComponent = 0x40002F78;
}  // namespace codes

}  // namespace tolvex::sef
