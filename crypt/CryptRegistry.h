#pragma once
// Accounts and key values under HKLM SOFTWARE\Tolvex\Security: one key per
// account, one key per key name below it, REG_BINARY values.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/registry/registry.h"

namespace tolvex::crypt {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* kSecurityKey = "SOFTWARE\\Tolvex\\Security";
// Buffer limits of the design: account paths and key names fit 256
// characters, value paths 10,000.
inline constexpr size_t kNameBuffer = 256;
inline constexpr size_t kPathBuffer = 10000;

// Value names of a key name.
inline constexpr const char* kValueEncryption = "Encryption";
inline constexpr const char* kValueIV = "IV";
inline constexpr const char* kValueIVSession = "IVSession";
inline constexpr const char* kValueMAC = "MAC";
inline constexpr const char* kValueMACSession = "MACSession";
inline constexpr const char* kValuePublicKey = "PUBLIC_KEY";

// SOFTWARE\Tolvex\Security\<account> (as given).
std::string AccountPath(const std::string& account);
// True when the account is not empty and its path fits its 256-character
// buffer.
bool AccountFits(const std::string& account);
// True when the key name fits and its value path fits 10,000 characters.
bool KeyNameFits(const std::string& account, const std::string& keyName);

// Creates the key-name key if missing and sets the value (REG_BINARY), the
// path in capitals. 0, or MSG_GENERAL_EXCEPTION (reported) when the value
// could not be written or the names do not fit.
uint32_t WriteKeyValue(const std::string& account, const std::string& keyName, const std::string& valueName,
                       const Bytes& bytes);
// The value's bytes; empty when the key or value is missing. Opens for
// reading only.
uint32_t ReadKeyValue(const std::string& account, const std::string& keyName, const std::string& valueName, Bytes* out);
// Imports the account's PUBLIC_KEY (no wrapping key, exportable) into
// *key; no value: *key stays 0 and the result is 0. A failed import:
// MSG_IMPORT_KEY (reported).
uint32_t GetAccountPublicKey(crypto::HCryptProv prov, const std::string& account, crypto::HCryptKey* key);

// Deletes parent\name with every key below it, children first. 1010 for an
// empty name, else 0 or the registry's code.
Win32Error DeleteKeyTree(HKey parent, const std::string& name);

}  // namespace tolvex::crypt
