// ediInterchange as a client sees it: every operation runs as a task with
// its prerequisites; a write operation outside a generate session is
// refused with a report; a closed session runs nothing; sessions are replaced by file name;
// an instance without session answers empty results.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvex/tests/support/ClientCalls.h"
#include "Tolvex/tests/support/InterchangeMembers.h"
#include "Tolvex/tests/support/LogFolder.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

extern char** environ;

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kModule = kBin + "/Tolvex.so";
const ole::Guid kInterchangeIid = ole::MakeGuid("{9AB93F03-DE05-11D2-AEC5-00400528C91D}");

// Engine members.
enum : int32_t { kEngineCount = 1, kEngineErrors = 2, kCreateInterchange = 3, kEngineOption = 9 };

using namespace clienttest;  // ediInterchange members (dispatch ids), Raise, Mentions

int Regsvr(const std::string& module, bool unregister = false) { return clienttest::Regsvr(kBin, module, unregister); }

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

class ClientInterchange : public ::testing::Test {
 protected:
  // The engine, registered once for all the suite's cases.
  static void SetUpTestSuite() { registered_ = Regsvr(kModule) == 0; }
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
  std::string MakeFile(const std::string& name) const {
    std::string path = std::string(getenv("TOLVEX_TEST_TMP")) + "/" + name;
    std::ofstream(path) << "ISA*00*";
    return path;
  }
  DispatchDriver Create(const std::string& file, int16_t operation) {
    return DispatchDriver(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, operation));
  }
  DispatchDriver engine;
};

TEST_F(ClientInterchange, AReadingSessionRunsItsTasksInOrder) {
  DispatchDriver ic = Create(MakeFile("in.x12"), 0);
  ASSERT_TRUE(ic);
  void* iface = nullptr;
  ASSERT_EQ(ic.get()->QueryInterface(kInterchangeIid, &iface), S_OK);
  static_cast<ole::Unknown*>(iface)->Release();

  // Import needs Include first.
  Raised r = Raise([&] { ic.Call<int32_t>(kImport); });
  EXPECT_EQ(r.code, 12094);
  EXPECT_TRUE(Mentions(r.description, "Include() has not run yet, so Import() cannot run.")) << r.description;
  // Include takes kind 0 or 1.
  r = Raise([&] { ic.Call<int32_t>(kInclude, std::string("x.sef"), int16_t(2)); });
  EXPECT_EQ(r.code, 12223);
  // A failed Include still lets Import run (it is not refused any more).
  r = Raise([&] { ic.Call<int32_t>(kImport); });
  EXPECT_NE(r.code, 12094);
  EXPECT_NE(r.code, 12095);

  // Nothing read yet: EOF (no open reader), kind 2999, no segment, no loop.
  EXPECT_EQ(ic.Get<int32_t>(kEOF), 1);
  EXPECT_EQ(ic.Get<int32_t>(kSegmentType), 2999);
  EXPECT_EQ(ic.Get<int32_t>(kCount), 0);
  EXPECT_EQ(Raise([&] { ic.Get<ComPtr<ole::Dispatch>>(kSegment); }).code, 12086);
  EXPECT_FALSE(ic.Get<ComPtr<ole::Dispatch>>(kCurrentLoop));
  EXPECT_FALSE(ic.Get<ComPtr<ole::Dispatch>>(kCurrentStep));
  // Writing is refused outside a generate session.
  r = Raise([&] { ic.Get<ComPtr<ole::Dispatch>>(kInterchangeHeader); });
  EXPECT_EQ(r.code, 12381);
  EXPECT_TRUE(Mentions(r.description, "GetInterchangeHeader()")) << r.description;
  // Send of a reading session sends the input file itself, without a task
  // (here by mail, which no mail profile serves: the transfer fails).
  r = Raise([&] { ic.Call<int32_t>(kSend, std::string("x")); });
  EXPECT_EQ(r.code, 12360);

  // Properties and options.
  EXPECT_EQ(ic.Get<ole::Variant>(kProperty, int16_t(0)).i4(), 1);
  const int32_t handle = ic.Get<ole::Variant>(kProperty, int16_t(1)).i4();
  EXPECT_GT(handle, 0);
  ole::Variant binary = ic.Get<ole::Variant>(kProperty, int16_t(4));
  EXPECT_EQ(binary.vt(), ole::VT_BOOL);
  r = Raise([&] { ic.Get<ole::Variant>(kProperty, int16_t(8)); });
  EXPECT_EQ(r.code, 12283);
  EXPECT_TRUE(Mentions(r.description, "8 is not")) << r.description;
  EXPECT_EQ(Raise([&] { ic.Put(kProperty, int16_t(2), ole::Variant("x")); }).code, 12287);
  r = Raise([&] { ic.Call<int32_t>(kSetControlVersion, std::string("ZZ"), std::string("1")); });
  EXPECT_EQ(r.code, 12251);
  EXPECT_TRUE(Mentions(r.description, "ZZ")) << r.description;
  ic.Put(kOption, int16_t(3), int16_t(1));
  EXPECT_EQ(ic.Get<int16_t>(kOption, int16_t(3)), 1);
  ic.Put(kOption, int16_t(3), int16_t(0));
  EXPECT_EQ(ic.Get<int16_t>(kOption, int16_t(3)), 0);
  // Setting the handle leaves the session where the engine keeps it.
  ic.Put(kProperty, int16_t(1), ole::Variant(int32_t(4711)));
  EXPECT_EQ(ic.Get<ole::Variant>(kProperty, int16_t(1)).i4(), 4711);
  EXPECT_EQ(engine.Get<int32_t>(kEngineCount), 1);
  ic.ReleaseDispatch();
  EXPECT_EQ(engine.Get<int32_t>(kEngineCount), 0);
}

