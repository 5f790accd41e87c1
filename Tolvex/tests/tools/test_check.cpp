// tolvex-check over the registered engine: the sample invoice against its
// EIDX guideline, damaged copies, and files it cannot read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kGuide = std::string(TOLVEX_CORPUS) + "/sef/eidx/ain4010x.sef";

// The status stays -1 when registration or popen fails or the shell does not exit normally. The
// tests expect 0, 1 or 2, so such a run cannot pass a status check by chance.
struct Outcome {
  int status = -1;
  std::string out;
};

// The command line of a quoted argument list.
std::string Quoted(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    line += " '";
    // Inside single quotes the shell takes each character literally except the quote itself, so a
    // quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    // The blank before each argument lets the result follow a program name directly.
    for (char c : a) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'";
  }
  return line;
}

// Registers both servers (in this test's registry, once per process) and
// runs tolvex-check with args, its standard error after its output; env goes
// before it.
Outcome RunCheck(const std::vector<std::string>& args, const std::string& env = "") {
  // A static local is initialised on the first call alone, so later runs reuse the result, a
  // failure included. The && makes the second registration depend on the first, and system() gives
  // 0 only when both succeeded.
  static const bool registered =
      std::system((kBin + "/tolvex-regsvr " + kBin + "/Tolvex_SEF.so /s && " + kBin + "/tolvex-regsvr " + kBin +
                   "/Tolvex.so /s")
                      .c_str()) == 0;
  Outcome r;
  if (!registered) {
    r.out = "the servers could not be registered";
    return r;
  }
  const std::string command = env + " " + kBin + "/tolvex-check" + Quoted(args) + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  // Reads to the end of the output before pclose; closing the pipe earlier would lose text and
  // could end the program with SIGPIPE. Appending by count keeps zero bytes too.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Outcome Check(const std::string& file, const std::string& guideline) { return RunCheck({file, guideline}); }

// A file that cannot be opened yields an empty string, not an error; the ASSERT_NE in
// DamagedCopiesShowTheirFindings would then catch it.
std::string Sample() {
  std::ifstream in(std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Temp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before a program opens the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Check, TheSampleInvoiceAgainstItsGuideline) {
  // The header and trailer lines checked below need --all: they carry no finding, and the default
  // output leaves such segments out.
  Outcome r = RunCheck({"--all", std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", kGuide});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "    1 interchange header  ISA")) << r.out;
  // The two numbers agree: SE is segment 19 of the file, and SE01 counts 17 because ISA and GS
  // stand before the set.
  EXPECT_TRUE(Has(r.out, "   19 set trailer         SE   -        SE*17*0001")) << r.out;
  // CAD06 (368, two characters) holds the carrier's name; REF01 "DP" and IT106 "UP" are not in the
  // EIDX invoice's code lists.
  EXPECT_TRUE(Has(r.out,
                  "warning 6020: The value of element 368 is too long: UPS Ground (length 10; Min = 2, "
                  "Max = 2). [ack 5]"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "warning 12466: The code DP of element 128")) << r.out;
  // DP gives one warning, UP one in each of two IT1 segments, and the long CAD06 one. The 17
  // segments of the set and ISA, GS, GE and IEA make 21. Warnings alone are enough for status 1.
  EXPECT_TRUE(Has(r.out, "21 segments, 1 transaction sets, 1 groups: 0 errors, 4 warnings")) << r.out;
}

TEST(Check, DamagedCopiesShowTheirFindings) {
  struct Case {
    const char* from;
    const char* to;
    const char* finding;
  };
  // The third row drops N104 but keeps its qualifier 92 in N103, while P0304 wants both or
  // neither. SE01 stays 17 throughout, although the first row adds a segment and the second
  // removes one.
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
    Outcome r = RunCheck({"--all", Temp("damaged" + std::to_string(++n) + ".x12", text), kGuide});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, c.finding)) << r.out;
    // IEA is the last segment, so its line shows that the check went on past the damage to the end
    // of the interchange.
    EXPECT_TRUE(Has(r.out, "interchange trailer IEA")) << r.out;
  }
}

// A file cut off inside its set never passes as clean: each open unit is an
// error under the last segment read, with its acknowledgement code.
TEST(Check, ACutOffFileShowsEveryTrailerItMisses) {
  std::string text = Sample();
  // The first IT1 is segment 12, so 11 segments remain, with ISA, GS and ST still open: three
  // missing trailers, hence three errors below.
  text.resize(text.find("IT1*"));
  const Outcome r = RunCheck({Temp("cut_off.x12", text), kGuide});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "error 12803: The input ends inside transaction set 0001: its trailer is missing. [ack 2]"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "error 12804")) << r.out;
  EXPECT_TRUE(Has(r.out, "error 12805")) << r.out;
  EXPECT_TRUE(Has(r.out, "its trailer is missing. [ack 023]")) << r.out;
  // The leading colon and blank pin the whole number, so a count such as 13 would not match.
  EXPECT_TRUE(Has(r.out, ": 3 errors,")) << r.out;
}

