/*
 * Ties the document's late-bound calls to the engine by number: the ids go straight into the Get,
 * Put and Call of a DispatchDriver, so a wrong one compiles and shows only at run time. Each
 * member enum belongs to one kind of engine object, and a number has meaning only together with
 * that object: 5 is the current segment on an interchange but the close call on a group or a set.
 */
#pragma once
// The members of the engine's automation objects the document calls, by
// their dispatch ids.
#include <cstdint>

namespace tolvex::document::engine {

inline constexpr const char* kEngineProgId = "Tolvex.ediEngine";

enum EngineMember : int32_t { kErrors = 2, kCreateInterchange = 3, kOption = 9 };
enum EngineOption : int16_t { kBreakOnErrors = 1, kBreakOnWarnings = 2 };
enum ErrorsMember : int32_t { kLastError = 2 };
// CreateInterchange's operation.
enum Operation : int16_t { kRead = 0, kGenerate = 1 };

enum InterchangeMember : int32_t {
  kEOF = 4,
  kSegment = 5,
  kSegmentType = 6,
  kElementTerminator = 8,
  kSegmentTerminator = 9,
  kCompositeTerminator = 12,
  kInclude = 13,
  kMoveNext = 15,
  kImport = 16,
  kBeginFunctionalGroup = 17,
  kBeginTransactionset = 18,
  kClose = 19,
  kCommit = 20,
  kInterchangeOption = 21,
  kSetHeaderElement = 22,
  kReleaseIndicator = 33,
  kProperty = 34,
  kBeginInterchange = 39,
  kSend = 41,
  kSendParam = 42,
  kSetGradeOfServiceRequest = 43,
  kSetDeferredDeliveryRequest = 44,
  kCreateAcknowledgment = 45,
  kSetAcknowledgmentElement = 46,
  kIsValidDataType = 51,
};
// Interchange property 3: the output form (2 XML).
enum InterchangeProperty : int16_t { kOutputForm = 3 };
inline constexpr int32_t kOutputXml = 2;
// Indexes for kSendParam, passed as int16_t ahead of the value. The address is not among them; it
// goes with the kSend call itself.
enum SendParam : int16_t { kSendProtocol = 0, kSendUser = 3, kSendPassword = 4 };

// Segment kinds the reader gives that are no segment: none yet, stopped.
enum SegmentKind : int32_t { kKindNone = 0, kKindStopped = 2999 };

enum GroupMember : int32_t { kGroupBeginTransactionset = 4, kGroupClose = 5, kGroupSetHeaderElement = 6 };
enum SetMember : int32_t {
  kSetClose = 5,
  kSetStepBySegmentPos = 7,
  kSetSegmentElement = 10,
  kSetHeaderElementOfSet = 16,
  kAddLoopInstance = 20,
};

enum DataSegmentMember : int32_t {
  kSegCount = 1,
  kSegId = 3,
  kSegDataElement = 4,
  kSegDescription = 5,
  kSegArea = 6,
  kSegRequirement = 7,
  kSegLoopLevel = 8,
  kSegMaximumLoop = 10,
  kSegLoopSection = 16,
  kSegPosition = 17,
  kSegMaximumUseDesc = 19,
  kSegLoopRepeatDesc = 21,
  kSegBuffer = 22,
};
enum DataElementMember : int32_t {
  kElemElement = 1,
  kElemDataType = 2,
  kElemDescription = 5,
  kElemIsComposite = 6,
  kElemValue = 7,
  kElemComposite = 8,
};
// Components, like a segment's elements, are asked for by positions that start at 1 and run up to
// and including the count.
enum CompositeMember : int32_t { kCompCount = 4, kCompDataElement = 5 };

}  // namespace tolvex::document::engine
