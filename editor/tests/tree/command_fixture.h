#pragma once
// A guideline tree whose commands run as a user runs them: through the
// view's routing with the current item set, message boxes and dialogs
// answered by script, time on a virtual clock.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/commands.h"
#include "platform/ui/dialog.h"
#include "platform/ui/hooks.h"
#include "platform/ui/testing/ui_test.h"
#include "tree/tree_fixture.h"

namespace tolvex::korvantide::testing {

class CommandFixture : public TreeFixture {
 protected:
  void SetUp() override {
    auto clock = std::make_unique<ui::VirtualClock>();
    clock_ = clock.get();
    oldClock_ = ui::ReplaceClock(std::move(clock));
    auto hooks = std::make_unique<ui::ScriptedHooks>();
    hooks_ = hooks.get();
    oldHooks_ = ui::ReplaceHooks(std::move(hooks));
    TreeFixture::SetUp();
  }
  void TearDown() override {
    TreeFixture::TearDown();
    EXPECT_TRUE(hooks_->unexpected().empty()) << hooks_->unexpected().front();
    EXPECT_TRUE(hooks_->AllAnswered());
    ui::ReplaceHooks(std::move(oldHooks_));
    ui::ReplaceClock(std::move(oldClock_));
  }
  // Runs a command on an item through the view's routing; false when no
  // target on the route handles it.
  bool Run(ui::CommandId id, ui::TreeItem item) {
    view->SetCurrentItem(item);
    ui::CmdUI state(id);
    ui::RouteUpdate(view->Route(), state);
    if (!state.enabled()) return false;
    ui::RouteCommand(view->Route(), id);
    return true;
  }
  // Runs fn on the next modal dialog once it is shown.
  static void OnNextModal(std::function<void(ui::Dialog*)> fn) {
    QTimer::singleShot(0, qApp, [fn] {
      ui::testing::WaitFor([] { return QApplication::activeModalWidget() != nullptr; });
      fn(dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget()));
    });
  }
  // The first item (depth first) whose label starts with text.
  ui::TreeItem Find(const std::string& text) { return FindUnder(Tree().GetRootItem(), text); }
  ui::TreeItem FindUnder(ui::TreeItem first, const std::string& text) {
    for (ui::TreeItem i = first; i != ui::TVI_NULL; i = Tree().GetNextSiblingItem(i)) {
      if (Tree().GetItemText(i).rfind(text, 0) == 0) return i;
      if (ui::TreeItem found = FindUnder(Tree().GetChildItem(i), text); found != ui::TVI_NULL) return found;
    }
    return ui::TVI_NULL;
  }
  // Expands the first item whose label starts with text; its item.
  ui::TreeItem ExpandLabel(const std::string& text) {
    const ui::TreeItem item = Find(text);
    if (item != ui::TVI_NULL) view->Expand(item);
    return item;
  }
  std::string Saved() { return model.Saved(); }

  ui::VirtualClock* clock_ = nullptr;
  ui::ScriptedHooks* hooks_ = nullptr;

 private:
  std::unique_ptr<ui::Clock> oldClock_;
  std::unique_ptr<ui::UserHooks> oldHooks_;
};

}  // namespace tolvex::korvantide::testing
