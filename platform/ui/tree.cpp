/*
 * Keeps a tree of items known by numeric handles and shows it in a QTreeView. TreeModel holds
 * nodes and child lists and answers Qt's model calls; TreeCtrl offers the handle-based calls and
 * turns the view's signals into callback notices. Text and the presence of children can be asked
 * of the callbacks when needed. A first expansion in the view may arrive through fetchMore before
 * the expanded signal, and fetched_ keeps it from being told twice. On deletion the rows go first,
 * then the nodes, and OnDeleteItem is called last.
 */
#include "platform/ui/tree.h"

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

#include "platform/ui/commands.h"

namespace tolvex::ui {
namespace {
// Lets Children return a reference even for an unknown handle.
const std::vector<TreeItem> kNoChildren;
}

TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// A null parent means the top level, and an unknown parent gives TVI_NULL with nothing changed.
// The row defaults to the end, which also serves an insert.after that is not among the siblings;
// after the first of two siblings the row is 0 + 1 = 1.
TreeItem TreeModel::Insert(const TreeInsert& insert) {
  const TreeItem parent = insert.parent == TVI_NULL ? TVI_ROOT : insert.parent;
  if (parent != TVI_ROOT && !Exists(parent)) return TVI_NULL;
  std::vector<TreeItem>& siblings = parent == TVI_ROOT ? top_ : items_[parent].children;
  size_t row = siblings.size();
  if (insert.after == TVI_FIRST) {
    row = 0;
  } else if (insert.after != TVI_LAST) {
    auto it = std::find(siblings.begin(), siblings.end(), insert.after);
    if (it != siblings.end()) row = static_cast<size_t>(it - siblings.begin()) + 1;
  }
  while (next_ == TVI_NULL || next_ >= TVI_ROOT || Exists(next_)) ++next_;
  // The loop above has skipped null, the reserved values from TVI_ROOT up and handles in use. The
  // counter moves on, so a deleted item's handle is not given out again right away.
  const TreeItem handle = next_++;
  Node node;
  node.parent = parent;
  node.data = insert.data;
  node.image = insert.image;
  node.selectedImage = insert.selectedImage;
  node.textCallback = insert.textCallback;
  node.childrenMark = insert.children;
  node.text = insert.text;
  const QModelIndex parentIndex = IndexOf(parent);
  // A parent without rows yet is told by a layout change, not a row insert
  // (the view may not have asked it for rows).
  beginInsertRows(parentIndex, static_cast<int>(row), static_cast<int>(row));
  items_.emplace(handle, std::move(node));
  // The list is looked up again, so that no reference taken before the map grew is used for the
  // insert.
  std::vector<TreeItem>& again = parent == TVI_ROOT ? top_ : items_[parent].children;
  again.insert(again.begin() + static_cast<std::ptrdiff_t>(row), handle);
  endInsertRows();
  return handle;
}

// Children come before their parent: for R with a and b the result is a, b, R. Owners therefore
// hear of the leaves first.
void TreeModel::Collect(TreeItem item, std::vector<TreeItem>& out) const {
  for (TreeItem c : Children(item)) Collect(c, out);
  out.push_back(item);
}

// Handles and data are copied out and all the nodes erased before the first callback, so an owner
// that looks at the tree from OnDeleteItem finds none of the deleted items.
void TreeModel::Erase(const std::vector<TreeItem>& gone) {
  std::vector<std::pair<TreeItem, uintptr_t>> told;
  for (TreeItem i : gone) {
    told.emplace_back(i, items_[i].data);
    items_.erase(i);
  }
  if (callbacks_) {
    for (auto& [item, data] : told) callbacks_->OnDeleteItem(item, data);
  }
}

// Row and subtree are gathered first because both are read from the child lists about to change.
// The nodes stay in the map until endRemoveRows has returned, so indexes the view looks up during
// the removal still resolve.
bool TreeModel::Delete(TreeItem item) {
  if (!Exists(item)) return false;
  const TreeItem parent = items_[item].parent;
  const int row = RowOf(item);
  std::vector<TreeItem> gone;
  Collect(item, gone);
  beginRemoveRows(IndexOf(parent), row, row);
  std::vector<TreeItem>& siblings = parent == TVI_ROOT ? top_ : items_[parent].children;
  siblings.erase(siblings.begin() + row);
  endRemoveRows();
  Erase(gone);
  return true;
}

// Uses a model reset instead of row removals, so the view forgets its expansion and current item
// in one go. The owner is still told of each item.
void TreeModel::DeleteAll() {
  std::vector<TreeItem> gone;
  for (TreeItem t : top_) Collect(t, gone);
  beginResetModel();
  top_.clear();
  endResetModel();
  Erase(gone);
}

// Removes all descendants but keeps the item, which can then be filled again like a new one.
void TreeModel::ResetChildren(TreeItem item) {
  if (!Exists(item)) return;
  Node& node = items_[item];
  // Cleared even when there are no children, because canFetchMore refuses an item that still has
  // this mark.
  node.expandedOnce = false;
  node.expanded = false;
  // Without this return the row range below would run from 0 to -1.
  if (node.children.empty()) return;
  std::vector<TreeItem> gone;
  for (TreeItem c : node.children) Collect(c, gone);
  beginRemoveRows(IndexOf(item), 0, static_cast<int>(node.children.size()) - 1);
  items_[item].children.clear();
  endRemoveRows();
  Erase(gone);
}

// Top-level items and unknown handles both give TVI_NULL, although nodes store TVI_ROOT; callers
// that need the sibling list have to map it back.
TreeItem TreeModel::Parent(TreeItem item) const {
  auto it = items_.find(item);
  return it == items_.end() || it->second.parent == TVI_ROOT ? TVI_NULL : it->second.parent;
}

// The reference points into the model, so do not hold it across an insert or delete.
const std::vector<TreeItem>& TreeModel::Children(TreeItem item) const {
  if (item == TVI_ROOT) return top_;
  auto it = items_.find(item);
  return it == items_.end() ? kNoChildren : it->second.children;
}

uintptr_t TreeModel::Data(TreeItem item) const {
  auto it = items_.find(item);
  return it == items_.end() ? 0 : it->second.data;
}

void TreeModel::SetData(TreeItem item, uintptr_t data) {
  if (Exists(item)) items_[item].data = data;
}

void TreeModel::SetImage(TreeItem item, int32_t image, int32_t selectedImage) {
  if (!Exists(item)) return;
  items_[item].image = image;
  items_[item].selectedImage = selectedImage;
  const QModelIndex i = IndexOf(item);
  emit dataChanged(i, i, {Qt::DecorationRole});
}

int32_t TreeModel::Image(TreeItem item) const {
  auto it = items_.find(item);
  return it == items_.end() ? I_IMAGENONE : it->second.image;
}

std::string TreeModel::Text(TreeItem item) const {
  auto it = items_.find(item);
  if (it == items_.end()) return {};
  // A callback item with no callbacks set falls back to its stored text.
  if (it->second.textCallback && callbacks_) return callbacks_->GetItemText(item, it->second.data);
  return it->second.text;
}

void TreeModel::SetText(TreeItem item, const std::string& text) {
  if (!Exists(item)) return;
  // A callback item keeps its stored text, but the change is still announced so that the view asks
  // the owner again.
  if (!items_[item].textCallback) items_[item].text = text;
  const QModelIndex i = IndexOf(item);
  emit dataChanged(i, i, {Qt::DisplayRole});
}

// Reports expansion only; TreeCtrl::GetItemState adds the selection, which the view holds.
uint32_t TreeModel::State(TreeItem item) const {
  auto it = items_.find(item);
  if (it == items_.end()) return 0;
  return (it->second.expanded ? TVIS_EXPANDED : 0) | (it->second.expandedOnce ? TVIS_EXPANDEDONCE : 0);
}

void TreeModel::SetExpandedState(TreeItem item, bool expanded) {
  if (Exists(item)) items_[item].expanded = expanded;
}

// The item must exist, as at() throws otherwise. The search is linear in the number of siblings,
// and so is each IndexOf.
int TreeModel::RowOf(TreeItem item) const {
  const std::vector<TreeItem>& siblings = Children(items_.at(item).parent);
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), item) - siblings.begin());
}

