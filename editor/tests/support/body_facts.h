#pragma once
// The facts of a segment or composite line read as text: its id, the
// bracketed references with every group unrolled, and what follows them
// (relations and masks) as written. Two lines with the same facts define
// the same segment, however their repeats are grouped.
#include <string>
#include <vector>

namespace tolvex::editor::testing {

// Unrolls s from i up to the "}" that closes the current group (or the end
// of the references); false for a text that is no body.
inline bool UnrollBody(const std::string& s, size_t& i, std::vector<std::string>& out, int depth) {
  while (i < s.size()) {
    const char c = s[i];
    if (c == '[') {
      const size_t close = s.find(']', i);
      if (close == std::string::npos) return false;
      out.push_back(s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '{') {
      size_t digits = i + 1;
      while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
      if (digits == i + 1) return false;
      const int count = std::stoi(s.substr(i + 1, digits - i - 1));
      i = digits;
      std::vector<std::string> group;
      if (!UnrollBody(s, i, group, depth + 1)) return false;
      for (int r = 0; r < count; ++r) out.insert(out.end(), group.begin(), group.end());
    } else if (c == '}') {
      if (depth == 0) return false;
      ++i;
      return true;
    } else {
      return depth == 0;  // the relations or masks begin
    }
  }
  return depth == 0;
}

inline std::string BodyLineFacts(const std::string& line) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return "<refused>";
  std::vector<std::string> references;
  size_t i = equals + 1;
  if (!UnrollBody(line, i, references, 0)) return "<refused>";
  std::string facts = line.substr(0, equals) + "=";
  for (const std::string& reference : references) facts += "[" + reference + "]";
  return facts + " " + line.substr(i);
}

}  // namespace tolvex::editor::testing
