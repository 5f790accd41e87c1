// The callback tree: text asked on paint, lazy children, collapse-reset,
// deferred deletion of the objects behind deleted items.
#include <gtest/gtest.h>

#include <QTreeView>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/commands.h"
#include "platform/ui/testing/ui_test.h"
#include "platform/ui/tree.h"

namespace tolvex::ui {
namespace {

// An object behind an item: its label counts how often it was asked.
struct Node {
  std::string label;
  int children = 0;  // children made on expansion
  int asked = 0;
};

// Plays the application side of the tree. Each item made by Add carries a pointer to its own Node
// as item data, and the Node is freed through OnDeleteItem, so the tree has to delete its items
// while this owner is still registered.
class Owner : public TreeCallbacks {
 public:
  explicit Owner(TreeCtrl* tree) : tree_(tree) { tree->SetCallbacks(this); }
  // Text and children mark keep their TreeInsert defaults, which leave both to the callbacks
  // below; the label lives only in the Node.
  TreeItem Add(TreeItem parent, const std::string& label, int children) {
    auto* node = new Node{label, children, 0};
    TreeInsert in;
    in.parent = parent;
    in.data = reinterpret_cast<uintptr_t>(node);
    return tree_->InsertItem(in);
  }
  std::string GetItemText(TreeItem, uintptr_t data) override {
    Node* n = reinterpret_cast<Node*>(data);
    // Counts each request, whether it comes from painting or from a GetItemText call on the tree.
    ++n->asked;
    return n->label;
  }
  bool GetItemChildren(TreeItem, uintptr_t data) override { return reinterpret_cast<Node*>(data)->children > 0; }
  void OnItemExpanding(TreeItem item, uint32_t action) override {
    log.push_back((action == TVE_EXPAND ? "expand " : "collapse ") + tree_->GetItemText(item));
    Node* n = reinterpret_cast<Node*>(tree_->GetItemData(item));
    if (action == TVE_EXPAND && tree_->GetChildItem(item) == TVI_NULL) {
      // Only the first child gets a child of its own: R with 3 makes R.1 that can expand, and R.2
      // and R.3 that cannot. The check for an existing child above keeps a second expansion from
      // adding duplicates.
      for (int i = 1; i <= n->children; ++i) Add(item, n->label + "." + std::to_string(i), i == 1 ? 1 : 0);
    } else if (action == TVE_COLLAPSE) {
      // When the user collapses in the view, the model already counts the item as collapsed, so
      // this nested call removes the children without sending another collapse notice.
      tree_->Expand(item, TVE_COLLAPSE | TVE_COLLAPSERESET);
    }
  }
  // The item is gone at once; its object after the notice or command.
  void OnDeleteItem(TreeItem, uintptr_t data) override {
    DeferDelete([data] { delete reinterpret_cast<Node*>(data); });
  }
  std::vector<std::string> log;

 private:
  TreeCtrl* tree_;
};

// Prints the given item and the siblings after it, not those before it, with two spaces of indent
// for each level.
std::string Dump(const TreeCtrl& tree, TreeItem item, int depth = 0) {
  std::string out;
  for (TreeItem c = item; c != TVI_NULL; c = tree.GetNextSiblingItem(c)) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + tree.GetItemText(c) + "\n";
    out += Dump(tree, tree.GetChildItem(c), depth + 1);
  }
  return out;
}

// The tree is declared before the owner because the owner registers with it on construction.
struct TreeFixture : ::testing::Test {
  TreeCtrl tree;
  Owner owner{&tree};
  void TearDown() override {
    // The items must go while the owner still listens, since the Nodes are released from
    // OnDeleteItem; the flush then runs any deletion still waiting.
    tree.DeleteAllItems();
    FlushDeferred();
  }
};

TEST_F(TreeFixture, TextIsAskedOfTheObjectWhenTheItemIsDrawn) {
  const TreeItem root = owner.Add(TVI_ROOT, "Root", 0);
  Node* node = reinterpret_cast<Node*>(tree.GetItemData(root));
  tree.widget()->resize(200, 100);
  tree.widget()->show();
  ASSERT_TRUE(testing::WaitFor([&] { return node->asked > 0; }));
  node->label = "Renamed";
  const int before = node->asked;
  // The text is dropped for a callback item, yet the row is still reported as changed.
  tree.SetItemText(root, "ignored for a callback item");
  // repaint paints at once, so the count can be checked on the next line without waiting.
  tree.widget()->viewport()->repaint();
  EXPECT_GT(node->asked, before);
  EXPECT_EQ(tree.GetItemText(root), "Renamed");
  EXPECT_FALSE(testing::GrabToPng(tree.widget(), "Tree_TextAskedOnPaint").empty());
}

TEST_F(TreeFixture, ChildrenComeOnExpansionAndGoOnCollapseReset) {
  const TreeItem root = owner.Add(TVI_ROOT, "R", 3);
  tree.widget()->resize(200, 200);
  tree.widget()->show();
  EXPECT_EQ(tree.GetChildItem(root), TVI_NULL);  // lazy: nothing before expansion
  // Expanding through the view (the user's click) fetches the children.
  tree.widget()->expand(tree.model()->IndexOf(root));
  EXPECT_EQ(Dump(tree, tree.GetRootItem()), "R\n  R.1\n  R.2\n  R.3\n");
  EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED));
  const TreeItem first = tree.GetChildItem(root);
  // R.1 was made with one child, so expanding it adds R.1.1.
  tree.Expand(first, TVE_EXPAND);
  EXPECT_EQ(Dump(tree, tree.GetRootItem()), "R\n  R.1\n    R.1.1\n  R.2\n  R.3\n");
  EXPECT_FALSE(testing::GrabToPng(tree.widget(), "Tree_LazyChildren").empty());
  // Collapse through the view: the owner resets the children (rows removed).
  tree.widget()->collapse(tree.model()->IndexOf(root));
  EXPECT_EQ(Dump(tree, tree.GetRootItem()), "R\n");
  EXPECT_EQ(tree.model()->rowCount(tree.model()->IndexOf(root)), 0);
  EXPECT_TRUE(tree.model()->hasChildren(tree.model()->IndexOf(root)));  // the button stays
  // The reset also cleared the expanded-once mark, so the owner is asked again and builds new
  // children; R.1 comes back collapsed.
  tree.Expand(root, TVE_EXPAND);
  EXPECT_EQ(Dump(tree, tree.GetRootItem()), "R\n  R.1\n  R.2\n  R.3\n");
  // Each expansion is told once, whether it came from the view or from Expand. R.1 gets no
  // collapse entry because it was removed with its parent's children.
  EXPECT_EQ(owner.log, (std::vector<std::string>{"expand R", "expand R.1", "collapse R", "expand R"}));
}

