#pragma once
// CCmdTargetStub: the base of the engine's automation facades. A facade
// fronts one internal object (or none once detached), stands in the
// manager's live-object list while it lives and holds one lock on the
// library (DllCanUnloadNow answers S_FALSE while any facade lives).
#include <cstdint>

#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/frame/ManagedEngine.h"
#include "platform/ole/facade.h"

namespace tolvex::engine {

class CCmdTargetStub : public ole::Facade, public ILiveObject {
 public:
  explicit CCmdTargetStub(const ole::DispatchMap& map);
  ~CCmdTargetStub() override;

  CInternalObject* GetInternalObject() const { return GetTargetAs<CInternalObject>(); }
  template <class T>
  [[gnu::always_inline]] T* GetInternalAs() const {
    return GetTargetAs<T>();
  }

  // The library unloads while the facade lives.
  void DestroyLiveObject() override { delete this; }
};

}  // namespace tolvex::engine
