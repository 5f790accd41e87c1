/*
 * Holds the state the core shares across the process: the set of live engine records, the calling
 * module that receives errors and log lines, and the one manager that reads the module's version
 * and loads the services. An engine record enters the set when constructed and leaves it when
 * destroyed, and error reports check that set before touching a record. Errors and log lines reach
 * the caller through exports looked up by name at each call. SetCallerModule has to run before
 * Initialize, as InitDLL does, or the log lines of a failed start have no receiver.
 */
#include "Tolvex_Core/Manager.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "Tolvex_Core/TolvexCore.h"
#include "platform/base/text.h"
#include "platform/base/types.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/sys/sys.h"

namespace tolvex::core {

namespace {

// Null until SetCallerModule runs; while it is null, reports return 0 and log lines are dropped.
std::atomic<void*> gCallerModule{nullptr};

// Records are known by address alone, so a pointer can be tested without being dereferenced.
struct LiveEngines {
  std::mutex m;
  std::unordered_set<const void*> set;
};
// Outlives every record; freed when the library unloads with none left.
LiveEngines* gLiveEngines = new LiveEngines;
LiveEngines& Engines() {
  if (!gLiveEngines) gLiveEngines = new LiveEngines;  // called after unloading began
  return *gLiveEngines;
}
__attribute__((destructor)) void ReleaseLiveEngines() {
  if (!gLiveEngines) return;
  bool empty;
  {
    // The inner block releases the lock before the delete below destroys the mutex it holds.
    std::lock_guard<std::mutex> lock(gLiveEngines->m);
    empty = gLiveEngines->set.empty();
  }
  if (empty) {
    delete gLiveEngines;
    gLiveEngines = nullptr;
  }
}

}  // namespace

// ---- engine instance records ----

CEngineInstance::CEngineInstance(int32_t context) : context_(context) {
  LiveEngines& l = Engines();
  std::lock_guard<std::mutex> lock(l.m);
  l.set.insert(this);
}

CEngineInstance::~CEngineInstance() {
  LiveEngines& l = Engines();
  std::lock_guard<std::mutex> lock(l.m);
  l.set.erase(this);
}

// The lock is dropped on return, so the answer holds afterwards only if no other thread ends the
// engine meanwhile.
bool IsLiveEngine(const void* instance) {
  if (!instance) return false;
  LiveEngines& l = Engines();
  std::lock_guard<std::mutex> lock(l.m);
  return l.set.count(instance) != 0;
}

// Returns what the caller's LogExternalError returns, or 0 when there is no caller module, no such
// export, or an exception. Null texts are passed on as empty strings.
int32_t CEngineInstance::ReportError(int32_t severity, const char* text, const char* sourceFile, int32_t line,
                                     uint32_t code, const char* t1, const char* t2, const char* t3, const char* t4) {
  void* caller = CallerModule();
  if (!caller) return 0;
  auto fn = reinterpret_cast<TolvexCore_LogExternalError>(tolvex::GetProcAddress(caller, "LogExternalError"));
  if (!fn) return 0;
  try {
    return fn(context_, severity, text ? text : "", sourceFile ? sourceFile : "", line, code, t1 ? t1 : "",
              t2 ? t2 : "", t3 ? t3 : "", t4 ? t4 : "");
  } catch (...) {
    return 0;
  }
}

int32_t Report(CEngineInstance* engine, int32_t severity, uint32_t code, const char* sourceFile, int32_t line,
               std::string_view t1, std::string_view t2) {
  if (!IsLiveEngine(engine)) return 0;
  // A string_view need not end in a null character, so both are copied before c_str() is taken.
  std::string a(t1), b(t2);
  return engine->ReportError(severity, "", sourceFile, line, code, a.c_str(), b.c_str(), "", "");
}

void SetCallerModule(void* module) { gCallerModule.store(module); }
void* CallerModule() { return gCallerModule.load(); }

// ---- log lines ----

void LogTextToEngine(int32_t level, int32_t detail, const char* operation, const char* sourceFile, int32_t line,
                     const std::string& text) {
  void* caller = CallerModule();
  if (!caller) return;
  auto fn = reinterpret_cast<TolvexCore_LogExternalString>(tolvex::GetProcAddress(caller, "LogExternalString"));
  if (!fn) return;
  try {
    fn(level, detail, operation ? operation : "", sourceFile ? sourceFile : "", line, text.c_str());
  } catch (...) {
  }
}

void LogToEngine(int32_t level, int32_t detail, const char* operation, const char* sourceFile, int32_t line,
                 const char* format, ...) {
  // Spares the formatting when nobody would receive the line.
  if (!CallerModule()) return;
  char buffer[10000];
  va_list args;
  va_start(args, format);
  // Longer output is cut to 9999 characters and still terminated; only a negative result leaves
  // the buffer unusable, and then an empty line is sent.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) buffer[0] = '\0';
  LogTextToEngine(level, detail, operation, sourceFile, line, buffer);
}

// Takes both errno values and the platform's ERROR_ codes; the latter are answered first, as
// strerror_r knows only errno values.
std::string SystemErrorText(int32_t errorCode) {
  switch (errorCode) {
    case static_cast<int32_t>(tolvex::ERROR_MOD_NOT_FOUND): {
      std::string why = tolvex::LastModuleError();
      return why.empty() ? std::string("The module could not be found.") : why;
    }
    case static_cast<int32_t>(tolvex::ERROR_RESOURCE_DATA_NOT_FOUND):
    case static_cast<int32_t>(tolvex::ERROR_RESOURCE_TYPE_NOT_FOUND):
      return "The resource could not be found in the module.";
    default: break;
  }
  char buffer[256];
  // This strerror_r returns the text's address, which need not be buffer, so the result is used
  // and not the array.
  return std::string(strerror_r(errorCode, buffer, sizeof buffer));
}

std::string DescribeSystemError(const char* message, int32_t errorCode, const char* sourceFile, int32_t line) {
  std::string text = tolvex::FileNameOf(sourceFile ? sourceFile : "");
  text += " [";
  text += std::to_string(line);
  text += "]. ";
  text += message ? message : "";
  text += " (";
  text += std::to_string(errorCode);
  text += ") ";
  text += SystemErrorText(errorCode);
  LogTextToEngine(kLogError, 0, "LastErrorDescription", sourceFile, line, text);
  // Written even when no caller module is set.
  tolvex::DebugOutput(text);
  return text;
}

// Any errno not listed, 0 included, becomes kFileError.
int32_t MapCRuntimeError(int err) {
  switch (err) {
    case ENOENT: return kNoSuchFile;
    case EBADF: return kBadFileHandle;
    case ENOMEM: return kOutOfMemory;
    case EACCES: return kAccessDenied;
    case EEXIST: return kFileExists;
    case EMFILE: return kTooManyFiles;
    case ENOSPC: return kDiskFull;
    default: return kFileError;
  }
}

// ---- the manager ----

CManager::CManager() : self_(tolvex::ThisModule()) {}

// Unload can run here a second time, after TermDLL has already called Terminate.
CManager::~CManager() { Terminate(); }

// Success depends on string 1 and on the services loading; a missing version is only logged.
bool CManager::Initialize(void* selfModule) {
  try {
    // A null argument keeps the module found by the constructor.
    if (selfModule) self_ = selfModule;
    std::string path = tolvex::GetModuleFileName(self_);
    std::optional<std::string> version;
    if (auto block = tolvex::FileVersion(path)) {
      if (auto translation = tolvex::QueryTranslation(*block)) {
        char sub[64];
        // The high half comes first: 0x040904B0 gives \StringFileInfo\040904b0\FileVersion.
        std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04x%04x\\FileVersion", *translation >> 16,
                      *translation & 0xFFFFu);
        version = tolvex::QueryStringValue(*block, sub);
      }
    }
    if (!version) {
      DescribeSystemError("(CManager::Initialize) Failed to Initialize Manager",
                          static_cast<int32_t>(tolvex::ERROR_RESOURCE_TYPE_NOT_FOUND), __FILE__, __LINE__);
      version_.clear();
      // The services are then loaded with an empty folder.
      moduleFolder_.clear();
    } else {
      version_ = tolvex::BoundedCopy(*version, 32);
      moduleFolder_ = tolvex::FolderOf(path);
    }

    std::optional<std::string> name = tolvex::LoadString(self_, 1);
    if (!name) {
      DescribeSystemError("(CManager::LoadSECLibarary) Failed to load string",
                          static_cast<int32_t>(tolvex::ERROR_RESOURCE_DATA_NOT_FOUND), __FILE__, __LINE__);
      return false;
    }
    // The specific load error is reduced to false here.
    return services_.Load(moduleFolder_, *name) == kOk;
  } catch (...) {
    return false;
  }
}

void CManager::Terminate() { services_.Unload(); }

int32_t CManager::TempFileName(std::string& out, const char* prefix) {
  try {
    out.clear();
    std::string folder;
    if (!services_.TempPath(folder)) folder.clear();
    out = tolvex::TempFileName(folder, prefix ? prefix : "");
    if (out.empty()) {
      // errno is read as an argument, before the logging inside can change it.
      DescribeSystemError("(CManager::TempFileName) Failed to get temporary file name", errno, __FILE__, __LINE__);
      return kNoTempName;
    }
    TOLVEX_LOG(kLogInfo, 1, "::TempFileName", "Temporary file name determined %s", out.c_str());
    return kOk;
  } catch (...) {
    return kException;
  }
}

namespace {
CManager theManager;
}  // namespace

CManager& Manager() { return theManager; }

}  // namespace tolvex::core
