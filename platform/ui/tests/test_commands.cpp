// Command routing, update passes and menus built from tables.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <string>
#include <vector>

#include "platform/ui/commands.h"
#include "platform/ui/testing/ui_test.h"

namespace tolvex::ui {
namespace {

// No target handles kOrphan in any of these tests. The range 200 to 215 includes both ends, which
// makes 16 ids.
constexpr CommandId kOpen = 100;
constexpr CommandId kSave = 101;
constexpr CommandId kClose = 102;
constexpr CommandId kOrphan = 103;
constexpr CommandId kRangeFirst = 200;
constexpr CommandId kRangeLast = 215;

// A target that logs which of its handlers ran.
class Logger : public CmdTarget {
 public:
  // The log is shared by several targets, so its entries carry the target's name; it must outlive
  // the logger.
  Logger(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void Handle(CommandId id) {
    OnCommand(id, [this, id] { log_->push_back(name_ + ":" + std::to_string(id)); });
  }
  // Binds only an update handler, so a target can grey out an id that it does not handle itself.
  void Disable(CommandId id) {
    OnUpdate(id, [](CmdUI* ui) { ui->Enable(false); });
  }
  void HandleRange() {
    // One handler serves the whole range and logs the offset: id 203 becomes "range3".
    OnCommandRange(kRangeFirst, kRangeLast,
                   [this](CommandId id) { log_->push_back(name_ + ":range" + std::to_string(id - kRangeFirst)); });
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

struct Doc : CmdTarget {
  int saves = 0;
  bool loaded = false;
  Doc();
  void OnSave() { ++saves; }
  // The enabled state follows the member at the time of each update pass, not at binding time.
  void OnUpdateSave(CmdUI* ui) { ui->Enable(loaded); }
};

constexpr CommandEntry<Doc> kDocCommands[] = {{kSave, &Doc::OnSave}};
constexpr UpdateEntry<Doc> kDocUpdates[] = {{kSave, &Doc::OnUpdateSave}};

Doc::Doc() {
  // The static tables hold member pointers only; binding ties them to this object.
  BindCommands<Doc>(this, kDocCommands);
  BindUpdates<Doc>(this, kDocUpdates);
}

TEST(Commands, RouteRunsTheFirstTargetThatHandlesTheId) {
  std::vector<std::string> log;
  Logger view("view", &log), doc("doc", &log), frame("frame", &log), app("app", &log);
  view.Handle(kSave);
  doc.Handle(kSave);
  doc.Handle(kClose);
  frame.Handle(kOpen);
  app.Handle(kOpen);
  app.HandleRange();
  // Both view and doc handle kSave, so the order of the route decides. The null entry stands
  // before frame and app, so kOpen and the range ids are found only if routing skips it.
  const CommandRoute route{&view, &doc, nullptr, &frame, &app};
  struct Case {
    CommandId id;
    bool handled;
    const char* logged;
  } cases[] = {
      {kSave, true, "view:101"},      {kClose, true, "doc:102"},       {kOpen, true, "frame:100"},
      {kRangeFirst + 3, true, "app:range3"}, {kRangeLast, true, "app:range15"}, {kOrphan, false, ""},
  };
  for (const Case& c : cases) {
    log.clear();
    // For kOpen both frame and app have a handler, and "frame:100" shows that the earlier one
    // wins. kRangeLast logs offset 15, which proves the upper end is included.
    EXPECT_EQ(RouteCommand(route, c.id), c.handled) << c.id;
    EXPECT_EQ(log.empty() ? std::string() : log.front(), c.logged) << c.id;
  }
}

TEST(Commands, UpdatePassDisablesIdsWithoutHandler) {
  std::vector<std::string> log;
  Logger view("view", &log), app("app", &log);
  view.Disable(kSave);  // an update handler before the handler further on
  app.Handle(kSave);
  app.Handle(kOpen);
  // For kSave the route meets view's update handler first, and its disabling stands although app
  // could run the command. kOpen has no update handler and is enabled merely because app handles
  // it.
  const CommandRoute route{&view, &app};
  struct Case {
    CommandId id;
    bool enabled;
  } cases[] = {{kOpen, true}, {kSave, false}, {kOrphan, false}, {kClose, false}};
  for (const Case& c : cases) {
    CmdUI ui(c.id);
    RouteUpdate(route, ui);
    EXPECT_EQ(ui.enabled(), c.enabled) << c.id;
  }
}

TEST(Commands, StaticTablesBindMemberHandlers) {
  Doc doc;
  const CommandRoute route{&doc};
  CmdUI before(kSave);
  RouteUpdate(route, before);
  // Doc handles kSave, yet the id is disabled, because its update handler reports that nothing is
  // loaded.
  EXPECT_FALSE(before.enabled());
  doc.loaded = true;
  CmdUI after(kSave);
  RouteUpdate(route, after);
  EXPECT_TRUE(after.enabled());
  EXPECT_TRUE(RouteCommand(route, kSave));
  EXPECT_EQ(doc.saves, 1);
}

TEST(Commands, MenuFromTableUpdatesOnShowAndRoutesTriggers) {
  std::vector<std::string> log;
  Logger app("app", &log);
  app.Handle(kOpen);
  const std::vector<MenuSpec> menu{
      {"&File", 0, {{"&Open...", kOpen, {}}, {"", 0, {}}, {"&Save", kSave, {}}}},
  };
  QMainWindow window;
  // Both callbacks refer to app and build a new route on each call. The window is declared after
  // app and so is destroyed first, which keeps the reference valid.
  BuildMenuBar(window.menuBar(), menu, [&](CommandId id) { RouteCommand({&app}, id); },
               [&] { return CommandRoute{&app}; });
  window.resize(300, 200);
  window.show();
  // The table says "&File"; the lookup matches without the mnemonic mark.
  QMenu* file = FindPopup(window.menuBar(), "File");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->actions().size(), 3);
  EXPECT_TRUE(file->actions()[1]->isSeparator());
  EXPECT_TRUE(testing::TriggerMenuCommand(&window, kOpen));
  EXPECT_FALSE(testing::TriggerMenuCommand(&window, kSave));  // no handler: disabled
  // The false above could also mean a missing action; this shows that it exists and is disabled.
  EXPECT_FALSE(FindAction(file, kSave)->isEnabled());
  // Exactly one entry: the refused kSave trigger ran nothing.
  EXPECT_EQ(log, std::vector<std::string>{"app:100"});
  EXPECT_FALSE(testing::GrabToPng(&window, "Commands_MenuFromTable").empty());
}

TEST(Commands, DeferredWorkRunsWhenTheOutermostDispatchReturns) {
  std::vector<int> done;
  {
    // Only the end of this scope may flush. The inner one ends first, and the checks after it see
    // the work still pending.
    DispatchScope outer;
    {
      DispatchScope inner;
      DeferDelete([&] { done.push_back(1); });
    }
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(PendingDeferred(), 1u);
  }
  EXPECT_EQ(done, std::vector<int>{1});
  // Work queued by deferred work runs in the same flush.
  DeferDelete([&] { DeferDelete([&] { done.push_back(3); }); done.push_back(2); });
  FlushDeferred();
  // The queued function defers the 3 before it records the 2, yet 2 comes first: nested work waits
  // its turn rather than running on the spot.
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace tolvex::ui
