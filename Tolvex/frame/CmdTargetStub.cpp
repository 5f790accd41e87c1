/*
 * Files a facade with the manager's live-object list on construction and takes it out on
 * destruction; either step is skipped while TheManager() gives null.
 */
#include "Tolvex/frame/CmdTargetStub.h"

#include "Tolvex/frame/General.h"
#include "Tolvex/frame/Manager.h"
#include "platform/module/module.h"

namespace tolvex::engine {

namespace {

void Failed(const std::exception& e, const char* where) { ErrorHandler(e, where); }

const ole::FacadeHooks kHooks{nullptr, nullptr, &Failed, "CCmdTargetStub::~CCmdTargetStub"};

}  // namespace

CCmdTargetStub::CCmdTargetStub(const ole::DispatchMap& map) : Facade(map, ThisModule(), &kHooks) {
  if (CManager* manager = TheManager()) manager->AddLiveObject(this);
}

CCmdTargetStub::~CCmdTargetStub() {
  // An exception leaving a destructor would end the process, so it stops here.
  try {
    if (CManager* manager = TheManager()) manager->RemoveLiveObject(this);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CCmdTargetStub::~CCmdTargetStub");
  }
}

}  // namespace tolvex::engine
