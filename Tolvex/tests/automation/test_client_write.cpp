// Writing an interchange as a client does, through the registered engine
// alone: the terminators, the interchange header and trailer, groups and
// transaction sets begun, Commit, Flush and CommitLast, Close writing the
// file; the XML form; the refusals of the write operations.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvex/interface/EngineEvents.h"
#include "Tolvex/tests/support/ClientCalls.h"
#include "Tolvex/tests/support/GroupHeader.h"
#include "Tolvex/tests/support/InterchangeMembers.h"
#include "Tolvex/tests/support/XmlShape.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

extern char** environ;

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kModule = kBin + "/Tolvex.so";
const std::string kCorpus = TOLVEX_CORPUS;
const std::string kOrderGuide = kCorpus + "/sef/eidx/apo4010x.sef";
// An EDIFACT ORDERS guideline among the reader's test fixtures.
const std::string kSource = __FILE__;
const std::string kEdifactGuide = kSource.substr(0, kSource.rfind('/')) + "/../read/fixtures/orders_d96a.sef";

// Engine members.
enum : int32_t { kEngineCount = 1, kCreateInterchange = 3, kEngineOption = 9 };

using namespace clienttest;  // ediInterchange members (dispatch ids)

using client::kEngineEventsIid;

// The engine's events: how often generation was reported complete.
class Sink : public client::EngineEvents {
 public:
  void GenerateComplete(int32_t, int32_t, const std::string&) override { ++generated; }
  int generated = 0;
};

// ediFunctionalGroup and ediTransactionset members.
enum : int32_t { kGroupBeginTransactionset = 4, kGroupClose = 5, kGroupSetHeaderElement = 6 };
enum : int32_t {
  kSetClose = 5,
  kSetSegmentElement = 10,
  kSetHeaderElementOfSet = 16,
  kSetSegmentElementInLoopInstance = 23
};
// ediDataSegment members.
enum : int32_t { kSegmentId = 3, kSegmentBuffer = 22 };
// sefSetsTable members.
enum : int32_t { kTableCount = 1, kLoadTransactionSet = 3 };

