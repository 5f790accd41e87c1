// Segment and composite definitions: the reference grammar and its reports,
// group expansion and its inverse on writing, "@" ordinals, masks, position
// keys past 99, and the segment table's positions and passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "platform/fs/file.h"
#include "platform/sys/sys.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Reaches the three tables of one document. The pointers are borrowed from the document held in
// td, so they must not be used after the fixture has gone.
struct Fixture {
  TestDocument td;
  CoSegmentTable* segs() const { return SegmentTableOf(td.doc.get()); }
  CoCompositeTable* coms() const { return CompositeTableOf(td.doc.get()); }
  CoElementTable* elms() const { return ElementTableOf(td.doc.get()); }
};

// A segment parsed (and prepared) on its own.
struct Parsed {
  // Declared before seg on purpose: members are destroyed in reverse order, so the segment, which
  // was handed a raw pointer to this document, goes first.
  TestDocument td;
  std::unique_ptr<CoSegment> seg;
  int32_t result = 0;
  // The agency is set before parsing because it decides what an omitted requirement reads as: "O"
  // under the default "X", "C" under "UN". The 7 given to SetLine is the line number that comes
  // back as the first argument of the reports. Prepare runs only when the line was accepted.
  explicit Parsed(const std::string& line, const std::string& agency = "X") {
    td->SetAgencyCode(agency);
    seg = std::make_unique<CoSegment>(nullptr);
    seg->SetLine(td.doc.get(), line, 7);
    result = seg->ParseLine();
    if (result >= 0) seg->Prepare();
  }
  // Walks the positions after group expansion, counted from 1, so "X={2[A]}" gives "A,A" and not a
  // single id.
  std::string Ids() const {
    std::string s;
    for (int32_t n = 1; n <= seg->GetElementsCount(); ++n) {
      if (n > 1) s += ",";
      s += seg->GetExpandedByNum(n)->GetElementId();
    }
    return s;
  }
  std::string Ordinals() const {
    std::string s;
    for (int32_t n = 1; n <= seg->GetElementsCount(); ++n) {
      if (n > 1) s += ",";
      s += std::to_string(seg->GetExpandedByNum(n)->GetOrdinalNumber());
    }
    return s;
  }
  // Flag 0 writes the whole definition; flag 1 gives the shorter form, in which masks are left
  // out.
  std::string Written(int32_t flag = 0) const {
    std::string out;
    seg->FormatLine(out, flag);
    return out;
  }
  // Yields 0 when nothing was reported, so a comparison with an expected number fails cleanly
  // instead of reading the back of an empty list.
  uint32_t LastReport() const { return td.host->reports.empty() ? 0 : td.host->reports.back().number; }
};

TEST(SefDefinition, ReferencesOfASegmentLine) {
  Parsed p("N1=[98,M][93,X][66,X][67,X]");
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.seg->GetKey(), "N1");
  EXPECT_EQ(p.seg->GetParsedCount(), 4);
  ASSERT_EQ(p.seg->GetElementsCount(), 4);
  const char* req[] = {"M", "X", "X", "X"};
  for (int32_t n = 1; n <= 4; ++n) {
    CoSegEleObj* r = p.seg->GetExpandedByNum(n);
    EXPECT_EQ(r->GetPositionKey(), PositionKey(n));
    EXPECT_EQ(r->GetRequirementField(), req[n - 1]);
    EXPECT_EQ(r->GetUserRequirement(), "");
    // The Field getters show what the line itself says: 0 stands for no repeat count and -1 for no
    // length. GetRepeatCount, in contrast, turns an absent count into 1.
    EXPECT_EQ(r->GetRepeatCountField(), 0);
    EXPECT_EQ(r->GetMinimumLengthField(), -1);
    EXPECT_EQ(r->GetMaximumLengthField(), -1);
    EXPECT_EQ(r->GetOrdinalNumber(), n);
  }
  // The lookup takes the position with or without the padding of its two-digit key, so "3" and
  // "03" meet at the same reference. Padding beyond that ("003") or a position past the end gives
  // null.
  EXPECT_EQ(p.seg->GetElementByOrdinal("3")->GetElementId(), "66");
  EXPECT_EQ(p.seg->GetElementByOrdinal("03")->GetElementId(), "66");
  EXPECT_EQ(p.seg->GetElementByOrdinal("003"), nullptr);
  EXPECT_EQ(p.seg->GetElementByOrdinal("5"), nullptr);
  EXPECT_EQ(p.Written(), "N1=[98,M][93,X][66,X][67,X]");
  EXPECT_TRUE(p.td.host->reports.empty());
}

