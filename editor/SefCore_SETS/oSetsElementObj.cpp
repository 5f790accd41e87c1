/*
 * Represents an element or composite as one segment reference of a transaction set uses it:
 * lengths, requirement and user mark from the definition, overlaid by a mask entry.
 * InitFromDefinition must come first; it fills the working values and keeps a baseline copy, and
 * ApplyChanges later writes the differences from that baseline into a mask entry. A composite
 * builds its components in the same way from its own mask, and its PrepareForSave turns changed
 * components into a mask number, which has to happen before the composite's own ApplyChanges.
 * Texts, semantic references and code uses find their target by ordinals, from the set and
 * reference down to the component.
 */
#include "editor/SefCore_SETS/oSetsElementObj.h"


#include "editor/SefCore_COMS/oComposite.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_SETS/oSetsSegment.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {

constexpr uint32_t kMsgCompositeUnknown = 0x800030CEu;     // composite id
constexpr uint32_t kMsgNoComponent = 0x400030CFu;          // ordinal, composite id
constexpr uint32_t kMsgElementUnknown = 0x80002FA4u;       // element id
constexpr uint32_t kMsgUnknownWord = 0x80003128u;          // warning: the word
constexpr uint32_t kMsgComponentOrdinalLow = 0x40003104u;  // warning: text key
constexpr uint32_t kMsgComponentMissing = 0x40003105u;     // warning: text key, ordinal

// The user-requirement marks of an element in a set (not those of a
// reference nor of a body).
struct MarkWord {
  const char* mark;
  const char* word;
};
// Searched in both directions: mark to word when reading, word to mark when setting. The inherit
// mark has no row here, so both directions test for it before the search.
constexpr MarkWord kElementMarks[] = {
    {"+", "USED"},        {"@", "MUST USE"},        {"&", "DEPENDENT"},
    {"$", "RECOMMENDED"}, {"-", "NOT RECOMMENDED"}, {"#", "NOT USED"},
};
constexpr const char* kUsed = "USED";

// A kind without a row has no text key, and GetTextKey then gives an empty string. Codes have no
// name or title row, so their table is one shorter.
constexpr KindLetter kElementKinds[] = {
    {kKindLevel1Note, "0"}, {kKindLevel2Note, "1"}, {kKindNameOrTitle, "2"}, {kKindLevel3Note, "4"}};
constexpr KindLetter kCodeKinds[] = {{kKindLevel1Note, "0"}, {kKindLevel2Note, "1"}, {kKindLevel3Note, "4"}};

// Without an engine nothing can be reported, but an error still gives a failure result, while
// anything below kSevError gives 0.
int32_t Report(CoSefEngine* engine, int32_t severity, uint32_t code, const std::vector<std::string>& args) {
  if (engine) return engine->ReportError(severity, "oSetsElementObj", 0, code, args);
  return severity >= kSevError ? FailureOfCode(code) : 0;
}

CoTextObjTable* SetTexts(CoSefEngine* engine) {
  return engine ? static_cast<CoTextObjTable*>(engine->GetTextSetsTable()) : nullptr;
}

CoElement* ElementOf(CoSefEngine* engine, const std::string& id) {
  CTypeSection* elements = engine ? engine->GetElementTable() : nullptr;
  return elements ? static_cast<CoElement*>(elements->Lookup(id)) : nullptr;
}

bool Above0(const std::string& part) { return OrdinalOf(part) > 0; }

}  // namespace

// Pads 0 to 9 to two digits so that keys compared as strings stay in number order up to 99: "02"
// comes before "10", where a plain "2" would come after it. Every lookup in components_ has to
// build its key here.
std::string OrdinalKey(int32_t ordinal) {
  if (ordinal >= 0 && ordinal < 10) return std::string{'0', static_cast<char>('0' + ordinal)};
  return std::to_string(ordinal);
}

// ---- the common part ----

CoSetsElementObj::CoSetsElementObj(CoSefEngine* engine, CSefDocumentLink* owner, CoSetsSegment* reference,
                                   CoSetsComposite* composite, bool isComposite)
    : CTypeObjVarHolder(engine, owner, ".SETS", SetTexts(engine)),
      reference_(reference),
      composite_(composite),
      isComposite_(isComposite) {}

