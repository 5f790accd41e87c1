// The step table over real guidelines read by the built SEF engine: the walk
// through loops, the loop bookkeeping answers, save and restore, and use
// counts kept per interchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/tests/support/SefGuideline.h"
#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"

using namespace tolvex;
using namespace tolvex::engine;
namespace codes = tolvex::engine::codes;

namespace {

// The open loops, outermost first: "AMT;FA1".
std::string LoopPath(const CInternalSetsTable& t) {
  std::string path;
  for (int32_t level = 1; level <= t.loops().GetCount(); ++level) {
    if (!path.empty()) path += ";";
    path += t.loops().LoopAt(level)->loopId;
  }
  return path;
}

int32_t Current(const CInternalSetsTable& t) { return t.CurrentStep() ? t.CurrentStep()->sequence : 0; }

// Advances until the current step is sequence.
void WalkTo(CInternalSetsTable& t, int32_t sequence) {
  while (Current(t) < sequence) ASSERT_EQ(t.AdvanceStep(), 0u) << "at " << Current(t);
  ASSERT_EQ(Current(t), sequence);
}

struct Expect {
  int32_t sequence;
  const char* segment;
  const char* loops;
  const char* lastLeft;
};

void CheckWalk(CInternalSetsTable& t, const std::vector<Expect>& expected, int32_t count) {
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.sequence);
    WalkTo(t, e.sequence);
    EXPECT_EQ(t.GetCurrentStepSegmentId(), e.segment);
    EXPECT_EQ(LoopPath(t), e.loops);
    if (e.lastLeft) {
      EXPECT_EQ(t.lastLeftLoopId(), e.lastLeft);
    }
  }
  WalkTo(t, count);
  EXPECT_EQ(t.AdvanceStep(), codes::kStepTableEnd);
  EXPECT_EQ(Current(t), count);  // the end leaves the last step current
}

class SetsTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    po = new engine::testing::SefGuideline("eidx/apo4010x.sef");
    claim = new engine::testing::SefGuideline("pyx12/837.5010.X222.A1.sef");
  }
  static void TearDownTestSuite() {
    delete po;
    delete claim;
  }
  void SetUp() override {
    ctx.options[8] = 0;
    table.Bind(&ctx);
    ASSERT_EQ(table.LoadSet(po->Set("850"), "850 "), 0u);
  }

  static engine::testing::SefGuideline* po;
  static engine::testing::SefGuideline* claim;
  engine::testing::TestContext ctx;
  CInternalSetsTable table;
};
engine::testing::SefGuideline* SetsTableTest::po = nullptr;
engine::testing::SefGuideline* SetsTableTest::claim = nullptr;

TEST_F(SetsTableTest, LoadingMakesTheFirstStepCurrentWithoutLoops) {
  EXPECT_EQ(table.transactionSetId(), "850");
  EXPECT_EQ(table.SegmentReferenceCount(), 196);
  EXPECT_EQ(Current(table), 1);
  EXPECT_EQ(table.GetCurrentStepSegmentId(), "ST");
  EXPECT_EQ(LoopPath(table), "");
  EXPECT_TRUE(table.SetContainsSegment("PO1"));
  EXPECT_FALSE(table.SetContainsSegment("HL"));
}

