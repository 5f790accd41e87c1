// Model bases: the table by key and by position, the sort, the section
// writer; and the general helpers and progress counter.
#include <gtest/gtest.h>

#include "Tolvex_SEF/shared/OrdinalPath.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/ModelBases.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Global/SefOutput.h"
#include "support/editor_files.h"
#include "support/recording_sink.h"

namespace tolvex::editor {
namespace {

// Checks the keyed object table and the section writer built on it, then the ordinal paths and
// free helpers. Counted, Line and Section are minimal subclasses: Counted tracks how many objects
// live, which shows when the table deletes what it owns, while Line and Section decide by key what
// is refused or fails. Keys walks a table by position and checks that each object's stored
// position agrees, so the table tests call it after their changes.
struct Counted : CoObject {
  explicit Counted(const std::string& key, int* alive = nullptr) : CoObject(nullptr, nullptr), alive_(alive) {
    SetKey(key);
    if (alive_) ++*alive_;
  }
  ~Counted() override {
    if (alive_) --*alive_;
  }
  // Not owned and may be null. The counter must outlive the object, since the destructor still
  // writes to it.
  int* alive_;
};

// A record whose line is its key; "bad" refuses to be written, "skip" is
// not accepted by the section.
struct Line : CTypeParser {
  explicit Line(const std::string& key) : CTypeParser(nullptr, nullptr, ".T") { SetKey(key); }
  int32_t PrepareForSave() override { return 0; }
  int32_t FormatLine(std::string& out, int32_t) override {
    // Filled before the failure is returned, so a writer that ignores the result still has the
    // text "bad" to write.
    out = GetKey();
    return GetKey() == "bad" ? -5 : 0;
  }
  int32_t ParseLine() override { return 0; }
};

struct Section : CTypeSection {
  explicit Section(CoSefEngine* engine = nullptr) : CTypeSection(engine, nullptr, ".T") {}
  // Tests for a prefix, so "skip1" is refused as well as "skip".
  bool AcceptsItem(CTypeParser* item) override { return item->GetKey().rfind("skip", 0) != 0; }
  // Goes through SaveRecordLines, which differs from WriteSection: it writes no keyword line and
  // does not stop at a failing record.
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }
};

std::vector<std::string> Keys(const CoObjectTable& table) {
  std::vector<std::string> keys;
  // Positions start at 1, and the null returned past the end stops the loop. The count check after
  // it catches a table whose count and positions disagree.
  for (int32_t n = 1; CoObject* o = table.GetItem(n); ++n) {
    EXPECT_EQ(o->GetStoredPosition(), n);
    keys.push_back(o->GetKey());
  }
  EXPECT_EQ(static_cast<int32_t>(keys.size()), table.GetCount());
  return keys;
}

TEST(ObjectTable, AddRemoveAndDetachKeepPositionsInStep) {
  int alive = 0;
  CoObjectTable table(nullptr, nullptr);
  for (const char* k : {"A", "B", "C"}) table.AddObject(new Counted(k, &alive));
  bool added = true;
  table.Add(new Counted("B", &alive), added);  // a taken key: the new one is deleted
  EXPECT_FALSE(added);
  // Four objects were made and the refused "B" is already gone, so three live. The caller must not
  // use an object after Add has refused it.
  EXPECT_EQ(alive, 3);
  bool removed = false;
  table.RemoveAt(2, removed);
  EXPECT_TRUE(removed);
  // "C" has moved from position 3 to 2; Keys would fail if its stored position were still 3.
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(alive, 2);
  // A position past the end is no error. The flag was true before, so the call has to write false
  // itself.
  table.RemoveAt(7, removed);
  EXPECT_FALSE(removed);

  table.AddObject(new Counted("D", &alive));
  CoObject* first = table.GetItem(1);
  // Detach takes the object out without deleting it, and ownership passes to the caller. The
  // pointer was fetched beforehand because the table can no longer find the object.
  table.Detach("A", 1);
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"C", "D"}));
  EXPECT_FALSE(table.Contains("A"));
  EXPECT_EQ(alive, 3);  // the detached object lives on
  delete first;

  int32_t position = 0;
  EXPECT_EQ(table.GetFirst(position), table.GetItem(1));
  EXPECT_EQ(position, 1);
  table.GetNext(position);
  // The table holds "C" and "D": the first GetNext moved to 2, and this one runs off the end,
  // giving null and position -1.
  EXPECT_EQ(table.GetNext(position), nullptr);
  EXPECT_EQ(position, -1);
  table.Remove("C", removed);
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"D"}));
  table.RemoveAll();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(table.GetFirst(position), nullptr);
  EXPECT_EQ(position, -1);
}