int Spawn(std::vector<std::string> args, const std::string& output = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Regsvr(const std::string& module, bool unregister) { return clienttest::Regsvr(kBin, module, unregister); }
using clienttest::Mentions;
using clienttest::Raise;
using clienttest::Raised;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

class ClientWrite : public ::testing::Test {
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
  }
  void TearDown() override {
    engine.ReleaseDispatch();
    ole::FreeUnusedLibraries();
    EXPECT_EQ(ole::LoadedServerCount(), 0u) << "an object of the engine is still alive";
  }
  std::string Path(const std::string& name) const { return std::string(getenv("TOLVEX_TEST_TMP")) + "/" + name; }
  // A generate session against the purchase order guideline, its three
  // terminators set.
  DispatchDriver Generate(const std::string& file, const std::string& guide = kOrderGuide) {
    DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(1)));
    EXPECT_TRUE(ic);
    if (!ic) return ic;
    EXPECT_EQ(ic.Call<int32_t>(kInclude, guide, int16_t(0)), 1);
    EXPECT_EQ(ic.Call<int32_t>(kImport), 1);
    ic.Put(kElementTerminator, std::string("*"));
    ic.Put(kSegmentTerminator, std::string("~"));
    ic.Put(kCompositeTerminator, std::string(">"));
    return ic;
  }
  void Header(DispatchDriver& ic) {
    for (auto [id, value] : {std::pair{"I06", "SENDERID"}, {"I07", "RECEIVERID"}, {"I08", "261217"}, {"I09", "0304"}})
      EXPECT_EQ(ic.Call<int32_t>(kSetHeaderElement, ole::Variant(id), ole::Variant(value), ole::Variant()), 1) << id;
  }
  // tolvex-check over a written file: its exit status and what it printed.
  int Check(const std::string& file, const std::string& guide, std::string* printed) {
    const std::string out = file + ".check";
    const int rc = Spawn({kBin + "/tolvex-check", file, guide}, out);
    *printed = Slurp(out);
    return rc;
  }
  // An EDIFACT interchange for file against the D96A guideline with the
  // element, segment and composite separators of separators ("?" releases,
  // "." the decimal mark; option 5 for UNA when asked), its UNB, and an ORDERS
  // message begun.
  void BeginOrder(const std::string& file, const std::string& separators, bool una, DispatchDriver* ic,
                  DispatchDriver* message) {
    *ic = DispatchDriver(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(1)));
    ASSERT_TRUE(*ic);
    ASSERT_EQ(ic->Call<int32_t>(kInclude, kEdifactGuide, int16_t(0)), 1);
    ASSERT_EQ(ic->Call<int32_t>(kImport), 1);
    if (una) ic->Put(kOption, int16_t(5), int16_t(1));
    ic->Put(kElementTerminator, separators.substr(0, 1));
    ic->Put(kSegmentTerminator, separators.substr(1, 1));
    ic->Put(kCompositeTerminator, separators.substr(2, 1));
    ic->Put(kReleaseIndicator, std::string("?"));
    ic->Put(kDecimalNotation, std::string("."));
    for (auto [element, value, component] : {std::tuple{"S001", "3", "0002"},
                                             {"S002", "SENDER", "0004"},
                                             {"S003", "RECEIVER", "0010"},
                                             {"S004", "261217", "0017"},
                                             {"S004", "0304", "0019"}})
      ASSERT_EQ(
          ic->Call<int32_t>(kSetHeaderElement, ole::Variant(element), ole::Variant(value), ole::Variant(component)), 1)
          << element;
    *message = DispatchDriver(ic->Call<ComPtr<ole::Dispatch>>(kBeginTransactionset, std::string("ORDERS")));
    ASSERT_TRUE(*message);
    for (auto [value, component] : {std::pair{"ORDERS", "0065"}, {"D", "0052"}, {"96A", "0054"}, {"UN", "0051"}})
      message->Call<int32_t>(kSetHeaderElementOfSet, ole::Variant("S009"), ole::Variant(value),
                             ole::Variant(component));
  }
  DispatchDriver engine;
};

ole::Variant V(const char* s) { return ole::Variant(s); }
ole::Variant V(int32_t n) { return ole::Variant(n); }
const ole::Variant kNone;

// Values of one segment by element position.
using Values = std::vector<std::pair<int32_t, const char*>>;

// A segment outside loops (table, id) or in an instance of a loop.
void Put(DispatchDriver& set, int16_t table, const char* id, const Values& values) {
  for (auto [position, value] : values)
    ASSERT_EQ(set.Call<int32_t>(kSetSegmentElement, table, V(id), V(position), V(value), kNone, int32_t(1)), 1)
        << id << position;
}
void PutInLoop(DispatchDriver& set, int16_t table, const char* id, const char* path, int32_t instance,
               const Values& values) {
  for (auto [position, value] : values)
    ASSERT_EQ(set.Call<int32_t>(kSetSegmentElementInLoopInstance, table, std::string(id), std::string(path),
                                V(position), V(value), kNone, int32_t(1), instance, kNone),
              1)
        << id << position << " instance " << instance;
}

