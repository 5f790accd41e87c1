// Element and composite overrides of set references: read from the body
// and narrowed by the reference's masks, changed through the model,
// written as masks of the segment and composite and read again; their user
// requirements, text keys, code uses, and the texts, semantic references,
// value references and object variables of element places.
#include <gtest/gtest.h>

#include "editor/SefCore_CODES/oCode.h"
#include "editor/SefCore_OBJVAR/oObjVar.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_SETS/oSetsTable.h"
#include "editor/SefCore_VALREF/oValRef.h"
#include "support/editor_engine.h"
#include "support/report_codes.h"
#include "support/set_overrides.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// N1 has mask 1 (position 2 must be used, mandatory, up to 10 long; 3 not
// used); C1 holds the composite C040, whose mask 1 makes its component 2
// must-use and 1 to 5 long; C1's mask 1 uses that mask, its mask 2 names a
// composite mask that does not exist.
std::string Guideline(const std::string& setLine, const std::string& agency = "X") {
  return Lines({".INI", agency == "UN" ? "T,,D 96A,UN,UNEDIFACT,Test" : "T,,004 010,X,X12,Test"}) + ".SETS\r\n" +
         setLine + "\r\n" +
         Lines({".SEGS", "ST=[143,M]", "N1=[98,M][93;2:30,X][66],.@M[:10]#", "C1=[98][C040,M],.+*1,.+*7", ".COMS",
                "C040=[128,M][127],.@[1:5]", ".ELMS", "66=ID,1,2", "93=AN,1,60", "98=ID,2,3", "127=AN,1,30",
                "128=ID,2,3", "143=ID,3,3", ".CODES", "98=BT,ST"});
}

CoSets& Set(EditorFixture& f) {
  CoSets* set = static_cast<CoTransactionsetTable*>(f.engine.GetTransactionsetTable())->GetTransactionset("850");
  EXPECT_NE(set, nullptr);
  return *set;
}

std::string ValuesOf(const CoSetsElementObj& e) {
  return e.GetElementId() + " " + e.GetRequirement() + " " + std::to_string(e.GetMinimumLength()) + "-" +
         std::to_string(e.GetMaximumLength()) + " " + e.GetUserRequirement();
}

// "98 M 2-3 USED | C040 M 0-0 USED *1 (128 M 2-3 USED; 127 O 1-5 MUST USE)"
std::string Overrides(const CoSetsSegment& r) {
  for (int32_t n = 1; n <= r.GetElementPositionCount(); ++n) {
    CoSetsSegElement* element = nullptr;
    CoSetsComposite* composite = nullptr;
    r.GetElementByOrdinal(n, &element, &composite);
    EXPECT_EQ(r.IsCompositeElement(n), composite != nullptr);
    EXPECT_NE(element == nullptr, composite == nullptr);
  }
  return testing::OverrideWalk(r, ValuesOf, [](const CoSetsComposite& composite) {
    return ValuesOf(composite) + " *" + std::to_string(composite.GetCompositeMaskNumber()) + " ";
  });
}

std::string LineOf(CoSets& set) {
  std::string line;
  set.FormatLine(line, 0);
  return line;
}

// The lines of a saved file that begin with one of the ids and "=".
std::string SavedLines(const std::string& text, std::initializer_list<const char*> ids) {
  std::string out;
  for (const char* id : ids) {
    const std::string start = std::string("\r\n") + id + "=";
    const size_t at = text.find(start);
    if (at == std::string::npos) continue;
    out += (out.empty() ? "" : " ") + text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
  }
  return out;
}

