// Verification as a client sees it: the registered engine created by its
// ProgID, an event sink connected, Include, Import and a MoveNext walk over
// an EDIFACT order against a guideline written for it, damaged copies of an
// X12 purchase order, skips, a version change inside the file and the
// outcomes of the read loop.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvex/interface/EngineEvents.h"
#include "Tolvex/tests/support/ClientCalls.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kModule = kBin + "/Tolvex.so";
const std::string kCorpus = TOLVEX_CORPUS;
const std::string kFixtures = (std::filesystem::path(__FILE__).parent_path() / "fixtures").string() + "/";
using client::kEngineEventsIid;

enum : int32_t { kCreateInterchange = 3, kEngineOption = 9 };
enum : int32_t {
  kCurrentStep = 3,
  kEOF = 4,
  kSegment = 5,
  kSegmentType = 6,
  kInclude = 13,
  kMoveNext = 15,
  kImport = 16,
  kOption = 21,
  kSkipGroup = 57,
  kSkipTransactionSet = 58,
};
enum : int32_t { kSegmentId = 3, kLoopTag = 14, kLoopSection = 16, kStepSegmentId = 10 };

int Regsvr(const std::string& module, bool unregister) { return clienttest::Regsvr(kBin, module, unregister); }

const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

struct Finding {
  int32_t code = 0;
  std::string ack;  // the acknowledgement code that came with it
};

class Sink : public client::EngineEvents, public client::AckPairing<Finding> {
 public:
  void TranslateComplete(int32_t, int32_t, const std::string&) override { ++complete; }
  void BeforeTranslate(int32_t) override { ++starts; }
  void PercentTranslate(int32_t, int32_t) override { ++progress; }
  void EventNotify2(int32_t severity, int32_t code, const std::string& text) override {
    if (severity >= 2 && severity <= 3)
      Report({code, {}});
    else if (severity >= 11 && severity <= 15)
      Acknowledgement(text);
  }
  int complete = 0, starts = 0, progress = 0;
};

struct Handed {
  int32_t kind = 0;
  std::string tag, loop, step;  // loop: the loop section
  std::string loopTag;          // the innermost loop's id
};

struct Outcome {
  std::vector<Handed> handed;
  std::vector<Finding> findings;
  int complete = 0, progress = 0;
  int32_t stoppedWith = 0;  // the code a MoveNext raised
  bool eof = false;

