/*
 * Drives an external crypt engine through late-bound dispatch calls and reads back the values that
 * engine leaves in the registry. Initialize creates the object from a ProgID and resolves its
 * method names to ids; after that, the encrypt, decrypt and MAC calls go through FileCall, which
 * turns refusals, non-zero results and exceptions into reported codes. The key container and
 * account names are process-wide strings behind one mutex. Calls that pair a MAC operation with a
 * registry read hold SecurityRegistryLock across both steps, and the lock may be nested within a
 * thread.
 */
#include "Tolvex/security/SecurityManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "Tolvex/codes/Severities.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/Manager.h"
#include "platform/ole/dispatch.h"
#include "platform/registry/registry.h"

namespace tolvex::engine {

namespace {

constexpr const char* kSource = "SecurityManager";
// Indexed by CSecurityManager::Method, so the order must match that enum. The same strings are
// looked up in the crypt engine and appear in error reports.
constexpr const char* kMethodNames[] = {"Initialize", "Terminate",           "Encrypt",
                                        "Decrypt",    "MACAuthenticateFile", "MACVerifyFile"};

// Guards both strings below. It is not recursive, so no code holding it may call the getters or
// setters.
std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}
std::string& KeyContainer() {
  static std::string s = kDefaultKeyContainer;
  return s;
}
std::string& Account() {
  static std::string s;
  return s;
}

// The text of an exception that ended a crypt call.
std::string ExceptionText(std::exception_ptr p) {
  // Rethrowing is the way to get back the type of a stored exception. The pointer must not be
  // null, so this is called from inside a catch block with current_exception().
  try {
    std::rethrow_exception(p);
  } catch (const ole::DispatchException& e) {
    return "Description: \"" + e.description() + "\".";
  } catch (const ole::OleException& e) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "COleException. SCODE: %08lx.", static_cast<unsigned long>(e.scode()));
    return buffer;
  } catch (const std::bad_alloc&) {
    return "Memory Exception.";
  } catch (...) {
    return "General Exception.";
  }
}

// Logs and rethrows, so the caller still decides what code the failure becomes. Only exceptions
// derived from std::exception are logged; others pass through untouched.
template <class F>
int32_t Logged(const char* method, F&& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
    throw;
  }
}

}  // namespace

// ---- settings ----
std::string SecurityKeyContainerName() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return KeyContainer();
}
// The inner block releases the mutex before InitializeCall, which reads the name back through
// SecurityKeyContainerName and would deadlock on a mutex still held. An empty name is stored, but
// the crypt engine is not called.
void SetSecurityKeyContainerName(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    KeyContainer() = name;
  }
  if (name.empty()) return;
  if (CSecurityManager* manager = TheSecurityManager()) manager->InitializeCall();
}
std::string SecurityAccountName() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return Account();
}
void SetSecurityAccountName(const std::string& name) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Account() = name;
}

// ---- dispatch driver ----
uint32_t ISecurityDispatch::GetDispId(const std::string& name, DispId* id) {
  // A failed lookup becomes a code and leaves *id as the caller set it.
  try {
    *id = GetIDOfName(name);
    return 0;
  } catch (const std::exception&) {
    return codes::kSecurityUnknownName;
  }
}
int32_t ISecurityDispatch::Call0(DispId id) {
  return Logged("ISecurityDispatch::Call0", [&] { return Call<int32_t>(id); });
}
int32_t ISecurityDispatch::Call1S(DispId id, const std::string& a) {
  return Logged("ISecurityDispatch::Call1S", [&] { return Call<int32_t>(id, a); });
}
int32_t ISecurityDispatch::Call3S(DispId id, const std::string& a, const std::string& b, const std::string& c) {
  return Logged("ISecurityDispatch::Call3S", [&] { return Call<int32_t>(id, a, b, c); });
}
int32_t ISecurityDispatch::Call5S(DispId id, const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, const std::string& e) {
  return Logged("ISecurityDispatch::Call5S", [&] { return Call<int32_t>(id, a, b, c, d, e); });
}

