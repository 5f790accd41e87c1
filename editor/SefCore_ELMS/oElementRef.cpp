/*
 * Keeps, edits and writes one body position that names a data element. Values set on the position
 * come first; a zero length or an empty name falls through to the linked element, and an empty
 * requirement becomes a default that depends on the document kind. Changes to requirement or mark
 * pass through MarkChanged, which also tells the body. The component variant adds a code use: each
 * code edit first runs PrepareCodeUse, which finds or makes the element's code list, and only then
 * works on the use.
 */
#include "editor/SefCore_ELMS/oElementRef.h"

#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {
constexpr uint32_t kMsgMandatoryKept = 12606;
constexpr uint32_t kMsgUnknownMark = 0x800030A4u;         // the mark
constexpr uint32_t kMsgUnknownRequirement = 0x800030A5u;  // the designator
constexpr uint32_t kMsgUnknownWord = 0x80003128u;         // the word
constexpr const char* kUsed = "USED";

struct MarkWord {
  const char* mark;
  const char* word;
};
constexpr MarkWord kMarks[] = {
    {".", "NOT USED"}, {"$", "RECOMMENDED"}, {"-", "NOT RECOMMENDED"}, {"!", "MUST USE"}, {"&", "DEPENDENT"},
};

// The match is exact, so an empty mark and an unknown one both give nullptr. GetUserRequirement
// therefore answers "USED" for either.
const MarkWord* FindMark(const std::string& mark) {
  for (const MarkWord& row : kMarks)
    if (mark == row.mark) return &row;
  return nullptr;
}

CoTextObjTable* SegmentTextsOf(CoSefEngine* engine) {
  return engine ? static_cast<CoTextObjTable*>(engine->GetTextSegsTable()) : nullptr;
}

// Without an engine nothing is reported and the result is 0, the same as success.
int32_t Warn(CoSefEngine* engine, uint32_t code, const std::vector<std::string>& args = {}) {
  return engine ? engine->ReportError(kSevWarning, "oElementRef", 0, code, args) : 0;
}
}  // namespace

CTypeElement::CTypeElement(CoSefEngine* engine, CSefDocumentLink* owner, CElementBodyLink* body)
    : CTypeValRefHolder(engine, owner, ".ELMS", SegmentTextsOf(engine)), body_(body) {}

CTypeElement::CTypeElement(CoSefEngine* engine, CSefDocumentLink* owner, CElementBodyLink* body,
                           CoTextObjTable* texts)
    : CTypeValRefHolder(engine, owner, ".ELMS", texts), body_(body) {}

// Requirement and mark are each stored twice: the setters change only the working copy, while
// requirementRead_ and markRead_ keep the values given here.
void CTypeElement::Init(const std::string& elementId, const std::string& sequenceKey, const std::string& requirement,
                        const std::string& mark, int32_t repeat, int32_t groupRepeat, int32_t groupDepth,
                        const std::string& explicitOrdinal, int32_t ordinalNumber, int32_t minimum,
                        int32_t maximum) {
  elementId_ = elementId;
  sequenceKey_ = sequenceKey;
  requirement_ = requirementRead_ = requirement;
  mark_ = markRead_ = mark;
  repeat_ = repeat;
  groupRepeat_ = groupRepeat;
  groupDepth_ = groupDepth;
  explicitOrdinal_ = explicitOrdinal;
  ordinalNumber_ = ordinalNumber;
  minimum_ = minimum;
  maximum_ = maximum;
}

int32_t CTypeElement::SetSequence(const std::string& sequenceKey, const std::string& explicitOrdinal,
                                  int32_t ordinalNumber) {
  sequenceKey_ = sequenceKey;
  explicitOrdinal_ = explicitOrdinal;
  ordinalNumber_ = ordinalNumber;
  return 0;
}

// The body link, sub-element link, relation marks and any code use are not copied; this object
// keeps its own. The element pointer is shared, not owned, so ForgetElement has to reach the copy
// too when the element goes.
int32_t CTypeElement::CopyFrom(const CTypeElement& other) {
  explicitOrdinal_ = other.explicitOrdinal_;
  elementId_ = other.elementId_;
  sequenceKey_ = other.sequenceKey_;
  requirement_ = other.requirement_;
  mark_ = other.mark_;
  repeat_ = other.repeat_;
  groupRepeat_ = other.groupRepeat_;
  groupDepth_ = other.groupDepth_;
  ordinalNumber_ = other.ordinalNumber_;
  minimum_ = other.minimum_;
  maximum_ = other.maximum_;
  requirementRead_ = other.requirementRead_;
  markRead_ = other.markRead_;
  changed_ = other.changed_;
  element_ = other.element_;
  CopyPathParts(other);
  return 0;
}

