/*
 * Keeps the element definitions of a document as records that are parsed from lines of the form
 * id=type,minimum,maximum and can be written back the same way. The table turns a line into a
 * record, files it, and has the document keep the line for saving. Later passes tie the records to
 * their code lists and then to their texts; the codes must go first, because a code text is handed
 * on through the code list found in that pass. Code lists are reached only through a set of hooks
 * shared by all elements, so this code needs no knowledge of their class. A record can also check
 * a value's length and type against its definition.
 */
#include "Tolvex_SEF/model/oElement.h"

#include <climits>
#include <cmath>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/oValList.h"
#include "platform/base/text.h"

namespace tolvex::sef {

namespace {

// One set for the whole process. Until it is filled, LinkCode does nothing and MatchText leaves
// code texts alone.
ElementCodeHooks g_elementCodeHooks;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined in C++. Too large a value is clamped, so 1E12 gives INT32_MAX.
int32_t ToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);  // toward zero
}

// Sign, integer part, "." and a fraction; every prefix passes.
bool IsNumeric(const std::string& v) {
  // "-12.5" goes to state 1 at the sign, to 2 at the point and stays there; a second point or a
  // later sign fails. The empty text and a lone sign pass.
  int state = 0;  // 0 start, 1 integer part, 2 fraction
  for (char c : v) {
    if (state == 0) {
      if (c == '+' || c == '-' || IsDigit(c))
        state = 1;
      else if (c == '.')
        state = 2;
      else
        return false;
    } else if (state == 1) {
      if (c == '.')
        state = 2;
      else if (!IsDigit(c))
        return false;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

bool IsLettersAndDigits(const std::string& v) {
  for (char c : v)
    if (!IsLetterOrDigit(c)) return false;
  return true;
}

// HHMM[SS[digits]]; every prefix passes.
bool IsTime(const std::string& v) {
  static const int kBounds[3] = {23, 59, 59};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!IsDigit(v[i])) return false;
    // At each second digit of the first six the pair is complete, and i / 2 picks its bound:
    // "1260" fails at i = 3 because 60 > 59. Digits after the sixth have no bound.
    if (i < 6 && i % 2 == 1) {
      const int value = (v[i - 1] - '0') * 10 + (v[i] - '0');
      if (value > kBounds[i / 2]) return false;
    }
  }
  return true;
}

// YYMMDD or YYYYMMDD (yearDigits 2 or 4); every prefix passes.
bool IsDateForm(const std::string& v, size_t yearDigits) {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i >= yearDigits + 4) return false;
    if (!IsDigit(v[i])) return false;
    // The month ends at index yearDigits + 1 and the day two places later. With four year digits
    // "20240431" gives month 04 at index 5, then day 31 > 30 at index 7 and fails. The month is
    // range-checked first, which keeps the index into kDays valid.
    if (i == yearDigits + 1) {
      month = (v[i - 1] - '0') * 10 + (v[i] - '0');
      if (month < 1 || month > 12) return false;
    } else if (i == yearDigits + 3) {
      const int day = (v[i - 1] - '0') * 10 + (v[i] - '0');
      if (day > kDays[month - 1]) return false;
    }
  }
  return true;
}

// Either reading is enough: "2013" fails as YYMM, since 13 is no month, but passes as the year of
// YYYYMMDD.
bool IsDate(const std::string& v) { return IsDateForm(v, 2) || IsDateForm(v, 4); }

// The digits of the integer part of a length; "" below 1.
std::string LengthDigits(double v) {
  // AddElement puts this into a line, where an empty maximum is read as 0. A length of 2.9 becomes
  // "2".
  if (v < 1) return "";
  return std::to_string(static_cast<int64_t>(std::floor(v)));
}

}  // namespace

void SetElementCodeHooks(const ElementCodeHooks& hooks) { g_elementCodeHooks = hooks; }
const ElementCodeHooks& GetElementCodeHooks() { return g_elementCodeHooks; }

const TextKind kElementTextKinds[4] = {
    {"name or title", "0"}, {"description", "1"}, {"level 1 note", "2"}, {"level 2 note", "3"}};

