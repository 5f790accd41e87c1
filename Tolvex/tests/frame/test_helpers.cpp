// The general helpers, mostly as tables of cases.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"
#include "platform/ole/variant.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::engine;
using ole::Variant;

namespace {

// The room for the insertion is 3,996 less the length of the format, with its %s still counted.
// Here that leaves 3,996 - 3,990 = 6 of the 20 characters. The closing bracket survives because
// the insertion is shortened before it is put in, not the finished text.
TEST(FrameHelpers, LogMessage2CutsTheInsertionToTheRoomLeft) {
  const std::string format = std::string(3986, 'f') + "[%s]";  // 3,990 characters with the place
  const std::string text = LogMessage2Text(format, std::string(20, 'i'));
  EXPECT_EQ(text, std::string(3986, 'f') + "[" + std::string(6, 'i') + "]");
  EXPECT_EQ(LogMessage2Text("short %s", "whole"), "short whole");
}

// Both places count as part of the format, so a format of 3,000 leaves room for 996 characters. In
// the second case 990 and 100 each fit alone but not together, so the first stays whole and the
// second gets 996 - 990 = 6. An insertion too long by itself keeps 995 and pushes the other out
// completely.
TEST(FrameHelpers, LogMessage3CutRules) {
  struct Case {
    size_t f, a, b;       // lengths of format (with its two places), first, second
    size_t keptA, keptB;  // lengths kept
  } cases[] = {
      {100, 10, 10, 10, 10},      // fits
      {3000, 990, 100, 990, 6},   // room 996 for each alone, not both: second cut to room - A
      {3000, 1000, 100, 995, 0},  // first too long: cut to room - 1, second dropped
      {3000, 100, 1000, 0, 995},  // second too long: cut to room - 1, first dropped
  };
  for (const Case& c : cases) {
    // The four characters of the two places belong to the length f, hence the f - 4 filler
    // letters. They vanish from the result, so the expected text starts with the same f - 4
    // letters.
    const std::string format = std::string(c.f - 4, 'f') + "%s%s";
    const std::string out = LogMessage3Text(format, std::string(c.a, 'a'), std::string(c.b, 'b'));
    EXPECT_EQ(out, std::string(c.f - 4, 'f') + std::string(c.keptA, 'a') + std::string(c.keptB, 'b'))
        << c.f << "/" << c.a << "/" << c.b;
  }
}

TEST(FrameHelpers, LogMessageCutsTheFormatFirst) {
  EXPECT_EQ(LogMessageText("count %d", 12), "count 12");
  EXPECT_EQ(LogMessageText("name '%s'", "x"), "name 'x'");
  // Just the length is compared here: an overlong format must end exactly at the limit, whatever
  // becomes of its number.
  EXPECT_EQ(LogMessageText(std::string(4000, 'z') + "%d", 5).size(), kLogTextLimit);
}

// The highest flag set decides how many arguments are put in: bit 31 one, bit 30 two, bit 29
// three, bit 28 four. Places beyond that count become empty, so "%s-%s-%s-%s" with three arguments
// ends in a bare "-". Without a flag the text comes back as it is, places included.
TEST(FrameHelpers, InsertionCountComesFromTheFirstFlag) {
  struct Case {
    uint32_t code;
    const char* message;
    const char* expected;
  } cases[] = {
      {0x40002f3eu, "A %s and B %s.", "A one and B two."},
      {0x80000000u | 12360u, "file %s, then %s", "file one, then "},
      {12360u, "plain %s text", "plain %s text"},
      {0x20000000u, "%s-%s-%s-%s", "one-two-three-"},
      {0x10000000u, "%s-%s-%s-%s", "one-two-three-four"},
      {0xC0000001u, "%s %s", "one "},  // bit 31 wins, bit 30 stays in the number
      {0x80000001u, "100%% of %s", "100% of one"},
      {0x80000001u, "%d %n %x %s", "%d %n %x one"},  // never a printf format
  };
  for (const Case& c : cases)
    EXPECT_EQ(InsertErrorArguments(c.message, c.code, "one", "two", "three", "four"), c.expected) << c.message;
  // Just the flag that decided the count is taken out of the number. With bits 31 and 30 both set,
  // bit 30 therefore remains in 0x40000001, while in the next line it is the deciding flag and
  // goes.
  EXPECT_EQ(codes::MessageNumber(0xC0000001u), 0x40000001u);
  EXPECT_EQ(codes::MessageNumber(0x40002f3eu), 0x2f3eu);
}

// The finished text holds at most 4,096 characters. "M " takes two, so an insertion of 4,094 fits
// exactly and one of 4,095 loses its last character. In the third case the first insertion alone
// fills the limit, and " and b" is lost. The limit also holds for a text without any arguments.
TEST(FrameHelpers, LongErrorTextsAreCutWithTheirInsertsFilled) {
  const std::string message = "M %s";
  EXPECT_EQ(InsertErrorArguments(message, 0x80000001u, std::string(4094, 'x'), "", "", ""),
            "M " + std::string(4094, 'x'));
  EXPECT_EQ(InsertErrorArguments(message, 0x80000001u, std::string(4095, 'x'), "", "", ""),
            "M " + std::string(4094, 'x'));
  EXPECT_EQ(InsertErrorArguments("%s and %s", 0x40000001u, std::string(5000, 'a'), "b", "", ""),
            std::string(4096, 'a'));
  EXPECT_EQ(InsertErrorArguments(std::string(5000, 'm'), 0, "", "", "", ""), std::string(4096, 'm'));
}

// Doubles are written with up to 15 significant digits, without an exponent and without a zero
// before the point: 0.5 gives ".5" and 1e20 is written out in full. Zero gives an empty text, not
// "0". Booleans and empty variants are refused.
TEST(FrameHelpers, VariantToString) {
  struct Case {
    Variant v;
    uint32_t rc;
    const char* text;
  };
  const Case cases[] = {
      {Variant(1.5), 0, "1.5"},
      {Variant(100.0), 0, "100"},
      {Variant(0.5), 0, ".5"},
      {Variant(-0.001), 0, "-.001"},
      {Variant(0.0), 0, ""},
      {Variant(-2.5), 0, "-2.5"},
      {Variant(123456789012345.0), 0, "123456789012345"},
      {Variant(1e20), 0, "100000000000000000000"},
      {Variant(0.1234567890123456), 0, ".123456789012346"},
      {Variant(2.5e-5), 0, ".000025"},
      {Variant(int16_t(-7)), 0, "-7"},
      {Variant(int32_t(40000)), 0, "40000"},
      {Variant("text"), 0, "text"},
      {Variant(true), codes::kVariantNotText, "untouched"},
      {Variant(), codes::kVariantNotText, "untouched"},
  };
  for (const Case& c : cases) {
    // The starting text shows whether a refused value leaves the output alone, which is the rule
    // here. VariantToLong differs: it sets its output to 0 on failure.
    std::string out = "untouched";
    EXPECT_EQ(VariantToString(c.v, &out), c.rc) << c.text;
    EXPECT_EQ(out, c.text);
  }
  // A reference to another variant is followed to the text inside it, again unlike VariantToLong,
  // which refuses such a reference.
  Variant inner("by reference");
  std::string out;
  EXPECT_EQ(VariantToString(Variant::ByRef(&inner), &out), 0u);
  EXPECT_EQ(out, "by reference");
}

// Integers and booleans are taken directly or through a typed reference. Texts and doubles are
// refused even when they hold a whole number, such as "12" or 2.0. True becomes 1, although
// VARIANT_TRUE itself is -1.
TEST(FrameHelpers, VariantToLong) {
  int16_t shortValue = -3;
  int32_t longValue = 77;
  ole::VariantBool boolValue = ole::VARIANT_TRUE;
  // The inner value would convert if passed directly, so the refusal further down is due to the
  // reference to a variant and not to the value.
  Variant inner(int32_t(8));
  struct Case {
    Variant v;
    uint32_t rc;
    int32_t value;
  };
  const Case cases[] = {
      {Variant(int32_t(40000)), 0, 40000},
      {Variant(int16_t(-5)), 0, -5},
      {Variant(true), 0, 1},
      {Variant(false), 0, 0},
      {Variant::ByRef(&shortValue), 0, -3},
      {Variant::ByRef(&longValue), 0, 77},
      {Variant::ByRefBool(&boolValue), 0, 1},
      {Variant::ByRef(&inner), codes::kVariantNotConverted, 0},
      {Variant("12"), codes::kVariantNotConverted, 0},
      {Variant(2.0), codes::kVariantNotConverted, 0},
      {Variant(), codes::kVariantNotConverted, 0},
  };
  for (const Case& c : cases) {
    // No case expects 99, so the comparison proves that the output is written each time, with 0
    // when the conversion is refused.
    int32_t out = 99;
    EXPECT_EQ(VariantToLong(c.v, &out), c.rc) << c.value;
    EXPECT_EQ(out, c.value);
  }
}

// A closing brace or a semicolon ends a number and writes the character with that code, cut to its
// low byte: 300 gives 44, a comma, and 12345678901 gives 53, the digit 5. Without digits the code
// is 0, so "{}" writes a NUL and "a{b}" keeps both letters and adds a NUL. In "{29}5" the digit
// after the brace yields nothing.
TEST(FrameHelpers, ExpandBraceCodes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"{13}{10}", "\r\n"},
      {"abc", "abc"},
      {"x{29}y", std::string("x\x1d") + "y"},
      {"{29}5", "\x1d"},
      {"{}", std::string(1, '\0')},
      {"{300}", std::string(1, static_cast<char>(300 & 0xFF))},
      {"{13;10}", "\r\n"},
      {"~{12345678901}", std::string("~") + static_cast<char>(12345678901ULL & 0xFF)},
      {"a{b}", std::string("ab") + '\0'},
      {std::string(4096, '{'), std::string(4096, '{')},  // too long: unchanged
  };
  for (const Case& c : cases) {
    std::string out;
    // The result is 0 in each case, also for the text that is too long and comes back unexpanded,
    // so a caller cannot tell from it whether anything was replaced.
    EXPECT_EQ(ExpandBraceCodes(c.in, &out), 0);
    EXPECT_EQ(out, c.out) << c.in.substr(0, 20);
  }
}

