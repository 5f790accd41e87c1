#pragma once
// ediTransactionset: the automation object of one transaction set or
// message being written. Each member forwards to the set's element
// assignment; without a set it answers its empty result. Releasing the last
// reference closes the set.
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/model/InternalTransactionSet.h"

namespace tolvex::engine {

class CediTransactionset : public CCmdTargetStub {
 public:
  using Self = CediTransactionset;
  CediTransactionset();
  CInternalTransactionSet* M() const { return GetInternalAs<CInternalTransactionSet>(); }
  static const ole::DispatchMap& Map();

 protected:
  void OnFinalRelease() override;
};

}  // namespace tolvex::engine
