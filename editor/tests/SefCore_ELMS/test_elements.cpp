// Data elements: the .ELMS line forms, the element table's edits, names
// and texts, and composite elements that are never written.
#include <gtest/gtest.h>

#include "editor/SefCore_ELMS/oElement.h"
#include "support/editor_engine.h"
#include "support/edit_cases.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

TEST(ElementLine, FormsReadAndWritten) {
  struct Case {
    const char* line;
    const char* type;
    int32_t minimum, maximum;
    const char* written;
  };
  // The type ends at the first comma and the maximum follows the last one, so 98=AN,1 has maximum
  // 1 and minimum 0, 98=N0,1,2,9 has maximum 9, and 98=AN, without a comma, has no type. Fractions
  // are cut off (7.9 gives 7), 1E5 is not accepted as a number and gives 0, and a number too large
  // stops at 2147483647.
  for (const Case& c : {Case{"98=ID,2,3", "ID", 2, 3, "98=ID,2,3"}, Case{"98=AN,1", "AN", 0, 1, "98=AN,0,1"},
                        Case{"98=AN", "", 0, 0, "98=,0,0"}, Case{"98=AN,,5", "AN", 0, 5, "98=AN,0,5"},
                        Case{"98=AN,1,1E5", "AN", 1, 0, "98=AN,1,0"}, Case{"785=B,1,0", "B", 1, 0, "785=B,1,0"},
                        Case{"98=N0,1,2,9", "N0", 1, 9, "98=N0,1,9"},
                        Case{"98=AN,1,99999999999", "AN", 1, 2147483647, "98=AN,1,2147483647"},
                        Case{"98=R,1.5,7.9", "R", 1, 7, "98=R,1,7"}}) {
    SCOPED_TRACE(c.line);
    // Reading and writing a line needs neither engine nor document, so both may be null for input
    // that raises no message.
    CoElement element(nullptr, nullptr);
    // ParseLine works on the text stored here, so SetLine has to come first.
    element.SetLine(nullptr, c.line, 3);
    ASSERT_EQ(element.ParseLine(), 0);
    EXPECT_EQ(element.GetKey(), element.GetElementId());
    EXPECT_EQ(element.GetDataType(), c.type);
    EXPECT_EQ(element.GetMinimumLength(), c.minimum);
    EXPECT_EQ(element.GetMaximumLength(), c.maximum);
    std::string out;
    // Both lengths are written even when the line left them out, so 98=AN,1 comes back as
    // 98=AN,0,1.
    element.FormatLine(out, 0);
    EXPECT_EQ(out, c.written);
  }
}

TEST(ElementLine, ALineWithoutEqualSignIsReportedAndNotAdded) {
  EditorFixture f;
  EXPECT_EQ(f.Load(Lines({".ELMS", "1=AN,1,2", "98"})), FailureOf(12117));
  EXPECT_EQ(f.engine.GetLastReport(), "[DESCRIPTION:Line 3: the data element line has no \"=\": 98][CODE:12117]");
  EXPECT_EQ(f.engine.GetElementTable()->GetCount(), 1);
}

TEST(ElementTable, AddGetRemoveAndNames) {
  EditorFixture f;
  // The texts are present before any element is, so the element added below has to collect them
  // when it is created.
  ASSERT_GE(f.Load(Lines({".INI", "T,,004010,X,,D", ".TEXT,ELMS", "98,0,Entity code", "98,2,A note",
                          "98~ZZ~1~0,0,Code text"})),
            0);
  auto* table = static_cast<CoElementTable*>(f.engine.GetElementTable());
  CoElement* element = nullptr;
  // GetElement reports an unknown id as a failure, unlike Lookup, which the other tests use to get
  // a plain null.
  EXPECT_LT(table->GetElement("98", &element), 0);
  EXPECT_EQ(f.engine.GetLastCode(), 12196u);
  // The lengths may be fractional and are cut, not rounded: 0.5 becomes 0 and 3.7 becomes 3. The
  // empty name leaves the name from the file in force.
  ASSERT_EQ(table->AddElement("98", "ID", 0.5, 3.7, "", &element), 0);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetMinimumLength(), 0);
  EXPECT_EQ(element->GetMaximumLength(), 3);
  // The element takes its own texts of the file.
  EXPECT_EQ(element->GetName(), "Entity code");
  // Two, not three: 98~ZZ~1~0 is the text of a code and does not count as one of the element's
  // own.
  EXPECT_EQ(element->GetTextCount(), 2);
  EXPECT_EQ(element->GetTextOfKind(kKindLevel1Note), "A note");
  EXPECT_EQ(element->GetTextByNum(1)->GetKindName(), "name or title");
  CoElement* again = nullptr;
  // A duplicate is a warning with result 0. The existing element keeps its values, as 98=ID,0,3 in
  // the saved text shows, and the out pointer is null.
  EXPECT_EQ(table->AddElement("98", "AN", 1, 2, "", &again), 0);  // a warning
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(f.engine.GetLastCode(), 12493u);
  CoElement* named = nullptr;
  // A name that is not empty becomes a text of its own, saved as 66,0,Qualifier at the end of the
  // existing .TEXT,ELMS section.
  ASSERT_EQ(table->AddElement("66", "ID", 1, 2, "Qualifier", &named), 0);
  EXPECT_EQ(named->GetName(), "Qualifier");
  EXPECT_EQ(f.Saved(), Lines({".INI", "T,,004010,X,,D", ".TEXT,ELMS", "98,0,Entity code", "98,2,A note",
                              "98~ZZ~1~0,0,Code text", "66,0,Qualifier", ".ELMS", "98=ID,0,3", "66=ID,1,2"}));
  EXPECT_EQ(table->RemoveElement("66"), 0);
  // A second removal of the same id is a failure, not a warning, and leaves 98 in place.
  EXPECT_LT(table->RemoveElement("66"), 0);
  EXPECT_EQ(table->GetCount(), 1);
}