TEST(ObjectTable, SortPutsNumbersRightAlignedBeforeLetters) {
  struct Case {
    std::vector<std::string> in, out;
  };
  // Numbers compare as if padded on the left, so "9" comes before "10". Keys with letters are not
  // padded: " A1" would sort before "100", but "A1" has to follow it. The empty key comes first,
  // and "Z" comes before "z".
  for (const Case& c : {Case{{"10", "9", "A1", "100"}, {"9", "10", "100", "A1"}},
                        Case{{"b", "a"}, {"a", "b"}},
                        Case{{"5", "4", "3", "2", "1", "", "Z", "z", "10"}, {"", "1", "2", "3", "4", "5", "10", "Z", "z"}},
                        Case{{"only"}, {"only"}}}) {
    CoObjectTable table(nullptr, nullptr);
    for (const std::string& k : c.in) table.AddObject(new Counted(k));
    bool changed = false;
    table.SortByKey(changed);
    // Each list of several keys starts out of order, so sorting it must report a change; a single
    // key has nothing to move.
    EXPECT_EQ(changed, c.in.size() > 1);
    EXPECT_EQ(Keys(table), c.out);
    // Access by key must survive the reordering, not only access by position.
    for (const std::string& k : c.out) EXPECT_EQ(table.Lookup(k)->GetKey(), k);
  }
}

TEST(TypeSection, WritesAcceptedRecordsAndStopsAtTheFirstFailure) {
  testing::TempFolder folder;
  testing::RecordingSink sink;
  CoSefEngine engine(&sink);
  Section section(&engine);
  for (const char* k : {"one", "skip", "two", "bad", "three"}) section.AddObject(new Line(k));
  CSefOutput file;
  ASSERT_TRUE(file.Open(folder.File("s.sef")));
  // The section ends at "bad" with that record's own code, -5. Its text is not written and "three"
  // is never reached, but the lines before it stay in the file.
  EXPECT_EQ(section.WriteSection(file, 0, 0, 0), -5);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(testing::ReadFile(folder.File("s.sef")), ".T\r\none\r\ntwo\r\n");
  // Alone: every accepted record's line, no keyword line, no stop.
  EXPECT_EQ(section.Save(folder.File("alone.sef")), 0);
  EXPECT_EQ(testing::ReadFile(folder.File("alone.sef")), "one\r\ntwo\r\nbad\r\nthree\r\n");
  EXPECT_LT(section.Save(folder.File("missing/alone.sef")), 0);
}

TEST(TypeSection, AnItemItRefusesStillCountsForProgress) {
  testing::TempFolder folder;
  testing::RecordingSink sink;
  CoSefEngine engine(&sink);
  Section section(&engine);
  // Even numbers are accepted and odd ones refused, so half of the 200 records are never written.
  for (int i = 0; i < 200; ++i) section.AddObject(new Line((i % 2 ? "skip" : "k") + std::to_string(i)));
  CSefOutput file;
  ASSERT_TRUE(file.Open(folder.File("s.sef")));
  EXPECT_EQ(section.WriteSection(file, 0, 0, 200), 0);
  file.Close();
  // Each second record completes a percent: 2 of 200 is 1. Counting only the accepted records
  // would stop at 50 steps.
  EXPECT_EQ(sink.Folded(), (std::vector<std::string>{"steps 3 x100"}));
}

TEST(TypeParser, OrdinalPathOfItsParts) {
  testing::RecordingSink sink;
  CoSefEngine engine(&sink);
  Line record("r");
  record.SetPathParts({"850", "010", "", "03", "01", ""});
  // The fourth and fifth parts join with "-" in the last place. The sixth part, empty here, has
  // the place before it, which is why three slashes follow 010.
  EXPECT_EQ(record.GetOrdinalPath(), "850/010///03-01");
  EXPECT_EQ(record.GetOrdinalDescription(), "Transaction Set 850 Ordinal 010, Element Ordinal 03, Sub-Element Ordinal 01");
  Line element("e");
  element.SetPathParts({"", "", "", "", "", "353"});
  // Only the sixth part is set, so 353 stands between the third and the fourth slash.
  EXPECT_EQ(element.GetOrdinalPath(), "///353/");
  // A path read back gives the same parts; a malformed one is reported.
  sef::COrdinalPath path(7, &engine);
  std::string text = "850/010///03-01";
  size_t pos = 0;
  EXPECT_GE(path.Parse(text, pos), 0);
  EXPECT_EQ(path.GetCompositePart(), "03");
  EXPECT_EQ(path.GetElementOrdinal(), "01");
  text = "850/x";
  pos = 0;
  EXPECT_LT(path.Parse(text, pos), 0);
  // The good path reported nothing; the single message belongs to "850/x", whose ordinal is not a
  // number.
  EXPECT_EQ(sink.messages.size(), 1u);
}

