/*
 * Parses element lines into id, data type and length limits, writes them back, and connects
 * elements with their texts and code lists. An element does not store its code list but looks it
 * up by id whenever it needs it. Texts connect from two sides: the table passes a given record to
 * its element, while an element can search the text table by the keys it builds itself. Adding an
 * element runs through the same parser as reading a line, then links value references and texts.
 * Removing one clears the pointers to it before the table lets it go.
 */
#include "editor/SefCore_ELMS/oElement.h"

#include <cmath>
#include <limits>
#include <memory>

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {
constexpr uint32_t kMsgNoEqualSign = 0x40002F55u;     // line number, line
constexpr uint32_t kMsgElementUnknown = 0x80002FA4u;  // id
constexpr uint32_t kMsgElementExists = 0x800030CDu;   // id
constexpr uint32_t kMsgTextNotTaken = 0x800030D3u;    // text key
// The largest unsigned 32-bit number. ParseLine applies it only to a maximum written with an
// exponent.
constexpr double kLargestLength = 4294967295.0;
// Every kind listed here needs a digit in GetTextKey, because MatchTexts looks each one up by that
// key.
constexpr int32_t kTextKinds[] = {kKindNameOrTitle, kKindDescription, kKindLevel1Note, kKindLevel2Note,
                                  kKindLevel3Note};
constexpr int32_t kCodeTextKinds[] = {kKindDefinition, kKindExplanation, kKindLevel1Note, kKindLevel2Note,
                                      kKindLevel3Note};

// Without an engine an error still yields a failure code, while a warning yields 0.
int32_t Report(CoSefEngine* engine, int32_t severity, const char* source, uint32_t code,
               const std::vector<std::string>& args) {
  if (engine) return engine->ReportError(severity, source, 0, code, args);
  return severity >= kSevError ? FailureOfCode(code) : 0;
}

// A length as a 32-bit number (a larger one is held at the limit).
int32_t ToLength(double value) {
  // Both limits are exact as doubles, and comparing before the cast matters because converting an
  // out-of-range double is undefined. 5000000000 becomes 2147483647.
  constexpr double kHigh = std::numeric_limits<int32_t>::max(), kLow = std::numeric_limits<int32_t>::min();
  // NaN fails both comparisons below and would reach the cast, so it is handled first.
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(value > kHigh ? kHigh : value < kLow ? kLow : value);
}

// The digits before the decimal point, without sign; empty below 1.
std::string WholePart(double value) {
  // 35.9 gives "35", -12.7 gives "12" and 0.9 gives an empty string, which ParseLine later reads
  // as 0.
  const double whole = std::floor(std::fabs(value));
  if (whole < 1 || std::isnan(whole)) return std::string();
  return std::to_string(static_cast<unsigned long long>(whole));
}

CoTextObjTable* TextTableOf(CoSefEngine* engine) {
  return engine ? static_cast<CoTextObjTable*>(engine->GetTextElmsTable()) : nullptr;
}
}  // namespace

CoElement::CoElement(CoSefEngine* engine, CSefDocumentLink* owner)
    : CTypeValRefHolder(engine, owner, ".ELMS", TextTableOf(engine)) {}

// Fields are cut off at each comma: "E1=AN,2,35" gives type AN, minimum 2 and, as what is left
// over, maximum 35. Members are assigned only after the equal sign has been found, so a line
// without one leaves the element as it was.
int32_t CoElement::ParseLine() {
  const size_t equals = line_.find('=');
  if (equals == std::string::npos)
    return Report(GetEngine(), kSevError, "oElement", kMsgNoEqualSign, {std::to_string(lineNumber_), line_});
  const std::string id = line_.substr(0, equals);
  std::string rest = line_.substr(equals + 1);
  std::string typeText, minimumText;
  // Only the first two fields are kept. Further ones before the last comma are dropped, so
  // "E1=AN,2,9,35" also has maximum 35, and "E1=5" has no type and maximum 5.
  for (int field = 1;; ++field) {
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) break;
    const std::string text = rest.substr(0, comma);
    if (!text.empty() && field == 1) typeText = text;
    if (!text.empty() && field == 2) minimumText = text;
    rest.erase(0, comma + 1);
  }
  const std::string maximumText = rest.empty() ? "0" : rest;
  elementId_ = id;
  dataType_ = typeText;
  minimum_ = minimumText.empty() ? 0 : ToLength(static_cast<double>(Atol(minimumText)));
  // A plain number loses its fraction and is held at the 32-bit limit. One with an exponent above
  // kLargestLength, such as 1E10, is stored as 0 instead.
  if (maximumText.find('E') == std::string::npos)
    maximum_ = ToLength(std::trunc(Atof(maximumText)));
  else if (Atof(maximumText) > kLargestLength)
    maximum_ = 0;
  // Lookups by id, as in GetElement and MatchText, depend on the key being the element id.
  key_ = elementId_;
  return 0;
}

