/*
 * Keeps the state that the engines of a process share: module folder and version, a message
 * library and a debug log. Engines are counted; the first Initialize sets the state up and the
 * last Release frees the library. Log lines pass through WriteLogLine, which starts the log on
 * demand when the debug switch is on and hands the text to the log writer. One mutex guards the
 * strings and handles, another serialises log starts.
 */
#include "Tolvex_SEF/engine/Manager.h"

#include <exception>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace tolvex::sef {

namespace {
std::atomic<CManager*> g_manager{nullptr};
}

CManager* TheManager() { return g_manager.load(); }
void SetTheManager(CManager* manager) { g_manager.store(manager); }

CManager::CManager() = default;

CManager::~CManager() {
  if (loggingActive_.load()) {
    CloseDebugLogging();
    loggingActive_ = false;
    // A WriteLogLine that still found the switch on would start the log again.
    debugSwitch_ = false;
  }
  // The writer is joined before it goes with the manager.
  logWriter_.Stop();
  std::lock_guard<std::mutex> lock(m_);
  if (messageLibrary_) {
    FreeLibrary(messageLibrary_);
    messageLibrary_ = nullptr;
  }
}

void CManager::SetInstance(ModuleHandle instance) {
  std::lock_guard<std::mutex> lock(m_);
  // Needed before Initialize, which takes the module path and the library name from this handle.
  instance_ = instance;
}

void CManager::Initialize(CsefEngine* engine) {
  std::unique_lock<std::mutex> lock(m_);
  if (refCount_.fetch_add(1) > 0) return;
  firstEngine_ = engine;
  std::string path = BoundedCopy(GetModuleFileName(instance_), 260);
  std::string version;
  if (GetFileVersion(path, &version) == ERROR_SUCCESS) {
    fileVersion_ = version;
    moduleFolder_ = FolderOf(path);
  } else {
    fileVersion_.clear();
    moduleFolder_.clear();
  }
  lock.unlock();
  ReadDebugSwitch();
  lock.lock();
  std::string name = ResourceText(1, "");
  if (!name.empty() && !messageLibrary_) {
    messageLibrary_ = LoadLibrary(moduleFolder_ + name, instance_);
    if (!messageLibrary_) {
      std::string why = LastModuleError();
      // m_ is not recursive, so error reporting that asked this manager for a message text would
      // block on it.
      lock.unlock();
      LastErrorDescription("(CManager::Initialize) Failed to load SEC Library",
                           static_cast<int32_t>(ERROR_MOD_NOT_FOUND), why);
    }
  }
}

int32_t CManager::Release() {
  std::lock_guard<std::mutex> lock(m_);
  // With one engine left, fetch_sub returns 1, and 1 - 1 = 0 frees the library. A surplus call is
  // set back to 0, so the next Initialize still counts as the first.
  if (refCount_.fetch_sub(1) - 1 < 1) {
    if (refCount_.load() < 0) refCount_ = 0;
    if (messageLibrary_) {
      FreeLibrary(messageLibrary_);
      messageLibrary_ = nullptr;
    }
  }
  return 1;
}

bool CManager::GetMessageText(uint32_t id, std::string* text) const {
  text->clear();
  // Held through the load so that Release can't free the library in between.
  std::lock_guard<std::mutex> lock(m_);
  if (!messageLibrary_) return false;
  std::optional<std::string> s = LoadString(messageLibrary_, id);
  if (!s) return false;
  *text = BoundedCopy(*s, 1023);
  return true;
}

Win32Error CManager::GetFileVersion(const std::string& modulePath, std::string* version) const {
  version->clear();
  if (modulePath.empty()) return ERROR_FILE_NOT_FOUND;
  std::optional<VersionBlock> block = FileVersion(modulePath);
  if (!block) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  std::optional<uint32_t> translation = QueryTranslation(*block);
  if (!translation) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  // The upper 16 bits come first, each half as four hex digits: 0x040904B0 gives
  // \StringFileInfo\040904b0\FileVersion.
  std::string sub =
      Format("\\StringFileInfo\\%04x%04x\\FileVersion", (*translation >> 16) & 0xFFFFu, *translation & 0xFFFFu);
  std::optional<std::string> text = QueryStringValue(*block, sub);
  if (!text) return ERROR_RESOURCE_DATA_NOT_FOUND;
  *version = *text;
  return ERROR_SUCCESS;
}