TEST(Helpers, NumbersPaddingAndTests) {
  int32_t percent = -1;
  // A step falls on whole percents only: 200 records make 2 to a percent, so 50 gives 25 and 51
  // gives none.
  EXPECT_TRUE(IsPercentStep(50, 200, percent));
  EXPECT_EQ(percent, 25);
  EXPECT_FALSE(IsPercentStep(51, 200, percent));
  EXPECT_FALSE(IsPercentStep(5, 99, percent));
  EXPECT_EQ(PadLeftZeros("7", 3), "007");
  // A text longer than the width is kept whole, never cut.
  EXPECT_EQ(PadLeftZeros("1234", 3), "1234");
  EXPECT_EQ(PadLeftBlanks("7", 3), "  7");
  EXPECT_EQ(PadLeftTwoDigits("5  "), "05");
  // Empty text passes as numeric, so a caller that needs a digit must test for emptiness itself.
  EXPECT_TRUE(IsNumeric(""));
  EXPECT_FALSE(IsNumeric("1a"));
  EXPECT_TRUE(IsNumericOrPlus("+12"));
  EXPECT_TRUE(IsAllZeros("000"));
  EXPECT_FALSE(IsAllZeros("010"));
  // Counted from 0, 3 is the place of the LF that ends the pair. A lone LF is no line end and
  // gives -1.
  EXPECT_EQ(FindLineEnd("ab\r\ncd"), 3);
  EXPECT_EQ(FindLineEnd("ab\ncd"), -1);
  EXPECT_EQ(MakeSourceTag("/x/Y/oTextObj.CPP", 42), "otextobj(42)");
  EXPECT_EQ(GetFileNameFromPath("/x/y/z.sef"), "z.sef");
}

TEST(Helpers, EscapesCaptionsAndFiles) {
  EXPECT_EQ(EscapeLineBreaks("a\r\nb"), "a\\r\\nb");
  // Only the escapes for CR and LF are turned back; an escaped "t" keeps its backslash.
  EXPECT_EQ(UnescapeLineBreaks("a\\r\\nb\\t"), "a\r\nb\\t");
  EXPECT_EQ(UnescapeLineBreaks(EscapeLineBreaks("line\none\\")), "line\none\\");
  EXPECT_EQ(GetNoteKindCaption("Level 1 NOTE"), "Level 1 Note");
  EXPECT_EQ(GetNoteKindCaption("set comment"), "Set Comment");
  // A kind that is not recognised gets a general caption, and that one ends in a colon.
  EXPECT_EQ(GetNoteKindCaption("other"), "Misc. Note:");
  testing::TempFolder folder;
  EXPECT_TRUE(FileExists(folder.Write("f", "x")));
  // A folder exists on disk but does not count as a file.
  EXPECT_FALSE(FileExists(folder.File("")));
  EXPECT_FALSE(FileExists(folder.File("none")));
  EXPECT_FALSE(FileExists(""));
}

TEST(Helpers, ProgressCounterTellsEachNewPercent) {
  CProgressCounter none(0);
  int32_t percent = 0;
  bool changed = false;
  none.Step(percent, changed);
  // A total of zero is complete at the first step, which also keeps the percent from being divided
  // by zero.
  EXPECT_EQ(percent, 100);
  EXPECT_TRUE(changed);
  CProgressCounter three(3);
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    three.Step(percent, changed);
    if (changed) seen.push_back(percent);
  }
  // The steps give 100/3 = 33, 200/3 = 66 and 300/3 = 100, rounded down. The fourth step goes past
  // the total and reports no change.
  EXPECT_EQ(seen, (std::vector<int32_t>{33, 66, 100}));
}

}  // namespace
}  // namespace tolvex::editor
