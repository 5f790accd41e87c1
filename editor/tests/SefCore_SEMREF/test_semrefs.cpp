// Semantic references: the line form with its rules and conditions, the
// merge of lines of one path, the reader's refusals, the editor's add and
// remove, and the link to the segment reference of the path.
#include <gtest/gtest.h>

#include "editor/SefCore_SEMREF/oSemRef.h"
#include "editor/SefCore_SETS/oSetsTable.h"
#include "support/editor_engine.h"
#include "support/report_codes.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// The static_cast is unchecked, so it holds only while the engine's table really is a
// CoSemRefsTable. The reference must not outlive the fixture, whose engine it comes from.
CoSemRefsTable& Table(EditorFixture& f) { return *static_cast<CoSemRefsTable*>(f.engine.GetSemRefsTable()); }

// Comparing this whole text with one CodeText also proves that nothing else was reported.
std::string Codes(const EditorFixture& f) { return testing::ReportCodes(f.sink); }
using testing::CodeText;

// Set 850 has ST as reference 1 and N1 as reference 2, so 850/1/// and 850/2/// name real places,
// while 850/0/// and 850/9/// do not.
const char* const kSet[] = {".SETS",   "850=[ST][N1]", ".SEGS",     "ST=[143]",
                            "N1=[98]", ".ELMS",        "98=ID,2,3", "143=ID,3,3"};

// The set's sections come first; the caller's list must bring its own .SEMREFS heading.
std::string WithSet(std::initializer_list<const char*> semrefs) {
  std::string text;
  for (const char* line : kSet) text += std::string(line) + "\r\n";
  return text + Lines(semrefs);
}

TEST(SemanticReferences, LinesWithRulesAndConditions) {
  EditorFixture f;
  // No .SETS section is loaded here: a reference is read and saved even when its path has no set
  // to link to.
  ASSERT_GE(f.Load(Lines({".SEMREFS", "850/2///=[A'Y'EQ&B'2'NE:USAGE:1:][C'1'EQ:LOCALCODE:A1:PARM]"})), 0);
  CoSemRef* reference = nullptr;
  Table(f).GetSemRef("850/2///", &reference);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->GetRuleCount(), 2);
  CoSemanticRule* rule = nullptr;
  // Rules count from 1, as conditions do below.
  reference->GetSemanticRuleByNum(1, &rule);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->GetCondition(), "A'Y'EQ&B'2'NE");
  EXPECT_EQ(rule->GetType(), "USAGE");
  EXPECT_EQ(rule->GetSetting(), "1");
  EXPECT_EQ(rule->GetParameter(), "");
  ASSERT_EQ(rule->GetConditionCount(), 2);
  // The text splits into operand, quoted value, operator and the connector to the next condition;
  // the last condition has an empty connector.
  EXPECT_EQ(rule->GetConditionByNum(1)->texts, (std::array<std::string, 4>{"A", "Y", "EQ", "&"}));
  EXPECT_EQ(rule->GetConditionByNum(2)->texts, (std::array<std::string, 4>{"B", "2", "NE", ""}));
  // M-8: a parameter reads back as written.
  reference->GetSemanticRuleByNum(2, &rule);
  EXPECT_EQ(rule->GetParameter(), "PARM");
  EXPECT_EQ(f.Saved(), Lines({".SEMREFS", "850/2///=[A'Y'EQ&B'2'NE:USAGE:1:][C'1'EQ:LOCALCODE:A1:PARM]"}));
  EditorFixture again;
  ASSERT_GE(again.Load(f.Saved()), 0);
  EXPECT_EQ(again.Saved(), f.Saved());
}

TEST(SemanticReferences, LinesOfOnePathAreMergedWithAWarning) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".SEMREFS", "850/2///=[A'1'EQ:USAGE:1:][B'1'EQ:USAGE:2:]", "850/3///=[C'1'EQ:USAGE:1:]",
                          "850/2///=[B'1'EQ:USAGE:2:][D'1'EQ:USAGE:3:]"})),
            0);
  // One warning covers the merge; dropping the repeated B rule adds no report of its own.
  EXPECT_EQ(Codes(f), CodeText(0x80003146u));
  // The merged reference keeps the place of its first line: A and B stay, the second B is dropped
  // and D is appended, all ahead of 850/3///.
  EXPECT_EQ(f.Saved(), Lines({".SEMREFS", "850/2///=[A'1'EQ:USAGE:1:][B'1'EQ:USAGE:2:][D'1'EQ:USAGE:3:]",
                              "850/3///=[C'1'EQ:USAGE:1:]"}));
}

