// Transaction sets: the .SETS line read into references (positions,
// ordinals, areas, loops, with the loop-sequence flag off and on) and
// written back, the reader's refusals, the structure edits as set lines
// before and after, the reference edits with their messages, the set table
// and the set texts.
#include <gtest/gtest.h>

#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_SETS/oSetsTable.h"
#include "support/editor_engine.h"
#include "support/report_codes.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// Segments every set below may use.
const char* const kSegs[] = {".SEGS", "ST=[143],.,.", "SE=[96]", "BEG=[353]", "A=[1]",  "B=[1]", "C=[1]",
                             "X=[1]", "N1=[98]",      "N2=[93]", "N3=[166]",  "N9=[1]", "ID=[1]"};

// Builds a whole guideline around one set line. Without the flag the set line is the fourth line
// of the text (.INI, T, .SETS, then the set), the number ReaderRefusals expects in its message;
// with the flag it moves to the fifth.
std::string Guideline(const std::string& setLine, bool loopSequence, const std::string& more = std::string()) {
  std::string text = Lines({".INI", "T,,004 010,X,X12,Test"});
  // The LS flag is on only when this line is there, and it has to stand before .SETS because it
  // changes how the set line's positions and ordinals are counted.
  if (loopSequence) text += Lines({".STD ,LS"});
  text += ".SETS\r\n" + setLine + "\r\n";
  // The first entry of kSegs is the .SEGS keyword itself, so this loop opens the section as well
  // as filling it.
  for (const char* line : kSegs) text += std::string(line) + "\r\n";
  text +=
      Lines({".ELMS", "1=AN,1,9", "93=AN,1,60", "96=N0,1,10", "98=ID,2,3", "143=ID,3,3", "166=AN,1,55", "353=ID,2,2"});
  // The extra text lands after the .ELMS lines, so a caller has to begin it with a section keyword
  // of its own, as the tests do with .SETS and .TEXT,SETS.
  return text + more;
}

// The engine hands out its table under a more general type; the cast gives the tests the concrete
// table with its add, remove and save calls.
CoTransactionsetTable& Sets(EditorFixture& f) {
  return *static_cast<CoTransactionsetTable*>(f.engine.GetTransactionsetTable());
}

// Load a guideline before calling this. The default id fits the lines built on 850; a test with
// another set id passes it, as ReadingDefaultsAndWords does with ORDERS.
CoSets& Set(EditorFixture& f, const std::string& id = "850") {
  CoSets* set = Sets(f).GetTransactionset(id);
  EXPECT_NE(set, nullptr);
  return *set;
}

// The 0 asks for the full form, with marks, mask numbers, ordinals and written defaults kept.
// TheCompactFormDropsDefaults passes 1 for the short one.
std::string LineOf(CoSets& set) {
  std::string line;
  set.FormatLine(line, 0);
  return line;
}

// "ST 10 1 a1 d0 | ..." : segment, position, ordinal, area, depth, and for
// references in loops the loop path, loop id and repeat count.
std::string Facts(const CoSets& set) {
  // An empty set yields an empty string, which is what the "850=" case expects.
  std::string out;
  // References are numbered from 1, and GetReference returns null past the last one; that null
  // ends the loop, so no count is needed.
  for (int32_t n = 1; const CoSetsSegment* r = set.GetReference(n); ++n) {
    if (n > 1) out += " | ";
    out += r->GetSegmentId() + " " + std::to_string(r->GetPosition()) + " " + std::to_string(r->GetOrdinal()) + " a" +
           std::to_string(r->GetArea()) + " d" + std::to_string(r->GetLoopLevel());
    // Outside loops the path, loop id and loop position are left out, so a reference at depth 0
    // ends after its depth, as in "SE 50 5 a1 d0".
    if (r->GetLoopLevel() > 0)
      out += " " + r->GetLoopPath() + " " + r->GetLoopId() + " lp" + std::to_string(r->GetLoopPosition());
    // Only the reference that opens a loop shows the repeat. In {:>1[N1][N2]} N1 carries
    // r99999999, the value read for ">1", and N2 carries none.
    if (r->OpensLoop()) out += " r" + std::to_string(r->GetMaximumLoop());
  }
  return out;
}

// The written line may differ from the one read, because writing normalises: [ST@4*2,M,1] comes
// back as [ST*2@4,M,1], and {N1[N1]} as {[N1]}.
struct LineCase {
  bool ls;
  std::string line, facts, written;
};

