#include "platform/base/ordered_map.h"

#include <algorithm>

namespace tolvex {

namespace {
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(c >= '0' && c <= '9')) return false;
  return true;
}
}  // namespace

bool NumericKeyLess::operator()(std::string_view a, std::string_view b) const {
  bool da = AllDigits(a), db = AllDigits(b);
  if (da != db) return da;  // numbers first
  if (!da) return a < b;    // byte order (char_traits compares as unsigned char)
  std::string_view na = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  std::string_view nb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (na.size() != nb.size()) return na.size() < nb.size();
  int c = na.compare(nb);
  if (c != 0) return c < 0;
  // Same value, different padding: the shorter text first.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace tolvex
