// Syntax rules of definitions: the X12 and EDIFACT rule tails, each rule kind
// checked with its code and list, the sentences, and writing back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Def parses one segment line under a chosen agency, and the tests then read its rules, sentences
// and written form or run CheckSyntaxRules on it. The agency decides how the tail after "+" is
// read: X12 rules are a letter followed by two-character positions, EDIFACT notes are D and a
// digit with a list in parentheses. A check takes the present positions as text such as "[01][03]"
// and answers three ways: a status, the violated value and a report in td.host->reports. Parsing
// reports go to that same list, so tests that count reports clear it first.
struct Def {
  TestDocument td;
  // Declared after td so that the segment is destroyed while its document still exists.
  std::unique_ptr<CoSegment> seg;
  int32_t result = 0;
  explicit Def(const std::string& line, const std::string& agency = "X") {
    // Has to come before ParseLine, which reads the tail by the rules of this agency.
    td->SetAgencyCode(agency);
    seg = std::make_unique<CoSegment>(nullptr);
    // The 3 is the line number that comes back as first argument of the parse reports.
    seg->SetLine(td.doc.get(), line, 3);
    result = seg->ParseLine();
    // A line that failed to parse is not prepared; tests of bad lines look at result and the
    // reports.
    if (result >= 0) seg->Prepare();
  }
  CoSegRelations* rules() const { return seg->GetDependencies(); }
  std::string Written() const {
    std::string out;
    seg->FormatLine(out, 0);
    return out;
  }
};

TEST(SefRules, X12TailGivesNumberedRulesWithPositions) {
  Def d("N1=[98,M][93,X][66,X][67,X]+P0304");
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.rules()->GetCount(), 1);
  CoSegRelation* r = d.rules()->GetRelation(1);
  EXPECT_EQ(r->GetRelationCode(), "P");
  EXPECT_EQ(r->GetRelationId(), "PAIRED");
  EXPECT_EQ(r->GetReference(), 1);
  EXPECT_EQ(r->GetCount(), 2);
  // Positions within a rule are numbered from 1 and keep their leading zero; a number past the end
  // gives an empty string.
  EXPECT_EQ(r->GetRelationPosition(1), "03");
  EXPECT_EQ(r->GetRelationPosition(2), "04");
  EXPECT_EQ(r->GetRelationPosition(3), "");
  EXPECT_EQ(d.rules()->GetFriendlyDescription(1), "If any of 03 or 04 are present, then all are required.");
  EXPECT_EQ(d.Written(), "N1=[98,M][93,X][66,X][67,X]+P0304");

  // Rules follow one another without a separator, so a letter starts the next one: P with 03 and
  // 04, C with 05 and 06, L with 07, 08 and 09. The comma ends the rules and begins the mask.
  Def e("X=[A][B][C][D][E][F][G][H][I]+P0304C0506L070809,.#");
  ASSERT_EQ(e.result, 0);
  ASSERT_EQ(e.rules()->GetCount(), 3);
  EXPECT_EQ(e.rules()->GetRelation(2)->GetRelationId(), "CONDITIONAL");
  EXPECT_EQ(e.rules()->GetRelation(3)->GetRelationId(), "LIST");
  EXPECT_EQ(e.rules()->GetRelation(3)->GetReference(), 3);
  EXPECT_EQ(e.rules()->GetFriendlyDescription(3), "If 07 is present, then at least 08 or 09 is required.");
  EXPECT_EQ(e.rules()->GetFriendlyDescription(2), "If 05 is present, then 06 is required.");
  EXPECT_EQ(e.rules()->GetFriendlyDescription(4), "");
  EXPECT_EQ(e.seg->GetMasksCount(), 1);
  EXPECT_EQ(e.Written(), "X=[A][B][C][D][E][F][G][H][I]+P0304C0506L070809,.#");
  CoSegRelation* none = nullptr;
  // This overload answers an unknown rule number by setting the pointer to null.
  e.rules()->GetRelation(9, &none);
  EXPECT_EQ(none, nullptr);
}