// Positions grow by an increment that starts at 10 and stays in force until a sign changes it:
// [A]+5[B]+15[C]-5[X] gives 10, 15, 30 and 25. Ordinals count on from the last one, so [ST@5][BEG]
// gives 5 and 6. With LS on the brace counts too: in [ST]{:>1[N1]...} ST has 10 and ordinal 1, the
// brace 20 and 2, and N1 30 and 3.
TEST(SetLines, ReadIntoReferencesAndWrittenBack) {
  // clang-format off
  const LineCase cases[] = {
      {false, "850=", "", "850="},
      {false, "850=[ST,M][BEG,M]", "ST 10 1 a1 d0 | BEG 20 2 a1 d0", "850=[ST,M][BEG,M]"},
      // A later area starts again at the line's first increment (LS off).
      {false, "850=^[ST,M]^[N1]", "ST 10 1 a1 d0 | N1 10 2 a2 d0", "850=^[ST,M]^[N1]"},
      {true, "850=^[ST,M]^[N1]", "ST 10 1 a1 d0 | N1 20 2 a2 d0", "850=^[ST,M]^[N1]"},
      {false, "850=+5[A][B]^[C]", "A 5 1 a1 d0 | B 10 2 a1 d0 | C 5 3 a2 d0", "850=+5[A][B]^[C]"},
      {false, "850=[A]+5[B]+15[C]-5[X]", "A 10 1 a1 d0 | B 15 2 a1 d0 | C 30 3 a1 d0 | X 25 4 a1 d0",
       "850=[A]+5[B]+15[C]-5[X]"},
      {false, "850=[ST@5][BEG]", "ST 10 5 a1 d0 | BEG 20 6 a1 d0", "850=[ST@5][BEG]"},
      {false, "850=[ST*2@4,M,1]", "ST 10 4 a1 d0", "850=[ST*2@4,M,1]"},
      {false, "850=[ST@4*2,M,1]", "ST 10 4 a1 d0", "850=[ST*2@4,M,1]"},
      // Loops: the loop id equal to the segment id is not written; a repeat is.
      {false, "850=[ST]{N1:>1[N1][N2]{N3:5[N3]}}[SE]",
       "ST 10 1 a1 d0 | N1 20 2 a1 d1 N1 N1 lp20 r99999999 | N2 30 3 a1 d1 N1 N1 lp20 | "
       "N3 40 4 a1 d2 N1;N3 N3 lp40 r5 | SE 50 5 a1 d0",
       "850=[ST]{:>1[N1][N2]{:5[N3]}}[SE]"},
      {false, "850={N1[N1]}", "N1 10 1 a1 d1 N1 N1 lp10 r1", "850={[N1]}"},
      {false, "850={:1[N1]}{L2:>1+5[N2]}", "N1 10 1 a1 d1 N1 N1 lp10 r1 | N2 15 2 a1 d1 N2 L2 lp15 r99999999",
       "850={:1[N1]}{L2:>1+5[N2]}"},
      // With LS on a loop's brace takes a position and an ordinal of its own.
      {true, "850=[ST]{:>1[N1][N2]}[SE]",
       "ST 10 1 a1 d0 | N1 30 3 a1 d1 N1 N1 lp20 r99999999 | N2 40 4 a1 d1 N1 N1 lp20 | SE 50 5 a1 d0",
       "850=[ST]{:>1[N1][N2]}[SE]"},
      {true, "850=[ST]@7{:>1[N1]}", "ST 10 1 a1 d0 | N1 30 8 a1 d1 N1 N1 lp20 r99999999", "850=[ST]@7{:>1[N1]}"},
      {true, "850=[ST]+5{:2[N1]}", "ST 10 1 a1 d0 | N1 20 3 a1 d1 N1 N1 lp15 r2", "850=[ST]+5{:2[N1]}"},
      // Marks, masks, requirement, maximum use.
      {false, "850=[!ST*2@7,M,1][ID,,99][.N1,,>1][$A,C]", "ST 10 7 a1 d0 | ID 20 8 a1 d0 | N1 30 9 a1 d0 | A 40 10 a1 d0",
       "850=[!ST*2@7,M,1][ID,,99][.N1,,>1][$A,C]"},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    // The line alone would not identify a failing case, since 850=^[ST,M]^[N1] is run with the
    // flag both off and on.
    SCOPED_TRACE(c.line + (c.ls ? " (LS)" : ""));
    EditorFixture f;
    ASSERT_GE(f.Load(Guideline(c.line, c.ls)), 0);
    // front() is evaluated only when the expectation fails, that is when there is a message, so an
    // empty list does no harm here.
    EXPECT_TRUE(f.sink.messages.empty()) << f.sink.messages.front();
    CoSets& set = Set(f);
    EXPECT_EQ(Facts(set), c.facts);
    EXPECT_EQ(LineOf(set), c.written);
    // The written line reads back to the same references.
    EditorFixture again;
    // The same flag has to be used for the second reading, because it decides the positions: N1 in
    // 850=^[ST,M]^[N1] is at 10 with LS off and at 20 with it on.
    ASSERT_GE(again.Load(Guideline(c.written, c.ls)), 0);
    EXPECT_EQ(Facts(Set(again)), c.facts);
  }
}

// The short form loses the mark, the mask number, the ordinal, a maximum use of 1 and the
// requirement O, but keeps M. So it can't be read back to the same references, unlike the full
// form.
TEST(SetLines, TheCompactFormDropsDefaults) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[!ST*2@7,M,1][ID,O,1]", false)), 0);
  std::string line;
  Set(f).FormatLine(line, 1);
  EXPECT_EQ(line, "850=[ST,M][ID]");
}

// The ordinal 99999999999 does not fit in 32 bits and becomes 2147483647 with one warning. The
// loop repeat is exactly 2147483647, so it is taken as it stands and adds no second report.
TEST(SetLines, ACountTooLargeIsTakenAtTheLimitWithAWarning) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST@99999999999]{:2147483647[N1]}", false)), 0);
  EXPECT_EQ(testing::ReportCodes(f.sink), testing::CodeText(0x20002FBAu));
  EXPECT_EQ(Set(f).GetReference(1)->GetOrdinal(), 2147483647);
  EXPECT_EQ(Set(f).GetReference(2)->GetMaximumLoop(), 2147483647);
}

