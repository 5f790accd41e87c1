/*
 * Starts and ends the editor and carries its application-wide commands. InitInstance builds the
 * main frame and the document templates, then lets the command line decide: change the association
 * and leave, or open a file and show the window. While the splash is up, idle calls and incoming
 * events can both close it, and CloseSplash then runs the start-up open step through OnFileOpen.
 * Opening has two parts: a template makes the document, then ImportGuideline reads the file. The
 * engine manager is owned here and lent to the documents, so they must close before it goes.
 */
#include "editor/Korvantide/KorvantideApp.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QScreen>

#include "editor/Korvantide/FileAssociation.h"
#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideFrame.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideMenus.h"
#include "editor/Korvantide/MainFrame.h"
#include "editor/SefCore_Global/Manager.h"
#include "editor/dialogs/StartDialogs.h"
#include "platform/base/text.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/registry/registry.h"
#include "platform/ui/document.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

// The guideline and layout strings share filter, extension and type name; the document name
// ("Untitled" against "SefView") tells them apart, and FindTemplate searches by it.
constexpr const char* kGuidelineDocString =
    "\nUntitled\nSEF Document\nSEF Files (*.sef)\n.sef\nKorvantide.Document.1\nSEF Document";
constexpr const char* kLayoutDocString =
    "\nSefView\nSEF Document\nSEF Files (*.sef)\n.sef\nKorvantide.Document.1\nSEF Document";
constexpr const char* kTextEditDocString = "\nTextEd\nTextEd\n\n\nTextEdit.Document\nTextEd Document";
// Without a dot, since the registry key prefix already supplies it.
constexpr const char* kAssociationExtension = "SEF";

constexpr ui::CommandEntry<CKorvantideApp> kCommands[] = {
    {ui::ID_APP_ABOUT, &CKorvantideApp::OnAppAbout},
    {ui::ID_FILE_OPEN, &CKorvantideApp::OnFileOpen},
    {ui::ID_FILE_NEW, &CKorvantideApp::OnFileNew},
    {ui::ID_APP_EXIT, &CKorvantideApp::OnAppExit},
};
constexpr ui::CommandRangeEntry<CKorvantideApp> kRanges[] = {
    {ui::ID_FILE_MRU_FILE1, ui::ID_FILE_MRU_FILE16, &CKorvantideApp::OnOpenRecentFile},
};

// A document of the layout and text-editor kinds: their windows are plain
// child frames until their own views exist.
class CPlainDoc : public ui::Document {};

class CPlainView : public ui::View {
 public:
  // The widget belongs to its Qt parent, the frame, so the view keeps a plain pointer and does not
  // delete it.
  explicit CPlainView(QWidget* parent) : widget_(new QWidget(parent)) {}
  QWidget* widget() override { return widget_; }

 private:
  QWidget* widget_;
};

// A frame that owns its one view (as the guideline frame owns its panes).
class CPlainFrame : public ui::MDIChildWnd {
 public:
  explicit CPlainFrame(ui::Document* doc) : MDIChildWnd(doc, doc->GetDocTemplate()), view_(new CPlainView(this)) {
    setCentralWidget(view_->widget());
    AddView(view_.get());
  }

 private:
  std::unique_ptr<CPlainView> view_;
};

ui::MDIChildWnd* MakePlainFrame(ui::Document* doc, CMainFrame* main) {
  auto* frame = new CPlainFrame(doc);
  main->AddChild(frame);
  return frame;
}

}  // namespace

// The manager is handed to the document class before any template exists, so no document can be
// opened without it.
CKorvantideApp::CKorvantideApp() : manager_(std::make_unique<editor::CManager>()) {
  CKorvantideDoc::SetManager(manager_.get());
  BindCommands<CKorvantideApp>(this, kCommands);
  BindRanges<CKorvantideApp>(this, kRanges);
  for (ui::CommandId id = ui::ID_FILE_MRU_FILE1; id <= ui::ID_FILE_MRU_FILE16; ++id) {
    OnUpdate(id, [this](ui::CmdUI* ui) { OnUpdateRecentFile(ui); });
  }
}

