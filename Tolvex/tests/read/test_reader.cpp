// Reading real interchanges: the reader over the real core, the import step
// with the corpus's guidelines through the engine's guideline manager and the
// SEF engine, and both read state machines with their envelope checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/read/InterchangeReader.h"
#include "Tolvex/read/VerifyingReader.h"
#include "Tolvex/tests/read/ReadingFixture.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

class Reading : public ReadingFixture<CInterchangeReader> {
 protected:
  // Reads the invoice with bin before its BIG: the captured file goes with the read.
  void ReadBinarySegment(const std::string& bin);
  // Reads the EDIFACT invoice with bgm for its BGM segment up to that
  // segment; null when it is not reached.
  const SegmentControl* ReadInvoiceToBgm(const std::string& bgm);
};
class VerifiedReading : public ReadingFixture<CVerifyingReader> {};

int32_t KindOf(const std::vector<Handed>& h, const std::string& tag) {
  for (const Handed& x : h)
    if (x.tag == tag) return x.kind;
  return -1;
}
size_t CountOf(const std::vector<Handed>& h, const std::string& tag) {
  size_t n = 0;
  for (const Handed& x : h) n += x.tag == tag;
  return n;
}

}  // namespace

TEST_F(Reading, ImportAnalysesTheStandardX12Header) {
  ASSERT_EQ(session->Include(Sef("eidx/ain4010x.sef")), 0u);
  ASSERT_EQ(session->reader.Start(7, Corpus("edi/x12/simple810.edi"), 0), 0u);
  ASSERT_EQ(session->reader.LoadSEF(), 0u);
  EXPECT_EQ(session->controls.Standard(), 1) << ReportList();
  EXPECT_TRUE(session->reader.ControlHeaderAnalysed()) << ReportList();
  EXPECT_EQ(session->reader.HeaderLength(), 102);
  EXPECT_EQ(session->reader.HeaderElementPosition(), 17);
  EXPECT_EQ(session->reader.LastHeaderElementLength(), 1);
  // The first segment is read and handed out.
  ASSERT_NE(session->reader.CurrentSegment(), nullptr);
  EXPECT_EQ(session->reader.CurrentSegment()->GetSegmentId(), "ISA");
  EXPECT_EQ(session->reader.LastSegmentKind(), kKindInterchangeHeader);
  EXPECT_EQ(session->reader.InterchangeKey(), "SENDERISA      \\\\RECEIVERISA    \\\\000000020");
  EXPECT_EQ(session->reader.InterchangeVersion(), "004010");
  EXPECT_TRUE(HasNotice("[INTERCHANGEKEY:SENDERISA      \\\\RECEIVERISA    \\\\000000020]"));
  // A second import only loads guidelines.
  EXPECT_EQ(session->reader.LoadSEF(), 0u);
  EXPECT_EQ(session->reader.CurrentSegment()->GetSegmentId(), "ISA");
}

