// Element assignment of a transaction set being written: segments addressed
// by identifier, position, table, loop path, occurrence and loop instance,
// resolved against the set's steps into its store (or its own header).
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/tests/support/UnitTestHost.h"
#include "Tolvex/tests/write/GroupSetChecks.h"
#include "Tolvex/write/SetElementAssignment.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;
using ole::Variant;

namespace {

// The googletest fixture gives every test its own host, set 850 and assignment object. A test may
// therefore rewrite host.steps, switch breakOnErrors or leave reports behind without touching
// another one. Tests that check exact report lists still clear the context first when earlier
// calls of their own may have reported.
class Assignment : public ::testing::Test {
 protected:
  // The segments, the steps and loadedSet are in place before the set is initialized, and a
  // failing Initialize aborts the test by ASSERT. The layout is ST and BEG outside loops in table
  // 1, loop N1 holding N1 and N3, and SE in table 3.
  void SetUp() override {
    host.Segment("ST", {{"143", "ID", 3, 3}, {"329", "AN", 4, 9}});
    host.Segment("BEG", {{"353", "ID", 2, 2}, {"92", "ID", 2, 2}});
    host.Segment("N1", {{"98", "ID", 2, 3}, {"93", "AN", 1, 60}});
    host.Segment("N3", {{"166", "AN", 1, 55}});
    host.Segment("SE", {{"96", "N0", 1, 10}, {"329", "AN", 4, 9}});
    // N1 opens the loop, so its step carries the loop's maximum of 200 beside its own maximum use
    // of 2. N3 names the same loop "N1" at level 1 but gives no loop maximum.
    SetStep n1 = UnitTestHost::Step("N1", 1, 30, "N1");
    n1.loopLevel = 1;
    n1.maximumLoop = 200;
    n1.maximumUse = 2;
    SetStep n3 = UnitTestHost::Step("N3", 1, 40, "N1");
    n3.loopLevel = 1;
    host.steps = {UnitTestHost::Step("ST", 1, 10), UnitTestHost::Step("BEG", 1, 20), n1, n3,
                  UnitTestHost::Step("SE", 3, 50)};
    host.steps[1].maximumUse = 2;  // BEG may repeat
    // Sequence numbers count from 1 while the vector counts from 0, so ST gets 1 and SE gets 5.
    // Tests that replace the steps have to number them again in the same way.
    for (size_t i = 0; i < host.steps.size(); ++i) host.steps[i].sequence = static_cast<int32_t>(i) + 1;
    host.loadedSet = "850";
    // With breakOnErrors false a refused assignment is recorded and answers 0, which lets one test
    // look at several refusals. The getters raise even under this setting.
    host.ctx.breakOnErrors = false;
    ASSERT_EQ(set.Initialize(nullptr, nullptr, "850", 1, 0, 0, 0), 0u);
  }
  // The codes come in the order they were reported, so comparing them with a vector checks the
  // order and the number of reports as well.
  std::vector<uint32_t> Codes() const { return host.ctx.Codes(); }

  // The set and the assignment object take the host's address, and the assignment object is built
  // on the set. Members are destroyed in reverse order, so this order of declaration keeps the
  // host alive longest; do not rearrange it.
  UnitTestHost host;
  CInternalTransactionSet set{&host};
  CSetElementAssignment assign{set, &host};
};

}  // namespace

