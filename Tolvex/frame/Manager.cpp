// The process-wide manager of the EDI engine.
#include "Tolvex/frame/Manager.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "platform/fs/file.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace tolvex::engine {

namespace {

// Not owned here: SetTheManager stores the pointer and nothing in these functions deletes it.
CManager* g_manager = nullptr;
SecurityManagerFactory g_securityFactory = nullptr;

constexpr Win32Error kClassAlreadyExists = 1410;
constexpr Win32Error kResourceNameNotFound = 1814;

// Guards both the class table and the atom counter in RegisterWindowClass.
std::mutex g_classMutex;
// Never destroyed: the manager unregisters its class while the library unloads.
std::map<std::string, uint16_t>& WindowClasses() {
  static auto* classes = new std::map<std::string, uint16_t>;
  return *classes;
}

std::string EngineKey(int32_t id) { return Format("%d", id); }

// True only while ~CManager runs with live objects or engines still present; read through
// ManagerTearingDown.
std::atomic<bool> g_tearingDown{false};
// Never destroyed: what it holds stays reachable to the end of the process.
std::vector<ole::Dispatch*>& Abandoned() {
  static auto* servers = new std::vector<ole::Dispatch*>;
  return *servers;
}

}  // namespace

bool ManagerTearingDown() { return g_tearingDown.load(); }

void Abandon(ole::Dispatch* server) {
  if (server) Abandoned().push_back(server);
}

std::atomic<bool> g_logWanted{false};

namespace {
// After the manager of the process, its log or its logging setting changed.
void RefreshLogWanted() {
  // Has to be called after each change of g_manager, debugLogOpen_ or debugLoggingEnabled_, or the
  // cached flag goes stale. Relaxed order is enough because the flag publishes no other data.
  g_logWanted.store(g_manager && (g_manager->IsDebugLogOpen() || g_manager->IsDebugLoggingEnabled()),
                    std::memory_order_relaxed);
}
}  // namespace

CManager* TheManager() { return g_manager; }
void SetTheManager(CManager* manager) {
  g_manager = manager;
  RefreshLogWanted();
}
void SetSecurityManagerFactory(SecurityManagerFactory factory) { g_securityFactory = factory; }

// ---- window class ----

Win32Error RegisterWindowClass(const std::string& name, uint16_t* atom) {
  static uint16_t nextAtom = 0xC000;
  std::lock_guard<std::mutex> lock(g_classMutex);
  // Names are compared in upper case, so "Abc" and "ABC" are one class. A second registration
  // returns before *atom is written.
  std::string key = ToUpper(name);
  if (WindowClasses().count(key)) return kClassAlreadyExists;
  // Atoms count up from 0xC000: the first name gets 0xC000, the next 0xC001. Unregistering a name
  // does not give its atom back.
  WindowClasses()[key] = *atom = nextAtom++;
  return ERROR_SUCCESS;
}

bool UnregisterWindowClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_classMutex);
  return WindowClasses().erase(ToUpper(name)) > 0;
}

bool IsWindowClassRegistered(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_classMutex);
  return WindowClasses().count(ToUpper(name)) > 0;
}

// Takes ownership of the record for messages 3025 to 3037 and deletes it even when engine is null.
// For other messages the record is left untouched and stays with the sender.
int32_t ManagerWindowProc(uint32_t message, NotificationRecord* record, IManagedEngine* engine) {
  if (message >= 3025 && message <= 3037 && record) {
    if (engine)
      engine->NotifyEvent(static_cast<int32_t>(message), record->value1, record->value2, record->text1, record->text2);
    delete record;
  }
  return 0;
}

// ---- the manager ----

CManager::CManager() = default;

CManager::~CManager() {
  WriteDebugLogLine(kLogInfo, 1, "CManager::~CManager", __FILE__, __LINE__, "Destroying EDI Manager.");
  // Objects still alive: the process is ending (the library is unloaded
  // only when none is left).
  const bool ending = liveFirst_ || !engines_.empty();
  if (ending) g_tearingDown = true;
  // Goes before the live objects and engines do, so GetCommServices returns null while they are
  // being destroyed.
  commServices_.reset();
  // Each object is taken off the list, then destroyed (its own removal
  // then finds it gone).
  while (ILiveObject* o = liveFirst_) {
    RemoveLiveObject(o);
    o->DestroyLiveObject();
  }
  while (!engines_.empty()) {
    auto first = engines_.begin();
    // The key is copied because destroying the engine unregisters it, which erases this entry and
    // invalidates the iterator. The erase by key below then does nothing, or removes the entry if
    // it is still there, so the loop always moves on.
    const std::string key = first->first;
    first->second->DestroyByManager();
    engines_.erase(key);
  }
  // Already null if Terminate ran first, for example when the last engine's destruction brought
  // the count to zero.
  if (securityManager_) {
    securityManager_->Terminate();
    securityManager_.reset();
  }
  services_.Terminate();
  errorTexts_.Terminate();
  core_.TermDLL();
  UnregisterWindowClass(kWindowClassName);
  g_tearingDown = false;
}

