/*
 * Loads the services library, turns its exported names into typed function pointers and releases
 * everything again. bound_ becomes true only after all the names were found, and Clear takes it
 * back together with the pointers, so a partly bound set is never used. module_ is kept apart from
 * that: a library with an incomplete set of exports stays loaded until Unload, which both the
 * destructor and the next Load run.
 */
#include "Tolvex_Core/Services.h"

#include <type_traits>
#include <vector>

#include "Tolvex_Core/Manager.h"
#include "Tolvex_Service/TolvexService.h"
#include "platform/base/types.h"
#include "platform/module/module.h"

namespace tolvex::core {

namespace {
template <class F>
bool Bind(void* module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(tolvex::GetProcAddress(module, name));
  if (slot) return true;
  TOLVEX_LOG(kLogInfo, 0, "CServices::GetDllFunction", "DLL function '%s' not found.", name);
  return false;
}
}  // namespace

CServices::~CServices() { Unload(); }

void CServices::Clear() {
  bound_ = false;
  initDll_ = nullptr;
  osVersion_ = nullptr;
  initializeLogging_ = nullptr;
  shutdownLogging_ = nullptr;
  logMessage_ = nullptr;
  tempPath_ = nullptr;
  compress_ = nullptr;
  appendFile_ = nullptr;
}

int32_t CServices::Load(const std::string& folder, const std::string& fileName) {
  // These checks tie the pointer types written out in the header to the library's own types; the
  // cast in Bind would accept a mismatch in silence.
  static_assert(std::is_same_v<decltype(initDll_), TolvexService_InitDLL>);
  static_assert(std::is_same_v<decltype(osVersion_), TolvexService_OsVersion>);
  static_assert(std::is_same_v<decltype(initializeLogging_), TolvexService_InitializeLogging>);
  static_assert(std::is_same_v<decltype(shutdownLogging_), TolvexService_ShutdownLogging>);
  static_assert(std::is_same_v<decltype(logMessage_), TolvexService_LogMessage>);
  static_assert(std::is_same_v<decltype(tempPath_), TolvexService_TolvexTempPath>);
  static_assert(std::is_same_v<decltype(compress_), TolvexService_Compress>);
  static_assert(std::is_same_v<decltype(appendFile_), TolvexService_AppendFile>);
  try {
    if (bound_) return kOk;
    Unload();
    folder_ = folder;
    module_ = tolvex::LoadLibrary(folder + fileName, tolvex::ThisModule());
    if (!module_) {
      DescribeSystemError("(CManager::LoadSECLibarary) Failed to load Service Library",
                          static_cast<int32_t>(tolvex::ERROR_MOD_NOT_FOUND), __FILE__, __LINE__);
      return -1;
    }
    // The chain stops at the first name that is not found, so just that one is logged.
    bool ok = Bind(module_, "InitDLL", initDll_) && Bind(module_, "OsVersion", osVersion_) &&
              Bind(module_, "InitializeLogging", initializeLogging_) &&
              Bind(module_, "ShutdownLogging", shutdownLogging_) && Bind(module_, "LogMessage", logMessage_) &&
              Bind(module_, "TolvexTempPath", tempPath_) && Bind(module_, "Compress", compress_) &&
              Bind(module_, "AppendFile", appendFile_);
    if (!ok) {
      Clear();  // the library stays loaded; none of its entry points is used
      return kServiceExportMissing;
    }
    // Set before InitDLL runs; the result of that call is not looked at.
    bound_ = true;
    initDll_();
    return kOk;
  } catch (...) {
    Clear();
    return kException;
  }
}

void CServices::Unload() {
  try {
    if (!module_) return;
    if (bound_ && shutdownLogging_) shutdownLogging_();
    // The pointers are dropped before the library is freed, since they lead into its code; the
    // logging shutdown above still needs its own.
    Clear();
    void* m = module_;
    module_ = nullptr;
    if (!tolvex::FreeLibrary(m))
      DescribeSystemError("CManager::Terminate) Failed to unload Service Library",
                          static_cast<int32_t>(tolvex::ERROR_INVALID_HANDLE), __FILE__, __LINE__);
  } catch (...) {
  }
}

bool CServices::TempPath(std::string& out) const {
  out.clear();
  if (!bound_ || !tempPath_) return false;
  // One byte more than the size passed on, so the text still ends in a zero when all 260 are
  // filled.
  std::vector<char> buffer(261, '\0');
  char* p = buffer.data();
  if (tempPath_(&p, 260) == 0) return false;
  out.assign(buffer.data());
  return true;
}

}  // namespace tolvex::core