// The purchase order of the golden text: header elements, two TA1, one
// group, one 850 whose segments are assigned out of guideline order, with two
// N1 loop instances and three PO1 lines.
void WriteOrder(DispatchDriver& ic, int32_t commit) {
  for (auto [id, value] : {std::pair{"I06", "SENDERID"}, {"I07", "RECEIVERID"}, {"I08", "261217"}, {"I09", "0304"}})
    ASSERT_EQ(ic.Call<int32_t>(kSetHeaderElement, V(id), V(value), kNone), 1) << id;
  for (const char* date : {"261216", "261215"}) {
    ASSERT_EQ(ic.Call<int32_t>(kCreateAcknowledgment), 1);
    for (auto [id, value] :
         {std::pair{"I12", "000000007"}, {"I08", date}, {"I09", "1200"}, {"I17", "A"}, {"I18", "000"}})
      ASSERT_EQ(ic.Call<int32_t>(kSetAcknowledgmentElement, V(id), V(value), kNone), 1) << id;
  }
  DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
  ASSERT_TRUE(group);
  for (auto [id, value] : engine::testing::GroupHeaderValues("PO"))
    ASSERT_EQ(group.Call<int32_t>(kGroupSetHeaderElement, V(id), V(value), kNone), 1) << id;
  DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
  ASSERT_TRUE(set);
  PutInLoop(set, 2, "PO1", "PO1;", 2, {{1, "3"}, {2, "1"}, {3, "EA"}, {4, "12.5"}, {6, "VP"}, {7, "P3"}});
  PutInLoop(set, 3, "CTT", "CTT;", 0, {{1, "3"}});
  PutInLoop(set, 1, "N3", "N1;", 1, {{1, "2 DOCK RD"}});
  PutInLoop(set, 1, "N1", "N1;", 1, {{1, "ST"}, {2, "SHIP CO"}});
  PutInLoop(set, 2, "PO1", "PO1;", 0, {{1, "1"}, {2, "10"}, {3, "EA"}, {4, "9.5"}, {6, "VP"}, {7, "P1"}});
  Put(set, 1, "BEG", {{1, "00"}, {2, "SA"}, {3, "PO1"}, {5, "20261201"}});
  PutInLoop(set, 1, "N1", "N1;", 0, {{1, "BT"}, {2, "BILL CO"}});
  PutInLoop(set, 2, "PO1", "PO1;", 1, {{1, "2"}, {2, "5"}, {3, "EA"}, {4, "20"}, {6, "VP"}, {7, "P2"}});
  PutInLoop(set, 1, "N3", "N1;", 0, {{1, "1 MAIN ST"}});
  ASSERT_EQ(ic.Call<int32_t>(commit), 1);
}

// Derived by hand: the ISA elements padded to their fixed lengths (ISA02 and
// ISA04 ten blanks), the date and time as set, ISA12 from the guideline's
// version 004 and release 010, ISA13 the session's first interchange padded
// to nine digits, ISA16 the composite terminator; both TA1 before GS in the
// order created; the set's body in guideline order (BEG, the N1 loop twice
// with its N3, the PO1 loop three times, CTT); ST02 the group's first set
// padded to four digits; SE01 counts ST through SE (11); GE01 one set, GE02
// the group number; IEA01 one group, IEA02 the ISA13.
const std::string kGolden =
    "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0304*U*00401*000000001*0*T*>~"
    "TA1*000000007*261216*1200*A*000~"
    "TA1*000000007*261215*1200*A*000~"
    "GS*PO*SENDER*RECEIVER*20261217*0304*1*X*004010~"
    "ST*850*0001~"
    "BEG*00*SA*PO1**20261201~"
    "N1*BT*BILL CO~"
    "N3*1 MAIN ST~"
    "N1*ST*SHIP CO~"
    "N3*2 DOCK RD~"
    "PO1*1*10*EA*9.5**VP*P1~"
    "PO1*2*5*EA*20**VP*P2~"
    "PO1*3*1*EA*12.5**VP*P3~"
    "CTT*3~"
    "SE*11*0001~"
    "GE*1*1~"
    "IEA*1*000000001~";

}  // namespace