TEST_F(SetsTableTest, TheWalkThroughThe850OpensLeavesAndNestsItsLoops) {
  CheckWalk(table,
            {
                {11, "TC2", "", nullptr},
                {12, "SAC", "SAC", nullptr},  // a loop below the header's level is pushed
                {13, "CUR", "SAC", nullptr},
                {14, "ITD", "", "SAC"},  // a plain step at a lower level pops it
                {36, "PCT", "AMT", nullptr},
                {38, "FA2", "AMT;FA1", nullptr},  // nested loop
                {39, "N9", "N9", "AMT"},          // two levels left, a loop of the outer level opened
                {42, "N1", "N1", "N9"},
                {48, "PER", "N1", nullptr},
                {62, "N1", "SPI;N1", nullptr},
                {69, "CB1", "SPI;CB1", "N1"},  // a sibling loop at the inner level
                {77, "PO1", "PO1", "ADV"},     // the detail area
                {84, "CUR", "PO1;CTP", nullptr},
                {85, "PAM", "PO1", "CTP"},  // back in the outer loop of the same area
                {119, "SCH", "PO1;SCH", "QTY"},
            },
            table.SegmentReferenceCount());
  EXPECT_EQ(table.GetCurrentStepSegmentId(), "SE");
  EXPECT_EQ(LoopPath(table), "");
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(SetsTableTest, TheWalkThroughThe837NestsItsHierarchicalLoops) {
  CInternalSetsTable t;
  t.Bind(&ctx);
  ASSERT_EQ(t.LoadSet(claim->Set("837"), "837"), 0u);
  EXPECT_EQ(t.SegmentReferenceCount(), 381);
  CheckWalk(t,
            {
                {3, "NM1", "NM1", nullptr},
                {5, "NM1", "NM1", "NM1"},  // the second loop of the same level
                {6, "HL", "HL", "NM1"},    // billing provider
                {9, "NM1", "HL;NM1", nullptr},
                {23, "HL", "HL;HL", "NM1"},  // subscriber inside it
                {38, "CLM", "HL;HL;CLM", "NM1"},
                {109, "NM1", "HL;HL;CLM;SBR;NM1", nullptr},
                {132, "LX", "HL;HL;CLM;LX", "SBR"},
                {172, "LIN", "HL;HL;CLM;LX;LIN", nullptr},
                {205, "HL", "HL;HL;HL", "CLM"},  // patient: three levels left at once
                {379, "LQ", "HL;HL;HL;CLM;LX;LQ", nullptr},
                {381, "SE", "", "HL"},  // the trailer leaves every loop
            },
            381);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(SetsTableTest, IsRestartCurrentLoopAnswers) {
  int32_t step = 2;
  EXPECT_EQ(table.IsRestartCurrentLoop(2, step), CInternalSetsTable::kNoLoopOpen);

  // A restart marked in the N1 loop goes back to the loop's first step.
  WalkTo(table, 45);
  EXPECT_EQ(LoopPath(table), "N1");
  EXPECT_EQ(table.IncrementLoopCount(), 1);
  EXPECT_EQ(table.RestartAllLoops(), 1);
  EXPECT_EQ(table.IsInnermostLoopRestartOrNone(), 1);
  EXPECT_EQ(table.IsOutermostLoopRestartOrNone(), 1);
  step = 46;
  EXPECT_EQ(table.IsRestartCurrentLoop(46, step), CInternalSetsTable::kLoopRestarted);
  EXPECT_EQ(step, 42);
  EXPECT_EQ(table.IsInnermostLoopRestartOrNone(), 0);
  EXPECT_EQ(LoopPath(table), "N1");

  // A plain step of the same level and area stays in the loop.
  step = 48;
  EXPECT_EQ(table.IsRestartCurrentLoop(48, step), CInternalSetsTable::kNoLoopOpen);  // popped, none left
  EXPECT_EQ(table.lastLeftLoopId(), "N1");
  EXPECT_EQ(table.lastLeftLoopCount(), 1);

  // A loop whose first step is not in the table cannot restart.
  table.Restart();
  WalkTo(table, 13);
  table.loops().PushLoop(LoopStep{1, "XX", "", 2, 5, "O"}, 9999);
  table.RestartAllLoops();
  step = 14;
  EXPECT_EQ(table.IsRestartCurrentLoop(14, step), CInternalSetsTable::kLoopStartMissing);
  // ... and the walk reports the inconsistency.
  EXPECT_EQ(table.AdvanceStep(), codes::kStepTableInconsistent & 0x0FFFFFFFu);
  ASSERT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kStepTableInconsistent});
  EXPECT_EQ(ctx.reports[0].severity, 3);
  EXPECT_EQ(Current(table), 13);
}

TEST_F(SetsTableTest, AnAdvanceAfterARestartReentersTheLoop) {
  // The next loop of the same level (LM) is where a marked loop starts over.
  WalkTo(table, 55);
  table.RestartAllLoops();
  ASSERT_EQ(table.AdvanceStep(), 0u);
  EXPECT_EQ(Current(table), 42);
  EXPECT_EQ(LoopPath(table), "N1");
  EXPECT_EQ(table.IsStepLoopStart(), 1);
  EXPECT_EQ(table.IsCurrentStepSegment("n1", 0), 1);
  EXPECT_EQ(table.IsCurrentStepSegment("N1", 1), 1);
  EXPECT_EQ(table.IsCurrentStepSegment("N2", 0), 0);
}

TEST_F(SetsTableTest, SaveAndRestoreBringBackTheStepAndTheLoops) {
  WalkTo(table, 54);
  ASSERT_EQ(table.SaveCurrentSettings(), 0u);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(table.AdvanceStep(), 0u);
  EXPECT_EQ(Current(table), 57);
  EXPECT_EQ(LoopPath(table), "LM");
  ASSERT_EQ(table.RestoreSavedSettings(), 0u);
  EXPECT_EQ(Current(table), 54);
  EXPECT_EQ(LoopPath(table), "N1");
  EXPECT_EQ(table.transactionSetId(), "850");
  // The saved copy is a copy: walking on does not change it.
  WalkTo(table, 77);
  ASSERT_EQ(table.RestoreSavedSettings(), 0u);
  EXPECT_EQ(LoopPath(table), "N1");
}

