// The node base and its intermediate bases: properties, item operations
// without an item, copying the numbers down, labels, model lookups, the
// shared container refresh, deletion deferred to the end of a command and
// the layout node's children.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/SefCore_PRIVATE/oPrivate.h"
#include "editor/SefCore_SEMREF/oSemRef.h"
#include "editor/SefCore_VALREF/oValRef.h"
#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefNodeBases.h"
#include "platform/ui/hooks.h"
#include "tree/tree_fixture.h"

namespace tolvex::korvantide {
namespace {

using editor::testing::Lines;
using testing::TreeFixture;

// Counts the living Leaf and Layout objects. SetUp resets it and TearDown expects 0, so a node
// that is leaked fails the test, and one deleted twice is likely to show as a negative count.
int g_alive = 0;

// A base made concrete (its label is its own).
template <class Base>
struct Concrete : Base {
  using Base::Base;
  // The explicit this-> is required because label_ belongs to a base that depends on the template
  // parameter.
  const std::string& GetLabel() override { return this->label_; }
};

// A leaf that counts its lives and keeps its number.
struct Leaf : CTypeSefTreeNode {
  Leaf(CTypeSefTreeView* view, std::string name) : CTypeSefTreeNode(view, kKindLabel, kNoMenu), text(std::move(name)) {
    ++g_alive;
  }
  ~Leaf() override { --g_alive; }
  const std::string& GetLabel() override {
    // Rebuilt on each call from the current number, so a label read after renumbering shows the
    // new position.
    label_ = text + " #" + std::to_string(number);
    return label_;
  }
  void SetOrdinal(int32_t n) override { number = n; }
  int32_t GetOrdinal() const override { return number; }
  std::string text;
  int32_t number = 0;
};

// A container over the .PRIVATE blocks, built as every container builds.
struct Blocks : CTypeSefTreeNode {
  // The container reads its children from the engine's table each time it expands and stores none
  // itself. A test can therefore change the table first and then check how the tree catches up.
  explicit Blocks(CTypeSefTreeView* view) : CTypeSefTreeNode(view, kKindPrivates, kMenuPrivates) {}
  const std::string& GetLabel() override {
    label_ = "blocks";
    return label_;
  }
  editor::CTypeSection* Table() const { return GetSefEngine()->GetPrivatesTable(); }
  void UpdateHasChildren() override { SetHasChildrenFromCount(Table()->GetCount()); }
  int32_t Refresh() override { return RefreshContainer(); }
  int32_t Expand() override {
    // Table numbers start at 1, and the leaf's ordinal is that same number, which is how a node
    // finds its model object again. An entry that is not a CoPrivate ends the expansion with
    // kNodeNotFound, leaving the leaves inserted so far.
    for (int32_t i = 1; i <= Table()->GetCount(); ++i) {
      auto* block = dynamic_cast<editor::CoPrivate*>(Table()->GetItemByNumNoError(i));
      if (!block) return kNodeNotFound;
      auto* leaf = new Leaf(GetView(), block->GetName());
      // The number goes in before the insertion because the label is made from it.
      leaf->SetOrdinal(i);
      leaf->UpdateHasChildren();
      InsertChild(leaf);
    }
    return 0;
  }
};

// A private node of a given block number.
struct Private : CTypeSefPrivateNode {
  // Holds the block number that ResolvePrivate looks up, so a test can try numbers with no block
  // behind them.
  Private(CTypeSefTreeView* view, int32_t number) : CTypeSefPrivateNode(view, kKindPrivates, kNoMenu), block(number) {}
  const std::string& GetLabel() override { return label_; }
  int32_t GetBlockNumber() const override { return block; }
  int32_t block;
};

// A value node (value lists).
struct Value : CTypeSefValueNode {
  explicit Value(CTypeSefTreeView* view) : CTypeSefValueNode(view, kKindValLists, kNoMenu) {}
  const std::string& GetLabel() override { return label_; }
};

// Layout nodes with printable children of their own.
struct Layout : CTypeSefLayoutNode {
  // The view is passed twice because it serves the base both as the tree and as the viewer for
  // printing.
  Layout(CKorvantideView* view, std::string name)
      : CTypeSefLayoutNode(view, view, kKindLayoutItem, kNoMenu), text(std::move(name)) {
    ++g_alive;
  }
  ~Layout() override { --g_alive; }
  const std::string& GetLabel() override {
    label_ = text;
    return label_;
  }
  std::string GetPageSetId() override { return {}; }
  int32_t BuildPrintChildren() override { return 0; }
  int32_t Paint(ui::DC&, const ui::Rect&, int32_t, int32_t&, int32_t& more) override {
    // Nothing is drawn and y stays where it is; 0 tells the caller that no part of this item is
    // left for another page.
    more = 0;
    return 0;
  }
  void PaintPageTop(ui::DC&, const ui::Rect&, int32_t&) override {}
  std::string text;
};

// Runs each test on a fresh tree and checks that no counted node survives it.
struct NodeTest : TreeFixture {
  void SetUp() override {
    TreeFixture::SetUp();
    g_alive = 0;
  }
  void TearDown() override {
    // The base goes first: its teardown releases the nodes still in the tree, and the count can be
    // 0 only after that.
    TreeFixture::TearDown();
    EXPECT_EQ(g_alive, 0);
  }
  // A root of the tree's own (the test's container hangs under it).
  Blocks* InsertBlocks() {
    auto* blocks = new Blocks(view.get());
    // The view takes the node over here, so tests keep the returned pointer but do not delete it.
    view->InsertRootNode(CTreeItemRef{}, "", blocks, kKindPrivates, true);
    blocks->UpdateHasChildren();
    return blocks;
  }
};

TEST_F(NodeTest, PropertiesKeepTheLastValueAndEveryKey) {
  Leaf node(view.get(), "n");
  // Starts non-empty to show that reading an absent key clears the output instead of leaving the
  // caller's old text.
  std::string value = "old";
  node.GetProperty("absent", value);
  EXPECT_EQ(value, "");
  node.SetProperty("Name", "a");
  node.SetProperty("Name", "b");
  node.GetProperty("Name", value);
  EXPECT_EQ(value, "b");
  // The key list records each SetProperty call, so a key set twice appears twice, while its value
  // is just the last one.
  EXPECT_EQ(node.GetPropertyKeys(), (std::vector<std::string>{"Name", "Name"}));
  node.ClearProperties();
  const std::vector<std::string> eight = {"h", "g", "f", "e", "d", "c", "b", "a"};
  for (const std::string& key : eight) node.SetProperty(key, key + key);
  // The key list keeps the order of setting, h to a, whereas the map below is sorted and begins
  // with a.
  EXPECT_EQ(node.GetPropertyKeys(), eight);
  EXPECT_EQ(node.GetProperties().size(), 8u);
  EXPECT_EQ(node.GetProperties().begin()->first, "a");  // the map orders by bytes
}

TEST_F(NodeTest, ANodeWithoutItemIgnoresItemOperations) {
  Leaf node(view.get(), "free");
  node.ExpandItem();
  // Must leave the node itself alone. It lives on the stack, and the count of 1 below confirms
  // that it was not destroyed.
  node.DeleteItem();
  node.EnsureVisible();
  EXPECT_FALSE(node.IsExpanded());
  EXPECT_FALSE(node.HasChildItem());
  EXPECT_EQ(node.GetParentNode(), nullptr);
  EXPECT_EQ(node.DeleteChildItems(), 0);
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(Tree().GetCount(), 0u);
  ui::Point p;
  // There is no hover point until one is set, and the return value is how a caller learns that.
  EXPECT_FALSE(node.GetHoverPoint(p));
  node.SetHoverPoint(ui::Point{3, 4});
  EXPECT_TRUE(node.GetHoverPoint(p));
  EXPECT_EQ(p, (ui::Point{3, 4}));
  // The defaults of the slots.
  EXPECT_TRUE(node.IsOwned());
  EXPECT_FALSE(node.IsModified());
  EXPECT_FALSE(node.HasPopup());
  CNodeLabel label(view.get(), "ERROR!Segment X not defined.");
  EXPECT_EQ(label.GetLabel(), "ERROR!Segment X not defined.");
  EXPECT_EQ(label.GetKind(), 118);
  EXPECT_EQ(label.GetMenu(), 0);
  EXPECT_EQ(label.GetOrdinal(), kNoOrdinal);
  label.UpdateHasChildren();
  EXPECT_EQ(label.GetHasChildren(), 0);
}

// Sets a distinct value on each level of the base classes, so a level missing from the copy chain
// shows up as its own failed line. Kind, menu and the modified mark belong to the node and must
// stay those of the target.
TEST_F(NodeTest, CopyFromCopiesEveryLevelButNotTheNodesOwn) {
  Concrete<CTypeSefPrintNode> source(view.get(), 5, 190);
  source.SetSetId("850");
  source.SetSetText("a");
  source.SetSegmentRefPosition(3);
  source.SetSegmentText("b");
  source.SetCompositePosition(2);
  source.SetCompositeText("c");
  source.SetElementPosition(7);
  source.SetPathText("850/3///2-7");
  source.SetNote(NoteKind::kPurpose, "purpose");
  source.SetNote(NoteKind::kSetComment, "comment");
  source.SetReferenceId("C001");
  source.SetRefText(1, "r2");
  source.SetDictText("d");
  source.SetDictNumber(9);
  source.SetPrintText(2, "p3");
  // Marked so that the unmodified copy below proves that the mark is not carried over.
  source.SetModified();
  Concrete<CTypeSefPrintNode> copy(view.get(), 6, 0);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetSetId(), "850");
  EXPECT_EQ(copy.GetSetText(), "a");
  EXPECT_EQ(copy.GetSegmentRefPosition(), 3);
  EXPECT_EQ(copy.GetSegmentText(), "b");
  EXPECT_EQ(copy.GetCompositePosition(), 2);
  EXPECT_EQ(copy.GetCompositeText(), "c");
  EXPECT_EQ(copy.GetElementPosition(), 7);
  EXPECT_EQ(copy.GetPathText(), "850/3///2-7");
  EXPECT_EQ(copy.GetNote(NoteKind::kPurpose), "purpose");
  EXPECT_EQ(copy.GetNote(NoteKind::kSetComment), "comment");
  EXPECT_EQ(copy.GetReferenceId(), "C001");
  EXPECT_EQ(copy.GetRefText(1), "r2");
  EXPECT_EQ(copy.GetDictText(), "d");
  EXPECT_EQ(copy.GetDictNumber(), 9);
  EXPECT_EQ(copy.GetPrintText(2), "p3");
  EXPECT_EQ(copy.GetKind(), 6);
  EXPECT_EQ(copy.GetMenu(), 0);
  EXPECT_FALSE(copy.IsModified());