  std::vector<int32_t> Codes() const {
    std::vector<int32_t> out;
    for (const Finding& f : findings) out.push_back(f.code);
    return out;
  }
  std::vector<std::string> Acks() const {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(f.ack);
    return out;
  }
  std::string Tags() const {
    std::string out;
    for (const Handed& h : handed) out += h.tag + " ";
    return out;
  }
  const Handed* Find(const std::string& tag, int nth = 1) const {
    for (const Handed& h : handed)
      if (h.tag == tag && --nth == 0) return &h;
    return nullptr;
  }
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Temp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "verify_client_" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A purchase order that follows the EIDX 850 guideline.
std::string Order(const std::string& control = "0001") {
  return "ST*850*" + control +
         "~\nBEG*00*SA*PO123**20260101~\nREF*PR*038~\nN1*ST*ACME*92*1234~\nN3*1 MAIN ST~\nN1*BT*ACME~\n"
         "PO1*1*10*EA*9.5**BP*X1~\nPO1*2*5*EA*1.25**BP*X2~\nCTT*2~\nSE*10*" +
         control + "~\n";
}

std::string Interchange(const std::string& version, const std::string& groups, int count = 1) {
  return "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *260101*1200*U*" + version +
         "*000000001*0*P*:~\n" + groups + "IEA*" + std::to_string(count) + "*000000001~\n";
}

std::string Group(const std::string& id, const std::string& number, const std::string& version, const std::string& sets,
                  int count) {
  return "GS*" + id + "*SENDER*RECEIVER*20260101*1200*" + number + "*X*" + version + "~\n" + sets + "GE*" +
         std::to_string(count) + "*" + number + "~\n";
}

std::string PurchaseOrders() { return Interchange("00401", Group("PO", "1", "004010", Order(), 1)); }

class ClientVerify : public ::testing::Test {
 protected:
  // The servers, registered once for all the suite's cases.
  static void SetUpTestSuite() {
    registered_ = Regsvr(kBin + "/Tolvex_SEF.so", false) == 0 && Regsvr(kModule, false) == 0;
  }
  static void TearDownTestSuite() { EXPECT_EQ(Regsvr(kModule, true), 0); }
  static inline bool registered_ = false;

  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    ASSERT_TRUE(registered_);
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
    sink = ole::MakeObject<Sink>();
    ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie);
    engine.Put(kEngineOption, int16_t(1), int16_t(0));  // no finding stops the read
    engine.Put(kEngineOption, int16_t(2), int16_t(0));
  }
  void TearDown() override {
    ic.ReleaseDispatch();
    ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie);
    engine.ReleaseDispatch();
    sink = nullptr;
    ole::FreeUnusedLibraries();
  }

  // The next case: a new interchange of the same engine (its guidelines stay loaded).
  void Fresh() {
    ic.ReleaseDispatch();
    sink->ClearReports();
    sink->complete = sink->starts = sink->progress = 0;
  }

  void Open(const std::string& file, const std::vector<std::string>& guidelines,
            const std::vector<std::pair<int16_t, int16_t>>& options = {}) {
    ic = DispatchDriver(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(0)));
    ASSERT_TRUE(ic.get());
    for (auto [index, value] : options) ic.Put(kOption, index, value);
    for (const std::string& g : guidelines) ASSERT_EQ(ic.Call<int32_t>(kInclude, g, int16_t(0)), 1) << g;
    ic.Call<int32_t>(kImport);
  }

  Handed Current() {
    Handed h;
    h.kind = ic.Get<int32_t>(kSegmentType);
    DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
    if (segment) {
      h.tag = segment.Get<std::string>(kSegmentId);
      h.loop = segment.Get<std::string>(kLoopSection);
      h.loopTag = segment.Get<std::string>(kLoopTag);
    }
    DispatchDriver step(ic.Get<ComPtr<ole::Dispatch>>(kCurrentStep));
    if (step) h.step = step.Get<std::string>(kStepSegmentId);
    return h;
  }

  // Import hands out the first segment; MoveNext the others up to EOF.
  Outcome Walk() {
    Outcome o;
    try {
      for (int guard = 0; guard < 10000; ++guard) {
        o.handed.push_back(Current());
        if (ic.Get<int32_t>(kEOF)) break;
        const int32_t moved = ic.Call<int32_t>(kMoveNext);
        if (ic.Get<int32_t>(kEOF)) break;
        EXPECT_EQ(moved, 1);
      }
    } catch (const ole::DispatchException& e) {
      o.stoppedWith = e.code();
    }
    o.eof = ic.Get<int32_t>(kEOF) != 0;
    o.findings = sink->findings;
    o.complete = sink->complete;
    o.progress = sink->progress;
    return o;
  }

  Outcome Read(const std::string& file, const std::vector<std::string>& guidelines,
               const std::vector<std::pair<int16_t, int16_t>>& options = {}) {
    Open(file, guidelines, options);
    return Walk();
  }

  DispatchDriver engine, ic;
  ComPtr<Sink> sink;
  uint32_t cookie = 0;
};

const std::string kApo = kCorpus + "/sef/eidx/apo4010x.sef";

}  // namespace

