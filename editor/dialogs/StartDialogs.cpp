/*
 * Shows the splash window and the about box, and asks for the SEF file to open. All three are
 * built from the control lists below, and their OnInitDialog fills in what those lists leave
 * empty. The about box collects its strings first and then lets DoDataExchange put them in the
 * labels. The file query remembers its answer in the user's registry settings: it is read at the
 * start, shown in upper case, and written back on OK. Its path_ is what the edit box shows and
 * what the caller gets, while stored_ keeps the spelling with its original case.
 */
#include "editor/dialogs/StartDialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>

#include "editor/Korvantide/KorvantideIds.h"
#include "editor/dialogs/LogoPainting.h"
#include "platform/base/text.h"
#include "platform/module/module.h"
#include "platform/ole/driver.h"
#include "platform/ole/guid.h"
#include "platform/registry/registry.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

using ui::ControlKind;

const char* const kAppNote =
    "Application Note: Standard Exchange Format (SEF) file editor utility.  "
    "Standard Exchange Format is an open standard that defines "
    "Electronic Data Interchange (EDI) implementation guideline "
    "file layout.  ";
// The outside document engine and the property that tells its folder.
constexpr const char* kOutsideEngineClsid = "{10038AC2-5972-4783-8124-8A658BFAFA0F}";
// The property takes an argument, so both numbers go into one InvokeHelper call in
// OutsideLibraryPath. They belong to the engine's interface and cannot be changed on this side
// alone.
constexpr DispId kFolderProperty = 4;
constexpr int32_t kFolderArgument = 6;
constexpr const char* kOutsideLibrary = "vorpa.dll";

const ui::DialogSpec kSplashSpec{"",
                                 360,
                                 170,
                                 {{IDC_LOGO, ControlKind::Frame, "", 16, 16, 72, 72},
                                  {IDC_SPLASH_TITLE, ControlKind::Label, "Korvantide 2.0", 110, 20, 230, 24},
                                  {IDC_NOTICE, ControlKind::Label, "", 110, 52, 235, 100}}};

const ui::DialogSpec kAboutSpec{"About Korvantide",
                                460,
                                300,
                                {{IDC_LOGO, ControlKind::Frame, "", 16, 16, 72, 72},
                                 {IDC_BUILD_LABEL_APP, ControlKind::Label, "", 110, 16, 150, 20},
                                 {IDC_BUILD_VALUE_APP, ControlKind::Label, "", 265, 16, 180, 20},
                                 {IDC_BUILD_LABEL_SDK, ControlKind::Label, "", 110, 40, 150, 20},
                                 {IDC_BUILD_VALUE_SDK, ControlKind::Label, "", 265, 40, 180, 20},
                                 {IDC_APP_NOTE, ControlKind::Label, "", 110, 70, 335, 110},
                                 {IDC_NOTICE, ControlKind::Label, "", 110, 185, 335, 60},
                                 {ui::kIdOk, ControlKind::DefaultButton, "OK", 370, 260, 75, 26}}};

// The banner label has no text. It only reserves the area, and paintEvent reads its size to
// stretch the picture over it.
const ui::DialogSpec kQuerySpec{
    "Standard Exchange Format File Query",
    440,
    190,
    {{IDC_BANNER_FRAME, ControlKind::Label, "", 10, 1, 420, 60},
     {IDC_QUERY_LABEL, ControlKind::Label, "Select Standard Exchange Format File: ", 10, 72, 300, 20},
     {IDC_SEF_FILE_EDIT, ControlKind::Edit, "", 10, 96, 375, 24},
     {IDC_SEF_FILE_BROWSE, ControlKind::Button, "..", 392, 96, 38, 24},
     {ui::kIdOk, ControlKind::DefaultButton, "OK", 270, 150, 75, 26},
     {ui::kIdCancel, ControlKind::Button, "Cancel", 355, 150, 75, 26}}};