TEST_F(ClientWrite, AnInterchangeWithAGroupIsWrittenAtClose) {
  const std::string file = Path("envelope.x12");
  DispatchDriver ic = Generate(file);
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic.Call<int32_t>(kBeginInterchange), 1);
  // The control number is the writer's; setting the property changes nothing.
  EXPECT_EQ(ic.Get<std::string>(kControlNumber), "000000001");
  ic.Put(kControlNumber, std::string("123"));
  EXPECT_EQ(ic.Get<std::string>(kControlNumber), "000000001");
  Header(ic);
  // ISA13 set by the client is the interchange's control number (IEA02 too).
  EXPECT_EQ(ic.Call<int32_t>(kSetHeaderElement, ole::Variant("I12"), ole::Variant("000000042"), ole::Variant()), 1);
  EXPECT_EQ(ic.Get<int32_t>(kCount), 0);
  DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginGroup));
  EXPECT_EQ(ic.Get<int32_t>(kCount), 1);
  EXPECT_EQ(ic.Call<int32_t>(kCommit), 1);
  group.ReleaseDispatch();
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  const std::string text = Slurp(file);
  ASSERT_GE(text.size(), 106u) << text;
  EXPECT_EQ(
      text.substr(0, 106),
      "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0304*U*00401*000000042*0*T*>~");
  EXPECT_TRUE(Mentions(text, "GS*")) << text;
  EXPECT_TRUE(text.ends_with("IEA*1*000000042~")) << text;
}

TEST_F(ClientWrite, ThePurchaseOrderIsTheGoldenTextAndReadsBackClean) {
  const std::string file = Path("order.x12");
  {
    DispatchDriver ic = Generate(file);
    ASSERT_TRUE(ic);
    WriteOrder(ic, kCommit);
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  const std::string text = Slurp(file);
  EXPECT_EQ(text, kGolden);
  EXPECT_EQ(text.find('~'), 105u);
  std::string printed;
  EXPECT_EQ(Check(file, kOrderGuide, &printed), 0) << printed;
  EXPECT_TRUE(Mentions(printed, "17 segments, 1 transaction sets, 1 groups: 0 errors, 0 warnings")) << printed;
}

TEST_F(ClientWrite, CommitFlushAndCommitLastGiveTheSameText) {
  for (int32_t commit : {kCommit, kFlush, kCommitLast}) {
    const std::string file = Path("order" + std::to_string(commit) + ".x12");
    {
      DispatchDriver ic = Generate(file);
      ASSERT_TRUE(ic);
      WriteOrder(ic, commit);
      EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
    }
    EXPECT_EQ(Slurp(file), kGolden) << "commit member " << commit;
  }
}

using tolvex::engine::testing::ParseXml;
using tolvex::engine::testing::XmlShape;

TEST_F(ClientWrite, TheXmlFormNestsTheUnitsAndTagsEveryLoopInstance) {
  const std::string file = Path("order.xml");
  {
    DispatchDriver ic = Generate(file);
    ASSERT_TRUE(ic);
    ic.Put(kProperty, int16_t(3), ole::Variant(int32_t(2)));
    EXPECT_EQ(ic.Get<ole::Variant>(kProperty, int16_t(3)).i4(), 2);
    WriteOrder(ic, kCommit);
    EXPECT_EQ(ic.Call<int32_t>(kFlush), 1);  // the declaration and the root start stay single
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  const std::string text = Slurp(file);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";
  ASSERT_EQ(text.rfind(declaration, 0), 0u) << text.substr(0, 200);
  EXPECT_EQ(text.find(declaration, 1), std::string::npos);
  const XmlShape shape = ParseXml(text);
  ASSERT_TRUE(shape.ok) << text;
  EXPECT_EQ(shape.roots, 1);
  ASSERT_FALSE(shape.elements.empty());
  const std::string root = shape.elements.front().second;
  EXPECT_EQ(root.rfind("EDI", 0), 0u) << root;
  EXPECT_EQ(text.find("</" + root + ">"), text.size() - root.size() - 3) << "the root ends once, at the end";
  // Interchange > group > transaction set, each once.
  std::vector<std::pair<int, std::string>> frames;
  for (const auto& e : shape.elements)
    if (e.second.find("-Control") != std::string::npos) frames.push_back(e);
  EXPECT_EQ(frames, (std::vector<std::pair<int, std::string>>{
                        {1, "Interchange-Control"}, {2, "Functional-Group-Control"}, {3, "Transaction-Set-Control"}}));
  // One element per loop instance: two N1 loops, three PO1 lines, one CTT.
  EXPECT_EQ(shape.Count("N1-LOOP"), 2);
  EXPECT_EQ(shape.Count("PO1-LOOP"), 3);
  EXPECT_EQ(shape.Count("CTT-LOOP"), 1);
  for (const auto& e : shape.elements) {
    if (e.second.ends_with("-LOOP")) {
      EXPECT_EQ(e.first, 4) << e.second;
    }
  }
}

// Separators other than the default service characters need UNA to be read:
// it is written without option 5 too; the default ones are written without.
TEST_F(ClientWrite, AnEdifactOrderWithOtherSeparatorsCarriesItsUna) {
  for (const bool other : {true, false}) {
    SCOPED_TRACE(other ? "other separators" : "default separators");
    const std::string file = Path(other ? "orders_other.edi" : "orders_default.edi");
    {
      DispatchDriver ic, message;
      ASSERT_NO_FATAL_FAILURE(BeginOrder(file, other ? "*~>" : "+':", false, &ic, &message));
      ASSERT_EQ(message.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t(1), std::string("BGM"), std::string(""),
                                      V("C002"), ole::Variant(std::string("ORDER1")), V("1000"), int32_t(1), int32_t(0),
                                      kNone),
                1);
      ASSERT_EQ(message.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t(1), std::string("UNS"), std::string(""),
                                      V("0081"), ole::Variant(std::string("S")), V(""), int32_t(1), int32_t(0), kNone),
                1);
      ASSERT_EQ(ic.Call<int32_t>(kCommit), 1);
      message.ReleaseDispatch();
      EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
    }
    const std::string text = Slurp(file);
    EXPECT_EQ(text.rfind(other ? "UNA>*.? ~UNB*UNOA>3*SENDER*" : "UNB+UNOA:3+SENDER+", 0), 0u) << text;
    // Read back split into its segments (the message lacks a mandatory DTM: one warning).
    std::string printed;
    Check(file, kEdifactGuide, &printed);
    EXPECT_TRUE(Mentions(printed, "6 segments, 1 transaction sets, 0 groups: 0 errors, 1 warnings")) << printed;
  }
}

