/*
 * Reads, classifies and writes text records of the form path, kind digit, text, and ties them to
 * the objects they describe. ParseLine splits the line, then the path, and each section's
 * DistributeParts names the parts and sets the record kind; that kind picks a row of kDigitTable,
 * where the digit gives the kind of text. The section table holds the records, while a
 * CTypeTextHolder lists those of one object without owning them, unless CopyTextsFrom gave it
 * private copies. Removal therefore has to clear the holder's list before the record is deleted.
 */
#include "editor/SefCore_TEXTS/oText.h"

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"

namespace tolvex::editor {

namespace {
constexpr int32_t kRowCount = 18;
// Sets the table's width of 14 columns. Shorter rows are filled up with 0, so digit 9 in row 0
// gives 0, which has no name.
constexpr int32_t kHighestDigit = 13;

// The position in this list is the kind number stored in kDigitTable: row 1, digit 0 holds 12,
// "set note". Reordering the names would change the meaning of the table.
constexpr const char* kKindNames[kKindCount + 1] = {
    "",         "functional group", "level 1 note", "level 2 note", "level 3 note",  "name or title",
    "purpose",  "description",      "definition",   "explanation",  "semantic note", "comment",
    "set note", "segment note",     "set comment",
};

// Row r, digit d -> kind.
constexpr int32_t kDigitTable[kRowCount][kHighestDigit + 1] = {
    /* 0 */ {5, 1, 6, 2, 3, 4},
    /* 1 */ {12, 13, 14, 5, 2, 3, 6, 4},
    /* 2 */ {2, 3, 5, 0, 4},
    /* 3 */ {2, 3, 5, 0, 4},
    /* 4 */ {2, 3, 5, 0, 4},
    /* 5 */ {2, 3, 0, 0, 4},
    /* 6 */ {2, 3, 0, 0, 4},
    /* 7 */ {5, 6, 2, 3, 4},
    /* 8 */ {0, 10, 11, 2, 3, 5, 0, 4},
    /* 9 */ {0, 0, 0, 2, 3, 5, 0, 4},
    /* 10 */ {0, 0, 0, 2, 3, 5, 0, 4},
    /* 11 */ {2, 3, 0, 0, 4},
    /* 12 */ {2, 3, 0, 0, 4},
    /* 13 */ {5, 6, 2, 3, 4},
    /* 14 */ {0, 10, 11, 2, 3, 5, 0, 4},
    /* 15 */ {2, 3, 0, 0, 4},
    /* 16 */ {5, 7, 2, 3, 4},
    /* 17 */ {8, 9, 2, 3, 4},
};

// Without an engine an error still comes back as a failure code, but a warning becomes 0.
int32_t Report(CoSefEngine* engine, int32_t severity, uint32_t code, const std::vector<std::string>& args) {
  return engine ? engine->ReportError(severity, "oTextObj", 0, code, args)
                : (severity >= kSevError ? FailureOfCode(code) : 0);
}
}  // namespace

std::string TextKindName(int32_t kind) { return kind >= 1 && kind <= kKindCount ? kKindNames[kind] : std::string(); }

// ---- reading ----

int32_t CoTextObj::ReadLine() {
  // One pass, one character at a time. "850~3,0,Net, 30 days" gives path "850~3", digit "0" and
  // text "Net, 30 days", because commas no longer count once the text has begun. The first
  // character of the path and of the digit is taken as it is, even a comma.
  enum class State { kStart, kPath, kDigitStart, kDigit, kText };
  State state = State::kStart;
  path_.clear();
  kindDigit_.clear();
  text_.clear();
  for (char c : line_) {
    switch (state) {
      case State::kStart:
        path_ = c;
        state = State::kPath;
        break;
      case State::kPath:
        if (c == ',')
          state = State::kDigitStart;
        else
          path_ += c;
        break;
      case State::kDigitStart:
        kindDigit_ = c;
        state = State::kDigit;
        break;
      case State::kDigit:
        if (c == ',')
          state = State::kText;
        else
          kindDigit_ += c;
        break;
      case State::kText: text_ += c; break;
    }
  }
  const std::vector<std::string> args = {std::string(), std::to_string(lineNumber_)};
  // The second comma is required, the text after it is not: "850~3,0" fails as ending in the kind,
  // while "850~3,0," is a record with empty text.
  if (state == State::kPath) return Report(GetEngine(), kSevError, kMsgTextEndsInPath, args);
  if (state == State::kDigitStart || state == State::kDigit)
    return Report(GetEngine(), kSevError, kMsgTextEndsInKind, args);
  // Path and digit together form the key, so an object can have one text for each digit. Holders
  // look their texts up by this same form.
  key_ = path_ + "," + kindDigit_;
  return 0;
}

// "850~3~2" gives "850", "3" and "2". As each part starts with a character taken unseen, no part
// is ever empty, and "850~~3" gives "850" and "~3".
int32_t CoTextObj::SplitPath() {
  pathParts_.clear();
  if (path_.empty()) return 0;
  pathParts_.emplace_back(1, path_[0]);
  for (size_t i = 1; i < path_.size(); ++i) {
    if (path_[i] != '~') {
      pathParts_.back() += path_[i];
      continue;
    }
    // The character after a "~" starts the next part, whatever it is.
    if (i + 1 >= path_.size())
      return Report(GetEngine(), kSevError, kMsgTextPathEndsWithTilde, {std::string(), std::to_string(lineNumber_)});
    pathParts_.emplace_back(1, path_[++i]);
  }
  return 0;
}

// The order matters: SplitPath needs the path that ReadLine found, and DistributeParts needs the
// split parts. An empty path leaves the record kind and the object id untouched.
int32_t CoTextObj::ParseLine() {
  int32_t result = ReadLine();
  if (result < 0) return result;
  result = SplitPath();
  if (result < 0) return result;
  if (!pathParts_.empty()) {
    objectId_ = pathParts_[0];
    DistributeParts();
  }
  return 0;
}

// The parts from the element position on, which .TEXT,SETS (position at
// part 3) and .TEXT,SEGS (part 2) share: position (an element text when it
// is the last part), then a code or a sub-element position, a code,
// partition and implementation.
void CoTextObj::DistributeElementParts(size_t at) {
  // For .TEXT,SETS (at = 3), "850~3~2~1" is sub-element 1 and "850~3~2~AB~P" is code AB with
  // partition P. Six parts add an implementation to that. Seven parts, as in "850~3~2~1~AB~P~I",
  // are sub-element 1, code AB, partition P and implementation I.
  const size_t n = pathParts_.size();
  if (n >= at) {
    position_ = Part(at);
    if (n == at) recordKind_ = TextRecordKind::kElement;
  }
  if (n >= at + 1) {
    // Only the number of parts tells a code from a sub-element position; the text of the part is
    // not looked at.
    if (n == at + 2 || n == at + 3) {
      code_ = Part(at + 1);
      recordKind_ = TextRecordKind::kCodeInElement;
    } else {
      subElementPosition_ = Part(at + 1);
      recordKind_ = TextRecordKind::kSubElement;
    }
  }
  if (n >= at + 2) {
    // An empty code_ here means that the part before was taken as a sub-element position. This and
    // the later tests for empty fields rely on the fields being empty on entry.
    if (code_.empty()) {
      code_ = Part(at + 2);
      recordKind_ = TextRecordKind::kCodeInElement;
    } else {
      partition_ = Part(at + 2);
    }
  }
  if (n >= at + 3) (partition_.empty() ? partition_ : implementation_) = Part(at + 3);
  if (n >= at + 4 && implementation_.empty()) implementation_ = Part(at + 4);
}

void CoTextSets::DistributeParts() {
  const size_t n = pathParts_.size();
  if (n == 1) recordKind_ = TextRecordKind::kSet;
  // Part 2 is the ordinal of the segment reference, so the element parts begin at 3. With more
  // than two parts the shared method sets the record kind.
  if (n >= 2) {
    segmentOrdinal_ = Part(2);
    if (n == 2) recordKind_ = TextRecordKind::kSegment;
  }
  DistributeElementParts(3);
}

void CoTextSegs::DistributeParts() {
  if (pathParts_.size() == 1) recordKind_ = TextRecordKind::kSegment;
  DistributeElementParts(2);
}

// A composite's path has no sub-element level, so the parts have fixed places. Each longer path
// overrides the record kind set for a shorter one.
void CoTextComs::DistributeParts() {
  const size_t n = pathParts_.size();
  if (n == 1) recordKind_ = TextRecordKind::kComposite;
  if (n >= 2) {
    position_ = Part(2);
    if (n == 2) recordKind_ = TextRecordKind::kElement;
  }
  if (n >= 3) {
    code_ = Part(3);
    recordKind_ = TextRecordKind::kCodeInElement;
  }
  if (n >= 4) partition_ = Part(4);
  if (n >= 5) implementation_ = Part(5);
}

// The element id comes first and a code may follow directly, one place earlier than in a
// composite's path.
void CoTextElms::DistributeParts() {
  const size_t n = pathParts_.size();
  if (n == 1) recordKind_ = TextRecordKind::kElement;
  if (n >= 2) {
    code_ = Part(2);
    recordKind_ = TextRecordKind::kCodeInElement;
  }
  if (n >= 3) partition_ = Part(3);
  if (n >= 4) implementation_ = Part(4);
}

// ---- kinds ----

namespace {
// The kind of a digit in a row; none for a digit the table has no place for.
int32_t KindOfDigit(const std::string& digit, TextDigitRow row) {
  // The tests run in this order because stoi throws on text that is not a number; the limit of two
  // characters also keeps it from overflowing. Digit "1" in row 1 gives 13, while "14" is out of
  // range and gives no kind.
  const int32_t r = static_cast<int32_t>(row);
  // Only a digit of the table's width (0 to 13) indexes it.
  const bool known = !digit.empty() && digit.size() <= 2 && IsNumeric(digit) && std::stoi(digit) <= kHighestDigit &&
                     r >= 0 && r < kRowCount;
  return known ? kDigitTable[r][std::stoi(digit)] : kKindNone;
}
}  // namespace

// The name is cleared first, so after an unknown digit it is empty. Callers should go by the name,
// since without an engine the warning returns 0.
int32_t CoTextObj::ResolveKind(const std::string& digit, TextDigitRow row, std::string& kindName) {
  kindName.clear();
  const int32_t kind = KindOfDigit(digit, row);
  if (kind == kKindNone) return Report(GetEngine(), kSevWarning, kMsgTextKindUnknown, {digit});
  kindName = TextKindName(kind);
  return 0;
}

// Uses the name stored by ResolveKind if there is one, else looks it up afresh without storing it
// or reporting an unknown digit.
std::string CoTextObj::GetTextType() const {
  if (!kindName_.empty()) return kindName_;
  return TextKindName(KindOfDigit(kindDigit_, Rows()[static_cast<size_t>(recordKind_)]));
}

int32_t CoTextObj::ResolveKind() {
  return ResolveKind(kindDigit_, Rows()[static_cast<size_t>(recordKind_)], kindName_);
}

namespace {
using R = TextDigitRow;
// Rows by record kind: none, set, segment, element, code in element,
// composite, sub-element, code in sub-element, code value.
constexpr TextDigitRow kSetsRows[] = {R::kSetsElement,    R::kSetsSet,     R::kSetsSegment,
                                      R::kSetsElement,    R::kSetsCode,    R::kSetsComposite,
                                      R::kSetsSubElement, R::kSetsSubCode, R::kSetsCode};
constexpr TextDigitRow kSegsRows[] = {R::kSegsElement,    R::kSegsSegment, R::kSegsSegment,
                                      R::kSegsElement,    R::kSegsCode,    R::kSegsComposite,
                                      R::kSegsSubElement, R::kSegsCode,    R::kSegsCode};
// Composite records never get the set or segment kind, but their slots must stay: the record kind
// is used directly as the index, so a dropped entry would shift all that follow.
constexpr TextDigitRow kComsRows[] = {R::kComsComponent, R::kComsComposite, R::kComsComposite,
                                      R::kComsComponent, R::kCode,          R::kComsComposite,
                                      R::kComsComponent, R::kCode,          R::kCode};
constexpr TextDigitRow kElmsRows[] = {R::kElmsElement, R::kElmsElement, R::kElmsElement, R::kElmsElement, R::kCode,
                                      R::kElmsElement, R::kElmsElement, R::kCode,        R::kCode};
}  // namespace

const TextDigitRow* CoTextSets::Rows() const { return kSetsRows; }
const TextDigitRow* CoTextSegs::Rows() const { return kSegsRows; }
const TextDigitRow* CoTextComs::Rows() const { return kComsRows; }
const TextDigitRow* CoTextElms::Rows() const { return kElmsRows; }

// ---- writing, texts, copies ----

int32_t CoTextObj::FormatLine(std::string& out, int32_t) {
  // Writes the path as it was read, not from the split parts, so a change to a part alone does not
  // reach the line.
  out = path_ + "," + kindDigit_ + "," + text_;
  return 0;
}

std::string CoTextObj::GetText() const { return UnescapeLineBreaks(text_); }

// The text is held with its line breaks escaped, which keeps a record on one line when it is
// written.
void CoTextObj::SetText(const std::string& text) { text_ = EscapeLineBreaks(text); }

// Copies field by field, so a new field has to be added here too. The owner and table pointers are
// copied as they are: the copy names the same object and table as the source.
void CoTextObj::CopyTextFields(const CoTextObj& other) {
  CopyFrom(other);
  key_ = other.key_;
  ownerObject_ = other.ownerObject_;
  textTable_ = other.textTable_;
  path_ = other.path_;
  kindDigit_ = other.kindDigit_;
  recordKind_ = other.recordKind_;
  pathParts_ = other.pathParts_;
  segmentOrdinal_ = other.segmentOrdinal_;
  position_ = other.position_;
  subElementPosition_ = other.subElementPosition_;
  code_ = other.code_;
  partition_ = other.partition_;
  implementation_ = other.implementation_;
  kindName_ = other.kindName_;
  text_ = other.text_;
  objectId_ = other.objectId_;
}

// ---- tables ----

int32_t CoTextObjTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  return AddParsedRecord(MakeRecord(), line, lineNumber, nullptr, nullptr, __FILE__, made);
}