TEST_F(Reading, X12CorpusFilesHandOutEverySegmentWithItsKind) {
  struct Case {
    const char* file;
    std::vector<std::string> sefs;
    size_t sets;
    std::vector<uint32_t> allowed;  // reports the file's content gives
  };
  const Case cases[] = {
      {"edi/x12/simple810.edi", {"eidx/ain4010x.sef"}, 2, {}},
      // Version 00501 read with the 4010 guideline: the version warning only.
      {"edi/x12/simple997.edi", {"eidx/afa4010x.sef"}, 1, {12389}},
      {"edi/x12/simple997-multiple-interchanges.edi", {"eidx/afa4010x.sef"}, 3, {12389, 12389, 12389}},
      {"edi/x12/invoice810_po850_dual.edi", {"eidx/ain4010x.sef", "eidx/apo4010x.sef"}, 3, {}},
      // HIPAA guidelines, version "005 010 X221A1": ISA12 00501 matches.
      {"edi/x12/pyx12_835_mult_loops.txt", {"pyx12/835.5010.X221.A1.sef"}, 1, {}},
      // GS08 names 005010X231, the guideline is X231A1: no guideline of that release, the
      // one of 005010 is used, reported at each of the two groups and four sets.
      {"edi/x12/pyx12_834_lui_id_5010.999.txt",
       {"pyx12/999.5010X231.A1.sef"},
       4,
       {12563, 12563, 12563, 12563, 12563, 12563}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    std::vector<Handed> h = ReadAll(Corpus(c.file), c.sefs);
    // Every segment of the file (terminator "~") is handed out once.
    std::string text = ReadFile(Corpus(c.file));
    size_t expected = 0;
    for (char ch : text) expected += ch == '~';
    EXPECT_EQ(h.size(), expected) << Tags(h);
    EXPECT_EQ(CountOf(h, "ST"), c.sets);
    EXPECT_EQ(CountOf(h, "SE"), c.sets);
    EXPECT_EQ(KindOf(h, "ISA"), kKindInterchangeHeader);
    EXPECT_EQ(KindOf(h, "GS"), kKindGroupHeader);
    EXPECT_EQ(KindOf(h, "ST"), kKindSetHeader);
    EXPECT_EQ(KindOf(h, "SE"), kKindSetTrailer);
    EXPECT_EQ(KindOf(h, "GE"), kKindGroupTrailer);
    EXPECT_EQ(KindOf(h, "IEA"), kKindInterchangeTrailer);
    EXPECT_EQ(h.back().tag, "IEA");
    EXPECT_EQ(session->reader.ReaderState(), 105) << ReportList();
    EXPECT_EQ(Reported(), c.allowed) << ReportList();
    EXPECT_TRUE(HasNotice("][ACTUALCOUNT:")) << "the trailer's count notice";
    EXPECT_EQ(session->controls.TrackedCount(), 0u);
  }
}

namespace {

// The 810 of the corpus with one change made to its text.
std::string Invoice() { return ReadFile(Corpus("edi/x12/simple810.edi")); }
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST_F(Reading, TheLastSegmentWithoutItsLineBreakIsReadAndChecked) {
  // The corpus file ends "IEA*1*000000020~" without the line break that
  // follows every other terminator.
  ASSERT_EQ(Invoice().back(), '~');
  std::vector<Handed> h = ReadAll(Corpus("edi/x12/simple810.edi"), {"eidx/ain4010x.sef"});
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.back().tag, "IEA");
  EXPECT_TRUE(HasNotice("[ACTUALCOUNT:1][RECORDEDCOUNT:1]"));
}

TEST_F(Reading, AnInterchangeWithoutTrailerIsWarnedAndReadingGoesOn) {
  std::string one = Invoice();
  std::string text = Replaced(one, "IEA*1*000000020~", "") + one;
  std::vector<Handed> h = ReadAll(Temp(text), {"eidx/ain4010x.sef"});
  EXPECT_EQ(CountOf(h, "ISA"), 2u) << Tags(h);
  EXPECT_EQ(CountOf(h, "IEA"), 1u);
  EXPECT_EQ(CountOf(h, "ST"), 4u);
  EXPECT_TRUE(HasReport(codes::kReadHeaderWithoutTrailer)) << ReportList();
  EXPECT_EQ(session->reader.ReaderState(), 105);
}

TEST_F(Reading, TrailerFindingsAreWarnedWithTheirAcknowledgementNotes) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t code;
    std::string notice;  // a text of a notice or acknowledgement event
  };
  std::string one = Invoice();
  const size_t gs = one.find("GS*"), ge = one.find("GE*2*1~\n") + 8;
  std::string group = one.substr(gs, ge - gs);
  std::string threeGroups = one.substr(0, ge) + group + group + one.substr(ge);
  std::string isa16 = one;
  isa16[104] = '*';  // the component separator made the element separator
  const Case cases[] = {
      {"control number off by one", Replaced(one, "IEA*1*000000020", "IEA*1*000000021"),
       codes::kReadControlNumberDiffers, "[CODE:001]"},
      {"two groups counted, three held", Replaced(threeGroups, "IEA*1*", "IEA*2*"), codes::kReadGroupCountDiffers,
       "[ACTUALCOUNT:3][RECORDEDCOUNT:2]"},
      {"component separator equals the element separator", isa16, codes::kReadCompositeIsElement, "[CODE:027]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<Handed> h = ReadAll(Temp(c.text), {"eidx/ain4010x.sef"});
    EXPECT_TRUE(HasReport(c.code)) << ReportList();
    EXPECT_TRUE(HasNotice(c.notice)) << c.notice;
    EXPECT_FALSE(h.empty());
    if (!h.empty()) {
      EXPECT_EQ(h.back().tag, "IEA") << Tags(h);
    }
  }
}

TEST_F(Reading, AComponentSeparatorEqualToTheElementSeparatorIsNotGivenToTheCore) {
  std::string text = Invoice();
  text[104] = '*';
  std::vector<Handed> h = ReadAll(Temp(text), {"eidx/ain4010x.sef"});
  EXPECT_NE(session->reader.Reader().GetCompositeTerminator(), "*");
  // ISA16 is read from the header's fixed layout: sixteen elements, the last
  // one the separator, and the rest of the file reads as before.
  EXPECT_EQ(Reported(), std::vector<uint32_t>{MessageNumber(codes::kReadCompositeIsElement)}) << ReportList();
  EXPECT_EQ(h.size(), 58u) << Tags(h);
}

TEST_F(Reading, ASetTrailerWhereTheGuidelineExpectsAnotherSegmentIsReported) {
  // Placement of the body in the step table is switched on, but no
  // verification walks it: SE arrives while the step is still ST.
  session->reader.SetSegmentsPlaced(true);
  std::vector<Handed> h = ReadAll(Corpus("edi/x12/simple810.edi"), {"eidx/ain4010x.sef"});
  EXPECT_TRUE(HasReport(codes::kReadTrailerMisplaced)) << ReportList();
  EXPECT_EQ(session->reader.ReaderState(), kStateStopped);
  // Stopped: the rest is handed out unchecked, the last accepted kind stays.
  EXPECT_EQ(session->reader.LastSegmentKind(), kKindBasic);
}

namespace {
std::string Fixture(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}
}  // namespace

