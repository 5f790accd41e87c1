// Segment lines: the body read, unrolled, folded back and written; parse
// errors; relations and their sentences; masks and their sharing; the
// segment table's operations.
#include <gtest/gtest.h>

#include "editor/SefCore_COMS/oComposite.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// The fourth field selects the standard, and with it the notation of relations: under X a segment
// takes P0102, under UN it takes D1(010,020) and refuses P0102.
constexpr const char* kX12 = "T,,004010,X,,D";
constexpr const char* kEdifact = "T,,D96A,UN,,D";

// A document with the given .INI, elements A B C X 1 2 3 4 and a composite
// K of A and B, and the segment lines.
struct SegmentDocument : EditorFixture {
  // Puts the segment lines last, after the elements and the composite they refer to. The result of
  // the load is handed back unchecked, because the tests of bad lines need to look at the engine
  // after a failed load.
  int32_t LoadSegments(std::initializer_list<std::string> segments, const char* ini = kX12) {
    std::string text = Lines({".INI", ini, ".ELMS", "A=AN,1,2", "B=AN,1,2", "C=AN,1,2", "X=ID,2,3", "1=AN,1,2",
                              "2=AN,1,2", "3=AN,1,2", "4=AN,1,2", ".COMS", "K=[A,M][B]", ".SEGS"});
    for (const std::string& line : segments) text += line + "\r\n";
    return Load(text);
  }
  CoSegmentTable& Segments() { return *static_cast<CoSegmentTable*>(engine.GetSegmentTable()); }
  CoSegment* Segment(const std::string& id) { return Segments().FindSegment(id); }
  // A missing segment gives a marker text instead of a null dereference, so the test fails with a
  // readable comparison.
  std::string Written(const std::string& id, int32_t compact = 0) {
    std::string out;
    CoSegment* segment = Segment(id);
    if (!segment) return "<none>";
    segment->FormatLine(out, compact);
    return out;
  }
  // The components as "text(ordinal)" in key order.
  std::string Components(const std::string& id) {
    // Positions count from 1. The number in parentheses is the component's ordinal, which can
    // differ from its position: [A@5][B] gives "A@5(5)B(1)". A missing segment gives the same
    // empty text as a segment without components, so callers check the load first.
    std::string out, text;
    CoSegment* segment = Segment(id);
    for (int32_t n = 1; segment && n <= segment->GetElementCount(); ++n) {
      segment->GetComponentAt(n)->FormatLine(text, 0);
      out += text + "(" + std::to_string(segment->GetComponentAt(n)->GetOrdinalNumber()) + ")";
    }
    return out;
  }
};

