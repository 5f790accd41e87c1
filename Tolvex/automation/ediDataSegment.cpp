/*
 * Maps the automation members of a data segment to the internal segment. Identity, raw text and
 * element values come from the segment itself, while the guideline attributes are read from what
 * its Step() answers. Reading an element by key, as an object or as a value, passes through
 * Lookup, which records in lastComposite whether that element is a composite. IsElementComposite
 * reports this record, so it speaks of the client's latest read by key.
 */
#include "Tolvex/automation/ediDataSegment.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/model/InternalDataElement.h"

namespace tolvex::engine {

namespace {

// The element a key names; remembers whether it is a composite.
CInternalDataElement* Lookup(CediDataSegment& s, CInternalDataSegment* m, const ole::Variant& key) {
  CInternalDataElement* e = m->FindDataElement(key);
  // Set on each lookup, also when nothing is found: after reading a composite the flag is 1, and a
  // following lookup with an unknown key puts it back to 0.
  s.lastComposite = e && e->IsComposite() ? 1 : 0;
  return e;
}

// Takes one key for the element and a second for the component inside it; only the element's key
// decides the flag.
ole::Variant ElementValue(CediDataSegment& s, CInternalDataSegment* m, const ole::Variant& key,
                          const ole::Variant& component) {
  // The returned element is not needed here; the call is made so that IsElementComposite matches
  // the value read next.
  Lookup(s, m, key);
  return m->GetDataElementValue(key, component);
}

}  // namespace

const ole::DispatchMap& CediDataSegment::Map() {
  using ole::Variant;
  // MaximumLoop and LoopRepeat both read loopRepeat, so they answer the same number. Putting a
  // DataElementValue bypasses Lookup and leaves the composite flag unchanged.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CediDataSegment>({FindEngineClass("CediDataSegment")->iid})
          TOLVEX_FACADE_GET("Count", int32_t, m->GetElementCount())                                               // 1
              .PropertyGet("IsElementComposite", [](Self& s) -> int32_t { return s.M() ? s.lastComposite : 0; })  // 2
      TOLVEX_FACADE_GET("SegmentID", std::string, m->GetSegmentId())                                              // 3
      TOLVEX_FACADE_METHOD("DataElement", TOLVEX_FACADE_OBJ, (Variant key),
                           HandOutFacade("CediDataElement", Lookup(s, m, key), 0))  // 4
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())            // 5
      TOLVEX_FACADE_GET("Area", int32_t, m->Step().area)                            // 6
      TOLVEX_FACADE_GET("Requirement", std::string, m->Step().requirement)          // 7
      TOLVEX_FACADE_GET("LoopLevel", int32_t, m->Step().loopLevel)                  // 8
      TOLVEX_FACADE_GET("Mask", std::string, m->Step().mask)                        // 9
      TOLVEX_FACADE_GET("MaximumLoop", int32_t, m->Step().loopRepeat)               // 10
      TOLVEX_FACADE_GET("MaximumUse", int32_t, m->Step().maximumUse)                // 11
      TOLVEX_FACADE_GET("Ordinal", int32_t, m->Step().ordinal)                      // 12
      TOLVEX_FACADE_GET("Reference", std::string, m->Step().reference)              // 13
      TOLVEX_FACADE_GET("Tag", std::string, m->Step().tag)                          // 14
      TOLVEX_FACADE_GET("UserRequirement", std::string, m->Step().userRequirement)  // 15
      TOLVEX_FACADE_GET("LoopSection", std::string, m->Step().loopSection)          // 16
      TOLVEX_FACADE_GET("Position", int32_t, m->Step().position)                    // 17
      TOLVEX_FACADE_GET("Sequence", int32_t, m->Step().sequence)                    // 18
      TOLVEX_FACADE_GET("MaximumUseDesc", std::string, m->Step().maximumUseDesc)    // 19
      TOLVEX_FACADE_GET("LoopRepeat", int32_t, m->Step().loopRepeat)                // 20
      TOLVEX_FACADE_GET("LoopRepeatDesc", std::string, m->Step().loopRepeatDesc)    // 21
      TOLVEX_FACADE_GET("SegmentBuffer", std::string, m->GetSegmentBuffer())        // 22
      TOLVEX_FACADE_GET("Handle", int32_t, m->GetHandle())                          // 23
      TOLVEX_FACADE_PROPP("DataElementValue", Variant, (Variant key, Variant component),
                          ElementValue(s, m, key, component), m->SetDataElementValue(key, component, v))  // 24
              .Build();
  return map;
}

}  // namespace tolvex::engine
