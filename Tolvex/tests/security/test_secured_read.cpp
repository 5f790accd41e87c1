// Reading X12.58 secured sections: sections written by the section security
// on machine A (real crypt engine, partner account "B"), put into an
// interchange and read on machine B by a reader over the real core, whose
// security manager the engine's start-up made from CreateableInstance.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/read/InterchangeReader.h"
#include "Tolvex/read/TranslateText.h"
#include "Tolvex/security/SecuredSection.h"
#include "Tolvex/security/Security.h"
#include "Tolvex/security/SecurityManager.h"
#include "Tolvex/tests/read/ReadingFixture.h"
#include "Tolvex/tests/security/TempFolder.h"
#include "Tolvex/tests/support/RecordingEngine.h"
#include "Tolvex/tests/support/UnitTestHost.h"
#include "crypt/tests/crypt_client_fixture.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
using namespace tolvex::crypt::testing;

namespace {

using E = UnitTestHost::E;
namespace ct = tolvex::crypt::testing;

const std::string kGuide = "eidx/Aps4010x.sef";  // 830, with both security pairs
// The ISA has fixed-width elements, so its padding blanks must stay. It ends with the component
// separator ':' and the terminator '~'; the other texts here are written with the same '*' and
// '~'.
const std::string kIsa =
    "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *990101*1200*U*00401*000000001*0*P*:~";
// ACME is the marker the tests search for: it must be absent from an encrypted section, and it is
// the place where an authenticated one gets changed.
const std::string kBody = "BFR*00*1**DL*A*19990101*19991231*19990101~N1*ST*ACME~";

// The writing side: a guideline that knows the envelopes and security pairs.
struct WriterHost : UnitTestHost {
  WriterHost() {
    Segment("ST", {{"143", "AN", 3, 3}, {"329", "AN", 4, 9}});
    Segment("SE", {{"96", "N0", 1, 10}, {"329", "AN", 4, 9}});
    Segment("GS", {{"479", "AN", 2, 2},
                   {"142", "AN", 2, 15},
                   {"124", "AN", 2, 15},
                   {"373", "DT", 8, 8},
                   {"337", "TM", 4, 8},
                   {"28", "N0", 1, 9},
                   {"455", "ID", 1, 2},
                   {"480", "AN", 1, 12}});
    Segment("GE", {{"97", "N0", 1, 6}, {"28", "N0", 1, 9}});
    const std::vector<E> one = {{"990", "AN", 2, 2},   {"824", "AN", 1, 64}, {"825", "AN", 1, 64},
                                {"991", "AN", 1, 64},  {"992", "AN", 1, 64}, {"1031", "AN", 1, 64},
                                {"1032", "AN", 1, 64}, {"995", "AN", 1, 64}, {"996", "AN", 1, 64}};
    // The second pair is the first with two more elements. 1621 goes in front, and 1050 is then
    // placed at index 6 of the longer list, as element 7. That moves 824 from 2 to 3, 1031 from 6
    // to 8 and 996 from 9 to 11.
    std::vector<E> two = one;
    two.insert(two.begin(), E{"1621", "AN", 1, 10});
    two.insert(two.begin() + 6, E{"1050", "AN", 1, 10});
    for (const char* s : {"S1S", "S2S"}) Segment(s, one);
    for (const char* s : {"S3S", "S4S"}) Segment(s, two);
    for (const char* s : {"S1E", "S2E", "S3E", "S4E"}) Segment(s, {{"997", "AN", 1, 64}});
  }
  // Fills a segment of the guideline from a list. Element numbers start at 1, hence i + 1. The
  // caller owns the segment.
  std::unique_ptr<CInternalDataSegment> Seg(const char* id, std::vector<std::string> values) {
    std::unique_ptr<CInternalDataSegment> s;
    EXPECT_EQ(PrepareSegment(id, &s), 0u);
    for (size_t i = 0; i < values.size(); ++i)
      s->SetElementValue(ole::Variant(static_cast<int32_t>(i + 1)), ole::Variant(values[i].c_str()), ole::Variant(),
                         -1);
    return s;
  }
};

struct Form {
  const char *header, *trailer;
  bool encrypt, authenticate, group;
};

// One secured section written by A's security manager.
std::string WriteSection(CSecurityManager* manager, const Form& f, const std::string& body, bool group) {
  // The host is local to the call and is handed to CSecurity by address, so it is declared first
  // and outlives the segments and the security object. The finished text is returned as a string
  // of its own.
  WriterHost host;
  // The control segments enclose the section: GS and GE around a group, ST and SE around a set.
  // They come out with the composed text, so a caller must not add them again.
  auto head = group ? host.Seg("GS", {"SS", "SENDER", "RECEIVER", "19990101", "1200", "1", "X", "004010"})
                    : host.Seg("ST", {"830", "0001"});
  auto tail = group ? host.Seg("GE", {"1", "1"}) : host.Seg("SE", {"4", "0001"});
  CSecurity sec(&host, 1, manager);
  EXPECT_EQ(sec.Initialize(f.header, f.trailer), 0u);
  EXPECT_EQ(sec.Enable(1), 0u);
  // The originator, which the guideline requires (and the reference of the
  // second pair).
  SecurityElementMap map;
  EXPECT_TRUE(BuildSecurityElementMap(f.header, &map));
  if (CInternalDataSegment* h = sec.SecurityHeader()) {
    // PositionOf finds 824 in whichever pair is in use: element 2 in S1S and S2S, element 3 in S3S
    // and S4S.
    h->SetElementValue(ole::Variant(map.PositionOf("824")), ole::Variant("SENDER"), ole::Variant(), -1);
    // A first position of 2 marks the second pair, where 1621 stands before the mapped elements.
    // It has to be filled separately, as element 1.
    if (map.positions[0] == 2) h->SetElementValue(ole::Variant(int32_t{1}), ole::Variant("1"), ole::Variant(), -1);
  }
  EXPECT_EQ(sec.SetEncryption(f.encrypt), 0u);
  EXPECT_EQ(sec.SetAuthentication(f.authenticate), 0u);
  sec.PlainText()->WriteString(body);
  EXPECT_EQ(sec.SetControlSegments(head.get(), tail.get()), 0u);
  // Composing comes last, after the header elements, both modes, the plain text and the control
  // segments are set. On failure the message shows the code of the first report, if there is one.
  EXPECT_EQ(sec.ComposeText("B", "MACKEY", "SESSION", "IV", 0), 0u)
      << (host.ctx.reports.empty() ? 0u : host.ctx.reports[0].code);
  return sec.Output() ? sec.Output()->Contents() : std::string();
}

std::string Interchange(const std::string& groupText) { return kIsa + groupText + "IEA*1*000000001~"; }
// SE01 is 4 for ST, BFR, N1 and SE. The string is built from kBody during static initialisation,
// so it must stay below kBody in this file.
const std::string kSet = "ST*830*0001~" + kBody + "SE*4*0001~";

std::string TagList(const std::vector<Handed>& handed) {
  std::string s;
  for (const Handed& h : handed) s += h.tag + " ";
  return s;
}

std::string Group(const std::string& sets) {
  return "GS*SS*SENDER*RECEIVER*19990101*1200*1*X*004010~" + sets + "GE*1*1~";
}

using securitytest::FilesIn;

class SecuredRead : public ReadingFixture<CInterchangeReader> {
 protected:
  static const Machine& A() {
    static const Machine m{"A"};
    return m;
  }
  static const Machine& B() {
    static const Machine m{"B"};
    return m;
  }
  static std::string Tmp(const std::string& name) { return TestTmp() + "/" + name; }

