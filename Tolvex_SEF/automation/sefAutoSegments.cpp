// Facades of the .SEGS section (segments, their element positions, masks and
// relation rules) and of the .SEMREFS section (semantic references and rules).
#include "Tolvex_SEF/automation/sefAuto.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oSegment.h"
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
// A position found in a segment: a composite position or a simple one.
TOLVEX_FACADE_OBJ SegmentPosition(CoSegEleObj* position) {
  // The composite test has to come first: without it a composite position would be wrapped as a
  // simple one, and the caller would lose Count and GetElements, which CSefSegElement does not
  // have.
  if (auto* composite = dynamic_cast<CoSegComposite*>(position)) return HandOut<CsefSegComposite>(composite);
  // A null position also ends up here, since dynamic_cast of a null pointer gives null and the
  // test above then fails.
  return HandOut<CSefSegElement>(position);
}

// A text of a position: a composite text when the position's text is kept in
// .TEXT,COMS (its parent is a composite), else a segment text.
TOLVEX_FACADE_OBJ PositionText(CoTextObj* text) {
  // The cast only serves as a test; the original pointer is what gets wrapped. A null text fails
  // the test and goes to the segment text facade.
  if (dynamic_cast<CoTextComs*>(text)) return HandOut<CsefTextComs>(text);
  return HandOut<CsefTextSegs>(text);
}
}  // namespace

const DispatchMap& CsefSegmentTable::Map() {
  using Self = CsefSegmentTable;
  // GetSegments takes a string id and wraps what the model returns directly, without the guard
  // helpers that the element and composite tables use for their lookups. A position number
  // therefore has to go through GetSegmentsByNum and can't be passed as a key.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{EC3025A1-DC02-11D3-A1FC-DB03111ADF44}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())                                                            // 1
      TOLVEX_FACADE_METHOD("GetSegments", TOLVEX_FACADE_OBJ, (const std::string& id), HandOut<CSefSegment>(m->GetSegment(id)))  // 2
      TOLVEX_FACADE_METHOD("GetSegmentsByNum", TOLVEX_FACADE_OBJ, (int32_t n), [&] {
        // Starts as null so that a lookup that writes nothing gives HandOut a null pointer and not
        // an undefined one. The type is the general CoObject because GetByNum fills a slot of that
        // type; the template argument of HandOut selects the segment facade.
        CoObject* found = nullptr;
        m->GetByNum(n, &found);
        return HandOut<CSefSegment>(found);
      }())                                                                                             // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))                            // 4
      .Build();
  return map;
}

// A segment offers much the same members as a composite, among them masks, dependencies, texts and
// the syntax check, but the ids differ. Reset, for example, is 10 here and 7 on CsefComposite, so
// an id can't be carried over from one facade to the other.
const DispatchMap& CSefSegment::Map() {
  using Self = CSefSegment;
  // Mask is the number from GetCurrentMask turned into text, and it has no setter. ElementsCount
  // and Count read the same model value. IsCompositeElement compares the whole result with zero,
  // unlike the low-byte checks of CSefElement. Text is the only property that can be written.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{031D65EA-B0AF-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("SegmentId", std::string, m->GetSegmentId())         // 1
      TOLVEX_FACADE_GET("SyntaxRule", std::string, m->GetSyntaxRule())       // 2
      TOLVEX_FACADE_GET("Mask", std::string, NumText(m->GetCurrentMask()))   // 3
      TOLVEX_FACADE_GET("ElementsCount", int32_t, m->GetElementsCount())     // 4
      TOLVEX_FACADE_GET("MasksCount", int32_t, m->GetMasksCount())           // 5
      TOLVEX_FACADE_METHOD("GetElements", TOLVEX_FACADE_OBJ, (const Variant& key),
                 Guarded("CoSegment::GetElements", [&] {
                   // Both out arguments are local to the call. This lookup is spelled out, not
                   // left to GuardedKey, because the facade class isn't known until the position
                   // has been found: GuardedKey names one facade as a template argument, while
                   // here SegmentPosition chooses between two.
                   CoSegEleObj* found = nullptr;
                   std::string message;
                   // Only a negative result counts as failure: -1 goes to RaiseLastError, while 0
                   // or 1 carries on to the wrapping. The error is taken from the model object m;
                   // the text in message is not used here.
                   if (m->GetElements(key, &found, &message) < 0) RaiseLastError(m);
                   // The facade depends on the runtime type of the position, so a caller that
                   // walks the positions of one segment can receive CsefSegComposite for some and
                   // CSefSegElement for others.
                   return SegmentPosition(found);
                 }))                                                                                  // 6
      TOLVEX_FACADE_METHOD("GetMasks", TOLVEX_FACADE_OBJ, (const std::string& key), HandOut<CSefSegMasks>(m->GetMasks(key)))  // 7
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                                        // 8
      TOLVEX_FACADE_METHOD("CheckSyntaxRules", SCode, (const std::string& text), [&] {
        // Receives the model's second result and is then discarded; a caller of CheckSyntaxRules
        // sees only the SCode made from the return value.
        int32_t violated = 0;
        return Sc(m->CheckSyntaxRules(text, &violated));
      }())                                                                                            // 9
      TOLVEX_FACADE_METHOD0("Reset", SCode, Sc(m->Reset()))                                                     // 10
      TOLVEX_FACADE_GET("LineNumber", int32_t, m->GetLineNumber())                                              // 11
      TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))  // 12
      TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                                // 13
      TOLVEX_FACADE_GET("Count", int32_t, m->GetElementsCount())                                                // 14
      TOLVEX_FACADE_METHOD("IsCompositeElement", bool, (int32_t n), m->IsCompositeElement(n) != 0)              // 15
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSegs>(m->GetTextByNum(n)))     // 16
      TOLVEX_FACADE_METHOD0("GetSemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))   // 17
      TOLVEX_FACADE_METHOD0("GetDependencies", TOLVEX_FACADE_OBJ, HandOut<CSefSegRelations>(m->GetDependencies()))       // 18
      .Build();
  return map;
}

