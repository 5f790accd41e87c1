/*
 * Ties a tree node to its view: item operations pass the stored item handle on to the view and do
 * nothing, or answer false or null, while the view or the item is unset. A container is refreshed
 * by setting its children mark, deleting the old child items and letting the derived Expand build
 * new ones. Additions and removals also mark the container and, through it, the document as
 * modified.
 */
#include "editor/tree/TypeSefTreeNode.h"

#include "editor/Korvantide/TypeSefTreeView.h"
#include "platform/ui/document.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {

CTypeSefTreeNode::CTypeSefTreeNode(CTypeSefTreeView* view, int32_t kind, int32_t menu)
    : view_(view), kind_(kind), menu_(menu) {}

CTypeSefTreeNode::~CTypeSefTreeNode() = default;

void CTypeSefTreeNode::SetModified() {
  modified_ = 1;
  if (view_ && view_->GetDocument()) view_->GetDocument()->SetModifiedFlag(true);
}

void CTypeSefTreeNode::ExpandItem() {
  if (view_ && item_ != ui::TVI_NULL) view_->Expand(item_);
}

void CTypeSefTreeNode::DeleteItem() {
  if (view_ && item_ != ui::TVI_NULL) view_->DeleteNode(item_);
}

bool CTypeSefTreeNode::IsExpanded() const { return view_ && item_ != ui::TVI_NULL && view_->IsExpanded(item_); }

void CTypeSefTreeNode::EnsureVisible() {
  if (view_ && item_ != ui::TVI_NULL) view_->EnsureVisible(item_);
}

int32_t CTypeSefTreeNode::DeleteChildItems() {
  if (!view_ || item_ == ui::TVI_NULL) return 0;
  ui::TreeCtrl& tree = view_->GetTreeCtrl();
  for (ui::TreeItem child = tree.GetChildItem(item_); child != ui::TVI_NULL;) {
    // The next sibling is read first, since child no longer names an item once it is deleted. A
    // failure leaves the later siblings in place.
    const ui::TreeItem next = tree.GetNextSiblingItem(child);
    if (const int32_t result = view_->DeleteNode(child); result < 0) return result;
    child = next;
  }
  return 0;
}

bool CTypeSefTreeNode::HasChildItem() const {
  return view_ && item_ != ui::TVI_NULL && view_->GetTreeCtrl().GetChildItem(item_) != ui::TVI_NULL;
}

CTypeSefTreeNode* CTypeSefTreeNode::GetParentNode() const {
  CTypeSefTreeNode* parent = nullptr;
  if (view_ && item_ != ui::TVI_NULL) view_->GetParentNode(const_cast<CTypeSefTreeNode*>(this), &parent);
  return parent;
}

void CTypeSefTreeNode::RefreshRoot() {
  if (view_) view_->RefreshRootNode();
}

bool CTypeSefTreeNode::ConfirmRemoval(const std::string& text, bool plain) {
  const uint32_t style = plain ? ui::MB_YESNO : ui::MB_YESNO | ui::MB_ICONEXCLAMATION;
  return ui::AfxMessageBox(text, style) == ui::IDYES;
}

void CTypeSefTreeNode::RemoveOwnItem(bool renumber) {
  // All that is needed is taken before the item goes.
  CTypeSefTreeView* view = view_;
  const ui::TreeItem item = item_;
  CTypeSefTreeNode* parent = GetParentNode();
  if (!view || item == ui::TVI_NULL) return;
  // The siblings are found from this item, so they are renumbered while it is still in the tree.
  if (renumber) view->RenumberSiblings(item, GetOrdinal());
  if (parent) parent->SetModified();
  view->DeleteNode(item);
}

// make runs only when the node is expanded. A collapsed node gets its children from Expand, which
// reads the model, so inserting the new child here as well would show it twice. With count 3 and
// the node collapsed, only the modified mark is set.
void CTypeSefTreeNode::AddChildToContainer(int32_t count, const std::function<CTypeSefTreeNode*()>& make) {
  if (IsExpanded()) {
    if (CTypeSefTreeNode* child = make()) InsertChild(child);
  } else if (count == 1) {
    SetHasChildren(1);
    ExpandItem();
  }
  SetModified();
}

editor::CoSefEngine* CTypeSefTreeNode::GetSefEngine() const { return view_ ? view_->GetSefEngine() : nullptr; }

void CTypeSefTreeNode::SetProperty(const std::string& key, const std::string& value) {
  properties_[key] = value;
  propertyKeys_.push_back(key);
}

void CTypeSefTreeNode::ClearProperties() {
  properties_.clear();
  propertyKeys_.clear();
}

void CTypeSefTreeNode::GetProperty(const std::string& key, std::string& value) const {
  auto it = properties_.find(key);
  value = it == properties_.end() ? std::string() : it->second;
}

int32_t CTypeSefTreeNode::RefreshContainer() {
  // The mark comes first because a collapsed node stops right after it and still has to show the
  // right button.
  UpdateHasChildren();
  if (!IsExpanded()) return 0;
  if (const int32_t result = DeleteChildItems(); result < 0) return result;
  return Expand();
}

bool CTypeSefTreeNode::InsertChild(CTypeSefTreeNode* child) {
  // Children go under an item only; without one they would land on top.
  if (!view_ || item_ == ui::TVI_NULL) {
    // The child is taken over even on this path, so the caller must not use the pointer after
    // false.
    delete child;
    return false;
  }
  return view_->InsertNode(item_, child, true);
}

}  // namespace tolvex::korvantide