int32_t CoTextObjTable::RemoveText(CoTextObj* record, bool& removed) {
  removed = false;
  return record ? RemoveTextByNum(GetPosition(record), removed) : 0;
}

// Both other removals come through here, so that the holder is always told. It has to be told
// first, because ForgetTextRecord still reads the record's key.
int32_t CoTextObjTable::RemoveTextByNum(int32_t n, bool& removed) {
  removed = false;
  if (n < 1) return 0;
  // The described object lets go of the record before it is deleted.
  auto* record = static_cast<CoTextObj*>(GetItem(n));
  if (record) {
    if (auto* holder = dynamic_cast<CTypeTextHolder*>(record->GetOwnerObject())) holder->ForgetTextRecord(record);
  }
  return RemoveAt(n, removed);
}

int32_t CoTextObjTable::RemoveTextByKey(const std::string& key, bool& removed) {
  removed = false;
  if (key.empty()) return 0;
  CoObject* record = Lookup(key);
  return record ? RemoveTextByNum(GetPosition(record), removed) : 0;
}

// ---- holder ----

CTypeTextHolder::~CTypeTextHolder() {
  // Private copies belong to no section, so the holder must delete them itself.
  if (ownsTexts_) {
    DeleteTexts();
    return;
  }
  // The records stay in their section (closed after the described objects);
  // they no longer name this object.
  for (int32_t n = 1; CoTextObj* record = GetTextByNum(n); ++n) {
    // Another object may have become the record's owner since; its pointer must not be cleared.
    if (record->GetOwnerObject() == this) record->SetOwnerObject(nullptr);
  }
}

