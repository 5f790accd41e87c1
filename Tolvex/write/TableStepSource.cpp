/*
 * Feeds the set writer from the session's step table; each load passes guide_ to the table as the
 * place for the guideline it used.
 */
#include "Tolvex/write/TableStepSource.h"

namespace tolvex::engine {

uint32_t TableStepSource::LoadSetSteps(const std::string& agency, const std::string& version,
                                       const std::string& setId) {
  return table_.LoadTransactionsetTable(manager_, user_, agency, version, setId, &guide_);
}

uint32_t TableStepSource::StepAt(int32_t sequence, const SetStep** out) {
  int32_t found = 0;
  return table_.GetSegmentRefObject(sequence, out, &found);
}

}  // namespace tolvex::engine
