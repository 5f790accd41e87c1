/*
 * Gives the sets directory its X12 or message label and sets its has-children state from the
 * model's set count; without an engine the label takes the message wording.
 */
#include "editor/tree/NodeSets.h"

#include "editor/SefCore_Global/SefEngine.h"
#include "editor/tree/TypeSefSectionNode.h"

namespace tolvex::korvantide {

const std::string& CNodeSets::GetLabel() {
  editor::CoSefEngine* engine = GetSefEngine();
  label_ = engine && engine->IsX12() ? "Transaction Sets Directory (.SETS)" : "Messages Directory (.SETS)";
  return label_;
}

void CNodeSets::UpdateHasChildren() {
  editor::CoSefEngine* engine = GetSefEngine();
  SetHasChildrenFromCount(TableCount(engine ? engine->GetTransactionsetTable() : nullptr));
}

}  // namespace tolvex::korvantide
