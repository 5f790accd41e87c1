// EDIFACT names from UN/EDIFACT directory index files: the index format, the
// fit to the tables, and the releases in the folder UntdidFolder() names
// (read in place; copies go to the test's temporary folder only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/dictionaries/Dictionaries.h"
#include "editor/dictionaries/DictionaryStrings.h"
#include "editor/dictionaries/StringBlocks.h"
#include "editor/dictionaries/UntdidDirectory.h"
#include "editor/tests/dictionaries/dictionary_test_support.h"
#include "platform/registry/registry.h"
#include "platform/zip/zip.h"

namespace tolvex::editor::testing {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;

// One index text and the code and name pairs expected from it, in file order; what appears in the
// message when the case fails.
struct ParseCase {
  const char* what;
  const char* text;
  Entries entries;
};

// The blanks in these texts matter. In the message index the names start at column 10, counted
// from zero, under the heading's Name, and so does the continuation line "name message", which is
// joined to the name above with one blank. Change marks before a code, usage marks such as [B] and
// the version columns must not end up in the result.
TEST(EditorDictionariesUntdid, IndexFormat) {
  const ParseCase cases[] = {
      {"segment index with change marks",
       "CHAPTER 3 Segment directory\r\n\r\n   Tag   Name\r\n\r\n   AAA   First name\r\n#| BBB   Second/name\r\n"
       "X  CCC   Third\r\n",
       {{"AAA", "First name"}, {"BBB", "Second/name"}, {"CCC", "Third"}}},
      {"element index with usage marks",
       "   Tag   Name\n\n   1000  Some name                                     [B]\n"
       "*# 1001  Some name, coded                              [C]\n",
       {{"1000", "Some name"}, {"1001", "Some name, coded"}}},
      {"composite index in its own columns",
       "    Tag  Name\n\n    C001 One\nX   E002 Two words\n",
       {{"C001", "One"}, {"E002", "Two words"}}},
      {"message index with continued names and version columns",
       "   Code   Name                                           Version  Rev\n\n"
       "   AAAAAA First part of a long                           D        3\n"
       "          name message\n"
       "+  BBBBBB Short message                                  D        1\n",
       {{"AAAAAA", "First part of a long name message"}, {"BBBBBB", "Short message"}}},
      {"a blank line ends a continuation",
       "   Tag   Name\n   AAA   One\n\n         stray\n   BBB   Two\n",
       {{"AAA", "One"}, {"BBB", "Two"}}},
      {"lines before the heading are not codes",
       "   ZZZ   Not a code\n   Tag   Name\n   AAA   One\n",
       {{"AAA", "One"}}},
      {"no heading", "   AAA   One\n   BBB   Two\n", {}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseUntdidIndex(c.text), c.entries) << c.what;
}

// Gives an empty folder at each call. Whatever an earlier call with the same name left there is
// deleted, so call it once, before writing files, and use a different name for each folder needed
// at the same time.
std::string TestFolder(const std::string& name) {
  const char* tmp = std::getenv("TOLVEX_TEST_TMP");
  const fs::path folder = fs::path(tmp ? tmp : "/tmp") / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

// Binary mode keeps the line ends as the caller wrote them. The stream closes on return, so the
// file is complete before it is read.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct ReadResult {
  CUntdidNames names;
  std::vector<std::string> log;
};

// Reads a folder directly instead of through the installed names, and collects the log lines so
// that tests can check the wording and the number of them.
ReadResult Read(const std::string& folder) {
  std::vector<std::string> log;
  CUntdidNames names = CUntdidNames::Read(folder, [&log](const std::string& line) { log.push_back(line); });
  // Moved only after Read has returned, since the callback writes into log while it runs.
  return {std::move(names), std::move(log)};
}

TEST(EditorDictionariesUntdid, MissingFolderGivesNoNamesAndNoLine) {
  // The first path exists and is empty; the second cannot exist, because TestFolder has just
  // cleared its parent. Both count as having no directory, which is not worth a log line.
  for (const std::string& folder : {TestFolder("empty"), TestFolder("empty") + "/missing"}) {
    const ReadResult r = Read(folder);
    EXPECT_EQ(r.names.GetIndexFileCount(), 0u);
    EXPECT_EQ(r.names.GetCount(), 0u);
    EXPECT_TRUE(r.log.empty());
  }
}

TEST(EditorDictionariesUntdid, AnIndexThatDoesNotFitIsNotUsed) {
  const std::string folder = TestFolder("unfit");
  // Two codes only: not the segments of the table.
  WriteFile(fs::path(folder) / "EDSDI1.00Z", "   Tag   Name\r\n\r\n   ADR   Address\r\n   QQQ   Not a segment\r\n");
  // No heading: no codes at all.
  WriteFile(fs::path(folder) / "ededi1.00z", "1000 Document/message name\n");
  // Not a zip: passed over.
  WriteFile(fs::path(folder) / "broken.zip", "PK\x03\x04 not a zip");
  const ReadResult r = Read(folder);
  // Both index files are counted although neither is used, and the broken zip adds nothing. The
  // count therefore tells whether index files were found, and GetCount whether they gave names.
  EXPECT_EQ(r.names.GetIndexFileCount(), 2u);
  EXPECT_EQ(r.names.GetCount(), 0u);
  // Compared as a whole, so the order counts and there must be no line for the zip. The release
  // D.00Z comes from the file extension, and the lower-case file name is recognised and quoted as
  // it is written.
  const std::vector<std::string> log = {
      "The UN/EDIFACT directory D.00Z does not fit the EDIFACT segment table (EDSDI1.00Z): its names are not used.",
      "The UN/EDIFACT directory D.00Z does not fit the EDIFACT data element table (ededi1.00z): its names are not "
      "used.",
  };
  EXPECT_EQ(r.log, log);
}

TEST(EditorDictionariesUntdid, AnOversizedIndexFileIsPassedOver) {
  const std::string folder = TestFolder("oversized");
  // 4 MiB and one byte of blanks, 4194305, after a valid heading. Unlike an index that does not
  // fit, such a file is neither counted nor logged.
  constexpr size_t kLargerThanAnyIndex = (4u << 20) + 1;
  WriteFile(fs::path(folder) / "EDSDI1.99A", "   Tag   Name\n" + std::string(kLargerThanAnyIndex, ' '));
  const ReadResult r = Read(folder);
  EXPECT_EQ(r.names.GetIndexFileCount(), 0u);
  EXPECT_TRUE(r.log.empty());
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable {
 public:
  // A null value removes the variable for the scope, which differs from setting it to an empty
  // string.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Guards of the same variable may be nested: they are destroyed in reverse order, so each puts
  // back what it found and the outermost restores the original state.
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Held as a pointer, not a copy, so the name must outlive the guard; the callers pass literals.
  const char* name_;
  // Empty when the variable was not set, which keeps that apart from a variable set to an empty
  // string.
  std::optional<std::string> old_;
};

// Steps upwards through the sources of the folder: HOME, then XDG_DATA_HOME, then the setting,
// then TOLVEX_UNTDID_DIR. Each step leaves the lower ones in place, so the result shows which one
// wins.
TEST(EditorDictionariesUntdid, FolderFromVariableSettingOrDefault) {
  ScopedVariable home("HOME", "/home/someone");
  ScopedVariable data("XDG_DATA_HOME", nullptr);
  {
    ScopedVariable folder("TOLVEX_UNTDID_DIR", nullptr);
    EXPECT_EQ(UntdidFolder(), "/home/someone/.local/share/tolvex/untdid/");
    ScopedVariable xdg("XDG_DATA_HOME", "/data");
    EXPECT_EQ(UntdidFolder(), "/data/tolvex/untdid/");
    RegKey key;
    ASSERT_EQ(key.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("UntdidFolder", "/srv/untdid"), ERROR_SUCCESS);
    EXPECT_EQ(UntdidFolder(), "/srv/untdid");
    // An empty variable counts as not set, so the setting still decides.
    ScopedVariable empty("TOLVEX_UNTDID_DIR", "");
    EXPECT_EQ(UntdidFolder(), "/srv/untdid");
    ScopedVariable set("TOLVEX_UNTDID_DIR", "/mine");
    EXPECT_EQ(UntdidFolder(), "/mine");
    // Empties the setting again so that later tests do not look in /srv/untdid; SetUp of the
    // fixture below treats an empty setting like a missing one.
    ASSERT_EQ(key.SetString("UntdidFolder", ""), ERROR_SUCCESS);
  }
}

// The directory files under the folder of the setting (the corpus's releases
// where the test's registry has none) or of TOLVEX_UNTDID_DIR; the tests
// below are skipped when it has none.
class EditorDictionariesUntdidFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The corpus's releases unless the variable or the setting names others.
    RegKey key;
    std::string setting;
    ASSERT_EQ(key.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), ERROR_SUCCESS);
    if (key.GetString("UntdidFolder", &setting) != ERROR_SUCCESS || setting.empty()) {
      ASSERT_EQ(key.SetString("UntdidFolder", TOLVEX_CORPUS "/untdid"), ERROR_SUCCESS);
    }
    // Asked after the setting has been filled in, and still subject to TOLVEX_UNTDID_DIR, which
    // takes precedence.
    folder_ = UntdidFolder();
    // With ec_ a missing folder gives an empty range instead of an exception, so the test reaches
    // the skip below.
    for (const auto& entry : fs::recursive_directory_iterator(folder_, ec_)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && (name.ends_with(".zip") || name.ends_with(".ZIP"))) zips_.push_back(entry.path());
    }
    // The iterator's order is unspecified; sorting makes the zips come in the same order on each
    // run.
    std::sort(zips_.begin(), zips_.end());
    // Asks for index files and not for names: a folder whose files do not fit the tables lets the
    // tests run and fail instead of skipping them.
    if (Read(folder_).names.GetIndexFileCount() == 0)
      GTEST_SKIP() << "No UN/EDIFACT directory files in " << folder_
                   << " (set UntdidFolder or TOLVEX_UNTDID_DIR to the folder of the releases)";
  }

  std::string folder_;
  std::error_code ec_;
  std::vector<fs::path> zips_;
};