TEST_F(Assignment, IdentifierAndPositionReachOneSegment) {
  // The count is taken after Initialize and the checks below use differences, so they hold
  // whatever segments the set starts with.
  const int32_t before = set.GetSegmentCount();
  EXPECT_EQ(assign.SetSegmentElement(1, Variant("BEG"), Variant("353"), Variant("00"), Variant(), 1), 1);
  CInternalDataSegments* byId = assign.CurrentSegmentList();
  // A number in the Variant addresses the step by position and a string by identifier. BEG stands
  // at position 20 of table 1, so both calls must end in the same segment list and the count grows
  // by one, not two.
  EXPECT_EQ(assign.SetSegmentElement(1, Variant(int32_t(20)), Variant("92"), Variant("SA"), Variant(), 1), 1);
  EXPECT_EQ(assign.CurrentSegmentList(), byId);
  EXPECT_EQ(set.GetSegmentCount(), before + 1);
  std::string text;
  // The value is read back through the list obtained by identifier although it was assigned by
  // position, which shows that both calls wrote to one segment and not to two equal ones.
  byId->GetCurrentSegment()->GetElementValue(Variant("92"), Variant(), &text);
  EXPECT_EQ(text, "SA");

  // Occurrence 2 makes a second segment; occurrence 1 again adds nothing.
  EXPECT_EQ(assign.SetSegmentElement(1, Variant("BEG"), Variant("353"), Variant("01"), Variant(), 2), 1);
  // Occurrence 1 exists since the first call, so "02" replaces "00" in it and the count stays at
  // before + 2.
  EXPECT_EQ(assign.SetSegmentElement(1, Variant("BEG"), Variant("353"), Variant("02"), Variant(), 1), 1);
  EXPECT_EQ(set.GetSegmentCount(), before + 2);

  // The header identifier reaches the set's own header.
  EXPECT_EQ(assign.SetSegmentElement(1, Variant("ST"), Variant("329"), Variant("7777"), Variant(), 1), 1);
  // The pointers are compared, not the values: a copy of ST holding 7777 would not pass, since the
  // set must write the very segment that HeaderSegment returns.
  EXPECT_EQ(assign.CurrentSegmentList()->GetCurrentSegment(), set.HeaderSegment());
  EXPECT_TRUE(Codes().empty());
}

TEST_F(Assignment, LoopPathsMatchWithOrWithoutSemicolonAndCase) {
  // The three spellings must resolve alike: the trailing semicolon is optional and case does not
  // matter.
  for (const char* path : {"N1", "N1;", "n1"}) {
    EXPECT_EQ(assign.SetSegmentElementInLoop(1, "N1", path, Variant("98"), Variant("BT"), Variant(), 1), 1) << path;
    EXPECT_EQ(assign.CurrentSegmentList()->segmentId, "N1");
  }
  // Outside every loop: ";" and an empty path.
  EXPECT_EQ(assign.SetSegmentElementInLoop(1, "BEG", ";", Variant("353"), Variant("00"), Variant(), 1), 1);
  // The empty path means the same as ";" here, a step outside loops. GetStepBySegmentIdInLoop is
  // stricter and refuses an empty path with kAssignNoLoopPath.
  EXPECT_EQ(assign.SetSegmentElementInLoop(1, "BEG", "", Variant("353"), Variant("00"), Variant(), 1), 1);
  // N1 is not outside the loop.
  EXPECT_EQ(assign.SetSegmentElementInLoop(1, "N1", ";", Variant("98"), Variant("BT"), Variant(), 1), 0);
  // Nothing cleared the reports since the test began, so this single code also proves that the
  // five calls before the refused one reported nothing.
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kAssignNoStepForId}));
  // A loop instance: the second instance of N1.
  EXPECT_EQ(assign.SetSegmentElementInLoopInstance(1, "N1", "N1", Variant("98"), Variant("ST"), Variant(), 1, 1, -1),
            1);
}

// A level of a loop path names its loop by the loop's first segment or by
// the loop id the guideline gives it.
TEST_F(Assignment, ALoopIsNamedByItsOwnIdAsWell) {
  // Indexes 2 and 3 are N1 and N3. Both belong to the loop, so both get the id; their loop section
  // stays "N1", which is why the old name must go on working.
  for (size_t at : {2u, 3u}) host.steps[at].loopIds = "1000A";
  const struct {
    const char* path;
    int32_t answer;
  } rows[] = {{"1000A", 1}, {"1000a;", 1}, {"N1", 1}, {"1000B", 0}, {"1000A;N1", 0}, {"1000A;", 1}, {";", 0}};
  // "1000A;N1" is refused because it has two levels while the loop has one: the id and the first
  // segment are alternatives for one level, not two steps of a path. ";" is refused because N3
  // lies inside the loop.
  for (const auto& row : rows) {
    host.ctx.Clear();
    // The request is for N3, not for the segment that opens the loop, so the path has to be
    // matched through the ids of N3's own step.
    EXPECT_EQ(assign.SetSegmentElementInLoop(1, "N3", row.path, Variant("166"), Variant("A"), Variant(), 1), row.answer)
        << row.path;
    if (row.answer) {
      EXPECT_EQ(assign.CurrentSegmentList()->segmentId, "N3");
      EXPECT_EQ(assign.CurrentSegmentList()->LoopIdPath(), "1000A");
      EXPECT_TRUE(Codes().empty()) << row.path;
    } else {
      EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kAssignNoStepForId})) << row.path;
    }
    // The validity check must agree with what the assignment answered for the same path. It runs
    // after the codes were compared, and the next row clears the context, so anything it reports
    // cannot disturb a comparison.
    EXPECT_EQ(assign.IsLoopLevelsValid(row.path), row.answer) << row.path;
  }
}

