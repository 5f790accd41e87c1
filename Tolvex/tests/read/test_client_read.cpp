// Reading a corpus interchange as a client does: the engine created by its
// ProgID from the registered module, Include, Import, MoveNext until EOF,
// SegmentType and Segment of every handed-out segment, and skipping.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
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

// Engine and ediInterchange members (dispatch ids).
enum : int32_t { kCreateInterchange = 3 };
enum : int32_t { kEOF = 4, kSegment = 5, kSegmentType = 6, kInclude = 13, kMoveNext = 15, kImport = 16 };
enum : int32_t { kSkipTransactionSet = 58 };

int Regsvr(const std::string& module, bool unregister) {
  std::string tool = kBin + "/tolvex-regsvr", m = module, u = "/u", s = "/s";
  std::vector<char*> argv = {tool.data(), m.data(), s.data()};
  if (unregister) argv.push_back(u.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

class ClientRead : public ::testing::Test {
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
    ic = DispatchDriver(
        engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, kCorpus + "/edi/x12/simple810.edi", int16_t(0)));
    ASSERT_TRUE(ic.get());
    ic.Call<int32_t>(kInclude, kCorpus + "/sef/eidx/ain4010x.sef", int16_t(0));
    ic.Call<int32_t>(kImport);
  }
  void TearDown() override {
    ic.ReleaseDispatch();
    engine.ReleaseDispatch();
    ole::FreeUnusedLibraries();
  }
  DispatchDriver engine, ic;
};

}  // namespace

TEST_F(ClientRead, EverySegmentIsHandedOutWithItsKind) {
  // Import hands out the first segment, each MoveNext that answers TRUE the next.
  std::map<int32_t, int> kinds;
  int segments = 0;
  int guard = 0;
  do {
    ++kinds[ic.Get<int32_t>(kSegmentType)];
    EXPECT_TRUE(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
    ++segments;
  } while (++guard < 1000 && ic.Call<int32_t>(kMoveNext) == 1);
  EXPECT_EQ(segments, 58);
  EXPECT_EQ(kinds[13], 1);  // ISA
  EXPECT_EQ(kinds[15], 1);  // GS
  EXPECT_EQ(kinds[16], 2);  // ST
  EXPECT_EQ(kinds[9], 2);   // SE
  EXPECT_EQ(kinds[20], 1);  // GE
  EXPECT_EQ(kinds[22], 1);  // IEA
  EXPECT_EQ(kinds[1], 50);
  // At the end MoveNext keeps answering FALSE and EOF stays TRUE.
  EXPECT_EQ(ic.Get<int32_t>(kEOF), 1);
  EXPECT_EQ(ic.Call<int32_t>(kMoveNext), 0);
  EXPECT_EQ(ic.Get<int32_t>(kEOF), 1);
  EXPECT_EQ(ic.Get<int32_t>(kSegmentType), 22) << "the last segment stays the current one";
}

TEST_F(ClientRead, ASkippedTransactionSetResumesAtTheNextSet) {
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);  // GS
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);  // ST of the first set
  ASSERT_EQ(ic.Get<int32_t>(kSegmentType), 16);
  // The skip reads on to the first segment after the set.
  EXPECT_EQ(ic.Call<int32_t>(kSkipTransactionSet), 1);
  EXPECT_EQ(ic.Get<int32_t>(kSegmentType), 16) << "the second set's header";
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);
  EXPECT_EQ(ic.Get<int32_t>(kSegmentType), 1) << "its first data segment";
}
