// The SEF document: line dispatch, section order, private areas, comments,
// the notifications of a load and a save, and saves that fail.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "editor/SefCore_INI/oIni.h"
#include "editor/SefCore_PRIVATE/oPrivate.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;
using testing::ReadFile;

struct LoadCase {
  const char* name;
  std::string input;
  std::string saved;
};

class DocumentLoadSave : public ::testing::TestWithParam<LoadCase> {};

TEST_P(DocumentLoadSave, SavesAsTheDocumentOrdersIt) {
  EditorFixture f;
  ASSERT_GE(f.Load(GetParam().input), 0);
  EXPECT_EQ(f.Saved(), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentLoadSave,
    ::testing::Values(
        // A comment inside a section moves behind the whole section.
        LoadCase{"CommentInSection", Lines({"c1", ".INI", "T,,004010,X,,D", "*c2", ".ELMS", "1=AN,1,2", "*c3", "2=ID,2,2"}),
                 Lines({"c1", ".INI", "T,,004010,X,,D", "*c2", ".ELMS", "1=AN,1,2", "2=ID,2,2", "*c3"})},
        // A section met again joins its first place.
        LoadCase{"SectionTwice", Lines({".ELMS", "1=AN,1,2", ".SEGS", "S1=[1]", ".ELMS", "2=ID,2,2"}),
                 Lines({".ELMS", "1=AN,1,2", "2=ID,2,2", ".SEGS", "S1=[1]"})},
        // An unknown header is dropped; its lines are kept as comments.
        LoadCase{"UnknownHeader", Lines({".FOO", "x", "y", ".ELMS", "1=AN,1,2"}), Lines({"x", "y", ".ELMS", "1=AN,1,2"})},
        // The .VER record comes from its header; a data line under it is a comment.
        LoadCase{"VerDataLine", Lines({".VER 1.6", "loose"}), Lines({".VER 1.6", "loose"})},
        LoadCase{"BareVer", Lines({".VER"}), Lines({".VER "})},
        // A .STD header without a known flag writes an empty line.
        LoadCase{"StdWithoutFlags", Lines({".STD ,", ".STD ,ls"}), Lines({"", ""})},
        LoadCase{"PublicThenSection", Lines({".PUBLIC", ".ELMS", "1=AN,1,2"}), Lines({".PUBLIC", ".ELMS", "1=AN,1,2"})},
        // Every .INI line is a record of its own and is written back.
        LoadCase{"TwoIniLines", Lines({".INI", "A,,1,X,,first", "B,,2,UN,,second"}),
                 Lines({".INI", "A,,1,X,,first", "B,,2,UN,,second"})},
        LoadCase{"EmptyFile", "", ""},
        // Inside a private area only .PRIVATE and .PUBLIC leave it: ".VERSION 2"
        // and ".STD ,LS" are the area's items, not header records.
        LoadCase{"PrivateHeaderLookalikes", Lines({".PRIVATE TOOL", ".VERSION 2", ".STD ,LS", ".PUBLIC"}),
                 Lines({".PRIVATE TOOL", ".VERSION 2", ".STD ,LS", ".PUBLIC"})},
        // Every private form, comments, an unknown section and the text forms.
        LoadCase{"EveryForm", ReadFile(TOLVEX_TESTDATA "/sef/every_form.sef"),
                 ReadFile(TOLVEX_TESTDATA "/sef/every_form.saved.sef")}),
    [](const ::testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

TEST(Document, PrivateModeTakesNoHeaderRecords) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".PRIVATE TOOL", ".VER 9", ".STD ,LS", ".PUBLIC"})), 0);
  EXPECT_EQ(f.engine.GetVersion(), "");
  EXPECT_FALSE(f.engine.GetLoopSequenceFlag());
  auto* block = static_cast<CoPrivate*>(f.Document().GetPrivatesSection()->Lookup("TOOL"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetItemKeyByNum(1), "VER");
  EXPECT_EQ(block->GetItemValueByNum(1), "9");
}

TEST(Document, FailingLinesEndTheLoadWithTheirCode) {
  struct Case {
    std::string input;
    int32_t code;
  };
  for (const Case& c : {Case{Lines({".PUBLIC", "data"}), FailureOf(12399)},
                        Case{Lines({".PRIVATE TOOL", ".ELMS", "e1"}), FailureOf(12400)}}) {
    EditorFixture f;
    EXPECT_EQ(f.Load(c.input), c.code);
    EXPECT_EQ(f.engine.GetLastCode(), static_cast<uint32_t>(c.code) & 0x7FFFFFFFu);
  }
  // The line under .PUBLIC is kept before the load ends.
  EditorFixture f;
  f.Load(Lines({".PUBLIC", "data"}));
  EXPECT_EQ(f.Saved(), Lines({".PUBLIC", "data"}));
}