TEST_F(Assignment, RefusalsAreReportedAndAnswerFalse) {
  struct Case {
    // The call is stored and not run, so the loop below can clear the reports first. Running it
    // while the table is built would mix the codes of several rows.
    std::function<int32_t()> call;
    std::vector<uint32_t> codes;
  };
  // Arguments are checked together where possible: an empty identifier with occurrence 0 yields
  // two codes, the identifier first. Position 20 is refused in table 2 because BEG has that
  // position in table 1, so a position counts only within its table. An unknown loop path gives
  // kAssignNoStepInLoop when the call names an instance, but kAssignNoStepForId in the form
  // without one.
  const std::vector<Case> cases{
      {[&] { return assign.SetSegmentElement(1, Variant("BEG"), Variant("353"), Variant("00"), Variant(), 0); },
       {codes::kAssignNoOccurrence}},
      {[&] { return assign.SetSegmentElement(1, Variant("ZZZ"), Variant("1"), Variant("x"), Variant(), 1); },
       {codes::kAssignNoStepForId}},
      {[&] { return assign.SetSegmentElement(1, Variant(int32_t(99)), Variant("1"), Variant("x"), Variant(), 1); },
       {codes::kAssignNoStepAtPosition}},
      {[&] { return assign.SetSegmentElement(2, Variant(int32_t(20)), Variant("1"), Variant("x"), Variant(), 1); },
       {codes::kAssignNoStepAtPosition}},
      {[&] { return assign.SetSegmentElementInLoop(1, "", "N1", Variant("98"), Variant("BT"), Variant(), 0); },
       {codes::kAssignNoSegmentId, codes::kAssignNoOccurrence}},
      {[&] {
         // The arguments after the empty Variant are occurrence 1 and instance -1. Instances count
         // from 0, so -1 is refused even though segment and path are right.
         return assign.SetSegmentElementInLoopInstance(1, "N1", "N1", Variant("98"), Variant("BT"), Variant(), 1, -1,
                                                       -1);
       },
       {codes::kAssignBadInstance}},
      {[&] {
         // Instance 0 is acceptable here, so the refusal comes from the path "X9", which names no
         // loop of these steps.
         return assign.SetSegmentElementInLoopInstance(1, "N3", "X9", Variant("166"), Variant("A"), Variant(), 1, 0,
                                                       -1);
       },
       {codes::kAssignNoStepInLoop}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    host.ctx.Clear();
    EXPECT_EQ(cases[i].call(), 0) << i;
    EXPECT_EQ(Codes(), cases[i].codes) << i;
  }
}

TEST_F(Assignment, LoopLevelsOutsideTheTableAreRefused) {
  // Both steps of the loop get the same level, so the loop stays consistent in itself and the
  // refusal is due to the level of 50 alone.
  host.steps[2].loopLevel = 50;
  host.steps[3].loopLevel = 50;
  EXPECT_EQ(assign.SetSegmentElementInLoop(1, "N3", "N1", Variant("166"), Variant("A"), Variant(), 1), 0);
  // This must be an ASSERT because the lines after it index the first report, which would be
  // undefined on an empty list. The level itself travels as the report's first text.
  ASSERT_FALSE(Codes().empty());
  EXPECT_EQ(Codes()[0], codes::kAssignLoopLevel);
  EXPECT_EQ(host.ctx.reports[0].texts[0], "50");
}

TEST_F(Assignment, HeaderTrailerAndOptions) {
  EXPECT_EQ(assign.SetHeaderElement(Variant("329"), Variant("4242"), Variant("")), 1);
  // The header assignment is read back through ControlNumber, so element 329 of ST has to be the
  // place the set takes its number from.
  EXPECT_EQ(set.ControlNumber(), "4242");
  EXPECT_EQ(assign.SetTrailerElement(Variant("96"), Variant(int32_t(3)), Variant()), 1);
  // The trailer call answers 0 and does not throw here, unlike the getters and the loop instance
  // calls, which raise.
  host.ctx.breakOnErrors = true;  // an element the trailer lacks: FALSE when the report stops
  EXPECT_EQ(assign.SetTrailerElement(Variant("ZZ"), Variant("1"), Variant("")), 0);
  host.ctx.breakOnErrors = false;

  // Index 4: reported, answered 0; the setter still re-applies the options.
  EXPECT_EQ(assign.GetOption(4), 0);
  EXPECT_EQ(host.ctx.reports.back().code, codes::kBadOptionIndex);
  EXPECT_NO_THROW(assign.SetOption(4, 1));
  EXPECT_EQ(host.ctx.reports.back().code, codes::kBadOptionIndex);
  // The value 2 is refused for option 3 and the stored option stays 0, as the next getter shows; 1
  // is accepted. Nothing is thrown in either case, so a caller of the setter learns of the refusal
  // from the report.
  EXPECT_NO_THROW(assign.SetOption(3, 2));
  EXPECT_EQ(host.ctx.reports.back().code, codes::kBadOptionValue);
  EXPECT_EQ(assign.GetOption(3), 0);
  EXPECT_NO_THROW(assign.SetOption(3, 1));
  EXPECT_EQ(assign.GetOption(3), 1);

  // A set whose guideline lacks the set has no header or trailer.
  host.ctx.Clear();
  CInternalTransactionSet other(&host);
  other.Initialize(nullptr, nullptr, "999", 1, 0, 0, 0);
  CSetElementAssignment none(other, &host);
  // The second Clear drops whatever Initialize reported about the unknown set 999, so that the
  // final comparison sees the two refusals alone.
  host.ctx.Clear();
  EXPECT_EQ(none.SetHeaderElement(Variant("329"), Variant("1"), Variant()), 0);
  EXPECT_EQ(none.SetTrailerElement(Variant("96"), Variant("1"), Variant()), 0);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kAssignNoHeader, codes::kAssignNoTrailer}));
}

