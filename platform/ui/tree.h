#pragma once
// The tree control: items with integer handles whose text and children marks
// come by callback (asked every time an item is drawn), lazy expansion and
// collapse-reset, and the framework's expand, collapse and delete notices.
#include <QAbstractItemModel>
#include <QIcon>
#include <QPointer>
#include <QTreeView>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QWidget;

namespace tolvex::ui {

using TreeItem = uint32_t;
inline constexpr TreeItem TVI_NULL = 0;
inline constexpr TreeItem TVI_ROOT = 0xFFFF0000u;
inline constexpr TreeItem TVI_FIRST = 0xFFFF0001u;
inline constexpr TreeItem TVI_LAST = 0xFFFF0002u;

// Expand codes and the expanding notice's actions.
enum TreeExpandCode : uint32_t {
  TVE_COLLAPSE = 0x1,
  TVE_EXPAND = 0x2,
  TVE_TOGGLE = 0x3,
  TVE_COLLAPSERESET = 0x8000,
};
inline constexpr int32_t I_CHILDRENCALLBACK = -1;
inline constexpr int32_t I_IMAGENONE = -1;
// Item state bits.
inline constexpr uint32_t TVIS_SELECTED = 0x2;
inline constexpr uint32_t TVIS_EXPANDED = 0x20;
inline constexpr uint32_t TVIS_EXPANDEDONCE = 0x40;

// What the control asks of its owner.
class TreeCallbacks {
 public:
  virtual ~TreeCallbacks() = default;
  virtual std::string GetItemText(TreeItem item, uintptr_t data) = 0;
  virtual bool GetItemChildren(TreeItem item, uintptr_t data) = 0;
  // TVN_ITEMEXPANDING (before) and TVN_ITEMEXPANDED (after); action 1, 2 or 0x8000.
  virtual void OnItemExpanding(TreeItem item, uint32_t action) = 0;
  virtual void OnItemExpanded(TreeItem /*item*/, uint32_t /*action*/) {}
  // TVN_DELETEITEM: the item is gone from the control.
  virtual void OnDeleteItem(TreeItem /*item*/, uintptr_t /*data*/) {}
};

struct TreeInsert {
  TreeItem parent = TVI_ROOT;
  TreeItem after = TVI_LAST;  // TVI_FIRST, TVI_LAST or a sibling
  std::string text;           // used when textCallback is off
  bool textCallback = true;
  int32_t children = I_CHILDRENCALLBACK;  // 0 or 1, or asked by callback
  int32_t image = I_IMAGENONE;
  int32_t selectedImage = I_IMAGENONE;
  uintptr_t data = 0;
};

class TreeModel : public QAbstractItemModel {
 public:
  explicit TreeModel(QObject* parent = nullptr);
  void SetCallbacks(TreeCallbacks* callbacks) { callbacks_ = callbacks; }
  void SetImages(std::vector<QIcon> images) { images_ = std::move(images); }
  // The next handle given (tests: handles with the top bit set).
  void SetNextHandle(TreeItem next) { next_ = next; }

  TreeItem Insert(const TreeInsert& insert);
  // Removes the item and its descendants, deepest first notices.
  bool Delete(TreeItem item);
  void DeleteAll();
  // Removes the children and clears the expanded-once mark.
  void ResetChildren(TreeItem item);

  bool Exists(TreeItem item) const { return items_.count(item) != 0; }
  TreeItem Parent(TreeItem item) const;
  const std::vector<TreeItem>& Children(TreeItem item) const;
  uintptr_t Data(TreeItem item) const;
  void SetData(TreeItem item, uintptr_t data);
  void SetImage(TreeItem item, int32_t image, int32_t selectedImage);
  int32_t Image(TreeItem item) const;
  std::string Text(TreeItem item) const;
  void SetText(TreeItem item, const std::string& text);
  uint32_t State(TreeItem item) const;
  void SetExpandedState(TreeItem item, bool expanded);
  void MarkExpandedOnce(TreeItem item) { items_[item].expandedOnce = true; }
  size_t Count() const { return items_.size(); }
  // The item whose first expansion fetchMore told last (cleared by asking).
  TreeItem TakeFetched() { return std::exchange(fetched_, TVI_NULL); }

  QModelIndex IndexOf(TreeItem item) const;
  TreeItem ItemOf(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex&) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override;
  bool hasChildren(const QModelIndex& parent) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  struct Node {
    TreeItem parent = TVI_ROOT;
    std::vector<TreeItem> children;
    uintptr_t data = 0;
    int32_t image = I_IMAGENONE;
    int32_t selectedImage = I_IMAGENONE;
    bool textCallback = true;
    int32_t childrenMark = I_CHILDRENCALLBACK;
    std::string text;
    bool expanded = false;
    bool expandedOnce = false;
  };
  int RowOf(TreeItem item) const;
  void Collect(TreeItem item, std::vector<TreeItem>& out) const;
  void Erase(const std::vector<TreeItem>& items);

  TreeCallbacks* callbacks_ = nullptr;
  std::unordered_map<TreeItem, Node> items_;
  std::vector<TreeItem> top_;
  std::vector<QIcon> images_;
  TreeItem next_ = 1;
  TreeItem fetched_ = TVI_NULL;
};

// The facade the programs use (the framework's tree control).
class TreeCtrl {
 public:
  // Without a parent the control owns its window.
  explicit TreeCtrl(QWidget* parent = nullptr);
  ~TreeCtrl();
  TreeCtrl(const TreeCtrl&) = delete;
  TreeCtrl& operator=(const TreeCtrl&) = delete;

  QTreeView* widget() const { return view_; }
  TreeModel* model() const { return model_; }
  void SetCallbacks(TreeCallbacks* callbacks);
  void SetImageList(std::vector<QIcon> images) { model_->SetImages(std::move(images)); }

  TreeItem InsertItem(const TreeInsert& insert);
  bool DeleteItem(TreeItem item);
  bool DeleteAllItems();
  bool Expand(TreeItem item, uint32_t code);
  TreeItem GetRootItem() const;
  TreeItem GetChildItem(TreeItem item) const;
  TreeItem GetNextSiblingItem(TreeItem item) const;
  TreeItem GetPrevSiblingItem(TreeItem item) const;
  TreeItem GetParentItem(TreeItem item) const;
  uintptr_t GetItemData(TreeItem item) const { return model_->Data(item); }
  bool SetItemData(TreeItem item, uintptr_t data);
  bool SetItemImage(TreeItem item, int32_t image, int32_t selectedImage);
  std::string GetItemText(TreeItem item) const { return model_->Text(item); }
  // Sets the text (or, for a callback item, draws it again).
  bool SetItemText(TreeItem item, const std::string& text);
  uint32_t GetItemState(TreeItem item, uint32_t mask) const;
  bool SelectItem(TreeItem item);
  TreeItem GetSelectedItem() const;
  bool EnsureVisible(TreeItem item);
  // The item at a point of the control's viewport, or TVI_NULL.
  TreeItem HitTest(QPoint point) const;
  // The item's rectangle in the viewport (empty when not shown).
  QRect GetItemRect(TreeItem item) const;
  size_t GetCount() const { return model_->Count(); }
  bool ItemExists(TreeItem item) const { return model_->Exists(item); }

 private:
  void OnViewExpanded(const QModelIndex& index);
  void OnViewCollapsed(const QModelIndex& index);

  // Guarded: the window may go first with its parent.
  QPointer<TreeModel> model_;
  QPointer<QTreeView> view_;
  TreeCallbacks* callbacks_ = nullptr;
  bool programmatic_ = false;
};

}  // namespace tolvex::ui
