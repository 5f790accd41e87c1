#pragma once
// The editor's application object: the three document templates, the main
// frame, the association switches, the splash and the start-up open step,
// File New, File Open, the recent files and About.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/app.h"

namespace tolvex::editor {
class CManager;
}

namespace tolvex::ui {
class DocTemplate;
}

namespace tolvex::korvantide {

class CKorvantideDoc;
class CMainFrame;
class CSplashDlg;

// The splash stays this long (ms) unless a key or click comes first.
inline constexpr uint64_t kSplashMs = 2001;

class CKorvantideCommandLineInfo : public ui::CommandLineInfo {};

class CKorvantideApp : public ui::Application {
 public:
  CKorvantideApp();
  ~CKorvantideApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  bool OnIdle(long count) override;
  bool PreTranslateMessage(QObject* target, QEvent* event) override;

  void ParseCommandLine(ui::CommandLineInfo& info);

  void OnAppAbout();
  void OnFileOpen();
  void OnFileNew();
  void OnOpenRecentFile(ui::CommandId id);
  void OnUpdateRecentFile(ui::CmdUI* ui);
  void OnAppExit();

  int32_t GetGuidelineTemplate(ui::DocTemplate** out) const;
  int32_t GetTextEditTemplate(ui::DocTemplate** out) const;
  int32_t GetLayoutTemplate(ui::DocTemplate** out) const;
  ui::Document* OpenLayoutDocument();
  ui::Document* OpenTextEditDocument(const std::string& path);
  void CascadeIfSeveral();
  void CloseNonGuidelineDocuments();
  static std::string GetSettingsKey();

  const std::string& programPath() const { return programPath_; }
  void SetProgramPath(const std::string& path) { programPath_ = path; }
  CMainFrame* mainFrame() const { return mainFrame_; }
  CSplashDlg* splash() const { return splash_.get(); }
  bool registerFlag() const { return register_; }
  // The splash has gone and the start-up open step has run.
  bool StartupDone() const { return startupDone_; }
  bool IsReadyForScript() const override { return startupDone_; }

 private:
  int32_t FindTemplate(const char* docName, ui::DocTemplate** out) const;
  void CloseSplash();
  // Opens a new guideline document and imports it.
  void OpenAndImport(const std::string& path);

  std::unique_ptr<editor::CManager> manager_;
  std::unique_ptr<CSplashDlg> splash_;
  uint64_t splashStart_ = 0;
  bool showSplash_ = true;
  bool register_ = false;
  bool win9x_ = false;
  bool startupDone_ = false;
  std::string programPath_;
  CMainFrame* mainFrame_ = nullptr;
};

}  // namespace tolvex::korvantide
