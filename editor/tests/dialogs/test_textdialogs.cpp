// The "Edit Text Information" dialog, the "Text" page and the combo-box
// routines.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

#include "Korvantide/korvantide_fixture.h"
#include "editor/SefCore_TEXTS/oText.h"
#include "editor/dialogs/TextDialogs.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using TextDialogTest = AppFixture;

// Holds one text node in memory and records the text at each commit, so a test can tell a text
// that was merely set from one that was written. The entry is made before the result is returned,
// so an attempt that reports failure counts too.
struct FakeText : CTextItemLink {
  std::string type = "purpose";
  std::string text;
  int32_t result = 0;
  std::vector<std::string> commits;
  const std::string& GetTextType() const override { return type; }
  const std::string& GetText() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  int32_t Commit() override {
    commits.push_back(text);
    return result;
  }
};

QComboBox* TypeCombo(ui::Dialog* d) { return qobject_cast<QComboBox*>(d->GetDlgItem(IDC_TEXT_TYPE)); }

TEST_F(TextDialogTest, ShowsTheTypeGreyedAndWritesOnlyAChangedText) {
  FakeText node;
  node.text = "First line\r\nSecond line";
  {
    CDlgEditText dialog(nullptr);
    dialog.SetNode(&node);
    std::string selected, shown;
    bool enabled = true;
    int count = 0;
    // The handler has to be in place before DoModal, which does not return until the dialog
    // closes. It copies what it sees into the locals above, and those are checked once the dialog
    // has ended.
    OnNextModal([&](ui::Dialog* d) {
      GetComboSelectedText(d, IDC_TEXT_TYPE, selected);
      enabled = TypeCombo(d)->isEnabled();
      count = TypeCombo(d)->count();
      shown = d->GetDlgItemText(IDC_TEXT_EDIT);
      ui::testing::GrabToPng(d, "Dialogs_EditText");
      d->ClickButton(ui::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Edit Text Information");
    EXPECT_EQ(selected, "purpose");
    EXPECT_FALSE(enabled);
    EXPECT_EQ(count, editor::kKindCount);
    // The node holds carriage return and line feed, but the edit field shows a line feed alone.
    // This difference must not count as an edit, or the untouched text would be committed.
    EXPECT_EQ(shown, "First line\nSecond line");
    EXPECT_TRUE(node.commits.empty());  // nothing changed, nothing written
  }
  CDlgEditText dialog(nullptr);
  dialog.SetNode(&node);
  OnNextModal([&](ui::Dialog* d) {
    d->SetDlgItemText(IDC_TEXT_EDIT, "");
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "No text entered.");
    EXPECT_TRUE(d->isVisible());
    node.result = -1;
    d->SetDlgItemText(IDC_TEXT_EDIT, "One\nTwo");
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "Failed to update.");
    EXPECT_TRUE(d->isVisible());
    node.result = 0;
    // The failed attempt already put the new text into the node, yet this click must commit again.
    // That is why the same text is expected twice in the commits.
    d->ClickButton(ui::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  // Line breaks come back as carriage return and line feed; the type is kept.
  EXPECT_EQ(node.commits, (std::vector<std::string>{"One\r\nTwo", "One\r\nTwo"}));
  EXPECT_EQ(node.type, "purpose");
}

TEST_F(TextDialogTest, AnUnknownTypeIsRefusedWhenTheTextChanges) {
  FakeText node;
  // With no type in the node, OK on a changed text must warn and keep the dialog open; Cancel then
  // ends it with nothing committed.
  node.type = "";
  node.text = "Text";
  CDlgEditText dialog(nullptr);
  dialog.SetNode(&node);
  OnNextModal([&](ui::Dialog* d) {
    d->SetDlgItemText(IDC_TEXT_EDIT, "Other");
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "Text Type not specified.");
    d->ClickButton(ui::kIdCancel);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(node.commits.empty());
}

TEST(ComboRoutines, SelectIgnoringCaseAndReadTheSelection) {
  ui::Dialog dialog(ui::DialogSpec{"", 100, 60, {{IDC_TEXT_TYPE, ui::ControlKind::Combo, "", 0, 0, 90, 24}}});
  auto* combo = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_TEXT_TYPE));
  combo->setCurrentIndex(-1);
  // Starts non-empty to show that reading a box without a selection clears the caller's string.
  std::string text = "stale";
  GetComboSelectedText(&dialog, IDC_TEXT_TYPE, text);
  EXPECT_EQ(text, "");  // an empty box: nothing selected
  for (int32_t kind = 1; kind <= editor::kKindCount; ++kind) combo->addItem(QString::fromStdString(editor::TextKindName(kind)));
  // Qt selects the first item added to an empty box, so the selection is taken away again before
  // the cases run.
  combo->setCurrentIndex(-1);
  // The rows share one combo box and depend on their order. A name that is not found leaves the
  // selection alone: "no such kind" and the empty name both still read "set comment" from the
  // second row.
  struct Case {
    const char* wanted;
    const char* selected;
  } cases[] = {{"Level 2 Note", "level 2 note"},
               {"SET COMMENT", "set comment"},
               {"no such kind", "set comment"},
               {"", "set comment"},
               {"functional group", "functional group"}};
  for (const Case& c : cases) {
    SelectComboText(combo, c.wanted);
    GetComboSelectedText(&dialog, IDC_TEXT_TYPE, text);
    EXPECT_EQ(text, c.selected) << c.wanted;
  }
  GetComboSelectedText(nullptr, IDC_TEXT_TYPE, text);
  EXPECT_EQ(text, "");
}

TEST(TextPage, MarksItselfModifiedOnlyWhenItsTextWasSet) {
  ui::PropertySheet sheet("Element");
  auto* unset = new CDlgTextPage;
  auto* set = new CDlgTextPage;
  unset->SetTitle("Explanation");
  sheet.AddPage(unset);
  sheet.AddPage(set);
  set->SetTitle("Level 1 Note");
  set->SetText("Note\r\nmore");
  sheet.InitPages();
  EXPECT_FALSE(sheet.IsApplyEnabled());  // filling the page is no edit
  EXPECT_EQ(sheet.tabs()->tabText(0).toStdString(), "Explanation");
  EXPECT_EQ(sheet.tabs()->tabText(1).toStdString(), "Level 1 Note");
  auto* unsetEdit = qobject_cast<QPlainTextEdit*>(unset->GetDlgItem(IDC_TEXT_EDIT));
  auto* setEdit = qobject_cast<QPlainTextEdit*>(set->GetDlgItem(IDC_TEXT_EDIT));
  EXPECT_EQ(setEdit->toPlainText().toStdString(), "Note\nmore");
  sheet.show();
  sheet.tabs()->setCurrentIndex(0);
  // SetText was not called on this page. What is typed can be read back, but it neither marks the
  // page modified nor enables Apply.
  QTest::keyClicks(unsetEdit, "typed");
  EXPECT_FALSE(unset->IsModified());
  EXPECT_FALSE(sheet.IsApplyEnabled());
  EXPECT_EQ(unset->GetText(), "typed");
  sheet.tabs()->setCurrentIndex(1);
  // Typing goes in at the cursor, so the cursor is moved to the end first; "!" then lands after
  // "more".
  setEdit->moveCursor(QTextCursor::End);
  QTest::keyClicks(setEdit, "!");
  EXPECT_TRUE(set->IsModified());
  EXPECT_TRUE(sheet.IsApplyEnabled());
  EXPECT_EQ(set->GetText(), "Note\r\nmore!");
  ui::testing::GrabToPng(&sheet, "Dialogs_TextPage");
  sheet.ClickButton(ui::kIdApply);
  EXPECT_FALSE(sheet.IsApplyEnabled());
  EXPECT_EQ(set->GetText(), "Note\r\nmore!");
}

}  // namespace
}  // namespace tolvex::korvantide