// Some lines draw more than one report: 850=[ST]x gives 0x40002F8F and then 0x40002F98.
struct RefusalCase {
  std::string line;
  std::vector<uint32_t> codes;  // the reports in their order
};

// Each line breaks off or goes wrong at a different point of the syntax, and the code tells which.
// An open bracket, for example, is reported differently after the segment id, the requirement, the
// maximum use, the mask number and the ordinal.
TEST(SetLines, ReaderRefusals) {
  {
    // The line's number and the line are the report's arguments.
    EditorFixture f;
    // The result of Load is not checked in this test; the reports and the missing set are what
    // show the refusal.
    f.Load(Guideline("850", false));
    // This has to be an ASSERT, because the next statement reads the first message.
    ASSERT_FALSE(f.sink.messages.empty());
    EXPECT_NE(f.sink.messages.front().find("Line 4: the transaction set line has no \"=\": 850"), std::string::npos)
        << f.sink.messages.front();
  }
  // clang-format off
  const RefusalCase cases[] = {
      {"850", {0x40002F57u}}, {"=[ST]", {0x40002F58u}},
      {"850=[ST,X]", {0x40002F7Eu}}, {"850=[ST,MX]", {0x40002F7Fu}}, {"850=[ST,M,]", {0x40002FA0u}},
      {"850=[ST,M", {0x40002F9Fu}}, {"850=[ST,M,5", {0x4000309Du}},
      {"850=}", {0x40002F8Fu}}, {"850=[ST]x", {0x40002F8Fu, 0x40002F98u}}, {"850=^}", {0x40002F8Fu, 0x40002F9Au}},
      {"850={", {0x40002F90u}}, {"850={N1", {0x40002F91u}}, {"850=[ST", {0x40002F92u}}, {"850=[", {0x40002F92u}},
      {"850={:", {0x40002F93u}}, {"850={:>1", {0x40002F93u}}, {"850={:5", {0x40002F94u}}, {"850={:x", {0x40002F95u}},
      {"850={:5x", {0x40002F95u}}, {"850=[ST]}", {0x40002F96u}}, {"850={[N1]", {0x40002F97u}}, {"850=[A]^", {0x40002F99u}},
      {"850=+5", {0x40002F9Bu}}, {"850=+x[A]", {0x40002F9Cu}}, {"850=+5x", {0x40002F9Cu}}, {"850={:5+5{[A]}}", {0x40002F9Cu}},
      {"850=@5", {0x40002F9Du}}, {"850=@5[A]", {0x40002F9Eu}},
      {"850=[ST*]", {0x40002FA2u}}, {"850=[ST*2", {0x4000309Eu}}, {"850=[ST*2x]", {0x40002FA2u}},
      {"850=[ST@x]", {0x40002FA3u}}, {"850=[ST*2@", {0x4000309Fu}}, {"850=[ST@3", {0x400030A0u}},
      {"850=[ST@3x]", {0x40002FA3u}},
  };
  // clang-format on
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.line);
    EditorFixture f;
    f.Load(Guideline(c.line, false));
    std::string expected;
    // The codes are joined into one string, so the comparison below fails on a missing report, an
    // extra one or a changed order.
    for (uint32_t code : c.codes) expected += testing::CodeText(code);
    EXPECT_EQ(testing::ReportCodes(f.sink), expected);
    // The set is not kept.
    EXPECT_EQ(Sets(f).GetCount(), 0);
  }
}

// One edit on the set of a line, and the line it leaves.
struct EditCase {
  // Used as the trace text, since the set line before the edit is shared by several cases.
  const char* name;
  bool ls;
  std::string before;
  // A plain function pointer, so the lambdas in the table must not capture anything. The result is
  // the edit's status, and the test expects 0 in each case, even for the removal of index 5 from a
  // set with one reference.
  int32_t (*edit)(CoSets& set);
  // The full form of the line. An @ appears where an ordinal no longer follows from the one before
  // it, so these texts also show that existing references keep their ordinals and that a new one
  // gets the highest ordinal plus one.
  std::string after;
};

// The false places X after the reference, true would place it before. X takes the middle if there
// is room: between A at 10 and B at 15 it gets 12. With B at 11 there is no room, so X gets 20 and
// B is pushed to 30, while C at 40 stays.
int32_t InsertAfterFirst(CoSets& s) { return s.InsertSegmentReference(s.GetReference(1), "X", false, nullptr); }
// Inserts after the second reference, not the first. In 850=[A][B]^[C] that is the last of area 1,
// so X gets 30 there and C keeps position 10 and ordinal 3 in area 2.
int32_t InsertAfterFirst2(CoSets& s) { return s.InsertSegmentReference(s.GetReference(2), "X", false, nullptr); }

