// Element checks and syntax rules against real guidelines read by the SEF
// engine through the guideline manager: the code lists with their
// implementations, the element definitions and the segments' rules are the
// guideline file's.
#include <gtest/gtest.h>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/tests/support/GuideTestHost.h"
#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/InternalRelations.h"

using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

// The test context with a real guide object as its guideline.
class RealContext : public TestContext {
 public:
  GuidelineLookup* guide = nullptr;
  GuidelineLookup* Guideline() override { return guide; }
};

class RealGuidelineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RegisterServerModule(kGuideSefModule)); }
  CImpGuideObject* Load(const std::string& relative) {
    CImpGuideSet* set = nullptr;
    EXPECT_EQ(manager.IncludeGuide(kGuideCorpus + relative, 0, &user, &set), 0u);
    EXPECT_EQ(manager.ImportPendingGuides(false), 0u);
    return set ? set->GetGuideObject() : nullptr;
  }
  // Checks a value of an element of the record the way the reader does.
  std::pair<uint32_t, std::vector<uint32_t>> Check(const char* elementId, const char* value, const char* set,
                                                   int32_t ordinal, const char* position) {
    ctx.Clear();
    SegmentControl record("X", &ctx);
    record.ordinal = ordinal;
    CElementToken* token = record.AddNewItem(value);
    const ElementDefinition* def = nullptr;
    EXPECT_EQ(ctx.guide->LookupElement(elementId, def), 0u);
    EXPECT_NE(def, nullptr) << elementId;
    if (!def) return {};
    token->SetElementId(def->id);
    token->SetDataType(def->dataType);
    token->minLength = def->minLength;
    token->maxLength = def->maxLength;
    token->position = position;
    uint32_t rc = token->Verify(1, true);
    if (rc == 0) rc = token->VerifyCode(&ctx, 1, set);
    return {rc, ctx.Codes()};
  }

  GuideTestHost host;
  CImpGuideManager manager{&host};
  GuideTestUser user;
  RealContext ctx;
};

using R = std::pair<uint32_t, std::vector<uint32_t>>;

}  // namespace

TEST_F(RealGuidelineTest, EidxCodesAndRules) {
  CImpGuideObject* g = Load("eidx/apo4010x.sef");
  ASSERT_NE(g, nullptr);
  ctx.guide = g;
  // 355 (unit of measure): a standard list of ranges, and "[EA]+850/77///3": only EA there
  EXPECT_EQ(Check("355", "CA", "", 0, "3"), R(0, {}));
  // not an identifier, and not a code (the identifier warning does not stop the code check)
  EXPECT_EQ(Check("355", "C!", "", 0, "3"), R(0, {0x20003074, 0x400030B3}));
  EXPECT_EQ(Check("355", "1Z", "", 0, "3"), R(0, {0x400030B3}));
  EXPECT_EQ(Check("355", "EA", "850", 77, "3"), R(0, {}));
  EXPECT_EQ(Check("355", "CA", "850", 77, "3"), R(0, {0x400030B2}));
  EXPECT_EQ(Check("355", "CA", "850", 78, "3"), R(0, {}));
  // 373 is a date
  EXPECT_EQ(Check("373", "20240229", "", 0, "2"), R(0, {}));
  EXPECT_EQ(Check("373", "20241301", "", 0, "2"), R(0, {0x20003076}));

  // N1: R0203 and P0304
  const SegmentDefinition* n1 = nullptr;
  ASSERT_EQ(g->LookupSegment("N1", n1), 0u);
  ASSERT_NE(n1, nullptr);
  ctx.Clear();
  SegmentControl record("N1", &ctx);
  CInternalRelations relations(&ctx, &record);
  int32_t violated = 0;
  EXPECT_EQ(relations.CheckSegmentRelations(n1, RelationValues{{"01", "ST"}}, &violated), 0u);
  EXPECT_EQ(violated, 1);
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(ctx.reports[0].code, 0x40003014u);
  EXPECT_EQ(ctx.reports[0].texts[1], "02, 03");
  ASSERT_EQ(ctx.acks.size(), 2u);
  EXPECT_EQ(ctx.acks[0].fields[3], "2");
  EXPECT_EQ(ctx.acks[0].fields[5], "93");  // the element reference
  EXPECT_EQ(ctx.acks[1].fields[5], "66");
  ctx.Clear();
  violated = 0;
  EXPECT_EQ(relations.CheckSegmentRelations(n1, RelationValues{{"01", "ST"}, {"03", "92"}}, &violated), 0u);
  EXPECT_EQ(violated, 1);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x40003018});  // 04 must pair with 03
  ctx.Clear();
  violated = 0;
  EXPECT_EQ(relations.CheckSegmentRelations(n1, RelationValues{{"01", "ST"}, {"03", "92"}, {"04", "1"}}, &violated),
            0u);
  EXPECT_EQ(violated, 0);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(RealGuidelineTest, HipaaImplementationCodes) {
  CImpGuideObject* g = Load("pyx12/270.4010.X092.A1.sef");
  ASSERT_NE(g, nullptr);
  ctx.guide = g;
  // 66 in the 270 at segment ordinal 4, element 8: 24, 46, FI, NI, PI, XV, XX only
  EXPECT_EQ(Check("66", "XX", "270", 4, "8"), R(0, {}));
  EXPECT_EQ(Check("66", "ZZ", "270", 4, "8"), R(0, {0x400030B2}));
  EXPECT_EQ(Check("66", "ZZ", "", 4, "8"), R(0, {}));
  EXPECT_EQ(Check("66", "Q1", "", 4, "8"), R(0, {0x400030B3}));
}
