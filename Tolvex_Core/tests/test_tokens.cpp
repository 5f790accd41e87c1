// Agency and delimiter detection, segment splitting, security and binary
// segments, and bad input, read through the exports in the engine's order.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core_env.h"
#include "testutil.h"

using namespace core_test;

namespace {

using V = std::vector<std::string>;

// Its separators are those Isa() uses by default, "*" and "~", and it holds eight elements. Tests
// that give the header another element separator write their own GS.
const std::string kGs = "GS*IN*S*R*20240101*1200*1*X*004010~";

// Takes the path out of a marker such as "{EXPORTED:/tmp/x}". The lead-in is 10 characters and the
// closing brace one, so the path starts at 10 and is 11 shorter than the marker. A marker with
// nothing between them gives "". The checks are EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::string MarkerFile(const std::string& marker) {
  EXPECT_EQ(marker.rfind("{EXPORTED:", 0), 0u) << marker;
  EXPECT_EQ(marker.back(), '}');
  return marker.size() > 11 ? marker.substr(10, marker.size() - 11) : std::string();
}

// ---- agency and delimiters ----

using Detection = CoreTest;

TEST_F(Detection, LeadingBlanksBeforeIsaAreDroppedAndTheFileIsX12) {
  TestDir dir;
  ReadResult r = Read(dir.File("a.x12", "   " + Isa() + kGs + "IEA*1*1~"));
  EXPECT_EQ(r.agency, "X");
  EXPECT_EQ(Tags(r), (V{"ISA", "GS", "IEA"}));
  // values leaves out the tag: index 0 is the first element after "ISA".
  EXPECT_EQ(r.segments[0].values[0], "00");
}

// The two cases end differently. A file of blanks already fails in Open, while a file of no bytes
// opens with 0, counts as EDIFACT and then gives no segments and no error.
TEST_F(Detection, BlanksOnlyAndEmptyFiles) {
  TestDir dir;
  void* h = Translator();
  EXPECT_EQ(api().Open(h, dir.File("blank.edi", "      ").c_str()), TOLVEX_CORE_END_OF_FILE);
  void* e = Translator();
  ASSERT_EQ(api().Open(e, dir.File("empty.edi", "").c_str()), 0);
  EXPECT_EQ(api().Text(api().GetAgencyCode, e), "UN");
  EXPECT_TRUE(HasLine("File empty.  Assuming EDIFACT."));
  ReadResult r = Read(dir / "empty.edi");
  EXPECT_TRUE(r.segments.empty());
  EXPECT_EQ(r.last, 0);
}

// Without UNA nothing in the file names the delimiters, so splitting rests on those assigned
// before the first segment is read. The second read leaves them out to show that dependence.
TEST_F(Detection, EdifactWithoutServiceStringAdviceKeepsTheAssignedDelimiters) {
  TestDir dir;
  std::string path = dir.File("a.edi", "UNB+UNOA:3+S+R+240101:1200+1'\nUNH+1+ORDERS:D:96A:UN'\nUNZ+1+1'\n");
  ReadResult r = Read(path);
  EXPECT_EQ(r.agency, "UN");
  EXPECT_TRUE(HasLine("Non-X12 standard detected.  Assuming EDIFACT.  String Detected: UNB"));
  EXPECT_EQ(Tags(r), (V{"UNB", "UNH", "UNZ"}));  // the line breaks never lead a tag
  // values and components share their index: entry 1 is the second element after the tag, here
  // "ORDERS:D:96A:UN" split at the colons.
  EXPECT_EQ(r.segments[1].components[1], (V{"ORDERS", "D", "96A", "UN"}));
  // With nothing assigned there is no terminator: the read ends at once.
  ReadOptions bare;
  bare.edifactDefaults = false;
  ReadResult n = Read(path, bare);
  EXPECT_TRUE(n.segments.empty());
  EXPECT_EQ(n.last, TOLVEX_CORE_EMPTY_SEGMENT_TERMINATOR);
}

