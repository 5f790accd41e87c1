#pragma once
// What the file and MAC workers share: the binding to their owner's provider
// context, handles that release themselves, and the key-blob export steps.
#include <cstdint>
#include <string>
#include <vector>

#include "crypt/CryptRegistry.h"
#include "platform/crypto/crypto.h"

namespace tolvex::crypt {

class CCryptControl;

// A key or hash handle destroyed with its holder.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() { Reset(); }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  crypto::HCryptKey* Out() {
    Reset();
    return &h_;
  }
  crypto::HCryptKey get() const { return h_; }
  void Reset() {
    if (h_) crypto::CryptDestroyKey(h_);
    h_ = 0;
  }

 private:
  crypto::HCryptKey h_ = 0;
};

class HashHandle {
 public:
  HashHandle() = default;
  ~HashHandle() {
    if (h_) crypto::CryptDestroyHash(h_);
  }
  HashHandle(const HashHandle&) = delete;
  HashHandle& operator=(const HashHandle&) = delete;
  crypto::HCryptHash* Out() { return &h_; }
  crypto::HCryptHash get() const { return h_; }

 private:
  crypto::HCryptHash h_ = 0;
};

class CCryptWorker {
 public:
  void Bind(CCryptControl* owner, crypto::HCryptProv prov) {
    owner_ = owner;
    prov_ = prov;
  }
  crypto::HCryptProv prov() const { return prov_; }

 protected:
  CCryptControl* owner_ = nullptr;
  crypto::HCryptProv prov_ = 0;
};

// Exports key as a blob of blobType wrapped under wrap: the size query,
// the buffer and the export each report their own code on failure. 0 or
// the code reported.
uint32_t ExportKeyBlob(crypto::HCryptKey key, crypto::HCryptKey wrap, uint8_t blobType, uint32_t sizeFailure,
                       uint32_t allocFailure, uint32_t exportFailure, Bytes* blob);

// Exports key as a SIMPLEBLOB wrapped under the account's PUBLIC_KEY (a
// missing one fails the size query: 29); allocFailure for the buffer.
uint32_t WrapForAccount(crypto::HCryptProv prov, crypto::HCryptKey key, const std::string& account,
                        uint32_t allocFailure, Bytes* blob);

// Sizes the buffer to n bytes; on failure reports failure and returns it.
uint32_t Allocate(Bytes& buffer, size_t n, uint32_t failure);

// Creates the file 0600 when it does not exist (decrypted text and key
// files are for this user only); an existing file keeps its mode.
void CreatePrivateFile(const std::string& path);

}  // namespace tolvex::crypt
