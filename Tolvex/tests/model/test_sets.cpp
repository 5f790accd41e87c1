// Transaction sets and groups: identified from their header records and
// checked against their trailers when read; started from the guideline with
// their defaults, filled and closed when written.
#include <gtest/gtest.h>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/tests/support/UnitTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;
using ole::Variant;

namespace {

// A record as the reader builds it: {element id, value} per position.
std::unique_ptr<SegmentControl> Record(const char* tag, std::vector<std::pair<const char*, const char*>> items,
                                       InterchangeContext* ctx) {
  // AddNewItem appends one token and returns it, so the id lands on the token just made, and the
  // order of the list is the order of the elements. An empty value still makes a token, which is
  // how a header with blank elements is built below.
  auto r = std::make_unique<SegmentControl>(tag, ctx);
  for (const auto& [id, value] : items) r->AddNewItem(value)->SetElementId(id);
  return r;
}

// The guideline in this fixture knows one X12 set, made of ST, BEG and SE, and the group pair GS
// and GE. gtest builds a new fixture for each test, so a test may replace a segment, the steps or
// an option without touching the others, as long as it does so before Initialize reads them.
class Sets : public ::testing::Test {
 protected:
  // A composite of optional AN 1..6 components with these ids.
  void Composite(const char* id, std::initializer_list<const char*> ids) {
    // Indexing makes the definition if the id is new. A second call with the same id would append
    // to the components already there, so a composite is set up once per test.
    CompositeDefinition& c = host.ctx.guideline.composites[id];
    c.id = id;
    for (const char* component : ids) {
      host.ctx.guideline.AddElement(component, "AN", 1, 6);
      ElementReference r;
      r.elementId = component;
      // The size is read before the push, so the first component gets "01" and the fifth "05". The
      // fixed zero keeps two digits only up to nine components.
      r.position = "0" + std::to_string(c.components.size() + 1);
      r.requirement = "O";
      r.minLength = 1;
      r.maxLength = 6;
      r.dataType = "AN";
      c.components.push_back(r);
    }
  }

  void SetUp() override {
    // These lengths decide the default control number: the minimum of 4 for element 329 turns 1
    // into "0001", and the maximum of 9 lets "10000" pass without a report.
    host.Segment("ST", {{"143", "ID", 3, 3}, {"329", "AN", 4, 9}});
    host.Segment("BEG", {{"353", "ID", 2, 2}, {"92", "ID", 2, 2}});
    host.Segment("SE", {{"96", "N0", 1, 10}, {"329", "AN", 4, 9}});
    host.Segment("GS", {{"479", "ID", 2, 2},
                        {"142", "AN", 2, 15},
                        {"124", "AN", 2, 15},
                        {"373", "DT", 8, 8},
                        {"337", "TM", 4, 4},
                        {"28", "N0", 1, 9},
                        {"455", "ID", 1, 2},
                        {"480", "AN", 1, 12}});
    host.Segment("GE", {{"97", "N0", 1, 6}, {"28", "N0", 1, 9}});
    // The order of the steps is the order of the written text, header first and trailer last.
    host.steps = {UnitTestHost::Step("ST", 1, 10), UnitTestHost::Step("BEG", 1, 20), UnitTestHost::Step("SE", 3, 30)};
    // The set id that the steps belong to. A set started under another id, such as "999", ends
    // with 6003.
    host.loadedSet = "850";
  }

  // A null stream becomes a marker text, so a set without a stream fails the comparison with a
  // readable message instead of a null dereference.
  std::string Contents(CTempStream* s) { return s ? s->Contents() : std::string("<no stream>"); }

  UnitTestHost host;
};

}  // namespace

// ---- reading ----