CoElementTable* ElementTableOf(const CSefDocument* document) {
  // The cast gives nullptr when the document's element table is of another class, so callers must
  // test the result.
  CSefDocument* doc = DocumentOf(document);
  return doc ? dynamic_cast<CoElementTable*>(doc->GetElementTable()) : nullptr;
}

// ---- CoElement ----

CoElement::CoElement(CsefEngine* engine) : CoObject(engine, "ELMS") { agencyCode_ = "X"; }

CoElement::~CoElement() = default;

int32_t CoElement::SetLine(CSefDocument* document, const std::string& line, int32_t lineNumber,
                           const std::string& agencyCode) {
  return CoObject::SetLine(document, line, &lineNumber, agencyCode);
}

int32_t CoElement::ParseLine() {
  const size_t eq = line_.find('=');
  if (eq == std::string::npos) {
    const int32_t r = ReportFrom(document_, 3, kElementNoEqualSign, {IntToString(lineNumber_), line_});
    // The result must be negative, or ProcessLine would file a record without an id. If the report
    // gives no negative number, the high bit of this one makes it so.
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | 12117u);
  }
  elementId_ = line_.substr(0, eq);
  const std::string rest = line_.substr(eq + 1);
  std::string minimumText, maximumText;
  size_t start = 0;
  int piece = 0;
  // The loop takes only the pieces that end in a comma; what follows the last comma is the
  // maximum. "98=ID,2,3" gives type ID and minimum 2 here, and 3 below. An empty piece leaves its
  // field as it was.
  for (size_t comma; (comma = rest.find(',', start)) != std::string::npos; start = comma + 1) {
    const std::string text = rest.substr(start, comma - start);
    ++piece;
    if (text.empty()) continue;
    if (piece == 1) dataType_ = text;
    if (piece == 2) minimumText = text;
  }
  maximumText = rest.substr(start);
  if (maximumText.empty()) maximumText = "0";
  if (!minimumText.empty()) minimumLength_ = ToInt32(static_cast<double>(Atol(minimumText)));
  // An exponent ("1E3") is read as the number it stands for.
  maximumLength_ = ToInt32(Atof(maximumText));
  key_ = elementId_;
  return 0;
}

int32_t CoElement::FormatLine(std::string& out, int32_t /*flag*/) {
  // Lengths are written as numbers, not as read: "98=ID,2,1E3" comes back as "98=ID,2,1000".
  out = elementId_ + "=" + dataType_ + "," + std::to_string(minimumLength_) + "," + std::to_string(maximumLength_);
  return 0;
}

int32_t CoElement::IsCorrectDataLength(int32_t n) const {
  // A maximum of 0 means no length check at all, so the minimum is not applied either.
  if (maximumLength_ == 0) return 1;
  // As unsigned, a negative n becomes a huge number and fails against a positive maximum.
  const uint32_t u = static_cast<uint32_t>(n);
  if (u < static_cast<uint32_t>(minimumLength_) || u > static_cast<uint32_t>(maximumLength_)) return 0;
  return 1;
}

int32_t CoElement::IsCorrectDataType() {
  // The trimmed type is stored back, so a check also changes what FormatLine writes afterwards.
  dataType_ = TrimBlanksRight(dataType_);
  const std::string& t = dataType_;
  const std::string& v = value_;
  // Under agency X an unlisted type is refused; under other agencies it is accepted. There the
  // types are lower case and matched by their start, so "an..35" asks for letters and digits.
  if (agencyCode_ == "X") {
    if (!t.empty() && (t[0] == 'N' || t[0] == 'R')) return IsNumeric(v);
    if (t == "ID") return IsLettersAndDigits(v);
    if (t == "AN") return 1;
    if (t == "DT") return IsDate(v);
    if (t == "TM" || t == "B") return IsTime(v);
    return 0;
  }
  if (!t.empty() && t[0] == 'n') return IsNumeric(v);
  if (t.size() >= 2 && t[0] == 'a' && t[1] == 'n') return IsLettersAndDigits(v);
  return 1;
}

