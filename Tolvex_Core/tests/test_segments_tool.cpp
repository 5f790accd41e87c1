// tolvex-segments as a user runs it: reports in words with their numbers,
// files that cannot be read, input that is no interchange, and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>
#include <string>

#include "testutil.h"

using namespace core_test;

namespace {

struct ToolRun {
  int status = -1;
  std::string out;  // stdout and stderr together
};

ToolRun RunTool(const std::string& path) {
  ToolRun r;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string command = std::string(TOLVEX_BIN_DIR) + "/tolvex-segments " + quoted + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(SegmentsTool, FilesThatAreNoInterchangeExitNonzero) {
  TestDir dir;
  std::mt19937 rng(7);
  std::string noise;
  for (int i = 0; i < 400; ++i) noise.push_back(static_cast<char>(rng()));
  fs::create_directories(dir.path() / "folder");
  struct Case {
    std::string path, says;
  } cases[] = {
      {dir.File("empty.x12", ""), "no segment could be read"},
      {dir.File("one.x12", "I"), "no segment could be read"},
      {dir.File("noise.bin", noise), "no interchange"},
      {dir.File("truncated.x12", "ISA*00*          *00*    "), "no segment could be read"},
      {dir.File("unh.edi", "UNH+1+ORDERS:D:96A:UN'BGM+220+1'UNT+3+1'"), "no ISA, UNA or UNB header found"},
      {(dir.path() / "folder").string(), "cannot read " + (dir.path() / "folder").string() + ": it is a folder"},
      {(dir.path() / "missing.x12").string(), "there is no such file"},
  };
  for (const auto& c : cases) {
    ToolRun r = RunTool(c.path);
    EXPECT_EQ(r.status, 1) << c.path << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.path << "\n" << r.out;
  }
}

TEST(SegmentsTool, ReportsCarrySeverityTextAndNumber) {
  TestDir dir;
  // Without the message library (a build without Tolvex_SEF) a report shows its number alone.
  const bool texts = fs::exists(std::string(TOLVEX_BIN_DIR) + "/TOLVEX_SEC.so");
  // Binary data not followed by the terminator: an error, and the read stops.
  ToolRun bin = RunTool(dir.File("bin.x12", Isa() + "GS*X~BIN*1*AB~"));
  EXPECT_EQ(bin.status, 1) << bin.out;
  EXPECT_NE(bin.out.find(texts ? "tolvex-segments: error: The segment terminator \"~\" was expected here and is "
                                 "missing. (B~) [12349]"
                               : "tolvex-segments: error: message 12349 (~) (B~) [12349]"),
            std::string::npos)
      << bin.out;
  EXPECT_EQ(bin.out.find("0x8000"), std::string::npos) << bin.out;

  // A missing final terminator is a warning: the listing is complete, exit 0.
  ToolRun warn = RunTool(Fixture("missing_final_terminator.x12"));
  EXPECT_EQ(warn.status, 0) << warn.out;
  EXPECT_NE(warn.out.find(texts ? "tolvex-segments: warning: The file ends without the segment terminator \"~\\n\" "
                                  "after: IEA*1*000000001 [12382]"
                                : "tolvex-segments: warning: message 12382 (~\\n) (IEA*1*000000001) [12382]"),
            std::string::npos)
      << warn.out;

  ToolRun good = RunTool(Fixture("sample_810.x12"));
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("21 segments\n"), std::string::npos) << good.out;
}

TEST(SegmentsTool, UnreadableFileIsNamedInWords) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TestDir dir;
  std::string path = dir.File("closed.x12", Isa() + "GS*X~");
  chmod(path.c_str(), 0);
  ToolRun r = RunTool(path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no permission to read it"), std::string::npos) << r.out;
  chmod(path.c_str(), 0600);
}

}  // namespace
