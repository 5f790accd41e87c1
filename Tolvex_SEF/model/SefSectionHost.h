#pragma once
// What the SEF document, its line reader and its sections ask of the engine
// object: option flags, reports, events and the debug log. The engine plugs in
// its own host (MakeEngineHost); tests give the document one of theirs.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/shared/ModelReporter.h"

namespace tolvex::sef {

class CsefEngine;

// Notification ids of the engine's events.
enum : int32_t {
  kNotifyImportComplete = 3025,
  kNotifyBeforeImport = 3026,
  kNotifyPercentImport = 3027,
  kNotifyClient = 3028,
  kNotifySaveComplete = 3029,
  kNotifyBeforeSave = 3030,
};

class CSefHost : public CModelReporter {
 public:
  virtual ~CSefHost() = default;
  // Engine option 1, 2 or 3.
  virtual bool Option(int32_t id) = 0;
  // A numbered message with as many text arguments as its code says; 0 for a
  // notice, the negative message number otherwise.
  int32_t ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) override = 0;
  // A caught exception (message 12204 with the location and the exception's text).
  int32_t ReportException(const std::exception& e, const char* sourceFile, int32_t line) override = 0;
  virtual void FireEvent(int32_t id, int32_t a, int32_t b, const std::string& text) = 0;
  virtual void GetLastErrorInfo(uint32_t& code, std::string& text) = 0;
  // One finished debug log text.
  virtual void Log(int32_t level, int32_t flag, const std::string& method, const char* sourceFile, int32_t line,
                   const std::string& text) = 0;

  // A format with one "%s": the argument is cut so that the text stays within
  // the log line's 924 characters.
  void LogFormat(int32_t level, int32_t flag, const std::string& method, const char* sourceFile, int32_t line,
                 const std::string& format, const std::string& arg);
  // Raises the dispatch exception of the last reported message.
  [[noreturn]] virtual void ThrowLastError() = 0;
};

// The host over an engine object.
std::unique_ptr<CSefHost> MakeEngineHost(CsefEngine* engine);

class CSefDocument;
// The host of a document's records and tables (nullptr when there is none).
CSefHost* DocumentHost(const CSefDocument* document);

}  // namespace tolvex::sef
