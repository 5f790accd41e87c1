// What ediFunctionalGroup forwards to a group being written.
#include <gtest/gtest.h>

#include <functional>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/tests/support/UnitTestHost.h"
#include "Tolvex/tests/write/GroupSetChecks.h"
#include "Tolvex/write/GroupWriteInterface.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;
using ole::Variant;

namespace {

// GoogleTest builds a new fixture for every test, so the reports, tasks and selections gathered in
// host never carry over from one test to another.
class GroupInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each entry gives an element's id, type, minimum and maximum length. The tests address
    // elements by these ids, and 28 stands in both GS and GE.
    host.Segment("GS", {{"479", "ID", 2, 2},
                        {"142", "AN", 2, 15},
                        {"124", "AN", 2, 15},
                        {"373", "DT", 8, 8},
                        {"337", "TM", 4, 4},
                        {"28", "N0", 1, 9},
                        {"455", "ID", 1, 2},
                        {"480", "AN", 1, 12}});
    host.Segment("GE", {{"97", "N0", 1, 6}, {"28", "N0", 1, 9}});
    // With this off, a refused value or index is only recorded in ctx, so a test can go on and
    // compare the codes. Tests that need a report to stop the call switch it on themselves.
    host.ctx.breakOnErrors = false;
  }
  UnitTestHost host;
};

}  // namespace

TEST_F(GroupInterface, HeaderOptionsAndTexts) {
  CInternalGroups list(&host);
  auto owned = std::make_unique<CInternalGroup>(&host);
  CInternalGroup& group = *owned;
  ASSERT_EQ(group.Initialize(&list, 0, 1, 0, 0, 0), 0u);
  CGroupWriteInterface api(group, &host.ctx);

  EXPECT_EQ(api.SetHeaderElement(Variant("28"), Variant("77"), Variant("")), 1);
  EXPECT_EQ(group.ControlNumber(), "77");
  EXPECT_EQ(api.SetTrailerElement(Variant("97"), Variant(int32_t(1)), Variant("")), 1);

  // A value of 2 for option 0: reported, option unchanged, options still applied (no throw).
  host.ctx.Clear();
  EXPECT_NO_THROW(api.SetOption(0, 2));
  EXPECT_EQ(host.ctx.Codes(), (std::vector<uint32_t>{codes::kBadOptionValue}));
  EXPECT_EQ(api.GetOption(0), 0);
  EXPECT_NO_THROW(api.SetOption(3, 1));
  EXPECT_EQ(api.GetOption(3), 1);
  // Index 4 is refused, yet the answer is 0, the same as for option 0, which is merely unset. Only
  // the report tells them apart, and it is read with back() because the earlier bad value report
  // is still in the list.
  EXPECT_EQ(api.GetOption(4), 0);
  EXPECT_EQ(host.ctx.reports.back().code, codes::kBadOptionIndex);

  // PlainText right after the group began: 12338 raised.
  host.ctx.breakOnErrors = true;
  // Caught by hand instead of with EXPECT_THROW because the exception's code is checked too.
  try {
    api.CheckTextFileAllowed();
    ADD_FAILURE() << "no exception";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), 12338);
  }

  // An identifier the task record cannot hold.
  EXPECT_EQ(api.CheckSetId(std::string(255, 'A'), "BeginTransactionset"), 0u);
  // 255 characters fit and 256 do not. breakOnErrors is still on here, yet the check returns the
  // message number instead of throwing.
  EXPECT_EQ(api.CheckSetId(std::string(256, 'A'), "BeginTransactionset"),
            codes::MessageNumber(codes::kTaskTextTooLong));
  // Moving the pointer leaves the object in place, so group and api stay valid until the end of
  // the test.
  list.Add(std::move(owned));
}

TEST_F(GroupInterface, GroupWithoutHeader) {
  // Both segments must go before the group is initialized, so that it is set up from a guideline
  // without them.
  host.ctx.guideline.segments.erase("GS");
  host.ctx.guideline.segments.erase("GE");
  CInternalGroup group(&host);
  group.Initialize(nullptr, 0, 1, 0, 0, 0);
  CGroupWriteInterface api(group, &host.ctx);
  host.ctx.Clear();
  // Reported, never raised; FALSE only when the report stops.
  EXPECT_EQ(api.SetHeaderElement(Variant("28"), Variant("1"), Variant("")), 1);
  EXPECT_EQ(api.SetTrailerElement(Variant("97"), Variant("1"), Variant("")), 1);
  EXPECT_EQ(host.ctx.Codes(), (std::vector<uint32_t>{codes::kGroupNoHeader, codes::kGroupNoTrailer}));
  host.ctx.breakOnErrors = true;
  EXPECT_EQ(api.SetHeaderElement(Variant("28"), Variant("1"), Variant("")), 0);
}

namespace {

// A host whose guideline selection fails.
struct NoGuideHost : UnitTestHost {
  uint32_t SelectGuideByVersion(std::string_view agency, std::string_view version, std::string_view release) override {
    // The base call still records the selection, which the test reads back; only its result is
    // replaced by a failure.
    UnitTestHost::SelectGuideByVersion(agency, version, release);
    return 12368u;
  }
};

}  // namespace

