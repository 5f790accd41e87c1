// A start-up whose core lacks an export (this binary runs from a folder that
// holds only such a core): the start-up ends there, the engine still counts,
// and the later steps are not done.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "Tolvex/frame/Manager.h"
#include "Tolvex/tests/support/RecordingEngine.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

TEST(FrameMissingExport, StartUpEndsAtTheCoreAndTheEngineStillCounts) {
  const std::string journal = enginetest::StartJournal("noclose-journal.txt");
  CManager manager;
  manager.SetModuleHandle(ThisModule());
  SetTheManager(&manager);

  enginetest::RecordingEngine first, second;
  EXPECT_EQ(manager.Initialize(&first), 0);
  EXPECT_EQ(enginetest::ReadLines(journal), std::vector<std::string>{"core:load"});
  EXPECT_EQ(manager.GetCommServices(), nullptr);
  EXPECT_FALSE(manager.Services().IsLoaded());
  EXPECT_FALSE(IsWindowClassRegistered(kWindowClassName));
  // The count stays up: the next engine does not try again.
  EXPECT_EQ(manager.Initialize(&second), 1);
  EXPECT_EQ(manager.EngineCount(), 2);
  manager.Terminate();
  EXPECT_EQ(enginetest::ReadLines(journal).size(), 1u);
  manager.Terminate();
  EXPECT_EQ(enginetest::ReadLines(journal), (std::vector<std::string>{"core:load", "core:TermDLL", "core:unload"}));

  SetTheManager(nullptr);
  unsetenv("TOLVEX_FAKE_JOURNAL");
}

}  // namespace