TEST(SegmentBody, ReadUnrolledFoldedAndWritten) {
  struct Case {
    const char* line;
    // Groups are unrolled and numbered through: in [A][B]{2[C][X]}[1] the group fills ordinals 3
    // to 6 and the last reference gets 7. An explicit ordinal does not move the running count, so
    // B after A@5 is still 1.
    const char* components;
    // Equal neighbours are folded whether or not the source had braces: [X][A][X][A] becomes
    // {2[X][A]}, and a group of one loses its braces. References fold when they agree in full, so
    // [A][A,M] stays as it is. Nested groups come back flat: {2[A]{2[B]}} is written as
    // [A]{2[B]}[A]{2[B]}.
    const char* written;
  };
  // clang-format off
  const Case cases[] = {
      {"S=[A][B]{2[C][X]}[1]", "A(1)B(2)C(3)X(4)C(5)X(6)1(7)", "S=[A][B]{2[C][X]}[1]"},
      {"S={3[A][B]}[C]", "A(1)B(2)A(3)B(4)A(5)B(6)C(7)", "S={3[A][B]}[C]"},
      {"S={2[A]}{3[B]}", "A(1)A(2)B(3)B(4)B(5)", "S={2[A]}{3[B]}"},
      {"S={2[A]}{1[B]}", "A(1)A(2)B(3)", "S={2[A]}[B]"},
      {"S=[A][B][B]", "A(1)B(2)B(3)", "S=[A]{2[B]}"},
      {"S=[X][A][X][A]", "X(1)A(2)X(3)A(4)", "S={2[X][A]}"},
      {"S=[A][A][B][B]", "A(1)A(2)B(3)B(4)", "S={2[A]}{2[B]}"},
      {"S=[A][B][A][B][A]", "A(1)B(2)A(3)B(4)A(5)", "S={2[A][B]}[A]"},
      {"S=[A][A][A]", "A(1)A(2)A(3)", "S={3[A]}"},
      {"S=[A][A,M]", "A(1)A,M(2)", "S=[A][A,M]"},
      {"S=[A][A][B][A][A][B]", "A(1)A(2)B(3)A(4)A(5)B(6)", "S={2[A]}[B]{2[A]}[B]"},
      {"S={2[A]{2[B]}}", "A(1)B(2)B(3)A(4)B(5)B(6)", "S=[A]{2[B]}[A]{2[B]}"},
      {"S=[A@5][B]", "A@5(5)B(1)", "S=[A@5][B]"},
      {"S=[!1][$2,M][.3,,2][-4,X,9]", "!1(1)$2,M(2).3,,2(3)-4,X,9(4)", "S=[!1][$2,M][.3,,2][-4,X,9]"},
      {"S=[1@7;2:5,O][2;:40][3;3:][4;1:15,M]", "1@7;2:5,O(7)2;:40(1)3;3:(2)4;1:15,M(3)",
       "S=[1@7;2:5,O][2;:40][3;3:][4;1:15,M]"},
      {"S=", "", "S="},
      {"S=[A][K]+P0102C0201,..@M,.*1#", "A(1)K(2)", "S=[A][K]+P0102C0201,..@M,.*1#"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SegmentDocument f;
    ASSERT_GE(f.LoadSegments({c.line}), 0);
    EXPECT_EQ(f.Components("S"), c.components);
    EXPECT_EQ(f.Written("S"), c.written);
    // What is written reads back to the same components.
    SegmentDocument again;
    // The written text may differ from the source line, so it is loaded into a fresh document to
    // show that folding changed the notation and not the components.
    ASSERT_GE(again.LoadSegments({f.Written("S")}), 0);
    EXPECT_EQ(again.Components("S"), c.components);
  }
}

TEST(SegmentBody, CompactWritingLeavesLengthsAndMasksOut) {
  SegmentDocument f;
  ASSERT_GE(f.LoadSegments({"S=[1;2:5,O][2,M]+P0102,.@"}), 0);
  // The compact form also drops the requirement O of the first reference, while the M of the
  // second and the relation P0102 stay.
  EXPECT_EQ(f.Written("S", 1), "S=[1][2,M]+P0102");
}

// The number depends on where reading stops: "[A@" ends before the ordinal and gives 12172, "[A@1"
// ends after it and gives 12173. Repeats are limited by what they unroll to and not just by the
// count itself: {40[A]{40[B]}} would give 40 * (1 + 40) = 1640 components and is refused like
// {1000[A]}.
TEST(SegmentBody, ParseErrors) {
  struct Case {
    const char* line;
    uint32_t number;  // message number of the report
  };
  // clang-format off
  const Case cases[] = {
      {"S[A]", 12118},            {"=[A]", 12216},           {"S=x", 12154},
      {"S=[.", 12157},            {"S=[", 12156},            {"S=[A,Z]", 12158},
      {"S=[A,M,x]", 12217},       {"S=[A,M", 12159},         {"S=[A,", 12217},
      {"S={x[A]}", 12155},        {"S=[A]}", 12174},         {"S=[A@", 12172},
      {"S=[A@1", 12173},          {"S=[A;x]", 12155},        {"S=[A;2", 12173},
      // A count of no repeats, the end inside a count, too many components.
      {"S={0[A]}", 12155},        {"S={2", 12641},           {"S=[A,M,5", 12641},
      {"S={1000[A]}", 12640},     {"S={40[A]{40[B]}}", 12640},
      // Relations and masks.
      {"S=[A][B]+Q01", 12171},    {"S=[A][B]+P0102x03", 12162}, {"S=[A]+", 12160},
      {"S=[A]+P", 12161},         {"S=[A],.[2", 12165},       {"S=[A],x", 12164},
      {"S=[A],.*", 12169},        {"S=[A],.*x", 12170},       {"S=[A],M", 12164},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SegmentDocument f;
    // The return value is left aside on purpose of the checks below: the last code tells which
    // error was met, and the table shows what was kept.
    f.LoadSegments({c.line});
    EXPECT_EQ(f.engine.GetLastCode(), c.number);
    // An error in the relations or masks costs the whole segment, even when its references were
    // read without trouble, as in [A][B]+Q01.
    EXPECT_EQ(f.Segments().GetCount(), 0);
  }
}

TEST(SegmentBody, ReferenceValues) {
  SegmentDocument f;
  ASSERT_GE(f.LoadSegments({"S=[!1][2,,2][3,M][4@7;2:5,O][A;:5]"}), 0);
  CoSegment* s = f.Segment("S");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetReferenceCount(), 5);
  EXPECT_EQ(s->GetReference(1)->GetUserRequirementMark(), "!");
  EXPECT_EQ(s->GetReference(1)->GetElementId(), "1");
  EXPECT_EQ(s->GetReference(2)->GetRequirement(), "O");  // empty: "O" in X12
  // The count stays a property of the reference and is not unrolled into components, unlike a
  // group in braces.
  EXPECT_EQ(s->GetReference(2)->GetRepeatCountAsRead(), 2);
  // A count that is not given reads as 0, not as 1.
  EXPECT_EQ(s->GetReference(3)->GetRepeatCountAsRead(), 0);
  EXPECT_EQ(s->GetReference(4)->GetExplicitOrdinal(), "7");
  EXPECT_EQ(s->GetReference(4)->GetMinimumLength(), 2);
  EXPECT_EQ(s->GetReference(4)->GetMaximumLength(), 5);
  EXPECT_EQ(s->GetReference(4)->GetRequirement(), "O");
  CTypeElement* fifth = s->GetReference(5);
  EXPECT_EQ(fifth->GetMaximumLength(), 5);
  // The key is the position in the segment, so the @7 on the fourth reference does not shift it.
  // Since ";:5" gives a maximum but no minimum, the 1 comes from element A, defined as AN,1,2.
  EXPECT_EQ(s->GetComponent("05")->GetMinimumLength(), 1);  // linked: the element's
}

