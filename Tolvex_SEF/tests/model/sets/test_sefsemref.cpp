// .SEMREFS: the line and its rules, conditions over object variables, the
// actions, creation order, the reports of bad lines and rules, and links to
// dictionary places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/sets/oObjVar.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "Tolvex_SEF/tests/support/test_sefsets_fixture.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// A line holds a path and then rules of the form [condition:type:setting:parameter]. Some tests
// parse one line through this helper, without a table; others load a whole guideline so that rules
// reach set positions and dictionary entries. Object variables decide whether a condition holds,
// and ApplySemanticRule then carries out the rules whose condition does. The helper returns the
// object even when parsing fails and gives the status separately, so a test can check that a
// refused line left no rules behind.
std::unique_ptr<CoSemRef> ParseSemRef(TestDocument& d, const std::string& line, int32_t* status) {
  auto ref = std::make_unique<CoSemRef>(nullptr);
  const int32_t number = 4;
  ref->SetLine(d.doc.get(), line, &number);
  *status = ref->ParseLine();
  return ref;
}

std::string Fields(const CoSemanticRule& r) { return r.Condition + "|" + r.Type + "|" + r.Setting + "|" + r.Parameter; }

// A document whose .OBJVARS table holds A and B.
struct WithVariables {
  // Declared ahead of vars and needed as long as the fixture lives: the table belongs to the
  // document, and the rules made below look their variables up in it.
  TestDocument d;
  CoObjVarsTable* vars;
  // Conditions find variables by name, so the paths in these two lines only have to be readable.
  WithVariables() {
    vars = dynamic_cast<CoObjVarsTable*>(d->GetObjVarsTable());
    vars->ProcessLine("850/1///1=A", 1);
    vars->ProcessLine("850/1///2=B", 2);
  }
  CoObjVar* Var(const char* name) { return vars->GetObjectVariable(name); }
  // The condition is set directly and does not pass through ParseRule, so texts can be tried that
  // a line could not deliver, such as an empty one. SetLine gives the rule the document in which
  // it finds the variables.
  std::unique_ptr<CoSemanticRule> Rule(const std::string& condition) {
    auto rule = std::make_unique<CoSemanticRule>(nullptr);
    const int32_t number = 9;
    rule->SetLine(d.doc.get(), std::string(), &number);
    rule->Condition = condition;
    return rule;
  }
};

}  // namespace

TEST(SefSemRef, LineRulesKeyAndWritingBack) {
  TestDocument d;
  int32_t status = 0;
  auto ref = ParseSemRef(d, "850/4///2=[A'Y'EQ:USAGE:1:]", &status);
  ASSERT_EQ(status, 0);
  // The key joins the six path parts with commas in a fixed order: set, segment ordinal, segment
  // id, composite, element, dictionary element. Empty parts keep their comma, so 850/4///2 becomes
  // 850,4,,,2, with one at the end.
  EXPECT_EQ(ref->GetKey(), "850,4,,,2,");
  EXPECT_EQ(ref->GetSetId(), "850");
  EXPECT_EQ(ref->GetSegmentOrdinal(), "4");
  EXPECT_EQ(ref->GetElementOrdinal(), "2");
  ASSERT_EQ(ref->Count(), 1);
  EXPECT_EQ(Fields(*ref->GetSemanticRuleByNum(1)), "A'Y'EQ|USAGE|1|");
  EXPECT_EQ(ref->GetSemanticRuleByNum(1)->GetOwner(), ref.get());
  EXPECT_EQ(ref->GetOrdinalPath(), "Transaction Set 850 Ordinal 4, Element Ordinal 2");

  // The fourth line shows that "]" is an ordinary character in the first three fields, where only
  // ":" ends a field; it closes the rule only in the parameter.
  const char* lines[] = {
      "850/4///2=[A'Y'EQ:USAGE:1:P]",
      "850/4///2=[A'1'EQ:LOCALCODE:A1:][A'1'EQ:APPVALUE:V1:]",
      "//BEG//02=[X:Y:Z:]",
      "///C001/02=[]]:]]:]]:P]",
      "///353/=[A'1'EQ:EXIT:PROG.FUNC:]",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    ref = ParseSemRef(d, line, &status);
    ASSERT_EQ(status, 0);
    std::string out;
    ref->FormatLine(out, 0);
    EXPECT_EQ(out, line);
  }
  ref = ParseSemRef(d, "850/4///2=[A'1'EQ:LOCALCODE:A1:][A'1'EQ:APPVALUE:V1:]", &status);
  EXPECT_EQ(ref->GetSemanticRuleByNum(2)->Type, "APPVALUE");
  // Keys count from 0 and are text, positions count from 1: key "0" is rule number 1.
  EXPECT_EQ(ref->GetSemanticRuleByKey("0"), ref->GetSemanticRuleByNum(1));
  EXPECT_EQ(ref->GetSemanticRuleByKey("1"), ref->GetSemanticRuleByNum(2));
  EXPECT_EQ(ref->GetSemanticRuleByNum(3), nullptr);

  // ":" inside the parameter starts it anew; the line then writes the last part.
  ref = ParseSemRef(d, "850/4///2=[C:T:S:P1:P2]", &status);
  EXPECT_EQ(Fields(*ref->GetSemanticRuleByNum(1)), "C|T|S|P2");
  // None of the accepted lines may be reported, the one with the extra ":" included.
  EXPECT_EQ(d.host->reports.size(), 0u);
}

