/*
 * Keeps the editable state of one segment reference, writes it back as line text and routes text
 * records to the reference, its element positions or their components. The setters tell the
 * document of changes and refusals through Notify, and a refused value leaves the field as it was.
 * MatchElements must have built the element positions before AttachText can place a text below the
 * reference level. SetSetsText and the two kind tables are shared with the element positions, so a
 * change to them affects both.
 */
#include "Tolvex_SEF/model/sets/oSetsSegment.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"
#include "platform/base/text.h"

namespace tolvex::sef {

namespace {

// User requirement marks of a segment reference and their words.
struct MarkWords {
  const char* mark;
  const char* words;
};
// The marks differ from those of element positions: "." means "NOT USED" here but "inherit" there,
// and "MUST USE" is "!" here but "@" there. The empty mark is a real entry, so an unmarked
// reference reads as "USED".
constexpr MarkWords kReferenceMarks[] = {
    {"-", "NOT RECOMMENDED"}, {".", "NOT USED"},  {"$", "RECOMMENDED"},
    {"!", "MUST USE"},        {"&", "DEPENDENT"}, {"", "USED"},
};

const char* WordsOfMark(const std::string& mark) {
  for (const auto& m : kReferenceMarks)
    if (mark == m.mark) return m.words;
  return nullptr;
}

// "USED" gives an empty string, which is a valid mark; callers must test for null, not for
// emptiness.
const char* MarkOfWords(const std::string& words) {
  for (const auto& m : kReferenceMarks)
    if (words == m.words) return m.mark;
  return nullptr;
}

// Accepts an empty text and refuses ">1" because of the ">", so callers deal with both themselves.
bool ValidRepeatText(const std::string& text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '+')) return false;
  return true;
}

}  // namespace

// The digit ends the text key after the comma. Its meaning depends on the table: "level 1 note" is
// 4 for a reference and 0 for an element position.
const TextKind kSetReferenceTextKinds[7] = {
    {"set note", "0"},     {"segment note", "1"}, {"set comment", "2"}, {"name or title", "3"},
    {"level 1 note", "4"}, {"level 2 note", "5"}, {"purpose", "6"},
};
const TextKind kSetPositionTextKinds[3] = {
    {"level 1 note", "0"},
    {"level 2 note", "1"},
    {"name or title", "2"},
};

// Looks for the record in three steps: among the texts attached here, in the document's table by
// key, and last by creating it through the table. Without a document or table nothing is stored
// and the result is still 0.
int32_t SetSetsText(CSefDocument* document, CTextLinks& texts, const std::string& kind, const std::string& text,
                    const std::string& key, int32_t row) {
  auto* doc = dynamic_cast<CSefDocument*>(document);
  CoTextSetsTable* table = doc ? doc->GetTextSetsTable() : nullptr;
  if (!table) return 0;
  if (CoTextObj* record = texts.Get(kind, table)) {
    record->SetText(text);
    return 0;
  }
  // An empty key means that the kind is unknown at this level, so no record is looked up or made.
  if (key.empty()) return 0;
  CoTextObj* record = table->GetTextObject(key);
  if (record) {
    record->SetText(text);
  } else {
    // Through the table's line handler, so that a kept guideline saves it.
    int32_t status = table->ProcessLine(key + "," + text, 0);
    if (status < 0) return status;
    // ProcessLine gives back a status and not the record, hence the second lookup by key.
    record = table->GetTextObject(key);
    if (!record) return 0;
  }
  // Attached under its kind name at once, so that the text reads back.
  record->DescribeKind(row);
  int32_t found = 0;
  texts.Add(record, &found);
  return 0;
}

CoSetsSegment::CoSetsSegment(CsefEngine* engine) : CoObject(engine, "") {}

CoSetsSegment::~CoSetsSegment() {
  // The order list holds borrowed pointers to the positions that elements_ owns, so it is emptied
  // first.
  positionOrder_.clear();
  elements_.clear();
}

void CoSetsSegment::Notify(const std::string& text) const { SetsNotify(document_, text); }

// ---- writing ----

int32_t CoSetsSegment::FormatLine(std::string& out, int32_t flag) {
  // Replaces the contents of out, whereas FormatReference appends. The stored ordinal text is
  // passed, not the number, so a reference without such text is written without "@".
  out.clear();
  FormatReference(out, flag, ordinalText_);
  return 0;
}

