#pragma once
// The crypt engine's message store: builds a message's text from the string
// table and its arguments and holds the last message of the library.
#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace tolvex::crypt {

inline constexpr size_t kMessageLimit = 10000;  // characters of a message text

class CCryptMessages {
 public:
  // Builds the text of the id word (flag bit + id), holds code and text as
  // the last message and returns the code (the id).
  uint32_t Report(uint32_t idWord, const std::string& stringA = {}, const std::string& stringB = {},
                  int32_t numberA = 0, int32_t numberB = 0);
  uint32_t LastCode() const { return lastCode_; }
  const std::string& LastText() const { return lastText_; }

  // The text alone: code out, text returned.
  static std::string BuildText(uint32_t idWord, const std::string& stringA, const std::string& stringB, int32_t numberA,
                               int32_t numberB, uint32_t* code);

 private:
  uint32_t lastCode_ = 0;
  std::string lastText_;
};

// The library's one store (owned by its application object).
CCryptMessages& TheMessages();

// The system's text for a provider failure code, cut to 'limit' characters.
std::string SystemErrorText(HResult code, size_t limit = 256);

}  // namespace tolvex::crypt
