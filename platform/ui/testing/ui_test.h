#pragma once
// Helpers of the user-interface tests: bounded waits, input through the
// window, menu commands, screenshots into test-output/ui/.
#include <functional>
#include <string>

class QAction;
class QMainWindow;
class QPoint;
class QWidget;

namespace tolvex::ui::testing {

// Processes events until cond holds or the bound passes; true when it held.
bool WaitFor(const std::function<bool()>& cond, int boundMs = 10000);
// Grabs the widget to <build>/test-output/ui/<name>.png; the path, "" on failure.
std::string GrabToPng(QWidget* widget, const std::string& name);
// The screenshot folder (made when missing).
std::string ScreenshotFolder();
// A right click sent through the window system (a context menu opens).
void RightClick(QWidget* widget, const QPoint& pos);
// Triggers the menu action of a command id in the window's menu bar, as a
// user choosing it does (the popup's update pass runs first); false when it
// is missing or disabled.
bool TriggerMenuCommand(QMainWindow* window, unsigned id);

}  // namespace tolvex::ui::testing
