/*
 * Parses composite lines, links their components to elements and passes text records down to the
 * composite, component or component code they belong to. The table creates the composites and adds
 * an element entry under the same id where that id is still free. MatchElements resolves component
 * ids by lookup in the element table, so that table has to be filled first. A text record goes
 * from the table to a composite by object id, then to components by position. Removal works from
 * the outside in: segment references, then the element entry, then the composite itself.
 */
#include "editor/SefCore_COMS/oComposite.h"

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_VALREF/oValRef.h"

namespace tolvex::editor {

namespace {

constexpr uint32_t kMsgElementNotInTable = 0x400030A2u;  // element id, composite id
constexpr uint32_t kMsgTextNotTaken = 0x800030D4u;       // text key
constexpr uint32_t kMsgCompositeExists = 0x80003125u;    // composite id
// The three kAt values go to ReportError as its line argument. They are fixed numbers and do not
// follow edits to this code.
constexpr int32_t kAtMatchElements = 112;
constexpr int32_t kAtTextNotTaken = 148;
constexpr int32_t kAtCompositeExists = 346;
constexpr const char* kTwinDataType = "ID";

// Null without an engine, so callers test the table pointer and need no engine check of their own.
CoTextObjTable* CompositeTexts(CoSefEngine* engine) {
  return engine ? static_cast<CoTextObjTable*>(engine->GetTextComsTable()) : nullptr;
}

CoElementTable* ElementsOf(CoSefEngine* engine) {
  return engine ? static_cast<CoElementTable*>(engine->GetElementTable()) : nullptr;
}

// With an engine the result is whatever ReportError returns. Without one, an error still becomes a
// failure code, but a warning becomes 0, which callers read as success.
int32_t Report(CoSefEngine* engine, int32_t severity, const char* source, int32_t line, uint32_t code,
               const std::vector<std::string>& args) {
  if (engine) return engine->ReportError(severity, source, line, code, args);
  return severity >= kSevError ? FailureOfCode(code) : 0;
}

// The digit ends the text key. The two tables differ in their first two kinds: "1" is the purpose
// of a composite but the explanation of a code, so they cannot be merged.
constexpr KindLetter kCompositeKinds[] = {{kKindNameOrTitle, "0"},
                                          {kKindPurpose, "1"},
                                          {kKindLevel1Note, "2"},
                                          {kKindLevel2Note, "3"},
                                          {kKindLevel3Note, "4"}};
constexpr KindLetter kCodeKinds[] = {{kKindDefinition, "0"},
                                     {kKindExplanation, "1"},
                                     {kKindLevel1Note, "2"},
                                     {kKindLevel2Note, "3"},
                                     {kKindLevel3Note, "4"}};

}  // namespace

// ---- components ----

CoComElement::CoComElement(CoSefEngine* engine, CSefDocumentLink* owner, CoComposite* composite)
    : CTypeComponentElement(engine, owner, composite, CompositeTexts(engine)), composite_(composite) {}

// The use is bound to this component, which is where its location and the text keys of its values
// come from.
std::unique_ptr<CoCodeUse> CoComElement::CreateCodeUse(CoCode& list) {
  return std::make_unique<CoComCodeUse>(GetEngine(), GetOwner(), &list, this);
}

// Position 0 addresses every component; any other position must equal this component's own, so a
// record for position 2 passes component 1 by. The flag taken is only ever raised here, never
// cleared, because the composite carries one flag across all its components.
int32_t CoComElement::AttachText(CoTextObj* record, int32_t, bool& taken) {
  const int32_t ordinal = OrdinalOf(record->GetPosition());
  if (ordinal != 0 && ordinal != OrdinalOf(sequenceKey_)) return 0;
  if (record->GetRecordKind() == TextRecordKind::kElement) {
    bool attached = false;
    AttachTextRecord(record, attached);
    taken = taken || attached;
    return 0;
  }
  if (record->GetRecordKind() == TextRecordKind::kCodeInElement && TakeCodeText(*this, record)) taken = true;
  return 0;
}

// Set and segment play no part, since a component inside a composite is located by composite id
// and position alone. The position is compared as text: ordinal 2 matches "2" but not "02".
bool CoComCodeUse::MatchesLocation(const std::string&, const std::string&, const std::string& element,
                                   const std::string& component) const {
  const CoComposite* composite = element_->GetComposite();
  return composite && element == composite->GetId() && component == std::to_string(element_->GetOrdinalNumber());
}

// Fills in what MatchesLocation compares, so the two must change together. Set and segment are
// cleared to keep a caller's old values from surviving.
void CoComCodeUse::GetLocation(std::string& set, std::string& segment, std::string& element,
                               std::string& component) const {
  set.clear();
  segment.clear();
  element = element_->GetComposite() ? element_->GetComposite()->GetId() : std::string();
  component = std::to_string(element_->GetOrdinalNumber());
}

std::unique_ptr<CoCodeValue> CoComCodeUse::CreateValue(const std::string& code) {
  return std::make_unique<CoComCodeValue>(GetEngine(), GetOwner(), code, this);
}

// For composite C040, position 2, value AB, partition 1, reference 0 and the definition kind, the
// key is "C040~2~AB~1~0,0". A kind without a digit, or a value with no component or composite
// behind it, gives an empty key.
std::string CoComCodeValue::GetTextKey(int32_t kind) const {
  const char* letter = LetterOf(kCodeKinds, kind);
  const CoComElement* element = use_ ? use_->GetElement() : nullptr;
  if (!letter || !element || !element->GetComposite()) return std::string();
  return element->GetComposite()->GetId() + "~" + std::to_string(element->GetOrdinalNumber()) + "~" + GetValue() + "~" +
         std::to_string(GetPartitionNumber()) + "~" + std::to_string(GetReferenceNumber()) + "," + letter;
}

// ---- the composite ----

CoComposite::CoComposite(CoSefEngine* engine, CSefDocumentLink* owner)
    : CComposite(engine, owner, ".COMS", CompositeTexts(engine)) {}

// The purpose of C040 has the key "C040,1"; a kind outside the table gives an empty string.
std::string CoComposite::GetTextKey(int32_t kind) const {
  const char* letter = LetterOf(kCompositeKinds, kind);
  return letter ? id_ + "," + letter : std::string();
}

std::unique_ptr<CTypeElement> CoComposite::NewElementRef() {
  return std::make_unique<CoComElement>(GetEngine(), GetOwner(), this);
}

// The copy is constructed with this composite as its parent before the fields are copied, so it
// belongs here even when the reference came from elsewhere.
std::unique_ptr<CTypeElement> CoComposite::NewComponentCopy(const CTypeElement& reference) {
  auto component = std::make_unique<CoComElement>(GetEngine(), GetOwner(), this);
  component->CopyFrom(reference);
  return component;
}

std::unique_ptr<CTypeElement> CoComposite::NewExpandedComponent(const CTypeElement& reference) {
  return NewComponentCopy(reference);
}

// The element is already at hand, so the component gets its link and both path parts now and does
// not have to wait for MatchElements.
std::unique_ptr<CTypeElement> CoComposite::NewComponentFromElement(CoElement& element, const std::string& sequenceKey,
                                                                   const std::string& explicitOrdinal,
                                                                   int32_t ordinal) {
  auto component = std::make_unique<CoComElement>(GetEngine(), GetOwner(), this);
  component->Init(element.GetElementId(), sequenceKey, std::string(), std::string(), 0, 0, 0, explicitOrdinal, ordinal,
                  -1, -1);
  component->SetPathPart(kPathComposite, id_);
  component->SetPathPart(kPathElementOrdinal, std::to_string(ordinal));
  component->AttachElement(&element);
  return component;
}

// A missing element does not stop the loop, so one pass reports every unresolved component. The
// result keeps the last report's value, and later successes do not reset it to 0. Without an
// element table every component counts as unresolved.
int32_t CoComposite::MatchElements() {
  CoElementTable* elements = ElementsOf(GetEngine());
  int32_t result = 0;
  for (const auto& component : components_) {
    auto* element = elements ? static_cast<CoElement*>(elements->Lookup(component->GetElementId())) : nullptr;
    if (!element) {
      result = Report(GetEngine(), kSevError, "oComposite", kAtMatchElements, kMsgElementNotInTable,
                      {component->GetElementId(), id_});
      // An unresolved component gets neither path parts nor a link in this pass.
      continue;
    }
    component->SetPathPart(kPathComposite, id_);
    static_cast<CoComElement&>(*component).AttachElement(element);
    component->SetPathPart(kPathElementOrdinal, std::to_string(component->GetOrdinalNumber()));
  }
  SetPathPart(kPathComposite, id_);
  return result;
}

// Position 0 visits every component even after one has taken the record; otherwise the loop ends
// at the first taker.
int32_t CoComposite::AttachText(CoTextObj* record, bool& taken) {
  taken = false;
  const bool all = OrdinalOf(record->GetPosition()) == 0;
  for (const auto& component : components_) {
    static_cast<CoComElement&>(*component).AttachText(record, 0, taken);
    if (taken && !all) break;
  }
  return 0;
}

// A record for another composite returns 0 without a report. When no component takes a record, the
// warning's result is returned and ResolveKind is not called, so the record's kind is left as it
// was.
int32_t CoComposite::MatchText(CoTextObj& record) {
  if (record.GetObjectId() != id_) return 0;
  if (record.GetRecordKind() == TextRecordKind::kComposite) {
    bool attached = false;
    AttachTextRecord(&record, attached);
    return record.ResolveKind();
  }
  bool taken = false;
  AttachText(&record, taken);
  if (!taken)
    return Report(GetEngine(), kSevWarning, "oComposite", kAtTextNotTaken, kMsgTextNotTaken, {record.GetKey()});
  return record.ResolveKind();
}

// The return value is 0 in every case, so only *component tells the caller the outcome.
int32_t CoComposite::GetElementByOrdinal(int32_t n, CTypeElement** component) const {
  *component = GetComponent(std::to_string(n));
  return 0;
}

// ---- the table ----

bool CoCompositeTable::AddTwin(const std::string& id) {
  CoElementTable* elements = ElementsOf(GetEngine());
  // An id already present in the element table keeps its entry, and the caller learns from false
  // that nothing was added.
  if (!elements || elements->Contains(id)) return false;
  auto twin = std::make_unique<CoElement>(GetEngine(), GetOwner());
  // For C040 this builds "C040=ID,0,0", which lets ParseLine fill the id, type, lengths and key
  // just as for a line that was read in.
  twin->SetLine(GetOwner(), id + "=" + kTwinDataType + ",0,0", 0);
  if (twin->ParseLine() < 0) return false;
  // The built text has served its purpose; the entry keeps its parsed fields but no source line.
  twin->SetLine(GetOwner(), std::string(), 0);
  // A nonzero state flag is what CoElementTable::AcceptsItem turns down, and it sets this entry
  // apart from ordinary elements.
  twin->SetStateFlag(1);
  bool added = false;
  elements->Add(twin.release(), added);
  return added;
}

// The output is cleared first, so it stays null when parsing fails or the id is a duplicate.
int32_t CoCompositeTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  if (made) *made = nullptr;
  try {
    auto composite = std::make_unique<CoComposite>(GetEngine(), GetOwner());
    composite->SetLine(GetOwner(), line, lineNumber);
    int32_t result = composite->ParseLine();
    if (result < 0) return result;
    // Copied before Add, because a duplicate deletes the composite and its id with it.
    const std::string id = composite->GetId();
    bool added = false;
    CoComposite* raw = composite.release();
    result = Add(raw, added);  // a taken key deletes raw
    if (result < 0 || !added) return result;
    if (made) *made = raw;
    // The section is registered only when the element entry was newly added, and that call's
    // result then replaces the one from Add.
    if (AddTwin(id) && GetOwner()) result = GetOwner()->RegisterSection(this);
    return result;
  } catch (const std::exception& e) {
    return GetEngine() ? GetEngine()->ReportException(e, "oCompositeTable", 0) : FailureOfCode(kMsgException);
  }
}