void CTypeTextHolder::ForgetTextRecord(CoTextObj* record) {
  // Compares the record itself and not just its key: a different record listed under the same key,
  // such as a private copy, has to stay.
  if (!record || !texts_ || texts_->Lookup(record->GetKey()) != record) return;
  texts_->Detach(record->GetKey(), texts_->GetPosition(record));
  if (record->GetOwnerObject() == this) record->SetOwnerObject(nullptr);
}

bool CTypeTextHolder::FindText(const std::string& key, CoTextObj** record) const {
  auto* found = texts_ ? static_cast<CoTextObj*>(texts_->Lookup(key)) : nullptr;
  if (record) *record = found;
  return found != nullptr;
}

// If the key is already listed, the earlier record stays and the new one does not get this object
// as its owner. The flag is true in that case too, so it does not show whether the record was
// added.
int32_t CTypeTextHolder::AttachTextRecord(CoTextObj* record, bool& attached) {
  attached = true;
  if (record && !Texts().Contains(record->GetKey())) {
    bool added = false;
    texts_->Add(record, added);
    record->SetOwnerObject(this);
  }
  return 0;
}

// Gives the text in its escaped form; a missing record and an empty text both come back as an
// empty string.
std::string CTypeTextHolder::GetTextOfKind(int32_t kind) const {
  CoTextObj* record = nullptr;
  return FindText(GetTextKey(kind), &record) ? record->GetRawText() : std::string();
}