// Order matters: the splash was made with the main frame as its parent argument and goes first,
// and documents close while their frames and the manager still exist. The manager_ member itself
// dies only after this body.
CKorvantideApp::~CKorvantideApp() {
  splash_.reset();
  for (auto& t : templates()) t->CloseAllDocuments();
  delete mainFrame_;
  CKorvantideDoc::SetManager(nullptr);
}

std::string CKorvantideApp::GetSettingsKey() { return kSettingsKey; }

// Only the first argument is tested for the editor's own switches, without regard to case. A
// register switch skips the base parser altogether, while Unregserver sets its fields and still
// goes through it. With no arguments, info keeps its defaults.
void CKorvantideApp::ParseCommandLine(ui::CommandLineInfo& info) {
  if (arguments().empty()) return;
  const std::string& first = arguments().front();
  if (ui::IsSwitch(first)) {
    const std::string rest = first.substr(1);
    if (CompareNoCase(rest, "Register") == 0 || CompareNoCase(rest, "Regserver") == 0) {
      register_ = true;
      info.showSplash = false;
    } else if (CompareNoCase(rest, "Unregserver") == 0) {
      info.shellCommand = ui::CommandLineInfo::AppUnregister;
      info.runEmbedded = true;
      info.showSplash = false;
    }
  }
  if (!register_) Application::ParseCommandLine(info);
}

bool CKorvantideApp::InitInstance() {
  CFileAssociation association;
  // A path given earlier through SetProgramPath wins over the module's own.
  if (programPath_.empty()) programPath_ = GetModuleFileName(nullptr);
  if (ole::CoInitializeEx() < 0) {
    ui::AfxMessageBox("OLE initialization failed.");
    return false;
  }
  SetRegistryKey(kRegistryKey);
  SetProfileName(LoadString(nullptr, IDS_APP_TITLE).value_or(kAppTitle));
  LoadStdProfileSettings(kRecentFileCount);

  mainFrame_ = new CMainFrame();
  SetMainWnd(mainFrame_);
  CMainFrame* main = mainFrame_;
  AddDocTemplate(std::make_unique<ui::DocTemplate>(
      IDR_KORVANTIDE_TYPE, kGuidelineDocString,
      ui::TemplateFactories{[] { return std::make_unique<CKorvantideDoc>(); },
                            [main](ui::Document* d) -> ui::MDIChildWnd* {
                              auto* doc = static_cast<CKorvantideDoc*>(d);
                              auto* frame = new CKorvantideFrame(doc, d->GetDocTemplate());
                              frame->resize(main->mdiArea()->size());
                              // The panes are built after the resize and before the frame joins
                              // the main window, so a frame that fails here has not been added yet
                              // and can simply be deleted. The document learns of its frame only
                              // on success.
                              if (!frame->OnCreateClient()) {
                                delete frame;
                                return nullptr;
                              }
                              main->AddChild(frame);
                              doc->SetFrame(frame);
                              return frame;
                            }},
      GuidelineMenu()));
  for (const auto& [id, docString] :
       {std::pair{IDR_SEFLAYOUT_TYPE, kLayoutDocString}, std::pair{IDR_TEXTEDIT_TYPE, kTextEditDocString}}) {
    AddDocTemplate(std::make_unique<ui::DocTemplate>(
        id, docString,
        ui::TemplateFactories{[] { return std::make_unique<CPlainDoc>(); },
                              [main](ui::Document* d) { return MakePlainFrame(d, main); }}));
  }

  CKorvantideCommandLineInfo info;
  ParseCommandLine(info);
  showSplash_ = info.showSplash;
  if (showSplash_) {
    splash_ = std::make_unique<CSplashDlg>(mainFrame_);
    splash_->Create();
    splash_->repaint();
    // Taken after the repaint, so the display time counts from when the splash has been drawn.
    splashStart_ = ui::TheClock().TickCount();
  } else {
    // CloseSplash is the only other place that sets this flag; without this line IsReadyForScript
    // would stay false for the whole run.
    startupDone_ = true;  // no splash: no start-up open step
  }
  // Comes before the switches are handled, so register and unregister runs pass through it too.
  RegisterShellFileTypes(programPath_);

  if (register_) {
    association.Register(programPath_, kAssociationExtension);
    return false;
  }
  // The editor's own keys go first; the framework then handles its part of the unregistering, and
  // its answer is returned.
  if (info.shellCommand == ui::CommandLineInfo::AppUnregister) {
    association.Unregister(programPath_, kAssociationExtension);
    return ProcessShellCommand(info);
  }
  // This only creates the document. With a splash, its import waits for CloseSplash, where
  // OnFileOpen finds a first document that has a path but is not loaded.
  if (info.shellCommand == ui::CommandLineInfo::FileOpen && !ProcessShellCommand(info)) return false;

  mainFrame_->resize(1000, 700);
  if (QScreen* screen = QApplication::primaryScreen()) {
    // Centres the window on the usable screen area. For an area of 1920 by 1080 at the origin the
    // centres are (959, 539) and (499, 349), so the window moves to (460, 190).
    mainFrame_->move(screen->availableGeometry().center() - mainFrame_->rect().center());
  }
  mainFrame_->show();
  mainFrame_->repaint();
  // Showing the main frame may cover the splash, so it is brought to the front again.
  if (splash_) splash_->raise();
  return true;
}

