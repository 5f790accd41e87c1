/*
 * Reads a code list line into objects, lets them be edited and writes them back as a line. A
 * CoCode owns the base partitions and the numbered implementations; an implementation has
 * partitions of its own and the places that use it. ParseLine reads the base codes first and hands
 * the rest to ParseImplementations, since implementations copy from the base. FormatLine goes the
 * other way, with short forms for runs, whole partitions and references. A CoCodeUse binds one
 * place to its implementation and builds working values from it, or from the base when there is
 * none. Numbers and ordinals count from 1.
 */
#include "editor/SefCore_CODES/oCode.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "editor/SefCore_CODES/CodeRange.h"
#include "editor/SefCore_Global/EditorCodes.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {
constexpr const char* kSource = "oCode";
constexpr int32_t kStateDone = 3;
constexpr int32_t kStateStopped = 9999;
constexpr size_t kSortWidth = 20;
constexpr int32_t kMinRunLength = 3;

enum : uint32_t {
  kMsgNoEquals = 0x40002F53u,
  kMsgNothingAfterEquals = 0x40002F59u,
  kMsgEndsAfterSeparator = 0x40002F5Au,
  kMsgEndsAfterColon = 0x40002F5Bu,
  kMsgNoBlock = 0x40002F5Cu,
  kMsgEndsAfterBracket = 0x40002F5Du,
  kMsgEndsAfterMinus = 0x40002F5Eu,
  kMsgEndsInExcluded = 0x40002F5Fu,
  kMsgBadReference = 0x40002F60u,
  kMsgEndsAfterHash = 0x40002F61u,
  kMsgBarWithoutPartitions = 0x40002F62u,
  kMsgEndsAfterReferenceBar = 0x40002F63u,
  kMsgEndsInReferenceCode = 0x40002F64u,
  kMsgReferenceCodeWithoutPartitions = 0x40002F65u,
  kMsgEndsInReferenceCodes = 0x40002F66u,
  kMsgEndsAfterStar = 0x40002F67u,
  kMsgBadAfterStar = 0x40002F68u,
  kMsgEndsInParentheses = 0x40002F69u,
  kMsgBadInParentheses = 0x40002F6Au,
  kMsgEndsBetweenCodes = 0x40002F6Bu,
  kMsgEndsInCode = 0x40002F6Du,
  kMsgEndsInAdded = 0x40002F6Eu,
  kMsgEndsAfterBrace = 0x40002F6Fu,
  kMsgBadAfterBlock = 0x40002F71u,
  kMsgEndsInSet = 0x40002F72u,
  kMsgEndsInSegment = 0x40002F74u,
  kMsgEndsAfterSegment = 0x40002F75u,
  kMsgBadElement = 0x40002F76u,
  kMsgEndsBeforeComponent = 0x40002F77u,
  kMsgBadComponent = 0x40002F78u,
  kMsgUnknownState = 0x40002F79u,
  kMsgOnlyPartition = 0x313Fu,
  kMsgMoreBaseCodes = 0x800030BDu,
  kMsgListExists = 0x800033A7u,
  kMsgNoElement = 0x800033A8u,
  kMsgTooManyValues = 0x40003143u,  // element id, the cap
};

// With no engine an error still gives a failure, so the readers stop; a warning gives 0 and they
// go on.
int32_t Report(CoSefEngine* engine, int32_t severity, uint32_t code, const std::vector<std::string>& args = {}) {
  if (engine) return engine->ReportError(severity, kSource, 0, code, args);
  return severity >= kSevError ? FailureOfCode(code) : 0;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// An empty text gives 0, so "()" is read as no number in parentheses, and a text record without an
// implementation is looked up in the base.
int32_t NumberOf(const std::string& digits) { return static_cast<int32_t>(std::atol(digits.c_str())); }

// Whether the reader expands the first and last of codes into exactly
// codes; matched: how many of them the expansion gave first.
bool ExpandsTo(const std::vector<const std::string*>& codes, size_t& matched) {
  matched = 0;
  // Tried without an engine, so that a run which does not fit raises no message; the -1 ends the
  // walk at the first code that differs.
  const int32_t result = AddCodesInRange(nullptr, *codes.front(), *codes.back(), [&](const std::string& code) {
    if (matched >= codes.size() || code != *codes[matched]) return -1;
    ++matched;
    return 0;
  });
  return result >= 0 && matched == codes.size();
}

void DropTrailingComma(std::string& text) {
  if (!text.empty() && text.back() == ',') text.pop_back();
}

CoTextObjTable* TextTableOf(CoSefEngine* engine) {
  return engine ? static_cast<CoTextObjTable*>(engine->GetTextElmsTable()) : nullptr;
}
}  // namespace

// ---- value ----

CoCodeValue::CoCodeValue(CoSefEngine* engine, CSefDocumentLink* owner, CoCodePart* part, std::string code,
                         bool added)
    // The agency of its code list: one lookup per list, not per code.
    : CTypeTextHolder(engine, owner, ".CODES", TextTableOf(engine),
                      part && part->GetCodeList() ? part->GetCodeList()->GetAgency()
                      : engine                    ? engine->GetAgency()
                                                  : std::string()),
      value_(std::move(code)), added_(added), part_(part) {}

// For element 98, code A1, partition 2 and no implementation the definition's key is
// "98~A1~2~0,0". The numbers come from the value's own copies, which have to follow when a
// partition is renumbered. A kind not listed gives an empty key.
std::string CoCodeValue::GetTextKey(int32_t kind) const {
  const char* digit = nullptr;
  switch (kind) {
    case kKindDefinition: digit = "0"; break;
    case kKindExplanation: digit = "1"; break;
    case kKindLevel1Note: digit = "2"; break;
    case kKindLevel2Note: digit = "3"; break;
    case kKindLevel3Note: digit = "4"; break;
    default: return std::string();
  }
  return elementId_ + "~" + value_ + "~" + IntToString(partitionNumber_) + "~" +
         IntToString(reference_ > 0 ? reference_ : 0) + "," + digit;
}

// ---- partition ----

CoCodePart::CoCodePart(CoSefEngine* engine, CSefDocumentLink* owner, CoCode* code, CoCodeImplement* implementation,
                       int32_t number)
    : CoObject(engine, owner), number_(number), code_(code), implementation_(implementation) {
  key_ = IntToString(number);
}

// Keeps values_ and byCode_ in step: values_ owns the value and sets its order, byCode_ only
// points to it. A code that is here already returns 0 with out left null, so a caller who wants
// that value must ask GetValueByCode.
int32_t CoCodePart::AddNewValue(const std::string& code, bool added, CoCodeValue** out) {
  if (out) *out = nullptr;
  // One lookup: the slot is taken first and filled when the value is made.
  const auto [slot, fresh] = byCode_.try_emplace(code, nullptr);
  if (!fresh) return 0;
  auto value = std::make_unique<CoCodeValue>(GetEngine(), GetOwner(), this, code, added);
  value->elementId_ = code_->GetElementId();
  value->partitionNumber_ = number_;
  value->reference_ = implementation_ ? implementation_->GetReference() : 0;
  value->ordinal_ = GetValueCount() + 1;
  slot->second = value.get();
  if (out) *out = value.get();
  values_.push_back(std::move(value));
  return 0;
}