TEST_F(SetsTableTest, TwoInterchangesOverOneGuidelineKeepTheirOwnUseCounts) {
  CInternalSetsTable other;
  engine::testing::TestContext otherCtx;
  other.Bind(&otherCtx);
  ASSERT_EQ(other.LoadSet(po->Set("850"), "850"), 0u);

  WalkTo(table, 4);
  WalkTo(other, 4);
  table.SetCurrentStepMaxUseCount(3);
  EXPECT_EQ(other.GetCurrentStepMaxUseCount(), 0);
  other.SetCurrentStepMaxUseCount(1);
  EXPECT_EQ(table.GetCurrentStepMaxUseCount(), 3);
  // The guideline's shared object is left alone.
  EXPECT_EQ(SefSetsSegmentDriver(table.CurrentStep()->object).MaxUseCount(), 0);

  // Interleaved walks: each table has its own current step and loops.
  WalkTo(table, 42);
  WalkTo(other, 12);
  EXPECT_EQ(LoopPath(table), "N1");
  EXPECT_EQ(LoopPath(other), "SAC");
  table.SetCurrentStepMaxUseCount(2);
  WalkTo(other, 42);
  EXPECT_EQ(other.GetCurrentStepMaxUseCount(), 0);  // a step made current starts at 0
  EXPECT_EQ(table.GetCurrentStepMaxUseCount(), 2);
}

TEST_F(SetsTableTest, TheWalkNeedsNoGuidelineCallsOnceLoaded) {
  // A second guideline that is closed right after loading: the table still
  // walks the whole set from what it read.
  engine::testing::SefGuideline g("eidx/apo4010x.sef");
  CInternalSetsTable t;
  t.Bind(&ctx);
  ASSERT_EQ(t.LoadSet(g.Set("850"), "850", &g), 0u);
  const uint64_t reads = t.dispatchReads();
  EXPECT_EQ(reads, 196u);
  g.engine.Close();
  WalkTo(t, 196);
  EXPECT_EQ(t.GetCurrentStepSegmentId(), "SE");
  // Loading the set that is loaded only restarts.
  ASSERT_EQ(t.LoadSet(SefObject(), "850", &g), 0u);
  EXPECT_EQ(t.dispatchReads(), reads);
  EXPECT_EQ(Current(t), 1);
  WalkTo(t, 196);
}

TEST_F(SetsTableTest, ReferencesByIndexAndLoopQueries) {
  SefObject ref = table.GetSegmentReferences(ole::Variant(int32_t(77)));
  ASSERT_TRUE(ref);
  EXPECT_EQ(SefSetsSegmentDriver(ref).SegmentID(), "PO1");
  EXPECT_EQ(SefSetsSegmentDriver(table.GetSegmentReferences(ole::Variant(int16_t(2)))).SegmentID(), "BEG");
  EXPECT_EQ(SefSetsSegmentDriver(table.GetSegmentReferences(ole::Variant("42"))).SegmentID(), "N1");
  std::string byRef = "12";
  EXPECT_EQ(SefSetsSegmentDriver(table.GetSegmentReferences(ole::Variant::ByRef(&byRef))).SegmentID(), "SAC");
  EXPECT_FALSE(table.GetSegmentReferences(ole::Variant(int32_t(999))));
  EXPECT_THROW(table.GetSegmentReferences(ole::Variant(1.5)), ole::DispatchException);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kBadReferenceIndex});

  int32_t area = -7;
  std::string key = "unset";
  EXPECT_TRUE(table.GetLoopKey("", &area, &key));
  EXPECT_EQ(area, -7);
  EXPECT_EQ(key, "unset");
  EXPECT_EQ(table.IsLoopValid("N1"), 1);
  EXPECT_TRUE(table.GetLoopKey("N1", &area, &key));
  EXPECT_FALSE(key.empty());

  SefObject fresh, own;
  WalkTo(table, 3);
  ASSERT_EQ(table.GetCurrentStep(&own, 0), 0u);
  ASSERT_EQ(table.GetCurrentStep(&fresh, 1), 0u);
  EXPECT_EQ(own.get(), table.CurrentStep()->object.get());
  EXPECT_EQ(SefSetsSegmentDriver(fresh).SegmentID(), "CUR");
}

