// Code ranges: the successor rules, the validity test and the expansion,
// and the ranges whose walk would never end.
#include <gtest/gtest.h>

#include "editor/SefCore_CODES/CodeRange.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "support/recording_sink.h"

namespace tolvex::editor {
namespace {

// Collects the codes that the expansion hands to its callback, which returns 0 for each one. With
// checked set the call goes through AddCodesByRange, which adds nothing for a bad range. Without
// it AddCodesInRange may deliver some codes before it fails, so the returned list can be partial.
std::vector<std::string> Expand(CoSefEngine& engine, const std::string& from, const std::string& to,
                                int32_t* result = nullptr, bool checked = false) {
  std::vector<std::string> codes;
  auto add = [&](const std::string& code) {
    codes.push_back(code);
    return 0;
  };
  const int32_t r = checked ? AddCodesByRange(&engine, from, to, add) : AddCodesInRange(&engine, from, to, add);
  if (result) *result = r;
  return codes;
}

// Has no bound of its own: it stops only when the walk lands on the end code. Use it for pairs
// known to get there, such as A8 to A9; with A0 to B5 it would never return.
std::vector<std::string> Walk(const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  CCodeRange range;
  std::string cur = from;
  for (;;) {
    out.push_back(cur);
    if (cur == to) return out;
    range.NextCode(from, to, cur);
  }
}

TEST(CodeRange, ExpansionsOfTheTable) {
  CoSefEngine engine(nullptr);
  struct Case {
    const char *from, *to;
    std::vector<std::string> codes;
  };
  // Between A9 and BZ the last place runs through the digits and then the letters: A9, AA to AZ,
  // B0 to B9, BA to BZ, which is 1 + 26 + 10 + 26 = 63 codes. The digits of A are skipped because
  // A9 is already the last of them.
  std::vector<std::string> a9ToBz = {"A9"};
  for (const std::string prefix : {"A", "B"})
    for (const char* set : {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
      if (prefix == "A" && set[0] == '0') continue;
      for (const char* c = set; *c; ++c) a9ToBz.push_back(prefix + std::string(1, *c));
    }
  const Case cases[] = {
      {"001", "003", {"001", "002", "003"}},
      {"08", "10", {"08", "09", "10"}},
      {"5", "3", {}},
      {"AA", "AD", {"AA", "AB", "AC", "AD"}},
      {"AY", "BB", {"AY", "AZ", "BA", "BB"}},
      {"A9", "BZ", a9ToBz},
      {"a1", "a3", {"a1", "a2", "a3"}},
      {"X", "X", {"X"}},
      {"98", "98", {"98"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ":" + c.to);
    // Starts at -1 so that the 0 must come from the call. The backward range 5 to 3 also gives 0,
    // with no codes.
    int32_t result = -1;
    EXPECT_EQ(Expand(engine, c.from, c.to, &result), c.codes);
    EXPECT_EQ(result, 0);
  }
}

TEST(CodeRange, EndsOfDifferentLengthsAreRefusedWithAWarning) {
  testing::RecordingSink sink;
  CoSefEngine engine(&sink);
  int32_t result = -1;
  EXPECT_TRUE(Expand(engine, "8", "10", &result).empty());
  // Ends of different lengths are no failure to the caller: the result is 0 and only the message
  // number tells of the refusal.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(engine.GetLastCode(), 12609u);
  // The validity test accepts A to ZZ (Z grows to ZA); the expansion refuses it.
  EXPECT_TRUE(CCodeRange().IsValidRange("A", "ZZ"));
  EXPECT_TRUE(Expand(engine, "A", "ZZ").empty());
}

// Walks that would come back to a code they passed (or never change) end
// with the range error, after the codes before the repeat.
TEST(CodeRange, WalksThatNeverReachTheirEndAreRefused) {
  testing::RecordingSink sink;
  CoSefEngine engine(&sink);
  struct Case {
    const char *from, *to;
    size_t added;
  };
  for (const Case& c : {Case{"ab", "ad", 1}, Case{"A0", "B5", 10}, Case{"A8", "B0", 2}, Case{"A!", "A#", 1}}) {
    SCOPED_TRACE(std::string(c.from) + ":" + c.to);
    EXPECT_FALSE(CCodeRange().IsValidRange(c.from, c.to));
    int32_t result = 0;
    EXPECT_EQ(Expand(engine, c.from, c.to, &result).size(), c.added);
    EXPECT_EQ(result, FailureOf(13268));
    // The checked call refuses the same range before any code is added, where the unchecked one
    // above had already delivered c.added codes.
    EXPECT_TRUE(Expand(engine, c.from, c.to, &result, true).empty());
    EXPECT_EQ(result, FailureOf(13268));
    EXPECT_EQ(engine.GetLastCode(), 13268u);
  }
  EXPECT_FALSE(CCodeRange().IsValidRange("5", "3"));
  EXPECT_NE(sink.messages.back().find("not valid"), std::string::npos);
}

TEST(CodeRange, AHugeRangeStopsAtTheBound) {
  CoSefEngine engine(nullptr);
  int32_t result = 0;
  EXPECT_EQ(Expand(engine, "0000000000", "9999999999", &result).size(), static_cast<size_t>(CCodeRange::kMaxCodes));
  EXPECT_EQ(result, FailureOf(13268));
  // The bound belongs to the expansion alone: this range does reach its end, so the validity test
  // accepts it.
  EXPECT_TRUE(CCodeRange().IsValidRange("0000000000", "9999999999"));
}

TEST(CodeRange, SuccessorsOfTheWriter) {
  CCodeRange range;
  // NextCodeOf knows no end code, so A9 carries to B0 here, while the walk from A9 to BZ goes on
  // to AA. When no place can carry, the code grows: Z to ZA, 99 to 100, Z9 to Z90.
  for (auto [code, next] : {std::pair{"A9", "B0"}, {"AZ", "BA"}, {"Z", "ZA"}, {"009", "010"}, {"99", "100"},
                            {"A", "B"}, {"Z9", "Z90"}, {"", "1"}}) {
    std::string cur = code;
    range.NextCodeOf(cur);
    EXPECT_EQ(cur, next) << code;
  }
  EXPECT_EQ(Walk("A8", "A9"), (std::vector<std::string>{"A8", "A9"}));
  int32_t kind = -1;
  // A character in neither set gives 0 and leaves kind as it was.
  EXPECT_EQ(range.FindChar('a', kind), 0);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(range.NextCharPosition('Z', kind), 0);
  // Positions count from 1, so the letter after C is at 4, and 0 means that Z has no follower.
  EXPECT_EQ(range.NextCharPosition('C', kind), 4);
  EXPECT_EQ(range.GetCharAt(CCodeRange::kDigit, 9), '9');
}

}  // namespace
}  // namespace tolvex::editor
