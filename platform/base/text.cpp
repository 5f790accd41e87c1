/*
 * Formats, compares, converts, trims and splits byte strings without depending on the process
 * locale for letters, digits or spaces. FormatV walks a printf-style format, takes typed arguments
 * in order and hands numbers to snprintf through FormatNumber, while text and characters go
 * through Pad. The number parsers build their value as a negative so that the smallest integer
 * fits, and the trimming functions share one template that differs only in sides and predicate.
 * Results are returned as new strings, so callers need not keep their input alive.
 */
#include "platform/base/text.h"

#include <locale.h>
#include <stdlib.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace tolvex {

// Text gives 0 and is not parsed. An unsigned value above LLONG_MAX wraps, so the largest 64-bit
// one comes back as -1.
long long FormatArg::AsInt() const {
  switch (kind_) {
    case Kind::Int:
    case Kind::Char: return i_;
    case Kind::UInt: return static_cast<long long>(u_);
    case Kind::Str: return 0;
  }
  return 0;
}

unsigned long long FormatArg::AsUInt() const {
  switch (kind_) {
    case Kind::Int:
    case Kind::Char: return static_cast<unsigned long long>(i_);
    case Kind::UInt: return u_;
    case Kind::Str: return 0;
  }
  return 0;
}

namespace {

// Width and precision beyond this are cut: a format never allocates without bound.
constexpr long kMaxField = 1 << 20;

// Plain range tests accept any char value, whereas the C library's isdigit and isspace are
// undefined for negative ones.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Padding is always spaces, so the 0 flag has no effect on %c and %s. A width of -1, meaning none
// given, makes fill negative and adds nothing.
void Pad(std::string& out, std::string_view body, long width, bool left) {
  long fill = width - static_cast<long>(body.size());
  if (fill > 0 && !left) out.append(static_cast<size_t>(fill), ' ');
  out.append(body);
  if (fill > 0 && left) out.append(static_cast<size_t>(fill), ' ');
}

// Runs snprintf with a rebuilt conversion on a 64-bit value.
template <typename T>
void FormatNumber(std::string& out, const std::string& flags, long width, long precision, char conv, T value) {
  // Flags "0", width 8, no precision and conversion x give "%08llx". The fixed "ll" means that T
  // must be long long or unsigned long long.
  std::string conversion(1, '%');
  conversion += flags;
  if (width >= 0) conversion += std::to_string(width);
  if (precision >= 0) {
    conversion += '.';
    conversion += std::to_string(precision);
  }
  conversion += "ll";
  conversion += conv;
  char small[64];
  // snprintf returns the full length even when it cuts the text, so up to 63 characters fit here
  // and a longer result is formatted again at its exact size.
  int n = std::snprintf(small, sizeof small, conversion.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), conversion.c_str(), value);
  big.resize(static_cast<size_t>(n));
  out += big;
}

}  // namespace

