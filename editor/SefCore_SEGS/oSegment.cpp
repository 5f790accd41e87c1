/*
 * Turns segment definitions into linked components and routes text notes and value references to
 * them. The table parses a line into a segment, whose positions become plain elements or composite
 * references depending on whether the composite table knows the id. Matching then ties each
 * position to its dictionary element, and a composite reference builds its own copies of the
 * composite's components. Notes and value references are routed by segment id and then by
 * ordinals, so matching has to run first: sub-elements don't exist before it.
 */
#include "editor/SefCore_SEGS/oSegment.h"

#include <typeinfo>

#include "editor/SefCore_COMS/oComposite.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Global/SetPlaces.h"
#include "editor/SefCore_VALREF/oValRef.h"

namespace tolvex::editor {

namespace {
// A segment's positions are element positions or composite references; the
// class is final, so its type alone tells (no walk of the class tree).
CoSegComposite* AsComposite(CTypeElement* component) {
  // The null test must come first, since typeid of a dereferenced null pointer throws. It also
  // lets callers pass the result of a failed lookup straight in.
  return component && typeid(*component) == typeid(CoSegComposite) ? static_cast<CoSegComposite*>(component) : nullptr;
}

constexpr uint32_t kMsgElementNotInTable = 0x400030A2u;  // element id, segment id
constexpr uint32_t kMsgElementUnknown = 0x80002FA4u;     // element id
constexpr uint32_t kMsgTextNotTaken = 0x800030D2u;       // text key
constexpr uint32_t kMsgSegmentExists = 0x80003124u;      // segment id
constexpr int32_t kAtMatchElements = 166;
constexpr int32_t kAtBuildSubElements = 119;
constexpr int32_t kAtTextNotTaken = 213;
constexpr int32_t kAtSegmentExists = 335;

CoTextObjTable* SegmentTexts(CoSefEngine* engine) {
  return engine ? static_cast<CoTextObjTable*>(engine->GetTextSegsTable()) : nullptr;
}

CoCompositeTable* CompositesOf(CoSefEngine* engine) {
  return engine ? static_cast<CoCompositeTable*>(engine->GetCompositeTable()) : nullptr;
}

// Null stands alike for no engine, no element table and an unknown id; callers handle the three
// the same way.
CoElement* ElementOf(CoSefEngine* engine, const std::string& id) {
  CTypeSection* elements = engine ? engine->GetElementTable() : nullptr;
  return elements ? static_cast<CoElement*>(elements->Lookup(id)) : nullptr;
}

// With an engine, its answer is the result. Without one, an error still yields a failure value
// made from the code, while a warning yields 0.
int32_t Report(CoSefEngine* engine, int32_t severity, const char* source, int32_t line, uint32_t code,
               const std::vector<std::string>& args) {
  if (engine) return engine->ReportError(severity, source, line, code, args);
  return severity >= kSevError ? FailureOfCode(code) : 0;
}

// The digit after the comma of a text key depends on what the note belongs to. A level 1 note is
// "2" on a segment, "3" on a composite reference and "0" on a code value, so these tables can't be
// swapped.
constexpr KindLetter kSegmentKinds[] = {{kKindNameOrTitle, "0"},
                                        {kKindPurpose, "1"},
                                        {kKindLevel1Note, "2"},
                                        {kKindLevel2Note, "3"},
                                        {kKindLevel3Note, "4"}};
constexpr KindLetter kCompositeReferenceKinds[] = {
    {kKindLevel1Note, "3"}, {kKindLevel2Note, "4"}, {kKindNameOrTitle, "5"}, {kKindLevel3Note, "7"}};
constexpr KindLetter kCodeNoteKinds[] = {{kKindLevel1Note, "0"}, {kKindLevel2Note, "1"}, {kKindLevel3Note, "4"}};

}  // namespace

// ---- element positions ----

CoSegElement::CoSegElement(CoSefEngine* engine, CSefDocumentLink* owner, CoSegment* segment)
    : CTypeComponentElement(engine, owner, segment, SegmentTexts(engine)), segment_(segment) {}

// Only the part of the base key from the comma on is kept; the part before it is rebuilt with both
// ordinals. Component 1 of the composite at position 2 in N1 turns a base ending in ",5" into
// "N1~2~1,5". A non-empty base key must contain a comma, or substr throws.
std::string CoSegElement::GetTextKey(int32_t kind) const {
  std::string key = CTypeComponentElement::GetTextKey(kind);
  if (!parent_ || key.empty() || !segment_) return key;
  return segment_->GetId() + "~" + std::to_string(parent_->GetOrdinalNumber()) + "~" + std::to_string(ordinalNumber_) +
         key.substr(key.find(','));
}

// The use is bound to this position, from which it later takes segment id and ordinals for
// locations and note keys.
std::unique_ptr<CoCodeUse> CoSegElement::CreateCodeUse(CoCode& list) {
  return std::make_unique<CoSegElementCodeUse>(GetEngine(), GetOwner(), &list, this);
}

// The flag selects which position field of the record is compared and which record kind counts as
// this position's own. Ordinal 0 in the record fits every position. The flag taken is only ever
// raised here, so a caller can offer one record to many positions and learn whether at least one
// took it.
int32_t CoSegElement::AttachText(CoTextObj* record, bool subElement, bool& taken) {
  const int32_t ordinal = OrdinalOf(subElement ? record->GetSubElementPosition() : record->GetPosition());
  if (ordinal != 0 && ordinal != OrdinalOf(sequenceKey_)) return 0;
  const TextRecordKind own = subElement ? TextRecordKind::kSubElement : TextRecordKind::kElement;
  if (record->GetRecordKind() == own) {
    bool attached = false;
    AttachTextRecord(record, attached);
    taken = taken || attached;
    return 0;
  }
  // A note on a code value goes to this position's code list; other record kinds are passed over
  // without an error.
  if (record->GetRecordKind() == TextRecordKind::kCodeInElement && TakeCodeText(*this, record)) taken = true;
  return 0;
}

// ---- composite positions ----

CoSegComposite::CoSegComposite(CoSefEngine* engine, CSefDocumentLink* owner, CoSegment* segment)
    : CTypeElement(engine, owner, segment, SegmentTexts(engine)), segment_(segment) {}

// A level 1 note of the composite at position 2 in N1 gets "N1~2,3". Kinds that the table lacks,
// such as the purpose, give an empty key.
std::string CoSegComposite::GetTextKey(int32_t kind) const {
  const char* letter = LetterOf(kCompositeReferenceKinds, kind);
  // With the ordinal: two composites of a segment, and the segment's own
  // notes, keep texts apart.
  return letter && segment_ ? segment_->GetId() + "~" + std::to_string(ordinalNumber_) + "," + letter : std::string();
}

int32_t CoSegComposite::BuildSubElements() {
  // Starting empty makes the call repeatable, but it destroys the earlier sub-elements, so
  // pointers to them must not be kept across a rebuild. An unknown composite id leaves the map
  // empty and still returns 0.
  subElements_.clear();
  CoCompositeTable* composites = CompositesOf(GetEngine());
  CoComposite* composite = composites ? composites->FindComposite(elementId_) : nullptr;
  if (!composite) return 0;
  int32_t result = 0;
  for (int32_t i = 1; i <= composite->GetElementCount(); ++i) {
    CTypeElement* component = composite->GetComponentAt(i);
    CoElement* element = ElementOf(GetEngine(), component->GetElementId());
    if (!element) {
      // A missing element doesn't stop the build; the result is that of the last such report.
      result = Report(GetEngine(), kSevError, "oSegComposite", kAtBuildSubElements, kMsgElementUnknown,
                      {component->GetElementId()});
      continue;
    }
    auto sub = std::make_unique<CoSegElement>(GetEngine(), GetOwner(), segment_);
    sub->SetParentComposite(this);
    sub->CopyFrom(*component);
    // Segment and composite parts are copied from this reference, so LinkComponent has to set them
    // before it calls this method.
    sub->SetPathPart(kPathSegmentId, GetPathPart(kPathSegmentId));
    sub->SetPathPart(kPathComposite, GetPathPart(kPathComposite));
    sub->SetPathPart(kPathElementOrdinal, std::to_string(sub->GetOrdinalNumber()));
    sub->AttachElement(element);
    // The key is the component's position, not a running count: if the second of three components
    // has no element, the keys are 1 and 3.
    subElements_.emplace(i, std::move(sub));
  }
  return result;
}

// Sub-elements hold element links of their own, so clearing the composite's link alone would leave
// theirs pointing at the element being dropped.
void CoSegComposite::ForgetElement(const CTypeParser* element) {
  CTypeElement::ForgetElement(element);
  for (auto& [n, sub] : subElements_) sub->ForgetElement(element);
}

CoSegElement* CoSegComposite::GetComponentByOrdinal(int32_t ordinal) const {
  auto it = subElements_.find(ordinal);
  return it == subElements_.end() ? nullptr : it->second.get();
}

// The out pointer must be valid; it is set to nullptr along with the result -1 when the position
// has no sub-element.
int32_t CoSegComposite::GetComponentByOrdinal(int32_t ordinal, CoSegElement** element) const {
  *element = GetComponentByOrdinal(ordinal);
  return *element ? 0 : -1;
}

// A record of the element kind describes the composite position itself and stays here; other kinds
// go down to the sub-elements. Position 2 with sub-position 1 thus reaches only sub-element 1 of
// the composite at ordinal 2, and sub-position 0 reaches all of them.
int32_t CoSegComposite::AttachText(CoTextObj* record, bool& taken) {
  const int32_t ordinal = OrdinalOf(record->GetPosition());
  if (ordinal != 0 && ordinal != ordinalNumber_) return 0;
  if (record->GetRecordKind() == TextRecordKind::kElement) {
    bool attached = false;
    AttachTextRecord(record, attached);
    taken = taken || attached;
    return 0;
  }
  const int32_t sub = OrdinalOf(record->GetSubElementPosition());
  for (auto& [n, element] : subElements_)
    if (sub == 0 || sub == n) element->AttachText(record, true, taken);
  return 0;
}

// ---- code use of a position ----

bool CoSegElementCodeUse::MatchesLocation(const std::string&, const std::string& segment, const std::string& element,
                                          const std::string& component) const {
  // The set name is ignored, because a segment definition isn't tied to a set. Ordinals are
  // compared as decimal text, so "02" doesn't match position 2. For a plain element the component
  // argument isn't looked at.
  const CoSegment* owner = element_->GetSegment();
  if (!owner || segment != owner->GetId()) return false;
  if (const CoSegComposite* parent = element_->GetParentComposite())
    return element == std::to_string(parent->GetOrdinalNumber()) &&
           component == std::to_string(element_->GetOrdinalNumber());
  return element == std::to_string(element_->GetOrdinalNumber());
}

// Gives the strings that MatchesLocation accepts for the same position. The set is always emptied,
// and the component is empty for a plain element.
void CoSegElementCodeUse::GetLocation(std::string& set, std::string& segment, std::string& element,
                                      std::string& component) const {
  set.clear();
  segment = element_->GetSegment() ? element_->GetSegment()->GetId() : std::string();
  if (const CoSegComposite* parent = element_->GetParentComposite()) {
    element = std::to_string(parent->GetOrdinalNumber());
    component = std::to_string(element_->GetOrdinalNumber());
  } else {
    element = std::to_string(element_->GetOrdinalNumber());
    component.clear();
  }
}

std::unique_ptr<CoCodeValue> CoSegElementCodeUse::CreateValue(const std::string& code) {
  return std::make_unique<CoSegElementCodeValue>(GetEngine(), GetOwner(), code, this);
}

// Builds the key from sequence keys, not from ordinals as the position notes do. Value ST at
// sequence key 3 of N1, with partition and reference number 0, has the level 1 note key
// "N1~3~ST~0~0,0"; inside a composite, the composite's sequence key comes before the 3.
std::string CoSegElementCodeValue::GetTextKey(int32_t kind) const {
  const char* letter = LetterOf(kCodeNoteKinds, kind);
  const CoSegElement* element = use_ ? use_->GetElement() : nullptr;
  if (!letter || !element || !element->GetSegment()) return std::string();
  std::string key = element->GetSegment()->GetId() + "~";
  if (const CoSegComposite* parent = element->GetParentComposite()) key += parent->GetSequenceKey() + "~";
  return key + element->GetSequenceKey() + "~" + GetValue() + "~" + std::to_string(GetPartitionNumber()) + "~" +
         std::to_string(GetReferenceNumber()) + "," + letter;
}

// ---- the segment ----

CoSegment::CoSegment(CoSefEngine* engine, CSefDocumentLink* owner)
    : CComposite(engine, owner, ".SEGS", SegmentTexts(engine)) {}

// The key holds no position, so it can't clash with the keys of components: the name of N1 is
// "N1,0".
std::string CoSegment::GetTextKey(int32_t kind) const {
  const char* letter = LetterOf(kSegmentKinds, kind);
  return letter ? id_ + "," + letter : std::string();
}

std::string CoSegment::DictionaryName() const {
  return GetOwner() ? GetOwner()->GetSegmentDescription(id_) : std::string();
}

// References start out as plain elements; NewExpandedComponent later picks the class by id.
std::unique_ptr<CTypeElement> CoSegment::NewElementRef() {
  return std::make_unique<CoSegElement>(GetEngine(), GetOwner(), this);
}

// The class is decided by the composite table as it stands now, so the composites must be loaded
// before. An id not found there becomes a plain element, and MatchElements won't link that one to
// a composite element.
std::unique_ptr<CTypeElement> CoSegment::NewExpandedComponent(const CTypeElement& reference) {
  CoCompositeTable* composites = CompositesOf(GetEngine());
  std::unique_ptr<CTypeElement> component;
  if (composites && composites->FindComposite(reference.GetElementId()))
    component = std::make_unique<CoSegComposite>(GetEngine(), GetOwner(), this);
  else
    component = std::make_unique<CoSegElement>(GetEngine(), GetOwner(), this);
  component->CopyFrom(reference);
  return component;
}

// The class follows the source object, not the composite table. A copied composite reference
// starts without sub-elements and gets them when LinkComponent runs.
std::unique_ptr<CTypeElement> CoSegment::NewComponentCopy(const CTypeElement& reference) {
  std::unique_ptr<CTypeElement> component;
  if (dynamic_cast<const CoSegElement*>(&reference))
    component = std::make_unique<CoSegElement>(GetEngine(), GetOwner(), this);
  else
    component = std::make_unique<CoSegComposite>(GetEngine(), GetOwner(), this);
  component->CopyFrom(reference);
  return component;
}

// Here the element itself tells the class, and the new component is linked at once instead of
// waiting for MatchElements.
std::unique_ptr<CTypeElement> CoSegment::NewComponentFromElement(CoElement& element, const std::string& sequenceKey,
                                                                 const std::string& explicitOrdinal, int32_t ordinal) {
  std::unique_ptr<CTypeElement> component;
  if (element.IsCompositeElement())
    component = std::make_unique<CoSegComposite>(GetEngine(), GetOwner(), this);
  else
    component = std::make_unique<CoSegElement>(GetEngine(), GetOwner(), this);
  // Init must precede LinkComponent, which reads the ordinal for the path and the element id to
  // find the composite.
  component->Init(element.GetElementId(), sequenceKey, std::string(), std::string(), 0, 0, 0, explicitOrdinal, ordinal,
                  -1, -1);
  LinkComponent(*component, element);
  return component;
}

// Used both for matching the whole segment and for a single new component. The path parts are set
// before BuildSubElements, which copies them into each sub-element.
void CoSegment::LinkComponent(CTypeElement& component, CoElement& element) {
  component.SetPathPart(kPathSegmentId, id_);
  if (auto* composite = AsComposite(&component)) {
    composite->SetElement(&element);
    composite->SetPathPart(kPathComposite, std::to_string(composite->GetOrdinalNumber()));
    composite->BuildSubElements();
    return;
  }
  component.SetPathPart(kPathElementOrdinal, std::to_string(component.GetOrdinalNumber()));
  // The cast relies on a segment holding just two component classes: whatever isn't a composite
  // reference is a CoSegElement.
  static_cast<CoSegElement&>(component).AttachElement(&element);
}

int32_t CoSegment::MatchElements() {
  int32_t result = 0;
  for (const auto& component : components_) {
    CoElement* element = ElementOf(GetEngine(), component->GetElementId());
    if (!element) {
      // The position stays in the segment unlinked and the loop goes on, so one pass reports every
      // missing id. The result is that of the last report.
      result = Report(GetEngine(), kSevError, "oSegment", kAtMatchElements, kMsgElementNotInTable,
                      {component->GetElementId(), id_});
      continue;
    }
    // A composite's twin names a composite reference, a plain element an
    // element position (which is what the expand pass made of them).
    if (element->IsCompositeElement() != (AsComposite(component.get()) != nullptr)) continue;
    LinkComponent(*component, *element);
  }
  return result;
}

// The references keep their place and id in the segment; only the sub-elements and the element
// link go. The loop doesn't stop at the first hit, since a segment can use the same composite more
// than once.
void CoSegment::ForgetComposite(const std::string& compositeId) {
  for (const auto& component : components_)
    if (auto* composite = AsComposite(component.get()))
      if (composite->GetElementId() == compositeId) {
        composite->ClearSubElements();
        composite->SetElement(nullptr);
      }
}

int32_t CoSegment::AttachTextToComponent(CoTextObj* record, CTypeElement& component, bool& taken) {
  if (auto* composite = AsComposite(&component)) return composite->AttachText(record, taken);
  return static_cast<CoSegElement&>(component).AttachText(record, false, taken);
}

int32_t CoSegment::AttachText(CoTextObj* record, bool& taken) {
  // The flag is cleared here, once per record, because the component methods below only raise it.
  // The return value is 0 on all paths, so the flag alone carries the outcome.
  taken = false;
  if (!record || record->GetObjectId() != id_) return 0;
  if (record->GetRecordKind() == TextRecordKind::kSegment) {
    bool attached = false;
    AttachTextRecord(record, attached);
    taken = attached;
    return 0;
  }
  const int32_t ordinal = OrdinalOf(record->GetPosition());
  // A record without a position is offered to every component and counts as taken even if none
  // accepts it, so MatchText raises no warning for it.
  if (ordinal == 0) {
    for (const auto& component : components_) AttachTextToComponent(record, *component, taken);
    taken = true;
    return 0;
  }
  CTypeElement* component = GetComponentAt(ordinal);
  // An ordinal beyond the segment's positions leaves the flag false, which MatchText turns into a
  // warning.
  return component ? AttachTextToComponent(record, *component, taken) : 0;
}

// A composite part below 1 means that the element part names a position of the segment itself;
// otherwise it names a component inside that composite. Composite 2 with element 1 reaches the
// first sub-element at position 2. A path that leads nowhere is ignored and gives 0.
int32_t CoSegment::AttachValueRef(CoValRefs& references) {
  const int32_t composite = OrdinalOf(references.GetPathPart(kPathComposite));
  const int32_t element = OrdinalOf(references.GetPathPart(kPathElementOrdinal));
  if (composite < 1) {
    if (CTypeElement* component = element > 0 ? GetComponentAt(element) : nullptr) component->SetValRefs(&references);
    return 0;
  }
  auto* reference = AsComposite(GetComponentAt(composite));
  if (CoSegElement* sub = reference ? reference->GetComponentByOrdinal(element) : nullptr) sub->SetValRefs(&references);
  return 0;
}

int32_t CoSegment::GetElementByOrdinal(const std::string& ordinal, CoSegElement** element,
                                       CoSegComposite** composite) const {
  *element = nullptr;
  *composite = nullptr;
  // Both outs are already null here, so the caller never sees stale pointers after -1.
  CTypeElement* component = GetComponent(ordinal);
  if (!component) return -1;
  if (auto* reference = AsComposite(component))
    *composite = reference;
  else
    *element = static_cast<CoSegElement*>(component);
  return 0;
}

bool CoSegment::IsCompositeElement(const std::string& ordinal) const {
  // An empty position also gives false, so false doesn't prove that a plain element is there.
  return AsComposite(GetComponent(ordinal)) != nullptr;
}

// ---- the table ----

int32_t CoSegmentTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  return AddParsedRecord(std::make_unique<CoSegment>(GetEngine(), GetOwner()), line, lineNumber, nullptr, nullptr,
                         "oSegmentTable", made);
}

