#pragma once
// Message codes and their texts: bits 31, 30, 29 and 28 announce one to four
// text arguments (the first that is set counts) and that one bit removed
// gives the message number, the id of its text in the message library.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::sef {

// The longest message text handed out; a longer one is cut there.
inline constexpr size_t kMessageTextLimit = 1024;

int32_t MessageArgumentCount(uint32_t code);
uint32_t MessageNumber(uint32_t code);

// The text of a message: exactly as many arguments as the code announces
// (missing ones empty), each filling one "%s" of the library's text, which is
// never used as a format otherwise. Too long a text is cut at the limit
// with its arguments filled in.
std::string FillMessageText(const std::string& text, uint32_t code, const std::vector<std::string>& args);

}  // namespace tolvex::sef
