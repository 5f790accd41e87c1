// The guideline document: save through a temporary file and its failures,
// the close question, the same-file test, the print-object map.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/Korvantide/KorvantideView.h"
#include "editor/Korvantide/SefTreeDetail.h"
#include "editor/tree/TypeSefPrintItem.h"
#include "editor/tree/TypeSefTreeNode.h"
#include "korvantide_fixture.h"
#include "model_saved.h"
#include "platform/fs/file.h"

namespace tolvex::korvantide {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::kGuideline;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test starts with the program running on kGuideline, past the splash time, and with doc
// pointing at the loaded guideline. Tests that need another document open it beside this one.
class DocumentTest : public AppFixture {
 protected:
  // The base SetUp must run first, since it creates the virtual clock and the scripted hooks that
  // PassSplash and the tests use. A failed ASSERT here keeps the test body from running, so the
  // tests use doc without checking it again.
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start({kGuideline}));
    PassSplash();
    doc = FirstGuideline();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->IsLoaded());
  }
  void TearDown() override {
    // Puts TMPDIR back when a test left early through an ASSERT, before its own restore. Empty
    // means there is no value to put back.
    if (!oldTmp.empty()) setenv("TMPDIR", oldTmp.c_str(), 1);
    AppFixture::TearDown();
  }
  // Marks the root node changed, as an edit does.
  void Change() {
    // ASSERT_NE returns from this helper only: with no root, the failure is recorded and the
    // calling test goes on without a change.
    CTypeSefTreeNode* root = nullptr;
    doc->GetTreeView()->GetRootNode(&root);
    ASSERT_NE(root, nullptr);
    root->SetModified();
  }
  // One string per row of the message list, both columns joined with a blank, so a test can
  // compare text and order at once.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    ui::ListCtrl& list = doc->GetMessageList()->GetListCtrl();
    for (int32_t i = 0; i < list.GetItemCount(); ++i)
      rows.push_back(list.GetItemText(i, 0) + " " + list.GetItemText(i, 1));
    return rows;
  }
  CKorvantideDoc* doc = nullptr;
  std::string oldTmp;
};

TEST_F(DocumentTest, SaveAsOffersSefFilesAndSavesTheBytes) {
  const std::string target = TempDir() + "/copy.sef";
  // The answer must be queued before the command, because the dialog is asked for inside
  // RunCommand. The scripted path has no extension, so the file turning up as copy.sef shows that
  // the default extension "sef" was appended.
  hooks_->ExpectFileDialog(ui::FileDialogAnswer{true, TempDir() + "/copy", 0});
  ASSERT_TRUE(app_->RunCommand(ui::ID_FILE_SAVE_AS));
  ASSERT_EQ(hooks_->dialogs().size(), 1u);
  const ui::FileDialogRequest& asked = hooks_->dialogs()[0];
  EXPECT_EQ(asked.title, "Save File As");
  EXPECT_EQ(asked.defaultExtension, "sef");
  ASSERT_EQ(asked.filters.size(), 2u);
  EXPECT_EQ(asked.filters[0].pattern, "*.sef");
  // The model saves the same guideline to a second file, model.sef, so the comparison does not
  // touch the target.
  EXPECT_EQ(ReadFile(target), editor::testing::ModelSaved(kGuideline, TempDir() + "/model.sef"));
  // Comparing whole vectors also proves that these are the only rows: nothing else was reported
  // before or during the save.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"SYSTEM Saving SEF file to " + target,
                                              "SYSTEM Successfully saved SEF file to " + target}));
  EXPECT_EQ(doc->GetPathName(), kGuideline);  // the document keeps its own path
}

TEST_F(DocumentTest, SaveToTheOwnPathClearsTheChangeAnotherNameKeepsIt) {
  const std::string own = TempDir() + "/own.sef";
  fs::copy_file(kGuideline, own, fs::copy_options::overwrite_existing);
  Change();
  EXPECT_GE(doc->SaveGuideline(TempDir() + "/other.sef", own), 0);
  EXPECT_TRUE(doc->GetTreeView()->IsModified());
  // The same file through another spelling of its path.
  EXPECT_GE(doc->SaveGuideline(TempDir() + "/./own.sef", own), 0);
  EXPECT_FALSE(doc->GetTreeView()->IsModified());
}

