// The guideline tree view of a running editor: the context menu through a
// real right click (handler-less commands disabled, a command chosen as a
// user chooses it), collapse with reset, the hover popup on the clock,
// printing the whole guideline, Document Layout.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Korvantide/korvantide_fixture.h"
#include "Korvantide/model_saved.h"
#include "editor/Korvantide/ContextMenus.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/dialogs/InformationDialogs.h"
#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefTreeNode.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using testing::kGuideline;

// Drives a running editor with mouse, keyboard, clock and print answers, then checks the tree, the
// model and the saved bytes. A test gets its view from OpenGuideline, which has already let the
// import run, and finds rows by the start of their label. Rows of a closed node may not exist yet,
// so a test expands the node before it looks inside. Menus and dialogs are answered by callbacks
// set up before the click or command that opens them.
class GuidelineViewTest : public AppFixture {
 protected:
  // Starts the editor on the guideline; the tree view of its window.
  CKorvantideView* OpenGuideline() {
    if (!Start({kGuideline})) return nullptr;
    // The guideline is imported only when the splash goes; before that the document is open but
    // not loaded.
    PassSplash();
    CKorvantideView* view = FirstGuideline() ? FirstGuideline()->GetTreeView() : nullptr;
    if (view) ui::testing::WaitFor([view] { return view->widget()->isVisible(); });
    return view;
  }
  // Depth-first search through first, its later siblings and everything below them. An item is
  // tested before its children, so the topmost match in tree order wins. Rows that a node builds
  // on expansion are not found until then. TVI_NULL means no match, also for an empty tree.
  ui::TreeItem Find(CKorvantideView* view, ui::TreeItem first, const std::string& text) {
    ui::TreeCtrl& tree = view->GetTreeCtrl();
    for (ui::TreeItem i = first; i != ui::TVI_NULL; i = tree.GetNextSiblingItem(i)) {
      // rfind with position 0 can match only at the start, so this is a prefix test: "Description:
      // " finds the row whatever value follows.
      if (tree.GetItemText(i).rfind(text, 0) == 0) return i;
      // A leaf has TVI_NULL as its first child, so the inner call's loop does not run and the
      // recursion ends.
      if (ui::TreeItem found = Find(view, tree.GetChildItem(i), text); found != ui::TVI_NULL) return found;
    }
    return ui::TVI_NULL;
  }
  ui::TreeItem Find(CKorvantideView* view, const std::string& text) {
    return Find(view, view->GetTreeCtrl().GetRootItem(), text);
  }
  // Right-clicks the item through the window; fn runs while its menu shows.
  void RightClickItem(CKorvantideView* view, ui::TreeItem item, std::function<void(QMenu*)> fn) {
    QTreeView* tree = view->GetTreeCtrl().widget();
    tree->scrollTo(tree->model()->index(0, 0));
    view->EnsureVisible(item);
    QCoreApplication::processEvents();
    const QPoint point = view->GetTreeCtrl().GetItemRect(item).center();
    // Queued before the click, so that the event loop can run it even when the click does not
    // return until the menu closes. The captures are by value because the timer may fire after
    // this function has returned. If no menu shows within 3 seconds, fn still runs and may get
    // null, hence the ASSERT_NE in the callbacks.
    QTimer::singleShot(0, qApp, [view, fn] {
      ui::testing::WaitFor([view] { return view->GetShownMenu() && view->GetShownMenu()->isVisible(); }, 3000);
      fn(view->GetShownMenu());
    });
    ui::testing::RightClick(tree->viewport(), point);
  }
  // Chooses the menu's action of the command as a user does (keyboard).
  static void Choose(QMenu* menu, ui::CommandId id) {
    for (QAction* action : menu->actions()) {
      if (ui::ActionCommand(action) != id) continue;
      // Return triggers the active action, so the action has to be made active first.
      menu->setActiveAction(action);
      QTest::keyClick(menu, Qt::Key_Return);
      return;
    }
    menu->close();
  }
  // The window with the open menu drawn where it shows, as a PNG.
  void GrabWithMenu(QMenu* menu, const std::string& name) {
    QWidget* window = app_->mainFrame();
    // The menu is a window of its own and does not appear in the main window's grab, so it is
    // painted in afterwards.
    QPixmap shot = window->grab();
    {
      QPainter painter(&shot);
      painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
    }
    shot.save(QString::fromStdString(ui::testing::ScreenshotFolder() + "/" + name + ".png"));
  }
  static std::vector<std::pair<std::string, bool>> Items(QMenu* menu) {
    std::vector<std::pair<std::string, bool>> out;
    for (QAction* action : menu->actions()) out.emplace_back(action->text().toStdString(), action->isEnabled());
    return out;
  }
  std::string SavedModel() {
    const std::string out = TempDir() + "/view_saved.sef";
    // A negative result is a failure; the marker text then makes the comparison fail visibly
    // instead of comparing an old or empty file.
    if (FirstGuideline()->GetSefEngine()->SaveToFile(out) < 0) return "<failed>";
    std::ifstream in(out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(GuidelineViewTest, TheContextMenuOfAFieldRunsChangeInformation) {
  CKorvantideView* view = OpenGuideline();
  ASSERT_NE(view, nullptr);
  view->Expand(Find(view, "Information (.INI)"));
  const ui::TreeItem description = Find(view, "Description: ");
  ASSERT_NE(description, ui::TVI_NULL);
  std::vector<std::pair<std::string, bool>> items;
  std::string caption;
  RightClickItem(view, description, [&](QMenu* menu) {
    ASSERT_NE(menu, nullptr);
    items = Items(menu);
    GrabWithMenu(menu, "ContextMenu_IniField");
    // The dialog opens once the menu has closed.
    OnNextModal([&](ui::Dialog* d) {
      caption = d->GetDlgItemText(IDC_INI_CAPTION);
      d->SetDlgItemText(IDC_VALUE_EDIT, "Acknowledgment, edited");
      d->ClickButton(ui::kIdOk);
    });
    // Chosen last: the dialog's answer must be registered before the command can open the dialog.
    Choose(menu, ID_EDIT_CHANGE_INFORMATION);
  });
  ui::testing::WaitFor([&] { return !caption.empty(); }, 3000);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Change Information", true}}));
  EXPECT_EQ(caption, "Description: ");
  // The row is the caption, which itself ends in a colon and a space, then ": " and the value, so
  // two colons are expected.
  EXPECT_EQ(view->GetTreeCtrl().GetItemText(description), "Description: : Acknowledgment, edited");
  EXPECT_EQ(FirstGuideline()->GetSefEngine()->GetIniDescription(), "Acknowledgment, edited");
  EXPECT_TRUE(view->IsModified());
  // The saved file: the model's own save of the file, with the .INI line changed.
  std::string expected = editor::testing::ModelSaved(kGuideline, TempDir() + "/view_before.sef");
  // The description is the last of six comma-separated fields. The new value contains a comma of
  // its own and is expected in the file just as typed, without quotes.
  const std::string before = "997_004010,,004 010,X,X12-4010,HIPAA Functional Acknowledgment 997";
  ASSERT_NE(expected.find(before), std::string::npos);
  expected.replace(expected.find(before), before.size(), "997_004010,,004 010,X,X12-4010,Acknowledgment, edited");
  EXPECT_EQ(SavedModel(), expected);
}

TEST_F(GuidelineViewTest, CommandsWithoutHandlerShowDisabledAndAMenulessNodeShowsNone) {
  CKorvantideView* view = OpenGuideline();
  ASSERT_NE(view, nullptr);
  std::vector<std::pair<std::string, bool>> items;
  RightClickItem(view, view->GetTreeCtrl().GetRootItem(), [&](QMenu* menu) {
    ASSERT_NE(menu, nullptr);
    items = Items(menu);
    GrabWithMenu(menu, "ContextMenu_RootDisabled");
    menu->close();
  });
  ui::testing::WaitFor([&] { return !items.empty(); }, 3000);
  const std::vector<std::pair<std::string, bool>> root{{"Add Private", false},           {"Standard Flags", false},
                                                       {"Add Segment", false},           {"Add Element", false},
                                                       {"Add Composite Element", false}, {"Add Value List", false},
                                                       {"Add Transaction Set", false}};
  EXPECT_EQ(items, root);
  // A text directory has menu 0: no menu opens.
  const ui::TreeItem texts = Find(view, "Transaction Set Text Information");
  ASSERT_NE(texts, ui::TVI_NULL);
  bool shown = false;
  // This probe would run inside a popup's event loop, had one opened. Without a popup it waits for
  // processEvents below, which must come before shown is read.
  QTimer::singleShot(0, qApp, [&] { shown = QApplication::activePopupWidget() != nullptr; });
  view->OnRClick(view->GetTreeCtrl().GetItemRect(texts).center());
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown);
  EXPECT_EQ(view->GetCurrentItem(), texts);
  // A click beside the items changes nothing.
  view->OnRClick(QPoint(5, view->GetTreeCtrl().widget()->viewport()->height() - 2));
  // Away from the items the current item is cleared, while the guideline stays unmodified.
  EXPECT_EQ(view->GetCurrentItem(), ui::TVI_NULL);
  EXPECT_FALSE(view->IsModified());
}

TEST_F(GuidelineViewTest, EveryContextMenuDisablesExactlyTheCommandsWithoutHandler) {
  CKorvantideView* view = OpenGuideline();
  ASSERT_NE(view, nullptr);
  // The commands the view is expected to handle, kept by hand: a new handler has to be added here
  // or its menus fail the test.
  const std::set<ui::CommandId> handled{ID_EDIT_CHANGE_VERSION,    ID_EDIT_CHANGE_INFORMATION, ID_STDS_CHANGE_FLAGS,
                                        ID_STD_ITEM_REMOVE_OPTION, ID_TEXT_CHANGE_TEXT,        ID_TEXT_REMOVE_TEXT};
  int menus = 0;
  for (int32_t id = kMenuVersion; id <= kMenuSegsComposite; ++id) {
    const ui::MenuSpec* popup = ContextMenu(id);
    if (!popup) continue;
    ++menus;
    QMenu menu;
    ui::FillPopup(
        &menu, popup->items, [](ui::CommandId) {}, [view] { return view->Route(); });
    ui::UpdateMenu(&menu, view->Route());
    for (QAction* action : menu.actions()) {
      const ui::CommandId command = ui::ActionCommand(action);
      // Works in both directions: a handled command that is disabled fails, and so does an
      // unhandled one that is enabled.
      EXPECT_EQ(action->isEnabled(), handled.count(command) == 1) << popup->text << " " << command;
    }
  }
  // Without this count the test would pass if ContextMenu returned null for all ids.
  EXPECT_EQ(menus, 56);
}

TEST_F(GuidelineViewTest, CollapsingRebuildsFreshNodesOnTheNextExpansion) {
  CKorvantideView* view = OpenGuideline();
  ASSERT_NE(view, nullptr);
  const ui::TreeItem ini = Find(view, "Information (.INI)");
  view->Expand(ini);
  ui::TreeCtrl& tree = view->GetTreeCtrl();
  const ui::TreeItem firstBefore = tree.GetChildItem(ini);
  ASSERT_NE(firstBefore, ui::TVI_NULL);
  const size_t nodes = view->NodeCount();
  tree.Expand(ini, ui::TVE_COLLAPSE);
  // The children are removed in deferred work after the collapse; the tree is checked once that
  // has run.
  ui::FlushDeferred();
  EXPECT_EQ(tree.GetChildItem(ini), ui::TVI_NULL);
  EXPECT_EQ(view->NodeCount(), nodes - 5);
  view->Expand(ini);
  EXPECT_EQ(view->NodeCount(), nodes);
  const ui::TreeItem firstAfter = tree.GetChildItem(ini);
  // Handles of the rows do not survive a collapse; one kept from before must not be used again.
  EXPECT_NE(firstAfter, firstBefore);
  EXPECT_EQ(tree.GetItemText(firstAfter).rfind("Name: ", 0), 0u);
}

// A node that has a hover window (as the set elements will).
struct HoverNode : CTypeSefTreeNode {
  explicit HoverNode(CTypeSefTreeView* view) : CTypeSefTreeNode(view, kKindLabel, kNoMenu) {}
  const std::string& GetLabel() override {
    label_ = "Hover me";
    return label_;
  }
  bool HasPopup() override { return true; }
  void SizePopup(ui::DC&, ui::Size& size) override { size = ui::Size{120, 40}; }
  void PaintPopup(ui::DC& dc, const ui::Rect&) override {
    dc.TextOut(4, 4, "Element 98");
    ++paints;
  }
  int paints = 0;
};

TEST_F(GuidelineViewTest, TheHoverPopupOpensAfterTwoSecondsOnOneLabelAndClosesOffIt) {
  CKorvantideView* view = OpenGuideline();
  ASSERT_NE(view, nullptr);
  auto* node = new HoverNode(view);
  ui::TreeCtrl& tree = view->GetTreeCtrl();
  view->InsertNode(tree.GetRootItem(), node, false);
  ui::TreeItem plain = tree.GetChildItem(tree.GetRootItem());
  view->EnsureVisible(node->GetItem());
  QCoreApplication::processEvents();
  const QPoint on = tree.GetItemRect(node->GetItem()).center();
  view->OnMouseMove(on);
  EXPECT_EQ(view->GetHoveredItem(), node->GetItem());
  // One millisecond short of the delay. The later step of 1 completes it, which works only if
  // moving 2 pixels within the label did not restart the wait.
  clock_->Advance(kHoverDelayMs - 1);
  EXPECT_EQ(view->GetHoverPopup(), nullptr);
  view->OnMouseMove(on + QPoint(2, 0));  // the same label: the wait goes on
  clock_->Advance(1);
  ASSERT_NE(view->GetHoverPopup(), nullptr);
  EXPECT_TRUE(view->GetHoverPopup()->isVisible());
  EXPECT_EQ(view->GetHoverPopup()->size(), QSize(120, 40));
  ui::testing::GrabToPng(view->widget(), "TreeView_HoverPopup");
  EXPECT_GT(node->paints, 0);
  // Off every label: closed, and no late timer opens it again.
  view->OnMouseMove(QPoint(5, tree.widget()->viewport()->height() - 2));
  EXPECT_EQ(view->GetHoverPopup(), nullptr);
  clock_->Advance(kHoverDelayMs);
  EXPECT_EQ(view->GetHoverPopup(), nullptr);
  // A label whose node has no hover window: none, however long it rests.
  view->OnMouseMove(tree.GetItemRect(plain).center());
  clock_->Advance(kHoverDelayMs * 2);
  EXPECT_EQ(view->GetHoverPopup(), nullptr);
  // Another label before the time is up: the first timer is stale.
  view->OnMouseMove(on);
  // Half the delay on the hover label, then a full one on the other: the first timer's time passes
  // meanwhile, and neither label may show a popup.
  clock_->Advance(kHoverDelayMs / 2);
  view->OnMouseMove(tree.GetItemRect(plain).center());
  clock_->Advance(kHoverDelayMs);
  EXPECT_EQ(view->GetHoverPopup(), nullptr);
}

TEST_F(GuidelineViewTest, ThePreviewShowsTheWholeGuidelineAndNothingIsLeftOver) {
  CKorvantideView* view = OpenGuideline();
  ASSERT_NE(view, nullptr);
  const std::string base = ui::testing::ScreenshotFolder() + "/TreeView_PrintPreview";
  // The print answer must be waiting before the command asks for it. The pages become files named
  // after base, starting with "-1.png".
  hooks_->ExpectPrint(ui::PrintAnswer{true, base, 96});
  ASSERT_TRUE(app_->RunCommand(ui::ID_FILE_PRINT_PREVIEW));
  EXPECT_GE(view->GetLastPrintedPages(), 1);
  EXPECT_TRUE(std::filesystem::exists(base + "-1.png"));
  // The print objects built for the job are gone from both the view and the document once it ends.
  EXPECT_EQ(view->GetPrintJobObject(), nullptr);
  EXPECT_EQ(FirstGuideline()->PrintObjectCount(), 0u);
  // Cancelled: nothing printed.
  hooks_->ExpectPrint(ui::PrintAnswer{false, "", 96});
  ASSERT_TRUE(app_->RunCommand(ui::ID_FILE_PRINT));
  // The count is set back, so the pages of the preview before do not show through.
  EXPECT_EQ(view->GetLastPrintedPages(), 0);
  EXPECT_FALSE(view->IsModified());
}

TEST_F(GuidelineViewTest, DocumentLayoutTwiceActivatesTheFirstLayoutWindow) {
  CKorvantideView* view = OpenGuideline();
  ASSERT_NE(view, nullptr);
  ui::DocTemplate* layouts = nullptr;
  app_->GetLayoutTemplate(&layouts);
  ASSERT_NE(layouts, nullptr);
  ASSERT_TRUE(app_->RunCommand(ID_DOCUMENT_LAYOUT));
  ui::Document* layout = layouts->GetDocument(0);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->GetTitle(), "997.4010.sef [LAYOUT]");
  EXPECT_EQ(layout->GetPathName(), kGuideline);
  // The guideline's window is active again; the command finds the layout.
  FirstGuideline()->GetFrame()->ActivateFrame();
  ASSERT_TRUE(app_->RunCommand(ID_DOCUMENT_LAYOUT));
  EXPECT_EQ(layouts->GetDocument(1), nullptr);
  EXPECT_EQ(app_->recentFiles()->entries().size(), 1u);  // the layout is no recent file
}

}  // namespace
}  // namespace tolvex::korvantide
