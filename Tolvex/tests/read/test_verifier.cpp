// Segment verification: records placed on the step table of a real
// guideline's transaction set and checked against its definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/read/SegmentVerifier.h"
#include "Tolvex/tests/support/GuideTestHost.h"
#include "Tolvex/tests/support/TestContext.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
using codes::MessageNumber;

namespace {

// A test context whose guideline is a real one.
class GuideContext : public TestContext {
 public:
  // Null until SetUp stores the result of guides.Load; Guideline() hands the pointer out as it is,
  // so nothing may ask this context for its guideline earlier.
  GuidelineLookup* real = nullptr;
  GuidelineLookup* Guideline() override { return real; }
};

// A record from X12 text without its terminator: "N1*ST*ACME", composites with ':'.
std::unique_ptr<SegmentControl> Record(InterchangeContext* ctx, const std::string& text, int32_t ordinal) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop has no end condition: the last part is stored before the break. A trailing separator
  // therefore yields an empty last part: "BEG*00*SA**" splits into BEG, 00, SA and two empty
  // strings.
  for (size_t at = text.find('*');; at = text.find('*', start)) {
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  auto record = std::make_unique<SegmentControl>(parts[0], ctx);
  // The terminator goes back on, which is why later expectations on the segment's text end in "~".
  record->text = text + "~";
  record->ordinal = ordinal;
  record->counter = 1;
  // Empty parts become items too, so positions hold: in "BEG*00*SA*PO123**20260101" item 04 is
  // empty and the date stays at 05.
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& v = parts[i];
    CElementToken* item = record->AddNewItem(v);
    if (v.find(':') != std::string::npos) {
      auto components = std::make_unique<SegmentControl>(parts[0], ctx);
      size_t s = 0;
      for (size_t c = v.find(':');; c = v.find(':', s)) {
        components->AddNewItem(v.substr(s, c == std::string::npos ? std::string::npos : c - s));
        if (c == std::string::npos) break;
        s = c + 1;
      }
      item->SetComponents(std::move(components));
    }
  }
  return record;
}

// Member order matters: the verifier takes the addresses of ctx and table, and the records are
// built with ctx, so those two are declared first and destroyed last. Each test gets a new fixture
// and thus starts at the top of the 850's step table.
class Verification : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.real = guides.Load("eidx/apo4010x.sef");
    // A fatal failure in SetUp keeps the test body from running, so no test works with a null
    // guideline or an unloaded table.
    ASSERT_NE(ctx.real, nullptr);
    table.Bind(&ctx);
    CImpGuideObject* guide = nullptr;
    ASSERT_EQ(table.LoadTransactionsetTable(guides.manager, &guides.user, "X", "004010", "850", &guide), 0u);
  }

  // Verifies one segment; kind out.
  uint32_t Verify(const std::string& text, int32_t* kind = nullptr) {
    // Every record is kept for the whole test because tests look at it after the call. The vector
    // holds pointers, so its growth doesn't move the records and references such as *records[2]
    // stay valid.
    records.push_back(Record(&ctx, text, ++ordinal));
    int32_t k = 0;
    uint32_t rc = verifier.VerifySegment(*records.back(), &k);
    if (kind) *kind = k;
    return rc;
  }
  // Compares whole codes, unlike Numbers, which reduces each code with MessageNumber first. Pass
  // the constants from codes here and plain numbers there.
  size_t Count(uint32_t code) const {
    return static_cast<size_t>(
        std::count_if(ctx.reports.begin(), ctx.reports.end(), [&](const Report& r) { return r.code == code; }));
  }
  bool HasAck(const std::string& kind, uint32_t code) const {
    return std::any_of(ctx.acks.begin(), ctx.acks.end(),
                       [&](const AckReport& a) { return a.kind == kind && a.code == code; });
  }

  CorpusGuides guides;
  GuideContext ctx;
  CInternalSetsTable table;
  CSegmentVerifier verifier{&ctx, &table};
  std::vector<std::unique_ptr<SegmentControl>> records;
  // Incremented before use, so a test's first record has ordinal 2, as if the set header had been
  // number 1. The third segment verified gets 4, the runningCount expected of N1 in the purchase
  // order test.
  int32_t ordinal = 1;
};

