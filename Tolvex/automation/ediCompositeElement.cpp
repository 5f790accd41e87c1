/*
 * Maps the automation members of a composite element to the internal composite. Both ways of
 * reading a component by key, as an object or as a value, go through Lookup, which leaves its
 * finding in lastComposite for IsComposite to report, so the order of a client's calls matters.
 */
#include "Tolvex/automation/ediCompositeElement.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/model/InternalDataElement.h"

namespace tolvex::engine {

namespace {

// A key that finds nothing sets the flag to 0, so the result of an earlier lookup does not linger.
CInternalDataElement* Lookup(CediCompositeElement& s, CInternalCompositeElement* m, const ole::Variant& key) {
  CInternalDataElement* e = m->FindDataElement(key);
  s.lastComposite = e && e->IsComposite() ? 1 : 0;
  return e;
}

ole::Variant ComponentValue(CediCompositeElement& s, CInternalCompositeElement* m, const ole::Variant& key) {
  // Called only for its effect on the flag; the value itself is read by the same key in the next
  // call.
  Lookup(s, m, key);
  return m->GetDataElementValue(key);
}

}  // namespace

const ole::DispatchMap& CediCompositeElement::Map() {
  using ole::Variant;
  // Putting a DataElementValue goes straight to the composite and leaves the flag as it was.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CediCompositeElement>({FindEngineClass("CediCompositeElement")->iid})
          TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                           // 1
      TOLVEX_FACADE_GET("Element", std::string, m->GetCompositeId())                                   // 2
          .PropertyGet("IsComposite", [](Self& s) -> int32_t { return s.M() ? s.lastComposite : 0; })  // 3
      TOLVEX_FACADE_GET("Count", int32_t, m->GetElementCount())                                        // 4
      TOLVEX_FACADE_METHOD("DataElement", TOLVEX_FACADE_OBJ, (Variant key),
                           HandOutFacade("CediDataElement", Lookup(s, m, key), 0))  // 5
      TOLVEX_FACADE_PROPP("DataElementValue", Variant, (Variant key), ComponentValue(s, m, key),
                          m->SetDataElementValue(key, v))                 // 6
      TOLVEX_FACADE_GET("Requirement", std::string, m->GetRequirement())  // 7
          .Build();
  return map;
}

}  // namespace tolvex::engine