// An EDIFACT order against the D96A guideline written for it: every segment
// with its kind, loop and step, no finding, then the end of the input.
TEST_F(ClientVerify, AnEdifactOrderWalkedAgainstItsGuideline) {
  Outcome o = Read(kFixtures + "orders_d96a.edi", {kFixtures + "orders_d96a.sef"});
  EXPECT_EQ(o.stoppedWith, 0);
  EXPECT_EQ(o.Tags(), "UNB UNH BGM DTM NAD NAD LIN QTY PRI LIN QTY UNS CNT UNT UNZ ");
  EXPECT_TRUE(o.findings.empty()) << o.findings.front().code;
  EXPECT_EQ(o.handed[0].kind, 13);
  EXPECT_EQ(o.handed[1].kind, 16);
  EXPECT_EQ(o.Find("BGM")->kind, 1);
  EXPECT_EQ(o.Find("BGM")->step, "BGM");
  EXPECT_EQ(o.Find("NAD", 2)->loop, "NAD");
  EXPECT_EQ(o.Find("NAD", 2)->loopTag, "SG2");
  EXPECT_EQ(o.Find("PRI")->loop, "LIN;PRI");
  EXPECT_EQ(o.Find("PRI")->loopTag, "SG28");
  EXPECT_EQ(o.Find("QTY", 2)->loopTag, "SG25");
  EXPECT_EQ(o.Find("CNT")->loop, "");
  EXPECT_EQ(o.handed.back().kind, 22);
  EXPECT_TRUE(o.eof);
  EXPECT_EQ(o.complete, 1);
}

// Damaged copies of the EDIFACT order: element, code and rule findings.
TEST_F(ClientVerify, DamagedEdifactOrdersGiveTheirFindings) {
  const std::string original = ReadText(kFixtures + "orders_d96a.edi");
  struct Case {
    const char* what;
    std::string from, to;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"code not in the list", "BGM+220+", "BGM+999+", {12467}},
      {"rule D3: party id or name", "NAD+SU+5013546107732::9'", "NAD+SU'", {12308, 12459}},
      {"mandatory segment missing", "DTM+137:20260101:102'\n", "", {6011, 12415}},  // UNT counts it
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Outcome o = Read(Temp("orders" + std::to_string(++n) + ".edi", Replaced(original, c.from, c.to)),
                     {kFixtures + "orders_d96a.sef"}, {{10, 1}});
    EXPECT_EQ(o.Codes(), c.codes);
    EXPECT_EQ(o.handed.back().tag, "UNZ");
    EXPECT_EQ(o.complete, 1);
  }
}

// Damaged copies of a purchase order against the EIDX guideline: each finding
// with its acknowledgement code; the read goes on to the end and completes.
TEST_F(ClientVerify, DamagedPurchaseOrdersGiveTheirFindingsAndAcknowledgements) {
  const std::string original = PurchaseOrders();
  struct Case {
    const char* what;
    std::string from, to;
    std::vector<int32_t> codes;
    std::vector<std::string> acks;
  };
  const Case cases[] = {
      {"as it is", "", "", {}, {}},
      // SE01 counts the segment removed or added (12415, set acknowledgement 4).
      {"mandatory segment missing", "BEG*00*SA*PO123**20260101~\n", "", {6011, 12415}, {"3", "4"}},
      {"segment out of place",
       "N3*1 MAIN ST~\n",
       "N3*1 MAIN ST~\nZZZ*1~\n",
       {12496, 6040, 12427, 12415},
       {"2", "1", "6", "4"}},
      {"element too long", "REF*PR*038~", "REF*PR*0380000000000000000000000000000000~", {6020}, {"5"}},
      {"code not in the list", "N1*ST*ACME", "N1*QQ*ACME", {12466}, {"7"}},
      {"set count off", "SE*10*0001", "SE*11*0001", {12415}, {"4"}},
      {"syntax rule broken", "N1*ST*ACME*92*1234", "N1*ST*ACME*92", {12312, 12459}, {"2", ""}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    const std::string text = c.from.empty() ? original : Replaced(original, c.from, c.to);
    Outcome o = Read(Temp("po" + std::to_string(++n) + ".x12", text), {kApo}, {{10, 1}});
    EXPECT_EQ(o.stoppedWith, 0);
    EXPECT_EQ(o.Codes(), c.codes);
    EXPECT_EQ(o.Acks(), c.acks);
    EXPECT_EQ(o.handed.back().tag, "IEA");
    EXPECT_TRUE(o.eof);
    EXPECT_EQ(o.complete, 1);
  }
}

// SkipGroup and SkipTransactionSet resume at the next group or set header.
TEST_F(ClientVerify, SkipsResumeAtTheNextUnit) {
  const std::string file = Temp("skips.x12", Interchange("00401",
                                                         Group("PO", "1", "004010", Order("0001") + Order("0002"), 2) +
                                                             Group("PO", "2", "004010", Order("0003"), 1),
                                                         2));
  Open(file, {kApo});
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);  // GS 1
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);  // ST 0001
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);  // BEG
  EXPECT_EQ(ic.Call<int32_t>(kSkipTransactionSet), 1);
  Handed h = Current();
  EXPECT_EQ(h.kind, 16) << h.tag;  // ST 0002
  EXPECT_EQ(ic.Call<int32_t>(kSkipGroup), 1);
  h = Current();
  EXPECT_EQ(h.kind, 15) << h.tag;  // GS 2
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);
  EXPECT_EQ(Current().kind, 16);
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);
  EXPECT_EQ(Current().tag, "BEG");
  Outcome o = Walk();
  EXPECT_EQ(o.Codes(), std::vector<int32_t>{}) << o.Tags();
  EXPECT_EQ(o.handed.back().tag, "IEA");
}