TEST_F(ClientWrite, AnEdifactOrderWithUnaAndReleaseCharactersReadsBackItsValues) {
  const std::string file = Path("orders.edi");
  const std::string name = "O'NEIL+SONS:PART?2";
  {
    DispatchDriver ic, message;
    ASSERT_NO_FATAL_FAILURE(BeginOrder(file, "+':", true, &ic, &message));  // with the service string advice
    auto put = [&](const char* id, const char* path, int32_t instance, const char* element, const char* component,
                   const std::string& value) {
      ASSERT_EQ(message.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t(1), std::string(id), std::string(path),
                                      V(element), ole::Variant(value), V(component), int32_t(1), instance, kNone),
                1)
          << id;
    };
    put("NAD", "NAD;", 0, "3035", "", "BY");
    put("NAD", "NAD;", 0, "C080", "3036", name);
    put("BGM", "", 0, "C002", "1000", "ORDER?1");
    put("DTM", "", 0, "C507", "2005", "137");
    put("DTM", "", 0, "C507", "2380", "20261217");
    put("UNS", "", 0, "0081", "", "S");
    ASSERT_EQ(ic.Call<int32_t>(kCommit), 1);
    message.ReleaseDispatch();
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  const std::string text = Slurp(file);
  EXPECT_EQ(text.rfind("UNA:+.? 'UNB+UNOA:3+SENDER+RECEIVER+261217:0304+", 0), 0u) << text;
  EXPECT_TRUE(Mentions(text, "NAD+BY+++O?'NEIL?+SONS?:PART??2'")) << text;
  EXPECT_TRUE(Mentions(text, "BGM+:::ORDER??1'")) << text;
  std::string printed;
  EXPECT_EQ(Check(file, kEdifactGuide, &printed), 0) << printed;

  // Read back through the engine: the values as they were assigned.
  DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(0)));
  ASSERT_TRUE(ic);
  ASSERT_EQ(ic.Call<int32_t>(kInclude, kEdifactGuide, int16_t(0)), 1);
  ASSERT_EQ(ic.Call<int32_t>(kImport), 1);
  std::vector<std::string> tags;
  std::string nadName, orderNumber;
  for (int guard = 0; guard < 50; ++guard) {
    DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
    if (segment) {
      const std::string tag = segment.Get<std::string>(kSegmentId);
      if (tags.empty() || tags.back() != tag || tag == "NAD") tags.push_back(tag);
      if (tag == "NAD") nadName = segment.Get<ole::Variant>(24, V("C080"), V("3036")).ToString();
      if (tag == "BGM") orderNumber = segment.Get<ole::Variant>(24, V("C002"), V("1000")).ToString();
    }
    if (ic.Get<int32_t>(kEOF) || !ic.Call<int32_t>(kMoveNext)) break;
  }
  EXPECT_EQ(nadName, name);
  EXPECT_EQ(orderNumber, "ORDER?1");
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
}