TEST_F(Reading, EdifactFilesWithAndWithoutGroupsAndServiceStringAdvice) {
  struct Case {
    const char* file;
    const char* sef;
    size_t segments;
    bool groups;
    std::vector<uint32_t> allowed;  // reports the file's content gives
  };
  const Case cases[] = {
      {"edi/edifact/invoic_d97b.edi", "invoic_d97b.sef", 26, false, {}},
      {"edi/edifact/invoic_d97b_una.edi", "invoic_d97b.sef", 26, false, {}},
      // Its UNT counts 21 segments; the message has 18.
      {"edi/edifact/orders-with-group.edi", "orders_d96b.sef", 0, true, {12415}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    for (const std::string& s : {Fixture(c.sef)}) ASSERT_EQ(session->Include(s), 0u);
    std::vector<Handed> h = ReadAll(Corpus(c.file), {});
    EXPECT_EQ(session->controls.Standard(), 2);
    if (c.segments) {
      EXPECT_EQ(h.size(), c.segments) << Tags(h);
    }
    EXPECT_EQ(KindOf(h, "UNB"), kKindInterchangeHeader) << Tags(h);
    EXPECT_EQ(KindOf(h, "UNH"), kKindSetHeader);
    EXPECT_EQ(KindOf(h, "UNT"), kKindSetTrailer);
    EXPECT_EQ(KindOf(h, "UNZ"), kKindInterchangeTrailer);
    EXPECT_EQ(KindOf(h, "UNG"), c.groups ? kKindGroupHeader : -1);
    EXPECT_EQ(KindOf(h, "UNE"), c.groups ? kKindGroupTrailer : -1);
    EXPECT_EQ(CountOf(h, "UNA"), 0u);
    EXPECT_EQ(session->reader.ReaderState(), 105) << ReportList();
    EXPECT_EQ(Reported(), c.allowed) << ReportList();
    EXPECT_TRUE(HasNotice("[ACTUALCOUNT:1][RECORDEDCOUNT:1]"));
  }
}

TEST_F(Reading, ASecondInterchangeWithoutGroupsCountsItsOwnMessages) {
  std::string one = ReadFile(Corpus("edi/edifact/invoic_d97b.edi"));
  ASSERT_EQ(session->Include(Fixture("invoic_d97b.sef")), 0u);
  std::vector<Handed> h = ReadAll(Temp(one + one), {});
  EXPECT_EQ(CountOf(h, "UNB"), 2u) << Tags(h);
  EXPECT_EQ(CountOf(h, "UNZ"), 2u);
  EXPECT_FALSE(HasReport(codes::kGroupCountMismatch)) << ReportList();
  // The duplicate message reference is one per interchange.
  EXPECT_FALSE(HasReport(codes::kDuplicateSetControlNumber)) << ReportList();
}

TEST_F(Reading, SkippedUnitsResumeAtTheFirstSegmentAfterThem) {
  // simple810: ISA GS ST(1) ... SE ST(2) ... SE GE IEA.
  struct Case {
    const char* name;
    const char* at;  // the segment at which the client skips
    void (CControls::*skip)(int32_t);
    const char* next;  // the next segment handed out
  };
  const Case cases[] = {
      {"transaction set from its header", "ST", &CControls::SetSkipTransactionSet, "ST"},
      {"transaction set from inside its body", "N1", &CControls::SetSkipTransactionSet, "ST"},
      {"group", "ST", &CControls::SetSkipGroup, "IEA"},
      {"interchange", "GS", &CControls::SetSkipInterchange, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(session->Include(Sef("eidx/ain4010x.sef")), 0u);
    ASSERT_EQ(session->reader.Start(7, Corpus("edi/x12/simple810.edi"), 0), 0u);
    ASSERT_EQ(session->reader.LoadSEF(), 0u);
    std::vector<Handed> seen;
    bool skipped = false;
    std::string after;
    for (int guard = 0; guard < 1000 && !session->reader.EndReached(); ++guard) {
      SegmentControl* s = session->reader.CurrentSegment();
      ASSERT_NE(s, nullptr);
      if (skipped) {
        after = s->GetSegmentId();
        break;
      }
      if (s->GetSegmentId() == c.at) {
        (session->controls.*c.skip)(1);
        skipped = true;
      }
      const uint32_t r = session->reader.GetNextSegment();
      if (session->reader.EndReached()) break;
      ASSERT_EQ(r, 0u);
    }
    EXPECT_TRUE(skipped);
    EXPECT_EQ(after, c.next);
    if (std::string(c.next) == "ST") {
      // The second set is read on normally, to its own trailer.
      EXPECT_EQ(session->reader.LastSegmentKind(), kKindSetHeader);
      ASSERT_EQ(session->reader.GetNextSegment(), 0u);
      EXPECT_EQ(session->reader.CurrentSegment()->GetSegmentId(), "BIG");
    }
    EXPECT_TRUE(Reported().empty()) << ReportList();
  }
}

TEST_F(Reading, AcknowledgementOnlyInterchangesAndInterchangeServices) {
  // x12_interchange_ack.txt: ISA TA1 IEA (version 00501).
  std::vector<Handed> h = ReadAll(Corpus("edi/x12/x12_interchange_ack.txt"), {"eidx/afa4010x.sef"});
  EXPECT_EQ(KindOf(h, "TA1"), kKindControlAck) << Tags(h);
  EXPECT_EQ(session->reader.ReaderState(), 105) << ReportList();
  TearDown();
  SetUp();
  // optionalInterchangeServices.edi: ISA ISB ISE GS ... GE IEA.
  h = ReadAll(Corpus("edi/x12/optionalInterchangeServices.edi"), {"eidx/afa4010x.sef"});
  EXPECT_EQ(KindOf(h, "ISB"), kKindISB) << Tags(h);
  EXPECT_EQ(KindOf(h, "ISE"), kKindISE);
  EXPECT_EQ(session->reader.ReaderState(), 105) << ReportList();
}

TEST_F(Reading, AMailbagEndsWithItsTrailerAndLaterSegmentsPassUnchecked) {
  std::string one = Invoice();
  std::string text = "IH*1~\n" + one + "\nIT*1~\nXX*1~\n";
  std::vector<Handed> h = ReadAll(Temp(text), {"eidx/ain4010x.sef"});
  EXPECT_EQ(KindOf(h, "IH"), kKindMailbagHeader) << Tags(h);
  EXPECT_EQ(KindOf(h, "IT"), kKindMailbagTrailer);
  EXPECT_EQ(session->reader.ReaderState(), kStateDone) << ReportList();
}

TEST_F(Reading, TheEndOfTheInputIsToldOnce) {
  std::vector<Handed> h = ReadAll(Corpus("edi/x12/simple810.edi"), {"eidx/ain4010x.sef"});
  ASSERT_EQ(h.back().tag, "IEA");
  auto completions = [this] {
    size_t n = 0;
    for (const Event& e : events->events) n += e.id == 2;  // TranslateComplete
    return n;
  };
  EXPECT_EQ(completions(), 1u);
  // Asked again, the reader has nothing more and tells the end no second time.
  EXPECT_EQ(session->reader.GetNextSegment(), codes::kNothingMore);
  EXPECT_EQ(session->reader.GetNextSegment(), codes::kNothingMore);
  EXPECT_EQ(completions(), 1u);
}

TEST_F(Reading, GroupAndSetTrailersAreCheckedAgainstTheirHeaders) {
  // simple810: GS*IN ... *1, ST*810*000000001 (32 segments) ... SE, ST*810*000000002 ... SE, GE*2*1.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<uint32_t> reported;
    std::string notice;
  };
  const std::string group = "[GROUPKEY:IN\\\\SENDERDEPT\\\\007326879\\\\1]";
  const std::string set = "[TRANSACTIONSETKEY:810\\\\000000001]";
  const Case cases[] = {
      {"as written", {}, {}, group + "[ACTUALCOUNT:2][RECORDEDCOUNT:2]"},
      {"group control number",
       {{"GE*2*1~", "GE*2*7~"}},
       {MessageNumber(codes::kGroupControlNumberMismatch)},
       group + "[ACTUALCOUNT:2][RECORDEDCOUNT:2]"},
      {"group count",
       {{"GE*2*1~", "GE*3*1~"}},
       {MessageNumber(codes::kGroupCountMismatch)},
       group + "[ACTUALCOUNT:2][RECORDEDCOUNT:3]"},
      {"set count",
       {{"SE*32*000000001", "SE*31*000000001"}},
       {MessageNumber(codes::kSetCountMismatch)},
       set + "[ACTUALCOUNT:32][RECORDEDCOUNT:31]"},
      {"set control number",
       {{"SE*32*000000001", "SE*32*000000009"}},
       {MessageNumber(codes::kSetControlNumberMismatch)},
       set + "[ACTUALCOUNT:32][RECORDEDCOUNT:32]"},
      // Reported once; both sets still count for GE01.
      {"set control number twice in the group",
       {{"ST*810*000000002", "ST*810*000000001"}, {"SE*22*000000002", "SE*22*000000001"}},
       {MessageNumber(codes::kDuplicateSetControlNumber)},
       group + "[ACTUALCOUNT:2][RECORDEDCOUNT:2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::string text = Invoice();
    for (const auto& [from, to] : c.changes) text = Replaced(text, from, to);
    std::vector<Handed> h = ReadAll(Temp(text), {"eidx/ain4010x.sef"});
    EXPECT_EQ(h.size(), 58u);
    EXPECT_EQ(Reported(), c.reported) << ReportList();
    EXPECT_TRUE(HasNotice(c.notice)) << c.notice;
    // The start notices of the group and of each set.
    EXPECT_TRUE(HasNotice(group));
    EXPECT_TRUE(HasNotice(set));
    EXPECT_EQ(session->reader.ReaderState(), 105);
  }
}

TEST_F(Reading, TransactionSetsDirectlyInTheInterchange) {
  // The 810 without its group: ST follows ISA, IEA counts no group.
  std::string text =
      Replaced(Replaced(Invoice(), "GS*IN*SENDERDEPT*007326879*19960807*1548*1*X*004010~\n", ""), "GE*2*1~\n", "");
  text = Replaced(text, "IEA*1*", "IEA*0*");
  std::vector<Handed> h = ReadAll(Temp(text), {"eidx/ain4010x.sef"});
  EXPECT_EQ(h.size(), 56u) << Tags(h);
  EXPECT_EQ(CountOf(h, "ST"), 2u);
  EXPECT_EQ(KindOf(h, "SE"), kKindSetTrailer);
  EXPECT_TRUE(Reported().empty()) << ReportList();
  EXPECT_EQ(session->reader.SetCount(), 2);
  EXPECT_EQ(session->reader.ReaderState(), 105);
  // Control numbers of sets outside groups are unique in the interchange.
  TearDown();
  SetUp();
  text = Replaced(Replaced(text, "ST*810*000000002", "ST*810*000000001"), "SE*22*000000002", "SE*22*000000001");
  ReadAll(Temp(text), {"eidx/ain4010x.sef"});
  EXPECT_EQ(Reported(), std::vector<uint32_t>{MessageNumber(codes::kDuplicateSetControlNumber)}) << ReportList();
}

TEST_F(Reading, SkipsResumeAtTheNextUnitOfItsKind) {
  struct Case {
    const char* name;
    const char* file;
    const char* sef;
    const char* at;  // the segment at which the client skips
    void (CControls::*skip)(int32_t);
    const char* next;     // the next segment handed out
    size_t restSegments;  // segments handed out from there to the end
  };
  const Case cases[] = {
      // Dual: GS(810) ST..SE ST..SE GE, GS(850) ST BEG .. SE GE, IEA.
      {"group, to the next group", "edi/x12/invoice810_po850_dual.edi", "eidx/ain4010x.sef", "BIG",
       &CControls::SetSkipGroup, "GS", 20},
      {"the group's last set", "edi/x12/invoice810_po850_dual.edi", "eidx/ain4010x.sef", "BEG",
       &CControls::SetSkipTransactionSet, "GE", 2},
      // Three interchanges ISA GS ST .. SE GE IEA.
      {"interchange, to the next interchange", "edi/x12/simple997-multiple-interchanges.edi", "eidx/afa4010x.sef", "GS",
       &CControls::SetSkipInterchange, "ISA", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(session->Include(Sef(c.sef)), 0u);
    if (std::string(c.sef) != "eidx/afa4010x.sef") {
      ASSERT_EQ(session->Include(Sef("eidx/apo4010x.sef")), 0u);
    }
    ASSERT_EQ(session->reader.Start(7, Corpus(c.file), 0), 0u);
    ASSERT_EQ(session->reader.LoadSEF(), 0u);
    bool skipped = false;
    std::vector<std::string> after;
    for (int guard = 0; guard < 1000; ++guard) {
      SegmentControl* s = session->reader.CurrentSegment();
      ASSERT_NE(s, nullptr);
      if (skipped) after.push_back(s->GetSegmentId());
      if (!skipped && s->GetSegmentId() == c.at) {
        (session->controls.*c.skip)(1);
        skipped = true;
      }
      const uint32_t r = session->reader.GetNextSegment();
      if (session->reader.EndReached()) break;
      ASSERT_EQ(r, 0u) << ReportList();
    }
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), c.next);
    EXPECT_EQ(after.size(), c.restSegments);
    EXPECT_EQ(after.back(), "IEA");
    EXPECT_EQ(session->reader.ReaderState(), 105) << ReportList();
    // The skipped units still count for their trailers.
    EXPECT_FALSE(HasReport(codes::kReadGroupCountDiffers)) << ReportList();
    EXPECT_FALSE(HasReport(codes::kGroupCountMismatch)) << ReportList();
  }
}

// With segments verified: a skipped set is closed at its trailer without
// checks, and skipping the next set's group after it still leaves every count
// right.
TEST_F(VerifiedReading, ASkippedSetAndGroupLeaveNoFindings) {
  auto order = [](const std::string& control) {
    return "ST*850*" + control +
           "~\nBEG*00*SA*PO123**20260101~\nREF*PR*038~\nN1*ST*ACME*92*1234~\nN3*1 MAIN ST~\nN1*BT*ACME~\n"
           "PO1*1*10*EA*9.5**BP*X1~\nPO1*2*5*EA*1.25**BP*X2~\nCTT*2~\nSE*10*" +
           control + "~\n";
  };
  auto group = [](const std::string& number, const std::string& sets, int count) {
    return "GS*PO*SENDER*RECEIVER*20260101*1200*" + number + "*X*004010~\n" + sets + "GE*" + std::to_string(count) +
           "*" + number + "~\n";
  };
  std::string text =
      "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *260101*1200*U*00401"
      "*000000001*0*P*:~\n" +
      group("1", order("0001") + order("0002"), 2) + group("2", order("0003"), 1) + "IEA*2*000000001~\n";
  ASSERT_EQ(session->Include(Sef("eidx/apo4010x.sef")), 0u);
  ASSERT_EQ(session->reader.Start(7, Temp(text), 0), 0u);
  ASSERT_EQ(session->reader.LoadSEF(), 0u);
  std::string seen;
  for (int guard = 0; guard < 100; ++guard) {
    SegmentControl* s = session->reader.CurrentSegment();
    ASSERT_NE(s, nullptr);
    seen += s->GetSegmentId() + " ";
    if (seen == "ISA GS ST BEG ") session->controls.SetSkipTransactionSet(1);
    if (seen == "ISA GS ST BEG ST ") session->controls.SetSkipGroup(1);
    if (session->reader.GetNextSegment() != 0) break;
  }
  EXPECT_EQ(seen, "ISA GS ST BEG ST GS ST BEG REF N1 N3 N1 PO1 PO1 CTT SE GE IEA ");
  EXPECT_TRUE(Reported().empty()) << ReportList();
  EXPECT_EQ(session->reader.GroupCount(), 2);
}

const SegmentControl* Reading::ReadInvoiceToBgm(const std::string& bgm) {
  const std::string text = Replaced(ReadFile(Corpus("edi/edifact/invoic_d97b.edi")), "BGM+380+342459+9'", bgm);
  if (session->Include(Fixture("invoic_d97b.sef")) != 0u || session->reader.Start(7, Temp(text), 0) != 0u ||
      session->reader.LoadSEF() != 0u)
    return nullptr;
  for (int guard = 0; guard < 10 && session->reader.CurrentSegment()->GetSegmentId() != "BGM"; ++guard)
    if (session->reader.GetNextSegment() != 0u) return nullptr;
  const SegmentControl* read = session->reader.CurrentSegment();
  return read->GetSegmentId() == "BGM" ? read : nullptr;
}

TEST_F(Reading, AReleasedCompositeSeparatorLeavesASimpleElement) {
  // EDIFACT: "?:" is a colon in the value, not a component separator.
  const SegmentControl* bgm = ReadInvoiceToBgm("BGM+380+34?:2459+9'");
  ASSERT_NE(bgm, nullptr);
  const CElementToken* number = bgm->FindItem("2");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->GetValue(), "34:2459");
  EXPECT_EQ(number->GetComponents(), nullptr);
  // A composite keeps its components.
  ASSERT_EQ(session->reader.GetNextSegment(), 0u);
  ASSERT_EQ(session->reader.CurrentSegment()->GetSegmentId(), "DTM");
  ASSERT_NE(session->reader.CurrentSegment()->FindItem("1")->GetComponents(), nullptr);
}