// A second interchange of another version switches to the guideline of that
// version: its segments are placed on the 837's steps and loops.
TEST_F(ClientVerify, AVersionChangeInsideTheFileSwitchesTheGuideline) {
  const std::string claim =
      "ST*837*0001*005010X222A1~\nBHT*0019*00*0123*20260101*1200*CH~\nNM1*41*2*SUBMITTER*****46*123456789~\n"
      "PER*IC*JANE*TE*5555551234~\nNM1*40*2*RECEIVER*****46*987654321~\nHL*1**20*1~\n"
      "NM1*85*2*BILLING PROVIDER*****XX*1234567893~\nN3*123 MAIN STREET~\nN4*SPRINGFIELD*IL*627011234~\n"
      "REF*EI*123456789~\nHL*2*1*22*0~\nSBR*P*18*GROUP1******CI~\nNM1*IL*1*DOE*JOHN****MI*M123~\n"
      "NM1*PR*2*PAYER*****PI*12345~\nCLM*C1*100***11:B:1*Y*A*Y*Y~\nHI*ABK:J020~\nLX*1~\n"
      "SV1*HC:99213*100*UN*1***1~\nDTP*472*D8*20260101~\nSE*20*0001~\n";
  std::string x837 = Interchange("00501", Group("HC", "7", "005010X222A1", claim, 1));
  x837 = Replaced(x837, "*U*00501*", "*^*00501*");
  const std::string file = Temp("versions.x12", PurchaseOrders() + x837);
  Outcome o = Read(file, {kApo, kCorpus + "/sef/pyx12/837.5010.X222.A1.sef"});
  EXPECT_EQ(o.stoppedWith, 0);
  // The guideline's version "005 010 X222A1" gives version 005010, as ISA12 00501: no finding.
  EXPECT_EQ(o.Codes(), std::vector<int32_t>{});
  ASSERT_NE(o.Find("BEG"), nullptr);
  EXPECT_EQ(o.Find("BEG")->step, "BEG");
  ASSERT_NE(o.Find("NM1", 3), nullptr);
  EXPECT_EQ(o.Find("NM1", 3)->loop, "HL;NM1");
  EXPECT_EQ(o.Find("NM1", 3)->loopTag, "2010AA");
  EXPECT_EQ(o.Find("SV1")->loop, "HL;HL;CLM;LX");
  EXPECT_EQ(o.Find("SV1")->loopTag, "2400");
  EXPECT_EQ(o.handed.back().tag, "IEA");
  EXPECT_EQ(o.complete, 1);
}

