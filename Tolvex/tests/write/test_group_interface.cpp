// What ediFunctionalGroup forwards to a group being written.
#include <gtest/gtest.h>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/tests/support/UnitTestHost.h"
#include "Tolvex/write/GroupWriteInterface.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;
using ole::Variant;

namespace {

class GroupInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Segment("GS", {{"479", "ID", 2, 2}, {"142", "AN", 2, 15}, {"124", "AN", 2, 15}, {"373", "DT", 8, 8},
                        {"337", "TM", 4, 4}, {"28", "N0", 1, 9}, {"455", "ID", 1, 2}, {"480", "AN", 1, 12}});
    host.Segment("GE", {{"97", "N0", 1, 6}, {"28", "N0", 1, 9}});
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
  EXPECT_EQ(api.GetOption(4), 0);
  EXPECT_EQ(host.ctx.reports.back().code, codes::kBadOptionIndex);

  // PlainText right after the group began: 12338 raised.
  host.ctx.breakOnErrors = true;
  try {
    api.CheckTextFileAllowed();
    ADD_FAILURE() << "no exception";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), 12338);
  }

  // An identifier the task record cannot hold.
  EXPECT_EQ(api.CheckSetId(std::string(255, 'A'), "BeginTransactionset"), 0u);
  EXPECT_EQ(api.CheckSetId(std::string(256, 'A'), "BeginTransactionset"),
            codes::MessageNumber(codes::kTaskTextTooLong));
  list.Add(std::move(owned));
}

TEST_F(GroupInterface, GroupWithoutHeader) {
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