// With mark ".", segment CUR, mask 2, ordinal text "5", requirement "O" and maximum use "3", flag
// 0 gives ".CUR*2@5,O,3" and any other flag gives "CUR@5,,3".
void CoSetsSegment::FormatReference(std::string& out, int32_t flag, const std::string& ordinalText) const {
  if (!flag) out += userRequirementMark_;
  out += segmentId_;
  if (!flag && mask_ >= 1) out += "*" + std::to_string(mask_);
  if (!ordinalText.empty()) out += "@" + ordinalText;
  std::string maximumUse = maximumUse_;
  std::string requirement = requirement_;
  if (flag) {
    // The short form drops the values that a reader assumes anyway: a maximum use of 1, and the
    // requirements O, C and X.
    if (SetsAtoi(maximumUse) == 1) maximumUse.clear();
    if (requirement == "O" || requirement == "C" || requirement == "X") requirement.clear();
  }
  // The maximum use is the second field, so when it stands alone the empty requirement still gets
  // its comma, as in "N3,,2".
  if (maximumUse.empty() && requirement.empty()) return;
  out += ",";
  out += requirement;
  if (!maximumUse.empty()) out += "," + maximumUse;
}

// ---- getters ----

CoSegment* CoSetsSegment::GetDefinition() const { return definition_; }

int32_t CoSetsSegment::GetMaximumUse() const {
  if (maximumUse_.empty()) return 1;
  // ">1" has no upper limit and is given as 99999999, the number that SetLoopRepeatText also uses
  // for it.
  if (maximumUse_ == ">1") return 99999999;
  return SetsAtoi(maximumUse_);
}

std::string CoSetsSegment::GetMaximumUseText() const { return maximumUse_.empty() ? "1" : maximumUse_; }

std::string CoSetsSegment::GetRequirement() const {
  if (!requirement_.empty()) return requirement_;
  return agencyCode_ == "UN" ? "C" : "O";
}

// Segment "BEG" at position 20 gives "BEG20".
std::string CoSetsSegment::GetReference() const { return segmentId_ + std::to_string(position_); }

std::string CoSetsSegment::GetOrdinalText() const { return std::to_string(ordinal_); }

int32_t CoSetsSegment::GetPositionIncrement() const { return SetsAtoi(positionIncrementText_); }

std::string CoSetsSegment::GetUserRequirement() const {
  const char* words = WordsOfMark(userRequirementMark_);
  // A mark outside the table stays visible: "%" gives "<UNKNOWN>%<UNKNOWN>".
  return words ? words : "<UNKNOWN>" + userRequirementMark_ + "<UNKNOWN>";
}

// ---- setters ----

void CoSetsSegment::SetMask(int32_t n) {
  if (n == mask_) return;
  const int32_t old = mask_;
  // Changes the number alone. Positions already built keep the values of the old mask until
  // MatchElements runs again.
  mask_ = n;
  Notify(Format("Mask '%d' changed to '%d'.", old, n));
}

void CoSetsSegment::SetTag(const std::string& text) {
  if (text == tag_) return;
  const std::string old = tag_;
  tag_ = text;
  Notify(Format("Loop Segment Tag '%s' changed to '%s'.", old, text));
}

void CoSetsSegment::SetSequence(int32_t n) {
  if (n == sequence_) return;
  const int32_t old = sequence_;
  sequence_ = n;
  Notify(Format("Sequence count '%s' changed to '%s'.", std::to_string(old), std::to_string(n)));
}

void CoSetsSegment::SetOrdinal(int32_t n) {
  // Clamped before the comparison, so a negative number on a reference whose ordinal is 0 changes
  // nothing and sends no notice.
  const int32_t value = n < 1 ? 0 : n;
  if (value == ordinal_) return;
  const int32_t old = ordinal_;
  ordinal_ = value;
  Notify(Format("Ordinal number '%s' changed to '%d'.", std::to_string(old), value));
}

void CoSetsSegment::SetMaximumUseText(const std::string& text) {
  // ">1" is tested first because the character check would refuse it. "5" passes; "0" and an empty
  // text are refused.
  const bool valid = text == ">1" || (!text.empty() && ValidRepeatText(text) && SetsAtoi(text) > 0);
  if (!valid) {
    Notify(Format("Maximum Use set value '%s' is not valid.  Maximum Use value not changed.", text));
    return;
  }
  const std::string old = maximumUse_;
  maximumUse_ = text;
  Notify(Format("Maximum Use '%s' changed to '%s'.", old, text));
}

