#pragma once
// The engine's events and error reports: the notification numbers and the
// events they fire, the central error report every part of the library (and
// the translation core) ends in, and the five acknowledgement-error reports
// in the terms of the X12 acknowledgement codes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvex/frame/InternalErrors.h"
#include "platform/ole/guid.h"

namespace tolvex::engine {

class CediEngine;

inline constexpr ole::Guid kEngineEventsIid = ole::MakeGuid("{C75FDBA0-0CAD-11D3-AEC5-00400528C91D}");

// Notification numbers (CediEngine::NotifyEvent).
inline constexpr int32_t kNoteImportComplete = 3025;     // ImportComplete (1): handle, code, text
inline constexpr int32_t kNoteTranslateComplete = 3026;  // TranslateComplete (2)
inline constexpr int32_t kNoteGenerateComplete = 3027;   // GenerateComplete (3)
inline constexpr int32_t kNoteBeforeImport = 3029;       // BeforeImport (4): handle
inline constexpr int32_t kNoteBeforeTranslate = 3030;    // BeforeTranslate (5)
inline constexpr int32_t kNoteBeforeGenerate = 3031;     // BeforeGenerate (6)
inline constexpr int32_t kNotePercentImport = 3033;      // PercentImport (7): handle, percent
inline constexpr int32_t kNotePercentTranslate = 3034;   // PercentTranslate (8)
inline constexpr int32_t kNotePercentGenerate = 3035;    // PercentGenerate (9)
inline constexpr int32_t kNoteEvent = 3037;              // EventNotify (10), then EventNotify2 (11)

// Severities EventNotify carries besides 1..3 (always with code 0).
inline constexpr int32_t kSeveritySetHeader = 5;
inline constexpr int32_t kSeverityGroupHeader = 6;
inline constexpr int32_t kSeverityInterchangeHeader = 7;
inline constexpr int32_t kSeveritySetEnd = 8;
inline constexpr int32_t kSeverityGroupEnd = 9;
inline constexpr int32_t kSeverityInterchangeEnd = 10;
inline constexpr int32_t kSeverityAckGroup = 11;
inline constexpr int32_t kSeverityAckSet = 12;
inline constexpr int32_t kSeverityAckSegment = 13;
inline constexpr int32_t kSeverityAckElement = 14;
inline constexpr int32_t kSeverityAckInterchange = 15;

// The central error report: files the error in the engine's list, fires
// EventNotify and EventNotify2 with the caller's severity (unless code list 2
// holds the number), logs it, and answers the message number when the engine
// stops on the final severity, else 0 (always 0 for a final severity 1;
// 12204 after an exception). No engine or no error list: 0.
uint32_t ReportEngineError(CediEngine* engine, int32_t severity, const char* method, const char* sourceFile,
                           int32_t line, uint32_t code, std::string_view t1 = {}, std::string_view t2 = {},
                           std::string_view t3 = {}, std::string_view t4 = {});

#define TOLVEX_REPORT(source, severity, method, code, ...)                                \
  ::tolvex::engine::ReportEngineError((source), (severity), (method), __FILE__, __LINE__, \
                                      (code)__VA_OPT__(, ) __VA_ARGS__)

// ---- acknowledgement errors ----
enum class AckKind { kInterchange, kGroup, kTransactionSet, kSegment, kElement };

// The acknowledgement code of a message number ("001", "4" ...), or nullopt
// when the report's table does not map it.
std::optional<std::string> AckCode(AckKind kind, uint32_t messageNumber);

// The texts of the five reports (nullopt: the number is not mapped).
std::optional<std::string> InterchangeAckText(std::string_view interchangeKey, std::string_view date,
                                              std::string_view time, uint32_t messageNumber);
std::optional<std::string> GroupAckText(std::string_view groupKey, uint32_t messageNumber);
std::optional<std::string> TransactionSetAckText(std::string_view setKey, uint32_t messageNumber);
std::optional<std::string> SegmentAckText(std::string_view segmentId, int32_t position, std::string_view runningCount,
                                          std::string_view loopId, int32_t loopPosition, uint32_t messageNumber);
std::optional<std::string> ElementAckText(std::string_view segmentId, std::string_view position,
                                          std::string_view runningCount, std::string_view elementPosition,
                                          std::string_view componentPosition, std::string_view reference,
                                          std::string_view value, uint32_t messageNumber);

// The reports: log the text and, unless the engine's option 3 is set, fire
// EventNotify/EventNotify2 with severity 15, 11, 12, 13 or 14 and code 0.
// An unmapped number does nothing. They never enter the error list.
void Interchange_Ack(CediEngine* engine, std::string_view interchangeKey, std::string_view date, std::string_view time,
                     uint32_t messageNumber);
void FunctionalAck_FunctionalGroupError(CediEngine* engine, std::string_view groupKey, uint32_t messageNumber);
void FunctionalAck_TransactionsetError(CediEngine* engine, std::string_view setKey, uint32_t messageNumber);
void FunctionalAck_SegmentError(CediEngine* engine, std::string_view segmentId, int32_t position,
                                std::string_view runningCount, std::string_view loopId, int32_t loopPosition,
                                uint32_t messageNumber);
void FunctionalAck_ElementError(CediEngine* engine, std::string_view segmentId, std::string_view position,
                                std::string_view runningCount, std::string_view elementPosition,
                                std::string_view componentPosition, std::string_view reference, std::string_view value,
                                uint32_t messageNumber);

}  // namespace tolvex::engine