// clang-format off
const EditCase kEdits[] = {
    {"insert after, room left", false, "850=[A]+5[B]+25[C]", &InsertAfterFirst, "850=[A]+2[X@4]+3[B@2]+25[C]"},
    {"insert after, followers pushed", false, "850=[A]+1[B]+29[C]", &InsertAfterFirst, "850=[A][X@4][B@2][C]"},
    {"insert before the first", false, "850=^[A][B]",
     [](CoSets& s) { return s.InsertSegmentReference(s.GetReference(1), "X", true, nullptr); }, "850=^+5[X@3][A@1]+10[B]"},
    {"insert at the end of an area leaves the next area", false, "850=[A][B]^[C]", &InsertAfterFirst2,
     "850=[A][B][X@4]^[C@3]"},
    {"insert before the first of an area opens the area", false, "850=[A]^[C][D]",
     [](CoSets& s) { return s.InsertSegmentReference(s.GetReference(2), "X", true, nullptr); },
     "850=[A]^+5[X@4][C@2]+10[D]"},
    {"insert before a loop stands outside it", false, "850=[A]{:>1[N1]}",
     [](CoSets& s) { return s.InsertSegmentReference(s.GetReference(2), "X", true, nullptr); }, "850=[A]+5[X@3]{:>1[N1@2]}"},
    {"insert into a loop", false, "850=[A]{:>1[N1][N2]}[B]",
     [](CoSets& s) { return s.InsertSegmentReference(s.GetReference(2), "X", false, nullptr); },
     "850=[A]{:>1[N1]+5[X@5][N2@3]}+10[B]"},
    {"append", false, "850=[A]+20[B]", [](CoSets& s) { return s.AppendSegmentReference("X", nullptr); }, "850=[A]+20[B][X]"},
    {"append to an empty set", false, "850=", [](CoSets& s) { return s.AppendSegmentReference("ST", nullptr); }, "850=[ST]"},
    {"insert after a loop", false, "850=[A]{:>1[N1]{:2[N2]}}[B]",
     [](CoSets& s) { return s.InsertSegmentReferenceAfterLoop(s.GetReference(2), "X", nullptr); },
     "850=[A]{:>1[N1]{:2[N2]}}+5[X@5][B@4]"},
    {"loop in a reference", false, "850=[A][B]", [](CoSets& s) { return s.InsertLoop(s.GetReference(1), "N1", nullptr); },
     "850=[A]{:>1+5[N1@3]}[B@2]"},
    {"loop in a loop", false, "850=[A]{:>1[N1]}",
     [](CoSets& s) { return s.InsertLoop(s.GetReference(2), "N2", nullptr); }, "850=[A]{:>1[N1]{:>1[N2]}}"},
    {"loop after a loop", false, "850=[A]{:>1[N1][N2]}[B]",
     [](CoSets& s) { return s.InsertLoopAtLoop(s.GetReference(2), "N9", nullptr); },
     "850=[A]{:>1[N1][N2]}{:>1+5[N9@5]}[B@4]"},
    {"loop after a loop, LS on", true, "850=[A]{:>1[N1]}",
     [](CoSets& s) { return s.InsertLoopAtLoop(s.GetReference(2), "N9", nullptr); }, "850=[A]{:>1[N1]}{:>1[N9]}"},
    {"duplicate a reference", false, "850=[A][B]",
     [](CoSets& s) { return s.DuplicateSegmentReference(s.GetReference(1), nullptr); }, "850=[A]+0[A@3]+10[B@2]"},
    {"duplicate a loop", false, "850=[A]{:>1[N1][N2]}[B]",
     [](CoSets& s) { return s.DuplicateSegmentReference(s.GetReference(2), nullptr); },
     "850=[A]{:>1[N1][N2]}{:>1-10[N1@5]+10[N2]}[B@4]"},
    {"move to the front", false, "850=[A][B][C]",
     [](CoSets& s) { return s.MoveSegmentReference(s.GetReference(3), 1); }, "850=+5[C@3][A@1]+10[B]"},
    {"move towards the end", false, "850=[A][B][C]",
     [](CoSets& s) { return s.MoveSegmentReference(s.GetReference(1), 3); }, "850=+15[B@2][C][A@1]"},
    {"move to its own index", false, "850=[A][B]",
     [](CoSets& s) { return s.MoveSegmentReference(s.GetReference(1), 1); }, "850=[A][B]"},
    {"position", false, "850=[A][B]",
     [](CoSets& s) { return s.SetSegmentReferencePosition(s.GetReference(2), 25); }, "850=[A]+15[B]"},
    {"remove", false, "850=[A][B][C]", [](CoSets& s) { return s.RemoveSegmentReference(2); }, "850=[A]+20[C@3]"},
    {"remove nothing", false, "850=[A]", [](CoSets& s) { return s.RemoveSegmentReference(5); }, "850=[A]"},
    {"remove a loop with its nested loop", false, "850=[A]{:>1[N1]{:>1[N2]}[N3]}[B]",
     [](CoSets& s) { return s.RemoveLoop(2); }, "850=[A]+40[B@5]"},
};
// clang-format on