// Needs the isCodeList hook to accept the record found under this element's id; otherwise
// codeList_ is left unchanged. The code list is told of the element before the element keeps the
// pointer.
void CoElement::LinkCode(CoObjectTable* codeTable) {
  const ElementCodeHooks& hooks = g_elementCodeHooks;
  if (!codeTable || !hooks.isCodeList) return;
  CoObject* record = nullptr;
  codeTable->Lookup(elementId_, &record);
  if (!record || !hooks.isCodeList(record)) return;
  if (hooks.linkElement) hooks.linkElement(record, this);
  codeList_ = record;
}

int32_t CoElement::AddText(CoTextObj* text, int32_t* found) {
  texts_.Add(text, found);
  return 0;
}

// The return value does not tell whether the text was taken; found does. With a matchText hook but
// no linked code list, found stays untouched and MatchTexts reports the text.
int32_t CoElement::MatchText(CoTextObj* text, int32_t* found) {
  if (!text || text->GetOwnerId() != elementId_) return 0;
  if (text->IsElementText()) {
    text->DescribeKind(16);
    return AddText(text, found);
  }
  const ElementCodeHooks& hooks = g_elementCodeHooks;
  if (!hooks.matchText) {
    // Code texts belong to the code model; without one they are left alone.
    if (found) *found = 1;
    return 0;
  }
  if (codeList_) return hooks.matchText(codeList_, text, found);
  return 0;
}

// Lets a composite be looked up by id like an element. The maximum of 0 switches the length check
// off, and the flag keeps the entry from being written as an element.
void CoElement::MakeCompositeEntry(const std::string& compositeId) {
  elementId_ = compositeId_ = key_ = compositeId;
  dataType_ = "ID";
  minimumLength_ = maximumLength_ = 0;
  isComposite_ = 1;
}

std::string CoElement::GetDescription() const {
  // The document's own text wins; the dictionary is asked only when there is none.
  if (CoTextObj* t = texts_.Get("name or title", TextTable())) return t->GetText();
  CSefDocument* doc = DocumentOf(document_);
  return doc ? doc->GetElementDescription(elementId_) : std::string();
}

int32_t CoElement::GetValueListCount() const { return valueList_ ? valueList_->GetValueCount() : 0; }

std::string CoElement::GetValueListItem(int32_t n) const {
  return valueList_ ? valueList_->GetValueByNum(n) : std::string();
}

void CoElement::SetValueListItem(int32_t n, const std::string& text) {
  if (valueList_) valueList_->SetValueByNum(n, text);
}

CoTextTable* CoElement::TextTable() const {
  CSefDocument* doc = DocumentOf(document_);
  return doc ? doc->GetTextElmsTable() : nullptr;
}

std::string CoElement::MakeTextKey(const std::string& kind) const {
  // The key is the id and the kind's number: "description" of element 98 gives "98,1".
  const char* number = TextKindNumber(kind, kElementTextKinds, 4);
  return number ? elementId_ + "," + number : std::string();
}

std::string CoElement::GetText(const std::string& kind) const { return GetTextOfKind(texts_, TextTable(), kind); }

void CoElement::SetText(const std::string& kind, const std::string& text) {
  SetTextOfKind(texts_, TextTable(), kind, ToLower(kind), MakeTextKey(kind), text);
}

int32_t CoElement::RemoveText(const std::string& kind) {
  return RemoveTextOfKind(texts_, TextTable(), document_, kind, MakeTextKey(kind));
}

CoTextObj* CoElement::GetTextByNum(int32_t n) const { return texts_.GetByNum(n, TextTable()); }
int32_t CoElement::GetTextCount() const { return texts_.Count(TextTable()); }

// ---- CoElementTable ----

CoElementTable::CoElementTable(CsefEngine* engine, CSefDocument* document)
    : CoSectionTable(engine, document, ".ELMS") {}