int32_t CoCompositeTable::MatchText(CoTextObj& record) {
  CoComposite* composite = FindComposite(record.GetObjectId());
  return composite ? composite->MatchText(record) : 0;
}

// Items are numbered from 1. Single results are dropped, so one record that finds no taker does
// not keep the rest from being matched.
int32_t CoCompositeTable::MatchTexts() {
  CoTextObjTable* texts = CompositeTexts(GetEngine());
  for (int32_t n = 1; texts && n <= texts->GetCount(); ++n) MatchText(*static_cast<CoTextObj*>(texts->GetItem(n)));
  return 0;
}

int32_t CoCompositeTable::GetComposite(const std::string& id, CoComposite** composite) const {
  *composite = FindComposite(id);
  return 0;
}

// Uses the same two path parts that MatchElements writes: composite C040 with ordinal 2 leads to
// its second component. An unknown composite or an ordinal below 1 links nothing and still returns
// 0.
int32_t CoCompositeTable::AttachValueRef(CoValRefs& references) {
  CoComposite* composite = FindComposite(references.GetPathPart(kPathComposite));
  const int32_t element = OrdinalOf(references.GetPathPart(kPathElementOrdinal));
  if (CTypeElement* component = composite && element > 0 ? composite->GetComponentAt(element) : nullptr)
    component->SetValRefs(&references);
  return 0;
}

