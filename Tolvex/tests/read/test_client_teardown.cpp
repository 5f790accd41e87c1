// A client that ends while it still holds an engine after Include: the
// engine goes with the process (its manager destroys it at exit) and calls
// into no module that may have ended before it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Tolvex/tests/support/ClientCalls.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kCorpus = TOLVEX_CORPUS;

// Engine and ediInterchange members (dispatch ids).
enum : int32_t { kCreateInterchange = 3 };
enum : int32_t { kInclude = 13, kImport = 16 };
enum : int16_t { kTranslate = 0 };
enum : int { kNoEngine = 3, kNoGuideline = 4 };

[[noreturn]] void ReadAndEndHoldingTheEngine() {
  ole::CoInitializeEx();
  // Never released: the process ends with both held.
  auto* engine = new DispatchDriver;
  if (!engine->CreateDispatch("Tolvex.ediEngine")) _exit(kNoEngine);
  auto* ic = new DispatchDriver(engine->Call<ComPtr<ole::Dispatch>>(
      kCreateInterchange, kCorpus + "/edi/x12/simple810.edi", int16_t(kTranslate)));
  if (!ic->get() || !ic->Call<int32_t>(kInclude, kCorpus + "/sef/eidx/ain4010x.sef", int16_t(0))) _exit(kNoGuideline);
  ic->Call<int32_t>(kImport);
  std::exit(0);
}

}  // namespace

TEST(ClientTeardown, AClientEndingWithItsEngineHeldEndsCleanly) {
  ASSERT_EQ(clienttest::Regsvr(kBin, kBin + "/Tolvex_SEF.so"), 0);
  ASSERT_EQ(clienttest::Regsvr(kBin, kBin + "/Tolvex.so"), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ReadAndEndHoldingTheEngine();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the client died of signal " << WTERMSIG(status);
  // The sanitizers end the process with their own status on a fault.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
