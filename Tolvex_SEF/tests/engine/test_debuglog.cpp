// The process manager's debug log line and the log-file writer thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tolvex_SEF/engine/Manager.h"
#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/logEngine/LogEngine.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::sef;
namespace fs = std::filesystem;

namespace {

// Lines of a file split at CR LF; the file must use CR LF only.
std::vector<std::string> ReadCrLfLines(const std::string& path) {
  // Binary mode hands over the bytes untouched, so the CR characters are still there for the
  // checks below.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string data = ss.str();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find("\r\n", start);
    // A tail without CR LF is reported but still returned as a line, so the caller's index checks
    // can run. A file that does end in CR LF gives no extra empty line: "a", CR LF, CR LF yields
    // "a" and "".
    if (end == std::string::npos) {
      ADD_FAILURE() << path << " does not end with CR LF";
      lines.push_back(data.substr(start));
      break;
    }
    lines.push_back(data.substr(start, end - start));
    start = end + 2;
  }
  // The split above leaves a lone LF inside a line, where it would go unnoticed, so a second pass
  // over the raw bytes looks for it.
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) ADD_FAILURE() << path << ": a LF without CR";
  return lines;
}

// Empties the folder first, so that files of an earlier run can neither satisfy nor upset a test.
// The returned path ends in a slash, and callers append the bare file name to it.
std::string NewFolder(const std::string& name) {
  const char* base = getenv("TOLVEX_TEST_TMP");
  std::string dir = std::string(base ? base : "/tmp") + "/" + name + "/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A null value deletes the registry value, while "" stores an empty text; SwitchValues needs both
// cases. The ASSERT macros end only this helper, not the test that called it.
void SetDebugValue(const char* value) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKLM, kSetupKey), 0u);
  if (value)
    ASSERT_EQ(k.SetString(kDebugValue, value), 0u);
  else
    RegDeleteValue(k.get(), kDebugValue);
}

// Runs a manager whose user state folder is a fresh one: the log goes to its
// "tolvex" folder, never to the current or the module folder.
class ManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    const char* state = getenv("XDG_STATE_HOME");
    oldState_ = state ? state : "";
    // The folder bears the name of the running test, so two tests of this fixture never share a
    // log.
    const std::string base = NewFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::current_path(base);
    // Both the current folder and the state folder are the same base, but the log is expected one
    // level deeper. A log written to the current folder therefore shows up beside "tolvex" and can
    // be told apart. This must be set before a test body creates its manager.
    setenv("XDG_STATE_HOME", base.c_str(), 1);
    dir_ = base + "tolvex/";
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The managers are locals of the test bodies and are gone by now. Clearing the global pointer
    // here also covers a body that an ASSERT left before its own reset.
    SetTheManager(nullptr);
    fs::current_path(old_);
    setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
  }
  fs::path old_;
  std::string oldState_;
  std::string dir_;  // where the log must be
};

}  // namespace

// The file should hold four header lines (0 to 3), the line that logging was enabled (4), the four
// lines posted here (5 to 8) and the line that it was disabled (9).
TEST_F(ManagerFixture, DebugLineFormatAndHeader) {
  SetDebugValue("yes");
  {
    CManager m;
    m.SetInstance(ThisModule());
    SetTheManager(&m);
    m.Initialize(nullptr);
    EXPECT_TRUE(m.GetDebugSwitch());
    EXPECT_FALSE(m.IsLoggingActive());  // starts with the first line
    LogLine(kLogInfo, 0, "CsefEngine::Import", "/src/Tolvex_SEF/sefEngine.cpp", 120, "Import method called.");
    LogLine(kLogError, 0, "A::B", "x.cpp", 1, "an error");
    LogLine(kLogWarning, 1, "A::C", "y.cpp", 2, "a warning");
    // Level 7 matches none of the tagged levels, so the text follows the head directly. The tags
    // bring their own leading space, which is why the tagged patterns below have two spaces after
    // the time and this one has one.
    LogLine(7, 0, "A::D", "z.cpp", 3, "no tag");
    EXPECT_TRUE(m.IsLoggingActive());
    m.Release();
    // The global pointer is cleared while the manager still exists; the block then ends and
    // destroys it, and only after that is the file complete enough to read.
    SetTheManager(nullptr);
  }  // the manager joins its writer
  auto lines = ReadCrLfLines(dir_ + "Tolvex_SEF1.LOG");
  ASSERT_GE(lines.size(), 10u);
  // Only its user reads the log, and nothing lands in the current folder.
  EXPECT_EQ(fs::status(dir_ + "Tolvex_SEF1.LOG").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir_ + "../Tolvex_SEF1.LOG"));
  EXPECT_EQ(lines[0], "TOLVEX_SEF.DLL Execution Log(Version:)");
  EXPECT_FALSE(lines[1].empty());
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(Date: \d{4}-\d{2}-\d{2})"))) << lines[2];
  EXPECT_EQ(lines[3], "");
  // Process and thread number in upper-case hex, eight digits, then three groups of two digits.
  // The source path is cut to its file name: "/src/Tolvex_SEF/sefEngine.cpp" appears as
  // "sefEngine.cpp".
  const std::string head = R"(P[0-9A-F]+-T[0-9A-F]+\. \d{8}:\d{2}:\d{2}:\d{2} )";
  EXPECT_TRUE(std::regex_match(
      lines[4],
      std::regex(head + R"( info: Logging enabled\. \[\(CManager::InitializeDebugLogging\)::Manager\.cpp:\d+\])")))
      << lines[4];
  EXPECT_TRUE(std::regex_match(
      lines[5], std::regex(head + R"( info: Import method called\. \[\(CsefEngine::Import\)::sefEngine\.cpp:120\])")))
      << lines[5];
  EXPECT_TRUE(std::regex_match(lines[6], std::regex(head + R"( ERR!: an error \[\(A::B\)::x\.cpp:1\])"))) << lines[6];
  EXPECT_TRUE(std::regex_match(lines[7], std::regex(head + R"( warn: a warning \[\(A::C\)::y\.cpp:2\])"))) << lines[7];
  EXPECT_TRUE(std::regex_match(lines[8], std::regex(head + R"(no tag \[\(A::D\)::z\.cpp:3\])"))) << lines[8];
  EXPECT_TRUE(std::regex_match(lines[9], std::regex(head + R"( info: Logging disabled\..*)"))) << lines[9];
  char pid[32];
  snprintf(pid, sizeof pid, "P%X-", static_cast<unsigned>(getpid()));
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. Process 4660, for instance, must give "P1234-".
  EXPECT_EQ(lines[5].rfind(pid, 0), 0u);
}

