// Facades of the .SETS section: the transaction-set table, transaction sets,
// their segment references and the element positions of a reference.
#include "Tolvex_SEF/automation/sefAuto.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"
#include "Tolvex_SEF/model/sets/oSetsSegment.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"

// The dispatch tables are written with member macros that a formatter
// cannot read; they keep their hand layout.
// clang-format off

namespace tolvex::sef {

using ole::DispatchMap;
using ole::DispatchMapBuilder;
using ole::SCode;
using ole::Variant;

namespace {
// Position n of a reference: a simple one first, else a composite one.
TOLVEX_FACADE_OBJ ReferencePosition(const CoSetsSegment* m, int32_t n) {
  // Both pointers start as null because GetElementByPosition answers through them and its return
  // value, if it has one, is not read here. A pointer it leaves alone must still test as null, or
  // the choice below would read an uninitialized value.
  CoSetsSegElement* simple = nullptr;
  CoSetsComposite* composite = nullptr;
  // n goes to the model unchanged, so the numbering base and the range check belong to
  // GetElementByPosition. For example, if n = 2 is a composite position, it fills composite and
  // leaves simple null.
  m->GetElementByPosition(n, &simple, &composite);
  // The facade class depends on which pointer was filled: a simple position becomes a
  // CsefSetsSegElement, anything else falls through to CsefSetsComposite. If both were filled, the
  // simple one would win.
  if (simple) return HandOut<CsefSetsSegElement>(simple);
  // This line also serves a position that matched nothing: composite is then still null, and
  // HandOut gets that null instead of a model object. Both returns convert to the one object type
  // that the GetElementByPosition row of CsefSetsSegment needs.
  return HandOut<CsefSetsComposite>(composite);
}
}  // namespace

// The map is a function-local static, so the builder chain runs once, on the first call, and C++
// guards that first run against concurrent callers. Later calls return a reference to the same
// object, which stays valid until program exit. The facade class table stores the address of this
// function and not the map, so listing the class there builds nothing.
const DispatchMap& CsefTransactionsetTable::Map() {
  using Self = CsefTransactionsetTable;
  // The trailing numbers follow the order of the chain. Under COM an interface id stands for a
  // fixed set and order of members, so a new row belongs at the end; one put in the middle would
  // shift the numbers of the rows after it. Both lookups wrap the model's answer in a CSefSets,
  // one by id text and one by number, while Save passes the model's int32_t result on without
  // turning it into a status code.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{EC3025A4-DC02-11D3-A1FC-DB03111ADF44}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())  // 1
      TOLVEX_FACADE_METHOD("GetTransactionset", TOLVEX_FACADE_OBJ, (const std::string& id),
                 HandOut<CSefSets>(m->GetTransactionset(id)))  // 2
      TOLVEX_FACADE_METHOD("GetTransactionsetByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CSefSets>(m->GetTransactionsetByNum(n)))  // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))  // 4
      .Build();
  return map;
}

// Count here is the number of segment references in the set, not the number of texts, which has
// its own row, TextCount. A client walks the texts with TextCount and GetTextByNum, and reaches a
// segment reference through GetSegmentReferences, whose result is a CsefSetsSegment facade.
const DispatchMap& CSefSets::Map() {
  using Self = CSefSets;
  // GetSegmentReferences takes a Variant, so the key's type is known only at run time. The generic
  // lambda forwards whatever output arguments GuardedKey supplies to GetSegmentReference, after
  // the key. It captures key and m by reference, so it may be used only while this call is
  // running. IsLoopValid turns the model's number into a bool by comparing with 0, so 1 and 2 both
  // become true. Text is a property with a parameter: kind selects the text for get and put alike,
  // and v is the value being put.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{C9E456A1-F2BA-11D3-A1FE-D54FC85F0246}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->GetSegmentReferenceCount())          // 1
      TOLVEX_FACADE_GET("TransactionsetId", std::string, m->GetTransactionSetId())  // 2
      TOLVEX_FACADE_METHOD("GetSegmentReferences", TOLVEX_FACADE_OBJ, (const Variant& key),
                 (GuardedKey<CsefSetsSegment, CoSetsSegment>("CoSets::GetSegmentReferences", m,
                     [&](auto... out) { return m->GetSegmentReference(key, out...); })))  // 3
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                                   // 4
      TOLVEX_FACADE_GET("LineNumber", int32_t, m->GetLineNumber())                                         // 5
      TOLVEX_FACADE_METHOD("IsLoopValid", bool, (const std::string& loop), m->IsLoopValid(loop) != 0)      // 6
      TOLVEX_FACADE_METHOD("GetLoopKey", std::string, (const std::string& loop), m->GetLoopKey(loop))      // 7
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 8
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                           // 9
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSets>(m->GetTextByNum(n)))  // 10
      TOLVEX_FACADE_METHOD("GetLoopArea", int32_t, (const std::string& loop), m->GetLoopArea(loop))        // 11
      .Build();
  return map;
}

// Some rows are two names for one model value, so a put through one is seen by a get through the
// other. MaximumLoop and LoopRepeat share GetLoopRepeat and SetLoopRepeat, UseStatus and
// UserRequirement share the user requirement, and TransactionSetId and MessageId both read
// GetTransactionSetId. After a put of 5 to MaximumLoop, both names go through the same getter
// again. Change such a pair together. MaximumUse and MaxUseCount look alike but call different
// model members.
const DispatchMap& CsefSetsSegment::Map() {
  using Self = CsefSetsSegment;
  // Mask is text to the client but a number in the model, so NumText converts on get and TextNum
  // on put; the two must stay inverse for a value read and written back to survive. The rows
  // ending in Desc pair a number with its text form, such as MaximumUse with MaximumUseDesc, and
  // call separate model members. GetElementByPosition goes through ReferencePosition because its
  // result may be either of two facade classes; IsCompositeElement lets a client ask which kind to
  // expect for the same n.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{45E9E493-DF46-11D2-A98D-000000000000}")})
      TOLVEX_FACADE_GET("Area", int32_t, m->GetArea())                                                     // 1
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                                   // 2
      TOLVEX_FACADE_GET("LoopLevel", int32_t, m->GetLoopLevel())                                           // 3
      TOLVEX_FACADE_PROP("Mask", std::string, NumText(m->GetMask()), m->SetMask(TextNum(v)))               // 4
      TOLVEX_FACADE_PROP("MaximumLoop", int32_t, m->GetLoopRepeat(), m->SetLoopRepeat(v))                  // 5
      TOLVEX_FACADE_PROP("MaximumUse", int32_t, m->GetMaximumUse(), m->SetMaximumUse(v))                   // 6
      TOLVEX_FACADE_PROP("Ordinal", int32_t, m->GetOrdinal(), m->SetOrdinal(v))                            // 7
      TOLVEX_FACADE_GET("Reference", std::string, m->GetReference())                                       // 8
      TOLVEX_FACADE_PROP("Requirement", std::string, m->GetRequirement(), m->SetRequirement(v))            // 9
      TOLVEX_FACADE_GET("SegmentID", std::string, m->GetSegmentId())                                       // 10
      TOLVEX_FACADE_PROP("Tag", std::string, m->GetTag(), m->SetTag(v))                                    // 11
      TOLVEX_FACADE_PROP("UseStatus", std::string, m->GetUserRequirement(), m->SetUserRequirement(v))      // 12
      TOLVEX_FACADE_PROP("UserRequirement", std::string, m->GetUserRequirement(), m->SetUserRequirement(v))  // 13
      TOLVEX_FACADE_GET("LoopSection", std::string, m->GetLoopSection())                                   // 14
      TOLVEX_FACADE_GET("Position", int32_t, m->GetPosition())                                             // 15
      TOLVEX_FACADE_PROP("MaxUseCount", int32_t, m->GetMaxUseCount(), m->SetMaxUseCount(v))                // 16
      TOLVEX_FACADE_PROP("Sequence", int32_t, m->GetSequence(), m->SetSequence(v))                         // 17
      TOLVEX_FACADE_PROP("MaximumUseDesc", std::string, m->GetMaximumUseText(), m->SetMaximumUseText(v))   // 18
      TOLVEX_FACADE_GET("Definition", TOLVEX_FACADE_OBJ, HandOut<CSefSegment>(m->GetDefinition()))                   // 19
      TOLVEX_FACADE_PROP("LoopRepeat", int32_t, m->GetLoopRepeat(), m->SetLoopRepeat(v))                   // 20
      TOLVEX_FACADE_PROP("LoopRepeatDesc", std::string, m->GetLoopRepeatText(), m->SetLoopRepeatText(v))   // 21
      TOLVEX_FACADE_GET("OrdinalNumberInStep", std::string, m->GetOrdinalText())                           // 22
      TOLVEX_FACADE_PROP("PositionNumberIncrement", int32_t, m->GetPositionIncrement(), m->SetPositionIncrement(v))  // 23
      TOLVEX_FACADE_GET("TransactionSetId", std::string, m->GetTransactionSetId())                         // 24
      TOLVEX_FACADE_GET("MessageId", std::string, m->GetTransactionSetId())                                // 25
      TOLVEX_FACADE_GET("CurrentLoop", std::string, m->GetCurrentLoop())                                   // 26
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 27
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                           // 28
      TOLVEX_FACADE_GET("Count", int32_t, m->GetElementCount())                                            // 29
      TOLVEX_FACADE_METHOD("GetElementByPosition", TOLVEX_FACADE_OBJ, (int32_t n), ReferencePosition(m, n))          // 30
      TOLVEX_FACADE_METHOD("IsCompositeElement", bool, (int32_t n), m->IsCompositeElement(n) != 0)         // 31
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSets>(m->GetTextByNum(n)))  // 32
      TOLVEX_FACADE_GET("SemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))     // 33
      TOLVEX_FACADE_PROP("LoopOrdinalNumber", int32_t, m->GetLoopOrdinalNumber(), m->SetLoopOrdinalNumber(v))  // 34
      TOLVEX_FACADE_PROP("LoopPosition", int32_t, m->GetLoopPosition(), m->SetLoopPosition(v))             // 35
      TOLVEX_FACADE_GET("TableMarker", std::string, m->GetTableMarker())                                   // 36
      .Build();
  return map;
}

// The puts of Description and CountDesc of the positions change nothing: the
// next get gives the former text.
const DispatchMap& CsefSetsSegElement::Map() {
  using Self = CsefSetsSegElement;
  // Count is the constant 0 because a simple element has no parts, which lets a client read Count
  // on a simple or a composite position without knowing which it holds. In the two rows whose put
  // does nothing, (void)m is an expression that fills the macro's put slot and leaves v unused.
  // UserRequirement reads the mark, and UserRequirementDesc reads GetUserRequirement; on
  // CsefSetsSegment the name UserRequirement calls GetUserRequirement itself, so the same name has
  // a different source there.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{3ADD6F73-7B48-4DF4-B9B0-EF1969823E43}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                                        // 1
      TOLVEX_FACADE_PROP("Requirement", std::string, m->GetRequirement(), m->SetRequirement(v))             // 2
      TOLVEX_FACADE_PROP("MinimumLength", int32_t, m->GetMinimumLength(), m->SetMinimumLength(v))           // 3
      TOLVEX_FACADE_PROP("MaximumLength", int32_t, m->GetMaximumLength(), m->SetMaximumLength(v))           // 4
      TOLVEX_FACADE_GET("DataType", std::string, m->GetDataType())                                          // 5
      TOLVEX_FACADE_PROP("ElementPosition", std::string, m->GetElementPosition(), m->SetElementPosition(v))  // 6
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                            // 7
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 8
      TOLVEX_FACADE_GET("Count", int32_t, 0)                                                                // 9
      TOLVEX_FACADE_GET("Code", TOLVEX_FACADE_OBJ, HandOut<CsefSetsCode>(m->GetCodeList()))                           // 10
      TOLVEX_FACADE_PROP("Description", std::string, m->GetDescription(), (void)m)                         // 11
      TOLVEX_FACADE_PROP("CountDesc", std::string, m->GetCountDescription(), (void)m)                       // 12
      TOLVEX_FACADE_PROP("OrdinalNumber", int32_t, m->GetOrdinalNumber(), m->SetOrdinalNumber(v))           // 13
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSets>(m->GetTextByNum(n)))  // 14
      TOLVEX_FACADE_GET("SemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))      // 15
      TOLVEX_FACADE_PROP("RepeatCount", int32_t, m->GetRepeatCount(), m->SetRepeatCount(v))                 // 16
      TOLVEX_FACADE_PROP("UserRequirement", std::string, m->GetUserRequirementMark(), m->SetUserRequirementMark(v))  // 17
      TOLVEX_FACADE_PROP("UserRequirementDesc", std::string, m->GetUserRequirement(), m->SetUserRequirement(v))      // 18
      .Build();
  return map;
}

// Rows 1 to 9 carry the same names in the same order as CsefSetsSegElement, but the two part after
// that. Row 11 is Description on the simple element and GetElementByPosition here, and RepeatCount
// is row 16 in both. A client that received a position from a segment reference can rely on shared
// names, not on shared numbers beyond 9.
const DispatchMap& CsefSetsComposite::Map() {
  using Self = CsefSetsComposite;
  // Count comes from the model here, and GetElementByPosition wraps its result directly in a
  // CsefSetsSegElement, with no choice of class as in ReferencePosition: the parts of a composite
  // are simple elements. There is no Code row, so a client reaches codes through the parts. The
  // put of Description discards its value in the same way as on the simple element.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{ED448859-412C-4562-BEFD-6D1E77EE97D8}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                                        // 1
      TOLVEX_FACADE_PROP("Requirement", std::string, m->GetRequirement(), m->SetRequirement(v))             // 2
      TOLVEX_FACADE_PROP("MinimumLength", int32_t, m->GetMinimumLength(), m->SetMinimumLength(v))           // 3
      TOLVEX_FACADE_PROP("MaximumLength", int32_t, m->GetMaximumLength(), m->SetMaximumLength(v))           // 4
      TOLVEX_FACADE_GET("DataType", std::string, m->GetDataType())                                          // 5
      TOLVEX_FACADE_PROP("ElementPosition", std::string, m->GetElementPosition(), m->SetElementPosition(v))  // 6
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                            // 7
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 8
      TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                                    // 9
      TOLVEX_FACADE_PROP("Description", std::string, m->GetDescription(), (void)m)                         // 10
      TOLVEX_FACADE_METHOD("GetElementByPosition", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSetsSegElement>(m->GetElementByPosition(n)))                         // 11
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSets>(m->GetTextByNum(n)))  // 12
      TOLVEX_FACADE_GET("SemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))      // 13
      TOLVEX_FACADE_PROP("UserRequirement", std::string, m->GetUserRequirementMark(), m->SetUserRequirementMark(v))  // 14
      TOLVEX_FACADE_PROP("UserRequirementDesc", std::string, m->GetUserRequirement(), m->SetUserRequirement(v))      // 15
      TOLVEX_FACADE_PROP("RepeatCount", int32_t, m->GetRepeatCount(), m->SetRepeatCount(v))                 // 16
      .Build();
  return map;
}

}  // namespace tolvex::sef
// clang-format on
