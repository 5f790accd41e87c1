#pragma once
// CCmdTargetStub: the base of every SEF automation facade, the generic facade
// over one model object (ole::Facade) with the library's module lock and
// error report.
#include <cstdint>

#include "Tolvex_SEF/model/oObject.h"
#include "platform/ole/facade.h"

namespace tolvex::sef {

class CCmdTargetStub : public ole::Facade {
 public:
  explicit CCmdTargetStub(const ole::DispatchMap& map);

  // The model object, or nullptr.
  CInternalObject* GetObject() const { return GetTargetAs<CInternalObject>(); }
  template <class T>
  T* GetObjectAs() const {
    return GetTargetAs<T>();
  }
  bool OwnsObject() const { return OwnsTarget(); }
};

}  // namespace tolvex::sef