TEST_F(Detection, ServiceStringAdviceWithCrLfTerminatorAndEveryDelimiterReleased) {
  ReadResult r = Read(Fixture("release_crlf.edi"));
  ASSERT_EQ(r.last, 0);
  EXPECT_EQ(Tags(r), (V{"UNB", "UNH", "FTX", "NAD", "UNT", "UNZ"}));
  const Seg& ftx = r.segments[2];
  EXPECT_EQ(ftx.terminator, "'\r\n");
  // raw stops before the terminator and still holds the release characters. They are resolved in
  // the components below, not here.
  EXPECT_EQ(ftx.raw, "FTX+AAI+++It?'s a test?: 50?+ items, 100?? sure");
  ASSERT_EQ(ftx.values.size(), 4u);
  EXPECT_EQ(ftx.values[1], "");
  // The released composite separator makes a composite of one component.
  EXPECT_EQ(ftx.components[3], (V{"It's a test: 50+ items, 100? sure"}));
  const Seg& nad = r.segments[3];
  // A composite's value stays unresolved: "A?:B" keeps its "?" so that the released colon can be
  // told from a separating one. Its component is the plain "A:B". In "C::D" both colons separate,
  // which gives an empty middle component.
  EXPECT_EQ(nad.values, (V{"BY", "", "", "A?:B", "C::D"}));
  EXPECT_EQ(nad.components[3], (V{"A:B"}));
  EXPECT_EQ(nad.components[4], (V{"C", "", "D"}));

  TestDir dir;
  void* h = Opened(Fixture("release_crlf.edi"));
  std::string version;
  // The delimiters are asked for after the first segment, once the header has been read. Before
  // that the getters could not show what the service string advice sets.
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Text(api().GetComposite, h), ":");
  EXPECT_EQ(api().Text(api().GetElement, h), "+");
  EXPECT_EQ(api().Text(api().GetDecimal, h), ".");
  EXPECT_EQ(api().Text(api().GetRelease, h), "?");
  EXPECT_EQ(api().Text(api().GetSegment, h), "'\r\n");
  // With CR LF stripped before the header is read, the terminator is the apostrophe.
  void* s = Opened(Fixture("release_crlf.edi"), 1);
  ASSERT_EQ(Next(s, version), 0);
  EXPECT_EQ(api().Text(api().GetSegment, s), "'");
  ReadOptions strip;
  strip.stripCRLF = 1;
  EXPECT_EQ(Tags(Read(Fixture("release_crlf.edi"), strip)), Tags(r));
}

// An unusable advice must end the read with a nonzero result and no segments, also when the host
// answers a report with zero. Otherwise a caller would take the file for an empty interchange.
TEST_F(Detection, ServiceStringAdviceProblems) {
  TestDir dir;
  // Five characters between UNA and UNB leave no terminator.
  ReadResult five = Read(dir.File("five.edi", "UNA:+.? UNB+UNOA:3+S+R+1+1'UNZ+0+1'"));
  EXPECT_TRUE(five.segments.empty());
  EXPECT_EQ(five.last, TOLVEX_CORE_EMPTY_SEGMENT_TERMINATOR);
  // No UNB after the advice.
  ReadResult none = Read(dir.File("none.edi", "UNA:+.? 'UNH+1+X'UNT+1+1'"));
  EXPECT_TRUE(none.segments.empty());
  EXPECT_EQ(none.last, TOLVEX_CORE_NO_SEGMENT_TERMINATOR);
  EXPECT_TRUE(FindReport(12089));
  // An engine that lets it pass still ends the read.
  AnswerZero();
  EXPECT_EQ(Read(dir / "none.edi").last, TOLVEX_CORE_NO_SEGMENT_TERMINATOR);
  // Fewer than five characters.
  EXPECT_NE(Read(dir.File("four.edi", "UNA:+.UNB+UNOA:3+S+R+1+1'")).last, 0);
}

// The terminator is whatever stands between ISA16 and the next tag, here CR LF and two blanks. The
// GS line ends in CR LF without the blanks and must still be recognised, so later segments need
// not repeat the header's trailing blanks.
TEST_F(Detection, IsaSetsTheDelimitersAndMeasuresTheHeader) {
  TestDir dir;
  std::string path = dir.File("a.x12", Isa("00401", '|', '^', "\r\n  ") + "GS|IN|S|R|1|1|1|X|1\r\nIEA|1|1\r\n");
  ReadResult r = Read(path);
  ASSERT_EQ(Tags(r), (V{"ISA", "GS", "IEA"}));
  EXPECT_EQ(r.segments[0].separator, "|");
  EXPECT_EQ(r.segments[0].terminator, "\r\n  ");
  EXPECT_EQ(r.segments[0].values.size(), 16u);
  EXPECT_EQ(r.segments[0].values[15], "^");
  EXPECT_EQ(r.segments[1].values, (V{"IN", "S", "R", "1", "1", "1", "X", "1"}));
  EXPECT_TRUE(Reports().empty());
  // A header longer than the guideline says is a warning, and reading goes on.
  ReadOptions shorter;
  // Isa() puts 102 characters between "ISA" and the terminator. A guideline length of 100
  // therefore reports t1 "100" as the expected and t2 "102" as the measured length.
  shorter.headerLength = 100;
  EXPECT_EQ(Read(path, shorter).segments.size(), 3u);
  HostReport rep;
  ASSERT_TRUE(FindReport(TOLVEX_CORE_HEADER_LENGTH_DIFFERS, &rep));
  EXPECT_EQ(rep.severity, 2);
  EXPECT_EQ(rep.t1, "100");
  EXPECT_EQ(rep.t2, "102");
}

