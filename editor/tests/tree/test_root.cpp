// The root and its section directories: the tree of corpus guidelines of
// both agencies with every directory expanded, the section list kept in
// step with the model by Refresh, and the labels of the Parts.
#include <gtest/gtest.h>

#include <string>

#include "editor/SefCore_PRIVATE/oPrivate.h"
#include "editor/tree/NodeIni.h"
#include "editor/tree/NodeRoot.h"
#include "tree/tree_fixture.h"

namespace tolvex::korvantide {
namespace {

using editor::testing::Lines;
using testing::TreeFixture;

const std::string kX12 = std::string(TOLVEX_CORPUS) + "/sef/eidx/Aps4010x.sef";
const std::string kEdifact = std::string(TOLVEX_TESTDATA) + "/sef/edifact_orders.sef";

struct RootTest : TreeFixture {
  // The dump with the root's label (the file's path) named.
  std::string DumpAll(const std::string& path) {
    ExpandAll(Tree().GetRootItem());
    std::string dump = Dump();
    dump.replace(0, path.size(), "<path>");
    return dump;
  }
  CNodeRoot* TheRoot() { return dynamic_cast<CNodeRoot*>(Root()); }
  // Adds a line to a section as the reader would.
  void AddRawLine(editor::CTypeSection* table, const std::string& line) {
    editor::CTypeParser* made = nullptr;
    ASSERT_GE(table->ProcessLine(line, 1, &made), 0);
  }
};

TEST_F(RootTest, AnX12CorpusGuidelineFullyExpanded) {
  ASSERT_GE(Open(kX12), 0);
  // The text entries follow the last directory, one per record.
  const std::string dump = DumpAll(kX12);
  const size_t entries = dump.find("    <level 1 note> ");
  ASSERT_NE(entries, std::string::npos);
  size_t count = 0;
  for (size_t at = entries; (at = dump.find(" [116]\n", at)) != std::string::npos; at += 7) ++count;
  EXPECT_EQ(count, static_cast<size_t>(model.engine.GetTextSetsTable()->GetCount()));
  EXPECT_EQ(dump.substr(0, entries),
            "<path> [0+]\n"
            "  Version (.VER 1.3) [1+]\n"
            "  Information (.INI) [2+]\n"
            "    Name: : APS4010X [19]\n"
            "    Functional Group Version: : 004 010 [19]\n"
            "    Agency: : X [19]\n"
            "    Standard Implementaion: : X12-4010 [19]\n"
            "    Description: : EIDX 830 Version 4010 [19]\n"
            "  Private (.PRIVATE) [3+]\n"
            "  Transaction Sets Directory (.SETS) [5+]\n"
            "  Data Segments Directory (.SEGS) [6+]\n"
            "  Composite Elements Directory (.COMS) [7+]\n"
            "  Data Elements Directory (.ELMS) [8+]\n"
            "  Codes Directory (.CODES) [9+]\n"
            "  Transaction Set Text Information (.TEXT,SETS) [15+]\n");
  // Every directory says its kind and menu.
  struct Row {
    SectionSlot slot;
    int32_t kind;
    int32_t menu;
  } rows[] = {{SectionSlot::kVer, 1, 143},  {SectionSlot::kIni, 2, 0},     {SectionSlot::kPrivate, 3, 152},
              {SectionSlot::kSets, 5, 311}, {SectionSlot::kSegs, 6, 203},  {SectionSlot::kComs, 7, 214},
              {SectionSlot::kElms, 8, 225}, {SectionSlot::kCodes, 9, 231}, {SectionSlot::kTextSets, 15, 0}};
  for (const Row& r : rows) {
    CTypeSefTreeNode* node = NodeOf(TheRoot()->GetSectionItem(r.slot));
    ASSERT_NE(node, nullptr) << r.kind;
    EXPECT_EQ(node->GetKind(), r.kind);
    EXPECT_EQ(node->GetMenu(), r.menu) << r.kind;
  }
  EXPECT_EQ(TheRoot()->GetMenu(), 281);
}

TEST_F(RootTest, AnEdifactGuidelineFullyExpanded) {
  ASSERT_GE(Open(kEdifact), 0);
  EXPECT_EQ(DumpAll(kEdifact),
            "<path> [0+]\n"
            "  Version (.VER 1.6) [1+]\n"
            "  Information (.INI) [2+]\n"
            "    Name: : ORDERS_D96A [19]\n"
            "    Functional Group Version: : D 96A [19]\n"
            "    Agency: : UN [19]\n"
            "    Standard Implementaion: : UN/EDIFACT D96A [19]\n"
            "    Description: : Purchase order message for the tree tests [19]\n"
            "  Private (.PRIVATE) [3+]\n"
            "  Messages Directory (.SETS) [5+]\n"
            "  Data Segments Directory (.SEGS) [6+]\n"
            "  Composite Elements Directory (.COMS) [7+]\n"
            "  Data Elements Directory (.ELMS) [8+]\n"
            "  Codes Directory (.CODES) [9+]\n"
            "  Message Text Information (.TEXT,SETS) [15+]\n"
            "    <level 1 note> The message header is always used. [116]\n");
}

TEST_F(RootTest, SectionsComeAndGoInTheirPlaceOnRefresh) {
  // ".STD ," holds the flags, all off.
  ASSERT_GE(OpenText(Lines({".VER 1.6", ".INI", "T,,004 010,X,X12", ".STD ,"})), 0);
  const ui::TreeItem root = Tree().GetRootItem();
  EXPECT_EQ(Labels(root), (std::vector<std::string>{"Version (.VER 1.6)", "Information (.INI)"}));
  // A segment and a composite (with its .ELMS twin): .SEGS before .COMS.
  AddRawLine(model.engine.GetCompositeTable(), "C001=[355,M]");
  TheRoot()->RefreshRoot();
  AddRawLine(model.engine.GetSegmentTable(), "REF=[128,M][127]");
  TheRoot()->RefreshRoot();
  EXPECT_EQ(Labels(root),
            (std::vector<std::string>{"Version (.VER 1.6)", "Information (.INI)", "Data Segments Directory (.SEGS)",
                                      "Composite Elements Directory (.COMS)",
                                      "Data Elements Directory (.ELMS)"}));
  // The first private block comes directly after .INI.
  auto* privates = static_cast<editor::CoPrivatesTable*>(model.engine.GetPrivatesTable());
  editor::CoPrivate* block = nullptr;
  ASSERT_GE(privates->AddPrivate("PRIVATE", "TOOL", &block), 0);
  TheRoot()->RefreshRoot();
  EXPECT_EQ(Labels(root)[2], "Private (.PRIVATE)");
  // A standard flag brings .STD after .PRIVATE; clearing all takes it away.
  model.engine.SetRepeatingElementsFlag(1);
  TheRoot()->RefreshRoot();
  EXPECT_EQ(Labels(root)[3], "Standard Specific (.STD)");
  model.engine.SetRepeatingElementsFlag(0);
  // An emptied section goes at the next refresh (its node after the command).
  bool removed = false;
  ASSERT_GE(privates->RemoveAt(1, removed), 0);
  {
    ui::DispatchScope command;
    TheRoot()->RefreshRoot();
  }
  EXPECT_EQ(Labels(root),
            (std::vector<std::string>{"Version (.VER 1.6)", "Information (.INI)", "Data Segments Directory (.SEGS)",
                                      "Composite Elements Directory (.COMS)",
                                      "Data Elements Directory (.ELMS)"}));
  EXPECT_EQ(TheRoot()->GetSectionItem(SectionSlot::kPrivate), ui::TVI_NULL);
  EXPECT_EQ(TheRoot()->GetSectionItem(SectionSlot::kStd), ui::TVI_NULL);
  // With no .PRIVATE the flag's directory comes right after .INI.
  model.engine.SetFixedLengthFlag(1);
  TheRoot()->RefreshRoot();
  EXPECT_EQ(Labels(root)[2], "Standard Specific (.STD)");
  // Forgetting the sections (a collapse) and refreshing makes them anew, once.
  view->DeleteNode(Tree().GetChildItem(root));
  for (ui::TreeItem i = Tree().GetChildItem(root); i != ui::TVI_NULL; i = Tree().GetChildItem(root))
    view->DeleteNode(i);
  TheRoot()->ResetChildren();
  TheRoot()->Refresh();
  EXPECT_EQ(Labels(root).size(), 6u);
}

TEST_F(RootTest, CollapsingDropsTheChildrenAndExpandingBuildsThemAnew) {
  ASSERT_GE(Open(kEdifact), 0);
  const ui::TreeItem root = Tree().GetRootItem();
  const ui::TreeItem ini = TheRoot()->GetSectionItem(SectionSlot::kIni);
  view->Expand(ini);
  ASSERT_EQ(Labels(ini).size(), 5u);
  const size_t nodes = view->NodeCount();
  for (int round = 0; round < 2; ++round) {
    Tree().Expand(ini, ui::TVE_COLLAPSE);
    ui::FlushDeferred();
    EXPECT_TRUE(Labels(ini).empty());
    view->Expand(ini);
    EXPECT_EQ(Labels(ini).size(), 5u) << round;
    EXPECT_EQ(view->NodeCount(), nodes) << round;
  }
  // The root forgets its sections and makes them again, each once.
  const std::vector<std::string> sections = Labels(root);
  Tree().Expand(root, ui::TVE_COLLAPSE);
  ui::FlushDeferred();
  EXPECT_EQ(TheRoot()->GetSectionItem(SectionSlot::kIni), ui::TVI_NULL);
  view->Expand(root);
  EXPECT_EQ(Labels(root), sections);
  EXPECT_EQ(view->NodeCount(), 1 + sections.size());
}

TEST_F(RootTest, LabelsFollowTheModel) {
  ASSERT_GE(LoadText(Lines({".VER 1.6", ".INI", "T,,004 010,X,X12-4010,"})), 0);
  model.engine.SetVersion("");
  view->BuildTree();
  EXPECT_EQ(Labels(Tree().GetRootItem())[0], "Version (.VER )");
  CNodeIniItem item(view.get());
  struct Case {
    int32_t field;
    const char* label;
  } cases[] = {{1, "Name: : T"},
               {2, "Functional Group Version: : 004 010"},
               {3, "Agency: : X"},
               {4, "Standard Implementaion: : X12-4010"},
               {5, "Description: : "},
               {0, ": "},
               {6, ": "}};
  for (const Case& c : cases) {
    item.SetField(c.field);
    item.ReadFromModel();
    EXPECT_EQ(item.GetLabel(), c.label) << c.field;
  }
  // A commit writes the field and marks the node and the document.
  item.SetField(kIniDescription);
  item.SetValue("Purchase orders");
  EXPECT_EQ(item.Commit(), 0);
  EXPECT_EQ(model.engine.GetIniDescription(), "Purchase orders");
  EXPECT_TRUE(item.IsModified());
  EXPECT_TRUE(document.IsModified());
}

}  // namespace
}  // namespace tolvex::korvantide
