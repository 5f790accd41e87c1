// The X12 interchange-level extras as the session's tasks run them on the
// envelope writer: TA1 and TA3 created and filled (the newest only), ISB
// and ISE filled, all written right after the header in their order; the
// refusals for EDIFACT, before a create, and without a writer.
#include <gtest/gtest.h>

#include "Tolvex/tests/write/GuidelineRecords.h"
#include "Tolvex/tests/write/WriteFixture.h"
#include "Tolvex/write/InterchangeAck.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;

namespace {

using Extra = InterchangeExtra;

class Extras : public ::testing::Test {
 protected:
  void SetUp() override {
    AddX12Envelope(host.ctx.guideline);
    AddSegment(host.ctx.guideline, "ISB", {{"I34", "ID", 1, 1, "M"}});
    AddSegment(host.ctx.guideline, "ISE", {{"I35", "DT", 6, 6, "M"}, {"I36", "TM", 4, 4, "O"}});
    AddSegment(host.ctx.guideline, "TA1", {{"I12", "N0", 9, 9, "M"}, {"I17", "ID", 1, 1, "M"}});
    AddSegment(host.ctx.guideline, "TA3", {{"I12", "N0", 9, 9, "M"}, {"I38", "ID", 1, 1, "M"}});
    writer.SetClock(FixedMoment);
    ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
    gen = writer.Current();
    ASSERT_NE(gen, nullptr);
  }
  uint32_t Run(Extra extra, const char* key = nullptr, const char* value = nullptr) {
    return RunInterchangeExtra(gen, &host.ctx, extra, "Method()", key ? V(key) : kNone, value ? V(value) : kNone,
                               kNone);
  }
  std::string Written() {
    EXPECT_EQ(writer.WriteToFile(0, 0), 0u);
    EXPECT_EQ(writer.CloseWrite(0), 0u);
    const std::string out = host.Output();
    return out.substr(out.find('~') + 1);  // after the ISA
  }

  WriteTestHost host;
  CInterchangeWriter writer{host};
  CGenInterchange* gen = nullptr;
};

}  // namespace

TEST_F(Extras, AllAreWrittenAfterTheHeaderInTheirOrder) {
  // Assigned in another order than they are written.
  ASSERT_EQ(Run(Extra::kCreateDeliveryNotice), 0u);
  ASSERT_EQ(Run(Extra::kDeliveryNotice, "I12", "000000009"), 0u);
  ASSERT_EQ(Run(Extra::kDeliveryNotice, "I38", "Z"), 0u);
  ASSERT_EQ(Run(Extra::kCreateAcknowledgment), 0u);
  ASSERT_EQ(Run(Extra::kAcknowledgment, "I12", "000000005"), 0u);
  ASSERT_EQ(Run(Extra::kAcknowledgment, "I17", "A"), 0u);
  ASSERT_EQ(Run(Extra::kDeferredDelivery, "I35", "261224"), 0u);
  ASSERT_EQ(Run(Extra::kCreateAcknowledgment), 0u);
  ASSERT_EQ(Run(Extra::kAcknowledgment, "I12", "000000006"), 0u);
  ASSERT_EQ(Run(Extra::kAcknowledgment, "I17", "R"), 0u);
  ASSERT_EQ(Run(Extra::kGradeOfService, "I34", "1"), 0u);
  // The newest TA1 takes every later assignment; the first cannot change.
  ASSERT_EQ(Run(Extra::kAcknowledgment, "I17", "E"), 0u);
  EXPECT_TRUE(host.ctx.reports.empty());
  EXPECT_EQ(Written(), "ISB*1~ISE*261224~TA1*000000005*A~TA1*000000006*E~TA3*000000009*Z~IEA*0*000000001~");
}

TEST_F(Extras, ASetterBeforeItsCreateIsRefusedAndTouchesNothing) {
  for (bool breaks : {true, false}) {
    host.ctx.Clear();
    host.ctx.breakOnErrors = breaks;
    for (Extra setter : {Extra::kAcknowledgment, Extra::kDeliveryNotice}) {
      // A refusal stays a failure when the report lets the engine go on.
      EXPECT_EQ(Run(setter, "I12", "000000001"), codes::MessageNumber(codes::kWriteNoCurrentNotice));
    }
    ASSERT_EQ(host.ctx.reports.size(), 2u);
    for (const Report& r : host.ctx.reports) {
      EXPECT_EQ(r.code, codes::kWriteNoCurrentNotice);
      EXPECT_EQ(r.severity, 3);
      EXPECT_EQ(r.texts[0], "Method()");
    }
  }
  EXPECT_EQ(gen->Acknowledgments().Count(), 0u);
  EXPECT_EQ(gen->DeliveryNotices().Count(), 0u);
  EXPECT_EQ(Written(), "IEA*0*000000001~");
}

TEST_F(Extras, OnlyAnX12InterchangeTakesThem) {
  struct Case {
    int32_t standard;
    uint32_t result;  // of every extra
    size_t reports;   // one per extra refused
  };
  const Case cases[] = {
      {2, codes::MessageNumber(codes::kTaskX12Only), 6}, {0, 0, 0},  // no standard: nothing done, success
  };
  const Extra all[] = {Extra::kGradeOfService, Extra::kDeferredDelivery,     Extra::kCreateAcknowledgment,
                       Extra::kAcknowledgment, Extra::kCreateDeliveryNotice, Extra::kDeliveryNotice};
  for (const Case& c : cases) {
    for (bool breaks : {true, false}) {
      host.ctx.Clear();
      host.ctx.standard = c.standard;
      host.ctx.breakOnErrors = breaks;
      for (Extra e : all) EXPECT_EQ(Run(e, "I12", "000000001"), c.result) << c.standard;
      ASSERT_EQ(host.ctx.reports.size(), c.reports) << c.standard;
      for (const Report& r : host.ctx.reports) {
        EXPECT_EQ(r.code, codes::kTaskX12Only);
        EXPECT_EQ(r.texts[0], "Method()");
      }
    }
  }
  EXPECT_EQ(gen->Acknowledgments().Count(), 0u);
  EXPECT_EQ(gen->DeliveryNotices().Count(), 0u);
  // Without a writer nothing is done at all.
  host.ctx.Clear();
  host.ctx.standard = 1;
  EXPECT_EQ(RunInterchangeExtra(nullptr, &host.ctx, Extra::kCreateAcknowledgment, "Method()"), 0u);
  EXPECT_TRUE(host.ctx.reports.empty());
  host.ctx.standard = 1;
  EXPECT_EQ(Written(), "IEA*0*000000001~");
}
