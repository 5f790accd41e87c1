/*
 * Drives the application from start-up through the Qt event loop to exit, and ties commands, idle
 * work, recent files and shell file types together. Run initialises the instance and enters the
 * loop; user input and executed commands then schedule idle passes, which refresh the menu bar and
 * advance a script if there is one. Commands travel along a route from the active view outwards to
 * the application. Document templates decide how files are opened and which types are registered.
 * The QApplication has to exist before the Application object, since the input filter is installed
 * in the constructor.
 */
#include "platform/ui/app.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QObject>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/ui/document.h"
#include "platform/ui/frames.h"
#include "platform/ui/hooks.h"
#include "platform/ui/script.h"

namespace tolvex::ui {
namespace {

// Not owned: it refers to the most recently constructed Application, or is null once that one is
// destroyed.
Application* g_app = nullptr;
// While idle work is wanted it is asked again after this pause.
constexpr uint32_t kIdleRetryMs = 50;
constexpr size_t kMaxRecentFiles = 16;

// Key and mouse button presses count; moves, releases and paints do not, so they neither trigger
// idle work nor reach PreTranslateMessage.
bool IsUserInput(const QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Installed on qApp, so it sees events before their target objects do. Returning true stops an
// event there.
class Application::InputFilter : public QObject {
 public:
  explicit InputFilter(Application* app) : app_(app) {}
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!IsUserInput(event)) return false;
    // Scheduled before translation, so an event that PreTranslateMessage swallows still leads to
    // an idle pass.
    app_->ScheduleIdle();
    return app_->PreTranslateMessage(target, event);
  }

 private:
  Application* app_;
};

// A second slash marks an absolute path: "/pt" is a switch, "/tmp/a.edi" is a file. A lone "-" or
// "/" is too short to be a switch.
bool IsSwitch(const std::string& arg) {
  if (arg.size() < 2) return false;
  return arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == std::string::npos);
}

// Takes a switch without its leading character. The first plain argument becomes the file name and
// later ones are ignored. It turns FileNew into FileOpen but leaves other commands alone, so "/p
// a.txt" and "a.txt /p" both end as FilePrint with a.txt. Unknown switches have no effect.
void CommandLineInfo::ParseParam(const std::string& param, bool flag, bool) {
  if (!flag) {
    if (fileName.empty()) fileName = param;
    if (shellCommand == FileNew) shellCommand = FileOpen;
    return;
  }
  if (CompareNoCase(param, "pt") == 0) {
    shellCommand = FilePrintTo;
  } else if (CompareNoCase(param, "p") == 0) {
    shellCommand = FilePrint;
  } else if (CompareNoCase(param, "dde") == 0) {
    shellCommand = FileDDE;
  } else if (CompareNoCase(param, "Embedding") == 0) {
    runEmbedded = true;
    showSplash = false;
  } else if (CompareNoCase(param, "Automation") == 0) {
    runAutomated = true;
    showSplash = false;
  } else if (CompareNoCase(param, "Register") == 0 || CompareNoCase(param, "Regserver") == 0) {
    shellCommand = AppRegister;
  } else if (CompareNoCase(param, "Unregister") == 0 || CompareNoCase(param, "Unregserver") == 0) {
    shellCommand = AppUnregister;
  }
}

RecentFileList::RecentFileList(std::string section, size_t size)
    : section_(std::move(section)), size_(std::min(size, kMaxRecentFiles)) {}

// Moves a known path to the front instead of listing it twice. With size 3, adding c to [a, b, c]
// gives [c, a, b], and adding d then drops b. Paths are compared exactly, including case.
void RecentFileList::Add(const std::string& path) {
  if (path.empty() || size_ == 0) return;
  std::erase(entries_, path);
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > size_) entries_.resize(size_);
  WriteList();
}

