#pragma once
// The set writer's steps from the interchange's step table: loaded through
// the guideline manager (which selects the guideline that holds the set for
// the session) and looked up by sequence without any dispatch call.
#include "Tolvex/write/GenSetsTable.h"

namespace tolvex::engine {

class CImpGuideManager;
class CImpGuideObject;
class GuideUser;

class TableStepSource : public SetStepSource {
 public:
  TableStepSource(CInternalSetsTable& table, CImpGuideManager& manager, GuideUser* user)
      : table_(table), manager_(manager), user_(user) {}

  uint32_t LoadSetSteps(const std::string& agency, const std::string& version, const std::string& setId) override;
  uint32_t StepAt(int32_t sequence, const SetStep** out) override;
  // The guideline the last load used.
  CImpGuideObject* Guide() const { return guide_; }

 private:
  CInternalSetsTable& table_;
  CImpGuideManager& manager_;
  GuideUser* user_;
  CImpGuideObject* guide_ = nullptr;
};

}  // namespace tolvex::engine
