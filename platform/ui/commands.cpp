/*
 * Binds command ids to handlers, walks a route to the first target that accepts an id, and builds
 * the Qt menus and shortcuts that feed ids into that walk. Actions carry their id as a property: a
 * trigger passes it to the caller's sink, while opening a popup sends a CmdUI along the route and
 * copies the answer back to the action. Running a command opens a DispatchScope; an update pass
 * does not. Scopes share one depth counter, and work queued with DeferDelete runs when it returns
 * to zero.
 */
#include "platform/ui/commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace tolvex::ui {

// An update handler is looked up before the plain handler, and finding one ends the search even if
// it disables the item.
bool CmdTarget::OnCmdMsg(CommandId id, CmdUI* ui) {
  if (ui) {
    for (const Updater& u : updaters_) {
      if (u.id == id) {
        u.fn(ui);
        return true;
      }
    }
    if (FindHandler(id)) {
      ui->Enable(true);
      return true;
    }
    return false;
  }
  if (const Handler* h = FindHandler(id)) {
    // A copy: the handler may rebind the table.
    std::function<void(CommandId)> fn = h->fn;
    fn(id);
    return true;
  }
  return false;
}

bool CmdTarget::HasHandler(CommandId id) const { return FindHandler(id) != nullptr; }

void CmdTarget::OnCommand(CommandId id, std::function<void()> handler) {
  // A single id is stored as the range id to id, so FindHandler needs just one table and one test.
  handlers_.push_back(Handler{id, id, [fn = std::move(handler)](CommandId) { fn(); }});
}

void CmdTarget::OnCommandRange(CommandId first, CommandId last, std::function<void(CommandId)> handler) {
  handlers_.push_back(Handler{first, last, std::move(handler)});
}

void CmdTarget::OnUpdate(CommandId id, std::function<void(CmdUI*)> handler) {
  updaters_.push_back(Updater{id, std::move(handler)});
}

// Bindings are searched in the order they were added: with 57616 to 57631 bound first, a later
// binding of 57620 is not reached. The result points into handlers_, so it must not be kept across
// a new binding.
const CmdTarget::Handler* CmdTarget::FindHandler(CommandId id) const {
  for (const Handler& h : handlers_) {
    if (id >= h.first && id <= h.last) return &h;
  }
  return nullptr;
}

bool RouteCommand(const CommandRoute& route, CommandId id) {
  // Holds deferred deletions back until the handler has returned and the loop is done with the
  // targets. A command run from inside a handler leaves them to the outer scope.
  DispatchScope scope;
  for (CmdTarget* t : route) {
    if (t && t->OnCmdMsg(id, nullptr)) return true;
  }
  return false;
}

void RouteUpdate(const CommandRoute& route, CmdUI& ui) {
  for (CmdTarget* t : route) {
    if (t && t->OnCmdMsg(ui.id(), &ui)) return;
  }
  // CmdUI starts out enabled, so an id that no target claimed has to be switched off here.
  ui.Enable(false);
}

namespace {

constexpr const char* kCommandProperty = "tolvexCommand";

void FillMenu(QMenu* menu, const std::vector<MenuSpec>& items, const std::function<void(CommandId)>& sink,
              const std::function<CommandRoute()>& route) {
  for (const MenuSpec& item : items) {
    if (!item.items.empty()) {
      QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
      FillMenu(sub, item.items, sink, route);
    } else if (item.id == 0 && item.text.empty()) {
      menu->addSeparator();
    } else {
      QAction* action = menu->addAction(QString::fromStdString(item.text));
      SetActionCommand(action, item.id);
      QObject::connect(action, &QAction::triggered, action, [sink, id = item.id] { sink(id); });
    }
  }
  // The route is asked for at each opening, so item states follow the targets of that moment and
  // not those at build time.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, route] { UpdateMenu(menu, route()); });
}

}  // namespace

void SetActionCommand(QAction* action, CommandId id) { action->setProperty(kCommandProperty, id); }

CommandId ActionCommand(const QAction* action) {
  if (!action) return 0;
  const QVariant v = action->property(kCommandProperty);
  return v.isValid() ? v.toUInt() : 0;
}

void BuildMenuBar(QMenuBar* bar, std::span<const MenuSpec> popups, std::function<void(CommandId)> sink,
                  std::function<CommandRoute()> route) {
  bar->clear();
  for (const MenuSpec& popup : popups) {
    QMenu* menu = bar->addMenu(QString::fromStdString(popup.text));
    FillMenu(menu, popup.items, sink, route);
  }
}

void FillPopup(QMenu* menu, const std::vector<MenuSpec>& items, std::function<void(CommandId)> sink,
               std::function<CommandRoute()> route) {
  FillMenu(menu, items, sink, route);
}

void AddAccelerators(QWidget* window, std::span<const AcceleratorSpec> keys, std::function<void(CommandId)> sink) {
  for (const AcceleratorSpec& k : keys) {
    auto* action = new QAction(window);
    action->setShortcut(QKeySequence(QString::fromLatin1(k.keys)));
    action->setShortcutContext(Qt::WindowShortcut);
    SetActionCommand(action, k.id);
    QObject::connect(action, &QAction::triggered, window, [sink, id = k.id] { sink(id); });
    window->addAction(action);
  }
}

void UpdateMenu(QMenu* menu, const CommandRoute& route) {
  for (QAction* action : menu->actions()) {
    if (action->menu()) {
      UpdateMenu(action->menu(), route);
      continue;
    }
    const CommandId id = ActionCommand(action);
    if (id == 0) continue;
    CmdUI ui(id);
    RouteUpdate(route, ui);
    action->setEnabled(ui.enabled());
    // Qt ignores setChecked on an action that is not checkable, so this comes first. Once
    // checkable, an action stays so, and a later pass can still clear its mark.
    action->setCheckable(ui.checked() || action->isCheckable());
    action->setChecked(ui.checked());
    if (ui.textSet()) action->setText(QString::fromStdString(ui.text()));
  }
}

QMenu* FindPopup(QMenuBar* bar, const std::string& text) {
  for (QAction* action : bar->actions()) {
    if (action->menu() && action->text().remove('&').toStdString() == text) return action->menu();
  }
  return nullptr;
}

// Searches depth first in menu order. Separators carry id 0, so asking for 0 can return one.
QAction* FindAction(QMenu* menu, CommandId id) {
  for (QAction* action : menu->actions()) {
    if (action->menu()) {
      if (QAction* a = FindAction(action->menu(), id)) return a;
    } else if (ActionCommand(action) == id) {
      return action;
    }
  }
  return nullptr;
}

}  // namespace tolvex::ui

namespace tolvex::ui {
namespace {
std::vector<std::function<void()>>& Deferred() {
  static std::vector<std::function<void()>> work;
  return work;
}
int& DispatchDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

void DeferDelete(std::function<void()> work) { Deferred().push_back(std::move(work)); }

void FlushDeferred() {
  // The queue is swapped out before it runs because work may call DeferDelete, and growing the
  // vector being walked would invalidate the loop. Newly queued work is taken by the next round.
  while (!Deferred().empty()) {
    std::vector<std::function<void()>> now;
    now.swap(Deferred());
    for (auto& w : now) w();
  }
}

size_t PendingDeferred() { return Deferred().size(); }

DispatchScope::DispatchScope() { ++DispatchDepth(); }

DispatchScope::~DispatchScope() {
  // The depth is already zero while the work runs, so a scope opened by that work flushes the
  // queue itself when it closes.
  if (--DispatchDepth() == 0) FlushDeferred();
}

}  // namespace tolvex::ui
