// Message boxes and file dialogs through the scripted hook; the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/hooks.h"

namespace tolvex::ui {
namespace {

TEST(Hooks, ScriptedAnswersInOrderAndUnexpectedOnesAreRecorded) {
  auto scripted = std::make_unique<ScriptedHooks>();
  // Kept because ownership moves into ReplaceHooks below, while the test still has to read what
  // was recorded.
  ScriptedHooks* hooks = scripted.get();
  hooks->ExpectMessageBox(IDNO);
  hooks->ExpectFileDialog(FileDialogAnswer{true, "/tmp/a", 0});
  auto old = ReplaceHooks(std::move(scripted));
  EXPECT_EQ(AfxMessageBox("Save?", MB_YESNOCANCEL), IDNO);
  FileDialogRequest save;
  save.save = true;
  save.defaultExtension = "sef";
  // The scripted answer has no extension, so the save request's default is added: /tmp/a becomes
  // /tmp/a.sef.
  EXPECT_EQ(RunFileDialog(nullptr, save).path, "/tmp/a.sef");
  // Both scripted answers are used up, so this box gets IDCANCEL and is recorded as unexpected.
  EXPECT_EQ(AfxMessageBox("Surprise"), IDCANCEL);
  ASSERT_EQ(hooks->unexpected().size(), 1u);
  EXPECT_EQ(hooks->unexpected()[0], "message box: Surprise");
  EXPECT_EQ(hooks->boxes()[0].type, static_cast<uint32_t>(MB_YESNOCANCEL));
  // Puts the earlier hooks back for later tests; the hooks pointer must not be used after this.
  ReplaceHooks(std::move(old));
}

TEST(Hooks, DefaultExtensionAndFilterTexts) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"/a/b", "sef", "/a/b.sef"},
      {"/a/b.txt", "sef", "/a/b.txt"},
      {"/a.d/b", "sef", "/a.d/b.sef"},
      {"/a/b", "", "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithDefaultExtension(c.path, c.ext), c.expected) << c.path;
  EXPECT_EQ(FilterText({{"SEF Files (*.sef)", "*.sef"}, {"All Files (*.*)", "*.*"}}),
            "SEF Files (*.sef);;All Files (*.*)");
}

TEST(Hooks, VirtualClockRunsDueTimersInOrder) {
  VirtualClock clock;
  std::vector<std::string> fired;
  clock.SingleShot(500, [&] { fired.push_back("b@" + std::to_string(clock.TickCount())); });
  // The inner timer counts from the moment its parent fires, 100, and not from the end of the
  // advance, 150, so it is due at 200 and overtakes b at 500. Each callback sees its own due time
  // as the tick count.
  clock.SingleShot(100, [&] {
    fired.push_back("a@" + std::to_string(clock.TickCount()));
    clock.SingleShot(100, [&] { fired.push_back("c@" + std::to_string(clock.TickCount())); });
  });
  clock.Advance(150);
  EXPECT_EQ(fired, std::vector<std::string>{"a@100"});
  clock.Advance(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@100", "c@200", "b@500"}));
  // 150 + 1000: the clock ends at the full advance, not at the last timer.
  EXPECT_EQ(clock.TickCount(), 1150u);
  EXPECT_EQ(clock.PendingTimers(), 0u);
}

}  // namespace
}  // namespace tolvex::ui
