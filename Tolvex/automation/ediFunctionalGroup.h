#pragma once
// ediFunctionalGroup: the automation object of one functional group being
// written (GS ... GE or UNG ... UNE). Each member forwards to the group's
// write interface; without a group it answers its empty result. Releasing
// the last reference closes the group.
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/model/InternalGroup.h"

namespace tolvex::engine {

class CediFunctionalGroup : public CCmdTargetStub {
 public:
  using Self = CediFunctionalGroup;
  CediFunctionalGroup();
  CInternalGroup* M() const { return GetInternalAs<CInternalGroup>(); }
  static const ole::DispatchMap& Map();

 protected:
  void OnFinalRelease() override;
};

}  // namespace tolvex::engine
