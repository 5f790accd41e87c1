// Data elements: the .ELMS line, the data-type and length checks for X12 and
// EDIFACT, the element table's automation members, texts, and removal that
// leaves no dangling link.
#include <gtest/gtest.h>

#include <cmath>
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

// The tests reach data elements by three routes. Elm parses a single line into a free-standing
// element, which suits the parsing, length and type checks. The table tests feed lines to the
// tables of an empty document through ProcessLine or AddElement, and the text test loads a whole
// guideline from disk because texts are attached during loading. Failures show up twice, as a
// negative status and as a numbered report in td.host->reports. Composites also have entries in
// the element table, so positions and counts there include them.
struct Elm {
  TestDocument td;
  // Declared after td so that it is destroyed first, while the document it was given in SetLine
  // still exists.
  std::unique_ptr<CoElement> e;
  int32_t result = 0;
  explicit Elm(const std::string& line, const std::string& agency = "X") {
    e = std::make_unique<CoElement>(nullptr);
    e->SetLine(td.doc.get(), line, 4, agency);
    // The status is kept and not checked here, so that a test can also construct an element from a
    // line that must fail.
    result = e->ParseLine();
  }
  std::string Written() const {
    std::string out;
    e->FormatLine(out, 0);
    return out;
  }
};

TEST(SefElement, LinesAndTheirWrittenForm) {
  // The parser is lenient about fields. An id without any comma loses its type, a single length is
  // taken as the maximum, and text that is no number counts as 0. Numbers are read as decimals and
  // cut: 12.9 gives 12, 1E3 gives 1000, and 99999999999 is held at 2147483647.
  struct Case {
    const char* line;
    const char* id;
    const char* type;
    int32_t min, max;
    // The normal form: both lengths are written out even where the line left them off, and a
    // fourth field such as ",X" is gone.
    const char* written;
  } cases[] = {
      {"0116=ID,1,2", "0116", "ID", 1, 2, "0116=ID,1,2"},
      {"0116=ID,2,3", "0116", "ID", 2, 3, "0116=ID,2,3"},
      {"0116=ID", "0116", "", 0, 0, "0116=,0,0"},
      {"0116=,1,5", "0116", "", 1, 5, "0116=,1,5"},
      {"0116=AN,1,35,X", "0116", "AN", 1, 0, "0116=AN,1,0"},
      {"0116=ID,5", "0116", "ID", 0, 5, "0116=ID,0,5"},
      {"=AN,1,2", "", "AN", 1, 2, "=AN,1,2"},
      {"7=R,1,12.9", "7", "R", 1, 12, "7=R,1,12"},
      {"7=N0,x,1E3", "7", "N0", 0, 1000, "7=N0,0,1000"},
      {"7=AN,1,99999999999", "7", "AN", 1, 2147483647, "7=AN,1,2147483647"},
      {"7=AN,-2,-3", "7", "AN", -2, -3, "7=AN,-2,-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Elm m(c.line);
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.e->GetKey(), c.id);
    EXPECT_EQ(m.e->GetElementId(), c.id);
    EXPECT_EQ(m.e->GetDataType(), c.type);
    EXPECT_EQ(m.e->GetMinimumLength(), c.min);
    EXPECT_EQ(m.e->GetMaximumLength(), c.max);
    EXPECT_EQ(m.Written(), c.written);
    // The written line reads back to the same element.
    Elm again(m.Written());
    EXPECT_EQ(again.Written(), m.Written());
  }
  Elm bad("0116 ID 1 2");
  EXPECT_LT(bad.result, 0);
  ASSERT_EQ(bad.td.host->reports.size(), 1u);
  EXPECT_EQ(bad.td.host->reports[0].number, 12117u);
  EXPECT_EQ(bad.td.host->reports[0].severity, 3);
  // The "4" is the line number that Elm passes to SetLine; the second argument is the whole
  // rejected line.
  EXPECT_EQ(bad.td.host->reports[0].args, (std::vector<std::string>{"4", "0116 ID 1 2"}));
}