TEST_F(ClientInterchange, AGenerateSessionWaitsForItsTerminators) {
  DispatchDriver ic = Create(MakeFile("out.x12"), 1);
  ASSERT_TRUE(ic);
  // The element terminator is checked first, then segment, then composite.
  Raised r = Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")); });
  EXPECT_EQ(r.code, 12094);
  EXPECT_TRUE(Mentions(r.description, "SetElementTerminator() has not run yet, so BeginFunctionalGroup()"))
      << r.description;
  // A terminator cannot be read before it was set.
  r = Raise([&] { ic.Get<std::string>(kElementTerminator); });
  EXPECT_TRUE(Mentions(r.description, "SetElementTerminator() has not run yet, so GetElementTerminator()"))
      << r.description;
  ic.Put(kElementTerminator, std::string("*"));
  ic.Put(kCompositeTerminator, std::string(">"));
  r = Raise([&] { ic.Call<int32_t>(kCommit); });
  EXPECT_TRUE(Mentions(r.description, "SetSegmentTerminator() has not run yet, so Commit()")) << r.description;
  ic.Put(kSegmentTerminator, std::string("{126}"));
  EXPECT_EQ(ic.Get<std::string>(kSegmentTerminator), "~");
  EXPECT_EQ(ic.Get<std::string>(kElementTerminator), "*");
  // A refused terminator keeps the old value and is reported.
  EXPECT_NE(Raise([&] { ic.Put(kSegmentTerminator, std::string("*")); }).code, 0);
  EXPECT_EQ(ic.Get<std::string>(kSegmentTerminator), "~");
  // With the terminators set the group task is no longer refused for them.
  r = Raise([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginGroup); });
  EXPECT_NE(r.code, 12094);
}

TEST_F(ClientInterchange, AClosedSessionRunsNothing) {
  DispatchDriver ic = Create(MakeFile("closed.x12"), 0);
  ASSERT_TRUE(ic);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));  // no fixed wait
  EXPECT_EQ(ic.Call<int32_t>(kMoveNext), 0);
  EXPECT_EQ(ic.Call<int32_t>(kSkipGroup), 0);
  EXPECT_EQ(ic.Get<int32_t>(kEOF), 1);
  Raised r = Raise([&] { ic.Call<int32_t>(kCommit); });
  EXPECT_EQ(r.code, 12791);
  EXPECT_TRUE(Mentions(r.description, "Commit()")) << r.description;
  EXPECT_EQ(Raise([&] { ic.Call<int32_t>(kClose); }).code, 12791);
  // The refusal stands in the engine's error list.
  DispatchDriver errors(engine.Call<ComPtr<ole::Dispatch>>(kEngineErrors));
  EXPECT_TRUE(Mentions(errors.Get<std::string>(2), "12791")) << errors.Get<std::string>(2);
}

