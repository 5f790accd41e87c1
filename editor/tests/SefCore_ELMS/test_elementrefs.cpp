// Element references: their text in a body line, the requirement and
// user-requirement rules, the fallbacks to the data element, text keys.
#include <gtest/gtest.h>

#include "editor/SefCore_ELMS/oElementRef.h"
#include "support/editor_engine.h"
#include "support/report_codes.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// Gives a position the two things it asks of its body: an id, which begins its text keys, and a
// place to report changes.
struct Body : CElementBodyLink {
  std::string GetBodyId() const override { return "N1"; }
  void SetChanged() override { changed = true; }
  // Nothing sets this back to false, so a test that checks several edits needs a new Body for
  // each.
  bool changed = false;
};

TEST(ElementReference, TextForms) {
  struct Case {
    const char *mark, *id, *requirement;
    int32_t repeat;
    const char* ordinal;
    int32_t minimum, maximum, compact;
    const char* text;
  };
  // Empty parts leave no trace unless a later one needs their comma: 98,,2 keeps the requirement's
  // place so that 2 still reads as the repeat count. A minimum of 0 stays blank, as in 98;:10. The
  // compact form of 1234@3 drops the lengths and the C, while the compact $98 keeps its M.
  for (const Case& c : {Case{"!", "66", "M", 1, "", 0, 0, 0, "!66,M,1"},
                        Case{"", "1234", "C", 0, "3", 2, 10, 0, "1234@3;2:10,C"},
                        Case{"", "1234", "C", 0, "3", 2, 10, 1, "1234@3"},
                        Case{"", "98", "", 2, "", 0, 0, 0, "98,,2"},
                        Case{"", "98", "", 0, "", 0, 10, 0, "98;:10"},
                        Case{"$", "98", "M", 0, "", 0, 0, 1, "$98,M"},
                        Case{"", "98", "", 0, "", 0, 0, 0, "98"}}) {
    // Formatting works from the values given to Init, so engine, document and body may all be
    // null.
    CTypeComponentElement ref(nullptr, nullptr, nullptr);
    ref.Init(c.id, "01", c.requirement, c.mark, c.repeat, 0, 0, c.ordinal, 1, c.minimum, c.maximum);
    std::string out;
    ref.FormatLine(out, c.compact);
    EXPECT_EQ(out, c.text);
  }
}

TEST(ElementReference, RequirementAndUserRequirementRules) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "T,,1,X,,D"})), 0);
  Body body;
  CTypeComponentElement ref(&f.engine, &f.Document(), &body);
  ref.Init("98", "01", "", "", 0, 0, 0, "", 2, 0, 0);
  // An empty requirement reads as the default of the document's standard: O for the X in this
  // header, C for UN further down, and an empty string when there is no document.
  EXPECT_EQ(ref.GetRequirement(), "O");
  EXPECT_EQ(ref.SetRequirement("M"), 0);
  EXPECT_TRUE(body.changed);
  // Once mandatory, the position refuses a weaker requirement. The call still returns 0, so only
  // the last code shows that nothing changed.
  EXPECT_EQ(ref.SetRequirement("O"), 0);  // a warning; M stays
  EXPECT_EQ(f.engine.GetLastCode(), 12606u);
  EXPECT_EQ(ref.GetRequirement(), "M");

  // The words map to marks, MUST USE to ! and USED to the empty mark. Unknown words are refused
  // and the old mark stays, whereas SetUserRequirementMark stores even a mark it does not know.
  EXPECT_EQ(ref.SetUserRequirement("MUST USE"), 0);
  EXPECT_EQ(ref.GetUserRequirementMark(), "!");
  std::string out;
  ref.FormatLine(out, 0);
  EXPECT_EQ(out, "!98,M");
  EXPECT_EQ(ref.SetUserRequirement("USED"), 0);
  EXPECT_EQ(ref.GetUserRequirementMark(), "");
  EXPECT_EQ(ref.SetUserRequirement("SOMETIMES"), 0);
  EXPECT_EQ(f.engine.GetLastCode(), 12584u);
  EXPECT_EQ(ref.GetUserRequirement(), "USED");
  // An unknown mark is stored with a warning; an empty one is the empty mark.
  ref.SetUserRequirementMark("?");
  EXPECT_EQ(f.engine.GetLastCode(), 12452u);
  EXPECT_EQ(ref.GetUserRequirementMark(), "?");
  ref.SetUserRequirementMark("");
  EXPECT_EQ(ref.GetUserRequirementMark(), "");
  // FormatLine replaces the string instead of appending, so the same variable can be reused.
  ref.FormatLine(out, 0);
  EXPECT_EQ(out, "98,M");
  // The key joins the body's id, the numeric position 2 and the kind, not the "01" also given to
  // Init. Positions have kind numbers of their own: a name is 5 here but 0 on an element. A
  // purpose has no number for a position, so its key is empty.
  EXPECT_EQ(ref.GetTextKey(kKindNameOrTitle), "N1~2,5");
  EXPECT_EQ(ref.GetTextKey(kKindLevel3Note), "N1~2,7");
  EXPECT_EQ(ref.GetTextKey(kKindPurpose), "");

  // The default requirement depends on the loaded header, so the UN case needs a second engine
  // with its own document.
  EditorFixture edifact;
  ASSERT_GE(edifact.Load(Lines({".INI", "T,,D96A,UN,,D"})), 0);
  CTypeComponentElement un(&edifact.engine, &edifact.Document(), nullptr);
  EXPECT_EQ(un.GetRequirement(), "C");
  CTypeComponentElement loose(nullptr, nullptr, nullptr);
  EXPECT_EQ(loose.GetRequirement(), "");
  // A repeat count that was never set reads as 1.
  EXPECT_EQ(loose.GetRepeatCountText(), "1");
}