TEST_F(Sets, X12HeaderAndTrailer) {
  auto st = Record("ST", {{"143", "850 "}, {"329", "0001"}}, &host.ctx);
  CInternalTransactionSet set(&host);
  // The last argument is the standard: 1 for X12 here, 2 for EDIFACT in the UNH test.
  ASSERT_EQ(set.Initialize(nullptr, *st, 1), 0u);
  EXPECT_EQ(set.SetId(), "850");
  EXPECT_EQ(set.ControlNumber(), "0001");
  EXPECT_EQ(set.Key(), "850\\\\0001");
  // The four backslashes in the literal are two characters, so the key is 3 + 2 + 4 = 9 long.
  EXPECT_EQ(set.Key().size(), 9u);
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].severity, 5);
  EXPECT_EQ(host.notes[0].text, "[TRANSACTIONSETKEY:850\\\\0001]");

  // Initialize does not count the header itself. The caller counts every segment, so four calls
  // give the actual count of 4 that SE01 is compared with.
  for (int i = 0; i < 4; ++i) set.IncrementSegmentCount();
  auto se = Record("SE", {{"96", "4"}, {"329", "0001"}}, &host.ctx);
  EXPECT_EQ(set.VerifyTrailer(*se), 0u);
  EXPECT_TRUE(host.ctx.reports.empty());
  ASSERT_EQ(host.notes.size(), 2u);
  // The trailer note has severity 8 where the header note has 5, and it is sent even when both
  // counts agree.
  EXPECT_EQ(host.notes[1].severity, 8);
  EXPECT_EQ(host.notes[1].text, "[TRANSACTIONSETKEY:850\\\\0001][ACTUALCOUNT:4][RECORDEDCOUNT:4]");
  host.notes.clear();
  // The end note carries the key alone, without the counts.
  set.NotifyTransactionsetEnd();
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].text, "[TRANSACTIONSETKEY:850\\\\0001]");
}

// Each row puts one SE01 and SE02 against a set numbered 0001 with four counted segments. The
// expected lists hold report codes and acknowledgement numbers side by side, because one finding
// produces both.
TEST_F(Sets, X12TrailerMismatches) {
  struct Case {
    const char* count;
    const char* number;
    std::vector<uint32_t> reports;
    std::vector<uint32_t> acks;
    // The trailer's count as the set parsed it, not as it was written: "4x" is recorded as 4. It
    // appears in the closing note of every row, with or without a report.
    const char* recorded;
  };
  // In the first row both values differ, 0002 against 0001 and 3 against 4. The control number is
  // checked first, so its code leads in both lists; the comparisons below depend on that order.
  const Case cases[] = {
      {"3", "0002", {codes::kSetControlNumberMismatch, codes::kSetCountMismatch}, {12412, 12415}, "3"},
      {"4", "0002", {codes::kSetControlNumberMismatch}, {12412}, "4"},
      {"X", "0001", {codes::kSetCountMismatch}, {12415}, "0"},  // not a number: counts as 0
      {"4", "0001 ", {}, {}, "4"},                              // trailing blanks
      {"4x", "0001", {}, {}, "4"},                              // leading digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + "/" + c.number);
    // All rows share one host, so reports and notes of the row before must go, or the exact list
    // comparisons would see them too.
    host.ctx.Clear();
    host.notes.clear();
    auto st = Record("ST", {{"143", "850"}, {"329", "0001"}}, &host.ctx);
    CInternalTransactionSet set(&host);
    ASSERT_EQ(set.Initialize(nullptr, *st, 1), 0u);
    for (int i = 0; i < 4; ++i) set.IncrementSegmentCount();
    auto se = Record("SE", {{"96", c.count}, {"329", c.number}}, &host.ctx);
    EXPECT_EQ(set.VerifyTrailer(*se), 0u);  // warnings do not stop
    EXPECT_EQ(host.ctx.Codes(), c.reports);
    EXPECT_EQ(host.ctx.AckCodes(), c.acks);
    for (const Report& r : host.ctx.reports) EXPECT_EQ(r.severity, 2);
    // The number finding comes first and the count finding last, so front and back pick the right
    // report whether a row has one finding or two.
    if (!c.reports.empty() && c.reports[0] == codes::kSetControlNumberMismatch) {
      // The header's number is the first text and the trailer's the second.
      EXPECT_EQ(host.ctx.reports[0].texts[0], "0001");
      EXPECT_EQ(host.ctx.reports[0].texts[1], c.number);
    }
    if (!c.reports.empty() && c.reports.back() == codes::kSetCountMismatch) {
      // Here the order is the other way round: the trailer's recorded count comes first, then the
      // actual count of 4.
      EXPECT_EQ(host.ctx.reports.back().texts[0], c.recorded);
      EXPECT_EQ(host.ctx.reports.back().texts[1], "4");
    }
    // One note comes from Initialize and one from VerifyTrailer; a mismatch does not suppress the
    // second.
    ASSERT_EQ(host.notes.size(), 2u);
    EXPECT_EQ(host.notes[1].text,
              std::string("[TRANSACTIONSETKEY:850\\\\0001][ACTUALCOUNT:4][RECORDEDCOUNT:") + c.recorded + "]");
  }
  // The acknowledgement codes the trailer findings stand for.
  EXPECT_EQ(AckCode(AckKind::kTransactionSet, 12412).value_or(""), "3");
  EXPECT_EQ(AckCode(AckKind::kTransactionSet, 12415).value_or(""), "4");
}

