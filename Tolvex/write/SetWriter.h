#pragma once
// The set writer as a transaction set holds it (model's SetGenerator): the
// guideline walk of CGenSetsTable over the set's steps from its unit host,
// writing through the set's assigned element store.
#include <memory>
#include <string>

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/UnitHost.h"
#include "Tolvex/write/GenSetsTable.h"

namespace tolvex::engine {

// Where the walk plans of loaded sets are kept, with the steps they were
// built from.
class WalkPlans {
 public:
  virtual ~WalkPlans() = default;
  // The plan of a set whose steps are loaded (emptied whenever they are
  // loaded again); none: not kept.
  virtual WalkPlan* PlanOf(std::string_view setId) = 0;
};

class CSetWriter : public SetGenerator, private SetStepSource {
 public:
  explicit CSetWriter(UnitHost* host, WalkPlans* plans = nullptr)
      : host_(host), plans_(plans), table_(host ? host->Context() : nullptr, this) {}

  uint32_t Initialize(std::string_view setId) override { return table_.Initialize(std::string(setId)); }
  uint32_t Generate(int32_t mode, std::string_view agency, std::string_view version, int32_t xml,
                    CAssignedElementsCenter& store) override;
  CGenSetsTable& Table() { return table_; }

 private:
  uint32_t LoadSetSteps(const std::string& agency, const std::string& version, const std::string& setId) override {
    return host_ ? host_->LoadSetSteps(agency, version, setId) : codes::kWriteNoMoreSteps;
  }
  uint32_t StepAt(int32_t sequence, const SetStep** out) override {
    *out = nullptr;
    return host_ ? host_->SetStepAt(table_.setId(), sequence, out) : 0;
  }
  WalkPlan* KeptPlan() override { return plans_ ? plans_->PlanOf(table_.setId()) : nullptr; }

  UnitHost* host_;
  WalkPlans* plans_;
  CGenSetsTable table_;
};

// A UnitHost's writer maker can hand this out.
inline std::unique_ptr<SetGenerator> MakeSetWriter(UnitHost* host, WalkPlans* plans = nullptr) {
  return std::make_unique<CSetWriter>(host, plans);
}

}  // namespace tolvex::engine
