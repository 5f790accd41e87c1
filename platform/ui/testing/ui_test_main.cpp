// Test main of the user-interface tests: a QApplication on the offscreen
// platform (unless one is set), a private runtime folder, a fresh registry
// folder per test binary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <string>

#include "platform/testing/registry_environment.h"
#include "platform/ui/commands.h"
#include "platform/ui/testing/ui_test.h"

namespace tolvex::ui::testing {

bool WaitFor(const std::function<bool()>& cond, int boundMs) { return QTest::qWaitFor(cond, boundMs); }

std::string ScreenshotFolder() {
  const std::string folder = std::string(TOLVEX_BIN_DIR) + "/../test-output/ui";
  std::filesystem::create_directories(folder);
  return folder;
}

std::string GrabToPng(QWidget* widget, const std::string& name) {
  const std::string path = ScreenshotFolder() + "/" + name + ".png";
  // Lets pending layout and paint events run first, so the picture shows the widget's current
  // state.
  QCoreApplication::processEvents();
  return widget->grab().save(QString::fromStdString(path), "PNG") ? path : std::string();
}

void RightClick(QWidget* widget, const QPoint& pos) {
  QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, pos);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
  // sendEvent delivers synchronously, so the event can live on the stack and its handler has
  // finished on return.
  QCoreApplication::sendEvent(widget, &event);
}

// The first popup holding the id decides: if its action is disabled, later popups are not tried.
bool TriggerMenuCommand(QMainWindow* window, unsigned id) {
  for (QAction* top : window->menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    QAction* action = FindAction(menu, id);
    if (!action) continue;
    // Enabled states are refreshed when a popup is about to show; without this signal the test
    // below would read a stale state.
    emit menu->aboutToShow();
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
  }
  return false;
}

}  // namespace tolvex::ui::testing

int main(int argc, char** argv) {
  // Has to be set before the QApplication is constructed, because Qt chooses its platform plugin
  // there.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!getenv("XDG_RUNTIME_DIR")) {
    // An unset or empty TMPDIR falls back to /tmp.
    std::string runtime = std::string(getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                          "/tolvex-uirun-XXXXXX";
    // mkdtemp replaces the six X characters in place, hence the writable buffer. If it fails, the
    // variable stays unset.
    if (mkdtemp(runtime.data())) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tolvex::testing::RegistryEnvironment);
  // GoogleTest owns the environment registered above and deletes it; the QApplication outlives all
  // tests.
  return RUN_ALL_TESTS();
}
