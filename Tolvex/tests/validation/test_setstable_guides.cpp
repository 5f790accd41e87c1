// The step table loaded through the guideline manager from a real guideline.
#include <gtest/gtest.h>

#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/ImpGuideMgr/ImpGuideSet.h"
#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/tests/support/GuideTestHost.h"
#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;

namespace {

// The purchase order guideline of the corpus, included and imported by a
// guideline manager for one interchange.
class SetsTableGuides : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterServerModule(kGuideSefModule));
    ASSERT_EQ(manager.IncludeGuide(kGuideCorpus + "eidx/apo4010x.sef", 0, &user, &set), 0u);
    ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
    guide = set->GetGuideObject();
  }
  GuideTestHost host;
  CImpGuideManager manager{&host};
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  CImpGuideObject* guide = nullptr;
};

}  // namespace

TEST_F(SetsTableGuides, LoadsTheSetOnceThroughTheManager) {
  TestContext ctx;
  CInternalSetsTable table;
  table.Bind(&ctx);
  ASSERT_EQ(table.LoadTransactionsetTable(manager, &user, "X", "004010", "850 ", &guide), 0u);
  EXPECT_EQ(guide, set->GetGuideObject());
  EXPECT_EQ(table.transactionSetId(), "850");
  EXPECT_EQ(table.SegmentReferenceCount(), 196);
  EXPECT_EQ(table.GetCurrentStepSegmentId(), "ST");
  const uint64_t reads = table.dispatchReads();

  // The next header of the same set: the walk starts over, nothing is read again.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(table.AdvanceStep(), 0u);
  ASSERT_EQ(table.LoadTransactionsetTable(manager, &user, "X", "004010", "850", &guide), 0u);
  EXPECT_EQ(table.dispatchReads(), reads);
  EXPECT_EQ(table.CurrentStep()->sequence, 1);

  EXPECT_EQ(user.link.GetCurrentGuideSet(), set);  // the session's guideline now

  host.breakOnErrors = false;
  EXPECT_EQ(table.LoadTransactionsetTable(manager, &user, "X", "004010", "999", &guide),
            codes::MessageNumber(codes::kGuideSetNotFound));

  // The sefSetsTable's load: from the session's guideline, failures raise.
  CInternalSetsTable other;
  other.Bind(&ctx);
  other.LoadTransactionSet(manager, &user, "X", "004010", "850");
  EXPECT_EQ(other.SegmentReferenceCount(), 196);
  // The engine files the manager's report as its last error; this context stands in for it.
  ctx.reports.push_back({3, codes::MessageNumber(codes::kGuideSetNotFound), {}, ""});
  try {
    other.LoadTransactionSet(manager, &user, "X", "004010", "999");
    ADD_FAILURE() << "no exception";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), codes::MessageNumber(codes::kGuideSetNotFound) & 0xFFFF);
  }

  // The guideline is given up: the table forgets the set.
  other.ForgetSet();
  EXPECT_EQ(other.SegmentReferenceCount(), 0);
  EXPECT_EQ(other.CurrentStep(), nullptr);
  EXPECT_EQ(other.AdvanceStep(), codes::kStepTableEnd);
}

// The reader's path: the step table places N1, a segment is built from the
// guideline's own N1 definition, takes the step's attributes and is written.
TEST_F(SetsTableGuides, ASegmentAtItsStepFromTheRealGuideline) {
  struct Context : TestContext {
    GuidelineLookup* real = nullptr;
    GuidelineLookup* Guideline() override { return real; }
  } ctx;
  ctx.real = guide;
  CInternalSetsTable table;
  table.Bind(&ctx);
  ASSERT_EQ(table.LoadTransactionsetTable(manager, &user, "X", "004010", "850", &guide), 0u);
  while (table.GetCurrentStepSegmentId() != "N1") ASSERT_EQ(table.AdvanceStep(), 0u);

  const SegmentDefinition* n1 = nullptr;
  ASSERT_EQ(guide->LookupSegment("N1", n1), 0u);
  ASSERT_NE(n1, nullptr);
  CInternalDataSegment segment(&ctx);
  segment.Initialize(nullptr, &ctx, &ctx, "1", "310");
  ASSERT_EQ(segment.PopulateWithElements(*n1), 0u);
  table.CopyStepAttributes(segment.Step(), segment.HasNoStep() != 0);
  EXPECT_EQ(segment.Step().position, 310);
  EXPECT_EQ(segment.Step().loopRepeat, 200);
  ASSERT_EQ(segment.SetElementValue(ole::Variant("98"), ole::Variant("BT"), ole::Variant(""), -1), 0u);
  ASSERT_EQ(segment.SetElementValue(ole::Variant(int32_t(2)), ole::Variant("ACME"), ole::Variant(""), -1), 0u);

  CTempStorage storage(&ctx);
  CTempStream* stream = nullptr;
  storage.CreateStream("t", stream);
  ASSERT_EQ(segment.CommitTo(stream, segment.Step().requirement, 0), 0u);
  EXPECT_EQ(stream->Contents(), "N1*BT*ACME~");
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports[0].code;
}
