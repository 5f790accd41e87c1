// Implementations, uses, partitions and values of a code list.
#include <algorithm>
#include <unordered_set>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeRange.h"
#include "Tolvex_SEF/model/codes/oCodeSupport.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oText.h"
#include "platform/base/text.h"

namespace tolvex::sef {

using namespace codes;

namespace {

// Fills, searches and writes the partitions of a code list and of the implementations that narrow
// or extend it. Codes enter through the add and copy methods, are held as values in a partition's
// code index and ordinal vector, and leave as .CODES text through the format methods. Ranges and
// copies draw on the budget of the owning code list, while the writers count against a budget of
// their own. Texts are passed down from implementation to partition to the value with the same
// code. Links and element id belong on an implementation before its partitions are made, because
// those copy them.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Join(const std::vector<std::string>& codes, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < codes.size(); ++i) {
    if (i > from) out += ',';
    out += codes[i];
  }
  return out;
}

// Whether codes listed with "," read back as the same codes inside an
// implementation: at the start of a partition (after "[" when first, else
// after "|", "(n)" or ",") some characters start other forms, and inside a
// code "," "]" "{" "|" ":" end it; blanks are skipped.
bool ListReadsBack(const std::vector<std::string>& codes, bool afterBracket) {
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string& code = codes[i];
    if (code.empty()) return false;
    // Directly after "[" a first code may not begin with "#", "(" or ")", which are allowed
    // elsewhere. So "#1" fails with afterBracket and passes without it, the difference by which
    // FormatImplementationText chooses the "()" form.
    const char* starters = i == 0 && afterBracket ? "]()-#*{" : "-{|*],";
    if (std::string(starters).find(code[0]) != std::string::npos) return false;
    if (code.find_first_of(",]{|: ") != std::string::npos) return false;
  }
  return true;
}

// The same for the codes after "#0," (no code set 0 exists, so nothing is
// copied and the codes are taken as they stand up to "," or "]").
bool LiteralListReadsBack(const std::vector<std::string>& codes) {
  for (const std::string& code : codes)
    if (code.find_first_of(",] ") != std::string::npos) return false;
  return !codes.empty();
}

// The writer's successor of a code in a run: the odometer (A9 is followed by
// B0). Runs are only written as ranges after the reader's expansion of the
// range was checked to give the same codes.
std::string RunSuccessor(const std::string& code) {
  CCodeRangeCounter counter;
  std::string next = code;
  if (AllDigits(code))
    counter.IncrementNumber(next, static_cast<int32_t>(code.size()));
  else
    counter.Increment("", "", next);
  return next;
}

}  // namespace

// ---- element links (out of line: they need the element's type) ----

CoElement* CoCodeValue::GetElement() const { return element_.Get(); }
CoElement* CoCodePart::GetElement() const { return element_.Get(); }
CoElement* CoCodeImplement::GetElement() const { return element_.Get(); }
CoElement* CoCode::GetElement() const { return element_.Get(); }

// ---- CoCodeValue ----

CoCodeValue::CoCodeValue(CsefEngine* engine) : CoObject(engine, "") {}
CoCodeValue::~CoCodeValue() = default;

// AddValue calls this for each value it files, so links set earlier are replaced by those of the
// partition.
void CoCodeValue::SetContext(CSefDocument* document, CoElement* element, CoCodePart* partition) {
  document_ = document;
  element_.Set(element);
  partition_ = partition;
}

CoTextTable* CoCodeValue::TextTable() const {
  auto* document = dynamic_cast<CSefDocument*>(document_);
  return document ? document->GetTextElmsTable() : nullptr;
}

int32_t CoCodeValue::AttachText(CoTextObj* text, int32_t* attached) {
  int32_t dummy = 0;
  if (!attached) attached = &dummy;
  *attached = 0;
  texts_.Add(text, attached);
  return 0;
}

int32_t CoCodeValue::GetTextCount() const { return texts_.Count(TextTable()); }

