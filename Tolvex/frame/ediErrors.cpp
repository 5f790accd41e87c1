/*
 * Publishes the engine's error list and its single errors to automation clients through two facade
 * classes. Each builds its dispatch map once, on first use, and the map's entries forward to the
 * internal object behind the facade, so the facades hold no error data of their own. A final
 * release is logged and then passed on to the base class.
 */
#include "Tolvex/frame/ediErrors.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"

namespace tolvex::engine {

const ole::DispatchMap& CediError::Map() {
  // FindEngineClass must know this name, because its result is dereferenced at once.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CediError>({FindEngineClass("CediError")->iid})
          TOLVEX_FACADE_GET("Number", int32_t, static_cast<int32_t>(m->GetNumber()))  // 1
      TOLVEX_FACADE_GET("Description", std::string, m->GetDescription())              // 2
      TOLVEX_FACADE_GET("Severity", int32_t, m->GetSeverity())                        // 3
          .Build();
  return map;
}

void CediError::OnFinalRelease() {
  LogWrite(kLogInfo, 0, "CediError::OnFinalRelease", "ediError", __LINE__, "OnFinalRelease called.");
  CCmdTargetStub::OnFinalRelease();
}

const ole::DispatchMap& CediErrors::Map() {
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CediErrors>({FindEngineClass("CediErrors")->iid})
          TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                 // 1
      TOLVEX_FACADE_GET("LastError", std::string, m->GetLastError())                         // 2
      TOLVEX_FACADE_METHOD("Error", TOLVEX_FACADE_OBJ, (int32_t index), m->GetError(index))  // 3
          .Build();
  return map;
}

void CediErrors::OnFinalRelease() {
  LogWrite(kLogInfo, 0, "CediErrors::OnFinalRelease", "ediErrors", __LINE__, "OnFinalRelease called.");
  CCmdTargetStub::OnFinalRelease();
}

}  // namespace tolvex::engine