int32_t CoCodePart::AddCode(const std::string& code, CoCodeValue** out) {
  // Added means that the base partition of the same number lacks the code: with A and B in the
  // base, C is added and B is not. A base partition has no implementation, so its own values are
  // not marked here.
  const bool added = implementation_ && !code_->HasCodeInPart(number_, code);
  return AddNewValue(code, added, out);
}

int32_t CoCodePart::AddCodesInRange(const std::string& from, const std::string& to) {
  return editor::AddCodesInRange(GetEngine(), from, to, [this](const std::string& code) { return AddCode(code); });
}

int32_t CoCodePart::AddCodesByRange(const std::string& from, const std::string& to) {
  return editor::AddCodesByRange(GetEngine(), from, to, [this](const std::string& code) { return AddCode(code); });
}

void CoCodePart::Renumber() {
  for (size_t i = 0; i < values_.size(); ++i) values_[i]->ordinal_ = static_cast<int32_t>(i) + 1;
}

// The index entry goes before the value it points to, and the ordinals behind the gap move up. A
// code that is not here is no error.
int32_t CoCodePart::RemoveValue(const std::string& code) {
  auto found = byCode_.find(code);
  if (found == byCode_.end()) return 0;
  const CoCodeValue* value = found->second;
  byCode_.erase(found);
  values_.erase(std::find_if(values_.begin(), values_.end(), [value](const auto& v) { return v.get() == value; }));
  Renumber();
  return 0;
}

int32_t CoCodePart::RemoveAllValues() {
  byCode_.clear();
  values_.clear();
  return 0;
}

// Codes already here keep their values and flags; the rest go through AddCode, which works out the
// added flag against this partition's own base. Stops at the first failure and keeps the codes
// merged so far.
int32_t CoCodePart::MergeCodesFrom(const CoCodePart& other) {
  int32_t result = 0;
  for (const auto& value : other.values_)
    if (!HasCode(value->GetValue()) && (result = AddCode(value->GetValue())) < 0) break;
  return result;
}

CoCodeValue* CoCodePart::GetValueByNum(int32_t n) const {
  return n >= 1 && n <= GetValueCount() ? values_[static_cast<size_t>(n) - 1].get() : nullptr;
}

CoCodeValue* CoCodePart::GetValueByCode(const std::string& code) const {
  auto found = byCode_.find(code);
  return found == byCode_.end() ? nullptr : found->second;
}

namespace {
// The sort key of a value, read in place: "ZZ|" for an added one, then the
// code, a digit code right-aligned in kSortWidth blanks.
class SortKey {
 public:
  // Points into the value's own text, so a key must not outlive its value. Digit codes sort as
  // numbers: "9" gets 19 blanks and "10" gets 18, so a blank meets the "1" and "9" comes first.
  // The prefix puts added values behind codes of digits and capitals, since "|" is greater than
  // both.
  explicit SortKey(const CoCodeValue& value)
      : code_(&value.GetValue()), prefix_(value.IsAdded() ? kAddedPrefix : ""),
        prefixSize_(value.IsAdded() ? sizeof(kAddedPrefix) - 1 : 0),
        blanks_(IsNumeric(*code_) && code_->size() < kSortWidth ? kSortWidth - code_->size() : 0) {}

  // Byte order, as the keys' texts compare.
  bool operator<(const SortKey& other) const {
    const size_t n = std::min(Size(), other.Size());
    for (size_t i = 0; i < n; ++i)
      if (const unsigned char a = At(i), b = other.At(i); a != b) return a < b;
    return Size() < other.Size();
  }

 private:
  static constexpr char kAddedPrefix[] = "ZZ|";
  size_t Size() const { return prefixSize_ + blanks_ + code_->size(); }
  unsigned char At(size_t i) const {
    if (i < prefixSize_) return static_cast<unsigned char>(prefix_[i]);
    i -= prefixSize_;
    return i < blanks_ ? ' ' : static_cast<unsigned char>((*code_)[i - blanks_]);
  }

  const std::string* code_;
  const char* prefix_;
  size_t prefixSize_;
  size_t blanks_;
};
}  // namespace

int32_t CoCodePart::SortValues() {
  std::vector<SortKey> keys;
  keys.reserve(values_.size());
  for (const auto& value : values_) keys.emplace_back(*value);
  // Most lists are in order already (every list the editor wrote is).
  if (!std::is_sorted(keys.begin(), keys.end())) {
    std::vector<std::pair<SortKey, std::unique_ptr<CoCodeValue>>> keyed;
    keyed.reserve(values_.size());
    // Moving the pointers leaves the values where they are in memory, so the text the keys point
    // to stays valid while sorting.
    for (size_t i = 0; i < values_.size(); ++i) keyed.emplace_back(keys[i], std::move(values_[i]));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) values_[i] = std::move(keyed[i].second);
  }
  Renumber();
  return 0;
}

// The values carry the number as well, since their text keys are built from it.
void CoCodePart::SetNumber(int32_t number) {
  number_ = number;
  key_ = IntToString(number);
  for (auto& value : values_) value->partitionNumber_ = number;
}

// Holds for the Format calls that follow: a reference of -1 writes the partition's own codes, and
// a copy marker other than -1 allows the "-" form.
void CoCodePart::SetFormatContext(int32_t copyMarker, int32_t reference, int32_t partitionCount) {
  copyMarker_ = copyMarker;
  reference_ = reference;
  partitionCount_ = partitionCount;
}

CoCodePart* CoCodePart::GetBasePartition() const { return code_->GetCodePart(number_); }

// Compares counts before it looks up single codes: fewer values not marked as added than the base
// has codes settles it. More of them gives a warning, and the lookup still decides.
bool CoCodePart::HasAllBaseCodes() const {
  const CoCodePart* base = GetBasePartition();
  if (!base) return false;
  int32_t own = 0;
  for (const auto& value : values_)
    if (!value->IsAdded()) ++own;
  if (own < base->GetValueCount()) return false;
  if (own > base->GetValueCount()) Report(GetEngine(), kSevWarning, kMsgMoreBaseCodes, {code_->GetElementId()});
  // Two empty partitions do not match, or an implementation without codes would be written as "*"
  // over an empty base.
  if (own == 0 && base->GetValueCount() == 0) return false;
  for (const auto& value : base->values_)
    if (!HasCode(value->GetValue())) return false;
  return true;
}

std::string CoCodePart::GetMissingCodes() const {
  std::string text;
  if (const CoCodePart* base = GetBasePartition())
    for (const auto& value : base->values_)
      if (!HasCode(value->GetValue())) text += value->GetValue() + ",";
  DropTrailingComma(text);
  return text;
}

int32_t CoCodePart::Format(std::string& out) const {
  out.clear();
  if (reference_ != -1)
    FormatRelative(out);
  else
    FormatValues(out);
  return 0;
}