// The comparison is exact, including case. *found stays 0 for a null text, for another code, and
// when a text of the same kind is already attached.
int32_t CoCodeValue::MatchText(CoTextObj* text, int32_t* found) {
  int32_t dummy = 0;
  if (!found) found = &dummy;
  *found = 0;
  if (!text || text->GetCodePart() != code_) return 0;
  // The text is named before it is attached, because the links tell texts apart by their kind.
  text->DescribeKind(17);
  return AttachText(text, found);
}

std::string CoCodeValue::GetKindDigit(const std::string& kind) {
  const std::string lower = ToLower(kind);
  if (lower == "definition") return "0";
  if (lower == "explanation") return "1";
  if (lower == "level 1 note") return "2";
  if (lower == "level 2 note") return "3";
  return "";
}

// Builds element~code~partition~ordinal,digit. The definition of code AB in partition 1 of element
// 98's own code list gets "98~AB~1~0,0". The element id comes from the partition, so a value
// outside a partition has an empty id and number 0 in its key.
int32_t CoCodeValue::GetTextKey(std::string* key, const std::string& kind) const {
  if (!key) return 0;
  key->clear();
  const std::string digit = GetKindDigit(kind);
  if (digit.empty()) return 0;
  std::string elementId;
  int32_t number = 0;
  int32_t ordinal = 0;
  if (partition_) {
    elementId = partition_->GetElementId();
    number = partition_->GetNumber();
    // Only a partition of an implementation has an ordinal to offer; in the code list's own
    // partitions it stays 0.
    if (CoCodeImplement* impl = partition_->GetImplementation()) ordinal = CodeNumberValue(impl->GetOrdinal());
  }
  *key = elementId + "~" + code_ + "~" + IntToString(number) + "~" + IntToString(ordinal) + "," + digit;
  return 0;
}

std::string CoCodeValue::GetText(const std::string& kind) const {
  CoTextObj* record = texts_.Get(kind, TextTable());
  return record ? record->GetText() : std::string();
}

// Tries three places in turn: a text already attached, a record in the table under this value's
// key, and last a new record. The latter two are attached here, so that the next call finds them
// at the first step.
int32_t CoCodeValue::SetText(const std::string& kind, const std::string& text) {
  if (CoTextObj* record = texts_.Get(kind, TextTable())) {
    record->SetText(text);
    return 0;
  }
  auto* document = dynamic_cast<CSefDocument*>(document_);
  CoTextElmsTable* table = document ? document->GetTextElmsTable() : nullptr;
  if (!table) return 0;
  std::string key;
  GetTextKey(&key, kind);
  // A kind without a digit cannot be keyed: nothing to store it under.
  if (key.empty()) return 0;
  int32_t attached = 0;
  if (CoTextObj* record = table->GetTextObject(key)) {
    record->SetText(text);
    record->DescribeKind(17);
    return AttachText(record, &attached);
  }
  // A new record through the table's line handler, which keeps its line
  // for saving.
  int32_t status = table->ProcessLine(key + "," + text, 0);
  if (status < 0) return status;
  // ProcessLine gives back only a status, so the new record is looked up by its key.
  CoTextObj* record = table->GetTextObject(key);
  if (!record) return 0;
  record->DescribeKind(17);
  return AttachText(record, &attached);
}

// An attached "name or title" text takes precedence over the document's description, which is
// asked for by the partition's element id, or by the value's own id when it has no partition.
std::string CoCodeValue::GetDescription() const {
  if (CoTextObj* record = texts_.Get("name or title", TextTable())) return record->GetText();
  auto* document = dynamic_cast<CSefDocument*>(document_);
  if (!document) return std::string();
  return document->GetCodeDescription(partition_ ? partition_->GetElementId() : elementId_, code_);
}

int32_t CoCodeValue::GetTextByNum(int32_t n, CoTextObj** out) const {
  if (out) *out = texts_.GetByNum(n, TextTable());
  return 0;
}

// ---- CoCodePart ----

CoCodePart::CoCodePart(CsefEngine* engine, CoCode* owner) : CoObject(engine, ""), owner_(owner) {}