// Builds the composite from an id alone, without a line to parse. The section is registered
// whether or not an element entry could be added, and *composite is set only once the table has
// accepted the new object.
int32_t CoCompositeTable::AddComposite(const std::string& id, CoComposite** composite) {
  if (composite) *composite = nullptr;
  if (Contains(id))
    return Report(GetEngine(), kSevWarning, "oCompositeTable", kAtCompositeExists, kMsgCompositeExists, {id});
  auto* fresh = new CoComposite(GetEngine(), GetOwner());
  fresh->InitNew(GetOwner(), id);
  bool added = false;
  const int32_t result = Add(fresh, added);  // a taken key deletes fresh
  if (result < 0 || !added) return result;
  AddTwin(id);
  if (GetOwner()) GetOwner()->RegisterSection(this);
  if (composite) *composite = fresh;
  return result;
}

int32_t CoCompositeTable::RemoveComposite(const std::string& id) {
  CoElementTable* elements = ElementsOf(GetEngine());
  // A table here also proves that there is an engine, which the segment lookup below relies on.
  if (!elements) return 0;
  // Segment references to it must not keep the twin that goes now.
  if (auto* segments = static_cast<CoSegmentTable*>(GetEngine()->GetSegmentTable()))
    for (int32_t n = 1; auto* segment = static_cast<CoSegment*>(segments->GetItem(n)); ++n)
      segment->ForgetComposite(id);
  // When this fails the composite stays in the table, although the segments have already dropped
  // their references to it.
  const int32_t result = elements->RemoveElement(id);
  if (result < 0) return result;
  bool removed = false;
  // An id with no composite behind it returns 0, not the result of a failed removal.
  return Contains(id) ? Remove(id, removed) : 0;
}

}  // namespace tolvex::editor