TEST(SefDefinition, MarksRepeatsAndLengths) {
  // Covers the ways to leave something out. "1:3" sets both lengths, ":9" only the maximum and "4"
  // only the minimum; ",,7" leaves the requirement empty but still gives a repeat count.
  Parsed p("X=[.01][!02,M,5][03;1:3][A;:9][B;4][C,,7]");
  ASSERT_EQ(p.result, 0);
  auto r = [&](int n) { return p.seg->GetExpandedByNum(n); };
  EXPECT_EQ(r(1)->GetUserRequirement(), ".");
  EXPECT_EQ(r(2)->GetUserRequirement(), "!");
  EXPECT_EQ(r(3)->GetUserRequirement(), "");
  EXPECT_EQ(r(2)->GetRepeatCountField(), 5);
  EXPECT_EQ(r(3)->GetMinimumLengthField(), 1);
  EXPECT_EQ(r(3)->GetMaximumLengthField(), 3);
  EXPECT_EQ(r(4)->GetMinimumLengthField(), -1);
  EXPECT_EQ(r(4)->GetMaximumLengthField(), 9);
  EXPECT_EQ(r(5)->GetMinimumLengthField(), 4);
  EXPECT_EQ(r(5)->GetMaximumLengthField(), -1);
  EXPECT_EQ(r(6)->GetRequirementField(), "");
  EXPECT_EQ(r(6)->GetRepeatCountField(), 7);
  // A lone minimum comes back with its colon, so "[B;4]" turns into "[B;4:]". That is why the text
  // is read again below instead of being compared with the input alone.
  EXPECT_EQ(p.Written(), "X=[.01][!02,M,5][03;1:3][A;:9][B;4:][C,,7]");
  // The written line reads back to the same references.
  Parsed q(p.Written());
  ASSERT_EQ(q.result, 0);
  EXPECT_EQ(q.Written(), p.Written());
}

TEST(SefDefinition, ReferenceTextWithAndWithoutFlag) {
  Parsed p("X=[!0116@12;1:5,M,2][!0116@12;1:5,O,1]");
  ASSERT_EQ(p.result, 0);
  std::string t;
  p.seg->GetExpandedByNum(1)->FormatLine(t, 0);
  EXPECT_EQ(t, "!0116@12;1:5,M,2");
  p.seg->GetExpandedByNum(1)->FormatLine(t, 1);
  // With flag 1 the mark and the lengths go, while "M,2" stays because it says something an
  // omitted field would not.
  EXPECT_EQ(t, "0116@12,M,2");
  p.seg->GetExpandedByNum(2)->FormatLine(t, 0);
  EXPECT_EQ(t, "!0116@12;1:5,O,1");
  p.seg->GetExpandedByNum(2)->FormatLine(t, 1);
  // Here even ",O,1" goes: under this agency an omitted requirement already reads as "O" and an
  // omitted repeat count as 1.
  EXPECT_EQ(t, "0116@12");
}

struct ExpansionCase {
  const char* line;
  const char* ids;
  const char* written;  // nullptr: the line itself
};

TEST(SefDefinition, GroupExpansionAndItsInverse) {
  // The writer looks for repeats itself, so groups may appear that the input never had: three
  // plain [A] become "{3[A]}". References fold only when they match in full, which keeps "[A,M]"
  // out of the "{2[A]}" behind it. Note "{2[A]}{1[B]}": it expands to A,B,A,B, as though B stood
  // inside the first group, whereas "{3[B]}" in the same place remains a group of its own.
  const ExpansionCase cases[] = {
      {"X=[A]{2[B][C]}[D]", "A,B,C,B,C,D", nullptr},
      {"X={2[A]}{3[B]}", "A,A,B,B,B", nullptr},
      {"X={2[A]}{1[B]}", "A,B,A,B", "X={2[A][B]}"},
      {"X={2[A]{3[B]}}[C]", "A,B,B,B,A,B,B,B,C", nullptr},
      {"X={2[A][B][B]}", "A,B,B,A,B,B", "X={2[A]{2[B]}}"},
      {"X=[A]x[B]", "A,B", "X=[A][B]"},
      {"X={1[A][B]}", "A,B", "X=[A][B]"},
      {"X={2[A]", "A,A", "X={2[A]}"},  // open groups close at the end of the line
      {"X=[A][A][A]", "A,A,A", "X={3[A]}"},
      {"X=[A,M][A][A]", "A,A,A", "X=[A,M]{2[A]}"},
      {"X={2[A]{3[B]}{4[C]}}", "A,B,B,B,C,C,C,C,A,B,B,B,C,C,C,C", nullptr},
      {"X={2[A]}[B]{2[A]}[B]", "A,A,B,A,A,B", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p(c.line);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.Ids(), c.ids);
    const std::string written = p.Written();
    EXPECT_EQ(written, c.written ? c.written : c.line);
    // Whatever the text, it reads back to the same positions.
    Parsed q(written);
    ASSERT_EQ(q.result, 0) << written;
    EXPECT_EQ(q.Ids(), c.ids) << written;
    // Writing must settle after one pass: the text made from a rewritten line is that same line,
    // even where the first pass changed the grouping.
    EXPECT_EQ(q.Written(), written);
  }
}

