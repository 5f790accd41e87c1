/*
 * Turns engine errors into list entries, log lines and client events. ReportEngineError files an
 * error in the engine's list, then fires the event from what the list handed back. The
 * acknowledgement reports take another path: AckCode picks a constant table by kind and translates
 * a message number into an acknowledgement code, a text function builds bracketed fields around
 * it, and Deliver logs the result and may notify the engine. A number its table does not hold ends
 * that path before anything is logged. No state is kept here between calls.
 */
#include "Tolvex/frame/EngineReports.h"

#include <initializer_list>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ediEngine.h"

namespace tolvex::engine {

uint32_t ReportEngineError(CediEngine* engine, int32_t severity, const char* method, const char* sourceFile,
                           int32_t line, uint32_t code, std::string_view t1, std::string_view t2, std::string_view t3,
                           std::string_view t4) {
  return Guarded("CManager::LogError", [&]() -> uint32_t {
    // The answer 0 also means that the engine goes on, so a caller cannot tell from it whether the
    // error was filed.
    if (!engine || !engine->GetErrorList()) return 0;
    // A std::string must not be built from a null pointer, hence the empty text; method is treated
    // the same way below.
    std::string file = sourceFile ? sourceFile : "";
    std::string text;
    // AddError gets the addresses of text, fire and number, so the event must wait until it
    // returns. Firing is the default and is skipped when the flag comes back 0.
    int32_t fire = 1;
    uint32_t number = code;
    uint32_t result =
        engine->GetErrorList()->AddError(severity, file.c_str(), line, &text, &fire, &number, t1, t2, t3, t4);
    // The event carries the caller's severity but the number as AddError left it, which need not
    // equal code.
    if (fire) engine->NotifyEvent(kNoteEvent, severity, static_cast<int32_t>(number), text, method ? method : "");
    return result;
  });
}

namespace {

// Codes are text because leading zeros count ("023"). The lists only refer to their arrays, which
// live as long as these namespace-scope tables; a row kept from a shorter-lived initializer would
// dangle.
struct AckRow {
  const char* code;
  std::initializer_list<uint32_t> numbers;
};

// Message numbers by X12 acknowledgement code: TA1 note codes, and the
// functional acknowledgement's group (AK9), set (AK5), segment (AK3) and
// element (AK4) error codes. TA1 "023" is the premature end of the input
// (12805: the interchange's trailer never came).
const AckRow kInterchangeCodes[] = {
    {"001", {12413}}, {"003", {12389}}, {"021", {12416}}, {"023", {12805}}, {"027", {12436, 12437, 12438}}};
const AckRow kGroupCodes[] = {{"1", {12421}}, {"2", {12390}}, {"3", {12425}},
                              {"4", {12414}}, {"5", {12417}}, {"6", {12422}}};
const AckRow kSetCodes[] = {{"2", {12424}}, {"3", {12412}}, {"4", {12415}},
                            {"6", {12419}}, {"7", {12420}}, {"23", {12423}}};
const AckRow kSegmentCodes[] = {
    {"1", {6040, 12377, 12418}}, {"2", {12496, 12567}}, {"3", {6011}}, {"4", {12401}}, {"5", {6010}}, {"6", {12427}}};
// Several message numbers may fold into one code: 12308 to 12312 and 12551 all come out as "2".
const AckRow kElementCodes[] = {
    {"1", {6016}},
    {"2", {12308, 12309, 12310, 12311, 12312, 12551}},
    {"3", {12252}},
    {"4", {12304}},
    {"5", {6020}},
    {"6", {6018, 12200, 12385, 12402, 12403, 12404, 12405, 12408, 12409, 12562}},
    {"7", {12466, 12467, 12468, 12469}},
    {"8", {12406}},
    {"9", {12407}},
    {"10", {12552}},
};

// Linear search in which the first match wins, so a number entered in two rows would get the
// earlier row's code. Example: 12437 in kInterchangeCodes is the second number of the fifth row
// and gives "027".
template <size_t N>
std::optional<std::string> Lookup(const AckRow (&rows)[N], uint32_t number) {
  for (const AckRow& row : rows)
    for (uint32_t n : row.numbers)
      if (n == number) return std::string(row.code);
  return std::nullopt;
}

// "[LABEL:value]" for each pair, in order.
std::string Fields(std::initializer_list<std::pair<const char*, std::string_view>> fields) {
  std::string text;
  // An empty value still yields its field, such as "[DATE:]", so a report has the same fields in
  // the same order whatever its data.
  for (const auto& [label, value] : fields) {
    text += '[';
    text += label;
    text += ':';
    text += value;
    text += ']';
  }
  return text;
}

// Common end of the five reports. The log line is written even without an engine; only the event
// depends on the engine and its suppress option.
void Deliver(CediEngine* engine, const char* format, const char* method, int32_t severity, const std::string& text) {
  // File and line are those of this call for every report, so the method name is what tells the
  // reports apart in the log.
  LogMessage2(kLogInfo, 0, method, __FILE__, __LINE__, format, text);
  if (engine && !engine->SuppressAckEvents()) engine->NotifyEvent(kNoteEvent, severity, 0, text, std::string());
}

constexpr const char* kFunctionalFormat = "Functional Acknowledgement Error: %s";

}  // namespace

// The kind matters as much as the number: "4" stands for 12414 in a group, 12415 in a set, 12401
// in a segment and 12304 in an element. A number looked up under the wrong kind is simply not
// found.
std::optional<std::string> AckCode(AckKind kind, uint32_t messageNumber) {
  switch (kind) {
    case AckKind::kInterchange: return Lookup(kInterchangeCodes, messageNumber);
    case AckKind::kGroup: return Lookup(kGroupCodes, messageNumber);
    case AckKind::kTransactionSet: return Lookup(kSetCodes, messageNumber);
    case AckKind::kSegment: return Lookup(kSegmentCodes, messageNumber);
    case AckKind::kElement: return Lookup(kElementCodes, messageNumber);
  }
  // Reached only by a value outside the enumerators. With no default label, compilers can warn
  // when a new kind lacks its case.
  return std::nullopt;
}

// Example: key "7", empty date and time and number 12389 give
// "[INTERCHANGEKEY:7][CODE:003][DATE:][TIME:]".
std::optional<std::string> InterchangeAckText(std::string_view interchangeKey, std::string_view date,
                                              std::string_view time, uint32_t messageNumber) {
  auto code = AckCode(AckKind::kInterchange, messageNumber);
  if (!code) return std::nullopt;
  return Fields({{"INTERCHANGEKEY", interchangeKey}, {"CODE", *code}, {"DATE", date}, {"TIME", time}});
}

std::optional<std::string> GroupAckText(std::string_view groupKey, uint32_t messageNumber) {
  auto code = AckCode(AckKind::kGroup, messageNumber);
  if (!code) return std::nullopt;
  return Fields({{"GROUPKEY", groupKey}, {"CODE", *code}});
}

std::optional<std::string> TransactionSetAckText(std::string_view setKey, uint32_t messageNumber) {
  auto code = AckCode(AckKind::kTransactionSet, messageNumber);
  if (!code) return std::nullopt;
  return Fields({{"TRANSACTIONSETKEY", setKey}, {"CODE", *code}});
}

std::optional<std::string> SegmentAckText(std::string_view segmentId, int32_t position, std::string_view runningCount,
                                          std::string_view loopId, int32_t loopPosition, uint32_t messageNumber) {
  auto code = AckCode(AckKind::kSegment, messageNumber);
  if (!code) return std::nullopt;
  // Fields takes views, so the converted numbers are held in strings that outlive the call.
  const std::string pos = std::to_string(position), loopPos = std::to_string(loopPosition);
  return Fields({{"ID", segmentId},
                 {"POS", pos},
                 {"LOOP", loopId},
                 {"CODE", *code},
                 {"RUNNINGCOUNT", runningCount},
                 {"LOOPPOS", loopPos}});
}

std::optional<std::string> ElementAckText(std::string_view segmentId, std::string_view position,
                                          std::string_view runningCount, std::string_view elementPosition,
                                          std::string_view componentPosition, std::string_view reference,
                                          std::string_view value, uint32_t messageNumber) {
  auto code = AckCode(AckKind::kElement, messageNumber);
  if (!code) return std::nullopt;
  return Fields({{"ID", segmentId},
                 {"POS", position},
                 {"ELEPOS", elementPosition},
                 {"COMPONENTPOS", componentPosition},
                 {"REFERENCE", reference},
                 {"VALUE", value},
                 {"CODE", *code},
                 {"RUNNINGCOUNT", runningCount}});
}

void Interchange_Ack(CediEngine* engine, std::string_view interchangeKey, std::string_view date, std::string_view time,
                     uint32_t messageNumber) {
  // The optional is both the test and the text: an unmapped number leaves it empty and Deliver is
  // not reached.
  if (auto text = InterchangeAckText(interchangeKey, date, time, messageNumber))
    Deliver(engine, "Interchange Acknowledgement Error: %s", "Interchange_Ack", kSeverityAckInterchange, *text);
}

void FunctionalAck_FunctionalGroupError(CediEngine* engine, std::string_view groupKey, uint32_t messageNumber) {
  if (auto text = GroupAckText(groupKey, messageNumber))
    Deliver(engine, kFunctionalFormat, "FunctionalAck_FunctionalGroupError", kSeverityAckGroup, *text);
}

void FunctionalAck_TransactionsetError(CediEngine* engine, std::string_view setKey, uint32_t messageNumber) {
  if (auto text = TransactionSetAckText(setKey, messageNumber))
    Deliver(engine, kFunctionalFormat, "FunctionalAck_TransactionsetError", kSeverityAckSet, *text);
}

void FunctionalAck_SegmentError(CediEngine* engine, std::string_view segmentId, int32_t position,
                                std::string_view runningCount, std::string_view loopId, int32_t loopPosition,
                                uint32_t messageNumber) {
  if (auto text = SegmentAckText(segmentId, position, runningCount, loopId, loopPosition, messageNumber))
    Deliver(engine, kFunctionalFormat, "FunctionalAck_SegmentError", kSeverityAckSegment, *text);
}

void FunctionalAck_ElementError(CediEngine* engine, std::string_view segmentId, std::string_view position,
                                std::string_view runningCount, std::string_view elementPosition,
                                std::string_view componentPosition, std::string_view reference, std::string_view value,
                                uint32_t messageNumber) {
  if (auto text = ElementAckText(segmentId, position, runningCount, elementPosition, componentPosition, reference,
                                 value, messageNumber))
    Deliver(engine, kFunctionalFormat, "FunctionalAck_ElementError", kSeverityAckElement, *text);
}

}  // namespace tolvex::engine