TEST(SetOverrides, ReadFromTheBodyAndNarrowedByTheMasks) {
  struct Case {
    const char* reference;
    const char* overrides;
    const char* written;
  };
  // clang-format off
  const Case cases[] = {
      {"[N1]", "98 M 2-3 USED | 93 X 2-30 USED | 66 O 1-2 USED", "[N1]"},
      {"[N1*1]", "98 M 2-3 USED | 93 M 2-10 MUST USE | 66 O 1-2 NOT USED", "[N1*1]"},
      // A mask the segment lacks becomes none.
      {"[N1*9]", "98 M 2-3 USED | 93 X 2-30 USED | 66 O 1-2 USED", "[N1]"},
      {"[C1]", "98 O 2-3 USED | C040 M 0-0 USED *0 (128 M 2-3 USED; 127 O 1-30 USED)", "[C1]"},
      {"[C1*1]", "98 O 2-3 USED | C040 M 0-0 USED *1 (128 M 2-3 USED; 127 O 1-5 MUST USE)", "[C1*1]"},
      // A composite mask the composite lacks becomes none.
      {"[C1*2]", "98 O 2-3 USED | C040 M 0-0 USED *0 (128 M 2-3 USED; 127 O 1-30 USED)", "[C1*2]"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EditorFixture f;
    ASSERT_GE(f.Load(Guideline(std::string("850=[ST,M]") + c.reference)), 0);
    EXPECT_EQ(testing::ReportCodes(f.sink), "");
    CoSets& set = Set(f);
    EXPECT_EQ(Overrides(*set.GetReference(2)), c.overrides);
    EXPECT_EQ(LineOf(set), std::string("850=[ST,M]") + c.written);
    EXPECT_EQ(set.GetReference(2)->GetOverride(9), nullptr);
  }
}

// An edit of the overrides of reference 3 (or 2) of
// 850=[ST,M][N1*1][N1][C1*1][C1]: what the save writes and what a new load
// of the saved file reads.
struct EditCase {
  const char* name;
  void (*edit)(CoSets&);
  const char* lines;      // the saved set, N1, C1 and C040 lines
  int32_t reference;      // whose overrides are read again
  const char* overrides;  // as read from the saved file
};

CoSetsSegElement* Element(CoSets& set, int32_t index, int32_t ordinal) {
  CoSetsSegElement* element = nullptr;
  CoSetsComposite* composite = nullptr;
  set.GetReference(index)->GetElementByOrdinal(ordinal, &element, &composite);
  return element;
}

CoSetsSegElement* Component(CoSets& set, int32_t index, int32_t ordinal, int32_t component) {
  CoSetsSegElement* element = nullptr;
  CoSetsComposite* composite = nullptr;
  set.GetReference(index)->GetElementByOrdinal(ordinal, &element, &composite);
  return composite ? composite->GetElementByOrdinal(component) : nullptr;
}

TEST(SetOverrides, ChangesAreWrittenAsMasksAndReadAgain) {
  // clang-format off
  const EditCase cases[] = {
      {"nothing changed: every mask as read", [](CoSets&) {},
       "850=[ST,M][N1*1][N1][C1*1][C1] N1=[98,M][93;2:30,X][66],.@M[:10]# C1=[98][C040,M],.+*1,.+*7 "
       "C040=[128,M][127],.@[1:5]",
       3, "98 M 2-3 USED | 93 X 2-30 USED | 66 O 1-2 USED"},
      {"the values of mask 1: the reference shares it",
       [](CoSets& s) {
         Element(s, 3, 2)->SetRequirement("M");
         Element(s, 3, 2)->SetMaximumLength(10);
         Element(s, 3, 2)->SetUserRequirement("MUST USE");
         Element(s, 3, 3)->SetUserRequirement("NOT USED");
       },
       "850=[ST,M][N1*1][N1*1][C1*1][C1] N1=[98,M][93;2:30,X][66],.@M[:10]# C1=[98][C040,M],.+*1,.+*7 "
       "C040=[128,M][127],.@[1:5]",
       3, "98 M 2-3 USED | 93 M 2-10 MUST USE | 66 O 1-2 NOT USED"},
      {"new values: a new mask",
       [](CoSets& s) { Element(s, 3, 1)->SetMaximumLength(2); },
       "850=[ST,M][N1*1][N1*2][C1*1][C1] N1=[98,M][93;2:30,X][66],.@M[:10]#,.[:2].. "
       "C1=[98][C040,M],.+*1,.+*7 C040=[128,M][127],.@[1:5]",
       3, "98 M 2-2 USED | 93 X 2-30 USED | 66 O 1-2 USED"},
      {"back to the definition: what else the mask says stays",
       [](CoSets& s) {
         Element(s, 2, 2)->SetUserRequirement("INHERIT");
         Element(s, 2, 2)->SetRequirement("X");
       },
       "850=[ST,M][N1*1][N1][C1*1][C1] N1=[98,M][93;2:30,X][66],..[:10]# C1=[98][C040,M],.+*1,.+*7 "
       "C040=[128,M][127],.@[1:5]",
       2, "98 M 2-3 USED | 93 X 2-10 USED | 66 O 1-2 NOT USED"},
      {"a component: its composite's mask changes in place",
       [](CoSets& s) { Component(s, 4, 2, 2)->SetMaximumLength(8); },
       "850=[ST,M][N1*1][N1][C1*1][C1] N1=[98,M][93;2:30,X][66],.@M[:10]# C1=[98][C040,M],.+*1,.+*7 "
       "C040=[128,M][127],.@[1:8]",
       4, "98 O 2-3 USED | C040 M 0-0 USED *1 (128 M 2-3 USED; 127 O 1-8 MUST USE)"},
      {"a component of a reference without masks: a composite mask and a segment mask",
       [](CoSets& s) { Component(s, 5, 2, 1)->SetUserRequirement("DEPENDENT"); },
       "850=[ST,M][N1*1][N1][C1*1][C1*2] N1=[98,M][93;2:30,X][66],.@M[:10]# C1=[98][C040,M],.+*1,..*2 "
       "C040=[128,M][127],.@[1:5],&.",
       5, "98 O 2-3 USED | C040 M 0-0 USED *2 (128 M 2-3 DEPENDENT; 127 O 1-30 USED)"},
  };
  // clang-format on
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    ASSERT_GE(f.Load(Guideline("850=[ST,M][N1*1][N1][C1*1][C1]")), 0);
    c.edit(Set(f));
    const std::string saved = f.Saved();
    EXPECT_EQ(SavedLines(saved, {"850", "N1", "C1", "C040"}), c.lines);
    EXPECT_EQ(testing::ReportCodes(f.sink), "");
    // A second save of the same model writes the same.
    EXPECT_EQ(f.Saved(), saved);
    EditorFixture again;
    ASSERT_GE(again.Load(saved), 0);
    EXPECT_EQ(Overrides(*Set(again).GetReference(c.reference)), c.overrides);
  }
}