// Writes the parsed values, not the source text: an empty minimum was read as 0 and is written as
// a number, and extra middle fields do not come back.
int32_t CoElement::FormatLine(std::string& out, int32_t) {
  out = elementId_ + "=" + dataType_ + "," + LongToString(minimum_) + "," + LongToString(maximum_);
  return 0;
}

// The name of element 128 has the key "128,0". Other kinds give an empty string.
std::string CoElement::GetTextKey(int32_t kind) const {
  const char* digit = nullptr;
  switch (kind) {
    case kKindNameOrTitle: digit = "0"; break;
    case kKindDescription: digit = "1"; break;
    case kKindLevel1Note: digit = "2"; break;
    case kKindLevel2Note: digit = "3"; break;
    case kKindLevel3Note: digit = "4"; break;
    default: return std::string();
  }
  return elementId_ + "," + digit;
}

// The element's own text wins; the description from the document link is used only when that text
// is empty.
std::string CoElement::GetName() const {
  std::string name = GetTextOfKind(kKindNameOrTitle);
  if (name.empty() && GetOwner()) name = GetOwner()->GetElementDescription(elementId_);
  return name;
}

// A name equal to the document's description is not stored, since GetName falls back to that
// description when the element has no text of its own.
int32_t CoElement::SetName(const std::string& name) {
  if (GetOwner() && name == GetOwner()->GetElementDescription(elementId_)) return 0;
  return SetTextOfKind(kKindNameOrTitle, name);
}

// True means the record was really taken, and callers resolve its kind only then. Records of any
// kind but the element's own go on to the code list.
bool CoElement::AttachText(CoTextObj* record) {
  if (!record || record->GetObjectId() != elementId_) return false;
  if (record->GetRecordKind() != TextRecordKind::kElement) return AttachCodeText(record);
  bool attached = false;
  AttachTextRecord(record, attached);
  return attached;
}

// A record that is not a code text, or an element without a code list, gives false.
bool CoElement::AttachCodeText(CoTextObj* record) {
  CoCode* list = record->GetRecordKind() == TextRecordKind::kCodeInElement ? GetCode() : nullptr;
  bool matched = false;
  if (list) list->AttachText(record, matched);
  return matched;
}

// Works from the element towards the text table, for an element that arrives after its texts, as
// in AddElement. Code values come last, first those in the base partitions and then those in the
// partitions of each code set.
void CoElement::MatchTexts() {
  CoTextObjTable* texts = GetTextTable();
  if (!texts) return;
  for (int32_t kind : kTextKinds) {
    auto* record = static_cast<CoTextObj*>(texts->Lookup(GetTextKey(kind)));
    if (record && AttachText(record)) record->ResolveKind();
  }
  CoCode* list = GetCode();
  if (!list) return;
  for (int32_t i = 1; i <= list->GetBasePartitionCount(); ++i) MatchCodeTexts(*list, *list->GetCodePart(i));
  for (int32_t m = 1; m <= list->GetCodeSetCount(); ++m)
    for (int32_t i = 1; i <= list->GetCodeSet(m)->GetPartitionCount(); ++i)
      MatchCodeTexts(*list, *list->GetCodeSet(m)->GetCodePart(i));
}

// Expects a text table, which MatchTexts has checked before calling.
void CoElement::MatchCodeTexts(CoCode& list, const CoCodePart& part) {
  CoTextObjTable* texts = GetTextTable();
  // With no texts at all, this saves building five keys for each code value.
  if (texts->GetCount() == 0) return;
  for (int32_t k = 1; k <= part.GetValueCount(); ++k)
    for (int32_t kind : kCodeTextKinds) {
      auto* record = static_cast<CoTextObj*>(texts->Lookup(part.GetValueByNum(k)->GetTextKey(kind)));
      // A key alone does not settle the kind of a record, so anything that is not a code text is
      // left alone.
      if (!record || record->GetRecordKind() != TextRecordKind::kCodeInElement) continue;
      bool matched = false;
      list.AttachText(record, matched);
      if (matched) record->ResolveKind();
    }
}

// Looked up afresh on each call, so there is no stored pointer to go stale when a list is added or
// removed. Null without an engine or a code table.
CoCode* CoElement::GetCode() const {
  auto* codes = static_cast<CoCodeTable*>(GetEngine() ? GetEngine()->GetCodeTable() : nullptr);
  return codes ? codes->GetCode(elementId_) : nullptr;
}

// An element without a code list is normal and returns 0.
int32_t CoElement::MatchCode() {
  try {
    if (CoCode* list = GetCode()) list->SetLinkedElement(this);
    return 0;
  } catch (const std::exception& e) {
    return GetEngine() ? GetEngine()->ReportException(e, "oElement", 0) : FailureOfCode(kMsgException);
  }
}