QModelIndex TreeModel::IndexOf(TreeItem item) const {
  if (item == TVI_ROOT || !Exists(item)) return {};
  // The handle travels in the index as its internal id, so an item is found again without relying
  // on its row.
  return createIndex(RowOf(item), 0, static_cast<quintptr>(item));
}

// An invalid index stands for the invisible root, so callers that mean "no item" must test isValid
// first. The handle returned may belong to an item already deleted.
TreeItem TreeModel::ItemOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TreeItem>(index.internalId()) : TVI_ROOT;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  const std::vector<TreeItem>& children = Children(ItemOf(parent));
  if (row < 0 || column != 0 || row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  auto it = items_.find(ItemOf(child));
  if (it == items_.end() || it->second.parent == TVI_ROOT) return {};
  return IndexOf(it->second.parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  return static_cast<int>(Children(ItemOf(parent)).size());
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  const TreeItem item = ItemOf(index);
  auto it = items_.find(item);
  if (it == items_.end()) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(Text(item));
  if (role == Qt::DecorationRole) {
    const int32_t image = it->second.image;
    // An image number that is negative or past the end of the list gives no icon.
    if (image >= 0 && static_cast<size_t>(image) < images_.size()) return images_[static_cast<size_t>(image)];
  }
  return {};
}

// Decides whether the expand button shows. Existing rows win over the mark, so an item marked 0
// that has gained a child still gets a button; without rows, the callback or a nonzero mark
// decides.
bool TreeModel::hasChildren(const QModelIndex& parent) const {
  const TreeItem item = ItemOf(parent);
  if (item == TVI_ROOT) return !top_.empty();
  auto it = items_.find(item);
  if (it == items_.end()) return false;
  if (!it->second.children.empty()) return true;
  if (it->second.childrenMark == I_CHILDRENCALLBACK) {
    return callbacks_ && callbacks_->GetItemChildren(item, it->second.data);
  }
  return it->second.childrenMark != 0;
}

bool TreeModel::canFetchMore(const QModelIndex& parent) const {
  const TreeItem item = ItemOf(parent);
  auto it = items_.find(item);
  // The root is not in the map and so never fetches. An item qualifies once, while it is empty and
  // claims children, until ResetChildren clears its mark.
  return it != items_.end() && !it->second.expandedOnce && it->second.children.empty() && hasChildren(parent);
}

void TreeModel::fetchMore(const QModelIndex& parent) {
  const TreeItem item = ItemOf(parent);
  if (!Exists(item) || items_[item].expandedOnce) return;
  // Marked before the callback, so that view queries caused by the owner's inserts cannot start a
  // second fetch.
  items_[item].expandedOnce = true;
  // Remembered for OnViewExpanded, which skips its own notice for this item.
  fetched_ = item;
  DispatchScope scope;
  if (callbacks_) callbacks_->OnItemExpanding(item, TVE_EXPAND);
}

TreeCtrl::TreeCtrl(QWidget* parent) : model_(new TreeModel()), view_(new QTreeView(parent)) {
  // The view owns the model from here, so the two go together.
  model_->setParent(view_);
  view_->setModel(model_);
  view_->setHeaderHidden(true);
  view_->setRootIsDecorated(true);
  view_->setUniformRowHeights(true);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QObject::connect(view_, &QTreeView::expanded, view_, [this](const QModelIndex& i) { OnViewExpanded(i); });
  QObject::connect(view_, &QTreeView::collapsed, view_, [this](const QModelIndex& i) { OnViewCollapsed(i); });
}

TreeCtrl::~TreeCtrl() {
  // Cut first, so nothing reaches the owner during teardown. Items left at this point get no
  // OnDeleteItem; owners that free objects there must delete the items beforehand.
  if (model_) model_->SetCallbacks(nullptr);
  // A view with a Qt parent is left for that parent to delete.
  if (view_ && !view_->parent()) delete view_.data();
}

void TreeCtrl::SetCallbacks(TreeCallbacks* callbacks) {
  callbacks_ = callbacks;
  if (model_) model_->SetCallbacks(callbacks);
}

TreeItem TreeCtrl::InsertItem(const TreeInsert& insert) { return model_->Insert(insert); }

bool TreeCtrl::DeleteItem(TreeItem item) {
  if (item == TVI_ROOT) return DeleteAllItems();
  return model_->Delete(item);
}

bool TreeCtrl::DeleteAllItems() {
  model_->DeleteAll();
  return true;
}

// Returns false only for an unknown item; asking for a state the item already has still returns
// true.
bool TreeCtrl::Expand(TreeItem item, uint32_t code) {
  if (!model_->Exists(item)) return false;
  // Objects released by the owner during the notices stay alive until the outermost scope ends.
  DispatchScope scope;
  const bool expanded = (model_->State(item) & TVIS_EXPANDED) != 0;
  // Keeps just the expand and collapse bits: TVE_COLLAPSE | TVE_COLLAPSERESET gives TVE_COLLAPSE,
  // while TVE_COLLAPSERESET alone gives 0 and reaches the last branch.
  uint32_t action = code & TVE_TOGGLE;
  if (action == TVE_TOGGLE) action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  // Makes the view's signal handlers return at once, since the notices are sent from here.
  programmatic_ = true;
  if (action == TVE_EXPAND) {
    if (!expanded) {
      // Set before the notice, so that expanding the view below does not fetch the same children
      // again.
      if (!(model_->State(item) & TVIS_EXPANDEDONCE)) model_->MarkExpandedOnce(item);
      if (callbacks_) callbacks_->OnItemExpanding(item, TVE_EXPAND);
      // The owner may have deleted the item in its notice.
      if (model_->Exists(item)) {
        model_->SetExpandedState(item, true);
        view_->expand(model_->IndexOf(item));
        if (callbacks_) callbacks_->OnItemExpanded(item, TVE_EXPAND);
      }
    }
  } else if (action == TVE_COLLAPSE) {
    // The notice goes out only on a real change, but the steps below run either way, so a reset
    // also works on an item already collapsed.
    if (expanded && callbacks_) callbacks_->OnItemExpanding(item, TVE_COLLAPSE);
    if (model_->Exists(item)) {
      model_->SetExpandedState(item, false);
      view_->collapse(model_->IndexOf(item));
      if (code & TVE_COLLAPSERESET) model_->ResetChildren(item);
      if (expanded && callbacks_) callbacks_->OnItemExpanded(item, TVE_COLLAPSE);
    }
  } else if (code == TVE_COLLAPSERESET) {
    model_->ResetChildren(item);
  }
  programmatic_ = false;
  return true;
}

void TreeCtrl::OnViewExpanded(const QModelIndex& index) {
  if (programmatic_) return;
  const TreeItem item = model_->ItemOf(index);
  DispatchScope scope;
  // A first expansion was told by fetchMore; later ones are told here.
  if (model_->TakeFetched() != item && callbacks_) callbacks_->OnItemExpanding(item, TVE_EXPAND);
  if (!model_->Exists(item)) return;
  model_->SetExpandedState(item, true);
  if (callbacks_) callbacks_->OnItemExpanded(item, TVE_EXPAND);
}

void TreeCtrl::OnViewCollapsed(const QModelIndex& index) {
  if (programmatic_) return;
  const TreeItem item = model_->ItemOf(index);
  DispatchScope scope;
  // Cleared before the notice, so an owner that answers by calling Expand with collapse and reset
  // gets its children removed without being told a second time.
  model_->SetExpandedState(item, false);
  if (callbacks_) callbacks_->OnItemExpanding(item, TVE_COLLAPSE);
  if (callbacks_ && model_->Exists(item)) callbacks_->OnItemExpanded(item, TVE_COLLAPSE);
}

TreeItem TreeCtrl::GetRootItem() const {
  const auto& top = model_->Children(TVI_ROOT);
  return top.empty() ? TVI_NULL : top.front();
}

TreeItem TreeCtrl::GetChildItem(TreeItem item) const {
  // TVI_NULL asks for the first top-level item, the same answer as GetRootItem.
  const auto& c = model_->Children(item == TVI_NULL ? TVI_ROOT : item);
  return c.empty() ? TVI_NULL : c.front();
}

TreeItem TreeCtrl::GetNextSiblingItem(TreeItem item) const {
  if (!model_->Exists(item)) return TVI_NULL;
  const TreeItem parent = model_->Parent(item);
  // Parent gives TVI_NULL for a top-level item, so it is turned back into TVI_ROOT to reach the
  // top list.
  const auto& s = model_->Children(parent == TVI_NULL ? TVI_ROOT : parent);
  auto it = std::find(s.begin(), s.end(), item);
  return it == s.end() || it + 1 == s.end() ? TVI_NULL : *(it + 1);
}

TreeItem TreeCtrl::GetPrevSiblingItem(TreeItem item) const {
  if (!model_->Exists(item)) return TVI_NULL;
  const TreeItem parent = model_->Parent(item);
  const auto& s = model_->Children(parent == TVI_NULL ? TVI_ROOT : parent);
  auto it = std::find(s.begin(), s.end(), item);
  return it == s.end() || it == s.begin() ? TVI_NULL : *(it - 1);
}

TreeItem TreeCtrl::GetParentItem(TreeItem item) const { return model_->Parent(item); }

bool TreeCtrl::SetItemData(TreeItem item, uintptr_t data) {
  if (!model_->Exists(item)) return false;
  model_->SetData(item, data);
  return true;
}

bool TreeCtrl::SetItemImage(TreeItem item, int32_t image, int32_t selectedImage) {
  if (!model_->Exists(item)) return false;
  model_->SetImage(item, image, selectedImage);
  return true;
}

bool TreeCtrl::SetItemText(TreeItem item, const std::string& text) {
  if (!model_->Exists(item)) return false;
  model_->SetText(item, text);
  return true;
}

uint32_t TreeCtrl::GetItemState(TreeItem item, uint32_t mask) const {
  uint32_t state = model_->State(item);
  // With nothing selected GetSelectedItem returns TVI_NULL, so without the first test a null item
  // would count as selected.
  if (item != TVI_NULL && GetSelectedItem() == item) state |= TVIS_SELECTED;
  return state & mask;
}

bool TreeCtrl::SelectItem(TreeItem item) {
  if (item == TVI_NULL) {
    view_->clearSelection();
    // clearSelection leaves the current index alone, and GetSelectedItem reads the current index,
    // so both have to be cleared.
    view_->setCurrentIndex(QModelIndex());
    return true;
  }
  if (!model_->Exists(item)) return false;
  view_->setCurrentIndex(model_->IndexOf(item));
  return true;
}

TreeItem TreeCtrl::GetSelectedItem() const {
  const QModelIndex i = view_->currentIndex();
  return i.isValid() ? model_->ItemOf(i) : TVI_NULL;
}

bool TreeCtrl::EnsureVisible(TreeItem item) {
  if (!model_->Exists(item)) return false;
  // Walks from the nearest parent up to the top level. Collapsed ancestors go through Expand, so
  // the owner gets the usual notices.
  for (TreeItem p = model_->Parent(item); p != TVI_NULL; p = model_->Parent(p)) {
    if (!(model_->State(p) & TVIS_EXPANDED)) Expand(p, TVE_EXPAND);
  }
  view_->scrollTo(model_->IndexOf(item));
  return true;
}

TreeItem TreeCtrl::HitTest(QPoint point) const {
  // The point is in viewport coordinates, the same ones GetItemRect returns.
  const QModelIndex i = view_->indexAt(point);
  return i.isValid() ? model_->ItemOf(i) : TVI_NULL;
}

QRect TreeCtrl::GetItemRect(TreeItem item) const {
  // The rectangle is also empty for an existing item hidden under a collapsed parent; call
  // EnsureVisible first if a position is needed.
  return model_->Exists(item) ? view_->visualRect(model_->IndexOf(item)) : QRect();
}

}  // namespace tolvex::ui