// Puts the logo control in place of the template's control 1080.
CLogoButton* SubclassLogo(ui::Dialog* dialog) {
  // The placeholder is used without a null check, so a dialog passed here must have IDC_LOGO in
  // its control list, as the splash and about lists do. It gives the position only; the size comes
  // from the icon.
  QWidget* placeholder = dialog->GetDlgItem(IDC_LOGO);
  auto* logo = new CLogoButton(dialog);
  logo->move(placeholder->pos());
  logo->SizeToIcon();
  placeholder->hide();
  return logo;
}

// Does nothing when the id is missing or its control is not a label.
void SetLabel(ui::Dialog* dialog, int32_t id, const std::string& text, bool wrap) {
  if (auto* label = qobject_cast<QLabel*>(dialog->GetDlgItem(id))) {
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(QString::fromStdString(text));
  }
}

}  // namespace

const char* const kLegalNotice = "Copyright (C) Tolvex. All rights reserved.";

CSplashDlg::CSplashDlg(QWidget* parent) : Dialog(kSplashSpec, parent) {
  setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
}

bool CSplashDlg::OnInitDialog() {
  // Appended, not assigned, so a second run on the same object would show the notice twice.
  notice_ += kLegalNotice;
  SetLabel(this, IDC_NOTICE, notice_, true);
  if (auto* title = qobject_cast<QLabel*>(GetDlgItem(IDC_SPLASH_TITLE))) {
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
  }
  logo_ = SubclassLogo(this);
  if (parentWidget()) {
    // Centres the splash on its parent. With a parent of 800 by 600 at (100, 100) the centres are
    // (499, 399) and (179, 84), so the 360 by 170 window moves to (320, 315).
    move(parentWidget()->geometry().center() - rect().center());
  }
  return true;
}

CAboutDlg::CAboutDlg(QWidget* parent) : Dialog(kAboutSpec, parent) {}

// The version strings are filed under language and code page, so the translation has to be read
// first. A translation of 0x040904B0 gives the path \StringFileInfo\040904b0\FileVersion. Each
// step that finds nothing ends in an empty string.
std::string CAboutDlg::ReadFileVersion(const std::string& path) {
  const std::optional<VersionBlock> block = FileVersion(path);
  if (!block) return {};
  const std::optional<uint32_t> translation = QueryTranslation(*block);
  if (!translation) return {};
  return QueryStringValue(*block, Format("\\StringFileInfo\\%04x%04x\\FileVersion", (*translation >> 16) & 0xFFFF,
                                         *translation & 0xFFFF))
      .value_or("");
}

std::string CAboutDlg::OutsideLibraryPath() {
  const std::optional<ole::Guid> clsid = ole::Guid::Parse(kOutsideEngineClsid);
  if (!clsid) return {};
  ole::DispatchDriver engine;
  if (!engine.CreateDispatch(*clsid)) return {};
  // An engine that was created can still fail on the property. Catching that here leaves the build
  // number blank and lets the about box open.
  try {
    const ole::Variant folder =
        engine.InvokeHelper(kFolderProperty, ole::DISPATCH_PROPERTYGET, ole::VT_BSTR, {ole::Variant(kFolderArgument)});
    if (folder.bstr().empty()) return {};
    // Joined without a separator, so the folder has to end in one.
    return folder.bstr() + kOutsideLibrary;
  } catch (const std::exception&) {
    return {};
  }
}

bool CAboutDlg::OnInitDialog() {
  appLabel = "Application Build: ";
  appBuild = ReadFileVersion(GetModuleFileName(nullptr));
  sdkLabel = "SDK Edition Build: ";
  const std::string library = OutsideLibraryPath();
  sdkBuild = library.empty() ? std::string() : ReadFileVersion(library);
  appNote = kAppNote;
  legal = kLegalNotice;
  // The strings are set before this call because nothing after it moves them into the labels.
  Dialog::OnInitDialog();
  logo_ = SubclassLogo(this);
  return true;
}

