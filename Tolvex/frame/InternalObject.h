#pragma once
// CInternalObject: the base of every object of the engine's internal model.
// It carries only the list of automation facades that front the object; an
// object that dies first detaches each of them (they then answer empty
// values). Ownership between model objects is kept by the derived classes.
#include "platform/ole/facade.h"

namespace tolvex::engine {

class CInternalObject : public ole::FacadeTarget {
 public:
  CInternalObject() = default;
  ~CInternalObject() override;

  void AddFacade(ole::FacadeLink* facade) { AddChild(facade); }
  void RemoveFacade(ole::FacadeLink* facade) { RemoveChild(facade); }
  size_t FacadeCount() const { return WrapperCount(); }
};

}  // namespace tolvex::engine