void RecentFileList::Remove(size_t index) {
  if (index >= entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  WriteList();
}

// Clears first, so a missing key leaves an empty list. Gaps are skipped: with File1 and File3
// present there are two entries, which the next WriteList stores as File1 and File2.
void RecentFileList::ReadList() {
  entries_.clear();
  RegKey key;
  if (key.Open(RegRoot::HKCU, section_) != ERROR_SUCCESS) return;
  for (size_t i = 0; i < size_; ++i) {
    std::string path;
    if (key.GetString("File" + std::to_string(i + 1), &path) == ERROR_SUCCESS && !path.empty()) {
      entries_.push_back(path);
    }
  }
}

void RecentFileList::WriteList() const {
  RegKey key;
  if (key.Create(RegRoot::HKCU, section_) != ERROR_SUCCESS) return;
  for (size_t i = 0; i < size_; ++i) {
    const std::string name = "File" + std::to_string(i + 1);
    if (i < entries_.size()) {
      key.SetString(name, entries_[i]);
    } else {
      // Slots past the end are deleted, or a removed path would return with the next ReadList.
      // With size 4 and two entries, File3 and File4 go.
      RegDeleteValue(key.get(), name);
    }
  }
}

Application::Application() : filter_(std::make_unique<InputFilter>(this)) {
  g_app = this;
  if (qApp) qApp->installEventFilter(filter_.get());
}

Application::~Application() {
  // Runs first, while the filter and Instance() are still in place for the deferred work.
  FlushDeferred();
  if (qApp) qApp->removeEventFilter(filter_.get());
  // A newer Application may have taken over the pointer, which must then stay.
  if (g_app == this) g_app = nullptr;
}

Application* Application::Instance() { return g_app; }

// Returning true asks for another pass after kIdleRetryMs; this default has nothing left to do
// after one.
bool Application::OnIdle(long) {
  if (auto* main = dynamic_cast<MDIFrameWnd*>(mainWnd_)) main->UpdateMenuBar();
  return false;
}

bool Application::PreTranslateMessage(QObject*, QEvent*) { return false; }

// A failed InitInstance still calls ExitInstance but returns 0. Otherwise a non-zero code from the
// event loop wins over ExitInstance: 2 and 3 give 2, while 0 and 3 give 3.
int Application::Run() {
  script_ = UiScript::FromEnvironment();
  if (!InitInstance()) {
    ExitInstance();
    return 0;
  }
  ScheduleIdle();
  const int code = QApplication::exec();
  const int exitCode = ExitInstance();
  return code != 0 ? code : exitCode;
}

// Strips just one leading character, so "--x" arrives as "-x". The last argument is marked as such
// for overrides of ParseParam.
void Application::ParseCommandLine(CommandLineInfo& info) const {
  for (size_t i = 0; i < args_.size(); ++i) {
    const std::string& a = args_[i];
    const bool flag = IsSwitch(a);
    info.ParseParam(flag ? a.substr(1) : a, flag, i + 1 == args_.size());
  }
}

bool Application::ProcessShellCommand(CommandLineInfo& info) {
  switch (info.shellCommand) {
    case CommandLineInfo::FileNew:
      RunCommand(ID_FILE_NEW);
      return true;
    case CommandLineInfo::FileOpen:
      // The first template whose extension ends the file name decides, even if its open fails. If
      // none matches, the first template tries the file; with no templates the result is false.
      for (auto& t : templates_) {
        std::string ext;
        t->GetDocString(ext, DocStringIndex::filterExt);
        // The size check keeps the subtraction from wrapping. For "REPORT.EDI" and ".edi",
        // substr(10 - 4) gives ".EDI", which matches regardless of case.
        if (!ext.empty() && info.fileName.size() >= ext.size() &&
            CompareNoCase(info.fileName.substr(info.fileName.size() - ext.size()), ext) == 0) {
          return t->OpenDocumentFile(info.fileName) != nullptr;
        }
      }
      return !templates_.empty() && templates_.front()->OpenDocumentFile(info.fileName) != nullptr;
    case CommandLineInfo::AppRegister:
      return false;
    case CommandLineInfo::AppUnregister:
      UnregisterShellFileTypes();
      return false;
    default:
      return true;
  }
}

void Application::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
  templates_.push_back(std::move(docTemplate));
}

std::vector<Document*> Application::documents() const {
  std::vector<Document*> out;
  for (auto& t : templates_) {
    for (size_t i = 0; i < t->GetDocumentCount(); ++i) out.push_back(t->GetDocument(i));
  }
  return out;
}

// registryKey_ and profileName_ form the registry path, so both must be set before this call.
// Until then AddToRecentFileList does nothing.
void Application::LoadStdProfileSettings(size_t recentFiles) {
  recent_ = std::make_unique<RecentFileList>("Software\\" + registryKey_ + "\\" + profileName_ + "\\Recent File List",
                                             recentFiles);
  recent_->ReadList();
}

void Application::AddToRecentFileList(const std::string& path) {
  if (recent_) recent_->Add(path);
}

// Writes one type key per template that has a type id, with icon and command subkeys. A registry
// failure skips that key and the rest go on.
void Application::RegisterShellFileTypes(const std::string& programPath) const {
  for (auto& t : templates_) {
    std::string ext, typeId, typeName;
    if (!t->GetDocString(typeId, DocStringIndex::regFileTypeId)) continue;
    t->GetDocString(typeName, DocStringIndex::regFileTypeName);
    t->GetDocString(ext, DocStringIndex::filterExt);
    RegKey type;
    if (type.Create(RegRoot::HKCR, typeId) != ERROR_SUCCESS) continue;
    type.SetString("", typeName);
    // Quotes keep a program path with spaces together as one argument. The /p and /pt below are
    // the switches ParseParam understands.
    const std::string quoted = "\"" + programPath + "\"";
    const struct {
      const char* key;
      std::string value;
    } rows[] = {
        {"\\DefaultIcon", quoted + ",0"},
        {"\\shell\\open\\command", quoted + " \"%1\""},
        {"\\shell\\print\\command", quoted + " /p \"%1\""},
        {"\\shell\\printto\\command", quoted + " /pt \"%1\" \"%2\" \"%3\" \"%4\""},
    };
    for (const auto& r : rows) {
      RegKey k;
      if (k.Create(RegRoot::HKCR, typeId + r.key) == ERROR_SUCCESS) k.SetString("", r.value);
    }
    if (!ext.empty()) {
      RegKey e;
      std::string current;
      // The extension is claimed only if it has no default value yet, so an association with
      // another program is kept.
      if (e.Create(RegRoot::HKCR, ext) == ERROR_SUCCESS &&
          (e.GetString("", &current) != ERROR_SUCCESS || current.empty())) {
        e.SetString("", typeId);
      }
    }
  }
}