void CAboutDlg::DoDataExchange(ui::DataExchange& dx) {
  // The labels are output only, so there is nothing to read back.
  if (dx.saving()) return;
  SetLabel(this, IDC_BUILD_LABEL_APP, appLabel, false);
  SetLabel(this, IDC_BUILD_VALUE_APP, appBuild, false);
  SetLabel(this, IDC_BUILD_LABEL_SDK, sdkLabel, false);
  SetLabel(this, IDC_BUILD_VALUE_SDK, sdkBuild, false);
  SetLabel(this, IDC_APP_NOTE, appNote, true);
  SetLabel(this, IDC_NOTICE, legal, true);
}

CSefFileQueryDlg::CSefFileQueryDlg(QWidget* parent) : Dialog(kQuerySpec, parent) {
  if (auto* browse = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_SEF_FILE_BROWSE))) {
    QObject::connect(browse, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
  }
}

bool CSefFileQueryDlg::OnInitDialog() {
  RegKey key;
  if (key.Create(RegRoot::HKCU, kSettingsKey) == ERROR_SUCCESS) key.GetString(kSefFileValue, &stored_);
  // Shown upper-cased; the stored spelling is what opens.
  path_ = ToUpper(stored_);
  return Dialog::OnInitDialog();
}

void CSefFileQueryDlg::DoDataExchange(ui::DataExchange& dx) { dx.Text(IDC_SEF_FILE_EDIT, path_); }

void CSefFileQueryDlg::OnBrowse() {
  ui::FileDialogRequest request;
  request.title = "Open SEF File";
  request.filters = {{"SEF Files (*.sef)", "*.sef"}, {"All Files (*.*)", "*.*"}};
  request.defaultExtension = "sef";
  request.pathMustExist = true;
  const ui::FileDialogAnswer answer = ui::RunFileDialog(this, request);
  if (answer.ok) {
    path_ = answer.path;
    stored_ = answer.path;
    // Replaces whatever was typed in the box. A cancelled file dialog has error code 0 and leaves
    // both the box and the members alone.
    UpdateData(false);
  } else if (answer.errorCode != 0) {
    ui::AfxMessageBox(Format("Common dialog error! (%x)", answer.errorCode), ui::MB_OK, this);
  }
}

void CSefFileQueryDlg::OnOK() {
  UpdateData(true);
  path_ = TrimBlanksRight(path_);
  if (path_.empty()) {
    ui::AfxMessageBox("SEF file not specified", ui::MB_OK, this);
    return;
  }
  // Restores the original case if the user left the shown path alone. With "C:\Data\Sales.sef"
  // stored, the box shows "C:\DATA\SALES.SEF" and OK returns the stored form. A path typed anew is
  // kept as typed.
  if (path_ == ToUpper(stored_)) path_ = stored_;
  RegKey key;
  // Remembering the file is optional: if the key cannot be opened, the dialog still closes with
  // OK.
  if (key.Create(RegRoot::HKCU, kSettingsKey) == ERROR_SUCCESS) key.SetString(kSefFileValue, path_);
  EndDialog(ui::IDOK);
}

void CSefFileQueryDlg::paintEvent(QPaintEvent* event) {
  Dialog::paintEvent(event);
  QPainter painter(this);
  CPaletteBitmap banner;
  if (banner.Load(this, IDB_QUERY_BANNER)) {
    const QSize frame = GetDlgItem(IDC_BANNER_FRAME)->size();
    // The corner (10, 1) repeats the banner's place in kQuerySpec, so change both together. A
    // frame of 420 by 60 ends at (430, 61). The overlay is drawn afterwards and so lies on top.
    banner.DrawStretched(painter, 10, 1, 10 + frame.width(), 1 + frame.height());
  }
  CPaletteBitmap::DrawTransparent(painter, IDB_QUERY_OVERLAY, 5, 5, Qt::black);
}

}  // namespace tolvex::korvantide
