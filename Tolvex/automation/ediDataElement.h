#pragma once
// ediDataElement: the automation object of one data element of a segment.
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/model/InternalDataElement.h"

namespace tolvex::engine {

class CediDataElement : public CCmdTargetStub {
 public:
  using Self = CediDataElement;
  CediDataElement() : CCmdTargetStub(Map()) {}
  CInternalDataElement* M() const { return GetInternalAs<CInternalDataElement>(); }
  static const ole::DispatchMap& Map();
};

}  // namespace tolvex::engine