TEST_F(Sets, HeaderWithoutIdOrControlNumber) {
  auto st = Record("ST", {{"143", ""}, {"329", ""}}, &host.ctx);
  CInternalTransactionSet set(&host);
  // Both findings are warnings, so Initialize goes on past the first, reports the second and still
  // returns 0. The key then holds just its two separator characters.
  EXPECT_EQ(set.Initialize(nullptr, *st, 1), 0u);
  EXPECT_EQ(set.Key(), "\\\\");
  EXPECT_EQ(host.ctx.Codes(), (std::vector<uint32_t>{codes::kSetWithoutId, codes::kSetWithoutControlNumber}));
  EXPECT_EQ(host.ctx.AckCodes(), (std::vector<uint32_t>{12419, 12420}));
  // Stopping on warnings: the reader deletes the set on this result.
  host.ctx.Clear();
  host.ctx.breakOnWarnings = true;
  // The second element is absent here rather than blank, and counts as a missing control number
  // all the same.
  auto st2 = Record("ST", {{"143", "850"}}, &host.ctx);
  CInternalTransactionSet set2(&host);
  // With breakOnWarnings set, the first warning ends Initialize and its message number becomes the
  // result.
  EXPECT_EQ(set2.Initialize(nullptr, *st2, 1), 12420u);
  EXPECT_EQ(host.ctx.reports[0].texts[0], "850");
}

TEST_F(Sets, EdifactMessageHeader) {
  auto unh = std::make_unique<SegmentControl>("UNH", &host.ctx);
  unh->AddNewItem("ME1")->SetElementId("0062");
  // The composite's own value stays empty. Its content is a nested record that the token takes
  // over by move, so components must not be used after SetComponents.
  CElementToken* s009 = unh->AddNewItem("");
  s009->SetElementId("S009");
  auto components = std::make_unique<SegmentControl>("S009", &host.ctx);
  components->AddNewItem("ORDERS")->SetElementId("0065");
  components->AddNewItem("D")->SetElementId("0052");
  components->AddNewItem("96A")->SetElementId("0054");
  components->AddNewItem("UN")->SetElementId("0051");
  s009->SetComponents(std::move(components));
  CInternalTransactionSet set(&host);
  ASSERT_EQ(set.Initialize(nullptr, *unh, 2), 0u);
  // The key is built as for X12, from the message type in component 0065 and the reference number
  // in element 0062.
  EXPECT_EQ(set.Key(), "ORDERS\\\\ME1");
  // Components 0052 and 0054 are joined without a separator: "D" and "96A" give "D96A".
  EXPECT_EQ(set.Version(), "D96A");
  EXPECT_EQ(set.Agency(), "UN");
  EXPECT_EQ(host.notes.at(0).severity, 5);
  // The host records what it was asked for as agency, version and a third part, which is empty for
  // this header.
  EXPECT_EQ(set.SelectGuideForVersion("UN"), 0u);
  EXPECT_EQ(host.selections, std::vector<std::string>{"UN|D96A|"});

  // S009 without its components.
  host.ctx.Clear();
  auto bare = Record("UNH", {{"0062", "ME2"}, {"S009", "ORDERS"}}, &host.ctx);
  CInternalTransactionSet other(&host);
  // Unlike a missing id, this stops the set even without breakOnWarnings. Initialize returns the
  // message number, while the report keeps the full code.
  EXPECT_EQ(other.Initialize(nullptr, *bare, 2), codes::MessageNumber(codes::kMessageTypeWithoutComponents));
  EXPECT_EQ(host.ctx.reports.at(0).code, codes::kMessageTypeWithoutComponents);
  EXPECT_EQ(host.ctx.reports.at(0).texts[0], "S009");
}

