/*
 * Defines a 128-bit identifier as a plain value that can be parsed, compared and hashed. Text
 * enters through Parse, which checks the fixed layout and then reads each group with ReadHex;
 * MakeGuid wraps it for the constants near the end. The helpers and Parse must be defined ahead of
 * those constants, because a constant expression cannot call a constexpr function that is defined
 * later.
 */
#pragma once
// 128-bit class and interface identifiers, written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvex::ole {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  // Kept in the order of the text: two bytes from the fourth group, then six from the last.
  uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  // Parses "{8-4-4-4-12}" (hex digits of either case; the braces are
  // required). nullopt for anything else.
  static constexpr std::optional<Guid> Parse(std::string_view s);
  // Upper-case hex with braces, as the registry keys are written.
  std::string ToString() const;
  bool IsNull() const { return *this == Guid{}; }

  friend constexpr bool operator==(const Guid& a, const Guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.data4[i] != b.data4[i]) return false;
    return true;
  }
  // Compares fields from left to right, which is also the order of the upper-case text. Equal ids
  // give false, as ordered containers require.
  friend constexpr bool operator<(const Guid& a, const Guid& b) {
    if (a.data1 != b.data1) return a.data1 < b.data1;
    if (a.data2 != b.data2) return a.data2 < b.data2;
    if (a.data3 != b.data3) return a.data3 < b.data3;
    for (int i = 0; i < 8; ++i)
      if (a.data4[i] != b.data4[i]) return a.data4[i] < b.data4[i];
    return false;
  }
};

namespace detail {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The caller must make sure that pos + digits lies within s. "C0" gives 12 * 16 + 0 = 192. On
// failure out holds the digits read so far.
constexpr bool ReadHex(std::string_view s, size_t pos, size_t digits, uint64_t& out) {
  out = 0;
  for (size_t i = 0; i < digits; ++i) {
    int v = HexValue(s[pos + i]);
    if (v < 0) return false;
    out = out * 16 + static_cast<uint64_t>(v);
  }
  return true;
}
}  // namespace detail

constexpr std::optional<Guid> Guid::Parse(std::string_view s) {
  // 38 is 32 digits, 4 dashes and 2 braces. The size is tested first, so the indexes after it are
  // in range.
  if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
    return std::nullopt;
  Guid g;
  uint64_t v = 0;
  if (!detail::ReadHex(s, 1, 8, v)) return std::nullopt;
  g.data1 = static_cast<uint32_t>(v);
  if (!detail::ReadHex(s, 10, 4, v)) return std::nullopt;
  g.data2 = static_cast<uint16_t>(v);
  if (!detail::ReadHex(s, 15, 4, v)) return std::nullopt;
  g.data3 = static_cast<uint16_t>(v);
  // Starts of the byte pairs, stepping over the dash at 24. For IID_IUnknown the pair at 20 gives
  // 0xC0 and the one at 35 gives 0x46.
  const size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!detail::ReadHex(s, pos[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

// For identifiers written in the source: a malformed text is a compile error
// in a constant expression and throws std::invalid_argument otherwise.
constexpr Guid MakeGuid(std::string_view s) {
  auto g = Guid::Parse(s);
  if (!g) throw std::invalid_argument("malformed GUID");
  return *g;
}

inline constexpr Guid GUID_NULL{};
inline constexpr Guid IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IConnectionPointContainer = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr Guid IID_IConnectionPoint = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");

}  // namespace tolvex::ole

template <>
struct std::hash<tolvex::ole::Guid> {
  size_t operator()(const tolvex::ole::Guid& g) const noexcept {
    uint64_t a = (static_cast<uint64_t>(g.data1) << 32) | (static_cast<uint64_t>(g.data2) << 16) | g.data3;
    uint64_t b = 0;
    for (int i = 0; i < 8; ++i) b = (b << 8) | g.data4[i];
    // Without the multiplication, every id whose two halves are equal would hash the same value 0.
    // The factor is odd, so no bits of b are lost modulo 2^64.
    return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
