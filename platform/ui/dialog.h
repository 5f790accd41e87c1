#pragma once
// Dialogs built from C++ templates, data exchange and validation with the
// framework's messages, property sheets whose Apply follows SetModified.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/commands.h"

class QTabWidget;
class QPushButton;

namespace tolvex::ui {

enum class ControlKind {
  Label,
  Edit,
  UpperEdit,
  NumberEdit,
  PasswordEdit,
  MultiLineEdit,
  Check,
  Radio,
  Combo,
  Button,
  DefaultButton,
  Frame
};

// One control of a dialog template (dialog units are pixels here).
struct ControlSpec {
  int32_t id;
  ControlKind kind;
  std::string text;
  int x, y, width, height;
};

struct DialogSpec {
  std::string caption;
  int width, height;
  std::vector<ControlSpec> controls;
};

// Standard control ids.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdApply = 12321;

// One exchange pass: saving (controls to members) or loading.
class DataExchange {
 public:
  // find: the control of an id in the dialog or page that exchanges.
  DataExchange(std::function<QWidget*(int32_t)> find, bool saveAndValidate)
      : find_(std::move(find)), save_(saveAndValidate) {}
  bool saving() const { return save_; }
  bool failed() const { return failed_; }
  // Marks the pass as failed and puts the focus on the control.
  void Fail(int32_t id);

  // A multi-line edit shows "\r\n" as a line break and gives line breaks
  // back as "\r\n"; a text the user left alone comes back unchanged.
  void Text(int32_t id, std::string& value);
  void Text(int32_t id, int32_t& value);  // "Please enter an integer."
  void Check(int32_t id, int32_t& value);
  void CBString(int32_t id, std::string& value);
  void CBIndex(int32_t id, int32_t& index);
  // Validation (only while saving; a failed pass skips the rest).
  void MaxChars(int32_t id, const std::string& value, size_t count);
  void MinMaxInt(int32_t id, int32_t value, int32_t low, int32_t high);
  // A required text: message given, the field keeps the focus.
  void NotEmpty(int32_t id, const std::string& value, const std::string& message);

 private:
  std::function<QWidget*(int32_t)> find_;
  bool save_;
  bool failed_ = false;
};

class Dialog : public QDialog, public CmdTarget {
 public:
  explicit Dialog(const DialogSpec& form, QWidget* parent = nullptr);

  // Modal: IDOK or IDCANCEL.
  int32_t DoModal();
  // Modeless.
  bool Create();
  void DestroyWindow();

  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  virtual void OnOK();
  virtual void OnCancel();
  // Exchange: true saves controls into members and validates.
  bool UpdateData(bool saveAndValidate = true);
  void EndDialog(int32_t result);

  QWidget* GetDlgItem(int32_t id) const;
  std::string GetDlgItemText(int32_t id) const;
  void SetDlgItemText(int32_t id, const std::string& text);
  // Clicks a button (OK, Cancel, a command button) as the user does.
  void ClickButton(int32_t id);

 protected:
  void done(int result) override;

 private:
  std::map<int32_t, QWidget*> controls_;
  bool initialised_ = false;
  bool ending_ = false;
};

class PropertySheet;

class PropertyPage : public QWidget {
 public:
  PropertyPage(std::string caption, const std::vector<ControlSpec>& controls);
  const std::string& caption() const { return caption_; }
  // The tab's title (also once the page is in a sheet).
  void SetCaption(const std::string& caption);
  virtual bool OnInitDialog() { return true; }
  virtual void DoDataExchange(DataExchange&) {}
  // Applies the page; false keeps the sheet open.
  virtual bool OnApply() { return true; }
  void SetModified(bool modified = true);
  bool IsModified() const { return modified_; }
  bool UpdateData(bool saveAndValidate = true);
  QWidget* GetDlgItem(int32_t id) const;

 private:
  friend class PropertySheet;
  std::string caption_;
  std::map<int32_t, QWidget*> controls_;
  PropertySheet* sheet_ = nullptr;
  bool modified_ = false;
  bool initialised_ = false;
};

class PropertySheet : public QDialog {
 public:
  PropertySheet(const std::string& caption, QWidget* parent = nullptr, int32_t firstPage = 0);
  void AddPage(PropertyPage* page);
  int32_t GetPageCount() const { return static_cast<int32_t>(pages_.size()); }
  PropertyPage* GetPage(int32_t index) const;
  int32_t DoModal();
  // Every page's fields are made ready before a page is shown.
  void InitPages();
  bool IsApplyEnabled() const;
  void PageChanged();
  // Apply and OK: every page validates and applies; false keeps the sheet
  // open (the modified marks stay).
  virtual bool OnApplyAll();
  void ClickButton(int32_t id);
  QTabWidget* tabs() const { return tabs_; }

 private:
  std::vector<PropertyPage*> pages_;
  QTabWidget* tabs_;
  QPushButton* apply_;
  int32_t firstPage_;
};

}  // namespace tolvex::ui
