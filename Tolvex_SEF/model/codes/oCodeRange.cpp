/*
 * Steps a code to its successor and walks a range from its first code to its last, handing out the
 * codes on the way. ExpandCodeRange picks one of two walks: ends made of digits alone go through
 * IncrementNumber, which counts in decimal, other ends through Increment, which carries from right
 * to left and picks alphabets by the range ends. Both walks compare before they hand out a code,
 * so a range whose first code sorts after its last yields nothing and counts as complete.
 */
#include "Tolvex_SEF/model/codes/oCodeRange.h"

#include <unordered_set>

namespace tolvex::sef {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}
}  // namespace

int32_t CCodeRangeCounter::Find(char c, int32_t* kind) const {
  if (IsDigit(c)) {
    *kind = kDigits;
    return static_cast<int32_t>(digits_.find(c)) + 1;
  }
  size_t at = letters_.find(c);
  if (c == '\0' || at == std::string::npos) return 0;
  *kind = kLetters;
  return static_cast<int32_t>(at) + 1;
}

int32_t CCodeRangeCounter::NextIndex(char c, int32_t* kind) const {
  int32_t position = Find(c, kind);
  if (position == 0) return 0;
  const int32_t size = static_cast<int32_t>(*kind == kDigits ? digits_.size() : letters_.size());
  // 'Y' is at 25 and gives 26; 'Z' would give 27, past the 26 letters, so the answer is 0 and
  // Increment carries.
  return position + 1 > size ? 0 : position + 1;
}

char CCodeRangeCounter::CharAt(int32_t kind, int32_t index) const {
  const std::string& alphabet = kind == kDigits ? digits_ : letters_;
  if (index < 0 || static_cast<size_t>(index) >= alphabet.size()) return '\0';
  return alphabet[static_cast<size_t>(index)];
}

int32_t CCodeRangeCounter::IncrementNumber(std::string& value, int32_t width) const {
  // The leading digits as a number (as atol reads them), without its zeros.
  size_t end = 0;
  while (end < value.size() && IsDigit(value[end])) ++end;
  size_t start = 0;
  while (start < end && value[start] == '0') ++start;
  std::string number = value.substr(start, end - start);
  if (number.empty()) number = "0";
  // + 1 on the text.
  size_t i = number.size();
  // With "099" the number is "99": both nines turn to 0 and a 1 goes in front, giving "100". "009"
  // becomes "10" and is padded back to "010" for width 3.
  while (i > 0) {
    --i;
    if (number[i] != '9') {
      ++number[i];
      break;
    }
    number[i] = '0';
    if (i == 0) number.insert(number.begin(), '1');
  }
  if (width > 0 && number.size() < static_cast<size_t>(width))
    number.insert(number.begin(), static_cast<size_t>(width) - number.size(), '0');
  value = number;
  return 1;
}

int32_t CCodeRangeCounter::Increment(const std::string& low, const std::string& high, std::string& value) const {
  if (value.empty()) return 0;
  int32_t kind = kLetters;
  if (Find(value.back(), &kind) == 0) return 0;
  const size_t len = value.size();
  size_t p = len;  // 1-based
  int32_t carry = 0;
  for (;;) {
    const int32_t next = NextIndex(value[p - 1], &kind);
    if (next != 0) {
      value[p - 1] = CharAt(kind, next - 1);
      if (carry > 0)
        for (size_t q = p + 1; q <= len; ++q) {
          if (Find(value[q - 1], &kind) == 0) break;
          value[q - 1] = FirstChar(kind);
        }
      return 1;
    }
    if (p == 1) {
      // Trailing "0" digits stay; then the value grows by one character.
      for (size_t q = len; q >= 1; --q) {
        if (Find(value[q - 1], &kind) != IsDigitKind(kind)) break;
        value[q - 1] = FirstChar(kind);
      }
      value += FirstChar(kind);
      return 0;
    }
    const bool stuckDigit = IsDigit(value[p - 1]);
    const int32_t stuckKind = kind;
    ++carry;
    --p;
    const size_t stuck = p + 1;
    if (low.size() < stuck || high.size() < stuck) continue;
    // The stuck position restarts in the alphabet of high if that differs from its own, otherwise
    // in that of low. So "A0:BZ" runs A0 to A9, AA to AZ, B0 to B9 and BA to BZ.
    Find(high[stuck - 1], &kind);
    if (kind == stuckKind) Find(low[stuck - 1], &kind);
    value[stuck - 1] = FirstChar(kind);
    // A digit does not carry into a letter.
    if (stuckDigit && IsLetter(value[p - 1])) return 1;
  }
}

CodeRangeResult ExpandCodeRange(const std::string& from, const std::string& to, int32_t* budget,
                                const std::function<void(const std::string&)>& add) {
  if (from.size() != to.size()) return CodeRangeResult::kLengthsDiffer;
  CCodeRangeCounter counter;
  auto take = [&](const std::string& code) {
    // The test comes first, so a range whose last code uses up the budget is still complete: with
    // 3 left, "01:03" ends as kComplete and "01:04" as kLimit after 03.
    if (*budget <= 0) return false;
    --*budget;
    add(code);
    return true;
  };
  std::string current = from;
  if (AllDigits(from) && AllDigits(to)) {
    // Equal widths compare as texts; a longer value is past the end.
    const int32_t width = static_cast<int32_t>(from.size());
    for (;;) {
      int cmp = current.size() != to.size() ? 1 : current.compare(to);
      if (cmp > 0) return CodeRangeResult::kComplete;
      if (!take(current)) return CodeRangeResult::kLimit;
      if (cmp == 0) return CodeRangeResult::kComplete;
      counter.IncrementNumber(current, width);
    }
  }
  std::unordered_set<std::string> seen;
  for (;;) {
    int cmp = current.compare(to);
    if (cmp > 0) return CodeRangeResult::kComplete;
    if (!take(current)) return CodeRangeResult::kLimit;
    if (cmp == 0) return CodeRangeResult::kComplete;
    seen.insert(current);
    counter.Increment(from, to, current);
    if (current.size() > to.size()) return CodeRangeResult::kComplete;
    // From "A8" to "B1" the digit wraps without moving the letter: A8, A9, A0 to A7, then A8
    // again, which ends the walk. A code that Increment leaves alone, such as "a", ends it the
    // same way.
    if (seen.count(current)) return CodeRangeResult::kNoEnd;
  }
}

}  // namespace tolvex::sef