CoCodePart::~CoCodePart() {
  try {
    // The index holds plain pointers to values owned by the vector, so it is emptied first.
    byCode_.clear();
    byOrdinal_.clear();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CoCodePart::~CoCodePart");
  }
}

void CoCodePart::SetContext(CSefDocument* document, CoElement* element, CoCode* owner) {
  document_ = document;
  element_.Set(element);
  owner_ = owner;
  implementation_ = nullptr;
}

// Leaves owner_ as it is: IsAllCodes, GetExcludedCodes and the implementation writer still reach
// the dictionary partition through it.
void CoCodePart::SetContext(CSefDocument* document, CoElement* element, CoCodeImplement* implementation) {
  document_ = document;
  element_.Set(element);
  implementation_ = implementation;
}

// The writers call this just before FormatImplementationText, which reads basePartition_ from
// here; at -1 the short forms are off.
void CoCodePart::SetImplementationContext(int32_t basePartition, int32_t reference, int32_t partitionCount) {
  basePartition_ = basePartition;
  reference_ = reference;
  implementationPartitionCount_ = partitionCount;
  inImplementation_ = 1;
}

// A refused newcomer is destroyed on return although the result is 1 as well, so a caller must not
// keep a pointer to the value it handed in.
int32_t CoCodePart::AddValue(const std::string& code, std::unique_ptr<CoCodeValue> value) {
  if (byCode_.count(code)) {
    LogF(document_, kLogWarning, "CoCodePart::AddValue", __LINE__, "Duplicate key in code. Key = %s", code);
    return 1;
  }
  value->SetContext(document_, element_.Get(), this);
  // Read before the value is appended: with two values present the newcomer gets ordinal 3 and
  // lands at index 2.
  value->SetOrdinal(GetValueCount() + 1);
  byCode_.emplace(code, value.get());
  byOrdinal_.push_back(std::move(value));
  return 1;
}

// Keeps ordinal n at index n - 1. Removing ordinal 2 of three values erases index 1, and the
// former third value becomes ordinal 2. An unknown code changes nothing and also returns 1.
int32_t CoCodePart::RemoveValue(const std::string& code) {
  auto it = byCode_.find(code);
  if (it == byCode_.end()) return 1;
  const int32_t k = it->second->GetOrdinal();
  byCode_.erase(it);
  byOrdinal_.erase(byOrdinal_.begin() + (k - 1));
  for (size_t i = static_cast<size_t>(k - 1); i < byOrdinal_.size(); ++i)
    byOrdinal_[i]->SetOrdinal(static_cast<int32_t>(i) + 1);
  return 1;
}

int32_t CoCodePart::ContainsCode(const std::string& code) const { return byCode_.count(code) ? 1 : 0; }

CoCodeValue* CoCodePart::FindValue(const std::string& code) const {
  auto it = byCode_.find(code);
  return it == byCode_.end() ? nullptr : it->second;
}

int32_t CoCodePart::GetValueByOrdinal(int32_t n, CoCodeValue** out) const {
  if (out) *out = n >= 1 && n <= GetValueCount() ? byOrdinal_[static_cast<size_t>(n - 1)].get() : nullptr;
  return 0;
}

// Starts at *ordinal itself and moves on only while no value is there: 0 becomes 1 in a filled
// partition, but 1 stays 1. To walk the values the caller must raise the ordinal between calls;
// past the end *out is null.
int32_t CoCodePart::GetNextValue(int32_t* ordinal, CoCodeValue** out) const {
  CoCodeValue* value = nullptr;
  GetValueByOrdinal(*ordinal, &value);
  while (!value && *ordinal < GetValueCount()) {
    ++*ordinal;
    GetValueByOrdinal(*ordinal, &value);
  }
  if (out) *out = value;
  return 0;
}

int32_t CoCodePart::GetValues(const ole::Variant& key, CoCodeValue** out, std::string* errorText) {
  if (out) *out = nullptr;
  const ole::Variant k = key.Deref();
  if (k.vt() == ole::VT_I2 || k.vt() == ole::VT_I4) {
    // An ordinal out of range is no error: the status is 0 and *out is null, as for an unknown
    // code.
    GetValueByOrdinal(k.vt() == ole::VT_I2 ? k.i2() : k.i4(), out);
    return 0;
  }
  if (k.vt() == ole::VT_BSTR) {
    if (out) *out = FindValue(k.bstr());
    return 0;
  }
  return WithLastErrorText(document_, Report(document_, 3, kBadKeyType, {elementId_}), errorText);
}