// Layers two sources: the definition gives the base and the mask entry overrides it field by
// field. Zero or an empty string in the entry means no override, so a definition of 1 to 35 with
// an entry maximum of 10 and minimum 0 gives 1 to 10. entry may be null, which leaves the
// definition's values and the inherit mark.
void CoSetsElementObj::InitFromDefinition(CTypeElement& definition, const CoMask* entry) {
  definition_ = &definition;
  elementId_ = definition.GetElementId();
  position_ = definition.GetOrdinalNumber();
  values_ = Values();
  values_.minimum = definition.GetMinimumLength();
  values_.maximum = definition.GetMaximumLength();
  values_.requirement = definition.GetRequirement();
  // The definition's own user requirement; its body marks are not those
  // of the table here, so the override says "as the definition".
  values_.mark = kInheritMark;
  repeatCount_ = definition.GetRepeatCount();
  if (reference_) {
    SetPathPart(kPathSetId, reference_->GetSetId());
    SetPathPart(kPathSegmentOrdinal, std::to_string(reference_->GetOrdinal()));
  }
  // For a component, the composite part is the composite's place in the segment and the element
  // part is the component's place in the composite. The composite must therefore have its position
  // before its components are initialised.
  if (composite_) SetPathPart(kPathComposite, std::to_string(composite_->GetPosition()));
  SetPathPart(kPathElementOrdinal, std::to_string(position_));
  if (entry) {
    if (entry->MinimumLength > 0) values_.minimum = entry->MinimumLength;
    if (entry->MaximumLength > 0) values_.maximum = entry->MaximumLength;
    if (!entry->Requirement.empty()) values_.requirement = entry->Requirement;
    if (!entry->UseRequirement.empty()) values_.mark = entry->UseRequirement;
    values_.compositeMask = entry->CompositeMask;
  }
  // The baseline for ApplyChanges. It is taken after the entry's overrides, so values that came
  // from the mask don't count as edits.
  linked_ = values_;
}

// Leaves linked_ alone, so copied values that differ from this object's baseline are written out
// by ApplyChanges like edits made by hand.
void CoSetsElementObj::CopyFrom(const CoSetsElementObj& other) {
  values_ = other.values_;
  repeatCount_ = other.repeatCount_;
}

// Joins set, reference ordinal, composite position if there is one, and own position. Component 2
// of the composite at 4, in reference 3 of set 850, has the name key "850~3~4~2,2"; a simple
// element at 2 has "850~3~2,2".
std::string CoSetsElementObj::GetTextKey(int32_t kind) const {
  const char* letter = LetterOf(kElementKinds, kind);
  if (!letter || !reference_) return std::string();
  std::string key = reference_->GetSetId() + "~" + std::to_string(reference_->GetOrdinal()) + "~";
  if (composite_) key += std::to_string(composite_->GetPosition()) + "~";
  return key + std::to_string(position_) + "," + letter;
}

std::string CoSetsElementObj::GetName() const { return definition_ ? definition_->GetName() : std::string(); }

std::string CoSetsElementObj::GetDataType() const { return definition_ ? definition_->GetDataType() : std::string(); }

// With no requirement given, the fallback follows the standard in use: "C" for EDIFACT, "O"
// otherwise.
std::string CoSetsElementObj::GetRequirement() const {
  if (!values_.requirement.empty()) return values_.requirement;
  return GetEngine() && GetEngine()->IsEdifact() ? "C" : "O";
}

// The inherit mark passes the question on to the definition. A mark without a row in the table,
// the empty one included, reads as USED.
std::string CoSetsElementObj::GetUserRequirement() const {
  if (values_.mark == kInheritMark) return definition_ ? definition_->GetUserRequirement() : std::string(kUsed);
  for (const MarkWord& row : kElementMarks)
    if (values_.mark == row.mark) return row.word;
  return kUsed;
}

// An unknown word leaves the mark as it was and gives the result of the warning.
int32_t CoSetsElementObj::SetUserRequirement(const std::string& word) {
  if (word == kInheritWord) {
    values_.mark = kInheritMark;
    return 0;
  }
  for (const MarkWord& row : kElementMarks)
    if (word == row.word) {
      values_.mark = row.mark;
      return 0;
    }
  return Report(GetEngine(), kSevWarning, kMsgUnknownWord, {word});
}

// Touches just the fields that differ from the baseline, so the rest of the entry stays as it was
// read. A changed value equal to the definition's is stored as "no override": with a definition
// maximum of 35 and a linked maximum of 10, setting 20 writes 20, but setting 35 writes 0. The
// inherit mark is likewise written as an empty string.
void CoSetsElementObj::ApplyChanges(CoMask& entry) const {
  if (!definition_) return;
  if (values_.minimum != linked_.minimum)
    entry.MinimumLength = values_.minimum != definition_->GetMinimumLength() ? values_.minimum : 0;
  if (values_.maximum != linked_.maximum)
    entry.MaximumLength = values_.maximum != definition_->GetMaximumLength() ? values_.maximum : 0;
  if (values_.requirement != linked_.requirement)
    entry.Requirement = values_.requirement != definition_->GetRequirement() ? values_.requirement : std::string();
  if (values_.mark != linked_.mark) entry.UseRequirement = values_.mark == kInheritMark ? std::string() : values_.mark;
  if (values_.compositeMask != linked_.compositeMask) entry.CompositeMask = values_.compositeMask;
}

