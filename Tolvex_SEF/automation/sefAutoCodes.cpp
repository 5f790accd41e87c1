// Facades of the .CODES section: the code table, code lists with their code
// sets, uses, code parts and values, and the same code lists as seen from an
// element position of a segment or of a transaction set.
#include "Tolvex_SEF/automation/sefAuto.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeTable.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oText.h"

// The dispatch tables are written with member macros that a formatter
// cannot read; they keep their hand layout.
// clang-format off

namespace tolvex::sef {

using ole::DispatchMap;
using ole::DispatchMapBuilder;
using ole::SCode;
using ole::Variant;

namespace {
// Turns GetImplements, which answers through an out pointer, into one expression a member macro
// can take; F picks the facade class the client receives.
template <class F, class Owner>
TOLVEX_FACADE_OBJ Implementation(const Owner* m, int32_t n) {
  // Starts as null because the result of GetImplements is not looked at; left untouched, it makes
  // HandOut answer a null object.
  CoCodeImplement* out = nullptr;
  m->GetImplements(n, &out);
  return HandOut<F>(out);
}
}  // namespace

// The CSefFacade constructor calls Map(), so the table is a function static, built on the first
// call and shared from then on. A member's id is its place in the chain. A new member belongs
// right before Build(): put between GetCodes and GetCodesByNum, it would take id 3 and push the
// four behind it up by one.
const DispatchMap& CsefCodeTable::Map() {
  using Self = CsefCodeTable;
  // The two lookups treat a miss differently. GuardedKey passes &found and &message as the out
  // pack and raises the engine's last error when GetCodes answers a negative status; with 0 or
  // more and nothing found, the client gets null. GetCodesByNum drops the getter's result, so a
  // miss there is null and no error.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{EC3025A7-DC02-11D3-A1FC-DB03111ADF44}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())  // 1
      TOLVEX_FACADE_METHOD("GetCodes", TOLVEX_FACADE_OBJ, (const Variant& key),
                 (GuardedKey<CSefCode, CoCode>("CsefCodeTable::GetCodes", m,
                     [&](auto... out) { return m->GetCodes(key, out...); })))  // 2
      TOLVEX_FACADE_METHOD("GetCodesByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 (GuardedByNum<CSefCode, CoCode>("CsefCodeTable::GetCodesByNum",
                     [&](auto out) { m->GetCodesByNum(n, out); })))  // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))  // 4
      TOLVEX_FACADE_METHOD("AddCode", SCode, (const std::string& elementId), Sc(m->AddCode(std::string(elementId))))  // 5
      TOLVEX_FACADE_METHOD("RemoveCodeByNum", SCode, (int32_t n), Sc(m->RemoveCodeByNum(n)))  // 6
      .Build();
  return map;
}

const DispatchMap& CSefCode::Map() {
  using Self = CSefCode;
  // These calls do not go through Guarded, so a model exception is not turned into message 12306
  // at this level, as it is for the lookups of CsefCodeTable. Partitions takes a 16-bit number, at
  // most 32767, Implements a 32-bit one.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{835DFD84-5294-11D2-A901-000000000000}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())  // 1
      TOLVEX_FACADE_METHOD("Implements", TOLVEX_FACADE_OBJ, (int32_t n), Implementation<CSefCodeImplement>(m, n))  // 2
      TOLVEX_FACADE_METHOD("Partitions", TOLVEX_FACADE_OBJ, (int16_t n), [&] {
        // A lambda called on the spot packs the three statements into the one expression the macro
        // takes; out starts null since the result of GetPartitions is dropped.
        CoCodePart* out = nullptr;
        m->GetPartitions(n, &out);
        return HandOut<CSefCodePart>(out);
      }())                                                            // 3
      TOLVEX_FACADE_GET("LineNumber", int32_t, m->GetLineNumber())                // 4
      TOLVEX_FACADE_GET("PartitionCount", int32_t, m->GetPartitionCount())        // 5
      TOLVEX_FACADE_GET("ImplementationCount", int32_t, m->GetImplementationCount())  // 6
      .Build();
  return map;
}

