#pragma once
// The codes of the reports a recording sink received, as "[CODE:n]" runs.
#include <string>

#include "Tolvex_SEF/shared/MessageText.h"
#include "support/recording_sink.h"

namespace tolvex::editor::testing {

inline std::string CodeText(uint32_t code) { return "[CODE:" + std::to_string(sef::MessageNumber(code)) + "]"; }

inline std::string ReportCodes(const RecordingSink& sink) {
  std::string out;
  for (const std::string& m : sink.messages)
    if (const size_t at = m.find("[CODE:"); at != std::string::npos) out += m.substr(at);
  return out;
}

}  // namespace tolvex::editor::testing