// The members a simple and a composite position of a segment share, ids 3 to
// 14 of both.
#define SEF_POSITION_COMMON                                                                                    \
  TOLVEX_FACADE_PROP("Requirement", std::string, m->GetRequirement(), m->SetRequirement(v))                    \
  TOLVEX_FACADE_PROP("UserRequirement", std::string, m->GetUserRequirement(), m->SetUserRequirement(v))        \
  TOLVEX_FACADE_PROP("RepeatCounts", std::string, NumText(m->GetRepeatCount()), m->SetRepeatCount(TextNum(v))) \
  TOLVEX_FACADE_PROP("Mask", std::string, NumText(m->GetMaskNumber()), m->SetMaskNumber(TextNum(v)))           \
  TOLVEX_FACADE_PROP("OrdinalNumber", int32_t, m->GetOrdinalNumber(), m->SetOrdinalNumber(v))                  \
  TOLVEX_FACADE_PROP("CountDesc", std::string, m->GetCountDesc(), m->SetCountDesc(v))                          \
  TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())                                           \
  TOLVEX_FACADE_PROP("MinimumLength", int32_t, m->GetMinimumLength(), m->SetMinimumLength(v))                  \
  TOLVEX_FACADE_PROP("MaximumLength", int32_t, m->GetMaximumLength(), m->SetMaximumLength(v))                  \
  TOLVEX_FACADE_GET("UserRequirementDesc", std::string, m->GetUserRequirementDesc())                           \
  TOLVEX_FACADE_GET("TextCount", int32_t, m->GetTextCount())                                                   \
  TOLVEX_FACADE_PROPP("Text", std::string, (const std::string& kind), m->GetText(kind), m->SetText(kind, v))

// Serves the positions that SegmentPosition does not recognise as composite. The shared block must
// stay third in the table: it expands to twelve entries, so after two entries of its own it fills
// 3 to 14 and Code becomes 15.
const DispatchMap& CSefSegElement::Map() {
  using Self = CSefSegElement;
  // Within the shared block, RepeatCounts and Mask are exchanged as text: NumText converts on
  // reading and TextNum on writing, while OrdinalNumber and the two lengths stay int32_t.
  // GetTextByNum goes through PositionText because the text may be a composite text or a segment
  // text, and each has its own facade.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{031D65E9-B0AF-11D3-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("ElementId", std::string, m->GetElementId())            // 1
      TOLVEX_FACADE_GET("ElementPosition", std::string, m->GetPositionKey())    // 2
      SEF_POSITION_COMMON                                             // 3 .. 14
      TOLVEX_FACADE_GET("Code", TOLVEX_FACADE_OBJ, HandOut<CsefSegCode>(m->GetCodeViews()))                           // 15
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), PositionText(m->GetTextByNum(n)))          // 16
      TOLVEX_FACADE_GET("SemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))      // 17
      TOLVEX_FACADE_GET("DataType", std::string, m->GetDataType())                                          // 18
      .Build();
  return map;
}

