/*
 * Connects one SEF document to its owner. Loading, saving and closing pass straight to the
 * document, while progress and messages come back through Notify, which turns a code into a call
 * on the owner. Errors meet in the longer ReportError: it builds the text with the manager's
 * message library, keeps it as the last report and then notifies. The manager is therefore
 * initialized before the document is made and released after it is gone.
 */
#include "editor/SefCore_Global/SefEngine.h"

#include "Tolvex_SEF/shared/MessageText.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/Manager.h"
#include "editor/SefCore_Global/NotificationSink.h"
#include "platform/base/text.h"
#include "platform/sys/sys.h"

namespace tolvex::editor {

namespace {
constexpr int32_t kOptionCount = 4;
constexpr int32_t kFullPercent = 100;
constexpr uint32_t kPlatform9x = 1;
constexpr uint32_t kPlatformNt = 2;

// The pane of a progress code and what it does.
enum class PaneAction { kNone, kComplete, kStart, kPercent };
struct PaneRow {
  int32_t complete, start, percent, pane;
};
constexpr PaneRow kPanes[] = {
    {kNotifyLoadComplete, kNotifyLoadStart, kNotifyLoadPercent, 2},
    {kNotifySaveComplete, kNotifySaveStart, kNotifySavePercent, 3},
    {kNotifyMatchComplete, kNotifyMatchStart, kNotifyMatchPercent, 4},
    {kNotifyCloseComplete, kNotifyCloseStart, kNotifyClosePercent, 5},
    {kNotifyTreeComplete, kNotifyTreeStart, kNotifyTreePercent, 6},
    {kNotifySpareComplete, kNotifySpareStart, kNotifySparePercent, 7},
};

// pane is written for every row tried, so it means something only when the action is not kNone; an
// unmatched code leaves it at 7, the last row's pane.
PaneAction ActionOf(int32_t code, int32_t& pane) {
  for (const PaneRow& row : kPanes) {
    pane = row.pane;
    if (code == row.complete) return PaneAction::kComplete;
    if (code == row.start) return PaneAction::kStart;
    if (code == row.percent) return PaneAction::kPercent;
  }
  return PaneAction::kNone;
}
}  // namespace

// document_ is still null while MakeSefDocument runs, so a call back into the engine at that point
// gets null tables and empty header fields.
CoSefEngine::CoSefEngine(CNotificationSink* owner, CManager* manager)
    : manager_(manager ? manager : &CManager::Process()), owner_(owner) {
  manager_->Initialize(this);
  document_ = MakeSefDocument(this);
  errorHolder_ = std::make_unique<CoError>();
  OSVersion(osVersion_);
}

// The document's link back is cut before its destruction, because closing would otherwise notify a
// half-destroyed engine.
CoSefEngine::~CoSefEngine() {
  if (document_) document_->SetEngine(nullptr);
  document_.reset();
  errorHolder_.reset();
  manager_->Release();
}

// A negative result from setting the name ends the import before the load starts.
int32_t CoSefEngine::Import(const std::string& path) {
  int32_t result = document_->SetFileName(path);
  if (result < 0) return result;
  return document_->TaskOnLoadSEF();
}

int32_t CoSefEngine::SaveToFile(const std::string& path) { return document_->SaveToFile(path); }

int32_t CoSefEngine::Close() { return document_->Close(); }

// Ids count from 1 and values are 0 or 1; anything else is reported and leaves the options as they
// were.
void CoSefEngine::SetOption(int16_t id, int16_t value) {
  if (id < 1 || id > kOptionCount) {
    ReportError(kSevError, __FILE__, __LINE__, kMsgBadOptionId, {std::to_string(id)});
    return;
  }
  if (value != 0 && value != 1) {
    ReportError(kSevError, __FILE__, __LINE__, kMsgBadOptionValue, {std::to_string(value)});
    return;
  }
  options_[id - 1] = value;
}

// An id out of range reads as 0, the same as an option that is off.
int32_t CoSefEngine::GetOption(int32_t id) const { return id >= 1 && id <= kOptionCount ? options_[id - 1] : 0; }

// Messages go to the owner with value as their severity and never touch the progress state. Other
// codes are looked up in kPanes, and one found there drives its pane.
int32_t CoSefEngine::Notify(int32_t code, int32_t value, int32_t, const std::string& text) {
  if (code == kNotifyMessage) {
    if (owner_) owner_->AddMessage(value, text);
    return 0;
  }
  int32_t pane = 0;
  switch (ActionOf(code, pane)) {
    case PaneAction::kComplete:
      lastPercent_ = kFullPercent;
      if (owner_) owner_->ProgressComplete(pane);
      break;
    case PaneAction::kStart:
      lastPercent_ = 0;
      if (owner_) owner_->ProgressStart(pane);
      break;
    case PaneAction::kPercent:
      // The owner moves in single steps, so the gap since the last percent is replayed: from 20 to
      // 35 makes 15 calls. A value at or below the last one makes none.
      if (owner_)
        for (int32_t p = lastPercent_; p < value; ++p) owner_->ProgressStep(pane);
      lastPercent_ = value;
      break;
    case PaneAction::kNone: break;
  }
  return 0;
}

// text and stringId are set even when the result is false, so a caller can still report a code
// whose message is not in the library.
bool CoSefEngine::FormatErrorText(std::string& text, uint32_t& stringId, uint32_t code,
                                  const std::vector<std::string>& args) {
  stringId = sef::MessageNumber(code);
  std::string format;
  const bool found = manager_->GetMessageText(stringId, format);
  text = sef::FillMessageText(format, code, args);
  return found;
}

int32_t CoSefEngine::ReportError(int32_t severity, const char*, int32_t, uint32_t code,
                                 const std::vector<std::string>& args) {
  uint32_t stringId = 0;
  std::string text;
  FormatErrorText(text, stringId, code, args);
  // The last code and report are stored before the notifications, so an owner that asks for them
  // from inside AddMessage sees this report.
  lastCode_ = stringId;
  lastReport_ = "[DESCRIPTION:" + text + "]" + "[CODE:" + std::to_string(stringId) + "]";
  const int32_t result = severity == kSevNotify || severity == kSevWarning ? 0 : FailureOf(stringId);
  Notify(kNotifyMessage, severity, 0, lastReport_);
  Notify(kNotifyReport, severity, static_cast<int32_t>(stringId), lastReport_);
  return result;
}

int32_t CoSefEngine::ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) {
  return ReportError(severity, __FILE__, __LINE__, code, args);
}

// The source place travels as a message argument, since ReportError ignores its own file and line
// parameters. A null sourceFile becomes an empty string first.
int32_t CoSefEngine::ReportException(const std::exception& e, const char* sourceFile, int32_t line) {
  return ReportError(kSevError, sourceFile, line, kMsgException,
                     {MakeSourceTag(sourceFile ? sourceFile : "", line), GetExceptionText(e)});
}

int32_t CoSefEngine::OSVersion(int32_t& code) {
  // Set first, so a platform id that matches neither case still yields a defined code.
  code = kOsUnknown;
  const OsVersionInfo info = OsVersion();
  if (info.platformId == kPlatform9x)
    code = kOs9x;
  else if (info.platformId == kPlatformNt)
    code = kOsNt;
  return 0;
}

std::string CoSefEngine::GetVersion() const { return TrimBlanks(Header(HeaderField::kVersion)); }

}  // namespace tolvex::editor