// Codes of the findings, without the rule-specific warnings.
std::vector<uint32_t> Numbers(const TestContext& ctx) {
  // Order and repeats are kept, so comparing the result with a literal vector checks which
  // findings came, how often and in what sequence.
  std::vector<uint32_t> out;
  for (const Report& r : ctx.reports) out.push_back(MessageNumber(r.code));
  return out;
}

TEST_F(Verification, APurchaseOrderThatFollowsItsGuidelineIsPlacedWithoutFindings) {
  const char* segments[] = {"BEG*00*SA*PO123**20260101",
                            "REF*DP*038",
                            "N1*ST*ACME*92*1234",
                            "N3*1 MAIN ST",
                            "N1*BT*ACME",
                            "PO1*1*10*EA*9.5**VN*X1",
                            "PO1*2*5*EA*1.25**VN*X2",
                            "CTT*2",
                            "SE*10*0001"};
  for (const char* text : segments) {
    int32_t kind = 0;
    EXPECT_EQ(Verify(text, &kind), 0u) << text;
    EXPECT_EQ(kind, 1) << text;
  }
  // The message is only evaluated when the expectation fails, that is when the list has an
  // element; front() is never called on an empty list.
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front().code;
  EXPECT_TRUE(ctx.acks.empty());
  EXPECT_EQ(verifier.segmentPosition, 9);
  EXPECT_EQ(table.GetCurrentStepSegmentId(), "SE");
  // The record takes the step's placement.
  const SegmentControl& n1 = *records[2];
  EXPECT_EQ(n1.loopId, "N1");
  EXPECT_EQ(n1.segmentPosition, 310);
  EXPECT_EQ(n1.runningCount, 4);  // the reader's count within the set
}