// Writes the codes in stored order, runs as ranges and the added ones in braces, such as
// "A:D,F{X}". The loop ends at the first added value and everything from there on goes into the
// braces, so added values have to stand last.
void CoCodePart::FormatValues(std::string& out) const {
  const bool inImplementation = implementation_ != nullptr;
  const bool all = inImplementation && HasAllBaseCodes();
  const CCodeRange range;
  std::string text;
  size_t i = 0;
  const size_t n = values_.size();
  while (i < n && !values_[i]->IsAdded()) {
    std::vector<const std::string*> run{&values_[i]->GetValue()};
    for (size_t j = i + 1; j < n && !values_[j]->IsAdded(); ++j) {
      const std::string& previous = *run.back();
      std::string next = previous;
      range.NextCodeOf(next);
      // The reader refuses ends of different length, so "9" and "10" are not joined although one
      // follows the other.
      if (values_[j]->GetValue().size() != previous.size() || values_[j]->GetValue() != next) break;
      run.push_back(&values_[j]->GetValue());
    }
    // Only a range the reader expands to the same codes is written as one.
    for (size_t matched = 0; static_cast<int32_t>(run.size()) >= kMinRunLength && !ExpandsTo(run, matched);)
      run.resize(std::min(matched, run.size() - 1));
    // In A8, A9, B0 each code follows the last by NextCodeOf, but within a range the 9 does not
    // carry into the letter: ExpandsTo matches two codes, the run shrinks to two and A8 is written
    // alone.
    if (static_cast<int32_t>(run.size()) >= kMinRunLength) {
      text += *run.front() + ":" + *run.back() + ",";
      i += run.size();
    } else {
      text += *run.front() + ",";
      ++i;
    }
  }
  if (i < n) {
    DropTrailingComma(text);
    // With the whole base here only the added codes need naming: over a base of A and B, the codes
    // A, B and an added X become "*{X}".
    if (all) text = "*";
    text += "{";
    for (; i < n; ++i) text += values_[i]->GetValue() + ",";
    DropTrailingComma(text);
    out = text + "}";
    return;
  }
  DropTrailingComma(text);
  if (inImplementation) {
    if (all) {
      text = "*";
    } else if (copyMarker_ != -1) {
      // Over a base of A, B, C the codes A, C become "-B", which the reader takes as all codes
      // without B. It needs the marker that CopyCodesFrom leaves.
      const std::string missing = GetMissingCodes();
      if (!missing.empty()) text = "-" + missing;
    }
  }
  out = text;
}

void CoCodePart::FormatRelative(std::string& out) const {
  // Only written when every code of the referenced partition is here
  // (CoCodeImplement::WritesRelative), so that the reader restores it.
  const CoCodePart* other = code_->GetCodeSetPart(number_, reference_);
  out.clear();
  if (!other) return;
  out = "#" + IntToString(reference_);
  for (const auto& value : values_)
    if (!other->HasCode(value->GetValue())) out += "," + value->GetValue();
}

// ---- use ----

void CoCodeImpUse::Set(std::string set, std::string segment, std::string element, std::string component) {
  set_ = std::move(set);
  segment_ = std::move(segment);
  element_ = std::move(element);
  component_ = std::move(component);
}

// Set S, segment SEG and element 3 give "+S/SEG///3", without the set "+//SEG//3", and an element
// alone "+///3". Component 2 follows as "-2" after a segment and as "/2" without one. With neither
// segment nor element the text stays empty.
int32_t CoCodeImpUse::FormatText(std::string& out) const {
  out.clear();
  const bool component = !component_.empty() && NumberOf(component_) > 0;
  if (!segment_.empty()) {
    out = set_.empty() ? "+//" + segment_ + "//" + element_ : "+" + set_ + "/" + segment_ + "///" + element_;
    if (component) out += "-" + component_;
  } else if (!element_.empty()) {
    out = "+///" + element_;
    if (component) out += "/" + component_;
  }
  return 0;
}

// ---- implementation ----

CoCodeImplement::CoCodeImplement(CoSefEngine* engine, CoCode* code, int32_t ordinal)
    : CInternalObject(engine), code_(code), ordinal_(ordinal) {
  // One empty use and one empty partition stand ready because SetUse, AddCode and the copying
  // methods work on the current ones. DropEmptyUses takes the use away again when the line named
  // no place.
  AddNewUse();
  AddNewCodePart();
}

int32_t CoCodeImplement::AddNewCodePart() {
  partitions_.push_back(
      std::make_unique<CoCodePart>(GetEngine(), code_->GetOwner(), code_, this, GetPartitionCount() + 1));
  currentPart_ = partitions_.back().get();
  return 1;
}

CoCodeImpUse* CoCodeImplement::AddNewUse() {
  uses_.push_back(std::make_unique<CoCodeImpUse>(GetEngine()));
  currentUse_ = uses_.back().get();
  return currentUse_;
}

int32_t CoCodeImplement::SetUse(const std::string& set, const std::string& segment, const std::string& element,
                                const std::string& component) {
  if (currentUse_) currentUse_->Set(set, segment, element, component);
  return 1;
}

int32_t CoCodeImplement::AddCode(const std::string& code, bool added) {
  return currentPart_->AddNewValue(code, added);
}

int32_t CoCodeImplement::AddCodeRange(const std::string& from, const std::string& to) {
  return currentPart_->AddCodesInRange(from, to);
}

// The marker is set even when there is nothing to copy; it later lets FormatValues write the
// missing codes instead of the present ones. Copying through AddCode marks as added what the
// source has beyond the base.
int32_t CoCodeImplement::CopyCodesFrom(const CoCodePart* source) {
  copyMarker_ = currentPart_->GetNumber();
  int32_t result = 0;
  if (!source) return result;
  for (int32_t k = 1; k <= source->GetValueCount() && result >= 0; ++k)
    result = currentPart_->AddCode(source->GetValueByNum(k)->GetValue());
  return result;
}

// Copies the base codes now instead of keeping a link, so codes added to the base later do not
// appear here. Asking for a partition the base lacks appends an empty one to the base.
int32_t CoCodeImplement::UseAllCodes() {
  const int32_t result = CopyCodesFrom(code_->GetCodePartOrAppend(currentPart_->GetNumber()));
  return result < 0 ? result : 1;
}

int32_t CoCodeImplement::ExcludeCode(const std::string& code) { return currentPart_->RemoveValue(code); }

// Copies the partition with the current number from implementation m; when there is none, nothing
// is copied and the result is still 1. The kept number lets the writer try the "#m" form.
int32_t CoCodeImplement::ReferToSet(int32_t m) {
  referenced_ = m;
  const int32_t result = CopyCodesFrom(code_->GetCodeSetPart(currentPart_->GetNumber(), m));
  return result < 0 ? result : 1;
}