TEST(SetEdits, EachGivesTheSetLine) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    ASSERT_GE(f.Load(Guideline(c.before, c.ls)), 0);
    CoSets& set = Set(f);
    // Every edit runs on a freshly loaded set, so the indexes used in the table refer to the line
    // before the edit.
    EXPECT_EQ(c.edit(set), 0);
    const std::string after = LineOf(set);
    // Positions can be checked by adding up the increments. Removing B from A 10, B 20, C 30
    // leaves [A]+20[C@3], with C still at 30. A duplicate shares its original's position, hence
    // +0[A@3], and +10 then brings B back to 20.
    EXPECT_EQ(after, c.after);
    // The index is the place in the set and is renumbered by each edit, unlike the ordinal, which
    // stays with its reference.
    for (int32_t n = 1; n <= set.GetSegmentReferenceCount(); ++n) EXPECT_EQ(set.GetReference(n)->GetIndex(), n);
    // The saved file reads back to the same references.
    const std::string saved = f.Saved();
    // The line breaks on both sides make the match cover the whole line; a longer line that merely
    // contains this text does not count.
    EXPECT_NE(saved.find("\r\n" + after + "\r\n"), std::string::npos);
    EditorFixture again;
    ASSERT_GE(again.Load(saved), 0);
    // Compares the reloaded set with the edited one in memory, so a position, ordinal or loop path
    // that the edit set but the written line does not express would show up here.
    EXPECT_EQ(Facts(Set(again)), Facts(set));
  }
}

// Several refused edits run on one set, and the line is compared at the end, so a change left
// behind by one of them would be seen.
TEST(SetEdits, RefusalsLeaveTheSetAsItWas) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[A]{:>1[N1]}", false)), 0);
  CoSets& set = Set(f);
  // A pointer that is not null to start with, and is never followed. Only so can the later check
  // for null show that the refused append cleared it.
  CoSetsSegment* made = reinterpret_cast<CoSetsSegment*>(&set);
  struct Refusal {
    int32_t result;
    uint32_t code;
  };
  // The entries of a braced list are evaluated from first to last, so all six edits have run
  // before the first result is checked. Reference 2 opens the loop and can't be removed by itself,
  // reference 1 stands in no loop, and index 9 does not exist.
  const Refusal refusals[] = {
      {set.AppendSegmentReference("ZZZ", &made), 0x8000177Cu},
      {set.InsertLoop(set.GetReference(1), "ZZZ", nullptr), 0x8000177Cu},
      {set.RemoveSegmentReference(2), 0x800033D1u},
      {set.RemoveLoop(1), 0x800033D2u},
      {set.RemoveLoop(9), 0x800033D0u},
      {set.InsertLoopAtLoop(set.GetReference(1), "N9", nullptr), 0x800033D2u},
  };
  // FailureOfCode turns a report code into the signed result the edits return, so the two can be
  // compared directly.
  for (const Refusal& r : refusals) EXPECT_EQ(r.result, FailureOfCode(r.code));
  EXPECT_EQ(made, nullptr);
  // Without a loop or a known segment the insert after a loop gives nothing, silently.
  const size_t reports = f.sink.messages.size();
  // A result of 0 does not mean that a reference was made here. A caller has to look at the
  // pointer as well, which is null in both cases.
  EXPECT_EQ(set.InsertSegmentReferenceAfterLoop(set.GetReference(1), "X", &made), 0);
  EXPECT_EQ(set.InsertSegmentReferenceAfterLoop(set.GetReference(2), "ZZZ", &made), 0);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(f.sink.messages.size(), reports);
  EXPECT_EQ(LineOf(set), "850=[A]{:>1[N1]}");
  // This overload also counts the references taken out; the loop holds only N1, so the count is 1.
  int32_t removed = 0;
  EXPECT_EQ(set.RemoveLoop(2, removed), 0);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(LineOf(set), "850=[A]");
}

