// Facades of the .ELMS and .COMS sections: the element table and its data
// elements, the composite table, its composites and their components.
#include "Tolvex_SEF/automation/sefAuto.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSyntaxRule.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"

// The dispatch tables are written with member macros that a formatter
// cannot read; they keep their hand layout.
// clang-format off

namespace tolvex::sef {

using ole::DispatchMap;
using ole::DispatchMapBuilder;
using ole::SCode;
using ole::Variant;

namespace {
// The BOOL checks give the low byte of the model's result.
bool LowByte(int32_t v) { return (v & 0xFF) != 0; }
}  // namespace

// Builds the member table on the first call and keeps it in a function-local static, so later
// calls return the same object and the reference stays valid until the program ends. The language
// makes that first build safe when several threads arrive at once. The other Map functions here
// follow the same pattern.
const DispatchMap& CsefElementTable::Map() {
  using Self = CsefElementTable;
  // No entry is given an id. The numbers at the line ends are plain comments that count the
  // entries from the top, so a member put in the middle would shift the numbers of those below it,
  // while one added at the end leaves them alone. GetElements passes the key on as a Variant and
  // takes its out arguments as a pack, so GuardedKey decides which outputs the model call
  // receives. AddElement and RemoveElementByNum turn the model's result into an SCode through Sc,
  // but Save returns the model's number unchanged.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{D9BD1A64-DA89-11D3-A1FC-9B2F38280944}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())  // 1
      TOLVEX_FACADE_METHOD("GetElements", TOLVEX_FACADE_OBJ, (const Variant& key),
                 (GuardedKey<CSefElement, CoElement>("CsefElementTable::GetElements", m,
                     [&](auto... out) { return m->GetElements(key, out...); })))  // 2
      TOLVEX_FACADE_METHOD("GetElementsByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 (GuardedByNum<CSefElement, CoObject>("CsefElementTable::GetElementsByNum",
                     [&](auto out) { m->GetByNum(n, out); })))  // 3
      TOLVEX_FACADE_METHOD("AddElement", SCode,
                 (const std::string& id, const std::string& type, double minimum, double maximum),
                 Sc(m->AddElement(id, type, minimum, maximum)))                     // 4
      TOLVEX_FACADE_METHOD("RemoveElementByNum", SCode, (int32_t n), Sc(m->RemoveElementByNum(n)))  // 5
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))          // 6
      .Build();
  return map;
}

// Mostly a read-only view of one element: only Value, Text and ValueListItem have a setter, and
// RemoveText is the one method that takes something away. Id, data type and lengths can't be
// changed from here; a new element gets them through AddElement of the table.
const DispatchMap& CSefElement::Map() {
  using Self = CSefElement;
  // The two IsCorrect checks go through LowByte, but IsComposite tests the whole number. A model
  // result of 256 (0x100) has a zero low byte and would read as false in the checks, whereas the
  // same 256 from IsComposite would read as true; 1 reads as true in both. Swapping one test for
  // the other can therefore change what a caller sees. GetTextByNum and ValueListItem hand n to
  // the model as it came, so the valid range is the model's to decide.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{031D65E7-B0AF-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                              // 1
      TOLVEX_FACADE_GET("DataType", std::string, m->GetDataType())                                // 2
      TOLVEX_FACADE_GET("MinimumLength", int32_t, m->GetMinimumLength())                          // 3
      TOLVEX_FACADE_GET("MaximumLength", int32_t, m->GetMaximumLength())                          // 4
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                          // 5
      TOLVEX_FACADE_PROP("Value", std::string, m->GetValue(), m->SetValue(v))                     // 6
      TOLVEX_FACADE_GET("IsCorrectDataType", bool, LowByte(m->IsCorrectDataType()))               // 7
      TOLVEX_FACADE_GET("IsComposite", bool, m->IsComposite() != 0)                               // 8
      TOLVEX_FACADE_GETP("IsCorrectDataLength", bool, (int32_t n), LowByte(m->IsCorrectDataLength(n)))  // 9
      TOLVEX_FACADE_GET("LineNumber", int32_t, m->GetLineNumber())                                // 10
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 11
      TOLVEX_FACADE_METHOD("RemoveText", SCode, (const std::string& kind), Sc(m->RemoveText(kind)))  // 12
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                  // 13
      TOLVEX_FACADE_METHOD0("GetCode", TOLVEX_FACADE_OBJ, HandOut<CSefCode>(m->GetCode()))                  // 14
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextElms>(m->GetTextByNum(n)))  // 15
      TOLVEX_FACADE_GET("ValueListCount", int32_t, m->GetValueListCount())                        // 16
      TOLVEX_FACADE_PROPP("ValueListItem", std::string, (int32_t n), m->GetValueListItem(n), m->SetValueListItem(n, v))  // 17
      TOLVEX_FACADE_METHOD0("GetSemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))  // 18
      .Build();
  return map;
}

const DispatchMap& CsefCompositeTable::Map() {
  using Self = CsefCompositeTable;
  // Lookup works as in the element table: by Variant key through GuardedKey, or by number through
  // GuardedByNum. The by-number form names CoObject as its model type because GetByNum fills a
  // slot of the general object type, not of the composite type. There are no entries to add or
  // remove a composite.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{D9BD1A61-DA89-11D3-A1FC-9B2F38280944}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())  // 1
      TOLVEX_FACADE_METHOD("GetCompositeElements", TOLVEX_FACADE_OBJ, (const Variant& key),
                 (GuardedKey<CsefComposite, CoComposite>("CsefCompositeTable::GetCompositeElements", m,
                     [&](auto... out) { return m->GetCompositeElements(key, out...); })))  // 2
      TOLVEX_FACADE_METHOD("GetCompositeElementsByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 (GuardedByNum<CsefComposite, CoObject>("CsefCompositeTable::GetCompositeElementsByNum",
                     [&](auto out) { m->GetByNum(n, out); })))  // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))  // 4
      .Build();
  return map;
}