TEST(SefDefinition, WrittenGroupsReadBackForNestedAndIrregularLists) {
  // Lists built to provoke nested units: each one is written in some form
  // that reads back to exactly the same positions.
  const char* lines[] = {
      "X=[B][B][B][C][B][B][B][C]",
      "X=[A][B][C][A][B][C][A][B]",
      "X=[A][B][A][B][C][A][B][A][B][C][D]",
      "X=[V][X][C][W][X][C]",
      "X=[355,M][1018][649][355][1018][649][355][1018][649][355][1018][649][355][1018][649]",
      "X={3[A]{2[B]{2[C]}}}[D]{2[A][B]}",
      "X=[A][A][B][A][A][B][A]",
  };
  // The exact text is left open here, unlike in the table of the previous test. Only the positions
  // and the stability of a second writing are fixed, so the choice of groups may change as long as
  // both hold.
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Parsed p(line);
    ASSERT_EQ(p.result, 0);
    const std::string written = p.Written();
    Parsed q(written);
    ASSERT_EQ(q.result, 0) << written;
    EXPECT_EQ(q.Ids(), p.Ids()) << written;
    EXPECT_EQ(q.Written(), written);
  }
}

TEST(SefDefinition, OrdinalsFromAtSignsAndRunningNumbers) {
  // A position with "@" takes its own number and does not advance the running one. A is 7, B
  // starts the count at 1, C is given 2, and D then gets the running 2 as well. Ordinals can
  // therefore repeat and do not identify a position.
  Parsed p("X=[A@7][B][C@2][D]");
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.Ordinals(), "7,1,2,2");
  Parsed q("X=[A][B@5][C]");
  EXPECT_EQ(q.Ordinals(), "1,5,2");
  EXPECT_EQ(q.Written(), "X=[A][B@5][C]");
  // Characters before the first digit and after the digits are skipped.
  Parsed r("X=[A@x12y]");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.seg->GetExpandedByNum(1)->GetOrdinalText(), "12");
}

struct ErrorCase {
  const char* line;
  uint32_t number;
};

TEST(SefDefinition, MalformedLinesGiveTheirReports) {
  const ErrorCase cases[] = {
      {"X", 12118},             // no "="
      {"=[A]", 12216},          // empty id
      {"X=", 12154},            // nothing after "="
      {"X=A", 12154},           // neither "[" nor "{"
      {"X={", 12155},           // "{" without a count
      {"X={2A]", 12155},        // count not followed by "["
      {"X={2", 12155},          // the line ends in a group count
      {"X=[", 12156},           // ends after "["
      {"X=[A", 12157},          // ends in the id
      {"X=[!", 12157},          // ends after the mark
      {"X=[A,", 12158},         // ends after ","
      {"X=[A,Q]", 12158},       // bad requirement
      {"X=[A,M", 12159},        // ends after the requirement
      {"X=[A,MM]", 12159},      // requirement followed by something else
      {"X=[A,M,1x]", 12217},    // repeat count with a letter
      {"X=[A,M,12", 12217},     // the line ends in the repeat count
      {"X=[A@", 12172},         // ends after "@"
      {"X=[A@1", 12173},        // ends in the ordinal
      {"X=[A;1", 12173},        // ends in the lengths
      {"X=[A;x]", 12155},       // ";" followed by a letter
      {"X=[A]}", 12174},        // "}" without a group
      {"X=[A]+", 12160},        // ends after "+"
      {"X=[A]+P", 12161},       // ends after the rule code
      {"X=[A]+P01 02", 12162},  // a blank stops further positions
      {"X=[A]+Z0102", 12171},   // a code without a kind
      {"X=[A],.%", 12164},      // bad mask character
      {"X=[A],.[1", 12165},
      {"X=[A],.[1x]", 12166},
      {"X=[A],.[1:2", 12167},
      {"X=[A],.[1:2x]", 12168},
      {"X=[A],.*", 12169},
      {"X=[A],.*x", 12170},
  };
  // Only the last report is compared, so a line may give others before it. Severity 3 goes
  // together with a negative result: the line is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p(c.line);
    EXPECT_LT(p.result, 0);
    ASSERT_FALSE(p.td.host->reports.empty());
    EXPECT_EQ(p.LastReport(), c.number);
    EXPECT_EQ(p.td.host->reports.back().severity, 3);
    // The empty id is left out of the argument check. The other reports carry two arguments, the
    // line number 7 set by Parsed and the full text of the line.
    if (c.number != 12216) {
      ASSERT_EQ(p.td.host->reports.back().args.size(), 2u);
      EXPECT_EQ(p.td.host->reports.back().args[0], "7");
      EXPECT_EQ(p.td.host->reports.back().args[1], c.line);
    }
  }
  // A refused line without "=" leaves neither an id nor references behind.
  Parsed none("X");
  EXPECT_EQ(none.seg->GetId(), "");
  EXPECT_EQ(none.seg->GetParsedCount(), 0);
}