// The documents' engines were created with the manager, so the documents must be closed before it
// is released.
int CKorvantideApp::ExitInstance() {
  splash_.reset();
  for (auto& t : templates()) t->CloseAllDocuments();
  manager_.reset();
  CKorvantideDoc::SetManager(nullptr);
  return Application::ExitInstance();
}

// Returning true asks for more idle calls, which keeps the timer running while the splash is up.
// With a start at tick 5000, tick 7000 gives 2000, still below 2001, and tick 7001 closes the
// splash.
bool CKorvantideApp::OnIdle(long count) {
  Application::OnIdle(count);
  if (!splash_) return false;
  if (ui::TheClock().TickCount() - splashStart_ < kSplashMs) return true;
  CloseSplash();
  return false;
}

// Closes the splash early but returns false, so the event still goes on to its target.
bool CKorvantideApp::PreTranslateMessage(QObject*, QEvent*) {
  if (splash_) CloseSplash();
  return false;
}

// Needs a live splash. The pointer is released before OnFileOpen, which may run a modal dialog:
// idle calls and events arriving meanwhile then find no splash and do not enter here a second
// time.
void CKorvantideApp::CloseSplash() {
  splash_->DestroyWindow();
  // The dialog goes after the notice that closed it.
  CSplashDlg* gone = splash_.release();
  ui::DeferDelete([gone] { delete gone; });
  if (mainFrame_) mainFrame_->repaint();
  OnFileOpen();
  // Set only once the open step has returned, so scripts wait until its dialog and import are
  // over.
  startupDone_ = true;
}

// The result is always 0, so callers must test *out, which is null when nothing matches. The
// template's name is upper-cased but docName is not, so docName must be given in capitals. The
// first match wins.
int32_t CKorvantideApp::FindTemplate(const char* docName, ui::DocTemplate** out) const {
  *out = nullptr;
  for (auto& t : templates()) {
    std::string name;
    t->GetDocString(name, ui::DocStringIndex::docName);
    if (ToUpper(name) == docName) {
      *out = t.get();
      break;
    }
  }
  return 0;
}

int32_t CKorvantideApp::GetGuidelineTemplate(ui::DocTemplate** out) const {
  return FindTemplate(kGuidelineDocName, out);
}

int32_t CKorvantideApp::GetTextEditTemplate(ui::DocTemplate** out) const { return FindTemplate(kTextEditDocName, out); }

int32_t CKorvantideApp::GetLayoutTemplate(ui::DocTemplate** out) const { return FindTemplate(kLayoutDocName, out); }

ui::Document* CKorvantideApp::OpenLayoutDocument() {
  ui::DocTemplate* t = nullptr;
  GetLayoutTemplate(&t);
  return t ? t->OpenDocumentFile("") : nullptr;
}

// The document is returned even if the file could not be opened; it then simply does not take the
// path.
ui::Document* CKorvantideApp::OpenTextEditDocument(const std::string& path) {
  ui::DocTemplate* t = nullptr;
  GetTextEditTemplate(&t);
  if (!t) return nullptr;
  ui::Document* doc = t->OpenDocumentFile("");
  if (doc && doc->OnOpenDocument(path)) doc->SetPathName(path, false);
  return doc;
}

