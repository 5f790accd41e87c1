// tolvex-check over the registered engine: the sample invoice against its
// EIDX guideline, damaged copies, and files it cannot read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kGuide = std::string(TOLVEX_CORPUS) + "/sef/eidx/ain4010x.sef";

struct Outcome {
  int status = -1;
  std::string out;
};

// Registers both servers (in this test's registry) and runs the check.
Outcome Check(const std::string& file, const std::string& guideline) {
  const std::string command = kBin + "/tolvex-regsvr " + kBin + "/Tolvex_SEF.so /s && " + kBin + "/tolvex-regsvr " +
                              kBin + "/Tolvex.so /s && " + kBin + "/tolvex-check '" + file + "' '" + guideline +
                              "' 2>&1";
  Outcome r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Sample() {
  std::ifstream in(std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Temp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Check, TheSampleInvoiceAgainstItsGuideline) {
  Outcome r = Check(std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", kGuide);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "    1 interchange header  ISA")) << r.out;
  EXPECT_TRUE(Has(r.out, "   19 set trailer         SE   -        SE*17*0001")) << r.out;
  // CAD06 (368, two characters) holds the carrier's name; REF01 "DP" and IT106 "UP" are not in the
  // EIDX invoice's code lists.
  EXPECT_TRUE(Has(r.out,
                  "warning 6020: The value of element 368 is too long: UPS Ground (length 10; Min = 2, "
                  "Max = 2). [ack 5]"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "warning 12466: The code DP of element 128")) << r.out;
  EXPECT_TRUE(Has(r.out, "21 segments, 1 transaction sets, 1 groups: 0 errors, 4 warnings")) << r.out;
}

TEST(Check, DamagedCopiesShowTheirFindings) {
  struct Case {
    const char* from;
    const char* to;
    const char* finding;
  };
  const Case cases[] = {
      {"REF*DP*042~", "REF*DP*042~ZZZ*1~", "warning 12496"},  // out of place
      {"BIG*20240115*INV-1001*20240105*PO-7788~", "", "warning 6011: The mandatory segment BIG is missing"},
      {"N1*RE*Tolvex Tools Inc*92*SUPP01~", "N1*RE*Tolvex Tools Inc*92~", "warning 12312"},  // P0304
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finding);
    std::string text = Sample();
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.from).size(), c.to);
    Outcome r = Check(Temp("damaged" + std::to_string(++n) + ".x12", text), kGuide);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, c.finding)) << r.out;
    EXPECT_TRUE(Has(r.out, "interchange trailer IEA")) << r.out;
  }
}

TEST(Check, AFileOrGuidelineItCannotReadEndsWithTwo) {
  EXPECT_EQ(Check("/nonexistent/file.x12", kGuide).status, 2);
  Outcome r = Check(std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", "/nonexistent/guide.sef");
  EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace
