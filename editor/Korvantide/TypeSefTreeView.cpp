/*
 * Joins the tree control to the node objects. Inserting a node puts its pointer in the item's
 * data, from which the control's callbacks fetch labels and children marks, and in the key map,
 * which leads from an item back to its node. The node learns its item in return, so a walk to a
 * child, sibling or parent goes from node to item, to the neighbouring item, and through the map
 * to that node. While the not-ready flag is set the callbacks leave the node pointers alone.
 */
#include "editor/Korvantide/TypeSefTreeView.h"

#include <QFontDatabase>
#include <QTreeView>
#include <vector>

#include "editor/tree/TypeSefTreeNode.h"
#include "platform/ui/commands.h"

namespace tolvex::korvantide {
namespace {
// A lookup that finds no node.
constexpr int32_t kNotFound = -1;

// No text is set, because labels come from the node through GetItemText. The item holds the raw
// node pointer, so the node must not be deleted while the callbacks may still ask for it. A null
// parent means the root level.
ui::TreeInsert CallbackItem(ui::TreeItem parent, CTypeSefTreeNode* node, int32_t image, bool children) {
  ui::TreeInsert in;
  in.parent = parent == ui::TVI_NULL ? ui::TVI_ROOT : parent;
  in.data = reinterpret_cast<uintptr_t>(node);
  in.image = image;
  in.selectedImage = image;
  in.children = children ? ui::I_CHILDRENCALLBACK : 0;
  return in;
}
}  // namespace

CTypeSefTreeView::CTypeSefTreeView(QWidget* parent) : tree_(parent) {
  tree_.SetCallbacks(this);
  tree_.widget()->setRootIsDecorated(false);  // no lines at the root
}

// The tree member is destroyed after this body has run, so it is detached first; otherwise it
// could call back into a view whose derived part is already gone.
CTypeSefTreeView::~CTypeSefTreeView() {
  notReady_ = true;
  tree_.SetCallbacks(nullptr);
}

QWidget* CTypeSefTreeView::widget() { return tree_.widget(); }

std::string CTypeSefTreeView::ItemKey(ui::TreeItem item) { return std::to_string(static_cast<int32_t>(item)); }

bool CTypeSefTreeView::Register(ui::TreeItem item, CTypeSefTreeNode* node) {
  const std::string key = ItemKey(item);
  auto it = map_.find(key);
  if (it != map_.end()) {
    // A handle used again after its item went: the stale node goes.
    if (it->second != node && !it->second->IsLayoutHeld()) delete it->second;
    map_.erase(it);
  }
  map_[key] = node;
  node->SetItem(item);
  return true;
}

bool CTypeSefTreeView::InsertNode(ui::TreeItem parent, CTypeSefTreeNode* node, bool children) {
  const ui::TreeItem item = tree_.InsertItem(CallbackItem(parent, node, node->GetKind(), children));
  if (item == ui::TVI_NULL) return true;
  return Register(item, node);
}

// The control only takes a position after some item, so inserting before is turned round: with
// siblings A and B, before B means after A, and before A means TVI_FIRST.
bool CTypeSefTreeView::InsertSiblingNode(CTypeSefTreeNode* node, ui::TreeItem item, bool before) {
  ui::TreeInsert in = CallbackItem(tree_.GetParentItem(item), node, node->GetKind(), true);
  if (!before) {
    in.after = item;
  } else {
    const ui::TreeItem previous = tree_.GetPrevSiblingItem(item);
    in.after = previous == ui::TVI_NULL ? ui::TVI_FIRST : previous;
  }
  const ui::TreeItem inserted = tree_.InsertItem(in);
  if (inserted == ui::TVI_NULL) return true;
  return Register(inserted, node);
}

bool CTypeSefTreeView::InsertRootNode(const CTreeItemRef& parent, const std::string&, CTypeSefTreeNode* node,
                                      int32_t image, bool children) {
  const ui::TreeItem item = tree_.InsertItem(CallbackItem(parent.item, node, image, children));
  if (item == ui::TVI_NULL) return true;
  return Register(item, node);
}

int32_t CTypeSefTreeView::DeleteNode(ui::TreeItem item) {
  if (item == ui::TVI_NULL) return 0;
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  tree_.DeleteItem(item);
  // A layout-held node belongs to its holder, so it only loses its key and its item here and is
  // not deleted.
  if (node && node->IsLayoutHeld()) {
    map_.erase(ItemKey(item));
    node->SetItem(ui::TVI_NULL);
  } else if (node && node->IsOwned()) {
    map_.erase(ItemKey(item));
    // The node may be the one whose command is running: it goes after it.
    ui::DeferDelete([node] { delete node; });
  }
  return 0;
}

int32_t CTypeSefTreeView::LookupNode(ui::TreeItem item, CTypeSefTreeNode** node) const {
  auto it = map_.find(ItemKey(item));
  *node = it == map_.end() ? nullptr : it->second;
  return 0;
}

// A null item is no error: it gives 0 and a null node, as after the last sibling. Only an item
// without a registered node gives kNotFound, so callers must check the node as well as the result.
int32_t CTypeSefTreeView::NodeOfItem(ui::TreeItem item, CTypeSefTreeNode** node) const {
  *node = nullptr;
  if (item == ui::TVI_NULL) return 0;
  LookupNode(item, node);
  return *node ? 0 : kNotFound;
}

int32_t CTypeSefTreeView::GetRootNode(CTypeSefTreeNode** node) const { return NodeOfItem(tree_.GetRootItem(), node); }

int32_t CTypeSefTreeView::GetChildNode(CTypeSefTreeNode* node, CTypeSefTreeNode** child) const {
  return NodeOfItem(tree_.GetChildItem(node->GetItem()), child);
}

int32_t CTypeSefTreeView::GetNextSiblingNode(CTypeSefTreeNode* node, CTypeSefTreeNode** sibling) const {
  return NodeOfItem(tree_.GetNextSiblingItem(node->GetItem()), sibling);
}

int32_t CTypeSefTreeView::GetParentNode(CTypeSefTreeNode* node, CTypeSefTreeNode** parent) const {
  return NodeOfItem(tree_.GetParentItem(node->GetItem()), parent);
}

// Numbers the siblings after the item, not the item itself: with first 5, the next three get 5, 6
// and 7. It stops at the first sibling that has no node.
void CTypeSefTreeView::RenumberSiblings(ui::TreeItem item, int32_t first) {
  int32_t number = first;
  for (ui::TreeItem next = tree_.GetNextSiblingItem(item); next != ui::TVI_NULL;
       next = tree_.GetNextSiblingItem(next)) {
    CTypeSefTreeNode* node = nullptr;
    if (NodeOfItem(next, &node) != 0) break;
    node->SetOrdinal(number++);
  }
}

void CTypeSefTreeView::RefreshRootNode() {
  CTypeSefTreeNode* root = nullptr;
  if (GetRootNode(&root) == 0 && root) root->Refresh();
}

bool CTypeSefTreeView::Expand(ui::TreeItem item) { return item != ui::TVI_NULL && tree_.Expand(item, ui::TVE_EXPAND); }

bool CTypeSefTreeView::EnsureVisible(ui::TreeItem item) { return tree_.EnsureVisible(item); }

bool CTypeSefTreeView::SelectItem(ui::TreeItem item) { return tree_.SelectItem(item); }

bool CTypeSefTreeView::IsExpanded(ui::TreeItem item) const { return tree_.GetItemState(item, ui::TVIS_EXPANDED) != 0; }

void CTypeSefTreeView::ForgetNode(ui::TreeItem item) { map_.erase(ItemKey(item)); }

void CTypeSefTreeView::DeleteAllNodes() {
  // The tree's items still carry the node pointers, so the callbacks must be silenced before any
  // node is deleted. The flag stays set until a derived view clears it.
  notReady_ = true;
  // Chosen before any goes: a layout node deletes the children it holds.
  std::vector<CTypeSefTreeNode*> owned;
  for (auto& [key, node] : map_) {
    if (!node->IsLayoutHeld()) owned.push_back(node);
  }
  map_.clear();
  for (CTypeSefTreeNode* node : owned) delete node;
}

// Only forgets the nodes, unlike DeleteAllNodes; nodes still in the map are not freed. The page
// tables and the current page are reset as well.
void CTypeSefTreeView::ResetNodeMap() {
  notReady_ = true;
  map_.clear();
  ResetPrintState();
}

bool CTypeSefTreeView::GetWindowFont(ui::LogFont& font, std::string& systemFace) {
  const QFont window = tree_.widget()->font();
  font = ui::LogFont{};
  font.faceName = window.family().toStdString();
  // Qt gives a pixel size of -1 for a font set in points; QFontInfo then supplies the size really
  // used.
  font.height = window.pixelSize() > 0 ? window.pixelSize() : QFontInfo(window).pixelSize();
  font.weight = window.bold() ? ui::FW_BOLD : ui::FW_NORMAL;
  font.italic = window.italic();
  systemFace = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
  return true;
}

std::string CTypeSefTreeView::GetItemText(ui::TreeItem, uintptr_t data) {
  if (notReady_ || !data) return {};
  return reinterpret_cast<CTypeSefTreeNode*>(data)->GetLabel();
}

bool CTypeSefTreeView::GetItemChildren(ui::TreeItem, uintptr_t data) {
  if (notReady_ || !data) return false;
  return reinterpret_cast<CTypeSefTreeNode*>(data)->GetHasChildren() != 0;
}

void CTypeSefTreeView::OnItemExpanding(ui::TreeItem item, uint32_t action) {
  // Set before the derived view's handler runs, so that GetCurrentItem already names the item
  // being opened or closed.
  current_ = CTreeItemRef{item, this};
  if (action == ui::TVE_EXPAND) {
    OnExpandItem(tree_, item);
  } else if (action == ui::TVE_COLLAPSE || action == ui::TVE_COLLAPSERESET) {
    OnCollapseItem(tree_, item);
  }
}

}  // namespace tolvex::korvantide