TEST(SetOverrides, UserRequirementsAndRequirementDefaults) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST,M][N1*1]")), 0);
  CoSetsSegElement& e = *Element(Set(f), 2, 2);
  EXPECT_EQ(e.GetUserRequirement(), "MUST USE");
  EXPECT_EQ(e.SetUserRequirement("INHERIT"), 0);
  EXPECT_EQ(e.GetUserRequirementMark(), ".");
  EXPECT_EQ(e.GetUserRequirement(), "USED");  // the definition's
  EXPECT_EQ(e.SetUserRequirement("NOT RECOMMENDED"), 0);
  EXPECT_EQ(e.GetUserRequirementMark(), "-");
  EXPECT_EQ(e.SetUserRequirement("MUST USE"), 0);
  EXPECT_EQ(e.GetUserRequirementMark(), "@");
  EXPECT_EQ(e.SetUserRequirement("SOMETIMES"), 0);  // a warning
  EXPECT_EQ(testing::ReportCodes(f.sink), testing::CodeText(0x80003128u));
  EXPECT_EQ(e.GetUserRequirementMark(), "@");
  // A body's must-use element reads so in the set when no mask says otherwise.
  ASSERT_GE(f.Load(Lines({".INI", "T,,004 010,X,X12,Test", ".SETS", "850=[N1]", ".SEGS", "N1=[!98][93]", ".ELMS",
                          "93=AN,1,60", "98=ID,2,3"})),
            0);
  EXPECT_EQ(Element(Set(f), 1, 1)->GetUserRequirement(), "MUST USE");
  EXPECT_EQ(Element(Set(f), 1, 2)->GetUserRequirement(), "USED");
  // An empty requirement: "O" on X12, "C" on EDIFACT.
  for (const char* agency : {"X", "UN"}) {
    EditorFixture g;
    ASSERT_GE(g.Load(Guideline("850=[N1]", agency)), 0);
    CoSetsSegElement& third = *Element(Set(g), 1, 3);
    third.SetRequirement("");
    EXPECT_EQ(third.GetRequirement(), std::string(agency) == "UN" ? "C" : "O");
  }
}