void CKorvantideApp::CascadeIfSeveral() { CMainFrame::CascadeIfSeveral(); }

void CKorvantideApp::CloseNonGuidelineDocuments() { CMainFrame::CloseNonGuidelineDocuments(); }

void CKorvantideApp::OpenAndImport(const std::string& path) {
  ui::DocTemplate* t = nullptr;
  GetGuidelineTemplate(&t);
  if (!t) return;
  auto* doc = dynamic_cast<CKorvantideDoc*>(t->OpenDocumentFile(path));
  if (!doc) return;
  // Repaints what the closed dialog had covered before the import keeps the program busy.
  if (mainFrame_) mainFrame_->repaint();
  doc->ImportGuideline();
}

void CKorvantideApp::OnFileOpen() {
  ui::DocTemplate* t = nullptr;
  GetGuidelineTemplate(&t);
  if (!t) return;
  // Only the first guideline document is considered for reuse. One with a path but no content is
  // imported without asking; one without a path takes the file chosen in the dialog; in all other
  // cases a new document is opened.
  auto* first = dynamic_cast<CKorvantideDoc*>(t->GetDocument(0));
  if (first && !first->IsLoaded() && !first->GetPathName().empty()) {
    first->SetPathName(first->GetPathName());
    first->ImportGuideline();
    return;
  }
  CSefFileQueryDlg query(mainFrame_);
  if (query.DoModal() != ui::IDOK) return;
  if (mainFrame_) mainFrame_->repaint();
  if (first && !first->IsLoaded() && first->GetPathName().empty()) {
    // An empty document from File New takes the file itself.
    if (first->OnOpenDocument(query.GetSefFile())) {
      first->SetPathName(query.GetSefFile());
      first->ImportGuideline();
    }
    return;
  }
  OpenAndImport(query.GetSefFile());
}

void CKorvantideApp::OnFileNew() {
  ui::DocTemplate* t = nullptr;
  GetGuidelineTemplate(&t);
  if (t) t->OpenDocumentFile("");
}

void CKorvantideApp::OnOpenRecentFile(ui::CommandId id) {
  ui::RecentFileList* recent = recentFiles();
  // The menu ids are consecutive, so the offset from the first id is the list index. An id past
  // the filled entries is ignored.
  const size_t index = id - ui::ID_FILE_MRU_FILE1;
  if (!recent || index >= recent->entries().size()) return;
  // Held as a copy, since opening the file may reorder the list the entry came from.
  const std::string path = recent->entries()[index];
  ui::DocTemplate* t = nullptr;
  GetGuidelineTemplate(&t);
  auto* doc = t ? dynamic_cast<CKorvantideDoc*>(t->OpenDocumentFile(path)) : nullptr;
  if (!doc) {
    // An entry that cannot be opened is dropped from the list.
    recent->Remove(index);
    return;
  }
  if (mainFrame_) mainFrame_->repaint();
  doc->ImportGuideline();
}

void CKorvantideApp::OnUpdateRecentFile(ui::CmdUI* ui) {
  ui::RecentFileList* recent = recentFiles();
  const size_t index = ui->id() - ui::ID_FILE_MRU_FILE1;
  if (!recent || index >= recent->entries().size()) {
    // With an empty list the first item stays as a disabled placeholder, while the other unused
    // items get no text.
    ui->SetText(index == 0 ? "Recent File" : "");
    ui->Enable(false);
    return;
  }
  // The ampersand marks the shortcut digit: index 1 with a.sef shows as "2 a.sef", with the 2 as
  // its key.
  ui->SetText(Format("&%d %s", static_cast<int>(index + 1), recent->entries()[index]));
  ui->Enable(true);
}

void CKorvantideApp::OnAppExit() {
  if (mainFrame_) mainFrame_->close();
  // Closing can be refused, for example by a cancelled save question, so the program quits only if
  // the window has really gone from view.
  if (mainFrame_ && !mainFrame_->isVisible()) Quit(0);
}

void CKorvantideApp::OnAppAbout() {
  CAboutDlg about(mainFrame_);
  about.DoModal();
}

}  // namespace tolvex::korvantide