// ---- simple elements and components ----

CoSetsSegElement::CoSetsSegElement(CoSefEngine* engine, CSefDocumentLink* owner, CoSetsSegment* reference,
                                   CoSetsComposite* composite)
    : CoSetsElementObj(engine, owner, reference, composite, false) {}

CoSetsSegElement::~CoSetsSegElement() = default;

// Needs position_ and elementId_ from InitFromDefinition, for the path parts and for finding the
// code list. An element without a code list is normal: it gets no code use and the result is 0.
int32_t CoSetsSegElement::CreateCodeUse() {
  codeUse_.reset();
  SetPathPart(kPathElementOrdinal, std::to_string(position_));
  SetPathPart(kPathElementId, elementId_);
  auto* codes = GetEngine() ? static_cast<CoCodeTable*>(GetEngine()->GetCodeTable()) : nullptr;
  CoCode* list = codes ? codes->GetCode(elementId_) : nullptr;
  if (!list) return 0;
  codeUse_ = std::make_unique<CoSetsElementCodeUse>(GetEngine(), GetOwner(), list, this);
  return codeUse_->FindImplementation();
}

// A code use that has lost its code list counts as none, so callers get a null pointer and must
// test for it.
CoSetsElementCodeUse* CoSetsSegElement::GetCodeUse() const {
  return codeUse_ && codeUse_->GetCodeList() ? codeUse_.get() : nullptr;
}

CoCodeImplement* CoSetsSegElement::GetCodeUseReference() const {
  return GetCodeUse() ? codeUse_->GetImplementation() : nullptr;
}

// Texts of single codes go to the code use, the others to this element's own texts. The result
// says whether the record found a place.
bool CoSetsSegElement::AttachText(CoTextObj* record) {
  if (record->GetRecordKind() == TextRecordKind::kCodeInElement) return TakeCodeText(GetCodeUse(), *this, record);
  bool attached = false;
  AttachTextRecord(record, attached);
  return attached;
}

// A name text stored for this element in the set takes precedence over the definition's name.
std::string CoSetsSegElement::GetName() const {
  const std::string own = GetTextOfKind(kKindNameOrTitle);
  return own.empty() ? CoSetsElementObj::GetName() : own;
}

// A name equal to the owner's description of the element isn't stored as a text of its own.
int32_t CoSetsSegElement::SetName(const std::string& text) {
  if (GetOwner() && text == GetOwner()->GetElementDescription(elementId_)) return 0;
  return SetTextOfKind(kKindNameOrTitle, text);
}

// ---- composites ----

CoSetsComposite::CoSetsComposite(CoSefEngine* engine, CSefDocumentLink* owner, CoSetsSegment* reference)
    : CoSetsElementObj(engine, owner, reference, nullptr, true) {}

CoSetsComposite::~CoSetsComposite() = default;

// Needs InitFromDefinition first, since the composite id and mask number come from it. A component
// that can't be resolved is reported and skipped, and the loop goes on with the next one.
int32_t CoSetsComposite::BuildComponents() {
  components_.clear();
  auto* composites = GetEngine() ? static_cast<CoCompositeTable*>(GetEngine()->GetCompositeTable()) : nullptr;
  CoComposite* composite = composites ? composites->FindComposite(elementId_) : nullptr;
  if (!composite) return Report(GetEngine(), kSevError, kMsgCompositeUnknown, {elementId_});
  CoMasks* mask = nullptr;
  // Mask number 0 means no mask. A number that finds no mask is cleared in both the values and the
  // baseline; clearing one alone would look like an edit to ApplyChanges.
  if (values_.compositeMask > 0) {
    mask = composite->GetMaskByNum(values_.compositeMask);
    if (mask)
      mask->AddUse();
    else
      values_.compositeMask = linked_.compositeMask = 0;
  }
  int32_t result = 0;
  for (int32_t i = 1; i <= composite->GetElementCount(); ++i) {
    CTypeElement* component = composite->GetComponentAt(i);
    if (!component) {
      result = Report(GetEngine(), kSevError, kMsgNoComponent, {std::to_string(i), elementId_});
      continue;
    }
    if (!ElementOf(GetEngine(), component->GetElementId())) {
      result = Report(GetEngine(), kSevError, kMsgElementUnknown, {component->GetElementId()});
      continue;
    }
    // InitFromDefinition has to run before CreateCodeUse, which reads the position and element id
    // it sets.
    auto made = std::make_unique<CoSetsSegElement>(GetEngine(), GetOwner(), reference_, this);
    made->InitFromDefinition(*component, mask ? mask->GetEntry(i) : nullptr);
    made->CreateCodeUse();
    // The key is the definition's ordinal number, not the loop index i; lookups by path and by
    // text record go by that ordinal too.
    components_.emplace(OrdinalKey(made->GetPosition()), std::move(made));
    result = 0;
  }
  return result;
}

