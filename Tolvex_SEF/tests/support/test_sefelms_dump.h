/*
 * Turns one element or definition record into text with its fields in a fixed order.
 * DumpDefinitionsRecord finds the record's class by dynamic_cast, appends to the caller's string
 * and answers whether it knew the record, so DumpRecord can go on to its next case. A definition
 * spreads over several lines: DumpPosition writes its expanded positions, then come its rules and
 * its masks.
 */
#pragma once
// The canonical dump of the records of .ELMS, .COMS and .SEGS (elements,
// definitions with their expanded positions, component copies, rules, masks,
// texts and element links), for the model dump of test_sefdoc_support.h.
#include <string>

#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/oText.h"

namespace tolvex::sef::testing {

// Declared ahead because test_sefdoc_support.h defines it only after including this header. It
// escapes control characters, so a line end inside a field cannot split a dump line.
inline std::string Esc(const std::string& s);

// Owner needs GetTextCount and GetTextByNum, numbered from 1; a number that gives null is skipped.
// Only key and description type appear, not the text's content.
template <class Owner>
std::string DumpDefinitionTexts(const Owner& o) {
  std::string out;
  for (int32_t n = 1; n <= o.GetTextCount(); ++n)
    if (CoTextObj* t = o.GetTextByNum(n)) out += " text{" + Esc(t->GetKey()) + "|" + Esc(t->GetDescriptionType()) + "}";
  return out;
}

inline std::string DumpPosition(CoSegEleObj* p) {
  // id= is the position's own id and element= that of the linked element, so a position without a
  // link shows as a dash.
  std::string out = "    pos " + Esc(p->GetPositionKey()) + " id=" + Esc(p->GetElementId()) +
                    " req=" + Esc(p->GetRequirementField()) + " mark=" + Esc(p->GetUserRequirement()) +
                    " base=" + Esc(p->GetBaseRequirement()) + "/" + Esc(p->GetBaseUserRequirement()) +
                    " rep=" + std::to_string(p->GetRepeatCountField()) + " ord=" + Esc(p->GetOrdinalText()) + "/" +
                    std::to_string(p->GetOrdinalNumber()) + " len=" + std::to_string(p->GetMinimumLengthField()) + ":" +
                    std::to_string(p->GetMaximumLengthField()) +
                    " element=" + (p->GetElement() ? Esc(p->GetElement()->GetElementId()) : std::string("-")) +
                    DumpDefinitionTexts(*p);
  // A component with id 128 and no linked element ends in "=128/-;".
  if (auto* c = dynamic_cast<CoSegComposite*>(p)) {
    out += " components{";
    for (int32_t n = 1; n <= c->GetCount(); ++n) {
      CoSegElement* e = c->GetComponentByNum(n);
      out += Esc(e->GetPositionKey()) + "=" + Esc(e->GetElementId()) + "/" +
             (e->GetElement() ? Esc(e->GetElement()->GetElementId()) : std::string("-")) + ";";
    }
    out += "}";
  }
  return out + "\n";
}

// True when r is an element or a definition (its fields appended to out).
inline bool DumpDefinitionsRecord(CoObject* r, std::string& out) {
  if (auto* e = dynamic_cast<CoElement*>(r)) {
    out += " id=" + Esc(e->GetElementId()) + " type=" + Esc(e->GetDataType()) +
           " min=" + std::to_string(e->GetMinimumLength()) + " max=" + std::to_string(e->GetMaximumLength()) +
           " composite=" + std::to_string(e->IsComposite()) + "/" + Esc(e->GetCompositeId()) +
           " code=" + (e->GetCode() ? Esc(e->GetCode()->GetKey()) : std::string("-")) + DumpDefinitionTexts(*e);
    return true;
  }
  auto* d = dynamic_cast<CComposite*>(r);
  if (!d) return false;
  out +=
      " id=" + Esc(d->GetId()) + " positions=" + std::to_string(d->GetElementsCount()) + DumpDefinitionTexts(*d) + "\n";
  for (int32_t n = 1; n <= d->GetElementsCount(); ++n) out += DumpPosition(d->GetExpandedByNum(n));
  CoSegRelations* rules = d->GetDependencies();
  for (int32_t n = 1; n <= rules->GetCount(); ++n) {
    CoSegRelation* rule = rules->GetRelation(n);
    out += "    rule " + std::to_string(rule->GetReference()) + " " + Esc(rule->GetRelationCode()) + " " +
           Esc(rule->GetRelationId());
    for (const std::string& p : rule->GetPositions()) out += " " + Esc(p);
    out += "\n";
  }
  // Masks are looked up by their number as text, "1" first; a number that gives null is left out.
  for (int32_t n = 1; n <= d->GetMasksCount(); ++n) {
    CoSegMasks* m = d->GetMasks(std::to_string(n));
    if (!m) continue;
    out += "    mask " + std::to_string(m->GetMaskNumber()) + " seg=" + Esc(m->GetSegmentId());
    for (int32_t k = 1; k <= m->GetCount(); ++k) {
      CoSegMask* e = m->GetMask(k);
      out += " {" + std::to_string(e->GetElementNumber()) + Esc(e->GetMark()) + Esc(e->GetRequirement()) + "[" +
             std::to_string(e->GetMinimumLength()) + ":" + std::to_string(e->GetMaximumLength()) + "]*" +
             std::to_string(e->GetCompositeMask()) + "}";
    }
    out += "\n";
  }
  // The header line is written for every definition, so there is a line end to remove even without
  // positions, rules or masks. Kept, it would leave a blank line after the record.
  out.pop_back();  // DumpRecord ends the record's line
  return true;
}

}  // namespace tolvex::sef::testing