TEST(SefDefinition, GroupCountZeroIsWrittenOnceAndReported) {
  // A zero count is mended, not refused: the group's references are kept once, giving A,B,C,D. The
  // report has the same number as the refusals for a bad group count, and severity 2 instead of 3
  // is what tells them apart.
  Parsed p("X=[A]{0[B][C]}[D]");
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.Ids(), "A,B,C,D");
  ASSERT_EQ(p.td.host->reports.size(), 1u);
  EXPECT_EQ(p.td.host->reports[0].number, 12155u);
  EXPECT_EQ(p.td.host->reports[0].severity, 2);
  EXPECT_EQ(p.Written(), "X=[A][B][C][D]");
}

TEST(SefDefinition, ExpansionAndNestingAreBounded) {
  // 99999 x 99999 positions: refused, not expanded.
  Parsed big("X={99999[A]{99999[B]}}");
  EXPECT_LT(big.result, 0);
  EXPECT_EQ(big.LastReport(), 12155u);
  Parsed huge("X={99999999999999[A]}");
  EXPECT_LT(huge.result, 0);
  // Exactly the bound is fine.
  Parsed edge("X={" + std::to_string(kMaxExpandedPositions) + "[A]}");
  ASSERT_EQ(edge.result, 0);
  EXPECT_EQ(edge.seg->GetElementsCount(), kMaxExpandedPositions);
  // Nested groups deeper than the bound.
  std::string deep = "X=";
  // The "<=" opens one group more than allowed, while the loop for the accepted line stops exactly
  // at the bound. The groups need no "}" because the end of the line closes them. Each adds one
  // reference with count 1, hence kMaxGroupDepth positions in the accepted case.
  for (int i = 0; i <= kMaxGroupDepth; ++i) deep += "{1[A]";
  Parsed d(deep);
  EXPECT_LT(d.result, 0);
  EXPECT_EQ(d.LastReport(), 12155u);
  std::string fine = "X=";
  for (int i = 0; i < kMaxGroupDepth; ++i) fine += "{1[A]";
  Parsed f(fine);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.seg->GetElementsCount(), kMaxGroupDepth);
}

TEST(SefDefinition, PositionKeysPast99StayInNumericOrder) {
  std::string line = "X=";
  // Every id is different, so the writer finds nothing to fold into groups and the written line
  // can be compared with the input as it stands.
  for (int i = 1; i <= 120; ++i) line += "[E" + std::to_string(i) + "]";
  Parsed p(line);
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.seg->GetElementsCount(), 120);
  // Keys are padded to two digits and simply grow to three from 100 on. Compared as plain text
  // "100" would sort before "99", so the order must come from the number.
  EXPECT_EQ(p.seg->GetExpandedByNum(9)->GetPositionKey(), "09");
  EXPECT_EQ(p.seg->GetExpandedByNum(99)->GetPositionKey(), "99");
  EXPECT_EQ(p.seg->GetExpandedByNum(100)->GetPositionKey(), "100");
  EXPECT_EQ(p.seg->GetElementByOrdinal("100")->GetElementId(), "E100");
  EXPECT_EQ(p.seg->GetElementByOrdinal("120")->GetElementId(), "E120");
  EXPECT_EQ(p.Written(), line);
}