TEST(SegmentRelations, X12AndEdifactNotations) {
  SegmentDocument x12;
  ASSERT_GE(x12.LoadSegments({"S=[1][2][3][4]+P0102C0304"}), 0);
  CoSegRelations* r = x12.Segment("S")->GetRelations();
  ASSERT_EQ(r->GetCount(), 2);
  EXPECT_EQ(r->GetRelation(1)->GetKindWord(), "PAIRED");
  EXPECT_EQ(r->GetRelation(2)->GetKindWord(), "CONDITIONAL");
  // Items are kept as two-digit texts with their leading zero: C0304 splits into the code C and
  // the items 03 and 04.
  EXPECT_EQ(r->GetRelation(2)->GetItem(2), "04");
  EXPECT_EQ(x12.Written("S"), "S=[1][2][3][4]+P0102C0304");
  // Relation marks on the components.
  EXPECT_EQ(x12.Segment("S")->GetComponent("01")->GetRelationMarks(), "P01");
  // A mark is the relation's letter followed by the relation's two-digit number in the segment,
  // not by an item: C0304 is the second relation, so component 04 carries C02.
  EXPECT_EQ(x12.Segment("S")->GetComponent("04")->GetRelationMarks(), "C02");

  SegmentDocument single;
  ASSERT_GE(single.LoadSegments({"S=[1][2]+P01"}), 0);
  // A relation with a single item is accepted when read, although it relates nothing yet.
  EXPECT_EQ(single.Segment("S")->GetRelations()->GetRelation(1)->GetItemCount(), 1);

  SegmentDocument edifact;
  ASSERT_GE(edifact.LoadSegments({"S=[1][2][3][4][A]+D1(010,020)D5(030,040,050)"}, kEdifact), 0);
  EXPECT_EQ(edifact.Segment("S")->GetRelations()->GetCount(), 2);
  EXPECT_EQ(edifact.Written("S"), "S=[1][2][3][4][A]+D1(010,020)D5(030,040,050)");
  // Under EDIFACT these fail for the X12 notation, a two-digit position, missing parentheses and
  // text left over after the closing one.
  for (const char* line : {"S=[1][2]+P0102", "S=[1]+D1(01)", "S=[1]+D1010", "S=[1]+D1(010)x"}) {
    SegmentDocument bad;
    bad.LoadSegments({line}, kEdifact);
    EXPECT_EQ(bad.Segments().GetCount(), 0) << line;
  }
}

