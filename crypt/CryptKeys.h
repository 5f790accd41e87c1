#pragma once
// Key management of the crypt engine: accounts, the account-key export file,
// key-blob files and public keys. Each returns 0 or the message code it
// reported (the dispatch methods then raise 999).
#include <string>

#include "crypt/CryptWorker.h"

namespace tolvex::crypt {

// Account-key export file: records {tag u32 LE, length u32 LE, data}.
inline constexpr uint32_t kTagStamp = 1;
inline constexpr uint32_t kTagSecurityPath = 2;
inline constexpr uint32_t kTagAccount = 3;
inline constexpr uint32_t kTagKeyName = 4;
inline constexpr uint32_t kTagValueName = 5;
inline constexpr uint32_t kTagValue = 6;
inline constexpr const char* kExportStamp = "Thu Oct 25 20:10:16 2001";
// Bounds on what an import reads from a file.
inline constexpr size_t kMaxRecord = 64 * 1024;
inline constexpr size_t kMaxImport = 16 * 1024 * 1024;
inline constexpr size_t kMaxStampOrAccount = 10000;
inline constexpr size_t kPublicKeyFileLimit = 64000;

uint32_t ExportAccountKeys(const std::string& account, const std::string& file);
uint32_t ImportAccountKeys(const std::string& account, const std::string& file);
uint32_t ExportPublicKeyToFile(crypto::HCryptProv prov, const std::string& file);
uint32_t ImportPublicKeyFromFile(const std::string& account, const std::string& file);
uint32_t GenerateSessionKey(crypto::HCryptProv prov, const std::string& file);
uint32_t ExportPublicKey(crypto::HCryptProv prov, const std::string& account, const std::string& keyName,
                         const std::string& valueName);

// Registry-only account methods; they report nothing.
void AddAccountEntry(const std::string& account);
void DeleteKey(const std::string& account, const std::string& keyName);
void DeleteAllKeys(const std::string& account);
void RemoveAccount(const std::string& account);

}  // namespace tolvex::crypt