  static void SetUpTestSuite() {
    // Registration goes to the machine made current by Use, so both modules are registered once
    // for each. GoogleTest runs this once per suite, and SecuredForms, as a suite of its own, runs
    // it again.
    for (const Machine* m : {&A(), &B()}) {
      m->Use();
      ASSERT_EQ(Regsvr(ct::kModule), 0);
      ASSERT_EQ(Regsvr(kGuideSefModule), 0);
    }
  }

  void SetUp() override {
    a_ = std::make_unique<ct::Engine>(A());
    b_ = std::make_unique<ct::Engine>(B());
    ASSERT_EQ(a_->Call(ct::kInitialize, "Container A"), 0);
    ASSERT_EQ(b_->Call(ct::kInitialize, "Container B"), 0);
    // B's public key reaches A before anything is written, so that A can later export the keys of
    // account B in a form B can import. B needs an account "B" of its own to import them into.
    ASSERT_EQ(b_->Call(ct::kExportPublicKeyToFile, Tmp("B.pub")), 0);
    ASSERT_EQ(a_->Call(ct::kAddAccountEntry, "B"), 0);
    ASSERT_EQ(a_->Call(ct::kImportPublicKeyFromFile, "B", Tmp("B.pub")), 0);
    ASSERT_EQ(b_->Call(ct::kAddAccountEntry, "B"), 0);
    // The reader's temporary files get a folder of their own, which lets the tests count what is
    // left there. TMPDIR must be set before the reading session is made.
    temp_ = Tmp("temp");
    mkdir(temp_.c_str(), 0700);
    setenv("TMPDIR", temp_.c_str(), 1);

    // The container name is a shared setting that is changed again for B below. The writer must
    // therefore be initialised here, while A is current and "Container A" is set.
    A().Use();
    SetSecurityKeyContainerName("Container A");
    writer_ = std::make_unique<CSecurityManager>(ct::kProgId);
    ASSERT_EQ(writer_->Initialize(&recording_), 0);

    // B reads: its engine's start-up creates the security manager.
    B().Use();
    // The registry value and both names must be in place before ReadingFixture::SetUp, because the
    // engine's start-up there creates the security manager from them.
    RegKey key;
    ASSERT_EQ(key.Create(RegRoot::HKLM, kSecurityKey), 0u);
    ASSERT_EQ(key.SetString("CreateableInstance", ct::kProgId), 0u);
    SetSecurityKeyContainerName("Container B");
    SetSecurityAccountName("B");
    ReadingFixture::SetUp();
  }
  // The reading side goes first, then the writer, then the two crypt engines. The null checks
  // matter when SetUp stopped at a failed assertion before the engines existed. The shared names
  // and TMPDIR are put back so that later tests don't inherit them.
  void TearDown() override {
    ReadingFixture::TearDown();
    writer_.reset();
    if (a_) a_->Call(ct::kTerminate);
    if (b_) b_->Call(ct::kTerminate);
    SetSecurityAccountName("");
    SetSecurityKeyContainerName(kDefaultKeyContainer);
    unsetenv("TMPDIR");
  }

