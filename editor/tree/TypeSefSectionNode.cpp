/*
 * Supplies the label and children mark shared by section nodes, asking the derived class for its
 * text and table on each call.
 */
#include "editor/tree/TypeSefSectionNode.h"

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::korvantide {

int32_t TableCount(const editor::CTypeSection* table) { return table ? table->GetCount() : 0; }

const std::string& CTypeSefSectionNode::GetLabel() {
  label_ = LabelText();
  return label_;
}

void CTypeSefSectionNode::UpdateHasChildren() { SetHasChildrenFromCount(TableCount(GetTable())); }

}  // namespace tolvex::korvantide