TEST(SefDefinition, MasksAreReadNumberedAndWrittenBack) {
  Parsed p("X=[A][B][C],.#@");
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.seg->GetMasksCount(), 1);
  CoSegMasks* m = p.seg->GetMasks("1");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetMaskNumber(), 1);
  EXPECT_EQ(m->GetSegmentId(), "X");
  ASSERT_EQ(m->GetCount(), 3);
  EXPECT_EQ(m->GetMask(1)->GetMark(), ".");
  EXPECT_EQ(m->GetMask(2)->GetMark(), "#");
  EXPECT_EQ(m->GetMask(3)->GetMark(), "@");
  // A mask entry without overrides reads as an empty requirement and length 0, not as the -1 that
  // a reference uses for a missing length.
  EXPECT_EQ(m->GetMask(2)->GetRequirement(), "");
  EXPECT_EQ(m->GetMask(2)->GetMinimumLength(), 0);

  // What follows a mark belongs to that mark: the M goes with "+", and "[1:5]" with the "." of the
  // second mask. The comma is what starts a new mask.
  Parsed q("X=[A][B],+M#,.[1:5]");
  ASSERT_EQ(q.seg->GetMasksCount(), 2);
  CoSegMasks* m1 = q.seg->GetMasks("1");
  CoSegMasks* m2 = q.seg->GetMasks("2");
  EXPECT_EQ(m1->GetMask(1)->GetMark(), "+");
  EXPECT_EQ(m1->GetMask(1)->GetRequirement(), "M");
  EXPECT_EQ(m1->GetMask(2)->GetMark(), "#");
  ASSERT_EQ(m2->GetCount(), 1);
  EXPECT_EQ(m2->GetMask(1)->GetMinimumLength(), 1);
  EXPECT_EQ(m2->GetMask(1)->GetMaximumLength(), 5);
  EXPECT_EQ(q.Written(), "X=[A][B],+M#,.[1:5]");
  EXPECT_EQ(q.Written(1), "X=[A][B]");
  // Masks are found by their unpadded number only, unlike positions, where "03" is as good as "3".
  EXPECT_EQ(q.seg->GetMasks("01"), nullptr);
  CoSegMasks* out = nullptr;
  // A number past the last mask is no error: the result is still 0, so a caller has to test the
  // returned pointer and not the result.
  EXPECT_EQ(q.seg->GetMask(3, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(SefDefinition, EmptyMasksAndMaskEntryForms) {
  // A comma at the very end still makes a mask, with the comma itself as its single mark, and it
  // is written back as it was read.
  Parsed p("X=[A],");
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.seg->GetMasksCount(), 1);
  ASSERT_EQ(p.seg->GetMasks("1")->GetCount(), 1);
  EXPECT_EQ(p.seg->GetMasks("1")->GetMask(1)->GetMark(), ",");
  EXPECT_EQ(p.seg->GetMasks("1")->GetMask(1)->GetUserRequirementDesc(), "NOT USED");
  EXPECT_EQ(p.Written(), "X=[A],");

  // Between two other masks nothing is made up: the middle one has no entries, yet it keeps its
  // number, so the last mask stays number 3.
  Parsed q("X=[A],#,,.");
  ASSERT_EQ(q.seg->GetMasksCount(), 3);
  EXPECT_EQ(q.seg->GetMasks("1")->GetMask(1)->GetMark(), "#");
  EXPECT_EQ(q.seg->GetMasks("2")->GetCount(), 0);
  EXPECT_EQ(q.seg->GetMasks("3")->GetMask(1)->GetMark(), ".");
  EXPECT_EQ(q.Written(), "X=[A],#,,.");

  // Not everything read here is kept. The third number in "[3:7:9]" is dropped, as is the M that
  // stands before any mark, so the written line ends in "[3:7]", the fourth mask unchanged and a
  // bare ".".
  Parsed r("X=[A][B],.*2,.[3],.[3:7:9],+M#.[1:5].*2,M.");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.seg->GetMasks("1")->GetMask(1)->GetCompositeMask(), 2);
  EXPECT_EQ(r.seg->GetMasks("2")->GetMask(1)->GetMinimumLength(), 3);
  EXPECT_EQ(r.seg->GetMasks("2")->GetMask(1)->GetMaximumLength(), 0);
  EXPECT_EQ(r.seg->GetMasks("3")->GetMask(1)->GetMinimumLength(), 3);
  EXPECT_EQ(r.seg->GetMasks("3")->GetMask(1)->GetMaximumLength(), 7);
  std::string text;
  r.seg->GetMasks("4")->FormatLine(text, 0);
  EXPECT_EQ(text, "+M#.[1:5].*2");
  // An override before the first mark changes nothing.
  ASSERT_EQ(r.seg->GetMasks("5")->GetCount(), 1);
  EXPECT_EQ(r.seg->GetMasks("5")->GetMask(1)->GetRequirement(), "");
  EXPECT_EQ(r.Written(), "X=[A][B],.*2,.[3],.[3:7],+M#.[1:5].*2,.");
}

TEST(SefDefinition, MaskUserRequirementWords) {
  Parsed p("X=[A][!B],.%.@$-&+#");
  ASSERT_LT(p.result, 0);  // % stops the line
  EXPECT_EQ(p.LastReport(), 12164u);
  // "." hands the question to the reference: position 1 has no mark and gives "USED", position 2
  // carries "!" and gives "MUST USE". The other marks have fixed words. A mask may also be longer
  // than the segment, with eight marks here over two positions.
  Parsed q("X=[A][!B],..@$-&+#");
  ASSERT_EQ(q.result, 0);
  CoSegMasks* m = q.seg->GetMasks("1");
  EXPECT_EQ(m->GetMask(1)->GetUserRequirementDesc(), "USED");
  EXPECT_EQ(m->GetMask(2)->GetUserRequirementDesc(), "MUST USE");
  EXPECT_EQ(m->GetMask(3)->GetUserRequirementDesc(), "MUST USE");
  EXPECT_EQ(m->GetMask(4)->GetUserRequirementDesc(), "RECOMMENDED");
  EXPECT_EQ(m->GetMask(5)->GetUserRequirementDesc(), "NOT RECOMMENDED");
  EXPECT_EQ(m->GetMask(6)->GetUserRequirementDesc(), "DEPENDENT");
  EXPECT_EQ(m->GetMask(7)->GetUserRequirementDesc(), "USED");
  EXPECT_EQ(m->GetMask(8)->GetUserRequirementDesc(), "NOT USED");
  // Position 9 does not exist: "." gives an empty text; an odd mark its own.
  CoSegMask odd(nullptr);
  // The entry finds its reference through the owning mask and its element number, so both are set
  // before the text is asked for.
  odd.SetOwner(m);
  odd.SetElementNumber(9);
  odd.SetMark(".");
  EXPECT_EQ(odd.GetUserRequirementDesc(), "");
  odd.SetMark("%");
  EXPECT_EQ(odd.GetUserRequirementDesc(), "<UNKNOWN>%<UNKNOWN>");
}