TEST(SegmentRelations, Sentences) {
  struct Case {
    const char* code;
    std::vector<std::string> items;
    // Compared exactly, double blanks included. The wording depends on the number of items: C with
    // one item has no sentence, while D1, D2 and D3 have a wording of their own for a single
    // position.
    const char* sentence;
  };
  // clang-format off
  const Case cases[] = {
      {"P", {"01", "02", "03"}, "If any of 01, 02 or 03 are present, then all are required."},
      {"C", {"01", "02", "03", "04"}, "If 01 is present, then 02, 03 and 04 are required."},
      {"C", {"01", "02"}, "If 01 is present, then 02 is required."},
      {"C", {"01"}, ""},
      {"L", {"01", "02"}, "If 01 is present, then at least  one of 02 is required."},
      {"L", {"01", "02", "03"}, "If 01 is present, then at least 02 or 03 is required."},
      {"R", {"01", "02", "03"}, "At least one of 01, 02 and 03 is required."},
      {"E", {"01", "02"}, "Only one of 01 or 02 may be present."},
      {"D1", {"010"}, "The item at position 010 must be present."},
      {"D1", {"010", "020"}, "Exactly one of the items at position 010 and 020 must be present."},
      {"D2", {"010", "020"}, "Either all items at 010 and 020 are included or all are excluded."},
      {"D2", {"010"}, "The item at position 010 is optional."},
      {"D3", {"010"}, "The item at position 010 must be included."},
      {"D3", {"010", "020", "030"}, "At least one of the items at 010, 020 and 030 must be included."},
      {"D4", {"010", "020"}, "At most, one of the items at 010 and 020 can be included, or all may be excluded."},
      {"D5", {"010", "020"}, "If the first item 010 is present,  then 020 must be present.  However, if 020 is "
                             "present, the first need not be present."},
      {"D5", {"010", "020", "030"}, "If the first item 010 is present,  then all of 020 and 030 must be present.  "
                                    "However, if items at 020 and 030 are present, the first need not be present."},
      {"D6", {"010", "020", "030"}, "If the first item 010 is present,  then at least one of 020 or 030 must be "
                                    "present.  However, if items 020 or 030 are present, the first need not be "
                                    "present."},
      {"D7", {"010", "020"}, "If the first item 010 is present,  then 020 cannot be included."},
      {"D7", {"010", "020", "030"}, "If the first item 010 is present,  then the items at 020 or 030 cannot be "
                                    "included."},
  };
  // clang-format on
  for (const Case& c : cases) {
    CoSegRelations relations(nullptr, nullptr);
    const std::string code = c.code;
    // The length of the code tells the notations apart: one letter is an X12 relation, two
    // characters are an EDIFACT dependency, and each has its own table of words.
    relations.AddRelation(code, code.size() == 1 ? RelationWordOf(code) : DependencyWordOf(code));
    // AddItem names no relation, so the relation has to be added before its items.
    for (const std::string& item : c.items) relations.AddItem(item);
    EXPECT_EQ(relations.GetRelationText(1), c.sentence) << code;
  }
  CoSegRelations empty(nullptr, nullptr);
  empty.AddRelation("P", "PAIRED");
  std::string out;
  empty.GetRelation(1)->FormatLine(out, 0);
  EXPECT_EQ(out, "");  // no items: not even the code
  // One relation exists, so number 2 is out of range and gives an empty text.
  EXPECT_EQ(empty.GetRelationText(2), "");
}