TEST_F(TreeFixture, InsertFirstAfterSiblingAndNavigation) {
  const TreeItem root = owner.Add(TVI_ROOT, "R", 0);
  const TreeItem b = owner.Add(root, "b", 0);
  TreeInsert first;
  first.parent = root;
  // The list under R goes from b to a, b with TVI_FIRST, and then to a, a2, b by inserting after
  // a.
  first.after = TVI_FIRST;
  first.textCallback = false;
  first.children = 0;
  first.text = "a";
  const TreeItem a = tree.InsertItem(first);
  TreeInsert after = first;
  after.after = a;
  after.text = "a2";
  const TreeItem a2 = tree.InsertItem(after);
  EXPECT_EQ(Dump(tree, root), "R\n  a\n  a2\n  b\n");
  EXPECT_EQ(tree.GetPrevSiblingItem(b), a2);
  EXPECT_EQ(tree.GetPrevSiblingItem(a), TVI_NULL);
  EXPECT_EQ(tree.GetParentItem(a2), root);
  EXPECT_EQ(tree.GetParentItem(root), TVI_NULL);
  tree.widget()->resize(200, 200);
  tree.widget()->show();
  // R is still collapsed, so this has to expand it; the owner finds children there already and
  // adds none.
  tree.EnsureVisible(b);
  EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED));
  const QRect rect = tree.GetItemRect(b);
  ASSERT_FALSE(rect.isEmpty());
  EXPECT_EQ(tree.HitTest(rect.center()), b);
  tree.SelectItem(a2);
  EXPECT_EQ(tree.GetSelectedItem(), a2);
  EXPECT_TRUE(tree.GetItemState(a2, TVIS_SELECTED));
}

TEST_F(TreeFixture, HandlesWithTheTopBitSetAreItemsLikeOthers) {
  // A signed handle would be negative here; the handle must still count as an ordinary item and
  // not as one of the reserved values.
  tree.model()->SetNextHandle(0x80000001u);
  const TreeItem item = owner.Add(TVI_ROOT, "High", 0);
  EXPECT_EQ(item, 0x80000001u);
  EXPECT_EQ(tree.GetItemText(item), "High");
}

TEST_F(TreeFixture, DeletedItemGoesAtOnceItsObjectAfterTheNotice) {
  const TreeItem root = owner.Add(TVI_ROOT, "R", 2);
  tree.Expand(root, TVE_EXPAND);
  const TreeItem child = tree.GetChildItem(root);
  // The pointer is read first, because the item data can no longer be asked for once the item is
  // deleted.
  Node* node = reinterpret_cast<Node*>(tree.GetItemData(child));
  // A handler that deletes its own item and still uses its object after.
  std::string seen;
  {
    // While this scope is open, the object's deletion waits; leaving the block runs it, which is
    // why nothing is pending afterwards.
    DispatchScope notice;
    tree.DeleteItem(child);
    EXPECT_FALSE(tree.ItemExists(child));
    seen = node->label;  // ASan: the object is still alive here
  }
  EXPECT_EQ(seen, "R.1");
  EXPECT_EQ(PendingDeferred(), 0u);
  EXPECT_EQ(Dump(tree, root), "R\n  R.2\n");
}

}  // namespace
}  // namespace tolvex::ui
