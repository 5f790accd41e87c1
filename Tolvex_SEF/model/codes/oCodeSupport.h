#pragma once
// Reports and debug log lines of the code list records, through the host of
// their document (nothing to log and a plain negative result without one).
#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex_SEF/document/SefSectionHost.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "platform/ole/dispatch.h"

namespace tolvex::sef::codes {

// Message codes of the .CODES records.
inline constexpr uint32_t kNoEqualSign = 0x40002F53;
inline constexpr uint32_t kRangeLengthsDiffer = 0x40003141;
inline constexpr uint32_t kRangeNoEnd = 0x40003142;
inline constexpr uint32_t kTooManyCodes = 0x40003143;
inline constexpr uint32_t kMoreThanDictionary = 0x800030BD;
inline constexpr uint32_t kBadKeyType = 0x80002FD3;
inline constexpr uint32_t kBadTableKeyType = 0x00002FD6;
inline constexpr uint32_t kCodeListExists = 0x800033A7;
inline constexpr uint32_t kNoSuchElement = 0x800033A8;
inline constexpr uint32_t kSetCodeMissing = 0x40003102;
inline constexpr uint32_t kSegmentTextUnmatched = 0x800030D2;
inline constexpr uint32_t kSetTextUnmatched = 0x800030D5;
inline constexpr uint32_t kUnexpected = 12306;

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
