/*
 * Routes prompts and time through two replaceable slots, each holding one implementation that is
 * built on first use. Calls such as AfxMessageBox and RunFileDialog go to whatever the hook slot
 * holds: real Qt dialogs by default, or a scripted object that takes its answers from the front of
 * one shared queue. The clock slot works the same way, with real Qt timers or a virtual clock that
 * runs callbacks inside Advance. Scripted answers must be queued in the order the program will
 * ask, since a mismatch leaves the front entry in place.
 */
#include "platform/ui/hooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <ctime>

#include "platform/base/text.h"

namespace tolvex::ui {
namespace {

class QtHooks : public UserHooks {
 public:
  int32_t MessageBox(QWidget* owner, const MessageBoxRequest& request) override {
    QMessageBox box(owner);
    box.setText(QString::fromStdString(request.text));
    box.setWindowTitle(QString::fromStdString(request.caption.empty() ? QApplication::applicationName().toStdString()
                                                                      : request.caption));
    // The type packs two choices into separate hex digits, each masked out on its own. For example
    // 0x24 gives 0x20, the question icon, and 0x4, the Yes and No buttons.
    switch (request.type & kMessageBoxIconMask) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    switch (request.type & kMessageBoxButtonMask) {
      case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
      case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      case QMessageBox::Cancel: return IDCANCEL;
      default: return IDOK;
    }
  }

  FileDialogAnswer FileDialog(QWidget* owner, const FileDialogRequest& request) override {
    QFileDialog dialog(owner, QString::fromStdString(request.title), QString::fromStdString(request.initialPath),
                       QString::fromStdString(FilterText(request.filters)));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    // Qt asks before overwriting by default, so the option is set only to turn that question off.
    if (!request.askOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    FileDialogAnswer answer;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      answer.ok = true;
      answer.path = dialog.selectedFiles().front().toStdString();
    }
    return answer;
  }
};

// A function static, so the Qt hooks are built at the first call and not during static
// initialisation.
std::unique_ptr<UserHooks>& HookSlot() {
  static std::unique_ptr<UserHooks> hooks = std::make_unique<QtHooks>();
  return hooks;
}

class SystemClock : public Clock {
 public:
  // Ticks count from the construction of this object, which happens at the first use of the clock
  // slot, not from program or system start.
  SystemClock() { timer_.start(); }
  uint64_t TickCount() override { return static_cast<uint64_t>(timer_.elapsed()); }
  void SingleShot(uint32_t delayMs, std::function<void()> fn) override {
    // With the application object as context, the callback runs in its thread and is dropped if
    // the application object is destroyed first.
    QTimer::singleShot(static_cast<int>(delayMs), qApp, std::move(fn));
  }
  int64_t Now() override { return static_cast<int64_t>(time(nullptr)); }

 private:
  QElapsedTimer timer_;
};

std::unique_ptr<Clock>& ClockSlot() {
  static std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
  return clock;
}

}  // namespace

UserHooks& Hooks() { return *HookSlot(); }

// Swapping hands the previous hooks back to the caller, who can pass them in again later to
// restore them. The new pointer must not be null, because Hooks dereferences the slot unchecked. A
// reference taken from Hooks earlier lives only as long as the returned pointer.
std::unique_ptr<UserHooks> ReplaceHooks(std::unique_ptr<UserHooks> hooks) {
  std::swap(HookSlot(), hooks);
  return hooks;
}

// The caption is left empty, which the Qt hooks replace with the application name. Without an
// owner the box attaches to the active window.
int32_t AfxMessageBox(const std::string& text, uint32_t type, QWidget* owner) {
  return Hooks().MessageBox(owner ? owner : QApplication::activeWindow(), MessageBoxRequest{text, {}, type});
}

FileDialogAnswer RunFileDialog(QWidget* owner, const FileDialogRequest& request) {
  FileDialogAnswer answer = Hooks().FileDialog(owner, request);
  // Applied after the hook, so scripted answers get the extension too. A path that already has one
  // passes through unchanged.
  if (answer.ok && request.save) answer.path = WithDefaultExtension(answer.path, request.defaultExtension);
  return answer;
}

std::string FilterText(const std::vector<FileFilter>& filters) {
  std::string text;
  for (const FileFilter& f : filters) {
    if (!text.empty()) text += ";;";
    // Qt reads the patterns from the parentheses of the label.
    text += f.label.find('(') != std::string::npos ? f.label : f.label + " (" + f.pattern + ")";
  }
  return text;
}

// A dot counts as an extension only after the last slash: "/a.b/file" with "sef" becomes
// "/a.b/file.sef", while "/a/file.txt" stays as it is. A trailing dot also counts, so "file." is
// unchanged.
std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  return path + "." + extension;
}