TEST_F(ClientInterchange, ATablesOnlySessionClosesToo) {
  DispatchDriver ic = Create(std::string(), 2);
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic.Get<int32_t>(kCurrentGuideHandle), -1);  // no guideline yet
  EXPECT_EQ(Raise([&] { ic.Call<int32_t>(kInclude, std::string("x.sef"), int16_t(5)); }).code, 12223);
  // Send runs its write task here, whose precondition names BeginInterchange().
  Raised r = Raise([&] { ic.Call<int32_t>(kSend, std::string("x")); });
  EXPECT_EQ(r.code, 12381);
  EXPECT_TRUE(Mentions(r.description, "BeginInterchange()")) << r.description;
  EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  EXPECT_EQ(ic.Call<int32_t>(kMoveNext), 0);
  EXPECT_EQ(Raise([&] { ic.Call<int32_t>(kInclude, std::string("x.sef"), int16_t(0)); }).code, 12791);
}

TEST_F(ClientInterchange, TheSameFileReplacesTheSession) {
  engine.Put(kEngineOption, int16_t(0), int16_t(1));  // debug log beside the library
  const std::string file = MakeFile("same.x12");
  DispatchDriver first = Create(file, 0);
  ASSERT_TRUE(first);
  std::string upper = file;
  for (size_t i = upper.rfind('/') + 1; i < upper.size(); ++i) upper[i] = static_cast<char>(toupper(upper[i]));
  std::ofstream(upper) << "ISA*00*";
  DispatchDriver second = Create(upper, 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(engine.Get<int32_t>(kEngineCount), 1);
  // The old object fronts nothing now: empty results, nothing raised.
  EXPECT_EQ(first.Get<int32_t>(kEOF), 0);
  EXPECT_EQ(first.Get<int32_t>(kSegmentType), 0);
  EXPECT_EQ(first.Call<int32_t>(kMoveNext), 0);
  EXPECT_EQ(second.Get<int32_t>(kEOF), 1);
  second.ReleaseDispatch();
  DispatchDriver third = Create(MakeFile("third.x12"), 0);
  ASSERT_TRUE(third);
  engine.ReleaseDispatch();  // the engine shuts its sessions down
  EXPECT_EQ(third.Get<int32_t>(kSegmentType), 0);
  std::ifstream log(EngineLogFolder() + "/Tolvex1.LOG");
  std::stringstream lines;
  lines << log.rdbuf();
  EXPECT_TRUE(Mentions(lines.str(), "Shutting down interchanges.")) << lines.str().size();
  std::remove((EngineLogFolder() + "/Tolvex1.LOG").c_str());
}

TEST_F(ClientInterchange, AnInstanceWithoutSessionAnswersEmpty) {
  DispatchDriver ic;
  ASSERT_TRUE(ic.CreateDispatch("Tolvex.ediInterchange"));
  EXPECT_EQ(ic.Get<int32_t>(kCount), 0);
  EXPECT_EQ(ic.Get<int32_t>(kEOF), 0);
  EXPECT_FALSE(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
  EXPECT_EQ(ic.Get<std::string>(kStandardVersion), "");
  EXPECT_EQ(ic.Get<ole::Variant>(kProperty, int16_t(1)).vt(), ole::VT_EMPTY);
  EXPECT_EQ(ic.Get<ole::Variant>(kSendParam, int16_t(0)).vt(), ole::VT_EMPTY);
  EXPECT_EQ(ic.Get<int32_t>(kCurrentGuideHandle), 0);
  ic.Put(kElementTerminator, std::string("*"));
  ic.Put(kAgency, int32_t(7));
  EXPECT_EQ(ic.Call<int32_t>(kMoveNext), 0);
  EXPECT_EQ(ic.Call<int32_t>(kClose), 0);
  EXPECT_FALSE(ic.Call<ComPtr<ole::Dispatch>>(kBeginGroup));
}

}  // namespace