// Only the whole word "yes", in whatever case, turns logging on. An empty value and an absent one
// both leave it off.
TEST_F(ManagerFixture, SwitchValues) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"YES", true}, {"yes", true}, {"Yes", true}, {"Y", false},
               {"1", false},  {"NO", false}, {"", false},   {nullptr, false}};
  for (const Case& c : cases) {
    SetDebugValue(c.value);
    // Without this, the log of the "Yes" case would still be there when "Y" is tested, and the
    // check for no file would fail.
    for (auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    {
      CManager m;
      m.SetInstance(ThisModule());
      SetTheManager(&m);
      m.Initialize(nullptr);
      EXPECT_EQ(m.GetDebugSwitch(), c.on) << (c.value ? c.value : "(absent)");
      LogLine(kLogInfo, 0, "T::T", "t.cpp", 1, "line");
      LogFormat(kLogInfo, 1, "T::T", "t.cpp", 2, "value %s", "v");
      m.Release();
      SetTheManager(nullptr);
    }
    // Checked after the manager is destroyed, so a writer thread can no longer create the file
    // later.
    EXPECT_EQ(fs::exists(dir_ + "Tolvex_SEF1.LOG"), c.on) << (c.value ? c.value : "(absent)");
  }
  SetDebugValue(nullptr);
}