const DispatchMap& CSefCodeImplement::Map() {
  using Self = CSefCodeImplement;
  // GetUse and GetPartition return plain pointers, so these go straight into HandOut: null stays
  // null, anything else becomes a new facade that does not own its target.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{3C1632A3-1942-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                                  // 1
      TOLVEX_FACADE_GET("Ordinal", std::string, m->GetOrdinal())                                      // 2
      TOLVEX_FACADE_GET("Reference", int32_t, m->GetNumber())                                         // 3
      TOLVEX_FACADE_GETP("Uses", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CSefCodeImpUse>(m->GetUse(n)))        // 4
      TOLVEX_FACADE_GETP("Partitions", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CSefCodePart>(m->GetPartition(n)))  // 5
      TOLVEX_FACADE_GET("UsesCount", int32_t, m->GetUseCount())                                       // 6
      TOLVEX_FACADE_GET("PartitionCount", int32_t, m->GetPartitionCount())                            // 7
      .Build();
  return map;
}

const DispatchMap& CSefCodeImpUse::Map() {
  using Self = CSefCodeImpUse;
  // SegmentOrdinal and ElementOrdinal are strings, not numbers. The Uses of both position views
  // further down hand out this class too, so a change here reaches them as well.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{3C1632A2-1942-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())             // 1
      TOLVEX_FACADE_GET("Transactionset", std::string, m->GetTransactionSet())   // 2
      TOLVEX_FACADE_GET("SegmentOrdinal", std::string, m->GetSegmentPosition())  // 3
      TOLVEX_FACADE_GET("ElementOrdinal", std::string, m->GetElementPosition())  // 4
      TOLVEX_FACADE_GET("Component", std::string, m->GetComponent())             // 5
      .Build();
  return map;
}

const DispatchMap& CSefCodePart::Map() {
  using Self = CSefCodePart;
  // Values goes through GuardedKey, so a negative status raises the engine's last error, while
  // GetValuesByNum answers null for a miss. CoCodePart::GetValues is the place logged with an
  // unexpected exception; it names the model's getter, not the member Values.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{3C1632A4-1942-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())  // 1
      TOLVEX_FACADE_GET("PartitionNumber", int32_t, m->GetNumber())   // 2
      TOLVEX_FACADE_GETP("Values", TOLVEX_FACADE_OBJ, (const Variant& key),
               (GuardedKey<CSefCodeValue, CoCodeValue>("CoCodePart::GetValues", m,
                   [&](auto... out) { return m->GetValues(key, out...); })))  // 3
      TOLVEX_FACADE_GET("Count", int32_t, m->GetValueCount())          // 4
      TOLVEX_FACADE_METHOD("GetValuesByNum", TOLVEX_FACADE_OBJ, (int32_t n), [&] {
        CoCodeValue* found = nullptr;
        m->GetValueByOrdinal(n, &found);
        return HandOut<CSefCodeValue>(found);
      }())  // 5
      .Build();
  return map;
}

const DispatchMap& CSefCodeValue::Map() {
  using Self = CSefCodeValue;
  // Text is the one writable member: kind selects the text for get and put alike, and v in the
  // SetText call is the new value, named by the macro. IsAdded is made a bool by the comparison, 0
  // false and anything else true. The value views for positions have neither IsAdded nor
  // Description.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{3C1632A5-1942-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                // 1
      TOLVEX_FACADE_GET("PartitionNumber", int32_t, m->GetPartitionNumber())        // 2
      TOLVEX_FACADE_GET("Reference", int32_t, m->GetImplementationNumber())         // 3
      TOLVEX_FACADE_GET("Value", std::string, m->GetCode())                         // 4
      TOLVEX_FACADE_GET("Ordinal", int32_t, m->GetOrdinal())                        // 5
      TOLVEX_FACADE_GET("IsAdded", bool, m->IsAdded() != 0)                         // 6
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 7
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                    // 8
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), [&] {
        // Goes out as CsefTextElms, where the segment view uses CsefTextSegs and the
        // transaction-set view CsefTextSets. All three front CoTextObj, so the context shows in
        // the facade class alone.
        CoTextObj* text = nullptr;
        m->GetTextByNum(n, &text);
        return HandOut<CsefTextElms>(text);
      }())                                                               // 9
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())            // 10
      .Build();
  return map;
}

// ---- a code list seen from a position: segment context ----