// The window is 10,001 bytes. With 9,990 blanks in front, the 105 header characters and "~\n"
// reach up to offset 10,097, where GS starts. The terminator can be told only by what follows it,
// so more input has to be fetched while the header is still being measured.
TEST_F(Detection, HeaderWhoseNextSegmentLiesBeyondTheWindow) {
  TestDir dir;
  std::string body;
  for (int i = 0; i < 400; ++i) body += "N1*ST*PARTY" + std::to_string(i) + "~\n";
  std::string path =
      dir.File("a.x12", std::string(9990, ' ') + Isa("00401", '*', '>', "~\n") + kGs + body + "IEA*1*1~\n");
  ReadResult r = Read(path);
  // ISA, GS, 400 N1 segments and IEA make 403.
  ASSERT_EQ(r.segments.size(), 403u);
  EXPECT_EQ(r.segments[0].terminator, "~\n");
  EXPECT_EQ(r.segments[402].tag, "IEA");
}

// The delimiters belong to the interchange, not to the file, and must be taken anew from the
// second ISA. The ordinal does not restart there: the last of 14 segments has number 14.
TEST_F(Detection, SecondInterchangeWithOtherVersionAndDelimiters) {
  ReadResult r = Read(Fixture("two_interchanges.x12"));
  ASSERT_EQ(r.last, 0);
  EXPECT_EQ(Tags(r), (V{"ISA", "GS", "ST", "AK1", "SE", "GE", "IEA", "ISA", "GS", "ST", "AK1", "SE", "GE", "IEA"}));
  EXPECT_EQ(r.segments[7].values[11], "00501");
  EXPECT_EQ(r.segments[7].separator, "|");
  EXPECT_EQ(r.segments[7].terminator, "!\r\n");
  EXPECT_EQ(r.segments[10].values, (V{"IN", "2^3"}));
  EXPECT_EQ(r.segments[10].components[1], (V{"2", "3"}));
  EXPECT_EQ(r.segments[13].ordinal, 14);
}

TEST_F(Detection, VersionThatIsNoPlainTextStillReadsAfterOneRetry) {
  TestDir dir;
  std::string isa = Isa();
  // The version starts at offset 84 of the header and is five characters long, so the replacement
  // must be too. The explicit length keeps the zero bytes, and the literal is split because "\01"
  // would be read as one octal escape.
  isa.replace(84, 5,
              std::string("00\0\0"
                          "1",
                          5));  // zero bytes in the interchange version
  ReadResult r = Read(dir.File("z.x12", isa + kGs + "IEA*1*1~"));
  EXPECT_EQ(Tags(r), (V{"ISA", "GS", "IEA"}));
  // Three segments, one retry for the changed version and a closing call make five. A version that
  // never compared equal to itself would go on asking for retries and break this bound.
  EXPECT_LT(r.calls, 6);
}

// GS is still split with the "|" of the ISA header, but from IT onwards "*" and "~" apply. The
// change must take effect before IT itself is split, or its elements would stay in one piece.
TEST_F(Detection, ItHeaderSwitchesToFixedDelimiters) {
  ReadResult r = Read(Fixture("it_header.x12"));
  ASSERT_EQ(Tags(r), (V{"ISA", "GS", "IT", "N1", "IEA"}));
  EXPECT_EQ(r.segments[1].separator, "|");
  EXPECT_EQ(r.segments[2].separator, "*");
  EXPECT_EQ(r.segments[2].terminator, "~");
  EXPECT_EQ(r.segments[2].values, (V{"1", "24", "EA"}));
  EXPECT_EQ(r.segments[3].components[1], (V{"A", "B"}));
}

// ---- splitting ----

using Splitting = CoreTest;

TEST_F(Splitting, EmptyAndTrailingElementsAndBareSegments) {
  TestDir dir;
  // Two elements after "A" are empty, one between the plus signs and one before the terminator,
  // and both count. The text with no separator and the one with no tag are handed over with a
  // status instead of being dropped.
  ReadResult r = Read(dir.File("a.edi", "UNB+UNOA:3+S+R+1+1'NAD+A++'NAD+A+B'''NOSEPARATOR'+X+Y'UNZ+0+1'"));
  ASSERT_EQ(r.segments.size(), 6u);
  EXPECT_EQ(r.segments[1].values, (V{"A", "", ""}));
  EXPECT_EQ(r.segments[2].values, (V{"A", "B"}));  // the empty segments between '' are skipped
  EXPECT_EQ(r.segments[3].status, TOLVEX_CORE_STATUS_NO_ELEMENT_SEPARATOR);
  EXPECT_EQ(r.segments[3].tag, "");
  EXPECT_EQ(r.segments[3].raw, "NOSEPARATOR");
  EXPECT_EQ(r.segments[3].ordinal, 0);
  EXPECT_TRUE(r.segments[3].values.empty());
  EXPECT_EQ(r.segments[4].status, TOLVEX_CORE_STATUS_EMPTY_TAG);
  EXPECT_EQ(r.segments[4].raw, "+X+Y");
  // The two faulty segments take no number: UNB is 1, the NADs are 2 and 3, and UNZ is 4 although
  // it is the sixth entry.
  EXPECT_EQ(r.segments[5].ordinal, 4);
}

