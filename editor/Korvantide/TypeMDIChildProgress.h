#pragma once
// A child frame whose status bar shows the progress of one long operation
// at a time (a task stack of at most one record).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/frames.h"

namespace tolvex::korvantide {

struct ProgressTaskRecord {
  int32_t value = 0;
  int32_t taskId = 0;
};

class CTypeMDIChildProgress : public ui::MDIChildWnd {
 public:
  CTypeMDIChildProgress(ui::Document* document, ui::DocTemplate* docTemplate);
  ~CTypeMDIChildProgress() override;

  void ProgressStart(int32_t taskId);
  void ProgressUpdate(int32_t taskId, int32_t value);
  void ProgressComplete(int32_t taskId);

  ui::ProgressCtrl* progressBar() const { return progress_.get(); }
  size_t TaskCount() const { return tasks_.size(); }
  const ProgressTaskRecord* TopTask() const { return tasks_.empty() ? nullptr : tasks_.back().get(); }

 private:
  std::unique_ptr<ui::ProgressCtrl> progress_;
  std::vector<std::unique_ptr<ProgressTaskRecord>> tasks_;
};

}  // namespace tolvex::korvantide