// A loop beside a loop takes its place from a reference before the loop
// that stands outside it; without one nothing is inserted.
TEST(SetEdits, ALoopAtALoopNeedsAReferenceOutsideIt) {
  // A case whose written text equals its line is one that must be refused. In the first the loop
  // opens the set, so no reference stands before it. In the second N1 stands outside the inner
  // loop, and the new loop lands beside that one, inside the loop of N1.
  struct Case {
    const char* line;
    int32_t at;
    const char* written;
  };
  const Case cases[] = {
      {"850={:>1[N1][N3]}[A]", 1, "850={:>1[N1][N3]}[A]"},
      {"850=[A]{:>1[N1]{:9[N2]}}", 3, "850=[A]{:>1[N1]{:9[N2]}{:>1[N9]}}"},
      {"850=[A]{:>1[N1]}", 2, "850=[A]{:>1[N1]}{:>1[N9]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EditorFixture f;
    ASSERT_GE(f.Load(Guideline(c.line, false)), 0);
    CoSets& set = Set(f);
    CoSetsSegment* made = nullptr;
    const int32_t result = set.InsertLoopAtLoop(set.GetReference(c.at), "N9", &made);
    // Both fields are character pointers; making one a std::string compares the texts instead of
    // the addresses.
    const bool refused = std::string(c.line) == c.written;
    EXPECT_EQ(result, refused ? FailureOfCode(0x800033D2u) : 0);
    EXPECT_EQ(made == nullptr, refused);
    EXPECT_EQ(LineOf(set), c.written);
  }
}

// The edits build on each other, so their order matters: each new reference takes the next ordinal
// (X 3, its copy 4, N2 5, B 6, N9 7), and the line at the end depends on all of them.
TEST(SetEdits, ReferenceOperationsForwardToTheSet) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[A]{:>1[N1]}", false)), 0);
  CoSets& set = Set(f);
  CoSetsSegment* made = nullptr;
  ASSERT_EQ(set.GetReference(2)->InsertSegmentReference("X", false, &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetLoopPath(), "N1");
  // The call is made on the old reference, and the same variable then receives the copy, so the
  // index checked next is the copy's: 4, right after X at 3.
  ASSERT_EQ(made->Duplicate(&made), 0);
  EXPECT_EQ(made->GetIndex(), 4);
  ASSERT_EQ(set.GetReference(2)->InsertLoop("N2", &made), 0);
  EXPECT_EQ(made->GetLoopPath(), "N1;N2");
  // Reference 2 opens the outer loop, so B goes behind all of it, including the nested N2 loop,
  // and has depth 0.
  ASSERT_EQ(set.GetReference(2)->InsertSegmentReferenceAfterLoop("B", &made), 0);
  EXPECT_EQ(made->GetLoopLevel(), 0);
  ASSERT_EQ(set.GetReference(2)->InsertLoopAtLoop("N9", &made), 0);
  EXPECT_EQ(made->GetLoopId(), "N9");
  // A copy stands where its original stands, and what is placed after it
  // takes its increment of 0.
  EXPECT_EQ(LineOf(set), "850=[A]{:>1[N1]{:>1+5[N2@5]}[X@3]+0[X]}{:>1[N9@7]}[B@6]");
  // The next new reference would take 8.
  EXPECT_EQ(set.GetMaximumOrdinal(), 7);
  CoSetsSegment* found = nullptr;
  // The search goes by ordinal, not by index. B has ordinal 6 but is the seventh reference,
  // because N2 and N9 were placed before it later.
  set.FindSegmentReferenceByOrdinal(6, &found);
  EXPECT_EQ(found, set.GetReference(7));
}

TEST(SetReferences, LinkedToTheirSegments) {
  EditorFixture f;
  // Segment N1 has no masks: the mask number goes.
  ASSERT_GE(f.Load(Guideline("850=[ST][N1*3][ZZ]", false)), 0);
  // Only the unknown segment ZZ is reported; dropping the mask number of N1 gives no message.
  ASSERT_EQ(f.sink.messages.size(), 1u);
  EXPECT_NE(f.sink.messages[0].find("The segment ZZ used in transaction set 850 is not in the segment table."),
            std::string::npos);
  CoSets& set = Set(f);
  auto* segments = static_cast<CoSegmentTable*>(f.engine.GetSegmentTable());
  // Compares addresses: the reference points at the segment table's own object, not at a copy.
  EXPECT_EQ(set.GetReference(1)->GetSegment(), segments->FindSegment("ST"));
  EXPECT_EQ(set.GetReference(1)->GetElementPositionCount(), 1);
  EXPECT_EQ(set.GetReference(2)->GetMaskNumber(), 0);
  // An unknown segment does not cost the reference its place; it stays in the set with a null
  // segment, so code that follows the link must expect null.
  EXPECT_EQ(set.GetReference(3)->GetSegment(), nullptr);
  EXPECT_EQ(LineOf(set), "850=[ST][N1][ZZ]");
  CoSetsSegment* made = nullptr;
  // A reference added later is linked to its segment at once, without another load.
  ASSERT_EQ(set.AddSegmentReference("SE", &made), 0);
  EXPECT_EQ(made->GetSegment(), segments->FindSegment("SE"));
  // The tree reads the ordinal by this name.
  EXPECT_EQ(made->GetMaximumUse(), 4);
  made->SetLoopIdText("L1");
  EXPECT_EQ(made->GetLoopIdText(), "L1");
}

// The setters return 0 for a refused value too, so the message is the only sign of a refusal, and
// the bracket text shows whether the value was kept.
TEST(SetReferences, ChangesAndTheirMessages) {
  struct Case {
    const char* agency;
    std::string reference;
    int32_t (*edit)(CoSetsSegment& r);
    std::string written;  // the bracket text afterwards
    // The full list in its order. An empty list means the edit is passed over in silence, as with
    // the requirement C or the maximum use >1 on a plain [ST].
    std::vector<std::string> messages;
  };
  // clang-format off
  const Case cases[] = {
      {"X", "[ST,O]", [](CoSetsSegment& r) { return r.SetRequirement("M|C"); }, "ST,O",
       {"Requirement set value 'M|C' is invalid.  Requirement not changed."}},
      {"X", "[ST,O]", [](CoSetsSegment& r) { return r.SetRequirement(""); }, "ST", {"Requirement 'O' changed to ''."}},
      {"X", "[ST]", [](CoSetsSegment& r) { return r.SetRequirement("C"); }, "ST", {}},
      {"X", "[ST,M]", [](CoSetsSegment& r) { return r.SetRequirement("O"); }, "ST,O",
       {"WARNING: Mandatory requirement should not be changed.", "Requirement 'M' changed to 'O'."}},
      {"UN", "[ST,M]", [](CoSetsSegment& r) { return r.SetRequirement("O"); }, "ST,O",
       {"WARNING: Mandatory requirement should not be changed.", "Requirement 'M' changed to 'O'."}},
      {"UN", "[ST,M]", [](CoSetsSegment& r) { return r.SetRequirement("|"); }, "ST,M",
       {"Requirement set value '|' is invalid.  Requirement not changed."}},
      {"X", "[ST]", [](CoSetsSegment& r) { return r.SetMaximumUse(">1"); }, "ST", {}},
      {"X", "[ST]", [](CoSetsSegment& r) { return r.SetMaximumUse("5"); }, "ST,,5", {"Maximum Use '' changed to '5'."}},
      {"X", "[ST,,5]", [](CoSetsSegment& r) { return r.SetMaximumUse("x"); }, "ST,,5",
       {"Maximum Use set value 'x' is not valid.  Maximum Use value not changed."}},
      {"X", "[ST,,5]", [](CoSetsSegment& r) { return r.SetMaximumUse(">1"); }, "ST,,>1", {"Maximum Use '5' changed to '>1'."}},
      {"X", "[ST]", [](CoSetsSegment& r) { return r.SetUserRequirement("MUST USE"); }, "!ST",
       {"User Requirement 'USED' changed to 'MUST USE'."}},
      {"X", "[ST]", [](CoSetsSegment& r) { return r.SetUserRequirement("SOMETIMES"); }, "ST",
       {"User Requirement set value 'SOMETIMES' not valid.  User Requirement not changed."}},
      {"X", "[ST]", [](CoSetsSegment& r) { return r.SetLoopRepeat("5"); }, "ST",
       {"Cannot add a Loop by setting a repeat value greater than zero.  Loop Repeat value not changed for this segment."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference + " " + c.agency);
    EditorFixture f;
    ASSERT_GE(f.Load(Lines({".INI", (std::string("T,,1,") + c.agency + ",,D").c_str(), ".SETS"}) +
                     "850=" + c.reference + "\r\n"),
              0);
    // These guidelines have no segment section, so anything reported while loading is dropped here
    // and only the edit's own messages are compared.
    f.sink.messages.clear();
    CoSetsSegment& r = *Set(f).GetReference(1);
    EXPECT_EQ(c.edit(r), 0);
    std::string text;
    r.FormatLine(text, 0);
    EXPECT_EQ(text, c.written);
    EXPECT_EQ(f.sink.messages, c.messages);
  }
}

// With the agency UN, a reference that gives neither value reads as requirement C and maximum use
// 1.
TEST(SetReferences, ReadingDefaultsAndWords) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "T,,1,UN,,D", ".SETS", "ORDERS=[UNH][&BGM][-DTM][$NAD][.FTX][!UNT]"})), 0);
  CoSets& set = Set(f, "ORDERS");
  EXPECT_EQ(set.GetReference(1)->GetRequirement(), "C");
  EXPECT_EQ(set.GetReference(1)->GetMaximumUseText(), "1");
  // In the order of the references above: no mark, then & - $ . and !.
  const char* words[] = {"USED", "DEPENDENT", "NOT RECOMMENDED", "RECOMMENDED", "NOT USED", "MUST USE"};
  for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(set.GetReference(n)->GetUserRequirement(), words[n - 1]);
  // The key names the set, the ordinal after ~ and a number for the kind of text. The same kind is
  // 4 on a reference and 3 on the set itself, so a key built for one does not fit the other.
  std::string key = set.GetReference(2)->GetTextKey(kKindLevel1Note);
  EXPECT_EQ(key, "ORDERS~2,4");
  EXPECT_EQ(set.GetTextKey(kKindLevel1Note), "ORDERS,3");
  // A kind without a key on a set gives an empty string.
  EXPECT_EQ(set.GetTextKey(kKindDefinition), "");
}

