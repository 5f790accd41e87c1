// The .VER, .STD and .INI field nodes: their commands run through the view's
// routing with scripted dialog answers; the model and the saved file after.
#include <QCheckBox>

#include "editor/Korvantide/ContextMenus.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/dialogs/InformationDialogs.h"
#include "editor/tree/NodeIni.h"
#include "editor/tree/NodeVersion.h"
#include "tree/command_fixture.h"

namespace tolvex::korvantide {
namespace {

using editor::testing::Lines;
using testing::CommandFixture;

// Header fields and flags tested through the whole command path: an answer is queued first, Run
// then routes the command, and the label, the engine and the saved file are compared afterwards.
class HeaderNodeTest : public CommandFixture {
 protected:
  // Ticks or clears the three boxes of the flags dialog, then OK.
  void AnswerFlags(bool ls, bool re, bool fx) {
    // Queued before the command runs, because the dialog is modal and Run does not return until it
    // closes. The flags are captured by value since AnswerFlags has returned by the time the
    // handler is called.
    OnNextModal([ls, re, fx](ui::Dialog* d) {
      const std::pair<int32_t, bool> boxes[] = {{IDC_FLAG_LS, ls}, {IDC_FLAG_RE, re}, {IDC_FLAG_FX, fx}};
      for (auto [id, on] : boxes) qobject_cast<QCheckBox*>(d->GetDlgItem(id))->setChecked(on);
      d->ClickButton(ui::kIdOk);
    });
  }
  // Looked up by label on each call, so no node pointer is held across commands that rebuild or
  // delete the directory.
  CNodeStds* Stds() { return dynamic_cast<CNodeStds*>(NodeOf(Find("Standard Specific"))); }
};

// The start state of these tests: LS and RE on, FX off, and a group version of three
// blank-separated parts, 004, 010 and X092A1.
const std::string kHeader = Lines({".VER 1.6", ".INI", "ORDERS,,004 010 X092A1,X,X12-4010,Orders", ".STD ,LS,RE"});

TEST_F(HeaderNodeTest, ChangeVersionStoresItUpperCasedAndUpdatesTheLabel) {
  ASSERT_GE(OpenText(kHeader), 0);
  const ui::TreeItem version = Find("Version (.VER");
  ASSERT_NE(version, ui::TVI_NULL);
  EXPECT_EQ(Tree().GetItemText(version), "Version (.VER 1.6)");
  // The same text: the dialog closes and nothing is written.
  OnNextModal([](ui::Dialog* d) {
    // The trailing blanks must not count as a change: "1.6  " is compared as "1.6".
    d->SetDlgItemText(IDC_VALUE_EDIT, "1.6  ");
    d->ClickButton(ui::kIdOk);
  });
  ASSERT_TRUE(Run(ID_EDIT_CHANGE_VERSION, version));
  EXPECT_FALSE(view->IsModified());
  OnNextModal([](ui::Dialog* d) {
    // Both the blanks and the case are normalized before storing, so "1.7b  " becomes "1.7B" in
    // the engine, the label and the file.
    d->SetDlgItemText(IDC_VALUE_EDIT, "1.7b  ");
    d->ClickButton(ui::kIdOk);
  });
  ASSERT_TRUE(Run(ID_EDIT_CHANGE_VERSION, version));
  EXPECT_EQ(model.engine.GetVersion(), "1.7B");
  EXPECT_EQ(Tree().GetItemText(version), "Version (.VER 1.7B)");
  EXPECT_TRUE(NodeOf(version)->IsModified());
  EXPECT_TRUE(view->IsModified());
  EXPECT_EQ(Saved(), Lines({".VER 1.7B", ".INI", "ORDERS,,004 010 X092A1,X,X12-4010,Orders", ".STD ,LS,RE"}));
}

// FX is off in the loaded record, so it gets no child at all rather than a disabled one. The table
// then builds items straight from a flag index; 3 and -1 lie outside the flags and must give empty
// texts.
TEST_F(HeaderNodeTest, TheFlagsNodeShowsOneChildPerFlag) {
  ASSERT_GE(OpenText(kHeader), 0);
  const ui::TreeItem stds = ExpandLabel("Standard Specific (.STD)");
  ASSERT_NE(stds, ui::TVI_NULL);
  EXPECT_EQ(Labels(stds), (std::vector<std::string>{"LS: Enabled", "RE: Enabled"}));
  auto* ls = dynamic_cast<CNodeStdItem*>(NodeOf(Tree().GetChildItem(stds)));
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(ls->GetKind(), kKindStdItem);
  EXPECT_EQ(ls->GetMenu(), kMenuStdItem);
  struct Case {
    int32_t index;
    const char* name;
    const char* label;
  } cases[] = {{kFlagLoopSequence, "LS", "LS: Enabled"},
               {kFlagRepeatingElements, "RE", "RE: Enabled"},
               {kFlagFixedLength, "FX", "FX: Enabled"},
               {3, "", ""},
               {-1, "", ""}};
  for (const Case& c : cases) {
    CNodeStdItem item(view.get(), c.index);
    EXPECT_EQ(item.GetShortName(), c.name);
    EXPECT_EQ(item.GetLabel(), c.label);
  }
}

TEST_F(HeaderNodeTest, ChangeFlagsAddsAndDeletesOnlyTheChildrenThatChanged) {
  ASSERT_GE(OpenText(kHeader), 0);
  const ui::TreeItem stds = ExpandLabel("Standard Specific (.STD)");
  // The second child is RE. Its pointer is taken before the command so that the check below can
  // tell a kept node from one rebuilt with the same label.
  CTypeSefTreeNode* re = NodeOf(Tree().GetNextSiblingItem(Tree().GetChildItem(stds)));
  AnswerFlags(false, true, true);  // LS off, FX on
  ASSERT_TRUE(Run(ID_STDS_CHANGE_FLAGS, stds));
  EXPECT_EQ(Labels(stds), (std::vector<std::string>{"RE: Enabled", "FX: Enabled"}));
  EXPECT_EQ(NodeOf(Tree().GetChildItem(stds)), re);  // kept as it was
  EXPECT_FALSE(model.engine.GetLoopSequenceFlag());
  EXPECT_TRUE(model.engine.GetFixedLengthFlag());
  EXPECT_TRUE(NodeOf(stds)->IsModified());
  EXPECT_EQ(Saved(), Lines({".VER 1.6", ".INI", "ORDERS,,004 010 X092A1,X,X12-4010,Orders", ".STD ,RE,FX"}));
  // Cancel writes nothing.
  OnNextModal([](ui::Dialog* d) { d->ClickButton(ui::kIdCancel); });
  ASSERT_TRUE(Run(ID_STDS_CHANGE_FLAGS, stds));
  EXPECT_EQ(Labels(stds), (std::vector<std::string>{"RE: Enabled", "FX: Enabled"}));
}

TEST_F(HeaderNodeTest, SwitchingEveryFlagOffRemovesTheDirectoryAndTheRootKeepsTheChange) {
  ASSERT_GE(OpenText(kHeader), 0);
  const ui::TreeItem stds = ExpandLabel("Standard Specific (.STD)");
  AnswerFlags(false, false, false);
  ASSERT_TRUE(Run(ID_STDS_CHANGE_FLAGS, stds));
  // The directory's removal is completed by the deferred work, so it has to be flushed before the
  // tree is searched for the item.
  ui::FlushDeferred();
  EXPECT_EQ(Find("Standard Specific"), ui::TVI_NULL);
  EXPECT_FALSE(Tree().ItemExists(stds));
  // The .STD node that would have carried the mark is gone, so the root must hold it.
  EXPECT_TRUE(Root()->IsModified());
  EXPECT_TRUE(view->IsModified());
  // The flagless record writes its empty line.
  EXPECT_EQ(Saved(), Lines({".VER 1.6", ".INI", "ORDERS,,004 010 X092A1,X,X12-4010,Orders", ""}));
}

TEST_F(HeaderNodeTest, RemoveOptionAsksAndNoChangesNothing) {
  ASSERT_GE(OpenText(kHeader), 0);
  const ui::TreeItem stds = ExpandLabel("Standard Specific (.STD)");
  const ui::TreeItem ls = Tree().GetChildItem(stds);
  // The answer has to be queued before the command asks. TearDown fails the test if a queued
  // answer is left over, which proves that the box was really shown.
  hooks_->ExpectMessageBox(ui::IDNO);
  ASSERT_TRUE(Run(ID_STD_ITEM_REMOVE_OPTION, ls));
  ASSERT_EQ(hooks_->boxes().size(), 1u);
  EXPECT_EQ(hooks_->boxes()[0].text, "Are you sure you wish to disable Standard Flag 'LS'?");
  EXPECT_EQ(hooks_->boxes()[0].type, ui::MB_YESNO | ui::MB_ICONWARNING);
  // After No, the engine, the directory node, the labels and the modified mark must all agree that
  // nothing happened.
  EXPECT_TRUE(model.engine.GetLoopSequenceFlag());
  EXPECT_TRUE(Stds()->GetLoopSequenceFlag());
  EXPECT_EQ(Labels(stds), (std::vector<std::string>{"LS: Enabled", "RE: Enabled"}));
  EXPECT_FALSE(view->IsModified());

  hooks_->ExpectMessageBox(ui::IDYES);
  ASSERT_TRUE(Run(ID_STD_ITEM_REMOVE_OPTION, ls));
  ui::FlushDeferred();
  EXPECT_EQ(Labels(stds), std::vector<std::string>{"RE: Enabled"});
  EXPECT_FALSE(model.engine.GetLoopSequenceFlag());
  EXPECT_TRUE(NodeOf(stds)->IsModified());
  EXPECT_EQ(Saved(), Lines({".VER 1.6", ".INI", "ORDERS,,004 010 X092A1,X,X12-4010,Orders", ".STD ,RE"}));

  // The last flag takes the directory with it; the root carries the change.
  hooks_->ExpectMessageBox(ui::IDYES);
  // With LS gone the first child is RE, so this removes the last flag.
  ASSERT_TRUE(Run(ID_STD_ITEM_REMOVE_OPTION, Tree().GetChildItem(stds)));
  ui::FlushDeferred();
  EXPECT_FALSE(Tree().ItemExists(stds));
  EXPECT_EQ(Find("Standard Specific"), ui::TVI_NULL);
  EXPECT_TRUE(Root()->IsModified());
  // The flagless record writes its empty line.
  EXPECT_EQ(Saved(), Lines({".VER 1.6", ".INI", "ORDERS,,004 010 X092A1,X,X12-4010,Orders", ""}));
}

TEST_F(HeaderNodeTest, ChangeInformationEditsOneFieldOrTheGroupVersionInParts) {
  ASSERT_GE(OpenText(kHeader), 0);
  ExpandLabel("Information (.INI)");
  const ui::TreeItem name = Find("Name: ");
  const ui::TreeItem group = Find("Functional Group Version: ");
  ASSERT_NE(name, ui::TVI_NULL);
  ASSERT_NE(group, ui::TVI_NULL);
  std::string caption;
  // Capturing caption by reference is fine here, because the dialog closes before Run returns and
  // the local outlives it.
  OnNextModal([&](ui::Dialog* d) {
    caption = d->GetDlgItemText(IDC_INI_CAPTION);
    d->SetDlgItemText(IDC_VALUE_EDIT, "INVOICES");
    d->ClickButton(ui::kIdOk);
  });
  ASSERT_TRUE(Run(ID_EDIT_CHANGE_INFORMATION, name));
  EXPECT_EQ(caption, "Name: ");
  EXPECT_EQ(Tree().GetItemText(name), "Name: : INVOICES");
  EXPECT_EQ(model.engine.GetIniName(), "INVOICES");
  std::string release;
  OnNextModal([&](ui::Dialog* d) {
    release = d->GetDlgItemText(IDC_RELEASE_EDIT);
    // Emptying the middle part keeps both separators: "004", "" and "X092A1" join to "004  X092A1"
    // with two blanks, so the last part keeps its place.
    d->SetDlgItemText(IDC_RELEASE_EDIT, "");
    d->ClickButton(ui::kIdOk);
  });
  ASSERT_TRUE(Run(ID_EDIT_CHANGE_INFORMATION, group));
  EXPECT_EQ(release, "010");
  EXPECT_EQ(model.engine.GetFunctionalGroupVersion(), "004  X092A1");
  EXPECT_EQ(Tree().GetItemText(group), "Functional Group Version: : 004  X092A1");
  EXPECT_EQ(Saved(), Lines({".VER 1.6", ".INI", "INVOICES,,004  X092A1,X,X12-4010,Orders", ".STD ,LS,RE"}));
}

TEST_F(HeaderNodeTest, CommandsOfOtherNodesDoNothingHere) {
  ASSERT_GE(OpenText(kHeader), 0);
  const ui::TreeItem version = Find("Version (.VER");
  // A handled command on a node of another class, and one without an item.
  ASSERT_TRUE(Run(ID_STDS_CHANGE_FLAGS, version));
  // Run reports true even with no current item, because the route enables a command by its handler
  // and the handler itself decides that there is nothing to do.
  ASSERT_TRUE(Run(ID_EDIT_CHANGE_VERSION, ui::TVI_NULL));
  // Commands whose nodes come later have no handler: the route refuses them.
  EXPECT_FALSE(Run(ID_ROOT_STANDARD_FLAGS, Tree().GetRootItem()));
  // Refused while the route is updated, so Run returns false before any command is sent.
  EXPECT_FALSE(Run(ID_ELMS_ELEMENT_REMOVE_ELEMENT, version));
  EXPECT_FALSE(view->IsModified());
  // The unchanged model must write back exactly the text that was loaded.
  EXPECT_EQ(Saved(), kHeader);
}

}  // namespace
}  // namespace tolvex::korvantide
