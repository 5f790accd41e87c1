// The log writer of Tolvex_Service: numbered rolling files, hand-over between
// threads, deletion of old files, start and stop.
#include <dlfcn.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "Tolvex_Service/tests/service_fixture.h"
#include "platform/sys/sys.h"

namespace service_test {
namespace {

// Splits CR LF lines; every line, the last too, must end in CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  // Empty lines are kept, unlike a plain split on blanks: a line followed by two CR LF pairs gives
  // the line and an empty one.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(pos);
      break;
    }
    std::string line = text.substr(pos, end - pos);
    // A lone LF would otherwise stay hidden inside a line.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

std::string Today() {
  char buf[32];
  std::time_t t = std::time(nullptr);
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&t));
  return buf;
}

// Linux lists one entry for each thread of the process in this folder.
size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class LoggingTest : public ServiceTest {
 protected:
  std::string Folder() const { return dir_.string() + "/"; }
  fs::path LogFile(int n) const { return dir_ / ("Tolvex" + std::to_string(n) + ".LOG"); }

  // Checks the header lines and returns the number of lines they take.
  size_t ExpectHeader(const std::vector<std::string>& lines, const std::string& version,
                      const std::string& continuedFrom) {
    // Title, notice, date and an empty line make 4; a continued file adds the line naming the file
    // before it and another empty one.
    size_t n = continuedFrom.empty() ? 4 : 6;
    EXPECT_GE(lines.size(), n);
    // EXPECT_GE does not leave the method, so this keeps the checks below from reading past the
    // end.
    if (lines.size() < n) return lines.size();
    EXPECT_EQ(lines[0], "TOLVEX.DLL Execution Log(Version:" + version + ")");
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[2].substr(0, 6), "Date: ");
    // A test may run over midnight, so the date at its start and the date now are both accepted.
    EXPECT_TRUE(lines[2] == "Date: " + today_ || lines[2] == "Date: " + Today()) << lines[2];
    EXPECT_EQ(lines[3], "");
    if (!continuedFrom.empty()) {
      EXPECT_EQ(lines[4], "Logging continued from file " + continuedFrom);
      EXPECT_EQ(lines[5], "");
    }
    return n;
  }

  std::string today_ = Today();
};

TEST_F(LoggingTest, RollsOverAfter10001LinesWithFooterAndContinuation) {
  ASSERT_EQ(InitializeLogging("Tolvex", "9.8.7.6", Folder().c_str()), 1);
  // One line more than a file holds, so the last one forces the change to a second file.
  for (int i = 1; i <= 10002; ++i) ASSERT_EQ(LogMessage(("line " + std::to_string(i)).c_str()), 1);
  ASSERT_EQ(ShutdownLogging(), 1);

  EXPECT_FALSE(fs::exists(LogFile(3)));
  auto first = CrLfLines(ReadFile(LogFile(1)));
  size_t h = ExpectHeader(first, "9.8.7.6", "");
  // The footer begins with CR LF and so reads as two lines, an empty one and the text: 4 + 10001 +
  // 2 = 10007 in all.
  ASSERT_EQ(first.size(), h + 10001 + 2);
  for (int i = 1; i <= 10001; ++i) ASSERT_EQ(first[h + i - 1], "line " + std::to_string(i));
  EXPECT_EQ(first[h + 10001], "");
  EXPECT_EQ(first[h + 10002], "Logging continued on file " + LogFile(2).string());

  auto second = CrLfLines(ReadFile(LogFile(2)));
  h = ExpectHeader(second, "9.8.7.6", LogFile(1).string());
  // The second file was never filled, so it has no footer: its header and one line are all.
  ASSERT_EQ(second.size(), h + 1);
  EXPECT_EQ(second[h], "line 10002");
}

TEST_F(LoggingTest, EightProducersLoseNoLine) {
  constexpr int kThreads = 8, kLines = 1500;
  ASSERT_EQ(InitializeLogging("Tolvex", "1.0", Folder().c_str()), 1);
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([this, t] {
      char line[64];
      for (int i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, "T%d L%05d", t, i);
        LogMessage(line);
      }
    });
  for (auto& p : producers) p.join();
  ASSERT_EQ(ShutdownLogging(), 1);

  // The number expected next from each producer; it is kept over both files, so order is checked
  // across the change of file too.
  std::vector<int> next(kThreads, 0);
  size_t total = 0;
  for (int n = 1; n <= 2; ++n) {
    auto lines = CrLfLines(ReadFile(LogFile(n)));
    size_t body = 0;
    for (const auto& l : lines) {
      int t, i;
      // Header and footer lines do not fit this pattern and are passed over: the title starts with
      // T, but no digit follows.
      if (std::sscanf(l.c_str(), "T%d L%d", &t, &i) != 2) continue;
      ++body;
      ASSERT_TRUE(t >= 0 && t < kThreads) << l;
      // Each producer's lines arrive whole, once and in order.
      ASSERT_EQ(i, next[t]) << l;
      // sscanf ignores text after the number and accepts missing zeros, so the line is built again
      // and compared whole.
      char expected[32];
      std::snprintf(expected, sizeof expected, "T%d L%05d", t, i);
      ASSERT_EQ(l, expected);
      ++next[t];
    }
    if (n == 1) {
      // Which producer's lines land in the first file differs from run to run, but their number
      // does not: of 12000 lines, 10001 go here and 1999 into the second.
      EXPECT_EQ(body, 10001u);
    }
    total += body;
  }
  EXPECT_EQ(total, static_cast<size_t>(kThreads * kLines));
}