// Zero padding never shortens a number that is already longer than the width, whereas
// PadRightBlanks10 also cuts to ten characters. PadLeftZeros2 drops the trailing blank of "7 " but
// does not then pad the result to "07".
TEST(FrameHelpers, Padding) {
  EXPECT_EQ(PadLeftZeros("12"), "0000012");
  EXPECT_EQ(PadLeftZeros("12345678"), "12345678");
  EXPECT_EQ(PadLeftZeros2("5"), "05");
  EXPECT_EQ(PadLeftZeros2("7 "), "7");
  EXPECT_EQ(PadLeftZeros2("123"), "123");
  EXPECT_EQ(PadRightBlanks10("abc"), "abc       ");
  EXPECT_EQ(PadRightBlanks10("abcdefghijkl"), "abcdefghij");
  std::string out;
  EXPECT_EQ(PadLeftZerosTo(&out, "9", 4), 0);
  EXPECT_EQ(out, "0009");
  PadLeftZerosTo(&out, "12345", 4);
  EXPECT_EQ(out, "12345");

  // Both numbers are widened to three digits or neither is: "2a" makes the call fail and leaves
  // the valid "4" unpadded too. An empty text counts as numeric and becomes "000", and four digits
  // stay as they are.
  std::string a = "2", b = "40";
  EXPECT_EQ(PadVersionNumbers(&a, &b), 0u);
  EXPECT_EQ(a, "002");
  EXPECT_EQ(b, "040");
  a = "2a", b = "4";
  EXPECT_EQ(PadVersionNumbers(&a, &b), codes::kVersionNotNumeric);
  EXPECT_EQ(a, "2a");
  EXPECT_EQ(b, "4");
  a = "", b = "1234";
  EXPECT_EQ(PadVersionNumbers(&a, &b), 0u);
  EXPECT_EQ(a, "000");
  EXPECT_EQ(b, "1234");
  // This one fills with blanks on the right and accepts letters; a longer text is kept whole.
  a = "ab", b = "abcd";
  EXPECT_EQ(PadRightToThree(&a, &b), 0);
  EXPECT_EQ(a, "ab ");
  EXPECT_EQ(b, "abcd");
}

