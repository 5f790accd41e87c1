/*
 * Lets automation clients read the identifier and table number of one internal loop, each fetched
 * from the attached loop when asked for.
 */
#include "Tolvex/automation/ediLoop.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"

namespace tolvex::engine {

CediLoop::CediLoop() : CCmdTargetStub(Map()) {}

void CediLoop::OnFinalRelease() {
  LogWrite(kLogInfo, 0, "CediLoop::OnFinalRelease", "ediLoop", __LINE__, "OnFinalRelease called.");
  CCmdTargetStub::OnFinalRelease();
}

const ole::DispatchMap& CediLoop::Map() {
  // Built once and shared by all loop objects; the class name has to be findable by then.
  static const ole::DispatchMap map = ole::DispatchMapBuilder<Self>({FindEngineClass("CediLoop")->iid})
                                          TOLVEX_FACADE_GET("LoopId", std::string, m->GetLoopId())    // 1
                                      TOLVEX_FACADE_GET("TableNumber", int32_t, m->GetTableNumber())  // 2
                                          .Build();
  return map;
}

}  // namespace tolvex::engine