TEST_F(GroupInterface, TransactionSetsAndCloseRunAsSessionTasks) {
  CInternalGroup group(&host);
  ASSERT_EQ(group.Initialize(nullptr, 0, 1, 0, 0, 0), 0u);
  CGroupWriteInterface api(group, &host.ctx);

  // The three forms differ only in the security kind.
  for (int32_t kind : {0, 1, 2}) EXPECT_EQ(api.BeginTransactionset("850", kind), nullptr);
  // The exact count also shows that setting up the group ran no task, which lets kind serve as the
  // index below.
  ASSERT_EQ(host.tasks.size(), 3u);
  for (int32_t kind : {0, 1, 2}) {
    const auto& t = host.tasks[static_cast<size_t>(kind)];
    EXPECT_EQ(t.code, 2044);
    EXPECT_EQ(t.text, "850");
    EXPECT_EQ(t.number, kind);
    EXPECT_EQ(t.unit, &group);
  }
  EXPECT_EQ(api.Close(), 1);
  EXPECT_EQ(host.tasks.back().code, 2084);
  EXPECT_EQ(host.tasks.back().unit, &group);

  // Nothing more: an empty result, no exception; another code raises.
  host.taskAnswer = codes::kNothingMore;
  // The result is nullptr here just as it was for the successful calls above, so it is Close,
  // going from 1 to 0, that shows the difference.
  EXPECT_EQ(api.BeginTransactionset("850", 0), nullptr);
  EXPECT_EQ(api.Close(), 0);
  host.taskAnswer = codes::MessageNumber(codes::kGroupClosed);
  // breakOnErrors is off throughout this test, so these exceptions come from the task's answer and
  // not from that flag.
  EXPECT_THROW(api.BeginTransactionset("850", 0), ole::DispatchException);
  EXPECT_THROW(api.Close(), ole::DispatchException);

  // An identifier the task record cannot hold never reaches the session.
  const size_t before = host.tasks.size();
  host.ctx.Clear();
  EXPECT_THROW(api.BeginTransactionset(std::string(256, 'A'), 0), ole::DispatchException);
  // taskAnswer still holds the closed group code, so a throw alone would prove little. The
  // unchanged task count and the single text length report show that the identifier was stopped
  // first.
  EXPECT_EQ(host.tasks.size(), before);
  EXPECT_EQ(host.ctx.Codes(), (std::vector<uint32_t>{codes::kTaskTextTooLong}));
}

TEST_F(GroupInterface, SecurityPiecesOfAPlainGroup) {
  CInternalGroup group(&host);
  ASSERT_EQ(group.Initialize(nullptr, 0, 1, 0, 0, 0), 0u);
  CGroupWriteInterface api(group, &host.ctx);
  host.ctx.breakOnErrors = true;
  ExpectRaisedReports(
      host.ctx,
      {
          {[&] { api.SetSecurityHeaderElement(Variant("990"), Variant("1"), Variant()); }, codes::kNoSecurityHeader},
          {[&] { api.SetSecurityTrailerElement(Variant("990"), Variant("1"), Variant()); }, codes::kNoSecurityTrailer},
          {[&] { api.SetPlainText("/nonexistent"); }, codes::kGroupTextNotPrepared},
          {[&] { api.SetCipherText("/nonexistent"); }, codes::kGroupTextNotPrepared},
      });
  // Reading stays quiet even with breakOnErrors on: a group with no prepared text gives empty
  // strings and zero sizes.
  EXPECT_EQ(api.GetPlainText(), "");
  EXPECT_EQ(api.GetCipherText(), "");
  EXPECT_EQ(api.GetPlainTextSize(), 0);
  EXPECT_EQ(api.GetCipherTextSize(), 0);
}

TEST_F(GroupInterface, ControlVersionAnswersItsOutcome) {
  CInternalGroup group(&host);
  ASSERT_EQ(group.Initialize(nullptr, 0, 1, 0, 0, 0), 0u);
  CGroupWriteInterface api(group, &host.ctx);
  EXPECT_EQ(api.SetControlVersion("X", "005", "010"), 1);
  EXPECT_EQ(host.selections.back(), "X|005|010");
  // The group's version joins version and release without the agency: 005 and 010 give 005010.
  EXPECT_EQ(group.Version(), "005010");

  NoGuideHost other;
  // SetUp filled only the fixture's host, so this one needs its own copy of GS and GE.
  other.ctx.guideline = host.ctx.guideline;
  CInternalGroup unknown(&other);
  ASSERT_EQ(unknown.Initialize(nullptr, 0, 1, 0, 0, 0), 0u);
  const std::string version = unknown.Version();
  EXPECT_EQ(CGroupWriteInterface(unknown, &other.ctx).SetControlVersion("X", "009", "999"), 0);
  EXPECT_EQ(other.selections.back(), "X|009|999");
  // The selection was attempted, but since it failed the group keeps the version it had before the
  // call.
  EXPECT_EQ(unknown.Version(), version);
}