int32_t CManager::Initialize(IManagedEngine* engine) {
  // Only the first engine runs Start: it takes the count from 0 to 1, while a second takes it from
  // 1 to 2 and returns 1 at once. Each call is paired with one Terminate.
  if (engineCount_.load() > 0) {
    ++engineCount_;
    return 1;
  }
  ++engineCount_;
  try {
    return Start(engine);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CManager::Initialize");
    return 0;
  }
}

int32_t CManager::Start(IManagedEngine* engine) {
  commAvailable_ = 1;
  const std::string path = BoundedCopy(GetModuleFileName(moduleHandle_), 260);
  // The folder stays empty when the version can't be read. Otherwise it keeps its final slash:
  // "/opt/app/engine.so" gives "/opt/app/". It is set first because the three loads below take it.
  moduleFolder_.clear();
  const Win32Error versionRc = GetFileVersion(path, &fileVersion_);
  if (versionRc != ERROR_SUCCESS) {
    fileVersion_.clear();
    TOLVEX_LAST_ERROR("(CManager::Initialize) Failed to get file version.", versionRc);
  } else {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) moduleFolder_ = path.substr(0, slash + 1);
  }
  // The core reports success as 0, whereas the two loaders after it report failure as 0; hence the
  // opposite tests.
  if (core_.LoadLibrary(moduleHandle_, moduleFolder_) != 0) return 0;
  if (services_.LoadServiceLibrary(moduleHandle_, moduleFolder_) == 0) return 0;
  if (errorTexts_.LoadSECLibrary(moduleHandle_, moduleFolder_) == 0) return 0;
  ReadRegistrySettings();

  const Win32Error classRc = RegisterWindowClass(kWindowClassName, &windowClassAtom_);
  if (classRc == ERROR_SUCCESS) {
    TOLVEX_LOG1(kLogInfo, 0, "CManager::Initialize", "Successfully registered %s Windows class.", kWindowClassName);
  } else if (classRc != kClassAlreadyExists) {
    TOLVEX_LOG3(kLogInfo, 0, "CManager::Initialize", "Failed to register %s Windows class. Lasterror=%s.",
                kWindowClassName, Format("%u", classRc));
    return 0;
  }

  commServices_ = std::make_unique<CCommServices>(*this);
  // A failure here does not stop the start. The object is kept, but commAvailable_ makes
  // GetCommServices return null.
  if (commServices_->Initialize(engine) != 0) commAvailable_ = 0;

  // The factory is read only at this point, so it must be set before the first engine starts.
  if (g_securityFactory) {
    securityManager_ = g_securityFactory();
    if (securityManager_) securityManager_->Initialize(engine);
  } else {
    TOLVEX_LOG(kLogInfo, 1, "CManager::Initialize", "Initializing Security Manager");
    TOLVEX_LOG(kLogInfo, 1, "CManager::Initialize", "No Security object was specified.  Security disabled.");
  }
  return 1;
}

int32_t CManager::Terminate() {
  try {
    // With three engines, the first two calls leave 2 and 1 and return; the third reaches 0 and
    // shuts everything down.
    const int32_t left = --engineCount_;
    if (left > 0) return 1;
    if (left < 0) {
      // Left at -1, the count would be raised to 0 by the next Initialize, and the one after that
      // would run Start a second time.
      engineCount_ = 0;  // more stops than starts: nothing is running
      return 1;
    }
    UnregisterWindowClass(kWindowClassName);
    windowClassAtom_ = 0;
    if (securityManager_) {
      securityManager_->Terminate();
      securityManager_.reset();
    }
    if (commServices_) {
      commServices_->Terminate();
      commServices_.reset();
    }
    // The log is closed before services_ ends because its closing line and its shutdown both go
    // through services_. The setting is cleared too, since WriteDebugLogLine would otherwise
    // reopen the log at the next line.
    if (debugLogOpen_) {
      CloseDebugLogging();
      debugLogOpen_ = 0;
      debugLoggingEnabled_ = 0;
      RefreshLogWanted();
    }
    // The libraries are released in the reverse of the order in which Start loaded them, the core
    // last.
    errorTexts_.Terminate();
    services_.Terminate();
    core_.TermDLL();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CManager::Terminate");
  }
  return 1;
}