// REF is still placed (kind 1) although BEG was skipped: the finding concerns the missing step,
// not the segment at hand. Its texts name the missing segment first and the one that revealed it
// second.
TEST_F(Verification, AMandatorySegmentPassedOverIsReportedOnceWhenALaterOneIsPlaced) {
  int32_t kind = 0;
  EXPECT_EQ(Verify("REF*DP*038", &kind), 0u);
  EXPECT_EQ(kind, 1);
  ASSERT_EQ(Numbers(ctx), std::vector<uint32_t>{6011});
  EXPECT_EQ(ctx.reports[0].texts[0], "BEG");
  EXPECT_EQ(ctx.reports[0].texts[1], "REF");
  ASSERT_EQ(ctx.acks.size(), 1u);
  EXPECT_EQ(ctx.acks[0].kind, "segment");
  EXPECT_EQ(ctx.acks[0].code, 6011u);
  EXPECT_EQ(ctx.acks[0].fields[0], "BEG");
  EXPECT_EQ(ctx.acks[0].fields[1], "20");  // the missing step's position
  ctx.Clear();
  EXPECT_EQ(Verify("REF*IA*77"), 0u);  // not again
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(Verification, ASegmentTheTableCannotPlaceIsOutOfPlaceAndTheWalkStaysWhereItWas) {
  ASSERT_EQ(Verify("BEG*00*SA*PO123**20260101"), 0u);
  ASSERT_EQ(Verify("PO1*1*10*EA*9.5**VN*X1"), 0u);
  // Drops whatever the two setup segments reported, so the exact comparisons below see the
  // misplaced segment's findings alone.
  ctx.Clear();
  int32_t kind = 0;
  // BEG lies behind: the table ends, the mandatory steps passed over are not reported.
  EXPECT_EQ(Verify("BEG*00*SA*PO124**20260101", &kind), 0u);
  // The return value stays 0 because no finding stops the read; only the kind tells that the
  // segment found no step.
  EXPECT_EQ(kind, kVerifyNotInSet);
  EXPECT_EQ(Numbers(ctx), std::vector<uint32_t>{12496});
  EXPECT_EQ(ctx.reports[0].texts[0], "BEG");
  EXPECT_EQ(ctx.reports[0].texts[1], "850");
  EXPECT_TRUE(HasAck("segment", 12496));
  EXPECT_EQ(table.GetCurrentStepSegmentId(), "PO1");
  ctx.Clear();
  // A tag the guideline does not know at all.
  EXPECT_EQ(Verify("ZZZ*1", &kind), 0u);
  EXPECT_EQ(kind, kVerifyNotInSet);
  // A tag the guideline knows but can't place gives 12496 alone, as BEG did above; an unknown tag
  // gives two more findings after it.
  EXPECT_EQ(Numbers(ctx), (std::vector<uint32_t>{12496, 6040, 12427}));
  EXPECT_TRUE(HasAck("segment", 6040));
  EXPECT_TRUE(HasAck("segment", 12427));
  // The walk goes on from PO1.
  ctx.Clear();
  // CTT is placed without a finding only if the two failed searches left the current step at PO1.
  EXPECT_EQ(Verify("CTT*1", &kind), 0u);
  EXPECT_EQ(kind, 1);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(Verification, StepFindingsCarryTheirSegmentAcknowledgements) {
  struct Case {
    std::vector<std::string> texts;
    uint32_t code;  // the warning's number
    uint32_t ack;   // the segment acknowledgement
  };
  std::vector<std::string> sac{"BEG*00*SA*PO123**20260101"};
  // Every SAC here starts its loop anew. Exactly one 12401 is expected for the 26 of them, and all
  // 26 calls still return 0.
  for (int i = 0; i < 26; ++i) sac.push_back("SAC*A*B720");
  const Case cases[] = {
      {{"BEG*00*SA*PO123**20260101", "CUR*BY*USD", "CUR*BY*USD"}, 6010, 6010},  // over its maximum use
      {{"BEG*00*SA*PO123**20260101", "PER*BD*JOHN"}, 12567, 12567},             // NOT USED
      {sac, 12401, 12401},                                                      // loop repeated too often
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.back());
    // The table and the verifier carry state from one case to the next. Without the restart the
    // next case's BEG would lie behind the current step and be reported as out of place.
    ASSERT_EQ(table.Restart(), 0u);
    verifier.StartSet();
    ctx.Clear();
    for (const std::string& t : c.texts) EXPECT_EQ(Verify(t), 0u) << t;
    const std::vector<uint32_t> got = Numbers(ctx);
    EXPECT_EQ(std::count(got.begin(), got.end(), c.code), 1) << ::testing::PrintToString(got);
    EXPECT_TRUE(HasAck("segment", c.ack));
  }
}

TEST_F(Verification, ElementFindingsCarryTheirElementAcknowledgements) {
  struct Case {
    const char* text;
    uint32_t code;
    uint32_t ack;
    const char* position;
  };
  // Each case is worked out by position. The long value has 25 characters (PO and 23 digits)
  // against 22. "BEG*00*SA*PO1" ends before 05. In the last one the final 8 is the 13th element,
  // which is the position the acknowledgement must name.
  const Case cases[] = {
      {"BEG*00*SA*PO12345678901234567890123**20260101", 6020, 6020, "03"},  // longer than 22
      {"BEG*00*SA*PO1", 6016, 6016, "05"},                                  // BEG05 mandatory
      {"BEG*00*SA**", 6016, 6016, "03"},                                    // an empty mandatory value
      {"BEG*00*SA*PO1**20260101*1*2*3*4*5*6*7*8", 12252, 12252, "13"},      // more elements than defined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(table.Restart(), 0u);
    verifier.StartSet();
    ctx.Clear();
    EXPECT_EQ(Verify(c.text), 0u);
    const std::vector<uint32_t> got = Numbers(ctx);
    // Searches instead of comparing the whole list, since a case can give further findings:
    // "BEG*00*SA**" lacks 05 as well as 03. The acknowledgement search below takes the first
    // match, so 03 must come before 05.
    EXPECT_NE(std::find(got.begin(), got.end(), c.code), got.end()) << ::testing::PrintToString(got);
    const auto ack = std::find_if(ctx.acks.begin(), ctx.acks.end(),
                                  [&](const AckReport& a) { return a.kind == "element" && a.code == c.ack; });
    ASSERT_NE(ack, ctx.acks.end());
    EXPECT_EQ(ack->fields[0], "BEG");
    EXPECT_EQ(ack->fields[3], c.position);
  }
  // The limits of a value too long.
  ASSERT_EQ(table.Restart(), 0u);
  ctx.Clear();
  Verify("BEG*00*SA*PO12345678901234567890123**20260101");
  ASSERT_FALSE(ctx.reports.empty());
  EXPECT_EQ(ctx.reports[0].texts[0], "324");
  EXPECT_EQ(ctx.reports[0].texts[3], "Min = 1, Max = 22");
}

TEST_F(Verification, CodesAreCheckedOnlyWithOptionTenAndRulesOnlyWithoutOptionNine) {
  ASSERT_EQ(Verify("BEG*XX*SA*PO123**20260101"), 0u);
  EXPECT_TRUE(ctx.reports.empty());
  ASSERT_EQ(table.Restart(), 0u);
  ctx.options[10] = 1;
  EXPECT_EQ(Verify("BEG*XX*SA*PO123**20260101"), 0u);
  EXPECT_EQ(Numbers(ctx), std::vector<uint32_t>{MessageNumber(codes::kCodeNotInImplementation)});

  // N1 with 03 but without 04 breaks its paired rule.
  ctx.Clear();
  EXPECT_EQ(Verify("N1*ST*ACME*92"), 0u);
  const std::vector<uint32_t> got = Numbers(ctx);
  // A broken rule gives two findings, the one for the kind of rule and this summary. The summary
  // comes last, so reports.back() is the one that carries the segment's text.
  EXPECT_NE(std::find(got.begin(), got.end(), MessageNumber(codes::kSyntaxRulesRejected)), got.end());
  EXPECT_EQ(ctx.reports.back().texts[1], "N1*ST*ACME*92~");
  ctx.Clear();
  ctx.options[9] = 1;
  EXPECT_EQ(Verify("N1*BT*ACME*92"), 0u);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(Verification, ACodeValueFoundBeforeIsFoundAgainAndOnlyThatValue) {
  ctx.options[10] = 1;
  // The same element at the same place: valid and invalid values in turn,
  // each judged as the first time.
  for (const char* code : {"00", "XX", "00", "XX", "00"}) {
    // Only the table restarts; the same verifier runs through all five values, so anything it
    // remembers from an earlier pass is still there when the next value is judged.
    ASSERT_EQ(table.Restart(), 0u);
    ctx.Clear();
    ASSERT_EQ(Verify(std::string("BEG*") + code + "*SA*PO123**20260101"), 0u) << code;
    // Wrapping "XX" in a string makes this compare characters; two plain literals would compare
    // addresses.
    const std::vector<uint32_t> want = code == std::string("XX")
                                           ? std::vector<uint32_t>{MessageNumber(codes::kCodeNotInImplementation)}
                                           : std::vector<uint32_t>{};
    EXPECT_EQ(Numbers(ctx), want) << code;
  }
}

// A value found is found again only at its own element: BEG01 takes 00 and
// 06 here, BEG02 BK and SA.
TEST_F(Verification, ACodeValueFoundAtOneElementIsJudgedAfreshAtAnother) {
  ctx.options[10] = 1;
  // The third column counts the elements whose code is refused. "SA", "SA" gives 1, since SA is
  // valid in BEG02 but not in BEG01; "SA", "00" gives 2, since each value belongs to the other
  // element.
  const struct {
    const char* first;
    const char* second;
    size_t reported;
  } cases[] = {
      {"00", "SA", 0}, {"SA", "SA", 1}, {"06", "BK", 0}, {"00", "00", 1},
      {"SA", "00", 2}, {"06", "SA", 0}, {"BK", "06", 2}, {"00", "BK", 0},
  };
  // In the second round every value has already been judged at both places, so a result kept for
  // the wrong element would change a count.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      ASSERT_EQ(table.Restart(), 0u);
      ctx.Clear();
      const std::string text = std::string("BEG*") + c.first + "*" + c.second + "*PO123**20260101";
      ASSERT_EQ(Verify(text), 0u) << text;
      // The parentheses choose the constructor with count and value: 2 gives the number twice, 0
      // an empty vector.
      EXPECT_EQ(Numbers(ctx), std::vector<uint32_t>(c.reported, MessageNumber(codes::kCodeNotInImplementation)))
          << text << " round " << round;
    }
  }
}

