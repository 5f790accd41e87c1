// Composites: the .COMS table with its element entries, component links and
// lookups, composite and component texts, semantic-reference targets and
// the section written alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "platform/fs/file.h"
#include "platform/sys/sys.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Each test loads this one small guideline through Loaded and then works on the composite and
// element tables of that document. Loading turns the .COMS lines into composites with expanded
// components, links each component to the element entry of the same id, and hands the .TEXT lines
// to their composite or component. Two lines name things the guideline does not define: C003 asks
// for ZZ, and a text is given for C009. Problems arrive as numbered reports in td.host->reports,
// which grow over a test, so checks count by number or look at the last one.
const char* const kGuideline =
    ".VER 1.5\r\n"
    ".INI\r\n"
    "T,,004 010,X,X12-4010,Test\r\n"
    ".COMS\r\n"
    "C001=[355,M][1018][649]+P0203,..#\r\n"
    "C002=[704,M]{4[704]}\r\n"
    "C003=[C001][ZZ]\r\n"
    ".ELMS\r\n"
    "355=ID,2,2\r\n"
    "1018=R,1,15\r\n"
    "649=R,1,15\r\n"
    "704=ID,1,2\r\n"
    ".TEXT,COMS\r\n"
    "C001,0,Composite Unit of Measure\r\n"
    "C001~2,5,Exponent\r\n"
    "C001~0,3,First component note\r\n"
    "C009,0,No composite\r\n";

struct Loaded {
  TestDocument td;
  CoCompositeTable* coms = nullptr;
  CoElementTable* elms = nullptr;
  std::string path;
  // EXPECT is used because the fatal ASSERT macros contain a return statement, which a constructor
  // does not allow. A failed load therefore does not stop the test here.
  Loaded() {
    // The process id keeps test programs running side by side from writing each other's file.
    path = TempPath() + "tolvex_sefcoms_" + std::to_string(ProcessId()) + ".sef";
    File f;
    EXPECT_TRUE(f.Open(path, File::kWrite));
    EXPECT_TRUE(f.Write(kGuideline));
    EXPECT_TRUE(f.Close());
    EXPECT_GE(td.Load(path), 0);
    coms = CompositeTableOf(td.doc.get());
    elms = ElementTableOf(td.doc.get());
  }
  // Runs on an early return from a failed ASSERT as well, so the file does not stay behind.
  ~Loaded() { RemoveFile(path); }
};

TEST(SefComposite, TableEntriesAndComponentLinks) {
  Loaded l;
  ASSERT_NE(l.coms, nullptr);
  // These three and the four .ELMS lines make up the seven entries counted next.
  EXPECT_EQ(l.coms->Count(), 3);
  // Composites stand first in the element table (.COMS is read first).
  EXPECT_EQ(l.elms->Count(), 7);
  CoElement* entry = l.elms->GetElement("C001");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->IsComposite(), 1);

  CoComposite* c1 = l.coms->GetComposite("C001");
  ASSERT_EQ(c1->GetElementsCount(), 3);
  EXPECT_EQ(c1->GetExpandedByNum(2)->GetElement(), l.elms->GetElement("1018"));
  EXPECT_EQ(c1->GetExpandedByNum(2)->GetMaximumLength(), 15);
  // The tail of C001 has two parts: +P0203 is the one dependency, and what follows the comma is
  // the one mask.
  EXPECT_EQ(c1->GetDependencies()->GetCount(), 1);
  EXPECT_EQ(c1->GetMasksCount(), 1);
  // The count is taken after repeats are expanded: one 704 in front and four from {4[704]} give 5.
  EXPECT_EQ(l.coms->GetComposite("C002")->GetElementsCount(), 5);

  // A component naming a composite links to its entry; a missing one: 12450.
  CoComposite* c3 = l.coms->GetComposite("C003");
  EXPECT_EQ(c3->GetExpandedByNum(1)->GetElement(), entry);
  EXPECT_EQ(c3->GetExpandedByNum(2)->GetElement(), nullptr);
  ASSERT_EQ(l.td.host->CountReports(12450), 1);
  for (const auto& r : l.td.host->reports) {
    if (r.number == 12450) {
      EXPECT_EQ(r.args, (std::vector<std::string>{"ZZ", "C003"}));
      EXPECT_EQ(r.severity, 3);
    }
  }
}