TEST(SefElement, DataLengths) {
  // A maximum of 0 switches the length check off altogether: even 1, below the minimum of 5, is
  // accepted.
  Elm any("1=AN,5,0");
  for (int32_t n : {0, 1, 5, 1000, -1}) EXPECT_EQ(any.e->IsCorrectDataLength(n), 1) << n;
  // With a maximum set, both limits are inclusive.
  Elm m("1=AN,1,3");
  for (int32_t n : {1, 2, 3}) EXPECT_EQ(m.e->IsCorrectDataLength(n), 1) << n;
  for (int32_t n : {0, 4, -1}) EXPECT_EQ(m.e->IsCorrectDataLength(n), 0) << n;
}

struct TypeCase {
  const char* type;
  const char* value;
  int32_t correct;
};

// Every case gets a fresh element, so a type trimmed by one check cannot affect the next. The
// lengths 1 to 10 play no part in the type check: an empty N2 value passes although the minimum is
// 1.
void CheckTypes(const std::string& agency, const std::vector<TypeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(agency + " " + c.type + " '" + c.value + "'");
    Elm m(std::string("1=") + c.type + ",1,10", agency);
    m.e->SetValue(c.value);
    EXPECT_EQ(m.e->IsCorrectDataType(), c.correct);
  }
}

// A lone sign or point passes as a number, but a sign at the end ("1-") does not. Dates are
// checked against the calendar: 040229 passes because 2004 is a leap year, 040230 fails. Times
// stop at 2359, and the hour alone is enough. An empty value passes for N2, ID and DT, while FS
// refuses even that.
TEST(SefElement, X12DataTypes) {
  CheckTypes("X", {
                      {"N2", "-12.5", 1},   {"N2", "12a", 0},        {"N2", "", 1},         {"N0", "+", 1},
                      {"N0", ".", 1},       {"N0", "1.2.3", 0},      {"R", "3.14", 1},      {"R", "-", 1},
                      {"R", ".5", 1},       {"R", "1-", 0},          {"ID", "Ab09", 1},     {"ID", "A-B", 0},
                      {"ID", "", 1},        {"AN", "any ~ text", 1}, {"DT", "040229", 1},   {"DT", "20041231", 1},
                      {"DT", "040230", 0},  {"DT", "041330", 0},     {"DT", "20040230", 0}, {"DT", "20040001", 0},
                      {"DT", "0402291", 0}, {"DT", "041301", 1},     {"DT", "0400", 1},     {"DT", "04000", 1},
                      {"DT", "04a1", 0},    {"DT", "", 1},           {"TM", "2359", 1},     {"TM", "235959123", 1},
                      {"TM", "2400", 0},    {"TM", "1260", 0},       {"TM", "12", 1},       {"TM", "123060", 0},
                      {"TM", "12:3", 0},    {"B", "2359", 1},        {"B", "2400", 0},      {"FS", "", 0},
                      {"FS", "1", 0},       {"XYZ", "1", 0},         {"ID  ", "AB", 1},
                  });
  // The type's trailing blanks are removed by the check.
  Elm m("1=ID  ,1,2");
  m.e->IsCorrectDataType();
  EXPECT_EQ(m.e->GetDataType(), "ID");
}

// The length part of a type does not change the check: "n..35" refuses letters as "n" is meant to,
// and "a3" accepts an empty value. A blank is refused under "an..35" but accepted under "a". Types
// the check does not recognise, such as "zz" or the upper-case "AN", accept the value, whereas
// under X12 the unknown XYZ is refused.
TEST(SefElement, EdifactDataTypes) {
  CheckTypes("UN", {
                       {"n", "12.5", 1},
                       {"n..35", "1x", 0},
                       {"an", "Ab1", 1},
                       {"an..35", "a b", 0},
                       {"a", "a b!", 1},
                       {"a3", "", 1},
                       {"zz", "!!", 1},
                       {"AN", "!!", 1},
                   });
}

