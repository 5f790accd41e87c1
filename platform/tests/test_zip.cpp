// Zip archives written by ZipAddFile, checked with the stock unzip program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zip/zip.h"

namespace fs = std::filesystem;
using tolvex::ZipAddFile;
using tolvex::ZipEntryName;

namespace {

// Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so it
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs a command; returns its exit status and its standard output.
int Shell(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // Output is read to its end first, so the command cannot block on a full pipe while pclose waits
  // for it.
  int st = pclose(p);
  if (out) *out = text;
  // A command killed by a signal gives -1, the same as one that popen could not start.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A final newline adds no empty line: "a\nb\n" gives two elements, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The stream is closed on return, so ZipAddFile or an outside command sees the complete data.
// Binary mode and truncation make the file hold exactly these bytes.
void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << data;
}

// A file that cannot be opened reads as an empty string, so callers that care about existence
// check it separately.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gives each test a directory named after it, under TOLVEX_TEST_TMP or else /tmp, and removes it
// afterwards. Archives, inputs and extracted files all stay inside it.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TOLVEX_TEST_TMP");
    dir_ = fs::path(base ? base : "/tmp") /
           ("zip-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An interrupted run may have left files behind, and an old archive would be extended instead
    // of created.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the entry names in the order of the archive's directory, one per line from unzip, so
  // comparisons with a vector check order as well as names.
  std::vector<std::string> List(const fs::path& archive) {
    std::string out;
    EXPECT_EQ(Shell("unzip -Z1 " + Quote(archive), &out), 0);
    return Lines(out);
  }
  // Sends the entry's bytes to standard output without writing to disk. unzip treats the entry
  // argument as a pattern, so names with wildcard characters could match more than one entry.
  std::string Extract(const fs::path& archive, const std::string& entry) {
    std::string out;
    EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " " + Quote(entry), &out), 0);
    return out;
  }

  fs::path dir_;
};

TEST_F(ZipTest, NewArchiveIsDeflatedAndExtractsByUnzip) {
  std::string text;
  // Repeated text must shrink to under a tenth of its size below, which stored data could not do.
  // The \r\n endings also reveal any line-end conversion.
  for (int i = 0; i < 2000; ++i) text += "ISA*00*          *00*          *ZZ*SENDER~\r\n";
  WriteFile(dir_ / "data.edi", text);
  fs::path archive = dir_ / "out.zip";

  auto r = ZipAddFile(archive, dir_ / "data.edi", "data.edi");
  ASSERT_TRUE(r.ok) << r.message;

  EXPECT_EQ(Shell("unzip -tq " + Quote(archive)), 0);
  EXPECT_EQ(List(archive), std::vector<std::string>{"data.edi"});
  EXPECT_EQ(Extract(archive, "data.edi"), text);
  std::string info;
  Shell("zipinfo -v " + Quote(archive), &info);
  EXPECT_NE(info.find("compression method:                             deflated"), std::string::npos) << info;
  EXPECT_LT(fs::file_size(archive), text.size() / 10);

  // Extracting to disk keeps content and the owner's permissions.
  fs::create_directories(dir_ / "x");
  ASSERT_EQ(Shell("unzip -q " + Quote(archive) + " -d " + Quote(dir_ / "x")), 0);
  EXPECT_EQ(ReadFile(dir_ / "x" / "data.edi"), text);
  // unzip takes the mode from the archive entry, so an entry written without permission bits could
  // leave its owner an unreadable file.
  EXPECT_TRUE((fs::status(dir_ / "x" / "data.edi").permissions() & fs::perms::owner_read) != fs::perms::none);
}

TEST_F(ZipTest, ReplacingKeepsOneEntryAndOthersUnchanged) {
  fs::path archive = dir_ / "a.zip";
  WriteFile(dir_ / "a.txt", "first version");
  // The length is given because the data starts with a NUL; without it the string would be empty.
  WriteFile(dir_ / "b.bin", std::string("\0\1\2\xff\r\n", 6));
  ASSERT_TRUE(ZipAddFile(archive, dir_ / "a.txt", "a.txt").ok);
  ASSERT_TRUE(ZipAddFile(archive, dir_ / "b.bin", "sub/b.bin").ok);
  WriteFile(dir_ / "a.txt", "second, longer version of the file");
  ASSERT_TRUE(ZipAddFile(archive, dir_ / "a.txt", "a.txt").ok);

  EXPECT_EQ(Shell("unzip -tq " + Quote(archive)), 0);
  // The order is part of the check: a.txt is still listed first after its replacement, and just
  // once.
  EXPECT_EQ(List(archive), (std::vector<std::string>{"a.txt", "sub/b.bin"}));
  EXPECT_EQ(Extract(archive, "a.txt"), "second, longer version of the file");
  EXPECT_EQ(Extract(archive, "sub/b.bin"), std::string("\0\1\2\xff\r\n", 6));
}