TEST_F(Verification, AReportThatStopsEndsTheVerification) {
  ctx.breakOnWarnings = true;
  int32_t kind = 0;
  // With breakOnWarnings the finding's own number becomes the return value. This stop leaves the
  // table in use, as the N1 below is still placed; the stop on a syntax rule is the one that
  // clears setTableReady.
  EXPECT_EQ(Verify("REF*DP*038", &kind), 6011u);
  ctx.Clear();
  EXPECT_EQ(Verify("N1*ST*ACME*92", &kind), MessageNumber(codes::kRulePaired));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(verifier.setTableReady, 0);  // the set's further segments go unchecked
  ctx.Clear();
  EXPECT_EQ(Verify("N3*1 MAIN ST", &kind), 0u);
  EXPECT_EQ(kind, kVerifyNoTable);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(Verification, AComposite) {
  // REF04 is the composite C040.
  CElementToken* item = nullptr;
  ASSERT_EQ(Verify("BEG*00*SA*PO123**20260101"), 0u);
  ASSERT_EQ(Verify("REF*DP*038**ZZ:ABC"), 0u);
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front().code;
  item = records.back()->FindItem("04");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetValue(), "{COMPOSITE}");
  EXPECT_EQ(item->GetElementId(), "C040");
  EXPECT_EQ(item->passed, 1);
  auto* components = dynamic_cast<SegmentControl*>(item->GetComponents());
  ASSERT_NE(components, nullptr);
  // Record() names no owner when it builds the components, so this link has to come from
  // SetComponents or from the verification.
  EXPECT_EQ(components->Owner(), records.back().get());
  EXPECT_EQ(components->FindItem("02")->GetValue(), "ABC");
  EXPECT_EQ(components->FindItem("01")->GetElementId(), "128");  // the component's definition

  // A plain value where the composite stands becomes its first component;
  // C04001 alone breaks no rule, C04002 is mandatory in a present composite.
  ASSERT_EQ(Verify("REF*DP*039**ZZ"), 0u);
  item = records.back()->FindItem("04");
  EXPECT_EQ(item->GetValue(), "{COMPOSITE}");
  ASSERT_NE(item->GetComponents(), nullptr);
  EXPECT_EQ(item->GetComponents()->FindItem("01")->GetValue(), "ZZ");
  EXPECT_EQ(Numbers(ctx), std::vector<uint32_t>{6016});
  // The finding names the component by its composite, in its segment.
  EXPECT_EQ(ctx.reports.back().texts[0], "C040-02");
  EXPECT_EQ(ctx.reports.back().texts[1], "segment REF");
  // Its acknowledgement names the segment's position, the component and the composite's position.
  ASSERT_EQ(ctx.acks.size(), 1u);
  // Field 1 is the step's position, as in the test of the missing BEG. Field 3 is the position of
  // the item at fault, here the component's 02 and not the composite's 04.
  EXPECT_EQ(ctx.acks[0].fields, (std::vector<std::string>{"REF", "50", "4", "02", "4", "127", ""}));
}