TEST_F(Reading, AZeroByteEndsTheTextsItIsInButNotTheLaterElements) {
  // The core's lengths count past the zero byte; the record's texts end at it.
  const SegmentControl* bgm = ReadInvoiceToBgm(std::string("BGM+380+34\0" "59+9'", 17));
  ASSERT_NE(bgm, nullptr);
  EXPECT_EQ(bgm->text, "BGM+380+34");
  ASSERT_EQ(bgm->ItemCount(), 3u);
  EXPECT_EQ(bgm->ItemAt(1)->GetValue(), "380");
  EXPECT_EQ(bgm->ItemAt(2)->GetValue(), "34");
  EXPECT_EQ(bgm->ItemAt(3)->GetValue(), "9");
}

TEST_F(Reading, EachGuidelineSelectedIsCheckedForTheControlSegments) {
  // The dual file's second group (GS08 003010) selects the 850 guideline made
  // version 003010 and without the group trailer; the first group selected
  // the complete 810 guideline before it.
  std::string sef = Replaced(ReadFile(Sef("eidx/apo4010x.sef")), ",004 010,", ",003 010,");
  const size_t ge = sef.find("\nGE=");
  ASSERT_NE(ge, std::string::npos);
  sef.erase(ge + 1, sef.find('\n', ge + 1) - ge);
  const std::string cut = TempName("no_ge_850.sef");
  std::ofstream(cut, std::ios::binary) << sef;
  temps.push_back(cut);
  ASSERT_EQ(session->Include(cut), 0u);
  ASSERT_EQ(session->Include(Sef("eidx/ain4010x.sef")), 0u);
  ASSERT_EQ(session->reader.Start(7, Corpus("edi/x12/invoice810_po850_dual.edi"), 0), 0u);
  uint32_t r = session->reader.LoadSEF();
  EXPECT_EQ(r, 0u) << ReportList();
  EXPECT_FALSE(HasReport(codes::kReadControlSegmentUndefined)) << ReportList();
  std::vector<std::string> tags;
  for (int guard = 0; r == 0 && !session->reader.EndReached() && guard < 1000; ++guard) {
    tags.push_back(session->reader.CurrentSegment()->GetSegmentId());
    r = session->reader.GetNextSegment();
  }
  // Reports do not stop the read: both selections of the 850 guideline (the
  // second group's trailer, the interchange's) find the trailer undefined.
  EXPECT_EQ(r, static_cast<uint32_t>(codes::kNothingMore)) << ReportList();
  const std::vector<uint32_t> reported = Reported();
  EXPECT_EQ(std::count(reported.begin(), reported.end(), MessageNumber(codes::kReadControlSegmentUndefined)), 2)
      << ReportList();
  EXPECT_EQ(std::count(tags.begin(), tags.end(), "SE"), 3) << ::testing::PrintToString(tags);
  EXPECT_EQ(tags.back(), "IEA");
}

