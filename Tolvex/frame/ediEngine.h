#pragma once
// CediEngine: the automation object "Tolvex.ediEngine", the root of what a
// client does with the engine library. It starts the process's manager,
// holds the core's engine handle, owns the error list, the interchange
// sessions and the guideline manager, carries the engine-wide options and
// properties, works out the temporary folder and fires the engine's events.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Tolvex/frame/InternalErrors.h"
#include "Tolvex/frame/ManagedEngine.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/guid.h"

namespace tolvex::engine {

class CManager;
class CInternalInterchanges;

inline constexpr ole::Guid kEngineClsid = ole::MakeGuid("{035F6F13-D494-11D2-AEC5-00400528C91D}");
inline constexpr ole::Guid kEngineIid = ole::MakeGuid("{035F6F12-D494-11D2-AEC5-00400528C91D}");

// The engine's guideline cache as the engine itself uses it. The guideline
// area supplies it (set by WireEngine); without one the engine answers
// "not loaded" and keeps the code filters to itself.
class IEngineGuides {
 public:
  virtual ~IEngineGuides() = default;
  virtual bool IsStandardVersionLoaded(const std::string& agency, const std::string& version) = 0;
  virtual void SetCodeFilter1(const std::string& list) = 0;
  virtual void SetCodeFilter2(const std::string& list) = 0;
};
// Indexes of the engine's Option; 0 to 2 are OptEngine_ExecutionTrace,
// OptEngine_BreakOnErrors and OptEngine_BreakOnWarning of the type library.
enum EngineOption : int16_t {
  kEngineOptExecutionTrace = 0,     // the library's debug log open
  kEngineOptBreakOnErrors = 1,      // an error report stops its operation
  kEngineOptBreakOnWarning = 2,     // a warning report stops its operation
  kEngineOptSuppressAckEvents = 3,  // acknowledgement errors fire no event
  kEngineOptLast = kEngineOptSuppressAckEvents,
};

// Indexes of the engine's Property (0 is Property_Version).
enum EngineProperty : int16_t {
  kEnginePropVersion = 0,      // the library's file version
  kEnginePropCodeList1 = 1,    // message numbers of the error list's first filter
  kEnginePropCodeList2 = 2,    // and of its second
  kEnginePropInstallPath = 3,  // the manager's module folder
};

// Dispatch ids of the engine's events on its clients' sinks.
enum EngineEvent : int32_t {
  kEventImportComplete = 1,
  kEventTranslateComplete = 2,
  kEventGenerateComplete = 3,
  kEventBeforeImport = 4,
  kEventBeforeTranslate = 5,
  kEventBeforeGenerate = 6,
  kEventPercentImport = 7,
  kEventPercentTranslate = 8,
  kEventPercentGenerate = 9,
  kEventNotify = 10,
  kEventNotify2 = 11,
};

class CediEngine;
using EngineGuidesFactory = std::unique_ptr<IEngineGuides> (*)(CediEngine* engine);
void SetEngineGuidesFactory(EngineGuidesFactory factory);

class CediEngine : public ole::AutoObject, public IManagedEngine, public ErrorListOwner {
 public:
  CediEngine();
  ~CediEngine() override;
  static const ole::DispatchMap& Map();

  // ---- IManagedEngine ----
  int32_t EngineId() const override { return id_; }
  void* CoreHandle() const override { return coreHandle_; }
  void SetCoreHandle(void* handle) override { coreHandle_ = handle; }
  int32_t ReportEngineError(int32_t severity, const std::string& method, const std::string& sourceFile, int32_t line,
                            uint32_t code, const std::string& t1, const std::string& t2, const std::string& t3,
                            const std::string& t4) override;
  // Fires the events of a notification number; 3037 fires EventNotify(a,
  // text1) and then EventNotify2(a, b, text1). Other numbers fire nothing.
  void NotifyEvent(int32_t number, int32_t a, int32_t b, const std::string& text1, const std::string& text2) override;
  void DestroyByManager() override;

  // ---- ErrorListOwner ----
  int32_t BreakOnErrors() const override { return breakOnErrors_; }
  int32_t BreakOnWarnings() const override { return breakOnWarnings_; }
  uint32_t ReportError(int32_t severity, const char* method, const char* sourceFile, int32_t line, uint32_t code,
                       std::string_view t1 = {}, std::string_view t2 = {}, std::string_view t3 = {},
                       std::string_view t4 = {}) override;

  // ---- for the rest of the library ----
  int32_t SuppressAckEvents() const { return suppressAckEvents_; }
  CInternalErrors* GetErrorList() const { return errors_.get(); }
  CInternalInterchanges* GetInterchanges() const { return interchanges_.get(); }
  IEngineGuides* GetGuides() const { return guides_.get(); }
  CManager* GetManager() const { return manager_; }
  void GetLastError(uint32_t* code, std::string* text) const;
  // The dispatch exception of the last error (code: its low 16 bits).
  [[noreturn]] void RaiseLastError() const;
  void ClearErrors();
  // Files an error straight into the list (no log line, no event). The code.
  uint32_t SetLastErrorMessage(int32_t severity, uint32_t code, const std::string& text);
  // The temporary folder (the one set through TemporaryDirectory while it
  // exists, else the engine's rule). 0 or a report's result.
  uint32_t GetTempPath(std::string* folder);
  uint32_t GetEdiTempPath(std::string* folder);
  // A new empty file "e~<suffix>..." in the temporary folder.
  uint32_t TempFileName(std::string* fileName, const std::string& suffix);
  // 0 when the file opens for reading, else its file error code (reported).
  uint32_t IsFileExist(const std::string& fileName);
  // CreateInterchange without the exception: 0 and the object, or a code.
  uint32_t AddInterchanges(const std::string& fileName, int16_t operation, ole::ComPtr<ole::Dispatch>* out);

  // ---- automation members (dispatch ids are their positions in Map()) ----
  int32_t GetCount();
  ole::ComPtr<ole::Dispatch> GetErrors();
  ole::ComPtr<ole::Dispatch> CreateInterchange(const std::string& fileName, int16_t operation);
  ole::ComPtr<ole::Dispatch> OpenInterchange(const std::string& fileName);
  int32_t SetWorkingDirectory2(const std::string& path);
  std::string GetVersion();
  int32_t GetOperatingSystem();
  std::string GetWorkingDirectory();
  void SetWorkingDirectory(const std::string& path);
  int16_t GetOption(int16_t index);
  void SetOption(int16_t index, int16_t value);
  ole::Variant GetProperty(int16_t index);
  void SetProperty(int16_t index, const ole::Variant& value);
  std::string GetTemporaryDirectory();
  void SetTemporaryDirectory(const std::string& folder);
  bool IsStandardVersionLoaded(const std::string& agency, const std::string& version);

 protected:
  void OnFinalRelease() override;

 private:
  void OSVersion();
  int32_t ChangeWorkingDirectory(const std::string& path);

  ole::ModuleLock lock_;
  int32_t id_;
  void* coreHandle_ = nullptr;
  CManager* manager_ = nullptr;
  int32_t osVersion_ = 0;
  std::unique_ptr<CInternalErrors> errors_;
  std::unique_ptr<IEngineGuides> guides_;
  std::unique_ptr<CInternalInterchanges> interchanges_;
  int32_t breakOnErrors_ = 1;
  int32_t breakOnWarnings_ = 0;
  int32_t suppressAckEvents_ = 0;
  std::string temporaryDirectory_;
  std::string codeList1_;
  std::string codeList2_;
};

}  // namespace tolvex::engine