TEST(SemanticRule, TextAndCopies) {
  CoSemanticRule rule(nullptr, nullptr, nullptr);
  rule.SetType("USAGE");
  std::string out;
  rule.FormatText(out);
  EXPECT_EQ(out, ":USAGE::");
  CoObjectTable conditions(nullptr, nullptr);
  auto* condition = new CoSemanticRuleCondition(nullptr, nullptr);
  condition->texts = {"a", "b", "c", "d"};
  condition->SetKey("1");
  bool added = false;
  conditions.Add(condition, added);
  // Adopting moves the conditions out of the table instead of copying them, which is why the table
  // is empty afterwards.
  rule.AdoptConditions(conditions);
  EXPECT_EQ(conditions.GetCount(), 0);
  CoSemanticRule copy(nullptr, nullptr, nullptr);
  copy.CopyFrom(rule);
  ASSERT_EQ(copy.GetConditionCount(), 1);
  // The last of the four texts shows that the copy takes over the conditions' contents and not
  // just their number.
  EXPECT_EQ(copy.GetConditionByNum(1)->texts[3], "d");
  EXPECT_EQ(copy.GetType(), "USAGE");
}

TEST(SegmentMasks, ReadAndWritten) {
  struct Case {
    const char* masks;    // after the references [1][2][K]
    // A bar opens each mask, so a mask without entries shows as a bare bar. A lone "," gives a
    // mask with one entry "," that is NOT USED, while the last comma of ",.," opens a second mask
    // with no entries. Limits that are not given read as 0: [3] is minimum 3 and maximum 0.
    const char* entries;  // per mask: "mark requirement min max composite word;"
    // What the entries do not hold is not written back: [2:5:9] keeps the minimum 2 and the
    // maximum 5, and comes out as [2:5].
    const char* written;
  };
  // clang-format off
  const Case cases[] = {
      {",.+#", "|. 0 0 0 USED;+ 0 0 0 USED;# 0 0 0 NOT USED;", ",.+#"},
      {",.M[2:5]", "|. M 2 5 0 USED;", ",.M[2:5]"},
      {",.[:5]", "|. 0 5 0 USED;", ",.[:5]"},
      {",.[3]", "|. 3 0 0 USED;", ",.[3]"},
      {",..*12", "|. 0 0 0 USED;. 0 0 12 USED;", ",..*12"},
      {",.[2:5:9]", "|. 2 5 0 USED;", ",.[2:5]"},
      {",..@", "|. 0 0 0 USED;. 0 0 0 USED;@ 0 0 0 MUST USE;", ",..@"},
      {",.,", "|. 0 0 0 USED;|", ",.,"},
      {",,.", "|, 0 0 0 NOT USED;|. 0 0 0 USED;", ",,."},
      {",", "|, 0 0 0 NOT USED;", ","},
      {",$-&", "|$ 0 0 0 RECOMMENDED;- 0 0 0 NOT RECOMMENDED;& 0 0 0 DEPENDENT;", ",$-&"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masks);
    SegmentDocument f;
    ASSERT_GE(f.LoadSegments({std::string("S=[1][2][K]") + c.masks}), 0);
    CoSegment* s = f.Segment("S");
    ASSERT_NE(s, nullptr);
    std::string entries;
    // Masks and their entries are numbered from 1 without gaps, and a null pointer past the last
    // one ends both loops.
    for (int32_t n = 1; CoMasks* mask = s->GetMaskByNum(n); ++n) {
      entries += "|";
      EXPECT_EQ(mask->GetMaskNumber(), n);
      EXPECT_EQ(mask->GetSegmentId(), "S");
      for (int32_t e = 1; CoMask* m = mask->GetEntry(e); ++e)
        entries += m->GetUsageMark() + " " + (m->GetText1().empty() ? "" : m->GetText1() + " ") +
                   std::to_string(m->GetMinimum()) + " " + std::to_string(m->GetMaximum()) + " " +
                   std::to_string(m->GetCompositeMask()) + " " + m->GetUserRequirement() + ";";
    }
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(f.Written("S"), std::string("S=[1][2][K]") + c.written);
  }
}