TEST(SefDefinition, ElementReferenceSettersAndReset) {
  Parsed p("X=[A,M][B][C]");
  CoSegEleObj* a = p.seg->GetExpandedByNum(1);
  CoSegEleObj* b = p.seg->GetExpandedByNum(2);
  EXPECT_EQ(b->GetRequirement(), "O");
  a->SetRequirement("C");  // mandatory stays
  EXPECT_EQ(a->GetRequirement(), "M");
  // The refused change on the mandatory reference does not count as a change; the flag turns to 1
  // only with the accepted one on b.
  EXPECT_EQ(p.seg->IsChangedByMask(), 0);
  b->SetRequirement("C");
  EXPECT_EQ(b->GetRequirement(), "C");
  EXPECT_EQ(p.seg->IsChangedByMask(), 1);
  // An unknown requirement is reported but stored all the same, so a report does not mean that the
  // old value is still there.
  b->SetRequirement("Q");
  EXPECT_EQ(p.LastReport(), 12453u);
  EXPECT_EQ(b->GetRequirement(), "Q");
  // A requirement the reader would refuse is not written.
  EXPECT_EQ(p.Written(), "X=[A,M][B][C]");
  CoSegEleObj* c = p.seg->GetExpandedByNum(3);
  // Setting an empty user requirement stores the word "USED", which differs from a reference never
  // touched: that one has an empty field, and Reset brings it back.
  c->SetUserRequirement("");
  EXPECT_EQ(c->GetUserRequirement(), "USED");
  c->SetUserRequirement("?");
  EXPECT_EQ(p.LastReport(), 12452u);
  // An unknown mark is likewise reported and kept, but its description falls back to "USED". A
  // blank after a known mark, as in "! ", does no harm.
  EXPECT_EQ(c->GetUserRequirement(), "?");
  EXPECT_EQ(c->GetUserRequirementDesc(), "USED");
  c->SetUserRequirement("! ");
  EXPECT_EQ(c->GetUserRequirementDesc(), "MUST USE");
  // Reset returns to the values of the parsed line, not to blanks: b reads "O" again because its
  // field was omitted there.
  EXPECT_EQ(p.seg->Reset(), 0);
  EXPECT_EQ(b->GetRequirement(), "O");
  EXPECT_EQ(c->GetUserRequirement(), "");
  EXPECT_EQ(p.seg->IsChangedByMask(), 0);

  EXPECT_EQ(c->GetRepeatCount(), 1);
  // Only leading digits count, so "1+" is kept as "1". Text without digits leaves 1 in the field,
  // and a negative ordinal ends as 0.
  c->SetCountDesc("12");
  EXPECT_EQ(c->GetRepeatCount(), 12);
  c->SetCountDesc("1+");
  EXPECT_EQ(c->GetCountDesc(), "1");
  c->SetCountDesc("x");
  EXPECT_EQ(c->GetRepeatCountField(), 1);
  c->SetOrdinalNumber(-4);
  EXPECT_EQ(c->GetOrdinalNumber(), 0);

  Parsed un("X=[A][B]", "UN");
  EXPECT_EQ(un.seg->GetExpandedByNum(1)->GetRequirement(), "C");
  // Without an owner there is no agency to supply a default, so the requirement is empty instead
  // of "O" or "C".
  CoSegEleObj loose(nullptr);
  EXPECT_EQ(loose.GetRequirement(), "");
}

// ---- the segment table in a document ----

const char* const kGuideline =
    ".VER 1.5\r\n"
    ".INI\r\n"
    "T,,004 010,X,X12-4010,Test\r\n"
    ".SEGS\r\n"
    "N1=[98,M][93,X][66,X][67,X]+P0304\r\n"
    "XX=[A@7][B][C001]\r\n"
    "YY=[B][Q9][C001,M]\r\n"
    "N1=[98]\r\n"
    ".COMS\r\n"
    "C001=[355,M][1018][649]\r\n"
    ".ELMS\r\n"
    "98=ID,2,3\r\n"
    "93=AN,1,60\r\n"
    "66=ID,1,2\r\n"
    "67=AN,2,80\r\n"
    "A=AN,1,1\r\n"
    "B=AN,1,2\r\n"
    "355=ID,2,2\r\n"
    "1018=R,1,15\r\n"
    "649=R,1,15\r\n"
    ".TEXT,SEGS\r\n"
    "XX~2,5,Name of B\r\n"
    "XX~3,5,Nobody\r\n"
    "N1~0,5,Every name\r\n"
    "N1,0,Party\r\n";