TEST(SetOverrides, TextKeysAndCodeUses) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST,M][N1][C1]")), 0);
  CoSets& set = Set(f);
  CoSetsSegElement& element = *Element(set, 2, 1);
  EXPECT_EQ(element.GetTextKey(kKindLevel3Note), "850~2~1,4");
  EXPECT_EQ(element.GetTextKey(kKindNameOrTitle), "850~2~1,2");
  EXPECT_EQ(element.GetTextKey(kKindPurpose), "");
  // An own name is a .TEXT,SETS text of the place.
  ASSERT_GE(element.SetName("Own name"), 0);
  EXPECT_EQ(element.GetName(), "Own name");
  EXPECT_NE(f.Saved().find("\r\n850~2~1,2,Own name\r\n"), std::string::npos);
  CoSetsSegElement& component = *Component(set, 3, 2, 1);
  EXPECT_EQ(component.GetTextKey(kKindLevel1Note), "850~3~2~1,0");
  CoSetsComposite* composite = nullptr;
  CoSetsSegElement* none = nullptr;
  set.GetReference(3)->GetElementByOrdinal(2, &none, &composite);
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(composite->GetTextKey(kKindLevel2Note), "850~3~2,1");
  // 98 has a code list: its places have code uses, placed by set, ordinal, position.
  CoSetsElementCodeUse* use = nullptr;
  element.GetCodeUse(&use);
  ASSERT_NE(use, nullptr);
  std::string s, r, e, c;
  use->GetLocation(s, r, e, c);
  EXPECT_EQ(s + "/" + r + "/" + e + "/" + c, "850/2/1/");
  EXPECT_TRUE(use->MatchesLocation("850", "2", "01", ""));
  EXPECT_FALSE(use->MatchesLocation("850", "2", "1", "1"));
  EXPECT_FALSE(use->MatchesLocation("810", "2", "1", ""));
  EXPECT_EQ(Element(set, 2, 2)->GetCodeUse(), nullptr);
  ASSERT_EQ(use->LoadValues(), 0);
  ASSERT_GE(use->GetValueCount(), 1);
  EXPECT_EQ(use->GetValueByNum(1)->GetTextKey(kKindLevel3Note), "850~2~1~BT~1~0,4");
  EXPECT_EQ(use->GetValueByNum(1)->GetTextKey(kKindPurpose), "");
  EXPECT_EQ(element.GetCodeUseReference(), nullptr);
  // A code set placed at set 850, ordinal 2, position 1 is the one of that place only.
  std::string text = Guideline("850=[ST,M][N1][C1]");
  text.replace(text.find("98=BT,ST"), 8, "98=BT,ST%[BT]+850/2///01");
  EditorFixture g;
  ASSERT_GE(g.Load(text), 0);
  EXPECT_NE(Element(Set(g), 2, 1)->GetCodeUseReference(), nullptr);
  EXPECT_EQ(Element(Set(g), 3, 1)->GetCodeUseReference(), nullptr);  // 98 elsewhere
  CoSetsElementCodeUse* placed = Element(Set(g), 2, 1)->GetCodeUse();
  ASSERT_EQ(placed->LoadValues(), 0);
  ASSERT_EQ(placed->GetValueCount(), 1);
  EXPECT_EQ(placed->GetValueByNum(1)->GetTextKey(kKindLevel1Note), "850~2~1~BT~1~1,0");
}

TEST(SetOverrides, TextsOfElementPlacesAreAttached) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST,M][N1][C1]") +
                   Lines({".TEXT,SETS", "850~2~2,0,element note", "850~2~1~BT~1~0,0,code note", "850~3~2,5,composite",
                          "850~3~2~1,0,component note", "850~2~7,0,no element", "850~3~2~0,0,low",
                          "850~3~2~5,0,no component"})),
            0);
  EXPECT_EQ(testing::ReportCodes(f.sink),
            testing::CodeText(0x40003103u) + testing::CodeText(0x40003104u) + testing::CodeText(0x40003105u));
  CoSets& set = Set(f);
  EXPECT_EQ(Element(set, 2, 2)->GetTextOfKind(kKindLevel1Note), "element note");
  EXPECT_EQ(Element(set, 2, 1)->GetTextCount(), 1);  // the code's note
  EXPECT_EQ(Component(set, 3, 2, 1)->GetTextOfKind(kKindLevel1Note), "component note");
  CoSetsComposite* composite = nullptr;
  CoSetsSegElement* none = nullptr;
  set.GetReference(3)->GetElementByOrdinal(2, &none, &composite);
  EXPECT_EQ(composite->GetTextCount(), 1);
  // Every text is written back.
  const std::string saved = f.Saved();
  for (const char* text : {"850~2~2,0,element note", "850~2~7,0,no element", "850~3~2~5,0,no component"})
    EXPECT_NE(saved.find(text), std::string::npos) << text;
}