// Copies partition by partition and appends those lacking here: with three partitions in
// implementation m this one ends up with at least three. The first becomes the current one again
// at the end.
int32_t CoCodeImplement::ReferToSetPartitions(int32_t m) {
  referenced_ = m;
  for (int32_t i = 1; i <= code_->GetCodeSetPartitionCount(m); ++i) {
    while (GetPartitionCount() < i) AddNewCodePart();
    const CoCodePart* source = code_->GetCodeSetPart(i, m);
    for (int32_t k = 1; source && k <= source->GetValueCount(); ++k) {
      const int32_t result = partitions_[static_cast<size_t>(i) - 1]->AddNewValue(source->GetValueByNum(k)->GetValue(), false);
      if (result < 0) return result;
    }
  }
  currentPart_ = partitions_.front().get();
  return 1;
}

int32_t CoCodeImplement::AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** out) {
  if (out) *out = nullptr;
  // The number just past the last makes a new partition; a number further out finds none and adds
  // nothing.
  if (n == GetPartitionCount() + 1) AddNewCodePart();
  CoCodePart* part = GetCodePart(n);
  return part ? part->AddCode(code, out) : 0;
}

int32_t CoCodeImplement::AddCodesByRange(int32_t n, const std::string& from, const std::string& to) {
  // Tested before the partition is made, so a refused range leaves no empty partition behind.
  if (!CCodeRange().IsValidRange(from, to)) return Report(GetEngine(), kSevError, kMsgCodeRangeInvalid);
  if (n == GetPartitionCount() + 1) AddNewCodePart();
  CoCodePart* part = GetCodePart(n);
  return part ? part->AddCodesInRange(from, to) : 0;
}

// Fills up each base partition and keeps what is here, added codes included. MergeCodesFrom
// appends at the end, so each partition is sorted afterwards.
int32_t CoCodeImplement::TakeAllCodes() {
  for (int32_t i = 1; i <= code_->GetBasePartitionCount(); ++i) {
    while (GetPartitionCount() < i) AddNewCodePart();
    CoCodePart* part = GetCodePart(i);
    const int32_t result = part->MergeCodesFrom(*code_->GetCodePart(i));
    if (result < 0) return result;
    part->SortValues();
  }
  return 0;
}

int32_t CoCodeImplement::ClearPartition(int32_t n) {
  CoCodePart* part = GetCodePart(n);
  return part ? part->RemoveAllValues() : 0;
}

// Looks at the first use alone: when its third location part is empty, the line gave no place and
// the whole list of uses goes. currentUse_ has to go with it, since it points into that list.
int32_t CoCodeImplement::DropEmptyUses() {
  if (!uses_.empty() && uses_.front()->GetLocationPart3().empty()) {
    uses_.clear();
    currentUse_ = nullptr;
  }
  return 1;
}

bool CoCodeImplement::WritesRelative() const {
  // The reader copies implementation m when it comes before this one and
  // then adds codes: "#m" and "#m,X" read back only to a superset of m's
  // one partition.
  if (referenced_ <= 0 || referenced_ >= ordinal_ || code_->GetPartitionCount() > 1 || GetPartitionCount() != 1)
    return false;
  // Say implementation 1 has A and B: this one may be written "#1,C" for A, B, C, but not once B
  // is removed, as the reader would bring B back.
  const CoCodePart* other = code_->GetCodeSetPart(1, referenced_);
  if (!other) return false;
  for (int32_t k = 1; k <= other->GetValueCount(); ++k)
    if (!partitions_.front()->HasCode(other->GetValueByNum(k)->GetValue())) return false;
  return true;
}

// Writes as many partitions as the longest in the whole list, so a shorter implementation ends in
// empty ones: in a list with two partitions a lone "A" becomes "[A|]".
int32_t CoCodeImplement::FormatText(std::string& out) const {
  const int32_t n = code_->GetPartitionCount();
  const bool relative = WritesRelative();
  out = "[";
  if (parentheses_ > 0) out += "(" + IntToString(parentheses_) + ")";
  for (int32_t i = 1; i <= n; ++i) {
    std::string text;
    if (CoCodePart* part = GetCodePart(i)) {
      part->SetFormatContext(copyMarker_, relative ? referenced_ : -1, GetPartitionCount());
      part->Format(text);
    }
    out += text + "|";
  }
  if (n != 0) out.pop_back();
  out += "]";
  for (const auto& use : uses_) {
    std::string text;
    use->FormatText(text);
    out += text;
  }
  return 0;
}

CoCodePart* CoCodeImplement::GetCodePart(int32_t n) const {
  return n >= 1 && n <= GetPartitionCount() ? partitions_[static_cast<size_t>(n) - 1].get() : nullptr;
}

CoCodeImpUse* CoCodeImplement::GetUse(int32_t n) const {
  return n >= 1 && n <= GetUseCount() ? uses_[static_cast<size_t>(n) - 1].get() : nullptr;
}

// ---- code list ----

CoCode::CoCode(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".CODES") {}

CoCode::~CoCode() {
  // Works on a copy because ForgetCodeList takes each use out of uses_ while the loop runs.
  // Without this step the uses would keep pointing at the freed list.
  for (CoCodeUse* use : std::vector<CoCodeUse*>(uses_)) use->ForgetCodeList();
  implementations_.clear();
  partitions_.clear();
}

int32_t CoCode::ReportLine(int32_t severity, uint32_t code) {
  return Report(GetEngine(), severity, code, {IntToString(lineNumber_), line_});
}

int32_t CoCode::InitForElement(CSefDocumentLink* document, CTypeParser* element, const std::string& elementId) {
  SetLine(document, std::string(), 0);
  element_ = element;
  elementId_ = elementId;
  key_ = elementId;
  AddNewCodePart();
  return 1;
}

int32_t CoCode::AddNewCodePart() {
  partitions_.push_back(
      std::make_unique<CoCodePart>(GetEngine(), GetOwner(), this, nullptr, GetBasePartitionCount() + 1));
  current_ = partitions_.back().get();
  return 0;
}

CoCodeImplement* CoCode::AddCodeSet() {
  implementations_.push_back(std::make_unique<CoCodeImplement>(GetEngine(), this, GetCodeSetCount() + 1));
  return implementations_.back().get();
}

CoCodePart* CoCode::GetCodePart(int32_t n) const {
  return n >= 1 && n <= GetBasePartitionCount() ? partitions_[static_cast<size_t>(n) - 1].get() : nullptr;
}

CoCodePart* CoCode::GetCodePartOrAppend(int32_t n) {
  if (CoCodePart* part = GetCodePart(n)) return part;
  AddNewCodePart();
  return current_;
}

CoCodeImplement* CoCode::GetCodeSet(int32_t m) const {
  return m >= 1 && m <= GetCodeSetCount() ? implementations_[static_cast<size_t>(m) - 1].get() : nullptr;
}

// The partition comes first and the implementation second; null when either is missing.
CoCodePart* CoCode::GetCodeSetPart(int32_t n, int32_t m) const {
  const CoCodeImplement* implementation = GetCodeSet(m);
  return implementation ? implementation->GetCodePart(n) : nullptr;
}

