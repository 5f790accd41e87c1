#pragma once
// The base of the guideline tree's nodes: what the tree views use of a node
// (item handle, kind as image index, label, children mark, owned flag,
// ordinal, refresh, modified mark). The node families derive from it.
#include <cstdint>
#include <string>

#include "platform/ui/tree.h"

namespace tolvex::korvantide {

class CTypeSefTreeNode {
 public:
  explicit CTypeSefTreeNode(int32_t kind = 0) : kind_(kind) {}
  virtual ~CTypeSefTreeNode() = default;
  CTypeSefTreeNode(const CTypeSefTreeNode&) = delete;
  CTypeSefTreeNode& operator=(const CTypeSefTreeNode&) = delete;

  ui::TreeItem GetItem() const { return item_; }
  void SetItem(ui::TreeItem item) { item_ = item; }
  // The kind number, also the image index.
  int32_t GetKind() const { return kind_; }
  virtual std::string GetLabel() { return label_; }
  void SetLabel(const std::string& label) { label_ = label; }
  int16_t GetHasChildren() const { return hasChildren_; }
  void SetHasChildren(int16_t children) { hasChildren_ = children; }
  bool IsOwned() const { return owned_; }
  void SetOwned(bool owned) { owned_ = owned; }
  virtual void SetOrdinal(int32_t ordinal) { ordinal_ = ordinal; }
  int32_t GetOrdinal() const { return ordinal_; }
  virtual void Refresh() {}
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  ui::TreeItem item_ = ui::TVI_NULL;
  int32_t kind_;
  std::string label_;
  int16_t hasChildren_ = 0;
  bool owned_ = true;
  int32_t ordinal_ = 0;
  bool modified_ = false;
};

}  // namespace tolvex::korvantide