TEST(SetOverrides, SemanticReferencesObjectVariablesAndValueReferencesGoToTheirPlace) {
  EditorFixture f;
  ASSERT_GE(
      f.Load(Guideline("850=[ST,M][N1][C1]") +
             Lines({".OBJVARS", "850/2///2=InElement", "850/3///2-1=InComponent", "850/3///2=OnComposite", ".VALLISTS",
                    "L1=", "'A", ".VALREFS", "850/2///3=L1", "850/3///2-2=L1", ".SEMREFS",
                    "850/2///1=[A'1'EQ:USAGE:1:]", "850/3///2-2=[B'1'EQ:USAGE:1:]", "850/3///2-=[C'1'EQ:USAGE:1:]",
                    "850/3///=[D'1'EQ:USAGE:1:]", "850/3///1-1=[E'1'EQ:USAGE:1:]"})),
      0);
  EXPECT_EQ(testing::ReportCodes(f.sink), "");
  CoSets& set = Set(f);
  // The place a holder's semantic reference names: composite / element.
  auto rule = [](const CTypeSemRefHolder* holder) {
    const CoSemRef* reference = holder ? holder->GetSemRef() : nullptr;
    return reference ? reference->GetPathPart(4) + "/" + reference->GetPathPart(5) : std::string("-");
  };
  CoSetsComposite* composite = nullptr;
  CoSetsSegElement* none = nullptr;
  set.GetReference(3)->GetElementByOrdinal(2, &none, &composite);
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(rule(Element(set, 2, 1)), "/1");
  EXPECT_EQ(rule(Component(set, 3, 2, 2)), "2/2");
  EXPECT_EQ(rule(composite), "2/");
  EXPECT_EQ(rule(set.GetReference(3)), "/");
  // A component path at a simple element's place is not attached.
  EXPECT_EQ(rule(Element(set, 3, 1)), "-");
  EXPECT_NE(Element(set, 2, 2)->GetObjVars(), nullptr);
  EXPECT_NE(Component(set, 3, 2, 1)->GetObjVars(), nullptr);
  EXPECT_EQ(composite->GetObjVars(), nullptr);
  EXPECT_NE(Element(set, 2, 3)->GetValRef(), nullptr);
  EXPECT_NE(Component(set, 3, 2, 2)->GetValRef(), nullptr);
  EXPECT_EQ(composite->GetValRef(), nullptr);
}

TEST(SetOverrides, ADuplicateCopiesTheOverrides) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST,M][N1*1][C1*1]")), 0);
  CoSets& set = Set(f);
  Element(set, 2, 1)->SetMaximumLength(2);
  Component(set, 3, 2, 1)->SetRequirement("C");
  CoSetsSegment* copy = nullptr;
  ASSERT_EQ(set.GetReference(2)->Duplicate(&copy), 0);
  ASSERT_EQ(set.GetReference(4)->Duplicate(&copy), 0);
  EXPECT_EQ(Overrides(*set.GetReference(3)), Overrides(*set.GetReference(2)));
  EXPECT_EQ(Overrides(*set.GetReference(5)), Overrides(*set.GetReference(4)));
  EXPECT_EQ(Overrides(*set.GetReference(3)), "98 M 2-2 USED | 93 M 2-10 MUST USE | 66 O 1-2 NOT USED");
}

// A segment body changed after linking: the overrides of its old positions
// are not turned into masks of the new ones (and their definitions, gone,
// are not read).
TEST(SetOverrides, ABodyChangedAfterLinkingKeepsItsMasks) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST,M][N1*1]")), 0);
  Element(Set(f), 2, 1)->SetMaximumLength(2);
  auto* segments = static_cast<CoSegmentTable*>(f.engine.GetSegmentTable());
  ASSERT_EQ(segments->FindSegment("N1")->RemoveComponent(1), 0);
  EXPECT_EQ(SavedLines(f.Saved(), {"850", "N1"}), "850=[ST,M][N1*1] N1=[93;2:30,X][66],.@M[:10]#");
}

// A segment removed from .SEGS: its references lose the link and their
// overrides, and are written as they were.
TEST(SetOverrides, ASegmentRemovedTakesTheOverridesOfItsReferences) {
  EditorFixture f;
  ASSERT_GE(f.Load(Guideline("850=[ST,M][N1*1]")), 0);
  Element(Set(f), 2, 1)->SetMaximumLength(2);
  auto* segments = static_cast<CoSegmentTable*>(f.engine.GetSegmentTable());
  ASSERT_EQ(segments->RemoveSegment("N1"), 0);
  const CoSetsSegment& r = *Set(f).GetReference(2);
  EXPECT_EQ(r.GetSegment(), nullptr);
  EXPECT_EQ(r.GetOverrideCount(), 0);
  EXPECT_EQ(SavedLines(f.Saved(), {"850", "N1"}), "850=[ST,M][N1*1]");
}

}  // namespace
}  // namespace tolvex::editor
