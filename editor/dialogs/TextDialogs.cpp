/*
 * Edits the text of one record in a dialog, or a text on a page of a property sheet. The dialog
 * copies type and text from its node, compares them on OK with the copies made at opening, and
 * commits only a real change. The page reports each user edit to its sheet, but not the filling of
 * its own control.
 */
#include "editor/dialogs/TextDialogs.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include "editor/SefCore_TEXTS/oText.h"
#include "platform/base/text.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

using ui::ControlKind;

const ui::DialogSpec kEditTextSpec{"Edit Text Information",
                                   460,
                                   250,
                                   {{IDC_STATIC, ControlKind::Label, "Text Type: ", 12, 14, 80, 20},
                                    {IDC_TEXT_TYPE, ControlKind::Combo, "", 96, 12, 200, 24},
                                    {IDC_STATIC, ControlKind::Label, "Text: ", 12, 46, 80, 20},
                                    {IDC_TEXT_EDIT, ControlKind::MultiLineEdit, "", 96, 44, 352, 150},
                                    {ui::kIdOk, ControlKind::DefaultButton, "OK", 292, 210, 75, 26},
                                    {ui::kIdCancel, ControlKind::Button, "Cancel", 373, 210, 75, 26}}};

const std::vector<ui::ControlSpec> kTextPageControls{{IDC_TEXT_EDIT, ControlKind::MultiLineEdit, "", 8, 8, 420, 200}};

}  // namespace

// The text is cleared first, so a null dialog, a missing combo box or no selection gives an empty
// string.
void GetComboSelectedText(const ui::Dialog* dialog, int32_t id, std::string& text) {
  text.clear();
  auto* combo = dialog ? qobject_cast<QComboBox*>(dialog->GetDlgItem(id)) : nullptr;
  if (combo && combo->currentIndex() >= 0) text = combo->itemText(combo->currentIndex()).toStdString();
}

void SelectComboText(QComboBox* combo, const std::string& text) {
  if (!combo) return;
  for (int i = 0; i < combo->count(); ++i) {
    if (EqualsNoCase(combo->itemText(i).toStdString(), text)) {
      combo->setCurrentIndex(i);
      return;
    }
  }
}

CDlgEditText::CDlgEditText(CTypeSefTreeView* view, QWidget* parent) : CTypeSefDialog(kEditTextSpec, view, parent) {}

// Call it before the dialog is shown, since OnInitDialog fills the controls from these members.
void CDlgEditText::SetNode(CTextItemLink* item) {
  node = item;
  textType = item ? item->GetTextType() : std::string();
  text = item ? item->GetText() : std::string();
  openedType_ = textType;
  openedText_ = text;
}

bool CDlgEditText::OnInitDialog() {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_TEXT_TYPE));
  // The fourteen note kinds in their order.
  for (int32_t kind = 1; kind <= editor::kKindCount; ++kind)
    combo->addItem(QString::fromStdString(editor::TextKindName(kind)));
  // Qt selects the first entry added to an empty combo box. Clearing that keeps a type that
  // matches no entry from showing as the first kind.
  combo->setCurrentIndex(-1);
  UpdateData(false);
  SelectComboText(combo, textType);
  // The type is shown, never changed.
  combo->setEnabled(false);
  return true;
}

void CDlgEditText::DoDataExchange(ui::DataExchange& dx) {
  // Only saving handles the type here; OnInitDialog selects it when the dialog loads.
  if (dx.saving()) GetComboSelectedText(this, IDC_TEXT_TYPE, textType);
  dx.Text(IDC_TEXT_EDIT, text);
}

void CDlgEditText::OnOK() {
  if (!UpdateData(true)) return;
  textType = ToLower(textType);
  // Compared with what the dialog opened with: after a failed commit a
  // second OK tries again.
  if ((EqualsNoCase(textType, openedType_) && text == openedText_) || !node) {
    EndDialog(ui::IDOK);
    return;
  }
  if (textType.empty()) {
    ui::AfxMessageBox("Text Type not specified.", ui::MB_OK, this);
    return;
  }
  if (text.empty()) {
    ui::AfxMessageBox("No text entered.", ui::MB_OK, this);
    return;
  }
  // Only the text goes to the node, as the type cannot be changed here.
  node->SetText(text);
  EndAfterCommit(node->Commit());
}

CDlgTextPage::CDlgTextPage() : PropertyPage("Text", kTextPageControls) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(GetDlgItem(IDC_TEXT_EDIT))) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, this, [this] { OnUpdateText(); });
  }
}

// Changes the member only; the control shows the value at the next UpdateData(false). It also
// allows later edits to mark the page modified.
void CDlgTextPage::SetText(const std::string& value) {
  text_ = value;
  textSet_ = 1;
}

void CDlgTextPage::DoDataExchange(ui::DataExchange& dx) {
  // Setting the control's text fires textChanged at once, which calls OnUpdateText while this flag
  // is still up.
  loading_ = !dx.saving();
  dx.Text(IDC_TEXT_EDIT, text_);
  loading_ = false;
}

void CDlgTextPage::OnUpdateText() {
  // Filling the control is no edit.
  if (loading_) return;
  UpdateData(true);
  if (textSet_) SetModified(true);
}

}  // namespace tolvex::korvantide
