/*
 * Shows one running task as a progress bar laid over the first status bar pane. Start creates the
 * bar, updates step it, and completion removes it. Updates and completions with another task id
 * are ignored.
 */
#include "editor/Korvantide/TypeMDIChildProgress.h"

#include <QStatusBar>

namespace tolvex::korvantide {
namespace {
const uint32_t kIndicators[] = {ui::ID_SEPARATOR, ui::ID_INDICATOR_CAPS, ui::ID_INDICATOR_NUM, ui::ID_INDICATOR_SCRL};
constexpr int32_t kProgressMax = 100;
}  // namespace

CTypeMDIChildProgress::CTypeMDIChildProgress(ui::Document* document, ui::DocTemplate* docTemplate)
    : MDIChildWnd(document, docTemplate) {
  CreateStatusBar(kIndicators);
}

CTypeMDIChildProgress::~CTypeMDIChildProgress() = default;

void CTypeMDIChildProgress::ProgressStart(int32_t taskId) {
  // A second start while a task is open is dropped, so its later updates fail the id test too.
  if (!tasks_.empty()) return;
  tasks_.push_back(std::make_unique<ProgressTaskRecord>(ProgressTaskRecord{0, taskId}));
  progress_ = std::make_unique<ui::ProgressCtrl>(statusBarPanes()->widget(), statusBarPanes()->GetItemRect(0));
  progress_->SetRange(0, kProgressMax);
  progress_->SetStep(1);
}

void CTypeMDIChildProgress::ProgressUpdate(int32_t taskId, int32_t value) {
  if (tasks_.empty() || tasks_.back()->taskId != taskId) return;
  ProgressTaskRecord& top = *tasks_.back();
  // The bar moves by single steps: going from 10 to 13 makes three StepIt calls.
  for (int32_t v = top.value; v < value; ++v) {
    if (progress_) progress_->StepIt();
  }
  top.value = value;
}

void CTypeMDIChildProgress::ProgressComplete(int32_t taskId) {
  if (tasks_.empty() || tasks_.back()->taskId != taskId) return;
  tasks_.pop_back();
  if (tasks_.empty()) progress_.reset();
}

}  // namespace tolvex::korvantide