// Codes of a table that the directories name: the ordinary segments, the
// elements from 1000 up, the C and E composites, every message.
struct DirectoryTable {
  TableKind table;
  bool (*named)(const std::string& code);
  size_t count;
};

// The order must match the tables array in the next test, which is walked by the same index.
// Comparing with "1000" as text works because the element codes are padded with zeros to four
// digits, so "0996" sorts below it.
const DirectoryTable kDirectoryTables[] = {
    {kEdifactSegments, [](const std::string& c) { return c[0] != 'U'; }, 148},
    {kEdifactElements, [](const std::string& c) { return c >= "1000"; }, 593},
    {kEdifactComposites, [](const std::string& c) { return c[0] == 'C' || c[0] == 'E'; }, 296},
    {kEdifactMessages, [](const std::string&) { return true; }, 157},
};
// 1194, the number of names a complete directory gives over the four tables.
constexpr size_t kNamedCodes = 148 + 593 + 296 + 157;

TEST_F(EditorDictionariesUntdidFolder, EveryCodeOfTheDirectoriesGetsItsName) {
  const CEdifactDictionary dictionary;
  // Filled in the order of kDirectoryTables: segments, elements, composites, messages.
  const CStdDictionaryTable* tables[4] = {};
  dictionary.GetSegments(tables[0]);
  dictionary.GetElements(tables[1]);
  dictionary.GetComposites(tables[2]);
  dictionary.GetMessages(tables[3]);
  std::map<uint32_t, std::string> quoted;
  for (const QuotedText& q : kQuotedTexts) quoted.emplace(q.stringId, q.text);
  for (size_t i = 0; i < std::size(kDirectoryTables); ++i) {
    const DirectoryTable& d = kDirectoryTables[i];
    SCOPED_TRACE(TableName(d.table));
    size_t named = 0;
    // The cast is needed for GetEntries; on a reference it throws std::bad_cast if the dictionary
    // hands out another kind of table.
    for (const CStdDictionaryEntry& entry : dynamic_cast<const CStdDictionaryCodeTable&>(*tables[i]).GetEntries()) {
      std::string text = "kept";
      ASSERT_TRUE(tables[i]->Lookup(entry.GetCode(), text));
      if (d.named(entry.GetCode())) {
        EXPECT_FALSE(text.empty()) << entry.GetCode();
        // Double or outer blanks would mean that column padding or a badly joined continuation
        // line got into the name.
        EXPECT_EQ(text.find("  "), std::string::npos) << entry.GetCode();
        EXPECT_FALSE(text.starts_with(' ') || text.ends_with(' ')) << entry.GetCode();
        named += !text.empty();
      } else if (!quoted.count(entry.GetStringId())) {
        EXPECT_EQ(text, "") << entry.GetCode();  // a service code without a quoted text
      }
    }
    // Also checks the predicate itself: one that matched too few codes would pass the loop but not
    // this count.
    EXPECT_EQ(named, d.count);
  }
  EXPECT_EQ(InstalledUntdidNames().GetCount(), kNamedCodes);
  // X12 tables take nothing from them.
  const CX12SegmentTable x12;
  std::string text;
  ASSERT_TRUE(x12.Lookup("AAA", text));
  EXPECT_EQ(text, "Request Validation");
  ASSERT_TRUE(x12.Lookup("ACD", text));
  EXPECT_EQ(text, "");
}