TEST(SetReferences, NamesFallBackToTheDictionary) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST][N1]", false)), 0);
  CoSets& set = Set(f);
  CoSetsSegment& st = *set.GetReference(1);
  // Taken while no text is stored, so these are the dictionary's names, which the next calls hand
  // back unchanged.
  const std::string setDescription = set.GetName(), segmentDescription = st.GetName();
  // The dictionary's own text is not stored.
  EXPECT_EQ(set.SetName(setDescription), 0);
  EXPECT_EQ(st.SetName(segmentDescription), 0);
  // A count of 0 shows that handing back the dictionary's name stored nothing; only a different
  // name becomes a text.
  EXPECT_EQ(set.GetTextCount(), 0);
  EXPECT_EQ(st.GetTextCount(), 0);
  EXPECT_EQ(set.SetName("Our order"), 0);
  EXPECT_EQ(st.SetName("Our header"), 0);
  EXPECT_EQ(set.GetName(), "Our order");
  EXPECT_EQ(st.GetName(), "Our header");
  EditorFixture again;
  // The changed names have to survive saving, where they are written as texts of the set and of
  // the reference.
  ASSERT_GE(again.Load(f.Saved()), 0);
  EXPECT_EQ(Set(again).GetName(), "Our order");
  EXPECT_EQ(Set(again).GetReference(1)->GetName(), "Our header");
}