// Input that ends inside its envelopes: each open unit is reported as missing
// its trailer, with its control number, and the read ends.
TEST_F(Reading, AnInputCutOffInsideItsEnvelopesReportsEachOpenTrailer) {
  struct Case {
    const char* name;
    std::string cut;  // the text the input ends after
    std::vector<uint32_t> missing;
  };
  const std::string one = Invoice();
  const uint32_t set = MessageNumber(codes::kReadSetTrailerMissing);
  const uint32_t group = MessageNumber(codes::kReadGroupTrailerMissing);
  const uint32_t interchange = MessageNumber(codes::kReadInterchangeTrailerMissing);
  const Case cases[] = {
      {"after the set header", "ST*810*000000001~", {set, group, interchange}},
      {"inside the set", "N3*1000 N. SAMPLE HIGHWAY~", {set, group, interchange}},
      {"after the set trailer", "SE*32*000000001~", {group, interchange}},
      {"after the group trailer", "GE*2*1~", {interchange}},
      {"after the interchange trailer", "IEA*1*000000020~", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const size_t end = one.find(c.cut);
    ASSERT_NE(end, std::string::npos);
    ReadAll(Temp(one.substr(0, end + c.cut.size()) + "\n"), {"eidx/ain4010x.sef"});
    std::vector<uint32_t> missing;
    for (uint32_t code : Reported())
      if (code == set || code == group || code == interchange) missing.push_back(code);
    EXPECT_EQ(missing, c.missing) << ReportList();
    EXPECT_TRUE(session->reader.EndReached());
  }
  // The texts name the units by their control numbers; the set's and the
  // group's acknowledgements carry the codes of a set and a group left open.
  TearDown();
  SetUp();
  ReadAll(Temp(one.substr(0, one.find("BIG*"))), {"eidx/ain4010x.sef"});
  EXPECT_TRUE(HasNotice("transaction set 000000001")) << ReportList();
  EXPECT_TRUE(HasNotice("functional group 1:")) << ReportList();
  EXPECT_TRUE(HasNotice("interchange 000000020:")) << ReportList();
  EXPECT_TRUE(HasNotice("[CODE:2]")) << "AK5 2: set trailer missing";
  EXPECT_TRUE(HasNotice("[CODE:3]")) << "AK9 3: group trailer missing";
  EXPECT_TRUE(HasNotice("[CODE:023]")) << "TA1 023: the input ended before the interchange's trailer";
  // A complete interchange raises no such acknowledgement.
  TearDown();
  SetUp();
  ReadAll(Temp(one), {"eidx/ain4010x.sef"});
  EXPECT_FALSE(HasNotice("[CODE:023]")) << ReportList();
}

// Headers whose version bytes the core cannot match: the read restarts once
// and then ends with a report, never recursing or looping.
TEST_F(Reading, AHeaderWithAnUnreadableVersionEndsTheRead) {
  const std::string one = Invoice();
  std::string garbled = one;
  const size_t second = garbled.size();
  garbled += Replaced(one, "*U*00401*", "*U*0\x01\x02\x03" "1*");
  garbled[second + 3] = '\x7f';  // another element separator in the second header
  struct Case {
    std::string input;
    bool segments;  // the input has segments to hand out
  };
  const Case cases[] = {
      {std::string("ISA") + std::string(17, '\0'), false},
      {std::string("ISA*****\0" "012", 12), false},
      {std::string("ISA*00*") + std::string(9, '\0') + "*00*", false},
      {garbled, true},
  };
  for (const auto& [input, segments] : cases) {
    SCOPED_TRACE(::testing::PrintToString(input.substr(0, 24)));
    TearDown();
    SetUp();
    ASSERT_EQ(session->Include(Sef("eidx/ain4010x.sef")), 0u);
    ASSERT_EQ(session->reader.Start(7, Temp(input), 0), 0u);
    uint32_t r = session->reader.LoadSEF();
    int guard = 0;
    for (; r == 0 && !session->reader.EndReached() && guard < 1000; ++guard) r = session->reader.GetNextSegment();
    EXPECT_LT(guard, 1000) << "the read did not end";
    if (!segments) {
      EXPECT_TRUE(HasReport(codes::kReadStartExpected)) << r << " " << ReportList();
    }
  }
}

// The core hands a binary segment's data over in a file of the temporary
// folder; the segment's record owns it, so nothing stays behind the read.
TEST_F(Reading, TheFileOfABinarySegmentGoesWithItsRecord) {
  for (const char* bin : {"BIN*5*ABCDE~\n", "BIN*005*ABCDE~\n"}) {
    SCOPED_TRACE(bin);
    TearDown();
    SetUp();
    ReadBinarySegment(bin);
  }
}

void Reading::ReadBinarySegment(const std::string& bin) {
  const std::string one = Invoice();
  const size_t big = one.find("BIG*");
  const std::string text = one.substr(0, big) + bin + one.substr(big);
  ASSERT_EQ(session->Include(Sef("eidx/ain4010x.sef")), 0u);
  ASSERT_EQ(session->reader.Start(7, Temp(text), 0), 0u);
  uint32_t r = session->reader.LoadSEF();
  std::string captured;
  for (int guard = 0; r == 0 && !session->reader.EndReached() && guard < 1000; ++guard) {
    SegmentControl* s = session->reader.CurrentSegment();
    if (s && s->GetSegmentId() == "BIN") {
      ASSERT_NE(s->ItemAt(2), nullptr);
      const std::string value(s->ItemAt(2)->GetValue());
      ASSERT_TRUE(value.starts_with("{EXPORTED:")) << value;
      captured = value.substr(10, value.size() - 11);
      EXPECT_EQ(ReadFile(captured), "ABCDE");
      EXPECT_TRUE(s->HoldsCapturedFile());
    }
    r = session->reader.GetNextSegment();
  }
  ASSERT_FALSE(captured.empty()) << ReportList();
  session.reset();
  EXPECT_FALSE(std::filesystem::exists(captured)) << captured;
}

// A value that only looks like the core's marker names no file of ours:
// nothing is taken, nothing removed.
TEST_F(Reading, AMarkerWrittenInTheFileIsNotTakenForACapture) {
  const std::string victim = Temp("keep me");
  const std::string one = Invoice();
  const size_t big = one.find("BIG*");
  // The length exceeds the input: the core passes the segment on as it is.
  const std::string text = one.substr(0, big) + "BIN*99999*{EXPORTED:" + victim + "}~\n" + one.substr(big);
  ReadAll(Temp(text), {"eidx/ain4010x.sef"});
  session.reset();
  EXPECT_EQ(ReadFile(victim), "keep me");
}

// Control segments' present elements are checked against their definitions
// as data elements are: each damage is found once, with its element's
// acknowledgement error.
TEST_F(VerifiedReading, ControlSegmentValuesAreCheckedAgainstTheirDefinitions) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    uint32_t code;
    const char* element;  // the element the finding names
  };
  const Case cases[] = {
      {"hour 33 in ISA10", "*960807*1548*", "*960807*3348*", 12407, "I09"},
      {"month 13 in GS04", "*19960807*1548*1*", "*19961307*1548*1*", 12406, "373"},
      {"letters in GS06", "*1548*1*X*", "*1548*1A*X*", 12402, "28"},
      {"GE02 too long", "GE*2*1~", "GE*2*1234567890~", 6020, "28"},
      {"ST02 of ten characters", "ST*810*000000001~", "ST*810*0000000001~", 6020, "329"},
      {"GS02 of nineteen characters", "GS*IN*SENDERDEPT*", "GS*IN*SENDERDEPARTMENT1234*", 6020, "142"},
      {"IEA01 not a number", "IEA*1*", "IEA*A*", 12402, "I16"},
  };
  const std::string one = Invoice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ReadAll(Temp(Replaced(one, c.from, c.to)), {"eidx/ain4010x.sef"});
    const std::vector<uint32_t> reported = Reported();
    EXPECT_EQ(std::count(reported.begin(), reported.end(), c.code), 1) << ReportList();
    EXPECT_TRUE(HasNotice(c.element)) << ReportList();
  }
}

