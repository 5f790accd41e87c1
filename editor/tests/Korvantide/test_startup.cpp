// Start-up as the application object runs it: command line, templates,
// splash on the virtual clock, the start-up open step, the SEF File Query
// dialog, recent files.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QSplitter>
#include <filesystem>
#include <fstream>

#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/Korvantide/SefTreeDetail.h"
#include "editor/dialogs/StartDialogs.h"
#include "korvantide_fixture.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using testing::kGuideline;

using Startup = AppFixture;

// Starts the application with different command lines and stored settings, then checks the
// documents, menus, dialogs and registry entries that result. Start returns false when a switch
// ends the program. Otherwise a named file is opened at once but imported only when the splash
// goes, through the clock and an idle round, a key press, or PassSplash. With no guideline open by
// then, the query dialog appears, so its answer is registered before PassSplash.
TEST_F(Startup, TemplatesAreFoundByTheirDocumentNames) {
  ASSERT_TRUE(Start({kGuideline}));
  struct Case {
    int32_t (CKorvantideApp::*finder)(ui::DocTemplate**) const;
    uint32_t resource;
  } cases[] = {{&CKorvantideApp::GetGuidelineTemplate, IDR_KORVANTIDE_TYPE},
               {&CKorvantideApp::GetLayoutTemplate, IDR_SEFLAYOUT_TYPE},
               {&CKorvantideApp::GetTextEditTemplate, IDR_TEXTEDIT_TYPE}};
  for (const Case& c : cases) {
    // Reset for each case, so a finder that leaves its argument alone cannot pass with the
    // previous template.
    ui::DocTemplate* t = nullptr;
    EXPECT_EQ((app_.get()->*c.finder)(&t), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->resourceId(), c.resource);
  }
  EXPECT_EQ(CKorvantideApp::GetSettingsKey(), "SOFTWARE\\Tolvex\\Tolvex Korvantide\\Settings");
  PassSplash();
}

TEST_F(Startup, AFileOnTheCommandLineIsImportedWhenTheSplashGoes) {
  ASSERT_TRUE(Start({kGuideline}));
  ASSERT_NE(app_->splash(), nullptr);
  CKorvantideDoc* doc = FirstGuideline();
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsLoaded());  // opened, not yet imported
  EXPECT_NE(doc->GetSefEngine(), nullptr);
  // The limit is checked from both sides: one millisecond before the end nothing is imported, and
  // the last one brings the import.
  clock_->Advance(kSplashMs - 1);
  EXPECT_TRUE(app_->RunIdle());  // still showing
  EXPECT_FALSE(doc->IsLoaded());
  clock_->Advance(1);
  app_->RunIdle();
  EXPECT_EQ(app_->splash(), nullptr);
  EXPECT_TRUE(doc->IsLoaded());
  EXPECT_EQ(app_->recentFiles()->entries().front(), kGuideline);
  EXPECT_TRUE(app_->IsCommandEnabled(ui::ID_FILE_SAVE));
  EXPECT_TRUE(app_->IsCommandEnabled(ID_DOCUMENT_LAYOUT));
  // No code generator is registered: the Tools popup is gone.
  EXPECT_EQ(ui::FindPopup(app_->mainFrame()->menuBar(), "Tools"), nullptr);
  // The message list shows its rows for the screenshot.
  auto* frame = doc->GetFrame();
  ASSERT_NE(frame, nullptr);
  // setSizes treats the numbers as shares of the room there is, here two to one, which leaves the
  // second pane a third of it.
  frame->splitter()->widget()->findChildren<QSplitter*>().front()->setSizes({400, 200});
  doc->GetMessageList()->AddMessage(kNotify, "Import of " + doc->GetTitle() + " done.");
  ui::testing::GrabToPng(app_->mainFrame(), "Startup_GuidelineOpen");
}

TEST_F(Startup, AKeyPressWhileTheSplashShowsEndsItAtOnce) {
  ASSERT_TRUE(Start({kGuideline}));
  ASSERT_NE(app_->splash(), nullptr);
  ui::testing::GrabToPng(app_->splash(), "Startup_Splash");
  // The key goes to the main frame, not to the splash, and must still end it. The clock is not
  // moved, so the time limit cannot be the cause.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(app_->mainFrame(), &key);
  // The end of the splash is deferred work, so it has to run before the checks.
  ui::FlushDeferred();
  EXPECT_EQ(app_->splash(), nullptr);
  EXPECT_TRUE(FirstGuideline()->IsLoaded());
}

