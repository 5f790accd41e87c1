#pragma once
// The application object: command line, document templates, the main frame,
// the recent-file list in our registry, idle processing and the command route.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/commands.h"

class QEvent;
class QObject;

namespace tolvex::ui {

class DocTemplate;
class Document;
class FrameWnd;
class UiScript;

// Framework command ids the layer handles itself.
inline constexpr CommandId ID_FILE_NEW = 57600;
inline constexpr CommandId ID_FILE_OPEN = 57601;
inline constexpr CommandId ID_FILE_CLOSE = 57602;
inline constexpr CommandId ID_FILE_SAVE = 57603;
inline constexpr CommandId ID_FILE_SAVE_AS = 57604;
inline constexpr CommandId ID_FILE_PRINT_SETUP = 57606;
inline constexpr CommandId ID_FILE_PRINT = 57607;
inline constexpr CommandId ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr CommandId ID_FILE_MRU_FILE1 = 57616;
inline constexpr CommandId ID_FILE_MRU_FILE16 = 57631;
inline constexpr CommandId ID_WINDOW_ARRANGE = 57649;
inline constexpr CommandId ID_WINDOW_CASCADE = 57650;
inline constexpr CommandId ID_WINDOW_TILE_HORZ = 57651;
inline constexpr CommandId ID_APP_ABOUT = 57664;
inline constexpr CommandId ID_APP_EXIT = 57665;
inline constexpr CommandId ID_VIEW_TOOLBAR = 59392;
inline constexpr CommandId ID_VIEW_STATUS_BAR = 59393;

// A switch begins with "-", or with "/" and holds no further "/" (an
// absolute path is a file name, not a switch).
bool IsSwitch(const std::string& arg);

class CommandLineInfo {
 public:
  enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing };
  virtual ~CommandLineInfo() = default;
  // One argument: flag set when it began with "-" or "/" (then without it).
  virtual void ParseParam(const std::string& param, bool flag, bool last);

  ShellCommand shellCommand = FileNew;
  bool showSplash = true;
  bool runEmbedded = false;
  bool runAutomated = false;
  std::string fileName;
};

// The recent files, kept under HKCU\Software\<key>\<profile>\Recent File List.
class RecentFileList {
 public:
  RecentFileList(std::string section, size_t size);
  void Add(const std::string& path);
  void Remove(size_t index);
  size_t GetSize() const { return size_; }
  const std::vector<std::string>& entries() const { return entries_; }
  void ReadList();
  void WriteList() const;

 private:
  std::string section_;
  size_t size_;
  std::vector<std::string> entries_;
};

class Application : public CmdTarget {
 public:
  Application();
  ~Application() override;
  static Application* Instance();

  // Program arguments (argv[1..]).
  void SetArguments(std::vector<std::string> args) { args_ = std::move(args); }
  const std::vector<std::string>& arguments() const { return args_; }

  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return 0; }
  // Idle work: true when more is wanted (asked again a little later).
  virtual bool OnIdle(long count);
  // A scripted run's commands wait until this holds.
  virtual bool IsReadyForScript() const { return true; }
  // User input before it reaches its window: true swallows it.
  virtual bool PreTranslateMessage(QObject* target, QEvent* event);

  // InitInstance, then the event loop, then ExitInstance.
  int Run();

  void ParseCommandLine(CommandLineInfo& info) const;
  // Runs the command line's shell command; false ends the program.
  bool ProcessShellCommand(CommandLineInfo& info);

  void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
  const std::vector<std::unique_ptr<DocTemplate>>& templates() const { return templates_; }
  // Every open document of every template.
  std::vector<Document*> documents() const;

  void SetRegistryKey(const std::string& key) { registryKey_ = key; }
  const std::string& registryKey() const { return registryKey_; }
  void SetProfileName(const std::string& name) { profileName_ = name; }
  const std::string& profileName() const { return profileName_; }
  void LoadStdProfileSettings(size_t recentFiles);
  RecentFileList* recentFiles() const { return recent_.get(); }
  virtual void AddToRecentFileList(const std::string& path);

  // The shell file types of the templates under HKCR (our registry).
  void RegisterShellFileTypes(const std::string& programPath) const;
  void UnregisterShellFileTypes() const;

  FrameWnd* mainWnd() const { return mainWnd_; }
  void SetMainWnd(FrameWnd* frame) { mainWnd_ = frame; }

  // View, document, child frame, main frame, application.
  CommandRoute Route();
  bool RunCommand(CommandId id);
  bool IsCommandEnabled(CommandId id);

  // Asks OnIdle from the event loop (again after a short pause while it
  // wants more).
  void ScheduleIdle();
  // Runs one idle pass now (tests).
  bool RunIdle();

  // Ends the event loop with this code.
  void Quit(int code = 0);

 private:
  class InputFilter;
  std::vector<std::string> args_;
  std::vector<std::unique_ptr<DocTemplate>> templates_;
  std::string registryKey_;
  std::string profileName_;
  std::unique_ptr<RecentFileList> recent_;
  FrameWnd* mainWnd_ = nullptr;
  std::unique_ptr<InputFilter> filter_;
  std::unique_ptr<UiScript> script_;
  // Timers of the idle loop hold a weak reference: they outlive the object.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool idleScheduled_ = false;
  long idleCount_ = 0;
};

}  // namespace tolvex::ui
