/*
 * Keeps the notifications in order of arrival as text rows, so a test can compare plain strings.
 * Message texts also go to a second list without their severity, and Folded builds a shorter copy
 * while calls stays as recorded.
 */
#pragma once
// A notification sink that records every call as one text line.
#include <string>
#include <vector>

#include "editor/SefCore_Global/NotificationSink.h"

namespace tolvex::editor::testing {

class RecordingSink : public CNotificationSink {
 public:
  void ProgressStart(int32_t pane) override { calls.push_back("start " + std::to_string(pane)); }
  void ProgressStep(int32_t pane) override { calls.push_back("step " + std::to_string(pane)); }
  void ProgressComplete(int32_t pane) override { calls.push_back("complete " + std::to_string(pane)); }
  void AddMessage(int32_t severity, const std::string& text) override {
    calls.push_back("message " + std::to_string(severity) + " " + text);
    messages.push_back(text);
  }
  // The calls with each run of steps folded into "steps P xN".
  std::vector<std::string> Folded() const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      // Steps merge when the last row is a run of the same pane: two "step 2" give "steps 2 x2",
      // while a message in between starts a new "steps 2 x1".
      if (!out.empty() && c.rfind("step ", 0) == 0 && out.back().rfind("steps " + c.substr(5) + " x", 0) == 0) {
        const size_t x = out.back().rfind('x');
        out.back() = out.back().substr(0, x + 1) + std::to_string(std::stoi(out.back().substr(x + 1)) + 1);
      } else if (c.rfind("step ", 0) == 0) {
        out.push_back("steps " + c.substr(5) + " x1");
      } else {
        out.push_back(c);
      }
    }
    return out;
  }
  std::vector<std::string> calls;
  std::vector<std::string> messages;
};

}  // namespace tolvex::editor::testing
