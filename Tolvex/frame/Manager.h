#pragma once
// The process-wide manager of the EDI engine: started by the first engine and
// stopped by the last, it owns the bindings of the core, the services, the
// message and the transfer libraries and the security object, the settings
// read from the registry, the debug log, the hidden window class, the map of
// live engines and the list of live facades.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Tolvex/frame/CommServices.h"
#include "Tolvex/frame/CoreServices.h"
#include "Tolvex/frame/ManagedEngine.h"
#include "Tolvex/frame/Services.h"
#include "platform/base/types.h"
#include "platform/module/module.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

inline constexpr const char* kLogPrefix = "Tolvex";
inline constexpr const char* kWindowClassName = "Tolvex";
inline constexpr const char* kSetupKey = "SOFTWARE\\Tolvex\\Setup";
inline constexpr const char* kSecurityKey = "SOFTWARE\\Tolvex\\Security";

// Creates the security object of a start-up (the security area's, set by
// WireEngine); none
// set: the start-up takes the "security disabled" path.
using SecurityManagerFactory = std::unique_ptr<ISecurityManager> (*)();
void SetSecurityManagerFactory(SecurityManagerFactory factory);

// The record a notification message (3025..3037) carries to ManagerWindowProc.
struct NotificationRecord {
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::string text1;  // at most 4,095 characters
  std::string text2;
};

class CManager {
 public:
  CManager();
  ~CManager();
  CManager(const CManager&) = delete;
  CManager& operator=(const CManager&) = delete;

  // Every engine's construction: the first starts the shared services.
  // 1 started or already running, 0 the start-up failed.
  int32_t Initialize(IManagedEngine* engine);
  // Every engine's destruction: the last one stops them. Always 1.
  int32_t Terminate();

  int32_t RegisterEngine(IManagedEngine* engine);
  int32_t UnregisterEngine(IManagedEngine* engine);
  // The engine filed under the context's decimal text, or null.
  IManagedEngine* FindEngine(int32_t context) const;
  int32_t LogExternalError(int32_t context, int32_t severity, const std::string& method, const std::string& sourceFile,
                           int32_t line, uint32_t code, const std::string& t1, const std::string& t2,
                           const std::string& t3, const std::string& t4);
  void NotifyExternalString(int32_t context, const std::string& text);
  uint32_t GetErrorText(uint32_t number, int32_t* severity, std::string* text) const;
  // The transfer binding, or null while the transfer library is unavailable.
  CCommServices* GetCommServices();

  std::string GetInstallPath() const { return moduleFolder_; }
  std::string GetVersion() const { return fileVersion_; }
  std::string GetTargetFolder() const { return targetFolder_; }
  std::string GetCryptEngineProgId() const { return cryptEngineProgId_; }
  void SetModuleHandle(ModuleHandle module) { moduleHandle_ = module; }
  ModuleHandle GetModuleHandle() const { return moduleHandle_; }
  int32_t EngineCount() const { return engineCount_.load(); }
  bool IsDebugLoggingEnabled() const { return debugLoggingEnabled_ != 0; }
  ISecurityManager* GetSecurityManager() const { return securityManager_.get(); }

  void AddLiveObject(ILiveObject* object);
  void RemoveLiveObject(ILiveObject* object);
  size_t LiveObjectCount() const { return liveCount_; }

  int32_t InitializeDebugLogging(const std::string& prefix);
  void CloseDebugLogging();
  void SetDebugLogging(bool on);
  int32_t IsDebugLogOpen() const { return debugLogOpen_; }
  void WriteDebugLogLine(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                         int32_t line, const std::string& text);
  // The line WriteDebugLogLine hands on (stamp given).
  std::string FormatDebugLogLine(const std::string& stamp, int32_t level, const std::string& method,
                                 const std::string& sourceFile, int32_t line, const std::string& text) const;

  void ReadRegistrySettings();
  // 0 and the version text of the module file at path, or a system error code.
  Win32Error GetFileVersion(const std::string& path, std::string* version) const;

  CCoreServices& Core() { return core_; }
  CServices& Services() { return services_; }
  CStandardErrorCodes& ErrorTexts() { return errorTexts_; }

 private:
  int32_t Start(IManagedEngine* engine);

  std::map<std::string, IManagedEngine*> engines_;
  std::string moduleFolder_;
  std::string targetFolder_;
  ModuleHandle moduleHandle_ = nullptr;
  std::string fileVersion_;
  std::string cryptEngineProgId_;
  std::unique_ptr<CCommServices> commServices_;
  std::atomic<int32_t> engineCount_{0};
  int32_t commAvailable_ = 1;
  int32_t debugLoggingEnabled_ = 0;
  int32_t debugLogOpen_ = 0;
  CServices services_;
  CStandardErrorCodes errorTexts_;
  CCoreServices core_;
  std::unique_ptr<ISecurityManager> securityManager_;
  uint16_t windowClassAtom_ = 0;
  // The live objects, first added first.
  ILiveObject* liveFirst_ = nullptr;
  ILiveObject* liveLast_ = nullptr;
  size_t liveCount_ = 0;
};

// The manager of the process (set by the application object), or null.
CManager* TheManager();
// True while a manager destroys engines and objects still alive: the library
// goes with its process, and the servers of other modules (whose statics may
// be gone) are no longer called, only kept (Abandon).
bool ManagerTearingDown();
void Abandon(ole::Dispatch* server);
void SetTheManager(CManager* manager);

// The hidden window class of the engines: a name per process. 0 and the atom,
// or 1410 when the name is registered already.
Win32Error RegisterWindowClass(const std::string& name, uint16_t* atom);
bool UnregisterWindowClass(const std::string& name);
bool IsWindowClassRegistered(const std::string& name);
// Delivers a notification sent to an engine's window as the engine's event and
// frees the record (also without an engine). Returns 0.
int32_t ManagerWindowProc(uint32_t message, NotificationRecord* record, IManagedEngine* engine);

}  // namespace tolvex::engine