  // The other branches of the node bases add their own numbers. The set id checked here also shows
  // that the rule node's copy still includes the shared fields.
  Concrete<CTypeSefSemRefNode> rule(view.get(), 12, 269);
  rule.SetReferenceNumber(4);
  rule.SetRuleNumber(2);
  rule.SetSetId("810");
  Concrete<CTypeSefSemRefNode> ruleCopy(view.get(), 12, 269);
  ruleCopy.CopyFrom(rule);
  EXPECT_EQ(ruleCopy.GetReferenceNumber(), 4);
  EXPECT_EQ(ruleCopy.GetRuleNumber(), 2);
  EXPECT_EQ(ruleCopy.GetSetId(), "810");
  Concrete<CTypeSefObjVarNode> var(view.get(), 112, 239);
  var.SetVariableNumber(5);
  var.SetItemNumber(6);
  Concrete<CTypeSefObjVarNode> varCopy(view.get(), 112, 270);
  varCopy.CopyFrom(var);
  EXPECT_EQ(varCopy.GetVariableNumber(), 5);
  EXPECT_EQ(varCopy.GetItemNumber(), 6);
  Value value(view.get());
  value.SetListNumber(2);
  value.SetValueNumber(3);
  Value valueCopy(view.get());
  valueCopy.CopyFrom(value);
  EXPECT_EQ(valueCopy.GetListNumber(), 2);
  EXPECT_EQ(valueCopy.GetValueNumber(), 3);
}

// A one-character position gets a leading zero, "7" giving "07", two characters stay as they are,
// and an empty position gives "00".
TEST_F(NodeTest, ElementUseLabelsPadThePosition) {
  struct Case {
    const char* position;
    const char* label;
  } cases[] = {
      {"7", "07.  355, Unit  [M, ID, 2, 2]  "},
      {"12", "12.  355, Unit  [M, ID, 2, 2]  "},
      {"10", "10.  355, Unit  [M, ID, 2, 2]  "},
      {"", "00.  355, Unit  [M, ID, 2, 2]  "},
  };
  for (const Case& c : cases) {
    Concrete<CTypeSefElementUseNode> use(view.get(), 20, 206);
    use.position = c.position;
    use.SetElementId("355");
    use.SetNote(NoteKind::kNameOrTitle, "Unit");
    use.requirement = "M";
    use.dataType = "ID";
    use.minimumLength = 2;
    use.maximumLength = 2;
    EXPECT_EQ(use.GetUseLabel(), c.label) << c.position;
    EXPECT_EQ(use.GetReferenceId(), "355");
  }
}

TEST_F(NodeTest, LookupsFindTheModelObjectAtTheirNumberOnly) {
  ASSERT_GE(OpenText(Lines({".VER 1.6", ".INI", "T,,004 010,X,X12", ".PRIVATE ONE", ".A 1", ".PUBLIC", ".PRIVATE TWO",
                            ".PUBLIC", ".VALLISTS", "COLORS=\"Colours\"", "'RED", "'BLUE"})),
            0);
  struct Case {
    int32_t number;
    const char* name;  // nullptr: not found
  } cases[] = {{1, "ONE"}, {2, "TWO"}, {0, nullptr}, {3, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    Private node(view.get(), c.number);
    // An address that is compared but never dereferenced. Unlike null, it reveals a failed lookup
    // that overwrites the output, even if it writes null.
    editor::CoPrivate* sentinel = reinterpret_cast<editor::CoPrivate*>(&node);
    editor::CoPrivate* found = sentinel;
    // Block numbers start at 1, so with two blocks loaded 0, 3 and -1 all have to fail with a
    // negative result.
    const int32_t result = node.ResolvePrivate(&found);
    if (c.name) {
      EXPECT_EQ(result, 0);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->GetName(), c.name);
    } else {
      EXPECT_LT(result, 0) << c.number;
      EXPECT_EQ(found, sentinel) << "out untouched on failure";
    }
  }
  Value value(view.get());
  editor::CoValList* list = nullptr;
  value.SetListNumber(1);
  ASSERT_EQ(value.ResolveValList(&list), 0);
  EXPECT_EQ(list->GetName(), "COLORS");
  // One value list is loaded, so number 2 is just past the end.
  value.SetListNumber(2);
  EXPECT_LT(value.ResolveValList(&list), 0);
  // A section without a table object of that kind finds nothing.
  Concrete<CTypeSefSemRefNode> rule(view.get(), 12, 0);
  editor::CoObject* none = nullptr;
  rule.SetReferenceNumber(1);
  EXPECT_LT(rule.ResolveSemRef(&none), 0);
}

// One reference carries two bracketed rules, so both numbers are needed: reference 1 with rule 1
// is USAGE, and with rule 2 LOCALCODE. Rule numbers also start at 1, which makes 0 a miss.
TEST_F(NodeTest, ASemanticRuleNodeFindsItsRuleByReferenceAndRuleNumber) {
  ASSERT_GE(LoadText(Lines({".VER 1.6", ".INI", "T,,004 010,X,X12", ".SEMREFS",
                            "850/2///=[A'Y'EQ:USAGE:1:][C'1'EQ:LOCALCODE:A1:PARM]"})),
            0);
  Concrete<CTypeSefSemRefNode> rule(view.get(), 12, 0);
  rule.SetReferenceNumber(1);
  editor::CoSemanticRule* found = nullptr;
  const struct {
    int32_t ruleNumber;
    const char* type;  // nullptr: none found
  } cases[] = {{1, "USAGE"}, {2, "LOCALCODE"}, {3, nullptr}, {0, nullptr}};
  for (const auto& c : cases) {
    // Cleared for each case, since a hit left over from the round before would hide a failed
    // lookup that had changed nothing.
    found = nullptr;
    rule.SetRuleNumber(c.ruleNumber);
    const int32_t result = rule.ResolveSemanticRule(&found);
    if (c.type) {
      ASSERT_EQ(result, 0) << c.ruleNumber;
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->GetType(), c.type);
    } else {
      EXPECT_LT(result, 0) << c.ruleNumber;
      EXPECT_EQ(found, nullptr);
    }
  }
  // Rule number 1 is valid under the first reference, so this failure comes from the missing
  // second reference.
  rule.SetReferenceNumber(2);
  rule.SetRuleNumber(1);
  EXPECT_LT(rule.ResolveSemanticRule(&found), 0);
}

