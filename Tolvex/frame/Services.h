#pragma once
// Bindings of the services library Tolvex_Service (the debug log's writer)
// and of the message library TOLVEX_SEC (the texts of message numbers), both
// loaded from the engine library's folder under the names in its strings.
#include <cstdint>
#include <string>

#include "platform/module/module.h"

namespace tolvex::engine {

class CServices {
 public:
  CServices() = default;
  ~CServices();
  CServices(const CServices&) = delete;
  CServices& operator=(const CServices&) = delete;

  // 1 bound or library missing (logged), 0 an export missing or an exception.
  int32_t LoadServiceLibrary(ModuleHandle owner, const std::string& folder);
  // Shuts the log down, unloads; harmless when not loaded.
  void Terminate();
  int32_t InitializeLogging(const std::string& prefix, const std::string& version, const std::string& folder);
  void LogMessage(const std::string& line);
  void ShutdownLogging();
  bool IsLoaded() const { return library_ != nullptr; }
  bool IsBound() const { return logMessage_ != nullptr; }

 private:
  ModuleHandle library_ = nullptr;
  ModuleHandle owner_ = nullptr;
  std::string folder_;
  void* initializeLogging_ = nullptr;
  void* shutdownLogging_ = nullptr;
  void* logMessage_ = nullptr;
};

class CStandardErrorCodes {
 public:
  CStandardErrorCodes() = default;
  virtual ~CStandardErrorCodes();
  CStandardErrorCodes(const CStandardErrorCodes&) = delete;
  CStandardErrorCodes& operator=(const CStandardErrorCodes&) = delete;

  // 1 (a missing library is logged; the texts then fall back), 0 exception.
  int32_t LoadSECLibrary(ModuleHandle owner, const std::string& folder);
  int32_t Terminate();
  // 0 and the text; 19999 and a fallback text (severity 3 while the message
  // library is not loaded; otherwise severity is left as it is).
  uint32_t GetErrorText(uint32_t number, int32_t* severity, std::string* text) const;
  bool IsLoaded() const { return library_ != nullptr; }

 private:
  std::string OwnText(uint32_t id, const char* fallback) const;

  ModuleHandle library_ = nullptr;
  ModuleHandle owner_ = nullptr;
  std::string folder_;
};

}  // namespace tolvex::engine
