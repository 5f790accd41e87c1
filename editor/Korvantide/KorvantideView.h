#pragma once
// The guideline tree view: builds the tree of a loaded guideline and answers
// whether any node carries a change.
#include "editor/Korvantide/TypeSefTreeView.h"

namespace tolvex::korvantide {

class CKorvantideView : public CTypeSefTreeView {
 public:
  explicit CKorvantideView(QWidget* parent);
  ~CKorvantideView() override;

  // Empties the tree and inserts the root of the document's guideline; 0.
  int32_t BuildTree();
  bool IsBuilding() const { return building_; }
  bool IsModified() const;
  void ClearModified();

  // The whole guideline printed or previewed: a fresh root builds the pages.
  void OnFilePrint();
  void OnFilePrintPreview();

  void OnExpandItem(ui::TreeCtrl& tree, ui::TreeItem item) override;
  void OnCollapseItem(ui::TreeCtrl& tree, ui::TreeItem item) override;

 private:
  bool PreparePrintJob();
  // The nodes of the item's subtree leave the map and go after the command.
  void DeleteSubtreeNodes(ui::TreeItem item);
  template <typename F>
  void ForEachNode(ui::TreeItem first, F&& f) const;
  bool building_ = false;
  bool collapsing_ = false;
};

}  // namespace tolvex::korvantide
