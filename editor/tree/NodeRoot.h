#pragma once
// The root of the guideline tree: one directory per non-empty SEF section,
// in the order a SEF file writes them, kept in step with the model by
// Refresh; for printing, the root of the layout (page header and sets).
#include <array>
#include <cstdint>
#include <string>

#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefNodeBases.h"

namespace tolvex::korvantide {

class CNodeIni;

// The root's section slots, in SEF order.
enum class SectionSlot : int32_t {
  kVer,
  kIni,
  kPrivate,
  kStd,
  kSets,
  kSegs,
  kComs,
  kElms,
  kCodes,
  kValRefs,
  kValLists,
  kSemRefs,
  kObjVars,
  kTextSets,
  kTextSegs,
  kTextComs,
  kTextElms,
};
inline constexpr size_t kSectionSlotCount = 17;

class CNodeRoot : public CTypeSefLayoutNode {
 public:
  CNodeRoot(CTypeSefTreeView* view, CTypeSefViewer* viewer);

  int32_t Expand() override;
  int32_t ResetChildren() override;
  const std::string& GetLabel() override { return label_; }
  void UpdateHasChildren() override { SetHasChildren(1); }
  int32_t Refresh() override;
  int32_t BuildLayoutChildren() override { return BuildPrintChildren(true); }

  std::string GetPageSetId() override { return {}; }
  int32_t BuildPrintChildren() override { return BuildPrintChildren(false); }
  int32_t Paint(ui::DC& /*dc*/, const ui::Rect& /*page*/, int32_t /*pageNumber*/, int32_t& /*y*/,
                int32_t& more) override {
    more = 0;
    return 0;
  }
  void PaintPageTop(ui::DC& /*dc*/, const ui::Rect& /*page*/, int32_t& /*y*/) override {}

  // The label (the document's path).
  void SetText(const std::string& text) { label_ = text; }
  // A new .INI node with its field map built; the map's result.
  int32_t CreateIniNode(CNodeIni** out);
  // The page header and the set directory as printable children (layout:
  // the sets also as layout child).
  int32_t BuildPrintChildren(bool layout);
  ui::TreeItem GetSectionItem(SectionSlot slot) const { return items_[static_cast<size_t>(slot)]; }

 private:
  ui::TreeItem& Slot(SectionSlot slot) { return items_[static_cast<size_t>(slot)]; }
  std::array<ui::TreeItem, kSectionSlotCount> items_{};
};

}  // namespace tolvex::korvantide