namespace {
// Deletes children before their parent, because a Windows-style RegDeleteKey refuses a key that
// still has subkeys. A key that cannot be opened ends the call quietly.
void DeleteTree(RegRoot root, const std::string& path) {
  HKey key = 0;
  if (RegOpenKey(root, path, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  std::string child;
  std::vector<std::string> children;
  // Names are collected before anything is deleted, since removing a subkey during enumeration
  // would shift the indexes and skip some.
  for (uint32_t i = 0; RegEnumKey(key, i, &child) == ERROR_SUCCESS; ++i) children.push_back(child);
  RegCloseKey(key);
  for (const std::string& c : children) DeleteTree(root, path + "\\" + c);
  RegDeleteKey(root, path);
}
}  // namespace

void Application::UnregisterShellFileTypes() const {
  for (auto& t : templates_) {
    std::string ext, typeId;
    if (!t->GetDocString(typeId, DocStringIndex::regFileTypeId)) continue;
    t->GetDocString(ext, DocStringIndex::filterExt);
    DeleteTree(RegRoot::HKCR, typeId);
    RegKey e;
    std::string current;
    // The extension is removed only while it still points at this type; one that another program
    // has since taken stays.
    if (!ext.empty() && e.Open(RegRoot::HKCR, ext) == ERROR_SUCCESS && e.GetString("", &current) == ERROR_SUCCESS &&
        current == typeId) {
      e.Close();
      DeleteTree(RegRoot::HKCR, ext);
    }
  }
}

// Lists targets from the innermost to the outermost: view, document, child frame, main frame,
// application. An MDI frame without an active child contributes only itself. Entries can be null,
// for instance when there is no main window, so users of the route must allow for that.
CommandRoute Application::Route() {
  CommandRoute route;
  FrameWnd* main = mainWnd_;
  if (auto* mdi = dynamic_cast<MDIFrameWnd*>(main)) {
    if (MDIChildWnd* child = mdi->MDIGetActive()) {
      route.push_back(child->GetActiveView());
      route.push_back(child->GetActiveDocument());
      route.push_back(child);
    }
  } else if (main) {
    route.push_back(main->GetActiveView());
    route.push_back(main->GetActiveDocument());
  }
  route.push_back(main);
  route.push_back(this);
  return route;
}

// Asks the route whether the command is enabled before running it, and uses the same route for
// both steps even if a handler changes the active window. False means either disabled or not
// handled.
bool Application::RunCommand(CommandId id) {
  CmdUI ui(id);
  const CommandRoute route = Route();
  RouteUpdate(route, ui);
  if (!ui.enabled()) return false;
  const bool done = RouteCommand(route, id);
  ScheduleIdle();
  return done;
}

bool Application::IsCommandEnabled(CommandId id) {
  CmdUI ui(id);
  RouteUpdate(Route(), ui);
  return ui.enabled();
}

void Application::ScheduleIdle() {
  // Requests made while a pass is pending merge into it, so a burst of key presses costs one pass.
  if (idleScheduled_) return;
  idleScheduled_ = true;
  idleCount_ = 0;
  std::weak_ptr<int> alive = alive_;
  TheClock().SingleShot(0, [this, alive] {
    // The timer can fire after the Application is gone; this test must come before any use of a
    // member.
    if (alive.expired()) return;
    // Cleared before the pass so that a ScheduleIdle call made during it, for example through
    // RunCommand, is not lost.
    idleScheduled_ = false;
    if (RunIdle()) {
      // Set again for the pause, so input in the next 50 ms joins the retry instead of starting
      // its own pass.
      idleScheduled_ = true;
      TheClock().SingleShot(kIdleRetryMs, [this, alive] {
        if (alive.expired()) return;
        // Needed first, because ScheduleIdle returns at once while the flag is set.
        idleScheduled_ = false;
        ScheduleIdle();
      });
    }
  });
}

bool Application::RunIdle() {
  DispatchScope scope;
  bool more = OnIdle(idleCount_++);
  // RunNext stands on the left of || so that the script step runs even when OnIdle already wants
  // more.
  if (script_ && IsReadyForScript()) more = script_->RunNext(*this) || more;
  return more;
}

// Ends the event loop only; Run then still calls ExitInstance, whose value becomes the exit code
// if this one is 0.
void Application::Quit(int code) { QApplication::exit(code); }

}  // namespace tolvex::ui