const DispatchMap& CsefComposite::Map() {
  using Self = CsefComposite;
  // ElementsCount and Count both read GetElementsCount, so the two names give the same number.
  // GetElements wraps what it finds as a CsefComElement, the same facade that a segment's
  // composite position uses for its components. GetMasks and GetDependencies likewise hand out the
  // mask and relation facades that segments use, so a change to those facades reaches composites
  // too.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{00B2ED60-B0E2-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("CompositeId", std::string, m->GetCompositeId())  // 1
      TOLVEX_FACADE_GET("ElementsCount", int32_t, m->GetElementsCount())  // 2
      TOLVEX_FACADE_GET("MasksCount", int32_t, m->GetMasksCount())        // 3
      TOLVEX_FACADE_METHOD("GetElements", TOLVEX_FACADE_OBJ, (const Variant& key),
                 (GuardedKey<CsefComElement, CoSegEleObj>("CoComposite::GetElements", m,
                     [&](auto... out) { return m->GetElements(key, out...); })))  // 4
      TOLVEX_FACADE_METHOD("GetMasks", TOLVEX_FACADE_OBJ, (const std::string& key), HandOut<CSefSegMasks>(m->GetMasks(key)))  // 5
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                                    // 6
      TOLVEX_FACADE_METHOD0("Reset", SCode, Sc(m->Reset()))                                                 // 7
      TOLVEX_FACADE_GET("LineNumber", int32_t, m->GetLineNumber())                                          // 8
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 9
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                            // 10
      TOLVEX_FACADE_GET("Count", int32_t, m->GetElementsCount())                                            // 11
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextComs>(m->GetTextByNum(n)))  // 12
      TOLVEX_FACADE_METHOD0("GetSemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))  // 13
      TOLVEX_FACADE_METHOD0("GetDependencies", TOLVEX_FACADE_OBJ, HandOut<CSefSegRelations>(m->GetDependencies()))    // 14
      TOLVEX_FACADE_METHOD("CheckSyntaxRules", SCode, (const std::string& text), [&] {
        // The model call needs somewhere to write its second result, but the entry returns a
        // single SCode, so this value is dropped after the call. The lambda is invoked on the spot
        // because the entry takes one expression and this work needs two statements.
        int32_t violated = 0;
        return Sc(m->CheckSyntaxRules(text, &violated));
      }())                                                                                        // 15
      TOLVEX_FACADE_GET("SyntaxRule", std::string, m->GetSyntaxRule())                                      // 16
      .Build();
  return map;
}

// A component of a composite, or a component copy of a segment's composite
// position: both are element references.
const DispatchMap& CsefComElement::Map() {
  using Self = CsefComElement;
  // Close to the shared position members of a segment, but written out because the types differ:
  // RepeatCount and MaskNumber are plain int32_t here, while segment positions exchange them as
  // text. GetCode and GetSemanticReference are methods here, where segment positions have the
  // properties Code and SemanticReference. GetTextByNum hands out CsefTextComs without looking at
  // the text's runtime type.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{2AEB91CB-B9A5-4FD9-804E-7C2615AF8209}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                                     // 1
      TOLVEX_FACADE_GET("ElementPosition", std::string, m->GetPositionKey())                             // 2
      TOLVEX_FACADE_PROP("Requirement", std::string, m->GetRequirement(), m->SetRequirement(v))          // 3
      TOLVEX_FACADE_PROP("UserRequirement", std::string, m->GetUserRequirement(), m->SetUserRequirement(v))  // 4
      TOLVEX_FACADE_PROP("RepeatCount", int32_t, m->GetRepeatCount(), m->SetRepeatCount(v))              // 5
      TOLVEX_FACADE_PROP("MaskNumber", int32_t, m->GetMaskNumber(), m->SetMaskNumber(v))                 // 6
      TOLVEX_FACADE_PROP("OrdinalNumber", int32_t, m->GetOrdinalNumber(), m->SetOrdinalNumber(v))        // 7
      TOLVEX_FACADE_PROP("CountDesc", std::string, m->GetCountDesc(), m->SetCountDesc(v))                // 8
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                                 // 9
      TOLVEX_FACADE_PROP("MinimumLength", int32_t, m->GetMinimumLength(), m->SetMinimumLength(v))        // 10
      TOLVEX_FACADE_PROP("MaximumLength", int32_t, m->GetMaximumLength(), m->SetMaximumLength(v))        // 11
      TOLVEX_FACADE_GET("UserRequirementDesc", std::string, m->GetUserRequirementDesc())                 // 12
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                         // 13
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 14
      // The code list as seen from the component, like the positions of segments.
      TOLVEX_FACADE_METHOD0("GetCode", TOLVEX_FACADE_OBJ, HandOut<CsefSegCode>(m->GetCodeViews()))                 // 15
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextComs>(m->GetTextByNum(n)))  // 16
      TOLVEX_FACADE_METHOD0("GetSemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))  // 17
      TOLVEX_FACADE_GET("DataType", std::string, m->GetDataType())                                       // 18
      .Build();
  return map;
}

}  // namespace tolvex::sef
// clang-format on