TEST(VerificationRules, MaximumUseAndMandatorySteps) {
  struct Case {
    int32_t count;
    const char* text;
    int32_t answer;
  };
  // The answers mean 2 for room left, 1 for the last permitted use and 0 for one too many: against
  // "3", counts 2, 3 and 4 give 2, 1 and 0. Both ">1" and an empty text set no limit.
  const Case cases[] = {{1, ">1", 2}, {5, ">1", 2}, {1, "1", 1}, {2, "1", 0},
                        {2, "3", 2},  {3, "3", 1},  {4, "3", 0}, {1, "", 2}};
  for (const Case& c : cases)
    EXPECT_EQ(CSegmentVerifier::CheckMaximumUse(c.count, c.text), c.answer) << c.count << " " << c.text;
  SegmentStep step;
  step.requirement = "M";
  EXPECT_EQ(CSegmentVerifier::IsMandatoryStep(step), 1);
  step.requirement = "O";
  EXPECT_EQ(CSegmentVerifier::IsMandatoryStep(step), 0);
  // The requirement is still "O" here: the user's requirement alone makes the step mandatory.
  step.userRequirement = "MUST USE";
  EXPECT_EQ(CSegmentVerifier::IsMandatoryStep(step), 1);
}

TEST(VerificationRules, SetControlNumbersAreUniquePerGroup) {
  TestContext ctx;
  CSegmentVerifier verifier(&ctx, nullptr);
  // The group key comes first, then the control number, then the set's key, which the
  // acknowledgement returns as its first field. No table is needed, hence the null passed to the
  // verifier.
  EXPECT_EQ(verifier.RecordSetControlNumber("PO\\\\A\\\\B\\\\1", "0001", "850\\\\0001"), 0u);
  EXPECT_EQ(verifier.RecordSetControlNumber("PO\\\\A\\\\B\\\\1", "0002", "850\\\\0002"), 0u);
  EXPECT_TRUE(ctx.reports.empty());
  EXPECT_EQ(verifier.RecordSetControlNumber("PO\\\\A\\\\B\\\\1", "0001", "850\\\\0001"), 0u);
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(ctx.reports[0].code, codes::kDuplicateSetControlNumber);
  EXPECT_EQ(ctx.reports[0].texts[0], "0001");
  ASSERT_EQ(ctx.acks.size(), 1u);
  EXPECT_EQ(ctx.acks[0].kind, "set");
  EXPECT_EQ(ctx.acks[0].code, 12423u);
  EXPECT_EQ(ctx.acks[0].fields[0], "850\\\\0001");
  // Another group may use the number again.
  ctx.Clear();
  EXPECT_EQ(verifier.RecordSetControlNumber("PO\\\\A\\\\B\\\\2", "0001", "850\\\\0001"), 0u);
  EXPECT_TRUE(ctx.reports.empty());
  // Duplicates count too: three sets in the first group, the repeated 0001 among them, and one in
  // the second.
  EXPECT_EQ(verifier.setCount, 4);
}