// Follows one container from empty to filled and back. A collapsed container just updates its
// expand mark, an expanded one rebuilds its children, and replaced nodes stay alive until the
// running command ends.
TEST_F(NodeTest, AContainerShowsItsButtonFromTheCountAndRebuildsWhenExpanded) {
  ASSERT_GE(LoadText(Lines({".VER 1.6", ".INI", "T,,004 010,X,X12"})), 0);
  Blocks* blocks = InsertBlocks();
  EXPECT_EQ(blocks->GetHasChildren(), 0);  // no model object, no expand button
  auto* privates = static_cast<editor::CoPrivatesTable*>(model.engine.GetPrivatesTable());
  editor::CoPrivate* added = nullptr;
  ASSERT_GE(privates->AddPrivate("PRIVATE", "FIRST", &added), 0);
  EXPECT_EQ(blocks->Refresh(), 0);  // collapsed: only the mark
  EXPECT_EQ(blocks->GetHasChildren(), 1);
  EXPECT_FALSE(blocks->HasChildItem());
  blocks->ExpandItem();
  EXPECT_EQ(Labels(blocks->GetItem()), std::vector<std::string>{"FIRST #1"});
  ASSERT_GE(privates->AddPrivate("PRIVATE", "SECOND", &added), 0);
  {
    // Deletions wait for the end of this scope. The refresh makes two new leaves while the old one
    // still lives, so the count goes from 1 to 3 here and drops to 2 after the closing brace.
    ui::DispatchScope command;  // the refresh runs inside a command
    const int before = g_alive;
    EXPECT_EQ(blocks->Refresh(), 0);
    EXPECT_EQ(g_alive, before + 2);  // the old child lives until the command returns
  }
  EXPECT_EQ(g_alive, 2);
  EXPECT_EQ(Labels(blocks->GetItem()), (std::vector<std::string>{"FIRST #1", "SECOND #2"}));
  EXPECT_TRUE(blocks->IsExpanded());
  // Removing the first renumbers the second; it then finds the model object at 1.
  CTypeSefTreeNode* first = nullptr;
  view->GetChildNode(blocks, &first);
  bool removed = false;
  // The model is changed first, while the node still has the ordinal 1 that names the block to
  // remove.
  ASSERT_GE(privates->RemoveAt(first->GetOrdinal(), removed), 0);
  const ui::TreeItem firstItem = first->GetItem();
  {
    ui::DispatchScope command;
    // Renumbering has to come before DeleteItem, because it finds the followers from the item
    // being removed. SECOND goes from 2 to 1 and so matches its new place in the table.
    view->RenumberSiblings(firstItem, first->GetOrdinal());
    blocks->SetModified();
    first->DeleteItem();
    EXPECT_EQ(first->GetLabel(), "FIRST #1");  // still there for the command's end
  }
  EXPECT_EQ(Labels(blocks->GetItem()), std::vector<std::string>{"SECOND #1"});
  EXPECT_TRUE(blocks->IsModified());
  EXPECT_TRUE(document.IsModified());  // the document keeps the mark of its own
  EXPECT_TRUE(view->IsModified());
  // Deleting the children leaves none, first to last.
  EXPECT_EQ(blocks->DeleteChildItems(), 0);
  // No command is open here, so the deleted leaves are released by this flush and not by the end
  // of a scope.
  ui::FlushDeferred();
  EXPECT_FALSE(blocks->HasChildItem());
  EXPECT_EQ(g_alive, 0);
  // Clearing through the view must also clear the document's own mark, as the last check shows.
  view->ClearModified();
  EXPECT_FALSE(view->IsModified());
  EXPECT_FALSE(document.IsModified());
}

