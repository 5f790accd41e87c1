// Reading real interchanges with verification of every data segment against
// the guideline: the reader over the real core with its verifying step, the
// corpus's interchanges and guidelines, and damaged copies of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex/read/VerifyingReader.h"
#include "Tolvex/tests/read/ReadingFixture.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

class Reading : public ReadingFixture<CVerifyingReader> {};

}  // namespace

// Each verification finding (a warning of the read) follows its
// acknowledgement event; the ack code it carries.
std::vector<std::string> AckCodesOfFindings(const std::vector<Event>& events) {
  std::vector<std::string> out;
  std::string pending;
  for (const Event& e : events) {
    if (e.id != 11) continue;
    if (e.a >= 11 && e.a <= 15) {
      const size_t at = e.text.find("[CODE:");
      pending = e.text.substr(at + 6, e.text.find(']', at) - at - 6);
    } else if (e.a == 2 && e.b != 12389 && e.b != 12459) {  // no ack of their own
      out.push_back(pending);
      pending.clear();
    }
  }
  return out;
}

// Real files against their guidelines: what each finding says was checked by
// hand against the file and the guideline (see the cases).
TEST_F(Reading, CorpusFilesCarryTheFindingsTheirGuidelinesGive) {
  struct Case {
    const char* file;
    std::vector<std::string> sefs;
    std::vector<uint32_t> findings;
  };
  const Case cases[] = {
      // ISS is NOT USED in the EIDX 810, and each of the two invoices carries one.
      {"edi/x12/simple810.edi", {"eidx/ain4010x.sef"}, {12567, 12567}},
      // The 850 beside it: its group's GS04 "020906" and BEG05 "040317" are six-digit dates
      // (DT takes eight in 004010) and "N1*ST*CARGO LIMITED #112*92" has N103 without N104
      // (rule P0304).
      {"edi/x12/invoice810_po850_dual.edi",
       {"eidx/apo4010x.sef", "eidx/ain4010x.sef"},
       {12567, 12567, 12304, 12304, 12312, 12459}},
      // 834 5010: INS06-1 "C   " with trailing blanks (one character allowed). N1*IN goes to the
      // 1000B loop once 1000A's one repeat is used, REF*3H to the third REF step of 2000 (the
      // first two take 0F and 1L only).
      {"edi/x12/pyx12_example834_5010.txt", {"pyx12/834.5010.X220.A1.sef"}, {6020}},
      // 835 5010: clean (ISA12 00501 matches the guideline's "005 010 X221A1"). PER*BL takes the
      // 1000A PER step whose codes hold BL (not the CX one before it), N1*PE the 1000B loop,
      // NM1*82 the 2100 NM1 step of code 82.
      {"edi/x12/pyx12_835_mult_loops.txt", {"pyx12/835.5010.X221.A1.sef"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    std::vector<Handed> h = ReadAll(Corpus(c.file), c.sefs);
    EXPECT_TRUE(session->reader.EndReached());
    EXPECT_EQ(Reported(), c.findings) << ReportList();
    EXPECT_EQ(h.back().tag, "IEA");
    for (const std::string& ack : AckCodesOfFindings(events->events)) EXPECT_FALSE(ack.empty());
  }
}

// Damaged copies of the 810: each finding with its acknowledgement code, and
// the read goes on to the interchange trailer.
TEST_F(Reading, DamagedCopiesGiveTheirFindings) {
  const std::string original = ReadFile(Corpus("edi/x12/simple810.edi"));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = original;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct Case {
    const char* what;
    std::string text;
    std::vector<uint32_t> findings;  // besides the two ISS
    std::vector<std::string> acks;   // the ack codes of those findings
  };
  const std::string big = "BIG*19971211*00001**A99999-01~";
  const size_t bigAt = original.find(big);
  std::string noBig = original;
  noBig.erase(bigAt, big.size() + (noBig[bigAt + big.size()] == '\n' ? 1 : 0));
  const Case cases[] = {
      // SE01 no longer counts the segments either (12415).
      {"mandatory segment missing", noBig, {6011, 12415}, {"3"}},
      {"segment out of place",
       replaced("N3*1000 N. SAMPLE HIGHWAY~", "N3*1000 N. SAMPLE HIGHWAY~ZZZ*1~"),
       {12496, 6040, 12427, 12415},
       {"2", "1", "6"}},
      {"element too long",
       replaced("BIG*19971211*00001**", "BIG*19971211*00001000000000000000000000**"),
       {6020},
       {"5"}},
      {"mandatory element missing", replaced("BIG*19971211*00001**A99999-01~", "BIG*19971211~"), {6016}, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::vector<Handed> h = ReadAll(Temp(c.text), {"eidx/ain4010x.sef"});
    EXPECT_TRUE(session->reader.EndReached());
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(h.back().tag, "IEA");
    std::vector<uint32_t> got = Reported();
    std::erase(got, 12567u);
    EXPECT_EQ(got, c.findings) << ReportList();
    // The damaged segments come before the two ISS in the file.
    std::vector<std::string> mine = AckCodesOfFindings(events->events);
    mine.resize(c.acks.size());
    EXPECT_EQ(mine, c.acks);
  }
}

// Codes (with option 10) and syntax rules in a damaged copy.
TEST_F(Reading, CodesAndSyntaxRulesOfADamagedCopy) {
  std::string text = ReadFile(Corpus("edi/x12/simple810.edi"));
  const std::string from = "N1*ST*BUYSNACKS PORT*9*1223334445~";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "N1*QQ*BUYSNACKS PORT*9~");
  const std::string file = Temp(text);
  ASSERT_EQ(session->controls.SetOption(10, 1), 0u);
  std::vector<Handed> h = ReadAll(file, {"eidx/ain4010x.sef"});
  EXPECT_TRUE(session->reader.EndReached());
  std::vector<uint32_t> got = Reported();
  std::erase(got, 12567u);
  // N101 "QQ" is no entity code of the guideline; N103 without N104 breaks P0304. The file's own
  // IT103 "CA" and IT106 "UA" are not among the EIDX invoice's codes either (every line item).
  ASSERT_EQ(got.size(), 3u + 2u * 9u) << ReportList();
  for (size_t i = 3; i < got.size(); ++i) EXPECT_EQ(got[i], MessageNumber(codes::kCodeNotInImplementation));
  EXPECT_TRUE(got[0] == MessageNumber(codes::kCodeNotInList) ||
              got[0] == MessageNumber(codes::kCodeNotInImplementation))
      << ReportList();
  EXPECT_EQ(got[1], MessageNumber(codes::kRulePaired));
  EXPECT_EQ(got[2], MessageNumber(codes::kSyntaxRulesRejected));
  EXPECT_EQ(h.back().tag, "IEA");
}

namespace {

// The segments of text between its terminators (the character after the
// ISA segment), without line ends and leading blanks.
std::vector<std::string> Segments(const std::string& text) {
  std::vector<std::string> out;
  const char terminator = text.size() > 105 ? text[105] : '~';
  size_t from = 0;
  for (size_t at = text.find(terminator); at != std::string::npos; from = at + 1, at = text.find(terminator, from)) {
    std::string s = text.substr(from, at - from);
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
    s.erase(0, s.find_first_not_of(' '));
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

// One group of damaged copies of the first setId set of text: the set itself,
// then each body segment dropped, doubled and moved to the end of the set.
std::string DamagedSets(const std::string& text, const std::string& setId) {
  const std::vector<std::string> all = Segments(text);
  const std::string end = text.size() > 105 && text[105] != '\n' ? std::string(1, text[105]) + "\n" : "\n";
  std::vector<std::string> body;
  std::string isa, gs;  // the envelope of the set
  size_t at = 0;
  for (; at < all.size() && !all[at].starts_with("ST*" + setId + "*"); ++at) {
    if (all[at].starts_with("ISA")) isa = all[at];
    if (all[at].starts_with("GS")) gs = all[at];
  }
  std::string out = isa + end + gs + end;
  const std::string header = at < all.size() ? all[at] : std::string();
  for (++at; at < all.size() && !all[at].starts_with("SE*"); ++at) body.push_back(all[at]);
  std::vector<std::vector<std::string>> sets = {body};
  for (size_t i = 0; i < body.size(); ++i) {
    std::vector<std::string> dropped = body, doubled = body, moved = body;
    dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(i));
    doubled.insert(doubled.begin() + static_cast<std::ptrdiff_t>(i), body[i]);
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(i));
    moved.push_back(body[i]);
    sets.insert(sets.end(), {dropped, doubled, moved});
  }
  int n = 0;
  for (const std::vector<std::string>& set : sets) {
    // The header as the file has it, with a control number of its own.
    std::string st = header;
    const size_t number = st.find('*', 3);
    const std::string control = std::to_string(1000 + n++);
    st.replace(number + 1, st.find('*', number + 1) - number - 1, control);
    out += st + end;
    for (const std::string& s : set) out += s + end;
    out += "SE*" + std::to_string(set.size() + 2) + "*" + control + end;
  }
  return out + "GE*" + std::to_string(sets.size()) + "*1" + end + "IEA*1*000000001" + end;
}

}  // namespace

// Where the walk would pass steps one by one without a finding (a region,
// or a run of optional steps) it passes them at once; with option 8 (whose
// look-ahead logs every step) it goes step by step. Damaged copies of real
// sets read both ways give the same events and leave each segment, the step
// table and its loops the same.
TEST_F(Reading, StepsPassedAtOnceGiveWhatTheWalkStepByStepGives) {
  struct Case {
    const char* file;
    const char* sef;
    const char* setId;
  };
  const Case cases[] = {
      {"edi/x12/sample837-original.edi", "pyx12/837.5010.X222.A1.sef", "837"},
      {"edi/x12/pyx12_835_mult_loops.txt", "pyx12/835.5010.X221.A1.sef", "835"},
      {"edi/x12/invoice810_po850_dual.edi", "eidx/apo4010x.sef", "850"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = DamagedSets(ReadFile(Corpus(c.file)), c.setId);
    std::vector<std::string> walked[2], reported[2];
    for (int stepwise = 0; stepwise < 2; ++stepwise) {
      TearDown();
      SetUp();
      ASSERT_EQ(session->controls.SetOption(8, stepwise), 0u);
      const std::string file = Temp(text);
      EXPECT_EQ(session->Include(Sef(c.sef)), 0u);
      ASSERT_EQ(session->reader.Start(7, file, 0), 0u);
      uint32_t r = session->reader.LoadSEF();
      for (int guard = 0; r == 0 && !session->reader.EndReached() && guard < 100000; ++guard) {
        const CInternalSetsTable& table = session->setsTable;
        std::string line;
        if (const SegmentControl* s = session->reader.CurrentSegment())
          line = s->GetSegmentId() + " " + std::to_string(session->reader.LastSegmentKind()) + " " + s->loopId + " " +
                 std::to_string(s->loopPosition) + " " + std::to_string(s->segmentPosition) + " " +
                 std::to_string(s->ordinal);
        line += " | " + std::to_string(table.CurrentStep() ? table.CurrentStep()->sequence : 0) + " " +
                table.lastLeftLoopId() + " " + std::to_string(table.lastLeftLoopCount());
        for (int32_t level = 1; level <= table.loops().GetCount(); ++level) {
          const CInternalLoop* loop = table.loops().LoopAt(level);
          line += " " + loop->loopId + "/" + std::to_string(loop->stepPosition) + "/" +
                  std::to_string(loop->restartFlag) + "/" + std::to_string(loop->repeatCount);
        }
        walked[stepwise].push_back(line);
        r = session->reader.GetNextSegment();
      }
      EXPECT_TRUE(session->reader.EndReached());
      for (const Event& e : events->events)
        reported[stepwise].push_back(std::to_string(e.id) + " " + std::to_string(e.a) + " " + std::to_string(e.b) +
                                     " " + e.text);
      if (stepwise) {
        EXPECT_EQ(session->setsTable.regionsPassed(), 0u);
        EXPECT_EQ(session->setsTable.runsPassed(), 0u);
      } else {
        EXPECT_GT(session->setsTable.regionsPassed(), 0u);
        EXPECT_GT(session->setsTable.runsPassed(), 0u);
      }
    }
    ASSERT_GT(walked[0].size(), 100u);
    EXPECT_EQ(walked[0], walked[1]);
    EXPECT_EQ(reported[0], reported[1]);
  }
}