TEST_F(Assignment, GettersHandOutTheSegmentOrRaise) {
  CInternalDataSegment* header = assign.GetStepBySegmentID("ST", 1, 1);
  EXPECT_EQ(header, set.HeaderSegment());
  // The position comes first here, then the table and the occurrence, while the assignment calls
  // start with the table. The call below with 0, 1, 0 therefore has a bad position and a bad
  // occurrence but a good table.
  CInternalDataSegment* beg = assign.GetStepBySegmentPos(20, 1, 1);
  ASSERT_NE(beg, nullptr);
  EXPECT_EQ(beg->GetSegmentId(), "BEG");
  EXPECT_EQ(assign.GetStepBySegmentIdInLoop("N1", "N1", 1, 1)->GetSegmentId(), "N1");

  // Position 0 and occurrence 0: both reported, then one raise.
  host.ctx.Clear();
  // breakOnErrors is still false, yet the getter throws, since it has no segment to hand out. Both
  // bad arguments are reported before the one exception, and the exception adds no code of its
  // own.
  EXPECT_THROW(assign.GetStepBySegmentPos(0, 1, 0), ole::DispatchException);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kAssignNoOccurrence, codes::kAssignNoPosition}));
  host.ctx.Clear();
  // An empty path and table 0 are both refused, the path first. Segment N1 and occurrence 1 are
  // valid, so they add nothing to the list.
  EXPECT_THROW(assign.GetStepBySegmentIdInLoop("N1", "", 0, 1), ole::DispatchException);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kAssignNoLoopPath, codes::kAssignNoTable}));
  host.ctx.Clear();
  EXPECT_THROW(assign.GetStepBySegmentID("ZZZ", 1, 1), ole::DispatchException);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kAssignNoStepForId}));
}

TEST_F(Assignment, LoopInstancesOfTheStore) {
  host.ctx.breakOnErrors = true;
  EXPECT_NE(assign.AddLoopInstance("N1"), nullptr);
  // Instance numbers count from 0, so 0 selects the instance just added, while 5 lies beyond what
  // one AddLoopInstance call can have made.
  EXPECT_EQ(assign.SetCurrentLoopInstance("N1", 0), 1);
  EXPECT_THROW(assign.SetCurrentLoopInstance("N1", 5), ole::DispatchException);
  EXPECT_THROW(assign.AddLoopInstance("ZZ"), ole::DispatchException);
}

