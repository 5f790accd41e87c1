// The .SETS line: areas, positions and increments, ordinals with "@",
// sequences, loops with repeats, references with marks, masks, requirements
// and maximum use, loop-sequence numbering on and off, the reports of a bad
// line, and the writer that gives a line back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Holds the parsed set together with ParseLine's status, so that a test can look at a refused line
// as well as a good one. Assigning a new Parsed to the same variable destroys the earlier set, so
// segment references taken from that set must not be used after the assignment.
struct Parsed {
  std::unique_ptr<CoSets> set;
  int32_t status = 0;
};

// Takes a line through SetLine and ParseLine without asserting anything; each test judges the
// status itself. The set receives a plain pointer to d's document, so declare d before the Parsed
// that depends on it, as the tests here do.
Parsed Parse(TestDocument& d, const std::string& line) {
  Parsed p;
  p.set = std::make_unique<CoSets>(nullptr);
  // The reports of a bad line carry this number as their first argument, so the "7" expected
  // further down must change along with it.
  const int32_t number = 7;
  p.set->SetLine(d.doc.get(), line, &number);
  p.status = p.set->ParseLine();
  return p;
}

// Flag 0 asks for the full form that reads back to the same set; flag 1 asks for the abbreviated
// form, which drops marks, masks and default values.
std::string Written(CoSets& set, int32_t flag = 0) {
  std::string out;
  set.FormatLine(out, flag);
  return out;
}

// One reference as "id area/position/ordinal/sequence loop".
std::string Row(const CoSetsSegment& r) {
  // The loop path comes last, so a reference outside all loops ends in a bare space, as in "ST
  // 1/10/1/1 ". The expected strings below need that trailing space.
  return r.GetSegmentId() + " " + std::to_string(r.GetArea()) + "/" + std::to_string(r.GetPosition()) + "/" +
         std::to_string(r.GetOrdinal()) + "/" + std::to_string(r.GetSequence()) + " " + r.GetLoopSection();
}

std::vector<std::string> Rows(const CoSets& set) {
  std::vector<std::string> rows;
  // References are numbered from 1 up to and including the count, not from 0.
  for (int32_t n = 1; n <= set.GetSegmentReferenceCount(); ++n) rows.push_back(Row(*set.GetSegmentReferenceByNum(n)));
  return rows;
}

// Everything the reader derives for a reference, for comparing two reads.
std::string Full(const CoSets& set) {
  // Compares far more than Row does, because two sets can agree on every number and still differ
  // in tags, marks, repeat texts or loop sort keys. The round-trip tests depend on this to notice
  // a value lost in writing.
  std::string out = set.GetTransactionSetId() + "\n";
  for (int32_t n = 1; n <= set.GetSegmentReferenceCount(); ++n) {
    const CoSetsSegment& r = *set.GetSegmentReferenceByNum(n);
    out += Row(r) + " req=" + r.GetRequirementField() + " max=" + r.GetMaximumUseField() +
           " mask=" + std::to_string(r.GetMask()) + " mark=" + r.GetUserRequirementMark() +
           " marker=" + r.GetTableMarker() + " repeat=" + std::to_string(r.GetLoopRepeat()) + "/" +
           r.GetLoopRepeatText() + " level=" + std::to_string(r.GetLoopLevel()) + " tag=" + r.GetTag() +
           " current=" + r.GetCurrentLoop() + " loopPos=" + std::to_string(r.GetLoopPosition()) +
           " loopOrd=" + std::to_string(r.GetLoopOrdinalNumber()) + "\n";
  }
  for (const auto& e : set.GetLoops()) out += "loop " + e.first + " " + e.second.sortKey + "\n";
  return out;
}

}  // namespace

TEST(SefSetsGrammar, NumbersOfPlainReferencesAndAreas) {
  TestDocument d;
  Parsed p = Parse(d, "850=[ST,M][BEG,M]");
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.set->GetKey(), "850");
  EXPECT_EQ(Rows(*p.set), (std::vector<std::string>{"ST 1/10/1/1 ", "BEG 1/20/2/2 "}));
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(1)->GetRequirementField(), "M");

  // "^" opens area 2 and starts the position again, so N1 stands at 10, while ordinal and sequence
  // count on to 2 across the areas.
  p = Parse(d, "850=[ST,M]^[N1,O]");
  ASSERT_EQ(p.status, 0);
  const CoSetsSegment& n1 = *p.set->GetSegmentReferenceByNum(2);
  EXPECT_EQ(Row(n1), "N1 2/10/2/2 ");
  EXPECT_EQ(n1.GetTableMarker(), "^");

  // An increment applies to the reference behind it and stays in force: ST is at 10, A at 10 + 5 =
  // 15 and B at 15 + 5 = 20.
  p = Parse(d, "850=[ST]+5[A][B]");
  EXPECT_EQ(Rows(*p.set), (std::vector<std::string>{"ST 1/10/1/1 ", "A 1/15/2/2 ", "B 1/20/3/3 "}));

  // A body that starts with "^" stays in area 1; each later area starts
  // again from 0 with the set's first increment.
  p = Parse(d, "850=^[A]+5[B]^[C][D]^^-3[E]");
  ASSERT_EQ(p.status, 0);
  // The +5 ends with its area: C and D step by the first increment, 10, again. The run "^^" is a
  // single step from area 2 to area 3, and E lands at 0 - 3 = -3, so positions may be negative.
  EXPECT_EQ(Rows(*p.set),
            (std::vector<std::string>{"A 1/10/1/1 ", "B 1/15/2/2 ", "C 2/10/3/3 ", "D 2/20/4/4 ", "E 3/-3/5/5 "}));
  // Sign and digits of an increment are kept apart: "-3" gives the sign -1 and the text "3".
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(5)->GetIncrementSign(), -1);
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(5)->GetPositionIncrementText(), "3");
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(5)->GetTableMarker(), "^^");
}