// A number below 1 becomes an empty text, which SetMaximumUseText refuses with a notice; the value
// therefore stays.
void CoSetsSegment::SetMaximumUse(int32_t n) { SetMaximumUseText(n < 1 ? std::string() : std::to_string(n)); }

void CoSetsSegment::SetRequirement(const std::string& text) {
  if (text != "M" && text != "C" && text != "O" && text != "F") {
    Notify(Format("Requirement set value '%s' is invalid.  Requirement not changed.", text));
    return;
  }
  if (text == requirement_) return;
  // This is a warning and no refusal: the change from "M" still goes ahead below.
  if (requirement_ == "M") Notify("WARNING: Mandatory requirement should not be changed.");
  const std::string old = requirement_;
  requirement_ = text;
  Notify(Format("Requirement '%s' changed to '%s'.", old, text));
}

void CoSetsSegment::SetUserRequirement(const std::string& words) {
  const std::string current = GetUserRequirement();
  if (words == current) return;
  // "USED" is found with the empty mark, so setting it removes the mark from the written line.
  const char* mark = MarkOfWords(words);
  if (!mark) {
    Notify(Format("User Requirement set value '%s' not valid.  User Requirement not changed.", words));
    return;
  }
  userRequirementMark_ = mark;
  Notify(Format("User Requirement '%s' changed to '%s'.", current, words));
}

// Changes the count of an existing loop but can neither create nor remove one. Negative numbers,
// and 0 on a reference that opens no loop, are ignored without a notice.
void CoSetsSegment::SetLoopRepeat(int32_t n) {
  if (n < 0) return;
  if (!opensLoop_) {
    if (n > 0)
      Notify(
          "Cannot add a Loop by setting a repeat value greater than zero.  Loop Repeat value not changed for this "
          "segment.");
    return;
  }
  if (n == 0) {
    Notify("Cannot remove a Loop by setting a repeat value to zero.  Loop Repeat value not changed.");
    return;
  }
  if (n == loopRepeat_) return;
  loopRepeat_ = n;
  // n is at least 1 here, so its digits pass the checks of the text setter, which also sends the
  // notice.
  SetLoopRepeatText(std::to_string(n));
}

void CoSetsSegment::SetLoopRepeatText(const std::string& text) {
  const bool zero = text.empty() || IsAllZeros(text);
  // A loop opened without ":" has no repeat text and is a loop all the same.
  if (opensLoop_ && zero) {
    Notify("Cannot remove a Loop by setting a repeat value to zero.  Loop Repeat value not changed.");
    return;
  }
  // On a reference that opens no loop, a zero or empty text already matches its state and is
  // ignored silently; any other text is refused with a notice.
  if (!opensLoop_) {
    if (!zero)
      Notify(
          "Cannot add a Loop by setting a repeat value greater than zero.  Loop Repeat value not changed for this "
          "segment.");
    return;
  }
  if (text != ">1" && !ValidRepeatText(text)) {
    Notify(Format("Loop Repeat value '%s' is invalid.  Loop Repeat value not changed .", text));
    return;
  }
  const std::string old = loopRepeatText_;
  loopRepeatText_ = text;
  // The number follows the text, as the reader would take it.
  loopRepeat_ = text == ">1" ? 99999999 : SetsAtoi(text);
  Notify(Format("Loop Repeat '%s' changed to '%s'.", old, text));
}

void CoSetsSegment::SetPositionIncrement(int32_t n) {
  if (n == GetPositionIncrement()) return;
  const std::string old = positionIncrementText_;
  // The text holds the magnitude and the sign is kept apart: -5 is stored as "5" with sign -1.
  // Widening to 64 bits before negating keeps the lowest int32_t value from overflowing.
  if (n < 0) {
    incrementSign_ = -1;
    positionIncrementText_ = std::to_string(-static_cast<int64_t>(n));
  } else if (n > 0) {
    incrementSign_ = 1;
    positionIncrementText_ = std::to_string(n);
  } else {
    positionIncrementText_.clear();
  }
  Notify(Format("Position Number increment '%s' changed to '%s'.", old, positionIncrementText_));
}

// ---- element positions ----

CoSetsElementObj* CoSetsSegment::GetElementPosition(int32_t n) const {
  auto it = elements_.find(n);
  return it == elements_.end() ? nullptr : it->second.get();
}