TEST_F(Splitting, TerminatorsWithLineBreaksAndIndentedLines) {
  TestDir dir;
  // "~" plus CR LF after the header, "~" alone or with blanks and LF later on.
  std::string path = dir.File(
      "a.x12", Isa("00401", '*', '>', "~\r\n") + kGs + "\r\n  ST*810*1~ \n\tN1*ST*A~N3*B~\n\n" + "SE*3*1~\r\nIEA*1*1~");
  ReadResult r = Read(path);
  ASSERT_EQ(r.last, 0);
  // Blanks, CR and LF in front of a tag are skipped, but a tab is not and becomes part of the tag.
  EXPECT_EQ(Tags(r), (V{"ISA", "GS", "ST", "\tN1", "N3", "SE", "IEA"}));
  EXPECT_EQ(r.segments[0].terminator, "~\r\n");
  EXPECT_EQ(r.segments[2].values, (V{"810", "1"}));
  // A line feed as the terminator.
  ReadResult lf = Read(dir.File("b.x12", Isa("00401", '*', '>', "\n") + "GS*A*B\n  ST*1\n\nIEA*1*1\n"));
  EXPECT_EQ(Tags(lf), (V{"ISA", "GS", "ST", "IEA"}));
  EXPECT_EQ(lf.segments[3].values, (V{"1", "1"}));
}

// A line break inside a segment is removed from tags and elements, wherever it falls: "BG\nM" is
// read as BGM and "00\n1" as "001".
TEST_F(Splitting, WrappedLinesAreJoinedInsideSegments) {
  TestDir dir;
  ReadResult r = Read(dir.File("w.edi", "UNB+UNOA:3+S+R+1+00\n1'UNH+1+INV\nOIC:D:97B:UN'BG\nM+380'UNZ+1+1'"));
  EXPECT_EQ(Tags(r), (V{"UNB", "UNH", "BGM", "UNZ"}));
  EXPECT_EQ(r.segments[0].values[4], "001");
  EXPECT_EQ(r.segments[1].components[1], (V{"INVOIC", "D", "97B", "UN"}));
  EXPECT_EQ(r.segments[2].raw, "BG\nM+380");  // the raw text stays as it was read
}

TEST_F(Splitting, LongerDelimitersUseTheGeneralSplitter) {
  TestDir dir;
  void* h = Translator();
  ASSERT_EQ(api().Open(h, dir.File("m.edi", "UNB<>A::B<>C\n<>D||UNH<>1||").c_str()), 0);
  // Delimiters are assigned after Open and before Reset and the first segment, as the engine does.
  // The line feed before "<>D" also shows that this splitter joins wrapped lines, since "C" comes
  // out without it.
  api().AssignElement(h, "<>");
  api().AssignSegment(h, "||");
  api().AssignComposite(h, "::");
  api().Reset(h);
  std::string version;
  ASSERT_EQ(Next(h, version), 0);
  Seg s = ReadSegment(api(), h);
  EXPECT_EQ(s.tag, "UNB");
  EXPECT_EQ(s.values, (V{"A::B", "C", "D"}));
  EXPECT_EQ(s.components[0], (V{"A", "B"}));
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "UNH");
}

// IEA has no terminator, so it is not handed over as a segment. Its text survives in the report as
// t2, next to the terminator that was looked for, and the read still ends with 0.
TEST_F(Splitting, MissingFinalTerminatorIsAWarningWithTheSegmentText) {
  ReadResult r = Read(Fixture("missing_final_terminator.x12"));
  EXPECT_EQ(Tags(r), (V{"ISA", "GS", "ST", "SE", "GE"}));
  EXPECT_EQ(r.last, 0);
  HostReport rep;
  ASSERT_TRUE(FindReport(TOLVEX_CORE_TRUNCATED_SEGMENT, &rep));
  EXPECT_EQ(rep.severity, 2);
  EXPECT_EQ(rep.t1, "~\n");
  EXPECT_EQ(rep.t2, "IEA*1*000000001");
}

TEST_F(Splitting, SegmentsAcrossWindowEdges) {
  TestDir dir;
  // Pad so that a segment, a multi-character terminator and a CR LF pair each
  // straddle the first window (10,001 bytes) in one of the variants.
  for (size_t pad = 0; pad < 26; ++pad) {
    std::string head = Isa("00401", '*', '>', "~\r\n") + kGs + "\r\n";
    // The fixed 12 and the 7 bytes around the filler make N1 start at offset 9,996 - pad. With pad
    // 0 the window ends after five bytes of N1, with 15 between "~" and CR, with 16 between CR and
    // LF, and with 25 just after the "~" of N3.
    std::string filler = "NTE*" + std::string(10001 - head.size() - 12 - pad, 'F') + "~\r\n";
    std::string body = "N1*ST*EDGE*92*12345~\r\nN3*ROAD~\r\n";
    std::string path = dir.File("e.x12", head + filler + body + "IEA*1*1~\r\n");
    for (int strip : {0, 1}) {
      ReadOptions o;
      o.stripCRLF = strip;
      ReadResult r = Read(path, o);
      ASSERT_EQ(Tags(r), (V{"ISA", "GS", "NTE", "N1", "N3", "IEA"})) << pad << " " << strip;
      EXPECT_EQ(r.segments[3].values, (V{"ST", "EDGE", "92", "12345"}));
      // The 7 are "NTE*" and "~\r\n"; what remains is the filler alone, so no byte was lost or
      // doubled at the edge.
      EXPECT_EQ(r.segments[2].values[0].size(), filler.size() - 7);
    }
  }
}