TEST(SefSemRef, BadLinesAndRules) {
  struct Case {
    const char* line;
    uint32_t number;
  };
  const Case cases[] = {
      {"850/4///2x=[A:B:C:]", 12524}, {"850/4///2", 12531},
      {"850/4///2=", 12529},          {"850/4///2=x", 12524},
      {"850/4///2=[A:B:C:D", 12530},  {"850/4///2=[A:B:C:D]x", 12524},
      {"850/4///2=[", 12525},         {"850/4///2=[A", 12526},
      {"850/4///2=[A:", 12526},       {"850/4///2=[A:B", 12527},
      {"850/4///2=[A:B:", 12527},     {"850/4///2=[A:B:C", 12528},
      {"850/4///2=[A:B:C:", 12528},   {"850/4///2=[:USAGE:1:]", 12528},
      {"850/01A=[A:B:C:]", 12505},    {"850/4///2=[A:B:C:][", 12525},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TestDocument d;
    int32_t status = 0;
    auto ref = ParseSemRef(d, c.line, &status);
    EXPECT_LT(status, 0);
    ASSERT_EQ(d.host->reports.size(), 1u);
    EXPECT_EQ(d.host->reports[0].number, c.number);
    EXPECT_EQ(d.host->reports[0].severity, 3);
    // Rules read before the error are dropped too: [A:B:C:][ has one complete rule, but the count
    // is 0.
    EXPECT_EQ(ref->Count(), 0);
  }
  // The first character of a field is always taken into it.
  TestDocument d;
  CoSemanticRule rule(nullptr);
  const std::string text = ":USAGE:1:]";
  size_t pos = 0;
  // The leading ":" becomes part of the condition, which moves every field by one: ":USAGE", then
  // "1", then a setting that starts with "]" and runs to the end of the text. That is why this
  // line is refused with 12528, as for an unfinished setting.
  EXPECT_LT(rule.ParseRule("0", text, pos), 0);
  EXPECT_EQ(rule.Condition, ":USAGE");
  EXPECT_EQ(rule.Type, "1");

  // A refused line is not added; a second line of the same place is dropped.
  auto* table = dynamic_cast<CoSemRefsTable*>(d->GetSemRefsTable());
  EXPECT_EQ(table->ProcessLine("850/4///2=[A:B:C:]", 1), 0);
  EXPECT_EQ(table->ProcessLine("850/4///2=[X:Y:Z:]", 2), 0);
  EXPECT_LT(table->ProcessLine("850/5///2=", 3), 0);
  // Of three lines only the first stays. The repeated place returns 0 and the line without rules
  // is negative, yet neither adds an entry.
  EXPECT_EQ(table->Count(), 1);
  EXPECT_EQ(table->GetSemanticReference("850,4,,,2,")->GetSemanticRuleByNum(1)->Condition, "A");
  EXPECT_EQ(table->GetSemanticReferenceByNum(1), table->GetSemanticReference("850,4,,,2,"));
}