TEST_F(LoggingTest, LongLineIsCutTo254Characters) {
  std::string line;
  // The letters repeat every 26 places, so a cut at a wrong place or a shifted text shows up in
  // the comparison.
  for (int i = 0; i < 300; ++i) line += static_cast<char>('a' + i % 26);
  InitializeLogging("Tolvex", "1.0", Folder().c_str());
  LogMessage(line.c_str());
  LogMessage("");
  // A null line is ignored and writes nothing, while the empty one before it is written as an
  // empty line.
  LogMessage(nullptr);
  ShutdownLogging();
  auto lines = CrLfLines(ReadFile(LogFile(1)));
  // Four header lines, the cut line and the empty one.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], line.substr(0, 254));
  EXPECT_EQ(lines[5], "");
}

TEST_F(LoggingTest, WithoutAWriterNothingWaits) {
  // Never started.
  EXPECT_EQ(ShutdownLogging(), 1);
  EXPECT_EQ(LogMessage("dropped"), 1);

  // The first file cannot be made: the writer ends, lines are dropped at once,
  // and its failure goes to the debug output.
  std::mutex m;
  std::string captured;
  tolvex::SetDebugOutputCapture([&](const std::string& text) {
    // The failure is reported from the writer's thread, so the captured text needs a lock.
    std::lock_guard<std::mutex> lock(m);
    captured += text + "\n";
  });
  std::string missing = (dir_ / "no" / "such").string() + "/";
  EXPECT_EQ(InitializeLogging("Tolvex", "1.0", missing.c_str()), 1);
  // If each call waited the full 30 seconds for a writer, this loop would take more than eight
  // hours.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(LogMessage("dropped"), 1);
  EXPECT_EQ(ShutdownLogging(), 1);
  EXPECT_EQ(ShutdownLogging(), 1);
  // The capture refers to locals of this test and has to go before they do.
  tolvex::SetDebugOutputCapture(nullptr);
  EXPECT_NE(captured.find("cannot create log file " + missing + "Tolvex1.LOG"), std::string::npos) << captured;
  // The writer makes files but not the folders they belong in.
  EXPECT_FALSE(fs::exists(dir_ / "no"));

  // After a stop, lines are dropped too.
  InitializeLogging("Tolvex", "1.0", Folder().c_str());
  LogMessage("kept");
  ShutdownLogging();
  LogMessage("after the stop");
  // The failed start above used up number 1, so this run writes number 2.
  auto text = ReadFile(LogFile(2));
  EXPECT_NE(text.find("kept\r\n"), std::string::npos);
  EXPECT_EQ(text.find("after the stop"), std::string::npos);
}

TEST_F(LoggingTest, StartDeletesOnlyNumberedFilesOfThePrefix) {
  const std::vector<std::string> deleted = {"Tolvex1.LOG", "Tolvex2.LOG", "Tolvex77.LOG"};
  // Each name misses the pattern in some way: Tolvex.LOG has no digits, Tolvex3a.LOG has a letter
  // after them, Tolvex3.log has the wrong case and xTolvex5.LOG does not start with the prefix.
  const std::vector<std::string> kept = {"Tolvex_SEF_backup.LOG", "Tolvex_SEF1.LOG", "Tolvex.LOG",
                                         "TolvexA.LOG",           "Tolvex3a.LOG",    "Tolvex3.log",
                                         "Tolvex4.LOG.bak",       "Other1.LOG",      "xTolvex5.LOG"};
  for (const auto& n : deleted) WriteFile(dir_ / n, "old run");
  for (const auto& n : kept) WriteFile(dir_ / n, "not ours");
  fs::create_directories(dir_ / "Tolvex9.LOG");  // a folder is left alone

  InitializeLogging("Tolvex", "1.0", Folder().c_str());
  ShutdownLogging();

  for (const auto& n : kept) EXPECT_EQ(ReadFile(dir_ / n), "not ours") << n;
  EXPECT_TRUE(fs::is_directory(dir_ / "Tolvex9.LOG"));
  EXPECT_FALSE(fs::exists(dir_ / "Tolvex2.LOG"));
  EXPECT_FALSE(fs::exists(dir_ / "Tolvex77.LOG"));
  // Number 1 is the new log.
  EXPECT_EQ(ReadFile(LogFile(1)).substr(0, 24), "TOLVEX.DLL Execution Log");
}

