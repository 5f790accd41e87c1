#pragma once
// The core's frame: result codes, the exception object, engine instance
// records, forwarding of reports and log lines into the engine library, and
// the process-wide manager with the services binding.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "Tolvex_Core/CoreCodes.h"
#include "Tolvex_Core/Services.h"

namespace tolvex::core {

inline constexpr int32_t kNotice = 1;
inline constexpr int32_t kWarning = 2;
inline constexpr int32_t kError = 3;

// Log levels as the engine's debug log reads them.
inline constexpr int32_t kLogInfo = 1;
inline constexpr int32_t kLogError = 2;
inline constexpr int32_t kLogWarning = 3;

// The core's exception object: carries a result code.
class CZException {
 public:
  explicit CZException(int32_t code) : code_(code) {}
  virtual ~CZException() = default;
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

// One per engine object of the engine library.
class CEngineInstance {
 public:
  explicit CEngineInstance(int32_t context);
  virtual ~CEngineInstance();
  CEngineInstance(const CEngineInstance&) = delete;
  CEngineInstance& operator=(const CEngineInstance&) = delete;

  int32_t context() const { return context_; }
  std::atomic<int32_t>& translatorCount() { return translators_; }

  // Reports a problem through the engine's LogExternalError; returns its
  // answer, or 0 when the call cannot be made.
  int32_t ReportError(int32_t severity, const char* text, const char* sourceFile, int32_t line, uint32_t code,
                      const char* t1 = "", const char* t2 = "", const char* t3 = "", const char* t4 = "");

 private:
  int32_t context_;
  std::atomic<int32_t> translators_{0};
};

// Whether the record is one that EngineInstance made and that still lives.
bool IsLiveEngine(const void* instance);

// Reports on behalf of an engine record that may be null or already ended (0).
int32_t Report(CEngineInstance* engine, int32_t severity, uint32_t code, const char* sourceFile, int32_t line,
               std::string_view t1 = {}, std::string_view t2 = {});

// A failure that must end the operation whatever the engine answers: the
// engine's answer when it counts the problem, else the core's own code.
inline int32_t Structural(int32_t answer, int32_t code) { return answer != 0 ? answer : code; }

// The module whose LogExternalError/LogExternalString receive reports.
void SetCallerModule(void* module);
void* CallerModule();

// Formats one line (bounded, constant formats only) and hands it to the
// engine's LogExternalString.
void LogToEngine(int32_t level, int32_t detail, const char* operation, const char* sourceFile, int32_t line,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));
// Hands a finished text to LogExternalString as it stands.
void LogTextToEngine(int32_t level, int32_t detail, const char* operation, const char* sourceFile, int32_t line,
                     const std::string& text);

// The system-error line: "<file.ext> [<line>]. <message> (<code>) <description>",
// logged (level 2, operation "LastErrorDescription") and written to the debug
// output. Returns the line.
std::string DescribeSystemError(const char* message, int32_t errorCode, const char* sourceFile, int32_t line);
// The system's description of an error code.
std::string SystemErrorText(int32_t errorCode);

// C-runtime error number → result code.
int32_t MapCRuntimeError(int err);

// The process-wide manager.
class CManager {
 public:
  CManager();
  ~CManager();
  CManager(const CManager&) = delete;
  CManager& operator=(const CManager&) = delete;

  // Reads the own version and folder, loads and binds the services library.
  // true when the services library is bound and initialised.
  bool Initialize(void* selfModule);
  // Shuts the services library's logging down and frees it.
  void Terminate();

  // A new empty temporary file "<folder>x....tmp" in the services' temporary
  // folder; 0, 12286 or 12204.
  int32_t TempFileName(std::string& out, const char* prefix);

  const std::string& version() const { return version_; }
  const std::string& moduleFolder() const { return moduleFolder_; }
  CServices& services() { return services_; }

 private:
  void* self_ = nullptr;
  std::string version_;
  std::string moduleFolder_;
  CServices services_;
};

CManager& Manager();

}  // namespace tolvex::core

// Reports with the caller's source position.
#define TOLVEX_REPORT(engine, severity, code, ...) \
  ::tolvex::core::Report((engine), (severity), (code), __FILE__, __LINE__, ##__VA_ARGS__)
#define TOLVEX_LOG(level, detail, operation, ...) \
  ::tolvex::core::LogToEngine((level), (detail), (operation), __FILE__, __LINE__, __VA_ARGS__)