TEST_F(Startup, WithoutAFileTheQueryDialogAsksAndItsChoiceIsImported) {
  RegKey settings;
  ASSERT_EQ(settings.Create(RegRoot::HKCU, kSettingsKey), ERROR_SUCCESS);
  // The stored file must be there before start-up, as the query dialog offers it.
  settings.SetString(kSefFileValue, kGuideline);
  ASSERT_TRUE(Start({}));
  std::string shown;
  OnNextModal([&](ui::Dialog* dialog) {
    ASSERT_NE(dialog, nullptr);
    shown = dialog->GetDlgItemText(IDC_SEF_FILE_EDIT);
    ui::testing::GrabToPng(dialog, "Startup_SefFileQuery");
    dialog->ClickButton(ui::kIdOk);
  });
  PassSplash();
  EXPECT_EQ(shown, tolvex::ToUpper(kGuideline));  // shown upper-cased
  CKorvantideDoc* doc = FirstGuideline();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsLoaded());  // the stored spelling opened
  // The upper-cased path is for display; on a case-sensitive file system it would name another
  // file, so the document must carry the stored spelling.
  EXPECT_EQ(doc->GetPathName(), kGuideline);
}

TEST_F(Startup, CancelInTheQueryDialogLeavesAnEmptyMainFrame) {
  ASSERT_TRUE(Start({}));
  hooks_->ExpectModal(ui::IDCANCEL);
  PassSplash();
  EXPECT_EQ(FirstGuideline(), nullptr);
  EXPECT_TRUE(app_->mainFrame()->children().empty());
  EXPECT_FALSE(app_->IsCommandEnabled(ui::ID_FILE_SAVE));
  EXPECT_TRUE(app_->IsCommandEnabled(ui::ID_FILE_OPEN));
}

TEST_F(Startup, SwitchesEndTheProgramWithoutSplash) {
  struct Case {
    std::vector<std::string> args;
    bool registers;
    bool splash;  // the framework's own switch leaves the splash on
  } cases[] = {{{"-Register"}, true, false},
               {{"/REGSERVER"}, true, false},
               {{"-Unregserver"}, false, false},
               {{"/Unregister"}, false, true}};
  for (const Case& c : cases) {
    EXPECT_FALSE(Start(c.args)) << c.args[0];
    EXPECT_EQ(app_->splash() != nullptr, c.splash) << c.args[0];
    EXPECT_EQ(app_->registerFlag(), c.registers);
    RegKey command;
    EXPECT_EQ(command.Open(RegRoot::HKCR, "Applications\\Korvantide\\shell\\open\\command") == ERROR_SUCCESS,
              c.registers)
        << c.args[0];
    std::string value;
    // The key is open only in the cases that register, so it is not read in the others.
    if (c.registers) {
      command.GetString("", &value);
      // The quotes around %1 keep a file path with spaces together as one argument.
      EXPECT_EQ(value, "\"/opt/tolvex/bin/Korvantide\" \"%1\"");
    }
  }
}

TEST_F(Startup, RecentFilesOpenAsNewDocumentsAndAMissingOneIsDropped) {
  const std::string gone = TempDir() + "/gone.sef";
  std::ofstream(gone) << "";
  ASSERT_TRUE(Start({kGuideline}));
  PassSplash();
  app_->recentFiles()->Add(gone);  // entry 1 (the guideline is entry 2)
  std::filesystem::remove(gone);
  EXPECT_TRUE(app_->RunCommand(ui::ID_FILE_MRU_FILE1));
  // The missing entry is dropped and the guideline moves from entry 2 to entry 1, so the same
  // command then opens the guideline.
  EXPECT_EQ(app_->recentFiles()->entries(), std::vector<std::string>{kGuideline});
  EXPECT_TRUE(app_->RunCommand(ui::ID_FILE_MRU_FILE1));  // the open one again: a second document
  EXPECT_EQ(app_->documents().size(), 2u);
  ui::testing::GrabToPng(app_->mainFrame(), "Startup_TwoDocumentsCascaded");
}

TEST_F(Startup, MenusFollowTheActiveWindow) {
  ASSERT_TRUE(Start({kGuideline}));
  // The mnemonic marks are stripped, so "&File" compares as "File".
  auto popups = [&] {
    std::vector<std::string> names;
    for (QAction* a : app_->mainFrame()->menuBar()->actions()) names.push_back(a->text().remove('&').toStdString());
    return names;
  };
  // Without code generators and smoke testing, Tools and Test are taken out.
  EXPECT_EQ(popups(), (std::vector<std::string>{"File", "View", "Window", "Help"}));
  FirstGuideline()->GetFrame()->CloseWithoutAsking();
  // Closing may not be finished when the call returns; the menu bar is updated only after the last
  // child has gone, or Window could still be there.
  ASSERT_TRUE(ui::testing::WaitFor([&] { return app_->mainFrame()->children().empty(); }));
  app_->mainFrame()->UpdateMenuBar();
  EXPECT_EQ(popups(), (std::vector<std::string>{"File", "View", "Help"}));
  // The guideline was closed before the splash went, so start-up ends with the query dialog, which
  // needs an answer.
  hooks_->ExpectModal(ui::IDCANCEL);
  PassSplash();
}

}  // namespace
}  // namespace tolvex::korvantide
