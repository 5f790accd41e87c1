/*
 * Exposes a data element's attributes, length limits and value to automation clients. The entries
 * hold no state of their own: they forward to the internal element and convert where the types
 * differ. A composite element also leads on to the object of its composite through
 * CompositeElements.
 */
#include "Tolvex/automation/ediDataElement.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/model/InternalComposite.h"

namespace tolvex::engine {

const ole::DispatchMap& CediDataElement::Map() {
  using ole::Variant;
  // The lengths are unsigned in the element but int32_t for the client, so they are cast both
  // ways: 35 passes unchanged, while a client's -1 reaches the setter as 4294967295.
  // CompositeElements asks IsComposite first and answers an empty object for a simple element.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CediDataElement>({FindEngineClass("CediDataElement")->iid})
          TOLVEX_FACADE_PROP("Element", std::string, m->GetElementId(), m->SetElementId(v))  // 1
      TOLVEX_FACADE_PROP("DataType", std::string, m->GetDataType(), m->SetDataType(v))       // 2
      TOLVEX_FACADE_PROP("MinimumLength", int32_t, static_cast<int32_t>(m->GetMinimumLength()),
                         m->SetMinimumLength(static_cast<uint32_t>(v)))  // 3
      TOLVEX_FACADE_PROP("MaximumLength", int32_t, static_cast<int32_t>(m->GetMaximumLength()),
                         m->SetMaximumLength(static_cast<uint32_t>(v)))                          // 4
      TOLVEX_FACADE_PROP("Description", std::string, m->GetDescription(), m->SetDescription(v))  // 5
      TOLVEX_FACADE_GET("IsComposite", int32_t, m->IsComposite() ? 1 : 0)                        // 6
      TOLVEX_FACADE_PROP("Value", Variant, Variant(m->GetValue()), m->SetValue(v))               // 7
      TOLVEX_FACADE_GET(
          "CompositeElements", TOLVEX_FACADE_OBJ,
          m->IsComposite() ? HandOutFacade("CediCompositeElement", m->GetComposite(), 0) : TOLVEX_FACADE_OBJ())  // 8
      TOLVEX_FACADE_GET("Requirement", std::string, m->GetRequirement())                                         // 9
          .Build();
  return map;
}

}  // namespace tolvex::engine