// The 12,000 characters exceed what a segment may hold. Neither NTE nor the IEA behind it is read,
// and the report carries just 200 characters of the text.
TEST_F(Splitting, SegmentLongerThanTheLimitEndsTheRead) {
  TestDir dir;
  std::string path = dir.File("long.x12", Isa() + kGs + "NTE*" + std::string(12000, 'L') + "~IEA*1*1~");
  ReadResult r = Read(path);
  EXPECT_EQ(Tags(r), (V{"ISA", "GS"}));
  EXPECT_EQ(static_cast<uint32_t>(r.last), TOLVEX_CORE_SEGMENT_TOO_LONG);
  HostReport rep;
  ASSERT_TRUE(FindReport(TOLVEX_CORE_SEGMENT_TOO_LONG, &rep));
  EXPECT_EQ(rep.t1.size(), 200u);
  AnswerZero();  // even when the engine lets it pass
  EXPECT_EQ(static_cast<uint32_t>(Read(path).last), TOLVEX_CORE_SEGMENT_TOO_LONG);
}

TEST_F(Splitting, EmptyElementSeparatorEndsTheRead) {
  TestDir dir;
  std::string path = dir.File("a.edi", "UNB+UNOA:3+S+R+1+1'UNZ+0+1'");
  void* h = Translator();
  ASSERT_EQ(api().Open(h, path.c_str()), 0);
  api().AssignSegment(h, "'");
  api().Reset(h);
  AnswerZero();
  EXPECT_EQ(api().GetNextSegment(h, ""), TOLVEX_CORE_EMPTY_ELEMENT_SEPARATOR);
  // The translator must also say that it has finished, because a caller's loop asks this before it
  // requests another segment.
  EXPECT_EQ(api().Flag(api().NoMoreSegments, h), 1);
}

// ---- binary segments ----

using Binary = CoreTest;

// The length element alone decides where the data ends. The five bytes "a*~b~" hold both
// delimiters and would otherwise be cut into elements and segments. A length of 0 still makes a
// file, an empty one, which has to be removed like the other.
TEST_F(Binary, DataWithDelimitersIsCapturedIntoAFile) {
  ReadResult r = Read(Fixture("bin_delimiters.x12"));
  ASSERT_EQ(r.last, 0);
  ASSERT_EQ(Tags(r), (V{"ISA", "GS", "ST", "BIN", "BDS", "SE", "GE", "IEA"}));
  const Seg& bin = r.segments[3];
  ASSERT_EQ(bin.values.size(), 2u);
  EXPECT_EQ(bin.values[0], "5");
  EXPECT_TRUE(bin.components[1].empty());  // the marker is never split, though it holds ':'
  std::string file = MarkerFile(bin.values[1]);
  EXPECT_EQ(ReadFile(file), "a*~b~");
  EXPECT_TRUE(HasLine("Binary segment detected: BIN"));
  const Seg& bds = r.segments[4];
  ASSERT_EQ(bds.values.size(), 3u);
  EXPECT_EQ(bds.values[0], "ASC");
  EXPECT_EQ(bds.values[1], "0");
  std::string empty = MarkerFile(bds.values[2]);
  EXPECT_TRUE(std::filesystem::exists(empty));
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  std::filesystem::remove(file);
  std::filesystem::remove(empty);
}

TEST_F(Binary, DataLargerThanTheWindow) {
  TestDir dir;
  std::string data;
  // The fixed seed repeats the same bytes in every run. They take any value, zero bytes and
  // delimiters among them, and fill about five windows, so the capture must go on across refills.
  std::mt19937 rng(7);
  for (int i = 0; i < 50000; ++i) data.push_back(static_cast<char>(rng()));
  std::string path = dir.File("big.x12", Isa() + kGs + "BIN*50000*" + data + "~N1*AFTER*DATA~IEA*1*1~");
  ReadResult r = Read(path);
  ASSERT_EQ(Tags(r), (V{"ISA", "GS", "BIN", "N1", "IEA"}));
  std::string file = MarkerFile(r.segments[2].values[1]);
  EXPECT_EQ(ReadFile(file), data);
  EXPECT_EQ(r.segments[3].values, (V{"AFTER", "DATA"}));
  std::filesystem::remove(file);
}

