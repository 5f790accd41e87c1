#include "editor/Korvantide/KorvantideView.h"

#include "editor/tree/NodeRoot.h"
#include "editor/tree/TypeSefTreeNode.h"
#include "platform/ui/document.h"

namespace tolvex::korvantide {
CKorvantideView::CKorvantideView(QWidget* parent) : CTypeSefTreeView(parent) {}

CKorvantideView::~CKorvantideView() { DeleteAllNodes(); }

int32_t CKorvantideView::BuildTree() {
  building_ = true;
  SetTreeNotReady(true);
  DeleteAllNodes();
  GetTreeCtrl().DeleteAllItems();
  auto* root = new CNodeRoot(this, this);
  root->SetText(GetDocument() ? GetDocument()->GetPathName() : std::string());
  root->UpdateHasChildren();
  InsertRootNode(CTreeItemRef{ui::TVI_NULL, this}, root->GetLabel(), root, kKindRoot, true);
  SetTreeNotReady(false);
  root->ExpandItem();
  EnsureVisible(root->GetItem());
  building_ = false;
  return 0;
}

template <typename F>
void CKorvantideView::ForEachNode(ui::TreeItem first, F&& f) const {
  const ui::TreeCtrl& tree = const_cast<CKorvantideView*>(this)->GetTreeCtrl();
  for (ui::TreeItem i = first; i != ui::TVI_NULL; i = tree.GetNextSiblingItem(i)) {
    CTypeSefTreeNode* node = nullptr;
    LookupNode(i, &node);
    if (node) f(*node);
    ForEachNode(tree.GetChildItem(i), f);
  }
}

bool CKorvantideView::IsModified() const {
  // A removed node takes its mark along; the document keeps its own.
  bool modified = GetDocument() && GetDocument()->IsModified();
  ForEachNode(const_cast<CKorvantideView*>(this)->GetTreeCtrl().GetRootItem(),
              [&](CTypeSefTreeNode& n) { modified = modified || n.IsModified(); });
  return modified;
}

void CKorvantideView::ClearModified() {
  ForEachNode(GetTreeCtrl().GetRootItem(), [](CTypeSefTreeNode& n) { n.ClearModified(); });
  if (GetDocument()) GetDocument()->SetModifiedFlag(false);
}

void CKorvantideView::OnExpandItem(ui::TreeCtrl&, ui::TreeItem item) {
  if (IsTreeNotReady()) return;
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  if (!node) return;
  node->Expand();
  EnsureVisible(item);
}

void CKorvantideView::OnCollapseItem(ui::TreeCtrl&, ui::TreeItem) {}

}  // namespace tolvex::korvantide
