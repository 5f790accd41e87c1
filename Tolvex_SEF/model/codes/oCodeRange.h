#pragma once
// Stepping from one code to the next, for code ranges of a code list
// ("01:05", "AA:BZ"), and the bounded expansion of such a range.
#include <cstdint>
#include <functional>
#include <string>

namespace tolvex::sef {

class CCodeRangeCounter {
 public:
  static constexpr int32_t kLetters = 0;
  static constexpr int32_t kDigits = 1;

  // 1-based position of c among the digits (kind 1) or the letters (kind 0);
  // 0 for any other character, kind unchanged.
  int32_t Find(char c, int32_t* kind) const;
  // Position of the character after c in its alphabet; 0 when c is not found
  // or is the last of its alphabet.
  int32_t NextIndex(char c, int32_t* kind) const;
  char FirstChar(int32_t kind) const { return kind == kDigits ? '0' : 'A'; }
  // Character at the 0-based index of the kind's alphabet.
  char CharAt(int32_t kind, int32_t index) const;
  int32_t IsDigitKind(int32_t kind) const { return kind == kDigits ? 1 : 0; }

  // value (all digits) + 1 in decimal, left-padded with "0" to width (a longer
  // result is not cut). Works on the text, so any number of digits is fine.
  int32_t IncrementNumber(std::string& value, int32_t width) const;
  // The code after value between the range ends low and high. 1 when a
  // character was advanced; 0 when the value could not advance (it is then
  // left alone, or grows by one character).
  int32_t Increment(const std::string& low, const std::string& high, std::string& value) const;

 private:
  const std::string letters_ = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string digits_ = "0123456789";
};

// Most codes that the ranges and copies ("*", "-", "#") of one .CODES line
// may add together.
inline constexpr int32_t kMaxExpandedCodesPerLine = 200000;

enum class CodeRangeResult {
  kComplete,       // every code up to the last one
  kLengthsDiffer,  // the ends differ in length: nothing expanded
  kNoEnd,          // a successor came back to a code met before: stopped there
  kLimit,          // the budget ran out: stopped there
};

// Expands from:to, handing each code to add in order. budget is the number of
// codes the caller still allows; it is lowered by each code handed out.
// Ranges of equal-length digit codes count up numerically; others step with
// CCodeRangeCounter::Increment until the last code, a code that sorts after
// it, a longer successor, a repeat or the budget ends the range.
CodeRangeResult ExpandCodeRange(const std::string& from, const std::string& to, int32_t* budget,
                                const std::function<void(const std::string&)>& add);

}  // namespace tolvex::sef