TEST_F(SetsTableTest, StepAttributesAndTheReportWithoutAStep) {
  WalkTo(table, 42);
  SegmentStep attributes;
  table.CopyStepAttributes(attributes, false);
  EXPECT_EQ(attributes.area, 1);
  EXPECT_EQ(attributes.position, 310);
  EXPECT_EQ(attributes.loopLevel, 1);
  EXPECT_EQ(attributes.loopRepeat, 200);
  EXPECT_EQ(attributes.maximumUse, 1);
  EXPECT_EQ(attributes.sequence, 42);
  EXPECT_EQ(attributes.loopSection, "N1");
  EXPECT_EQ(attributes.requirement, "O");
  SegmentStep untouched;
  table.CopyStepAttributes(untouched, true);
  EXPECT_EQ(untouched.sequence, 0);
  CInternalDataSegment read, outside;
  outside.SetNoStep(1);
  table.CopyStepAttributes(read.Step(), read.HasNoStep() != 0);
  table.CopyStepAttributes(outside.Step(), outside.HasNoStep() != 0);
  EXPECT_EQ(read.Step().position, 310);
  EXPECT_EQ(read.Step().maximumUseDesc, attributes.maximumUseDesc);
  EXPECT_EQ(outside.Step().position, 0);

  table.ReleaseSteps();
  const SetStep* step = nullptr;
  EXPECT_EQ(table.GetCurrentStepDriver(&step, "N1"), codes::kNoCurrentStep & 0x0FFFFFFFu);
  EXPECT_EQ(step, nullptr);
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(ctx.reports[0].texts[0], "850");
  EXPECT_EQ(ctx.reports[0].texts[1], "N1");
  EXPECT_EQ(table.GetCurrentStepSegmentId(), "");
  EXPECT_EQ(table.IsInnermostLoopMandatoryOrNone(), 1);
  EXPECT_EQ(table.HasInnermostLoopRepeated(), 1);
}

TEST_F(SetsTableTest, TheNotUsedLookAheadLeavesTheStepWhereItIs) {
  ctx.options[8] = 1;
  WalkTo(table, 31);  // CTB; AMT and N9 further on are not used
  EXPECT_EQ(table.ProcessStep(), 0u);
  EXPECT_EQ(Current(table), 31);
  ASSERT_EQ(table.AdvanceStep(), 0u);
  EXPECT_EQ(Current(table), 32);
}

}  // namespace

TEST_F(SetsTableTest, EverySaveAlongTheWalkComesBackWhole) {
  // At every step of the set, with loop counts and restart marks changed
  // on the way: what a save keeps (into the records of the save before)
  // comes back whole after the walk goes on.
  auto snapshot = [](const CInternalLoops& loops) {
    std::vector<std::string> out;
    for (int32_t level = 1; level <= loops.GetCount(); ++level) {
      const CInternalLoop& l = *loops.LoopAt(level);
      out.push_back(l.loopId + "|" + l.requirement + "|" + std::to_string(l.tableNumber) + "|" +
                    std::to_string(l.ordinalInStep) + "|" + std::to_string(l.loopLevel) + "|" +
                    std::to_string(l.maximumLoop) + "|" + std::to_string(l.restartFlag) + "|" +
                    std::to_string(l.repeatCount) + "|" + std::to_string(l.stepPosition));
    }
    return out;
  };
  int32_t nested = 0;
  for (int32_t sequence = 2; sequence < 190; ++sequence) {
    SCOPED_TRACE("step " + std::to_string(sequence));
    WalkTo(table, sequence);
    if (sequence % 3 == 0) table.IncrementLoopCount();
    if (sequence % 5 == 0) table.RestartAllLoops();
    ASSERT_EQ(table.SaveCurrentSettings(), 0u);
    const std::vector<std::string> saved = snapshot(table.loops());
    if (saved.size() > 1) ++nested;
    for (int i = 0; i < 4 && Current(table) < 196; ++i) ASSERT_EQ(table.AdvanceStep(), 0u);
    table.IncrementLoopCount();
    // A facade over an open loop: the restore replaces that record's copy.
    ole::ComPtr<ole::Dispatch> facade = sequence % 7 == 0 ? table.loops().GetLoopLevel(1) : nullptr;
    ASSERT_EQ(table.RestoreSavedSettings(), 0u);
    EXPECT_EQ(Current(table), sequence);
    EXPECT_EQ(snapshot(table.loops()), saved);
    EXPECT_EQ(table.transactionSetId(), "850");
  }
  EXPECT_GT(nested, 10);  // nested loops were saved too
}
