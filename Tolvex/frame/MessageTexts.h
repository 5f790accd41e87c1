#pragma once
// The description of one report: the message text of a code with its
// insertion texts (as many as the code's flag says).
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::engine {

// Returns the message number (19999 when there is no text); a missing
// error-text library raises *severity to 3.
uint32_t ComposeMessage(std::string* description, int32_t* severity, uint32_t code, std::string_view t1,
                        std::string_view t2, std::string_view t3, std::string_view t4);

}  // namespace tolvex::engine
