// The exported functions and the library's one application object.
#include <algorithm>
#include <cstring>
#include <string>

#include "Tolvex_Service/LogEngine.h"
#include "Tolvex_Service/Manager.h"
#include "Tolvex_Service/TolvexService.h"
#include "Tolvex_Service/general.h"

namespace tolvex::service {
namespace {

// Constructed when the library is loaded; destroying it at unload stops and
// joins a writer that still runs.
struct CServiceApp {
  CManager manager;
  CLogEngine log;
};
CServiceApp theApp;

}  // namespace
}  // namespace tolvex::service

using tolvex::service::theApp;

extern "C" {

int InitDLL(void) {
  theApp.manager.Initialize();
  return 1;
}

int OsVersion(void) { return static_cast<int>(theApp.manager.osVersion()); }

int TolvexTempPath(char** path, uint32_t size) {
  if (!path || !*path) return 1;
  std::string folder;
  if (!theApp.manager.TempFolder(&folder)) return 0;
  if (size == 0) return 1;
  std::memset(*path, 0, size);
  std::memcpy(*path, folder.data(), std::min<size_t>(folder.size(), size - 1));
  return 1;
}

int InitializeLogging(const char* prefix, const char* version, const char* folder) {
  theApp.log.Initialize(prefix ? prefix : "", version ? version : "", folder ? folder : "");
  return 1;
}

int LogMessage(const char* line) {
  if (line) theApp.log.Log(line);
  return 1;
}

int ShutdownLogging(void) {
  theApp.log.Shutdown();
  return 1;
}

int Compress(const char* file, const char* archive) {
  if (!file || !archive || !*file || !*archive) return 0;
  return tolvex::service::CompressFile(file, archive) ? 1 : 0;
}

int AppendFile(const char* target, const char* source) {
  if (!target || !source) return 0;
  return tolvex::service::AppendFileTo(target, source) ? 1 : 0;
}

}  // extern "C"
