// Application, document templates, documents, the MDI frame with its menus,
// the status bar with progress, splitters and the recent-file list.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/ui/app.h"
#include "platform/ui/document.h"
#include "platform/ui/frames.h"
#include "platform/ui/testing/ui_test.h"

namespace tolvex::ui {
namespace {

// TestDoc is the one target here that handles this command, so running it proves that routing
// reached the active document; kDocOnly + 1 is left without a handler.
constexpr CommandId kDocOnly = 33000;

// The label is a Qt child of the widget passed in and is deleted with it, while the fixture's
// views vector owns the view object itself.
class TextView : public View {
 public:
  explicit TextView(QWidget* parent) : label_(new QLabel("view", parent)) {}
  QWidget* widget() override { return label_; }
  void OnUpdate(View*, int64_t hint) override { lastHint = hint; }
  // Starts at -1, so a later 7 can only have come through OnUpdate.
  int64_t lastHint = -1;

 private:
  QLabel* label_;
};

class TestDoc : public Document {
 public:
  TestDoc() {
    OnCommand(kDocOnly, [this] { ++runs; });
  }
  // Tests flip mayClose to play a document that refuses; File Close is expected to go past this
  // answer, while closing the main window is expected to respect it.
  bool CanCloseFrame(MDIChildWnd*) override { return mayClose; }
  bool mayClose = true;
  int runs = 0;
};

class TestApp : public Application {
 public:
  // File New uses the first template with an empty path, which yields an untitled document instead
  // of reading a file.
  TestApp() {
    OnCommand(ID_FILE_NEW, [this] { templates().front()->OpenDocumentFile(""); });
  }
};

class FrameFixture : public ::testing::Test {
 protected:
  // The registry key and profile name come before LoadStdProfileSettings, because the recent list
  // lives under both names, in Software\Tolvex\Test\Recent File List. The 4 passed here is the
  // length of that list.
  void SetUp() override {
    app = std::make_unique<TestApp>();
    app->SetRegistryKey("Tolvex");
    app->SetProfileName("Test");
    app->LoadStdProfileSettings(4);
    main = new MDIFrameWnd();
    app->SetMainWnd(main);
    main->SetDefaultMenu({{"&File", 0, {{"&New", ID_FILE_NEW, {}}}}});
    // Each string holds seven fields split at newlines. The first field is empty in both, and the
    // second template also leaves its two filter fields empty.
    for (const char* docString : {"\nDoc\nDoc\nDoc Files (*.doc)\n.doc\nTest.Document\nTest Document",
                                  "\nOther\nOther\n\n\nOther.Document\nOther"}) {
      app->AddDocTemplate(std::make_unique<DocTemplate>(
          1, docString,
          TemplateFactories{[] { return std::make_unique<TestDoc>(); },
                            [this](Document* d) {
                              // The frame comes first because the label needs it as parent; the
                              // view is then registered with the frame, and the frame joins the
                              // main window last, once its content is in place.
                              auto* frame = new MDIChildWnd(d, d->GetDocTemplate());
                              auto* view = new TextView(frame);
                              frame->setCentralWidget(view->widget());
                              frame->AddView(view);
                              // From here the fixture owns the view, so a test can still read
                              // lastHint through views.
                              views.emplace_back(view);
                              main->AddChild(frame);
                              return frame;
                            }},
          std::vector<MenuSpec>{{"&File", 0, {{"&New", ID_FILE_NEW, {}}}}, {"&Doc", 0, {{"Run", kDocOnly, {}}}}}));
    }
    main->resize(640, 480);
    main->show();
  }
  // Documents are closed while the main window still exists, then the window goes, and the view
  // objects follow once no frame is left that could refer to them. The application goes last,
  // since its templates and documents are used until then.
  void TearDown() override {
    for (auto& t : app->templates()) t->CloseAllDocuments();
    delete main;
    views.clear();
    app.reset();
  }
  std::unique_ptr<TestApp> app;
  MDIFrameWnd* main = nullptr;
  std::vector<std::unique_ptr<TextView>> views;
};

TEST_F(FrameFixture, DocStringFields) {
  const DocTemplate& t = *app->templates().front();
  // Counting from 0, the template string splits into "", "Doc", "Doc", "Doc Files (*.doc)",
  // ".doc", "Test.Document" and "Test Document". The cases cover six of these; the second "Doc" is
  // not asked for.
  struct Case {
    DocStringIndex index;
    const char* text;
  } cases[] = {{DocStringIndex::windowTitle, ""},
               {DocStringIndex::docName, "Doc"},
               {DocStringIndex::filterName, "Doc Files (*.doc)"},
               {DocStringIndex::filterExt, ".doc"},
               {DocStringIndex::regFileTypeId, "Test.Document"},
               {DocStringIndex::regFileTypeName, "Test Document"}};
  for (const Case& c : cases) {
    std::string out;
    t.GetDocString(out, c.index);
    EXPECT_EQ(out, c.text) << static_cast<int>(c.index);
  }
}

TEST_F(FrameFixture, MenuFollowsTheActiveChildAndCommandsRouteToItsDocument) {
  // With no child open the bar shows the default menu, which has File alone.
  EXPECT_EQ(main->menuBar()->actions().size(), 1);
  ASSERT_TRUE(app->RunCommand(ID_FILE_NEW));
  ASSERT_TRUE(testing::WaitFor([&] { return main->MDIGetActive() != nullptr; }));
  main->UpdateMenuBar();
  // The active child brings its template's menu, File and Doc, so the count goes from 1 to 2.
  EXPECT_EQ(main->menuBar()->actions().size(), 2);
  auto* doc = dynamic_cast<TestDoc*>(main->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  // The title is the template's document name "Doc" followed by 1 for the first untitled document.
  EXPECT_EQ(doc->GetTitle(), "Doc1");
  EXPECT_TRUE(testing::TriggerMenuCommand(main, kDocOnly));
  EXPECT_EQ(doc->runs, 1);
  doc->UpdateAllViews(nullptr, 7);
  EXPECT_EQ(views.front()->lastHint, 7);
  testing::GrabToPng(main, "Frames_MdiChild");
  EXPECT_TRUE(app->RunCommand(ID_WINDOW_CASCADE));  // the frame's own commands
  EXPECT_TRUE(app->IsCommandEnabled(ID_WINDOW_TILE_HORZ));
  // A refusing document keeps its frame; an agreeing one goes with it.
  doc->mayClose = false;
  // The document refuses, so closing the main window has to leave the child open.
  main->close();
  EXPECT_EQ(main->children().size(), 1u);
  doc->mayClose = true;
  main->MDIGetActive()->subWindow()->close();
  // The child may leave the list only when events are processed, so the test waits before it
  // counts documents.
  ASSERT_TRUE(testing::WaitFor([&] { return main->children().empty(); }));
  EXPECT_EQ(app->documents().size(), 0u);
  main->UpdateMenuBar();
  EXPECT_EQ(main->menuBar()->actions().size(), 1);
}

TEST_F(FrameFixture, AnEditedTemplateMenuShowsOnceTheBarIsRedrawn) {
  ASSERT_TRUE(app->RunCommand(ID_FILE_NEW));
  ASSERT_TRUE(testing::WaitFor([&] { return main->MDIGetActive() != nullptr; }));
  main->UpdateMenuBar();
  std::vector<MenuSpec>& menu = app->templates().front()->MutableMenu();
  // The item is added to Doc, the last menu, and then File is erased from the front, so the edited
  // template has one menu left.
  menu.back().items.push_back({"Added", kDocOnly + 1, {}});
  menu.erase(menu.begin());
  // The same menu is still shown: nothing is built again until asked.
  main->UpdateMenuBar();
  // Still 2, the bar built before the edit; DrawMenuBar below forces the rebuild that brings it to
  // 1.
  EXPECT_EQ(main->menuBar()->actions().size(), 2);
  main->DrawMenuBar();
  ASSERT_EQ(main->menuBar()->actions().size(), 1);
  QMenu* doc = FindPopup(main->menuBar(), "Doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(FindAction(doc, kDocOnly + 1), nullptr);
  // An item no target handles is disabled by the update pass.
  UpdateMenu(doc, app->Route());
  EXPECT_FALSE(FindAction(doc, kDocOnly + 1)->isEnabled());
  EXPECT_TRUE(FindAction(doc, kDocOnly)->isEnabled());
}

TEST_F(FrameFixture, OpenFileFailsForAMissingFileAndAddsToRecentOtherwise) {
  const std::string dir = getenv("TOLVEX_TEST_TMP");
  // A failed open returns null and must leave no half-made document behind, nor an entry in the
  // recent list checked below.
  EXPECT_EQ(app->templates().front()->OpenDocumentFile(dir + "/missing.doc"), nullptr);
  EXPECT_EQ(app->documents().size(), 0u);
  std::vector<std::string> files;
  // Five files go through a list of four, newest first: it ends as f5, f4, f3, f2, and f1 drops
  // out.
  for (int i = 1; i <= 5; ++i) {
    files.push_back(dir + "/f" + std::to_string(i) + ".doc");
    // The temporary stream is closed at the end of the statement, so the file is on disk before it
    // is opened as a document.
    std::ofstream(files.back()) << "x";
    ASSERT_NE(app->templates().front()->OpenDocumentFile(files.back()), nullptr);
  }
  EXPECT_EQ(app->documents().size(), 5u);
  // File Close closes the active document's frame without asking it.
  auto* active = dynamic_cast<TestDoc*>(main->GetActiveDocument());
  ASSERT_NE(active, nullptr);
  active->mayClose = false;
  EXPECT_TRUE(app->RunCommand(ID_FILE_CLOSE));
  ASSERT_TRUE(testing::WaitFor([&] { return app->documents().size() == 4u; }));
  ASSERT_EQ(app->recentFiles()->entries().size(), 4u);
  EXPECT_EQ(app->recentFiles()->entries().front(), files[4]);
  RegKey key;
  ASSERT_EQ(key.Open(RegRoot::HKCU, "Software\\Tolvex\\Test\\Recent File List"), ERROR_SUCCESS);
  std::string first, fourth;
  key.GetString("File1", &first);
  key.GetString("File4", &fourth);
  // Registry value names count from 1 while files counts from 0: File1 is f5 at files[4], and
  // File4 is f2 at files[1].
  EXPECT_EQ(first, files[4]);
  EXPECT_EQ(fourth, files[1]);
  app->recentFiles()->Remove(0);
  // A second list reads the same key with no save call in between, so it sees f4, f3, f2 only if
  // Remove wrote its change through.
  RecentFileList again("Software\\Tolvex\\Test\\Recent File List", 4);
  again.ReadList();
  EXPECT_EQ(again.entries(), (std::vector<std::string>{files[3], files[2], files[1]}));
}

TEST(CommandLine, FrameworkParser) {
  struct Case {
    std::vector<std::string> args;
    CommandLineInfo::ShellCommand command;
    bool splash;
    const char* file;
  } cases[] = {
      {{}, CommandLineInfo::FileNew, true, ""},
      {{"a.sef"}, CommandLineInfo::FileOpen, true, "a.sef"},
      {{"/Unregister"}, CommandLineInfo::AppUnregister, true, ""},
      {{"-REGSERVER"}, CommandLineInfo::AppRegister, true, ""},
      {{"/Embedding"}, CommandLineInfo::FileNew, false, ""},
      {{"/p", "a.sef"}, CommandLineInfo::FilePrint, true, "a.sef"},
  };
  for (const Case& c : cases) {
    // A fresh application and info for each case keep one case's results out of the next.
    Application app;
    app.SetArguments(c.args);
    CommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.shellCommand, c.command) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(info.showSplash, c.splash);
    EXPECT_EQ(info.fileName, c.file);
  }
}

TEST(StatusBar, PanesProgressAndSplitter) {
  FrameWnd frame;
  const uint32_t panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  StatusBar* bar = frame.CreateStatusBar(panes);
  StaticSplitter split(&frame, 2, 2);
  // Rows differ in height: 200 for the upper panes, 100 for the lower ones.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      split.SetPane(r, c, new QLabel(QString("pane %1,%2").arg(r).arg(c)), QSize(200, r == 0 ? 200 : 100));
    }
  }
  split.ApplySizes();
  frame.setCentralWidget(split.widget());
  frame.resize(500, 400);
  frame.show();
  ASSERT_EQ(bar->GetCount(), 4u);
  EXPECT_EQ(bar->GetPaneText(1), "CAP");
  EXPECT_EQ(bar->GetPaneText(3), "SCRL");
  bar->SetPaneText(0, "Ready");
  // A pane has an empty rectangle until the bar is laid out, and the progress control below takes
  // its place from that rectangle.
  ASSERT_TRUE(testing::WaitFor([&] { return !bar->GetItemRect(0).isEmpty(); }));
  ProgressCtrl progress(bar->widget(), bar->GetItemRect(0));
  progress.SetRange(0, 100);
  progress.SetStep(1);
  // Forty steps of 1 from the bottom of the range 0 to 100 end at 40.
  for (int i = 0; i < 40; ++i) progress.StepIt();
  EXPECT_EQ(progress.GetPos(), 40);
  EXPECT_EQ(qobject_cast<QLabel*>(split.GetPane(1, 1))->text(), "pane 1,1");
  // Rows run from 0 to 1, so row 2 lies outside the 2 by 2 grid and gives null.
  EXPECT_EQ(split.GetPane(2, 0), nullptr);
  testing::GrabToPng(&frame, "StatusBar_Progress");
}

}  // namespace
}  // namespace tolvex::ui
