// The line reader: CR LF only ends a line, empty lines are skipped but
// counted, the last line needs no CR LF, percentages in steps, file errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Tolvex_SEF/shared/TextFile.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "Tolvex_SEF/tests/support/test_temp_files.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// (line, line number) pairs until the end.
std::vector<std::pair<std::string, int32_t>> ReadAll(const std::string& path, FakeHost* host = nullptr) {
  FakeHost own;
  CTextFile reader(host ? host : &own);
  std::vector<std::pair<std::string, int32_t>> lines;
  if (reader.OpenRead(path) < 0) return lines;
  std::string line = reader.ReadLine();
  for (int guard = 0; !reader.IsEOF() && guard < 1000000; ++guard) {
    lines.emplace_back(line, reader.GetLineCount());
    line = reader.ReadLine();
  }
  EXPECT_TRUE(reader.IsEOF());
  return lines;
}

using Lines = std::vector<std::pair<std::string, int32_t>>;

}  // namespace

TEST(SefTextFile, SplitsAtCrLfOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines want;
  };
  std::string b98(98, 'b');
  std::vector<Case> cases = {
      {"empty lines counted", "A\r\n\r\n\r\nB\r\n", {{"A", 1}, {"B", 4}}},
      {"no final CR LF", "A\r\nB", {{"A", 1}, {"B", 2}}},
      {"lone LF stays", std::string("A\nB\r\n"), {{"A\nB", 1}}},
      {"lone CR stays", std::string("A\rB\r\nC\r"), {{"A\rB", 1}, {"C\r", 2}}},
      {"only empty lines", "\r\n\r\n", {}},
      {"empty file", "", {}},
      // A block ends right after a line; the next holds an empty line and a
      // last line without CR LF.
      {"last line after a block edge", b98 + "\r\n" + "\r\nX", {{b98, 1}, {"X", 3}}},
      // CR LF split across two blocks.
      {"pair across blocks", std::string(99, 'c') + "\r\nD\r\n", {{std::string(99, 'c'), 1}, {"D", 2}}},
      {"NUL bytes kept", std::string("A\0B\r\nC\0\r\n", 9), {{std::string("A\0B", 3), 1}, {std::string("C\0", 2), 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(WriteTemp("lines.sef", c.bytes)), c.want) << c.name;
  }
}

TEST(SefTextFile, LongLinesComeBackWhole) {
  std::string line250(250, 'x'), line1m(1 << 20, 'y');
  EXPECT_EQ(ReadAll(WriteTemp("long.sef", line250 + "\r\nZ\r\n")), (Lines{{line250, 1}, {"Z", 2}}));
  // A megabyte without any CR LF: one line, read in linear time.
  EXPECT_EQ(ReadAll(WriteTemp("huge.sef", line1m)), (Lines{{line1m, 1}}));
}

TEST(SefTextFile, PercentagesInSteps) {
  // 1000 bytes: 100 lines of 8 characters and CR LF.
  std::string text;
  for (int i = 0; i < 100; ++i) text += "ABCDEFGH\r\n";
  std::string path = WriteTemp("percent.sef", text);
  FakeHost host;
  CTextFile reader(&host);
  reader.SetPercentStep(5);
  ASSERT_EQ(reader.OpenRead(path), 0);
  std::vector<int32_t> seen;
  while (!reader.IsEOF()) {
    reader.ReadLine();
    if (reader.PercentChanged()) seen.push_back(reader.GetPercent());
  }
  // Blocks of 100 bytes: 10 %, 20 % ... 100.
  std::vector<int32_t> want = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  EXPECT_EQ(seen, want);

  // 270 bytes: after the first block the position is at 37 %, which is 35
  // with step 5.
  std::string odd = "A\r\n" + std::string(265, 'r') + "\r\n";
  CTextFile r2(&host);
  r2.SetPercentStep(5);
  ASSERT_EQ(r2.OpenRead(WriteTemp("p37.sef", odd)), 0);
  std::vector<int32_t> seen2;
  while (!r2.IsEOF()) {
    r2.ReadLine();
    if (r2.PercentChanged()) seen2.push_back(r2.GetPercent());
  }
  ASSERT_FALSE(seen2.empty());
  EXPECT_EQ(seen2, (std::vector<int32_t>{35, 100}));
}

TEST(SefTextFile, OpenFailuresAreReportedWithTheFileName) {
  struct Case {
    std::string path;
    uint32_t number;
  };
  std::vector<Case> cases = {
      {JoinPath(TempFolder(), "no-such-file.sef"), 5003}, {TempFolder(), 5006},  // a folder
  };
  for (const Case& c : cases) {
    FakeHost host;
    CTextFile reader(&host);
    EXPECT_LT(reader.OpenRead(c.path), 0) << c.path;
    EXPECT_TRUE(reader.IsEOF());
    ASSERT_EQ(host.reports.size(), 1u) << c.path;
    EXPECT_EQ(host.reports[0].severity, 3);
    EXPECT_EQ(host.reports[0].number, c.number);
    EXPECT_EQ(host.reports[0].args, std::vector<std::string>{c.path});
  }
}

TEST(SefTextFile, AReadThatFailsEndsTheReading) {
  // Reading the start of our own address space fails with an I/O error.
  FakeHost host;
  CTextFile reader(&host);
  int32_t status = reader.OpenRead("/proc/self/mem");
  if (status >= 0) {
    for (int guard = 0; !reader.IsEOF() && guard < 1000; ++guard) reader.ReadLine();
  }
  EXPECT_TRUE(reader.IsEOF());
  EXPECT_LT(reader.GetStatus(), 0);
  EXPECT_EQ(host.CountReports(12204), 1);
}
