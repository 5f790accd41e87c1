#include "editor/Korvantide/KorvantideView.h"

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/tree/NodeRoot.h"
#include "editor/tree/TypeSefTreeNode.h"
#include "platform/ui/app.h"
#include "platform/ui/document.h"

namespace tolvex::korvantide {
namespace {
constexpr ui::CommandEntry<CKorvantideView> kCommands[] = {
    {ui::ID_FILE_PRINT, &CKorvantideView::OnFilePrint},
    {ui::ID_FILE_PRINT_PREVIEW, &CKorvantideView::OnFilePrintPreview},
};
}  // namespace

CKorvantideView::CKorvantideView(QWidget* parent) : CTypeSefTreeView(parent) {
  BindCommands<CKorvantideView>(this, kCommands);
}

bool CKorvantideView::PreparePrintJob() {
  CTypeDocumentPrintObj* document = GetPrintDocument();
  if (!document) return false;
  auto* root = new CNodeRoot(this, this);
  SetPrintJobObject(root);
  return document->SetPrintObject(root, true);
}

void CKorvantideView::OnFilePrint() {
  if (PreparePrintJob()) CTypeSefViewer::OnFilePrint();
}

void CKorvantideView::OnFilePrintPreview() {
  if (PreparePrintJob()) CTypeSefViewer::OnFilePrintPreview();
}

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

void CKorvantideView::DeleteSubtreeNodes(ui::TreeItem item) {
  ui::TreeCtrl& tree = GetTreeCtrl();
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  if (node && !node->IsLayoutHeld()) {
    ForgetNode(item);
    ui::DeferDelete([node] { delete node; });
  }
  for (ui::TreeItem child = tree.GetChildItem(item); child != ui::TVI_NULL; child = tree.GetNextSiblingItem(child))
    DeleteSubtreeNodes(child);
}

void CKorvantideView::OnCollapseItem(ui::TreeCtrl& tree, ui::TreeItem item) {
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  if (collapsing_ || !node || !node->IsOwned()) return;
  // Collapsing drops the children; the next expansion builds them anew.
  node->ResetChildren();
  for (ui::TreeItem child = tree.GetChildItem(item); child != ui::TVI_NULL; child = tree.GetNextSiblingItem(child))
    DeleteSubtreeNodes(child);
  collapsing_ = true;
  tree.Expand(item, ui::TVE_COLLAPSE | ui::TVE_COLLAPSERESET);
  collapsing_ = false;
}

}  // namespace tolvex::korvantide
