#pragma once
// Command targets and routing: each target has tables from a command id to a
// handler and to an update handler (also for id ranges); a command goes along
// a route (view, document, child frame, main frame, application) to the first
// target that handles it. An id that no target on the route handles is
// disabled by the update pass.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class QWidget;

namespace tolvex::ui {

using CommandId = uint32_t;

// The state of one command's user-interface item during an update pass.
class CmdUI {
 public:
  explicit CmdUI(CommandId id) : id_(id) {}
  CommandId id() const { return id_; }
  void Enable(bool on = true) { enabled_ = on; }
  void SetCheck(int check = 1) { checked_ = check != 0; }
  void SetText(const std::string& text) {
    text_ = text;
    textSet_ = true;
  }
  bool enabled() const { return enabled_; }
  bool checked() const { return checked_; }
  bool textSet() const { return textSet_; }
  const std::string& text() const { return text_; }

 private:
  CommandId id_;
  bool enabled_ = true;
  bool checked_ = false;
  bool textSet_ = false;
  std::string text_;
};

// Table rows a class declares once (static) and binds in its constructor.
template <typename T>
struct CommandEntry {
  CommandId id;
  void (T::*handler)();
};
template <typename T>
struct UpdateEntry {
  CommandId id;
  void (T::*handler)(CmdUI*);
};
template <typename T>
struct CommandRangeEntry {
  CommandId first;
  CommandId last;
  void (T::*handler)(CommandId);
};

class CmdTarget {
 public:
  virtual ~CmdTarget() = default;

  // With ui null: runs the id's handler; with ui: runs its update handler,
  // or enables the item when only a handler exists. False when this target
  // has neither (the route goes on).
  virtual bool OnCmdMsg(CommandId id, CmdUI* ui);

  bool HasHandler(CommandId id) const;

 protected:
  void OnCommand(CommandId id, std::function<void()> handler);
  void OnCommandRange(CommandId first, CommandId last, std::function<void(CommandId)> handler);
  void OnUpdate(CommandId id, std::function<void(CmdUI*)> handler);

  template <typename T>
  void BindCommands(T* self, std::span<const CommandEntry<T>> rows) {
    for (const auto& r : rows) OnCommand(r.id, [self, h = r.handler] { (self->*h)(); });
  }
  template <typename T>
  void BindUpdates(T* self, std::span<const UpdateEntry<T>> rows) {
    for (const auto& r : rows) OnUpdate(r.id, [self, h = r.handler](CmdUI* ui) { (self->*h)(ui); });
  }
  template <typename T>
  void BindRanges(T* self, std::span<const CommandRangeEntry<T>> rows) {
    for (const auto& r : rows) OnCommandRange(r.first, r.last, [self, h = r.handler](CommandId id) { (self->*h)(id); });
  }

 private:
  struct Handler {
    CommandId first;
    CommandId last;
    std::function<void(CommandId)> fn;
  };
  struct Updater {
    CommandId id;
    std::function<void(CmdUI*)> fn;
  };
  const Handler* FindHandler(CommandId id) const;
  std::vector<Handler> handlers_;
  std::vector<Updater> updaters_;
};

// The targets a command visits, in order (null entries are skipped).
using CommandRoute = std::vector<CmdTarget*>;

// Runs the command at the first target that handles it; false when none does.
bool RouteCommand(const CommandRoute& route, CommandId id);
// The update pass for one id: the first target with an update handler or a
// handler decides; without one the item is disabled.
void RouteUpdate(const CommandRoute& route, CmdUI& ui);

// Menus and accelerators from C++ tables.
struct MenuSpec {
  std::string text;             // "&Open..."; empty with id 0 and no items: separator
  CommandId id = 0;             // 0 for a popup
  std::vector<MenuSpec> items;  // a popup's items
};

struct AcceleratorSpec {
  const char* keys;  // "Ctrl+N", "Shift+Delete", "F6"
  CommandId id;
};

// The command id an action of a built menu carries (0 for none).
CommandId ActionCommand(const QAction* action);
void SetActionCommand(QAction* action, CommandId id);

// Fills a menu bar (emptied first); each action triggers sink(id), and each
// popup runs the update pass through route() before it is shown.
void BuildMenuBar(QMenuBar* bar, std::span<const MenuSpec> popups, std::function<void(CommandId)> sink,
                  std::function<CommandRoute()> route);
// Fills a popup (a context menu) with items; as for a menu bar, each action
// triggers sink(id) and the update pass runs before the popup shows.
void FillPopup(QMenu* menu, const std::vector<MenuSpec>& items, std::function<void(CommandId)> sink,
               std::function<CommandRoute()> route);
// Adds the accelerators to a window (window-wide shortcuts).
void AddAccelerators(QWidget* window, std::span<const AcceleratorSpec> keys, std::function<void(CommandId)> sink);
// The update pass over a menu's actions (and its sub-menus).
void UpdateMenu(QMenu* menu, const CommandRoute& route);
// The popup of a bar by its text without "&" ("File"), or null.
QMenu* FindPopup(QMenuBar* bar, const std::string& text);
// The action of a command id in a menu tree, or null.
QAction* FindAction(QMenu* menu, CommandId id);

}  // namespace tolvex::ui

namespace tolvex::ui {

// Deferred work (the deletion of node objects whose items are gone): runs when
// the outermost command or notification in progress returns.
void DeferDelete(std::function<void()> work);
// Runs what is pending now (also when no dispatch is in progress).
void FlushDeferred();
size_t PendingDeferred();

// Marks a command or notification in progress; the outermost one flushes.
class DispatchScope {
 public:
  DispatchScope();
  ~DispatchScope();
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

}  // namespace tolvex::ui
