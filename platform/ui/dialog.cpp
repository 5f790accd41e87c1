/*
 * Builds dialogs and tabbed property sheets from lists of control specs, and moves values between
 * their controls and member variables. MakeControl creates each widget and the owner files it in a
 * map by id, which later lookups go through. A DataExchange serves one pass in one direction: an
 * overridden DoDataExchange names the fields, and the failed flag decides the result of
 * UpdateData. Accepting or rejecting a Dialog lands in done, which hands over to OnOK or OnCancel;
 * the base versions finish through EndDialog. A sheet loads each page once in InitPages, and
 * validates all pages before it applies the first.
 */
#include "platform/ui/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/base/text.h"
#include "platform/ui/hooks.h"

namespace tolvex::ui {
namespace {

// Rewrites the input instead of refusing it: the line edit takes the changed string back as its
// text, so typing "ab" leaves "AB".
class UpperValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// The widget becomes a child of parent, which deletes it; callers keep only a plain pointer.
// dialog may be null, as for property pages, and then the OK and Cancel ids get no built-in
// action.
QWidget* MakeControl(QWidget* parent, const ControlSpec& c, QDialog* dialog) {
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Label: w = new QLabel(QString::fromStdString(c.text), parent); break;
    case ControlKind::Edit:
    case ControlKind::UpperEdit:
    case ControlKind::NumberEdit:
    case ControlKind::PasswordEdit: {
      auto* e = new QLineEdit(QString::fromStdString(c.text), parent);
      if (c.kind == ControlKind::UpperEdit) e->setValidator(new UpperValidator(e));
      // The pattern also matches an empty field and leaves no way to type a minus sign, so the
      // integer form of Text still has to handle an empty string.
      if (c.kind == ControlKind::NumberEdit)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
      if (c.kind == ControlKind::PasswordEdit) e->setEchoMode(QLineEdit::Password);
      w = e;
      break;
    }
    case ControlKind::MultiLineEdit: {
      auto* e = new QPlainTextEdit(QString::fromStdString(c.text), parent);
      e->setTabChangesFocus(true);
      w = e;
      break;
    }
    case ControlKind::Check: w = new QCheckBox(QString::fromStdString(c.text), parent); break;
    // The radios of one dialog form one group.
    case ControlKind::Radio: w = new QRadioButton(QString::fromStdString(c.text), parent); break;
    case ControlKind::Combo: w = new QComboBox(parent); break;
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
      auto* b = new QPushButton(QString::fromStdString(c.text), parent);
      // Push buttons inside a QDialog are auto-default unless told otherwise, and a focused one
      // would then take the Enter key from the DefaultButton.
      b->setAutoDefault(false);
      if (c.kind == ControlKind::DefaultButton) b->setDefault(true);
      // accept and reject both go through the virtual done, so a click on OK still runs OnOK and
      // can be refused by validation.
      if (dialog && c.id == kIdOk) QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::accept);
      if (dialog && c.id == kIdCancel) QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::reject);
      w = b;
      break;
    }
    case ControlKind::Frame: {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::Box);
      w = f;
      break;
    }
  }
  w->setGeometry(c.x, c.y, c.width, c.height);
  w->setObjectName(QString::number(c.id));
  return w;
}

// An unknown id gives null, and qobject_cast passes null on, so the exchange and text methods skip
// a missing control without an error.
QWidget* FindControl(const std::map<int32_t, QWidget*>& controls, int32_t id) {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : it->second;
}

}  // namespace

// The flag is set even when the control is not found, and nothing clears it again: each pass needs
// a new DataExchange.
void DataExchange::Fail(int32_t id) {
  failed_ = true;
  if (QWidget* w = find_(id)) w->setFocus();
}

namespace {
// The control's form of a text: line breaks as single line feeds.
QString ShownLines(const std::string& value) { return QString::fromStdString(Replace(value, "\r\n", "\n")); }
}  // namespace

void DataExchange::Text(int32_t id, std::string& value) {
  if (auto* m = qobject_cast<QPlainTextEdit*>(find_(id))) {
    if (!save_) {
      m->setPlainText(ShownLines(value));
    } else if (m->toPlainText() != ShownLines(value)) {
      // The comparison uses the shown form because the control hands back single line feeds. A
      // stored "a\nb" that nobody edits therefore stays "a\nb", while an edit to "a\nbc" is stored
      // as "a\r\nbc".
      value = Replace(m->toPlainText().toStdString(), "\n", "\r\n");
    }
    return;
  }
  auto* e = qobject_cast<QLineEdit*>(find_(id));
  if (!e) return;
  if (save_) {
    value = e->text().toStdString();
  } else {
    e->setText(QString::fromStdString(value));
  }
}

