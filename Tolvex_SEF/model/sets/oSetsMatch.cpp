// The segment pass of the .SETS model (references linked to their segment
// definitions, element positions built) and the attaching of value lists and
// semantic references by path.
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"
#include "Tolvex_SEF/model/sets/oValRef.h"
#include "platform/base/text.h"

namespace tolvex::sef {

namespace {
// Null covers three cases alike: no table, no record with that id, or a record that is not a
// CoElement.
CoElement* LookupElement(CoElementTable* elements, const std::string& id) {
  if (!elements) return nullptr;
  CoObject* record = nullptr;
  elements->Lookup(id, &record);
  return dynamic_cast<CoElement*>(record);
}
}  // namespace

int32_t CoSets::MatchSegments(CoSegmentTable* segments, CoCompositeTable* composites, CoElementTable* elements) {
  SetsLog(document_, "CoSets::MatchSegments", __FILE__, __LINE__,
          Format("Number of Segment References in table = %d", GetSegmentReferenceCount()));
  int32_t status = 0;
  for (const auto& ref : references_) {
    // A negative status ends the pass before the next reference, which leaves the remaining
    // references without rebuilt positions. After a missing definition it therefore depends on the
    // status from SetsReport whether the loop goes on.
    if (status < 0) break;
    CoSegment* definition = segments ? segments->GetSegment(ref->GetSegmentId()) : nullptr;
    if (!definition) {
      status = SetsReport(document_, GetEngine(), 2, kSetsSegmentMissing, {ref->GetSegmentId(), setId_});
      continue;
    }
    status = ref->MatchElements(definition, composites, elements);
  }
  return status;
}

// Rebuilds the positions from scratch. Texts, value lists and semantic references attached to the
// old positions are lost with them, so this has to run before those are attached. The order list
// goes first because it points into elements_.
int32_t CoSetsSegment::MatchElements(CoSegment* definition, CoCompositeTable* composites, CoElementTable* elements) {
  positionOrder_.clear();
  elements_.clear();
  definition_ = definition;
  if (!definition) return 0;
  CoSegMasks* masks = nullptr;
  if (mask_ > 0) {
    definition->GetMask(mask_, &masks);
    // A mask number that the definition lacks is reset to 0; the positions then take the
    // definition's own values, and FormatReference writes no "*" part.
    if (!masks) mask_ = 0;
  }
  int32_t status = 0;
  const int32_t count = definition->GetElementsCount();
  // Ordinals run from 1. A failed one is reported and skipped so that the others are still built;
  // status keeps the last reported failure, since successful positions do not reset it.
  for (int32_t i = 1; i <= count; ++i) {
    CoSegEleObj* reference = definition->GetElementByOrdinal(std::to_string(i));
    if (!reference) {
      status = SetsReport(document_, GetEngine(), 3, kSetsNoElementAtPosition, {segmentId_, std::to_string(i)});
      continue;
    }
    CoElement* element = LookupElement(elements, reference->GetElementId());
    if (!element) {
      status = SetsReport(document_, GetEngine(), 3, kSetsElementMissing, {reference->GetElementId()});
      continue;
    }
    AddElementPosition(composites, elements, reference, element, masks ? masks->GetMask(i) : nullptr);
  }
  return status;
}

int32_t CoSetsSegment::AddElementPosition(CoCompositeTable* composites, CoElementTable* elements,
                                          CoSegEleObj* reference, CoElement* element, CoSegMask* mask) {
  try {
    // The element is linked to the reference first, because the position reaches its element, and
    // through it the code list, by way of the reference.
    reference->SetElement(element);
    std::unique_ptr<CoSetsElementObj> position;
    if (element->IsComposite())
      position = std::make_unique<CoSetsComposite>(GetEngine());
    else
      position = std::make_unique<CoSetsSegElement>(GetEngine());
    // This order matters: Init sets the parent that MatchComponents hands to the components, and
    // InitFromReference sets the composite mask that it applies.
    position->Init(document_, this);
    position->InitFromReference(reference, mask);
    if (element->IsComposite())
      static_cast<CoSetsComposite*>(position.get())->MatchComponents(composites, elements, reference, element);
    const int32_t key = reference->GetPositionNumber();
    // The key is the position number from the reference, not the loop's ordinal. On a duplicate,
    // the position just built is destroyed on return.
    if (elements_.count(key)) return 0;  // the first position of a key wins
    elements_.emplace(key, std::move(position));
    // Refilled from the map after each insertion, so it stays in ascending key order: inserting 3
    // and then 1 gives 1, 3.
    positionOrder_.clear();
    for (const auto& e : elements_) positionOrder_.push_back(e.second.get());
    return 0;
  } catch (const std::exception& e) {
    return ReportExceptionFrom(document_, e, __FILE__, __LINE__);
  }
}

int32_t CoSetsComposite::MatchComponents(CoCompositeTable* composites, CoElementTable* elements, CoSegEleObj* reference,
                                         CoElement* /*element*/) {
  components_.clear();
  // The composite is looked up by the reference's element id. Without one the position itself
  // remains, but with no components.
  CoComposite* composite = composites && reference ? composites->GetComposite(reference->GetElementId()) : nullptr;
  if (!composite)
    return SetsReport(document_, GetEngine(), 3, kSetsCompositeMissing,
                      {reference ? reference->GetElementId() : std::string()});
  CoSegMasks* masks = nullptr;
  // This number comes from the segment's mask entry and selects a mask of the composite, so a
  // reference's mask can reach down to single components.
  if (compositeMask_ > 0) {
    composite->GetMask(compositeMask_, &masks);
    if (!masks) compositeMask_ = 0;
  }
  int32_t status = 0;
  const int32_t count = composite->GetElementsCount();
  for (int32_t i = 1; i <= count; ++i) {
    CoSegEleObj* component = composite->GetElementByOrdinal(std::to_string(i));
    if (!component) {
      status = SetsReport(document_, GetEngine(), 3, kSetsNoComponentAtPosition,
                          {std::to_string(i), composite->GetCompositeId()});
      continue;
    }
    // A component with an unknown element is reported and left out, and the later ones keep their
    // numbers: if 2 of 3 fails, the keys are 1 and 3.
    if (!LookupElement(elements, component->GetElementId())) {
      status = SetsReport(document_, GetEngine(), 3, kSetsElementMissing, {component->GetElementId()});
      continue;
    }
    auto position = std::make_unique<CoSetsSegElement>(GetEngine());
    // Passing this composite as parent puts its ordinal into the component's text keys and makes
    // TextRow return 4.
    position->Init(document_, parentSegment_, this);
    position->InitFromReference(component, masks ? masks->GetMask(i) : nullptr);
    if (!components_.emplace(i, std::move(position)).second)
      status = SetsReport(document_, GetEngine(), 3, kSetsTwoComponents);
  }
  return status;
}

// ---- paths ----

int32_t CoSets::AttachValueList(const CoValRef& reference, CoValList* list) {
  CoSetsSegment* ref = FindSegmentReferenceByOrdinal(reference.GetSegmentOrdinal());
  // A path to an ordinal that the set does not have is passed over with status 0 and no report.
  return ref ? ref->AttachValueList(reference, list) : 0;
}

int32_t CoSets::AttachSemanticReference(CoSemRef* reference) {
  CoSetsSegment* ref = FindSegmentReferenceByOrdinal(reference->GetSegmentOrdinal());
  return ref ? ref->AttachSemanticReference(reference) : 0;
}

// The element number changes meaning with the composite part: composite 3 with element 2 is
// component 2 of position 3, while element 2 alone is position 2. A path that leads nowhere, or to
// a position of the wrong kind, attaches nothing and returns 0.
int32_t CoSetsSegment::AttachValueList(const CoValRef& reference, CoValList* list) {
  const int32_t composite = SetsAtoi(reference.GetCompositePart());
  const int32_t element = SetsAtoi(reference.GetElementOrdinal());
  if (composite < 1) {
    CoSetsElementObj* position = GetElementPosition(element);
    // A value list is held by simple elements alone, so the kind test also guards the cast.
    if (position && position->GetKindNumber() == 0) static_cast<CoSetsSegElement*>(position)->SetValueList(list);
    return 0;
  }
  CoSetsElementObj* position = GetElementPosition(composite);
  if (!position || position->GetKindNumber() != 1) return 0;
  if (CoSetsSegElement* component = static_cast<CoSetsComposite*>(position)->GetElementByPosition(element))
    component->SetValueList(list);
  return 0;
}

// The path can end at four places: composite 3 with element 2 is a component, composite 3 with
// element 0 the composite itself, element 4 without composite a position of either kind, and
// neither number the segment reference.
int32_t CoSetsSegment::AttachSemanticReference(CoSemRef* reference) {
  const int32_t composite = SetsAtoi(reference->GetCompositePart());
  const int32_t element = SetsAtoi(reference->GetElementOrdinal());
  if (composite > 0) {
    CoSetsElementObj* position = GetElementPosition(composite);
    if (!position || position->GetKindNumber() != 1) return 0;
    if (element >= 1) {
      if (CoSetsSegElement* component = static_cast<CoSetsComposite*>(position)->GetElementByPosition(element))
        component->SetSemanticReference(reference);
    } else {
      position->SetSemanticReference(reference);
    }
    return 0;
  }
  if (element > 0) {
    if (CoSetsElementObj* position = GetElementPosition(element)) position->SetSemanticReference(reference);
    return 0;
  }
  // The pointer is borrowed and replaces one attached earlier.
  semanticReference_ = reference;
  return 0;
}

}  // namespace tolvex::sef