TEST(VerificationRules, AValueIsCheckedWithoutAReport) {
  TestContext ctx;
  EXPECT_EQ(CSegmentVerifier::VerifyValue(&ctx, "123", "N0"), 0u);
  // An invalid value shows only in the return value: a letter in a number here, month 13 in the
  // date below.
  EXPECT_NE(CSegmentVerifier::VerifyValue(&ctx, "12X", "N0"), 0u);
  EXPECT_NE(CSegmentVerifier::VerifyValue(&ctx, "20261301", "DT"), 0u);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(Verification, ADataSegmentFromAPlacedRecord) {
  ASSERT_EQ(Verify("BEG*00*SA*PO123**20260101"), 0u);
  ASSERT_EQ(Verify("N1*ST*ACME*92*1234"), 0u);
  // Set after the verification, so the 77 read back shows that CreateDataSegment takes the handle
  // from the record at the time of the call.
  records.back()->handle = 77;
  std::unique_ptr<CInternalDataSegment> segment;
  ASSERT_EQ(verifier.CreateDataSegment(*records.back(), &segment), 0u);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->GetSegmentId(), "N1");
  EXPECT_EQ(segment->GetSegmentBuffer(), "N1*ST*ACME*92*1234~");
  EXPECT_EQ(segment->GetHandle(), 77);
  EXPECT_EQ(segment->Step().position, 310);
  std::string value;
  ASSERT_EQ(segment->GetElementValue(ole::Variant(int32_t{2}), ole::Variant(), &value), 0u);
  EXPECT_EQ(value, "ACME");
  // A record outside a set takes no step.
  auto loose = Record(&ctx, "ZZZ*1", 1);
  // Record() sets the counter to 1; 0 marks the record as standing outside a set.
  loose->counter = 0;
  ASSERT_EQ(verifier.CreateDataSegment(*loose, &segment), 0u);
  EXPECT_EQ(segment->GetSegmentId(), "ZZZ");
  EXPECT_EQ(segment->HasNoStep(), 1);
}

}  // namespace