// ---- writing ----

TEST_F(Sets, HeaderDefaultsPadButNeverCut) {
  // The set number goes in and the default control number comes out: one more than the set number,
  // filled with zeros to the element's minimum length of 4. So 41 gives 42 and then "0042", while
  // 9999 gives "10000", which already has five digits and stays as it is.
  struct Case {
    int32_t setNumber;
    const char* number;
  };
  for (const Case& c : {Case{0, "0001"}, Case{41, "0042"}, Case{9998, "9999"}, Case{9999, "10000"}}) {
    SCOPED_TRACE(c.setNumber);
    CInternalTransactionSet set(&host);
    // The number has to be set before Initialize, which derives the control number from it.
    set.SetSetNumber(c.setNumber);
    ASSERT_EQ(set.Initialize(nullptr, nullptr, "850 ", 1, 0, 0, 0), 0u);
    EXPECT_EQ(set.ControlNumber(), c.number);
    std::string st02;
    // The set's own control number and the value stored in the header segment must agree, since
    // the first goes into keys and the second into the text.
    set.HeaderSegment()->GetElementValue(Variant("329"), Variant(""), &st02);
    EXPECT_EQ(st02, c.number);
  }
  // Longer than the element allows: reported, kept whole.
  host.Segment("ST", {{"143", "ID", 3, 3}, {"329", "AN", 4, 4}});
  CInternalTransactionSet set(&host);
  set.SetSetNumber(9999);
  // The too-long number is a warning, so with this off Initialize still returns 0 and the set
  // remains usable.
  host.ctx.breakOnWarnings = false;
  EXPECT_EQ(set.Initialize(nullptr, nullptr, "850", 1, 0, 0, 0), 0u);
  EXPECT_EQ(set.ControlNumber(), "10000");
  EXPECT_EQ(host.ctx.Codes(), std::vector<uint32_t>{codes::kControlNumberTooLong});
}

TEST_F(Sets, WrittenSetCountsItsSegments) {
  for (int32_t xml : {0, 1}) {
    SCOPED_TRACE(xml);
    CInternalTransactionSet set(&host);
    ASSERT_EQ(set.Initialize(nullptr, nullptr, "850", 1, 0, 0, 0), 0u);
    set.SetXmlOutput(xml);
    // Asking for the segment creates it in the set; a step that nobody asks for produces no text.
    CInternalDataSegments* beg = set.GetSegmentIDInTable("BEG");
    ASSERT_NE(beg, nullptr);
    ASSERT_EQ(beg->GetCurrentSegment()->SetElementValue(Variant("353"), Variant("00"), Variant(""), -1), 0u);
    // The count already includes header, BEG and trailer before anything is closed, and SE01
    // receives this same 3.
    EXPECT_EQ(set.GetSegmentCount(), 3);
    ASSERT_EQ(set.CloseWrite(), 0u);
    // The second call succeeds without writing again; the exact text below would show a repeated
    // trailer.
    EXPECT_EQ(set.CloseWrite(), 0u);  // once
    const std::string text = Contents(set.Stream());
    if (!xml) {
      EXPECT_EQ(text, "ST*850*0001~BEG*00~SE*3*0001~");
    } else {
      // rfind with start position 0 can match only at the very beginning, so this tests the prefix
      // and not just that the tag occurs.
      EXPECT_EQ(text.rfind("<Transaction-Set-Control>", 0), 0u) << text;
      EXPECT_NE(text.find("</Transaction-Set-Control>"), std::string::npos);
      EXPECT_NE(text.find("BEG"), std::string::npos);
    }
  }
  EXPECT_TRUE(host.ctx.reports.empty());
}