TEST_F(Assignment, CloseRunsTheSessionTask) {
  // The answer depends on what the session task returns: success gives 1, kNothingMore gives 0,
  // and another message number raises. The recorded task must carry this set as its unit, or the
  // session would close the wrong one.
  EXPECT_EQ(assign.Close(), 1);
  ASSERT_EQ(host.tasks.size(), 1u);
  EXPECT_EQ(host.tasks[0].code, 2045);
  EXPECT_EQ(host.tasks[0].unit, &set);
  host.taskAnswer = codes::kNothingMore;
  EXPECT_EQ(assign.Close(), 0);
  host.taskAnswer = codes::MessageNumber(codes::kSetListWritten);
  EXPECT_THROW(assign.Close(), ole::DispatchException);
}

TEST_F(Assignment, CurrentSegmentFollowsTheLastResolution) {
  EXPECT_EQ(assign.SetSegmentElement(1, Variant("BEG"), Variant("353"), Variant("00"), Variant(), 1), 1);
  CInternalDataSegment* beg = assign.GetSegment();
  ASSERT_NE(beg, nullptr);
  // The temporary object has resolved nothing itself, so the current segment has to be kept by the
  // set and not by the assignment object.
  EXPECT_EQ(beg->GetSegmentId(), "BEG");
  // A second assignment object over the same set sees the same segment.
  EXPECT_EQ(CSetElementAssignment(set, &host).GetSegment(), beg);
}

TEST_F(Assignment, LoopLevelPaths) {
  for (const char* path : {"N1", "N1;", "n1"}) EXPECT_EQ(assign.IsLoopLevelsValid(path), 1) << path;
  // "N3" is a segment of the loop but not its first, so it does not name the loop, and "N1;N1"
  // asks for a second level that the steps lack. The empty path and ";" name no loop at all.
  for (const char* path : {"", ";", "N3", "N1;N1"}) EXPECT_EQ(assign.IsLoopLevelsValid(path), 0) << path;
  // Without a writer: 12306, raised.
  host.withWriter = false;
  // The writer is switched off before this set is created and initialized, so the set never meets
  // a host that has one. The fixture's own set was initialized with a writer and would not serve.
  CInternalTransactionSet plain(&host);
  ASSERT_EQ(plain.Initialize(nullptr, nullptr, "850", 1, 0, 0, 0), 0u);
  host.ctx.Clear();
  EXPECT_THROW(CSetElementAssignment(plain, &host).IsLoopLevelsValid("N1"), ole::DispatchException);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kGeneralException}));
}

TEST_F(Assignment, SecurityPiecesOfAPlainSet) {
  // A set without security answers these getters with null, an empty name or 0 and does not raise,
  // whereas the setters below raise for the same set.
  EXPECT_EQ(assign.GetSecurityHeader(), nullptr);
  EXPECT_EQ(assign.GetSecurityTrailer(), nullptr);
  EXPECT_EQ(assign.GetPlainTextFile(), "");
  EXPECT_EQ(assign.GetCipherTextFile(), "");
  EXPECT_EQ(assign.GetPlainTextSize(), 0);
  EXPECT_EQ(assign.GetCipherTextSize(), 0);
  ExpectRaisedReports(host.ctx, {
                                    {[&] { assign.SetSecurityHeaderElement(Variant("990"), Variant("1"), Variant()); },
                                     codes::kNoSecurityHeader},
                                    {[&] { assign.SetSecurityTrailerElement(Variant("990"), Variant("1"), Variant()); },
                                     codes::kNoSecurityTrailer},
                                    // Before the set's text is prepared.
                                    {[&] { assign.SetPlainTextFile("/nonexistent"); }, codes::kSetTextNotPrepared},
                                    {[&] { assign.SetCipherTextFile("/nonexistent"); }, codes::kSetTextNotPrepared},
                                });
  // Once prepared, the plain section has no secured text to take.
  ASSERT_EQ(set.PrepareText(), 0u);
  // PrepareText changes the reason for the refusal from kSetTextNotPrepared to
  // kSecurityUnavailable. Clearing first leaves the new code alone in the list.
  host.ctx.Clear();
  EXPECT_THROW(assign.SetPlainTextFile("/nonexistent"), ole::DispatchException);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kSecurityUnavailable}));
}

