#pragma once
// The facts of a .CODES line as the editor model reads it: per partition of
// the list and of each implementation its codes in code order (added ones
// marked "+"), and each implementation's places. Two lines with the same
// facts are the same code list, however their codes are written.
#include <algorithm>
#include <string>
#include <vector>

#include "editor/SefCore_CODES/oCode.h"

namespace tolvex::editor::testing {

inline std::string PartitionFacts(const CoCodePart* part) {
  std::vector<std::string> codes;
  for (int32_t k = 1; part && k <= part->GetValueCount(); ++k)
    codes.push_back(part->GetValueByNum(k)->GetValue() + (part->GetValueByNum(k)->IsAdded() ? "+" : ""));
  std::sort(codes.begin(), codes.end());
  std::string text = "{";
  for (const std::string& code : codes) text += code + ";";
  return text + "}";
}

inline std::string CodeListFacts(const CoCode& list) {
  std::string text = list.GetElementId() + "=";
  for (int32_t i = 1; i <= list.GetBasePartitionCount(); ++i) text += PartitionFacts(list.GetCodePart(i));
  for (int32_t m = 1; m <= list.GetCodeSetCount(); ++m) {
    const CoCodeImplement* set = list.GetCodeSet(m);
    text += " [" + std::to_string(set->GetNumberInParentheses()) + "]";
    for (int32_t i = 1; i <= set->GetPartitionCount(); ++i) text += PartitionFacts(set->GetCodePart(i));
    for (int32_t u = 1; u <= set->GetUseCount(); ++u) {
      const CoCodeImpUse* use = set->GetUse(u);
      std::string written;
      use->FormatText(written);
      if (written.empty()) continue;  // a place the writer does not name
      text += " @" + use->GetLocationPart1() + "/" + use->GetLocationPart2() + "/" + use->GetLocationPart3() + "/" +
              use->GetLocationPart4();
    }
  }
  return text;
}

// The facts of the line, or "<refused>" when the reader refuses it.
inline std::string CodeLineFacts(const std::string& line) {
  CoCode list(nullptr, nullptr);
  list.SetLine(nullptr, line, 1);
  if (list.ParseLine() < 0) return "<refused>";
  return CodeListFacts(list);
}

}  // namespace tolvex::editor::testing
