#pragma once
// Reports and debug log lines of the code list records, through the host of
// their document (nothing to log and a plain negative result without one).
#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "platform/ole/dispatch.h"

namespace tolvex::sef::codes {

inline CSefHost* HostOf(const CSefDocument* document) { return document ? DocumentHost(document) : nullptr; }

inline int32_t Report(const CSefDocument* document, int32_t severity, uint32_t code,
                      const std::vector<std::string>& args) {
  if (CSefHost* host = HostOf(document)) return host->ReportError(severity, code, args);
  return severity <= 1 ? 0 : static_cast<int32_t>(0x80000000u | MessageNumber(code));
}

inline void LogF(const CSefDocument* document, int32_t level, const std::string& method, int32_t line,
                 const std::string& format, const std::string& argument) {
  if (CSefHost* host = HostOf(document))
    host->LogFormat(level, 0, method, __FILE__, line, format, argument);
  else
    LogFormat(level, 0, method, __FILE__, line, format, argument);
}

// The dispatch exception of an unexpected failure (12306 with its text).
inline ole::DispatchException UnexpectedError(const CsefEngine* engine) {
  std::string text = engine ? engine->GetMessageText(kUnexpected, {}) : std::string();
  if (text.empty()) text = "An unexpected error occurred.";
  return ole::DispatchException(kUnexpected, text, kUnexpected);
}

// Raises the dispatch exception of the document's last report.
[[noreturn]] inline void ThrowLastError(const CSefDocument* document, uint32_t code) {
  if (CSefHost* host = HostOf(document)) host->ThrowLastError();
  throw ole::DispatchException(MessageNumber(code) & 0xFFFFu, std::string());
}

}  // namespace tolvex::sef::codes