// The number set on the given mask is the stored mask its reference used so far, with 0 for none.
// The number handed back is the one the reference has to use from then on. Use counts follow from
// both, so the steps below build on each other and can't be reordered.
TEST(SegmentMasks, ShareMaskReusesEqualMasksAndCountsUses) {
  SegmentDocument f;
  ASSERT_GE(f.LoadSegments({"S=[1][2][3]"}), 0);
  CoSegment* s = f.Segment("S");
  // One character per position, counted from 1. A blank stands for a position without a mark,
  // which AddMask2 gets as an empty text.
  auto build = [&](const char* marks, int32_t number) {
    auto mask = std::make_unique<CoMasks>(nullptr, nullptr, s);
    for (int32_t i = 0; marks[i]; ++i) mask->AddMask2(i + 1, marks[i] == ' ' ? "" : std::string(1, marks[i]));
    mask->SetMaskNumber(number);
    return mask;
  };
  // Starts at a value that is no mask number, so the 0 expected below must have been set by the
  // call.
  int32_t number = -1;
  // Nothing overridden: nothing stored.
  auto plain = build("   ", 0);
  s->ShareMask(*plain, number);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(s->GetMaskCount(), 0);
  // Two equal masks: one stored mask, used twice; the empty mark becomes ".".
  auto first = build("# @", 0), second = build("#.@", 0);
  s->ShareMask(*first, number);
  EXPECT_EQ(number, 1);
  s->ShareMask(*second, number);
  EXPECT_EQ(number, 1);
  ASSERT_EQ(s->GetMaskCount(), 1);
  EXPECT_EQ(s->GetMaskByNum(1)->GetUsageCount(), 2);
  std::string text;
  s->GetMaskByNum(1)->FormatLine(text, 0);
  EXPECT_EQ(text, "#.@");
  // A different mask gets the next number; the given one stays the caller's.
  auto other = build("@@@", 0);
  s->ShareMask(*other, number);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(s->GetMaskByNum(2)->GetUsageCount(), 1);
  // Changing the mask of a reference that used number 2 alone reuses 2.
  auto changed = build("##@", 2);
  s->ShareMask(*changed, number);
  // Mask 2 had a use count of 1, held by this same reference, so its contents may be replaced
  // without changing another reference.
  EXPECT_EQ(number, 2);
  EXPECT_EQ(s->GetMaskCount(), 2);
  s->GetMaskByNum(2)->FormatLine(text, 0);
  EXPECT_EQ(text, "##@");
  // Moving a reference of mask 2 to mask 1 releases its use of 2, which is
  // then taken first by the next new mask.
  auto back = build("#.@", 2);
  s->ShareMask(*back, number);
  EXPECT_EQ(number, 1);
  // The two earlier uses and the moved reference make 3. The count of mask 2 falls to 0, but the
  // mask keeps its slot, so the numbers of the other masks stay valid.
  EXPECT_EQ(s->GetMaskByNum(1)->GetUsageCount(), 3);
  EXPECT_EQ(s->GetMaskByNum(2)->GetUsageCount(), 0);
  auto third = build("$$$", 0);
  s->ShareMask(*third, number);
  EXPECT_EQ(number, 2);
  // Masks are written in the order of their numbers. The third mask took over slot 2, so nothing
  // of "##@" is left in the line.
  EXPECT_EQ(f.Written("S"), "S=[1][2][3],#.@,$$$");
}

TEST(SegmentEdits, InsertComponent) {
  SegmentDocument f;
  ASSERT_GE(f.LoadSegments({"S=[A][B]", "T=[A@5][B]"}), 0);
  CoSegment* s = f.Segment("S");
  ASSERT_GE(s->InsertComponent(2, "C"), 0);
  // The new reference takes position 2 but the ordinal 3, one above the highest in use, and
  // carries it as @3. B keeps its ordinal 2 although it moves to the key 03, so what refers to B
  // by ordinal still holds.
  EXPECT_EQ(f.Components("S"), "A(1)C@3(3)B(2)");
  EXPECT_EQ(s->GetComponent("03")->GetElementId(), "B");
  EXPECT_EQ(f.Written("S"), "S=[A][C@3][B]");
  // Position 0 and a position past the end both append.
  for (uint32_t n : {0u, 9u}) {
    SegmentDocument g;
    ASSERT_GE(g.LoadSegments({"S=[A][B]"}), 0);
    ASSERT_GE(g.Segment("S")->InsertComponent(n, "C"), 0);
    // No @3 is needed here, because a reader counting through the line arrives at 3 by itself.
    EXPECT_EQ(g.Written("S"), "S=[A][B][C]");
    EXPECT_EQ(g.Segment("S")->GetComponent("03")->GetOrdinalNumber(), 3);
  }
  // After explicit ordinals the append stays at the next key and keeps its
  // ordinal when read back.
  CoSegment* t = f.Segment("T");
  ASSERT_GE(t->InsertComponent(0, "C"), 0);
  // The highest ordinal is 5, so C gets 6. It must be written as @6, since a plain [C] after [B]
  // would be read back as 2.
  EXPECT_EQ(f.Components("T"), "A@5(5)B(1)C@6(6)");
  // A composite id gives a composite reference with its sub-elements.
  ASSERT_GE(s->InsertComponent(0, "K"), 0);
  ASSERT_TRUE(s->IsCompositeElement("04"));
  CoSegElement* element = nullptr;
  CoSegComposite* composite = nullptr;
  // The call fills one of the two pointers and clears the other, so a caller has to look at which
  // one is set.
  ASSERT_EQ(s->GetElementByOrdinal("4", &element, &composite), 0);
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(composite->GetComponentCount(), 2);
  EXPECT_EQ(composite->GetComponentByOrdinal(1)->GetElementId(), "A");
  // An unknown element is reported and nothing is inserted.
  EXPECT_LT(s->InsertComponent(1, "NOPE"), 0);
  EXPECT_EQ(f.engine.GetLastCode(), 12196u);
  // The four are A, C, B and K, as before the refused insert.
  EXPECT_EQ(s->GetElementCount(), 4);
  // Removing a position: the line reads back to what the model holds.
  ASSERT_GE(s->RemoveComponent(1), 0);
  // B has no explicit ordinal, so with A gone it counts from the start again and becomes 1. C and
  // K keep the ordinals that are written with them.
  EXPECT_EQ(f.Components("S"), "C@3(3)B(1)K@4(4)");
}

TEST(SegmentEdits, RelationsThroughTheModel) {
  SegmentDocument f;
  ASSERT_GE(f.LoadSegments({"S=[1][2][3]"}), 0);
  CoSegment* s = f.Segment("S");
  ASSERT_GE(s->AddRelation("P", {"01", "02"}), 0);
  ASSERT_GE(s->AddRelation("E", {"02", "03"}), 0);
  // Q is no relation letter, and the item "1" in the next call lacks its second digit. Both calls
  // must leave the relations as they were, which the written line confirms.
  EXPECT_LT(s->AddRelation("Q", {"01"}), 0);
  EXPECT_LT(s->AddRelation("P", {"1"}), 0);
  EXPECT_EQ(f.Written("S"), "S=[1][2][3]+P0102E0203");
  // A component in two relations carries both marks, in the order of the relations.
  EXPECT_EQ(s->GetComponent("02")->GetRelationMarks(), "P02E01");
  ASSERT_GE(s->RemoveRelation(1), 0);
  EXPECT_EQ(f.Written("S"), "S=[1][2][3]+E0203");
  // Removing a relation renumbers those after it: E was number 2 and is now 1, so a number
  // remembered from before the removal no longer fits.
  EXPECT_EQ(s->GetRelations()->GetRelation(1)->GetNumber(), 1);
}

