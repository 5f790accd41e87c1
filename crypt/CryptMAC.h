#pragma once
// The MAC worker: the message authentication code of a file under a new RC2
// session key, kept with that key under the partner's account, and its
// verification on the partner's side.
#include <string>

#include "crypt/CryptWorker.h"

namespace tolvex::crypt {

class CCryptMAC : public CCryptWorker {
 public:
  // 0 or the message code (34 when an exception interrupted it).
  uint32_t Authenticate(const std::string& file, const std::string& account, const std::string& keyName);
  // 0 or the message code; *match tells whether the stored MAC is the file's.
  uint32_t Verify(const std::string& file, const std::string& account, const std::string& keyName, bool* match);

 private:
  // The MAC of the file under the session key in blob (wrapped under the
  // container's exchange key).
  uint32_t Compute(const std::string& file, const Bytes& blob, Bytes* value);
  uint32_t DoAuthenticate(const std::string& file, const std::string& account, const std::string& keyName);
  uint32_t DoVerify(const std::string& file, const std::string& account, const std::string& keyName, bool* match);
};

}  // namespace tolvex::crypt