int32_t CoSegmentTable::MatchText(CoTextObj& record) {
  CoSegment* segment = FindSegment(record.GetObjectId());
  // A text for an undefined segment is passed over without a warning; only a segment that exists
  // but takes nothing leads to one.
  if (!segment) return 0;
  bool taken = false;
  segment->AttachText(&record, taken);
  if (!taken)
    return Report(GetEngine(), kSevWarning, "oSegmentTable", kAtTextNotTaken, kMsgTextNotTaken, {record.GetKey()});
  // The kind is resolved only after the record has found its place.
  return record.ResolveKind();
}

int32_t CoSegmentTable::MatchTexts() {
  CoTextObjTable* texts = SegmentTexts(GetEngine());
  // Items count from 1. The single results are dropped, so one text that isn't taken doesn't stop
  // the rest.
  for (int32_t n = 1; texts && n <= texts->GetCount(); ++n) MatchText(*static_cast<CoTextObj*>(texts->GetItem(n)));
  return 0;
}

// The result is 0 even for an unknown id; callers must test the pointer.
int32_t CoSegmentTable::GetSegment(const std::string& id, CoSegment** segment) const {
  *segment = FindSegment(id);
  return 0;
}

int32_t CoSegmentTable::AttachValueRef(CoValRefs& references) {
  CoSegment* segment = FindSegment(references.GetPathPart(kPathSegmentId));
  return segment ? segment->AttachValueRef(references) : 0;
}