// Finds the code list or creates one, linking a new list to this element at once. Without a code
// table it returns 0 and leaves *list null, which is why callers test both the result and the
// pointer.
int32_t CoElement::PrepareCode(CoCode** list) {
  *list = GetCode();
  auto* codes = static_cast<CoCodeTable*>(GetEngine() ? GetEngine()->GetCodeTable() : nullptr);
  if (*list || !codes) return 0;
  const int32_t result = codes->AddCode(elementId_, list);
  if (*list) (*list)->SetLinkedElement(this);
  return result;
}

int32_t CoElement::AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** value) {
  if (value) *value = nullptr;
  CoCode* list = nullptr;
  const int32_t result = PrepareCode(&list);
  if (result < 0 || !list) return result;
  return list->AddCodeToPart(n, code, value);
}

// Adding may create the list and asks for part n in the form that can append it, whereas the
// removal methods below take only what exists.
int32_t CoElement::AddCodesByRange(int32_t n, const std::string& from, const std::string& to) {
  CoCode* list = nullptr;
  const int32_t result = PrepareCode(&list);
  if (result < 0 || !list) return result;
  return list->GetCodePartOrAppend(n)->AddCodesByRange(from, to);
}

// Uses GetCode, not PrepareCode, so that removing from an element without codes does not create an
// empty list. A missing list or part returns 0.
int32_t CoElement::RemoveCodeFromPart(int32_t n, const std::string& code) {
  CoCode* list = GetCode();
  CoCodePart* part = list ? list->GetCodePart(n) : nullptr;
  return part ? part->RemoveValue(code) : 0;
}

int32_t CoElement::RemoveCodePartValues(int32_t n) {
  CoCode* list = GetCode();
  CoCodePart* part = list ? list->GetCodePart(n) : nullptr;
  return part ? part->RemoveAllValues() : 0;
}

// ---- table ----

int32_t CoElementTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  return AddParsedRecord(std::make_unique<CoElement>(GetEngine(), GetOwner()), line, lineNumber, nullptr, nullptr,
                         "oElementTable", made);
}

// Turns down entries with a nonzero state flag, such as those a composite places in this table.
bool CoElementTable::AcceptsItem(CTypeParser* item) { return static_cast<CoElement*>(item)->GetStateFlag() == 0; }

// An unknown element or a record whose kind flag is set returns 0 silently. The warning is kept
// for a known element that does not take the record.
int32_t CoElementTable::MatchText(CoTextObj& record) {
  auto* element = static_cast<CoElement*>(Lookup(record.GetObjectId()));
  if (!element || record.GetKindFlag()) return 0;
  if (!element->AttachText(&record))
    return Report(GetEngine(), kSevWarning, "oElementTable", kMsgTextNotTaken, {record.GetKey()});
  return record.ResolveKind();
}

int32_t CoElementTable::GetElement(const std::string& id, CoElement** element) {
  *element = static_cast<CoElement*>(Lookup(id));
  return *element ? 0 : Report(GetEngine(), kSevError, "oElementTable", kMsgElementUnknown, {id});
}

// The numbers are turned into text so that ProcessLine applies the same rules as to a line that
// was read: E1, AN, 2 and 35.9 become "E1=AN,2,35". An existing id gives a warning and a null
// *element.
int32_t CoElementTable::AddElement(const std::string& id, const std::string& dataType, double minimum, double maximum,
                                   const std::string& name, CoElement** element) {
  if (element) *element = nullptr;
  if (Contains(id)) return Report(GetEngine(), kSevWarning, "oElementTable", kMsgElementExists, {id});
  const std::string line = id + "=" + dataType + "," + WholePart(minimum) + "," + WholePart(maximum);
  if (GetOwner()) GetOwner()->RegisterSection(this);
  CTypeParser* made = nullptr;
  int32_t result = ProcessLine(line, 0, &made);
  // The result alone does not prove that an element was made, so the pointer is tested too.
  if (result < 0 || !made) return result;
  auto* fresh = static_cast<CoElement*>(made);
  if (auto* references = static_cast<CoValRefsTable*>(GetEngine() ? GetEngine()->GetValRefsTable() : nullptr))
    references->MatchElement(*fresh, id);
  // Texts already in the table are attached before the name is set, so a name passed in is applied
  // after them.
  fresh->MatchTexts();
  if (!name.empty()) result = fresh->SetName(name);
  if (result < 0) return result;
  if (element) *element = fresh;
  return result;
}

int32_t CoElementTable::RemoveElement(const std::string& id) {
  CoElement* element = nullptr;
  const int32_t result = GetElement(id, &element);
  if (result < 0) return result;
  // The code list outlives this step and is only unlinked. This has to come before Remove, as the
  // list would otherwise still point to the element.
  if (CoCode* list = element->GetCode()) list->SetLinkedElement(nullptr);
  // Positions that name it must not keep a pointer to it.
  if (GetOwner()) GetOwner()->ForgetElement(element);
  bool removed = false;
  return Remove(id, removed);
}

}  // namespace tolvex::editor