// Returning early on failed_ keeps a second bad number in the same pass from raising another
// message box and moving the focus.
void DataExchange::Text(int32_t id, int32_t& value) {
  auto* e = qobject_cast<QLineEdit*>(find_(id));
  if (!e || failed_) return;
  if (!save_) {
    e->setText(QString::number(value));
    return;
  }
  bool ok = false;
  // " 42 " is read as 42, but an empty field or a number too large for an int, such as 3000000000,
  // clears ok. The member then keeps its old value.
  const int v = e->text().trimmed().toInt(&ok);
  if (!ok) {
    AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONWARNING);
    Fail(id);
    return;
  }
  value = v;
}

// Any non-zero value shows as checked but is saved as 1, so a 5 that is loaded and saved comes
// back as 1.
void DataExchange::Check(int32_t id, int32_t& value) {
  auto* c = qobject_cast<QCheckBox*>(find_(id));
  if (!c) return;
  if (save_) {
    value = c->isChecked() ? 1 : 0;
  } else {
    c->setChecked(value != 0);
  }
}

void DataExchange::CBString(int32_t id, std::string& value) {
  auto* c = qobject_cast<QComboBox*>(find_(id));
  if (!c) return;
  if (save_) {
    value = c->currentText().toStdString();
  } else {
    // The combo must be filled before the loading pass. A text that is not in the list leaves the
    // selection alone, and the next save stores whatever is selected.
    const int i = c->findText(QString::fromStdString(value));
    if (i >= 0) c->setCurrentIndex(i);
  }
}

void DataExchange::CBIndex(int32_t id, int32_t& index) {
  auto* c = qobject_cast<QComboBox*>(find_(id));
  if (!c) return;
  if (save_) {
    index = c->currentIndex();
  } else {
    c->setCurrentIndex(index);
  }
}

// Checks the member, not the control, so the matching Text call has to come first in
// DoDataExchange. A length equal to count passes.
void DataExchange::MaxChars(int32_t id, const std::string& value, size_t count) {
  if (!save_ || failed_ || value.size() <= count) return;
  AfxMessageBox(Format("Enter no more than %d characters.", static_cast<int>(count)), MB_OK | MB_ICONWARNING);
  Fail(id);
}

// Both limits are allowed: with 1 and 10, 10 passes and 11 fails. By then Text has already stored
// the number, so the member holds the refused value until the next save.
void DataExchange::MinMaxInt(int32_t id, int32_t value, int32_t low, int32_t high) {
  if (!save_ || failed_ || (value >= low && value <= high)) return;
  AfxMessageBox(Format("Enter an integer between %d and %d.", low, high), MB_OK | MB_ICONWARNING);
  Fail(id);
}

void DataExchange::NotEmpty(int32_t id, const std::string& value, const std::string& message) {
  if (!save_ || failed_ || !value.empty()) return;
  AfxMessageBox(message, MB_OK | MB_ICONWARNING);
  Fail(id);
}

Dialog::Dialog(const DialogSpec& form, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(form.caption));
  setFixedSize(form.width, form.height);
  // If two specs share an id, the map keeps the later widget; the earlier one is still shown but
  // cannot be looked up.
  for (const ControlSpec& c : form.controls) controls_[c.id] = MakeControl(this, c, this);
}

int32_t Dialog::DoModal() {
  // When the hook answers, the dialog is neither initialised nor shown, so its controls have not
  // been loaded.
  if (int32_t answer = 0; Hooks().AnswerModal(this, &answer)) return answer;
  if (!initialised_) {
    initialised_ = true;
    if (!OnInitDialog()) return IDCANCEL;
  }
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool Dialog::Create() {
  initialised_ = true;
  if (!OnInitDialog()) return false;
  show();
  return true;
}

void Dialog::DestroyWindow() {
  ending_ = true;
  QDialog::done(IDCANCEL);
  hide();
}

// An override that fills combo boxes should do so before it calls this version, because the load
// selects among the entries already there.
bool Dialog::OnInitDialog() { return UpdateData(false); }

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange dx([this](int32_t id) { return GetDlgItem(id); }, saveAndValidate);
  DoDataExchange(dx);
  return !dx.failed();
}