// ---- registry lock ----
namespace {
// Counts the nested SecurityRegistryLock objects of the current thread; only the outermost one
// opens the lock file.
int& LockDepth() {
  thread_local int depth = 0;
  return depth;
}
}  // namespace

// Two layers: the recursive mutex keeps out other threads of this process, the flock other
// processes. The mutex is taken first, so within the process one thread at a time deals with the
// file.
SecurityRegistryLock::SecurityRegistryLock() {
  static std::recursive_mutex mutex;
  local_ = std::unique_lock<std::recursive_mutex>(mutex);
  // A nested object must not lock the file again: flock belongs to the open file, so a second open
  // in the same thread would wait for the first forever. The nested object keeps fd_ at -1 and its
  // destructor leaves the file alone.
  if (LockDepth()++ > 0) return;  // the outer lock holds the file
  const std::string path = RegistryFolder() + "/.security.lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}
// This body runs before local_ is destroyed, so the file lock is given up while the mutex is still
// held.
SecurityRegistryLock::~SecurityRegistryLock() {
  --LockDepth();
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

// ---- security manager ----
CSecurityManager::CSecurityManager() = default;
CSecurityManager::CSecurityManager(std::string progId) : useManagerProgId_(false), progId_(std::move(progId)) {}
CSecurityManager::~CSecurityManager() {
  if (loaded_) Terminate();
}

const char* CSecurityManager::MethodName(Method m) { return kMethodNames[m]; }

// Returns the code it was given, as a signed value, so callers can report and return in one
// statement.
int32_t CSecurityManager::Report(int32_t severity, int32_t line, uint32_t code, const std::string& t1,
                                 const std::string& t2) {
  // The owning engine may have gone while others live: report only to an
  // engine the manager still files.
  IManagedEngine* engine = engine_;
  if (CManager* manager = TheManager(); manager && engine) engine = manager->FindEngine(engineId_);
  if (engine) engine->ReportEngineError(severity, "CSecurityManager", kSource, line, code, t1, t2, "", "");
  return static_cast<int32_t>(code);
}

// An empty ProgID counts as success and leaves loaded_ false; later file calls are then refused in
// FileCall. A failed creation is reported as a warning and its code returned.
int32_t CSecurityManager::Initialize(IManagedEngine* engine) {
  engine_ = engine;
  engineId_ = engine ? engine->EngineId() : 0;
  TOLVEX_LOG(kLogInfo, 1, "CSecurityManager::Initialize", "Initializing Security Manager");
  try {
    names_.assign(std::begin(kMethodNames), std::end(kMethodNames));
  } catch (const std::bad_alloc&) {
    return static_cast<int32_t>(codes::kOutOfMemory);
  }
  if (useManagerProgId_) progId_ = TheManager() ? TheManager()->GetCryptEngineProgId() : std::string();
  if (progId_.empty()) {
    TOLVEX_LOG(kLogInfo, 1, "CSecurityManager::Initialize", "No Security object was specified.  Security disabled.");
    return 0;
  }
  HResult hr = 0;
  if (!dispatch_.CreateDispatch(progId_, &hr)) {
    return Report(kSeverityWarning, __LINE__, codes::kSecurityCreateFailed, progId_);
  }
  TOLVEX_LOG2(kLogInfo, 1, "CSecurityManager::Initialize", "Security engine loaded %s.", progId_);
  loaded_ = true;
  for (int m = 0; m < kMethodCount; ++m) {
    // An unknown name does not stop the start-up. Its id stays -1, and the gap is reported when
    // that method is first needed.
    DispId id = -1;
    ids_[m] = dispatch_.GetDispId(names_[static_cast<size_t>(m)], &id) == 0 ? id : -1;
  }
  return InitializeCall();
}

// The crypt engine's own Initialize is optional: without a loaded object or a usable id this
// returns 0. Ids below 1 count as missing.
int32_t CSecurityManager::InitializeCall() {
  if (!loaded_ || ids_[kInitialize] < 1) return 0;
  try {
    const int32_t rc = dispatch_.Call1S(ids_[kInitialize], SecurityKeyContainerName());
    if (rc != 0)
      return Report(kSeverityError, __LINE__, codes::kSecurityInitFailed, "Code returned: " + std::to_string(rc));
    return 0;
  } catch (...) {
    return Report(kSeverityError, __LINE__, codes::kSecurityInitFailed, ExceptionText(std::current_exception()));
  }
}

// A failing Terminate call is reported but does not prevent the release. Clearing loaded_ makes a
// second call, such as the destructor's, do nothing more than clear the names.
void CSecurityManager::Terminate() {
  names_.clear();
  if (!loaded_) return;
  if (ids_[kTerminate] >= 1) {
    try {
      const int32_t rc = dispatch_.Call0(ids_[kTerminate]);
      if (rc != 0) Report(kSeverityError, __LINE__, codes::kSecurityTermFailed, "Code returned: " + std::to_string(rc));
    } catch (...) {
      Report(kSeverityError, __LINE__, codes::kSecurityTermFailed, ExceptionText(std::current_exception()));
    }
  }
  dispatch_.ReleaseDispatch();
  loaded_ = false;
  for (auto& id : ids_) id = -1;
  TOLVEX_LOG(kLogInfo, 1, "CSecurityManager::Terminate", "Security engine unloaded successfully.");
}

// The argument count picks the call: five for Encrypt and Decrypt, otherwise the first three are
// used, so args must never hold fewer. The crypt engine's result goes into the report, not to the
// caller: if Encrypt yields 7, the report carries "Encrypt" and "7", and kSecurityCallFailed is
// returned.
int32_t CSecurityManager::FileCall(Method m, uint32_t exceptionCode, const std::vector<std::string>& args) {
  const std::string method = kMethodNames[m];
  if (!loaded_) return Report(kSeverityError, __LINE__, codes::kSecurityNotLoaded, method);
  if (ids_[m] < 1) return Report(kSeverityError, __LINE__, codes::kSecurityNoDispId, method, progId_);
  try {
    const int32_t rc = args.size() == 5 ? dispatch_.Call5S(ids_[m], args[0], args[1], args[2], args[3], args[4])
                                        : dispatch_.Call3S(ids_[m], args[0], args[1], args[2]);
    if (rc != 0) return Report(kSeverityError, __LINE__, codes::kSecurityCallFailed, method, std::to_string(rc));
    return 0;
  } catch (...) {
    return Report(kSeverityError, __LINE__, exceptionCode, ExceptionText(std::current_exception()));
  }
}

int32_t CSecurityManager::Encrypt(const std::string& plainFile, const std::string& cipherFile,
                                  const std::string& account, const std::string& keyName,
                                  const std::string& ivKeyName) {
  return FileCall(kEncrypt, codes::kSecurityEncryptFailed, {plainFile, cipherFile, account, keyName, ivKeyName});
}
// As in Encrypt, the file read comes first and the file written second, so cipher and plain change
// places.
int32_t CSecurityManager::Decrypt(const std::string& cipherFile, const std::string& plainFile,
                                  const std::string& account, const std::string& keyName,
                                  const std::string& ivKeyName) {
  return FileCall(kDecrypt, codes::kSecurityDecryptFailed, {cipherFile, plainFile, account, keyName, ivKeyName});
}
int32_t CSecurityManager::MacAuthenticate(const std::string& file, const std::string& account,
                                          const std::string& keyName) {
  return FileCall(kMacAuthenticate, codes::kSecurityMacFailed, {file, account, keyName});
}
int32_t CSecurityManager::MacVerify(const std::string& file, const std::string& account, const std::string& keyName) {
  return FileCall(kMacVerify, codes::kSecurityVerifyFailed, {file, account, keyName});
}

// Reads in two steps, first the size and then the data, under one lock so that other holders of
// the lock cannot change the value in between. On failure the vector is left empty.
int32_t CSecurityManager::GetBLOBFromRegistry(const std::string& account, const std::string& keyName,
                                              const std::string& valueName, std::vector<uint8_t>* bytes) {
  bytes->clear();
  const std::string path = std::string(kSecurityKey) + "\\" + account + "\\" + keyName;
  SecurityRegistryLock lock;
  RegKey key;
  // Read only: a read creates no key.
  uint32_t type = 0, size = 0;
  if (key.Open(RegRoot::HKLM, path, KEY_READ) != ERROR_SUCCESS ||
      RegQueryValue(key.get(), valueName, &type, nullptr, &size) != ERROR_SUCCESS)
    return Report(kSeverityError, __LINE__, codes::kSecurityBlobFailed, path, valueName);
  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    return Report(kSeverityError, __LINE__, codes::kOutOfMemory);
  }
  if (RegQueryValue(key.get(), valueName, &type, bytes->data(), &size) != ERROR_SUCCESS) {
    bytes->clear();
    return Report(kSeverityError, __LINE__, codes::kSecurityBlobFailed, path, valueName);
  }
  // The second query sets size again, so the vector is cut to what was really read.
  bytes->resize(size);
  TOLVEX_LOG3(kLogInfo, 1, "CSecurityManager::GetBLOBFromRegistry", "Successfully extracted BLOB from %s\\%s", path,
              valueName);
  return 0;
}

// A failed read is reported twice under the same code: first with the registry path, then here
// with the key name.
int32_t CSecurityManager::GetMac(const std::string& account, const std::string& keyName, std::vector<uint8_t>* mac) {
  const int32_t rc = GetBLOBFromRegistry(account, keyName, "MAC", mac);
  if (rc != 0) return Report(kSeverityError, __LINE__, static_cast<uint32_t>(rc), keyName, "MAC");
  return 0;
}

// GetMac takes the lock again inside this one, which the recursive mutex and the depth count
// allow. When authentication fails, *mac is not touched.
int32_t CSecurityManager::MacAuthenticateAndRead(const std::string& file, const std::string& account,
                                                 const std::string& keyName, std::vector<uint8_t>* mac) {
  SecurityRegistryLock lock;
  const int32_t rc = MacAuthenticate(file, account, keyName);
  if (rc != 0) return rc;
  return GetMac(account, keyName, mac);
}

int32_t CSecurityManager::MacVerifyLocked(const std::string& file, const std::string& account,
                                          const std::string& keyName) {
  SecurityRegistryLock lock;
  return MacVerify(file, account, keyName);
}

// MacVerify runs first, and its failure ends the check before the registry is read. The trailer
// text is compared exactly, so stored bytes 0A F3 match "0AF3" but not "0af3".
int32_t CSecurityManager::VerifyMacWithTrailer(const std::string& file, const std::string& account,
                                               const std::string& keyName, const std::string& trailerMac) {
  SecurityRegistryLock lock;
  if (int32_t rc = MacVerify(file, account, keyName); rc != 0) return rc;
  std::vector<uint8_t> mac;
  if (int32_t rc = GetMac(account, keyName, &mac); rc != 0) return rc;
  if (MacToHex(mac) != trailerMac)
    return Report(kSeverityError, __LINE__, codes::kSecurityCallFailed, kMethodNames[kMacVerify], "999");
  return 0;
}

// High half first: 0x3C gives 3 and then 12, hence "3C". Each byte yields two digits, leading
// zeros included, and an empty MAC gives an empty string.
std::string MacToHex(const std::vector<uint8_t>& mac) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : mac) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// The cast gives null when the manager holds no security manager or one of another class, so
// callers must test the result.
CSecurityManager* TheSecurityManager() {
  CManager* manager = TheManager();
  return manager ? dynamic_cast<CSecurityManager*>(manager->GetSecurityManager()) : nullptr;
}

bool HasCryptEngine() {
  CSecurityManager* manager = TheSecurityManager();
  return manager && manager->IsLoaded();
}

std::string SecuritySetting() { return SecurityAccountName(); }

}  // namespace tolvex::engine