TEST_F(Binary, BadLengthsAreReportedAndNothingIsCaptured) {
  TestDir dir;
  // The cases are a length that is no number, one too large for 64 bits, one beyond 32 bits, a
  // negative one, a missing data element, an empty length and a missing length. 4294967297 is 2^32
  // + 1: cut to 32 bits it would be 1, which fits the single byte "X" and would pass unnoticed.
  struct Case {
    std::string bin;
    V values;  // how the segment splits when the engine lets the problem pass
  } cases[] = {
      {"BIN*11a*BINARY DATA~", {"11a", "BINARY DATA"}},
      {"BIN*99999999999999999999*X~", {"99999999999999999999", "X"}},
      {"BIN*4294967297*X~", {"4294967297", "X"}},  // past the end of the input
      {"BIN*-5*X~", {"-5", "X"}},
      {"BIN*25~", {"25"}},
      {"BIN**X~", {"", "X"}},
      {"BDS*ASC~", {"ASC"}},
  };
  for (const auto& c : cases) {
    std::string path = dir.File("bad.x12", Isa() + kGs + c.bin + "IEA*1*1~");
    // The round before left the host answering zero, so the default answer and an empty record are
    // restored first.
    AnswerDefault();
    ClearHost();
    ReadResult stop = Read(path);
    EXPECT_EQ(Tags(stop), (V{"ISA", "GS"})) << c.bin;
    EXPECT_EQ(stop.last, TOLVEX_CORE_BINARY_SEGMENT_MALFORMED) << c.bin;
    AnswerZero();
    ReadResult go = Read(path);
    // Once the problem is let pass, the segment ends at its own "~" and is split like any other,
    // and IEA follows undisturbed.
    ASSERT_EQ(Tags(go), (V{"ISA", "GS", c.bin.substr(0, 3), "IEA"})) << c.bin;
    EXPECT_EQ(go.segments[2].values, c.values) << c.bin;
  }
}

// After the three bytes "abc" the terminator is due, but "d" stands there. A host that answers
// zero gets the capture, and "def" up to the next "~" then comes as a segment of its own.
TEST_F(Binary, DataNotFollowedByTheTerminatorKeepsItsBytes) {
  TestDir dir;
  std::string path = dir.File("short.x12", Isa() + kGs + "BIN*3*abcdef~N1*X~IEA*1*1~");
  ReadResult stop = Read(path);
  EXPECT_EQ(Tags(stop), (V{"ISA", "GS"}));
  EXPECT_EQ(static_cast<uint32_t>(stop.last), TOLVEX_CORE_TERMINATOR_MISMATCH);
  AnswerZero();
  ReadResult go = Read(path);
  ASSERT_EQ(go.segments.size(), 6u);
  EXPECT_EQ(ReadFile(MarkerFile(go.segments[2].values[1])), "abc");
  EXPECT_EQ(go.segments[3].status, TOLVEX_CORE_STATUS_NO_ELEMENT_SEPARATOR);
  EXPECT_EQ(go.segments[3].raw, "def");  // nothing was dropped
  EXPECT_EQ(go.segments[4].values, (V{"X"}));
}

// 100 bytes are announced and 13 are left, so this is reported as a malformed segment, not as a
// truncated one.
TEST_F(Binary, DataRunningPastTheEndOfTheFile) {
  TestDir dir;
  std::string path = dir.File("cut.x12", Isa() + kGs + "BIN*100*only a little");
  ReadResult r = Read(path);
  EXPECT_EQ(Tags(r), (V{"ISA", "GS"}));
  EXPECT_EQ(r.last, TOLVEX_CORE_BINARY_SEGMENT_MALFORMED);
}

// ---- security segments and the tokenizer stack ----

using Security = CoreTest;

// S1S and S2S carry the code in element 1, S3S and S4S in element 2. The code must match an entry
// of the list as a whole, so "C" and "C|B" do not count. "AC*2" follows in each file so that a
// look past the terminator would find a listed code and show up as a wrong result.
TEST_F(Security, ListedCodesFlagTheSegment) {
  TestDir dir;
  struct Case {
    std::string segment;
    int32_t result;
  } cases[] = {
      {"S1S*BB*1~", TOLVEX_CORE_SECURITY_SEGMENT},
      {"S2S*EC~", TOLVEX_CORE_SECURITY_SEGMENT},
      {"S1S*XX*1~", 0},
      {"S1S*C*1~", 0},  // a fragment of the list
      {"S1S*~", 0},
      {"S1S*C|B~", 0},
      {"S1S~", 0},
      {"S3S*1*AC*X~", TOLVEX_CORE_SECURITY_SEGMENT},
      {"S3S*1*C~", 0},                            // the last element, seen inside its segment
      {"S4S*AC~", 0},                             // element 2 is missing: the next segment is not looked at
      {"S2S*AA~", TOLVEX_CORE_SECURITY_SEGMENT},  // encrypted only
      {"S4S*1*AA~", TOLVEX_CORE_SECURITY_SEGMENT},
  };
  for (const auto& c : cases) {
    ReadResult r = Read(dir.File("s.x12", Isa() + kGs + c.segment + "AC*2~IEA*1*1~"));
    ASSERT_GE(r.segments.size(), 4u) << c.segment;
    EXPECT_EQ(r.segments[2].result, c.result) << c.segment;
    EXPECT_EQ(r.segments[3].result, 0) << c.segment;
  }
  EXPECT_TRUE(HasLine("Security segment detected: S1S"));
}