// At most one output is set, according to the kind of the position. Either pointer may be null if
// the caller has no use for that kind.
void CoSetsSegment::GetElementByPosition(int32_t n, CoSetsSegElement** simple, CoSetsComposite** composite) const {
  if (simple) *simple = nullptr;
  if (composite) *composite = nullptr;
  CoSetsElementObj* p = GetElementPosition(n);
  if (!p) return;
  if (p->GetKindNumber() == 0) {
    if (simple) *simple = static_cast<CoSetsSegElement*>(p);
  } else if (composite) {
    *composite = static_cast<CoSetsComposite*>(p);
  }
}

int32_t CoSetsSegment::IsCompositeElement(int32_t n) const {
  CoSetsElementObj* p = GetElementPosition(n);
  // 0 stands for a simple position and also for one that does not exist.
  return p && p->GetKindNumber() == 1 ? 1 : 0;
}

// ---- texts ----

CoTextTable* CoSetsSegment::TextTable() const {
  auto* doc = dynamic_cast<CSefDocument*>(document_);
  return doc ? doc->GetTextSetsTable() : nullptr;
}

int32_t CoSetsSegment::AddText(CoTextObj* record) {
  int32_t found = 0;
  texts_.Add(record, &found);
  return found;
}

std::string CoSetsSegment::GetText(const std::string& kind) const {
  CoTextObj* record = texts_.Get(kind, TextTable());
  return record ? record->GetText() : std::string();
}

CoTextObj* CoSetsSegment::GetTextByNum(int32_t n) const { return texts_.GetByNum(n, TextTable()); }

int32_t CoSetsSegment::GetTextCount() const { return texts_.Count(TextTable()); }

std::string CoSetsSegment::MakeTextKey(const std::string& kind) const {
  const char* digit = TextKindNumber(kind, kSetReferenceTextKinds, std::size(kSetReferenceTextKinds));
  // The number ordinal_ goes into the key: "segment note" of reference 5 in set "850" gives
  // "850~5,1". An unknown kind gives an empty key.
  return digit ? setId_ + "~" + std::to_string(ordinal_) + "," + digit : std::string();
}

int32_t CoSetsSegment::SetText(const std::string& kind, const std::string& text) {
  return SetSetsText(document_, texts_, kind, text, MakeTextKey(kind), 1);
}

// Sends the record down by its path: element part 3 with sub-element part 2 goes to component 2 if
// position 3 is a composite. taken is set on success, or to -1 further down, and is otherwise
// untouched, so the caller must preset it.
int32_t CoSetsSegment::AttachText(CoTextObj* record, int32_t* taken) {
  if (record->IsSegmentText()) {
    int32_t status = record->DescribeKind(1);
    AddText(record);
    *taken = 1;
    return status < 0 ? status : 0;
  }
  const int32_t element = SetsAtoi(record->GetElementPart());
  // A record without an element number that is no segment text does not belong to this level; it
  // is left untaken and unreported.
  if (element <= 0) return 0;
  CoSetsElementObj* position = GetElementPosition(element);
  if (!position)
    return SetsReport(document_, GetEngine(), 2, kSetsNoPositionForText, {record->GetText(), std::to_string(element)});
  if (position->GetKindNumber() == 1) {
    auto* composite = static_cast<CoSetsComposite*>(position);
    // Tested before the sub-element number, because a text for the whole composite has none and
    // would otherwise be reported below.
    if (record->IsElementText()) {
      int32_t status = record->DescribeKind(3);
      record->SetCompositeText();
      composite->AddText(record);
      *taken = 1;
      return status < 0 ? status : 0;
    }
    const int32_t sub = SetsAtoi(record->GetSubElementPart());
    if (sub < 1)
      return SetsReport(document_, GetEngine(), 2, kSetsTextWithoutSubElement, {record->GetText(), std::string()});
    CoSetsSegElement* component = composite->GetElementByPosition(sub);
    if (!component)
      return SetsReport(document_, GetEngine(), 2, kSetsNoComponentForText, {record->GetText(), std::to_string(sub)});
    // The flag makes the component compare its number with the sub-element part of the record
    // instead of the element part.
    return component->AttachText(record, true, taken);
  }
  return static_cast<CoSetsSegElement*>(position)->AttachText(record, false, taken);
}

}  // namespace tolvex::sef