int32_t CManager::RegisterEngine(IManagedEngine* engine) {
  const std::string key = EngineKey(engine->EngineId());
  // An engine registered under an id already present replaces the earlier entry. Keys are text, so
  // the map runs in text order, with "10" before "9".
  engines_[key] = engine;
  TOLVEX_LOG2(kLogInfo, 1, "CManager::RegisterEngine", "EDI Engine Registered as %s", key);
  return 1;
}

int32_t CManager::UnregisterEngine(IManagedEngine* engine) {
  const std::string key = EngineKey(engine->EngineId());
  engines_.erase(key);
  TOLVEX_LOG2(kLogInfo, 1, "CManager::UnregisterEngine", "EDI Engine Unregistered as %s", key);
  return 1;
}

IManagedEngine* CManager::FindEngine(int32_t context) const {
  auto it = engines_.find(EngineKey(context));
  return it == engines_.end() ? nullptr : it->second;
}

int32_t CManager::LogExternalError(int32_t context, int32_t severity, const std::string& method,
                                   const std::string& sourceFile, int32_t line, uint32_t code, const std::string& t1,
                                   const std::string& t2, const std::string& t3, const std::string& t4) {
  IManagedEngine* engine = FindEngine(context);
  // A report for an engine that is not registered is dropped, and 0 tells the caller to go on.
  if (!engine) return 0;
  return engine->ReportEngineError(severity, method, sourceFile, line, code, t1, t2, t3, t4);
}

void CManager::NotifyExternalString(int32_t context, const std::string&) { (void)FindEngine(context); }

uint32_t CManager::GetErrorText(uint32_t number, int32_t* severity, std::string* text) const {
  return errorTexts_.GetErrorText(number, severity, text);
}

CCommServices* CManager::GetCommServices() { return commAvailable_ ? commServices_.get() : nullptr; }

void CManager::AddLiveObject(ILiveObject* object) {
  // This also refuses an object held by another manager's list, since its links can serve only one
  // list at a time.
  if (object->liveList_) return;  // in a list already
  object->liveList_ = this;
  object->livePrev_ = liveLast_;
  object->liveNext_ = nullptr;
  (liveLast_ ? liveLast_->liveNext_ : liveFirst_) = object;
  liveLast_ = object;
  ++liveCount_;
}

void CManager::RemoveLiveObject(ILiveObject* object) {
  // Makes a second removal do nothing. ~CManager relies on this: it unlinks each object itself
  // before DestroyLiveObject, which removes the object again.
  if (object->liveList_ != this) return;
  (object->livePrev_ ? object->livePrev_->liveNext_ : liveFirst_) = object->liveNext_;
  (object->liveNext_ ? object->liveNext_->livePrev_ : liveLast_) = object->livePrev_;
  // Clearing the links lets the object be added to a list again later.
  object->liveList_ = nullptr;
  object->livePrev_ = object->liveNext_ = nullptr;
  --liveCount_;
}

// ---- settings ----

void CManager::ReadRegistrySettings() {
  // Defaults come first, so a missing key or value leaves logging off and the two texts empty, not
  // holding values from an earlier start.
  debugLoggingEnabled_ = 0;
  RefreshLogWanted();
  targetFolder_.clear();
  cryptEngineProgId_.clear();
  // Opened for reading: a caller without write rights still gets its settings.
  RegKey setup;
  if (setup.Open(RegRoot::HKLM, kSetupKey, KEY_READ) == ERROR_SUCCESS) {
    std::string value;
    // Only "yes" in any letter case turns logging on; a value such as "1" leaves it off.
    if (setup.GetString("EnableDebugLogging", &value) == ERROR_SUCCESS && ToUpper(value) == "YES") {
      debugLoggingEnabled_ = 1;
      RefreshLogWanted();
    }
    if (setup.GetString("Target", &value) == ERROR_SUCCESS) targetFolder_ = value;
  }
  RegKey security;
  if (security.Open(RegRoot::HKLM, kSecurityKey, KEY_READ) == ERROR_SUCCESS) {
    std::string value;
    if (security.GetString("CreateableInstance", &value) == ERROR_SUCCESS) cryptEngineProgId_ = ToUpper(value);
  }
}