TEST_F(Sets, EmptySegmentsLeaveTheCount) {
  CInternalTransactionSet set(&host);
  ASSERT_EQ(set.Initialize(nullptr, nullptr, "850", 1, 0, 0, 0), 0u);
  ASSERT_NE(set.GetSegmentIDInTable("BEG"), nullptr);  // made, but nothing assigned
  ASSERT_EQ(set.CloseWrite(), 0u);
  // BEG was counted when it was made and is taken off when it turns out empty: 3 - 1 = 2, the
  // value in SE01.
  EXPECT_EQ(set.GetOmittedCount(), 1);
  EXPECT_EQ(Contents(set.Stream()), "ST*850*0001~SE*2*0001~");
}

TEST_F(Sets, OptionSixAndAMissingSet) {
  // With this option on, Initialize fills in no defaults: ST02 stays empty, and the control number
  // with it.
  host.ctx.options[6] = 1;
  {
    CInternalTransactionSet set(&host);
    ASSERT_EQ(set.Initialize(nullptr, nullptr, "850", 1, 0, 0, 0), 0u);
    std::string st02;
    set.HeaderSegment()->GetElementValue(Variant("329"), Variant(""), &st02);
    EXPECT_EQ(st02, "");
    EXPECT_EQ(set.ControlNumber(), "");
  }
  host.ctx.options[6] = 0;
  CInternalTransactionSet set(&host);
  // The set id is looked up during Initialize. On failure no header segment exists, so
  // HeaderSegment must be checked for null before use.
  EXPECT_EQ(set.Initialize(nullptr, nullptr, "999", 1, 0, 0, 0), 6003u);
  EXPECT_EQ(set.HeaderSegment(), nullptr);
  EXPECT_EQ(host.ctx.Codes(), std::vector<uint32_t>{codes::kSetNotInGuideline});
}

TEST_F(Sets, EdifactDefaultsAndMessageControl) {
  host.Segment("UNT", {{"0074", "N", 1, 10}, {"0062", "AN", 1, 14}});
  host.Segment("UNH", {{"0062", "AN", 1, 14}, {"S009", "AN", 0, 0}});
  // The header's S009 refers to this composite by id. The components are listed in the order they
  // take in the message, with 0065 first.
  Composite("S009", {"0065", "0052", "0054", "0051", "0057"});
  host.steps = {UnitTestHost::Step("UNH", 0, 10), UnitTestHost::Step("UNT", 0, 20)};
  host.loadedSet = "ORDERS";
  host.guideVersion = "D";
  host.guideRelease = "96A";
  host.ctx.standard = 2;
  host.ctx.element = "+";
  host.ctx.segment = "'";
  CInternalTransactionSet set(&host);
  ASSERT_EQ(set.Initialize(nullptr, nullptr, "ORDERS", 2, 0, 0, 0), 0u);
  std::string v;
  set.HeaderSegment()->GetElementValue(Variant("S009"), Variant("0052"), &v);
  // In a set header the version is filled with blanks to three characters. A group header keeps
  // "D" as it is, as the group version test below expects.
  EXPECT_EQ(v, "D  ");
  set.HeaderSegment()->GetElementValue(Variant("S009"), Variant("0054"), &v);
  EXPECT_EQ(v, "96A");
  set.HeaderSegment()->GetElementValue(Variant("S009"), Variant("0051"), &v);
  EXPECT_EQ(v, "UN");
  // Element 0062 has a minimum length of 1 here, so the default 0 + 1 gets no leading zeros.
  EXPECT_EQ(set.ControlNumber(), "1");
  set.SetXmlOutput(1);
  ASSERT_EQ(set.CloseWrite(), 0u);
  const std::string text = Contents(set.Stream());
  EXPECT_EQ(text.rfind("<Message-Control>", 0), 0u) << text;
  EXPECT_NE(text.find("</Message-Control>"), std::string::npos);
}