TEST_F(Security, ProtectedDataIsExportedAndReadFromTheDecryptedFile) {
  TestDir dir;
  // Outer: 370 bytes up to and including the S1S terminator, then 4 bytes of
  // protected data, its terminator and the rest (1,000 bytes in all).
  std::string head = Isa() + kGs;
  std::string s1s = "S1S*BB*";
  // The last 1 is the "~" added after the padding, so the S1S segment ends exactly at byte 370,
  // which is 37 percent of the 1,000.
  std::string pad(370 - head.size() - s1s.size() - 1, 'P');
  std::string outer = head + s1s + pad + "~" + "DATA" + "~" + "S4S*1~";
  std::string trailer = "IEA*1*1~";
  outer += "NTE*" + std::string(1000 - outer.size() - trailer.size() - 5, 'T') + "~" + trailer;
  ASSERT_EQ(outer.size(), 1000u);
  // Inner: 100 bytes; its first two segments are 80 bytes.
  std::string inner = "ST*810*1~N1*" + std::string(80 - 9 - 4, 'N') + "~";
  inner += "SE*" + std::string(100 - inner.size() - 4, '9') + "~";
  ASSERT_EQ(inner.size(), 100u);

  void* h = Translator();
  ASSERT_EQ(api().Open(h, dir.File("outer.x12", outer).c_str()), 0);
  api().SetProgressStep(h, 1);
  api().Setup(h, 1, 102, 17, 1, 0);
  api().Reset(h);
  std::string version;
  int32_t r;
  // The security result ends this loop as an error would, which is why the exact value is checked
  // right after it.
  do {
    r = Next(h, version);
  } while (r == 0);
  ASSERT_EQ(r, TOLVEX_CORE_SECURITY_SEGMENT);
  EXPECT_EQ(api().Info(h, 1), "S1S");
  char name[260];
  // The export starts at the current position, directly after the S1S terminator, and fills in the
  // name of the file it wrote. The test removes that file itself.
  ASSERT_EQ(api().ExportCurrentBlock(h, 4, name), 0);
  EXPECT_EQ(ReadFile(name), "DATA");
  std::filesystem::remove(name);
  std::string decrypted = dir.File("decrypted.x12", inner);
  // The decrypted file is put on top of the outer one, which keeps its position until the inner
  // text has been read.
  ASSERT_EQ(api().SetText(h, decrypted.c_str()), 0);
  EXPECT_TRUE(HasLine("Opened decrypted file " + decrypted + " as current translate file."));
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "ST");
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "N1");
  // Progress is the mean of the two levels: 37 percent of the outer file and 80 of the inner one
  // give 58.5, cut to 58. With a step of 5 it is lowered to the next multiple, 55.
  EXPECT_EQ(api().Flag(api().GetProgress, h), 58);  // (37 + 80) / 2
  api().SetProgressStep(h, 5);
  EXPECT_EQ(api().Flag(api().GetProgress, h), 55);
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "SE");
  // The decrypted file ends; reading goes on after the terminator that closed the data.
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "S4S");
  // A file that was pushed successfully belongs to the core, which deletes it when it has been
  // read to its end.
  EXPECT_FALSE(std::filesystem::exists(decrypted));
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "NTE");
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "IEA");
  // The end of the input is no error: the call gives 0 with an empty tag, and the flag below is
  // set.
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "");
  EXPECT_EQ(api().Flag(api().NoMoreSegments, h), 1);
}