TEST_F(ManagerFixture, MessageLibraryBelongsToTheEngines) {
  SetDebugValue(nullptr);
  CManager m;
  m.SetInstance(ThisModule());
  std::string text;
  EXPECT_FALSE(m.GetMessageText(12282, &text));
  m.Initialize(nullptr);
  ModuleHandle lib = m.GetMessageLibrary();
  ASSERT_NE(lib, nullptr) << "TOLVEX_SEC.so beside the test program";
  // The second call stands for a second engine: it raises the count to 2 and must keep the library
  // already loaded.
  m.Initialize(nullptr);
  EXPECT_EQ(m.GetMessageLibrary(), lib);
  EXPECT_EQ(m.GetReferenceCount(), 2);
  EXPECT_TRUE(m.GetMessageText(12282, &text));
  EXPECT_NE(text.find("%s"), std::string::npos);
  // A failed lookup also clears the string, which still held the text found just before.
  EXPECT_FALSE(m.GetMessageText(1, &text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(m.Release(), 1);
  EXPECT_EQ(m.GetMessageLibrary(), lib);
  // The result is 1 again although this release is the last one, so it is not the number of
  // references left. The library's disappearance is what shows the end.
  EXPECT_EQ(m.Release(), 1);
  EXPECT_EQ(m.GetMessageLibrary(), nullptr);
  EXPECT_FALSE(m.GetMessageText(12282, &text));
  // A later first engine sets everything up again.
  m.Initialize(nullptr);
  EXPECT_NE(m.GetMessageLibrary(), nullptr);
  m.Release();
}

TEST(LogEngine, RollsOverAfter10001Lines) {
  std::string dir = NewFolder("rollover");
  {
    CLogEngine w;
    w.Init("Tolvex_SEF", "1.0.0.1", dir);
    ASSERT_TRUE(w.Start());
    for (int i = 1; i <= 10002; ++i) ASSERT_TRUE(w.PostLine("line " + std::to_string(i)));
    w.Stop();
  }
  auto first = ReadCrLfLines(dir + "Tolvex_SEF1.LOG");
  ASSERT_EQ(first.size(), 4u + 10001u + 2u);
  EXPECT_EQ(first[0], "TOLVEX_SEF.DLL Execution Log(Version:1.0.0.1)");
  EXPECT_EQ(first[4], "line 1");
  EXPECT_EQ(first[4 + 10000], "line 10001");
  EXPECT_EQ(first[4 + 10001], "");
  EXPECT_EQ(first[4 + 10002], "Logging continued on file " + dir + "Tolvex_SEF2.LOG");
  auto second = ReadCrLfLines(dir + "Tolvex_SEF2.LOG");
  // The header's four lines, the pointer back to file 1, a blank line and the single line left
  // over.
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(second[3], "");
  EXPECT_EQ(second[4], "Logging continued from file " + dir + "Tolvex_SEF1.LOG");
  EXPECT_EQ(second[5], "");
  EXPECT_EQ(second[6], "line 10002");
}

TEST(LogEngine, DeletesOnlyItsOwnNumberedFiles) {
  std::string dir = NewFolder("oldlogs");
  for (int i = 1; i <= 7; ++i) std::ofstream(dir + "Tolvex_SEF" + std::to_string(i) + ".LOG") << "old";
  // Near misses of the numbered name: no number, a lower-case extension, a letter before or after
  // the number, another prefix and a further suffix. The cleanup must match the whole name
  // exactly.
  const char* others[] = {"Tolvex_SEF_backup.LOG", "Tolvex_SEF.LOG", "Tolvex_SEF1.log",    "Tolvex_SEF12a.LOG",
                          "Tolvex_SEFX1.LOG",      "Other1.LOG",     "Tolvex_SEF3.LOG.bak"};
  for (const char* n : others) std::ofstream(dir + n) << "keep";
  {
    CLogEngine w;
    w.Init("Tolvex_SEF", "v", dir);
    ASSERT_TRUE(w.Start());
    w.PostLine("new run");
    w.Stop();
  }
  for (int i = 2; i <= 7; ++i) EXPECT_FALSE(fs::exists(dir + "Tolvex_SEF" + std::to_string(i) + ".LOG")) << i;
  auto lines = ReadCrLfLines(dir + "Tolvex_SEF1.LOG");
  // Four header lines and one posted line: the "old" content of file 1 was replaced, not appended
  // to.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "new run");
  for (const char* n : others) EXPECT_TRUE(fs::exists(dir + n)) << n;
}

TEST(LogEngine, CutsLongLinesAndDropsWithoutWriter) {
  std::string dir = NewFolder("cut");
  CLogEngine w;
  w.Init("P", "v", dir);
  EXPECT_FALSE(w.PostLine("before start"));  // no writer: dropped, never blocks
  EXPECT_EQ(w.DroppedLines(), 1u);
  ASSERT_TRUE(w.Start());
  w.PostLine(std::string(300, 'x'));
  w.Stop();
  EXPECT_FALSE(w.PostLine("after stop"));
  auto lines = ReadCrLfLines(dir + "P1.LOG");
  ASSERT_EQ(lines.size(), 5u);
  // Of the 300 characters the first 254 are kept, and the rest does not run on into another line.
  EXPECT_EQ(lines[4], std::string(254, 'x'));
}

TEST(LogEngine, WriterThatCannotCreateItsFileDoesNotBlockProducers) {
  CLogEngine w;
  w.Init("P", "v", "/nonexistent-folder-of-tolvex/");
  // Start succeeds even though the folder is missing, because the file is created later by the
  // writer thread, which then ends by itself. The loop below waits for that, 50 times 10 ms at
  // most.
  ASSERT_TRUE(w.Start());
  for (int i = 0; i < 50 && w.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(w.PostLine("lost"));
  // A hundred refused posts within a second show that a producer does not wait for a writer that
  // has gone.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_FALSE(w.IsOpen());
  // A later start is a new writer (the ended one is joined first).
  w.Init("P", "v", NewFolder("restart"));
  ASSERT_TRUE(w.Start());
  EXPECT_TRUE(w.PostLine("found"));
  w.Stop();
}

TEST(LogEngine, ConcurrentProducersNeverOverwriteEachOther) {
  std::string dir = NewFolder("producers");
  CLogEngine w;
  w.Init("P", "v", dir);
  ASSERT_TRUE(w.Start());
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&w, t] {
      for (int i = 0; i < 500; ++i) {
        char line[32];
        // The texts run from "t0-0" to "t3-499" and are all different, so a set of 2,000 proves
        // that no line was lost, doubled or mixed with another.
        std::snprintf(line, sizeof line, "t%d-%d", t, i);
        w.PostLine(line);
      }
    });
  // The producers hold a reference to the engine and must all be finished before it is stopped, or
  // late posts would be dropped.
  for (auto& p : producers) p.join();
  w.Stop();
  EXPECT_EQ(w.DroppedLines(), 0u);
  auto lines = ReadCrLfLines(dir + "P1.LOG");
  // The four header lines are left out of the set.
  std::set<std::string> seen(lines.begin() + 4, lines.end());
  EXPECT_EQ(lines.size(), 4u + 2000u);
  EXPECT_EQ(seen.size(), 2000u);
}