TEST(SefSemRef, ConditionsCompareObjectVariables) {
  WithVariables w;
  struct Case {
    const char* condition;
    const char* a;  // value of A
    int32_t result;
  };
  // A condition is a variable name, a quoted value and an operator, joined by & or |. The variable
  // stands on the left, so A'B'GT holds for "C" and not for "B". An empty value counts as not
  // existing, and an empty condition holds. In A'0'EQ&B'3'EQ|A'0'EQ with A at "0" and B at "2",
  // the first test holds, the second fails and the last one holds, which gives 1.
  const Case cases[] = {
      {"", "", 1},
      {"A'1'EQ", "", 0},
      {"A'1'NEXISTS", "", 1},
      {"A'1'EXISTS", "", 0},
      {"A'1'EQ", "1", 1},
      {"A'1'NE", "1", 0},
      {"A'1'NE", "2", 1},
      {"A'B'GT", "C", 1},
      {"A'B'GT", "B", 0},
      {"A'B'GE", "B", 1},
      {"A'B'LT", "A", 1},
      {"A'B'LE", "B", 1},
      {"A'B'LE", "C", 0},
      {"A'1'EXISTS", "x", 1},
      {"Z'1'NEXISTS", "x", 1},  // no such variable: an empty value
      {"A'1'EQ&B'2'EQ", "1", 1},
      {"A'1'EQ&B'3'EQ", "1", 0},
      {"A'9'EQ|B'2'EQ", "1", 1},
      {"A'9'EQ|B'3'EQ", "1", 0},
      {"A'1'EQ&B'2'EQ|A'7'EQ", "0", 0},
      {"A'0'EQ&B'3'EQ|A'0'EQ", "0", 1},
  };
  // B stays "2" for the whole table, so B'2'EQ holds and B'3'EQ fails in each case; only A
  // changes.
  w.Var("B")->SetValue("2");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + " with A=" + c.a);
    w.Var("A")->SetValue(c.a);
    auto rule = w.Rule(c.condition);
    // Starting at -1 shows whether the call wrote a result at all.
    int32_t result = -1;
    EXPECT_EQ(rule->EvaluateCondition(&result), 0);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(w.d.host->reports.size(), 0u);

  // XX is no operator (12540), a name without an opening quote gives 12541 and a value without its
  // closing quote 12542. A is still "0" from the last case above, so A'1'EQ is false, yet the part
  // after & is read and reported all the same.
  const std::pair<const char*, uint32_t> bad[] = {
      {"A'1'XX", 12540}, {"A'1", 12542}, {"A", 12541}, {"A'1'EQ&", 12541}, {"A'1'EQ&B'", 12542}};
  for (const auto& [condition, number] : bad) {
    SCOPED_TRACE(condition);
    // The document is shared by all cases here, so old reports have to go before exactly one can
    // be demanded.
    w.d.host->reports.clear();
    auto rule = w.Rule(condition);
    int32_t result = -1;
    EXPECT_LT(rule->EvaluateCondition(&result), 0);
    // A failed evaluation sets the result to 0, so a caller that ignores the status does not take
    // the condition as met.
    EXPECT_EQ(result, 0);
    ASSERT_EQ(w.d.host->reports.size(), 1u);
    EXPECT_EQ(w.d.host->reports[0].number, number);
  }
}

