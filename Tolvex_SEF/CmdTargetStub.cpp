/*
 * Ties a facade to at most one model object in its lifetime and holds the module lock from
 * construction to destruction.
 */
#include "Tolvex_SEF/CmdTargetStub.h"

#include "Tolvex_SEF/sefModuleLock.h"

namespace tolvex::sef {

CCmdTargetStub::CCmdTargetStub(const ole::DispatchMap& map) : AutoObject(map) { ModuleLock(); }

CCmdTargetStub::~CCmdTargetStub() {
  if (CInternalObject* object = object_) {
    // Cleared first, so a Detach reached from the calls below returns at its first test.
    object_ = nullptr;
    object->RemoveChild(this);
    if (owns_) delete object;
  }
  ModuleUnlock();
}

void CCmdTargetStub::Attach(CInternalObject* object, int32_t owns) {
  if (!object || attachedOnce_) return;
  attachedOnce_ = true;
  object_ = object;
  owns_ = owns;
  object->AddChild(this);
}

void CCmdTargetStub::Detach(CInternalObject* object) {
  if (!object_ || object_ != object) return;
  object_ = nullptr;
  owns_ = 0;
  object->RemoveChild(this);
}

}  // namespace tolvex::sef
