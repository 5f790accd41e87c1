#pragma once
// ediLoop: one open loop of a transaction set (its identifier and table).
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/validation/InternalLoops.h"

namespace tolvex::engine {

class CediLoop : public CCmdTargetStub {
 public:
  using Self = CediLoop;
  CediLoop();
  CInternalLoop* M() const { return GetInternalAs<CInternalLoop>(); }
  static const ole::DispatchMap& Map();

 protected:
  void OnFinalRelease() override;
};

}  // namespace tolvex::engine
