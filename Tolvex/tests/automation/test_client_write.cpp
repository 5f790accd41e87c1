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

// Engine members.
enum : int32_t { kEngineCount = 1, kCreateInterchange = 3, kEngineOption = 9 };

// ediInterchange members (dispatch ids).
enum : int32_t {
  kCount = 1, kCurrentLoop, kCurrentStep, kEOF, kSegment, kSegmentType, kControlNumber, kElementTerminator,
  kSegmentTerminator, kISA, kIEA, kCompositeTerminator, kInclude, kMoveFirst, kMoveNext, kImport,
  kBeginFunctionalGroup, kBeginTransactionset, kClose, kCommit, kOption, kSetHeaderElement, kSetTrailerElement,
  kElementCodeTable, kDataElementTable, kDataSegmentTable, kCompositeElementTable, kTransactionsetTable, kAgency,
  kInterchangeHeader, kInterchangeTrailer, kDecimalNotation, kReleaseIndicator, kProperty, kCaptureBlock,
  kAppendFile, kBeginSecureFunctionalGroup, kBeginSecureTransactionset, kBeginInterchange, kGetLastErrorMessage,
  kSend, kSendParam, kSetGradeOfServiceRequest, kSetDeferredDeliveryRequest, kCreateAcknowledgment,
  kSetAcknowledgmentElement, kCreateDeliveryNotice, kSetDeliveryNoticeElement, kBeginGroup, kBeginSecureGroup,
  kIsValidDataType, kStandardVersion, kBeginSecureTransactionset2, kBeginSecureFunctionalGroup2, kBeginSecureGroup2,
  kSkipInterchange, kSkipGroup, kSkipTransactionSet, kSkipMessage, kFlush, kCommitLast, kSetControlVersion,
  kIsStandardVersionLoaded, kCurrentGuideHandle,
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

int Regsvr(const std::string& module, bool unregister) {
  std::vector<std::string> args = {kBin + "/tolvex-regsvr", module, "/s"};
  if (unregister) args.push_back("/u");
  return Spawn(args);
}

struct Raised {
  int code = 0;
  std::string description;
};

template <class F>
Raised Raise(F call) {
  try {
    call();
  } catch (const ole::DispatchException& e) {
    return {e.code(), e.description()};
  }
  return {};
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

class ClientWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    ASSERT_EQ(Regsvr(kBin + "/Tolvex_SEF.so", false), 0);
    ASSERT_EQ(Regsvr(kModule, false), 0);
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
  }
  void TearDown() override {
    engine.ReleaseDispatch();
    ole::FreeUnusedLibraries();
    EXPECT_EQ(ole::LoadedServerCount(), 0u) << "an object of the engine is still alive";
    EXPECT_EQ(Regsvr(kModule, true), 0);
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
    for (auto [id, value] : {std::pair{"I06", "SENDERID"}, {"I07", "RECEIVERID"}, {"I08", "261217"},
                             {"I09", "0304"}})
      EXPECT_EQ(ic.Call<int32_t>(kSetHeaderElement, ole::Variant(id), ole::Variant(value), ole::Variant()), 1)
          << id;
  }
  // tolvex-check over a written file: its exit status and what it printed.
  int Check(const std::string& file, const std::string& guide, std::string* printed) {
    const std::string out = file + ".check";
    const int rc = Spawn({kBin + "/tolvex-check", file, guide}, out);
    *printed = Slurp(out);
    return rc;
  }
  DispatchDriver engine;
};

}  // namespace

TEST_F(ClientWrite, AnInterchangeWithAGroupIsWrittenAtClose) {
  const std::string file = Path("envelope.x12");
  DispatchDriver ic = Generate(file);
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic.Call<int32_t>(kBeginInterchange), 1);
  Header(ic);
  EXPECT_EQ(ic.Get<int32_t>(kCount), 0);
  DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginGroup));
  EXPECT_EQ(ic.Get<int32_t>(kCount), 1);
  EXPECT_EQ(ic.Call<int32_t>(kCommit), 1);
  group.ReleaseDispatch();
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  const std::string text = Slurp(file);
  ASSERT_GE(text.size(), 106u) << text;
  EXPECT_EQ(text.substr(0, 106),
            "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0304*U*00401*000000001*0*T*>~");
  EXPECT_TRUE(Mentions(text, "GS*")) << text;
  EXPECT_TRUE(text.ends_with("IEA*1*000000001~")) << text;
}