TEST(SefComposite, LookupsByVariantKeys) {
  Loaded l;
  CoComposite* c1 = l.coms->GetComposite("C001");
  CoSegEleObj* a = nullptr;
  CoSegEleObj* b = nullptr;
  std::string message;
  // The number 1 and the text "01" must lead to the same component object, not just to equal ones.
  EXPECT_EQ(c1->GetElements(ole::Variant(int32_t(1)), &a, &message), 0);
  EXPECT_EQ(c1->GetElements(ole::Variant("01"), &b, &message), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetElementId(), "355");
  // A boolean is no valid key. The failed call must also clear the pointer, which still holds
  // component 1 from the call above.
  EXPECT_LT(c1->GetElements(ole::Variant(true), &a, &message), 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(l.td.host->reports.back().number, 12246u);

  // The table's key is taken unpadded: the integer 1 is no composite id.
  CoComposite* out = nullptr;
  EXPECT_EQ(l.coms->GetCompositeElements(ole::Variant("C002"), &out, &message), 0);
  EXPECT_EQ(out, l.coms->GetComposite("C002"));
  // An integer that matches no composite is no error: status 0, a null result and no new report. A
  // floating-point key is refused with a message instead.
  const size_t reports = l.td.host->reports.size();
  EXPECT_EQ(l.coms->GetCompositeElements(ole::Variant(int32_t(1)), &out, &message), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(l.td.host->reports.size(), reports);
  EXPECT_LT(l.coms->GetCompositeElements(ole::Variant(2.0), &out, &message), 0);
  EXPECT_FALSE(message.empty());
}

TEST(SefComposite, CompositeAndComponentTexts) {
  Loaded l;
  CoComposite* c1 = l.coms->GetComposite("C001");
  EXPECT_EQ(c1->GetText("name or title"), "Composite Unit of Measure");
  EXPECT_EQ(c1->GetDescription(), "Composite Unit of Measure");
  // Texts of the components are not counted here, although they share the C001 prefix.
  EXPECT_EQ(c1->GetTextCount(), 1);
  // Position 2's text goes to component 2 only.
  EXPECT_EQ(c1->GetExpandedByNum(2)->GetText("name or title"), "Exponent");
  EXPECT_EQ(c1->GetExpandedByNum(1)->GetText("name or title"), "");
  EXPECT_EQ(c1->GetExpandedByNum(3)->GetText("name or title"), "");
  // Position 0: the first component takes it, and the pass still warns.
  EXPECT_EQ(c1->GetExpandedByNum(1)->GetText("level 1 note"), "First component note");
  EXPECT_EQ(c1->GetExpandedByNum(2)->GetText("level 1 note"), "");
  EXPECT_EQ(l.td.host->CountReports(12500), 1);

  // A component's own text is keyed with its position, so it reads back there.
  CoSegEleObj* third = c1->GetExpandedByNum(3);
  // The key is composite id, "~", component position, "," and the number of the text kind. The
  // composite's own key, as below, has no "~" part.
  EXPECT_EQ(third->MakeTextKey("Comment"), "C001~3,2");
  third->SetText("comment", "Third");
  EXPECT_EQ(third->GetText("comment"), "Third");
  ASSERT_NE(l.td->GetTextComsTable()->GetTextObject("C001~3,2"), nullptr);
  EXPECT_EQ(c1->MakeTextKey("purpose"), "C001,1");
  // Removal has to reach the component and the text table alike, or one would still refer to a
  // text the other has dropped.
  EXPECT_EQ(third->RemoveText("comment"), 0);
  EXPECT_EQ(third->GetText("comment"), "");
  EXPECT_EQ(third->GetTextCount(), 0);
  EXPECT_EQ(l.td->GetTextComsTable()->GetTextObject("C001~3,2"), nullptr);
}

TEST(SefComposite, SemanticReferenceTargets) {
  Loaded l;
  int anchor = 0;
  auto* ref = reinterpret_cast<CoSemRef*>(&anchor);  // only compared, never used
  CoComposite* c1 = l.coms->GetComposite("C001");
  // A position sends the reference to that component and leaves the composite's own untouched; an
  // empty position means the composite itself.
  EXPECT_EQ(l.coms->LinkSemanticReference(ref, "C001", "3"), 0);
  EXPECT_EQ(c1->GetExpandedByNum(3)->GetSemanticReference(), ref);
  EXPECT_EQ(c1->GetSemanticReference(), nullptr);
  EXPECT_EQ(l.coms->LinkSemanticReference(ref, "C001", ""), 0);
  EXPECT_EQ(c1->GetSemanticReference(), ref);
  // An unknown position or composite id also returns 0, so the status does not tell whether a link
  // was made.
  EXPECT_EQ(l.coms->LinkSemanticReference(ref, "C001", "9"), 0);  // no position 9
  EXPECT_EQ(l.coms->LinkSemanticReference(ref, "C999", "1"), 0);
}

TEST(SefComposite, SectionSavedAloneAndSyntaxRules) {
  Loaded l;
  const std::string part = l.path + ".coms";
  // The section is written as bare lines, without the .COMS heading.
  ASSERT_EQ(l.coms->WriteSection(part), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(part, text));
  EXPECT_EQ(text, "C001=[355,M][1018][649]+P0203,..#\r\nC002=[704,M]{4[704]}\r\nC003=[C001][ZZ]\r\n");
  RemoveFile(part);
  CoComposite again(nullptr);
  // A composite can be built outside a table, in the order SetLine, ParseLine, Prepare.
  again.SetLine(l.td.doc.get(), "C002=[704,M]{4[704]}", 1);
  ASSERT_EQ(again.ParseLine(), 0);
  again.Prepare();
  EXPECT_EQ(again.GetElementsCount(), 5);

  int32_t violated = 0;
  CoComposite* c1 = l.coms->GetComposite("C001");
  EXPECT_EQ(c1->CheckSyntaxRules("[01][02][03]", &violated), 0);
  // C001 carries P0203, so 02 without 03 breaks it, and the report names the missing 03.
  EXPECT_LT(c1->CheckSyntaxRules("[01][02]", &violated), 0);
  EXPECT_EQ(violated, 1);
  EXPECT_EQ(l.td.host->reports.back().args, (std::vector<std::string>{"C001", "03"}));
}

}  // namespace
