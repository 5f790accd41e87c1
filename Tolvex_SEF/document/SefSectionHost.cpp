/*
 * Connects documents, sections and the dictionary to the engine object through the CSefHost
 * interface. Options, reports and events go on to the engine, while log lines go to LogLine with
 * or without one. With a null engine, options read as off, events are dropped and errors become
 * plain result codes.
 */
#include "Tolvex_SEF/model/SefSectionHost.h"

#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/engine/sefHelpers.h"
#include "platform/base/text.h"

namespace tolvex::sef {

// Shortens arg so that format and arg together stay within kLogTextLimit. With a limit of 100, a
// format of 30 characters leaves 70 for arg; a format that fills the limit alone leaves none.
void CSefHost::LogFormat(int32_t level, int32_t flag, const std::string& method, const char* sourceFile, int32_t line,
                         const std::string& format, const std::string& arg) {
  std::string cut = arg;
  if (format.size() + arg.size() > kLogTextLimit)
    cut = arg.substr(0, format.size() < kLogTextLimit ? kLogTextLimit - format.size() : 0);
  Log(level, flag, method, sourceFile, line, SubstituteArgs(format, {cut}));
}

namespace {

// Reports, events and options of the engine object; the debug log of the
// process manager.
class CEngineHost : public CSefHost {
 public:
  explicit CEngineHost(CsefEngine* engine) : engine_(engine) {}

  bool Option(int32_t id) override { return engine_ && engine_->GetOption(id) != 0; }
  int32_t ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) override {
    if (engine_) return engine_->ReportError(severity, code, args);
    // The high bit makes the result negative, which the loading loop takes as a reason to stop;
    // severity 1 gives 0 and lets it go on.
    return severity == 1 ? 0 : static_cast<int32_t>(0x80000000u | MessageNumber(code));
  }
  int32_t ReportException(const std::exception& e, const char* sourceFile, int32_t line) override {
    if (engine_) return engine_->ReportException(e, sourceFile, line);
    return static_cast<int32_t>(0x80000000u | 12204u);
  }
  void FireEvent(int32_t id, int32_t a, int32_t b, const std::string& text) override {
    if (engine_) engine_->FireEvent(id, a, b, text);
  }
  void GetLastErrorInfo(uint32_t& code, std::string& text) override {
    code = 0;
    text.clear();
    if (engine_) engine_->GetLastErrorInfo(&code, &text);
  }
  void Log(int32_t level, int32_t flag, const std::string& method, const char* sourceFile, int32_t line,
           const std::string& text) override {
    LogLine(level, flag, method, sourceFile, line, text);
  }
  [[noreturn]] void ThrowLastError() override {
    if (engine_) engine_->RaiseLastError();
    // Reached without an engine, or if RaiseLastError returns: a noreturn function must not fall
    // off its end.
    throw ole::DispatchException(0, std::string());
  }

 private:
  CsefEngine* engine_;
};

}  // namespace

std::unique_ptr<CSefHost> MakeEngineHost(CsefEngine* engine) { return std::make_unique<CEngineHost>(engine); }

}  // namespace tolvex::sef
