// The message library TOLVEX_SEC: every message the SEF engine reports has a
// text with exactly as many %s places as its code's argument-count bit says.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/module/module.h"

using namespace tolvex;

namespace {

// Every code the SEF engine reports, with its argument-count bit (decimal
// numbers reported without a bit stand with the bit of their argument count).
const uint32_t kCodes[] = {
    0x80001389, 0x8000138A, 0x8000138B, 0x8000138C, 0x8000138D, 0x8000138E, 0x8000138F, 0x80001390, 0x80001391,
    0x80001392, 0x80001393, 0x80001394, 0x80001395, 0x80001396, 0x80001397, 0x000017B7, 0x40002F53, 0x40002F55,
    0x40002F56, 0x40002F57, 0x40002F58, 0x40002F59, 0x40002F5A, 0x40002F5B, 0x40002F5C, 0x40002F5D, 0x40002F5E,
    0x40002F5F, 0x40002F60, 0x40002F61, 0x40002F62, 0x40002F63, 0x40002F64, 0x40002F66, 0x40002F67, 0x40002F68,
    0x40002F69, 0x40002F6A, 0x40002F6B, 0x40002F6D, 0x40002F6E, 0x40002F6F, 0x40002F71, 0x40002F72, 0x40002F73,
    0x40002F74, 0x40002F75, 0x40002F76, 0x40002F77, 0x40002F78, 0x40002F79, 0x40002F7A, 0x40002F7B, 0x40002F7C,
    0x40002F7D, 0x40002F7E, 0x40002F7F, 0x40002F80, 0x40002F81, 0x40002F82, 0x40002F84, 0x40002F85, 0x40002F86,
    0x40002F87, 0x40002F88, 0x40002F89, 0x40002F8A, 0x40002F8B, 0x40002F8C, 0x40002F8D, 0x40002F8E, 0x40002F8F,
    0x40002F91, 0x40002F92, 0x40002F93, 0x40002F94, 0x40002F95, 0x40002F96, 0x40002F97, 0x40002F98, 0x40002F99,
    0x40002F9A, 0x40002F9B, 0x40002F9C, 0x40002F9D, 0x40002F9E, 0x40002F9F, 0x40002FA0, 0x40002FA2, 0x40002FA3,
    0x80002FA4, 0x00002FAB, 0x40002FAC, 0x00002FB8, 0x40002FB9, 0x80002FD3, 0x00002FD6, 0x00002FD8, 0x80002FFA,
    0x80002FFC, 0x00003012, 0x80003013, 0x40003014, 0x40003015, 0x40003016, 0x40003017, 0x40003018, 0x0000306F,
    0x00003070, 0x4000309D, 0x4000309E, 0x4000309F, 0x400030A0, 0x400030A2, 0x400030A3, 0x800030A4, 0x800030A5,
    0x000030A9, 0x800030BD, 0x400030C3, 0x400030C4, 0x400030C5, 0x400030C6, 0x400030C7, 0x400030C8, 0x400030C9,
    0x400030CA, 0x400030CB, 0x400030CC, 0x800030CD, 0x800030CE, 0x400030CF, 0x40003124, 0x800030D1, 0x800030D2,
    0x800030D3, 0x800030D4, 0x800030D5, 0x400030D6, 0x400030D7, 0x400030D8, 0x400030D9, 0x400030DA, 0x400030DB,
    0x400030DC, 0x400030DD, 0x400030DE, 0x400030DF, 0x400030E0, 0x400030E1, 0x400030E2, 0x400030E3, 0x400030E5,
    0x400030E7, 0x400030E8, 0x400030E9, 0x400030EA, 0x400030EC, 0x400030ED, 0x400030EE, 0x400030EF, 0x400030F0,
    0x400030F1, 0x400030F2, 0x400030F3, 0x400030F4, 0x000030FA, 0x400030FB, 0x800030FC, 0x400030FD, 0x400030FE,
    0x000030FF, 0x00003100, 0x40003101, 0x40003102, 0x40003103, 0x40003104, 0x40003105, 0x80003128, 0x40003141,
    0x40003142, 0x40003143, 0x800033A7, 0x800033A8,
};

// The bits are tried from the top down and the first one set decides, so a code carries one count.
// 0x80001389 gives 1, 0x40002F53 gives 2, and 0x000017B7, which has none of the four bits, gives
// 0.
int ArgumentCount(uint32_t code) {
  if (code & 0x80000000u) return 1;
  if (code & 0x40000000u) return 2;
  if (code & 0x20000000u) return 3;
  if (code & 0x10000000u) return 4;
  return 0;
}

// Clears only the highest count bit that is set, trying the bits in the same order as
// ArgumentCount. 0x80001389 becomes 0x1389, which is 5001, the number the text is looked up by.
uint32_t Number(uint32_t code) {
  for (uint32_t bit : {0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u})
    if (code & bit) return code & ~bit;
  return code;
}

// Counts %s places; any other conversion fails the test (the texts are
// never used as printf formats, but they must not pretend to be one).
int Places(const std::string& text, uint32_t number) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == 's') {
      ++n;
      // Steps over the s as well, so the loop goes on behind the whole place.
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      // The second percent sign must be skipped here. Otherwise "%%s" would be read again from its
      // second sign and counted as a place, although it stands for a literal percent sign and an
      // s.
      ++i;
    } else {
      // A percent sign at the very end of the text lands here too. The failure does not stop the
      // scan, so one text can report several stray signs.
      ADD_FAILURE() << number << ": a stray % in \"" << text << "\"";
    }
  }
  return n;
}

}  // namespace

TEST(MessageLibrary, EveryReportedMessageHasItsArguments) {
  ModuleHandle lib = LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/TOLVEX_SEC.DLL");
  ASSERT_NE(lib, nullptr) << LastModuleError();
  std::set<uint32_t> numbers;
  for (uint32_t code : kCodes) {
    uint32_t number = Number(code);
    // Inserted before the lookup, so that a number without a text still counts in the check for
    // duplicates at the end.
    numbers.insert(number);
    std::optional<std::string> text = LoadString(lib, number);
    if (!text) {
      ADD_FAILURE() << "no text for message " << number;
      // The checks below read through the optional, so a missing text has to skip them; the loop
      // still goes through the remaining codes.
      continue;
    }
    EXPECT_FALSE(text->empty()) << number;
    EXPECT_LT(text->size(), 1024u) << number;
    EXPECT_EQ(Places(*text, number), ArgumentCount(code)) << number << ": \"" << *text << "\"";
  }
  // The set keeps a number once, so it ends up smaller than the table when a number is repeated,
  // even if the two entries differ in their count bit.
  EXPECT_EQ(numbers.size(), std::size(kCodes)) << "a number listed twice";
  EXPECT_TRUE(FileVersion(GetModuleFileName(lib)).has_value());
  FreeLibrary(lib);
}