TEST_F(LoggingTest, RestartContinuesNumberingAndDeletesTheFirstRun) {
  InitializeLogging("Tolvex", "1.0", Folder().c_str());
  LogMessage("run one");
  ShutdownLogging();
  ASSERT_NE(ReadFile(LogFile(1)).find("run one\r\n"), std::string::npos);

  InitializeLogging("Tolvex", "2.0", Folder().c_str());
  LogMessage("run two");
  // Starting again while running stops the running writer first: one writer.
  InitializeLogging("Tolvex", "3.0", Folder().c_str());
  // This start has deleted the second run's file, as the second start deleted the first's, so only
  // number 3 is left.
  LogMessage("run three");
  ShutdownLogging();

  EXPECT_FALSE(fs::exists(LogFile(1)));
  EXPECT_FALSE(fs::exists(LogFile(2)));
  auto lines = CrLfLines(ReadFile(LogFile(3)));
  // A restart is not a continuation: the header is the short one, though the numbering goes on.
  size_t h = ExpectHeader(lines, "3.0", "");
  ASSERT_EQ(lines.size(), h + 1);
  EXPECT_EQ(lines[h], "run three");
}

TEST_F(LoggingTest, EachRunsFirstFileHoldsAFullCount) {
  InitializeLogging("Tolvex", "1.0", Folder().c_str());
  for (int i = 0; i < 6000; ++i) LogMessage("first run");
  ShutdownLogging();
  InitializeLogging("Tolvex", "1.0", Folder().c_str());
  // If the count of the first run were carried over, 4001 of these lines would fill the file and
  // the rest would open a third.
  for (int i = 0; i < 6000; ++i) LogMessage("second run");
  ShutdownLogging();
  EXPECT_FALSE(fs::exists(LogFile(3)));
  auto lines = CrLfLines(ReadFile(LogFile(2)));
  size_t h = ExpectHeader(lines, "1.0", "");
  EXPECT_EQ(lines.size(), h + 6000);
}

TEST_F(LoggingTest, UnloadStopsAndJoinsARunningWriter) {
  // Taken with the library already loaded, so the difference below is the writer thread alone.
  size_t before = ThreadCount();
  InitializeLogging("Tolvex", "1.0", Folder().c_str());
  // InitializeLogging returns after the writer has opened its file, so the thread is sure to be
  // there.
  EXPECT_EQ(ThreadCount(), before + 1);
  for (int i = 0; i < 100; ++i) LogMessage(("line " + std::to_string(i)).c_str());
  // Unloading destroys the library's application object, whose log engine stops and joins the
  // writer.
  Unload();  // no ShutdownLogging
  const std::string path = std::string(TOLVEX_BIN_DIR) + "/Tolvex_Service.so";
  // With RTLD_NOLOAD, dlopen gives a handle only for a library that is already loaded; null shows
  // that the unload was real.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  EXPECT_EQ(ThreadCount(), before);
  auto lines = CrLfLines(ReadFile(LogFile(1)));
  // Four header lines and all 100 lines: what was handed over before the unload is still written.
  ASSERT_EQ(lines.size(), 4u + 100u);
  EXPECT_EQ(lines.back(), "line 99");
}

}  // namespace
}  // namespace service_test

namespace service_test {
namespace {

// Lines that no writer takes are counted; the count reaches the debug output
// in one line when the next writer starts and when the library unloads.
TEST_F(LoggingTest, DroppedLinesAreCountedInOneDebugLine) {
  std::mutex m;
  std::vector<std::string> captured;
  tolvex::SetDebugOutputCapture([&](const std::string& text) {
    std::lock_guard<std::mutex> lock(m);
    captured.push_back(text);
  });
  // Returns the messages about dropped lines and clears the whole capture, so each call sees just
  // what came since the last one.
  auto dropLines = [&] {
    std::lock_guard<std::mutex> lock(m);
    std::vector<std::string> found;
    for (const std::string& t : captured)
      if (t.find("dropped") != std::string::npos) found.push_back(t);
    captured.clear();
    return found;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LogMessage("never written"), 1);
  // The count is reported before the new writer starts, so it is already captured when this
  // returns.
  EXPECT_EQ(InitializeLogging("Tolvex", "1.0", Folder().c_str()), 1);
  EXPECT_EQ(dropLines(),
            (std::vector<std::string>{"Tolvex_Service: 3 log lines were dropped: no log writer took them"}));
  EXPECT_EQ(LogMessage("written"), 1);
  EXPECT_EQ(ShutdownLogging(), 1);
  EXPECT_TRUE(dropLines().empty());  // nothing was dropped while the writer ran
  EXPECT_EQ(LogMessage("after the stop"), 1);
  // No further start follows, so the last count comes from the log engine's destructor; with one
  // line the message uses the singular.
  Unload();
  EXPECT_EQ(dropLines(), (std::vector<std::string>{"Tolvex_Service: 1 log line was dropped: no log writer took it"}));
  tolvex::SetDebugOutputCapture(nullptr);
}

}  // namespace
}  // namespace service_test
