#pragma once
// The overrides of a set reference, position by position: "values | values |
// head(values; values)" with a composite's components in brackets.
#include <functional>
#include <string>

#include "editor/SefCore_SETS/oSetsSegment.h"

namespace tolvex::editor::testing {

inline std::string OverrideWalk(const CoSetsSegment& r,
                                const std::function<std::string(const CoSetsElementObj&)>& values,
                                const std::function<std::string(const CoSetsComposite&)>& compositeHead) {
  std::string out;
  for (int32_t n = 1; n <= r.GetElementPositionCount(); ++n) {
    CoSetsSegElement* element = nullptr;
    CoSetsComposite* composite = nullptr;
    r.GetElementByOrdinal(n, &element, &composite);
    if (n > 1) out += " | ";
    if (element) out += values(*element);
    if (!composite) continue;
    out += compositeHead(*composite) + "(";
    for (int32_t c = 1; c <= composite->GetElementCount(); ++c)
      out += (c > 1 ? "; " : "") + values(*composite->GetElementByOrdinal(c));
    out += ")";
  }
  return out;
}

}  // namespace tolvex::editor::testing