// Compares by content and not by order. Values marked as added are left out of the count, but
// ContainsCode still sees them. Without a dictionary partition of this number the answer is 0.
int32_t CoCodePart::IsAllCodes() {
  CoCodePart* dictionary = owner_ ? owner_->GetPartition(number_) : nullptr;
  if (!dictionary) return 0;
  int32_t own = 0;
  for (const auto& value : byOrdinal_) own += value->IsAdded() ? 0 : 1;
  // With fewer own codes than the dictionary has, some must be missing, which saves the lookups
  // below.
  if (own < dictionary->GetValueCount()) return 0;
  if (own > dictionary->GetValueCount()) Report(document_, 2, kMoreThanDictionary, {elementId_});
  for (const auto& value : dictionary->byOrdinal_)
    if (!ContainsCode(value->GetCode())) return 0;
  return 1;
}

// Lists the missing codes in dictionary order: a dictionary of A, B, C and a partition holding
// only A give "B,C" and 1.
int32_t CoCodePart::GetExcludedCodes(std::string* out) {
  if (out) out->clear();
  CoCodePart* dictionary = owner_ ? owner_->GetPartition(number_) : nullptr;
  if (!dictionary) return 0;
  int32_t own = 0;
  for (const auto& value : byOrdinal_) own += value->IsAdded() ? 0 : 1;
  if (own >= dictionary->GetValueCount()) return 0;
  std::string list;
  for (const auto& value : dictionary->byOrdinal_)
    if (!ContainsCode(value->GetCode())) list += value->GetCode() + ",";
  if (!list.empty()) list.pop_back();
  if (out) *out = list;
  return list.empty() ? 0 : 1;
}