TEST(SefSetsGrammar, LoopsTheirRepeatsAndPaths) {
  TestDocument d;
  Parsed p = Parse(d, "850=[ST]{N1:200[N1,M][N3]}[SE]");
  ASSERT_EQ(p.status, 0);
  const CoSetsSegment& n1 = *p.set->GetSegmentReferenceByNum(2);
  const CoSetsSegment& n3 = *p.set->GetSegmentReferenceByNum(3);
  const CoSetsSegment& se = *p.set->GetSegmentReferenceByNum(4);
  EXPECT_EQ(n1.GetLoopRepeat(), 200);
  EXPECT_EQ(n1.GetLoopLevel(), 1);
  EXPECT_EQ(n1.GetLoopSection(), "N1");
  EXPECT_EQ(n1.GetTag(), "N1");
  EXPECT_EQ(n3.GetLoopLevel(), 1);
  EXPECT_EQ(n3.GetTag(), "N1");
  // A member's loop position is that of the reference that opens the loop, here N1 at 20. The
  // repeat belongs to the opening reference alone, so N3 reports 0.
  EXPECT_EQ(n3.GetLoopPosition(), 20);
  EXPECT_EQ(n3.GetLoopRepeat(), 0);
  EXPECT_EQ(se.GetLoopLevel(), 0);
  EXPECT_EQ(se.GetTag(), "");
  ASSERT_EQ(p.set->GetLoopCount(), 1);
  // The key reads as area and then position, seven digits each: 0000001 for area 1 and 0000020 for
  // position 20.
  EXPECT_EQ(p.set->GetLoopKey("N1"), "00000010000020");
  EXPECT_EQ(p.set->GetLoopArea("N1"), 1);
  EXPECT_TRUE(p.set->IsLoopValid("N1"));
  EXPECT_FALSE(p.set->IsLoopValid("N3"));

  // ">1" has no upper bound and becomes 99999999 as a number, while the text keeps what was
  // written. A loop without a repeat counts as 1 but has an empty text, so the two cases stay
  // distinguishable.
  p = Parse(d, "850={LX:>1[LX]}");
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(1)->GetLoopRepeat(), 99999999);
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(1)->GetLoopRepeatText(), ">1");
  p = Parse(d, "850={LX[LX]}");
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(1)->GetLoopRepeat(), 1);
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(1)->GetLoopRepeatText(), "");

  // Nested loops: paths, current loops, loop positions and a tag of its own.
  p = Parse(d, "850=[ST]{:5[LIN]{SUB:9+3[SLN][N9]}[PO4]}[CTT]");
  ASSERT_EQ(p.status, 0);
  // The +3 inside the inner loop outlives that loop: SLN is at 20 + 3 = 23, N9 at 26, and PO4 and
  // CTT still step by 3 to 29 and 32 after the loops close.
  EXPECT_EQ(Rows(*p.set), (std::vector<std::string>{"ST 1/10/1/1 ", "LIN 1/20/2/2 LIN", "SLN 1/23/3/3 LIN;SLN",
                                                    "N9 1/26/4/4 LIN;SLN", "PO4 1/29/5/5 LIN", "CTT 1/32/6/6 "}));
  const CoSetsSegment& n9 = *p.set->GetSegmentReferenceByNum(4);
  EXPECT_EQ(n9.GetCurrentLoop(), "SLN");
  // The tag written in the loop's head, SUB, is separate from the path, which is built from the
  // ids of the opening references. The outer loop has no tag of its own and takes LIN from its
  // first reference.
  EXPECT_EQ(n9.GetTag(), "SUB");
  EXPECT_EQ(n9.GetLoopPosition(), 23);
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(5)->GetTag(), "LIN");
  EXPECT_EQ(p.set->GetLoopKey("LIN;SLN"), "00000010000023");
}