// On the return to the outer file the terminator that closes the protected data is expected, but
// "N1" follows directly. By default that ends the read. With a zero answer, reading goes on at
// that very byte.
TEST_F(Security, ResumedInputThatLacksTheClosingTerminatorKeepsItsBytes) {
  TestDir dir;
  std::string outer = Isa() + kGs + "S1S*AC*1~DATAN1*NEXT~IEA*1*1~";  // no terminator after DATA
  for (bool zero : {false, true}) {
    if (zero) AnswerZero();
    void* h = Opened(dir.File("outer.x12", outer));
    std::string version;
    int32_t r;
    do {
      r = Next(h, version);
    } while (r == 0);
    ASSERT_EQ(r, TOLVEX_CORE_SECURITY_SEGMENT);
    char name[260];
    ASSERT_EQ(api().ExportCurrentBlock(h, 4, name), 0);
    std::filesystem::remove(name);
    ASSERT_EQ(api().SetText(h, dir.File("inner.x12", "ST*1*2~").c_str()), 0);
    ASSERT_EQ(Next(h, version), 0);
    EXPECT_EQ(api().Info(h, 1), "ST");
    r = Next(h, version);
    EXPECT_TRUE(FindReport(TOLVEX_CORE_TERMINATOR_MISMATCH));
    if (!zero) {
      EXPECT_EQ(static_cast<uint32_t>(r), TOLVEX_CORE_TERMINATOR_MISMATCH);
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(api().Info(h, 1), "N1");  // nothing was dropped
    EXPECT_EQ(api().Info(h, 8, 1, 3), "NEXT");
  }
}

TEST_F(Security, FailedPushLeavesTheStackUnchanged) {
  TestDir dir;
  void* h = Opened(dir.File("a.x12", Isa() + kGs + "IEA*1*1~"));
  std::string version;
  ASSERT_EQ(Next(h, version), 0);
  AnswerZero();
  // The failure must come back even though the host answers zero; a caller would otherwise read on
  // in the outer file as if it were the decrypted text.
  EXPECT_NE(api().SetText(h, (dir / "missing.x12").c_str()), 0);
  std::string empty = dir.File("empty.x12", "");
  EXPECT_EQ(api().SetText(h, empty.c_str()), TOLVEX_CORE_END_OF_FILE);
  EXPECT_TRUE(std::filesystem::exists(empty));  // still the caller's
  ASSERT_EQ(Next(h, version), 0);
  // GS is the second segment of the outer file, so neither failed push moved its position.
  EXPECT_EQ(api().Info(h, 1), "GS");
}

// ---- bad input ----

using BadInput = CoreTest;

// Both answers are tried because a zero answer takes away the usual way out on an error. The texts
// break off inside a header, a delimiter list or binary data, and the small bound on calls is what
// is being tested, not the result.
TEST_F(BadInput, TruncatedHeadersEndWithoutHanging) {
  TestDir dir;
  for (std::string text :
       std::vector<std::string>{"ISA", "ISA*00*", "ISA*00*          *00*", Isa().substr(0, 90), Isa(), Isa() + "GS",
                                Isa() + "XX*1~", "UNA", "UNA:+", "UNA:+.? 'UN", "UNB+", "IH*1", "S1S*", "BIN*5*ab"}) {
    for (bool zero : {false, true}) {
      if (zero)
        AnswerZero();
      else
        AnswerDefault();
      ReadResult r = Read(dir.File("t.edi", text));
      EXPECT_LT(r.calls, 10) << text;
    }
  }
}

TEST_F(BadInput, IsaShorterThanItsFixedLengthStillReads) {
  TestDir dir;
  // The sixteen elements are present but not padded, so 46 characters follow "ISA" instead of 102.
  // The header must be found by its elements and not by fixed offsets.
  ReadResult r = Read(dir.File("short.x12", "ISA*00**00**ZZ*S*ZZ*R*240101*1200*U*00401*1*0*P*>~GS*A*B~IEA*1*1~"));
  EXPECT_EQ(Tags(r), (V{"ISA", "GS", "IEA"}));
  EXPECT_TRUE(FindReport(TOLVEX_CORE_HEADER_LENGTH_DIFFERS));
}

TEST_F(BadInput, RandomBytesNeverCrashOrHang) {
  TestDir dir;
  std::mt19937 rng(12345);
  const std::string alphabet = "ISAUNBG*~'+:?\n\r 0123456789ABIN";
  for (int round = 0; round < 24; ++round) {
    std::string text;
    size_t n = 100 + rng() % 30000;
    // Even rounds draw from tag letters, digits and delimiters, so that headers and binary
    // segments can arise by chance; odd rounds use any byte. The prefix changes with a period of
    // three, so six rounds cover the combinations and 24 rounds run through them four times.
    bool structured = round % 2 == 0;
    std::string prefix = round % 3 == 0 ? Isa() : round % 3 == 1 ? std::string("UNA:+.? '") : std::string();
    text = prefix;
    for (size_t i = 0; i < n; ++i)
      text.push_back(structured ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng()));
    for (bool zero : {false, true}) {
      if (zero)
        AnswerZero();
      else
        AnswerDefault();
      ReadOptions o;
      // The limit turns a read that would not end into a failed check on the number of calls.
      o.limit = 50000;
      ReadResult r = Read(dir.File("r.edi", text), o);
      EXPECT_LT(r.calls, 50000) << round;
      // Random text can form a valid binary segment, whose captured file lies outside the test's
      // folder and would stay behind.
      for (const auto& s : r.segments) {
        for (const auto& v : s.values)
          if (v.rfind("{EXPORTED:", 0) == 0) std::filesystem::remove(MarkerFile(v));
      }
    }
  }
}

}  // namespace
