#pragma once
// The base of the editor's tree views: joins the tree control to the node
// objects (the item-key map), asks nodes for labels and children marks when
// the control draws, hands expand and collapse to the derived view.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "editor/Korvantide/TypeSefViewer.h"
#include "platform/ui/tree.h"

namespace tolvex::korvantide {

class CTypeSefTreeNode;
class CTypeSefTreeView;

// A tree item handle and the view it belongs to.
struct CTreeItemRef {
  ui::TreeItem item = ui::TVI_NULL;
  CTypeSefTreeView* view = nullptr;
};

class CTypeSefTreeView : public CTypeSefViewer, public ui::TreeCallbacks {
 public:
  explicit CTypeSefTreeView(QWidget* parent);
  ~CTypeSefTreeView() override;

  QWidget* widget() override;
  ui::TreeCtrl& GetTreeCtrl() { return tree_; }
  // The item key: the handle as a signed 32-bit decimal.
  static std::string ItemKey(ui::TreeItem item);

  bool InsertNode(ui::TreeItem parent, CTypeSefTreeNode* node, bool children);
  bool InsertSiblingNode(CTypeSefTreeNode* node, ui::TreeItem item, bool before);
  bool InsertRootNode(const CTreeItemRef& parent, const std::string& text, CTypeSefTreeNode* node, int32_t image,
                      bool children);
  int32_t DeleteNode(ui::TreeItem item);
  int32_t LookupNode(ui::TreeItem item, CTypeSefTreeNode** node) const;
  int32_t GetRootNode(CTypeSefTreeNode** node) const override;
  int32_t GetChildNode(CTypeSefTreeNode* node, CTypeSefTreeNode** child) const;
  int32_t GetNextSiblingNode(CTypeSefTreeNode* node, CTypeSefTreeNode** sibling) const;
  int32_t GetParentNode(CTypeSefTreeNode* node, CTypeSefTreeNode** parent) const;
  void RenumberSiblings(ui::TreeItem item, int32_t first);
  void RefreshRootNode();
  bool Expand(ui::TreeItem item);
  bool EnsureVisible(ui::TreeItem item);
  bool SelectItem(ui::TreeItem item);
  bool IsExpanded(ui::TreeItem item) const;
  QWidget* GetTreeHwnd() { return widget(); }
  // Removes the item's key without deleting its node (a layout node's child
  // that goes with its holder).
  void ForgetNode(ui::TreeItem item);
  void DeleteAllNodes();
  void ResetNodeMap();
  size_t NodeCount() const { return map_.size(); }
  bool IsTreeNotReady() const { return notReady_; }
  // The item last found under the mouse (a move or a right click).
  ui::TreeItem GetCurrentItem() const { return current_.item; }
  void SetCurrentItem(ui::TreeItem item) { current_ = CTreeItemRef{item, this}; }

  virtual void OnExpandItem(ui::TreeCtrl& tree, ui::TreeItem item) = 0;
  virtual void OnCollapseItem(ui::TreeCtrl& tree, ui::TreeItem item) = 0;

  // The control's notices.
  std::string GetItemText(ui::TreeItem item, uintptr_t data) override;
  bool GetItemChildren(ui::TreeItem item, uintptr_t data) override;
  void OnItemExpanding(ui::TreeItem item, uint32_t action) override;

 protected:
  void SetTreeNotReady(bool notReady) { notReady_ = notReady; }
  bool GetWindowFont(ui::LogFont& font, std::string& systemFace) override;

 private:
  bool Register(ui::TreeItem item, CTypeSefTreeNode* node);
  int32_t NodeOfItem(ui::TreeItem item, CTypeSefTreeNode** node) const;

  ui::TreeCtrl tree_;
  CTreeItemRef current_;
  std::unordered_map<std::string, CTypeSefTreeNode*> map_;
  bool notReady_ = false;
};

}  // namespace tolvex::korvantide
