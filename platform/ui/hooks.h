#pragma once
// The points where a program meets the user and the time: message boxes, file
// dialogs, the tick count and timers. Each goes through one replaceable hook,
// so tests script the answers and run on a virtual clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tolvex::ui {

// Message box buttons and icons (the framework's values).
enum MessageBoxType : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
};
inline constexpr uint32_t kMessageBoxButtonMask = 0xF;
inline constexpr uint32_t kMessageBoxIconMask = 0xF0;

// Message box answers.
enum DialogResult : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  uint32_t type = MB_OK;
};

struct FileFilter {
  std::string label;    // "SEF Files (*.sef)"
  std::string pattern;  // "*.sef"
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // "sef", without the dot
  std::string initialPath;
  bool askOverwrite = false;
  bool pathMustExist = false;
};

struct FileDialogAnswer {
  bool ok = false;
  std::string path;
  uint32_t errorCode = 0;  // a failed dialog: "Common dialog error! (%x)"
};

struct PrintRequest {
  bool preview = false;
};

// A scripted print job: printed to a PDF file (or previewed onto PNG files
// named output-<n>.png when output is set) at dpi; not ok: cancelled.
struct PrintAnswer {
  bool ok = false;
  std::string output;
  int32_t dpi = 300;
};

class UserHooks {
 public:
  virtual ~UserHooks() = default;
  virtual int32_t MessageBox(QWidget* owner, const MessageBoxRequest& request) = 0;
  virtual FileDialogAnswer FileDialog(QWidget* owner, const FileDialogRequest& request) = 0;
  // A modal dialog of ours about to run: true answers it with *result
  // instead (a scripted run); false runs it.
  virtual bool AnswerModal(QWidget* /*dialog*/, int32_t* /*result*/) { return false; }
  // A print or preview job about to ask for its printer: true answers it
  // with *answer (a scripted run); false shows the print dialogs.
  virtual bool AnswerPrint(QWidget* /*owner*/, const PrintRequest& /*request*/, PrintAnswer* /*answer*/) {
    return false;
  }
};

// The hook in use (the Qt dialogs unless replaced). Replace returns the old one.
UserHooks& Hooks();
std::unique_ptr<UserHooks> ReplaceHooks(std::unique_ptr<UserHooks> hooks);

// The calls programs make.
int32_t AfxMessageBox(const std::string& text, uint32_t type = MB_OK, QWidget* owner = nullptr);
FileDialogAnswer RunFileDialog(QWidget* owner, const FileDialogRequest& request);
// The text a file dialog shows, from a filter: "SEF Files (*.sef);;All Files (*.*)".
std::string FilterText(const std::vector<FileFilter>& filters);
// The path with the default extension added when it has none.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// Scripted answers for tests and scripted runs: every message box and file
// dialog takes the next answer; one that comes unasked for (or of the other
// kind) is recorded as unexpected and answered with Cancel.
class ScriptedHooks : public UserHooks {
 public:
  void ExpectMessageBox(int32_t answer);
  void ExpectFileDialog(FileDialogAnswer answer);
  // The next modal dialog ends at once with the result.
  void ExpectModal(int32_t result);
  void ExpectPrint(PrintAnswer answer);
  int32_t MessageBox(QWidget* owner, const MessageBoxRequest& request) override;
  FileDialogAnswer FileDialog(QWidget* owner, const FileDialogRequest& request) override;
  bool AnswerModal(QWidget* dialog, int32_t* result) override;
  bool AnswerPrint(QWidget* owner, const PrintRequest& request, PrintAnswer* answer) override;
  const std::vector<PrintRequest>& prints() const { return prints_; }

  const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }
  const std::vector<FileDialogRequest>& dialogs() const { return dialogs_; }
  const std::vector<std::string>& unexpected() const { return unexpected_; }
  bool AllAnswered() const { return answers_.empty(); }

 private:
  struct Answer {
    bool box = true;
    bool modal = false;
    int32_t boxAnswer = IDOK;
    FileDialogAnswer file;
    bool print = false;
    PrintAnswer printAnswer;
  };
  std::vector<Answer> answers_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<FileDialogRequest> dialogs_;
  std::vector<PrintRequest> prints_;
  std::vector<std::string> unexpected_;
};

// Time: the tick count in milliseconds and one-shot timers.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t TickCount() = 0;
  // Calls fn once, delay ms from now, from the event loop.
  virtual void SingleShot(uint32_t delayMs, std::function<void()> fn) = 0;
  // The calendar time, seconds since 1970 (UTC).
  virtual int64_t Now() = 0;
};

Clock& TheClock();
std::unique_ptr<Clock> ReplaceClock(std::unique_ptr<Clock> clock);

// A clock that moves only when told: Advance runs the timers that fall due,
// in their order.
class VirtualClock : public Clock {
 public:
  uint64_t TickCount() override { return now_; }
  // The calendar time starts where SetNow puts it and moves with the ticks.
  int64_t Now() override { return epoch_ + static_cast<int64_t>(now_ / kMillisecondsPerSecond); }
  void SetNow(int64_t seconds) { epoch_ = seconds - static_cast<int64_t>(now_ / kMillisecondsPerSecond); }
  void SingleShot(uint32_t delayMs, std::function<void()> fn) override;
  void Advance(uint64_t ms);
  size_t PendingTimers() const { return timers_.size(); }

 private:
  struct Timer {
    uint64_t due;
    uint64_t order;
    std::function<void()> fn;
  };
  static constexpr uint64_t kMillisecondsPerSecond = 1000;
  uint64_t now_ = 0;
  int64_t epoch_ = 0;
  uint64_t order_ = 0;
  std::vector<Timer> timers_;
};

}  // namespace tolvex::ui
