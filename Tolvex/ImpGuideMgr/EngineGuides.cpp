/*
 * Joins the guideline manager to the engine, in both directions. Version queries and code filters
 * go down to the manager, while its errors, events, log lines and resource lookups come back
 * through this object, most of them to the engine. The engine pointer is used unchecked, so it
 * must be valid while the manager can call back.
 */
#include "Tolvex/ImpGuideMgr/EngineGuides.h"

#include <stdexcept>

#include "Tolvex/frame/General.h"
#include "platform/module/module.h"

namespace tolvex::engine {

namespace {

// Lets an error carry fewer than four arguments: with two given, indexes 2 and 3 yield empty
// strings.
std::string Arg(const std::vector<std::string>& args, size_t i) { return i < args.size() ? args[i] : std::string(); }

}  // namespace

CEngineGuides::CEngineGuides(CediEngine* engine) : engine_(engine), manager_(std::make_unique<CImpGuideManager>(this)) {
}

// Ends the manager while the other members still exist, so a callback during its teardown still
// finds engine_.
CEngineGuides::~CEngineGuides() { manager_.reset(); }

bool CEngineGuides::IsStandardVersionLoaded(const std::string& agency, const std::string& version) {
  return manager_->IsStandardVersionLoaded(agency, version);
}
void CEngineGuides::SetCodeFilter1(const std::string& list) { manager_->SetCodeFilter1(list); }
void CEngineGuides::SetCodeFilter2(const std::string& list) { manager_->SetCodeFilter2(list); }

// The file and line reported are those of this call, not of the place in the manager that failed.
uint32_t CEngineGuides::ReportGuideError(uint32_t code, int32_t severity, const std::vector<std::string>& args) {
  return engine_->ReportError(severity, "CImpGuideManager", __FILE__, __LINE__, code, Arg(args, 0), Arg(args, 1),
                              Arg(args, 2), Arg(args, 3));
}

void CEngineGuides::AddServerError(int32_t severity, int32_t code, const std::string& text) {
  engine_->SetLastErrorMessage(severity, static_cast<uint32_t>(code), text);
}

void CEngineGuides::NotifyGuideEvent(int32_t id, int32_t a, int32_t b, const std::string& text) {
  engine_->NotifyEvent(id, a, b, text, std::string());
}

void CEngineGuides::LogGuide(int32_t level, const char* where, const std::string& text) {
  LogWrite(level, 0, where, __FILE__, __LINE__, text);
}

// what must not be null, since std::runtime_error builds its text from it.
void CEngineGuides::GuideException(const char* where, const char* what) {
  ErrorHandler(std::runtime_error(what), where);
}

std::string CEngineGuides::GuideResourceString(uint32_t id) { return LoadString(ThisModule(), id).value_or(""); }

std::string CEngineGuides::LastGuideErrorText() {
  uint32_t code = 0;
  std::string text;
  engine_->GetLastError(&code, &text);
  return text;
}

// Null when there is no engine, no guides, or guides of another class.
CImpGuideManager* GuideManagerOf(CediEngine* engine) {
  auto* guides = engine ? dynamic_cast<CEngineGuides*>(engine->GetGuides()) : nullptr;
  return guides ? &guides->Manager() : nullptr;
}

}  // namespace tolvex::engine