Win32Error CManager::GetFileVersion(const std::string& path, std::string* version) const {
  version->clear();
  std::optional<VersionBlock> block = FileVersion(path);
  if (!block) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  std::optional<uint32_t> translation = QueryTranslation(*block);
  if (!translation) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  // The two halves of the translation value form the block name: 0x040904B0 gives
  // "\StringFileInfo\040904b0\FileVersion".
  std::optional<std::string> text = QueryStringValue(
      *block, Format("\\StringFileInfo\\%04x%04x\\FileVersion", *translation >> 16, *translation & 0xFFFFu));
  if (!text) return kResourceNameNotFound;
  *version = *text;
  return ERROR_SUCCESS;
}

// ---- debug log ----

int32_t CManager::InitializeDebugLogging(const std::string& prefix) {
  try {
    // The log is the user's (it may hold what the engine reads and writes),
    // never beside the program.
    const std::string folder = DebugLogFolder();
    if (folder.empty()) throw std::runtime_error("no folder for the debug log");
    services_.InitializeLogging(prefix, fileVersion_, folder);
    // Set before the first line is written. Otherwise WriteDebugLogLine would drop that line or,
    // with the setting on, call back into this method to open the log again.
    debugLogOpen_ = 1;
    RefreshLogWanted();
    WriteDebugLogLine(kLogInfo, 0, "CManager::InitializeDebugLogging", __FILE__, __LINE__, "Logging enabled.");
  } catch (const std::exception&) {
    // A failed opening is reported only by the 0 returned; no standard exception reaches the
    // caller.
    debugLogOpen_ = 0;
    RefreshLogWanted();
  }
  return debugLogOpen_;
}

void CManager::CloseDebugLogging() {
  // Written while the log still counts as open. The flag is then cleared before ShutdownLogging,
  // so no later line goes to a log that is closing.
  WriteDebugLogLine(kLogInfo, 0, "CManager::CloseDebugLogging", __FILE__, __LINE__, "Logging disabled.");
  debugLogOpen_ = 0;
  RefreshLogWanted();
  services_.ShutdownLogging();
}

void CManager::SetDebugLogging(bool on) {
  if (on && !debugLogOpen_)
    InitializeDebugLogging(kLogPrefix);
  else if (!on && debugLogOpen_)
    CloseDebugLogging();
}

std::string CManager::FormatDebugLogLine(const std::string& stamp, int32_t level, const std::string& method,
                                         const std::string& sourceFile, int32_t line, const std::string& text) const {
  // With the setting on, process 0x1a2b and thread 0x3c put "P1A2B-T3C. " before the stamp, and
  // the method, file name and line number follow the text. With it off, only stamp, level tag and
  // text remain.
  std::string out = debugLoggingEnabled_ ? ToUpper(Format("P%x-T%x. %s", ProcessId(), ThreadId(), stamp)) : stamp;
  if (level == kLogInfo) out += " info: ";
  if (level == kLogError) out += " ERR!: ";
  if (level == kLogWarning) out += " warn: ";
  out += text;
  if (debugLoggingEnabled_) out += " [(" + method + ")::" + FileNameOf(sourceFile) + ":" + std::to_string(line) + "]";
  return out;
}

void CManager::WriteDebugLogLine(int32_t level, int32_t debugOnly, const std::string& method,
                                 const std::string& sourceFile, int32_t line, const std::string& text) {
  if (!debugLogOpen_ && !debugLoggingEnabled_) return;  // nothing would be written
  try {
    const std::time_t now = std::time(nullptr);
    // The setting alone opens the log at the first line written. InitializeDebugLogging calls this
    // method once more, but with debugLogOpen_ set, so the recursion ends there. If opening fails,
    // this line is dropped and the next one tries again.
    if (debugLoggingEnabled_ && !debugLogOpen_) SetDebugLogging(true);
    const std::string stamp = FormatLocalTime("%Y%m%d:%H:%M:%S ", now);
    const std::string out = FormatDebugLogLine(stamp, level, method, sourceFile, line, text);
    // Lines with debugOnly 0 go to any open log; others need the setting as well.
    if (debugLogOpen_ && (debugOnly == 0 || debugLoggingEnabled_)) services_.LogMessage(out);
  } catch (...) {
    // the debug log never fails towards its caller
  }
}

}  // namespace tolvex::engine
