#pragma once
// The file worker: encryption of a file with a new RC2 session key whose
// key material goes under the partner's account, and the partner's
// decryption with it.
#include <string>

#include "crypt/CryptWorker.h"

namespace tolvex::crypt {

class CCryptFile : public CCryptWorker {
 public:
  // 0 or the message code reported.
  uint32_t Encrypt(const std::string& plainFile, const std::string& cipherFile, const std::string& account,
                   const std::string& sessionKeyName, const std::string& ivKeyName);
  uint32_t Decrypt(const std::string& cipherFile, const std::string& plainFile, const std::string& account,
                   const std::string& sessionKeyName, const std::string& ivKeyName);

 private:
  struct IvRecord {
    uint8_t iv[8] = {};
    uint32_t ivLength = 0;
    Bytes rc4Blob;  // the IV's RC4 key, wrapped under the container's exchange key
  };
  uint32_t SetIV(crypto::HCryptKey key, IvRecord& record, bool draw);
  uint32_t ProtectIV(IvRecord& record);
  uint32_t StoreIV(IvRecord& record, const std::string& account, const std::string& ivKeyName);
  // Decrypt's work; *opened: the plain file was made (so a failure removes it).
  uint32_t DecryptInto(const std::string& cipherFile, const std::string& plainFile, const std::string& account,
                       const std::string& sessionKeyName, const std::string& ivKeyName, bool* opened);
};

}  // namespace tolvex::crypt
