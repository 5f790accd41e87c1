// A start-up without a core file (this binary runs from a folder that holds
// every fake library but the core): the missing core is only logged, the
// rest starts, and the core's wrappers answer without a call.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/tests/support/RecordingEngine.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

TEST(FrameMissingCore, StartUpGoesOnWithoutTheCore) {
  const std::string journal = enginetest::StartJournal("nocore-journal.txt");
  CManager manager;
  manager.SetModuleHandle(ThisModule());
  SetTheManager(&manager);

  enginetest::RecordingEngine engine;
  EXPECT_EQ(manager.Initialize(&engine), 1);
  EXPECT_EQ(enginetest::ReadLines(journal),
            (std::vector<std::string>{"service:load", "service:InitDLL", "sec:load", "comm:load"}));
  EXPECT_FALSE(manager.Core().IsLoaded());
  EXPECT_NE(manager.GetCommServices(), nullptr);
  EXPECT_TRUE(IsWindowClassRegistered(kWindowClassName));
  EXPECT_EQ(manager.Core().EngineInstance(&engine), static_cast<int32_t>(codes::kExportMissing));
  EXPECT_EQ(engine.CoreHandle(), nullptr);
  manager.Terminate();
  EXPECT_EQ(enginetest::ReadLines(journal).back(), "service:unload");

  SetTheManager(nullptr);
  unsetenv("TOLVEX_FAKE_JOURNAL");
}

}  // namespace