// Status 2 stands for a check that could not be made, as against 1 for one that was made and had
// findings.
TEST(Check, AFileOrGuidelineItCannotReadEndsWithTwo) {
  EXPECT_EQ(Check("/nonexistent/file.x12", kGuide).status, 2);
  Outcome r = Check(std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", "/nonexistent/guide.sef");
  EXPECT_EQ(r.status, 2) << r.out;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

std::string Corpus(const std::string& path) { return std::string(TOLVEX_CORPUS) + "/" + path; }

// Every way a user meets the program: its options, files and guidelines it
// refuses, with their exit status and first line.
TEST(Check, AsAUserRunsIt) {
  const std::string sample = std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12";
  const std::string edifact = Corpus("edi/edifact/invoic_d97b.edi");
  const std::string folder = ::testing::TempDir() + "check_folder";
  std::system(("mkdir -p '" + folder + "'").c_str());
  std::string noise;
  // A fixed formula gives the same noise in every run. The remainder is 0 to 250 and 1 is added,
  // so no zero byte occurs: i = 0 gives 12, i = 1 gives 49, i = 7 gives 20.
  for (int i = 0; i < 300; ++i) noise += static_cast<char>((i * 37 + 11) % 251 + 1);
  const std::string random = Temp("check_random.x12", noise);
  const std::string empty = Temp("check_empty.x12", "");
  const std::string blank = Temp("check_blank.x12", " \r\n\t\r\n");
  // An ISA segment has a fixed length of 106 characters with its terminator, so 60 characters end
  // inside it.
  const std::string cut = Temp("check_cut.x12", Sample().substr(0, 60));
  const std::string cutUnb = Temp("check_cut.edi", "UNB+UNOA:3+SENDER:1+RECEIVER");
  const std::string notSef = Temp("check_not.sef", "ISA*00*\r\nthis is no guideline\r\n");
  const std::string unreadable = Temp("check_unreadable.x12", Sample());
  // The mode is taken away only after Temp has written the text. An ordinary user is then refused,
  // while root still reads the file and gets the sample's usual findings, so the row for this file
  // has two expectations.
  std::system(("chmod 000 '" + unreadable + "'").c_str());
  const bool root = geteuid() == 0;  // reads every file
  const std::string corpusEnv = "TOLVEX_CORPUS='" + std::string(TOLVEX_CORPUS) + "'";
  // Because first is compared as a prefix, a row may stop before text that can vary, such as the
  // rest of the version after "1.".
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first;  // the start of the first line
    std::string env = {};
  };
  // /dev/zero never ends, so its row passes only if the program decides from a limited part of the
  // input. The row with edifact alone names no guideline; with TOLVEX_CORPUS set, the program is
  // expected to take kGuide and then refuse the pair. The last rows place --all before the file
  // and between file and guideline.
  const Case cases[] = {
      {{"--help"}, 0, "usage: tolvex-check [--all] FILE [GUIDELINE.sef]"},
      {{"-h"}, 0, "usage: tolvex-check [--all] FILE [GUIDELINE.sef]"},
      {{"--version"}, 0, "tolvex-check, engine Tolvex.ediEngine 1."},
      {{}, 2, "usage: tolvex-check [--all] FILE [GUIDELINE.sef]"},
      {{"--bogus", sample}, 2, "tolvex-check: unknown option --bogus"},
      {{"/nonexistent/file.x12", kGuide}, 2, "tolvex-check: the file /nonexistent/file.x12 does not exist"},
      {{folder, kGuide}, 2, "tolvex-check: the file " + folder + " is a folder, not a file"},
      {{empty, kGuide}, 2, "tolvex-check: the file " + empty + " is empty"},
      {{blank, kGuide}, 2, "tolvex-check: the file " + blank + " is empty"},
      {{random, kGuide}, 2, "tolvex-check: " + random + " is not an X12 or EDIFACT interchange (no ISA, UNA or UNB"},
      {{"/dev/zero", kGuide}, 2, "tolvex-check: /dev/zero is not an X12 or EDIFACT interchange"},
      {{cut, kGuide}, 2, "tolvex-check: the interchange header ISA of " + cut + " is cut off (60 of 106 characters)"},
      {{cutUnb, kGuide}, 2, "tolvex-check: the interchange header UNB of " + cutUnb + " is cut off"},
      {{edifact},
       2,
       "tolvex-check: the guideline " + kGuide + " is for X12 004010, the interchange " + edifact +
           " is EDIFACT D97B (no guideline was named",
       corpusEnv},
      {{sample, "/nonexistent/guide.sef"}, 2, "tolvex-check: the guideline /nonexistent/guide.sef does not exist"},
      {{sample, folder}, 2, "tolvex-check: the guideline " + folder + " is a folder, not a file"},
      {{sample, empty}, 2, "tolvex-check: the guideline " + empty + " is empty"},
      {{sample, notSef}, 2, "tolvex-check: the guideline " + notSef + " is not a SEF file"},
      {{sample, sample}, 2, "tolvex-check: the guideline " + sample + " is not a SEF file"},
      {{Corpus("edi/x12/sample837-small.edi"), Corpus("sef/pyx12/837.4010.X098.A1.sef")},
       2,
       "tolvex-check: the guideline " + Corpus("sef/pyx12/837.4010.X098.A1.sef") +
           " is for X12 004010X098A1, the interchange " + Corpus("edi/x12/sample837-small.edi") + " is X12 005010X222"},
      {{edifact, Corpus("sef/pyx12/997.4010.sef")},
       2,
       "tolvex-check: the guideline " + Corpus("sef/pyx12/997.4010.sef") + " is for X12 004010"},
      {{unreadable, kGuide},
       root ? 1 : 2,
       root ? "    5 data" : "tolvex-check: the file " + unreadable + " cannot be read: permission denied"},
      {{sample, kGuide}, 1, "    5 data                REF  -        REF*DP*042"},
      {{"--all", sample, kGuide}, 1, "    1 interchange header  ISA"},
      {{sample, "--all", kGuide}, 1, "    1 interchange header  ISA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quoted(c.args));
    const Outcome r = RunCheck(c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(FirstLine(r.out).substr(0, c.first.size()), c.first) << r.out;
    // No wrapped engine text and no unfilled insert reaches the user.
    EXPECT_FALSE(Has(r.out, "[DESCRIPTION:")) << r.out;
    EXPECT_FALSE(Has(r.out, "[CODE:")) << r.out;
    EXPECT_FALSE(Has(r.out, "%s")) << r.out;
    // The size is tested before args[0] is touched, because the row without arguments has no first
    // element. Rows that start with an option are left out, and so is the one with edifact alone.
    if (c.status == 2 && c.args.size() > 1 && c.args[0][0] != '-') {
      EXPECT_EQ(Lines(r.out), 1) << r.out;  // the reason alone
    }
  }
}

// By default only the segments with findings are printed, each with its
// findings under it; --all prints every segment.
TEST(Check, BothOutputForms) {
  const std::string sample = std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12";
  const std::string summary = "21 segments, 1 transaction sets, 1 groups: 0 errors, 4 warnings\n";
  const Outcome findings = RunCheck({sample, kGuide});
  EXPECT_EQ(findings.status, 1);
  EXPECT_EQ(findings.out,
            "    5 data                REF  -        REF*DP*042\n"
            "    warning 12466: The code DP of element 128 is not one of the codes of its implementation. [ack 7]\n"
            "   12 data                IT1  IT1      IT1*1*24*EA*3.50**VP*HX-100*UP*012345678905\n"
            "    warning 12466: The code UP of element 235 is not one of the codes of its implementation. [ack 7]\n"
            "   14 data                IT1  IT1      IT1*2*6*EA*12.75**VP*TW-220*UP*012345678912\n"
            "    warning 12466: The code UP of element 235 is not one of the codes of its implementation. [ack 7]\n"
            "   17 data                CAD  -        CAD*M****UPSN*UPS Ground\n"
            "    warning 6020: The value of element 368 is too long: UPS Ground (length 10; Min = 2, Max = 2). "
            "[ack 5]\n"
            "\n" +
                summary);
  const Outcome all = RunCheck({"--all", sample, kGuide});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(Lines(all.out), 21 + 4 + 2) << all.out;  // segments, findings, blank line and summary
  EXPECT_TRUE(Has(all.out, "   21 interchange trailer IEA  -        IEA*1*000000101\n\n" + summary)) << all.out;
  // Many sets: the default output still holds only the findings.
  std::string text = Sample();
  // From ST up to GE is one whole set, SE included, so copies can be joined without touching the
  // envelopes.
  const size_t from = text.find("ST*810"), to = text.find("GE*");
  const std::string set = text.substr(from, to - from);
  std::string sets;
  for (int i = 1; i <= 50; ++i) {
    std::string numbered = set;
    const std::string number = (i < 10 ? "000" : "00") + std::to_string(i);
    // The first 0001 of the set is in ST and the last in SE. Both must change together, since a
    // trailer repeats the control number of its header.
    numbered.replace(numbered.find("0001"), 4, number);
    numbered.replace(numbered.rfind("0001"), 4, number);
    sets += numbered;
  }
  text.replace(from, to - from, sets);
  // GE01 counts the sets of the group, so it has to follow the 50 copies.
  text.replace(text.find("GE*1*"), 5, "GE*50*");
  const Outcome many = RunCheck({Temp("check_many.x12", text), kGuide});
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(Lines(many.out), 50 * 8 + 2) << many.out;  // 50 x 4 segments with a finding, blank line, summary
  EXPECT_TRUE(Has(many.out, "    warning 6020")) << many.out;
}

// A guideline with a count too large for a count is read, and says so.
TEST(Check, AGuidelineWithACountTooLarge) {
  std::ifstream in(kGuide, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string guide = s.str();
  const size_t at = guide.find("{:200+10[N1*1]");
  ASSERT_NE(at, std::string::npos);
  // Replaces the five characters {:200 and leaves +10[N1*1] as it was. Twenty nines exceed even an
  // unsigned 64-bit integer, which ends near 1.8 times 10 to the 19th.
  guide.replace(at, 5, "{:99999999999999999999");
  const Outcome r = RunCheck({std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", Temp("check_large.sef", guide)});
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string first = "    warning 12218: Line 10: the count 99999999999999999999 is larger than 2147483647";
  // The finding concerns the guideline and not a segment, so it stands above the first segment
  // line. It is also the fifth warning, next to the sample's four.
  EXPECT_EQ(FirstLine(r.out).substr(0, first.size()), first);
  // The line is long: its text is cut, its inserts filled.
  EXPECT_FALSE(Has(r.out, "%s")) << r.out;
  EXPECT_FALSE(Has(r.out, "(Error message too long)")) << r.out;
  EXPECT_TRUE(Has(r.out, "21 segments, 1 transaction sets, 1 groups: 0 errors, 5 warnings")) << r.out;
}

// The findings of a run as "segment-number tag: finding" lines, each under
// the segment line before it ("0 -" before the first), then "exit N".
std::vector<std::string> Findings(const std::string& name, const Outcome& r) {
  std::vector<std::string> lines;
  std::string segment = "0 -";
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // Segment numbers are right-aligned in the first five columns, so the first non-blank of a
    // segment line is a digit there. A finding also starts in column 4, counted from 0, but with a
    // letter. The summary passes this test too, yet it follows the findings and so changes
    // nothing.
    const size_t digits = line.find_first_not_of(' ');
    if (digits != std::string::npos && digits < 5 && std::isdigit(static_cast<unsigned char>(line[digits]))) {
      const size_t end = line.find(' ', digits);
      // The tag sits in columns 26 to 29, counted from 0, padded with blanks: "REF " is trimmed to
      // "REF". For blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole tag
      // is erased.
      std::string tag = line.size() > 26 ? line.substr(26, 4) : std::string();
      tag.erase(tag.find_last_not_of(' ') + 1);
      if (end != std::string::npos && end < line.size() - 1 && std::islower(static_cast<unsigned char>(line[end + 1])))
        segment = line.substr(digits, end - digits) + " " + tag;
    } else {
      for (const char* severity : {"    error ", "    warning ", "    notice "})
        if (line.rfind(severity, 0) == 0) lines.push_back(name + " " + segment + ": " + line.substr(4));
    }
  }
  // Added to each result, so a run without findings still leaves one line to compare.
  lines.push_back(name + " exit " + std::to_string(r.status));
  return lines;
}

// The findings on corpus interchanges (codes, texts, segment numbers and
// tags, exit status) are those tolvex-check gave when it printed every
// segment.
TEST(Check, CorpusFindingsStayTheSame) {
  struct Case {
    const char* file;
    const char* guideline;
  };
  const Case cases[] = {
      {"edi/x12/837-header-ref-only.edi", "sef/pyx12/837.5010.X222.A1.sef"},
      {"edi/x12/sample837-HL-nested.edi", "sef/pyx12/837.5010.X222.A1.sef"},
      {"edi/x12/sample837-original.edi", "sef/pyx12/837.5010.X222.A1.sef"},
      {"edi/x12/sample837-small.edi", "sef/pyx12/837.5010.X222.A1.sef"},
      {"edi/x12/invalid999.edi", "sef/pyx12/999.5010X231.A1.sef"},
      {"edi/x12/simple999.edi", "sef/pyx12/999.5010X231.A1.sef"},
      {"edi/x12/pyx12_834_ls_le_ls_5010.999.txt", "sef/pyx12/999.5010X231.A1.sef"},
      {"edi/x12/pyx12_834_lui_id_5010.999.txt", "sef/pyx12/999.5010X231.A1.sef"},
      {"edi/x12/pyx12_834_deident_family.txt", "sef/pyx12/834.5010.X220.A1.sef"},
      {"edi/x12/pyx12_834_deident_new_enroll.txt", "sef/pyx12/834.5010.X220.A1.sef"},
      {"edi/x12/pyx12_834_deident_term.txt", "sef/pyx12/834.5010.X220.A1.sef"},
      {"edi/x12/pyx12_834_ls_le_ls.txt", "sef/pyx12/834.5010.X220.A1.sef"},
      {"edi/x12/pyx12_example834_5010.txt", "sef/pyx12/834.5010.X220.A1.sef"},
      {"edi/x12/pyx12_multiple_st_loops.txt", "sef/pyx12/834.5010.X220.A1.sef"},
      {"edi/x12/pyx12_835_mult_loops.txt", "sef/pyx12/835.5010.X221.A1.sef"},
      {"edi/x12/simple810.edi", "sef/eidx/ain4010x.sef"},
      {"edi/x12/invoice810_po850_dual.edi", "sef/eidx/ain4010x.sef"},
  };
  // Keyed by the first word of each golden line, the file path, which Findings also puts in front.
  // Lines keep their order within a file, and that order is compared.
  std::map<std::string, std::vector<std::string>> expected;
  std::ifstream golden(std::string(TOLVEX_TESTDATA) + "/check/corpus_findings.txt");
  for (std::string line; std::getline(golden, line);)
    if (!line.empty() && line[0] != '#') expected[line.substr(0, line.find(' '))].push_back(line);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome r = RunCheck({Corpus(c.file), Corpus(c.guideline)});
    // A path without golden lines, or a golden file that could not be opened, gives an empty
    // vector here. It never equals the result of Findings, which has at least its exit line.
    EXPECT_EQ(Findings(c.file, r), expected[c.file]) << r.out;
  }
}

}  // namespace