TEST(SefRules, Sentences) {
  // The wording changes with the number of positions, so two and three are both tried. C03 names a
  // condition but nothing it requires, which gives no sentence. The comparison is exact, blanks
  // included.
  struct Case {
    const char* tail;
    const char* sentence;
  } cases[] = {
      {"+R0203", "At least one of 02 and 03 is required."},
      {"+R020304", "At least one of 02, 03 and 04 is required."},
      {"+C030405", "If 03 is present, then 04 and 05 are required."},
      {"+C03", ""},
      {"+E0102", "Only one of 01 or 02 may be present."},
      {"+L0102", "If 01 is present, then at least  one of 02 is required."},
      {"+P010203", "If any of 01, 02 or 03 are present, then all are required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Def d(std::string("X=[A][B][C][D][E]") + c.tail);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.rules()->GetFriendlyDescription(1), c.sentence);
  }
  // EDIFACT notes have no sentence, so the description is empty although the rule exists.
  Def un("X=[A][B]+D5(010,020)", "UN");
  EXPECT_EQ(un.rules()->GetFriendlyDescription(1), "");
}

TEST(SefRules, EdifactTailGivesSyntaxNotes) {
  // A comma inside the parentheses separates positions; the one after the last ")" begins the
  // mask.
  Def d("X=[A][B][C][D]+D5(010,020)D3(030,040),.", "UN");
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.rules()->GetCount(), 2);
  EXPECT_EQ(d.rules()->GetRelation(1)->GetRelationCode(), "D5");
  EXPECT_EQ(d.rules()->GetRelation(1)->GetRelationId(), "IF_FIRST_THEN_ALL");
  EXPECT_EQ(d.rules()->GetRelation(2)->GetRelationId(), "ONE_OR_MORE");
  EXPECT_EQ(d.rules()->GetRelation(2)->GetRelationPosition(2), "040");
  EXPECT_EQ(d.seg->GetMasksCount(), 1);
  EXPECT_EQ(d.Written(), "X=[A][B][C][D]+D5(010,020)D3(030,040),.");
  int32_t violated = 0;
  // D5 rests because its first position 010 is absent, and 030 is enough for D3. In the next call
  // 010 is present without 020, which breaks D5.
  EXPECT_EQ(d.seg->CheckSyntaxRules("[020][030]", &violated), 0);
  EXPECT_EQ(violated, 0);
  EXPECT_LT(d.seg->CheckSyntaxRules("[010][030]", &violated), 0);
  EXPECT_EQ(violated, 1);
  EXPECT_EQ(d.td.host->reports.back().number, 0x30CBu);
  EXPECT_EQ(d.td.host->reports.back().args, (std::vector<std::string>{"X", "020"}));
}

TEST(SefRules, MalformedTails) {
  // The number tells how far the parser got. A tail that stops right after "+" gives 12160, after
  // the rule letter 12161, inside a position or list 12162. For EDIFACT, an unknown note is 12483,
  // a missing "(" is 12484 at the end of the line and 12485 before another character, a position
  // that is not made of three digits is 12486, and text after ")" is 12487.
  struct Case {
    const char* line;
    const char* agency;
    uint32_t number;
  } cases[] = {
      {"X=[A]+", "X", 12160},          {"X=[A]+P", "X", 12161},         {"X=[A]+P0", "X", 12162},
      {"X=[A]+Q0102", "X", 12171},     {"X=[A]+", "UN", 12160},         {"X=[A]+E1(010)", "UN", 12483},
      {"X=[A]+D8(010)", "UN", 12483},  {"X=[A]+D", "UN", 12161},        {"X=[A]+D1", "UN", 12484},
      {"X=[A]+D1x", "UN", 12485},      {"X=[A]+D1(", "UN", 12162},      {"X=[A]+D1(01x)", "UN", 12486},
      {"X=[A]+D1(0101)", "UN", 12486}, {"X=[A]+D1(010)x", "UN", 12487}, {"X=[A]+D1(x", "UN", 12486},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + c.agency);
    Def d(c.line, c.agency);
    EXPECT_LT(d.result, 0);
    ASSERT_FALSE(d.td.host->reports.empty());
    EXPECT_EQ(d.td.host->reports.back().number, c.number);
    EXPECT_EQ(d.td.host->reports.back().severity, 3);
    EXPECT_EQ(d.td.host->reports.back().args, (std::vector<std::string>{"3", c.line}));
  }
  // Without ")" at the end of the line the note is complete.
  Def open("X=[A]+D1(010", "UN");
  ASSERT_EQ(open.result, 0);
  // The written form adds the ")" that the line left off.
  EXPECT_EQ(open.Written(), "X=[A]+D1(010)");
}

// For a violation, number is the expected report and list its second argument, after the segment
// id.
struct CheckCase {
  const char* rule;  // tail after "+"
  const char* present;
  uint32_t number;  // 0: satisfied
  const char* list;
};