// M-7: a changed loop repeat is written, and reads back.
TEST(SetReferences, AChangedLoopRepeatIsWritten) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[A]{:5[N1]}", false)), 0);
  CoSetsSegment& loop = *Set(f).GetReference(2);
  f.sink.messages.clear();
  // "000" counts as zero and is refused as an attempt to remove the loop, with a different message
  // from text that is no number. Both calls still return 0.
  EXPECT_EQ(loop.SetLoopRepeat("000"), 0);
  EXPECT_EQ(loop.SetLoopRepeat("x"), 0);
  EXPECT_EQ(loop.SetLoopRepeat("8"), 0);
  EXPECT_EQ(
      f.sink.messages,
      (std::vector<std::string>{
          "Cannot remove a Loop by setting a repeat value to zero.  Loop Repeat value not changed.",
          "Loop Repeat value 'x' is invalid.  Loop Repeat value not changed .", "Loop Repeat '5' changed to '8'."}));
  EXPECT_EQ(loop.GetMaximumLoop(), 8);
  EXPECT_EQ(LineOf(Set(f)), "850=[A]{:8[N1]}");
  // The text >1 becomes the constant for an unbounded loop, and after saving and loading it reads
  // as >1 again.
  EXPECT_EQ(loop.SetLoopRepeat(">1"), 0);
  EXPECT_EQ(loop.GetMaximumLoop(), kUnboundedLoop);
  EditorFixture again;
  ASSERT_GE(again.Load(f.Saved()), 0);
  EXPECT_EQ(Set(again).GetReference(2)->GetLoopRepeatText(), ">1");
}

TEST(SetReferences, SequenceAndPositionChangesAreReported) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[A][B][C]", false)), 0);
  CoSets& set = Set(f);
  f.sink.messages.clear();
  // The same object is used after the move, so a reference keeps its identity when its index
  // changes.
  CoSetsSegment& c = *set.GetReference(3);
  // C goes in front of A, which is at 10, and so gets position 5. That is why the position message
  // below speaks of 5 and not of C's earlier 30.
  EXPECT_EQ(c.SetSequence(1), 0);
  // Index 0 is ignored: the result is 0, and no message appears in the list below.
  EXPECT_EQ(c.SetSequence(0), 0);
  EXPECT_EQ(c.SetPosition(7), 0);
  EXPECT_EQ(f.sink.messages,
            (std::vector<std::string>{"Sequence count '3' changed to '1'.", "Position '5' changed to '7'."}));
}

TEST(SetTable, AddRemoveAndDuplicates) {
  EditorFixture f;
  // M-14: a second set of one id is dropped, with a warning.
  ASSERT_GE(f.Load(Guideline("850=[A]", false) + Lines({".SETS", "850=[B]", "810=[C]"})), 0);
  ASSERT_EQ(f.sink.messages.size(), 1u);
  EXPECT_NE(f.sink.messages[0].find("A second transaction set 850 is left out"), std::string::npos);
  CoTransactionsetTable& sets = Sets(f);
  EXPECT_EQ(LineOf(*sets.GetTransactionset("850")), "850=[A]");
  // Not null on purpose and never followed, so that the check after the refused empty id shows
  // that the call cleared it.
  CoSets* made = reinterpret_cast<CoSets*>(&sets);
  EXPECT_EQ(sets.AddTransactionset("", &made), FailureOfCode(0x3083u));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(sets.AddTransactionset("855", &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(LineOf(*made), "855=");
  // An id already in the table returns 0 like a successful add, but with a null pointer; only the
  // pointer tells the two apart.
  EXPECT_EQ(sets.AddTransactionset("850", &made), 0);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(sets.RemoveTransactionset("999"), FailureOfCode(0x80003050u));
  EXPECT_EQ(sets.RemoveTransactionset("810"), 0);
  // The section alone: no keyword line.
  const std::string path = f.folder.File("sets.txt");
  // 810 was removed and the second 850 was never taken in, so the first 850 and the added, still
  // empty 855 are left.
  ASSERT_GE(sets.Save(path), 0);
  EXPECT_EQ(testing::ReadFile(path), Lines({"850=[A]", "855="}));
}

TEST(SetTexts, GoToTheSetAndToTheReferenceOfTheirOrdinal) {
  EditorFixture f;
  ASSERT_GE(
      f.Load(Guideline("850=[A][B]", false,
                       Lines({".TEXT,SETS", "850,3,Set note", "850~2,4,On B", "850~9,4,Nowhere", "999,3,Other"}))),
      0);
  // Only the text for ordinal 9 is reported, as set 850 has no such reference. The text of the
  // unknown set 999 gives no message.
  ASSERT_EQ(f.sink.messages.size(), 1u);
  EXPECT_NE(f.sink.messages[0].find("850~9,4"), std::string::npos);
  CoSets& set = Set(f);
  EXPECT_EQ(set.GetTextCount(), 1);
  // The 2 in 850~2 is the ordinal of B, which here is also its index.
  EXPECT_EQ(set.GetReference(2)->GetTextCount(), 1);
  EXPECT_EQ(set.GetReference(2)->GetTextByNum(1)->GetRawText(), "On B");
  // Every text stays in its section and is written back.
  EXPECT_NE(f.Saved().find(Lines({"850~9,4,Nowhere", "999,3,Other"})), std::string::npos);
}

}  // namespace
}  // namespace tolvex::editor
