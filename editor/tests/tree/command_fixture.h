#pragma once
// A guideline tree whose commands run as a user runs them: through the
// view's routing with the current item set, message boxes and dialogs
// answered by script, time on a virtual clock.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "Korvantide/korvantide_fixture.h"
#include "platform/ui/commands.h"
#include "platform/ui/dialog.h"
#include "platform/ui/hooks.h"
#include "platform/ui/testing/ui_test.h"
#include "tree/tree_fixture.h"

namespace tolvex::korvantide::testing {

class CommandFixture : public TreeFixture {
 protected:
  void SetUp() override {
    user_ = std::make_unique<ScriptedUser>();
    clock_ = user_->clock();
    hooks_ = user_->hooks();
    TreeFixture::SetUp();
  }
  void TearDown() override {
    TreeFixture::TearDown();
    EXPECT_TRUE(hooks_->unexpected().empty()) << hooks_->unexpected().front();
    EXPECT_TRUE(hooks_->AllAnswered());
    user_.reset();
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
  static void OnNextModal(std::function<void(ui::Dialog*)> fn) { OnNextModalDialog(std::move(fn)); }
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
  std::unique_ptr<ScriptedUser> user_;
};

}  // namespace tolvex::korvantide::testing