  // A writes; A's keys of account B go to B.
  std::string Write(const Form& f, const std::string& body = kBody, bool group = false) {
    A().Use();
    std::string text = WriteSection(writer_.get(), f, body, group);
    // The export follows the writing, so it can include the keys the section was written with.
    // Machine B is made current again afterwards, because the callers go straight on to read.
    EXPECT_EQ(a_->Call(ct::kExportAccountKeys, "B", Tmp("B.keys")), 0);
    EXPECT_EQ(b_->Call(ct::kImportAccountKeys, "B", Tmp("B.keys")), 0);
    B().Use();
    return text;
  }

  // Reads the file to its end or first failure: the tags handed out and the
  // result that ended the read.
  uint32_t Read(const std::string& text, std::vector<Handed>* handed) {
    EXPECT_TRUE(HasCryptEngine());
    EXPECT_EQ(session->Include(Sef(kGuide)), 0u);
    // The counter gives each read within a test its own file: secured_1.edi, then secured_2.edi.
    const std::string file = Tmp("secured_" + std::to_string(++files_) + ".edi");
    WriteBytes(file, Bytes(text.begin(), text.end()));
    EXPECT_EQ(session->reader.Start(7, file, 0), 0u);
    uint32_t r = session->reader.LoadSEF();
    // A failed LoadSEF skips the loop, and its code is returned. Each segment is recorded before
    // the step to the next, so after a failure handed still holds the segments reached before it.
    // The guard ends the loop after 1000 steps if the reader doesn't advance to its end.
    for (int guard = 0; r == 0 && !session->reader.EndReached() && guard < 1000; ++guard) {
      if (SegmentControl* s = session->reader.CurrentSegment())
        handed->push_back({s->GetSegmentId(), session->reader.LastSegmentKind()});
      r = session->reader.GetNextSegment();
    }
    // Running out of segments is the normal end, so kNothingMore counts as success.
    return r == codes::kNothingMore ? 0 : r;
  }

  std::unique_ptr<ct::Engine> a_, b_;
  std::unique_ptr<CSecurityManager> writer_;
  enginetest::RecordingEngine recording_;
  std::string temp_;
  int files_ = 0;
};

}  // namespace

class SecuredForms : public SecuredRead, public ::testing::WithParamInterface<Form> {};