TEST_F(EditorDictionariesUntdidFolder, QuotedTextsEqualTheDirectorysNames) {
  const CUntdidNames& names = InstalledUntdidNames();
  size_t compared = 0;
  for (const QuotedText& q : kQuotedTexts) {
    // X12 texts have higher numbers, from 30001 on in the tables, and the directories do not name
    // them.
    if (q.stringId > kEdifactLastId) continue;
    // Null for a code the directories do not name, such as a service segment; its quoted text has
    // nothing to be compared with.
    if (const std::string* name = names.Find(q.stringId)) {
      EXPECT_EQ(*name, q.text) << TableName(q.table) << " " << q.code;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 49u);  // the quoted EDIFACT texts of directory codes
}

// The same names from a release zip holding the zips, and from the unpacked index files.
TEST_F(EditorDictionariesUntdidFolder, ReleaseZipAndUnpackedFiles) {
  // The fixture also accepts a folder of unpacked index files, but this test needs zips to pack
  // into the release.
  ASSERT_FALSE(zips_.empty());
  const std::string releaseFolder = TestFolder("release");
  const std::string release = releaseFolder + "/d00x.zip";
  // Each zip is stored under its parent folder's name, so zips with the same file name in
  // different folders do not collide.
  for (const fs::path& zip : zips_)
    ASSERT_TRUE(
        ZipAddFile(release, zip.string(), zip.parent_path().filename().string() + "/" + zip.filename().string()));

  const std::string unpacked = TestFolder("unpacked");
  const std::vector<UntdidIndexFile> indexes = FindUntdidIndexFiles(folder_);
  ASSERT_EQ(indexes.size(), 5u);
  // Written under their own names, because the kind and the release of an index are read from its
  // file name.
  for (const UntdidIndexFile& index : indexes) WriteFile(fs::path(unpacked) / index.name, index.text);
  // An index of another release beside them is not used, with one line.
  WriteFile(fs::path(unpacked) / "EDMDI1.00Z", "   Code   Name\n\n   ORDERS Purchase order message\n");

  const ReadResult fromFolder = Read(folder_);
  const ReadResult fromRelease = Read(releaseFolder);
  const ReadResult fromUnpacked = Read(unpacked);
  EXPECT_EQ(fromFolder.names.GetCount(), kNamedCodes);
  EXPECT_TRUE(fromFolder.log.empty());
  EXPECT_EQ(fromRelease.names.GetCount(), kNamedCodes);
  EXPECT_TRUE(fromRelease.log.empty());
  EXPECT_EQ(fromUnpacked.names.GetCount(), kNamedCodes);
  // Asserted first, because the next line reads element 0.
  ASSERT_EQ(fromUnpacked.log.size(), 1u);
  EXPECT_NE(fromUnpacked.log[0].find("D.00Z"), std::string::npos);
  // Covers the whole range of numbers and not just the named codes, so a number that has a name
  // from one source and none from another is found too.
  for (uint32_t id = kEdifactElementFirstId; id <= kEdifactLastId; ++id) {
    const std::string* name = fromFolder.names.Find(id);
    for (const ReadResult* other : {&fromRelease, &fromUnpacked}) {
      const std::string* same = other->names.Find(id);
      // Both must be null or neither; stopping here also keeps same from being dereferenced when
      // it is null.
      ASSERT_EQ(name == nullptr, same == nullptr) << id;
      if (name) {
        EXPECT_EQ(*name, *same) << id;
      }
    }
  }
}

}  // namespace
}  // namespace tolvex::editor::testing
