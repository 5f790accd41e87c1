/*
 * Lays out four small dialogs and moves their values between the edited node, the dialog's fields
 * and its controls. SetNode copies the node's text into the fields and keeps a copy in opened_,
 * DoDataExchange passes the fields to and from the controls, and OnOK reads the controls, compares
 * with opened_ and commits through the node when something differs. SetNode therefore has to come
 * before the dialog is shown. The flags dialog has no node: its caller hands values in with
 * SetFlags and fetches them with GetFlags.
 */
#include "editor/dialogs/InformationDialogs.h"

#include <array>

#include "platform/base/text.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

using ui::ControlKind;

// A label at x 12 ends at 132, which leaves 8 pixels before the edits at 140.
constexpr int32_t kCaptionWidth = 120;

// The four numbers of a control are left, top, width and height. The edit fills the dialog between
// margins of 12 (12 + 356 = 368 = 380 - 12), and Cancel ends at the same edge (293 + 75 = 368).
const ui::DialogSpec kIniSpec{"INI Information",
                              380,
                              120,
                              {{IDC_INI_CAPTION, ControlKind::Label, "", 12, 12, 356, 20},
                               {IDC_VALUE_EDIT, ControlKind::Edit, "", 12, 36, 356, 24},
                               {ui::kIdOk, ControlKind::DefaultButton, "OK", 212, 80, 75, 26},
                               {ui::kIdCancel, ControlKind::Button, "Cancel", 293, 80, 75, 26}}};

const ui::DialogSpec kGroupVersionSpec{"Functional Group Version",
                                       340,
                                       160,
                                       {{IDC_STATIC, ControlKind::Label, "Version:", 12, 14, kCaptionWidth, 20},
                                        {IDC_VALUE_EDIT, ControlKind::Edit, "", 140, 12, 188, 24},
                                        {IDC_STATIC, ControlKind::Label, "Release:", 12, 46, kCaptionWidth, 20},
                                        {IDC_RELEASE_EDIT, ControlKind::Edit, "", 140, 44, 188, 24},
                                        {IDC_STATIC, ControlKind::Label, "Industry Code:", 12, 78, kCaptionWidth, 20},
                                        {IDC_INDUSTRY_EDIT, ControlKind::Edit, "", 140, 76, 188, 24},
                                        {ui::kIdOk, ControlKind::DefaultButton, "OK", 172, 120, 75, 26},
                                        {ui::kIdCancel, ControlKind::Button, "Cancel", 253, 120, 75, 26}}};

// The single caption is narrower than in the group version dialog: 12 + 70 = 82, 8 pixels before
// the edit at 90, which ends at 328, 12 short of the dialog's width.
const ui::DialogSpec kSefVersionSpec{"Standard Exchange Format Version",
                                     340,
                                     100,
                                     {{IDC_STATIC, ControlKind::Label, "Version:", 12, 14, 70, 20},
                                      {IDC_VALUE_EDIT, ControlKind::Edit, "", 90, 12, 238, 24},
                                      {ui::kIdOk, ControlKind::DefaultButton, "OK", 172, 60, 75, 26},
                                      {ui::kIdCancel, ControlKind::Button, "Cancel", 253, 60, 75, 26}}};

const ui::DialogSpec kFlagsSpec{"Standard Flags",
                                300,
                                150,
                                {{IDC_FLAG_LS, ControlKind::Check, "LS: Loop Sequence", 16, 12, 268, 24},
                                 {IDC_FLAG_RE, ControlKind::Check, "RE: Repeating Elements", 16, 40, 268, 24},
                                 {IDC_FLAG_FX, ControlKind::Check, "FX: Fixed Length", 16, 68, 268, 24},
                                 {ui::kIdOk, ControlKind::DefaultButton, "OK", 132, 110, 75, 26},
                                 {ui::kIdCancel, ControlKind::Button, "Cancel", 213, 110, 75, 26}}};

// The first blank-separated piece of rest; rest keeps what follows, its
// leading blanks gone.
std::string TakePiece(std::string& rest) {
  // Without a blank, find gives npos and substr takes the whole text as the piece. A leading blank
  // gives an empty piece: " A" yields "" and leaves "A".
  const size_t blank = rest.find(' ');
  std::string piece = rest.substr(0, blank);
  // A run of blanks counts as one separator: "A  B" yields "A" and leaves "B". The npos case is
  // handled apart because substr(npos) would throw.
  rest = blank == std::string::npos ? std::string() : TrimBlanksLeft(rest.substr(blank));
  return piece;
}

// Upper-cased, trailing blanks gone.
std::string NormalVersion(const std::string& text) { return TrimBlanksRight(ToUpper(text)); }

}  // namespace

CDlgIniInformation::CDlgIniInformation(CTypeSefTreeView* view, QWidget* parent)
    : CTypeSefDialog(kIniSpec, view, parent) {}