// Most cases break off one step further along the line, so each missing delimiter has its own
// code; the last two have complete fields but a condition without a quoted value or with an
// unclosed quote.
TEST(SemanticReferences, ReaderRefusals) {
  struct Case {
    const char* line;
    uint32_t code;
  };
  // clang-format off
  const Case cases[] = {
      {"850/2///02", 0x400030F3u}, {"850/2///02x[A'1'EQ:T:S:]", 0x400030ECu}, {"850/2///=", 0x400030F1u},
      {"850/2///=x", 0x400030ECu}, {"850/2///=[", 0x400030EDu}, {"850/2///=[A'1'EQ", 0x400030EEu},
      {"850/2///=[A'1'EQ:T", 0x400030EFu}, {"850/2///=[A'1'EQ:T:S", 0x400030F0u}, {"850/2///=[A'1'EQ:T:S:P", 0x400030F2u},
      {"850/2///=[A'1'EQ:T:S:]x", 0x400030ECu}, {"850/2///=[A:T:S:]", 0x400030FDu}, {"850/2///=[A'1:T:S:]", 0x400030FEu},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EditorFixture f;
    // The result of Load is left unchecked; the report and the empty table show the refusal.
    f.Load(Lines({".SEMREFS", c.line}));
    EXPECT_EQ(Codes(f), CodeText(c.code));
    // A refusal drops the whole line, even when a complete rule stands before the fault, as in
    // "[A'1'EQ:T:S:]x".
    EXPECT_EQ(Table(f).GetCount(), 0);
  }
}

TEST(SemanticReferences, LinkedToTheReferenceOfTheirPath) {
  EditorFixture f;
  ASSERT_GE(f.Load(WithSet({".SEMREFS", "850/2///=[A'1'EQ:USAGE:1:]", "850/0///=[B'1'EQ:USAGE:1:]",
                            "850/9///=[C'1'EQ:USAGE:1:]", "999/1///=[D'1'EQ:USAGE:1:]"})),
            0);
  // Paths without a place are not reported. The streamed front() is evaluated only when the check
  // fails, so an empty list is never read.
  EXPECT_TRUE(f.sink.messages.empty()) << f.sink.messages.front();
  auto& sets = *static_cast<CoTransactionsetTable*>(f.engine.GetTransactionsetTable());
  CoSetsSegment* n1 = sets.GetTransactionset("850")->GetReference(2);
  ASSERT_NE(n1->GetSemRef(), nullptr);
  EXPECT_EQ(n1->GetSemRef()->GetPathText(), "850/2///");
  EXPECT_EQ(sets.GetTransactionset("850")->GetReference(1)->GetSemRef(), nullptr);
  // References whose place does not exist stay in the section as read.
  EXPECT_NE(
      f.Saved().find(Lines({"850/0///=[B'1'EQ:USAGE:1:]", "850/9///=[C'1'EQ:USAGE:1:]", "999/1///=[D'1'EQ:USAGE:1:]"})),
      std::string::npos);
  // Removing it lets the holder go; number 0 removes nothing.
  CoSemRefsTable& table = Table(f);
  // The return value is 0 here as for a real removal, so only the count tells them apart.
  EXPECT_EQ(table.RemoveSemRefByNum(0), 0);
  EXPECT_EQ(table.GetCount(), 4);
  EXPECT_EQ(table.RemoveSemRefByNum(1), 0);
  // The segment reference outlives its semantic reference, so its pointer must be cleared.
  EXPECT_EQ(n1->GetSemRef(), nullptr);
}

TEST(SemanticReferences, TheEditorsAdd) {
  EditorFixture f;
  ASSERT_GE(f.Load(WithSet({})), 0);
  CoSemRefsTable& table = Table(f);
  // A non-null start value, never dereferenced, shows that a failing add resets the output
  // pointer.
  CoSemRef* reference = reinterpret_cast<CoSemRef*>(&table);
  EXPECT_EQ(table.AddSemRef("", "A'1'EQ:USAGE:1:", &reference), FailureOfCode(0x8000313Du));
  EXPECT_EQ(reference, nullptr);
  auto& sets = *static_cast<CoTransactionsetTable*>(f.engine.GetTransactionsetTable());
  CoSetsSegment& st = *sets.GetTransactionset("850")->GetReference(1);
  // The first rule makes the reference at the holder's path and links it.
  ASSERT_EQ(AddSemanticRuleToObject(st, "A'1'EQ:USAGE:1:", &reference), 0);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(st.GetSemRef(), reference);
  // The next rule joins it; the same rule again is refused.
  ASSERT_EQ(AddSemanticRuleToObject(st, "B'2'EQ:USAGE:2:P", &reference), 0);
  EXPECT_EQ(reference->GetRuleCount(), 2);
  // The output pointer may be null when the caller does not need the rule.
  EXPECT_EQ(reference->AddSemanticRule("B'2'EQ:USAGE:2:P", nullptr), FailureOfCode(0x80003131u));
  // Empty rule text succeeds but adds nothing: the saved line below still has two rules.
  EXPECT_EQ(reference->AddSemanticRule("", nullptr), 0);
  EXPECT_EQ(table.GetCount(), 1);
  const std::string saved = f.Saved();
  // A search, not an equality, because the saved text also holds the set's sections.
  EXPECT_NE(saved.find(Lines({".SEMREFS", "850/1///=[A'1'EQ:USAGE:1:][B'2'EQ:USAGE:2:P]"})), std::string::npos)
      << saved;
  // The saved file links the reference again.
  EditorFixture again;
  ASSERT_GE(again.Load(saved), 0);
  auto& againSets = *static_cast<CoTransactionsetTable*>(again.engine.GetTransactionsetTable());
  // The file stores only the path, so loading must find the holder again from 850/1///.
  ASSERT_NE(againSets.GetTransactionset("850")->GetReference(1)->GetSemRef(), nullptr);
  EXPECT_EQ(againSets.GetTransactionset("850")->GetReference(1)->GetSemRef()->GetRuleCount(), 2);
}

}  // namespace
}  // namespace tolvex::editor
