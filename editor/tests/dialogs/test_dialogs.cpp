// The editor's dialog bases, the SEF File Query dialog, the about box and
// the logo and banner painting.
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "Korvantide/korvantide_fixture.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/dialogs/LogoPainting.h"
#include "editor/dialogs/StartDialogs.h"
#include "editor/dialogs/TypeSefDialog.h"
#include "platform/registry/registry.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using testing::kGuideline;

using DialogTest = AppFixture;

// Opens the key anew, so the test sees what reached the registry and not what the dialog holds. A
// key that does not open gives an empty string, so a missing key and an empty value look the same
// to the caller.
std::string StoredSefFile() {
  RegKey key;
  std::string value;
  if (key.Open(RegRoot::HKCU, kSettingsKey) == ERROR_SUCCESS) key.GetString(kSefFileValue, &value);
  return value;
}

TEST_F(DialogTest, QueryDialogShowsUpperCaseStoresTrimmedRefusesEmpty) {
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::HKCU, kSettingsKey), ERROR_SUCCESS);
  // The lower-case letters make the change of case visible: the edit must show this path as
  // /DATA/GUIDE.SEF.
  key.SetString(kSefFileValue, "/data/Guide.sef");
  CSefFileQueryDlg dialog;
  std::string shown;
  // DoModal does not return before the dialog closes, so the user's part is registered first and
  // runs from inside it.
  OnNextModal([&](ui::Dialog* d) {
    shown = d->GetDlgItemText(IDC_SEF_FILE_EDIT);
    d->SetDlgItemText(IDC_SEF_FILE_EDIT, "   ");
    // The answer is queued before the click, because the message box opens and closes within the
    // click.
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "SEF file not specified");
    // Three blanks count as an empty name. The refusal must leave the dialog open, since the
    // second try below types into the same one.
    EXPECT_TRUE(d->isVisible());
    d->SetDlgItemText(IDC_SEF_FILE_EDIT, "/data/Other.sef  ");
    d->ClickButton(ui::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(shown, "/DATA/GUIDE.SEF");
  // The two trailing blanks are gone but the case is kept: upper-casing applies to the stored name
  // when it is shown, not to what the user types.
  EXPECT_EQ(dialog.GetSefFile(), "/data/Other.sef");
  EXPECT_EQ(StoredSefFile(), "/data/Other.sef");
}

TEST_F(DialogTest, QueryDialogBrowseTakesTheChosenFile) {
  CSefFileQueryDlg dialog;
  OnNextModal([&](ui::Dialog* d) {
    hooks_->ExpectFileDialog(ui::FileDialogAnswer{true, "/data/Picked.sef", 0});
    d->ClickButton(IDC_SEF_FILE_BROWSE);
    EXPECT_EQ(d->GetDlgItemText(IDC_SEF_FILE_EDIT), "/data/Picked.sef");
    // The second browse ends without a file and with error code 0x3002, which the message prints
    // in hexadecimal. The edit must keep the earlier choice.
    hooks_->ExpectFileDialog(ui::FileDialogAnswer{false, "", 0x3002});
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(IDC_SEF_FILE_BROWSE);
    EXPECT_EQ(hooks_->boxes().back().text, "Common dialog error! (3002)");
    EXPECT_EQ(d->GetDlgItemText(IDC_SEF_FILE_EDIT), "/data/Picked.sef");
    d->ClickButton(ui::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  // The failed browse counts too: each of the two clicks opened a file dialog.
  ASSERT_EQ(hooks_->dialogs().size(), 2u);
  EXPECT_EQ(hooks_->dialogs()[0].title, "Open SEF File");
  EXPECT_EQ(hooks_->dialogs()[0].filters[0].label, "SEF Files (*.sef)");
  EXPECT_EQ(dialog.GetSefFile(), "/data/Picked.sef");
}

TEST_F(DialogTest, AboutBoxShowsTheBuildsAndAnEmptyOneWithoutTheOutsideEngine) {
  CAboutDlg about;
  OnNextModal([&](ui::Dialog* d) {
    ui::testing::GrabToPng(d, "Dialogs_About");
    d->ClickButton(ui::kIdOk);
  });
  about.DoModal();
  EXPECT_EQ(about.windowTitle().toStdString(), "About Korvantide");
  EXPECT_EQ(about.appLabel, "Application Build: ");
  EXPECT_EQ(about.sdkLabel, "SDK Edition Build: ");
  EXPECT_EQ(about.appBuild, "2.0.0.1");  // this test binary's version block
  EXPECT_EQ(about.sdkBuild, "");
  EXPECT_EQ(about.GetDlgItemText(IDC_BUILD_VALUE_APP), "2.0.0.1");
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the note open.
  EXPECT_EQ(about.appNote.rfind("Application Note: Standard Exchange Format (SEF) file editor utility.  ", 0), 0u);
  // A path that names no file gives an empty version, not an error.
  EXPECT_EQ(CAboutDlg::ReadFileVersion(TempDir() + "/none"), "");
}

TEST(LogoPainting, FrameShadowAndIconInTheirPlaces) {
  const QImage icon = LoadBitmapResource(IDR_MAINFRAME);
  ASSERT_EQ(icon.size(), QSize(32, 32));
  QWidget parent;
  CLogoButton logo(&parent);
  logo.move(16, 16);
  logo.SizeToIcon();
  EXPECT_EQ(logo.size(), QSize(72, 72));
  EXPECT_EQ(logo.pos(), QPoint(16, 16));
  // The image has the size of the button, so the coordinates checked below are button coordinates.
  QImage image(72, 72, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter p(&image);
    PaintLogo(p, image.size(), icon, Qt::white);
  }
  struct Case {
    int x, y;
    QColor colour;
  } cases[] = {
      {69, 36, Qt::darkGray},  // right shadow
      {36, 70, Qt::darkGray},  // bottom shadow
      {70, 2, Qt::white},      // the shadow starts at y = 4
      {0, 0, Qt::black},       // frame
      {40, 0, Qt::black},      // top edge
  };
  for (const Case& c : cases) EXPECT_EQ(image.pixelColor(c.x, c.y), c.colour) << c.x << "," << c.y;
  // The icon's transparent corner shows the background, its inside its colour.
  EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(40, 60), QColor("#2f5fb3"));
  EXPECT_EQ(image.pixelColor(20, 36), QColor(Qt::white));  // the letter
  // A failed EXPECT does not stop the test, so the picture is saved even when a pixel is wrong and
  // can be used to see why.
  image.save(QString::fromStdString(ui::testing::ScreenshotFolder() + "/Dialogs_Logo.png"));
}

TEST(LogoPainting, TransparentDrawingLeavesTheTransparentColourOut) {
  QImage image(40, 40, QImage::Format_RGB32);
  // Red differs from both the black that is left out and the white of the mark, so a skipped pixel
  // and a drawn one can be told apart.
  image.fill(Qt::red);
  {
    QPainter p(&image);
    // The bitmap's corner lands on (5, 5), so image pixel (9, 10) is pixel (4, 5) of the bitmap.
    CPaletteBitmap::DrawTransparent(p, IDB_QUERY_OVERLAY, 5, 5, Qt::black);
  }
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));     // black in the bitmap: not drawn
  EXPECT_EQ(image.pixelColor(9, 10), QColor(Qt::white));  // the mark
}

TEST_F(DialogTest, BasesHandOutTheEngineOfTheViewsDocument) {
  ASSERT_TRUE(Start({kGuideline}));
  PassSplash();
  CKorvantideView* view = FirstGuideline()->GetTreeView();
  ASSERT_NE(view, nullptr);
  // None of these dialogs is opened, so a form without controls is enough.
  const ui::DialogSpec form{"Base", 100, 60, {}};
  CTypeSefDialog withView(form, view);
  CTypeSefDialog without(form, nullptr);
  EXPECT_EQ(withView.GetSefEngine(), FirstGuideline()->GetSefEngine());
  // The comparison above would also hold for two null engines, so the engine is checked by itself.
  EXPECT_NE(withView.GetSefEngine(), nullptr);
  EXPECT_EQ(without.GetSefEngine(), nullptr);
  CTypeSefPropertySheet sheet(view, "Sheet");
  EXPECT_EQ(sheet.GetSefEngine(), FirstGuideline()->GetSefEngine());
  // Unlike the dialogs, the link gets its view later; until SetView it has no engine to give.
  CTypeSefViewLink link;
  EXPECT_EQ(link.GetSefEngine(), nullptr);
  link.SetView(view);
  EXPECT_EQ(link.GetSefEngine(), FirstGuideline()->GetSefEngine());
  // A document without an engine (File New) gives none.
  ASSERT_TRUE(app_->RunCommand(ui::ID_FILE_NEW));
  // Index 1 is the new document, as the guideline opened at the start comes before it.
  auto* empty = dynamic_cast<CKorvantideDoc*>(app_->templates().front()->GetDocument(1));
  ASSERT_NE(empty, nullptr);
  CTypeSefDialog fromEmpty(form, empty->GetTreeView());
  EXPECT_EQ(fromEmpty.GetSefEngine(), nullptr);
}

}  // namespace
}  // namespace tolvex::korvantide