// Partitions by their number; the ...ByNum methods count the views in the
// order they were made (1 to PartitionCount), so a client can walk them.
const DispatchMap& CsefSegCode::Map() {
  using Self = CsefSegCode;
  // If the first view made is for partition 5 and the second for partition 7,
  // GetPartitionsByNum(2) and Partitions(7) answer the same view. Code sets follow the same split
  // between GetImplementationByNumber and GetImplementationByPosition.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{E13CF61F-3F1A-4842-BABE-FC6620B2960C}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                  // 1
      TOLVEX_FACADE_GET("PartitionCount", int32_t, m->GetPartitionCount())            // 2
      TOLVEX_FACADE_GET("ImplementationCount", int32_t, m->GetImplementationCount())  // 3
      TOLVEX_FACADE_GETP("Implements", TOLVEX_FACADE_OBJ, (int32_t n),
               HandOut<CsefSegCodeImplement>(m->GetImplementationByNumber(n)))                      // 4
      TOLVEX_FACADE_GETP("Partitions", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefSegCodePart>(m->GetPartition(n)))    // 5
      TOLVEX_FACADE_METHOD("GetPartitionsByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSegCodePart>(m->GetPartitionByPosition(n)))                            // 6
      TOLVEX_FACADE_METHOD("GetImplementsByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSegCodeImplement>(m->GetImplementationByPosition(n)))                  // 7
      .Build();
  return map;
}

namespace {
// The code set's own number (no instance is ever made by the model).
int32_t CodeSetNumber(const CoSegCodeImplementObj* m) {
  // Without a code set, Reference reads 0, the same answer as from a facade without a model, so a
  // client cannot tell the two apart by it.
  const CoCodeImplement* codeSet = m->GetCodeSet();
  return codeSet ? codeSet->GetNumber() : 0;
}
// Reads the use from the code set itself, so the client gets the ordinary CSefCodeImpUse; without
// a code set the null passes through HandOut.
CoCodeImpUse* CodeSetUse(const CoSegCodeImplementObj* m, int32_t n) {
  const CoCodeImplement* codeSet = m->GetCodeSet();
  return codeSet ? codeSet->GetUse(n) : nullptr;
}
}  // namespace

const DispatchMap& CsefSegCodeImplement::Map() {
  using Self = CsefSegCodeImplement;
  // Reference and Uses are answered from the code set behind the view, the other members by the
  // view itself. UsesCount is the view's, so it has to stay in step with what CodeSetUse can
  // reach.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{681ED95F-84BE-41FA-B8A2-35D36122D4BE}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                                        // 1
      TOLVEX_FACADE_GET("Ordinal", std::string, m->GetOrdinal())                                            // 2
      TOLVEX_FACADE_GET("Reference", int32_t, CodeSetNumber(m))                                             // 3
      TOLVEX_FACADE_GET("PartitionCount", int32_t, m->GetPartitionCount())                                  // 4
      TOLVEX_FACADE_GETP("Partitions", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefSegCodePart>(m->GetPartition(n)))  // 5
      TOLVEX_FACADE_GET("UsesCount", int32_t, m->GetUseCount())                                             // 6
      TOLVEX_FACADE_GETP("Uses", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CSefCodeImpUse>(CodeSetUse(m, n)))           // 7
      .Build();
  return map;
}

const DispatchMap& CsefSegCodePart::Map() {
  using Self = CsefSegCodePart;
  // Values gets a pointer from the view and no status, so unlike Values of CSefCodePart it raises
  // no engine error on a miss; the client has to test for a null object.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{71066D76-6181-4DA0-B04B-EED929298A03}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                                        // 1
      TOLVEX_FACADE_GET("PartitionNumber", int32_t, m->GetNumber())                                         // 2
      TOLVEX_FACADE_GET("Count", int32_t, m->GetValueCount())                                               // 3
      TOLVEX_FACADE_GETP("Values", TOLVEX_FACADE_OBJ, (const Variant& key), HandOut<CsefSegCodeValue>(m->GetValues(key)))  // 4
      TOLVEX_FACADE_METHOD("GetValuesByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSegCodeValue>(m->GetValueByPosition(n)))                             // 5
      .Build();
  return map;
}

const DispatchMap& CsefSegCodeValue::Map() {
  using Self = CsefSegCodeValue;
  // CsefSetsCodeValue fronts the same model class. The facade keeps no text itself: SetText writes
  // to the model, where other facades over that object read it.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{B463687E-C2A5-4885-A7E1-2253A9A01EEA}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())          // 1
      TOLVEX_FACADE_GET("PartitionNumber", int32_t, m->GetPartitionNumber())  // 2
      TOLVEX_FACADE_GET("Reference", int32_t, m->GetImplementationNumber())   // 3
      TOLVEX_FACADE_GET("Value", std::string, m->GetCode())                   // 4
      TOLVEX_FACADE_GET("Ordinal", int32_t, m->GetOrdinal())                  // 5
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())              // 6
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 7
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSegs>(m->GetTextByNum(n)))      // 8
      .Build();
  return map;
}

// ---- a code list seen from a position: transaction-set context ----

const DispatchMap& CsefSetsCode::Map() {
  using Self = CsefSetsCode;
  // Shares the model class of CsefSegCode, but the ByNum members stand in opposite order: id 6 is
  // GetImplementsByNum here and GetPartitionsByNum there. A client calling by id must know which
  // facade it holds, and reordering either table would break its calls.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{366E55B1-329F-4A71-A63B-47E836DDBBFB}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                  // 1
      TOLVEX_FACADE_GET("PartitionCount", int32_t, m->GetPartitionCount())            // 2
      TOLVEX_FACADE_GET("ImplementationCount", int32_t, m->GetImplementationCount())  // 3
      TOLVEX_FACADE_GETP("Implements", TOLVEX_FACADE_OBJ, (int32_t n),
               HandOut<CsefSetsCodeImplement>(m->GetImplementationByNumber(n)))                     // 4
      TOLVEX_FACADE_GETP("Partitions", TOLVEX_FACADE_OBJ, (int16_t n), HandOut<CsefSegCodePart>(m->GetPartition(n)))    // 5
      TOLVEX_FACADE_METHOD("GetImplementsByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSegCodeImplement>(m->GetImplementationByPosition(n)))                  // 6
      TOLVEX_FACADE_METHOD("GetPartitionsByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSegCodePart>(m->GetPartitionByPosition(n)))                            // 7
      .Build();
  return map;
}

const DispatchMap& CsefSetsCodeImplement::Map() {
  using Self = CsefSetsCodeImplement;
  // Keeps the ids of CsefSegCodeImplement and uses the same two helpers; the interface id and the
  // class of the partitions differ. CsefSetsCodePart leads on to CsefSetsCodeValue and
  // CsefTextSets, so this path stays in the transaction-set classes.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{30ACD66E-5C9C-4035-80EF-2E5627990497}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())                                         // 1
      TOLVEX_FACADE_GET("Ordinal", std::string, m->GetOrdinal())                                             // 2
      TOLVEX_FACADE_GET("Reference", int32_t, CodeSetNumber(m))                                              // 3
      TOLVEX_FACADE_GET("PartitionCount", int32_t, m->GetPartitionCount())                                   // 4
      TOLVEX_FACADE_GETP("Partitions", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefSetsCodePart>(m->GetPartition(n)))  // 5
      TOLVEX_FACADE_GET("UsesCount", int32_t, m->GetUseCount())                                              // 6
      TOLVEX_FACADE_GETP("Uses", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CSefCodeImpUse>(CodeSetUse(m, n)))            // 7
      .Build();
  return map;
}

const DispatchMap& CsefSetsCodePart::Map() {
  using Self = CsefSetsCodePart;
  // The key lookup is a method named GetValues here and a property named Values in
  // CsefSegCodePart, both with id 4, so a client that binds by name must tell them apart. A miss
  // is null, with no error raised.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{5451C25F-C354-4C36-A2F8-773C8BB7927C}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())  // 1
      TOLVEX_FACADE_GET("PartitionNumber", int32_t, m->GetNumber())   // 2
      TOLVEX_FACADE_GET("Count", int32_t, m->GetValueCount())         // 3
      TOLVEX_FACADE_METHOD("GetValues", TOLVEX_FACADE_OBJ, (const Variant& key), HandOut<CsefSetsCodeValue>(m->GetValues(key)))  // 4
      TOLVEX_FACADE_METHOD("GetValuesByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSetsCodeValue>(m->GetValueByPosition(n)))  // 5
      .Build();
  return map;
}

const DispatchMap& CsefSetsCodeValue::Map() {
  using Self = CsefSetsCodeValue;
  // Matches CsefSegCodeValue in names and ids; only the interface id and the class from
  // GetTextByNum differ, so a member added to one list has to go to the same place in the other to
  // keep them alike.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{4B8AF54B-A999-4699-9041-6ACBF00162E1}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())          // 1
      TOLVEX_FACADE_GET("PartitionNumber", int32_t, m->GetPartitionNumber())  // 2
      TOLVEX_FACADE_GET("Reference", int32_t, m->GetImplementationNumber())   // 3
      TOLVEX_FACADE_GET("Value", std::string, m->GetCode())                   // 4
      TOLVEX_FACADE_GET("Ordinal", int32_t, m->GetOrdinal())                  // 5
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())              // 6
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 7
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSets>(m->GetTextByNum(n)))      // 8
      .Build();
  return map;
}

}  // namespace tolvex::sef
// clang-format on
