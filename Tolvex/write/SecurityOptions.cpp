/*
 * Reads and stores the four on/off options with range checks, and turns engine codes into
 * automation exceptions. Report results are dropped here: a refused store leaves the options as
 * they were, and the caller is not told.
 */
#include "Tolvex/write/SecurityOptions.h"

#include <string>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

int16_t GetSecurityOption(InterchangeContext* context, const char* method, const std::array<int32_t, 4>& options,
                          int32_t index) {
  if (index < 0 || index > 3) {
    if (context)
      context->ReportError(kSeverityError, method, __FILE__, __LINE__, codes::kBadOptionIndex, std::to_string(index));
    return 0;
  }
  return options[static_cast<size_t>(index)] ? 1 : 0;
}

void StoreSecurityOption(InterchangeContext* context, const char* method, std::array<int32_t, 4>& options,
                         int32_t index, int16_t value) {
  // The index is checked first, so index 4 with value 2 reports the index alone. Without a context
  // the refusal is silent.
  if (index < 0 || index > 3) {
    if (context)
      context->ReportError(kSeverityError, method, __FILE__, __LINE__, codes::kBadOptionIndex, std::to_string(index));
  } else if (value != 0 && value != 1) {
    if (context)
      context->ReportError(kSeverityError, method, __FILE__, __LINE__, codes::kBadOptionValue, std::to_string(value));
  } else {
    options[static_cast<size_t>(index)] = value;
  }
}

void ThrowIfFailed(uint32_t code) {
  if (!code) return;
  std::string text;
  FormatErrorText(&text, code);
  // Only the low 16 bits of the message number are passed on.
  throw ole::DispatchException(static_cast<int64_t>(codes::MessageNumber(code) & 0xFFFFu), text);
}

}  // namespace tolvex::engine
