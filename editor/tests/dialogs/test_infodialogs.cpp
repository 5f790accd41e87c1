// The information, functional group version, SEF version and standard flag
// dialogs, answered as a user answers them.
#include <QCheckBox>
#include <QLabel>

#include "Korvantide/korvantide_fixture.h"
#include "editor/dialogs/InformationDialogs.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using InfoDialogTest = AppFixture;

// A field node that records its commits.
struct FakeField : CIniItemLink {
  std::string caption = "Name: ";
  std::string value;
  // What Commit answers: 0 stands for success, and the tests set -1 to make the dialog report a
  // failure.
  int32_t result = 0;
  // One entry for each Commit call, failed ones included, so the list shows retries as well as
  // needless writes.
  std::vector<std::string> commits;
  std::string GetCaption() const override { return caption; }
  const std::string& GetValue() const override { return value; }
  void SetValue(const std::string& v) override { value = v; }
  int32_t Commit() override {
    // Recording the current value also proves the order of calls: the new text appears here only
    // if the dialog calls SetValue before Commit.
    commits.push_back(value);
    return result;
  }
};

// The counterpart of FakeField for the version dialog, with the same rule that failed commits are
// recorded too.
struct FakeVersion : CVersionLink {
  std::string version;
  int32_t result = 0;
  std::vector<std::string> commits;
  const std::string& GetVersionText() const override { return version; }
  void SetVersionText(const std::string& v) override { version = v; }
  int32_t Commit() override {
    commits.push_back(version);
    return result;
  }
};