int32_t CoCode::GetCodeSetPartitionCount(int32_t m) const {
  const CoCodeImplement* implementation = GetCodeSet(m);
  return implementation ? implementation->GetPartitionCount() : 0;
}

// The base may have fewer than the result: one base partition and an implementation with two give
// 2, and both parts of the line are then written with two.
int32_t CoCode::GetPartitionCount() const {
  int32_t count = GetBasePartitionCount();
  for (const auto& implementation : implementations_) count = std::max(count, implementation->GetPartitionCount());
  return count;
}

bool CoCode::HasCodeInPart(int32_t n, const std::string& code) const {
  const CoCodePart* part = GetCodePart(n);
  return part && part->HasCode(code);
}

int32_t CoCode::AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** out) {
  if (out) *out = nullptr;
  if (n == GetBasePartitionCount() + 1) AddNewCodePart();
  CoCodePart* part = GetCodePart(n);
  return part ? part->AddNewValue(code, false, out) : 0;
}

// The last partition stays, with a warning. The rest are renumbered so that number and position
// agree again, and current_ moves because it may have pointed to the one removed.
int32_t CoCode::RemoveCodePart(int32_t n) {
  if (GetBasePartitionCount() < 2) return Report(GetEngine(), kSevWarning, kMsgOnlyPartition);
  if (n < 1 || n > GetBasePartitionCount()) return 0;
  partitions_.erase(partitions_.begin() + (n - 1));
  for (size_t i = 0; i < partitions_.size(); ++i) partitions_[i]->SetNumber(static_cast<int32_t>(i) + 1);
  current_ = partitions_.back().get();
  return 0;
}

int32_t CoCode::RemoveCodeSet(int32_t m) {
  if (m < 1 || m > GetCodeSetCount()) return 0;
  // The uses are told while the implementation still exists, because they hold plain pointers to
  // it.
  for (CoCodeUse* use : uses_) use->ForgetImplementation(implementations_[static_cast<size_t>(m) - 1].get());
  implementations_.erase(implementations_.begin() + (m - 1));
  for (size_t i = 0; i < implementations_.size(); ++i) implementations_[i]->ordinal_ = static_cast<int32_t>(i) + 1;
  return 0;
}

// A record with an implementation number of 1 or more is looked up only there; without one the
// base partition is used. When the code is not found nothing is attached, matched stays false and
// the result is 0.
int32_t CoCode::AttachText(CoTextObj* record, bool& matched) {
  matched = false;
  if (!record) return 0;
  const int32_t partition = NumberOf(record->GetPartition());
  const int32_t implementation = NumberOf(record->GetImplementation());
  CoCodeValue* value = nullptr;
  const CoCodePart* part = implementation >= 1 ? GetCodeSetPart(partition, implementation)
                          : partition >= 1        ? GetCodePart(partition)
                                                  : nullptr;
  if (part) value = part->GetValueByCode(record->GetCode());
  if (!value) return 0;
  bool attached = false;
  const int32_t result = value->AttachTextRecord(record, attached);
  if (attached) {
    record->SetRecordKind(TextRecordKind::kCodeValue);
    matched = true;
  }
  return result;
}

// ---- reading ----

int32_t CoCode::ParseLine() {
  // Reads one character at a time, the state saying what is open. In "98=A,B:D%[*]" A is added at
  // the comma, B is kept as the range's start at the colon, the "%" adds B to D, and "[*]" is
  // collected as the block.
  const size_t equals = line_.find('=');
  if (equals == std::string::npos) return ReportLine(kSevError, kMsgNoEquals);
  // A line that begins with "=" keeps the id the object already has.
  if (equals > 0) elementId_ = line_.substr(0, equals);
  AddNewCodePart();
  const std::string rest = line_.substr(equals + 1);
  std::string token, rangeStart, block;
  int32_t result = 0;
  int32_t state = 1;
  // Stops the reader only on a negative result, so a warning can let it go on; the answer tells
  // the caller whether to change the state.
  auto fail = [&](int32_t r) {
    result = r;
    if (r < 0) state = kStateStopped;
    return r >= 0;
  };
  auto addToken = [&] { return fail(current_->AddNewValue(token, false)); };
  auto addRange = [&] { return fail(current_->AddCodesInRange(rangeStart, token)); };
  // Goes one step past the end with c as zero, so that each state can finish its open code or
  // report what is lacking.
  for (size_t at = 0; state != kStateDone && state != kStateStopped && result >= 0; ++at) {
    const bool end = at >= rest.size();
    const char c = end ? '\0' : rest[at];
    switch (state) {
      case 1:
        if (end) {
          fail(ReportLine(kSevWarning, kMsgNothingAfterEquals));
          if (state != kStateStopped) state = kStateDone;
        } else if (c == '%') {
          token.clear(), state = 6;
        } else {
          token = c, state = 2;
        }
        break;
      case 2:
        if (end) {
          if (addToken()) state = kStateDone;
        } else if (c == ':') {
          rangeStart = token, token.clear(), state = 4;
        } else if (c == ',') {
          if (addToken()) state = 5;
        } else if (c == '|') {
          if (addToken()) partitioned_ = 1, AddNewCodePart(), state = 5;
        } else if (c == '%') {
          if (addToken()) token.clear(), state = 6;
        } else if (c == '[') {
          // A "[" right after a code starts the block without a "%"; it is kept because
          // ParseImplementations expects it first.
          if (addToken()) block += '[', state = 33;
        } else {
          token += c;
        }
        break;
      case 4:
        if (end)
          fail(ReportLine(kSevError, kMsgEndsAfterColon));
        else
          token = c, state = 26;
        break;
      case 26:
        if (end) {
          if (addRange()) state = kStateDone;
        } else if (c == ',') {
          if (addRange()) state = 5;
        } else if (c == '|') {
          if (addRange()) AddNewCodePart(), state = 5;
        } else if (c == '%') {
          if (addRange()) token.clear(), state = 6;
        } else {
          token += c;
        }
        break;
      case 5:
        if (end)
          fail(ReportLine(kSevError, kMsgEndsAfterSeparator));
        else if (c == '%')
          token.clear(), state = 6;
        else
          token = c, state = 2;
        break;
      case 6:
        if (end)
          state = kStateDone;
        else
          block += c, state = 33;
        break;
      case 33:
        if (end) {
          // Parsed only now that the base is complete, because "*" and "-" copy from it.
          if (fail(ParseImplementations(block))) state = kStateDone;
        } else {
          block += c;
        }
        break;
      default: fail(ReportLine(kSevError, kMsgUnknownState)); break;
    }
  }
  if (state != kStateDone) return result;
  for (auto& implementation : implementations_) implementation->DropEmptyUses();
  key_ = elementId_;
  return result;
}