TEST(ElementReference, LengthsFallBackToTheElement) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", ".TEXT,ELMS", "98,0,Entity code"})), 0);
  auto* element = static_cast<CoElement*>(f.engine.GetElementTable()->Lookup("98"));
  CTypeComponentElement ref(&f.engine, &f.Document(), nullptr);
  // The lengths of 0 mean that the position has none of its own, so 98's maximum of 3 shows
  // through.
  ref.Init("98", "01", "M", "", 0, 0, 0, "", 1, 0, 0);
  ref.SetElement(element);
  EXPECT_EQ(ref.GetMaximumLength(), 3);
  EXPECT_EQ(ref.GetDataType(), "ID");
  EXPECT_EQ(ref.GetName(), "Entity code");
  // Storing 0 for an equal length keeps the position following its element and keeps the length
  // out of the line. The 5 set afterwards differs from 3, so it is stored and written as ;:5 with
  // the minimum left blank.
  ref.SetMaximumLength(3);  // the element's own: stored as 0
  std::string out;
  ref.FormatLine(out, 0);
  EXPECT_EQ(out, "98,M");
  EXPECT_EQ(ref.GetMaximumLength(), 3);
  ref.SetMaximumLength(5);
  ref.FormatLine(out, 0);
  EXPECT_EQ(out, "98;:5,M");
}

// The requirement and user-requirement edits of a position: the rows each
// gives the message list, the position's text and its body's changed mark.
TEST(ElementReference, EachEditAndTheMessagesItGives) {
  struct Case {
    const char *requirement, *mark;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the position passed in.
    int32_t (*edit)(CTypeElement& r);
    std::vector<std::string> rows;
    const char* text;
    // Not the same as "the text differs": SetUserRequirement with NOT USED turns 98,C into .98,C
    // and the body stays unmarked, while SetUserRequirementMark marks it. A refused edit leaves it
    // unmarked too, but an unknown requirement such as Q is stored and does mark it.
    bool changed;
  };
  // clang-format off
  const Case cases[] = {
      {"", "", [](CTypeElement& r) { return r.SetRequirement("M"); }, {}, "98,M", true},
      {"M", "", [](CTypeElement& r) { return r.SetRequirement("O"); },
       {"message 2 12606: The requirement of a mandatory element reference is not changed."}, "98,M", false},
      {"C", "", [](CTypeElement& r) { return r.SetRequirement("Q"); },
       {"message 2 12453: Q is not a known requirement."}, "98,Q", true},
      {"C", "", [](CTypeElement& r) { r.SetUserRequirementMark("$"); return 0; }, {}, "$98,C", true},
      {"C", "", [](CTypeElement& r) { r.SetUserRequirementMark("? "); return 0; },
       {"message 2 12452: ? is not a known user requirement."}, "?98,C", true},
      {"C", "!", [](CTypeElement& r) { r.SetUserRequirementMark(""); return 0; }, {}, "98,C", true},
      {"C", "", [](CTypeElement& r) { return r.SetUserRequirement("NOT USED"); }, {}, ".98,C", false},
      {"C", "!", [](CTypeElement& r) { return r.SetUserRequirement("USED"); }, {}, "98,C", false},
      {"C", "!", [](CTypeElement& r) { return r.SetUserRequirement("SOMETIMES"); },
       {"message 2 12584: SOMETIMES are not known user requirement words."}, "!98,C", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requirement) + c.mark);
    EditorFixture f;
    ASSERT_GE(f.Load(Lines({".INI", "T,,1,X,,D"})), 0);
    // Drops anything reported during the load, so the rows compared below come from the edit
    // alone.
    f.sink.calls.clear();
    Body body;
    CTypeComponentElement ref(&f.engine, &f.Document(), &body);
    ref.Init("98", "01", c.requirement, c.mark, 0, 0, 0, "", 1, 0, 0);
    EXPECT_EQ(c.edit(ref), 0);  // all warnings
    EXPECT_EQ(testing::CallRows(f.sink), c.rows);
    std::string text;
    ref.FormatLine(text, 0);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(body.changed, c.changed);
  }
}

}  // namespace
}  // namespace tolvex::editor
