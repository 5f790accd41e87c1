#pragma once
// Binding of the services library Tolvex_Service: loaded by file name from
// the core's folder, its eight exports bound by name.
#include <cstdint>
#include <string>

namespace tolvex::core {

class CServices {
 public:
  CServices() = default;
  ~CServices();
  CServices(const CServices&) = delete;
  CServices& operator=(const CServices&) = delete;

  // Loads <folder><fileName> (a Windows name such as "Tolvex_Service.DLL"),
  // binds the exports and calls the library's InitDLL. 0 on success; -1 when
  // the library cannot be loaded, 12359 when an export is missing (the library
  // then stays loaded), 12204 on an exception.
  int32_t Load(const std::string& folder, const std::string& fileName);
  // ShutdownLogging, then frees the library.
  void Unload();

  bool loaded() const { return module_ != nullptr; }
  bool bound() const { return bound_; }
  const std::string& folder() const { return folder_; }
  void* module() const { return module_; }

  // The temporary folder of the services library; false when it is not bound
  // or reports failure.
  bool TempPath(std::string& out) const;

 private:
  void Clear();

  void* module_ = nullptr;
  std::string folder_;
  bool bound_ = false;
  int (*initDll_)(void) = nullptr;
  int (*osVersion_)(void) = nullptr;
  int (*initializeLogging_)(const char*, const char*, const char*) = nullptr;
  int (*shutdownLogging_)(void) = nullptr;
  int (*logMessage_)(const char*) = nullptr;
  int (*tempPath_)(char**, uint32_t) = nullptr;
  int (*compress_)(const char*, const char*) = nullptr;
  int (*appendFile_)(const char*, const char*) = nullptr;
};

}  // namespace tolvex::core