std::string FormatV(std::string_view fmt, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(fmt.size() + 16);
  size_t next = 0;
  // When the arguments run out this gives null, and the conversions then print 0 for a number and
  // an empty text for %s or %c.
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };

  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // The position of the percent sign is kept so that an unfinished or unknown conversion can be
    // copied out as written.
    size_t start = i++;
    if (i < fmt.size() && fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // flags
    std::string flags;
    bool left = false;
    // strchr also finds the terminating zero of its list, so a zero byte in the format has to be
    // ruled out separately.
    while (i < fmt.size() && std::strchr("-+ #0", fmt[i]) && fmt[i] != '\0') {
      if (fmt[i] == '-') left = true;
      if (flags.find(fmt[i]) == std::string::npos) flags += fmt[i];
      ++i;
    }
    // width
    long width = -1;
    if (i < fmt.size() && fmt[i] == '*') {
      ++i;
      const FormatArg* a = take();
      long long w = a ? a->AsInt() : 0;
      // A negative width from an argument means left alignment, as in C. Both the flag string, for
      // numbers, and left, for Pad, must record it. LLONG_MIN has no positive counterpart and
      // takes the limit instead.
      if (w < 0) {
        left = true;
        if (flags.find('-') == std::string::npos) flags += '-';
        w = w == LLONG_MIN ? kMaxField : -w;
      }
      width = static_cast<long>(w > kMaxField ? kMaxField : w);
    } else {
      while (i < fmt.size() && IsDigit(fmt[i])) {
        if (width < 0) width = 0;
        // Growth stops once the limit is passed, so the value stays below about ten times
        // kMaxField and cannot overflow, while the remaining digits are still consumed.
        if (width <= kMaxField) width = width * 10 + (fmt[i] - '0');
        ++i;
      }
      if (width > kMaxField) width = kMaxField;
    }
    // precision
    long precision = -1;
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A point without digits means precision 0, so "%.s" prints nothing.
      precision = 0;
      if (i < fmt.size() && fmt[i] == '*') {
        ++i;
        const FormatArg* a = take();
        long long p = a ? a->AsInt() : 0;
        // A negative precision from an argument counts as none given.
        precision = p < 0 ? -1 : static_cast<long>(p > kMaxField ? kMaxField : p);
      } else {
        while (i < fmt.size() && IsDigit(fmt[i])) {
          if (precision <= kMaxField) precision = precision * 10 + (fmt[i] - '0');
          ++i;
        }
        if (precision > kMaxField) precision = kMaxField;
      }
    }
    // length: l, ll, h (sizes follow the argument, not the modifier)
    bool isLong = false;
    while (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h')) {
      if (fmt[i] == 'l') isLong = true;
      ++i;
    }
    if (i >= fmt.size()) {  // unfinished conversion: keep it as text
      out.append(fmt.substr(start));
      break;
    }
    char conv = fmt[i++];
    switch (conv) {
      case 'd':
      case 'i': {
        const FormatArg* a = take();
        // An unsigned 4294967295 prints as -1 with %d and as 4294967295 with %ld.
        long long v = 0;
        if (a) {
          v = a->AsInt();
          // An unsigned int passed to %d reads as int, as in C.
          if (!isLong && a->kind() == FormatArg::Kind::UInt && a->AsUInt() <= 0xFFFFFFFFull)
            v = static_cast<int32_t>(static_cast<uint32_t>(a->AsUInt()));
        }
        FormatNumber(out, flags, width, precision, conv, v);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const FormatArg* a = take();
        // An int of -1 prints as ffffffff with %x and as sixteen f digits with %lx.
        unsigned long long v = 0;
        if (a) {
          v = a->AsUInt();
          // A negative int reads as a 32-bit unsigned unless 'l' was given.
          if (a->kind() == FormatArg::Kind::Int && !isLong && a->AsInt() < 0 && a->AsInt() >= INT32_MIN)
            v = static_cast<uint32_t>(static_cast<int32_t>(a->AsInt()));
        }
        FormatNumber(out, flags, width, precision, conv, v);
        break;
      }
      case 'c': {
        const FormatArg* a = take();
        std::string body;
        if (a) {
          if (a->kind() == FormatArg::Kind::Str) {
            if (!a->AsStr().empty()) body.assign(1, a->AsStr()[0]);
          } else {
            body = static_cast<char>(a->AsInt());
          }
        }
        Pad(out, body, width, left);
        break;
      }
      case 's': {
        const FormatArg* a = take();
        // num owns the digits that body only views, so it must live until Pad has copied them.
        std::string num;
        std::string_view body;
        if (a) {
          switch (a->kind()) {
            case FormatArg::Kind::Str: body = a->AsStr(); break;
            case FormatArg::Kind::Char:
              num = static_cast<char>(a->AsInt());
              body = num;
              break;
            case FormatArg::Kind::Int:
              num = std::to_string(a->AsInt());
              body = num;
              break;
            case FormatArg::Kind::UInt:
              num = std::to_string(a->AsUInt());
              body = num;
              break;
          }
        }
        // Precision counts bytes and also cuts numbers shown through %s: 12345 with "%.2s" gives
        // 12.
        if (precision >= 0 && body.size() > static_cast<size_t>(precision))
          body = body.substr(0, static_cast<size_t>(precision));
        Pad(out, body, width, left);
        break;
      }
      default:
        // Not part of the subset: the text stays as written.
        out.append(fmt.substr(start, i - start));
        break;
    }
  }
  return out;
}