// Uses the same shared block as the simple position, so an entry added to that block moves the
// later ids of both facades. The two agree in layout up to 15 and then part: 16 is Count here but
// GetTextByNum there.
const DispatchMap& CsefSegComposite::Map() {
  using Self = CsefSegComposite;
  // CompositeId reads GetElementId, since for a composite position the element id of the model
  // object is the id of the composite. GetElements can use GuardedKey because what it finds is
  // wrapped as one facade, CsefComElement, with no choice by type. GetTextByNum hands out segment
  // texts without a type test, and there is no DataType entry.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{DEFB5E2E-8F4B-4DDD-AAED-0A3AEAB4534B}")})
      TOLVEX_FACADE_GET("CompositeId", std::string, m->GetElementId())          // 1
      TOLVEX_FACADE_GET("CompositePosition", std::string, m->GetPositionKey())  // 2
      SEF_POSITION_COMMON                                             // 3 .. 14
      TOLVEX_FACADE_GET("Code", TOLVEX_FACADE_OBJ, HandOut<CsefSegCode>(m->GetCodeViews()))  // 15
      TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                           // 16
      TOLVEX_FACADE_METHOD("GetElements", TOLVEX_FACADE_OBJ, (const Variant& key),
                 (GuardedKey<CsefComElement, CoSegEleObj>("CoSegment::GetElements", m,
                     [&](auto... out) { return m->GetElements(key, out...); })))  // 17
      TOLVEX_FACADE_METHOD("GetTextByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefTextSegs>(m->GetTextByNum(n)))  // 18
      TOLVEX_FACADE_GET("SemanticReference", TOLVEX_FACADE_OBJ, HandOut<CsefSemRef>(m->GetSemanticReference()))      // 19
      .Build();
  return map;
}

#undef SEF_POSITION_COMMON

// Handed out by GetMasks of both segments and composites. It is read-only: a caller reads Count
// and then fetches single entries through Mask with a number.
const DispatchMap& CSefSegMasks::Map() {
  using Self = CSefSegMasks;
  // Mask is a property with an argument, not a method. Its number goes to GetMask as received,
  // with no check against Count at this level.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{CDBE53D8-5A77-11D2-A90E-000000000000}")})
      TOLVEX_FACADE_GET("MaskNumber", std::string, NumText(m->GetMaskNumber()))                    // 1
      TOLVEX_FACADE_GET("SegmentId", std::string, m->GetSegmentId())                               // 2
      TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                           // 3
      TOLVEX_FACADE_GETP("Mask", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CSefSegMask>(m->GetMask(n)))        // 4
      .Build();
  return map;
}

const DispatchMap& CSefSegMask::Map() {
  using Self = CSefSegMask;
  // Read-only, and its numbers are given as text through NumText, including the two lengths that
  // the position facades give as int32_t. A caller comparing a mask length with a position length
  // has to convert one of them first. UseRequirement is read from GetMark, while
  // UserRequirementDesc has a getter of its own.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{CDBE53D4-5A77-11D2-A90E-000000000000}")})
      TOLVEX_FACADE_GET("ElementNumber", std::string, NumText(m->GetElementNumber()))  // 1
      TOLVEX_FACADE_GET("Requirement", std::string, m->GetRequirement())               // 2
      TOLVEX_FACADE_GET("MinimumLength", std::string, NumText(m->GetMinimumLength()))  // 3
      TOLVEX_FACADE_GET("MaximumLength", std::string, NumText(m->GetMaximumLength()))  // 4
      TOLVEX_FACADE_GET("UseRequirement", std::string, m->GetMark())                   // 5
      TOLVEX_FACADE_GET("CompositeMask", std::string, NumText(m->GetCompositeMask()))  // 6
      TOLVEX_FACADE_GET("UserRequirementDesc", std::string, m->GetUserRequirementDesc())  // 7
      .Build();
  return map;
}

const DispatchMap& CSefSegRelations::Map() {
  using Self = CSefSegRelations;
  // Reached through GetDependencies of a segment or a composite. Relation and
  // GetFriendlyDescription each pass their number straight to the model, and neither changes
  // anything; edits are made on the single relation that Relation hands out.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{F652BCC5-5ABA-11D2-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                                       // 1
      TOLVEX_FACADE_GETP("Relation", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CSefSegRelation>(m->GetRelation(n)))        // 2
      TOLVEX_FACADE_METHOD("GetFriendlyDescription", std::string, (int32_t n), m->GetFriendlyDescription(n))   // 3
      .Build();
  return map;
}

const DispatchMap& CSefSegRelation::Map() {
  using Self = CSefSegRelation;
  // RelationCode and the numbered RelationPosition can be written; RelationId, Reference and Count
  // can only be read. Writing a position passes the number and the text to the model together, so
  // whether a number is acceptable is decided there.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{F652BCC1-5ABA-11D2-AEC5-00400528C91D}")})
      TOLVEX_FACADE_GET("RelationId", std::string, m->GetRelationId())                                  // 1
      TOLVEX_FACADE_GET("Reference", int32_t, m->GetReference())                                        // 2
      TOLVEX_FACADE_PROP("RelationCode", std::string, m->GetRelationCode(), m->SetRelationCode(v))      // 3
      TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                                // 4
      TOLVEX_FACADE_PROPP("RelationPosition", std::string, (int32_t n), m->GetRelationPosition(n),
                m->SetRelationPosition(n, v))                                                 // 5
      .Build();
  return map;
}

// ---- .SEMREFS ----

const DispatchMap& CsefSemRefsTable::Map() {
  using Self = CsefSemRefsTable;
  // Both lookups return the model object directly, so no out slot is needed as in
  // GetSegmentsByNum. The table is one way to a CsefSemRef; elements, composites, components,
  // segments and segment positions also hand one out for themselves.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{22F13A53-B0B3-4DA7-8CC9-4EBD21CC4376}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())  // 1
      TOLVEX_FACADE_METHOD("GetSemanticReference", TOLVEX_FACADE_OBJ, (const std::string& key),
                 HandOut<CsefSemRef>(m->GetSemanticReference(key)))  // 2
      TOLVEX_FACADE_METHOD("GetSemanticReferenceByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSemRef>(m->GetSemanticReferenceByNum(n)))  // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))  // 4
      .Build();
  return map;
}

const DispatchMap& CsefSemRef::Map() {
  using Self = CsefSemRef;
  // OrdinalPath is the only writable member. Rules are fetched by number and can then be edited
  // through CsefSemanticRule, but this facade has no entry to add or remove one. ApplySemanticRule
  // takes no arguments and reports its outcome only as an SCode.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{7AAA4D4E-BB55-4FDD-80AA-FD8855C8770D}")})
      TOLVEX_FACADE_PROP("OrdinalPath", std::string, m->GetOrdinalPath(), m->SetOrdinalPath(v))  // 1
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())                                           // 2
      TOLVEX_FACADE_METHOD("GetSemanticRuleByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefSemanticRule>(m->GetSemanticRuleByNum(n)))               // 3
      TOLVEX_FACADE_METHOD0("ApplySemanticRule", SCode, Sc(m->ApplySemanticRule()))             // 4
      .Build();
  return map;
}

const DispatchMap& CsefSemanticRule::Map() {
  using Self = CsefSemanticRule;
  // Unlike the other facades, this one reads and assigns the model's fields directly, with no
  // getter or setter in between. A written string is therefore stored as it came, and nothing at
  // this level compares the fields with each other. Any rule that ties two of them together would
  // need setters in the model or a check added to these entries.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{D0CB91F8-B062-45E4-9DCA-547646030605}")})
      TOLVEX_FACADE_PROP("Condition", std::string, m->Condition, m->Condition = v)  // 1
      TOLVEX_FACADE_PROP("Type", std::string, m->Type, m->Type = v)                 // 2
      TOLVEX_FACADE_PROP("Setting", std::string, m->Setting, m->Setting = v)        // 3
      TOLVEX_FACADE_PROP("Parameter", std::string, m->Parameter, m->Parameter = v)  // 4
      TOLVEX_FACADE_PROP("CodeSet", std::string, m->CodeSet, m->CodeSet = v)        // 5
      TOLVEX_FACADE_PROP("ValueList", std::string, m->ValueList, m->ValueList = v)  // 6
      TOLVEX_FACADE_PROP("ExitName", std::string, m->ExitName, m->ExitName = v)     // 7
      TOLVEX_FACADE_PROP("Program", std::string, m->Program, m->Program = v)        // 8
      TOLVEX_FACADE_PROP("Function", std::string, m->Function, m->Function = v)     // 9
      .Build();
  return map;
}

}  // namespace tolvex::sef
// clang-format on
