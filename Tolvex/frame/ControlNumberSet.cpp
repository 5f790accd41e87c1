/*
 * Turns each all-digit number of up to 17 characters into one integer key and keeps the keys in a
 * map of runs; other text, the empty one included, goes to a set. Insert and Contains both use
 * upper_bound to find the run at or before a key, which works only while runs neither overlap nor
 * touch.
 */
#include "Tolvex/frame/ControlNumberSet.h"

#include <optional>

namespace tolvex::engine {
namespace {

// Digits an integer key holds: 10^17 < 2^57, the length above them.
constexpr size_t kMostDigits = 17;
constexpr int kLengthShift = 57;

std::optional<uint64_t> KeyOf(std::string_view number) {
  if (number.empty() || number.size() > kMostDigits) return std::nullopt;
  uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // The length fills the bits above the value: "1" becomes (1 << 57) | 1 and "01" becomes (2 <<
  // 57) | 1.
  return (static_cast<uint64_t>(number.size()) << kLengthShift) | value;
}

}  // namespace

bool ControlNumberSet::Contains(std::string_view number) const {
  const std::optional<uint64_t> key = KeyOf(number);
  if (!key) return texts_.find(number) != texts_.end();
  auto run = runs_.upper_bound(*key);
  if (run == runs_.begin()) return false;
  --run;
  return *key <= run->second;
}

bool ControlNumberSet::Insert(std::string_view number) {
  const std::optional<uint64_t> key = KeyOf(number);
  if (!key) return texts_.emplace(number).second;
  const uint64_t k = *key;
  // The run at or before k, and the one after it.
  auto next = runs_.upper_bound(k);
  if (next != runs_.begin()) {
    auto before = std::prev(next);
    if (k <= before->second) return false;
    // With runs 1-3 and 5-7 of one length, 4 extends the first to 7 and the second is erased.
    if (k == before->second + 1) {
      before->second = k;
      if (next != runs_.end() && next->first == k + 1) {
        before->second = next->second;
        runs_.erase(next);
      }
      return true;
    }
  }
  if (next != runs_.end() && next->first == k + 1) {
    const uint64_t last = next->second;
    runs_.erase(next);
    runs_.emplace(k, last);
    return true;
  }
  runs_.emplace(k, k);
  return true;
}

void ControlNumberSet::Clear() {
  runs_.clear();
  texts_.clear();
}

}  // namespace tolvex::engine