TEST(SefSetsGrammar, MarksMasksOrdinalsRequirementsAndMaximumUse) {
  TestDocument d;
  Parsed p = Parse(d, "850=[ST][REF*2@7,O,>1][X]");
  ASSERT_EQ(p.status, 0);
  const CoSetsSegment& ref = *p.set->GetSegmentReferenceByNum(2);
  EXPECT_EQ(ref.GetMask(), 2);
  EXPECT_EQ(ref.GetOrdinal(), 7);
  EXPECT_EQ(ref.GetRequirementField(), "O");
  EXPECT_EQ(ref.GetMaximumUseField(), ">1");
  // A written ordinal moves the counter, so the reference after @7 gets 8 and not 3.
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(3)->GetOrdinal(), 8);

  struct Case {
    const char* line;
    const char* mark;
    const char* id;
    int32_t mask;
    int32_t ordinal;
    const char* requirement;
    const char* maximumUse;
  };
  // Mask and ordinal may come in either order behind the id. When a mask stands on both sides of
  // the ordinal, as in "A*1@4*3", the later one counts and the mask is 3.
  const Case cases[] = {
      {"1=[.PER,O,3]", ".", "PER", 0, 1, "O", "3"},
      {"1=[!A]", "!", "A", 0, 1, "", ""},
      {"1=[$A,M]", "$", "A", 0, 1, "M", ""},
      {"1=[&A,,9]", "&", "A", 0, 1, "", "9"},
      {"1=[-A,F,>]", "-", "A", 0, 1, "F", ">"},
      {"1=[..A]", ".", ".A", 0, 1, "", ""},  // the character after a mark is always the id's
      {"1=[A@]", "", "A", 0, 1, "", ""},     // "@" without digits right after the id
      {"1=[A@4*3]", "", "A", 3, 4, "", ""},
      {"1=[A*1@4*3,C]", "", "A", 3, 4, "C", ""},
      {"1=[A*12]", "", "A", 12, 1, "", ""},
      {"1=[A,,25]", "", "A", 0, 1, "", "25"},
      {"1=[A B]", "", "A B", 0, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    p = Parse(d, c.line);
    ASSERT_EQ(p.status, 0);
    const CoSetsSegment& r = *p.set->GetSegmentReferenceByNum(1);
    EXPECT_EQ(r.GetUserRequirementMark(), c.mark);
    EXPECT_EQ(r.GetSegmentId(), c.id);
    EXPECT_EQ(r.GetMask(), c.mask);
    EXPECT_EQ(r.GetOrdinal(), c.ordinal);
    EXPECT_EQ(r.GetRequirementField(), c.requirement);
    EXPECT_EQ(r.GetMaximumUseField(), c.maximumUse);
  }
  // All lines above share one document, so this single check covers every one of them.
  EXPECT_EQ(d.host->CountSevere(), 0);
}

TEST(SefSetsGrammar, LoopSequenceNumbering) {
  TestDocument d;
  d->SetStdFlag('L', true);
  Parsed p = Parse(d, "850=[ST]{N1[N1]}");
  ASSERT_EQ(p.status, 0);
  const CoSetsSegment& n1 = *p.set->GetSegmentReferenceByNum(2);
  // With the L flag on, the loop itself takes an ordinal and a position step. ST has ordinal 1 at
  // 10, the loop takes 2 and 20, and so N1 gets 3 and 30.
  EXPECT_EQ(n1.GetOrdinal(), 3);
  EXPECT_EQ(n1.GetLoopOrdinalNumber(), 2);
  EXPECT_EQ(n1.GetPosition(), 30);

  // An increment before "{" is the loop's own; a loop ordinal replaces the
  // loop's number and counts the position once more.
  p = Parse(d, "850=[ST]+5{:3[N1][N3]}@40{[LX]}");
  ASSERT_EQ(p.status, 0);
  // ST is at 10, the loop steps to 15, N1 to 20 and N3 to 25. The second loop steps to 30 and LX
  // to 35. Its ordinal 40 stands in for the next loop number, so LX follows with 41.
  EXPECT_EQ(Rows(*p.set),
            (std::vector<std::string>{"ST 1/10/1/1 ", "N1 1/20/3/2 N1", "N3 1/25/4/3 N1", "LX 1/35/41/4 LX"}));
  // The increment before the brace is stored as the loop header's, and N1's own increment text
  // stays empty; this lets the writer put it back on the proper side of the brace.
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(2)->GetLoopHeaderIncrementText(), "5");
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(2)->GetPositionIncrementText(), "");
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(2)->GetLoopOrdinalNumber(), 2);
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(4)->GetLoopOrdinalNumber(), 40);

  // Areas do not restart positions in loop-sequence mode.
  p = Parse(d, "850=[A]^[B]");
  EXPECT_EQ(Rows(*p.set), (std::vector<std::string>{"A 1/10/1/1 ", "B 2/20/2/2 "}));

  // Without LS a loop ordinal only sets the counter.
  d->SetStdFlag('L', false);
  p = Parse(d, "850=[ST]@20{:5[N1][N2]}");
  // Here the loop takes no number or position of its own: N1 follows ST directly at 20 and counts
  // on from 20 to ordinal 21. The loop ordinal number therefore stays 0.
  EXPECT_EQ(Rows(*p.set), (std::vector<std::string>{"ST 1/10/1/1 ", "N1 1/20/21/2 N1", "N2 1/30/22/3 N1"}));
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(2)->GetLoopOrdinalNumber(), 0);
}

