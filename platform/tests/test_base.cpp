/*
 * Checks the base text functions and the ordered map against fixed expected results, many of them
 * in tables of input and result. The formatting tests cover printf-like output together with
 * missing, mismatched and oversized arguments, which must give defined text. The text tests fix
 * the rules for case, number parsing, trimming and copying. The container tests cover numeric key
 * order, insertion order, key case and ownership. Each test builds its own data, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/base/ordered_map.h"
#include "platform/base/text.h"

using namespace tolvex;

TEST(Format, ConversionsWidthPrecisionFlags) {
  struct Case {
    std::string got, want;
  };
  // Some results follow less obvious C rules. Precision sets a minimum of digits before the width
  // pads, so 7 with %8.3d becomes 007 and then gets five blanks. A negative * width means
  // left-aligned, so -4 and 9 give "9" and three blanks. Zero with precision 0 prints nothing.
  const Case cases[] = {
      {Format("%d|%i|%u", 42, -7, 3u), "42|-7|3"},
      {Format("[%5d][%-5d][%05d]", 42, 42, 42), "[   42][42   ][00042]"},
      {Format("[%+d][% d][%+d]", 5, 5, -5), "[+5][ 5][-5]"},
      {Format("[%.3d][%8.3d][%-8.3d]", 7, 7, 7), "[007][     007][007     ]"},
      {Format("%x %X %#x %08X", 255, 255, 255, 0xBEEFu), "ff FF 0xff 0000BEEF"},
      {Format("%x %u", -1, -1), "ffffffff 4294967295"},
      {Format("%lx %ld %lu", -1L, -5000000000L, 5000000000UL), "ffffffffffffffff -5000000000 5000000000"},
      {Format("%d", 0xFFFFFFFFu), "-1"},
      {Format("[%s][%6s][%-6s][%.2s][%6.2s]", "abc", "abc", "abc", "abc", "abc"), "[abc][   abc][abc   ][ab][    ab]"},
      {Format("[%c][%3c][%-3c]", 'x', 'y', 'z'), "[x][  y][z  ]"},
      {Format("[%*d][%-*d][%.*s]", 4, 1, 4, 2, 2, "hello"), "[   1][2   ][he]"},
      {Format("[%*d]", -4, 9), "[9   ]"},
      {Format("100%% of %s", std::string("it")), "100% of it"},
      {Format("%s=%d", std::string_view("k"), 0), "k=0"},
      {Format("%5.1s|", "xyz"), "    x|"},
      {Format("%.0d|", 0), "|"},
      // an argument of the other kind is shown, not read as garbage
      {Format("%s %s %s", 12, 'c', 7u), "12 c 7"},
      {Format("%d", "text"), "0"},
      // outside the subset: kept as written
      {Format("%f %q", 1, 2), "%f %q"},
      {Format("tail %"), "tail %"},
      {Format("tail %-5"), "tail %-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, MissingArgumentsAreEmptyOrZero) {
  // Text conversions without an argument give nothing and numeric ones give 0; width and zero fill
  // still apply, as the third check shows.
  EXPECT_EQ(Format("[%s][%d][%x][%c]"), "[][0][0][]");
  EXPECT_EQ(Format("%s and %s", "one"), "one and ");
  EXPECT_EQ(Format("[%4s][%03d]"), "[    ][000]");
  EXPECT_EQ(Format("[%*d]"), "[0]");
  // A null C string counts as empty text.
  const char* null = nullptr;
  EXPECT_EQ(Format("[%s]", null), "[]");
}

TEST(Format, BytesPassThroughAndHugeWidthIsBounded) {
  // The length is passed explicitly because the text holds a NUL byte, at which the constructor
  // without a length would stop.
  std::string bytes("a\0b\xE9", 4);
  EXPECT_EQ(Format("%s|", bytes), bytes + "|");
  std::string wide = Format("%999999999999d", 1);
  // The requested width does not even fit in 32 bits; the output may be at most 2,097,152 bytes.
  // The digit must still be there, at the right end.
  EXPECT_LE(wide.size(), size_t{1} << 21);
  EXPECT_EQ(wide.back(), '1');
}

TEST(SubstituteArgs, OnlyPercentS) {
  EXPECT_EQ(SubstituteArgs("File %s not found in %s", {"a.x12", "/in"}), "File a.x12 not found in /in");
  EXPECT_EQ(SubstituteArgs("%s-%s-%s", {"x"}), "x--");
  // Inserted text is not scanned again, so the %n%s that replaces %s stays as it is. Other
  // conversions are copied unchanged, and %% becomes a single percent sign.
  EXPECT_EQ(SubstituteArgs("%d %x %n %s 100%%", {"%n%s"}), "%d %x %n %n%s 100%");
  EXPECT_EQ(SubstituteArgs("ends with %", {}), "ends with %");
}

TEST(Text, CaseHelpersAreAsciiOnly) {
  // The byte 0xE9 is a letter in some single-byte character sets but must not change, whatever the
  // locale.
  EXPECT_EQ(ToUpper("abc-XYZ-\xE9"), "ABC-XYZ-\xE9");
  EXPECT_EQ(ToLower("ABC-xyz-\xC9"), "abc-xyz-\xC9");
  EXPECT_EQ(CompareNoCase("Hello", "hELLO"), 0);
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abd", "ABC"), 0);
  EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
  EXPECT_GT(CompareNoCase("abc", "AB"), 0);
  // like stricmp: letters compare in lower case, so '_' (0x5F) sorts before them
  EXPECT_GT(CompareNoCase("A", "_"), 0);
  EXPECT_TRUE(EqualsNoCase("Tolvex_SEC.DLL", "TOLVEX_sec.dll"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  EXPECT_TRUE(StartsWithNoCase("SOFTWARE\\Tolvex", "software\\"));
  EXPECT_FALSE(StartsWithNoCase("SOFT", "software"));
}

TEST(Text, AtolAtofCSemantics) {
  struct Case {
    const char* in;
    long want;
  };
  // Parsing skips leading white space and stops at the first character that doesn't fit. A sign
  // must be followed directly by a digit, so "- 5" gives 0. Values out of range stop at the limits
  // of long.
  const Case cases[] = {{"42", 42},
                        {"  -17xyz", -17},
                        {"+8", 8},
                        {"\t\n 9", 9},
                        {"abc", 0},
                        {"", 0},
                        {"- 5", 0},
                        {"0012", 12},
                        {"99999999999999999999", LONG_MAX},
                        {"-99999999999999999999", LONG_MIN},
                        {"9223372036854775807", LONG_MAX},
                        {"-9223372036854775808", LONG_MIN}};
  for (const auto& c : cases) EXPECT_EQ(Atol(c.in), c.want) << c.in;
  EXPECT_DOUBLE_EQ(Atof(" 3.25abc"), 3.25);
  EXPECT_DOUBLE_EQ(Atof("-1e3"), -1000.0);
  EXPECT_DOUBLE_EQ(Atof("x1"), 0.0);
  // The view covers only "12"; reading past its end would find ".5" and give 12.5.
  EXPECT_DOUBLE_EQ(Atof(std::string_view("12.5", 2)), 12.0);  // not NUL-terminated
}

TEST(Text, ParseInt64IsStrict) {
  int64_t v = 0;
  EXPECT_TRUE(ParseInt64("-9223372036854775808", v));
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_TRUE(ParseInt64("+9223372036854775807", v));
  EXPECT_EQ(v, INT64_MAX);
  // A known value, checked again after the loop: a failed parse must leave the output alone.
  v = 5;
  for (const char* bad : {"", "-", "+", " 1", "1 ", "1x", "9223372036854775808", "-9223372036854775809", "0x10"}) {
    EXPECT_FALSE(ParseInt64(bad, v)) << bad;
  }
  EXPECT_EQ(v, 5);
}

TEST(Text, TrimsBoundsSplitReplace) {
  // The Blanks variants remove spaces only. Here the trailing space goes and the tab before it
  // stops the trimming, while Trim below also takes tabs, line ends, \v and \f.
  EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
  EXPECT_EQ(TrimBlanksLeft("  a "), "a ");
  EXPECT_EQ(TrimBlanksRight("  a  "), "  a");
  EXPECT_EQ(Trim(" \t\r\na b\v\f "), "a b");
  EXPECT_EQ(TrimLeft("\n x "), "x ");
  EXPECT_EQ(TrimRight(" x \r\n"), " x");
  EXPECT_TRUE(IsBlankOnly(""));
  EXPECT_TRUE(IsBlankOnly("   "));
  EXPECT_FALSE(IsBlankOnly(" \t "));

  EXPECT_EQ(BoundedCopy("abcdef", 3), "abc");
  EXPECT_EQ(BoundedCopy("ab", 3), "ab");
  char buf[4] = {'x', 'x', 'x', 'x'};
  // The size includes the terminator, so 4 bytes hold "abc" and a NUL. A cut text is still
  // terminated, and false reports the cut.
  EXPECT_FALSE(CopyToBuffer("abcdef", buf, sizeof buf));
  EXPECT_STREQ(buf, "abc");
  EXPECT_TRUE(CopyToBuffer("abc", buf, sizeof buf));
  EXPECT_STREQ(buf, "abc");
  EXPECT_FALSE(CopyToBuffer("a", buf, 0));
  EXPECT_EQ(buf[0], 'a');  // untouched

  // Empty parts are kept: three commas give four parts, and an empty text gives one empty part.
  EXPECT_EQ(Split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(Split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(Replace("a.b.c", ".", "::"), "a::b::c");
  // Replaced text is not searched again: the first "aa" becomes "a", the last "a" is left over,
  // and the result is "aa".
  EXPECT_EQ(Replace("aaa", "aa", "a"), "aa");
  EXPECT_EQ(Replace("abc", "", "x"), "abc");
}

TEST(NumericKeyLess, NumericThenPaddingThenTexts) {
  std::vector<std::string> keys = {"b", "100", "2", "10", "A", "010", "99", "1", "01", "", "1a", "0", "00"};
  std::sort(keys.begin(), keys.end(), NumericKeyLess{});
  // Digit-only keys come first, by value; for equal values the shorter spelling leads, so "10"
  // precedes "010". The empty key and "1a" are not numbers and follow with the other texts.
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "00", "1", "01", "2", "10", "010", "99", "100", "", "1a", "A", "b"}));
  NumericKeyLess less;
  EXPECT_TRUE(less("99", "100"));
  EXPECT_FALSE(less("100", "99"));
  // A key must not be less than itself; std::sort and std::map depend on this.
  EXPECT_FALSE(less("7", "7"));
  // a std::map keyed by position numbers iterates them numerically past "99"
  std::map<std::string, int, NumericKeyLess> m;
  // Inserted from 120 down to 1, so the ascending order comes from the comparator alone. Plain
  // text order would put "100" between "10" and "11".
  for (int i = 120; i >= 1; --i) m[Format("%02d", i)] = i;
  int expect = 1;
  for (auto& [k, v] : m) EXPECT_EQ(v, expect++) << k;
  // Looking up by string_view compiles only because the comparator is transparent; no std::string
  // is built for the search.
  EXPECT_EQ(m.find(std::string_view("105"))->second, 105);
}

TEST(OrderedMap, InsertionOrderFirstWinsSetKeepsPlace) {
  OrderedMap<std::string, int> m;
  EXPECT_TRUE(m.Insert("z", 1));
  EXPECT_TRUE(m.Insert("a", 2));
  EXPECT_TRUE(m.Insert("m", 3));
  // Insert refuses an existing key and keeps its value, whereas Set overwrites the value in place
  // or appends a new key.
  EXPECT_FALSE(m.Insert("a", 99));
  EXPECT_EQ(*m.Find("a"), 2);
  m.Set("z", 10);
  m.Set("new", 4);
  m["m"] = 30;
  // Indexing with an unknown key appends it with a default value, here 0.
  m["later"];
  std::vector<std::pair<std::string, int>> got(m.begin(), m.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"z", 10}, {"a", 2}, {"m", 30}, {"new", 4}, {"later", 0}}));
  EXPECT_EQ(m.Find("Z"), nullptr);  // exact keys

  // Taken before another entry is erased, to check that the erase does not move this one.
  int* a = m.Find("a");
  EXPECT_TRUE(m.Erase("z"));
  EXPECT_FALSE(m.Erase("z"));
  EXPECT_EQ(a, m.Find("a"));  // references stay valid
  EXPECT_EQ(m.Size(), 4u);
  m.Insert("z", 5);  // re-added at the end
  EXPECT_EQ((--m.end())->first, "z");
}

TEST(OrderedMap, NoCaseKeysKeepOriginalCase) {
  OrderedMap<std::string, int, NoCaseKey> m;
  m.Insert("FileVersion", 1);
  EXPECT_FALSE(m.Insert("FILEVERSION", 2));
  // Set finds the entry whatever the case and changes only the value; the key keeps the spelling
  // of its first insertion.
  m.Set("fileversion", 3);
  EXPECT_EQ(m.Size(), 1u);
  EXPECT_EQ(*m.Find("FiLeVeRsIoN"), 3);
  EXPECT_EQ(*m.FindKey("FILEVERSION"), "FileVersion");
  EXPECT_EQ(m.begin()->first, "FileVersion");
  EXPECT_TRUE(m.Contains("fileVERSION"));
  EXPECT_TRUE(m.Erase("FILEversion"));
  EXPECT_TRUE(m.Empty());
}

TEST(OrderedMap, CopyIsDeepAndKeepsOrderOwningMoves) {
  OrderedMap<std::string, std::string> a;
  a.Insert("2", "two");
  a.Insert("1", "one");
  OrderedMap<std::string, std::string> b(a);
  // Changes to the copy must not show in the original, which still has two entries and the old
  // text.
  b.Set("2", "TWO");
  b.Insert("3", "three");
  EXPECT_EQ(*a.Find("2"), "two");
  EXPECT_EQ(a.Size(), 2u);
  std::vector<std::string> order;
  for (auto& e : b) order.push_back(e.first);
  EXPECT_EQ(order, (std::vector<std::string>{"2", "1", "3"}));
  a = b;
  EXPECT_EQ(a.Size(), 3u);
  EXPECT_EQ(*a.Find("2"), "TWO");
  auto& same = a;
  a = same;  // self-assignment keeps the content
  EXPECT_EQ(a.Size(), 3u);

  OwningOrderedMap<std::string, int, NoCaseKey> own;
  own.Insert("Key", std::make_unique<int>(5));
  // The address of the owned int. After the move it must be the same, since ownership passes on
  // and the value is not copied.
  int* p = own.Find("KEY")->get();
  OwningOrderedMap<std::string, int, NoCaseKey> moved(std::move(own));
  EXPECT_EQ(moved.Find("key")->get(), p);
  EXPECT_EQ(*moved.Find("key")->get(), 5);
}
