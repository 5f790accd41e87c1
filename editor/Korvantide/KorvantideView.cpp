#include "editor/Korvantide/KorvantideView.h"

#include "editor/tree/TypeSefTreeNode.h"
#include "platform/ui/document.h"

namespace tolvex::korvantide {
namespace {
// The root's kind (its image index).
constexpr int32_t kRootKind = 0;
}  // namespace

CKorvantideView::CKorvantideView(QWidget* parent) : CTypeSefTreeView(parent) {}

CKorvantideView::~CKorvantideView() { DeleteAllNodes(); }

int32_t CKorvantideView::BuildTree() {
  building_ = true;
  SetTreeNotReady(true);
  DeleteAllNodes();
  GetTreeCtrl().DeleteAllItems();
  auto* root = new CTypeSefTreeNode(kRootKind);
  root->SetLabel(GetDocument() ? GetDocument()->GetTitle() : std::string());
  InsertRootNode(CTreeItemRef{ui::TVI_NULL, this}, root->GetLabel(), root, kRootKind, false);
  SetTreeNotReady(false);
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
  bool modified = false;
  ForEachNode(const_cast<CKorvantideView*>(this)->GetTreeCtrl().GetRootItem(),
              [&](CTypeSefTreeNode& n) { modified = modified || n.IsModified(); });
  return modified;
}

void CKorvantideView::ClearModified() {
  ForEachNode(GetTreeCtrl().GetRootItem(), [](CTypeSefTreeNode& n) { n.SetModified(false); });
}

void CKorvantideView::OnExpandItem(ui::TreeCtrl&, ui::TreeItem) {}

void CKorvantideView::OnCollapseItem(ui::TreeCtrl&, ui::TreeItem) {}

}  // namespace tolvex::korvantide
