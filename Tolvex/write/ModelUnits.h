#pragma once
// The envelope writer's group and loose-set lists over the model's
// CInternalGroups and CInternalTransactionSets (what a session hands out
// from WriteHost::MakeGroupList and MakeLooseSetList).
#include <memory>

#include "Tolvex/write/WriteHost.h"

namespace tolvex::engine {

class UnitHost;

std::unique_ptr<GroupUnits> MakeModelGroupList(UnitHost* host);
std::unique_ptr<LooseSetUnits> MakeModelLooseSetList(UnitHost* host);

}  // namespace tolvex::engine