// The read loop's outcomes: a segment handed out (with progress), a set the
// guideline lacks (passed over with a warning, or the read stopped with
// 12368 under option 4), a segment verification drops, and the end of the
// input (TranslateComplete, MoveNext still TRUE, EOF).
TEST_F(ClientVerify, TheReadLoopContract) {
  const std::string invoice = Replaced(Replaced(Order("0002"), "ST*850", "ST*810"), "BEG*", "BIG*");
  const std::string mixed =
      Temp("mixed.x12", Interchange("00401", Group("PO", "1", "004010", Order("0001") + invoice + Order("0003"), 3)));
  struct Case {
    const char* what;
    std::string file;
    int16_t option4;
    int32_t stoppedWith;
    std::vector<int32_t> codes;
    const char* tags;
    bool complete;
  };
  const Case cases[] = {
      {"every segment handed out",
       Temp("plain.x12", PurchaseOrders()),
       1,
       0,
       {},
       "ISA GS ST BEG REF N1 N3 N1 PO1 PO1 CTT SE GE IEA ",
       true},
      {"a set the guideline lacks is passed over",
       mixed,
       0,
       0,
       {12368, 12428},
       "ISA GS ST BEG REF N1 N3 N1 PO1 PO1 CTT SE ST BEG REF N1 N3 N1 PO1 PO1 CTT SE GE IEA ",
       true},
      {"with option 4 the read stops at it",
       mixed,
       1,
       12368,
       {12368},
       "ISA GS ST BEG REF N1 N3 N1 PO1 PO1 CTT SE ",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Outcome o = Read(c.file, {kApo}, {{4, c.option4}});
    EXPECT_EQ(o.stoppedWith, c.stoppedWith);
    EXPECT_EQ(o.Codes(), c.codes);
    EXPECT_EQ(o.Tags(), c.tags);
    EXPECT_EQ(o.complete, c.complete ? 1 : 0);
    if (c.complete) {
      EXPECT_GT(o.progress, 0);
      EXPECT_TRUE(o.eof);
      ic.Call<int32_t>(kMoveNext);  // at the end EOF stays TRUE
      EXPECT_EQ(ic.Get<int32_t>(kEOF), 1);
    }
  }
}

// pyx12's 834 guideline: its masks change what a use of a segment requires,
// and of the loops that start with the same segment the one whose codes take
// the segment's qualifier, or the next one once a loop's repeats are used up,
// gets the segment.
TEST_F(ClientVerify, MasksAndLoopsThatStartWithTheSameSegment) {
  const std::string enrolment =
      "ST*834*0001*005010X220A1~\nBGN*00*12456*20260101*1200****2~\nN1*P5*SPONSOR*FI*123456789~\n"
      "N1*IN*INSURER*FI*987654321~\nINS*Y*18*021*28*A***FT~\nREF*0F*123456789~\n"
      "NM1*IL*1*DOE*JOHN****34*123456789~\nNM1*31*1~\nN3*1 ELM ST~\nN4*CITY*CA*90210~\nSE*11*0001~\n";
  std::string text = Interchange("00501", Group("BE", "1", "005010X220A1", enrolment, 1));
  text = Replaced(text, "*U*00501*", "*^*00501*");
  const std::string guide = kCorpus + "/sef/pyx12/834.5010.X220.A1.sef";
  struct Case {
    const char* what;
    std::string from, to;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      // ISA12 00501 matches the guideline's version "005 010 X220A1".
      {"as it is", "", "", {}},
      // NM103 is optional (X) in the NM1 definition; the 2100A use's mask makes it mandatory.
      {"a mask's mandatory element missing", "NM1*IL*1*DOE*JOHN", "NM1*IL*1**JOHN", {6016}},
      // The 2100C use's mask leaves NM103 as defined.
      {"the same element under another mask", "NM1*31*1~", "NM1*31*1*DOE~", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Outcome o = Read(Temp("enrol" + std::to_string(++n) + ".x12", c.from.empty() ? text : Replaced(text, c.from, c.to)),
                     {guide});
    EXPECT_EQ(o.stoppedWith, 0);
    EXPECT_EQ(o.Codes(), c.codes);
    ASSERT_NE(o.Find("NM1", 2), nullptr);
    EXPECT_EQ(o.Find("N1", 1)->loopTag, "1000A");
    EXPECT_EQ(o.Find("N1", 2)->loopTag, "1000B");
    EXPECT_EQ(o.Find("NM1", 1)->loopTag, "2100A");
    EXPECT_EQ(o.Find("NM1", 2)->loopTag, "2100C");
    EXPECT_EQ(o.Find("N4")->loopTag, "2100C");
    EXPECT_EQ(o.Find("N4")->loop, "INS;NM1");
  }
}
