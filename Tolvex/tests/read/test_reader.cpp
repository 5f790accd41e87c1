// Reading real interchanges: the reader over the real core, the import step
// with the corpus's guidelines through the engine's guideline manager and the
// SEF engine, and both read state machines with their envelope checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/read/InterchangeReader.h"
#include "Tolvex/tests/read/ReadingFixture.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

class Reading : public ReadingFixture<CInterchangeReader> {};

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
      // HIPAA guidelines for the group's version (GS08); their guide objects
      // answer no version texts, so ISA12 is warned as differing.
      {"edi/x12/pyx12_835_mult_loops.txt", {"pyx12/835.5010.X221.A1.sef"}, 1, {12389}},
      {"edi/x12/pyx12_834_lui_id_5010.999.txt", {"pyx12/999.5010X231.A1.sef"}, 4, {12389}},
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
      // The core splits ISA16 at the separator: ISA16 reads empty.
      {"component separator equals the element separator", isa16, codes::kReadCompositeEmpty, "[CODE:027]"},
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
  ReadAll(Temp(text), {"eidx/ain4010x.sef"});
  EXPECT_NE(session->reader.Reader().GetCompositeTerminator(), "*");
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
  };
  const Case cases[] = {
      {"edi/edifact/invoic_d97b.edi", "invoic_d97b.sef", 26, false},
      {"edi/edifact/invoic_d97b_una.edi", "invoic_d97b.sef", 26, false},
      {"edi/edifact/orders-with-group.edi", "orders_d96b.sef", 0, true},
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
    EXPECT_TRUE(Reported().empty()) << ReportList();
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
      ASSERT_EQ(session->reader.GetNextSegment(), 0u);
      if (session->reader.EndReached()) break;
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