TEST(SefElement, TableLoadsSavesAndLooksUp) {
  TestDocument td;
  CoElementTable* elms = ElementTableOf(td.doc.get());
  ASSERT_NE(elms, nullptr);
  EXPECT_EQ(elms->ProcessLine("98=ID,2,3", 1), 0);
  EXPECT_EQ(elms->ProcessLine("100=ID,3,3", 2), 0);
  // The status is 0 even though the line is dropped, so a caller cannot see a duplicate from it.
  EXPECT_EQ(elms->ProcessLine("98=AN,1,1", 3), 0);  // dropped: the first wins
  EXPECT_LT(elms->ProcessLine("bad", 4), 0);
  EXPECT_EQ(elms->Count(), 2);
  EXPECT_EQ(elms->GetElement("98")->GetDataType(), "ID");

  CoElement* out = nullptr;
  std::string message;
  // An integer key is read as an element id and not as a position: 100 finds an entry in a table
  // of two.
  EXPECT_EQ(elms->GetElements(ole::Variant(int32_t(100)), &out, &message), 0);
  EXPECT_EQ(out, elms->GetElement("100"));
  EXPECT_EQ(elms->GetElements(ole::Variant(int16_t(98)), &out, &message), 0);
  EXPECT_EQ(out, elms->GetElement("98"));
  EXPECT_EQ(elms->GetElements(ole::Variant("98"), &out, &message), 0);
  // An unknown id is an error here, unlike an integer key without a match in the composite table.
  // The pointer left from the lookup above must come back null.
  EXPECT_LT(elms->GetElements(ole::Variant("99"), &out, &message), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(td.host->reports.back().number, 12196u);
  EXPECT_EQ(td.host->reports.back().args, std::vector<std::string>{"99"});
  EXPECT_FALSE(message.empty());
  // A key of an unsupported type has its own number, 12246, separate from 12196 for an id that is
  // not found.
  EXPECT_LT(elms->GetElements(ole::Variant(1.5), &out, &message), 0);
  EXPECT_EQ(td.host->reports.back().number, 12246u);

  const std::string path = TempPath() + "tolvex_sefelms_" + std::to_string(ProcessId()) + ".txt";
  ASSERT_EQ(elms->WriteSection(path), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text));
  // Lines are saved in the order they were added. Sorted as text, 100 would come before 98.
  EXPECT_EQ(text, "98=ID,2,3\r\n100=ID,3,3\r\n");
  RemoveFile(path);
}

TEST(SefElement, AddElementReturnsTheHandlersStatusAndRefusesBadLengths) {
  TestDocument td;
  CoElementTable* elms = ElementTableOf(td.doc.get());
  // Lengths come in as floating-point numbers and lose their fraction: 10.7 becomes 10, 35.2
  // becomes 35, and 0.5 below becomes 0.
  EXPECT_EQ(elms->AddElement("9999", "N0", 10.7, 35.2), 0);
  std::string line;
  elms->GetElement("9999")->FormatLine(line, 0);
  EXPECT_EQ(line, "9999=N0,10,35");
  EXPECT_EQ(elms->AddElement("9998", "AN", 0.5, 3), 0);
  EXPECT_EQ(elms->GetElement("9998")->GetMinimumLength(), 0);
  // An id already there: 12493, nothing changes.
  EXPECT_LT(elms->AddElement("9999", "AN", 1, 2), 0);
  EXPECT_EQ(td.host->reports.back().number, 12493u);
  EXPECT_EQ(elms->GetElement("9999")->GetDataType(), "N0");
  // Negative or absurd lengths are refused, not turned positive.
  EXPECT_LT(elms->AddElement("9997", "N0", 10.7, -35.2), 0);
  EXPECT_EQ(td.host->reports.back().number, 12580u);
  EXPECT_EQ(elms->GetElement("9997"), nullptr);
  // 1e12 does not fit a 32-bit length. NaN needs its own case because each ordered comparison with
  // it is false, so a plain "too small or too large" test would let it through.
  EXPECT_LT(elms->AddElement("9997", "N0", 1e12, 1), 0);
  EXPECT_LT(elms->AddElement("9997", "N0", std::nan(""), 1), 0);
  // The refused calls added nothing: 9999 and 9998 are the two entries.
  EXPECT_EQ(elms->Count(), 2);
}