TEST(SefSemRef, ActionsAndTheirOrder) {
  WithVariables w;
  w.Var("A")->SetValue("1");
  int32_t status = 0;
  auto ref = ParseSemRef(w.d,
                         "850/4///2=[A'1'EQ:LOCALCODE:A1:][A'1'EQ:APPVALUE:V1:][A'1'EQ:EXIT:PROG.FUNC:]"
                         "[A'1'EQ:EXIT2:PROG:][A'2'EQ:LOCALCODE:NO:]",
                         &status);
  ASSERT_EQ(status, 0);
  // All rules are gone through; the first one that holds does not end the run. Four of the five
  // take effect in this one call.
  EXPECT_EQ(ref->ApplySemanticRule(), 0);
  EXPECT_EQ(ref->GetSemanticRuleByNum(1)->CodeSet, "A1");
  EXPECT_EQ(ref->GetSemanticRuleByNum(2)->ValueList, "V1");
  EXPECT_EQ(ref->GetSemanticRuleByNum(3)->ExitName, "EXIT");
  // The setting of an exit is split at the dot: PROG.FUNC gives program PROG and function FUNC.
  // Without a dot, as in the fourth rule, it is all program and the function stays empty.
  EXPECT_EQ(ref->GetSemanticRuleByNum(3)->Program, "PROG");
  EXPECT_EQ(ref->GetSemanticRuleByNum(3)->Function, "FUNC");
  EXPECT_EQ(ref->GetSemanticRuleByNum(4)->Program, "PROG");
  EXPECT_EQ(ref->GetSemanticRuleByNum(4)->Function, "");
  EXPECT_EQ(ref->GetSemanticRuleByNum(5)->CodeSet, "");  // its condition does not hold

  // A rule whose condition fails to evaluate is not applied; the status is negative.
  ref = ParseSemRef(w.d, "850/4///2=[A'1'XX:LOCALCODE:A1:]", &status);
  EXPECT_LT(ref->ApplySemanticRule(), 0);
  EXPECT_EQ(ref->GetSemanticRuleByNum(1)->CodeSet, "");
  // A line refused for having no rules leaves nothing to evaluate, so applying it succeeds.
  EXPECT_EQ(ParseSemRef(w.d, "850/4///2=", &status)->ApplySemanticRule(), 0);
}

TEST(SefSemRef, UsageRulesChangeTheSetReferenceInCreationOrder) {
  std::vector<std::string> lines = SetsFixture();
  // Eleven rules: the one made tenth says not used, the one made last must use.
  std::string rules = "850/6///=";
  // Eleven rules are needed to tell creation order from key order. The keys run from "0" to "10",
  // and sorted as text "10" comes before "9", so rule 9 (not used) would have the last word. In
  // creation order rule 10 does, and the outcome is must use.
  for (int i = 0; i < 11; ++i)
    rules += i == 9 ? "[A'Y'EQ:USAGE:1:]" : i == 10 ? "[A'Y'EQ:USAGE:2:]" : "[A'Y'EQ:USAGE:3:]";
  // The lines go in just before .TEXT,SETS. The place is searched for again on each pass because
  // inserting into a vector invalidates its iterators.
  for (const std::string& line :
       {rules, std::string("//BEG//02=[A'Y'EQ:USAGE:1:]"), std::string("850/9///1=[A'Y'EQ:USAGE:1:]"),
        std::string("850/1///1=[A'Y'EQ:USAGE:7:]")})
    lines.insert(std::find(lines.begin(), lines.end(), ".TEXT,SETS"), line);
  TestDocument d;
  ASSERT_GE(d.Load(SetsTempFile("semref_usage.sef", lines)), 0);
  auto* table = dynamic_cast<CoSemRefsTable*>(d->GetSemRefsTable());
  auto* vars = dynamic_cast<CoObjVarsTable*>(d->GetObjVarsTable());
  // All the rules in this test ask for A equal to "Y", so without this value none would act and
  // the failures below would not appear.
  vars->GetObjectVariable("A")->SetValue("Y");
  CoSets* set = TransactionsetTableOf(d.doc.get())->GetTransactionset("850");
  CoSemRef* many = table->GetSemanticReference("850,6,,,,");
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->Count(), 11);
  // Loading has already linked the reference to position 6 of the set.
  EXPECT_EQ(set->GetSegmentReferenceByNum(6)->GetSemanticReference(), many);
  EXPECT_EQ(many->ApplySemanticRule(), 0);
  // Each rule that holds overwrites the one before, so only the last setting is left to see.
  EXPECT_EQ(set->GetSegmentReferenceByNum(6)->GetUserRequirement(), "MUST USE");

  d.host->reports.clear();
  // Three failures, in the order of the numbers below: a dictionary place has no set whose usage
  // could change (12543), position 9 of set 850 cannot be served (12545, which names both), and 7
  // is not a setting that USAGE accepts (12544).
  EXPECT_LT(table->GetSemanticReference(",,BEG,,02,")->ApplySemanticRule(), 0);
  EXPECT_LT(table->GetSemanticReference("850,9,,,1,")->ApplySemanticRule(), 0);
  EXPECT_LT(table->GetSemanticReference("850,1,,,1,")->ApplySemanticRule(), 0);
  std::vector<uint32_t> numbers;
  for (const Report& r : d.host->reports) numbers.push_back(r.number);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{12543, 12545, 12544}));
  EXPECT_EQ(d.host->reports[1].args, (std::vector<std::string>{"850", "9"}));
  // The refused setting left position 1 as it was.
  EXPECT_EQ(set->GetSegmentReferenceByNum(1)->GetUserRequirement(), "USED");
}

