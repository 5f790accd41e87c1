// A provisional session record and ediInterchange facade: what the session
// collection needs until the internal interchange and its automation object
// take their place (they register a session factory and a "CediInterchange"
// class maker of their own, which replace these).
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InternalInterchanges.h"
#include "Tolvex/frame/ediEngine.h"

namespace tolvex::engine {

namespace {

class CSessionRecord : public IInterchangeSession {
 public:
  using IInterchangeSession::IInterchangeSession;

  uint32_t Initialize(CInternalInterchanges* collection, int32_t, const std::string& fileName,
                      int16_t operation) override {
    SetCollection(collection);
    if (fileName.empty() && operation != 2)
      return ReportEngineError(GetEngine(), kSeverityError, "CInternalInterchange::Initialize", __FILE__, __LINE__,
                               codes::kEngineSessionNoFile);
    if (GetEngine()) GetEngine()->ClearErrors();
    fileName_ = fileName;
    operation_ = operation;
    return 0;
  }
  void Terminate() override {}
  uint32_t StartWithNewFile(const std::string& fileName) override {
    Terminate();
    return Initialize(collection_, SessionId(), fileName, 0);
  }
  std::string GetFileName() const override { return fileName_; }
  int16_t GetOperation() const override { return operation_; }

 private:
  std::string fileName_;
  int16_t operation_ = 0;
};

std::unique_ptr<IInterchangeSession> MakeSessionRecord(CediEngine* engine) {
  return std::make_unique<CSessionRecord>(engine);
}

class CSessionFacade : public CCmdTargetStub {
 public:
  CSessionFacade() : CCmdTargetStub(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<CSessionFacade>({FindEngineClass("CediInterchange")->iid}).Build();
    return map;
  }
};

const bool kRegistered = [] {
  SetSessionFactory(&MakeSessionRecord, true);
  return RegisterClassMaker(
      "CediInterchange", [] { return ole::ComPtr<ole::Dispatch>(ole::MakeObject<CSessionFacade>()); }, true);
}();

}  // namespace

}  // namespace tolvex::engine
