#pragma once
// ediDataSegment: the automation object of one data segment (its tag, its
// guideline step's attributes, its raw text and its element values).
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/model/InternalDataSegment.h"

namespace tolvex::engine {

class CediDataSegment : public CCmdTargetStub {
 public:
  using Self = CediDataSegment;
  CediDataSegment() : CCmdTargetStub(Map()) {}
  CInternalDataSegment* M() const { return GetInternalAs<CInternalDataSegment>(); }
  static const ole::DispatchMap& Map();

  // The composite flag of the element the last lookup by key found.
  int32_t lastComposite = 0;
};

}  // namespace tolvex::engine