TEST(Document, IniAgencyIsUpperCasedAndFirstRecordAnswers) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "Title,,004010,x,,Desc", "Other,,005010,UN,,More"})), 0);
  EXPECT_EQ(f.engine.GetAgency(), "X");
  EXPECT_TRUE(f.engine.IsX12());
  EXPECT_EQ(f.engine.GetIniName(), "Title");
  EXPECT_EQ(f.engine.GetFunctionalGroupVersion(), "004010");
  EXPECT_EQ(f.engine.GetIniDescription(), "Desc");
  f.engine.SetAgency("x");
  EXPECT_FALSE(f.engine.IsX12());  // the setter does not upper-case
  EditorFixture empty;
  empty.engine.SetAgency("X");
  EXPECT_EQ(empty.engine.GetAgency(), "");
}

TEST(Document, NotificationsOfALoadAndASave) {
  EditorFixture f;
  const std::string text = Lines({".INI", "T,,004010,X,,D", ".TEXT,ELMS", "98,0,Name", "99,0,Other"});
  ASSERT_GE(f.Load(text), 0);
  // Reading: the percent follows the lengths of the lines read after the
  // first (43 of the file's 57 bytes); of the passes only the element
  // text pass has records to visit, the two .TEXT,ELMS lines.
  std::vector<std::string> expected = {"start 2", "steps 2 x75", "complete 2", "start 2", "steps 2 x100",
                                       "complete 2"};
  EXPECT_EQ(f.sink.Folded(), expected);
  f.sink.calls.clear();
  f.Saved();
  EXPECT_EQ(f.sink.Folded(), (std::vector<std::string>{"start 3", "complete 3"}));
  f.sink.calls.clear();
  f.engine.Close();
  EXPECT_EQ(f.sink.Folded(), (std::vector<std::string>{"start 5", "complete 5"}));
}

TEST(Document, NotificationsOfAHundredRecords) {
  EditorFixture f;
  std::string text = ".TEXT,ELMS\r\n";
  for (int i = 0; i < 100; ++i) text += std::to_string(1000 + i) + ",0,N\r\n";
  ASSERT_GE(f.Load(text), 0);
  f.sink.calls.clear();
  f.Saved();
  // One percent per record, as each is written.
  EXPECT_EQ(f.sink.Folded(), (std::vector<std::string>{"start 3", "steps 3 x100", "complete 3"}));
  f.sink.calls.clear();
  f.engine.Close();
  EXPECT_EQ(f.sink.Folded(), (std::vector<std::string>{"start 5", "steps 5 x100", "complete 5"}));
}

TEST(Document, AMissingFileFailsTheLoadWithAReport) {
  testing::RecordingSink sink;
  CoSefEngine engine(&sink);
  EXPECT_LT(engine.Import("/nonexistent/none.sef"), 0);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.calls.front(), "start 2");
  EXPECT_EQ(sink.calls.back(), "complete 2");
}

// A failed save returns a negative result and leaves the old file as it was.
TEST(Document, AFailedSaveKeepsTheOldFile) {
  EditorFixture f;
  std::string body = ".TEXT,ELMS\r\n";
  for (int i = 0; i < 2000; ++i) body += std::to_string(1000 + i) + ",0,a text long enough to fill blocks\r\n";
  ASSERT_GE(f.Load(body), 0);
  const std::string target = f.folder.Write("target.sef", "old guideline\r\n");

  // A full place: no file may grow beyond 4 KB during the save.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const int32_t full = f.engine.SaveToFile(target);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_LT(full, 0);
  EXPECT_EQ(ReadFile(target), "old guideline\r\n");

  // A place where no file can be made.
  const std::string notAFolder = f.folder.Write("plain", "x");
  EXPECT_LT(f.engine.SaveToFile(notAFolder + "/out.sef"), 0);
  // And nothing is left behind beside the target.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(target).parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 3);  // in.sef, target.sef, plain
  EXPECT_GE(f.engine.SaveToFile(target), 0);
  EXPECT_EQ(ReadFile(target), body);
}

TEST(Document, DuplicateRecordsLeaveTheFirstAndNoDanglingObject) {
  EditorFixture f;
  // Each second line has a key already taken: the new record is deleted and
  // nothing uses it afterwards (AddressSanitizer watches).
  ASSERT_GE(f.Load(Lines({".VER 1.6", ".VER 1.6", ".PRIVATE A", ".X 1", ".PUBLIC", ".PRIVATE A", ".X 2", ".Y 3",
                          ".PUBLIC", ".TEXT,ELMS", "98,0,first", "98,0,second"})),
            0);
  EXPECT_EQ(f.Saved(), Lines({".VER 1.6", ".PRIVATE A", ".X 1", ".Y 3", ".PUBLIC", ".PUBLIC", ".TEXT,ELMS",
                              "98,0,first"}));
}

TEST(Document, LoadingAgainHoldsOnlyTheNewGuideline) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "1=AN,1,2"})), 0);
  ASSERT_GE(f.Load(Lines({".SEGS", "S1="})), 0);
  EXPECT_EQ(f.Saved(), Lines({".SEGS", "S1="}));
}

}  // namespace
}  // namespace tolvex::editor
