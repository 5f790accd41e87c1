/*
 * Turns a text script into canned answers for dialogs and a list of steps that drive the
 * application. The constructor splits each line into a verb and an argument, gives answer lines to
 * the hooks at once and stores the others as steps, then installs the hooks. RunNext later carries
 * out one step per call, and quit reports through the exit code whether the hooks saw anything
 * unexpected.
 */
#include "platform/ui/script.h"

#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/ui/app.h"
#include "platform/ui/frames.h"
#include "platform/ui/hooks.h"

namespace tolvex::ui {
namespace {

constexpr int kUnexpectedExitCode = 3;
constexpr int32_t kScriptPrintDpi = 150;
constexpr int32_t kScriptPreviewDpi = 96;

// Scripted answers that also tell each message box on stderr.
class TellingHooks : public ScriptedHooks {
 public:
  int32_t MessageBox(QWidget* owner, const MessageBoxRequest& request) override {
    std::fprintf(stderr, "message box: %s\n", request.text.c_str());
    return ScriptedHooks::MessageBox(owner, request);
  }
};

}  // namespace

std::unique_ptr<UiScript> UiScript::FromEnvironment() {
  const char* path = getenv("TOLVEX_UI_SCRIPT");
  if (!path || !*path) return nullptr;
  std::ifstream in(path);
  if (!in) return nullptr;
  std::stringstream text;
  text << in.rdbuf();
  return std::make_unique<UiScript>(text.str());
}

UiScript::UiScript(const std::string& text) {
  auto hooks = std::make_unique<TellingHooks>();
  // Ownership moves to ReplaceHooks below; this plain pointer is good only while these hooks stay
  // installed.
  hooks_ = hooks.get();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    // Only the first space splits, so "file /tmp/my doc.txt" keeps the whole path. Without a space
    // substr takes the full line as the verb.
    Step step{line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1)};
    if (step.verb == "box") {
      hooks_->ExpectMessageBox(std::atoi(step.argument.c_str()));
    } else if (step.verb == "file") {
      hooks_->ExpectFileDialog(FileDialogAnswer{true, step.argument, 0});
    } else if (step.verb == "dialog") {
      hooks_->ExpectModal(std::atoi(step.argument.c_str()));
    } else if (step.verb == "cancel") {
      hooks_->ExpectFileDialog(FileDialogAnswer{});
    } else if (step.verb == "print") {
      hooks_->ExpectPrint(PrintAnswer{true, step.argument, kScriptPrintDpi});
    } else if (step.verb == "preview") {
      hooks_->ExpectPrint(PrintAnswer{true, step.argument, kScriptPreviewDpi});
    } else if (!step.verb.empty()) {
      steps_.push_back(step);
    }
  }
  ReplaceHooks(std::move(hooks));
}

bool UiScript::RunNext(Application& app) {
  if (next_ >= steps_.size()) return false;
  // The step is copied and next_ advanced before it runs, so a nested call made during RunCommand
  // goes on with the following step instead of repeating this one.
  const Step step = steps_[next_++];
  if (step.verb == "command") {
    app.RunCommand(static_cast<CommandId>(std::strtoul(step.argument.c_str(), nullptr, 10)));
  } else if (step.verb == "grab") {
    if (app.mainWnd()) app.mainWnd()->grab().save(QString::fromStdString(step.argument), "PNG");
  } else if (step.verb == "quit") {
    for (const std::string& u : hooks_->unexpected()) std::fprintf(stderr, "unexpected %s\n", u.c_str());
    app.Quit(hooks_->unexpected().empty() ? 0 : kUnexpectedExitCode);
  }
  // Already false on the call that ran the last step.
  return next_ < steps_.size();
}

}  // namespace tolvex::ui
