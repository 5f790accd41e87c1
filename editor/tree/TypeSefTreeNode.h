#pragma once
// The base of every node of the guideline tree. A node knows its view and
// tree item, answers the tree's questions (label, children), builds its
// children when expanded and keeps only the 1-based numbers of its model
// objects, looking them up again on every use.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "platform/ui/tree.h"

namespace tolvex::editor {
class CoSefEngine;
}

namespace tolvex::korvantide {

class CTypeSefTreeView;

// A model lookup that found nothing (the model's own failures pass through).
inline constexpr int32_t kNodeNotFound = static_cast<int32_t>(0x80004005u);
// The number a node without a position answers.
inline constexpr int32_t kNoOrdinal = -1;

class CTypeSefTreeNode {
 public:
  CTypeSefTreeNode(CTypeSefTreeView* view, int32_t kind, int32_t menu);
  virtual ~CTypeSefTreeNode();
  CTypeSefTreeNode(const CTypeSefTreeNode&) = delete;
  CTypeSefTreeNode& operator=(const CTypeSefTreeNode&) = delete;

  // The slots; leaves keep the defaults.
  virtual int32_t Expand() { return 0; }
  virtual int32_t ResetChildren() { return 0; }
  virtual const std::string& GetLabel() = 0;
  virtual void UpdateHasChildren() { hasChildren_ = 0; }
  virtual int32_t Refresh() { return 0; }
  virtual void SetOrdinal(int32_t /*number*/) {}
  virtual int32_t GetOrdinal() const { return kNoOrdinal; }
  virtual bool HasPopup() { return false; }
  virtual void PaintPopup(ui::DC& /*dc*/, const ui::Rect& /*rect*/) {}
  virtual void SizePopup(ui::DC& /*dc*/, ui::Size& /*size*/) {}

  CTypeSefTreeView* GetView() const { return view_; }
  ui::TreeItem GetItem() const { return item_; }
  void SetItem(ui::TreeItem item) { item_ = item; }
  int32_t GetKind() const { return kind_; }
  int32_t GetMenu() const { return menu_; }
  int16_t GetHasChildren() const { return hasChildren_; }
  void SetHasChildren(int16_t children) { hasChildren_ = children; }
  bool IsOwned() const { return owned_ != 0; }
  void SetOwned(bool owned) { owned_ = owned ? 1 : 0; }
  // Held by a layout node, which deletes it (never the view).
  bool IsLayoutHeld() const { return layoutHeld_; }
  void SetLayoutHeld(bool held) { layoutHeld_ = held; }

  // The modified mark; the document is marked too, so a change outlives
  // the node that made it.
  bool IsModified() const { return modified_ != 0; }
  void SetModified();
  // Only the view clears the marks (after a save to the document's file).
  void ClearModified() { modified_ = 0; }

  // The item operations; nothing while the node has no item.
  void ExpandItem();
  void DeleteItem();
  bool IsExpanded() const;
  void EnsureVisible();
  void SetHoverPoint(ui::Point point) {
    hoverPoint_ = point;
    hoverSet_ = true;
  }
  bool GetHoverPoint(ui::Point& point) const {
    point = hoverPoint_;
    return hoverSet_;
  }
  // Deletes the child items first to last; the view's first failure.
  int32_t DeleteChildItems();
  bool HasChildItem() const;
  CTypeSefTreeNode* GetParentNode() const;
  // The view's root node runs its Refresh.
  void RefreshRoot();

  // The removal question: Yes and No, with the exclamation icon unless
  // plain (loops, segment references); true only for Yes.
  static bool ConfirmRemoval(const std::string& text, bool plain = false);
  // The end of a removal this node carries out itself: the following
  // siblings renumbered from its number (when asked), the parent marked,
  // its own item deleted once (the node goes when the command returns).
  void RemoveOwnItem(bool renumber);
  // After the model took a new child: built and inserted when the item is
  // expanded; when collapsed and it is the first, the item shows its button
  // and expands (building every child). The container is marked.
  void AddChildToContainer(int32_t count, const std::function<CTypeSefTreeNode*()>& make);
  // The engine of the view's document, or null.
  editor::CoSefEngine* GetSefEngine() const;

  // Caption/value pairs of the hover window.
  void SetProperty(const std::string& key, const std::string& value);
  void ClearProperties();
  void GetProperty(const std::string& key, std::string& value) const;
  const std::vector<std::string>& GetPropertyKeys() const { return propertyKeys_; }
  const std::map<std::string, std::string>& GetProperties() const { return properties_; }

 protected:
  // The shared Refresh of containers: the children mark, then, when
  // expanded, the child items built again.
  int32_t RefreshContainer();
  // The children mark from a count (containers).
  void SetHasChildrenFromCount(int32_t count) { hasChildren_ = count >= 1 ? 1 : 0; }
  // Inserts a child built by Expand under this node's item.
  bool InsertChild(CTypeSefTreeNode* child);

  std::string label_;

 private:
  CTypeSefTreeView* view_;
  ui::TreeItem item_ = ui::TVI_NULL;
  int32_t kind_;
  int16_t hasChildren_ = 0;
  int32_t menu_;
  ui::Point hoverPoint_;
  bool hoverSet_ = false;
  int32_t modified_ = 0;
  int32_t owned_ = 1;
  bool layoutHeld_ = false;
  std::map<std::string, std::string> properties_;
  std::vector<std::string> propertyKeys_;
};

}  // namespace tolvex::korvantide