TEST_P(SecuredForms, AreReadBackAsTheirPlainSegmentsAndVerified) {
  const Form& f = GetParam();
  const std::string section = f.group ? Write(f, kSet, true) : Write(f);
  if (f.encrypt) {
    // This holds for encrypted forms alone; a section that is just authenticated keeps its body
    // readable.
    EXPECT_EQ(section.find("ACME"), std::string::npos) << section;
  }
  // A group section already carries its GS and GE from WriteSection, while a set section has just
  // ST and SE and still needs the group around it.
  const std::string file = Interchange(f.group ? section : Group(section));
  std::vector<Handed> handed;
  EXPECT_EQ(Read(file, &handed), 0u) << ReportList() << file;
  // The security segments stand directly inside the control segments they belong to: S1S and S3S
  // follow GS, S2S and S4S follow ST, and each trailer comes just before GE or SE.
  const std::string h = f.header, t = f.trailer;
  // The plain segments stand where the secured data stood, verified as any
  // others against the guideline (the 830's BFR and N1).
  EXPECT_EQ(TagList(handed), f.group ? "ISA GS " + h + " ST BFR N1 SE " + t + " GE IEA "
                                     : "ISA GS ST " + h + " BFR N1 " + t + " SE GE IEA ")
      << ReportList();
  for (const Handed& x : handed) {
    if (x.tag == "BFR" || x.tag == "N1") {
      EXPECT_EQ(x.kind, kKindBasic) << x.tag;
    }
  }
  // This is the report the changed-byte test expects from a failed verification.
  EXPECT_FALSE(HasReport(0x40003037u)) << ReportList();
  EXPECT_EQ(FilesIn(temp_), 0u) << "a temporary file is left";
}

// The three flags are encrypt, authenticate and group. Group is true for S1S and S3S, the headers
// that follow GS. Both levels are covered with encryption alone, authentication alone and the two
// together.
INSTANTIATE_TEST_SUITE_P(Sections, SecuredForms,
                         ::testing::Values(Form{"S2S", "S2E", true, false, false},
                                           Form{"S2S", "S2E", false, true, false},
                                           Form{"S2S", "S2E", true, true, false}, Form{"S4S", "S4E", true, true, false},
                                           Form{"S4S", "S4E", false, true, false}, Form{"S1S", "S1E", true, true, true},
                                           Form{"S1S", "S1E", false, true, true}, Form{"S3S", "S3E", true, false, true},
                                           Form{"S3S", "S3E", true, true, true}));

TEST_F(SecuredRead, AChangedByteOrTrailerMacFailsTheVerification) {
  struct Case {
    Form form;
    // ACNE is as long as ACME, so the length in the header still fits and the content is what
    // differs. The other two cases leave the data alone and put one more character in front of the
    // trailer's value.
    const char *from, *to;
  } cases[] = {{{"S2S", "S2E", false, true, false}, "ACME", "ACNE"},
               {{"S2S", "S2E", false, true, false}, "S2E*", "S2E*0"},
               {{"S4S", "S4E", true, true, false}, "S4E*", "S4E*F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string section = Write(c.form);
    const size_t at = section.find(c.from);
    ASSERT_NE(at, std::string::npos) << section;
    section.replace(at, std::string(c.from).size(), c.to);
    std::vector<Handed> handed;
    EXPECT_NE(Read(Interchange(Group(section)), &handed), 0u);
    EXPECT_TRUE(HasReport(0x40003037u)) << ReportList();
    for (const Handed& x : handed) EXPECT_NE(x.tag, "N1") << "unverified plain text was read";
    EXPECT_EQ(FilesIn(temp_), 0u) << "a temporary file is left";
    events->events.clear();
    // A new session and an empty event list keep the failed read from affecting the next case.
    session = std::make_unique<ReadSession<CInterchangeReader>>(engine.get());
  }
}

TEST_F(SecuredRead, HeadersWithoutDataOrWithTooMuchAreHandledSafely) {
  // No length: the section's bytes are read as segments.
  std::vector<Handed> handed;
  // This S2S stops at element 4, so it has no size in element 8 and the length is taken as 0. The
  // body and S2E then come out as ordinary segments.
  EXPECT_EQ(Read(Interchange(Group("ST*830*0001~S2S*EE*SENDER**MACKEY~" + kBody + "S2E*~SE*4*0001~")), &handed), 0u)
      << ReportList();
  EXPECT_EQ(TagList(handed), "ISA GS ST S2S BFR N1 S2E SE GE IEA ");

  // A length beyond the input is refused.
  session = std::make_unique<ReadSession<CInterchangeReader>>(engine.get());
  events->events.clear();
  handed.clear();
  // Element 8 claims 99999 bytes, while just a few dozen follow the header. The read must end with
  // an error and a report, leaving no temporary file.
  EXPECT_NE(Read(Interchange(Group("ST*830*0001~S2S*AA*SENDER****SESSION**99999*IV~XY~S2E*~SE*4*0001~")), &handed), 0u);
  EXPECT_TRUE(HasReport(0x80003067u)) << ReportList();
  EXPECT_EQ(FilesIn(temp_), 0u);
}