// The rules are judged for every instance of a segment: one whose present
// elements held before holds again, one that breaks a rule is reported each
// time, also after instances with the same elements held.
TEST_F(Verification, SyntaxRulesAreJudgedForEveryInstanceOfASegment) {
  ASSERT_EQ(Verify("BEG*00*SA*PO123**20260101"), 0u);
  ctx.Clear();
  struct Step {
    const char* text;
    size_t paired;       // paired warnings so far
    size_t conditional;  // conditional warnings so far
  };
  // The counts are running totals, as the reports aren't cleared between instances. Line item 3
  // has 06 without 07, the first paired break; item 6 has a unit in 03 but no quantity in 02, the
  // first conditional one. Item 10 breaks another pair, 08 without 09.
  const Step steps[] = {
      {"PO1*1*10*EA*9.5**VN*X1", 0, 0}, {"PO1*2*10*EA*9.5**VN*X2", 0, 0}, {"PO1*3*10*EA*9.5**VN", 1, 0},
      {"PO1*4*10*EA*9.5**VN*X4", 1, 0}, {"PO1*5*10*EA*9.5**VN", 2, 0},    {"PO1*6**EA*9.5**VN*X6", 2, 1},
      {"PO1*7**EA*9.5**VN*X7", 2, 2},   {"PO1*8*10*EA*9.5**VN*X8", 2, 2}, {"PO1*9*10*EA*9.5", 2, 2},
      {"PO1*10*10*EA*9.5****VN", 3, 2},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Verify(s.text), 0u) << s.text;
    EXPECT_EQ(Count(codes::kRulePaired), s.paired) << s.text;
    EXPECT_EQ(Count(codes::kRuleConditional), s.conditional) << s.text;
    // Each broken rule adds one summary finding, so the last instance ends at 3 + 2 = 5.
    EXPECT_EQ(Count(codes::kSyntaxRulesRejected), s.paired + s.conditional) << s.text;
  }
}