int32_t CoElementTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  try {
    auto element = std::make_unique<CoElement>(GetEngine());
    // Must come before ParseLine, which reads the stored line and uses the document for its
    // report.
    element->SetLine(doc, line, lineNumber, doc ? doc->GetAgencyCode() : std::string());
    const int32_t result = element->ParseLine();
    if (result < 0) return result;
    // Taken before the move empties the pointer, and used only when the table reports the record
    // as added.
    CoElement* raw = element.get();
    int32_t added = 0;
    Add(std::move(element), &added);
    if (added && doc) doc->KeepSectionLine(GetSectionName(), raw);
    return result;
  } catch (const std::exception& e) {
    return ReportExceptionFrom(doc, e, __FILE__, __LINE__);
  }
}

bool CoElementTable::WritesRecord(const CoObject* record) const {
  return !static_cast<const CoElement*>(record)->IsComposite();
}

void CoElementTable::MatchCodes(CoObjectTable* codeTable) {
  CSefDocument* doc = Document();
  LogFormatFrom(doc, kLogInfo, "CoElementTable::MatchCodes", __FILE__, __LINE__, "Number of Elements in table = %s",
                IntToString(Count()));
  ForEach([&](CoObject* record) {
    // Caught per record, so one failing element does not stop the linking of the rest.
    try {
      static_cast<CoElement*>(record)->LinkCode(codeTable);
    } catch (const std::exception& e) {
      ReportExceptionFrom(doc, e, __FILE__, __LINE__);
    }
  });
}

int32_t CoElementTable::MatchTexts(CoTextTable* textTable) {
  if (!textTable) return 0;
  int32_t status = 0;
  // Works on its own list of pointers, so changes to the table's order during matching do not
  // disturb the loop.
  std::vector<CoTextObj*> work = textTable->TextObjectsByNum();
  for (CoTextObj* text : work) {
    CoElement* element = GetElement(text->GetOwnerId());
    if (!element) continue;
    int32_t found = 0;
    element->MatchText(text, &found);
    // The status is that of the last text reported, not the first; texts whose owner is not in the
    // table are skipped silently.
    if (!found) status = ReportFrom(Document(), 2, kElementDoesNotTakeText, {text->GetText()});
  }
  return status;
}

CoElement* CoElementTable::GetElement(const std::string& id) const {
  CoObject* record = nullptr;
  Lookup(id, &record);
  return static_cast<CoElement*>(record);
}

int32_t CoElementTable::GetElements(const ole::Variant& key, CoElement** out, std::string* message) {
  if (out) *out = nullptr;
  if (message) message->clear();
  std::string text;
  if (!KeyText(key, text))
    return WithLastErrorText(Document(), ReportFrom(Document(), 3, kKeyNotNumberOrText), message);
  CoElement* element = GetElement(text);
  if (element) {
    if (out) *out = element;
    return 0;
  }
  return WithLastErrorText(Document(), ReportFrom(Document(), 3, kElementNotInTable, {text}), message);
}

int32_t CoElementTable::AddElement(const std::string& id, const std::string& type, double minimum, double maximum) {
  if (GetElement(id)) return ReportFrom(Document(), 2, kElementAlreadyInTable, {id});
  for (double v : {minimum, maximum}) {
    // NaN is tested by itself because every comparison with it is false. The upper bound keeps
    // both lengths within int32_t.
    if (std::isnan(v) || v < 0 || v >= 2147483648.0)
      return ReportFrom(Document(), 2, kElementBadLength, {std::to_string(v), id});
  }
  if (!Document()) return 0;
  // Goes through the same path as a line that was read, so parsing, filing and keeping stay alike.
  // Lengths 0 and 0 for id 98 and type ID give "98=ID,,".
  return ProcessLine(id + "=" + type + "," + LengthDigits(minimum) + "," + LengthDigits(maximum), 0);
}

int32_t CoElementTable::RemoveElementByNum(int32_t n) {
  CoObject* record = nullptr;
  GetByNum(n, &record);
  if (!record) return 0;
  // The kept line is found through the record, so it goes while the table still holds that record.
  if (CSefDocument* doc = Document()) doc->RemoveRecordLine(record);
  int32_t removed = 0, lineNumber = 0;
  RemoveByNum(n, &removed, &lineNumber);
  return 0;
}

}  // namespace tolvex::sef