// A null item is accepted: the fields become empty, and OnOK then closes without a commit.
void CDlgIniInformation::SetNode(CIniItemLink* item) {
  node = item;
  caption = item ? item->GetCaption() : std::string();
  value = item ? item->GetValue() : std::string();
  opened_ = value;
}

void CDlgIniInformation::DoDataExchange(ui::DataExchange& dx) {
  // The caption is a label, so it is written to the window but not read back when saving.
  if (!dx.saving()) SetDlgItemText(IDC_INI_CAPTION, caption);
  dx.Text(IDC_VALUE_EDIT, value);
}

void CDlgIniInformation::OnOK() {
  // A failed exchange leaves the dialog open with the node untouched.
  if (!UpdateData(true)) return;
  // Compared with the value the dialog opened with: after a failed commit a
  // second OK tries again.
  if (value == opened_ || !node) {
    EndDialog(ui::IDOK);
    return;
  }
  node->SetValue(value);
  EndAfterCommit(node->Commit());
}

CDlgFunctionalGroupVersion::CDlgFunctionalGroupVersion(CTypeSefTreeView* view, QWidget* parent)
    : CTypeSefDialog(kGroupVersionSpec, view, parent) {}

// The three calls of TakePiece each shorten rest, so their order is the order of the parts in the
// value. "A B" gives version "A", release "B" and an empty industry code.
void CDlgFunctionalGroupVersion::SetNode(CIniItemLink* item) {
  node = item;
  std::string rest = item ? item->GetValue() : std::string();
  version = TakePiece(rest);
  release = TakePiece(rest);
  industry = TakePiece(rest);
  opened_ = {version, release, industry};
}

void CDlgFunctionalGroupVersion::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(IDC_VALUE_EDIT, version);
  dx.Text(IDC_RELEASE_EDIT, release);
  dx.Text(IDC_INDUSTRY_EDIT, industry);
}

void CDlgFunctionalGroupVersion::OnOK() {
  if (!UpdateData(true)) return;
  // The parts must stand in the same order as in SetNode, or an unchanged dialog would look
  // edited.
  if (std::array<std::string, 3>{version, release, industry} == opened_ || !node) {
    EndDialog(ui::IDOK);
    return;
  }
  // Empty parts at the end leave no blanks behind: "A" with no release and no industry code is
  // joined as "A" plus three blanks and stored as "A".
  node->SetValue(TrimBlanksRight(version + " " + release + " " + industry + " "));
  EndAfterCommit(node->Commit());
}

CDlgSefVersion::CDlgSefVersion(CTypeSefTreeView* view, QWidget* parent)
    : CTypeSefDialog(kSefVersionSpec, view, parent) {}

void CDlgSefVersion::SetNode(CVersionLink* item) {
  node = item;
  version = item ? item->GetVersionText() : std::string();
  // Normalised like the text OnOK compares it with, so that a change of case or trailing blanks
  // alone is no edit: "1.6a " is kept as "1.6A", and typing "1.6a" closes without a commit. The
  // edit itself still shows the node's own spelling.
  opened_ = NormalVersion(version);
}

void CDlgSefVersion::DoDataExchange(ui::DataExchange& dx) { dx.Text(IDC_VALUE_EDIT, version); }

void CDlgSefVersion::OnOK() {
  if (!UpdateData(true)) return;
  version = NormalVersion(version);
  // Tested before the check for an empty version, so a node that had none can be left with OK; the
  // message appears when an existing version was cleared.
  if (version == opened_ || !node) {
    EndDialog(ui::IDOK);
    return;
  }
  if (version.empty()) {
    ui::AfxMessageBox("No SEF version specified.", ui::MB_OK, this);
    // Returning without EndDialog keeps the dialog open for another entry.
    return;
  }
  node->SetVersionText(version);
  EndAfterCommit(node->Commit());
}

CDlgStandardFlags::CDlgStandardFlags(CTypeSefTreeView* view, QWidget* parent)
    : CTypeSefDialog(kFlagsSpec, view, parent) {}

void CDlgStandardFlags::SetFlags(int32_t ls, int32_t re, int32_t fx) {
  loopSequence = ls;
  repeatingElements = re;
  fixedLength = fx;
}

void CDlgStandardFlags::GetFlags(int32_t& ls, int32_t& re, int32_t& fx) const {
  ls = loopSequence;
  re = repeatingElements;
  fx = fixedLength;
}

// The exchange changes the fields directly, so GetFlags gives the ticked state once a saving
// exchange has run, and the values of SetFlags before that.
void CDlgStandardFlags::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(IDC_FLAG_LS, loopSequence);
  dx.Check(IDC_FLAG_RE, repeatingElements);
  dx.Check(IDC_FLAG_FX, fixedLength);
}

}  // namespace tolvex::korvantide