namespace {

// A test context whose guideline can be switched to another one.
class SwitchedGuideContext : public TestContext {
 public:
  GuidelineLookup* current = &guideline;
  GuidelineLookup* Guideline() override { return current; }
};

// Every item and component of a record as "position id type description requirement".
std::vector<std::string> DefinitionTexts(const SegmentControl& record) {
  std::vector<std::string> out;
  // Positions start at 1 and the first null item ends the loop. Components are listed by recursion
  // with the composite's position in front, as in "3-1 103 AN First Part M".
  for (int32_t p = 1; const CElementToken* item = record.ItemAt(p); ++p) {
    out.push_back(item->GetPosition() + " " + item->GetElementId() + " " + item->GetDataType() + " " +
                  item->description.str() + " " + item->requirement.str());
    if (const auto* components = dynamic_cast<const SegmentControl*>(item->GetComponents()))
      for (const std::string& c : DefinitionTexts(*components)) out.push_back(item->GetPosition() + "-" + c);
  }
  return out;
}

}  // namespace

TEST(VerificationTexts, AnItemShowsItsDefinitionWhileItsRecordLivesAndACopyHoldsItsOwn) {
  SwitchedGuideContext ctx;
  TestGuideline& first = ctx.guideline;
  first.AddElement("101", "ID", 1, 3, "Code");
  first.AddElement("103", "AN", 1, 5, "First Part");
  first.AddElement("104", "N0", 1, 5, "Second Part");
  first.composites["C001"] = {
      "C001",
      "Pair",
      {ElementReference{"103", "01", "M", "", "", "", 0, 0}, ElementReference{"104", "02", "O", "", "", "", 0, 0}},
      {}};
  // Element 101 takes its type and description from the guideline's element table. 102 has no
  // entry there, so its reference brings its own text, type and lengths.
  first.segments["XX"] = {"XX",
                          "Test Segment",
                          {ElementReference{"101", "01", "M", "", "", "", 0, 0},
                           ElementReference{"102", "02", "O", "", "Own Text", "AN", 1, 10},
                           ElementReference{"C001", "03", "O", "", "", "", 0, 0}},
                          {}};
  const std::vector<std::string> expected = {"1 101 ID Code M", "2 102 AN Own Text O", "3 C001  Pair ",
                                             "3-1 103 AN First Part M", "3-2 104 N0 Second Part O"};

  auto verifier = std::make_unique<CSegmentVerifier>(&ctx, nullptr);
  auto record = Record(&ctx, "XX*A*B*C:7", 1);
  ASSERT_EQ(verifier->VerifyControlSegment(*record, "XX"), 0u);
  EXPECT_TRUE(ctx.reports.empty());
  EXPECT_EQ(DefinitionTexts(*record), expected);
  std::unique_ptr<ElementRecord> copy = record->Clone();

  // Another guideline's segment: the verifier lets the first one's definitions go.
  TestGuideline second;
  second.AddElement("201", "AN", 1, 3, "Other");
  second.segments["XX"] = {"XX", "Other Segment", {ElementReference{"201", "01", "O", "", "", "", 0, 0}}, {}};
  // The record was verified before this change and must go on showing "Code", so its texts may not
  // be read from the guideline again.
  first.elements["101"].description = "Changed";
  ctx.current = &second;
  auto other = Record(&ctx, "XX*Z", 1);
  // Both guidelines call their segment XX, so a definition kept by segment id alone would give the
  // wrong texts here.
  ASSERT_EQ(verifier->VerifyControlSegment(*other, "XX"), 0u);
  EXPECT_EQ(DefinitionTexts(*other), std::vector<std::string>{"1 201 AN Other O"});
  EXPECT_EQ(DefinitionTexts(*record), expected);

  // Without the verifier and the records the copy shows the same.
  verifier.reset();
  other.reset();
  record->Reuse("XX", &ctx);
  record->AddNewItem("A");
  // Reuse drops the old definitions, and an item not yet verified has only its position: "1"
  // followed by the four separating spaces.
  EXPECT_EQ(DefinitionTexts(*record), std::vector<std::string>{"1    "});
  // The record goes before the copy is examined, so the copy can't lean on anything the record
  // owned.
  record.reset();
  EXPECT_EQ(DefinitionTexts(dynamic_cast<const SegmentControl&>(*copy)), expected);
}
