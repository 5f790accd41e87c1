/*
 * Turns a set, semantic reference, object variable or value list reference into text, including
 * what it is linked to. DumpSetsRecord picks the case by dynamic_cast and appends to the caller's
 * string. A set is walked from its loops to its segment references, from each reference to its
 * element positions, and from a composite position to its components, with texts and code views
 * added on the way. Sub-lines begin with their line end instead of closing with it, so the last
 * one stays open for DumpRecord to finish.
 */
#pragma once
// The canonical dump of the records of .SETS, .SEMREFS, .OBJVARS and
// .VALREFS (with the element positions, texts and links the passes made),
// for the model dump of test_sefdoc_support.h.
#include <string>

#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/oValList.h"
#include "Tolvex_SEF/model/sets/oObjVar.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"
#include "Tolvex_SEF/model/sets/oValRef.h"

namespace tolvex::sef::testing {

// The definition follows the include of this header, so the name must be declared before the
// helpers below use it.
inline std::string Esc(const std::string& s);

// Shared by the three record kinds that are addressed by ordinal parts. Empty parts are printed
// too, so the six labels are the same on each of these lines.
inline std::string DumpSetsParts(const COrdinalParts& p) {
  return " set=" + Esc(p.setId) + " ord=" + Esc(p.segmentOrdinal) + " seg=" + Esc(p.segmentId) +
         " comp=" + Esc(p.compositePart) + " elm=" + Esc(p.elementOrdinal) + " dict=" + Esc(p.dictionaryElementId);
}

// The name differs from DumpDefinitionTexts because both templates live in this namespace and are
// included together; the same name would define one template twice.
template <class Owner>
std::string DumpSetsTexts(const Owner& o) {
  std::string out;
  for (int32_t n = 1; n <= o.GetTextCount(); ++n)
    if (CoTextObj* t = o.GetTextByNum(n)) out += " text{" + Esc(t->GetKey()) + "|" + Esc(t->GetDescriptionType()) + "}";
  return out;
}

// Null gives an empty string, while a view without partitions gives " codes{}", so the two stay
// apart. Partition 1 with value 00 carrying a text of key K and value 01 without texts gives "
// codes{p1:00(K;)01()}".
inline std::string DumpSetsCodeViews(const CoSegCodeObj* views) {
  if (!views) return std::string();
  std::string out = " codes{";
  for (int32_t p = 1; p <= views->GetPartitionCount(); ++p) {
    CoSegCodePartObj* part = views->GetPartitionByPosition(p);
    if (!part) continue;
    // The label is the partition's own number, not the loop position p, so it stays right where
    // the two differ.
    out += "p" + std::to_string(part->GetNumber()) + ":";
    for (int32_t v = 1; v <= part->GetValueCount(); ++v)
      if (CoSegCodeValueObj* value = part->GetValueByPosition(v)) {
        out += Esc(value->GetCode()) + "(";
        for (int32_t t = 1; t <= value->GetTextCount(); ++t)
          if (CoTextObj* text = value->GetTextByNum(t)) out += Esc(text->GetKey()) + ";";
        out += ")";
      }
  }
  return out + "}";
}

// indent goes after the leading line end: six spaces for a position of a segment reference, eight
// for a component.
inline std::string DumpSetsPosition(const CoSetsElementObj& e, const char* indent) {
  std::string out = "\n";
  out += indent;
  out += "pos " + Esc(e.GetElementPosition()) + " kind=" + std::to_string(e.GetKindNumber()) +
         " id=" + Esc(e.GetElementId()) + " ord=" + std::to_string(e.GetOrdinalNumber()) +
         " min=" + std::to_string(e.GetMinimumLength()) + " max=" + std::to_string(e.GetMaximumLength()) +
         " req=" + Esc(e.GetRequirementField()) + " mark=" + Esc(e.GetUserRequirementMark()) +
         " rep=" + std::to_string(e.GetRepeatCount()) + " cmask=" + std::to_string(e.GetCompositeMask()) +
         " ureq=" + Esc(e.GetUserRequirement()) + " desc=" + Esc(e.GetDescription()) +
         " semref=" + Esc(e.GetSemanticReference() ? e.GetSemanticReference()->GetKey() : "");
  // The casts here and below are unchecked and rest on the kind number alone: 0 must be a
  // CoSetsSegElement and 1 a CoSetsComposite. A new kind, or a changed number, has to be matched
  // here.
  if (e.GetKindNumber() == 0) {
    const auto& s = static_cast<const CoSetsSegElement&>(e);
    out += " vallist=" + Esc(s.GetValueList() ? s.GetValueList()->GetName() : "");
  }
  out += DumpSetsTexts(e) + DumpSetsCodeViews(e.GetCodeList());
  // Components come after the composite's own texts and codes, each on a line of its own through
  // the same function.
  if (e.GetKindNumber() == 1)
    for (CoSetsSegElement* c : static_cast<const CoSetsComposite&>(e).GetComponents())
      out += DumpSetsPosition(*c, "        ");
  return out;
}

// Appends the fields of a record of these sections (its sub-lines after
// line ends, the last one without); false for other records.
inline bool DumpSetsRecord(CoObject* r, std::string& out) {
  if (auto* s = dynamic_cast<CoSets*>(r)) {
    out += " set=" + Esc(s->GetTransactionSetId()) + " increment=" + std::to_string(s->GetPositionIncrement()) +
           " refs=" + std::to_string(s->GetSegmentReferenceCount()) + DumpSetsTexts(*s);
    // Loops come in the order of their container; its key is not printed, only path, sort key and
    // area of the entry.
    for (const auto& e : s->GetLoops())
      out += "\n    loop " + Esc(e.second.path) + " key=" + e.second.sortKey + " area=" + std::to_string(e.second.area);
    // The pointer is dereferenced at once, so each number from 1 to the count must give a
    // reference.
    for (int32_t n = 1; n <= s->GetSegmentReferenceCount(); ++n) {
      const CoSetsSegment& g = *s->GetSegmentReferenceByNum(n);
      // def= is 1 or 0 for whether a definition is linked, and semref= is the linked record's key,
      // or nothing without a link.
      out += "\n    ref " + std::to_string(g.GetSequence()) + " " + Esc(g.GetSegmentId()) +
             " area=" + std::to_string(g.GetArea()) + " pos=" + std::to_string(g.GetPosition()) +
             " ord=" + std::to_string(g.GetOrdinal()) + " ordText=" + Esc(g.GetOrdinalTextAsWritten()) +
             " req=" + Esc(g.GetRequirementField()) + " max=" + Esc(g.GetMaximumUseField()) +
             " mask=" + std::to_string(g.GetMask()) + " mark=" + Esc(g.GetUserRequirementMark()) +
             " marker=" + Esc(g.GetTableMarker()) + " opens=" + std::to_string(g.OpensLoop()) +
             " repeat=" + std::to_string(g.GetLoopRepeat()) + " repeatText=" + Esc(g.GetLoopRepeatText()) +
             " level=" + std::to_string(g.GetLoopLevel()) + " tag=" + Esc(g.GetTag()) +
             " loop=" + Esc(g.GetLoopSection()) + " current=" + Esc(g.GetCurrentLoop()) +
             " loopPos=" + std::to_string(g.GetLoopPosition()) +
             " loopOrd=" + std::to_string(g.GetLoopOrdinalNumber()) + " loopOrdText=" + Esc(g.GetLoopOrdinalText()) +
             " inc=" + Esc(g.GetPositionIncrementText()) + " sign=" + std::to_string(g.GetIncrementSign()) +
             " headerInc=" + Esc(g.GetLoopHeaderIncrementText()) + " desc=" + Esc(g.GetDescription()) +
             " def=" + std::to_string(g.GetDefinition() != nullptr) +
             " semref=" + Esc(g.GetSemanticReference() ? g.GetSemanticReference()->GetKey() : "") + DumpSetsTexts(g);
      for (CoSetsElementObj* e : g.GetElementPositions()) out += DumpSetsPosition(*e, "      ");
    }
    return true;
  }
  if (auto* s = dynamic_cast<CoSemRef*>(r)) {
    out += DumpSetsParts(s->GetParts()) + " rules=" + std::to_string(s->Count());
    // The count is already on the record's line, so a semantic reference without rules still shows
    // rules=0.
    for (int32_t n = 1; n <= s->Count(); ++n) {
      CoSemanticRule* rule = s->GetSemanticRuleByNum(n);
      out += "\n    rule " + Esc(rule->GetKey()) + " cond=" + Esc(rule->Condition) + " type=" + Esc(rule->Type) +
             " setting=" + Esc(rule->Setting) + " param=" + Esc(rule->Parameter);
    }
    return true;
  }
  if (auto* v = dynamic_cast<CoObjVar*>(r)) {
    out += DumpSetsParts(v->GetParts()) + " var=" + Esc(v->GetVariable()) + " value=" + Esc(v->GetValue());
    return true;
  }
  if (auto* v = dynamic_cast<CoValRef*>(r)) {
    out += DumpSetsParts(v->GetParts()) + " list=" + Esc(v->GetValue());
    return true;
  }
  // out is untouched at this point, so DumpRecord can pass the same string on to
  // DumpDefinitionsRecord.
  return false;
}

}  // namespace tolvex::sef::testing
