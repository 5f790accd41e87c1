#pragma once
// What the section directory nodes under the root have in common: a fixed
// label, the children mark from their table's count, the shared refresh.
// Their children come with each section's own nodes.
#include <cstdint>
#include <string>

#include "editor/tree/TypeSefTreeNode.h"

namespace tolvex::editor {
class CTypeSection;
}

namespace tolvex::korvantide {

class CTypeSefSectionNode : public CTypeSefTreeNode {
 public:
  using CTypeSefTreeNode::CTypeSefTreeNode;
  const std::string& GetLabel() override;
  void UpdateHasChildren() override;
  int32_t Refresh() override { return RefreshContainer(); }

  // The section's table of the view's engine, or null.
  virtual editor::CTypeSection* GetTable() const = 0;
  virtual std::string LabelText() const = 0;
};

// The table's count, 0 without one.
int32_t TableCount(const editor::CTypeSection* table);

}  // namespace tolvex::korvantide
