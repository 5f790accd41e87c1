#pragma once
// The document object's class and interface ids and the dispatch ids of
// every object it hands out (the front ends call them by number), its event
// types and the kinds of its info event.
#include <cstdint>

#include "platform/ole/guid.h"

namespace tolvex::document {

inline constexpr const char* kDocumentProgId = "Vorpa.ediDocument";
inline constexpr ole::Guid kDocumentClsid = ole::MakeGuid("{6B1C2E40-7F3A-4D25-9E61-3A0C5B7D9E01}");
inline constexpr ole::Guid kDocumentIid = ole::MakeGuid("{6B1C2E41-7F3A-4D25-9E61-3A0C5B7D9E01}");
// The outgoing interface the front ends advise their sink on.
inline constexpr ole::Guid kDocumentEventsIid = ole::MakeGuid("{14D2D021-E5A5-49DF-8BDB-D7C790DDBE4B}");
// The folder component the about boxes create by class id.
inline constexpr ole::Guid kFolderClsid = ole::MakeGuid("{10038AC2-5972-4783-8124-8A658BFAFA0F}");

// The version the document answers (get 4[0]), also its file version.
inline constexpr const char* kDocumentVersion = "4.3.2003.333";

// Document members.
enum DocumentMember : int32_t {
  kDocLoad = 2,
  kDocUseGuideline = 3,
  kDocInfo = 4,  // [0] version, [1] stop codes, [2] suppressed codes; folder component: [6] folder
  kDocOption = 5,
  kDocWrite = 10,
  kDocReleaseIndicator = 12,
  kDocSegmentTerminator = 13,
  kDocElementTerminator = 14,
  kDocComponentTerminator = 15,
  kDocFirstSegment = 17,
  kDocBeforeLoad = 21,
  kDocReference = 22,
  kDocSender = 23,
  kDocNextSegment = 28,
  kDocCaller = 29,
  kDocSegmentByIndex = 31,
  kDocComments = 35,
  kDocSyntaxLevels = 38,
};

// Indexes of the document's get/put 4.
enum InfoIndex : int16_t { kInfoVersion = 0, kInfoStopCodes = 1, kInfoSuppressedCodes = 2, kInfoFolder = 6 };

// Options (put 5[i]) the document acts on; the others are kept.
enum DocumentOption : int16_t {
  kOptStripCrLf = 0,
  kOptUndefinedSetsStop = 4,
  kOptDetectX12Delimiters = 7,
  kOptEnforceUserRequirements = 8,
  kOptNoRelationalConditions = 9,
  kOptVerifyCodes = 10,
  kOptStopOnWarnings = 11,
};
inline constexpr int16_t kDocumentOptionCount = 12;

// Write formats (m 10's second argument as a long).
enum WriteFormat : int32_t { kWriteSaveAs = 0, kWriteXml = 2 };

// Segment members.
enum SegmentMember : int32_t {
  kSegElementCount = 2,
  kSegEnvelopeContent = 3,  // interchange, group header
  kSegContent = 5,          // outer envelope, set header, loop start
  kSegElement = 7,
  kSegType = 8,
  kSegTag = 9,
  kSegName = 15,
  kSegTable = 16,
  kSegRequirement = 17,
  kSegLoopLevel = 18,
  kSegMaximumUse = 21,
  kSegLoopRepeat = 22,
  kSegPosition = 23,
  kSegStartsLoop = 24,
  kSegLoopId = 38,
  kSegText = 39,
  kSegInterchange = 40,
  kSegGroup = 41,
  kSegSet = 42,
  kSegIndex = 43,
  kSegCursor = 44,
  kSegLineNumber = 46,
  kSegAgency = 47,
  kSegLoopText = 52,
};

// Segment types (get 8).
enum SegmentType : int32_t {
  kTypeData = 1,
  kTypeSetTrailer = 9,
  kTypeOuterTrailer = 12,
  kTypeInterchangeHeader = 13,
  kTypeInterchangeAck = 14,
  kTypeGroupHeader = 15,
  kTypeSetHeader = 16,
  kTypeGroupTrailer = 20,
  kTypeOuterHeader = 21,
  kTypeInterchangeTrailer = 22,
  // X12 ISB and ISE as the engine gives them (front ends take them as others).
  kTypeGradeOfService = 35,
  kTypeDeferredDelivery = 36,
};

enum CursorMember : int32_t { kCursorFirst = 2, kCursorNext = 4 };
// The enclosing unit objects of m 40, 41, 42: the member giving the header.
enum EnclosingMember : int32_t { kSetHeader = 10, kGroupHeader = 11, kInterchangeHeader = 14 };
enum AgencyMember : int32_t { kAgencyStandard = 3 };
enum AgencyStandard : int32_t { kStandardX12 = 1, kStandardEdifact = 2 };

// Element and component list members.
enum ElementMember : int32_t {
  kElemId = 1,
  kElemValue = 2,
  kElemDataType = 3,
  kElemDescription = 10,
  kElemComponents = 11
};
enum ComponentsMember : int32_t { kCompCount = 1, kCompItem = 4 };

// Comments, syntax levels, their entries.
enum CommentsMember : int32_t { kCommentsAdd = 2, kCommentsRemove = 3, kCommentsFind = 4 };
enum CommentMember : int32_t { kCommentStart = 1, kCommentEnd = 2 };
enum SyntaxLevelsMember : int32_t { kLevelsFind = 4, kLevelsAddA = 6, kLevelsAddB = 7 };
enum ReferenceMember : int32_t { kReferenceUseStandard = 2 };

// Sender and its settings.
enum SenderMember : int32_t { kSenderSettings = 1, kSenderSend = 3 };
enum SettingsMember : int32_t {
  kSettingsApply = 1,
  kSettingsUser = 2,
  kSettingsPassword = 3,
  kSettingsAddress = 4,
  kSettingsFtp = 8,
  kSettingsHttp = 9,
  kSettingsSmtp = 10,
};

// The event interface (the sink's dispatch ids).
enum DocumentEvent : int32_t {
  kEventNotify = 1,
  kEventProgressStart = 2,
  kEventProgressUpdate = 3,
  kEventProgressComplete = 4,
  kEventNotifyInfo = 5,
};

// EventNotify types.
enum EventType : int32_t {
  kNotify = 1,
  kWarning = 2,
  kSevere = 3,
  kTransactionSetStart = 5,
  kFunctionalGroupStart = 6,
  kInterchangeStart = 7,
  kTransactionSetEnd = 8,
  kFunctionalGroupEnd = 9,
  kInterchangeEnd = 10,
  kAckErrorGroup = 11,
  kAckErrorTransactionSet = 12,
  kAckErrorSegment = 13,
  kAckErrorElement = 14,
  kAckErrorInterchange = 15,
};

// EventNotify_Info kinds.
enum InfoKind : int32_t { kInfoSegmentIndex = 16, kInfoElementPosition = 17, kInfoCompositePosition = 18 };

// The dispatch exception code of a value or setting the document refuses.
inline constexpr int32_t kInvalidValueError = 0x1001;
// The code of a load asked for while one runs (from a sink).
inline constexpr int32_t kBusyError = 0x1002;

// The progress id of a load.
inline constexpr int32_t kLoadProgressId = 1;

}  // namespace tolvex::document
