#pragma once
// ediCompositeElement: the automation object of one composite element.
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/model/InternalComposite.h"

namespace tolvex::engine {

class CediCompositeElement : public CCmdTargetStub {
 public:
  using Self = CediCompositeElement;
  CediCompositeElement() : CCmdTargetStub(Map()) {}
  CInternalCompositeElement* M() const { return GetInternalAs<CInternalCompositeElement>(); }
  static const ole::DispatchMap& Map();

  // The composite flag of the sub-element the last lookup by key found.
  int32_t lastComposite = 0;
};

}  // namespace tolvex::engine
