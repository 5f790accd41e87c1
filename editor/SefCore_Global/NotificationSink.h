#pragma once
// What the engine's owner (the document frame) shows: progress panes and the
// message list. CoSefEngine::Notify turns the model's codes into these calls.
#include <cstdint>
#include <string>

namespace tolvex::editor {

class CNotificationSink {
 public:
  virtual ~CNotificationSink() = default;
  // A pane's task starts (range 0 to 100).
  virtual void ProgressStart(int32_t pane) = 0;
  // One percent point gained on the pane.
  virtual void ProgressStep(int32_t pane) = 0;
  virtual void ProgressComplete(int32_t pane) = 0;
  // A message-list row: severity 1 notify, 2 warning, 3 severe, 5 system.
  virtual void AddMessage(int32_t severity, const std::string& text) = 0;
};

}  // namespace tolvex::editor