TEST(SefRules, EachKindIsCheckedWithItsCodeAndList) {
  // The listed positions depend on the kind. R and L list the choices of which one was needed, P
  // lists what is missing, and E lists the present positions after the first: with 01, 02 and 03
  // present it names 02 and 03. An empty present list breaks R but not P.
  const CheckCase x12[] = {
      {"R0203", "[02]", 0, ""},
      {"R0203", "[05]", 0x3014, "02, 03"},
      {"R0203", "", 0x3014, "02, 03"},
      {"C0304", "[04]", 0, ""},
      {"C0304", "[03]", 0x3015, ""},
      {"C030405", "[03][04]", 0x3015, "04"},
      {"C030405", "[03][04][05]", 0, ""},
      {"E0102", "[01][02]", 0x3016, "02"},
      {"E010203", "[01][02][03]", 0x3016, "02, 03"},
      {"E0102", "[02]", 0, ""},
      {"L010203", "[01]", 0x3017, "02, 03"},
      {"L010203", "[01][03]", 0, ""},
      {"L010203", "[02]", 0, ""},
      {"P0304", "[03]", 0x3018, "04"},
      {"P0304", "[03][04]", 0, ""},
      {"P0304", "", 0, ""},
      {"P0304", "[03][03]", 0x3018, "04"},  // the same position twice counts once
  };
  for (const auto& c : x12) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.present);
    Def d(std::string("X=[A][B][C][D][E]+") + c.rule);
    ASSERT_EQ(d.result, 0);
    // Drops whatever parsing reported, so the sizes below count the reports of the check alone.
    d.td.host->reports.clear();
    int32_t violated = 0;
    const int32_t r = d.seg->CheckSyntaxRules(c.present, &violated);
    if (c.number == 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(violated, 0);
      EXPECT_TRUE(d.td.host->reports.empty());
    } else {
      EXPECT_LT(r, 0);
      EXPECT_EQ(violated, 1);
      ASSERT_EQ(d.td.host->reports.size(), 1u);
      EXPECT_EQ(d.td.host->reports[0].number, c.number);
      EXPECT_EQ(d.td.host->reports[0].severity, 2);
      EXPECT_EQ(d.td.host->reports[0].args, (std::vector<std::string>{"X", c.list}));
    }
  }
  // D1 wants exactly one position, D2 all or none, D3 at least one, D4 at most one. D5 to D7 apply
  // only when the first position is present: then D5 wants all others, D6 at least one of them and
  // D7 none. D3 and D6 share their report numbers with the X12 kinds R and L. D5 lists the missing
  // positions and D7 the ones that should be absent, while the others list the whole set they
  // choose from.
  const CheckCase edifact[] = {
      {"D1(010,020)", "[010]", 0, ""},
      {"D1(010,020)", "[010][020]", 0x30C8, "010, 020"},
      {"D1(010,020)", "", 0x30C8, "010, 020"},
      {"D2(010,020)", "[020]", 0x30C9, "010, 020"},
      {"D2(010,020)", "", 0, ""},
      {"D3(010,020)", "", 0x3014, "010, 020"},
      {"D3(010,020)", "[020]", 0, ""},
      {"D4(010,020)", "[010][020]", 0x30CA, "010, 020"},
      {"D4(010,020)", "[020]", 0, ""},
      {"D5(010,020)", "[020]", 0, ""},
      {"D5(010,020,030)", "[010][030]", 0x30CB, "020"},
      {"D6(010,020,030)", "[010]", 0x3017, "020, 030"},
      {"D6(010,020,030)", "[010][030]", 0, ""},
      {"D7(010,020,030)", "[010][030]", 0x30CC, "030"},
      {"D7(010,020,030)", "[020][030]", 0, ""},
  };
  for (const auto& c : edifact) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.present);
    Def d(std::string("X=[A][B][C]+") + c.rule, "UN");
    ASSERT_EQ(d.result, 0);
    d.td.host->reports.clear();
    int32_t violated = 0;
    const int32_t r = d.seg->CheckSyntaxRules(c.present, &violated);
    if (c.number == 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(violated, 0);
    } else {
      EXPECT_LT(r, 0);
      EXPECT_EQ(violated, 1);
      ASSERT_EQ(d.td.host->reports.size(), 1u);
      EXPECT_EQ(d.td.host->reports[0].number, c.number);
      EXPECT_EQ(d.td.host->reports[0].args, (std::vector<std::string>{"X", c.list}));
    }
  }
}

