/*
 * Fills a TestGuideline with segment, composite and element records so that lookups by id find
 * something. AddSegment and AddComposite turn each tuple into an ElementReference through
 * Reference, append it to the definition kept under the id, and register elements with AddElement.
 * AddX12Envelope builds on AddSegment. References are appended, so adding the same id twice to one
 * guideline lengthens its list, with positions starting at 01 again.
 */
#pragma once
// Guideline records the writers' tests fill a test guideline with.
#include <initializer_list>
#include <string>
#include <tuple>

#include "Tolvex/tests/support/TestContext.h"

namespace tolvex::engine::testing {

// (id, type, min, max, requirement) of each element, in position order.
using ElementSpec = std::tuple<const char*, const char*, int32_t, int32_t, const char*>;

inline ElementReference Reference(const ElementSpec& e, int32_t position) {
  ElementReference r;
  r.elementId = std::get<0>(e);
  r.dataType = std::get<1>(e);
  r.minLength = std::get<2>(e);
  r.maxLength = std::get<3>(e);
  r.requirement = std::get<4>(e);
  // Positions are text of at least two digits: 1 becomes "01", while 16 stays "16".
  r.position = (position < 10 ? "0" : "") + std::to_string(position);
  return r;
}

inline void AddSegment(TestGuideline& g, const std::string& id, std::initializer_list<ElementSpec> elements) {
  SegmentDefinition& d = g.segments[id];
  d.id = id;
  int32_t position = 0;
  for (const ElementSpec& e : elements) {
    d.elements.push_back(Reference(e, ++position));
    // A reference of type "C" gets no element record here; its id is left to AddComposite, which
    // can be called before or after.
    if (std::string(std::get<1>(e)) != "C")
      g.AddElement(std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<3>(e));
  }
}

inline void AddComposite(TestGuideline& g, const std::string& id, std::initializer_list<ElementSpec> components) {
  CompositeDefinition& d = g.composites[id];
  d.id = id;
  int32_t position = 0;
  for (const ElementSpec& e : components) {
    d.components.push_back(Reference(e, ++position));
    // Components have no "C" exception: each one is registered as an element.
    g.AddElement(std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<3>(e));
  }
}

// The X12 envelope as the 4010 guidelines define it (no ISB/ISE).
inline void AddX12Envelope(TestGuideline& g) {
  // I05 stands at positions 05 and 07, so it is registered twice with the same type and lengths.
  AddSegment(g, "ISA",
             {{"I01", "ID", 2, 2, "M"},
              {"I02", "AN", 10, 10, "M"},
              {"I03", "ID", 2, 2, "M"},
              {"I04", "AN", 10, 10, "M"},
              {"I05", "ID", 2, 2, "M"},
              {"I06", "AN", 15, 15, "M"},
              {"I05", "ID", 2, 2, "M"},
              {"I07", "AN", 15, 15, "M"},
              {"I08", "DT", 6, 6, "M"},
              {"I09", "TM", 4, 4, "M"},
              {"I10", "ID", 1, 1, "M"},
              {"I11", "ID", 5, 5, "M"},
              {"I12", "N0", 9, 9, "M"},
              {"I13", "ID", 1, 1, "M"},
              {"I14", "ID", 1, 1, "M"},
              {"I15", "AN", 1, 1, "M"}});
  AddSegment(g, "IEA", {{"I16", "N0", 1, 5, "M"}, {"I12", "N0", 9, 9, "M"}});
  AddSegment(g, "GS", {{"479", "ID", 2, 2, "M"}, {"28", "N0", 1, 9, "M"}});
  AddSegment(g, "GE", {{"97", "N0", 1, 6, "M"}, {"28", "N0", 1, 9, "M"}});
  AddSegment(g, "ST", {{"143", "ID", 3, 3, "M"}, {"329", "AN", 4, 9, "M"}});
  // 329 keeps the type and the 4 to 9 length range it has in ST, since one control number goes
  // into both segments.
  AddSegment(g, "SE", {{"96", "N0", 1, 10, "M"}, {"329", "AN", 4, 9, "M"}});
  AddSegment(g, "BEG", {{"353", "ID", 2, 2, "M"}, {"92", "ID", 2, 2, "M"}, {"324", "AN", 1, 22, "M"}});
  AddSegment(g, "N1", {{"98", "ID", 2, 3, "M"}, {"93", "AN", 1, 60, "O"}});
  AddSegment(g, "N3", {{"166", "AN", 1, 55, "M"}});
  AddSegment(g, "PO1", {{"350", "AN", 1, 20, "O"}, {"330", "R", 1, 15, "O"}});
  AddSegment(g, "CTT", {{"354", "N0", 1, 6, "M"}});
}

}  // namespace tolvex::engine::testing