TEST_F(Sets, ListsKeepOneSetPerNumber) {
  CInternalTransactionSets list(&host);
  list.Initialize(1);
  auto first = std::make_unique<CInternalTransactionSet>(&host);
  ASSERT_EQ(first->Initialize(&list, nullptr, "850", 1, 0, 0, 0), 0u);
  // Add takes ownership, so first is empty from here on and the list decides when the set is
  // closed.
  list.Add(std::move(first));
  auto second = std::make_unique<CInternalTransactionSet>(&host);
  ASSERT_EQ(second->Initialize(&list, nullptr, "850", 1, 0, 0, 0), 0u);
  list.Add(std::move(second));  // same number 0: the first is closed and written
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(Contents(list.Stream()), "ST*850*0001~SE*2*0001~");
  ASSERT_EQ(list.CloseWrite(0), 0u);
  // The texts follow each other in the order of closing. Both carry 0001 because neither set was
  // given a set number.
  EXPECT_EQ(Contents(list.Stream()), "ST*850*0001~SE*2*0001~ST*850*0001~SE*2*0001~");
  auto late = std::make_unique<CInternalTransactionSet>(&host);
  late->Initialize(&list, nullptr, "850", 1, 0, 0, 0);
  // After CloseWrite the list accepts no more sets: Add reports it and the count stays at 1.
  list.Add(std::move(late));
  EXPECT_EQ(host.ctx.Codes(), std::vector<uint32_t>{codes::kSetListWritten});
  EXPECT_EQ(list.Count(), 1);
}

// An EDIFACT group's message version (an..3) is written as given, not
// blank-padded to three characters (a reader refuses "D  " as a code).
TEST_F(Sets, EdifactGroupVersionIsNotPadded) {
  host.Segment("UNG", {{"0038", "AN", 1, 6}, {"S004", "AN", 0, 0}, {"0048", "AN", 1, 14}, {"0051", "AN", 1, 3},
                       {"S008", "AN", 0, 0}});
  host.Segment("UNE", {{"0060", "N", 1, 6}, {"0048", "AN", 1, 14}});
  Composite("S004", {"0017", "0019"});
  Composite("S008", {"0052", "0054"});
  host.guideVersion = "D";
  host.guideRelease = "96A";
  host.ctx.standard = 2;
  CInternalGroups groups(&host);
  CInternalGroup group(&host);
  // The second argument is the group's index and the third the standard, so this is the first
  // group of an EDIFACT interchange.
  ASSERT_EQ(group.Initialize(&groups, 0, 2, 0, 0, 0), 0u);
  std::string v;
  group.Header()->GetElementValue(Variant("S008"), Variant("0052"), &v);
  EXPECT_EQ(v, "D");
  group.Header()->GetElementValue(Variant("S008"), Variant("0054"), &v);
  EXPECT_EQ(v, "96A");
}