TEST_F(Assignment, LoopLookupTakesWholeIdsOfALoopPath) {
  // The set was initialized on the fixture's steps, so the lookup has to read the host's steps
  // when it is called. The paths are chosen so that "N1" is also a part of "N10" and appears with
  // and without a trailing semicolon.
  host.steps = {UnitTestHost::Step("ST", 1, 10),
                UnitTestHost::Step("N1", 1, 20, "N10"),
                UnitTestHost::Step("N1", 1, 30, "LX;N1"),
                UnitTestHost::Step("N3", 1, 40, "LX;N1;"),
                UnitTestHost::Step("SLN", 2, 50, "PO1;SLN"),
                UnitTestHost::Step("SE", 3, 60)};
  for (size_t i = 0; i < host.steps.size(); ++i) host.steps[i].sequence = static_cast<int32_t>(i) + 1;
  struct Case {
    const char* loop;
    int32_t area;  // 0: not a loop of the set
    const char* key;
  };
  // The key is the area and the position of the first matching step, seven digits each: "N1" skips
  // N10 at position 20 and finds "LX;N1" at 30, giving 0000001 and 0000030. "N" and "0" are mere
  // parts of ids and "LX;N1" is a path, not one id, so they are refused.
  for (const Case& c :
       {Case{"N1", 1, "00000010000030"}, Case{"N10", 1, "00000010000020"}, Case{"LX", 1, "00000010000030"},
        Case{"SLN", 2, "00000020000050"}, Case{"PO1", 2, "00000020000050"}, Case{"N", 0, ""}, Case{"0", 0, ""},
        Case{"LX;N1", 0, ""}, Case{"", 0, ""}}) {
    host.ctx.Clear();
    int32_t area = -1, pairArea = -1;
    std::string key = "none";
    StepKey pair{-1, -1};
    const uint32_t rc = set.LookupLoop(c.loop, &area, &key);
    EXPECT_EQ(set.LookupLoopKey(c.loop, &pairArea, &pair), rc) << c.loop;
    if (c.area == 0) {
      EXPECT_NE(rc, 0u) << c.loop;
      // Two equal codes are expected because LookupLoop and LookupLoopKey each report the failure
      // once. The key must still read "none", so a failed lookup leaves its output alone.
      EXPECT_EQ(Codes(), (std::vector<uint32_t>{codes::kLoopNotInSet, codes::kLoopNotInSet})) << c.loop;
      EXPECT_EQ(key, "none") << c.loop;
      continue;
    }
    EXPECT_EQ(rc, 0u) << c.loop;
    EXPECT_EQ(area, c.area) << c.loop;
    EXPECT_EQ(key, c.key) << c.loop;
    EXPECT_EQ(pairArea, c.area) << c.loop;
    // The pair form must give the same text as the string form, so callers may use either one to
    // address a step.
    EXPECT_EQ(pair.Text(), c.key) << c.loop;
  }
}