int32_t CoCode::ParseImplementations(const std::string& text) {
  // a holds the code or number being read, b a code in braces, n the partition that codes after
  // "#m|" go to; s, p, l and k are the four parts of a place.
  std::string a, b, digits, rangeStart, s, p, l, k;
  CoCodeImplement* set = nullptr;
  int32_t n = 1;
  int32_t result = 0;
  int32_t state = 7;
  const bool partitioned = partitioned_ != 0;
  auto fail = [&](int32_t r) {
    result = r;
    if (r < 0) state = kStateStopped;
    return r >= 0;
  };
  auto error = [&](uint32_t code) { fail(ReportLine(kSevError, code)); };
  // A warning that goes on in the given state (unless it stopped the reader).
  auto warn = [&](uint32_t code, int32_t next) {
    if (fail(ReportLine(kSevWarning, code))) state = next;
  };
  auto newBlock = [&] {
    set = AddCodeSet();
    s.clear(), p.clear(), l.clear(), k.clear();
    state = 8;
  };
  auto addA = [&] { return fail(set->AddCode(a, false)); };
  // An empty code is passed over, so "{}" adds nothing and "{X,}" only X.
  auto addB = [&] { return b.empty() || fail(set->AddCode(b, true)); };
  auto addRange = [&] { return fail(set->AddCodeRange(rangeStart, a)); };
  auto addAToN = [&] { return fail(set->AddCodeToPart(n, a)); };
  auto setUse = [&] { set->SetUse(s, p, l, k); };
  auto nextUse = [&] {
    setUse();
    set->AddNewUse();
    s.clear(), p.clear(), l.clear(), k.clear();
    state = 19;
  };
  // Beyond the grammar as given, "|" also follows "[", "*" and "}" in a list
  // with partitions: the writer gives an empty, a whole or an added-to
  // partition so, and the reader must take back what the writer gives.
  for (size_t at = 0; state != kStateDone && state != kStateStopped && result >= 0; ++at) {
    while (at < text.size() && text[at] == ' ') ++at;
    // Blanks are passed over in every state, even inside a code: "A B" reads as "AB".
    const bool end = at >= text.size();
    const char c = end ? '\0' : text[at];
    switch (state) {
      case 7:
        if (!end && c == '[')
          newBlock();
        else
          error(kMsgNoBlock);
        break;
      // Right after "[" or a partition's bar the first character decides the form, such as "-" for
      // all but the named codes, "#" for another implementation's codes or "{" for added codes
      // alone.
      case 8:
        if (end) error(kMsgEndsAfterBracket);
        else if (c == ']') state = 18;
        else if (c == '|' && partitioned) set->AddNewCodePart();  // an empty partition
        else if (c == '(') digits.clear(), state = 12;
        else if (c == '-') set->UseAllCodes(), state = 9;
        else if (c == '#') state = 10;
        else if (c == '*') state = 11;
        else if (c == '{') b.clear(), state = 16;
        else a = c, state = 15;
        break;
      // The base codes were copied at the "-", so each code read here is taken out again: over A,
      // B, C "[-B]" leaves A and C.
      case 9:
        if (end) error(kMsgEndsAfterMinus);
        else a = c, state = 27;
        break;
      case 27:
        if (end) {
          error(kMsgEndsInExcluded);
        } else if (c == ',' || c == ']') {
          set->ExcludeCode(a), a.clear(), state = c == ',' ? 9 : 18;
        } else if (c == '|') {
          if (partitioned)
            set->ExcludeCode(a), a.clear(), set->AddNewCodePart(), state = 8;
          else
            warn(kMsgBarWithoutPartitions, 34);
        } else {
          a += c;
        }
        break;
      case 34:
        if (end) state = kStateDone;
        else if (c == ']') set->ExcludeCode(a), a.clear(), state = 18;
        break;
      case 10:
        if (end) error(kMsgEndsAfterHash);
        else if (IsDigit(c)) a = c, state = 29;
        else error(kMsgBadReference);
        break;
      // "#12,X" copies implementation 12 at the comma and goes on with single codes. With a bar,
      // as in "#2|X|Y", all partitions are copied and n starts at 1, so X goes to partition 1 and
      // Y to partition 2.
      case 29:
        if (end) {
          error(kMsgBadReference);
        } else if (c == ',' || c == ']') {
          if (fail(set->ReferToSet(NumberOf(a)))) a.clear(), state = c == ',' ? 28 : 18;
        } else if (c == '|') {
          if (partitioned) {
            n = 1;
            if (fail(set->ReferToSetPartitions(NumberOf(a)))) a.clear(), state = 30;
          } else {
            warn(kMsgBarWithoutPartitions, 35);
          }
        } else if (IsDigit(c)) {
          a += c;
        } else {
          error(kMsgBarWithoutPartitions);
        }
        break;
      case 35:
      case 38:
        if (end) state = kStateDone;
        else if (c == ']' && addAToN()) a.clear(), state = 18;
        break;
      case 28:
        if (end) error(kMsgEndsInReferenceCodes);
        else if (c == ',' || c == ']') {
          if (addA()) a.clear(), state = c == ',' ? 28 : 18;
        } else {
          a += c;
        }
        break;
      case 30:
        if (end) error(kMsgEndsAfterReferenceBar);
        else a = c, state = 31;
        break;
      case 31:
        if (end) {
          error(kMsgEndsInReferenceCode);
        } else if (c == ',' || c == ']') {
          if (!partitioned) error(kMsgReferenceCodeWithoutPartitions);
          else if (addAToN()) a.clear(), state = c == ',' ? 30 : 18;
        } else if (c == '|') {
          if (!partitioned) warn(kMsgReferenceCodeWithoutPartitions, 38);
          else if (addAToN()) ++n, a.clear(), state = 30;
        } else {
          a += c;
        }
        break;
      // The whole base partition is copied before any added codes, so "*{X}" gives the base codes
      // first and X behind them.
      case 11:
        if (end) error(kMsgEndsAfterStar);
        else if (c == ']') set->UseAllCodes(), state = 18;
        else if (c == '{') set->UseAllCodes(), b.clear(), state = 16;
        else if (c == '|' && partitioned) set->UseAllCodes(), set->AddNewCodePart(), state = 8;
        else error(kMsgBadAfterStar);
        break;
      case 12:
        if (end) error(kMsgEndsInParentheses);
        else if (IsDigit(c)) digits += c;
        else if (c == ')') set->SetNumberInParentheses(NumberOf(digits)), state = 13;
        else error(kMsgBadInParentheses);
        break;
      case 13:
        if (end) error(kMsgEndsBetweenCodes);
        else if (c == '-') {
        } else if (c == '{') b.clear(), state = 16;
        else if (c == '|') {
          if (partitioned) set->AddNewCodePart(), state = 16;
          else warn(kMsgBarWithoutPartitions, 36);
        } else if (c == '*') state = 11;
        else if (c == ']') a.clear(), state = 18;
        else a = c, state = 15;
        break;
      case 36:
        if (end) state = kStateDone;
        else if (c == ']') a.clear(), state = 18;
        break;
      case 15:
        if (end) {
          error(kMsgEndsInCode);
        } else if (c == ',' || c == ']') {
          if (addA()) a.clear(), state = c == ',' ? 13 : 18;
        } else if (c == '{') {
          if (addA()) b.clear(), state = 16;
        } else if (c == '|') {
          if (partitioned) {
            if (addA()) set->AddNewCodePart(), a.clear(), state = 13;
          } else if (addA()) {
            warn(kMsgBarWithoutPartitions, 36);
          }
        } else if (c == ':') {
          rangeStart = a, a.clear(), state = 4;
        } else {
          a += c;
        }
        break;
      case 4:
        if (end) error(kMsgEndsAfterColon);
        else a = c, state = 26;
        break;
      case 26:
        if (end) {
          if (addRange()) state = kStateDone;
        } else if (c == ',' || c == ']') {
          if (addRange()) a.clear(), state = c == ',' ? 13 : 18;
        } else if (c == '{') {
          if (addRange()) b.clear(), state = 16;
        } else if (c == '|') {
          if (partitioned) {
            if (addRange()) set->AddNewCodePart(), a.clear(), state = 13;
          } else if (addRange()) {
            warn(kMsgBarWithoutPartitions, 36);
          }
        } else {
          a += c;
        }
        break;
      // Codes in braces carry the added flag because the line says so, with no look at the base.
      case 16:
        if (end) {
          error(kMsgEndsInAdded);
        } else if (c == ',') {
          if (addB()) b.clear();
        } else if (c == '|') {
          if (addB()) {
            b.clear();
            if (!partitioned) warn(kMsgBarWithoutPartitions, 37);
          }
        } else if (c == '}') {
          if (addB()) state = 17;
        } else {
          b += c;
        }
        break;
      case 37:
        if (end) state = kStateDone;
        else if (c == ']') state = 18;
        break;
      case 17:
        if (end) error(kMsgEndsAfterBrace);
        else if (c == ']') state = 18;
        else if (c == '|' && partitioned) set->AddNewCodePart(), state = 8;
        else error(kMsgBadAfterBlock);
        break;
      case 18:
        if (end) state = kStateDone;
        else if (c == '+') s.clear(), state = 19;
        else if (c == '[') newBlock();
        else error(kMsgBadAfterBlock);
        break;
      // After "+" a letter or digit begins the set, while a slash means there is none.
      // "+S/SEG///3" fills s, p and l through states 21, 22, 23 and 24; "+//SEG//3" goes by 39 and
      // 40 to p and leaves s empty.
      case 19:
        if (end) error(kMsgEndsInSet);
        else if (IsDigit(c) || IsUpperCaseLetter(c)) s = c, state = 21;
        else if (c == '/') state = 39;
        break;
      case 21:
        if (end) error(kMsgEndsInSet);
        else if (IsDigit(c) || IsUpperCaseLetter(c)) s += c;
        else if (c == '/') p.clear(), state = 22;
        break;
      case 39:
        if (end) error(kMsgEndsInSegment);
        else if (c == '/') state = 40;
        else p = c, state = 22;
        break;
      case 40:
        if (end) error(kMsgEndsInSegment);
        else if (c == '/') state = 41;
        else p += c, state = 22;
        break;
      // Three slashes in a row leave set and segment out, so what follows is the element alone, as
      // in "+///3".
      case 41:
        if (end) setUse(), state = kStateDone;
        else if (c == '/') error(kMsgBadElement);
        else l += c, state = 24;
        break;
      case 22:
        if (end) error(kMsgEndsInSegment);
        else if (c == '/') state = 23;
        else p += c;
        break;
      // Passes over however many slashes stand here, so two after a segment without a set and
      // three after one with a set both work.
      case 23:
        if (end) error(kMsgEndsAfterSegment);
        else if (c != '/') l = c, state = 24;
        break;
      // The place is stored before a new use or implementation begins, because its parts are
      // cleared for the next one.
      case 24:
        if (end) setUse(), state = kStateDone;
        else if (IsDigit(c)) l += c;
        else if (c == '+') nextUse();
        else if (c == '[') setUse(), newBlock();
        else if (c == '-' || c == '/') k.clear(), state = 25;
        else error(kMsgBadElement);
        break;
      case 25:
        if (end) error(kMsgEndsBeforeComponent);
        else if (IsDigit(c)) k = c, state = 32;
        break;
      case 32:
        if (end) setUse(), state = kStateDone;
        else if (IsDigit(c)) k += c;
        else if (c == '+') nextUse();
        else if (c == '[') setUse(), newBlock();
        else error(kMsgBadComponent);
        break;
      default: error(kMsgUnknownState); break;
    }
  }
  return result;
}