TEST(SefRules, RulesNamingMissingPositionsAndOtherEdges) {
  // A rule may name positions the definition does not have: it is checked
  // against the present positions all the same.
  Def d("X=[A][B]+P0809");
  ASSERT_EQ(d.result, 0);
  int32_t violated = 0;
  EXPECT_EQ(d.seg->CheckSyntaxRules("[01]", &violated), 0);
  // 08 alone breaks the pair, although the segment has just two positions.
  EXPECT_LT(d.seg->CheckSyntaxRules("[08]", &violated), 0);
  EXPECT_EQ(d.td.host->reports.back().number, 0x3018u);

  // An unclosed bracket reports 6071, keeps the positions before it and still
  // checks the rules.
  Def e("X=[A][B]+P0102");
  e.td.host->reports.clear();
  // The unfinished "[02" is not counted as present, so 01 stands alone and P0102 fails: one report
  // for the bracket, one for the rule.
  EXPECT_LT(e.seg->CheckSyntaxRules("[01][02", &violated), 0);
  ASSERT_EQ(e.td.host->reports.size(), 2u);
  EXPECT_EQ(e.td.host->reports[0].number, 6071u);
  EXPECT_EQ(e.td.host->reports[0].severity, 3);
  EXPECT_EQ(e.td.host->reports[1].number, 0x3018u);
  EXPECT_EQ(e.td.host->reports[1].args, (std::vector<std::string>{"X", "02"}));

  // A long list of present positions has no fixed limit.
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "[x" + std::to_string(i) + "]";
  // The pair that satisfies P0102 comes last, so the check passes only if the whole list was read.
  many += "[01][02]";
  EXPECT_EQ(e.seg->CheckSyntaxRules(many, &violated), 0);

  // No rules: 0 and not violated.
  Def f("X=[A][B]");
  // A value other than 0 beforehand shows that the check resets it even when there are no rules to
  // run.
  violated = 7;
  EXPECT_EQ(f.seg->CheckSyntaxRules("[01]", &violated), 0);
  EXPECT_EQ(violated, 0);

  // The code can be changed; the check keeps the kind.
  Def g("X=[A][B]+R0102");
  // The check goes by the kind, still REQUIRED, and not by the new letter: with nothing present a
  // real P rule would be satisfied, yet 0x3014 is reported.
  g.rules()->GetRelation(1)->SetRelationCode("P");
  EXPECT_EQ(g.rules()->GetRelation(1)->GetRelationId(), "REQUIRED");
  EXPECT_LT(g.seg->CheckSyntaxRules("", &violated), 0);
  EXPECT_EQ(g.td.host->reports.back().number, 0x3014u);
  // Position 3 directly follows the two existing ones, so it is appended; 9 does not and is
  // ignored.
  g.rules()->GetRelation(1)->SetRelationPosition(3, "05");
  EXPECT_EQ(g.rules()->GetRelation(1)->GetCount(), 3);
  g.rules()->GetRelation(1)->SetRelationPosition(9, "09");  // would leave a gap
  EXPECT_EQ(g.rules()->GetRelation(1)->GetCount(), 3);

  // A rule of a kind the check does not know.
  CoSegRelations loose(nullptr);
  const int32_t zero = 0;
  // A free-standing rule set needs a document to report through, here that of g, so its report
  // appears in g's host.
  loose.SetLine(g.td.doc.get(), "", &zero);
  loose.AddRelation("Z", "ZIGZAG");
  loose.AddPosition("01", "");
  violated = 0;
  EXPECT_LT(loose.CheckRules({"01"}, &violated), 0);
  // An unknown kind is an error and not a violation: the status is negative while violated stays
  // 0.
  EXPECT_EQ(violated, 0);
  EXPECT_EQ(g.td.host->reports.back().number, 0x3013u);
  EXPECT_EQ(g.td.host->reports.back().args, std::vector<std::string>{"ZIGZAG"});
}

TEST(SefRules, X12PositionsAfterAStrayCharacterNeverComplete) {
  // After "P0304" a blank keeps the parser inside a position that cannot
  // complete, so the line ends with 12162.
  Def d("X=[A]+P0304 C0506");
  EXPECT_LT(d.result, 0);
  EXPECT_EQ(d.td.host->reports.back().number, 12162u);
  // The first character of a position is taken whatever it is.
  Def e("X=[A]+PX304");
  ASSERT_EQ(e.result, 0);
  // The digits are simply taken in pairs of characters: "X304" splits into "X3" and "04".
  EXPECT_EQ(e.rules()->GetRelation(1)->GetRelationPosition(1), "X3");
  EXPECT_EQ(e.rules()->GetRelation(1)->GetRelationPosition(2), "04");
}

}  // namespace
