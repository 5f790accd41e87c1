/*
 * Lets the user choose the output file, the kind of output and whether comments are shown, and
 * stores the answers as text in a generator's options. SetOptions has to come before the dialog is
 * shown: it takes pointers into the caller's list, OnInitDialog reads the proposed path from them,
 * and OnOK writes the results back through them. Options are found by name, so a generator that
 * lacks one is served without it.
 */
#include "editor/dialogs/SrcMakerOptions.h"

#include <QAbstractButton>

#include "editor/Korvantide/KorvantideIds.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/dialogs/TypeSefDialog.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

using ui::ControlKind;

constexpr const char* kOutputNotSpecified = "Output file not specified.";
constexpr const char* kOkayToOverwrite = "File already exists.  Okay to overwrite? (Y/N)";

// The radio of each kind and the option it sets to "TRUE".
struct KindRow {
  SrcMakerKind kind;
  int32_t radio;
  const char* option;
};
// Drives the click handlers, the initial selection and the storing alike, so a further kind needs
// a row here and a radio in the layout below.
constexpr KindRow kKinds[] = {
    {SrcMakerKind::kTranslate, IDC_KIND_TRANSLATE, "TRANSLATE1"},
    {SrcMakerKind::kGenerate, IDC_KIND_GENERATE, "GENERATE1"},
    {SrcMakerKind::kTransactSql, IDC_KIND_TRANSACT_SQL, "TRANSACTSQL1"},
    {SrcMakerKind::kDocSample, IDC_KIND_DOC_SAMPLE, "DOCSAMPLE1"},
};

const ui::DialogSpec kOptionsSpec{"Source Code Maker Options",
                                  420,
                                  250,
                                  {{IDC_GENERATOR_NAME, ControlKind::Label, "", 12, 10, 396, 20},
                                   {IDC_STATIC, ControlKind::Label, "Output File Path: ", 12, 40, 396, 20},
                                   {IDC_OUTPUT_FILE, ControlKind::Edit, "", 12, 62, 396, 24},
                                   {IDC_KIND_TRANSLATE, ControlKind::Radio, "Source Code - Translate", 12, 98, 200, 22},
                                   {IDC_KIND_GENERATE, ControlKind::Radio, "Source Code - Generate", 12, 122, 200, 22},
                                   {IDC_KIND_TRANSACT_SQL, ControlKind::Radio, "Transact-SQL script", 12, 146, 200, 22},
                                   {IDC_KIND_DOC_SAMPLE, ControlKind::Radio, "EDI Sample Document", 12, 170, 200, 22},
                                   {IDC_SHOW_COMMENT, ControlKind::Check, "Show Comment", 230, 98, 170, 22},
                                   {ui::kIdOk, ControlKind::DefaultButton, "OK", 248, 212, 75, 26},
                                   {ui::kIdCancel, ControlKind::Button, "Cancel", 333, 212, 75, 26}}};

}  // namespace

// Destroys the options themselves, so a dialog that received them through SetOptions must not be
// used afterwards.
void CSrcMakerOptionList::Free() {
  for (auto& option : options_) {
    if (option->attached) {
      option->attached->Release();
      delete option->attached;
      option->attached = nullptr;
    }
    option.reset();
  }
  options_.clear();
  options_.shrink_to_fit();
}

CDlgSrcMakerOptions::CDlgSrcMakerOptions(QWidget* parent) : Dialog(kOptionsSpec, parent) {
  for (const KindRow& row : kKinds) {
    if (auto* radio = qobject_cast<QAbstractButton*>(GetDlgItem(row.radio))) {
      // Only a click changes kind; checking a radio from code, as OnInitDialog does, does not emit
      // clicked.
      QObject::connect(radio, &QAbstractButton::clicked, this, [this, k = row.kind] { kind = k; });
    }
  }
}

// Keeps borrowed pointers, so the list must outlive the dialog's use. It is const, yet the options
// it owns are not, and OnOK changes them in place.
void CDlgSrcMakerOptions::SetOptions(const CSrcMakerOptionList& list, const std::string& name) {
  options_.clear();
  for (const auto& option : list.options()) {
    option->attached = nullptr;
    options_.push_back(option.get());
  }
  generatorName = name;
}

// Compares names exactly, case included, and gives the first match or null.
CSrcMakerOption* CDlgSrcMakerOptions::FindOption(const std::string& name) const {
  for (CSrcMakerOption* option : options_) {
    if (option->name == name) return option;
  }
  return nullptr;
}

void CDlgSrcMakerOptions::SetOption(const char* name, const std::string& value) const {
  if (CSrcMakerOption* option = FindOption(name)) option->value = value;
}

bool CDlgSrcMakerOptions::OnInitDialog() {
  // Fills the field before the base class initialises the dialog; without such an option the field
  // keeps its earlier value.
  if (const CSrcMakerOption* output = FindOption(kOptionOutputFile)) outputFile = output->value;
  for (const KindRow& row : kKinds) {
    if (row.kind != kind) continue;
    if (auto* radio = qobject_cast<QAbstractButton*>(GetDlgItem(row.radio))) radio->setChecked(true);
  }
  SetDlgItemText(IDC_GENERATOR_NAME, generatorName);
  if (!Dialog::OnInitDialog()) return false;
  // Puts the dialog's centre on the parent's: with the parent's centre at (500, 400) and a dialog
  // of 420 by 250, whose own centre is (209, 124), it moves to (291, 276).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  return true;
}

void CDlgSrcMakerOptions::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(IDC_OUTPUT_FILE, outputFile);
  dx.Check(IDC_SHOW_COMMENT, showComment);
}

// Both checks come before the first SetOption, so an empty path or a refused overwrite leaves the
// options unchanged and the dialog open.
void CDlgSrcMakerOptions::OnOK() {
  if (!UpdateData(true)) return;
  if (outputFile.empty()) {
    ui::AfxMessageBox(kOutputNotSpecified, ui::MB_OK, this);
    return;
  }
  // The question is asked only for an existing file, and any answer but Yes returns to the dialog.
  if (editor::FileExists(outputFile) &&
      ui::AfxMessageBox(kOkayToOverwrite, ui::MB_YESNO | ui::MB_ICONEXCLAMATION, this) != ui::IDYES) {
    return;
  }
  SetOption(kOptionComments, showComment ? kOptionTrue : kOptionFalse);
  SetOption(kOptionOutputFile, outputFile);
  // All kinds are cleared before the chosen one is set, so a value left from earlier cannot leave
  // two of them "TRUE". With kGenerate, GENERATE1 ends as the true one and the other three as
  // false.
  for (const KindRow& row : kKinds) SetOption(row.option, kOptionFalse);
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) SetOption(row.option, kOptionTrue);
  }
  EndDialog(ui::IDOK);
}

}  // namespace tolvex::korvantide