TEST_F(NodeTest, RemovingAsksFirstRenumbersTheFollowersAndMarksTheParent) {
  auto scripted = std::make_unique<ui::ScriptedHooks>();
  ui::ScriptedHooks* hooks = scripted.get();
  // The hooks are shared by the whole process, so the previous ones are kept and put back at the
  // end of the test.
  std::unique_ptr<ui::UserHooks> old = ui::ReplaceHooks(std::move(scripted));
  ASSERT_GE(LoadText(Lines({".VER 1.6", ".INI", "T,,004 010,X,X12", ".PRIVATE ONE", ".PUBLIC", ".PRIVATE TWO",
                            ".PUBLIC", ".PRIVATE THREE", ".PUBLIC"})),
            0);
  Blocks* blocks = InsertBlocks();
  blocks->ExpandItem();
  ASSERT_EQ(Labels(blocks->GetItem()), (std::vector<std::string>{"ONE #1", "TWO #2", "THREE #3"}));
  CTypeSefTreeNode* second = nullptr;
  view->GetChildNode(blocks, &second);
  // The same variable serves as input and output, stepping from the first child to the second.
  view->GetNextSiblingNode(second, &second);
  auto* privates = static_cast<editor::CoPrivatesTable*>(model.engine.GetPrivatesTable());
  // The command of the second block: No changes nothing anywhere.
  const auto remove = [&](int32_t answer) {
    // Keeps the removed node alive until the lambda returns. After a Yes, second points to a
    // deleted node and must not be used again.
    ui::DispatchScope command;
    hooks->ExpectMessageBox(answer);
    // Asked before anything is touched, so No leaves the model, the tree and the marks as they
    // were.
    if (!CTypeSefTreeNode::ConfirmRemoval("Are you sure you want to remove it?")) return;
    bool removed = false;
    // A failed ASSERT returns from this lambda alone, so the test body would carry on after it.
    ASSERT_GE(privates->RemoveAt(second->GetOrdinal(), removed), 0);
    // Takes out the item, renumbers the nodes after it and marks the parent. It relies on the
    // model entry being gone already, so that THREE moves to 2 in both places.
    second->RemoveOwnItem(true);
  };
  remove(ui::IDNO);
  EXPECT_EQ(hooks->boxes().back().type, ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
  EXPECT_EQ(privates->GetCount(), 3);
  EXPECT_EQ(Labels(blocks->GetItem()).size(), 3u);
  EXPECT_FALSE(blocks->IsModified());
  EXPECT_FALSE(document.IsModified());
  remove(ui::IDYES);
  EXPECT_EQ(Labels(blocks->GetItem()), (std::vector<std::string>{"ONE #1", "THREE #2"}));
  EXPECT_TRUE(blocks->IsModified());
  EXPECT_TRUE(document.IsModified());
  // The renumbered node now addresses the model object at 2.
  CTypeSefTreeNode* third = nullptr;
  view->GetChildNode(blocks, &third);
  view->GetNextSiblingNode(third, &third);
  EXPECT_EQ(static_cast<editor::CoPrivate*>(privates->GetItemByNumNoError(third->GetOrdinal()))->GetName(), "THREE");
  hooks->ExpectMessageBox(ui::IDYES);
  // With true as the second argument the question is shown without the warning icon.
  EXPECT_TRUE(CTypeSefTreeNode::ConfirmRemoval("Loop?", true));
  EXPECT_EQ(hooks->boxes().back().type, ui::MB_YESNO);
  EXPECT_TRUE(hooks->unexpected().empty());
  ui::ReplaceHooks(std::move(old));
}

// The factory passed to AddChildToContainer is called just when the container is already expanded.
// The counter made tells a node built by the factory from one built by Expand.
TEST_F(NodeTest, AnAddedChildShowsAtOnceOrExpandsTheFirstTime) {
  ASSERT_GE(LoadText(Lines({".VER 1.6", ".INI", "T,,004 010,X,X12"})), 0);
  Blocks* blocks = InsertBlocks();
  auto* privates = static_cast<editor::CoPrivatesTable*>(model.engine.GetPrivatesTable());
  editor::CoPrivate* block = nullptr;
  int made = 0;
  const auto add = [&](const char* name) {
    // The table gets the block before the container is told, because an expansion reads its
    // children from the table.
    ASSERT_GE(privates->AddPrivate("PRIVATE", name, &block), 0);
    blocks->AddChildToContainer(privates->GetCount(), [&]() -> CTypeSefTreeNode* {
      ++made;
      auto* leaf = new Leaf(view.get(), name);
      leaf->SetOrdinal(privates->GetCount());
      return leaf;
    });
  };
  // The first child of a collapsed, empty container: the expansion builds it.
  add("FIRST");
  EXPECT_TRUE(blocks->IsExpanded());
  // The first expansion already made the leaf from the table. Calling the factory as well would
  // have shown FIRST twice.
  EXPECT_EQ(made, 0);
  EXPECT_EQ(Labels(blocks->GetItem()), std::vector<std::string>{"FIRST #1"});
  EXPECT_TRUE(blocks->IsModified());
  // Expanded: the new child comes last with the next number.
  add("SECOND");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(Labels(blocks->GetItem()), (std::vector<std::string>{"FIRST #1", "SECOND #2"}));
  // Collapsed with children: it stays collapsed; the next expansion shows it.
  view->GetTreeCtrl().Expand(blocks->GetItem(), ui::TVE_COLLAPSE);
  add("THIRD");
  // The factory is not called for a collapsed container; the block waits in the table for the next
  // expansion.
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(blocks->IsExpanded());
}

TEST_F(NodeTest, ALayoutNodeOwnsItsChildrenAlsoWhenTheyAreInTheTree) {
  auto* top = new Layout(view.get(), "top");
  view->InsertRootNode(CTreeItemRef{}, "", top, 0, true);
  auto* a = new Layout(view.get(), "a");
  auto* b = new Layout(view.get(), "b");
  auto* b1 = new Layout(view.get(), "b1");
  // Gives the child to its parent without putting it in the tree; InsertChildren does that later,
  // and the ownership stays with the parent.
  top->AddLayoutChild(a);
  top->AddLayoutChild(b);
  b->AddLayoutChild(b1);
  top->InsertChildren();
  EXPECT_EQ(Labels(top->GetItem()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a->GetHasChildren(), 0);
  EXPECT_EQ(b->GetHasChildren(), 1);
  // The child b1 enters the tree through its own parent's call, after top has inserted a and b.
  b->InsertChildren();
  top->ExpandAll();
  EXPECT_TRUE(top->IsExpanded());
  EXPECT_TRUE(b->IsExpanded());
  top->InsertChildren();  // inserted ones are not inserted twice
  EXPECT_EQ(Labels(top->GetItem()).size(), 2u);
  // The view deletes the item of a held child, never the child.
  view->DeleteNode(a->GetItem());
  ui::FlushDeferred();
  // Still top, a, b and b1: deleting the item of a took away its place in the tree but not the
  // object.
  EXPECT_EQ(g_alive, 4);
  EXPECT_EQ(a->GetItem(), ui::TVI_NULL);
  // Clearing the tree deletes the top node, which deletes its children once.
  view->DeleteAllNodes();
  // Reaches 0 without a flush, and it includes a, which had no item any more and could be released
  // just by its parent.
  EXPECT_EQ(g_alive, 0);
}

// Painting a break moves y past the page instead of drawing: with a bottom of 700 it becomes 701,
// so nothing more fits. Setting more to 0 says that the break itself does not continue on the next
// page.
TEST_F(NodeTest, APageBreakEndsThePage) {
  CNodeLayoutItem brk(view.get(), view.get());
  EXPECT_EQ(brk.GetKind(), 123);
  EXPECT_EQ(brk.GetMenu(), 0);
  EXPECT_EQ(brk.GetLabel(), "");
  EXPECT_EQ(brk.GetPageSetId(), "");
  EXPECT_EQ(brk.BuildPrintChildren(), 0);
  EXPECT_EQ(brk.Expand(), 0);
  ui::RecordingDC dc;
  int32_t y = 40;
  int32_t more = 1;
  EXPECT_EQ(brk.Paint(dc, ui::Rect{0, 10, 500, 700}, 1, y, more), 0);
  EXPECT_EQ(y, 701);
  EXPECT_EQ(more, 0);
  EXPECT_TRUE(dc.calls().empty());
}

}  // namespace
}  // namespace tolvex::korvantide
