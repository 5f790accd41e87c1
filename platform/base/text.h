#pragma once
// Text helpers. Text is bytes: no code-page conversion anywhere.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

// printf subset: %s %d %i %u %x %X %c %ld %lu %lx %% with flags (- 0 + space #),
// width and precision (also '*'). Arguments are passed as FormatArg values, so a
// wrong type never reads garbage: a missing argument formats as empty / 0.
class FormatArg {
 public:
  enum class Kind { Int, UInt, Str, Char };
  FormatArg(int v) : kind_(Kind::Int), i_(v) {}
  FormatArg(long v) : kind_(Kind::Int), i_(v) {}
  FormatArg(long long v) : kind_(Kind::Int), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::UInt), u_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::UInt), u_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::UInt), u_(v) {}
  FormatArg(char c) : kind_(Kind::Char), i_(static_cast<unsigned char>(c)) {}
  FormatArg(const char* s) : kind_(Kind::Str), s_(s ? s : "") {}
  FormatArg(const std::string& s) : kind_(Kind::Str), s_(s) {}
  FormatArg(std::string_view s) : kind_(Kind::Str), s_(s) {}
  Kind kind() const { return kind_; }
  long long AsInt() const;
  unsigned long long AsUInt() const;
  std::string_view AsStr() const { return s_; }

 private:
  Kind kind_;
  long long i_ = 0;
  unsigned long long u_ = 0;
  std::string_view s_;
};

std::string FormatV(std::string_view fmt, const std::vector<FormatArg>& args);
template <typename... A>
std::string Format(std::string_view fmt, const A&... a) {
  return FormatV(fmt, std::vector<FormatArg>{FormatArg(a)...});
}

// Replace each "%s" of a message text by the next argument (empty when
// missing); "%%" becomes "%"; nothing else is interpreted.
std::string SubstituteArgs(std::string_view text, const std::vector<std::string>& args);

char ToUpper(char c);
char ToLower(char c);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
// <0, 0, >0 like stricmp (ASCII only)
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
// a == b; short texts (ids, types, counts of up to 8 bytes) are compared in
// place, without a library call.
inline bool SameShortText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 8) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A number's decimal text (as std::to_string writes it) without a string.
class NumberText {
 public:
  explicit NumberText(int32_t n)
      : size_(static_cast<size_t>(std::to_chars(digits_, digits_ + sizeof digits_, n).ptr - digits_)) {}
  operator std::string_view() const { return {digits_, size_}; }
  std::string_view view() const { return {digits_, size_}; }

 private:
  char digits_[12];
  size_t size_;
};

// C semantics: leading white space, optional sign, digits; stops at the first
// other character; 0 when nothing parses. Atol saturates instead of overflowing.
long Atol(std::string_view s);
double Atof(std::string_view s);
// Strict: the whole text is an optional sign and digits within range.
bool ParseInt64(std::string_view s, int64_t& out);

// Trims: blanks only (' '), or all white space (" \t\r\n\v\f").
std::string TrimBlanks(std::string_view s);
std::string TrimBlanksLeft(std::string_view s);
std::string TrimBlanksRight(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
bool IsBlankOnly(std::string_view s);

// Copy at most limit bytes (the system's fixed-buffer cuts, without overflow).
std::string BoundedCopy(std::string_view s, size_t limit);
// Copy into a caller buffer of 'size' bytes, always NUL-terminated when size>0.
// Returns false when the text had to be cut.
bool CopyToBuffer(std::string_view s, char* dest, size_t size);

std::vector<std::string> Split(std::string_view s, char sep);
std::string Replace(std::string_view s, std::string_view from, std::string_view to);

}  // namespace tolvex