int32_t CoSegmentTable::AddSegment(const std::string& id, CoSegment** segment) {
  if (segment) *segment = nullptr;
  if (Contains(id)) return Report(GetEngine(), kSevWarning, "oSegmentTable", kAtSegmentExists, kMsgSegmentExists, {id});
  // Add takes over the object, hence the raw pointer. It must not be touched afterwards unless
  // added is true.
  auto* fresh = new CoSegment(GetEngine(), GetOwner());
  fresh->InitNew(GetOwner(), id);
  bool added = false;
  const int32_t result = Add(fresh, added);  // a taken key deletes fresh
  if (result >= 0 && added) {
    // The section is registered only once a segment is really in it, so a refused id leaves the
    // document as it was.
    if (GetOwner()) GetOwner()->RegisterSection(this);
    if (segment) *segment = fresh;
  }
  return result;
}

int32_t CoSegmentTable::RemoveSegment(const std::string& id) {
  // An unknown id returns 0 before the transaction sets are touched.
  if (!Contains(id)) return 0;
  // Set references to it must not keep the segment that goes now.
  if (auto* sets = GetEngine() ? dynamic_cast<CSetPlaces*>(GetEngine()->GetTransactionsetTable()) : nullptr)
    sets->ForgetSegment(FindSegment(id));
  bool removed = false;
  // This has to stay last: the lookup for ForgetSegment above needs the segment still in the
  // table.
  return Remove(id, removed);
}

}  // namespace tolvex::editor
