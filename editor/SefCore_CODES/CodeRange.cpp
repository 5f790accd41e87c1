/*
 * Finds the code that follows a given code and uses that step to test a range and to expand it
 * into single codes. Digit-only ranges are compared and counted as numbers on their text; others
 * go through NextCode, which carries from the last position to the left. The free functions at the
 * end walk from the first code to the last and hand each one to the caller's add function, whose
 * negative result stops them. CCodeRange keeps no state, so the ends of a range are passed in with
 * the code.
 */
#include "editor/SefCore_CODES/CodeRange.h"

#include "editor/SefCore_Global/EditorCodes.h"
#include "editor/SefCore_Global/SefEngine.h"

namespace tolvex::editor {

namespace {
constexpr const char* kSource = "oCodePart";

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Numeric value order of two digit texts (leading zeros do not count).
int CompareNumbers(const std::string& a, const std::string& b) {
  const size_t za = a.find_first_not_of('0'), zb = b.find_first_not_of('0');
  const std::string na = za == std::string::npos ? "" : a.substr(za);
  const std::string nb = zb == std::string::npos ? "" : b.substr(zb);
  // With the zeros gone the longer number is the larger: "007" against "12" compares "7" with "12"
  // and gives -1.
  if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
  return na.compare(nb);
}

// With no engine a warning counts as 0 and only an error gives a failure, which lets a range be
// tried out without messages.
int32_t Report(CoSefEngine* engine, int32_t severity, uint32_t code, const std::vector<std::string>& args = {}) {
  if (engine) return engine->ReportError(severity, kSource, 0, code, args);
  return severity >= kSevError ? FailureOfCode(code) : 0;
}
}  // namespace

bool IsNumericCode(const std::string& code) {
  for (char c : code)
    if (!IsDigitChar(c)) return false;
  return true;
}

char CCodeRange::GetCharAt(int32_t kind, int32_t index) const {
  const int32_t count = kind == kDigit ? kDigitCount : kLetterCount;
  if (index < 0 || index >= count) return '\0';
  return (kind == kDigit ? kDigits : kLetters)[index];
}

int32_t CCodeRange::FindChar(char c, int32_t& kind) const {
  if (IsDigitChar(c)) {
    kind = kDigit;
    return c - '0' + 1;
  }
  if (c >= 'A' && c <= 'Z') {
    kind = kLetter;
    return c - 'A' + 1;
  }
  return 0;
}

int32_t CCodeRange::NextCharPosition(char c, int32_t& kind) const {
  const int32_t position = FindChar(c, kind);
  if (position == 0) return 0;
  return position + 1 <= (kind == kDigit ? kDigitCount : kLetterCount) ? position + 1 : 0;
}

// "099" becomes "99", carries to "00" and gets a "1" in front, giving "100"; "009" gives "010". A
// number of nines outgrows the width, "999" to "1000".
int32_t CCodeRange::IncrementNumber(std::string& code, size_t width) const {
  // On the text, so that no number is too long.
  const size_t zeros = code.find_first_not_of('0');
  std::string number = zeros == std::string::npos ? "0" : code.substr(zeros);
  size_t i = number.size();
  for (;;) {
    if (i == 0) {
      number.insert(number.begin(), '1');
      break;
    }
    --i;
    if (number[i] != '9') {
      ++number[i];
      break;
    }
    number[i] = '0';
  }
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  code = number;
  return 1;
}

// Carrying runs from the last character to the left: with no range given, "AZ" becomes "BA" and
// "ZZ" grows to "ZZA". An empty code, or one that ends in a character of no kind, is left as it
// is.
int32_t CCodeRange::NextCode(const std::string& from, const std::string& to, std::string& code) const {
  const size_t n = code.size();
  int32_t lastKind = kLetter;
  if (n == 0 || FindChar(code[n - 1], lastKind) == 0) return 0;
  size_t carried = 0;
  for (size_t i = n;; --i) {
    const char c = code[i - 1];
    int32_t kind = kLetter;
    const int32_t next = NextCharPosition(c, kind);
    if (next != 0) {
      code[i - 1] = GetCharAt(kind, next - 1);
      for (size_t p = i + 1; p <= i + carried; ++p) {
        int32_t own = kLetter;
        if (FindChar(code[p - 1], own) == 0) break;
        code[p - 1] = GetFirstChar(own);
      }
      return 1;
    }
    if (i == 1) {
      // Grows by one character of the kind of the last character that is
      // not a "0" (the first character's when all are).
      int32_t kindOf = lastKind;
      size_t p = n;
      while (p > 1 && code[p - 1] == '0') --p;
      FindChar(code[p - 1], kindOf);
      code += GetFirstChar(kindOf);
      return 0;
    }
    ++carried;
    if (from.size() >= i && to.size() >= i) {
      int32_t kb = kLetter, ka = kLetter;
      FindChar(to[i - 1], kb);
      FindChar(from[i - 1], ka);
      int32_t own = kLetter;
      FindChar(c, own);
      // The wrapped position takes the kind of the range's end when that differs: in "A8:AB" the
      // code after "A9" is "AA".
      code[i - 1] = GetFirstChar(kb != own ? kb : ka);
      int32_t before = kLetter;
      // A digit does not carry into a letter or a character of no kind.
      if (IsDigitChar(c) && (FindChar(code[i - 2], before) == 0 || before == kLetter)) return 1;
    }
  }
}

void CCodeRange::NextCodeOf(std::string& code) const {
  if (IsNumericCode(code))
    IncrementNumber(code, code.size());
  else
    NextCode(std::string(), std::string(), code);
}

bool CCodeRange::IsValidRange(const std::string& from, const std::string& to) const {
  // Numbers count up one by one: the end is reached unless it is smaller.
  if (IsNumericCode(from) && IsNumericCode(to)) return CompareNumbers(from, to) <= 0;
  std::string cur = from;
  // A digit will not carry into a letter, so "A1:B9" goes from "A9" back to "A0" and is refused in
  // this loop.
  for (int32_t count = 0; count <= kMaxCodes; ++count) {
    const int cmp = cur.compare(to);
    if (cmp == 0) return true;
    if (cmp > 0) return false;
    const std::string before = cur;
    NextCode(from, to, cur);
    // Longer than the end, or back at a code passed before: never reached.
    if (cur.size() > to.size() || cur.compare(before) <= 0) return false;
  }
  return false;
}

int32_t AddCodesInRange(CoSefEngine* engine, const std::string& from, const std::string& to,
                        const std::function<int32_t(const std::string&)>& add) {
  if (from.size() != to.size()) return Report(engine, kSevWarning, kMsgCodeRangeLengths, {from, to});
  CCodeRange range;
  const bool numeric = IsNumericCode(from) && IsNumericCode(to);
  std::string cur = from;
  int32_t result = 0;
  for (int32_t count = 0; result >= 0; ++count) {
    // Numeric ranges pass IsValidRange by comparison alone, so this bound is what stops one that
    // is too long, after kMaxCodes codes have been added.
    if (count == CCodeRange::kMaxCodes) return Report(engine, kSevError, kMsgCodeRangeInvalid);
    const int cmp = numeric ? CompareNumbers(cur, to) : cur.compare(to);
    if (cmp > 0) break;
    result = add(cur);
    if (cmp == 0) break;
    if (numeric) {
      range.IncrementNumber(cur, from.size());
      continue;
    }
    const std::string before = cur;
    range.NextCode(from, to, cur);
    // A code that outgrew the end finishes the walk with the last add's result and no report.
    if (cur.size() > to.size()) break;
    if (cur.compare(before) <= 0) return Report(engine, kSevError, kMsgCodeRangeInvalid);
  }
  return result;
}

int32_t AddCodesByRange(CoSefEngine* engine, const std::string& from, const std::string& to,
                        const std::function<int32_t(const std::string&)>& add) {
  // Tested first, so a refused range adds none of its codes.
  if (!CCodeRange().IsValidRange(from, to)) return Report(engine, kSevError, kMsgCodeRangeInvalid);
  return AddCodesInRange(engine, from, to, add);
}

}  // namespace tolvex::editor
