// Bindings of the services library and of the message library.
#include "Tolvex/frame/Services.h"

#include "Tolvex/codes/Severities.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex_Service/TolvexService.h"

namespace tolvex::engine {

namespace {

constexpr uint32_t kSecNameId = 12306;
constexpr uint32_t kServicesNameId = 12307;
// This string takes the missing number through a %d, as the fallback in GetErrorText shows.
constexpr uint32_t kNoStringId = 12310;
constexpr uint32_t kNoLibraryId = 12311;
constexpr size_t kNameLimit = 259;
constexpr size_t kMessageLimit = 4095;

// The module's own string, cut to 259 characters; nullopt when missing.
std::optional<std::string> NameString(ModuleHandle owner, uint32_t id) {
  std::optional<std::string> s = LoadString(owner, id);
  if (s) *s = BoundedCopy(*s, kNameLimit);
  return s;
}

}  // namespace

// ---- CServices ----

CServices::~CServices() {
  // An exception that left a destructor would end the program, so it is logged here instead.
  try {
    Terminate();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CServices::~CServices");
  }
}

// A missing library is not a failure: the answer is 1 and the log calls do nothing. After a
// missing export the answer is 0, but the library stays loaded, so IsLoaded is true while IsBound
// is false until Terminate frees it.
int32_t CServices::LoadServiceLibrary(ModuleHandle owner, const std::string& folder) {
  try {
    owner_ = owner;
    folder_ = BoundedCopy(folder, kNameLimit);
    library_ = nullptr;
    // Cleared before anything can fail, so that after an early return the log calls find null and
    // do nothing.
    initializeLogging_ = shutdownLogging_ = logMessage_ = nullptr;
    std::optional<std::string> name = NameString(owner, kServicesNameId);
    if (!name) {
      TOLVEX_LAST_ERROR("(CServices::LoadServiceLibrary) Failed to load string", ERROR_RESOURCE_DATA_NOT_FOUND);
      return 1;
    }
    // Folder and name are joined as they are, so the folder has to end with its separator.
    library_ = tolvex::LoadLibrary(folder_ + *name, owner);
    if (!library_) {
      TOLVEX_LAST_ERROR("(CServices::LoadServiceLibrary) Failed to load Services Library", ERROR_MOD_NOT_FOUND);
      return 1;
    }
    void* slots[8] = {};
    static const char* const kNames[8] = {"InitDLL",    "OsVersion",      "InitializeLogging", "ShutdownLogging",
                                          "LogMessage", "TolvexTempPath", "Compress",          "AppendFile"};
    // Only four of the eight exports are used here, but one missing name rejects the library:
    // without Compress, for example, the loop returns at i = 6 and InitDLL is not called.
    for (int i = 0; i < 8; ++i) {
      slots[i] = tolvex::GetProcAddress(library_, kNames[i]);
      if (!slots[i]) {
        TOLVEX_LOG1(kLogInfo, 0, "CServices::LoadServiceLibrary", "DLL function '%s' not found.", kNames[i]);
        return 0;
      }
    }
    reinterpret_cast<TolvexService_InitDLL>(slots[0])();
    // The pointers are set only after InitDLL has returned, so IsBound does not become true before
    // it has run.
    initializeLogging_ = slots[2];
    shutdownLogging_ = slots[3];
    logMessage_ = slots[4];
    return 1;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CServices::LoadServiceLibrary");
    return 0;
  }
}

// The log is shut down while its code is still loaded, and the pointers are cleared before the
// unload because they point into the library. A second call, such as the destructor's after an
// explicit one, returns at once.
void CServices::Terminate() {
  if (!library_) return;
  ShutdownLogging();
  initializeLogging_ = shutdownLogging_ = logMessage_ = nullptr;
  if (!tolvex::FreeLibrary(library_))
    TOLVEX_LAST_ERROR("(CServices::Terminate) Failed to unload Services Library", ERROR_INVALID_HANDLE);
  library_ = nullptr;
}

int32_t CServices::InitializeLogging(const std::string& prefix, const std::string& version, const std::string& folder) {
  if (initializeLogging_)
    reinterpret_cast<TolvexService_InitializeLogging>(initializeLogging_)(prefix.c_str(), version.c_str(),
                                                                          folder.c_str());
  return 1;
}

// Lines are dropped without a sign while the library is not bound.
void CServices::LogMessage(const std::string& line) {
  if (logMessage_) reinterpret_cast<TolvexService_LogMessage>(logMessage_)(line.c_str());
}

void CServices::ShutdownLogging() {
  if (shutdownLogging_) reinterpret_cast<TolvexService_ShutdownLogging>(shutdownLogging_)();
}

// ---- CStandardErrorCodes ----

CStandardErrorCodes::~CStandardErrorCodes() {
  try {
    Terminate();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CStandardErrorCodes::~CStandardErrorCodes");
  }
}

int32_t CStandardErrorCodes::LoadSECLibrary(ModuleHandle owner, const std::string& folder) {
  try {
    owner_ = owner;
    folder_ = BoundedCopy(folder, kNameLimit);
    library_ = nullptr;
    std::optional<std::string> name = NameString(owner, kSecNameId);
    if (!name) {
      TOLVEX_LAST_ERROR("(CStandardErrorCodes::LoadSECLibrary) Failed to load string", ERROR_RESOURCE_DATA_NOT_FOUND);
      return 1;
    }
    // A null handle is kept and still answered with 1; GetErrorText then works from the engine's
    // own strings.
    library_ = tolvex::LoadLibrary(folder_ + *name, owner);
    if (!library_)
      TOLVEX_LAST_ERROR("(CStandardErrorCodes::LoadSECLibrary) Failed to load SEC Library", ERROR_MOD_NOT_FOUND);
    return 1;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CStandardErrorCodes::LoadSECLibrary");
    return 0;
  }
}

int32_t CStandardErrorCodes::Terminate() {
  if (library_ && !tolvex::FreeLibrary(library_))
    TOLVEX_LAST_ERROR("(CStandardErrorCodes::Terminate) Failed to unload SEC Library", ERROR_INVALID_HANDLE);
  library_ = nullptr;
  return 1;
}

// Before LoadSECLibrary has set an owner, the string is sought in this module; the built-in text
// serves when the string is missing.
std::string CStandardErrorCodes::OwnText(uint32_t id, const char* fallback) const {
  std::optional<std::string> s = LoadString(owner_ ? owner_ : ThisModule(), id);
  return s ? *s : std::string(fallback);
}

uint32_t CStandardErrorCodes::GetErrorText(uint32_t number, int32_t* severity, std::string* text) const {
  try {
    text->clear();
    if (!library_) {
      *severity = kSeverityError;
      *text = OwnText(kNoLibraryId, "Failed to load SEC library");
      return codes::kNoText;
    }
    // An empty string counts as missing. The number then goes into the fallback text, so 20001
    // makes the built-in one end in "not found for 20001]".
    std::optional<std::string> s = LoadString(library_, number);
    if (s && !s->empty()) {
      *text = BoundedCopy(*s, kMessageLimit);
      return 0;
    }
    *text = Format(OwnText(kNoStringId, "[System Error: String resource not found for %d]"), number);
    return codes::kNoText;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CStandardErrorCodes::GetErrorText");
    return codes::kNoText;
  }
}

}  // namespace tolvex::engine
