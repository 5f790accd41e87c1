// The checks of a functional group being read, fed with the records the
// reader would build: identity and start notice, set control numbers unique
// per group, trailer control number and count.
#include <gtest/gtest.h>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/tests/support/UnitTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;

namespace {

std::unique_ptr<SegmentControl> Record(const char* tag, std::vector<std::pair<const char*, const char*>> items,
                                       InterchangeContext* ctx) {
  auto r = std::make_unique<SegmentControl>(tag, ctx);
  for (const auto& [id, value] : items) r->AddNewItem(value)->SetElementId(id);
  return r;
}

std::unique_ptr<SegmentControl> Gs(const char* functionalId, const char* number, InterchangeContext* ctx) {
  return Record("GS",
                {{"479", functionalId},
                 {"142", "SENDER"},
                 {"124", "RECEIVER"},
                 {"373", "20200101"},
                 {"337", "1200"},
                 {"28", number},
                 {"455", "X"},
                 {"480", "004010"}},
                ctx);
}

class GroupChecks : public ::testing::Test {
 protected:
  void SetUp() override { host.operation = 0; }
  UnitTestHost host;
};

}  // namespace

TEST_F(GroupChecks, HeaderGivesTheKeyAndTheStartNotice) {
  CInternalGroup group(&host);
  ASSERT_EQ(group.Initialize(nullptr, 1, 0, 0), 0u);
  auto gs = Gs("PO", "1", &host.ctx);
  ASSERT_EQ(group.ProcessControlHeader(*gs, 1), 0u);
  EXPECT_EQ(group.GroupKey(), "PO\\\\SENDER\\\\RECEIVER\\\\1");
  EXPECT_EQ(group.Version(), "004010");
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].severity, 6);
  EXPECT_EQ(host.notes[0].text, "[GROUPKEY:PO\\\\SENDER\\\\RECEIVER\\\\1]");
  EXPECT_TRUE(host.ctx.reports.empty());
  group.NotifyGroupEnd();
  EXPECT_EQ(host.notes.at(1).severity, 9);
  EXPECT_EQ(host.notes.at(1).text, "[GROUPKEY:PO\\\\SENDER\\\\RECEIVER\\\\1]");
}

TEST_F(GroupChecks, HeaderWithoutIdentifierOrNumber) {
  CInternalGroup group(&host);
  group.Initialize(nullptr, 1, 0, 0);
  auto gs = Gs("", "", &host.ctx);
  EXPECT_EQ(group.ProcessControlHeader(*gs, 1), 0u);
  // The key keeps its empty places; the notice comes first.
  EXPECT_EQ(group.GroupKey(), "\\\\SENDER\\\\RECEIVER\\\\");
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.ctx.Codes(), (std::vector<uint32_t>{codes::kGroupWithoutId, codes::kGroupWithoutControlNumber}));
  EXPECT_EQ(host.ctx.AckCodes(), (std::vector<uint32_t>{12421, 12422}));
  EXPECT_EQ(host.ctx.acks[0].fields[0], "\\\\SENDER\\\\RECEIVER\\\\");
  EXPECT_EQ(AckCode(AckKind::kGroup, 12421).value_or(""), "1");
}

TEST_F(GroupChecks, DuplicateSetNumbersAreFoundPerGroup) {
  CInternalGroup first(&host);
  first.Initialize(nullptr, 1, 0, 0);
  auto gs = Gs("PO", "7", &host.ctx);
  first.ProcessControlHeader(*gs, 1);
  EXPECT_EQ(first.RecordSetControlNumber("0001", "850\\\\0001"), 0u);
  EXPECT_EQ(first.RecordSetControlNumber("0001", "850\\\\0001"), 0u);
  EXPECT_EQ(first.TransactionSetCount(), 2);
  EXPECT_EQ(host.ctx.Codes(), std::vector<uint32_t>{codes::kDuplicateSetControlNumber});
  EXPECT_EQ(host.ctx.reports[0].texts[0], "0001");
  ASSERT_EQ(host.ctx.acks.size(), 1u);
  EXPECT_EQ(host.ctx.acks[0].kind, "set");
  EXPECT_EQ(host.ctx.acks[0].code, 12423u);
  EXPECT_EQ(host.ctx.acks[0].fields[0], "850\\\\0001");
  // Both sets counted: a trailer count of 2 passes.
  auto ge = Record("GE", {{"97", "2"}, {"28", "7"}}, &host.ctx);
  EXPECT_EQ(first.VerifyTrailer_X12(*ge), 0u);
  EXPECT_EQ(host.ctx.reports.size(), 1u);
  EXPECT_EQ(host.notes.back().severity, 9);
  EXPECT_EQ(host.notes.back().text, "[GROUPKEY:PO\\\\SENDER\\\\RECEIVER\\\\7][ACTUALCOUNT:2][RECORDEDCOUNT:2]");

  // The same number in another group is no finding.
  host.ctx.Clear();
  CInternalGroup second(&host);
  second.Initialize(nullptr, 1, 0, 0);
  auto gs2 = Gs("PO", "8", &host.ctx);
  second.ProcessControlHeader(*gs2, 1);
  EXPECT_EQ(second.RecordSetControlNumber("0001", "850\\\\0001"), 0u);
  EXPECT_TRUE(host.ctx.reports.empty());
}

