#pragma once
// Small helpers shared by the .SETS, .SEMREFS, .OBJVARS and .VALREFS models:
// reports, client notices and debug lines go through the document's host, or
// through the engine when a record has no document.
#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oDocument.h"

namespace tolvex::sef {

// A numbered report; 0 for a notice, negative otherwise.
inline int32_t SetsReport(const CSefDocument* document, CsefEngine* engine, int32_t severity, uint32_t code,
                          const std::vector<std::string>& args = {}) {
  if (CSefHost* host = DocumentHost(document)) return host->ReportError(severity, code, args);
  if (engine) return engine->ReportError(severity, code, args);
  return severity == 1 ? 0 : static_cast<int32_t>(0x80000000u | MessageNumber(code));
}

// The reports of an ordinal path read for a record: through its document's
// host, or its engine.
class CSetsReporter final : public CModelReporter {
 public:
  CSetsReporter(CsefEngine* engine, const CSefDocument* document) : engine_(engine), document_(document) {}
  int32_t ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) override {
    return SetsReport(document_, engine_, severity, code, args);
  }
  int32_t ReportException(const std::exception& e, const char* sourceFile, int32_t line) override {
    if (CSefHost* host = DocumentHost(document_)) return host->ReportException(e, sourceFile, line);
    return engine_ ? engine_->ReportException(e, sourceFile, line) : static_cast<int32_t>(0x80002FACu);
  }

 private:
  CsefEngine* engine_;
  const CSefDocument* document_;
};

// Notification 3028 to the client (severity 1) with one text.
inline void SetsNotify(const CSefDocument* document, const std::string& text) {
  if (CSefHost* host = DocumentHost(document)) host->FireEvent(kNotifyClient, 1, 0, text);
}

// One information line of the debug log.
inline void SetsLog(const CSefDocument* document, const std::string& method, const char* file, int32_t line,
                    const std::string& text) {
  if (CSefHost* host = DocumentHost(document))
    host->Log(kLogInfo, 0, method, file, line, text);
  else
    LogLine(kLogInfo, 0, method, file, line, text);
}

// True when a text of digits is a count larger than kLargestCount.
inline bool CountTooLarge(const std::string& digits) {
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    if (v > kLargestCount) return true;
  }
  return false;
}

// The decimal value of a text as C's atol reads it, kept inside 32 bits.
inline int32_t SetsAtoi(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > INT32_MAX) {
      v = INT32_MAX;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace tolvex::sef
