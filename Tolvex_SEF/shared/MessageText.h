#pragma once
// Message codes and their texts: bits 31, 30, 29 and 28 announce one to four
// text arguments (the first that is set counts) and that one bit removed
// gives the message number, the id of its text in the message library.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::sef {

// Beyond this many characters (format and arguments) a text is not filled.
inline constexpr size_t kMessageTextLimit = 1024;

int32_t MessageArgumentCount(uint32_t code);
uint32_t MessageNumber(uint32_t code);

// The text of a message: exactly as many arguments as the code announces
// (missing ones empty), each filling one "%s" of the library's text, which is
// never used as a format otherwise. Too long a text becomes
// "(Error message too long) " and the unfilled text (cut to 999 characters
// when the text alone passes the limit).
std::string FillMessageText(const std::string& text, uint32_t code, const std::vector<std::string>& args);

}  // namespace tolvex::sef