// Works greedily: takes the longest chain from i, shortens it until the reader's expansion gives
// the same codes, writes it and goes on behind it. If 01, 02, 03 pass that check, then 01, 02, 03,
// 07 become "01:03,07".
std::string CoCodePart::FormatCodeListText(int32_t* budget) const {
  std::vector<std::string> codes;
  codes.reserve(byOrdinal_.size());
  for (const auto& value : byOrdinal_) codes.push_back(value->GetCode());
  const size_t n = codes.size();

  // Does the reader expand first:codes[j] into exactly codes[i..j]? *matched
  // gets the length of the common beginning.
  auto verify = [&](size_t i, size_t j, size_t* matched) {
    const size_t len = j - i + 1;
    // One more than the run needs, so that an expansion running past the last code shows up as a
    // difference. With less budget left the expansion ends short and the range is refused.
    int32_t local = static_cast<int32_t>(std::min<int64_t>(*budget, static_cast<int64_t>(len) + 1));
    size_t k = 0;
    bool differs = false;
    CodeRangeResult r = ExpandCodeRange(codes[i], codes[j], &local, [&](const std::string& code) {
      if (!differs && k < len && code == codes[i + k]) {
        ++k;
      } else {
        differs = true;
        local = 0;  // no need to go on
      }
    });
    *matched = k;
    return !differs && k == len && r == CodeRangeResult::kComplete;
  };

  std::string text;
  size_t chainEnd = 0;
  bool chainKnown = false;
  for (size_t i = 0; i < n;) {
    // The odometer chain from i (the same end for every start inside it).
    if (!chainKnown || i > chainEnd) {
      // Extends the chain while the next code has the same length and is the successor. The end is
      // kept in chainEnd, so a long chain broken into several ranges is not scanned again for each
      // of them.
      size_t j = i;
      while (j + 1 < n && codes[j + 1].size() == codes[j].size() && codes[j + 1] == RunSuccessor(codes[j])) ++j;
      chainEnd = j;
      chainKnown = true;
    }
    size_t j = chainEnd;
    while (j - i + 1 >= 3) {
      size_t matched = 0;
      if (verify(i, j, &matched)) break;
      // j must shrink on each pass or the loop would not end. For ten codes of which four match,
      // four are tried next; if all ten match but the expansion was not complete, the limit j - i
      // gives nine.
      size_t len = std::min(matched, j - i);
      j = i + std::max<size_t>(len, 1) - 1;
    }
    // One or two codes are listed singly. A range is charged for its codes, because the reader
    // spends budget on them too.
    if (j - i + 1 >= 3) {
      text += codes[i] + ":" + codes[j] + ",";
      *budget -= static_cast<int32_t>(j - i + 1);
    } else {
      for (size_t k = i; k <= j; ++k) text += codes[k] + ",";
    }
    i = j + 1;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Tries the short forms first, "*" and then "-", and otherwise lists the codes. A short form is
// used only if it stands for exactly these codes in this order and its copies fit the budget.
std::string CoCodePart::FormatImplementationText(bool first, bool last, bool onlyPartition, bool hasOrdinal,
                                                 int32_t* budget) {
  std::vector<std::string> own, added;
  bool addedAtEnd = true;
  for (const auto& value : byOrdinal_) {
    if (value->IsAdded()) {
      added.push_back(value->GetCode());
    } else {
      // An own code after an added one rules out "*", which can name added codes only behind all
      // the others; the order would be lost.
      if (!added.empty()) addedAtEnd = false;
      own.push_back(value->GetCode());
    }
  }
  CoCodePart* dictionary = owner_ ? owner_->GetPartition(number_) : nullptr;
  // basePartition_ is set once codes were copied into the implementation by CopyCodesFrom. Without
  // that, or without a dictionary partition of this number, the codes are written out.
  const bool shortForms = basePartition_ != -1 && dictionary;
  if (shortForms) {
    std::vector<std::string> all;
    for (const auto& value : dictionary->byOrdinal_) all.push_back(value->GetCode());
    const int32_t copies = dictionary->GetValueCount();
    // Called for its report of more codes than the dictionary has; the result is not needed, since
    // the test below compares the order as well.
    IsAllCodes();
    // "*": the dictionary's codes as they stand, then the added ones; it ends
    // the implementation.
    if (last && addedAtEnd && own == all && copies <= *budget) {
      *budget -= copies;
      std::string text = "*";
      if (!added.empty()) text += "{" + Join(added) + "}";
      return text;
    }
    // "-": the dictionary without some codes; only as the one partition and
    // not after an ordinal.
    if (onlyPartition && !hasOrdinal && added.empty() && copies <= *budget) {
      std::unordered_set<std::string> present(own.begin(), own.end());
      std::vector<std::string> kept, excluded;
      // Comparing kept with own proves both membership and order. From the dictionary A, B, C, D,
      // the codes A, C give "-B,D"; C, A or A, X differ from kept and are listed in full.
      for (const std::string& code : all) (present.count(code) ? kept : excluded).push_back(code);
      if (!excluded.empty() && kept == own) {
        *budget -= copies;
        return "-" + Join(excluded);
      }
    }
  }
  std::string text;
  const bool afterBracket = first && !hasOrdinal;
  if (afterBracket && !ListReadsBack(own, true)) {
    // A first code "#1" is written as "()#1". A first code "-5" would still be misread after "()",
    // so as the one partition without added codes it becomes "#0,-5".
    if (ListReadsBack(own, false)) {
      // A first code that would start another form after "[" ("#", "(")
      // reads as a code after an empty ordinal "()".
      text = "()";
    } else if (onlyPartition && added.empty() && LiteralListReadsBack(own)) {
      // Codes that a plain list would misread: literally after "#0,".
      return "#0," + Join(own);
    }
  }
  text += Join(own);
  if (!added.empty()) {
    // With own code A and added code Z the last partition reads "A{Z}", an earlier one "A,Z".
    if (last) {
      text += "{" + Join(added) + "}";
    } else {
      // Braces would end the implementation: the codes stay in this partition.
      if (!text.empty()) text += ",";
      text += Join(added);
    }
  }
  return text;
}

// Writes this partition alone, with a full budget of its own. Inside an implementation its place
// is worked out here from the number and the partition count, as FormatText does when it writes
// them all.
int32_t CoCodePart::FormatLine(std::string& out, int32_t /*flag*/) {
  int32_t budget = kMaxExpandedCodesPerLine;
  if (implementation_) {
    const int32_t count = implementation_->GetPartitionCount();
    SetImplementationContext(implementation_->GetBasePartition(), implementation_->GetReference(), count);
    out = FormatImplementationText(number_ == 1, number_ == count, count == 1, !implementation_->GetOrdinal().empty(),
                                   &budget);
  } else {
    out = FormatCodeListText(&budget);
  }
  return 0;
}

int32_t CoCodePart::MatchText(CoTextObj* text, int32_t* found) {
  int32_t dummy = 0;
  if (!found) found = &dummy;
  *found = 0;
  int32_t status = 0;
  for (const auto& value : byOrdinal_) {
    status = value->MatchText(text, found);
    // Codes are unique within a partition, so once a text is taken no further value can match it.
    if (*found) break;
  }
  return status;
}

// ---- CoCodeImpUse ----

void CoCodeImpUse::Set(const std::string& transactionSet, const std::string& segmentPosition,
                       const std::string& elementPosition, const std::string& component) {
  transactionSet_ = transactionSet;
  segmentPosition_ = segmentPosition;
  elementPosition_ = elementPosition;
  component_ = component;
}

// Set 850, segment 020, element 3 and component 2 give "+850/020///3-2"; without the set it is
// "+//020//3-2". With only element and component it is "+///3/2", and a component alone writes
// nothing.
int32_t CoCodeImpUse::FormatLine(std::string& out) const {
  out.clear();
  if (!segmentPosition_.empty() || !transactionSet_.empty()) {
    // The set and the segment position are written whenever either is known.
    if (transactionSet_.empty())
      out = "+//" + segmentPosition_ + "//";
    else
      out = "+" + transactionSet_ + "/" + segmentPosition_ + "///";
    out += elementPosition_;
    if (!component_.empty()) out += "-" + component_;
  } else if (!elementPosition_.empty()) {
    out = "+///" + elementPosition_;
    if (!component_.empty()) out += "/" + component_;
  }
  return 0;
}

// ---- CoCodeImplement ----

CoCodeImplement::CoCodeImplement(CsefEngine* engine) : CInternalObject(engine) {}

CoCodeImplement::~CoCodeImplement() {
  try {
    uses_.clear();
    partitions_.clear();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CoCodeImplement::~CoCodeImplement");
  }
}

// The links come first because the new use and partition copy them. Both also copy elementId_,
// which therefore has to be set before this call.
void CoCodeImplement::Init(CSefDocument* document, CoElement* element, CoCode* owner) {
  document_ = document;
  element_.Set(element);
  owner_ = owner;
  AddNewUse();
  AddNewCodePart();
}

int32_t CoCodeImplement::AddCodePart(std::unique_ptr<CoCodePart> partition) {
  const int32_t number = partition->GetNumber();
  if (partitions_.count(number)) {
    LogF(document_, kLogWarning, "CoCodeImplement::AddCodePart", __LINE__, "Duplicate key in code. Key = %s",
         IntToString(number));
    return 1;
  }
  partitions_.emplace(number, std::move(partition));
  return 1;
}

int32_t CoCodeImplement::AddNewCodePart() {
  auto partition = std::make_unique<CoCodePart>(GetEngine(), owner_);
  // Numbers follow the count, which keeps them without gaps from 1 on; FormatText relies on that,
  // as it stops at the first missing number.
  const int32_t number = GetPartitionCount() + 1;
  partition->SetNumber(number);
  partition->SetContext(document_, element_.Get(), this);
  partition->SetElementId(elementId_);
  AddCodePart(std::move(partition));
  // Fetched from the map by number, since the local pointer was moved from; had the number been
  // taken, this is the partition that stayed.
  currentPartition_ = GetPartition(number);
  return 1;
}

int32_t CoCodeImplement::AddNewUse() {
  auto use = std::make_unique<CoCodeImpUse>(GetEngine());
  use->SetOwner(this);
  use->SetElementId(elementId_);
  const int32_t number = GetUseCount() + 1;
  currentUse_ = use.get();
  uses_.emplace(number, std::move(use));
  return 1;
}

// Overwrites the current use. For a further place AddNewUse has to be called first, or the earlier
// one is lost.
int32_t CoCodeImplement::SetUse(const std::string& transactionSet, const std::string& segmentPosition,
                                const std::string& elementPosition, const std::string& component) {
  if (!currentUse_) AddNewUse();
  currentUse_->Set(transactionSet, segmentPosition, elementPosition, component);
  return 1;
}

int32_t CoCodeImplement::AddCode(const std::string& code, int32_t added) {
  if (!currentPartition_) AddNewCodePart();
  auto value = std::make_unique<CoCodeValue>(GetEngine());
  value->SetCode(code);
  value->SetAdded(added);
  currentPartition_->AddValue(code, std::move(value));
  return 1;
}

// Leaves the current partition alone and makes no new one: for an unknown number the code is
// dropped, and the result is still 1.
int32_t CoCodeImplement::AddCodeToPart(const std::string& code, int32_t added, int32_t partitionNumber) {
  CoCodePart* partition = GetPartition(partitionNumber);
  if (!partition) return 1;
  auto value = std::make_unique<CoCodeValue>(GetEngine());
  value->SetCode(code);
  value->SetAdded(added);
  partition->AddValue(code, std::move(value));
  return 1;
}

// The expansion runs in the owning code list because the budget is kept there; without an owner
// nothing is added.
int32_t CoCodeImplement::AddCodesByRange(const std::string& from, const std::string& to, int32_t added) {
  if (!owner_) return 1;
  return owner_->ExpandRange(from, to, [&](const std::string& code) { AddCode(code, added); });
}

int32_t CoCodeImplement::RemoveCode(const std::string& code) {
  if (currentPartition_) currentPartition_->RemoveValue(code);
  return 1;
}

// Copies into the current partition and records its number as basePartition_, which allows the
// writer its short forms. A null source changes nothing, not even that number. When the budget
// runs out, the codes copied so far stay.
void CoCodeImplement::CopyCodesFrom(CoCodePart* partition) {
  if (!partition) return;
  if (!currentPartition_) AddNewCodePart();
  basePartition_ = currentPartition_->GetNumber();
  // The codes are collected first: if the source is the current partition itself, AddCode could
  // append to the very vector being walked.
  std::vector<std::string> codes;
  for (const auto& value : partition->Values()) codes.push_back(value->GetCode());
  for (const std::string& code : codes) {
    if (owner_ && !owner_->TakeBudget(1)) break;
    AddCode(code, 0);
  }
}

int32_t CoCodeImplement::UseAllCodes() {
  if (!owner_) return 1;
  if (!currentPartition_) AddNewCodePart();
  CopyCodesFrom(owner_->GetCodePartOrAppend(currentPartition_->GetNumber()));
  return 1;
}

// The reference is kept even if no such code set or partition exists; the copy then gets a null
// source and adds nothing.
int32_t CoCodeImplement::ReferToCodeSet(int32_t n) {
  reference_ = n;
  if (!owner_) return 1;
  if (!currentPartition_) AddNewCodePart();
  CopyCodesFrom(owner_->GetCodeSetPart(currentPartition_->GetNumber(), n));
  return 1;
}

// Copies partition by partition under the same numbers, making those that are missing. Unlike
// CopyCodesFrom it does not touch basePartition_, so if that is still -1 the writer lists the
// codes in full.
int32_t CoCodeImplement::ReferToAllPartitions(int32_t n) {
  reference_ = n;
  if (!owner_) return 1;
  for (int32_t i = 1; i <= owner_->GetCodeSetPartCount(n); ++i) {
    CoCodePart* source = owner_->GetCodeSetPart(i, n);
    if (!source) break;
    CoCodePart* target = GetPartition(i);
    if (!target) {
      AddNewCodePart();
      target = currentPartition_;
    }
    std::vector<std::string> codes;
    for (const auto& value : source->Values()) codes.push_back(value->GetCode());
    for (const std::string& code : codes) {
      // Leaves both loops: once the budget is spent, the remaining partitions are not copied
      // either.
      if (!owner_->TakeBudget(1)) return 1;
      auto value = std::make_unique<CoCodeValue>(GetEngine());
      value->SetPartitionNumber(GetPartitionCount());
      value->SetImplementationNumber(number_);
      value->SetCode(code);
      value->SetAdded(0);
      target->AddValue(code, std::move(value));
    }
  }
  return 1;
}

// Init makes use 1 in advance, so an implementation that was given no place still holds an empty
// one, which goes here.
void CoCodeImplement::DropEmptyUses() {
  CoCodeImpUse* first = GetUse(1);
  if (first && first->GetElementPosition().empty()) {
    uses_.clear();
    // It pointed into the cleared map; as null it makes the next SetUse create use 1 again.
    currentUse_ = nullptr;
  }
}

int32_t CoCodeImplement::IsCodeInPartitions(const std::string& code) const {
  for (const auto& [n, partition] : partitions_)
    if (partition->ContainsCode(code)) return 1;
  return 0;
}

// The text names its partition by number in its first extra part. A missing or zero number, or one
// without a partition, leaves the text unmatched.
int32_t CoCodeImplement::MatchText(CoTextObj* text, int32_t* found) {
  int32_t dummy = 0;
  if (!found) found = &dummy;
  *found = 0;
  if (!text) return 0;
  const int32_t number = CodeNumberValue(text->GetExtraPart1());
  if (number <= 0) return 0;
  CoCodePart* partition = GetPartition(number);
  return partition ? partition->MatchText(text, found) : 0;
}

// Partitions A, none and B with ordinal 2 and a use at element 3 give "[(2)A|1:0|B]+///3". All
// partitions share one budget, so a copy written for the first leaves less for the next.
std::string CoCodeImplement::FormatText(int32_t* budget) {
  std::string text = "[";
  if (!ordinal_.empty()) text += "(" + ordinal_ + ")";
  std::vector<std::string> parts;
  int32_t count = 0;
  while (GetPartition(count + 1)) ++count;
  for (int32_t k = 1; k <= count; ++k) {
    CoCodePart* partition = GetPartition(k);
    partition->SetImplementationContext(basePartition_, reference_, count);
    parts.push_back(partition->FormatImplementationText(k == 1, k == count, count == 1, !ordinal_.empty(), budget));
  }
  // An empty partition before others is a range that adds nothing; an
  // empty last one is the end after "|" ("A|]").
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += '|';
    // Left empty, a partition in the middle would give "||"; the last one may stay empty.
    text += parts[i].empty() && i + 1 < parts.size() ? kEmptyPartitionText : parts[i];
  }
  text += "]";
  // Uses are numbered from 1 without gaps, so the first missing number ends the list; after
  // DropEmptyUses has cleared them nothing follows the "]".
  for (int32_t n = 1;; ++n) {
    CoCodeImpUse* use = GetUse(n);
    if (!use) break;
    std::string u;
    use->FormatLine(u);
    text += u;
  }
  return text;
}

int32_t CoCodeImplement::FormatLine(std::string& out, int32_t /*flag*/) {
  // A full budget for this implementation alone; a caller writing several into one line passes a
  // shared one to FormatText instead.
  int32_t budget = kMaxExpandedCodesPerLine;
  out = FormatText(&budget);
  return 0;
}

CoCodeImpUse* CoCodeImplement::GetUse(int32_t n) const {
  auto it = uses_.find(n);
  return it == uses_.end() ? nullptr : it->second.get();
}

CoCodePart* CoCodeImplement::GetPartition(int32_t n) const {
  auto it = partitions_.find(n);
  return it == partitions_.end() ? nullptr : it->second.get();
}

}  // namespace tolvex::sef
