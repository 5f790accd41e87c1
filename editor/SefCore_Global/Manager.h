#pragma once
// The process-wide manager of the editor model: counts the engines that use
// it, loads the message library (its name is string 61447 of the program),
// reads the debug-log switch and writes the debug log lazily.
#include <atomic>
#include <cstdint>
#include <string>

#include "Tolvex_SEF/logEngine/LogEngine.h"
#include "platform/module/module.h"

namespace tolvex::editor {

class CoSefEngine;

class CManager {
 public:
  static constexpr uint32_t kMessageLibraryNameId = 61447;

  CManager() = default;
  virtual ~CManager();
  CManager(const CManager&) = delete;
  CManager& operator=(const CManager&) = delete;

  // The manager of the process (the one engines take by default).
  static CManager& Process();

  // The first call loads version, switch and library; later ones only count.
  void Initialize(CoSefEngine* engine);
  // When the count drops below 1 the library is freed.
  void Release();
  // The text of a string id of the message library; false (empty) without one.
  bool GetMessageText(uint32_t id, std::string& text) const;

  void InitializeDebugLogging(const std::string& baseName);
  void CloseDebugLogging();
  void Log(int32_t severity, int32_t flag, const std::string& function, const char* sourceFile, int32_t line,
           const std::string& text);
  void Shutdown();

  int32_t ReferenceCount() const { return referenceCount_.load(); }
  bool HasMessageLibrary() const { return messageLibrary_ != nullptr; }
  bool DebugLoggingRequested() const { return debugLogging_; }
  bool LogStarted() const { return logStarted_; }
  const std::string& GetFileVersion() const { return fileVersion_; }
  const std::string& GetProgramFolder() const { return programFolder_; }
  // Test hook: the folder the log files go to (the program folder by default).
  void SetLogFolder(const std::string& folder) { logFolder_ = folder; }
  // The log writer (tests wait on it).
  sef::CLogEngine& LogWriter() { return logWriter_; }
  // The log line of a text as Log builds it (without posting it).
  std::string BuildLogLine(int32_t severity, const std::string& function, const char* sourceFile, int32_t line,
                           const std::string& text) const;

 private:
  void ReadFileVersion();
  void ReadLoggingSwitch();
  void LoadMessageLibrary();

  std::string programFolder_;
  std::string logFolder_;
  ModuleHandle messageLibrary_ = nullptr;
  std::string fileVersion_;
  sef::CLogEngine logWriter_;
  bool logStarted_ = false;
  bool debugLogging_ = false;
  std::atomic<int32_t> referenceCount_{0};
};

}  // namespace tolvex::editor
