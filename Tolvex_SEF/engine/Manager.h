#pragma once
// The process-wide manager of the SEF engine: module folder and version, the
// message library, the debug switch and the debug log writer.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Tolvex_SEF/logEngine/LogEngine.h"
#include "platform/base/types.h"
#include "platform/module/module.h"

namespace tolvex::sef {

class CsefEngine;

inline constexpr const char* kLogPrefix = "Tolvex_SEF";
inline constexpr const char* kSetupKey = "SOFTWARE\\Tolvex\\Setup";
inline constexpr const char* kDebugValue = "EnableSefDebugLogging";

class CManager {
 public:
  CManager();
  ~CManager();
  CManager(const CManager&) = delete;
  CManager& operator=(const CManager&) = delete;

  void SetInstance(ModuleHandle instance);
  // Every engine's constructor; the first call sets up the shared state.
  void Initialize(CsefEngine* engine);
  // Every engine's destructor; the last one frees the message library. Returns 1.
  int32_t Release();

  // The raw text of a message number; false (text "") without library or string.
  bool GetMessageText(uint32_t id, std::string* text) const;
  // 0 and the FileVersion string, or a system error code.
  Win32Error GetFileVersion(const std::string& modulePath, std::string* version) const;
  void ReadDebugSwitch();
  bool InitializeDebugLogging(const std::string& prefix);
  // Formats and posts one debug log line.
  void WriteLogLine(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                    int32_t sourceLine, const std::string& text);
  void CloseDebugLogging();

  std::string GetVersionText() const;
  std::string GetModuleFolder() const;
  ModuleHandle GetMessageLibrary() const;
  bool GetDebugSwitch() const { return debugSwitch_.load(); }
  bool IsLoggingActive() const { return loggingActive_.load(); }
  int32_t GetReferenceCount() const { return refCount_.load(); }
  CsefEngine* GetFirstEngine() const { return firstEngine_; }
  CLogEngine& GetLogWriter() { return logWriter_; }

 private:
  std::string ResourceText(uint32_t id, const std::string& fallback) const;

  mutable std::mutex m_;
  std::mutex logStartMutex_;
  std::string moduleFolder_;
  ModuleHandle messageLibrary_ = nullptr;
  ModuleHandle instance_ = nullptr;
  std::string fileVersion_;
  CsefEngine* firstEngine_ = nullptr;
  CLogEngine logWriter_;
  std::atomic<bool> loggingActive_{false};
  std::atomic<bool> debugSwitch_{false};
  std::atomic<int32_t> refCount_{0};
};

// The manager of the process (set by the application object), or nullptr.
CManager* TheManager();
void SetTheManager(CManager* manager);

}  // namespace tolvex::sef
