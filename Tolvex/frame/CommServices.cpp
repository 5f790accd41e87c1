// Binding of the transfer library and the send of one file.
#include "Tolvex/frame/CommServices.h"

#include "Tolvex/codes/Severities.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/Manager.h"
#include "comm/TolvexComm.h"

namespace tolvex::engine {

namespace {

constexpr uint32_t kCommNameId = 12308;
// PutFile receives these as plain numbers, so they must match what the loaded library expects.
constexpr int32_t kFtpMode = 1;
constexpr int32_t kHttpMode = 0;
constexpr int32_t kBinary = 2;

}  // namespace

CCommServices::CCommServices(CManager& manager) : manager_(manager) {}

CCommServices::~CCommServices() {
  try {
    Terminate();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CCommServices::~CCommServices");
  }
}

// Loads the library, then looks up MailFile and PutFile in that order. An early return keeps what
// was bound so far: with PutFile missing the result is kExportMissing, yet mailFile_ stays set and
// an SMTP send still goes through.
uint32_t CCommServices::Initialize(IManagedEngine* engine) {
  return Guarded("CCommServices::Initialize", [&]() -> uint32_t {
    // Only the id is kept, not the pointer, because the engine may be gone by the time Send looks
    // it up.
    engineId_ = engine ? engine->EngineId() : 0;
    std::optional<std::string> name = LoadString(manager_.GetModuleHandle(), kCommNameId);
    if (!name) {
      TOLVEX_LOG1(kLogInfo, 0, "CCommServices::Initialize", "Failed to load string resource.  Resource = %d",
                  static_cast<int>(kCommNameId));
      return codes::kCommNameMissing;
    }
    // The two parts are joined without a separator, so one of them must bring it.
    const std::string path = manager_.GetInstallPath() + BoundedCopy(*name, 259);
    library_ = tolvex::LoadLibrary(path, manager_.GetModuleHandle());
    if (!library_) {
      TOLVEX_LOG2(kLogInfo, 0, "CCommServices::Initialize", "Failed to load DLL library %s", path);
      return codes::kCommLoadFailed;
    }
    mailFile_ = tolvex::GetProcAddress(library_, "MailFile");
    if (!mailFile_) {
      TOLVEX_LOG2(kLogInfo, 0, "CCommServices::Initialize", "DLL function '%s' not found.", std::string("MailFile"));
      return codes::kExportMissing;
    }
    putFile_ = tolvex::GetProcAddress(library_, "PutFile");
    if (!putFile_) {
      TOLVEX_LOG2(kLogInfo, 0, "CCommServices::Initialize", "DLL function '%s' not found.", std::string("PutFile"));
      return codes::kExportMissing;
    }
    return 0;
  });
}

uint32_t CCommServices::Terminate() {
  // Both pointers lead into the library's code and are dropped before it is unloaded; Send tests
  // them for null. Since library_ is cleared too, the destructor can call this again after an
  // explicit Terminate. A failed unload still returns 0.
  mailFile_ = putFile_ = nullptr;
  if (library_ && !tolvex::FreeLibrary(library_))
    TOLVEX_LAST_ERROR("(CCommServices::Terminate) Failed to unload library", ERROR_INVALID_HANDLE);
  library_ = nullptr;
  return 0;
}

// With an engine the result is whatever the engine answers, without one it is the code itself,
// negative when bit 31 is set. lastFailure_ holds the plain code in both cases.
int32_t CCommServices::Report(IManagedEngine* engine, int32_t line, uint32_t code, const std::string& argument) {
  lastFailure_ = code;
  if (!engine) return static_cast<int32_t>(code);
  return engine->ReportEngineError(kSeverityError, "CCommServices::Send", __FILE__, line, code, argument, "", "", "");
}

int32_t CCommServices::Send(IManagedEngine* engine, const TransferSettings& settings, const std::string& destination,
                            const std::string& filePath, const std::string& recipientName) {
  try {
    // The engine that asked gets the reports; else the first engine while it
    // is still filed with the manager.
    if (!engine) engine = manager_.FindEngine(engineId_);
    // Cleared first, so that after a successful send no older failure is left to read.
    lastFailure_ = 0;
    destination_ = destination;
    filePath_ = filePath;
    recipientName_ = recipientName;
    remoteName_ = settings.remoteName.empty() ? FileNameOf(filePath) : settings.remoteName;
    // Case does not matter in the settings: "ftp" and "FTP" take the same branch.
    const std::string protocol = ToUpper(settings.protocol);

    if (protocol == "SMTP") {
      if (destination.empty()) return Report(engine, __LINE__, codes::kMailNoAddress, "");
      if (!mailFile_) return Report(engine, __LINE__, codes::kSendFailed, filePath);
      // The attachment becomes an empty string, not null; a failure is still reported under the
      // file's path.
      const std::string attachment = settings.mailWithoutFile ? std::string() : filePath;
      // The cast is unchecked, so TolvexMailFileFn must match the exported function exactly. The
      // library's own result is not passed on: a non-zero value becomes kSendFailed.
      const int32_t rc = reinterpret_cast<TolvexMailFileFn>(mailFile_)(attachment.c_str(), recipientName.c_str(),
                                                                       destination.c_str(), protocol.c_str(),
                                                                       settings.subject.c_str(), settings.body.c_str());
      return rc == 0 ? 0 : Report(engine, __LINE__, codes::kSendFailed, filePath);
    }
    if (protocol == "FTP" || protocol == "HTTP") {
      if (destination.empty()) return Report(engine, __LINE__, codes::kSendNoServer, "");
      if (!putFile_) return Report(engine, __LINE__, codes::kSendFailed, filePath);
      // FTP and HTTP share this call and differ only in the mode argument.
      const int32_t rc = reinterpret_cast<TolvexPutFileFn>(putFile_)(
          filePath.c_str(), remoteName_.c_str(), destination.c_str(), settings.userName.c_str(),
          settings.password.c_str(), protocol == "FTP" ? kFtpMode : kHttpMode, kBinary);
      return rc == 0 ? 0 : Report(engine, __LINE__, codes::kSendFailed, filePath);
    }
    return Report(engine, __LINE__, codes::kUnknownProtocol, protocol);
  } catch (const std::exception& e) {
    // This path bypasses Report, so the engine is not told and lastFailure_ has to be set here.
    ErrorHandler(e, "CCommServices::Send");
    lastFailure_ = codes::kFrameworkException;
    return static_cast<int32_t>(codes::kFrameworkException);
  }
}

int32_t CCommServices::Send(const std::string& destination, const std::string& filePath,
                            const std::string& recipientName) {
  // The null engine makes the other overload look up the one given to Initialize. settings_ goes
  // in by reference, so it may be changed only after the call.
  const int32_t rc = Send(nullptr, settings_, destination, filePath, recipientName);
  settings_.remoteName.clear();  // a remote name set for one send does not stick to the next
  settings_.protocol = ToUpper(settings_.protocol);
  return rc;
}

}  // namespace tolvex::engine