// A null element removes the link but leaves the id, so the position can still be written and
// linked again later.
void CTypeElement::SetElement(CoElement* element) {
  element_ = element;
  if (element) elementId_ = element->GetElementId();
}

// Zero means no length of its own. Each bound falls back separately: an element of 2 to 30 with a
// maximum of 10 set here gives 2 to 10.
int32_t CTypeElement::GetMinimumLength() const {
  return minimum_ > 0 || !element_ ? minimum_ : element_->GetMinimumLength();
}

int32_t CTypeElement::GetMaximumLength() const {
  return maximum_ > 0 || !element_ ? maximum_ : element_->GetMaximumLength();
}

std::string CTypeElement::GetRequirement() const {
  if (!requirement_.empty()) return requirement_;
  if (!GetOwner()) return std::string();
  return GetEngine() && GetEngine()->IsEdifact() ? "C" : "O";
}

std::string CTypeElement::GetUserRequirement() const {
  const MarkWord* row = FindMark(mark_);
  return row ? row->word : kUsed;
}

std::string CTypeElement::GetName() const {
  const std::string own = GetTextOfKind(kKindNameOrTitle);
  if (!own.empty()) return own;
  return element_ ? element_->GetName() : std::string();
}

// Mark "!", id 66, ordinal 3, lengths 2 and 10, requirement M and repeat 1 give "!66@3;2:10,M,1";
// compact writing drops the lengths and gives "!66@3,M,1". A missing bound leaves its side of the
// colon empty, as in ";:10".
int32_t CTypeElement::FormatLine(std::string& out, int32_t compact) {
  out = mark_ + elementId_;
  if (!explicitOrdinal_.empty()) out += "@" + explicitOrdinal_;
  if (compact == 0 && (minimum_ > 0 || maximum_ >= 1))
    out += ";" + (minimum_ > 0 ? std::to_string(minimum_) : std::string()) + ":" +
           (maximum_ > 0 ? std::to_string(maximum_) : std::string());
  std::string requirement = requirement_;
  // Only the local copy is cleared, so the stored requirement outlives a compact save. "M" is
  // always written.
  if (compact != 0 && (requirement == "O" || requirement == "C" || requirement == "X")) requirement.clear();
  // The requirement field keeps its comma when a repeat follows, because the repeat is found by
  // position: id 66 with no requirement and repeat 3 gives "66,,3".
  if (requirement.empty() && repeat_ < 1) return 0;
  out += "," + requirement;
  if (repeat_ > 0) out += "," + std::to_string(repeat_);
  return 0;
}

void CTypeElement::MarkChanged() {
  changed_ = true;
  if (body_) body_->SetChanged();
}

// A requirement that begins with "M" is locked, including one set through this method. An unknown
// designator is stored all the same, and the warning's result is returned.
int32_t CTypeElement::SetRequirement(const std::string& designator) {
  if (IsMandatory()) return Warn(GetEngine(), kMsgMandatoryKept);
  int32_t result = 0;
  if (designator != "M" && designator != "C" && designator != "O" && designator != "X")
    result = Warn(GetEngine(), kMsgUnknownRequirement, {designator});
  requirement_ = designator;
  MarkChanged();
  return result;
}

int32_t CTypeElement::SetUserRequirementMark(const std::string& mark) {
  // An empty mark is the empty mark (used), never the word "USED".
  const std::string trimmed = TrimBlanksRight(mark);
  int32_t result = 0;
  // The warning does not stop the change: an unknown mark is stored and written by FormatLine.
  if (!trimmed.empty() && !FindMark(trimmed)) result = Warn(GetEngine(), kMsgUnknownMark, {trimmed});
  mark_ = trimmed;
  MarkChanged();
  return result;
}

int32_t CTypeElement::SetUserRequirement(const std::string& word) {
  if (word == kUsed) {
    mark_.clear();
    return 0;
  }
  for (const MarkWord& row : kMarks)
    if (word == row.word) {
      mark_ = row.mark;
      return 0;
    }
  // Unlike an unknown mark, an unknown word has nothing to be stored as, so the present mark
  // stays.
  return Warn(GetEngine(), kMsgUnknownWord, {word});
}

// A length equal to the element's own is stored as 0, which keeps it out of the line and lets it
// follow the element. With an element minimum of 2, setting 2 stores 0 and GetMinimumLength still
// returns 2.
void CTypeElement::SetMinimumLength(int32_t n) {
  minimum_ = element_ && n == element_->GetMinimumLength() ? 0 : n;
}

