// The reading side of secured sections: the header's parameters by the same
// element map the writer fills, for both header pairs, and the length check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/security/SecuredSection.h"
#include "Tolvex/tests/support/TestContext.h"

using namespace tolvex::engine;

namespace {

// Builds a segment whose items follow the order of the vector, so values[0] becomes element 1.
// Empty strings are added too, because they hold the places of the elements after them.
std::unique_ptr<SegmentControl> Header(const char* id, const std::vector<std::string>& values,
                                       tolvex::engine::testing::TestContext* ctx) {
  auto h = std::make_unique<SegmentControl>(id, ctx);
  for (const auto& v : values) h->AddNewItem(v);
  return h;
}

}  // namespace

TEST(SecuredSection, BothHeaderPairsGiveTheParametersTheWriterFilled) {
  tolvex::engine::testing::TestContext ctx;
  // What the writer puts: code, -, -, MAC key, -, session key, -, size, IV.
  const std::vector<std::string> one = {"BB", "", "", "MACKEY", "", "SESSION", "", "1008", "IV"};
  std::vector<std::string> two = one;
  // The two inserts depend on their order, since index 6 counts the "L" already put in front. As a
  // result MACKEY moves from element 4 to 5, SESSION from 6 to 8, the size from 8 to 10 and IV
  // from 9 to 11.
  two.insert(two.begin(), "L");
  two.insert(two.begin() + 6, "");
  for (auto [id, values] : {std::pair{"S1S", one}, {"S2S", one}, {"S3S", two}, {"S4S", two}}) {
    auto h = Header(id, values, &ctx);
    SecurityParameters p;
    ASSERT_EQ(GetSecurityParameters(*h, &p), 0u);
    EXPECT_EQ(p.length, 1008) << id;
    EXPECT_EQ(p.macKeyName, "MACKEY") << id;
    EXPECT_EQ(p.sessionKeyName, "SESSION") << id;
    EXPECT_EQ(p.ivKeyName, "IV") << id;
  }
  // Other headers, a missing or non-numeric length.
  struct Case {
    const char* id;
    std::vector<std::string> values;
    // An unreadable length gives 0, not an error or a partial number: "12x" is not 12, and
    // 99999999999 does not fit 32 bits. A negative value comes through as it is, and
    // SecuredLengthAcceptable refuses it.
    int32_t length;
  } cases[] = {{"USH", one, 0},
               {"S2S", {"EE", "", "", "MACKEY"}, 0},
               {"S2S", {"AA", "", "", "", "", "K", "", "12x", "IV"}, 0},
               {"S2S", {"AA", "", "", "", "", "K", "", "99999999999", "IV"}, 0},
               {"S2S", {"AA", "", "", "", "", "K", "", "-5", "IV"}, -5}};
  for (const Case& c : cases) {
    auto h = Header(c.id, c.values, &ctx);
    SecurityParameters p;
    ASSERT_EQ(GetSecurityParameters(*h, &p), 0u);
    EXPECT_EQ(p.length, c.length) << c.id;
  }
}

TEST(SecuredSection, TheLengthMustBePositiveAndWithinTheInput) {
  struct Case {
    int64_t length;
    uint64_t remaining;
    bool ok;
  } cases[] = {{0, 100, false}, {-5, 100, false}, {1, 100, true}, {100, 100, true}, {101, 100, false}, {1, 0, false}};
  // The upper bound is inclusive: 100 of 100 remaining is accepted and 101 is refused. With
  // nothing remaining even 1 is too long.
  for (const Case& c : cases) EXPECT_EQ(SecuredLengthAcceptable(c.length, c.remaining), c.ok) << c.length;
}
