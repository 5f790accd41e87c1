#pragma once
// CCmdTargetStub: the base of every automation facade. A facade fronts one
// model object (or none once detached) and never re-attaches; while it
// fronts one it stands in that object's facade list, so an object destroyed
// first detaches it and the facade then answers empty values.
#include <cstdint>

#include "Tolvex_SEF/oObject.h"
#include "platform/ole/dispatch.h"

namespace tolvex::sef {

class CCmdTargetStub : public ole::AutoObject, public CFacadeLink {
 public:
  explicit CCmdTargetStub(const ole::DispatchMap& map);
  ~CCmdTargetStub() override;

  // Fronts object (none: stays detached); owns: delete it with the facade.
  void Attach(CInternalObject* object, int32_t owns);
  // Called by the object when it is destroyed first.
  void Detach(CInternalObject* object) override;

  CInternalObject* GetObject() const { return object_; }
  template <class T>
  T* GetObjectAs() const {
    return dynamic_cast<T*>(object_);
  }
  bool IsAttached() const { return object_ != nullptr; }
  bool OwnsObject() const { return owns_ != 0; }

 private:
  CInternalObject* object_ = nullptr;
  int32_t owns_ = 0;
  bool attachedOnce_ = false;
};

}  // namespace tolvex::sef