TEST(SegmentTable, AddRemoveAndSegmentComposites) {
  SegmentDocument f;
  ASSERT_GE(f.LoadSegments({"S=[A][K][B]"}), 0);
  // The passes again, table by table: the same components, linked.
  f.Segments().ExpandAll();
  EXPECT_EQ(f.Segments().MatchElements(), 0);
  CoSegment* s = f.Segment("S");
  EXPECT_NE(s->GetComponent("03")->GetElement(), nullptr);
  // The position is accepted here without its leading zero, while the keys of the components have
  // two digits.
  ASSERT_TRUE(s->IsCompositeElement("2"));
  EXPECT_FALSE(s->IsCompositeElement("1"));
  auto* composite = static_cast<CoSegComposite*>(s->GetComponent("02"));
  ASSERT_EQ(composite->GetComponentCount(), 2);
  EXPECT_EQ(composite->GetComponentByOrdinal(2)->GetElementId(), "B");
  EXPECT_EQ(s->GetTextKey(kKindPurpose), "S,1");
  // A key has the form used in front of the text in the .TEXT,SEGS lines: the segment, then for a
  // position a tilde and its ordinal, then the number of the kind.
  EXPECT_EQ(composite->GetTextKey(kKindNameOrTitle), "S~2,5");

  CoSegment* made = nullptr;
  EXPECT_EQ(f.Segments().AddSegment("S", &made), 0);  // a warning
  // The call returns 0 for a name already taken, so success is not enough: the caller must check
  // the pointer before using the segment.
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(f.engine.GetLastCode(), 12580u);
  ASSERT_GE(f.Segments().AddSegment("N", &made), 0);
  ASSERT_NE(made, nullptr);
  ASSERT_GE(made->InsertComponent(0, "X"), 0);
  ASSERT_GE(f.Segments().RemoveSegment("S"), 0);
  EXPECT_EQ(f.Segments().FindSegment("S"), nullptr);
  const std::string saved = f.Saved();
  // N directly follows the section header, so the line of the removed S is gone and the new
  // segment was saved.
  EXPECT_NE(saved.find(".SEGS\r\nN=[X]\r\n"), std::string::npos) << saved;
}

TEST(SegmentTable, TextsOfSegmentsAndPositions) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", kX12, ".ELMS", "A=AN,1,2", "B=AN,1,2", ".SEGS", "S=[A][B]", ".TEXT,SEGS",
                          "S,0,Segment name", "S~2,5,Position name", "S~0,3,Every position", "S~7,5,Nowhere"})),
            0);
  auto* s = static_cast<CoSegmentTable*>(f.engine.GetSegmentTable())->FindSegment("S");
  EXPECT_EQ(s->GetName(), "Segment name");
  EXPECT_EQ(s->GetComponent("02")->GetName(), "Position name");
  EXPECT_EQ(s->GetComponent("01")->GetTextCount(), 1);  // the record for every position
  // The second position holds its own record and the one from S~0, which applies to every
  // position.
  EXPECT_EQ(s->GetComponent("02")->GetTextCount(), 2);
  // The record for a position the segment lacks is reported, once.
  ASSERT_EQ(f.sink.messages.size(), 1u);
  EXPECT_NE(f.sink.messages[0].find("S~7,5"), std::string::npos);
}

TEST(SegmentTable, ValueReferencesOfPositions) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", kX12, ".ELMS", "A=AN,1,2", "B=AN,1,2", ".COMS", "K=[A][B]", ".SEGS", "S=[A][K]",
                          ".VALLISTS", "L=", "'x", ".VALREFS", "//S//01=L", "//S//02-02=L", "///K/01=L"})),
            0);
  // No message means that each of the three paths found its place.
  EXPECT_TRUE(f.sink.messages.empty());
  auto* s = static_cast<CoSegmentTable*>(f.engine.GetSegmentTable())->FindSegment("S");
  ASSERT_NE(s->GetComponent("01")->GetValRef(), nullptr);
  auto* reference = static_cast<CoSegComposite*>(s->GetComponent("02"));
  // The path 02-02 names the second sub-element within the composite at position 02 of the
  // segment.
  ASSERT_NE(reference->GetComponentByOrdinal(2)->GetValRef(), nullptr);
  // The reference given for K itself does not show up on the segment's sub-elements: the
  // composite's use in S and its definition hold their value references separately.
  EXPECT_EQ(reference->GetComponentByOrdinal(1)->GetValRef(), nullptr);
  auto* k = static_cast<CoCompositeTable*>(f.engine.GetCompositeTable())->FindComposite("K");
  EXPECT_NE(k->GetComponent("01")->GetValRef(), nullptr);
}

}  // namespace
}  // namespace tolvex::editor