// A single pass copies the arguments without scanning them, so a "%s" inside an argument stays as
// text. Missing arguments become empty, extra ones are ignored, and other percent signs are kept.
std::string SubstituteArgs(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(text.size());
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == 's') {
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
      if (text[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string ToUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ToUpper(c);
  return r;
}

std::string ToLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ToLower(c);
  return r;
}

// Only the sign of the result has meaning. Comparing lower-case forms puts '_' (95) before 'A',
// which counts as 97. Bytes are taken as unsigned, so those above 127 sort after ASCII, and a text
// that is a prefix of the other comes first.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // stricmp compares the lower-case forms
    int x = static_cast<unsigned char>(ToLower(a[i]));
    int y = static_cast<unsigned char>(ToLower(b[i]));
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

// Reads as far as the digits go: " 12abc" gives 12, and text without leading digits gives 0.
// Values out of range stop at the limits of long.
long Atol(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // Accumulate as a negative number so LONG_MIN fits.
  long v = 0;
  bool saturated = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (saturated) continue;
    int d = s[i] - '0';
    // With a 64-bit long, v at -922337203685477580 can still take the digit 8, which lands exactly
    // on LONG_MIN, but 9 saturates.
    if (v < (LONG_MIN + d) / 10) {
      saturated = true;
      continue;
    }
    v = v * 10 - d;
  }
  if (saturated) return neg ? LONG_MIN : LONG_MAX;
  if (neg) return v;
  // LONG_MIN cannot be negated, so a positive text one above LONG_MAX is held at LONG_MAX.
  return v == LONG_MIN ? LONG_MAX : -v;
}

double Atof(std::string_view s) {
  // The "C" locale keeps the point as decimal sign whatever locale the process has set. It is
  // created on the first call and kept from then on.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod needs a terminating zero, which a string_view does not promise.
  std::string copy(s);
  if (!cLocale) return std::strtod(copy.c_str(), nullptr);
  return strtod_l(copy.c_str(), nullptr, cLocale);
}

// Stricter than Atol: blanks, trailing text and overflow all fail, and out is written only on
// success.
bool ParseInt64(std::string_view s, int64_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // Rejects both an empty text and a sign standing alone.
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    int d = s[i] - '0';
    if (v < (INT64_MIN + d) / 10) return false;
    v = v * 10 - d;
  }
  if (!neg) {
    if (v == INT64_MIN) return false;
    v = -v;
  }
  out = v;
  return true;
}

namespace {
// Both loops stop where b and e meet, so a text made up only of dropped characters gives an empty
// string.
template <typename Pred>
std::string TrimWith(std::string_view s, bool leftSide, bool rightSide, Pred drop) {
  size_t b = 0, e = s.size();
  if (leftSide)
    while (b < e && drop(s[b])) ++b;
  if (rightSide)
    while (e > b && drop(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}
bool IsBlank(char c) { return c == ' '; }
}  // namespace

// The Blanks versions drop spaces only, while the Trim versions also drop tabs and line ends: a
// tab before "A" survives TrimBlanks but not Trim.
std::string TrimBlanks(std::string_view s) { return TrimWith(s, true, true, IsBlank); }
std::string TrimBlanksLeft(std::string_view s) { return TrimWith(s, true, false, IsBlank); }
std::string TrimBlanksRight(std::string_view s) { return TrimWith(s, false, true, IsBlank); }
std::string Trim(std::string_view s) { return TrimWith(s, true, true, IsSpace); }
std::string TrimLeft(std::string_view s) { return TrimWith(s, true, false, IsSpace); }
std::string TrimRight(std::string_view s) { return TrimWith(s, false, true, IsSpace); }

// An empty text counts as blank.
bool IsBlankOnly(std::string_view s) {
  for (char c : s)
    if (c != ' ') return false;
  return true;
}

std::string BoundedCopy(std::string_view s, size_t limit) {
  return std::string(s.substr(0, limit < s.size() ? limit : s.size()));
}

// size includes the terminating zero: "abcdef" into 4 bytes stores "abc" and returns false to
// report the cut. Without a buffer nothing is written, and only an empty text counts as copied.
bool CopyToBuffer(std::string_view s, char* dest, size_t size) {
  if (!dest || size == 0) return s.empty();
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  if (n) std::memcpy(dest, s.data(), n);
  dest[n] = '\0';
  return n == s.size();
}

// Empty parts are kept: "a,,b," gives "a", "", "b" and "". An empty text gives one empty part, so
// the result always has at least one element.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t b = 0;
  for (;;) {
    size_t p = s.find(sep, b);
    if (p == std::string_view::npos) {
      parts.emplace_back(s.substr(b));
      return parts;
    }
    parts.emplace_back(s.substr(b, p - b));
    b = p + 1;
  }
}

std::string Replace(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search text would match at every position without moving b forward, and the loop
  // would never end.
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t b = 0;
  for (;;) {
    size_t p = s.find(from, b);
    if (p == std::string_view::npos) {
      out.append(s.substr(b));
      return out;
    }
    out.append(s.substr(b, p - b));
    out.append(to);
    // The search resumes after the match, so matches do not overlap and inserted text is not
    // searched again: "aaa" with "aa" replaced by "b" gives "ba".
    b = p + from.size();
  }
}

}  // namespace tolvex
