#pragma once
// A guideline tree over a model loaded in the test: a printable document
// with the engine, the guideline view on it, and a dump of the tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/tree/TypeSefTreeNode.h"
#include "platform/ui/commands.h"
#include "support/editor_engine.h"

namespace tolvex::korvantide::testing {

// The document side of the tree: the engine and the print objects.
class TreeDocument : public CTypeDocumentPrintObj {
 public:
  explicit TreeDocument(editor::CoSefEngine* engine) { engine_ = engine; }
  void OnShowPage(int32_t page) override { shownPage = page; }
  int32_t shownPage = 0;
};

class TreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<CKorvantideView>(nullptr);
    document.AddView(view.get());
  }
  void TearDown() override {
    view->DeleteAllNodes();
    ui::FlushDeferred();
    document.RemoveView(view.get());
  }
  // Loads a guideline file and builds the tree; the load's result.
  int32_t Open(const std::string& path) {
    const int32_t result = model.engine.Import(path);
    document.SetPathName(path, false);
    view->BuildTree();
    return result;
  }
  // Loads SEF text into the model only (no tree).
  int32_t LoadText(const std::string& text) { return model.engine.Import(model.folder.Write("in.sef", text)); }
  // Loads SEF text (lines joined by CR LF) and builds the tree.
  int32_t OpenText(const std::string& text) { return Open(model.folder.Write("in.sef", text)); }

  ui::TreeCtrl& Tree() { return view->GetTreeCtrl(); }
  CTypeSefTreeNode* NodeOf(ui::TreeItem item) {
    CTypeSefTreeNode* node = nullptr;
    view->LookupNode(item, &node);
    return node;
  }
  CTypeSefTreeNode* Root() {
    CTypeSefTreeNode* node = nullptr;
    view->GetRootNode(&node);
    return node;
  }
  // The children's labels of an item.
  std::vector<std::string> Labels(ui::TreeItem parent) {
    std::vector<std::string> out;
    for (ui::TreeItem i = Tree().GetChildItem(parent); i != ui::TVI_NULL; i = Tree().GetNextSiblingItem(i))
      out.push_back(Tree().GetItemText(i));
    return out;
  }
  // Expands every item, deepest last, as a user opening each directory.
  void ExpandAll(ui::TreeItem item) {
    for (ui::TreeItem i = item; i != ui::TVI_NULL; i = Tree().GetNextSiblingItem(i)) {
      if (CTypeSefTreeNode* node = NodeOf(i); node && node->GetHasChildren()) view->Expand(i);
      ExpandAll(Tree().GetChildItem(i));
    }
  }
  // One line per item: indent, label, kind (the image) and "+" for an
  // item that says it has children.
  std::string Dump(ui::TreeItem item, int depth = 0) {
    std::string out;
    for (ui::TreeItem i = item; i != ui::TVI_NULL; i = Tree().GetNextSiblingItem(i)) {
      CTypeSefTreeNode* node = NodeOf(i);
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + Tree().GetItemText(i) + " [" +
             std::to_string(Tree().model()->Image(i)) + (node && node->GetHasChildren() ? "+" : "") + "]\n";
      out += Dump(Tree().GetChildItem(i), depth + 1);
    }
    return out;
  }
  std::string Dump() { return Dump(Tree().GetRootItem()); }

  editor::testing::EditorFixture model;
  TreeDocument document{&model.engine};
  std::unique_ptr<CKorvantideView> view;
};

}  // namespace tolvex::korvantide::testing
