// The guideline tree in the editor's window: a corpus guideline opened as a
// user opens it, its root expanded with the import, every directory
// expanded, the tree grabbed for a look, and print preview's pages.
#include <gtest/gtest.h>

#include <QSplitter>
#include <memory>
#include <string>
#include <vector>

#include "Korvantide/korvantide_fixture.h"
#include "editor/Korvantide/KorvantideFrame.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/tree/NodeRoot.h"
#include "editor/tree/TypeSefPrintItem.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using testing::kBigGuideline;

// 2026-03-05 12:00 UTC, the footer's date.
constexpr int64_t kMarch5 = 1772712000;

// Runs the whole application on the big guideline, unlike the text tests, which build a tree over
// a small model of their own.
struct GuidelineTree : AppFixture {
  // Returns null when no document came up or it did not load, so each test asserts the view before
  // using it. The clock is fixed here because the page footer prints the current date.
  CKorvantideView* OpenTree() {
    EXPECT_TRUE(Start({kBigGuideline}));
    clock_->SetNow(kMarch5);
    PassSplash();
    CKorvantideDoc* doc = FirstGuideline();
    EXPECT_NE(doc, nullptr);
    return doc && doc->IsLoaded() ? doc->GetTreeView() : nullptr;
  }
  // Labels of the direct children only, in sibling order. An item that was never expanded may have
  // none yet.
  static std::vector<std::string> Children(CKorvantideView* view, ui::TreeItem item) {
    std::vector<std::string> out;
    ui::TreeCtrl& tree = view->GetTreeCtrl();
    for (ui::TreeItem i = tree.GetChildItem(item); i != ui::TVI_NULL; i = tree.GetNextSiblingItem(i))
      out.push_back(tree.GetItemText(i));
    return out;
  }
};

TEST_F(GuidelineTree, TheOpenedGuidelineShowsItsSectionsAndExpands) {
  CKorvantideView* view = OpenTree();
  ASSERT_NE(view, nullptr);
  ui::TreeCtrl& tree = view->GetTreeCtrl();
  const ui::TreeItem root = tree.GetRootItem();
  EXPECT_EQ(tree.GetItemText(root), kBigGuideline);
  EXPECT_TRUE(view->IsExpanded(root));  // the import expands the root
  // The whole list is compared, so an extra section, a missing one or a changed order fails. Only
  // one of the four text directories is expected for this guideline.
  EXPECT_EQ(Children(view, root),
            (std::vector<std::string>{"Version (.VER 1.3)", "Information (.INI)", "Private (.PRIVATE)",
                                      "Transaction Sets Directory (.SETS)", "Data Segments Directory (.SEGS)",
                                      "Composite Elements Directory (.COMS)", "Data Elements Directory (.ELMS)",
                                      "Codes Directory (.CODES)", "Transaction Set Text Information (.TEXT,SETS)"}));
  // Every directory opened as a user clicks them; .INI shows its fields.
  for (ui::TreeItem i = tree.GetChildItem(root); i != ui::TVI_NULL; i = tree.GetNextSiblingItem(i)) view->Expand(i);
  CTypeSefTreeNode* rootNode = nullptr;
  view->GetRootNode(&rootNode);
  const ui::TreeItem ini = dynamic_cast<CNodeRoot*>(rootNode)->GetSectionItem(SectionSlot::kIni);
  // The doubled colon is expected: the caption "Name: " already ends in one, and
  // CNodeIniItem::GetLabel adds ": " before the value.
  EXPECT_EQ(Children(view, ini).front(), "Name: : APS4010X");
  EXPECT_EQ(Children(view, ini).size(), 5u);
  // Expanding only reads from the model, so opening every directory must not mark the guideline as
  // changed.
  EXPECT_FALSE(view->IsModified());
  CKorvantideDoc* doc = FirstGuideline();
  // Gives the first pane of the first nested splitter most of the room before the picture is
  // taken.
  doc->GetFrame()->splitter()->widget()->findChildren<QSplitter*>().front()->setSizes({560, 120});
  ui::testing::GrabToPng(view->widget(), "GuidelineTree_Expanded");
}

TEST_F(GuidelineTree, PrintPreviewOfTheWholeGuideline) {
  CKorvantideView* view = OpenTree();
  ASSERT_NE(view, nullptr);
  const std::string pages = ui::testing::ScreenshotFolder() + "/GuidelineTree_Preview";
  // The print answer is queued first, since the command asks for it while it runs.
  hooks_->ExpectPrint(ui::PrintAnswer{true, pages, 96});
  EXPECT_TRUE(app_->RunCommand(ui::ID_FILE_PRINT_PREVIEW));
  EXPECT_EQ(view->GetLastPrintedPages(), 1);                 // the header and the description block
  EXPECT_EQ(FirstGuideline()->PrintObjectCount(), 0u);       // the job's objects went with it
  EXPECT_EQ(FirstGuideline()->GetFrame()->TaskCount(), 0u);  // pagination's progress completed
}

// Notes what the frame's progress shows while it is placed.
class Probe : public CTypeSefPrintItem {
 public:
  // Keeps plain pointers to the frame and the list, so both must outlive the probe.
  Probe(CTypeSefViewer* viewer, CTypeMDIChildProgress* frame, std::vector<std::string>* seen)
      : CTypeSefPrintItem(viewer), frame_(frame), seen_(seen) {}
  std::string GetPageSetId() override { return {}; }
  int32_t BuildPrintChildren() override { return 0; }
  // Records the top task as "id:value", or "none" when no task is running. Setting more to 0 ends
  // the item after one call, so each probe leaves one entry.
  int32_t Paint(ui::DC&, const ui::Rect&, int32_t, int32_t&, int32_t& more) override {
    const ProgressTaskRecord* top = frame_->TopTask();
    seen_->push_back(top ? std::to_string(top->taskId) + ":" + std::to_string(top->value) : "none");
    more = 0;
    return 0;
  }
  void PaintPageTop(ui::DC&, const ui::Rect&, int32_t&) override {}

 private:
  CTypeMDIChildProgress* frame_;
  std::vector<std::string>* seen_;
};

// Each probe sees the progress as it stands before it is counted: with four items, item i finds i
// * 100 / 4, which gives 0, 25, 50 and 75. No probe sees 100, and the task must be gone from the
// frame once Paginate returns.
TEST_F(GuidelineTree, PaginationShowsItsProgressInTheFrame) {
  CKorvantideView* view = OpenTree();
  ASSERT_NE(view, nullptr);
  CKorvantideDoc* doc = FirstGuideline();
  std::vector<std::string> seen;
  // The probes belong to this vector, and the document is handed plain pointers to them.
  std::vector<std::unique_ptr<Probe>> probes;
  for (int i = 0; i < 4; ++i) {
    probes.push_back(std::make_unique<Probe>(view, doc->GetFrame(), &seen));
    doc->AddPrintObject(probes.back().get());
  }
  ui::RecordingDC dc;
  PageTable table;
  view->Paginate(dc, ui::Rect{0, 0, 850, 1100}, table, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"3043:0", "3043:25", "3043:50", "3043:75"}));
  EXPECT_EQ(doc->GetFrame()->TaskCount(), 0u);
  // The document must drop its pointers before the vector destroys the probes at the end of the
  // test.
  doc->ClearPrintObjects();
}

}  // namespace
}  // namespace tolvex::korvantide