TEST(SefElement, RemovingAnElementClearsEveryLinkToIt) {
  TestDocument td;
  CoElementTable* elms = ElementTableOf(td.doc.get());
  CoCompositeTable* coms = CompositeTableOf(td.doc.get());
  CoSegmentTable* segs = SegmentTableOf(td.doc.get());
  ASSERT_EQ(elms->ProcessLine("98=ID,2,3", 1), 0);
  ASSERT_EQ(elms->ProcessLine("355=ID,2,2", 2), 0);
  ASSERT_EQ(coms->ProcessLine("C001=[355,M][98]", 3), 0);
  ASSERT_EQ(segs->ProcessLine("N1=[98,M][C001]", 4), 0);
  // N1 gets its own copy of C001's components at position 2, so the composites are prepared before
  // the segment that uses them. The links counted below are in place once both tables have matched
  // their elements.
  coms->PrepareComposites();
  segs->PrepareSegments();
  segs->MatchElements();
  coms->MatchElements();
  CoSegment* n1 = segs->GetSegment("N1");
  // The cast succeeds only if the position naming C001 became a composite position, so the check
  // that follows guards every later use of pos.
  auto* pos = dynamic_cast<CoSegComposite*>(n1->GetExpandedByNum(2));
  ASSERT_NE(pos, nullptr);
  ASSERT_NE(n1->GetExpandedByNum(1)->GetElement(), nullptr);
  EXPECT_EQ(pos->GetComponent("2")->GetElement(), elms->GetElement("98"));
  EXPECT_EQ(elms->GetElement("98")->LinkCount(), 3u);  // N1-01, C001-02 and its copy in N1-02

  // The element table holds C001's entry at position 3 ("98", "355", then C001).
  CoObject* first = nullptr;
  elms->GetByNum(1, &first);
  ASSERT_EQ(first->GetKey(), "98");
  // Removing 98 has to clear the three links counted above, or they would point at a destroyed
  // element.
  EXPECT_EQ(elms->RemoveElementByNum(1), 0);
  EXPECT_EQ(elms->GetElement("98"), nullptr);
  EXPECT_EQ(n1->GetExpandedByNum(1)->GetElement(), nullptr);
  // A position without an element still answers: an empty type and -1 as maximum, which differs
  // from the 0 that stands for no limit.
  EXPECT_EQ(n1->GetExpandedByNum(1)->GetDataType(), "");
  EXPECT_EQ(n1->GetExpandedByNum(1)->GetMaximumLength(), -1);
  EXPECT_EQ(pos->GetComponent("2")->GetElement(), nullptr);
  EXPECT_EQ(coms->GetComposite("C001")->GetExpandedByNum(2)->GetElement(), nullptr);
  // The composite's entry can go too; the composite position lets go of it.
  CoObject* entry = nullptr;
  // C001 was at position 3; removing 98 moved 355 to 1 and C001 to 2.
  elms->GetByNum(2, &entry);
  ASSERT_EQ(entry->GetKey(), "C001");
  EXPECT_EQ(elms->RemoveElementByNum(2), 0);
  EXPECT_EQ(pos->GetElement(), nullptr);
  EXPECT_EQ(elms->Count(), 1);
  CoObject* left = nullptr;
  elms->GetByNum(1, &left);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->GetKey(), "355");
  // The stored position has to follow the move, since 355 was added as the second entry.
  EXPECT_EQ(left->GetPosition(), 1);
  EXPECT_EQ(elms->RemoveElementByNum(5), 0);  // nothing there
}

