#pragma once
// The codes of the reports a recording sink received, as "[CODE:n]" runs,
// and the sink's calls as rows a table of expected messages can name.
#include <string>
#include <vector>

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

// Each call of the sink, steps folded; a report's row reads
// "message SEVERITY CODE: DESCRIPTION", a posted line "message 1 TEXT".
inline std::vector<std::string> CallRows(const RecordingSink& sink) {
  static const std::string kDescription = "[DESCRIPTION:", kCode = "][CODE:";
  std::vector<std::string> rows = sink.Folded();
  for (std::string& row : rows) {
    const size_t open = row.find(kDescription), code = row.rfind(kCode);
    if (open == std::string::npos || code == std::string::npos || row.back() != ']') continue;
    const std::string description = row.substr(open + kDescription.size(), code - open - kDescription.size());
    const std::string number = row.substr(code + kCode.size(), row.size() - code - kCode.size() - 1);
    row = row.substr(0, open) + number + ": " + description;
  }
  return rows;
}

}  // namespace tolvex::editor::testing
