#pragma once
// The transaction-set (X12) or message (EDIFACT) directory .SETS; a layout
// node, since the printed guideline goes on with its sets.
#include <string>

#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefNodeBases.h"

namespace tolvex::korvantide {

class CNodeSets : public CTypeSefLayoutNode {
 public:
  CNodeSets(CTypeSefTreeView* view, CTypeSefViewer* viewer) : CTypeSefLayoutNode(view, viewer, kKindSets, kMenuSets) {}
  const std::string& GetLabel() override;
  void UpdateHasChildren() override;

  std::string GetPageSetId() override { return {}; }
  // The sets' own nodes build their pages; none yet.
  int32_t BuildPrintChildren() override { return 0; }
  int32_t Paint(ui::DC& /*dc*/, const ui::Rect& /*page*/, int32_t /*pageNumber*/, int32_t& /*y*/,
                int32_t& more) override {
    more = 0;
    return 0;
  }
  void PaintPageTop(ui::DC& /*dc*/, const ui::Rect& /*page*/, int32_t& /*y*/) override {}
};

}  // namespace tolvex::korvantide
