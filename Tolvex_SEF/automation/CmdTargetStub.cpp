/*
 * Sets up the generic facade with this module and one shared static hook table, whose failure hook
 * passes an exception and its place to ErrorHandler.
 */
#include "Tolvex_SEF/automation/CmdTargetStub.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "platform/module/module.h"

namespace tolvex::sef {

namespace {

void FacadeFailed(const std::exception& e, const char* where) { ErrorHandler(e, where); }

const ole::FacadeHooks kFacadeHooks{nullptr, nullptr, &FacadeFailed, "CCmdTargetStub::~CCmdTargetStub"};

}  // namespace

CCmdTargetStub::CCmdTargetStub(const ole::DispatchMap& map) : Facade(map, ThisModule(), &kFacadeHooks) {}

}  // namespace tolvex::sef
