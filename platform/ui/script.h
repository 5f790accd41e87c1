#pragma once
// A scripted run of a program (tests start the built program with
// TOLVEX_UI_SCRIPT naming a script): the answers of its message boxes and file
// dialogs, and commands run when the program is idle and ready. Lines:
//   box N          the next message box answers N (1 OK, 2 Cancel, 6 Yes, 7 No)
//   file PATH      the next file dialog answers OK with PATH
//   cancel         the next file dialog is cancelled
//   print PATH     the next print job prints to the PDF file PATH (150 dpi)
//   preview PATH   the next print preview draws its pages to PATH-<n>.png (96 dpi)
//   dialog N       the next modal dialog of ours ends at once with N
//   command ID     runs the command id
//   grab PATH      grabs the main window to a PNG file
//   quit           ends the program (status 3 when a box or dialog came unasked)
// Every message box's text is written to stderr as "message box: TEXT".
#include <memory>
#include <string>
#include <vector>

namespace tolvex::ui {

class Application;
class ScriptedHooks;

class UiScript {
 public:
  // The script of the environment, or null without one (or unreadable).
  static std::unique_ptr<UiScript> FromEnvironment();
  explicit UiScript(const std::string& text);
  // Runs the next command step; false when none is left.
  bool RunNext(Application& app);

 private:
  struct Step {
    std::string verb;
    std::string argument;
  };
  std::vector<Step> steps_;
  size_t next_ = 0;
  ScriptedHooks* hooks_ = nullptr;
};

}  // namespace tolvex::ui