// ---- writing ----

int32_t CoCode::FormatLine(std::string& out, int32_t) {
  // Takes the greatest partition count, so that a short base list is filled up with empty
  // partitions.
  const int32_t n = GetPartitionCount();
  out = elementId_ + "=";
  for (int32_t i = 1; i <= n; ++i) {
    std::string text;
    if (CoCodePart* part = GetCodePart(i)) {
      // Sorted first, because FormatValues only joins neighbours: C, A, B has to stand as A, B, C
      // to be written "A:C".
      part->SortValues();
      part->Format(text);
    }
    out += text + "|";
  }
  if (n != 0) out.pop_back();
  if (!implementations_.empty()) {
    out += "%";
    for (const auto& implementation : implementations_) {
      std::string text;
      implementation->FormatText(text);
      out += text;
    }
  }
  return 0;
}

// ---- code use ----

void CoCode::ForgetUse(CoCodeUse* use) { uses_.erase(std::remove(uses_.begin(), uses_.end(), use), uses_.end()); }

// Registers with the list, so that the list's destructor can reach this use, and the use's own
// destructor signs off again; either object may go first.
CoCodeUse::CoCodeUse(CoSefEngine* engine, CSefDocumentLink* owner, CoCode* code)
    : CoObject(engine, owner), code_(code) {
  if (code_) code_->AddUse(this);
}

CoCodeUse::~CoCodeUse() {
  if (code_) code_->ForgetUse(this);
}

// Called when the list goes away. With code_ null the editing methods below and LoadValues do
// nothing more and return 0.
void CoCodeUse::ForgetCodeList() {
  if (code_) code_->ForgetUse(this);
  code_ = nullptr;
  implementation_ = nullptr;
  RemoveAll();
}

// The first use that matches wins, in the order of the implementations; without a match
// implementation_ stays as it was.
int32_t CoCodeUse::FindImplementation() {
  if (!code_) return 0;
  for (int32_t m = 1; m <= code_->GetCodeSetCount(); ++m) {
    CoCodeImplement* set = code_->GetCodeSet(m);
    for (int32_t u = 1; u <= set->GetUseCount(); ++u) {
      const CoCodeImpUse* use = set->GetUse(u);
      if (MatchesLocation(use->GetLocationPart1(), use->GetLocationPart2(), use->GetLocationPart3(),
                          use->GetLocationPart4())) {
        implementation_ = set;
        return 0;
      }
    }
  }
  return 0;
}