// The process id in the name keeps test runs going on at the same time from writing over each
// other. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path = TempPath() + "tolvex_sefsegs_" + std::to_string(ProcessId()) + "_" + name;
  File f;
  EXPECT_TRUE(f.Open(path, File::kWrite));
  EXPECT_TRUE(f.Write(text));
  EXPECT_TRUE(f.Close());
  return path;
}

TEST(SefSegmentTable, LoadLinksPositionsCompositesAndTexts) {
  Fixture fx;
  const std::string path = WriteTemp("guide.sef", kGuideline);
  ASSERT_GE(fx.td.Load(path), 0);
  CoSegmentTable* segs = fx.segs();
  ASSERT_NE(segs, nullptr);
  EXPECT_EQ(segs->Count(), 3);  // the second N1 is dropped
  CoSegment* n1 = segs->GetSegment("N1");
  ASSERT_NE(n1, nullptr);
  // Four references show that the first N1 won; the later definition of the same id has only one.
  EXPECT_EQ(n1->GetElementsCount(), 4);
  EXPECT_EQ(n1->GetExpandedByNum(1)->GetElement(), fx.elms()->GetElement("98"));
  EXPECT_EQ(n1->GetExpandedByNum(1)->GetDataType(), "ID");
  // The reference gives no lengths, so the 3 comes from the element's own line "98=ID,2,3".
  EXPECT_EQ(n1->GetExpandedByNum(1)->GetMaximumLength(), 3);
  EXPECT_EQ(n1->GetDependencies()->GetCount(), 1);

  // A composite position carries copies of the composite's components.
  CoSegment* xx = segs->GetSegment("XX");
  EXPECT_EQ(xx->IsCompositeElement(3), 1);
  EXPECT_EQ(xx->IsCompositeElement(2), 0);
  // The lookup goes by position and not by "@" number: "3" finds C001, whose ordinal is 2, since A
  // took 7 and B began the running count at 1.
  auto* c = dynamic_cast<CoSegComposite*>(xx->GetElementByOrdinal("3"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetOrdinalNumber(), 2);
  ASSERT_EQ(c->GetCount(), 3);
  EXPECT_EQ(c->GetComponent("1")->GetElementId(), "355");
  EXPECT_EQ(c->GetComponent("02")->GetElement(), fx.elms()->GetElement("1018"));
  EXPECT_EQ(c->GetComponent("02")->GetOwner(), xx);
  EXPECT_EQ(c->GetComponent("02")->GetOwnerComposite(), c);
  EXPECT_EQ(c->GetElement()->IsComposite(), 1);
  EXPECT_EQ(xx->GetExpandedByNum(1)->GetOrdinalNumber(), 7);

  // YY names an element that does not exist: 12450 with both ids.
  EXPECT_EQ(fx.td.host->CountReports(12450), 1);
  for (const auto& r : fx.td.host->reports) {
    if (r.number == 12450) {
      EXPECT_EQ(r.args, (std::vector<std::string>{"Q9", "YY"}));
    }
  }
  // A missing element does not remove the position. The reference stays with a null element and an
  // empty data type, so code that walks positions must allow for null.
  EXPECT_EQ(segs->GetSegment("YY")->GetExpandedByNum(2)->GetElement(), nullptr);
  EXPECT_EQ(segs->GetSegment("YY")->GetExpandedByNum(2)->GetDataType(), "");

  // Texts: B takes its own, the composite position (ordinal 2) not the one
  // for position 3, N1's position 0 text goes to every position.
  EXPECT_EQ(xx->GetExpandedByNum(2)->GetText("name or title"), "Name of B");
  EXPECT_EQ(xx->GetExpandedByNum(2)->GetDescription(), "Name of B");
  EXPECT_EQ(fx.td.host->CountReports(12498), 1);
  for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(n1->GetExpandedByNum(n)->GetText("name or title"), "Every name");
  EXPECT_EQ(n1->GetText("name or title"), "Party");
  EXPECT_EQ(n1->GetDescription(), "Party");
  EXPECT_EQ(fx.td.host->CountSevere(), 1);  // only the missing Q9
}

TEST(SefSegmentTable, VariantKeysAndSemanticReferenceTargets) {
  Fixture fx;
  ASSERT_GE(fx.td.Load(WriteTemp("guide2.sef", kGuideline)), 0);
  CoSegment* xx = fx.segs()->GetSegment("XX");
  CoSegEleObj* out = nullptr;
  std::string message;
  EXPECT_EQ(xx->GetElements(ole::Variant(int32_t(3)), &out, &message), 0);
  EXPECT_EQ(out, xx->GetElementByOrdinal("03"));
  EXPECT_EQ(xx->GetElements(ole::Variant("3"), &out, &message), 0);
  EXPECT_EQ(out, xx->GetElementByOrdinal("03"));
  // A fractional key is refused. The pointer still held the reference found before, so the null
  // shows that a failed lookup clears it.
  EXPECT_LT(xx->GetElements(ole::Variant(2.5), &out, &message), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(fx.td.host->reports.back().number, 12243u);
  EXPECT_EQ(fx.td.host->reports.back().args, std::vector<std::string>{"XX"});
  EXPECT_FALSE(message.empty());

  auto* ref = reinterpret_cast<CoSemRef*>(&message);  // only compared, never used
  CoSegmentTable* segs = fx.segs();
  segs->LinkSemanticReference(ref, "XX", "3", "1");  // a component: recorded nowhere
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(xx->GetExpandedByNum(n)->GetSemanticReference(), nullptr);
  EXPECT_EQ(xx->GetSemanticReference(), nullptr);
  // With the third argument empty, the fourth names a position of the segment; with both empty,
  // the reference is attached to the segment itself.
  segs->LinkSemanticReference(ref, "XX", "", "2");
  EXPECT_EQ(xx->GetExpandedByNum(2)->GetSemanticReference(), ref);
  segs->LinkSemanticReference(ref, "XX", "", "");
  EXPECT_EQ(xx->GetSemanticReference(), ref);
  // Nothing is checked afterwards; the call only has to return without touching a segment.
  segs->LinkSemanticReference(ref, "", "", "");  // no segment id: nothing
}

TEST(SefSegmentTable, SectionSavedAloneReadsBackToTheSameRecords) {
  Fixture fx;
  ASSERT_GE(fx.td.Load(WriteTemp("guide3.sef", kGuideline)), 0);
  const std::string part = TempPath() + "tolvex_sefsegs_" + std::to_string(ProcessId()) + "_segs.txt";
  ASSERT_EQ(fx.segs()->WriteSection(part), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(part, text));
  EXPECT_EQ(text, "N1=[98,M][93,X][66,X][67,X]+P0304\r\nXX=[A@7][B][C001]\r\nYY=[B][Q9][C001,M]\r\n");
  // Read back through a table of its own.
  TestDocument other;
  CoSegmentTable again(nullptr, other.doc.get());
  size_t start = 0;
  // Cuts at CR LF and handles a line only when its end is found, so it counts on the section text
  // ending in CR LF, as the comparison above has established.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    ASSERT_EQ(again.ProcessLine(text.substr(start, end - start), 1), 0);
  ASSERT_EQ(again.Count(), 3);
  for (int32_t n = 1; n <= 3; ++n) {
    // Records are paired by number, so this checks their order as well as their written form.
    CoObject* a = nullptr;
    CoObject* b = nullptr;
    fx.segs()->GetByNum(n, &a);
    again.GetByNum(n, &b);
    std::string la, lb;
    a->FormatLine(la, 0);
    b->FormatLine(lb, 0);
    EXPECT_EQ(la, lb);
  }
  RemoveFile(part);
}

}  // namespace

TEST(SefDefinition, CountsTooLargeAreReportedAndTakenAsTheLargest) {
  struct Case {
    const char* line;
    const char* digits;
  };
  // The second value is 2^31, one more than a signed 32-bit integer holds, so it is the smallest
  // count that must be reported.
  const Case cases[] = {
      {"X=[A,M,99999999999999999999]", "99999999999999999999"},  // an element's repeat
      {"X=[A,M,2147483648]", "2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p(c.line);
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.td.host->reports.size(), 1u);
    // The report has severity 2 and names the line number, the digits as they were written and the
    // whole line; the line itself is still accepted.
    EXPECT_EQ(Described(p.td.host->reports[0]), "2 12218: 7|" + std::string(c.digits) + "|" + c.line);
  }
  Parsed largest("X=[A,M,2147483647]");
  EXPECT_TRUE(largest.td.host->reports.empty());
  EXPECT_EQ(largest.seg->GetExpandedByNum(1)->GetRepeatCountField(), kLargestCount);
  Parsed over("X=[A,M,99999999999999999999]");
  EXPECT_EQ(over.seg->GetExpandedByNum(1)->GetRepeatCountField(), kLargestCount);
  // A group that large cannot be expanded: the count is reported before the refusal.
  Parsed group("X={99999999999999999999[A][B]}");
  EXPECT_LT(group.result, 0);
  ASSERT_FALSE(group.td.host->reports.empty());
  // The host records numbers without the top four bits of the constant, so these are masked off
  // before comparing.
  EXPECT_EQ(group.td.host->reports[0].number, kCountTooLarge & 0x0FFFFFFFu);
}
