/*
 * Implements the EDI engine as an automation object whose members clients reach through a dispatch
 * map. Session calls check the file where one is needed, then hand the work to the session
 * collection; when a step answers nonzero, the last error of the engine's error list is raised as
 * an exception. Each engine has its own error list, sessions and code lists, while the manager,
 * the debug log and the working directory are shared by the process. The constructor signs the
 * engine on with the manager and the destructor signs it off, so the two must stay paired.
 */
#include "Tolvex/frame/ediEngine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/frame/InternalInterchanges.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/TextFile.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/facade.h"
#include "platform/sys/sys.h"

namespace tolvex::engine {

namespace {

// Held in a function so that the pointer is ready even when another file's static initializer sets
// the factory.
EngineGuidesFactory& GuidesFactory() {
  static EngineGuidesFactory factory = nullptr;
  return factory;
}

// Runs an automation member: an unexpected exception is logged under where
// and raised as the general exception 12306 that names it.
template <class Body>
auto GuardedMember(const char* where, Body&& body) -> decltype(body()) {
  return ole::GuardedCall(
      where, [](const std::exception& e, const char* w) { ErrorHandler(e, w); },
      [where] {
        return ole::DispatchException(codes::kGeneralException, std::string("General exception in ") + where,
                                      codes::kGeneralException);
      },
      std::forward<Body>(body));
}

std::string SystemText(int err) {
  std::string text;
  FormatSystemMessage(&text, static_cast<uint32_t>(err));
  return text.empty() ? std::string(std::strerror(err)) : text;
}

}  // namespace

// Only the constructor reads the factory, so engines already alive keep what they have, and with
// none set an engine runs without guides.
void SetEngineGuidesFactory(EngineGuidesFactory factory) { GuidesFactory() = factory; }

// Built once and shared by the engines. Entries 3 and 11 lead to the same member function, so a
// change to CreateInterchange changes both.
const ole::DispatchMap& CediEngine::Map() {
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CediEngine>({kEngineIid})
          .PropertyGet("Count", &CediEngine::GetCount)                        // 1
          .PropertyGet("Errors", &CediEngine::GetErrors)                      // 2
          .Method("CreateInterchange", &CediEngine::CreateInterchange)        // 3
          .Method("OpenInterchange", &CediEngine::OpenInterchange)            // 4
          .Method("SetWorkingDirectory2", &CediEngine::SetWorkingDirectory2)  // 5
          .PropertyGet("Version", &CediEngine::GetVersion)                    // 6
          .PropertyGet("OperatingSystem", &CediEngine::GetOperatingSystem)    // 7
          .Property("WorkingDirectory", &CediEngine::GetWorkingDirectory,
                    &CediEngine::SetWorkingDirectory)                                // 8
          .Property("Option", &CediEngine::GetOption, &CediEngine::SetOption)        // 9
          .Property("Property", &CediEngine::GetProperty, &CediEngine::SetProperty)  // 10
          .Method("CreateInterchange2", &CediEngine::CreateInterchange)              // 11
          .Property("TemporaryDirectory", &CediEngine::GetTemporaryDirectory,
                    &CediEngine::SetTemporaryDirectory)                             // 12
          .Method("IsStandardVersionLoaded", &CediEngine::IsStandardVersionLoaded)  // 13
          .Build();
  return map;
}

// The error list comes first so that reports made during start-up have a place to go, and the
// session collection last, when manager, core and guides are in place. Without a manager the
// engine still comes up, but with an empty version and install path.
CediEngine::CediEngine() : AutoObject(Map()), lock_(ThisModule()), id_(NewObjectId()) {
  AddConnectionPoint(kEngineEventsIid);
  errors_ = std::make_unique<CInternalErrors>(this);
  manager_ = TheManager();
  if (manager_) manager_->Initialize(this);
  OSVersion();
  if (manager_) {
    manager_->RegisterEngine(this);
    manager_->Core().EngineInstance(this);
  }
  if (GuidesFactory()) guides_ = GuidesFactory()(this);
  interchanges_ = std::make_unique<CInternalInterchanges>(this);
  TOLVEX_LOG(kLogInfo, 0, "CediEngine::CediEngine", "EDI Engine created.");
}

// Sessions go first, while the core, the guides and the error list still exist. Once the error
// list is gone, GetLastError and ClearErrors meet a null pointer and cope with it. The manager's
// Terminate balances the constructor's Initialize; it follows the other releases because the last
// engine's call stops the shared services.
CediEngine::~CediEngine() {
  try {
    interchanges_.reset();
    if (manager_) {
      manager_->Core().EngineTerminate(this);
      manager_->UnregisterEngine(this);
    }
    guides_.reset();
    errors_.reset();
    if (manager_) manager_->Terminate();
    TOLVEX_LOG(kLogInfo, 0, "CediEngine::~CediEngine", "EDI Engine destroyed.");
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediEngine::~CediEngine");
  }
}

void CediEngine::OnFinalRelease() {
  TOLVEX_LOG(kLogInfo, 1, "CediEngine::OnFinalRelease", "OnFinalRelease called.");
  AutoObject::OnFinalRelease();
}

// Deletes the engine whatever references are still held, so it must have been created with new and
// must not be touched afterwards. The destructor calls UnregisterEngine, so a caller that walks
// the engine map must expect it to change.
void CediEngine::DestroyByManager() { delete this; }

void CediEngine::OSVersion() {
  // Linux reports the NT platform: the engine behaves as on the NT family.
  osVersion_ = 1;
  // Platform id 1 becomes 2, id 2 becomes 3 and any other leaves 1; GetOperatingSystem returns
  // this number.
  OsVersionInfo info = OsVersion();
  if (info.platformId == 1) {
    osVersion_ = 2;
    TOLVEX_LOG(kLogInfo, 0, "CManager::OSVersion", "Windows 98 OS detected");
  } else if (info.platformId == 2) {
    osVersion_ = 3;
    TOLVEX_LOG(kLogInfo, 0, "CManager::OSVersion", "Windows NT OS detected");
  } else {
    TOLVEX_LOG(kLogInfo, 0, "CManager::OSVersion",
               "OS version unknown.  Platform Id=" + std::to_string(info.platformId));
  }
}

// ---- reports and events ----

int32_t CediEngine::ReportEngineError(int32_t severity, const std::string& method, const std::string& sourceFile,
                                      int32_t line, uint32_t code, const std::string& t1, const std::string& t2,
                                      const std::string& t3, const std::string& t4) {
  return static_cast<int32_t>(
      engine::ReportEngineError(this, severity, method.c_str(), sourceFile.c_str(), line, code, t1, t2, t3, t4));
}

uint32_t CediEngine::ReportError(int32_t severity, const char* method, const char* sourceFile, int32_t line,
                                 uint32_t code, std::string_view t1, std::string_view t2, std::string_view t3,
                                 std::string_view t4) {
  return engine::ReportEngineError(this, severity, method, sourceFile, line, code, t1, t2, t3, t4);
}

void CediEngine::NotifyEvent(int32_t number, int32_t a, int32_t b, const std::string& text1, const std::string&) {
  // A std::exception thrown while an event is fired is logged and stops here, so the code that
  // sent the notification carries on. The second text goes into no event.
  try {
    // Without a sink no event has a receiver: no arguments are made.
    ole::ConnectionPoint* events = GetConnectionPoint();
    if (!events || events->ConnectionCount() == 0) return;
    switch (number) {
      case kNoteImportComplete: events->Fire(kEventImportComplete, a, b, text1); break;
      case kNoteTranslateComplete: events->Fire(kEventTranslateComplete, a, b, text1); break;
      case kNoteGenerateComplete: events->Fire(kEventGenerateComplete, a, b, text1); break;
      case kNoteBeforeImport: events->Fire(kEventBeforeImport, a); break;
      case kNoteBeforeTranslate: events->Fire(kEventBeforeTranslate, a); break;
      case kNoteBeforeGenerate: events->Fire(kEventBeforeGenerate, a); break;
      case kNotePercentImport: events->Fire(kEventPercentImport, a, b); break;
      case kNotePercentTranslate: events->Fire(kEventPercentTranslate, a, b); break;
      case kNotePercentGenerate: events->Fire(kEventPercentGenerate, a, b); break;
      case kNoteEvent: {
        // One argument list for both events (the text copied once): (a,
        // text1), then b put between them for (a, b, text1). COM order.
        ole::DispParams params = ole::DispParams::Of(a, text1);
        events->FireParams(kEventNotify, params);
        // Arguments are stored last first: the list is text1, a; replacing a with b gives text1,
        // b, and appending a gives text1, b, a, which the sink sees as (a, b, text1).
        params.args[1] = ole::Variant(b);
        params.args.emplace_back(a);
        events->FireParams(kEventNotify2, params);
        break;
      }
      default: break;
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, "CManager::NotifyClient");
  }
}

void CediEngine::GetLastError(uint32_t* code, std::string* text) const {
  if (errors_) {
    errors_->GetLastErrorMessage(code, text);
    return;
  }
  if (code) *code = 0;
  if (text) text->clear();
}

void CediEngine::RaiseLastError() const {
  uint32_t code = 0;
  std::string text;
  GetLastError(&code, &text);
  // Only the low 16 bits are raised, which drops flag bits: 0x8000138A, code 5002 with bit 31 set,
  // is raised as 5002.
  throw ole::DispatchException(code & 0xFFFF, text);
}

void CediEngine::ClearErrors() {
  try {
    if (errors_) errors_->Clear();
  } catch (...) {
  }
}

uint32_t CediEngine::SetLastErrorMessage(int32_t severity, uint32_t code, const std::string& text) {
  if (errors_) errors_->SetLastErrorMessage(severity, code, text);
  return code;
}

// ---- sessions ----

uint32_t CediEngine::IsFileExist(const std::string& fileName) {
  // 0 means the file exists and could be opened for reading; a file that cannot be read counts as
  // absent. CTextFile::Open has by then reported a failed open to this engine.
  return Guarded("CManager::IsFileExist", [&]() -> uint32_t {
    CTextFile file(this);
    uint32_t result = file.Open(fileName, 0);
    file.Close();
    return result;
  });
}

uint32_t CediEngine::AddInterchanges(const std::string& fileName, int16_t operation, ole::ComPtr<ole::Dispatch>* out) {
  try {
    *out = nullptr;
    switch (operation) {
      case kOperationTranslate:
        // Only translating needs the file to be there; generating goes straight to the collection,
        // and the tables-only case does not use the name.
        if (uint32_t result = IsFileExist(fileName)) return result;
        [[fallthrough]];
      case kOperationGenerate: return interchanges_->ProcessInterchange(fileName, operation, out);
      case kOperationTablesOnly: return interchanges_->ProcessTableOnly(operation, out);
      default:
        return TOLVEX_REPORT(this, kSeverityError, "CManager::AddInterchanges", codes::kEngineBadOperation,
                             std::to_string(operation));
    }
  } catch (const ole::DispatchException&) {
    // Must stay ahead of the general handler, so that an automation error keeps its own code and
    // text and is not flattened to kFrameworkException.
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CManager::AddInterchanges");
    return codes::kFrameworkException;
  }
}

ole::ComPtr<ole::Dispatch> CediEngine::CreateInterchange(const std::string& fileName, int16_t operation) {
  return GuardedMember("CediEngine::CreateInterchange", [&] {
    ole::ComPtr<ole::Dispatch> object;
    // The result only tells that something failed; the code and text raised come from the error
    // list, so each failing path has to report before it returns.
    if (AddInterchanges(fileName, operation, &object) != 0) RaiseLastError();
    return object;
  });
}

ole::ComPtr<ole::Dispatch> CediEngine::OpenInterchange(const std::string& fileName) {
  return GuardedMember("CediEngine::OpenInterchange", [&] {
    TOLVEX_LOG2(kLogInfo, 1, "CManager::OpenInterchange", "Opening Interchange %s", fileName);
    ole::ComPtr<ole::Dispatch> object;
    uint32_t result = 0;
    // A failed check has already reported the open error; the report below adds
    // kEngineFileNotFound with the file name after it.
    if (IsFileExist(fileName) == 0)
      result = interchanges_->OpenInterchange2(fileName, &object);
    else
      result = TOLVEX_REPORT(this, kSeverityError, "CManager::OpenInterchange", codes::kEngineFileNotFound, fileName);
    if (result != 0) RaiseLastError();
    return object;
  });
}

int32_t CediEngine::GetCount() { return interchanges_ ? interchanges_->Count() : 0; }

ole::ComPtr<ole::Dispatch> CediEngine::GetErrors() { return HandOutFacade("CediErrors", errors_.get(), 0); }

// ---- version, system, folders ----

std::string CediEngine::GetVersion() { return manager_ ? manager_->GetVersion() : std::string(); }

int32_t CediEngine::GetOperatingSystem() { return osVersion_; }

std::string CediEngine::GetWorkingDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// chdir acts on the whole process, so this moves the directory for every engine in it. The
// property setter drops the result, while SetWorkingDirectory2 returns it.
int32_t CediEngine::ChangeWorkingDirectory(const std::string& path) {
  if (chdir(path.c_str()) == 0) {
    TOLVEX_LOG2(kLogError, 0, "CediEngine::SetWorkingDirectory", "Setting current directory to %s", path);
    return 1;
  }
  TOLVEX_LOG2(kLogError, 0, "CediEngine::SetWorkingDirectory", "Failed to set current directory to %s", path);
  return 0;
}

void CediEngine::SetWorkingDirectory(const std::string& path) { ChangeWorkingDirectory(path); }

int32_t CediEngine::SetWorkingDirectory2(const std::string& path) { return ChangeWorkingDirectory(path); }

// Reading this property can create a folder, since GetTempPath falls through to GetEdiTempPath; a
// failure gives an empty string.
std::string CediEngine::GetTemporaryDirectory() {
  std::string folder;
  return GetTempPath(&folder) == 0 ? folder : std::string();
}

// Stored unchecked: GetTempPath tests the folder at each use and passes it over while it does not
// exist.
void CediEngine::SetTemporaryDirectory(const std::string& folder) { temporaryDirectory_ = folder; }

uint32_t CediEngine::GetTempPath(std::string* folder) {
  if (!temporaryDirectory_.empty() && DirectoryExists(EnsureTrailingSlash(temporaryDirectory_))) {
    *folder = temporaryDirectory_;
    return 0;
  }
  return GetEdiTempPath(folder);
}

// Tries TEMP under the target folder, then TOLVEX under the system's temporary folder, creating
// the one it tries when it is missing. With the target /opt/edi the first try is /opt/edi/TEMP/.
uint32_t CediEngine::GetEdiTempPath(std::string* folder) {
  const char* method = "CManager::GetEdiTempPath";
  return Guarded(method, [&]() -> uint32_t {
    std::string target = manager_ ? manager_->GetTargetFolder() : std::string();
    if (target.empty()) {
      TOLVEX_LOG(kLogInfo, 1, method, "Install path not specified");
    } else {
      *folder = EnsureTrailingSlash(target) + "TEMP/";
      TOLVEX_LOG2(kLogInfo, 1, method, "Temporary path determined %s", *folder);
      if (DirectoryExists(*folder) || CreateDirectories(*folder)) return 0;
      // errno is copied before the report is made, because later calls can overwrite it. The
      // report is made even when the second folder then serves and 0 is returned.
      int err = errno;
      // The install folder's TEMP cannot be made: the system's folder serves.
      TOLVEX_REPORT(this, kSeverityError, method, codes::kEngineTempPath, SystemText(err), std::to_string(err));
    }
    *folder = TempPath() + "TOLVEX/";
    TOLVEX_LOG2(kLogInfo, 1, method, "Temporary path determined %s", *folder);
    if (DirectoryExists(*folder) || CreateDirectories(*folder)) return 0;
    int err = errno;
    uint32_t result =
        TOLVEX_REPORT(this, kSeverityError, method, codes::kEngineTempPath, SystemText(err), std::to_string(err));
    // No folder exists: never answer success.
    return result ? result : codes::MessageNumber(codes::kEngineTempPath);
  });
}

uint32_t CediEngine::TempFileName(std::string* fileName, const std::string& suffix) {
  const char* method = "::TempFileName";
  return Guarded(method, [&]() -> uint32_t {
    // The prefix is at most three characters: suffix abc gives e~a, an empty one gives e~.
    std::string prefix = ("e~" + suffix).substr(0, 3);
    std::string folder;
    if (uint32_t result = GetTempPath(&folder)) return result;
    std::string name = tolvex::TempFileName(folder, prefix);
    if (name.empty()) {
      int err = errno;
      uint32_t result =
          TOLVEX_REPORT(this, kSeverityError, method, codes::kEngineTempFile, SystemText(err), std::to_string(err));
      return result ? result : codes::MessageNumber(codes::kEngineTempFile);
    }
    *fileName = name;
    TOLVEX_LOG2(kLogInfo, 1, method, "Temporary file name determined %s", name);
    return 0;
  });
}

// ---- options and properties ----

int16_t CediEngine::GetOption(int16_t index) {
  switch (index) {
    // The trace belongs to the manager and is the same for every engine; the other options are
    // this engine's own. It tells whether the log is open, not what was last asked for.
    case kEngineOptExecutionTrace: return manager_ && manager_->IsDebugLogOpen() ? 1 : 0;
    case kEngineOptBreakOnErrors: return static_cast<int16_t>(breakOnErrors_);
    case kEngineOptBreakOnWarning: return static_cast<int16_t>(breakOnWarnings_);
    case kEngineOptSuppressAckEvents: return static_cast<int16_t>(suppressAckEvents_);
    default: return 0;
  }
}

void CediEngine::SetOption(int16_t index, int16_t value) {
  const char* method = "CediEngine::SetOption";
  // Both checks report and return before anything is stored, so a value stored here is 0 or 1 and
  // survives the narrowing casts in GetOption.
  if (index < kEngineOptExecutionTrace || index > kEngineOptLast) {
    TOLVEX_REPORT(this, kSeverityError, method, codes::kEngineBadOptionId, std::to_string(index));
    return;
  }
  if (value != 0 && value != 1) {
    TOLVEX_REPORT(this, kSeverityError, method, codes::kEngineBadOptionValue, std::to_string(value));
    return;
  }
  switch (index) {
    case kEngineOptExecutionTrace:
      if (manager_) manager_->SetDebugLogging(value == 1);
      break;
    case kEngineOptBreakOnErrors: breakOnErrors_ = value; break;
    case kEngineOptBreakOnWarning: breakOnWarnings_ = value; break;
    case kEngineOptSuppressAckEvents: suppressAckEvents_ = value; break;
    default: break;
  }
}

ole::Variant CediEngine::GetProperty(int16_t index) {
  switch (index) {
    case kEnginePropVersion: return ole::Variant(GetVersion());
    case kEnginePropCodeList1: return ole::Variant(codeList1_);
    case kEnginePropCodeList2: return ole::Variant(codeList2_);
    case kEnginePropInstallPath: return ole::Variant(manager_ ? manager_->GetInstallPath() : std::string());
    default: return ole::Variant();
  }
}

void CediEngine::SetProperty(int16_t index, const ole::Variant& value) {
  // Only the two code lists can be written; other indexes are ignored without a report.
  if (index != kEnginePropCodeList1 && index != kEnginePropCodeList2) return;
  ole::Variant text;
  std::string list;
  // A value that cannot be turned into a string leaves the list empty, so it clears the code list.
  if (Succeeded(value.ChangeType(ole::VT_BSTR, &text))) list = text.bstr();
  if (index == kEnginePropCodeList1) {
    codeList1_ = list;
    if (errors_) errors_->SetCodeList1(list);
    if (guides_) guides_->SetCodeFilter1(list);
  } else {
    codeList2_ = list;
    if (errors_) errors_->SetCodeList2(list);
    if (guides_) guides_->SetCodeFilter2(list);
  }
}

bool CediEngine::IsStandardVersionLoaded(const std::string& agency, const std::string& version) {
  // Without guides no standard counts as loaded.
  return guides_ ? guides_->IsStandardVersionLoaded(agency, version) : false;
}

}  // namespace tolvex::engine