TEST_F(ClientWrite, SecuredBeginsAreX12OnlyAndNeedACryptEngine) {
  {
    DispatchDriver ic = Generate(Path("secured.x12"));
    ASSERT_TRUE(ic);
    for (int32_t member : {kBeginSecureFunctionalGroup, kBeginSecureFunctionalGroup2, kBeginSecureTransactionset,
                           kBeginSecureTransactionset2}) {
      Raised r = Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(member, std::string("850")); });
      EXPECT_EQ(r.code, 12442) << member << " " << r.description;
    }
    for (int32_t member : {kBeginSecureGroup, kBeginSecureGroup2})
      EXPECT_EQ(Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(member); }).code, 12442) << member;
    // Nothing was begun by the refusals.
    EXPECT_EQ(ic.Get<int32_t>(kCount), 0);
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, Path("secured.edi"), int16_t(1)));
  ASSERT_TRUE(ic);
  ASSERT_EQ(ic.Call<int32_t>(kInclude, kEdifactGuide, int16_t(0)), 1);
  ASSERT_EQ(ic.Call<int32_t>(kImport), 1);
  ic.Put(kElementTerminator, std::string("+"));
  ic.Put(kSegmentTerminator, std::string("'"));
  ic.Put(kCompositeTerminator, std::string(":"));
  Raised r = Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginSecureTransactionset, std::string("ORDERS")); });
  EXPECT_EQ(r.code, 12434);
  EXPECT_TRUE(Mentions(r.description, "BeginTransactionset()")) << r.description;
  r = Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginSecureGroup2); });
  EXPECT_EQ(r.code, 12434);
  EXPECT_TRUE(Mentions(r.description, "BeginFunctionalGroup()")) << r.description;
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
}

TEST_F(ClientWrite, TheSegmentsAndTablesOfAGenerateSession) {
  DispatchDriver ic = Generate(Path("segments.x12"));
  ASSERT_TRUE(ic);
  Header(ic);
  // The interchange header and trailer as segment objects over the writer's.
  DispatchDriver isa(ic.Get<ComPtr<ole::Dispatch>>(kISA));
  ASSERT_TRUE(isa);
  EXPECT_EQ(isa.Get<std::string>(kSegmentId), "ISA");
  EXPECT_EQ(isa.Get<ole::Variant>(24, V("I06"), kNone).ToString(), "SENDERID");
  EXPECT_EQ(ic.Call<int32_t>(kSetTrailerElement, V("I16"), V("7"), kNone), 1);
  DispatchDriver iea(ic.Get<ComPtr<ole::Dispatch>>(kInterchangeTrailer));
  ASSERT_TRUE(iea);
  EXPECT_EQ(iea.Get<std::string>(kSegmentId), "IEA");
  // The step table object loads a set through its session.
  DispatchDriver table(ic.Get<ComPtr<ole::Dispatch>>(kTransactionsetTable));
  ASSERT_TRUE(table);
  EXPECT_EQ(table.Call<int32_t>(kLoadTransactionSet, std::string("X"), std::string("004010"), std::string("850")), 1);
  EXPECT_GT(table.Get<int32_t>(kTableCount), 10);
  table.ReleaseDispatch();
  isa.ReleaseDispatch();
  iea.ReleaseDispatch();
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
}