void CTypeElement::SetMaximumLength(int32_t n) {
  maximum_ = element_ && n == element_->GetMaximumLength() ? 0 : n;
}

int32_t CTypeElement::SetName(const std::string& text) {
  if (GetOwner() && text == GetOwner()->GetElementDescription(elementId_)) return 0;
  return SetTextOfKind(kKindNameOrTitle, text);
}

// The name at position 2 of body N1 has the key "N1~2,5". The key is built from the current
// ordinal, so a renumbered position looks for its texts under another key. The digits do not
// follow the order of the notes: level 3 is 7, after the name's 5. A kind outside the switch has
// no key.
std::string CTypeComponentElement::GetTextKey(int32_t kind) const {
  const char* digit = nullptr;
  switch (kind) {
    case kKindSemanticNote: digit = "1"; break;
    case kKindComment: digit = "2"; break;
    case kKindLevel1Note: digit = "3"; break;
    case kKindLevel2Note: digit = "4"; break;
    case kKindLevel3Note: digit = "7"; break;
    case kKindNameOrTitle: digit = "5"; break;
    default: return std::string();
  }
  return (body_ ? body_->GetBodyId() : std::string()) + "~" + std::to_string(ordinalNumber_) + "," + digit;
}

// The table is searched on each call and no list pointer is kept, so PrepareCodeUse can compare
// the result with the list its use was made for.
CoCode* CTypeComponentElement::FindCodeList() const {
  auto* codes = static_cast<CoCodeTable*>(GetEngine() ? GetEngine()->GetCodeTable() : nullptr);
  return codes && element_ ? codes->GetCode(element_->GetElementId()) : nullptr;
}

// Replaces any earlier use. When CreateCodeUse returns nullptr, as it does in this class, the
// result is 0 and there is still no use.
int32_t CTypeComponentElement::MakeCodeUse(CoCode& list) {
  codeUse_ = CreateCodeUse(list);
  return codeUse_ ? codeUse_->FindImplementation() : 0;
}

int32_t CTypeComponentElement::AttachElement(CoElement* element) {
  SetElement(element);
  CoCode* list = FindCodeList();
  return list ? MakeCodeUse(*list) : 0;
}

int32_t CTypeComponentElement::PrepareCodeUse() {
  // The use is kept only while its list is the very one now in the table; a removed or replaced
  // list leads to a new use below.
  if (codeUse_ && codeUse_->GetCodeList() && codeUse_->GetCodeList() == FindCodeList()) return 0;
  codeUse_.reset();
  CoCode* list = FindCodeList();
  if (!list && element_) {
    auto* codes = static_cast<CoCodeTable*>(GetEngine() ? GetEngine()->GetCodeTable() : nullptr);
    const int32_t result = codes ? codes->AddCode(element_->GetElementId(), &list) : 0;
    // Only negative results stop here; a positive one goes on with whatever list was returned.
    if (result < 0) return result;
  }
  return list ? MakeCodeUse(*list) : 0;
}

int32_t CTypeComponentElement::AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** value) {
  const int32_t result = PrepareCodeUse();
  // Success from PrepareCodeUse does not promise a use: without an element or an overriding
  // CreateCodeUse it returns 0 and codeUse_ stays empty. The other code edits test both for the
  // same reason.
  if (result < 0 || !codeUse_) return result;
  CoCodeValue* made = nullptr;
  const int32_t added = codeUse_->AddCodeToPart(n, code, &made);
  // The caller's pointer is written only when there is a value, so it should be set to nullptr
  // before the call.
  if (made && value) *value = made;
  return added;
}

int32_t CTypeComponentElement::AddCodesByRange(int32_t n, const std::string& from, const std::string& to) {
  const int32_t result = PrepareCodeUse();
  return result < 0 || !codeUse_ ? result : codeUse_->AddCodesByRange(n, from, to);
}

// An element without a code list gets one in the code table even for this call, since
// PrepareCodeUse runs first.
int32_t CTypeComponentElement::UseNoCodes() {
  const int32_t result = PrepareCodeUse();
  return result < 0 || !codeUse_ ? result : codeUse_->UseNoCodes();
}

int32_t CTypeComponentElement::UseAllCodes() {
  const int32_t result = PrepareCodeUse();
  return result < 0 || !codeUse_ ? result : codeUse_->UseAllCodes();
}

}  // namespace tolvex::editor