TEST(FrameHelpers, UtcDateAndTimeWidths) {
  // 2001-02-03 04:05:06 UTC; local time may be another day.
  const std::time_t t = 981173106;
  // Widths below 8 give the short form: 6 and 7 both drop the century, and for times 4 and 6 both
  // drop the seconds.
  EXPECT_EQ(FormatDate(t, 6), "010203");
  EXPECT_EQ(FormatDate(t, 7), "010203");
  EXPECT_EQ(FormatDate(t, 8), "20010203");
  EXPECT_EQ(FormatTime(t, 4), "0405");
  EXPECT_EQ(FormatTime(t, 6), "0405");
  EXPECT_EQ(FormatTime(t, 8), "040506");
  const char* tz = getenv("TZ");
  // The value is copied before setenv, because the pointer from getenv may not outlive a change to
  // the environment.
  const std::string saved = tz ? tz : "";
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: already 2001-02-03 18:05 there, and a day ahead at 10:00 UTC
  tzset();
  // Six hours later it is 10:05 UTC, which is 00:05 on 4 February at UTC+14. A date built from
  // local time would give 20010204 here.
  EXPECT_EQ(FormatDate(t + 6 * 3600, 8), "20010203");
  // An unset TZ is not the same as an empty one, so it is removed again instead of being set to
  // "". The following tzset makes the C library take up the restored zone.
  if (tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  // The current time is not predictable, so just the lengths are checked; a time of width 7 has
  // the six characters of hours, minutes and seconds.
  EXPECT_EQ(FormatCurrentDate(8).size(), 8u);
  EXPECT_EQ(FormatCurrentTime(7).size(), 6u);
}

TEST(FrameHelpers, CompareNoCaseTable) {
  // The shorter text counts as padded with blanks; only A to Z fold.
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // The pairs "@" and "`", "[" and "{" lie just outside the letters and differ in the same bit as
  // upper and lower case, so folding by that bit alone would wrongly match them. A tab is no blank
  // and does not count as padding.
  const Case cases[] = {
      {"", "", true},           {"", "   ", true},        {"  ", "", true},        {"", "a", false},
      {"329", "329", true},     {"329", "143", false},    {"S009", "s009 ", true}, {"s009 ", "S009", true},
      {"S009", "S0091", false}, {"S0091", "S009", false}, {"ab", "ab\t", false},   {"@", "`", false},
      {"[", "{", false},        {"Ab C", "aB c  ", true}, {"a b", "ab ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::CompareNoCase(c.a, c.b), c.equal) << '"' << c.a << "\" \"" << c.b << '"';
    // Swapping the sides checks that the padding rule works whichever text is the shorter.
    EXPECT_EQ(engine::CompareNoCase(c.b, c.a), c.equal) << '"' << c.b << "\" \"" << c.a << '"';
  }
}

TEST(FrameHelpers, TextHelpers) {
  EXPECT_TRUE(engine::CompareNoCase("abc", "ABC"));
  EXPECT_TRUE(engine::CompareNoCase("abc  ", "ABC"));
  EXPECT_FALSE(engine::CompareNoCase("abc", " abc"));
  EXPECT_TRUE(engine::CompareNoCase(std::string(5000, 'x') + " ", std::string(5000, 'X')));  // no fixed buffer
  EXPECT_TRUE(IsCompositeId("C001"));
  EXPECT_TRUE(IsCompositeId("S002"));
  EXPECT_FALSE(IsCompositeId("143"));
  EXPECT_FALSE(IsCompositeId("CX"));
  std::string prefix, name;
  // The literal holds two backslashes, and the name ends at the first of them. The prefix is put
  // in upper case. Without a bar both outputs are emptied, so the values left from this call do
  // not survive the next.
  SplitComponentName("x12|004010\\\\850", &prefix, &name);
  EXPECT_EQ(prefix, "X12");
  EXPECT_EQ(name, "004010");
  SplitComponentName("no bar", &prefix, &name);
  EXPECT_EQ(prefix + name, "");
  // An ampersand that already starts an entity is escaped again, so escaping a text twice changes
  // it twice.
  EXPECT_EQ(XmlEscape("a&b<c>'d\"&amp;"), "a&amp;b&lt;c&gt;&apos;d&quot;&amp;amp;");
  std::string text = "a.b.";
  // The replacement contains the character being replaced. Text already put in must not be
  // searched again, or the loop would never end.
  ReplaceCharAll(&text, '.', "..");
  EXPECT_EQ(text, "a..b..");
  text = std::string(5000, '&');
  ReplaceCharAll(&text, '&', "&amp;");
  EXPECT_EQ(text.size(), 25000u);
  EXPECT_EQ(DigitValue('7'), 7);
  EXPECT_EQ(DigitValue('x'), 0);
  EXPECT_EQ(IntToString(-12), "-12");
  EXPECT_EQ(FileNameOf("/a/b/c.cpp"), "c.cpp");
}

TEST(FrameHelpers, FileCausesAndAppend) {
  // The code is the cause plus 5001 in the three cases tried, up to cause 14. Causes just outside
  // that range, 15 and -1, give 0.
  EXPECT_EQ(FileExceptionToErrorCode(0), 5001u);
  EXPECT_EQ(FileExceptionToErrorCode(2), 5003u);
  EXPECT_EQ(FileExceptionToErrorCode(14), 5015u);
  EXPECT_EQ(FileExceptionToErrorCode(15), 0u);
  EXPECT_EQ(FileExceptionToErrorCode(-1), 0u);

  const char* tmp = getenv("TOLVEX_TEST_TMP");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/append.txt";
  // A file left by an earlier run would add its content to the comparison. Removing it also makes
  // the first append create the file.
  std::remove(path.c_str());
  EXPECT_EQ(AppendString(path, "one"), 0u);
  // The explicit length keeps the NUL in the text; built from the literal alone the string would
  // be empty. The file must then hold 3 + 4 = 7 bytes.
  EXPECT_EQ(AppendString(path, std::string("\0two", 4)), 0u);
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), std::string("one\0two", 7));
  EXPECT_EQ(AppendString("/no/such/folder/x.txt", "x"), codes::kAppendOpenFailed);
}