TEST(SefElement, TextsOfAnElement) {
  TestDocument td;
  // The process id in the name keeps parallel runs apart.
  const std::string path = TempPath() + "tolvex_sefelms_" + std::to_string(ProcessId()) + ".sef";
  {
    File f;
    ASSERT_TRUE(f.Open(path, File::kWrite));
    // The last two lines are deliberate misfits: kind 9 has no caption for elements, and element
    // 77 is not defined.
    ASSERT_TRUE(
        f.Write(".INI\r\nT,,004 010,X,X12-4010,Test\r\n.ELMS\r\n98=ID,2,3\r\n"
                ".TEXT,ELMS\r\n98,0,Entity Identifier Code\r\n98,1,Code identifying a party\r\n"
                "98,9,No caption\r\n77,0,No element\r\n"));
    ASSERT_TRUE(f.Close());
  }
  ASSERT_GE(td.Load(path), 0);
  CoElement* e = ElementTableOf(td.doc.get())->GetElement("98");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetText("name or title"), "Entity Identifier Code");
  EXPECT_EQ(e->GetDescription(), "Entity Identifier Code");
  EXPECT_EQ(e->GetText("description"), "Code identifying a party");
  EXPECT_EQ(e->GetText("Description"), "");  // exactly as attached
  // Kind 9 has no caption in the element row: 12497, kept under no kind.
  EXPECT_EQ(td.host->CountReports(12497), 1);
  EXPECT_EQ(td.host->CountReports(12499), 0);
  const int32_t count = e->GetTextCount();
  // The three are kinds 0, 1 and 9. The text without a caption still counts, the one for 77 does
  // not.
  EXPECT_EQ(count, 3);

  // SetText matches the caption without regard to case and stores it in its own spelling, so the
  // lower-case name finds it. GetText compares exactly, as "Description" showed above.
  e->SetText("Level 1 Note", "A note");
  EXPECT_EQ(e->GetText("level 1 note"), "A note");
  EXPECT_EQ(e->GetTextCount(), count + 1);
  CoTextElmsTable* texts = td->GetTextElmsTable();
  // In the element row this caption is kind 2, while the composite texts use 3 for the same
  // caption.
  ASSERT_NE(texts->GetTextObject("98,2"), nullptr);
  // Setting a kind that already has a text replaces its content, so the count does not rise. A
  // caption that is not known is ignored, as the next call shows.
  e->SetText("name or title", "Entity");
  EXPECT_EQ(e->GetDescription(), "Entity");
  e->SetText("no such kind", "x");
  EXPECT_EQ(e->GetTextCount(), count + 1);

  // Removing a text destroys it, takes it out of the text table, the kept
  // section and both of the element's lists.
  const int32_t before = texts->Count();
  EXPECT_EQ(e->RemoveText("description"), 0);
  EXPECT_EQ(e->GetText("description"), "");
  EXPECT_EQ(e->GetTextCount(), count);
  EXPECT_EQ(texts->Count(), before - 1);
  EXPECT_EQ(texts->GetTextObject("98,1"), nullptr);
  // Walks every number up to the count, so a gap left in the list by the removal would be found;
  // one past the end gives null.
  for (int32_t n = 1; n <= e->GetTextCount(); ++n) ASSERT_NE(e->GetTextByNum(n), nullptr);
  EXPECT_EQ(e->GetTextByNum(e->GetTextCount() + 1), nullptr);
  const std::string saved = path + ".saved";
  // Saving shows that the kept section follows the edits: the removed text is gone and the
  // replaced title is written.
  ASSERT_GE(td->SaveToFile(saved), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(saved, text));
  EXPECT_EQ(text.find("Code identifying a party"), std::string::npos);
  EXPECT_NE(text.find("98,0,Entity\r\n"), std::string::npos);
  RemoveFile(saved);
  RemoveFile(path);
}

TEST(SefElement, CompositeEntriesAreFoundButNotSaved) {
  TestDocument td;
  CoElementTable* elms = ElementTableOf(td.doc.get());
  CoCompositeTable* coms = CompositeTableOf(td.doc.get());
  ASSERT_EQ(coms->ProcessLine("C001=[355,M][1018]", 1), 0);
  ASSERT_EQ(coms->ProcessLine("C001=[1]", 2), 0);  // dropped, no second entry
  ASSERT_EQ(elms->ProcessLine("355=ID,2,2", 3), 0);
  // One entry for C001 and one for 355; the dropped second C001 line must not leave an entry of
  // its own.
  EXPECT_EQ(elms->Count(), 2);
  CoElement* out = nullptr;
  std::string message;
  ASSERT_EQ(elms->GetElements(ole::Variant("C001"), &out, &message), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->IsComposite(), 1);
  // A composite's entry reports type ID with both lengths 0, so IsComposite and not the type tells
  // it from a real ID element.
  EXPECT_EQ(out->GetDataType(), "ID");
  EXPECT_EQ(out->GetMinimumLength(), 0);
  EXPECT_EQ(out->GetMaximumLength(), 0);
  EXPECT_EQ(out->GetCompositeId(), "C001");
  const std::string path = TempPath() + "tolvex_sefelms_c_" + std::to_string(ProcessId()) + ".txt";
  ASSERT_EQ(elms->WriteSection(path), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text));
  // The entry for C001 serves lookups; its definition is written with the composite section, so it
  // is left out here.
  EXPECT_EQ(text, "355=ID,2,2\r\n");
  RemoveFile(path);
}

}  // namespace