TEST(SefSemRef, DictionaryPlaces) {
  std::vector<std::string> lines = SetsFixture();
  // These lines cover an element and a component in a segment, a whole segment, a component in a
  // composite, a whole composite and single dictionary elements.
  for (const char* extra : {"//BEG//02=[A:B:C:]", "//REF//04-02=[A:B:C:]", "//N1//=[A:B:C:]", "///C040/02=[A:B:C:]",
                            "///C040/=[A:B:C:]", "///353/=[A:B:C:]", "///999/=[A:B:C:]"})
    lines.insert(std::find(lines.begin(), lines.end(), ".TEXT,SETS"), extra);
  TestDocument d;
  ASSERT_GE(d.Load(SetsTempFile("semref_dictionary.sef", lines)), 0);
  auto* table = dynamic_cast<CoSemRefsTable*>(d->GetSemRefsTable());
  CoSegment* beg = SegmentTableOf(d.doc.get())->GetSegment("BEG");
  // The reference is attached to the exact place: with 02 in the path it belongs to the element
  // within BEG, while N1 without an element ordinal carries it on the segment itself.
  EXPECT_EQ(beg->GetElementByOrdinal("02")->GetSemanticReference(), table->GetSemanticReference(",,BEG,,02,"));
  EXPECT_EQ(SegmentTableOf(d.doc.get())->GetSegment("N1")->GetSemanticReference(),
            table->GetSemanticReference(",,N1,,,"));
  CoComposite* c040 = CompositeTableOf(d.doc.get())->GetComposite("C040");
  // A composite id fills the fourth place of the key, so the component and the whole composite
  // differ only in the fifth: ",,,C040,02," and ",,,C040,,".
  EXPECT_EQ(c040->GetElementByOrdinal("02")->GetSemanticReference(), table->GetSemanticReference(",,,C040,02,"));
  EXPECT_EQ(c040->GetSemanticReference(), table->GetSemanticReference(",,,C040,,"));
  EXPECT_EQ(ElementTableOf(d.doc.get())->GetElement("353")->GetSemanticReference(),
            table->GetSemanticReference(",,,,,353"));
  // The seven added lines together may give this report once; the places checked above were all
  // found.
  EXPECT_EQ(d.host->CountReports(12196), 1);

  // The path can be changed; the key stays.
  CoSemRef* ref = table->GetSemanticReference(",,,,,353");
  EXPECT_EQ(ref->SetOrdinalPath("ORDERS/0010///01"), 0);
  EXPECT_EQ(ref->GetOrdinalPath(), "Message ORDERS Ordinal 0010, Element Ordinal 01");
  EXPECT_EQ(table->GetSemanticReference(",,,,,353"), ref);
  // An unreadable path changes nothing, so the parts of the last good one remain.
  EXPECT_LT(ref->SetOrdinalPath("850/x"), 0);
  EXPECT_EQ(ref->GetSetId(), "ORDERS");
}