TEST(FrameHelpers, RegDeleteKeyTree) {
  RegKey k;
  // A gets two branches, one of them nested and holding a value, so the deletion has to go down
  // through subkeys. Keep lies beside A and must survive.
  ASSERT_EQ(k.Create(RegRoot::HKCU, "Software\\FrameTest\\A\\B\\C"), ERROR_SUCCESS);
  k.SetString("v", "1");
  k.Close();
  ASSERT_EQ(k.Create(RegRoot::HKCU, "Software\\FrameTest\\A\\D"), ERROR_SUCCESS);
  k.Close();
  ASSERT_EQ(k.Create(RegRoot::HKCU, "Software\\FrameTest\\Keep"), ERROR_SUCCESS);
  k.Close();
  // An empty path would name the root itself, so it is refused before anything is deleted.
  EXPECT_EQ(RegDeleteKeyTree(RegRoot::HKCU, ""), ERROR_BADKEY);
  EXPECT_EQ(RegDeleteKeyTree(RegRoot::HKCU, "Software\\FrameTest\\A"), ERROR_SUCCESS);
  EXPECT_NE(k.Open(RegRoot::HKCU, "Software\\FrameTest\\A"), ERROR_SUCCESS);
  EXPECT_EQ(k.Open(RegRoot::HKCU, "Software\\FrameTest\\Keep"), ERROR_SUCCESS);
  EXPECT_NE(RegDeleteKeyTree(RegRoot::HKCU, "Software\\FrameTest\\A"), ERROR_SUCCESS);
}