TEST_F(DocumentTest, FailedSavesSayWhyAndLeaveTheTarget) {
  const std::string target = TempDir() + "/kept.sef";
  // The unnamed stream is destroyed at the end of the statement, so "old" is on disk before any
  // save starts.
  std::ofstream(target) << "old";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;
    bool needsNonRoot;
  } cases[] = {
      {"missing temporary folder", [&] { setenv("TMPDIR", (TempDir() + "/no-such-folder").c_str(), 1); },
       "System Error: Failed to create temporary workspace (Path).", false},
      {"read-only target", [&] { chmod(target.c_str(), 0444); },
       "Failed to save SEF file to " + target + ".  Permission denied", true},
  };
  for (const Case& c : cases) {
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes read-only files
    // Kept in the member rather than a local so that TearDown can restore it if an ASSERT below
    // ends the test. An unset variable is stored as empty, which the end of the round turns back
    // into unsetenv.
    oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    c.arrange();
    hooks_->ExpectMessageBox(ui::IDOK);
    EXPECT_LT(doc->SaveGuideline(target, doc->GetPathName()), 0) << c.name;
    ASSERT_FALSE(hooks_->boxes().empty());
    EXPECT_EQ(hooks_->boxes().back().text, c.message) << c.name;
    // Both failures must come before anything is written to the target, so its old content
    // survives.
    EXPECT_EQ(ReadFile(target), "old") << c.name;
    if (!oldTmp.empty())
      setenv("TMPDIR", oldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
}

TEST_F(DocumentTest, ATargetInAMissingFolderFailsWithTheSystemsReason) {
  // Here the temporary folder is usable and only the target's folder is absent, so the message
  // carries the system's reason instead of the workspace error.
  const std::string target = TempDir() + "/missing/x.sef";
  hooks_->ExpectMessageBox(ui::IDOK);
  EXPECT_EQ(doc->SaveGuideline(target, doc->GetPathName()), E_FAIL);
  EXPECT_EQ(hooks_->boxes().back().text, "Failed to save SEF file to " + target + ".  No such file or directory");
  EXPECT_FALSE(fs::exists(target));
  // No temporary file is left behind in the temporary folder.
  for (const auto& e : fs::directory_iterator(tolvex::TempPath())) {
    // rfind with position 0 yields 0 only when the name begins with "Del", and npos otherwise. A
    // file named Del1.tmp would fail the check, model.sef passes.
    EXPECT_NE(e.path().filename().string().rfind("Del", 0), 0u) << e.path();
  }
}

// Each round opens its own copy as a further document, sets up the change and the answers, then
// asks CanCloseFrame. A failed save must count like a cancel: the frame stays and the guideline
// remains loaded.
TEST_F(DocumentTest, CloseQuestion) {
  struct Case {
    const char* name;
    bool changed;
    int32_t answer;  // 0: no question
    bool saveFails;
    bool closes;
  } cases[] = {
      {"unchanged", false, 0, false, true},
      {"cancel", true, ui::IDCANCEL, false, false},
      {"no", true, ui::IDNO, false, true},
      {"yes", true, ui::IDYES, false, true},
      {"yes but the save fails", true, ui::IDYES, true, false},
  };
  const std::string folder = TempDir() + "/close";
  const std::string own = folder + "/close.sef";
  for (const Case& c : cases) {
    // Made anew in every round, since the failing round deletes the whole folder.
    fs::create_directories(folder);
    fs::copy_file(kGuideline, own, fs::copy_options::overwrite_existing);
    auto* d = dynamic_cast<CKorvantideDoc*>(app_->templates().front()->OpenDocumentFile(own));
    ASSERT_NE(d, nullptr);
    // Opening the document does not import the guideline; the import is a separate step and must
    // succeed before there is a root node to mark.
    ASSERT_GE(d->ImportGuideline(), 0);
    if (c.changed) {
      // Change() would mark the fixture's doc, so the root of d is marked here.
      CTypeSefTreeNode* root = nullptr;
      d->GetTreeView()->GetRootNode(&root);
      root->SetModified();
    }
    // The answer to the question is queued before the OK for the failure message, the order in
    // which the two boxes come up.
    if (c.answer) hooks_->ExpectMessageBox(c.answer);
    if (c.saveFails) {
      fs::remove_all(folder);  // the file's folder is gone: the save cannot replace it
      hooks_->ExpectMessageBox(ui::IDOK);
    }
    // The hooks keep the boxes of earlier rounds, so this count is the index of the first box this
    // close raises. In the last round it is 3: boxes()[3] is the question and boxes().back(),
    // index 4, the failure message.
    const size_t boxes = hooks_->boxes().size();
    const bool closes = d->CanCloseFrame(d->GetFrame());
    if (c.saveFails) {
      EXPECT_EQ(hooks_->boxes().back().text, "Failed to save SEF file to " + own + ".  No such file or directory");
    }
    EXPECT_EQ(closes, c.closes) << c.name;
    if (c.answer) {
      ASSERT_GT(hooks_->boxes().size(), boxes) << c.name;
      EXPECT_EQ(hooks_->boxes()[boxes].text, "Document has changed.  Okay to save changes?");
      EXPECT_EQ(hooks_->boxes()[boxes].type, static_cast<uint32_t>(ui::MB_YESNOCANCEL | ui::MB_ICONINFORMATION));
    } else {
      EXPECT_EQ(hooks_->boxes().size(), boxes) << c.name;
    }
    EXPECT_EQ(d->IsLoaded(), !c.closes) << c.name;  // a frame that closes has its guideline closed
    // Cancel and the failed save leave a changed guideline open; it is closed here without a
    // question so that the next round starts without it.
    d->GetFrame()->CloseWithoutAsking();
  }
}

TEST_F(DocumentTest, IsSameFileComparesTheFilesNotTheSpellings) {
  const std::string a = TempDir() + "/same.sef";
  std::ofstream(a) << "x";
  fs::create_symlink(a, TempDir() + "/link.sef");
  struct Case {
    // With a temporary folder /tmp/t the second case compares /tmp/t/same.sef with
    // /tmp/t/../t/same.sef. The last two names do not exist, and a missing file must give false.
    std::string left, right;
    bool same;
  } cases[] = {
      {a, a, true},
      {a, TempDir() + "/../" + fs::path(TempDir()).filename().string() + "/same.sef", true},
      {a, TempDir() + "/link.sef", true},
      {a, TempDir() + "/SAME.sef", false},  // another name on a case-sensitive system
      {a, TempDir() + "/none.sef", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CKorvantideDoc::IsSameFile(c.left, c.right), c.same) << c.right;
}

// A print item that draws nothing; its one task is to hand its children to the document, so the
// test can follow the numbering.
struct PrintItem : CTypeSefPrintItem {
  explicit PrintItem(CTypeDocumentPrintObj* d) : CTypeSefPrintItem(nullptr), document(d) {}
  CTypeDocumentPrintObj* document;
  std::vector<CTypeSefPrintItem*> children;
  std::string GetPageSetId() override { return {}; }
  // Runs while SetPrintObject builds the map, and adds the children in list order.
  int32_t BuildPrintChildren() override {
    for (CTypeSefPrintItem* c : children) document->AddPrintObject(c);
    return 0;
  }
  int32_t Paint(ui::DC&, const ui::Rect&, int32_t, int32_t&, int32_t& more) override {
    more = 0;
    return 0;
  }
  void PaintPageTop(ui::DC&, const ui::Rect&, int32_t&) override {}
};

TEST_F(DocumentTest, PrintObjectsAreKeyedInTheOrderAdded) {
  PrintItem root(doc), a(doc), b(doc);
  root.children = {&a, &b};
  // With true the root itself takes key 0, so a gets 1 and b gets 2.
  EXPECT_TRUE(doc->SetPrintObject(&root, true));
  EXPECT_EQ(doc->PrintObjectCount(), 3u);
  EXPECT_EQ(doc->GetPrintObject(0), &root);
  EXPECT_EQ(doc->GetPrintObject(2), &b);
  // With false the root is left out and numbering starts again at 0 with a. A key beyond the last
  // one, such as 5, gives nullptr.
  EXPECT_TRUE(doc->SetPrintObject(&root, false));
  EXPECT_EQ(doc->GetPrintObject(0), &a);
  EXPECT_EQ(doc->GetPrintObject(5), nullptr);
  hooks_->ExpectMessageBox(ui::IDOK);
  EXPECT_FALSE(doc->SetPrintObject(nullptr, true));
  EXPECT_EQ(hooks_->boxes().back().text, "Nothing to print.");
  EXPECT_EQ(doc->pageWidth(), 850);
  EXPECT_EQ(doc->pageHeight(), 1100);
}

TEST_F(DocumentTest, AFailedImportIsToldAndLeavesSaveDisabled) {
  const std::string gone = TempDir() + "/gone.sef";
  // Creates an empty file, so there is something to open before it is removed.
  std::ofstream(gone) << "";
  auto* d = dynamic_cast<CKorvantideDoc*>(app_->templates().front()->OpenDocumentFile(gone));
  ASSERT_NE(d, nullptr);
  fs::remove(gone);  // opened, then gone before the import reads it
  hooks_->ExpectMessageBox(ui::IDOK);
  EXPECT_LT(d->ImportGuideline(), 0);
  EXPECT_EQ(hooks_->boxes().back().text, "Failed to import Standard Exchange Format file: " + gone);
  EXPECT_FALSE(d->IsLoaded());
  // The fixture's guideline is still loaded, yet Save and Close are disabled: they go by the
  // document opened last. Open does not depend on a loaded guideline.
  EXPECT_FALSE(app_->IsCommandEnabled(ui::ID_FILE_SAVE));
  EXPECT_FALSE(app_->IsCommandEnabled(ui::ID_FILE_CLOSE));
  EXPECT_TRUE(app_->IsCommandEnabled(ui::ID_FILE_OPEN));
}

}  // namespace
}  // namespace tolvex::korvantide