TEST_F(Assignment, ARepeatedRequestReachesWhatItWouldResolveTo) {
  // Each row assigns one value; a row repeats the request before it unless
  // said otherwise, so the answer kept for it must give way to every change
  // in between: a new or another current loop instance, another occurrence,
  // an instance named by the call.
  struct Row {
    std::function<void()> before;  // a change of the store first, or none
    std::function<int32_t()> call;
    const char* reaches;  // which segment the value lands in
  };
  auto inLoop = [&](const char* element, const char* value) {
    // The lambdas copy the element and value pointers because they run long after inLoop has
    // returned. The pointers stay good because they come from string literals.
    return [=, this] { return assign.SetSegmentElementInLoop(1, "N1", "N1", Variant(element), Variant(value), {}, 1); };
  };
  auto beg = [&](const char* element, const char* value, int32_t occurrence) {
    return [=, this] {
      return assign.SetSegmentElement(1, Variant("BEG"), Variant(element), Variant(value), {}, occurrence);
    };
  };
  const std::vector<Row> rows{
      {nullptr, inLoop("98", "BT"), "N1 of instance 0"},
      {nullptr, inLoop("93", "NAME 0"), "N1 of instance 0"},
      {[&] { assign.AddLoopInstance("N1"); }, inLoop("98", "ST"), "N1 of instance 1"},
      {nullptr, inLoop("93", "NAME 1"), "N1 of instance 1"},
      {[&] { assign.SetCurrentLoopInstance("N1", 0); }, inLoop("93", "NAME 0 AGAIN"), "N1 of instance 0"},
      {nullptr, beg("353", "00", 1), "BEG 1"},
      {nullptr, beg("353", "01", 2), "BEG 2"},
      {nullptr, beg("92", "SA", 1), "BEG 1"},
      {nullptr,
       [&] {
         return assign.SetSegmentElementInLoopInstance(1, "N1", "N1", Variant("93"), Variant("NAME 1 AGAIN"), {}, 1, 1,
                                                       -1);
       },
       "N1 of instance 1"},
      // Naming the instance made it the current one.
      {nullptr, inLoop("98", "SE"), "N1 of instance 1"},
  };
  // The map keeps the first segment reached under each label. A later row with the same label must
  // reach that segment again, and a new label must reach one that no other label has.
  std::map<std::string, CInternalDataSegment*> reached;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].before) rows[i].before();
    ASSERT_EQ(rows[i].call(), 1) << i;
    CInternalDataSegment* segment = assign.GetSegment();
    ASSERT_NE(segment, nullptr) << i;
    // emplace does not replace an existing entry, so at->second is still the first segment seen
    // under the label and fresh tells whether this row was the first.
    auto [at, fresh] = reached.emplace(rows[i].reaches, segment);
    EXPECT_EQ(at->second, segment) << i << ": " << rows[i].reaches;
    if (!fresh) continue;
    for (const auto& [name, other] : reached) {
      if (name == rows[i].reaches) continue;
      EXPECT_NE(other, segment) << i << ": " << rows[i].reaches << " is " << name;
    }
  }
  auto value = [](CInternalDataSegment* segment, const char* element) {
    std::string text;
    segment->GetElementValue(Variant(element), Variant(), &text);
    return text;
  };
  // The values show which segment each write landed in: "NAME 0 AGAIN" replaced "NAME 0" after the
  // switch back to instance 0, and the last row changed 98 of instance 1 from "ST" to "SE" because
  // the row before it had made that instance current.
  EXPECT_EQ(value(reached["N1 of instance 0"], "98"), "BT");
  EXPECT_EQ(value(reached["N1 of instance 0"], "93"), "NAME 0 AGAIN");
  EXPECT_EQ(value(reached["N1 of instance 1"], "98"), "SE");
  EXPECT_EQ(value(reached["N1 of instance 1"], "93"), "NAME 1 AGAIN");
  EXPECT_EQ(value(reached["BEG 1"], "353"), "00");
  EXPECT_EQ(value(reached["BEG 1"], "92"), "SA");
  EXPECT_EQ(value(reached["BEG 2"], "353"), "01");
  EXPECT_TRUE(Codes().empty());
}

TEST_F(Assignment, ALoopRequestDifferingInOneNameIsResolvedAnew) {
  // Each row follows the one before with nothing changed in the store but
  // one name of the request: the kept answer must not serve it.
  struct Row {
    int16_t table;
    const char* segment;
    const char* loop;
    int32_t answer;       // what the assignment answers
    const char* reaches;  // the segment the value lands in (none: refused)
  };
  // Table 3 holds SE alone, so N1 is refused there, and "N3" fails as a loop name because N3 does
  // not open the loop. The rows that follow a refusal check that it leaves no wrong answer behind
  // for the next valid request.
  const std::vector<Row> rows{
      {1, "N1", "N1", 1, "N1"},  {1, "N3", "N1", 1, "N3"}, {1, "N1", "N1", 1, "N1"},    {3, "N1", "N1", 0, nullptr},
      {1, "N1", "N1;", 1, "N1"}, {1, "N1", "N1", 1, "N1"}, {1, "N1", "N3", 0, nullptr}, {1, "n1", "N1", 1, "N1"},
  };
  std::map<std::string, CInternalDataSegment*> reached;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // The element is given by its number, 1, and "AB" fits the lengths of both 98 in N1 and 166 in
    // N3, so the same arguments serve either segment and only the three names vary.
    ASSERT_EQ(assign.SetSegmentElementInLoop(r.table, r.segment, r.loop, Variant(int32_t(1)), Variant("AB"), {}, 1),
              r.answer)
        << i;
    if (!r.reaches) continue;
    CInternalDataSegment* segment = assign.GetSegment();
    ASSERT_NE(segment, nullptr) << i;
    EXPECT_EQ(segment->GetSegmentId(), r.reaches) << i;
    auto [at, fresh] = reached.emplace(r.reaches, segment);
    EXPECT_EQ(at->second, segment) << i;
  }
  // Six rows are answered but just two segments exist, N1 and N3; "N1;" and "n1" must not create
  // further ones.
  EXPECT_EQ(reached.size(), 2u);
}
