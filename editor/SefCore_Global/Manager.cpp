/*
 * Counts the engines that share the process-wide manager: the first Initialize reads the program
 * version, the logging switch and the message library, and the last Release frees the library
 * again. GetMessageText has text to give only while that library is loaded. A log text passes
 * through Log and BuildLogLine to logWriter_. Two flags steer this path: debugLogging_ says the
 * registry asked for logging, logStarted_ says the writer has been started.
 */
#include "editor/SefCore_Global/Manager.h"

#include <cerrno>

#include "Tolvex_SEF/shared/MessageText.h"
#include "editor/SefCore_Global/EditorCodes.h"
#include "editor/SefCore_Global/Helpers.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace tolvex::editor {

namespace {
constexpr const char* kSetupKey = "SOFTWARE\\Tolvex\\Setup";
constexpr const char* kDebugSwitch = "EnableSefDebugLogging";
constexpr const char* kLogBaseName = "Tolvex_SEF";
constexpr int32_t kLogInfo = 1;
constexpr int32_t kLogError = 2;
constexpr int32_t kLogWarn = 3;
}  // namespace

CManager& CManager::Process() {
  static CManager manager;
  return manager;
}

CManager::~CManager() {
  if (logStarted_) {
    CloseDebugLogging();
    // Clearing the switch keeps the Log call in Shutdown from starting the log a second time.
    debugLogging_ = false;
  }
  logWriter_.Stop();
  Shutdown();
  // With the switch on and no line logged so far, Shutdown's own line starts the writer after the
  // first Stop, so it has to be stopped once more.
  logWriter_.Stop();
  if (messageLibrary_) FreeLibrary(messageLibrary_);
}

void CManager::Initialize(CoSefEngine*) {
  if (referenceCount_.load() >= 1) {
    ++referenceCount_;
    return;
  }
  ++referenceCount_;
  // The version is read first because this also sets programFolder_, which LoadMessageLibrary puts
  // before the library name.
  ReadFileVersion();
  ReadLoggingSwitch();
  LoadMessageLibrary();
}

void CManager::Release() {
  if (--referenceCount_ < 1 && messageLibrary_) {
    FreeLibrary(messageLibrary_);
    messageLibrary_ = nullptr;
  }
}

void CManager::ReadFileVersion() {
  const std::string path = GetModuleFileName(nullptr);
  std::optional<VersionBlock> block = path.empty() ? std::nullopt : FileVersion(path);
  std::optional<uint32_t> translation = block ? QueryTranslation(*block) : std::nullopt;
  std::optional<std::string> text;
  if (translation) {
    // The two halves are printed as four hex digits each, high half first: 0x040904B0 gives the
    // block name 040904b0.
    constexpr uint32_t kHalf = 16, kMask = 0xFFFFu;
    text = QueryStringValue(*block, Format("\\StringFileInfo\\%04x%04x\\FileVersion", (*translation >> kHalf) & kMask,
                                           *translation & kMask));
  }
  if (!text) {
    // programFolder_ is left untouched on this path, so at a first start the library name is later
    // used without a folder.
    fileVersion_.clear();
    LastErrorDescription("(CManager::GetFileVersion) The program's version cannot be read", ENOENT);
    return;
  }
  fileVersion_ = *text;
  programFolder_ = FolderOf(path);
}

void CManager::ReadLoggingSwitch() {
  RegKey key;
  if (key.Open(RegRoot::HKLM, kSetupKey, KEY_READ) != ERROR_SUCCESS) return;
  uint32_t type = 0, size = 0;
  if (RegQueryValue(key.get(), kDebugSwitch, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return;
  std::string data(size, '\0');
  if (RegQueryValue(key.get(), kDebugSwitch, &type, data.data(), &size) != ERROR_SUCCESS) return;
  // Registry string data can include its terminator, which would make the comparison with YES
  // fail, so trailing zero bytes are cut off.
  data.resize(size);
  while (!data.empty() && data.back() == '\0') data.pop_back();
  if (ToUpper(data) == "YES") debugLogging_ = true;
}

void CManager::LoadMessageLibrary() {
  std::optional<std::string> name = LoadString(nullptr, kMessageLibraryNameId);
  if (!name || name->empty()) return;
  messageLibrary_ = LoadLibrary(programFolder_ + *name);
  if (!messageLibrary_) LastErrorDescription("(CManager::Initialize) Failed to load SEC Library", ENOENT);
}

bool CManager::GetMessageText(uint32_t id, std::string& text) const {
  text.clear();
  if (!messageLibrary_) return false;
  std::optional<std::string> s = LoadString(messageLibrary_, id);
  if (!s) return false;
  text = s->substr(0, sef::kMessageTextLimit);
  return true;
}

void CManager::InitializeDebugLogging(const std::string& baseName) {
  // The log is the user's, never beside the program.
  const std::string folder = logFolder_.empty() ? DebugLogFolder() : logFolder_;
  if (folder.empty()) return;
  logWriter_.Init(baseName, fileVersion_, folder);
  if (!logWriter_.Start()) return;
  // Must be set before the call below: Log starts the log whenever the switch is on and this flag
  // is false, so it would call back into this method without end.
  logStarted_ = true;
  Log(kLogInfo, 0, "CManager::InitializeDebugLogging", __FILE__, __LINE__, "Logging enabled.");
}

void CManager::CloseDebugLogging() {
  Log(kLogInfo, 0, "CManager::CloseDebugLogging", __FILE__, __LINE__, "Logging disabled.");
  logStarted_ = false;
  logWriter_.RequestStop();
}

std::string CManager::BuildLogLine(int32_t severity, const std::string& function, const char* sourceFile, int32_t line,
                                   const std::string& text) const {
  const std::string stamp = FormatLocalTime("%Y%m%d:%H:%M:%S ");
  std::string out = debugLogging_ ? ToUpper(Format("P%x-T%x. %s", ProcessId(), ThreadId(), stamp)) : stamp;
  switch (severity) {
    case kLogInfo: out += " info: "; break;
    case kLogError: out += " ERR!: "; break;
    case kLogWarn: out += " warn: "; break;
    default: break;
  }
  out += text;
  if (debugLogging_)
    out += " [(" + function + ")" + "::" + GetFileNameFromPath(sourceFile ? sourceFile : "") + ":" +
           std::to_string(line) + "]";
  return out;
}

void CManager::Log(int32_t severity, int32_t flag, const std::string& function, const char* sourceFile, int32_t line,
                   const std::string& text) {
  if (debugLogging_ && !logStarted_) InitializeDebugLogging(kLogBaseName);
  // A line with flag 0 goes into any started log; other flags need the switch as well. If the
  // start failed, the line is dropped and the next call tries again.
  if (logStarted_ && (flag == 0 || debugLogging_))
    logWriter_.PostLine(BuildLogLine(severity, function, sourceFile, line, text));
}

void CManager::Shutdown() {
  Log(kLogInfo, 0, "CManager::Shutdown", __FILE__, __LINE__, "Korvantide shutdown successfully");
}

}  // namespace tolvex::editor
