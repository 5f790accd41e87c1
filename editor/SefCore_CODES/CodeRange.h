#pragma once
// Code ranges ("98=A:C", "Add Codes By Range"): the successor of a code, the
// validity test of a range and its expansion into single codes. Numeric
// codes count as numbers and keep their width; other codes count position
// by position, each within its kind (digits "0".."9" or letters "A".."Z").
// Every walk ends: a walk that would come back to a code it has passed, or
// that runs past the bound of codes one range may give, is refused.
#include <cstdint>
#include <functional>
#include <string>

namespace tolvex::editor {

class CoSefEngine;

class CCodeRange {
 public:
  enum Kind : int32_t { kLetter = 0, kDigit = 1 };
  // Most codes one range may give.
  static constexpr int32_t kMaxCodes = 100000;

  CCodeRange() = default;
  virtual ~CCodeRange() = default;

  char GetFirstChar(int32_t kind) const { return kind == kDigit ? '0' : 'A'; }
  char GetCharAt(int32_t kind, int32_t index) const;
  // 1-based position of c in its set (digits when it is a digit, else the
  // letters); 0 when it is in neither (kind then unchanged).
  int32_t FindChar(char c, int32_t& kind) const;
  // Position of c's successor in its set; 0 for "Z", "9" and characters of no kind.
  int32_t NextCharPosition(char c, int32_t& kind) const;
  bool IsDigitKind(int32_t kind) const { return kind == kDigit; }
  // code + 1 in decimal, left-padded with "0" to width (never cut).
  int32_t IncrementNumber(std::string& code, size_t width) const;
  // The successor of code within the range from:to; 1 when a position
  // advanced, 0 when none could (the code is then unchanged, or grew).
  int32_t NextCode(const std::string& from, const std::string& to, std::string& code) const;
  // The successor the writer uses to find runs.
  void NextCodeOf(std::string& code) const;
  bool IsValidRange(const std::string& from, const std::string& to) const;

 private:
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr char kDigits[] = "0123456789";
  static constexpr int32_t kLetterCount = 26;
  static constexpr int32_t kDigitCount = 10;
};

// Codes of digits only ("" too).
bool IsNumericCode(const std::string& code);

// Adds the codes from..to in order through add (a negative result of add
// ends the walk). Ends of different lengths: warning 0x40003141, nothing
// added. A walk that cannot reach the end: error 0x33D4 after the codes
// before it. The result is that of the last add or report.
int32_t AddCodesInRange(CoSefEngine* engine, const std::string& from, const std::string& to,
                        const std::function<int32_t(const std::string&)>& add);
// The same after the validity test, whose refusal is error 0x33D4.
int32_t AddCodesByRange(CoSefEngine* engine, const std::string& from, const std::string& to,
                        const std::function<int32_t(const std::string&)>& add);

}  // namespace tolvex::editor