TEST_F(ClientWrite, WriteOperationsOfAReadingSessionAreRefused) {
  std::ofstream(Path("in.x12")) << "ISA*00*";
  DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, Path("in.x12"), int16_t(0)));
  ASSERT_TRUE(ic);
  ic.Put(kElementTerminator, std::string("*"));
  ic.Put(kSegmentTerminator, std::string("~"));
  ic.Put(kCompositeTerminator, std::string(">"));
  for (auto [member, method] : {std::pair{kBeginInterchange, "BeginInterchange()"},
                                {kCommit, "Commit()"},
                                {kFlush, "Commit()"},
                                {kCommitLast, "Commit()"}}) {
    Raised r = Raise([&] { ic.Call<int32_t>(member); });
    EXPECT_EQ(r.code, 12381) << method;
    EXPECT_TRUE(Mentions(r.description, method)) << r.description;
  }
  Raised r = Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginTransactionset, std::string("850")); });
  EXPECT_EQ(r.code, 12381);
  EXPECT_TRUE(Mentions(r.description, "BeginTransactionset()")) << r.description;
  r = Raise([&] { ic.Call<int32_t>(kSetHeaderElement, V("I06"), V("X"), kNone); });
  EXPECT_EQ(r.code, 12381);
  EXPECT_EQ(ic.Get<int32_t>(kCount), 0);
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
}

TEST_F(ClientWrite, GenerationIsCompleteOnlyWhenTheFileWasWritten) {
  auto sink = ole::MakeObject<Sink>();
  uint32_t cookie = 0;
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie), S_OK);
  {
    DispatchDriver ic = Generate(Path("complete.x12"));
    ASSERT_TRUE(ic);
    DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginGroup));
    group.ReleaseDispatch();
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  EXPECT_EQ(sink->generated, 1);
  EXPECT_TRUE(Slurp(Path("complete.x12")).starts_with("ISA*"));
  {
    // The output cannot reach its file: Close fails and nothing is complete.
    DispatchDriver ic = Generate(Path("no/such/folder/out.x12"));
    ASSERT_TRUE(ic);
    DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginGroup));
    group.ReleaseDispatch();
    EXPECT_NE(Raise([&] { ic.Call<int32_t>(kClose); }).code, 0);
  }
  EXPECT_EQ(sink->generated, 1);
  {
    // A generate session that wrote nothing reports no generation.
    DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, Path("none.x12"), int16_t(1)));
    ASSERT_TRUE(ic);
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  EXPECT_EQ(sink->generated, 1);
  ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie);
}

TEST_F(ClientWrite, EveryBegunInterchangeIsWrittenInTurn) {
  const std::string file = Path("two.x12");
  {
    DispatchDriver ic = Generate(file);
    ASSERT_TRUE(ic);
    for (int n = 0; n < 2; ++n) {
      EXPECT_EQ(ic.Call<int32_t>(kBeginInterchange), 1);
      Header(ic);
      DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginGroup));
      EXPECT_EQ(ic.Get<int32_t>(kCount), 1);  // the groups of the current interchange
    }
    // An identifier longer than the task record takes is refused, never cut.
    Raised r = Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginTransactionset, std::string(600, 'X')); });
    EXPECT_EQ(r.code, 12792);
    EXPECT_TRUE(Mentions(r.description, "511")) << r.description;
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  const std::string text = Slurp(file);
  const size_t second = text.find("ISA*", 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.substr(90, 9), "000000001") << text;
  EXPECT_EQ(text.substr(second + 90, 9), "000000002") << text;
  EXPECT_TRUE(Mentions(text.substr(0, second), "IEA*1*000000001~")) << text;
  EXPECT_TRUE(text.ends_with("IEA*1*000000002~")) << text;
}
