/*
 * Supplies the constructors and dispatch maps of two collections that always report themselves
 * empty, and of a loop instance object that has an interface id but no members. Each map is built
 * on first use and shared by the objects of its class.
 */
#include "Tolvex/automation/ediCollections.h"

#include "Tolvex/frame/EngineClasses.h"

namespace tolvex::engine {

namespace {
using Obj = ole::ComPtr<ole::Dispatch>;

// Count ignores its object and answers a fixed 0, so the two maps differ only in the interface id
// found under className.
template <class C>
ole::DispatchMap CountOnly(const char* className) {
  return ole::DispatchMapBuilder<C>({FindEngineClass(className)->iid})
      .PropertyGet("Count", [](C&) -> int32_t { return 0; })  // 1
      .Build();
}
}  // namespace

CediFunctionalGroups::CediFunctionalGroups() : Facade(Map(), ThisModule()) {}

const ole::DispatchMap& CediFunctionalGroups::Map() {
  static const ole::DispatchMap map = CountOnly<CediFunctionalGroups>("CediFunctionalGroups");
  return map;
}

CediTransactionsets::CediTransactionsets() : Facade(Map(), ThisModule()) {}

const ole::DispatchMap& CediTransactionsets::Map() {
  static const ole::DispatchMap map = CountOnly<CediTransactionsets>("CediTransactionsets");
  return map;
}

CediAssignedLoopInstance::CediAssignedLoopInstance() : CCmdTargetStub(Map()) {}

const ole::DispatchMap& CediAssignedLoopInstance::Map() {
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CediAssignedLoopInstance>({FindEngineClass("CediAssignedLoopInstance")->iid}).Build();
  return map;
}

}  // namespace tolvex::engine