TEST_F(InfoDialogTest, IniInformationShowsTheCaptionWritesOnlyAChange) {
  FakeField field;
  field.caption = "Description: ";
  field.value = "Old text";
  {
    CDlgIniInformation dialog(nullptr);
    // The dialog works on the field through a pointer, so the field is declared first and outlives
    // it.
    dialog.SetNode(&field);
    std::string shownCaption, shownValue;
    OnNextModal([&](ui::Dialog* d) {
      shownCaption = d->GetDlgItemText(IDC_INI_CAPTION);
      shownValue = d->GetDlgItemText(IDC_VALUE_EDIT);
      ui::testing::GrabToPng(d, "Dialogs_IniInformation");
      d->ClickButton(ui::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "INI Information");
    EXPECT_EQ(shownCaption, "Description: ");
    EXPECT_EQ(shownValue, "Old text");
    // OK on untouched text closes the dialog without a commit.
    EXPECT_TRUE(field.commits.empty());
  }
  CDlgIniInformation dialog(nullptr);
  dialog.SetNode(&field);
  // Makes the first OK fail, so that the retry in the same dialog can be tested.
  field.result = -1;
  OnNextModal([&](ui::Dialog* d) {
    d->SetDlgItemText(IDC_VALUE_EDIT, "New text");
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "Failed to update.");
    EXPECT_TRUE(d->isVisible());
    // After a failure the typed text must still be there, or the user would have to enter it
    // again.
    EXPECT_EQ(d->GetDlgItemText(IDC_VALUE_EDIT), "New text");
    field.result = 0;
    d->ClickButton(ui::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  // Two entries: the failed try must not make the dialog take the text as already saved, or the
  // second OK would close without writing.
  EXPECT_EQ(field.commits, (std::vector<std::string>{"New text", "New text"}));
  EXPECT_EQ(field.value, "New text");
}

// Cancel must leave the field alone even though the edit holds a different text; neither SetValue
// nor Commit may have an effect.
TEST_F(InfoDialogTest, IniInformationCancelNeverWrites) {
  FakeField field;
  field.value = "Kept";
  CDlgIniInformation dialog(nullptr);
  dialog.SetNode(&field);
  OnNextModal([&](ui::Dialog* d) {
    d->SetDlgItemText(IDC_VALUE_EDIT, "Typed");
    d->ClickButton(ui::kIdCancel);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(field.commits.empty());
  EXPECT_EQ(field.value, "Kept");
}

// The dialog is not opened here. SetNode alone fills the three parts from the field's value, which
// is why they can be read right after it.
TEST(FunctionalGroupVersion, SplitsAtBlanks) {
  struct Case {
    const char* value;
    const char* version;
    const char* release;
    const char* industry;
  } cases[] = {
      {"004 010 X092A1", "004", "010", "X092A1"},
      {"004  X092A1", "004", "X092A1", ""},  // several blanks count as one
      {"004010", "004010", "", ""},
      {"1 2 3 4 5", "1", "2", "3"},  // pieces beyond the third are ignored
      {"", "", "", ""},
      {"004 010   ", "004", "010", ""},
  };
  for (const Case& c : cases) {
    FakeField field;
    field.value = c.value;
    CDlgFunctionalGroupVersion dialog(nullptr);
    dialog.SetNode(&field);
    EXPECT_EQ(dialog.version, c.version) << c.value;
    EXPECT_EQ(dialog.release, c.release) << c.value;
    EXPECT_EQ(dialog.industry, c.industry) << c.value;
  }
}

TEST_F(InfoDialogTest, FunctionalGroupVersionJoinsThePartsAndSkipsAnUnchangedOne) {
  FakeField field;
  field.caption = "Functional Group Version: ";
  field.value = "004 010 X092A1";
  {
    CDlgFunctionalGroupVersion dialog(nullptr);
    dialog.SetNode(&field);
    OnNextModal([&](ui::Dialog* d) {
      ui::testing::GrabToPng(d, "Dialogs_FunctionalGroupVersion");
      d->ClickButton(ui::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_TRUE(field.commits.empty());
  }
  // The parts are joined with single blanks and the end is trimmed: "004", "" and "X092A1" give
  // two blanks in the middle, while "005", "010" and "" lose the last one. Three empty parts give
  // an empty text, which is still written and not refused.
  struct Case {
    const char* version;
    const char* release;
    const char* industry;
    const char* joined;
  } cases[] = {
      {"004", "", "X092A1", "004  X092A1"},  // the cleared middle leaves two blanks
      {"005", "010", "", "005 010"},         // no trailing blanks
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // Each case starts again from the full value, so that each one is a change and must lead to
    // exactly one commit.
    field.value = "004 010 X092A1";
    field.commits.clear();
    CDlgFunctionalGroupVersion dialog(nullptr);
    dialog.SetNode(&field);
    OnNextModal([&](ui::Dialog* d) {
      d->SetDlgItemText(IDC_VALUE_EDIT, c.version);
      d->SetDlgItemText(IDC_RELEASE_EDIT, c.release);
      d->SetDlgItemText(IDC_INDUSTRY_EDIT, c.industry);
      d->ClickButton(ui::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(field.commits, std::vector<std::string>{c.joined}) << c.joined;
  }
  // The next opening shows the industry code as the release.
  field.value = "004  X092A1";
  // The join does not survive a second reading: the two blanks in "004  X092A1" count as one
  // separator, so the code moves up into the release and the industry part stays empty.
  CDlgFunctionalGroupVersion again(nullptr);
  again.SetNode(&field);
  EXPECT_EQ(again.release, "X092A1");
  EXPECT_EQ(again.industry, "");
}

TEST_F(InfoDialogTest, SefVersionUpperCasesTrimsAndRefusesEmpty) {
  FakeVersion node;
  node.version = "1.6";
  struct Case {
    const char* typed;
    bool written;
    const char* stored;
  } cases[] = {
      {"1.6   ", false, "1.6"},  // same text: nothing written
      {"1.7a  ", true, "1.7A"},
      {"1.7A", false, "1.7A"},
      {"1.7a", false, "1.7A"},  // compared upper-cased
  };
  // The cases share one node and depend on their order: the second stores "1.7A", and the last two
  // write nothing because they are compared with it.
  for (const Case& c : cases) {
    node.commits.clear();
    CDlgSefVersion dialog(nullptr);
    dialog.SetNode(&node);
    OnNextModal([&](ui::Dialog* d) {
      d->SetDlgItemText(IDC_VALUE_EDIT, c.typed);
      d->ClickButton(ui::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(node.commits.size(), c.written ? 1u : 0u) << c.typed;
    EXPECT_EQ(node.version, c.stored) << c.typed;
  }
  CDlgSefVersion dialog(nullptr);
  dialog.SetNode(&node);
  // Clears what the loop recorded, so the final check sees only the commits of this dialog.
  node.commits.clear();
  OnNextModal([&](ui::Dialog* d) {
    ui::testing::GrabToPng(d, "Dialogs_SefVersion");
    d->SetDlgItemText(IDC_VALUE_EDIT, "   ");
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "No SEF version specified.");
    EXPECT_EQ(hooks_->boxes().back().type, ui::MB_OK);
    EXPECT_TRUE(d->isVisible());
    // The blank text was refused before any commit; now a valid text reaches Commit and fails
    // there, which also leaves the dialog open.
    node.result = -1;
    d->SetDlgItemText(IDC_VALUE_EDIT, "2.0");
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "Failed to update.");
    d->ClickButton(ui::kIdCancel);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  // One entry only: the blank try never got as far as Commit, and Cancel adds none.
  EXPECT_EQ(node.commits, std::vector<std::string>{"2.0"});
}

TEST_F(InfoDialogTest, StandardFlagsShowAndReturnTheCheckBoxes) {
  CDlgStandardFlags dialog(nullptr);
  dialog.SetFlags(1, 0, 1);
  std::vector<bool> shown;
  OnNextModal([&](ui::Dialog* d) {
    // The ids follow the order of the SetFlags arguments, so flags 1, 0, 1 must appear as checked,
    // unchecked, checked.
    for (int32_t id : {IDC_FLAG_LS, IDC_FLAG_RE, IDC_FLAG_FX}) {
      shown.push_back(qobject_cast<QCheckBox*>(d->GetDlgItem(id))->isChecked());
    }
    ui::testing::GrabToPng(d, "Dialogs_StandardFlags");
    // A click toggles: the first flag goes from 1 to 0 and the second from 0 to 1, while the third
    // is left alone to show that it keeps its value.
    qobject_cast<QCheckBox*>(d->GetDlgItem(IDC_FLAG_LS))->click();
    qobject_cast<QCheckBox*>(d->GetDlgItem(IDC_FLAG_RE))->click();
    d->ClickButton(ui::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Standard Flags");
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  // Starting from -1 exposes a flag that GetFlags does not fill in, as no check box gives that
  // value.
  int32_t ls = -1, re = -1, fx = -1;
  dialog.GetFlags(ls, re, fx);
  EXPECT_EQ(ls, 0);
  EXPECT_EQ(re, 1);
  EXPECT_EQ(fx, 1);
}

}  // namespace
}  // namespace tolvex::korvantide