// A missing mandatory element names its place: a data segment, or a control
// segment as such.
TEST_F(VerifiedReading, AMissingMandatoryElementNamesItsSegment) {
  const std::string one = Invoice();
  ReadAll(Temp(Replaced(Replaced(one, "BIG*19971211*00001**A99999-01~", "BIG*19971211~"), "GS*IN*SENDERDEPT*",
                        "GS*IN**")),
          {"eidx/ain4010x.sef"});
  EXPECT_TRUE(HasNotice("is missing in segment BIG.")) << ReportList();
  EXPECT_TRUE(HasNotice("The mandatory element 142 is missing in control segment GS.")) << ReportList();
}

// The 834's member loop holds REF steps told apart by their qualifiers, the
// first (0F) mandatory: a file that passes it over for a later one is told
// once, when the later one is placed.
TEST_F(VerifiedReading, AMandatoryReferencePassedOverForALaterOneIsReported) {
  const std::string file = ReadFile(Corpus("edi/x12/pyx12_example834_5010.txt"));
  const std::string cases[] = {
      Replaced(file, "REF*0F*00389999~", ""),
      Replaced(Replaced(file, "REF*0F*00389999~", ""), "REF*1L*000003409999~", ""),
  };
  for (const std::string& text : cases) {
    TearDown();
    SetUp();
    ReadAll(Temp(text), {"pyx12/834.5010.X220.A1.sef"});
    const std::vector<uint32_t> reported = Reported();
    EXPECT_EQ(std::count(reported.begin(), reported.end(), MessageNumber(codes::kMandatorySegmentMissing)), 1)
        << ReportList();
    EXPECT_TRUE(HasNotice("The mandatory segment REF is missing before segment REF.")) << ReportList();
  }
}