TEST(ElementTable, LoadedElementsTakeTheirTextsAndCompositeElementsAreNotWritten) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", ".TEXT,ELMS", "98,0,Entity code", "98,1,Its description"})), 0);
  CoElement* element = nullptr;
  auto* table = static_cast<CoElementTable*>(f.engine.GetElementTable());
  ASSERT_EQ(table->GetElement("98", &element), 0);
  EXPECT_EQ(element->GetName(), "Entity code");
  EXPECT_EQ(element->GetTextOfKind(kKindDescription), "Its description");
  EXPECT_TRUE(f.sink.messages.empty());
  CoElement* composite = nullptr;
  ASSERT_EQ(table->AddElement("C001", "", 0, 0, "", &composite), 0);
  // With the flag at 1 the entry stays in the table but is skipped both when the document is saved
  // and when the table alone is.
  composite->SetStateFlag(1);
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", ".TEXT,ELMS", "98,0,Entity code", "98,1,Its description"}));
  // The table's own Save writes the bare element lines, without the .ELMS header and without the
  // texts.
  EXPECT_EQ(table->Save(f.folder.File("e.sef")), 0);
  EXPECT_EQ(testing::ReadFile(f.folder.File("e.sef")), Lines({"98=ID,2,3"}));
}

// The edits of the element table and of an element's code list: the rows
// each gives the message list, and the file saved afterwards.
TEST(ElementTable, EachEditAndTheMessagesItGives) {
  using F = EditorFixture&;
  // Static, so that the case lambdas can use it without a capture. Each expected text starts again
  // from the base file, so no case builds on the one before. The flag after the lambda is true
  // where the edit fails; the refused duplicate is false, being only a warning.
  static auto table = [](F f) { return static_cast<CoElementTable*>(f.engine.GetElementTable()); };
  // Gives null for an id the table lacks, so the code cases keep to 98, which has a list, and 77,
  // which has none. Adding to 77 creates its list, and a refused range still leaves an empty 77=
  // behind, but removing a code creates nothing. Adding C to A,B completes a run of three, which
  // is saved as A:C.
  static auto element = [](F f, const char* id) { return static_cast<CoElement*>(table(f)->Lookup(id)); };
  // clang-format off
  testing::RunEditCases(Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A,B"}), {
      {"an element", [](F f) { return table(f)->AddElement("66", "ID", 1, 2, "", nullptr); }, false, {},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", "66=ID,1,2", ".CODES", "98=A,B"})},
      {"an element there already", [](F f) { return table(f)->AddElement("98", "AN", 1, 2, "", nullptr); }, false,
       {"message 2 12493: The data element 98 is already in the element table."},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A,B"})},
      {"an element removed", [](F f) { return table(f)->RemoveElement("77"); }, false, {},
       Lines({".ELMS", "98=ID,1,2", ".CODES", "98=A,B"})},
      {"an element the table lacks", [](F f) { return table(f)->RemoveElement("55"); }, true,
       {"message 3 12196: The data element 55 is not in the element table."},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A,B"})},
      {"a code", [](F f) { return element(f, "98")->AddCodeToPart(1, "C"); }, false, {},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A:C"})},
      {"a code of an element without a list", [](F f) { return element(f, "77")->AddCodeToPart(1, "X"); }, false,
       {}, Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A,B", "77=X"})},
      {"a range", [](F f) { return element(f, "77")->AddCodesByRange(1, "01", "03"); }, false, {},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A,B", "77=01:03"})},
      // The list is made before the range is refused.
      {"a range backwards", [](F f) { return element(f, "77")->AddCodesByRange(1, "C", "A"); }, true,
       {"message 3 13268: The code range is not valid: its start lies after its end, or its codes cannot be counted "
        "from the start to the end."},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A,B", "77="})},
      {"a code removed", [](F f) { return element(f, "98")->RemoveCodeFromPart(1, "A"); }, false, {},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=B"})},
      {"a code of an element without a list removed", [](F f) { return element(f, "77")->RemoveCodeFromPart(1, "A"); },
       false, {}, Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98=A,B"})},
      {"a partition emptied", [](F f) { return element(f, "98")->RemoveCodePartValues(1); }, false, {},
       Lines({".ELMS", "98=ID,1,2", "77=AN,1,9", ".CODES", "98="})},
  });
  // clang-format on
}

}  // namespace
}  // namespace tolvex::editor