std::string CTypeTextHolder::GetTextOfKindUnescaped(int32_t kind) const {
  CoTextObj* record = nullptr;
  return FindText(GetTextKey(kind), &record) ? record->GetText() : std::string();
}

// Handles three cases in turn: the record is in this object's list, it is only in the section
// table, or it does not exist yet. Empty text removes the record in the first two and does nothing
// in the third. An empty key or a missing table ends the call with 0.
int32_t CTypeTextHolder::SetTextOfKind(int32_t kind, const std::string& text) {
  const std::string key = GetTextKey(kind);
  if (key.empty() || !textTable_) return 0;
  bool removed = false;
  CoTextObj* record = nullptr;
  if (FindText(key, &record)) {
    if (text.empty()) {
      // Detached before the table deletes it, so the list is never left pointing at a deleted
      // record.
      texts_->Detach(key, texts_->GetPosition(record));
      return textTable_->RemoveTextByKey(key, removed);
    }
    record->SetRawText(text);
    return 0;
  }
  if (auto* inTable = static_cast<CoTextObj*>(textTable_->Lookup(key))) {
    if (text.empty()) return textTable_->RemoveTextByKey(key, removed);
    inTable->SetRawText(text);
    bool attached = false;
    return AttachTextRecord(inTable, attached);
  }
  if (text.empty()) return 0;
  if (GetOwner()) GetOwner()->RegisterSection(textTable_);
  CTypeParser* made = nullptr;
  // Builds a normal line and sends it through the reader: key "850,0" and text "Net" become
  // "850,0,Net". The text must already be escaped, as nothing on this path does it.
  const int32_t result = textTable_->ProcessLine(key + "," + text, 0, &made);
  if (result < 0 || !made) return result;
  auto* fresh = static_cast<CoTextObj*>(made);
  fresh->SetTextTable(textTable_);
  bool attached = false;
  return AttachTextRecord(fresh, attached);
}

