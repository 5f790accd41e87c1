/*
 * Turns an id word into a message text and keeps the latest one. The word combines a string id
 * with a flag bit that says which arguments come with it; BuildText splits the two, loads the
 * template and fills its %s places. Report stores the text and the bare id in the one store that
 * TheMessages returns, and the crypt functions pass that id on as their own result.
 */
#include "crypt/CryptMessages.h"

#include <optional>
#include <vector>

#include "crypt/CryptCodes.h"
#include "platform/base/text.h"
#include "platform/crypto/crypto.h"
#include "platform/module/module.h"

namespace tolvex::crypt {

namespace {

struct Pattern {
  uint32_t bit;
  int strings;  // string A, then string B
};

// Highest set bit first. Number arguments take no place in a text: only %s
// places are filled (the texts carry none other).
constexpr Pattern kPatterns[] = {{ARGS_S, 1},  {ARGS_N, 0},   {ARGS_SS, 2},  {ARGS_NS, 1},
                                 {ARGS_SN, 1}, {ARGS_SNN, 1}, {ARGS_NSS, 2}, {ARGS_SSNN, 2}};

// The sign counts as well: -12 takes 3 characters.
size_t DecimalLength(int32_t n) { return std::to_string(n).size(); }

}  // namespace

std::string CCryptMessages::BuildText(uint32_t idWord, const std::string& stringA, const std::string& stringB,
                                      int32_t numberA, int32_t numberB, uint32_t* code) {
  int strings = 0;
  uint32_t id = idWord;
  for (const Pattern& p : kPatterns) {
    // Only the matched flag is removed. ARGS_S | MSG_NO_ACCOUNT gives one string and the id
    // MSG_NO_ACCOUNT; a word without a flag matches nothing and stays the id with no strings.
    if (idWord & p.bit) {
      strings = p.strings;
      id = idWord & ~p.bit;
      break;
    }
  }
  // Set before the lookup, so the caller gets the id even when the string is not found.
  if (code) *code = id;
  std::optional<std::string> found = LoadString(ThisModule(), id);
  if (!found) return Format("[System Error: String resource not found for %d]", static_cast<long>(id));
  std::string templ = BoundedCopy(*found, kMessageLimit);
  // An upper estimate: both strings and both numbers count whether or not the pattern uses them,
  // and each %s still counts as two characters.
  const size_t total = templ.size() + stringA.size() + stringB.size() + DecimalLength(numberA) + DecimalLength(numberB);
  if (total < kMessageLimit + 1) {
    std::vector<std::string> args;
    if (strings >= 1) args.push_back(stringA);
    if (strings >= 2) args.push_back(stringB);
    return BoundedCopy(SubstituteArgs(templ, args), kMessageLimit);
  }
  // The prefix has 25 characters, and 25 + 9975 = 10000.
  if (templ.size() > 9975) templ.resize(9975);  // the result stays within the limit
  return BoundedCopy("(Error message too long) " + templ, kMessageLimit);
}

uint32_t CCryptMessages::Report(uint32_t idWord, const std::string& stringA, const std::string& stringB,
                                int32_t numberA, int32_t numberB) {
  // The text is complete before it replaces the old one, so LastText() may itself be passed as an
  // argument.
  lastText_ = BuildText(idWord, stringA, stringB, numberA, numberB, &lastCode_);
  return lastCode_;
}

CCryptMessages& TheMessages() {
  static CCryptMessages messages;  // lives as long as the library
  return messages;
}

std::string SystemErrorText(HResult code, size_t limit) { return BoundedCopy(crypto::CryptErrorText(code), limit); }

}  // namespace tolvex::crypt
