// The node tree view: the item-key map, inserting, deleting, lookups,
// renumbering and the notices handed to the derived view.
#include <gtest/gtest.h>

#include <QTreeView>
#include <map>
#include <string>
#include <vector>

#include "editor/Korvantide/TypeSefTreeView.h"
#include "editor/tree/TypeSefTreeNode.h"
#include "platform/ui/commands.h"
#include "platform/ui/testing/ui_test.h"

namespace tolvex::korvantide {
namespace {

// Nodes that count their lives.
int g_alive = 0;
// Tests the base tree view alone, with nodes that return a fixed label and a derived view that
// logs its notices. g_alive follows constructions and deletions, so a test can tell a node that
// has left the tree from one that has been freed. Nodes are made with new and handed to the view;
// a test's view goes out of scope before TearDown, which runs deferred deletions and then demands
// that none is left.
struct Node : CTypeSefTreeNode {
  explicit Node(const std::string& label, int16_t children = 0) : CTypeSefTreeNode(nullptr, 0, 0) {
    label_ = label;
    SetHasChildren(children);
    ++g_alive;
  }
  ~Node() override { --g_alive; }
  const std::string& GetLabel() override { return label_; }
  void SetOrdinal(int32_t n) override { ordinal = n; }
  int32_t GetOrdinal() const override { return ordinal; }
  int32_t ordinal = 0;
};

class View : public CTypeSefTreeView {
 public:
  View() : CTypeSefTreeView(nullptr) {}
  ~View() override { DeleteAllNodes(); }
  void OnExpandItem(ui::TreeCtrl&, ui::TreeItem item) override {
    log.push_back("expand " + GetTreeCtrl().GetItemText(item));
    // Adds a child on the first expansion only; a later one finds it and inserts nothing.
    if (GetTreeCtrl().GetChildItem(item) == ui::TVI_NULL) InsertNode(item, new Node("child"), false);
  }
  void OnCollapseItem(ui::TreeCtrl&, ui::TreeItem item) override {
    log.push_back("collapse " + GetTreeCtrl().GetItemText(item));
  }
  std::vector<std::string> log;
};

std::vector<std::string> Labels(View& view, ui::TreeItem parent) {
  std::vector<std::string> out;
  for (ui::TreeItem i = view.GetTreeCtrl().GetChildItem(parent); i != ui::TVI_NULL;
       i = view.GetTreeCtrl().GetNextSiblingItem(i)) {
    out.push_back(view.GetTreeCtrl().GetItemText(i));
  }
  return out;
}

// root > parent > child
struct Chain {
  Node* root;
  Node* parent;
  Node* child;
};
// Parents first: an insert needs the item of the parent, and a node has one only after it has been
// inserted itself. The view then holds the nodes, and the returned pointers are valid until the
// view deletes them.
Chain InsertChain(View& view) {
  Chain c{new Node("root"), new Node("parent"), new Node("child")};
  view.InsertRootNode(CTreeItemRef{}, "", c.root, 0, true);
  view.InsertNode(c.root->GetItem(), c.parent, true);
  view.InsertNode(c.parent->GetItem(), c.child, false);
  return c;
}

struct TreeViewTest : ::testing::Test {
  void SetUp() override { g_alive = 0; }
  void TearDown() override {
    ui::FlushDeferred();
    EXPECT_EQ(g_alive, 0);
  }
};

TEST_F(TreeViewTest, ItemKeysAreSignedDecimals) {
  struct Case {
    ui::TreeItem item;
    const char* key;
  } cases[] = {{1, "1"}, {1234, "1234"}, {0x80000001u, "-2147483647"}, {0xFFFEFFFFu, "-65537"}};
  // The 32-bit handle is read as signed: 0x80000001 is 2147483649, and less 2^32 that gives
  // -2147483647.
  for (const Case& c : cases) EXPECT_EQ(CTypeSefTreeView::ItemKey(c.item), c.key);
  View view;
  view.GetTreeCtrl().model()->SetNextHandle(0x80000001u);
  auto* node = new Node("high");
  view.InsertRootNode(CTreeItemRef{}, "ignored", node, 3, false);
  CTypeSefTreeNode* found = nullptr;
  view.LookupNode(node->GetItem(), &found);
  EXPECT_EQ(found, node);
  EXPECT_EQ(view.GetTreeCtrl().GetItemText(node->GetItem()), "high");  // the text is the node's
  EXPECT_EQ(view.GetTreeCtrl().model()->Image(node->GetItem()), 3);
}

TEST_F(TreeViewTest, InsertBeforeAfterAndRenumber) {
  View view;
  auto* root = new Node("root", 1);
  view.InsertRootNode(CTreeItemRef{}, "", root, 0, true);
  auto* b = new Node("b");
  view.InsertNode(root->GetItem(), b, false);
  auto* a = new Node("a");
  view.InsertSiblingNode(a, b->GetItem(), true);  // before the first child: first
  auto* c = new Node("c");
  view.InsertSiblingNode(c, b->GetItem(), false);
  auto* ab = new Node("ab");
  view.InsertSiblingNode(ab, b->GetItem(), true);  // before b: after its previous sibling
  EXPECT_EQ(Labels(view, root->GetItem()), (std::vector<std::string>{"a", "ab", "b", "c"}));
  // Numbering starts with the sibling after the given one: ab, b and c get 10, 11 and 12, while a
  // keeps 0.
  view.RenumberSiblings(a->GetItem(), 10);
  EXPECT_EQ(ab->GetOrdinal(), 10);
  EXPECT_EQ(b->GetOrdinal(), 11);
  EXPECT_EQ(c->GetOrdinal(), 12);
  EXPECT_EQ(a->GetOrdinal(), 0);
  view.RenumberSiblings(c->GetItem(), 1);  // the last child: nothing follows
  EXPECT_EQ(c->GetOrdinal(), 12);
  CTypeSefTreeNode* n = nullptr;
  EXPECT_EQ(view.GetRootNode(&n), 0);
  EXPECT_EQ(n, root);
  EXPECT_EQ(view.GetChildNode(root, &n), 0);
  EXPECT_EQ(n, a);
  EXPECT_EQ(view.GetNextSiblingNode(a, &n), 0);
  EXPECT_EQ(n, ab);
  EXPECT_EQ(view.GetParentNode(c, &n), 0);
  EXPECT_EQ(n, root);
  EXPECT_EQ(view.GetNextSiblingNode(c, &n), 0);
  // A missing sibling is not an error: the result is 0 and the pointer is set to null, so callers
  // have to test the pointer.
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(view.GetParentNode(root, &n), 0);
  EXPECT_EQ(n, nullptr);
}

TEST_F(TreeViewTest, DeleteKeepsChildNodesInTheMapAndNodesNotOwned) {
  View view;
  auto [root, parent, child] = InsertChain(view);
  auto* kept = new Node("kept");
  kept->SetOwned(false);
  view.InsertNode(root->GetItem(), kept, false);
  EXPECT_EQ(view.NodeCount(), 4u);
  {
    // While the scope is open, deletion of nodes waits, so a node can finish a command that
    // removes its own item. When it closes, four nodes become three: root, child and kept.
    ui::DispatchScope command;  // a node's command deletes its own item
    EXPECT_EQ(view.DeleteNode(parent->GetItem()), 0);
    EXPECT_EQ(parent->GetLabel(), "parent");  // still alive until the command returns
  }
  EXPECT_EQ(g_alive, 3);  // the child's node stays in the map
  EXPECT_EQ(view.NodeCount(), 3u);
  const ui::TreeItem keptItem = kept->GetItem();
  EXPECT_EQ(view.DeleteNode(keptItem), 0);
  CTypeSefTreeNode* found = nullptr;
  view.LookupNode(keptItem, &found);
  EXPECT_EQ(found, kept);  // not owned: survives with its key
  EXPECT_EQ(view.DeleteNode(ui::TVI_NULL), 0);
  // Read before the deletion, since root points to freed memory afterwards.
  const ui::TreeItem rootItem = root->GetItem();
  view.DeleteAllNodes();
  // This also frees kept: SetOwned(false) protects a node from DeleteNode, not from
  // DeleteAllNodes.
  EXPECT_EQ(g_alive, 0);
  EXPECT_TRUE(view.IsTreeNotReady());
  EXPECT_EQ(view.GetTreeCtrl().GetItemText(rootItem), "");  // nothing asked of deleted nodes
}

TEST_F(TreeViewTest, AReusedKeyDeletesTheStaleNode) {
  View view;
  auto [root, parent, child] = InsertChain(view);
  const ui::TreeItem childItem = child->GetItem();
  view.DeleteNode(parent->GetItem());
  ui::FlushDeferred();
  EXPECT_EQ(g_alive, 2);  // root and the stale child
  // Forces the model to hand out the deleted child's handle again, so the new node meets the old
  // map entry under the same key.
  view.GetTreeCtrl().model()->SetNextHandle(childItem);
  auto* fresh = new Node("fresh");
  view.InsertNode(root->GetItem(), fresh, false);
  ASSERT_EQ(fresh->GetItem(), childItem);
  // The stale child was freed and fresh was added: 2 - 1 + 1. From here on child must not be used.
  EXPECT_EQ(g_alive, 2);  // root and fresh
  CTypeSefTreeNode* found = nullptr;
  view.LookupNode(childItem, &found);
  EXPECT_EQ(found, fresh);
}

TEST_F(TreeViewTest, ExpandAndCollapseReachTheDerivedView) {
  View view;
  // The 1 marks the root as having children, so it can be expanded before any exist.
  auto* root = new Node("root", 1);
  view.InsertRootNode(CTreeItemRef{}, "", root, 0, true);
  view.widget()->resize(200, 120);
  view.widget()->show();
  EXPECT_TRUE(view.Expand(root->GetItem()));
  EXPECT_TRUE(view.IsExpanded(root->GetItem()));
  EXPECT_EQ(Labels(view, root->GetItem()), std::vector<std::string>{"child"});
  // Collapsed through the Qt widget itself and not through the view; the notice has to arrive all
  // the same.
  qobject_cast<QTreeView*>(view.widget())->collapse(view.GetTreeCtrl().model()->IndexOf(root->GetItem()));
  EXPECT_FALSE(view.IsExpanded(root->GetItem()));
  // A null item fails without a notice, so the log below holds just the two entries of the root.
  EXPECT_FALSE(view.Expand(ui::TVI_NULL));
  EXPECT_EQ(view.log, (std::vector<std::string>{"expand root", "collapse root"}));
  view.SelectItem(root->GetItem());
  EXPECT_EQ(view.GetTreeCtrl().GetSelectedItem(), root->GetItem());
  ui::testing::GrabToPng(view.widget(), "TreeView_Expanded");
}

}  // namespace
}  // namespace tolvex::korvantide
