/*
 * Keeps the links between model objects and their facades consistent, whichever side dies first.
 * Attach records the link on both sides. A dying target calls Detach on each listed facade, while
 * a dying facade leaves the list itself and then deletes the target if it owns it. Both paths
 * reach RemoveChild, which therefore accepts a facade that is no longer listed.
 */
#include "platform/ole/facade.h"

#include <algorithm>

#include "platform/ole/classes.h"

namespace tolvex::ole {

// ---- FacadeTarget ----

FacadeTarget::~FacadeTarget() {
  if (facades_.empty()) return;
  try {
    DetachFacades();
  } catch (...) {
    facades_.clear();
  }
}

void FacadeTarget::AddChild(FacadeLink* facade) {
  if (!facade) return;
  if (std::find(facades_.begin(), facades_.end(), facade) != facades_.end()) return;
  facades_.push_back(facade);
}

void FacadeTarget::RemoveChild(FacadeLink* facade) {
  auto it = std::find(facades_.begin(), facades_.end(), facade);
  if (it != facades_.end()) facades_.erase(it);
}

void FacadeTarget::DetachFacades() {
  if (facades_.empty()) return;
  std::exception_ptr failure;
  while (!facades_.empty()) {
    FacadeLink* first = facades_.front();
    // Leave the list first, so a Detach that throws (or forgets to leave)
    // never makes this loop run on the same facade again; the others are
    // still detached and the first failure goes on afterwards.
    facades_.erase(facades_.begin());
    try {
      first->Detach(this);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- Facade ----

Facade::Facade(const DispatchMap& map, ModuleHandle module, const FacadeHooks* hooks)
    : AutoObject(map), module_(module), hooks_(hooks) {
  LockModule(module_);
  if (hooks_ && hooks_->created) hooks_->created(this);
}

Facade::~Facade() {
  try {
    if (FacadeTarget* target = target_) {
      // Unlinked on both sides before the delete, so the target's destructor detaches the other
      // facades over it but does not call back into this one.
      target_ = nullptr;
      target->RemoveChild(this);
      if (owns_) delete target;
    }
    if (hooks_ && hooks_->destroyed) hooks_->destroyed(this);
  } catch (const std::exception& e) {
    if (hooks_ && hooks_->failed) hooks_->failed(e, hooks_->destructorName);
  } catch (...) {
  }
  UnlockModule(module_);
}

void Facade::Attach(FacadeTarget* target, int32_t owns) {
  // A null target returns before attachedOnce_ is set, so it does not use up the single
  // attachment. Detach leaves the flag set, so a detached facade stays detached.
  if (!target || attachedOnce_) return;
  attachedOnce_ = true;
  target_ = target;
  target->AddChild(this);
  owns_ = owns;
}

void Facade::Detach(FacadeTarget* target) {
  // A repeated call, or one from an object this facade does not front, changes nothing.
  if (!target_ || target_ != target) return;
  target_ = nullptr;
  owns_ = 0;
  target->RemoveChild(this);
}

DispatchException ModuleStringException(ModuleHandle module, uint16_t code) {
  std::optional<std::string> text = LoadString(module, code);
  return DispatchException(code, text ? *text : std::string(), code);
}

}  // namespace tolvex::ole