void Dialog::EndDialog(int32_t result) {
  // While this is set, a call to done passes straight to QDialog instead of starting OnOK or
  // OnCancel again.
  ending_ = true;
  QDialog::done(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
  ending_ = false;
}

// Buttons and the Escape key meet here through accept and reject. An OnOK or OnCancel that returns
// without calling EndDialog leaves the dialog open.
void Dialog::done(int result) {
  if (ending_) {
    QDialog::done(result);
    return;
  }
  if (result == QDialog::Accepted) {
    OnOK();
  } else {
    OnCancel();
  }
}

QWidget* Dialog::GetDlgItem(int32_t id) const { return FindControl(controls_, id); }

// Multi-line text comes back with plain "\n" breaks, unlike the "\r\n" that Text stores. Kinds not
// tested here, such as combos, give an empty string.
std::string Dialog::GetDlgItemText(int32_t id) const {
  QWidget* w = GetDlgItem(id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  return {};
}

void Dialog::SetDlgItemText(int32_t id, const std::string& text) {
  QWidget* w = GetDlgItem(id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(QString::fromStdString(text));
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(QString::fromStdString(text));
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(QString::fromStdString(text));
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(QString::fromStdString(text));
}

void Dialog::ClickButton(int32_t id) {
  if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) b->click();
}

PropertyPage::PropertyPage(std::string caption, const std::vector<ControlSpec>& controls)
    : caption_(std::move(caption)) {
  for (const ControlSpec& c : controls) controls_[c.id] = MakeControl(this, c, nullptr);
}

void PropertyPage::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (sheet_) sheet_->tabs()->setTabText(sheet_->tabs()->indexOf(this), QString::fromStdString(caption));
}

void PropertyPage::SetModified(bool modified) {
  modified_ = modified;
  if (sheet_) sheet_->PageChanged();
}

bool PropertyPage::UpdateData(bool saveAndValidate) {
  DataExchange dx([this](int32_t id) { return GetDlgItem(id); }, saveAndValidate);
  DoDataExchange(dx);
  return !dx.failed();
}

QWidget* PropertyPage::GetDlgItem(int32_t id) const { return FindControl(controls_, id); }

PropertySheet::PropertySheet(const std::string& caption, QWidget* parent, int32_t firstPage)
    : QDialog(parent), tabs_(new QTabWidget(this)), firstPage_(firstPage) {
  setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  apply_ = buttons->button(QDialogButtonBox::Apply);
  apply_->setEnabled(false);
  layout->addWidget(buttons);
  QObject::connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] {
    if (OnApplyAll()) accept();
  });
  QObject::connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(apply_, &QPushButton::clicked, this, [this] { OnApplyAll(); });
}

// The tab widget becomes the page's parent. Tabs and pages_ grow together, so one index serves
// both.
void PropertySheet::AddPage(PropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
  tabs_->addTab(page, QString::fromStdString(page->caption()));
}

PropertyPage* PropertySheet::GetPage(int32_t index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void PropertySheet::InitPages() {
  for (PropertyPage* p : pages_) {
    if (p->initialised_) continue;
    p->initialised_ = true;
    p->OnInitDialog();
    // Loading follows OnInitDialog so that lists filled there are ready. The flag is kept per
    // page, so a later call prepares only pages added since.
    p->UpdateData(false);
  }
  if (firstPage_ >= 0 && firstPage_ < GetPageCount()) tabs_->setCurrentIndex(firstPage_);
}

int32_t PropertySheet::DoModal() {
  InitPages();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool PropertySheet::IsApplyEnabled() const { return apply_->isEnabled(); }

void PropertySheet::PageChanged() {
  bool any = false;
  for (PropertyPage* p : pages_) any = any || p->IsModified();
  apply_->setEnabled(any);
}

bool PropertySheet::OnApplyAll() {
  for (PropertyPage* p : pages_) {
    // All pages are saved and checked before the first OnApply runs, so bad input on the last page
    // leaves none of them applied.
    if (!p->UpdateData(true)) {
      tabs_->setCurrentWidget(p);
      return false;
    }
  }
  for (PropertyPage* p : pages_) {
    if (!p->OnApply()) return false;
  }
  // Clearing the field directly, not through SetModified, lets the Apply button be worked out
  // once, after all marks are gone.
  for (PropertyPage* p : pages_) p->modified_ = false;
  PageChanged();
  return true;
}

void PropertySheet::ClickButton(int32_t id) {
  if (id == kIdApply) {
    // Going through the button means that a disabled Apply does nothing, whereas OK below applies
    // in any case. Every other id cancels.
    apply_->click();
  } else if (id == kIdOk) {
    if (OnApplyAll()) accept();
  } else {
    reject();
  }
}

}  // namespace tolvex::ui