TEST_F(ZipTest, EmptyFileAndArchiveMadeByZipCommand) {
  // An archive the zip command wrote is extended in place.
  WriteFile(dir_ / "first.txt", "from zip");
  fs::path archive = dir_ / "z.zip";
  // The cd affects only the shell started for this command. It makes zip store the bare name
  // first.txt rather than a path.
  ASSERT_EQ(Shell("cd " + Quote(dir_) + " && zip -q z.zip first.txt"), 0);
  WriteFile(dir_ / "empty.txt", "");
  auto r = ZipAddFile(archive, dir_ / "empty.txt", "empty.txt");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(List(archive), (std::vector<std::string>{"first.txt", "empty.txt"}));
  EXPECT_EQ(Extract(archive, "first.txt"), "from zip");
  EXPECT_EQ(Extract(archive, "empty.txt"), "");
}

TEST_F(ZipTest, FailuresAreReportedAndLeaveArchiveAlone) {
  WriteFile(dir_ / "f.txt", "payload");
  WriteFile(dir_ / "notzip.zip", "this is not a zip archive at all");
  fs::create_directories(dir_ / "folder");

  // Each row breaks one precondition of ZipAddFile. Only notzip.zip exists beforehand; the other
  // four archives must still be absent after the call.
  struct Case {
    const char* what;
    fs::path archive, file;
    std::string entry;
  } cases[] = {
      {"missing file", dir_ / "m.zip", dir_ / "nope.txt", "nope.txt"},
      {"file is a folder", dir_ / "d.zip", dir_ / "folder", "folder"},
      {"archive folder missing", dir_ / "no" / "such" / "a.zip", dir_ / "f.txt", "f.txt"},
      {"archive is not a zip", dir_ / "notzip.zip", dir_ / "f.txt", "f.txt"},
      {"empty entry name", dir_ / "e.zip", dir_ / "f.txt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool existed = fs::exists(c.archive);
    std::string before = existed ? ReadFile(c.archive) : "";
    auto r = ZipAddFile(c.archive, c.file, c.entry);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    // Covers both directions: a failed call neither creates a new archive nor removes an existing
    // one.
    EXPECT_EQ(fs::exists(c.archive), existed);
    if (existed) {
      EXPECT_EQ(ReadFile(c.archive), before);
    }
  }
}

TEST_F(ZipTest, UnwritableFolderFailsAtWrite) {
  // With root's rights the write would succeed despite the folder's mode, so the expected failure
  // could not occur.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  WriteFile(dir_ / "f.txt", "payload");
  fs::create_directories(dir_ / "ro");
  fs::path archive = dir_ / "ro" / "a.zip";
  ASSERT_TRUE(ZipAddFile(archive, dir_ / "f.txt", "f.txt").ok);
  std::string before = ReadFile(archive);
  // Without write permission on the folder, files in it can be read but none created, renamed or
  // removed. The archive's own mode is unchanged, so the failure must come from the folder.
  fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  WriteFile(dir_ / "f.txt", "changed");
  auto r = ZipAddFile(archive, dir_ / "f.txt", "f.txt");
  // Write access comes back before the checks so that TearDown can delete the archive.
  fs::permissions(dir_ / "ro", fs::perms::owner_all);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(ReadFile(archive), before);
}

// Entry names are relative and use forward slashes: leading slashes, "." parts and leading ".."
// parts go, and doubled slashes collapse. A path of "/" leaves an empty name, which ZipAddFile
// rejects in the failure test above.
TEST(ZipEntryNameTest, LikeTheZipCommand) {
  struct {
    const char* path;
    const char* entry;
  } cases[] = {
      {"file.txt", "file.txt"},
      {"/tmp/out/file.txt", "tmp/out/file.txt"},
      {"./a/./b.txt", "a/b.txt"},
      {"../../up.txt", "up.txt"},
      {"a\\b\\c.txt", "a/b/c.txt"},
      {"//double//slash", "double/slash"},
      {"/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ZipEntryName(c.path), c.entry) << c.path;
}

}  // namespace