CoSetsSegElement* CoSetsComposite::GetElementByOrdinal(int32_t ordinal) const {
  auto it = components_.find(OrdinalKey(ordinal));
  return it == components_.end() ? nullptr : it->second.get();
}

// An edit to a component counts as a change of the composite, because it can end in a new mask
// number for the composite.
bool CoSetsComposite::HasChanges() const {
  if (IsChanged()) return true;
  for (const auto& [key, component] : components_)
    if (component->IsChanged()) return true;
  return false;
}

void CoSetsComposite::MarkSaved() {
  CoSetsElementObj::MarkSaved();
  for (auto& [key, component] : components_) component->MarkSaved();
}

// Components are paired by ordinal key; one without a partner in the other composite keeps its
// values. A simple element as source gives just the common part.
void CoSetsComposite::CopyFrom(const CoSetsElementObj& other) {
  CoSetsElementObj::CopyFrom(other);
  if (!other.IsComposite()) return;
  const auto& others = static_cast<const CoSetsComposite&>(other).components_;
  for (auto& [key, component] : components_) {
    auto it = others.find(key);
    if (it != others.end()) component->CopyFrom(*it->second);
  }
}

// Gathers the component edits into one mask and stores its number in values_. The composite's own
// baseline isn't moved here, so a new number shows up as a difference and the composite's
// ApplyChanges puts it into the entry. When no component has changed, the mask number stays as it
// is.
int32_t CoSetsComposite::PrepareForSave() {
  auto* composites = GetEngine() ? static_cast<CoCompositeTable*>(GetEngine()->GetCompositeTable()) : nullptr;
  CoComposite* composite = composites ? composites->FindComposite(elementId_) : nullptr;
  if (!composite || composite->GetElementCount() == 0) return 0;
  bool changed = false;
  for (const auto& [key, component] : components_) changed = changed || component->IsChanged();
  if (!changed) return 0;
  // The mask as it is, with the changed values put in: what did not change
  // stays as the file had it.
  CoMasks fresh(GetEngine(), GetOwner(), composite);
  fresh.SetSegmentId(elementId_);
  fresh.SetMaskNumber(values_.compositeMask);
  const CoMasks* current = values_.compositeMask > 0 ? composite->GetMaskByNum(values_.compositeMask) : nullptr;
  // A mask can hold more entries than the composite has components. Counting to the larger keeps
  // them: with 3 components and 5 entries, entries 4 and 5 are copied over unchanged.
  const int32_t count = std::max(composite->GetElementCount(), current ? current->GetCount() : 0);
  for (int32_t i = 1; i <= count; ++i) {
    CoMask* entry = fresh.AddMask2(i, std::string());
    if (const CoMask* was = current ? current->GetEntry(i) : nullptr) entry->CopyFrom(*was);
    const CTypeElement* definition = composite->GetComponentAt(i);
    CoSetsSegElement* component = definition ? GetElementByOrdinal(definition->GetOrdinalNumber()) : nullptr;
    // The component was found by ordinal, while i is a place in the composite. Comparing
    // definitions makes sure its edits go into the entry of the definition it was built from, even
    // if two places share an ordinal.
    if (component && component->GetDefinition() == definition) component->ApplyChanges(*entry);
  }
  int32_t number = 0;
  const int32_t result = composite->ShareMask(fresh, number);
  // On failure the old mask number stays in place.
  if (result >= 0) values_.compositeMask = number;
  for (auto& [key, component] : components_) component->MarkSaved();
  return result;
}

// An element record belongs to the composite itself. Any other record needs a sub-element position
// to choose the component: an empty one is passed over with 0, while a position not above 0 or
// without a component gives a warning.
int32_t CoSetsComposite::AttachText(CoTextObj* record) {
  if (record->GetRecordKind() == TextRecordKind::kElement) {
    bool attached = false;
    return AttachTextRecord(record, attached);
  }
  const std::string& sub = record->GetSubElementPosition();
  if (sub.empty()) return 0;
  const int32_t ordinal = OrdinalOf(sub);
  if (ordinal <= 0) return Report(GetEngine(), kSevWarning, kMsgComponentOrdinalLow, {record->GetKey()});
  CoSetsSegElement* component = GetElementByOrdinal(ordinal);
  if (!component) return Report(GetEngine(), kSevWarning, kMsgComponentMissing, {record->GetKey(), sub});
  component->AttachText(record);
  return 0;
}