int32_t CTypeTextHolder::SetTextOfKindEscaped(int32_t kind, const std::string& text) {
  return SetTextOfKind(kind, EscapeLineBreaks(text));
}

int32_t CTypeTextHolder::RemoveTextByNum(int32_t n) {
  CoTextObj* record = GetTextByNum(n);
  if (!record) return 0;
  // Copied before the record goes, since the table removal needs the key. The position n counts in
  // this object's list and means nothing in the section table.
  const std::string key = record->GetKey();
  texts_->Detach(key, n);
  bool removed = false;
  return textTable_ ? textTable_->RemoveTextByKey(key, removed) : 0;
}

// The own list is emptied first, so other must be a different object. The copies are not entered
// in the section table, and ownsTexts_ is set last because DeleteTexts reads the old value and
// resets it.
void CTypeTextHolder::CopyTextsFrom(const CTypeTextHolder& other) {
  DeleteTexts();
  for (int32_t n = 1; CoTextObj* record = other.GetTextByNum(n); ++n) {
    bool added = false;
    std::unique_ptr<CoTextObj> copy = record->Clone();
    Texts().Add(copy.get(), added);  // the list does not own it: kept only when added
    if (added) copy.release();
  }
  ownsTexts_ = true;
}

// The list is made on first use, so an object without texts has none; code that uses texts_
// directly must check for null.
CoObjectRefTable& CTypeTextHolder::Texts() {
  if (!texts_) texts_ = std::make_unique<CoObjectRefTable>(GetEngine(), GetOwner());
  return *texts_;
}

void CTypeTextHolder::DeleteTexts() {
  // The pointers are collected first because ForgetAll empties the list, and the records are
  // deleted after it so that the list never holds a deleted one.
  std::vector<CoObject*> records;
  for (int32_t n = 1; CoObject* record = GetTextByNum(n); ++n) records.push_back(record);
  if (texts_) texts_->ForgetAll();
  // Only private copies are deleted here; records of a section stay its own.
  if (ownsTexts_)
    for (CoObject* record : records) delete record;
  ownsTexts_ = false;
}

}  // namespace tolvex::editor
