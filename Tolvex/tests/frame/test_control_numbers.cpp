// The control numbers met: every duplicate found as a set of texts finds
// it, numbers given in order take one run, and nothing else is mixed up
// ("01" and "1", numbers and texts, the largest numbers).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Tolvex/frame/ControlNumberSet.h"

using tolvex::engine::ControlNumberSet;

namespace {

TEST(ControlNumbers, AnswerAsASetOfTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> numbers;
  };
  const Case cases[] = {
      {"in order", {"0001", "0002", "0003", "0004"}},
      {"backwards", {"9", "8", "7", "6", "9", "5"}},
      {"a gap filled", {"1", "3", "2", "3", "1", "4"}},
      {"leading zeros apart", {"1", "01", "001", "1", "01", "0001"}},
      {"across a length", {"8", "9", "10", "11", "9", "10"}},
      {"texts", {"A1", "A1", "1A", "", "", " 1", "1"}},
      {"largest and beyond",
       {"99999999999999999", "99999999999999999", "100000000000000000", "100000000000000000", "0",
        "00000000000000000"}},
      {"repeats", {"5", "5", "5", "6", "6", "4", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlNumberSet numbers;
    std::set<std::string> texts;
    for (const std::string& n : c.numbers) {
      EXPECT_EQ(numbers.Contains(n), texts.count(n) == 1) << n;
      EXPECT_EQ(numbers.Insert(n), texts.insert(n).second) << n;
      EXPECT_TRUE(numbers.Contains(n)) << n;
    }
    numbers.Clear();
    for (const std::string& n : c.numbers) EXPECT_FALSE(numbers.Contains(n)) << n;
  }
}

TEST(ControlNumbers, NumbersInOrderTakeOneRun) {
  ControlNumberSet numbers;
  char text[16];
  for (int i = 1; i <= 100000; ++i) {
    std::snprintf(text, sizeof text, "%09d", i);
    ASSERT_TRUE(numbers.Insert(text));
  }
  EXPECT_EQ(numbers.Runs(), 1u);
  EXPECT_EQ(numbers.Texts(), 0u);
  EXPECT_FALSE(numbers.Insert("000050000"));
  EXPECT_TRUE(numbers.Insert("50000"));  // another length: another number
  // Every other number, then the gaps: the runs join again.
  ControlNumberSet gaps;
  for (int i = 1; i <= 1000; i += 2) ASSERT_TRUE(gaps.Insert(std::to_string(1000 + i)));
  EXPECT_EQ(gaps.Runs(), 500u);
  for (int i = 2; i <= 1000; i += 2) ASSERT_TRUE(gaps.Insert(std::to_string(1000 + i)));
  EXPECT_EQ(gaps.Runs(), 1u);
}

}  // namespace