TEST_F(GroupChecks, TrailerChecks) {
  struct Case {
    const char* count;
    const char* number;
    std::vector<uint32_t> reports;
    const char* recorded;
  };
  const Case cases[] = {
      {"1", "a7", {}, "1"},  // letter case
      {"1", "8", {codes::kGroupControlNumberMismatch}, "1"},
      {"X", "A7", {codes::kGroupCountMismatch}, "0"},  // not a number: 0
      {"3", "9", {codes::kGroupControlNumberMismatch, codes::kGroupCountMismatch}, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + "/" + c.number);
    host.ctx.Clear();
    host.notes.clear();
    host.selections.clear();
    CInternalGroup group(&host);
    group.Initialize(nullptr, 1, 0, 0);
    auto gs = Gs("PO", "A7", &host.ctx);
    group.ProcessControlHeader(*gs, 1);
    group.RecordSetControlNumber("0001", "850\\\\0001");
    auto ge = Record("GE", {{"97", c.count}, {"28", c.number}}, &host.ctx);
    EXPECT_EQ(group.VerifyTrailer_X12(*ge), 0u);
    EXPECT_EQ(host.ctx.Codes(), c.reports);
    for (size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(host.ctx.acks.at(i).kind, "group");
      EXPECT_EQ(host.ctx.acks.at(i).code, codes::MessageNumber(c.reports[i]));
    }
    if (!c.reports.empty() && c.reports.back() == codes::kGroupCountMismatch) {
      EXPECT_EQ(host.ctx.reports.back().texts[0], c.recorded);
      EXPECT_EQ(host.ctx.reports.back().texts[1], "1");
    }
    // The guideline may change within the group: the version is selected again.
    EXPECT_EQ(host.selections, std::vector<std::string>{"X|004010|"});
    EXPECT_EQ(
        host.notes.back().text,
        std::string("[GROUPKEY:PO\\\\SENDER\\\\RECEIVER\\\\A7][ACTUALCOUNT:1][RECORDEDCOUNT:") + c.recorded + "]");
  }
  EXPECT_EQ(AckCode(AckKind::kGroup, 12414).value_or(""), "4");
  EXPECT_EQ(AckCode(AckKind::kGroup, 12417).value_or(""), "5");
}

TEST_F(GroupChecks, EdifactGroupHeader) {
  auto ung = std::make_unique<SegmentControl>("UNG", &host.ctx);
  ung->AddNewItem("ORDERS")->SetElementId("0038");
  auto composite = [&](const char* id, std::vector<std::pair<const char*, const char*>> parts) {
    CElementToken* t = ung->AddNewItem("");
    t->SetElementId(id);
    t->SetComponents(Record(id, parts, &host.ctx));
  };
  composite("S006", {{"0040", "SND"}, {"0007", "14"}});
  composite("S007", {{"0044", "RCV"}});
  ung->AddNewItem("1")->SetElementId("0048");
  composite("S008", {{"0052", "D"}, {"0054", "96A"}});
  CInternalGroup group(&host);
  group.Initialize(nullptr, 2, 0, 0);
  ASSERT_EQ(group.ProcessControlHeader(*ung, 2), 0u);
  EXPECT_EQ(group.GroupKey(), "ORDERS\\\\SND\\\\RCV\\\\1");
  EXPECT_EQ(group.Version(), "D96A");
  EXPECT_EQ(group.SelectGroupVersion_EDIFACT(), 0u);
  EXPECT_EQ(host.selections, std::vector<std::string>{"UN|D96A|"});

  // Without S008: an empty version.
  auto bare = Record("UNG", {{"0038", "ORDERS"}, {"0048", "2"}}, &host.ctx);
  CInternalGroup other(&host);
  other.Initialize(nullptr, 2, 0, 0);
  ASSERT_EQ(other.ProcessControlHeader(*bare, 2), 0u);
  EXPECT_EQ(other.Version(), "");
  auto une = Record("UNE", {{"0060", "0"}, {"0048", "2"}}, &host.ctx);
  EXPECT_EQ(other.VerifyTrailer_EDIFACT(*une), 0u);
  EXPECT_TRUE(host.ctx.reports.empty());
}