void ScriptedHooks::ExpectMessageBox(int32_t answer) { answers_.push_back(Answer{true, false, answer, {}, false, {}}); }

// A file answer is the entry with the box, modal and print flags all false; FileDialog recognises
// it by that.
void ScriptedHooks::ExpectFileDialog(FileDialogAnswer answer) {
  answers_.push_back(Answer{false, false, IDOK, std::move(answer), false, {}});
}

void ScriptedHooks::ExpectModal(int32_t result) { answers_.push_back(Answer{false, true, result, {}, false, {}}); }

void ScriptedHooks::ExpectPrint(PrintAnswer answer) {
  answers_.push_back(Answer{false, false, IDOK, {}, true, std::move(answer)});
}

// Returns true even when no print answer is at the front: the default answer is not ok, so the job
// counts as cancelled and no print dialog opens in a scripted run.
bool ScriptedHooks::AnswerPrint(QWidget*, const PrintRequest& request, PrintAnswer* answer) {
  prints_.push_back(request);
  if (answers_.empty() || !answers_.front().print) {
    unexpected_.push_back(request.preview ? "print preview" : "print");
    *answer = PrintAnswer{};
    return true;
  }
  *answer = answers_.front().printAnswer;
  answers_.erase(answers_.begin());
  return true;
}

// Unlike the other kinds, a missing answer is not recorded as unexpected; false lets the dialog
// run itself.
bool ScriptedHooks::AnswerModal(QWidget*, int32_t* result) {
  if (answers_.empty() || !answers_.front().modal) return false;
  *result = answers_.front().boxAnswer;
  answers_.erase(answers_.begin());
  return true;
}

int32_t ScriptedHooks::MessageBox(QWidget*, const MessageBoxRequest& request) {
  boxes_.push_back(request);
  if (answers_.empty() || !answers_.front().box || answers_.front().modal || answers_.front().print) {
    // The front answer stays queued on a mismatch, so AllAnswered then reports false as well.
    unexpected_.push_back("message box: " + request.text);
    return IDCANCEL;
  }
  const int32_t answer = answers_.front().boxAnswer;
  answers_.erase(answers_.begin());
  return answer;
}

FileDialogAnswer ScriptedHooks::FileDialog(QWidget*, const FileDialogRequest& request) {
  dialogs_.push_back(request);
  if (answers_.empty() || answers_.front().box || answers_.front().modal || answers_.front().print) {
    unexpected_.push_back("file dialog: " + request.title);
    return {};
  }
  FileDialogAnswer answer = answers_.front().file;
  answers_.erase(answers_.begin());
  return answer;
}

Clock& TheClock() { return *ClockSlot(); }

std::unique_ptr<Clock> ReplaceClock(std::unique_ptr<Clock> clock) {
  std::swap(ClockSlot(), clock);
  return clock;
}

void VirtualClock::SingleShot(uint32_t delayMs, std::function<void()> fn) {
  // The running order number separates timers with equal due times, so they fire in the order they
  // were set.
  timers_.push_back(Timer{now_ + delayMs, order_++, std::move(fn)});
}

// Runs due timers one at a time and searches afresh after each, so timers set by a callback take
// part. Advancing 100 from 0 with a timer at 30 whose callback sets a delay of 50 also runs that
// one, at 80; a delay of 80 would fall at 110 and stay pending.
void VirtualClock::Advance(uint64_t ms) {
  const uint64_t end = now_ + ms;
  for (;;) {
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (due == timers_.end() || due->due > end) break;
    // The clock moves to the due time before the callback, which therefore reads that time and
    // measures new delays from it.
    now_ = std::max(now_, due->due);
    // The callback is moved out and its entry erased before the call, because it may add timers
    // and so invalidate the iterator.
    std::function<void()> fn = std::move(due->fn);
    timers_.erase(due);
    fn();
  }
  now_ = end;
}

}  // namespace tolvex::ui