TEST(FrameHelpers, ObjectIdsAreDistinctAndPositive) {
  const int32_t a = NewObjectId(), b = NewObjectId();
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
}

TEST(FrameHelpers, DeleteAllObjectsEmptiesTheList) {
  // The counter is static because a local class cannot use the automatic variables of the function
  // around it.
  static int deleted = 0;
  struct Counted {
    ~Counted() { ++deleted; }
  };
  // The null entry must be tolerated and removed with the rest, while just two destructors run.
  std::list<Counted*> list = {new Counted, nullptr, new Counted};
  DeleteAllObjects(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(deleted, 2);
}

TEST(FrameHelpers, HandOverDispatchLeavesOneOwner) {
  static const ole::DispatchMap kMap = ole::DispatchMapBuilder<ole::AutoObject>().Build();
  ole::ComPtr<ole::AutoObject> object = ole::MakeObject<ole::AutoObject>(kMap);
  ole::Dispatch* raw = object.get();
  {
    // Wrapping the raw pointer adds a reference of its own, so the count is 2 together with the
    // one held by object.
    ole::DispatchDriver source{ole::ComPtr<ole::Dispatch>(raw)};
    ole::DispatchDriver target;
    EXPECT_EQ(raw->RefCount(), 2u);
    HandOverDispatch(source, target);
    EXPECT_EQ(source.get(), nullptr);
    EXPECT_EQ(target.get(), raw);
    EXPECT_EQ(raw->RefCount(), 2u);  // the reference moved, none was added
  }
  // The target released the moved reference at the end of the block, leaving the one held by
  // object. A count of 2 would mean a leak in the hand-over.
  EXPECT_EQ(raw->RefCount(), 1u);
}

}  // namespace
