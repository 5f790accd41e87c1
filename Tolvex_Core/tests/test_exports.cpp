// The exports as the engine library binds and calls them: the frame, handles,
// the translator exports and the SegmentInfo selectors.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "core_env.h"
#include "testutil.h"

using namespace core_test;

namespace {

// Seven segments, with N1 as the fourth. The tests below rely on both numbers, and on N1 having
// one composite element between two plain ones.
const std::string kSmallX12 = Isa() +
                              "GS*IN*S*R*20240101*1200*1*X*004010~ST*810*0001~N1*ST*A:B*92~SE*3*0001~"
                              "GE*1*1~IEA*1*000000001~";

using FrameExports = CoreTest;

TEST_F(FrameExports, InitDllBindsTheServicesLibraryFromItsOwnFolder) {
  EXPECT_EQ(Env().init, 1);
  EXPECT_EQ(api().TermDLL(), 1);
  // Ending twice in a row is allowed and gives the same result.
  EXPECT_EQ(api().TermDLL(), 1);
  // The core is shared by the tests of this program, so it must be initialised again before the
  // next one runs.
  EXPECT_EQ(api().InitDLL(HostModule()), 1);
}

TEST_F(FrameExports, EngineRecordsAndTranslatorHandlesRefuseWhatIsNotLive) {
  void* rec = nullptr;
  ASSERT_EQ(api().EngineInstance(&rec, 5), 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(api().EngineInstance(nullptr, 5), -1);
  EXPECT_EQ(api().EngineTerminate(nullptr), -1);
  // The address of a local variable is readable memory but no engine record, so a mere null check
  // would not refuse it.
  int local = 0;
  EXPECT_EQ(api().EngineTerminate(&local), -1);

  void* h = nullptr;
  EXPECT_EQ(api().Init(nullptr, &h), -1);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(api().Init(&local, &h), -1);
  ASSERT_EQ(api().Init(rec, &h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api().End(nullptr, h), -1);
  EXPECT_EQ(api().End(rec, nullptr), -1);
  // From here on h is an ended handle, while rec stays live. The refusals in the loop are thus due
  // to the handle and not to the engine record.
  EXPECT_EQ(api().End(rec, h), 0);

  // An ended handle and a made-up one are refused by every export.
  int32_t v = 0;
  const char* t = nullptr;
  char buf[300];
  void* p = nullptr;
  // Three kinds of bad handle: one that was valid until it was ended, the address of an unrelated
  // variable, and a number that no call handed out.
  for (void* bad : {h, static_cast<void*>(&local), reinterpret_cast<void*>(0x100000001ull)}) {
    EXPECT_EQ(api().End(rec, bad), -1);
    EXPECT_EQ(api().Open(bad, "x"), -1);
    EXPECT_EQ(api().Close(bad), -1);
    EXPECT_EQ(api().Setup(bad, 1, 2, 3, 4, 5), -1);
    // StripCRLF has no result to check; the call just has to return without touching the bad
    // handle.
    api().StripCRLF(bad, 1);
    EXPECT_EQ(api().SetProgressStep(bad, 5), -1);
    EXPECT_EQ(api().AssignAgencyCode(bad, 1), -1);
    EXPECT_EQ(api().AssignElement(bad, "*"), -1);
    EXPECT_EQ(api().GetAgencyCode(bad, &t), -1);
    EXPECT_EQ(api().GetSegment(bad, &t), -1);
    EXPECT_EQ(api().Reset(bad), -1);
    EXPECT_EQ(api().NoMoreSegments(bad, &v), -1);
    EXPECT_EQ(api().GetNextSegment(bad, ""), -1);
    EXPECT_EQ(api().SegmentInfo(bad, 1, &p, 0, 0, 0, 0), -1);
    const TolvexSegmentLayout* layout = nullptr;
    EXPECT_EQ(api().GetSegmentLayout(bad, &layout), -1);
    EXPECT_EQ(api().StandardVersion(bad, buf), -1);
    EXPECT_EQ(api().IsOpen(bad, &v), -1);
    EXPECT_EQ(api().GetProgress(bad, &v), -1);
    EXPECT_EQ(api().ExportCurrentBlock(bad, 1, buf), -1);
    EXPECT_EQ(api().SetText(bad, "x"), -1);
  }
  EXPECT_EQ(api().EngineTerminate(rec), 0);
  // Terminating a record ends its validity as well, so the second call is refused.
  EXPECT_EQ(api().EngineTerminate(rec), -1);
}

TEST_F(FrameExports, ReportsCarryTheEngineContextAndTheAnswerIsTheResult) {
  TestDir dir;
  std::string missing = dir / "missing.edi";
  void* h = Translator();
  int32_t r = api().Open(h, missing.c_str());
  // The default answer to an error is its own code, and Open passes that answer on as its result.
  EXPECT_EQ(static_cast<uint32_t>(r), 0x80000000u | 5003u);
  HostReport rep;
  ASSERT_TRUE(FindReport(0x80000000u | 5003u, &rep));
  EXPECT_EQ(rep.context, kContext);
  EXPECT_EQ(rep.severity, 3);
  EXPECT_EQ(rep.t1, missing);
  // An engine that lets the problem pass still gets a failure: no file is open.
  AnswerZero();
  EXPECT_NE(api().Open(h, missing.c_str()), 0);
  EXPECT_EQ(api().Flag(api().IsOpen, h), 0);
  // Without an open file the end is already reached, so a loop that asks NoMoreSegments first does
  // not start.
  EXPECT_EQ(api().Flag(api().NoMoreSegments, h), 1);
}

TEST_F(FrameExports, ServicesWithoutOneExportMakeInitDllFail) {
  // A second core, loaded from its own folder, so that its failed binding does not affect the core
  // shared by the other tests.
  CoreApi other;
  ASSERT_TRUE(other.Load(std::string(TOLVEX_BIN_DIR) + "/fixtures/missing_export/Tolvex_Core.DLL"));
  // InitDLL answers 0 when an export is absent, yet the module stays usable, as the reading below
  // shows.
  EXPECT_EQ(other.InitDLL(HostModule()), 0);
  EXPECT_TRUE(HasLine("DLL function 'AppendFile' not found."));
  // Translation still works; temporary names fall back to the system folder.
  TestDir dir;
  std::string path = dir.File("bin.x12", Isa() + "GS*X*S*R*1*1*1*X*1~BIN*3*abc~IEA*1*1~");
  void* rec = nullptr;
  other.EngineInstance(&rec, 9);
  ReadResult rr = ReadAll(other, rec, path);
  // The segments are ISA, GS, BIN and IEA, which puts the binary one at index 2.
  ASSERT_EQ(rr.segments.size(), 4u);
  std::string marker = rr.segments[2].values[1];
  ASSERT_EQ(marker.rfind("{EXPORTED:", 0), 0u);
  std::string file = marker.substr(10, marker.size() - 11);
  EXPECT_EQ(ReadFile(file), "abc");
  // The exported file is not in the test's own folder, so it has to be removed by hand.
  std::filesystem::remove(file);
  // The engine record belongs to this second core and is terminated through it before the core
  // itself is shut down.
  other.EngineTerminate(rec);
  other.TermDLL();
}

TEST_F(FrameExports, CoreWithoutVersionStillFindsTheServicesLibrary) {
  CoreApi other;
  ASSERT_TRUE(other.Load(std::string(TOLVEX_BIN_DIR) + "/fixtures/noversion/Tolvex_Core.DLL"));
  EXPECT_EQ(other.InitDLL(HostModule()), 1);
  // InitDLL succeeds here although a failure is logged, so the log line is the sole sign of the
  // missing version. The fixture cleared the lines before the test, which ties the line to this
  // InitDLL.
  bool found = false;
  for (const auto& l : Lines())
    if (l.text.find("(CManager::Initialize) Failed to Initialize Manager (") != std::string::npos &&
        l.operation == "LastErrorDescription" && l.level == 2)
      found = true;
  EXPECT_TRUE(found);
  other.TermDLL();
}

using TranslatorExports = CoreTest;

TEST_F(TranslatorExports, AgencyIsEmptyBeforeOpenAndOpenTwiceKeepsTheFirstFile) {
  TestDir dir;
  std::string x12 = dir.File("a.x12", kSmallX12);
  // The second file has another agency than the first, so a replaced file would show in the agency
  // code.
  std::string edifact = dir.File("b.edi", "UNB+UNOA:3+S+R+240101:1200+1'UNZ+0+1'");
  void* h = Translator();
  EXPECT_EQ(api().Text(api().GetAgencyCode, h), "");
  EXPECT_EQ(api().Text(api().GetElement, h), "");
  EXPECT_EQ(api().Flag(api().IsOpen, h), 0);
  EXPECT_EQ(api().Flag(api().NoMoreSegments, h), 1);
  ASSERT_EQ(api().Open(h, x12.c_str()), 0);
  // The second Open also answers 0, so the result alone does not tell which file is being read.
  EXPECT_EQ(api().Open(h, edifact.c_str()), 0);
  EXPECT_EQ(api().Text(api().GetAgencyCode, h), "X");
  EXPECT_EQ(api().Flag(api().IsOpen, h), 1);
  EXPECT_EQ(api().Flag(api().IsBinaryExists, h), 0);
  api().Close(h);
  EXPECT_EQ(api().Flag(api().IsOpen, h), 0);
}

TEST_F(TranslatorExports, SegmentInfoSelectors) {
  TestDir dir;
  void* h = Opened(dir.File("a.x12", kSmallX12));
  // The pointer starts out as a value that is not null. Finding null afterwards proves that the
  // call wrote it.
  void* p = reinterpret_cast<void*>(1);
  // Before the first segment there is no record: a null pointer.
  EXPECT_EQ(api().SegmentInfo(h, 1, &p, 0, 0, 0, 0), 0);
  EXPECT_EQ(p, nullptr);
  std::string version;
  std::string tag;
  do {
    ASSERT_EQ(Next(h, version), 0);
    tag = api().Info(h, TOLVEX_SEGINFO_TAG);
    // Opened sets no component separator, so the test assigns one as soon as the header is read.
    // It has to be in place before N1 is fetched, for A:B to come out as two components.
    if (tag == "ISA") api().AssignComposite(h, ":");
  } while (tag != "N1");
  // For this segment selector 5 gives the full text, 6 its position in the file, and 7 the number
  // of elements without the tag: ST, A:B and 92 make 3.
  EXPECT_EQ(api().Info(h, 5), "N1*ST*A:B*92");
  EXPECT_EQ(api().Number(h, 6), 4);
  EXPECT_EQ(api().Number(h, 7), 3);
  EXPECT_EQ(api().Number(h, 9), 0);
  EXPECT_EQ(api().Number(h, 2), 0);
  // Element kinds.
  EXPECT_EQ(api().Info(h, 8, 1, 2), "1");
  EXPECT_EQ(api().Info(h, 8, 1, 3), "ST");
  for (int k : {1, 4, 5, 6}) EXPECT_EQ(api().Info(h, 8, 1, k), "") << k;
  EXPECT_EQ(api().Number(h, 8, 1, 7), 2);
  EXPECT_EQ(api().Number(h, 8, 1, 8), 0);
  EXPECT_EQ(api().Number(h, 8, 1, 9), 0);
  EXPECT_EQ(api().Number(h, 8, 1, 10), 0);  // a plain element
  EXPECT_EQ(api().Number(h, 8, 2, 10), 2);  // A:B
  // Kind 11 reaches into a composite: the next number is the component, counted from 1, and the
  // last one selects its value (3) or its position (2).
  EXPECT_EQ(api().Info(h, 8, 2, 11, 2, 3), "B");
  EXPECT_EQ(api().Info(h, 8, 2, 11, 2, 2), "2");
  // Kind 11 on a plain element, missing positions and component kinds: null.
  for (auto q : {std::array<int32_t, 4>{1, 11, 1, 3},
                 {2, 11, 3, 3},
                 {2, 11, 1, 11},
                 {2, 11, 1, 0},
                 {9, 3, 0, 0},
                 {0, 3, 0, 0}}) {
    // Set again for each combination, since the call before left it null.
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(api().SegmentInfo(h, 8, &p, q[0], q[1], q[2], q[3]), 0);
    EXPECT_EQ(p, nullptr);
  }
  // Unknown selectors.
  p = reinterpret_cast<void*>(1);
  // An unknown selector or element kind answers -2, while something that merely does not exist
  // answers 0 with a null pointer. Callers can tell the two apart. An unknown component kind, as
  // in the table above, belongs to the second group.
  EXPECT_EQ(api().SegmentInfo(h, 10, &p, 0, 0, 0, 0), -2);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(api().SegmentInfo(h, 0, &p, 0, 0, 0, 0), -2);
  EXPECT_EQ(api().SegmentInfo(h, 8, &p, 1, 12, 0, 0), -2);
  EXPECT_EQ(api().SegmentInfo(h, 8, &p, 1, 0, 0, 0), -2);
}

// A fetch that forms no segment drops the last record: its elements are no
// longer handed out either.
TEST_F(TranslatorExports, AFetchWithoutASegmentDropsTheLastRecordsElements) {
  TestDir dir;
  void* h = Opened(dir.File("a.x12", kSmallX12));
  std::string version;
  do ASSERT_EQ(Next(h, version), 0);
  while (api().Info(h, 1) != "IEA");
  // Confirms that the elements are there before the extra fetch, so the nulls below are a change
  // and not the initial state.
  ASSERT_EQ(api().Info(h, 8, 1, 3), "1");
  // The fetch past IEA answers 0 although it forms no segment. A result of 0 therefore does not
  // prove that there is a record.
  EXPECT_EQ(api().GetNextSegment(h, version.c_str()), 0);
  for (auto q : {std::array<int32_t, 4>{1, 3, 0, 0}, {1, 10, 0, 0}, {2, 3, 0, 0}}) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(api().SegmentInfo(h, 8, &p, q[0], q[1], q[2], q[3]), 0);
    EXPECT_EQ(p, nullptr);
  }
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(api().SegmentInfo(h, 1, &p, 0, 0, 0, 0), 0);
  EXPECT_EQ(p, nullptr);
  // Starts as a value that is not null, for the same reason as the pointers above.
  const TolvexSegmentLayout* layout = reinterpret_cast<const TolvexSegmentLayout*>(1);
  EXPECT_EQ(api().GetSegmentLayout(h, &layout), 0);
  EXPECT_EQ(layout, nullptr);
}

TEST_F(TranslatorExports, DelimiterTextsAndTheirBuffers) {
  TestDir dir;
  void* h = Opened(dir.File("a.x12", kSmallX12));
  std::string version;
  ASSERT_EQ(Next(h, version), 0);
  const char* element = nullptr;
  const char* segment = nullptr;
  ASSERT_EQ(api().GetElement(h, &element), 0);
  ASSERT_EQ(api().GetSegment(h, &segment), 0);
  // Both pointers were fetched before either is compared. A buffer shared by the two calls would
  // make the first text equal to the second.
  EXPECT_STREQ(element, "*");  // each text stays valid while another is fetched
  EXPECT_STREQ(segment, "~");
  api().AssignRelease(h, "?");
  api().AssignDecimal(h, ",");
  EXPECT_EQ(api().Text(api().GetRelease, h), "?");
  EXPECT_EQ(api().Text(api().GetDecimal, h), ",");
  std::string long_text(20000, 'q');
  api().AssignComposite(h, long_text.c_str());
  // Of the 20000 characters 9999 come back, so an overlong text is cut and not refused.
  EXPECT_EQ(api().Text(api().GetComposite, h).size(), 9999u);
}

TEST_F(TranslatorExports, VersionChangeIsHandedOutOnceAndTheRetryReads) {
  TestDir dir;
  void* h = Opened(dir.File("a.x12", kSmallX12));
  // The file carries version 00401, so asking with 00501 stops the reading before a segment is
  // handed out.
  EXPECT_EQ(api().GetNextSegment(h, "00501"), TOLVEX_CORE_VERSION_CHANGED);
  void* p = reinterpret_cast<void*>(1);
  api().SegmentInfo(h, 1, &p, 0, 0, 0, 0);
  EXPECT_EQ(p, nullptr);
  char v[30];
  // Filling the buffer with 'z' makes a missing terminator visible, as the comparison would run on
  // into the filling.
  std::memset(v, 'z', sizeof v);
  ASSERT_EQ(api().StandardVersion(h, v), 0);
  EXPECT_STREQ(v, "00401");
  EXPECT_EQ(api().Flag(api().NoMoreSegments, h), 0);
  EXPECT_EQ(api().GetNextSegment(h, v), 0);
  EXPECT_EQ(api().Info(h, 1), "ISA");
  // The header still has position 1, so the call that reported the change did not use it up.
  EXPECT_EQ(api().Number(h, 6), 1);
}

TEST_F(TranslatorExports, ResetGivesTheRewindResultAndReadsAgainFromTheStart) {
  TestDir dir;
  void* h = Opened(dir.File("a.x12", kSmallX12));
  std::string version;
  int n = 0;
  while (!api().Flag(api().NoMoreSegments, h) && Next(h, version) == 0)
    if (!api().Info(h, 1).empty()) ++n;
  EXPECT_EQ(n, 7);
  EXPECT_EQ(api().Reset(h), 0);
  EXPECT_EQ(api().Flag(api().NoMoreSegments, h), 0);
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Info(h, 1), "ISA");
  // The position starts again from 1 as well, not just the reading.
  EXPECT_EQ(api().Number(h, 6), 1);

  void* e = Translator();
  // An empty file opens without an error and gets the agency "UN". Its lack of content first shows
  // in the result of Reset.
  ASSERT_EQ(api().Open(e, dir.File("empty.edi", "").c_str()), 0);
  EXPECT_EQ(api().Text(api().GetAgencyCode, e), "UN");
  EXPECT_EQ(api().Reset(e), TOLVEX_CORE_END_OF_FILE);
  EXPECT_EQ(api().Flag(api().NoMoreSegments, e), 1);
  EXPECT_EQ(api().Reset(Translator()), 0);  // nothing open
}

TEST_F(TranslatorExports, BlockExportsWithoutATokenizerFail) {
  void* h = Translator();
  // The buffer is filled beforehand to show that a failing export clears it and leaves no old name
  // behind.
  char name[260] = "unchanged";
  EXPECT_EQ(api().ExportCurrentBlock(h, 4, name), TOLVEX_CORE_EXCEPTION);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(api().ExportHugeBlock(h, 4, name), TOLVEX_CORE_EXCEPTION);
  EXPECT_EQ(api().ExportSmallBlock(h, 4, "/nonexistent/x"), TOLVEX_CORE_EXCEPTION);
  EXPECT_EQ(api().SetText(h, "/nonexistent/x"), TOLVEX_CORE_EXCEPTION);
}

TEST_F(TranslatorExports, ProgressFollowsTheConsumedShare) {
  TestDir dir;
  std::string body;
  // Numbers from 1000 to 1199 keep each segment at 15 characters. A single segment is then far
  // less than one step of 5 percent, so no step is jumped over.
  for (int i = 0; i < 200; ++i) body += "N1*ST*NAME" + std::to_string(1000 + i) + "~";
  std::string file = Isa() + "GS*IN*S*R*1*1*1*X*1~" + body + "IEA*1*1~";
  void* h = Opened(dir.File("p.x12", file));
  std::string version;
  // Starting below zero lets a first report of 0 percent pass the check for growing values.
  int32_t last = -1;
  int changes = 0;
  while (!api().Flag(api().NoMoreSegments, h)) {
    ASSERT_EQ(Next(h, version), 0);
    if (api().Flag(api().IsProgressChanged, h)) {
      int32_t now = api().Flag(api().GetProgress, h);
      EXPECT_EQ(now % 5, 0);
      EXPECT_GT(now, last);
      last = now;
      ++changes;
      // A change is reported once; asking again without a further fetch gives 0.
      EXPECT_EQ(api().Flag(api().IsProgressChanged, h), 0);
    }
  }
  EXPECT_EQ(last, 100);
  // Steps of 5 up to 100 make 20 changes, or 21 when 0 is reported too. The range leaves room for
  // one more or less.
  EXPECT_GE(changes, 19);
  EXPECT_LE(changes, 21);
}

}  // namespace
