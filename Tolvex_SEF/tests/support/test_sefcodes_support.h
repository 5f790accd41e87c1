#pragma once
// Test support for code lists: a canonical text of a code list's model
// (partitions, values with their added flags, implementations with their
// ordinals, partitions and uses) for comparisons and the model dump.
#include <string>

#include "Tolvex_SEF/model/codes/oCode.h"

namespace tolvex::sef::testing {

inline std::string DescribeCodePart(const CoCodePart& part) {
  std::string out = "(";
  bool first = true;
  for (const auto& value : part.Values()) {
    if (!first) out += ",";
    first = false;
    out += value->GetCode();
    if (value->IsAdded()) out += "+";
  }
  return out + ")";
}

// Empty partitions at the end of the code list itself cannot be written in a
// .CODES line; ignoreTrailingEmpty leaves them out.
inline std::string DescribeCode(const CoCode& code, bool ignoreTrailingEmpty = false) {
  std::string out = "id=" + code.GetElementId() + " partitioned=" + std::to_string(code.IsPartitioned()) + " parts=";
  int32_t last = code.GetPartitionCount();
  if (ignoreTrailingEmpty)
    while (last > 1 && code.GetPartition(last) && code.GetPartition(last)->GetValueCount() == 0) --last;
  for (int32_t n = 1; n <= last; ++n) {
    CoCodePart* part = code.GetPartition(n);
    out += part ? DescribeCodePart(*part) : std::string("<missing>");
  }
  for (int32_t n = 1; n <= code.GetImplementationCount(); ++n) {
    CoCodeImplement* impl = nullptr;
    code.GetImplements(n, &impl);
    if (!impl) {
      out += " <missing implementation>";
      continue;
    }
    out += " impl" + std::to_string(n) + "[ord=" + impl->GetOrdinal() + " parts=";
    for (int32_t k = 1; k <= impl->GetPartitionCount(); ++k) {
      CoCodePart* part = impl->GetPartition(k);
      out += part ? DescribeCodePart(*part) : std::string("<missing>");
    }
    out += " uses=";
    for (int32_t u = 1; u <= impl->GetUseCount(); ++u) {
      CoCodeImpUse* use = impl->GetUse(u);
      if (!use) continue;
      out += "{" + use->GetTransactionSet() + "/" + use->GetSegmentPosition() + "/" + use->GetElementPosition() + "/" +
             use->GetComponent() + "}";
    }
    out += "]";
  }
  return out;
}

}  // namespace tolvex::sef::testing
