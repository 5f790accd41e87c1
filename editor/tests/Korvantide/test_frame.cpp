// The guideline window: progress of one task at a time, message rows, the
// two- and four-pane layouts, the model's notices reaching both.
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>

#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/Korvantide/SefTreeDetail.h"
#include "korvantide_fixture.h"
#include "platform/registry/registry.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using testing::kGuideline;

using FrameTest = AppFixture;

// The steps run in order on one frame, each building on the state the last one left. Task 2 owns
// the bar from its start to its completion; the start, update and completion of task 3 in between
// change nothing.
TEST_F(FrameTest, OneProgressBarDrivenOnlyByTheTaskThatStartedIt) {
  ASSERT_TRUE(Start({kGuideline}));
  CKorvantideFrame* frame = FirstGuideline()->GetFrame();
  ASSERT_NE(frame, nullptr);
  enum Op { kStart, kUpdate, kComplete };
  struct Step {
    Op op;
    int32_t task;
    int32_t value;
    bool bar;     // a bar exists after the step
    // The bar moves by the difference from the last value reported, not to the value itself. Task
    // 2 reports 10 and the bar goes to 10; 4 is lower, so it stays but 4 is remembered; 7 then
    // adds 7 - 4 = 3, giving 13.
    int32_t pos;  // its position
  } steps[] = {
      {kStart, 2, 0, true, 0},     {kStart, 3, 0, true, 0},    {kUpdate, 3, 50, true, 0},
      {kComplete, 3, 0, true, 0},  {kUpdate, 2, 10, true, 10}, {kUpdate, 2, 4, true, 10},  // lower: no move
      {kUpdate, 2, 7, true, 13},  // from the lowered value again
      {kComplete, 2, 0, false, 0},
  };
  for (const Step& s : steps) {
    switch (s.op) {
      case kStart: frame->ProgressStart(s.task); break;
      case kUpdate: frame->ProgressUpdate(s.task, s.value); break;
      case kComplete: frame->ProgressComplete(s.task); break;
    }
    ASSERT_EQ(frame->progressBar() != nullptr, s.bar) << s.task << " " << s.value;
    if (s.bar) {
      EXPECT_EQ(frame->progressBar()->GetPos(), s.pos) << s.task << " " << s.value;
    }
    // The start of task 3 must be dropped, not queued behind task 2.
    EXPECT_LE(frame->TaskCount(), 1u);
  }
  PassSplash();
}

TEST_F(FrameTest, TheModelsNoticesMoveTheBarAndAddRows) {
  ASSERT_TRUE(Start({kGuideline}));
  CKorvantideDoc* doc = FirstGuideline();
  // The model's interface: start, one step per percent, complete; messages.
  doc->ProgressStart(2);
  // A step carries no value, so the position has to be counted up from the calls: 30 steps give
  // 30.
  for (int i = 0; i < 30; ++i) doc->ProgressStep(2);
  ASSERT_NE(doc->GetFrame()->progressBar(), nullptr);
  EXPECT_EQ(doc->GetFrame()->progressBar()->GetPos(), 30);
  // The message pane starts with no height in the two-pane layout. It is opened here so that the
  // rows show in the picture.
  doc->GetFrame()->splitter()->widget()->findChildren<QSplitter*>().front()->setSizes({300, 200});
  struct Row {
    // Severities 1, 2, 3 and 5 have names of their own. Both 4, inside that range, and 9, beyond
    // it, come out as UNKNOWN and still get a row.
    int32_t severity;
    const char* type;
  } rows[] = {{1, "NOTIFY"}, {2, "WARNING"}, {3, "SEVERE"}, {4, "UNKNOWN"}, {5, "SYSTEM"}, {9, "UNKNOWN"}};
  for (const Row& r : rows) doc->AddMessage(r.severity, std::string("severity ") + std::to_string(r.severity));
  ui::ListCtrl& list = doc->GetMessageList()->GetListCtrl();
  ASSERT_EQ(list.GetItemCount(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    // The same index on both sides proves that rows are appended in the order of the calls, not
    // sorted by severity.
    EXPECT_EQ(list.GetItemText(i, 0), rows[i].type);
    EXPECT_EQ(list.GetItemText(i, 1), "severity " + std::to_string(rows[i].severity));
  }
  EXPECT_EQ(list.GetColumnWidth(0), kFirstColumnWidth);
  EXPECT_EQ(list.GetColumnWidth(1), kSecondColumnWidth);
  ui::testing::GrabToPng(app_->mainFrame(), "Frame_ProgressAndMessages");
  doc->ProgressComplete(2);
  // Completion removes the bar even though it stood at 30; the steps need not reach the end.
  EXPECT_EQ(doc->GetFrame()->progressBar(), nullptr);
  doc->GetMessageList()->ClearMessages();
  // The list control and the message list's own row count must be reset together.
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(doc->GetMessageList()->RowCount(), 0);
  PassSplash();
}

TEST_F(FrameTest, PanesTwoByDefaultFourWithSmokeTesting) {
  struct Case {
    bool smoke;
    int columns;
    const char* shot;
  } cases[] = {{false, 1, "Frame_TwoPanes"}, {true, 2, "Frame_FourPanes"}};
  for (const Case& c : cases) {
    RegKey settings;
    ASSERT_EQ(settings.Create(RegRoot::HKCU, kSettingsKey), ERROR_SUCCESS);
    // Written as 0 or 1 in both rounds and before Start, so a value left in the registry by an
    // earlier run cannot decide the layout.
    settings.SetDword(kSmokeTestValue, c.smoke ? 1 : 0);
    ASSERT_TRUE(Start({kGuideline}));
    PassSplash();
    CKorvantideFrame* frame = FirstGuideline()->GetFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->fourPanes(), c.smoke);
    // Panes are addressed by row, then column. The message list at (1, 0) exists in both layouts,
    // the right-hand column only with smoke testing.
    EXPECT_NE(frame->splitter()->GetPane(1, 0), nullptr);
    EXPECT_EQ(frame->splitter()->GetPane(0, 1) != nullptr, c.smoke);
    EXPECT_EQ(frame->GetActiveView(), frame->treeView());
    // The message list starts collapsed below the tree in the two-pane frame.
    if (!c.smoke) {
      EXPECT_EQ(frame->splitter()->GetPane(1, 0)->height(), 0);
    }
    // Null in the two-pane round, where the header checks are skipped. With four panes, the upper
    // right lists what to enable and the lower right the results.
    auto* second = frame->splitter()->GetPane(0, 1);
    if (second) {
      auto* list = qobject_cast<QTreeWidget*>(second);
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Enable");
      EXPECT_EQ(qobject_cast<QTreeWidget*>(frame->splitter()->GetPane(1, 1))->headerItem()->text(0).toStdString(),
                "Result");
    }
    EXPECT_EQ(ui::FindPopup(app_->mainFrame()->menuBar(), "Test") != nullptr, c.smoke);
    ui::testing::GrabToPng(app_->mainFrame(), c.shot);
    // Start builds the new application before its assignment frees the old one, so without this
    // reset two would exist at once in the second round.
    app_.reset();
  }
}

