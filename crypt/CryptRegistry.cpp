/*
 * Maps accounts and key names to registry paths and reads, writes and deletes what lies there. The
 * Fits functions run before a path is used, so names that are too long never reach the registry.
 * Reading treats absence as a normal case, an empty result with code 0, while a failed write or
 * key import is reported. Deletion works on an open parent key and returns plain registry codes.
 */
#include "crypt/CryptRegistry.h"

#include "crypt/CryptCodes.h"
#include "crypt/CryptMessages.h"
#include "platform/base/text.h"

namespace tolvex::crypt {

namespace {

// The whole path goes to capitals: account "b" and key name "s" give SOFTWARE\TOLVEX\SECURITY\B\S.
// Readers and writers share this, so the case of the names does not matter.
std::string KeyNamePath(const std::string& account, const std::string& keyName) {
  return ToUpper(AccountPath(account) + "\\" + keyName);
}

}  // namespace

// The fixed part takes 24 characters and the separator 1, so AccountFits admits accounts of up to
// 230 characters (25 + 230 = 255).
std::string AccountPath(const std::string& account) { return std::string(kSecurityKey) + "\\" + account; }

// An empty account would name the security key itself (and its delete every
// account).
bool AccountFits(const std::string& account) { return !account.empty() && AccountPath(account).size() < kNameBuffer; }

bool KeyNameFits(const std::string& account, const std::string& keyName) {
  // The 1 stands for the separator. At both name limits the path has 255 + 1 + 255 = 511
  // characters.
  return AccountFits(account) && keyName.size() < kNameBuffer &&
         AccountPath(account).size() + 1 + keyName.size() < kPathBuffer;
}

uint32_t WriteKeyValue(const std::string& account, const std::string& keyName, const std::string& valueName,
                       const Bytes& bytes) {
  RegKey key;
  if (!KeyNameFits(account, keyName) || key.Create(RegRoot::HKLM, KeyNamePath(account, keyName)) != ERROR_SUCCESS ||
      RegSetValue(key.get(), valueName, REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size())) != ERROR_SUCCESS)
    return TheMessages().Report(MSG_GENERAL_EXCEPTION);
  return 0;
}

// Every path returns 0, so callers tell a missing value by the empty vector.
uint32_t ReadKeyValue(const std::string& account, const std::string& keyName, const std::string& valueName,
                      Bytes* out) {
  out->clear();
  RegKey key;
  if (!KeyNameFits(account, keyName) ||
      key.Open(RegRoot::HKLM, KeyNamePath(account, keyName), KEY_READ) != ERROR_SUCCESS)
    return 0;
  uint32_t type = 0, size = 0;
  if (RegQueryValue(key.get(), valueName, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return 0;
  out->resize(size);
  if (RegQueryValue(key.get(), valueName, &type, out->data(), &size) != ERROR_SUCCESS) {
    out->clear();
    return 0;
  }
  // The second query sets size to the bytes actually delivered, which may be fewer than the first
  // one announced.
  out->resize(size);
  return 0;
}

// On success the caller owns *key and must destroy it; WrapForAccount passes a KeyHandle for that.
uint32_t GetAccountPublicKey(crypto::HCryptProv prov, const std::string& account, crypto::HCryptKey* key) {
  *key = 0;
  Bytes blob;
  RegKey k;
  if (!AccountFits(account) || k.Open(RegRoot::HKLM, ToUpper(AccountPath(account)), KEY_READ) != ERROR_SUCCESS)
    return 0;
  uint32_t type = 0, size = 0;
  if (RegQueryValue(k.get(), kValuePublicKey, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return 0;
  blob.resize(size);
  if (RegQueryValue(k.get(), kValuePublicKey, &type, blob.data(), &size) != ERROR_SUCCESS) return 0;
  blob.resize(size);
  if (crypto::CryptImportKey(prov, blob.data(), static_cast<uint32_t>(blob.size()), 0, crypto::CRYPT_EXPORTABLE, key) !=
      S_OK) {
    *key = 0;
    return TheMessages().Report(MSG_IMPORT_KEY);
  }
  return 0;
}

// Works depth first, because the registry does not delete a key that still has subkeys. For B with
// children S and T it removes S, finds T at index 0, removes it, then gets ERROR_NO_MORE_ITEMS and
// deletes B.
Win32Error DeleteKeyTree(HKey parent, const std::string& name) {
  if (name.empty()) return ERROR_BADKEY;
  HKey opened = 0;
  if (Win32Error e = RegOpenSubKey(parent, name, KEY_ALL_ACCESS, &opened)) return e;
  for (;;) {
    std::string child;
    // Index 0 each time: every deletion moves the next child to the front.
    Win32Error e = RegEnumKey(opened, 0, &child);
    if (e == ERROR_NO_MORE_ITEMS) {
      RegCloseKey(opened);
      return RegDeleteSubKey(parent, name);
    }
    // An overlong child name ends the deletion with an error.
    if (e == ERROR_SUCCESS && child.size() >= kNameBuffer) e = ERROR_MORE_DATA;
    if (e != ERROR_SUCCESS) {
      RegCloseKey(opened);
      return e;
    }
    // Stopping here also prevents an endless loop, since the child that failed would stay at index
    // 0. Children removed earlier stay removed.
    if (Win32Error r = DeleteKeyTree(opened, child)) {
      RegCloseKey(opened);
      return r;
    }
  }
}

}  // namespace tolvex::crypt
