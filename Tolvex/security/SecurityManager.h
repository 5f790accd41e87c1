#pragma once
// The engine's binding of the crypt engine: created by the manager's start-up
// from the ProgID in CreateableInstance, it looks up the six methods it uses
// by name and offers one call per crypt method, plus the MAC and blob values
// the crypt engine leaves in the registry. Without a ProgID (or when the
// object cannot be created) security is off and every crypt request is
// refused with 0x80003038.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Tolvex/frame/ManagedEngine.h"
#include "platform/base/types.h"
#include "platform/ole/driver.h"

namespace tolvex::engine {

// The dispatch driver of the crypt engine: ids by name, calls with 8-bit
// text arguments and a long result. Exceptions of a call are logged under the
// helper's name and passed on.
class ISecurityDispatch : public ole::DispatchDriver {
 public:
  // 0 and the id, or 0x3034 when the object does not know the name.
  uint32_t GetDispId(const std::string& name, DispId* id);
  int32_t Call0(DispId id);
  int32_t Call1S(DispId id, const std::string& a);
  int32_t Call3S(DispId id, const std::string& a, const std::string& b, const std::string& c);
  int32_t Call5S(DispId id, const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                 const std::string& e);
};

// Key container name (interchange property 6) and security account name
// (property 5) of the process.
inline constexpr const char* kDefaultKeyContainer = "FUNCOT_MTZRYODOAWD";
std::string SecurityKeyContainerName();
// A non-empty name while a security manager exists runs its Initialize call
// again with the new name.
void SetSecurityKeyContainerName(const std::string& name);
std::string SecurityAccountName();
void SetSecurityAccountName(const std::string& name);

class CSecurityManager : public ISecurityManager {
 public:
  enum Method { kInitialize, kTerminate, kEncrypt, kDecrypt, kMacAuthenticate, kMacVerify, kMethodCount };

  // The ProgID of the manager of the process (CreateableInstance).
  CSecurityManager();
  // A given ProgID (tests, tools).
  explicit CSecurityManager(std::string progId);
  ~CSecurityManager() override;

  int32_t Initialize(IManagedEngine* engine) override;
  void Terminate() override;

  // The crypt engine's Initialize with the key container name.
  int32_t InitializeCall();
  int32_t Encrypt(const std::string& plainFile, const std::string& cipherFile, const std::string& account,
                  const std::string& keyName, const std::string& ivKeyName);
  int32_t Decrypt(const std::string& cipherFile, const std::string& plainFile, const std::string& account,
                  const std::string& keyName, const std::string& ivKeyName);
  int32_t MacAuthenticate(const std::string& file, const std::string& account, const std::string& keyName);
  // 0 when the file's MAC is the stored one; a mismatch is 0x40003037 with 999.
  int32_t MacVerify(const std::string& file, const std::string& account, const std::string& keyName);
  // The MAC the crypt engine left under account\keyName.
  int32_t GetMac(const std::string& account, const std::string& keyName, std::vector<uint8_t>* mac);
  int32_t GetBLOBFromRegistry(const std::string& account, const std::string& keyName, const std::string& valueName,
                              std::vector<uint8_t>* bytes);
  // Authentication and the read of its MAC as one step under the registry
  // lock, so another authentication cannot replace the value in between.
  int32_t MacAuthenticateAndRead(const std::string& file, const std::string& account, const std::string& keyName,
                                 std::vector<uint8_t>* mac);
  // Verification under the same lock.
  int32_t MacVerifyLocked(const std::string& file, const std::string& account, const std::string& keyName);
  // A received section: the crypt engine checks the file against the MAC in
  // the registry, and the MAC the trailer carries (hex) must be that one too;
  // a trailer MAC that differs is a mismatch (0x40003037 with 999).
  int32_t VerifyMacWithTrailer(const std::string& file, const std::string& account, const std::string& keyName,
                               const std::string& trailerMac);

  bool IsLoaded() const { return loaded_; }
  const std::string& ProgId() const { return progId_; }
  DispId Id(Method m) const { return ids_[m]; }
  static const char* MethodName(Method m);

 private:
  int32_t Report(int32_t severity, int32_t line, uint32_t code, const std::string& t1 = {}, const std::string& t2 = {});
  int32_t FileCall(Method m, uint32_t exceptionCode, const std::vector<std::string>& args);

  ISecurityDispatch dispatch_;
  IManagedEngine* engine_ = nullptr;
  int32_t engineId_ = 0;
  bool loaded_ = false;
  bool useManagerProgId_ = true;
  std::string progId_;
  std::vector<std::string> names_;
  DispId ids_[kMethodCount] = {-1, -1, -1, -1, -1, -1};
};

// A MAC as it travels in a security trailer: uppercase hexadecimal digits.
std::string MacToHex(const std::vector<uint8_t>& mac);

// The process's security manager (from the engine manager), or null.
CSecurityManager* TheSecurityManager();
// Whether the process's security manager holds a crypt engine: secured
// groups and transaction sets need one (12442 without).
bool HasCryptEngine();
// The account sections are secured and read with (interchange property 5).
std::string SecuritySetting();

// Process-wide lock of the MAC values in the registry (also across processes).
class SecurityRegistryLock {
 public:
  SecurityRegistryLock();
  ~SecurityRegistryLock();
  SecurityRegistryLock(const SecurityRegistryLock&) = delete;
  SecurityRegistryLock& operator=(const SecurityRegistryLock&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> local_;
  int fd_ = -1;
};

}  // namespace tolvex::engine