TEST_F(FrameTest, TheToolBarFollowsTheRouteAndViewToolbarHidesIt) {
  ASSERT_TRUE(Start({kGuideline}));
  PassSplash();
  CKorvantideFrame* frame = FirstGuideline()->GetFrame();
  ASSERT_NE(frame, nullptr);
  QToolBar* bar = frame->toolBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->objectName().toStdString(), std::to_string(kToolBarId));
  // The buttons get their enabled state from the idle check, so it runs once more before they are
  // read.
  app_->RunIdle();
  std::vector<std::pair<std::string, bool>> buttons;
  for (QAction* action : bar->actions()) {
    if (!action->isSeparator()) buttons.emplace_back(action->text().toStdString(), action->isEnabled());
  }
  // Cut, Copy and Paste have no handler in the editor: disabled.
  EXPECT_EQ(buttons, (std::vector<std::pair<std::string, bool>>{{"New", true},
                                                                {"Open", true},
                                                                {"Save", true},
                                                                {"Cut", false},
                                                                {"Copy", false},
                                                                {"Paste", false},
                                                                {"Print", true},
                                                                {"About", true}}));
  ui::testing::GrabToPng(app_->mainFrame(), "Frame_ToolBar");
  // The command is a toggle: the first run hides the bar, the second below shows it again.
  ASSERT_TRUE(app_->RunCommand(ui::ID_VIEW_TOOLBAR));
  EXPECT_TRUE(bar->isHidden());
  // Asks the command route for the item's state, which must lose its check mark while the bar is
  // hidden.
  ui::CmdUI state(ui::ID_VIEW_TOOLBAR);
  ui::RouteUpdate(app_->Route(), state);
  EXPECT_FALSE(state.checked());
  ASSERT_TRUE(app_->RunCommand(ui::ID_VIEW_TOOLBAR));
  EXPECT_FALSE(bar->isHidden());
  // A button runs its command as the menu does.
  hooks_->ExpectModal(ui::IDOK);
  for (QAction* action : bar->actions()) {
    // Found by command id, so the test does not depend on the button's text or place.
    if (ui::ActionCommand(action) == ui::ID_APP_ABOUT) action->trigger();
  }
  // Proves that the button really opened a dialog: had no action matched, the queued answer would
  // still be waiting.
  EXPECT_TRUE(hooks_->AllAnswered());
}

TEST_F(FrameTest, TheCaptionNamesTheActiveGuidelineAndClosingTakesTheCloseItem) {
  ASSERT_TRUE(Start({kGuideline}));
  PassSplash();
  app_->RunIdle();
  // The caption holds the file name without its folder, although the program was started with a
  // full path.
  EXPECT_EQ(app_->mainFrame()->windowTitle().toStdString(), std::string(kAppTitle) + " - 997.4010.sef");
  CKorvantideDoc* doc = FirstGuideline();
  CKorvantideFrame* frame = doc->GetFrame();
  EXPECT_TRUE(frame->HasSystemMenuClose());
  // Only takes the Close item away; the window itself stays until CloseWithoutAsking.
  doc->PrepareClose(frame);
  EXPECT_FALSE(frame->HasSystemMenuClose());
  frame->CloseWithoutAsking();
  ui::FlushDeferred();
  // The document does not have to be gone when the close call returns, so the test waits, up to
  // the limit of 3000, until the template lists none. Neither doc nor frame may be used from here
  // on.
  ui::testing::WaitFor([this] { return FirstGuideline() == nullptr; }, 3000);
  // The idle check runs before the caption is read, as it did above; with no guideline left, the
  // title stands alone.
  app_->RunIdle();
  EXPECT_EQ(app_->mainFrame()->windowTitle().toStdString(), kAppTitle);
}

}  // namespace
}  // namespace tolvex::korvantide