// Makes an implementation for this place the first time it is edited. It does not search, so
// FindImplementation has to run before, or a place the list already names gets a second one.
int32_t CoCodeUse::Resolve() {
  if (implementation_ || !code_) return 0;
  implementation_ = code_->AddCodeSet();
  std::string set, segment, element, component;
  GetLocation(set, segment, element, component);
  implementation_->SetUse(set, segment, element, component);
  return 0;
}

// The emptied implementation is kept: without it LoadValues would fall back to the codes of the
// base.
int32_t CoCodeUse::UseNoCodes() {
  Resolve();
  if (!implementation_) return 0;
  for (int32_t i = 1; i <= implementation_->GetPartitionCount(); ++i) implementation_->ClearPartition(i);
  return 0;
}

int32_t CoCodeUse::UseAllCodes() {
  Resolve();
  if (!implementation_) return 0;
  return implementation_->TakeAllCodes();
}

int32_t CoCodeUse::AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** out) {
  Resolve();
  if (!implementation_) return 0;
  return implementation_->AddCodeToPart(n, code, out);
}

int32_t CoCodeUse::AddCodesByRange(int32_t n, const std::string& from, const std::string& to) {
  Resolve();
  if (!implementation_) return 0;
  return implementation_->AddCodesByRange(n, from, to);
}

void CoCodeUse::RemoveAll() {
  byCode_.clear();
  values_.clear();
}

CoCodeValue* CoCodeUse::GetValueByNum(int32_t n) const {
  return n >= 1 && n <= GetValueCount() ? values_[static_cast<size_t>(n) - 1].get() : nullptr;
}

// Combined codes can meet: "A" with "BC" and "AB" with "C" both give "ABC", and only the first is
// kept. Without a source the value stands for several partitions and takes their count as its
// partition number.
int32_t CoCodeUse::AddWorkingValue(const std::string& code, const CoCodeValue* source) {
  if (byCode_.count(code)) return 0;
  std::unique_ptr<CoCodeValue> value = CreateValue(code);
  value->elementId_ = code_->GetElementId();
  if (source) {
    value->partitionNumber_ = source->partitionNumber_;
    value->added_ = source->added_;
    value->CopyTextsFrom(*source);
  } else {
    value->partitionNumber_ = implementation_ ? implementation_->GetPartitionCount() : code_->GetBasePartitionCount();
  }
  value->reference_ = GetReference();
  value->ordinal_ = GetValueCount() + 1;
  byCode_[code] = value.get();
  values_.push_back(std::move(value));
  return 0;
}

// Builds the choices for this place: the codes of the first partition and, with two or more
// partitions, the combinations behind them, up to the cap. Partitions A, B and 1, 2 give A, B, A1,
// A2, B1, B2.
int32_t CoCodeUse::LoadValues() {
  RemoveAll();
  if (!code_) return 0;
  std::vector<const CoCodePart*> parts;
  const int32_t count = implementation_ ? implementation_->GetPartitionCount() : code_->GetBasePartitionCount();
  for (int32_t i = 1; i <= count; ++i)
    parts.push_back(implementation_ ? implementation_->GetCodePart(i) : code_->GetCodePart(i));
  // The product of the partition sizes, held at the cap.
  int64_t total = parts.empty() ? 0 : 1;
  // Held at one above the cap after each factor, so the product cannot overflow and still shows
  // that the cap was passed. Below the cap, sizes 3 and 4 give 12, and the first partition's own
  // codes make it 15.
  for (const CoCodePart* part : parts) total = std::min(total * part->GetValueCount(), kMaxWorkingValues + 1);
  if (parts.size() >= 2) total += parts.front()->GetValueCount();
  const bool capped = total > kMaxWorkingValues;
  const int32_t shown = static_cast<int32_t>(std::min(total, kMaxWorkingValues));
  CoSefEngine* engine = GetEngine();
  if (engine) engine->Notify(kNotifyMatchStart, shown, 0, std::string());
  int32_t done = 0;
  auto step = [&] {
    int32_t percent = 0;
    if (engine && IsPercentStep(++done, shown, percent)) engine->Notify(kNotifyMatchPercent, percent, 0, std::string());
  };
  // Only a value from a single partition has texts to take over; a combined code has no source.
  const bool one = parts.size() == 1;
  if (!parts.empty())
    for (int32_t k = 1; k <= parts.front()->GetValueCount() && GetValueCount() < kMaxWorkingValues; ++k) {
      const CoCodeValue* value = parts.front()->GetValueByNum(k);
      AddWorkingValue(value->GetValue(), one ? value : nullptr);
      step();
    }
  // An empty partition allows no combination, and GetValueByNum(1) would give null in the loop.
  if (parts.size() >= 2 && std::none_of(parts.begin(), parts.end(), [](const CoCodePart* p) { return p->GetValueCount() == 0; })) {
    // An odometer over the partitions, the last one fastest.
    std::vector<int32_t> at(parts.size(), 1);
    while (GetValueCount() < kMaxWorkingValues) {
      std::string code;
      for (size_t i = 0; i < parts.size(); ++i) code += parts[i]->GetValueByNum(at[i])->GetValue();
      AddWorkingValue(code, nullptr);
      step();
      // Advances the last position and carries to the left: with sizes 2 and 2, positions 1,2
      // become 2,1. When the first position overflows too, i is 0 and the combinations are done.
      size_t i = parts.size();
      while (i > 0 && ++at[i - 1] > parts[i - 1]->GetValueCount()) at[--i] = 1;
      if (i == 0) break;
    }
  }
  if (capped)
    Report(engine, kSevWarning, kMsgTooManyValues, {code_->GetElementId(), std::to_string(kMaxWorkingValues)});
  if (engine) engine->Notify(kNotifyMatchComplete, 0, 0, std::string());
  return 0;
}

// ---- table ----

int32_t CoCodeTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  return AddParsedRecord(std::make_unique<CoCode>(GetEngine(), GetOwner()), line, lineNumber, nullptr, nullptr,
                         "oCodeTable", made);
}

// A list needs a known element and must be the only one for it; either refusal is a warning and
// leaves list null. Without an engine no element is found and nothing is made.
int32_t CoCodeTable::AddCode(const std::string& elementId, CoCode** list) {
  if (list) *list = nullptr;
  CTypeSection* elements = GetEngine() ? GetEngine()->GetElementTable() : nullptr;
  auto* element = elements ? static_cast<CTypeParser*>(elements->Lookup(elementId)) : nullptr;
  if (!element) return Report(GetEngine(), kSevWarning, kMsgNoElement, {elementId});
  if (Contains(elementId)) return Report(GetEngine(), kSevWarning, kMsgListExists, {elementId});
  auto* code = new CoCode(GetEngine(), GetOwner());
  code->InitForElement(GetOwner(), element, elementId);
  bool added = false;
  const int32_t result = Add(code, added);
  if (result >= 0 && added) {
    if (GetOwner()) GetOwner()->RegisterSection(this);
    if (list) *list = code;
  }
  return result;
}

int32_t CoCodeTable::RemoveCode(const std::string& elementId) {
  bool removed = false;
  return Remove(elementId, removed);
}

}  // namespace tolvex::editor