// Nothing behind the equal sign is a valid set with no references, whereas a line without the sign
// is refused (see BadLinesGiveTheirCodes).
TEST(SefSetsGrammar, EmptyBodyIsASetWithoutReferences) {
  TestDocument d;
  Parsed p = Parse(d, "850=");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.set->GetKey(), "850");
  EXPECT_EQ(p.set->GetSegmentReferenceCount(), 0);
  EXPECT_EQ(Written(*p.set), "850=");
}

TEST(SefSetsGrammar, BadLinesGiveTheirCodes) {
  struct Case {
    const char* line;
    std::vector<uint32_t> numbers;  // reports in order
  };
  // Reports hold their number without the top four bits of the code constant, so the expected
  // codes are cut the same way before they are compared.
  auto n = [](uint32_t code) { return code & 0x0FFFFFFFu; };
  // A stray character behind "]", "}" or "^" draws two reports, a general one and then one for the
  // place where it stood. At the very start of the body, as in "850=x", only the general one
  // appears. The order within each list matters, since the vectors are compared as a whole.
  const Case cases[] = {
      {"850[ST]", {n(kSetsNoEqualSign)}},
      {"=[ST]", {n(kSetsEmptyId)}},
      {"850=[ST]}", {n(kSetsCloseWithoutLoop)}},
      {"850=[ST]{N1[N1]", {n(kSetsLoopsOpen)}},
      {"850=[ST,]", {n(kSetsBadRequirement)}},
      {"850=[ST]^", {n(kSetsEndsAfterArea)}},
      {"850=^^", {n(kSetsEndsAfterArea)}},
      {"850=[X,", {n(kSetsBadMaximumUse)}},
      {"850=x", {n(kSetsUnexpected)}},
      {"850=[ST]x", {n(kSetsUnexpected), n(kSetsUnexpectedAfterClose)}},
      {"850={[A]}x", {n(kSetsUnexpected), n(kSetsUnexpectedAfterClose)}},
      {"850=^x", {n(kSetsUnexpected), n(kSetsUnexpectedAfterArea)}},
      {"850={", {n(kSetsEndsInLoopId)}},
      {"850={N1", {n(kSetsEndsInLoopId)}},
      {"850={:", {n(kSetsEndsAfterColon)}},
      {"850={:>", {n(kSetsEndsAfterColon)}},
      {"850={:>1", {n(kSetsEndsAfterColon)}},
      {"850={:12", {n(kSetsEndsInRepeat)}},
      {"850={:x[A]}", {n(kSetsBadRepeat)}},
      {"850={:>2[A]}", {n(kSetsBadRepeat)}},
      {"850={:5x[A]}", {n(kSetsBadRepeat)}},
      {"850={:[A]}", {n(kSetsBadRepeat)}},
      {"850=+", {n(kSetsBadIncrement)}},
      {"850=+5", {n(kSetsEndsInIncrement)}},
      {"850=+x[A]", {n(kSetsBadIncrement)}},
      {"850=+5x", {n(kSetsBadIncrement)}},
      {"850={:10+5{[A]}}", {n(kSetsBadIncrement)}},  // a loop must begin with its first reference
      {"850=@", {n(kSetsBadLoopOrdinal)}},
      {"850=@5", {n(kSetsEndsInLoopOrdinal)}},
      {"850=@5[A]", {n(kSetsBadLoopOrdinal)}},
      {"850=@x{[A]}", {n(kSetsBadLoopOrdinal)}},
      {"850=[", {n(kSetsEndsInSegmentId)}},
      {"850=[.", {n(kSetsEndsInSegmentId)}},
      {"850=[ST", {n(kSetsEndsInSegmentId)}},
      {"850=[ST*", {n(kSetsBadMask)}},
      {"850=[ST*x]", {n(kSetsBadMask)}},
      {"850=[ST*2", {n(kSetsEndsInMask)}},
      {"850=[ST*2*3]", {n(kSetsBadMask)}},
      {"850=[ST*2x]", {n(kSetsBadMask)}},
      {"850=[ST*2@", {n(kSetsEndsAfterMaskAt)}},
      {"850=[ST*2@x]", {n(kSetsBadOrdinal)}},
      {"850=[ST@", {n(kSetsEndsInOrdinal)}},
      {"850=[ST@5", {n(kSetsEndsInOrdinal)}},
      {"850=[ST@5@6]", {n(kSetsBadOrdinal)}},
      {"850=[ST@5x]", {n(kSetsBadOrdinal)}},
      {"850=[ST,X]", {n(kSetsBadRequirement)}},
      {"850=[ST,MX]", {n(kSetsBadAfterRequirement)}},
      {"850=[ST,M", {n(kSetsEndsInRequirement)}},
      {"850=[ST,M,", {n(kSetsBadMaximumUse)}},
      {"850=[ST,,x]", {n(kSetsBadMaximumUse)}},
      {"850=[ST,,]", {n(kSetsBadMaximumUse)}},
      {"850=[ST,,5", {n(kSetsEndsInMaximumUse)}},
      {"850=[ST,,>", {n(kSetsEndsInMaximumUse)}},
      {"850=[ST,,5x]", {n(kSetsBadMaximumUse)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each line gets a fresh document, so that the host's reports belong to this line alone.
    TestDocument d;
    Parsed p = Parse(d, c.line);
    EXPECT_LT(p.status, 0);
    std::vector<uint32_t> got;
    for (const Report& r : d.host->reports) {
      got.push_back(r.number);
      EXPECT_EQ(r.severity, 3);
      // This has to be an ASSERT, because the next checks index into args.
      ASSERT_EQ(r.args.size(), 2u);
      EXPECT_EQ(r.args[0], "7");
      EXPECT_EQ(r.args[1], c.line);
    }
    EXPECT_EQ(got, c.numbers);
    // A refusal undoes everything read so far. "850=[ST]{N1[N1]" fails only at its end, after two
    // good references and a loop, yet references, loops and key must all come back empty.
    EXPECT_EQ(p.set->GetSegmentReferenceCount(), 0);
    EXPECT_EQ(p.set->GetLoopCount(), 0);
    EXPECT_EQ(p.set->GetKey(), "");
  }
}

TEST(SefSetsGrammar, RefusedLineEndsTheLoadAndLeavesNoSet) {
  TestDocument d;
  // ProcessLine is called on the concrete table class, hence the cast; the ASSERT stops the test
  // before a null table could be used.
  auto* table = dynamic_cast<CoTransactionsetTable*>(d->GetTransactionsetTable());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->ProcessLine("850=[ST]", 3), 0);
  // The body ends inside a loop's head, so the status is negative and the table must not keep a
  // half-read 855.
  EXPECT_LT(table->ProcessLine("855=[ST]{", 4), 0);
  EXPECT_EQ(table->ProcessLine("850=[BEG]", 5), 0);  // a second line of a set id is dropped
  EXPECT_EQ(table->Count(), 1);
  EXPECT_EQ(table->GetTransactionset("855"), nullptr);
  // The first line of a set id wins: the reference is still ST, although the later line with BEG
  // returned 0.
  EXPECT_EQ(table->GetTransactionset("850")->GetSegmentReferenceByNum(1)->GetSegmentId(), "ST");
}

TEST(SefSetsWriter, WritesLinesBack) {
  TestDocument d;
  struct Case {
    const char* in;
    const char* out;  // nullptr: the same
  };
  // A loop tag equal to the id of the loop's first reference is left out, so "{N1:10[N1]" becomes
  // "{:10[N1]"; a differing tag such as X1 before [B] is written. Details that do not change the
  // numbers, such as "+0" and the zeros of "@007", must survive too.
  const Case cases[] = {
      {"850=[ST]{N1:10[N1][N3]}[SE]", "850=[ST]{:10[N1][N3]}[SE]"},
      {"850=[ST]{N1:10[N1][N3]}", "850=[ST]{:10[N1][N3]}"},
      {"850=^[ST,M][BCD*1,M][CUR*1][N9*1,,>1][.PER,,>1]+7[.SAC,,25]{:200+3[N1*1,M]+10[N2,,2]}{:10+3[.LM]+1[LQ,M,"
       "100]}^{:>1+160[CDD*1]+10[LIN*1]{:10+1[.LM][LQ,M,100]}}^[CTT*1][SE,M]",
       nullptr},
      {"997=[ST,M][AK1,M]{:999999[AK2]{:999999[AK3][AK4,,99]}[AK5,M]}[AK9,M][SE,M]", nullptr},
      {"850=[A]{X1:2[B]{:3[C]}}{:4[D]}^{Y:5[E]}", nullptr},
      {"850=[A]-5[B]+0[C]", nullptr},
      {"850=[.N1*2,M,>1][!A,F][$B,,>][&C][-D,C,9]", nullptr},
      // "@" ordinals stay where they were written, and the loop ordinal too
      {"850=[ST][A@7][B][C@3][D@007]", nullptr},
      {"850=[ST]@20{:5[N1][N2]}[SE]", nullptr},
      {"850=[ST]{:5[N1@40][N2]}[SE@2]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Parsed first = Parse(d, c.in);
    ASSERT_EQ(first.status, 0);
    const std::string out = Written(*first.set);
    EXPECT_EQ(out, c.out ? c.out : c.in);
    Parsed second = Parse(d, out);
    ASSERT_EQ(second.status, 0);
    // Equal text alone would not show a wrongly derived value, so both reads are compared in full.
    // Writing the second set must then give the same text again, which shows that the form is
    // stable.
    EXPECT_EQ(Full(*second.set), Full(*first.set));
    EXPECT_EQ(Written(*second.set), out);
  }
  EXPECT_EQ(d.host->CountSevere(), 0);
}

TEST(SefSetsWriter, LoopSequenceLinesReadBackToTheSameNumbers) {
  TestDocument d;
  d->SetStdFlag('L', true);
  const char* lines[] = {
      "850=[ST]{N1[N1]}",
      "850=[ST]+5{:3[N1][N3]}@40{[LX]}[SE]",
      "850=[ST]-2@9{X:>1[A]+4[B]}[SE]",
      "850=[A]{:2[B]{:3+2[C]}}[D]",
  };
  // The written text is not compared with the input, because only the derived numbers must agree
  // here. The lines mix header increments, loop ordinals, own tags and nested loops, each of which
  // shifts the count in this mode.
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Parsed first = Parse(d, line);
    ASSERT_EQ(first.status, 0);
    const std::string out = Written(*first.set);
    Parsed second = Parse(d, out);
    ASSERT_EQ(second.status, 0) << out;
    EXPECT_EQ(Full(*second.set), Full(*first.set)) << out;
    EXPECT_EQ(Written(*second.set), out);
  }
}

TEST(SefSetsWriter, AbbreviatedFormLeavesOutMarksMasksAndDefaults) {
  TestDocument d;
  Parsed p = Parse(d, "850=[N1,O,1][.N1*2,M,>1][X,C,5][Y,,1]");
  ASSERT_EQ(p.status, 0);
  // The requirements O and C and a maximum use of 1 count as defaults and vanish, while M stays.
  // In "[X,,5]" the empty requirement keeps its comma, without which 5 would be read as the
  // requirement.
  EXPECT_EQ(Written(*p.set, 1), "850=[N1][N1,M,>1][X,,5][Y]");
  std::string one;
  p.set->GetSegmentReferenceByNum(1)->FormatLine(one, 0);
  EXPECT_EQ(one, "N1,O,1");
  // The same string is passed in again and must hold only the second reference, so a segment's
  // FormatLine replaces the text instead of appending to it. It writes no brackets; those come
  // from the set.
  p.set->GetSegmentReferenceByNum(2)->FormatLine(one, 0);
  EXPECT_EQ(one, ".N1*2,M,>1");
}

TEST(SefSetsWriter, ChangedOrdinalIsWrittenSoThatItReadsBack) {
  TestDocument d;
  Parsed p = Parse(d, "850=[ST][A][B]");
  // Only A's number changes and B keeps 3. Counting on from 9 would give B the ordinal 10 on the
  // next read, so the writer has to add "@3" to B as well.
  p.set->GetSegmentReferenceByNum(2)->SetOrdinal(9);
  const std::string out = Written(*p.set);
  EXPECT_EQ(out, "850=[ST][A@9][B@3]");
  Parsed again = Parse(d, out);
  EXPECT_EQ(Rows(*again.set), Rows(*p.set));
}

TEST(SefSetsLookups, ReferencesBySequenceAndByOrdinal) {
  TestDocument d;
  Parsed p = Parse(d, "850=[ST][A@5][B@5][C]");
  ASSERT_EQ(p.status, 0);
  CoSetsSegment* out = nullptr;
  std::string error;
  // An integer or text key means the sequence, not the ordinal: 2 finds A, whose ordinal is 5.
  EXPECT_EQ(p.set->GetSegmentReference(ole::Variant(int32_t{2}), &out, &error), 0);
  EXPECT_EQ(out->GetSegmentId(), "A");
  EXPECT_EQ(p.set->GetSegmentReference(ole::Variant(int16_t{2}), &out, &error), 0);
  EXPECT_EQ(out->GetSegmentId(), "A");
  EXPECT_EQ(p.set->GetSegmentReference(ole::Variant("2"), &out, &error), 0);
  EXPECT_EQ(out->GetSegmentId(), "A");
  // "02" is a permitted key that matches nothing: status 0 and a null result. Callers must
  // therefore check the pointer as well as the status.
  EXPECT_EQ(p.set->GetSegmentReference(ole::Variant("02"), &out, &error), 0);
  EXPECT_EQ(out, nullptr);
  // A floating-point key is refused outright, even with a whole value. The result left from
  // earlier calls is cleared, and the error text equals the one given to the host.
  EXPECT_LT(p.set->GetSegmentReference(ole::Variant(2.0), &out, &error), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(d.host->CountReports(kSetsBadReferenceKey), 1);
  EXPECT_EQ(error, d.host->lastText);
  // The last reference of an ordinal wins.
  EXPECT_EQ(p.set->FindSegmentReferenceByOrdinal("5")->GetSegmentId(), "B");
  // The lookup by ordinal goes by numeric value, so "006" finds C, which follows B's 5 with 6. No
  // reference has the ordinal 2, since A jumped from 1 to 5.
  EXPECT_EQ(p.set->FindSegmentReferenceByOrdinal("006")->GetSegmentId(), "C");
  EXPECT_EQ(p.set->FindSegmentReferenceByOrdinal("2"), nullptr);
}

TEST(SefSetsReference, GettersWithDefaults) {
  TestDocument d;
  Parsed p = Parse(d, "850=[ST][A,,>1][BEG,M,7]");
  const CoSetsSegment& st = *p.set->GetSegmentReferenceByNum(1);
  // These getters fill in a default for an empty field, unlike GetRequirementField and
  // GetMaximumUseField, which return what was written.
  EXPECT_EQ(st.GetMaximumUse(), 1);
  EXPECT_EQ(st.GetMaximumUseText(), "1");
  EXPECT_EQ(st.GetRequirement(), "O");
  EXPECT_EQ(st.GetUserRequirement(), "USED");
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(2)->GetMaximumUse(), 99999999);
  const CoSetsSegment& beg = *p.set->GetSegmentReferenceByNum(3);
  EXPECT_EQ(beg.GetMaximumUse(), 7);
  EXPECT_EQ(beg.GetReference(), "BEG30");
  EXPECT_EQ(beg.GetOrdinalText(), "3");

  TestDocument un;
  const int32_t number = 1;
  CoSets set(nullptr);
  // With "UN" passed as the last argument, an empty requirement defaults to C, where the set above
  // gives O.
  set.SetLine(un.doc.get(), "ORDERS=[UNH]", &number, "UN");
  ASSERT_EQ(set.ParseLine(), 0);
  EXPECT_EQ(set.GetSegmentReferenceByNum(1)->GetRequirement(), "C");
}

namespace {
// Picks the texts of client notices whose first value is 1, in the order they were sent, so that
// the tests can compare complete lists.
std::vector<std::string> Notices(const FakeHost& host) {
  std::vector<std::string> texts;
  for (const Event& e : host.events)
    if (e.id == kNotifyClient && e.a == 1) texts.push_back(e.text);
  return texts;
}
}  // namespace

TEST(SefSetsReference, SettersNotifyAndRefuse) {
  TestDocument d;
  Parsed p = Parse(d, "850=[ST,M]{:5[N1][N3,,2]}[SE]");
  CoSetsSegment& st = *p.set->GetSegmentReferenceByNum(1);
  CoSetsSegment& n1 = *p.set->GetSegmentReferenceByNum(2);
  CoSetsSegment& n3 = *p.set->GetSegmentReferenceByNum(3);

  // The events are cleared before each group of setters, because the lists below must match
  // exactly, including the calls that send nothing.
  d.host->events.clear();
  for (const char* bad : {"0", "", "5x"}) n3.SetMaximumUseText(bad);
  EXPECT_EQ(n3.GetMaximumUseField(), "2");
  n3.SetMaximumUseText(">1");
  EXPECT_EQ(n3.GetMaximumUseField(), ">1");
  n3.SetMaximumUseText("25");
  EXPECT_EQ(n3.GetMaximumUseField(), "25");
  // The numeric setter turns 0 into an empty text, so its notice shows '' where the text setter's
  // shows '0'.
  n3.SetMaximumUse(0);
  EXPECT_EQ(n3.GetMaximumUseField(), "25");
  EXPECT_EQ(Notices(*d.host), (std::vector<std::string>{
                                  "Maximum Use set value '0' is not valid.  Maximum Use value not changed.",
                                  "Maximum Use set value '' is not valid.  Maximum Use value not changed.",
                                  "Maximum Use set value '5x' is not valid.  Maximum Use value not changed.",
                                  "Maximum Use '2' changed to '>1'.",
                                  "Maximum Use '>1' changed to '25'.",
                                  "Maximum Use set value '' is not valid.  Maximum Use value not changed.",
                              }));

  d.host->events.clear();
  n3.SetRequirement("X");
  n3.SetRequirement("");
  EXPECT_EQ(n3.GetRequirementField(), "");
  st.SetRequirement("M");  // the same: nothing
  // Changing a mandatory reference is allowed but sends a warning first and the change notice
  // second.
  st.SetRequirement("O");
  EXPECT_EQ(st.GetRequirementField(), "O");
  EXPECT_EQ(Notices(*d.host),
            (std::vector<std::string>{"Requirement set value 'X' is invalid.  Requirement not changed.",
                                      "Requirement set value '' is invalid.  Requirement not changed.",
                                      "WARNING: Mandatory requirement should not be changed.",
                                      "Requirement 'M' changed to 'O'."}));

  d.host->events.clear();
  // The words are stored as the reference's mark: "MUST USE" becomes "!" and "USED" becomes no
  // mark. The comparison is case-sensitive, so the lower-case form is refused and the mark stays.
  n3.SetUserRequirement("MUST USE");
  EXPECT_EQ(n3.GetUserRequirementMark(), "!");
  n3.SetUserRequirement("USED");
  EXPECT_EQ(n3.GetUserRequirementMark(), "");
  n3.SetUserRequirement("must use");
  EXPECT_EQ(n3.GetUserRequirementMark(), "");
  EXPECT_EQ(Notices(*d.host),
            (std::vector<std::string>{
                "User Requirement 'USED' changed to 'MUST USE'.", "User Requirement 'MUST USE' changed to 'USED'.",
                "User Requirement set value 'must use' not valid.  User Requirement not changed."}));

  d.host->events.clear();
  // A repeat can be changed only on the reference that opens a loop. Setting one elsewhere would
  // add a loop, and 0 on an opening reference would remove one; both are refused with a notice,
  // and the old value stays.
  n3.SetLoopRepeat(5);  // inside a loop it does not open
  EXPECT_EQ(n3.GetLoopRepeat(), 0);
  n1.SetLoopRepeat(0);
  EXPECT_EQ(n1.GetLoopRepeat(), 5);
  st.SetLoopRepeat(0);  // no notice
  n1.SetLoopRepeat(12);
  EXPECT_EQ(n1.GetLoopRepeat(), 12);
  EXPECT_EQ(n1.GetLoopRepeatText(), "12");
  n1.SetLoopRepeatText("x");
  n1.SetLoopRepeatText(">1");
  EXPECT_EQ(n1.GetLoopRepeat(), 99999999);
  EXPECT_EQ(Notices(*d.host),
            (std::vector<std::string>{
                "Cannot add a Loop by setting a repeat value greater than zero.  Loop Repeat value not changed for "
                "this segment.",
                "Cannot remove a Loop by setting a repeat value to zero.  Loop Repeat value not changed.",
                "Loop Repeat '5' changed to '12'.",
                "Loop Repeat value 'x' is invalid.  Loop Repeat value not changed .",
                "Loop Repeat '12' changed to '>1'.",
            }));

  d.host->events.clear();
  // A negative ordinal is raised to 0, and the notice shows the stored 0, not -3.
  n3.SetOrdinal(-3);
  EXPECT_EQ(n3.GetOrdinal(), 0);
  n3.SetMask(2);
  n3.SetTag("X");
  n3.SetSequence(9);
  // The value is split into digits and sign, as the reader does it. The notice carries only the
  // digits, so it says '4' for -4.
  n3.SetPositionIncrement(-4);
  EXPECT_EQ(n3.GetPositionIncrementText(), "4");
  EXPECT_EQ(n3.GetIncrementSign(), -1);
  EXPECT_EQ(Notices(*d.host),
            (std::vector<std::string>{"Ordinal number '3' changed to '0'.", "Mask '0' changed to '2'.",
                                      "Loop Segment Tag 'N1' changed to 'X'.", "Sequence count '3' changed to '9'.",
                                      "Position Number increment '' changed to '4'."}));
  EXPECT_EQ(d.host->CountSevere(), 0);
}

TEST(SefSetsReference, LoopWithoutRepeatTakesARepeatText) {
  TestDocument d;
  Parsed p = Parse(d, "850={[N1][N3]}");
  CoSetsSegment& n1 = *p.set->GetSegmentReferenceByNum(1);
  // N1 opens a loop whose repeat text is empty, which is enough for the setter to accept a value;
  // the writer then adds the ":4" that was not in the line.
  n1.SetLoopRepeat(4);
  EXPECT_EQ(n1.GetLoopRepeatText(), "4");
  EXPECT_EQ(Written(*p.set), "850={:4[N1][N3]}");
}

TEST(SefSetsGrammar, CountsTooLargeAreReportedAndTakenAsTheLargest) {
  struct Case {
    const char* line;
    const char* digits;
  };
  // 2147483648 is one more than a signed 32-bit integer can hold, so it is the smallest count that
  // must be reported.
  const Case cases[] = {
      {"850=[ST]{N1:99999999999999999999[N1][N3]}", "99999999999999999999"},  // a loop's repeat
      {"850=[ST]{N1:2147483648[N1]}", "2147483648"},
      {"850=[ST][N1,,99999999999999999999]", "99999999999999999999"},  // a maximum use
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TestDocument d;
    Parsed p = Parse(d, c.line);
    // Unlike a grammar error, an oversized count does not refuse the line: the report has severity
    // 2 instead of 3, and the references are kept.
    EXPECT_GE(p.status, 0);
    ASSERT_EQ(d.host->reports.size(), 1u);
    EXPECT_EQ(Described(d.host->reports[0]), "2 12218: 7|" + std::string(c.digits) + "|" + c.line);
    EXPECT_GE(p.set->GetSegmentReferenceCount(), 2);  // the line is read on
  }
  TestDocument d;
  // The largest 32-bit value itself still fits and must pass without a report.
  Parsed p = Parse(d, "850=[ST]{N1:2147483647[N1]}");
  EXPECT_TRUE(d.host->reports.empty());
  EXPECT_EQ(p.set->GetSegmentReferenceByNum(2)->GetLoopRepeat(), kLargestCount);
}