void CManager::ReadDebugSwitch() {
  bool on = false;
  // Only read here, so the key is opened for reading.
  RegKey key;
  if (key.Open(RegRoot::HKLM, kSetupKey, KEY_READ) == ERROR_SUCCESS) {
    uint32_t type = 0, size = 0;
    // The first query gets only the size; the second fills the buffer. Any failure leaves the
    // switch off.
    if (RegQueryValue(key.get(), kDebugValue, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
      std::string data(size, '\0');
      if (RegQueryValue(key.get(), kDebugValue, &type, data.data(), &size) == ERROR_SUCCESS) {
        // Registry text may carry its terminating zero, so "yes" stored as four bytes must be cut
        // to three before the comparison.
        data.resize(size);
        while (!data.empty() && data.back() == '\0') data.pop_back();
        on = ToUpper(data) == "YES";
      }
    }
  }
  debugSwitch_ = on;
}

// Takes no lock itself: its callers already hold m_, which can't be locked twice.
std::string CManager::ResourceText(uint32_t id, const std::string& fallback) const {
  std::optional<std::string> s = LoadString(instance_, id);
  return s ? *s : fallback;
}

bool CManager::InitializeDebugLogging(const std::string& prefix) {
  std::unique_lock<std::mutex> start(logStartMutex_);
  if (loggingActive_.load()) return true;
  try {
    LogHeaderTexts texts;
    std::string version, folder;
    {
      std::lock_guard<std::mutex> lock(m_);
      texts.title = ResourceText(3, texts.title);
      texts.notice = ResourceText(4, texts.notice);
      texts.datePrefix = ResourceText(5, texts.datePrefix);
      texts.continuedFrom = ResourceText(6, texts.continuedFrom);
      texts.continuedOn = ResourceText(7, texts.continuedOn);
      version = fileVersion_;
    }
    // The log is the user's, never beside the program.
    folder = DebugLogFolder();
    if (folder.empty()) return false;
    logWriter_.Init(prefix, version, folder, texts);
    // Start joins a writer that has ended, so one writer serves the log.
    if (logWriter_.Start()) loggingActive_ = true;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CManager::InitializeDebugLogging");
  }
  // WriteLogLine may come back here if the log has gone inactive, and would then lock this mutex
  // twice.
  start.unlock();
  if (loggingActive_.load())
    WriteLogLine(kLogInfo, 0, "CManager::InitializeDebugLogging", __FILE__, __LINE__, "Logging enabled.");
  return loggingActive_.load();
}

void CManager::WriteLogLine(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                            int32_t sourceLine, const std::string& text) {
  try {
    bool debug = debugSwitch_.load();
    if (debug && !loggingActive_.load()) InitializeDebugLogging(kLogPrefix);
    std::string stamp = FormatLocalTime("%Y%m%d:%H:%M:%S ");
    std::string line;
    if (debug) line = ToUpper(Format("P%x-T%x. %s", ProcessId(), ThreadId(), stamp));
    switch (level) {
      case kLogInfo: line += " info: "; break;
      case kLogError: line += " ERR!: "; break;
      case kLogWarning: line += " warn: "; break;
      default: break;
    }
    line += text;
    if (debug) line += " [(" + method + ")" + "::" + FileNameOf(sourceFile) + ":" + std::to_string(sourceLine) + "]";
    // With debugOnly 0 a line needs just an active log; otherwise the switch must be on too.
    if (loggingActive_.load() && (debugOnly == 0 || debug)) logWriter_.PostLine(line);
  } catch (const std::exception&) {
    // A failed line ends logging instead of throwing at the caller; with the switch on, the next
    // call tries a new start.
    loggingActive_ = false;
  }
}

void CManager::CloseDebugLogging() {
  // Posted while the flag is still set, because WriteLogLine posts only to an active log.
  WriteLogLine(kLogInfo, 0, "CManager::CloseDebugLogging", __FILE__, __LINE__, "Logging disabled.");
  loggingActive_ = false;
  logWriter_.RequestStop();
}

std::string CManager::GetVersionText() const {
  std::lock_guard<std::mutex> lock(m_);
  // Copied under the lock, since Initialize may be writing the string.
  return fileVersion_;
}

std::string CManager::GetModuleFolder() const {
  std::lock_guard<std::mutex> lock(m_);
  return moduleFolder_;
}

ModuleHandle CManager::GetMessageLibrary() const {
  std::lock_guard<std::mutex> lock(m_);
  return messageLibrary_;
}

}  // namespace tolvex::sef
