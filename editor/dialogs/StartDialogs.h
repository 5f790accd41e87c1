#pragma once
// The splash window, the about box and the SEF File Query dialog.
#include <string>

#include "platform/ui/dialog.h"

namespace tolvex::korvantide {

class CLogoButton;

class CSplashDlg : public ui::Dialog {
 public:
  explicit CSplashDlg(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  const std::string& notice() const { return notice_; }

 private:
  std::string notice_;
  CLogoButton* logo_ = nullptr;
};

class CAboutDlg : public ui::Dialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  // The "FileVersion" of a module file, empty when it has no version block.
  static std::string ReadFileVersion(const std::string& path);
  // The outside document engine's library, empty when it is not registered.
  static std::string OutsideLibraryPath();

  std::string legal;
  std::string appNote;
  std::string appLabel;
  std::string sdkLabel;
  std::string appBuild;
  std::string sdkBuild;

 private:
  CLogoButton* logo_ = nullptr;
};

class CSefFileQueryDlg : public ui::Dialog {
 public:
  explicit CSefFileQueryDlg(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnBrowse();
  // The chosen file after OK (the stored spelling when it was not changed).
  const std::string& GetSefFile() const { return path_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string path_;
  std::string stored_;
};

// The legal notice of the splash and the about box.
extern const char* const kLegalNotice;

}  // namespace tolvex::korvantide
