#pragma once
// ediFunctionalGroups and ediTransactionsets: plain automation objects that
// only their class factories make; their Count is always 0.
// ediAssignedLoopInstance: carries one assigned loop instance for the
// client to hold; it has no members.
#include "Tolvex/frame/CmdTargetStub.h"
#include "platform/ole/facade.h"

namespace tolvex::engine {

class CediFunctionalGroups : public ole::Facade {
 public:
  CediFunctionalGroups();
  static const ole::DispatchMap& Map();
};

class CediTransactionsets : public ole::Facade {
 public:
  CediTransactionsets();
  static const ole::DispatchMap& Map();
};

class CediAssignedLoopInstance : public CCmdTargetStub {
 public:
  CediAssignedLoopInstance();
  static const ole::DispatchMap& Map();
};

}  // namespace tolvex::engine
