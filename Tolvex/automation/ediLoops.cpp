/*
 * Gives automation clients a read-only view of the loop stack: its size, the innermost identifier
 * the stack reports, and an object for a requested level.
 */
#include "Tolvex/automation/ediLoops.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"

namespace tolvex::engine {

CediLoops::CediLoops() : CCmdTargetStub(Map()) {}

void CediLoops::OnFinalRelease() {
  LogWrite(kLogInfo, 0, "CediLoops::OnFinalRelease", "ediLoops", __LINE__, "OnFinalRelease called.");
  CCmdTargetStub::OnFinalRelease();
}

const ole::DispatchMap& CediLoops::Map() {
  // The level goes to the stack unchecked, so handling one outside the stack is left to
  // GetLoopLevel.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<Self>({FindEngineClass("CediLoops")->iid})
          TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                         // 1
      TOLVEX_FACADE_GET("CurrentLoopId", std::string, m->GetCurrentLoopId())                         // 2
      TOLVEX_FACADE_METHOD("LoopLevel", TOLVEX_FACADE_OBJ, (int16_t level), m->GetLoopLevel(level))  // 3
          .Build();
  return map;
}

}  // namespace tolvex::engine
