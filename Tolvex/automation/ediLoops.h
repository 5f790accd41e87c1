#pragma once
// ediLoops: the stack of loops open at the current step of a transaction
// set, outermost at level 1.
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/validation/InternalLoops.h"

namespace tolvex::engine {

class CediLoops : public CCmdTargetStub {
 public:
  using Self = CediLoops;
  CediLoops();
  CInternalLoops* M() const { return GetInternalAs<CInternalLoops>(); }
  static const ole::DispatchMap& Map();

 protected:
  void OnFinalRelease() override;
};

}  // namespace tolvex::engine
