/*
 * Declares the automation object through which a client encrypts and decrypts files, makes and
 * checks file MACs, and manages keys by account. The object owns one provider context and lends it
 * to a file worker and a MAC worker. Initialize must succeed before the calls that use the
 * context, and Terminate or destruction ends its use.
 */
#pragma once
// The crypt engine's automation object: one key container of the base
// provider and sixteen dispatch methods.
#include <memory>
#include <string>

#include "crypt/CryptFile.h"
#include "crypt/CryptMAC.h"
#include "platform/crypto/crypto.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

namespace tolvex::crypt {

// Clients find the class by its ProgID or CLSID and registrations refer to these ids, so a changed
// value cuts off existing clients.
inline constexpr const char* kCryptProgId = "Tolvex_VozaveVE.CryptEngine";
inline constexpr ole::Guid kCryptClsid = ole::MakeGuid("{B61B6322-D5C8-11D3-A1FC-921B1FB51008}");
inline constexpr ole::Guid kCryptIid = ole::MakeGuid("{06077C31-D5BF-11D3-A1FC-921B1FB51008}");
inline constexpr ole::Guid kCryptTypeLibId = ole::MakeGuid("{89A13141-D5D1-11D3-A1FC-921B1FB51008}");
inline constexpr const char* kCryptTypeLibFile = "VozaveVE.TLB";

// The unique_ptr members rule out copying, which keeps the context with a single owner.
class CCryptControl : public ole::AutoObject {
 public:
  CCryptControl();
  ~CCryptControl() override;
  static const ole::DispatchMap& Map();

  int32_t Encrypt(const std::string& plainFile, const std::string& cipherFile, const std::string& account,
                  const std::string& sessionKeyName, const std::string& ivKeyName);
  int32_t Decrypt(const std::string& cipherFile, const std::string& plainFile, const std::string& account,
                  const std::string& sessionKeyName, const std::string& ivKeyName);
  int32_t Initialize(const std::string& container);
  int32_t Terminate();
  int32_t MACAuthenticateFile(const std::string& file, const std::string& account, const std::string& keyName);
  // Returns 0 for a match and 999 for a mismatch; failures of the check itself are raised.
  int32_t MACVerifyFile(const std::string& file, const std::string& account, const std::string& keyName);
  int32_t ExportPublicKey(const std::string& account, const std::string& keyName, const std::string& valueName);
  int32_t GenerateSessionKey(const std::string& file);
  int32_t AddAccountEntry(const std::string& account);
  int32_t ImportAccountKeys(const std::string& account, const std::string& file);
  int32_t ExportAccountKeys(const std::string& account, const std::string& file);
  int32_t ExportPublicKeyToFile(const std::string& file);
  int32_t ImportPublicKeyFromFile(const std::string& account, const std::string& file);
  int32_t DeleteKey(const std::string& account, const std::string& keyName);
  int32_t DeleteAllKeys(const std::string& account);
  int32_t RemoveAccount(const std::string& account);

 private:
  void ReleaseContext();
  void BindWorkers();

  std::string container_;
  // 0 means no context: before Initialize, after a failed one and after Terminate.
  crypto::HCryptProv prov_ = 0;
  // Either worker is null if its allocation failed.
  std::unique_ptr<CCryptMAC> mac_;
  std::unique_ptr<CCryptFile> file_;
  ole::ModuleLock lock_{ThisModule()};
};

}  // namespace tolvex::crypt
