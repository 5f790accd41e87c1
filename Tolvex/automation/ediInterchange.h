#pragma once
// CediInterchange: the automation object "Tolvex.ediInterchange" through
// which a client reads, writes and sends one interchange. A thin facade over
// one internal interchange: each member checks that a session is attached
// (else it answers its empty result and raises nothing) and forwards to one
// public operation of the session (InterchangeOperations.h). Members run in
// a plain frame or in a guarded one that turns any exception into a
// dispatch exception.
#include "Tolvex/frame/CmdTargetStub.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

class CInternalInterchange;

class CediInterchange : public CCmdTargetStub {
 public:
  CediInterchange();
  static const ole::DispatchMap& Map();
  CInternalInterchange* M() const;

 protected:
  void OnFinalRelease() override;
};

}  // namespace tolvex::engine