TEST_F(Sets, GroupHeaderDefaultsAndText) {
  for (int32_t xml : {0, 1}) {
    SCOPED_TRACE(xml);
    CInternalGroups groups(&host);
    auto group = std::make_unique<CInternalGroup>(&host);
    ASSERT_EQ(group->Initialize(&groups, 9, 1, 0, 0, 0), 0u);  // the tenth group
    // The pointer is taken before the group moves into groups, which owns it afterwards; g is
    // valid as long as groups lives.
    CInternalGroup* g = group.get();
    // As with sets, the default number is the index plus one. Element 28 has a minimum length of
    // 1, so 10 is not padded.
    EXPECT_EQ(g->ControlNumber(), "10");
    std::string v;
    g->Header()->GetElementValue(Variant("373"), Variant(""), &v);
    // Date and time change from run to run, so only their lengths and the century digits are
    // checked.
    EXPECT_EQ(v.size(), 8u);
    EXPECT_EQ(v.substr(0, 2), "20");
    g->Header()->GetElementValue(Variant("337"), Variant(""), &v);
    EXPECT_EQ(v.size(), 4u);
    g->Header()->GetElementValue(Variant("455"), Variant(""), &v);
    EXPECT_EQ(v, "X");
    g->Header()->GetElementValue(Variant("480"), Variant(""), &v);
    EXPECT_EQ(v, "004010");
    g->Header()->GetElementValue(Variant("28"), Variant(""), &v);
    EXPECT_EQ(v, "10");
    ASSERT_EQ(g->AssignControlHeader_X12(Variant("479"), Variant("PO"), Variant("")), 0u);
    g->SetXmlOutput(xml);
    groups.Add(std::move(group));
    CInternalTransactionSet* set = nullptr;
    ASSERT_EQ(g->CreateTransactionSet("850", 0, &set), 0u);
    ASSERT_NE(set, nullptr);
    // The new set takes its version from the group's element 480 and not from a header of its own.
    EXPECT_EQ(set->Version(), "004010");
    ASSERT_EQ(g->CreateTransactionSet("850", 0, &set), 0u);
    // The group numbers its sets itself: the second one gets 0002 without a call to SetSetNumber.
    EXPECT_EQ(set->ControlNumber(), "0002");
    // Closing the list closes the group, which closes its sets first, so the sets' text lies
    // between GS and GE.
    ASSERT_EQ(groups.CloseWrite(xml), 0u);
    const std::string text = Contents(groups.Stream());
    if (!xml) {
      EXPECT_EQ(text.rfind("GS*PO*", 0), 0u) << text;
      // GE carries the number of sets, 2, and then the group's control number, 10. Each set holds
      // just its header and trailer, hence SE*2.
      EXPECT_NE(text.find("~ST*850*0001~SE*2*0001~ST*850*0002~SE*2*0002~GE*2*10~"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.rfind("<Functional-Group-Control>", 0), 0u) << text;
      // The search starts one character in, so it skips the opening tag at position 0 and would
      // find a second one.
      EXPECT_EQ(text.find("<Functional-Group-Control>", 1), std::string::npos);
      EXPECT_NE(text.find("<Transaction-Set-Control>"), std::string::npos);
      // The closing tag is 27 characters long, so this holds only if nothing, not even a line
      // break, follows it.
      EXPECT_EQ(text.size() - text.rfind("</Functional-Group-Control>"), 27u);
    }
    // Closed: no more sets.
    EXPECT_EQ(g->CreateTransactionSet("850", 0, &set), codes::kGroupClosed);
  }
}

TEST_F(Sets, SecuredFormsNeedTheSecurityEngine) {
  CInternalGroups groups(&host);
  CInternalGroup group(&host);
  // A last argument other than 0 asks for a secured form, and both classes refuse it with the same
  // code. Each refusal is reported once, so two codes are expected.
  EXPECT_EQ(group.Initialize(&groups, 0, 1, 0, 0, 1), codes::kSecurityUnavailable);
  CInternalTransactionSet set(&host);
  EXPECT_EQ(set.Initialize(nullptr, nullptr, "850", 1, 0, 0, 2), codes::kSecurityUnavailable);
  EXPECT_EQ(host.ctx.Codes(), (std::vector<uint32_t>{codes::kSecurityUnavailable, codes::kSecurityUnavailable}));
}

TEST_F(Sets, GroupWithOptionSixHoldsOnlyWhatWasAssigned) {
  host.ctx.options[6] = 1;
  CInternalGroups groups(&host);
  auto group = std::make_unique<CInternalGroup>(&host);
  ASSERT_EQ(group->Initialize(&groups, 2, 1, 0, 0, 0), 0u);
  std::string v;
  group->Header()->GetElementValue(Variant("28"), Variant(""), &v);
  EXPECT_EQ(v, "");
  group->Header()->GetElementValue(Variant("373"), Variant(""), &v);
  EXPECT_EQ(v, "");
  // Assigning element 28 also updates the group's control number, which had no default to start
  // from.
  ASSERT_EQ(group->AssignControlHeader_X12(Variant("28"), Variant("77"), Variant("")), 0u);
  EXPECT_EQ(group->ControlNumber(), "77");
  groups.Add(std::move(group));
  ASSERT_EQ(groups.CloseWrite(0), 0u);
  // The trailer holds no defaults either.
  const std::string text = Contents(groups.Stream());
  // 77 is the sixth element of GS, so six separators stand before it with the five empty elements
  // between them. The two empty elements after it are dropped together with their separators.
  EXPECT_EQ(text.rfind("GS******77~GE", 0), 0u) << text;
  EXPECT_EQ(text.find("GE*0"), std::string::npos) << text;
}

TEST_F(Sets, AFailedSetIsNeitherCheckedNorWritten) {
  CInternalTransactionSets list(&host);
  auto made = std::make_unique<CInternalTransactionSet>(&host);
  ASSERT_EQ(made->Initialize(&list, nullptr, "850", 1, 0, 0, 0), 0u);
  CInternalTransactionSet* set = made.get();
  list.Add(std::move(made));
  // Makes the host's segment writer fail with this code, so PrepareText returns it and marks the
  // set as failed.
  host.writerFails = 6002;
  EXPECT_EQ(set->PrepareText(), 6002u);
  EXPECT_EQ(set->Failed(), 1);
  host.notes.clear();
  // Count and number both differ from the set's, so a working set would give two reports here; a
  // failed set gives neither reports nor notes.
  auto se = Record("SE", {{"96", "9"}, {"329", "0002"}}, &host.ctx);
  EXPECT_EQ(set->VerifyTrailer(*se), 0u);
  set->NotifyTransactionsetEnd();
  EXPECT_TRUE(host.notes.empty());
  EXPECT_TRUE(host.ctx.reports.empty());
  // Closing a failed set returns 0, so the list can go on with its other sets. The failed one
  // leaves no partial text in the stream.
  EXPECT_EQ(set->CloseWrite(), 0u);
  ASSERT_EQ(list.CloseWrite(0), 0u);
  EXPECT_EQ(Contents(list.Stream()), "");
}

TEST_F(Sets, ASetWritesTheSameTextIntoItsListWhetherClosedBeforeOrNot) {
  // Not closed before, the set writes into the list's stream at once;
  // closed before, its own stream is appended.
  for (int32_t xml : {0, 1}) {
    SCOPED_TRACE(xml);
    std::string texts[2];
    for (int closedFirst : {0, 1}) {
      CInternalTransactionSets list(&host);
      list.Initialize(1);
      auto made = std::make_unique<CInternalTransactionSet>(&host);
      ASSERT_EQ(made->Initialize(&list, nullptr, "850", 1, 0, 0, 0), 0u);
      made->SetXmlOutput(xml);
      CInternalTransactionSet* set = made.get();
      list.Add(std::move(made));
      if (closedFirst) {
        ASSERT_EQ(set->CloseWrite(), 0u);
      }
      // Close writes the set's text into the list's stream on both paths; closedFirst decides only
      // whether the set has already built that text in a stream of its own.
      ASSERT_EQ(list.Close(set), 0u);
      texts[closedFirst] = Contents(list.Stream());
    }
    EXPECT_EQ(texts[0], texts[1]);
    // Equality alone would also hold for two empty texts, so the trailer is looked for as well.
    EXPECT_NE(texts[0].find(xml ? "ID=\"SE\"" : "SE*2*0001~"), std::string::npos) << texts[0];
  }
}