// A path whose element ordinal is missing or not above 0 means the composite itself. An ordinal
// with no matching component is passed over without a report.
int32_t CoSetsComposite::AttachSemanticReference(CoSemRef& reference) {
  if (!Above0(reference.GetPathPart(kPathElementOrdinal))) return SetSemRef(&reference);
  CoSetsSegElement* component = GetElementByOrdinal(OrdinalOf(reference.GetPathPart(kPathElementOrdinal)));
  return component ? component->SetSemRef(&reference) : 0;
}

// Null covers two cases: the path names no component, or names one this composite doesn't have.
CoSetsSegElement* CoSetsComposite::ComponentOfPath(const CTypeParser& object) const {
  const int32_t ordinal = OrdinalOf(object.GetPathPart(kPathElementOrdinal));
  return ordinal > 0 ? GetElementByOrdinal(ordinal) : nullptr;
}

int32_t CoSetsComposite::SetName(const std::string& text) {
  if (GetOwner() && text == GetOwner()->GetElementDescription(elementId_)) return 0;
  return SetTextOfKind(kKindNameOrTitle, text);
}

// ---- code use ----

bool CoSetsElementCodeUse::MatchesLocation(const std::string& set, const std::string& segment,
                                           const std::string& element, const std::string& component) const {
  // The segment argument is compared with the reference's ordinal, not with a segment id. A code
  // use whose element has no reference matches no location.
  const CoSetsSegment* reference = element_->GetReference();
  if (!reference || set != reference->GetSetId() || OrdinalOf(segment) != reference->GetOrdinal()) return false;
  // Inside a composite, the element argument is the composite's position and the component
  // argument is the element's own position.
  if (const CoSetsComposite* composite = element_->GetComposite())
    return OrdinalOf(element) == composite->GetPosition() && OrdinalOf(component) == element_->GetPosition();
  // A simple element insists on an empty component, so a location inside a composite at the same
  // position isn't taken for it.
  return OrdinalOf(element) == element_->GetPosition() && component.empty();
}

// Writes the four parts in the form MatchesLocation compares: component 2 of the composite at 4,
// in reference 3 of set 850, gives "850", "3", "4", "2". For a simple element the component is
// cleared, because the caller's string may still hold an earlier value.
void CoSetsElementCodeUse::GetLocation(std::string& set, std::string& segment, std::string& element,
                                       std::string& component) const {
  const CoSetsSegment* reference = element_->GetReference();
  set = reference ? reference->GetSetId() : std::string();
  segment = reference ? std::to_string(reference->GetOrdinal()) : std::string();
  if (const CoSetsComposite* composite = element_->GetComposite()) {
    element = std::to_string(composite->GetPosition());
    component = std::to_string(element_->GetPosition());
  } else {
    element = std::to_string(element_->GetPosition());
    component.clear();
  }
}

// Each value is given this code use, through which its GetTextKey reaches the element, the
// reference and the set.
std::unique_ptr<CoCodeValue> CoSetsElementCodeUse::CreateValue(const std::string& code) {
  return std::make_unique<CoSetsElementCodeValue>(GetEngine(), GetOwner(), code, this);
}

// Extends the element's key with the code, partition number and reference number. Code AB of
// element 2 in reference 3 of set 850, with partition 0 and reference number 1, has the level 1
// note key "850~3~2~AB~0~1,0". Without a use, a reference or a letter for the kind, the key is
// empty.
std::string CoSetsElementCodeValue::GetTextKey(int32_t kind) const {
  const char* letter = LetterOf(kCodeKinds, kind);
  const CoSetsSegElement* element = use_ ? use_->GetElement() : nullptr;
  const CoSetsSegment* reference = element ? element->GetReference() : nullptr;
  if (!letter || !reference) return std::string();
  std::string key = reference->GetSetId() + "~" + std::to_string(reference->GetOrdinal()) + "~";
  if (const CoSetsComposite* composite = element->GetComposite()) key += std::to_string(composite->GetPosition()) + "~";
  return key + std::to_string(element->GetPosition()) + "~" + GetValue() + "~" + std::to_string(GetPartitionNumber()) +
         "~" + std::to_string(GetReferenceNumber()) + "," + letter;
}

}  // namespace tolvex::editor
