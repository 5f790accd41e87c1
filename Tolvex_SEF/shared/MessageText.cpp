/*
 * Splits a message code into its argument count and its number, and fills the message's text with
 * that many arguments.
 */
#include "Tolvex_SEF/shared/MessageText.h"

#include "platform/base/text.h"

namespace tolvex::sef {

namespace {
constexpr uint32_t kArgumentBits[] = {0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u};
}  // namespace

// The highest of the four bits that is set decides: 0x400030E3 has bit 30 set, so the count is 2.
int32_t MessageArgumentCount(uint32_t code) {
  int32_t count = 1;
  for (uint32_t bit : kArgumentBits) {
    if (code & bit) return count;
    ++count;
  }
  return 0;
}

uint32_t MessageNumber(uint32_t code) {
  for (uint32_t bit : kArgumentBits)
    if (code & bit) return code & ~bit;
  return code;
}

std::string FillMessageText(const std::string& text, uint32_t code, const std::vector<std::string>& args) {
  const size_t count = static_cast<size_t>(MessageArgumentCount(code));
  std::vector<std::string> used;
  // Arguments beyond the announced count are ignored.
  for (size_t i = 0; i < count; ++i) used.push_back(i < args.size() ? args[i] : std::string());
  std::string filled = count == 0 ? text : SubstituteArgs(text, used);
  if (filled.size() > kMessageTextLimit) filled.resize(kMessageTextLimit);
  return filled;
}

}  // namespace tolvex::sef
