// The standard version lists: distance and next version.
#include <gtest/gtest.h>

#include "Tolvex/ImpGuideMgr/ImpGuideVersions.h"

using tolvex::engine::CImpGuideVersions;

TEST(GuideVersions, ListsInPublicationOrder) {
  CImpGuideVersions v;
  ASSERT_EQ(v.List("X").size(), 16u);
  EXPECT_EQ(v.List("X").front().version, "00200");
  EXPECT_EQ(v.List("X").back().version, "00404");
  ASSERT_EQ(v.List("UN").size(), 17u);
  EXPECT_EQ(v.List("UN").front().version, "S93A");
  EXPECT_EQ(v.List("UN").back().version, "D01A");
  EXPECT_EQ(v.List("anything else").size(), 17u);  // EDIFACT unless "X"
}

TEST(GuideVersions, Distance) {
  CImpGuideVersions v;
  struct Case {
    const char *agency, *a, *b;
    int32_t distance;
  } cases[] = {
      {"X", "004010", "00305", 4},
      {"X", "00305", "004010", 4},
      {"X", "004010", "004010", 99999},  // one entry matches both
      {"X", "004010", "009999", 99999},  // one version outside the list
      {"UN", "D96A", "D99B", 7},
      {"UN", "D96A", "D02A", 99999},
      {"UN", "S93A", "D01A", 16},
      {"X", "002000", "004040", 15},
      // Five characters count; a shorter text matches only an entry of its length.
      {"UN", "D96", "D99B", 99999},
      {"X", "0040", "00305", 99999},
      {"UN", "D96A1", "D99B", 99999},
      {"X", "00401", "003050X", 4},
  };
  for (const Case& c : cases) {
    int32_t d = -1;
    v.GetDistance(c.agency, c.a, c.b, &d);
    EXPECT_EQ(d, c.distance) << c.a << " " << c.b;
  }
  EXPECT_EQ(CImpGuideVersions::NoDistance(), 99999);
}

TEST(GuideVersions, NextVersion) {
  CImpGuideVersions v;
  struct Case {
    const char *agency, *version, *next;
  } cases[] = {
      {"X", "004010", "004020"},  {"X", "00404", "004040"},  // the last entry: the version, "0" appended
      {"X", "009999", "0099990"}, {"UN", "D01A", "D01A"},   {"UN", "D96A", "D96B"}, {"UN", "D02A", "D02A"},
  };
  for (const Case& c : cases) {
    std::string next;
    EXPECT_EQ(v.GetNextVersion(c.agency, c.version, &next), 0u);
    EXPECT_EQ(next, c.next) << c.version;
  }
}
