// Dialogs with data exchange and validation; property sheets with Apply.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/hooks.h"
#include "platform/ui/testing/ui_test.h"

namespace tolvex::ui {
namespace {

constexpr int32_t kNameEdit = 1000;
constexpr int32_t kCountEdit = 1001;
constexpr int32_t kFlagCheck = 1002;

const DialogSpec kSpec{"Name",
                       240,
                       120,
                       {{kNameEdit, ControlKind::UpperEdit, "", 10, 10, 150, 22},
                        {kCountEdit, ControlKind::Edit, "", 10, 40, 60, 22},
                        {kFlagCheck, ControlKind::Check, "Flag", 80, 40, 80, 22},
                        {kIdOk, ControlKind::DefaultButton, "OK", 10, 80, 70, 24},
                        {kIdCancel, ControlKind::Button, "Cancel", 90, 80, 70, 24}}};

class NameDialog : public Dialog {
 public:
  NameDialog() : Dialog(kSpec) {}
  // The same function loads the controls and saves them, depending on the exchange's direction.
  // Each check follows the transfer of its own field, so that it tests the value just read.
  void DoDataExchange(DataExchange& dx) override {
    dx.Text(kNameEdit, name);
    dx.NotEmpty(kNameEdit, name, "Name not specified");
    dx.Text(kCountEdit, count);
    dx.MinMaxInt(kCountEdit, count, 1, 99);
    dx.Check(kFlagCheck, flag);
  }
  std::string name;
  // The default lies within the 1 to 99 that the exchange accepts.
  int32_t count = 5;
  int32_t flag = 1;
};

struct HookFixture : ::testing::Test {
  ScriptedHooks* hooks = nullptr;
  std::unique_ptr<UserHooks> old;
  void SetUp() override {
    auto h = std::make_unique<ScriptedHooks>();
    // The plain pointer stays usable after ownership passes to ReplaceHooks, until TearDown puts
    // the old hooks back.
    hooks = h.get();
    old = ReplaceHooks(std::move(h));
  }
  void TearDown() override {
    // Read before the swap below, which destroys the scripted hooks.
    EXPECT_TRUE(hooks->unexpected().empty());
    ReplaceHooks(std::move(old));
  }
};

using DialogTest = HookFixture;

TEST_F(DialogTest, ExchangeRefusesBadFieldsAndAcceptsTheCorrectedOnes) {
  NameDialog dialog;
  auto* name = qobject_cast<QLineEdit*>(dialog.GetDlgItem(kNameEdit));
  auto* count = qobject_cast<QLineEdit*>(dialog.GetDlgItem(kCountEdit));
  // Each of the first three steps breaks one rule and must leave the dialog open with its message;
  // the last one passes them all. 100 is just above the upper limit of 99.
  struct Step {
    const char* name;
    const char* count;
    bool closes;
    const char* message;
  } steps[] = {
      {"", "5", false, "Name not specified"},
      {"abc", "x", false, "Please enter an integer."},
      {"abc", "100", false, "Enter an integer between 1 and 99."},
      {"abc", "7", true, nullptr},
  };
  int32_t result = 0;
  // DoModal blocks in its own event loop, so the steps are queued beforehand and run inside that
  // loop once it starts.
  QTimer::singleShot(0, &dialog, [&] {
    for (const Step& s : steps) {
      // The answer must be waiting before the click, because the message box opens during
      // ClickButton.
      if (s.message) hooks->ExpectMessageBox(IDOK);
      name->setText(s.name);
      count->setText(s.count);
      // Counted before the click, so the check below proves that this step raised exactly one box.
      const size_t boxes = hooks->boxes().size();
      dialog.ClickButton(kIdOk);
      if (s.message) {
        ASSERT_EQ(hooks->boxes().size(), boxes + 1);
        EXPECT_EQ(hooks->boxes().back().text, s.message);
        EXPECT_TRUE(dialog.isVisible());
      }
      if (s.closes) break;
      if (QString(s.name).isEmpty()) testing::GrabToPng(&dialog, "Dialog_RefusesEmptyField");
    }
  });
  result = dialog.DoModal();
  EXPECT_EQ(result, IDOK);
  // The last step typed "abc"; the upper-case edit turned it into capitals before the save.
  EXPECT_EQ(dialog.name, "ABC");  // an upper-case edit
  EXPECT_EQ(dialog.count, 7);
  EXPECT_EQ(dialog.flag, 1);
}

TEST_F(DialogTest, InitialisationShowsTheMembers) {
  NameDialog dialog;
  // Set after construction, so the values can only appear if DoModal loads the controls from the
  // members.
  dialog.name = "X12";
  dialog.count = 42;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemText(kNameEdit), "X12");
    EXPECT_EQ(dialog.GetDlgItemText(kCountEdit), "42");
    // Cancel ends the loop, otherwise DoModal would not return.
    dialog.ClickButton(kIdCancel);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(MultiLineEdit, ShowsLineBreaksAndGivesThemBackAsCarriageReturnLineFeed) {
  constexpr int32_t kNotes = 1003;
  Dialog dialog(DialogSpec{"Notes", 200, 100, {{kNotes, ControlKind::MultiLineEdit, "", 0, 0, 190, 90}}});
  auto* edit = qobject_cast<QPlainTextEdit*>(dialog.GetDlgItem(kNotes));
  ASSERT_NE(edit, nullptr);
  // The last argument gives the direction: false fills the control from the member, true reads the
  // control back.
  DataExchange load([&](int32_t id) { return dialog.GetDlgItem(id); }, false);
  DataExchange save([&](int32_t id) { return dialog.GetDlgItem(id); }, true);
  // The second case and the third separate two rules. Text left alone keeps its single line feed,
  // while "a\nb\nc" typed over "a" is saved with a carriage return before each line feed.
  struct Case {
    const char* value;  // the member before the exchange
    const char* shown;  // the control after loading it
    const char* typed;  // the control's text when saving (null: left alone)
    const char* saved;  // the member after saving
  } cases[] = {
      {"one\r\ntwo", "one\ntwo", nullptr, "one\r\ntwo"},
      {"lone\nfeed", "lone\nfeed", nullptr, "lone\nfeed"},  // untouched: kept as it was
      {"a", "a", "a\nb\nc", "a\r\nb\r\nc"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string member = c.value;
    load.Text(kNotes, member);
    EXPECT_EQ(edit->toPlainText().toStdString(), c.shown) << c.value;
    if (c.typed) edit->setPlainText(QString::fromUtf8(c.typed));
    save.Text(kNotes, member);
    EXPECT_EQ(member, c.saved) << c.value;
  }
  dialog.SetDlgItemText(kNotes, "set\nby text");
  // Setting and reading the text directly bypasses the exchange, so the line feed comes back
  // without a carriage return.
  EXPECT_EQ(dialog.GetDlgItemText(kNotes), "set\nby text");
}

class CountPage : public PropertyPage {
 public:
  CountPage() : PropertyPage("Item", {{kCountEdit, ControlKind::Edit, "", 10, 10, 60, 22}}) {}
  void DoDataExchange(DataExchange& dx) override {
    dx.Text(kCountEdit, count);
    // The valid range is 0 to 9, so 12 is refused below and 4 is accepted.
    dx.MinMaxInt(kCountEdit, count, 0, 9);
  }
  bool OnApply() override {
    // Counts calls, so the test can tell whether Apply reached the page at all.
    ++applied;
    return true;
  }
  int32_t count = 3;
  int applied = 0;
};

using SheetTest = HookFixture;

TEST_F(SheetTest, ApplyFollowsModifiedAndAnInvalidPageKeepsTheMarks) {
  PropertySheet sheet("Sheet");
  CountPage one, two;
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  sheet.InitPages();
  // Fields are ready before the second page is ever shown.
  EXPECT_EQ(qobject_cast<QLineEdit*>(two.GetDlgItem(kCountEdit))->text(), "3");
  EXPECT_FALSE(sheet.IsApplyEnabled());
  // One modified page is enough to enable Apply for the whole sheet.
  two.SetModified();
  EXPECT_TRUE(sheet.IsApplyEnabled());
  sheet.show();
  testing::GrabToPng(&sheet, "Sheet_ApplyEnabled");
  // Outside the page's range, so the Apply below raises one message box, whose answer is queued
  // next.
  qobject_cast<QLineEdit*>(two.GetDlgItem(kCountEdit))->setText("12");
  hooks->ExpectMessageBox(IDOK);
  sheet.ClickButton(kIdApply);
  EXPECT_TRUE(two.IsModified());
  EXPECT_TRUE(sheet.IsApplyEnabled());
  // Page one is valid and comes first, yet it was not applied either: one bad page holds back the
  // whole sheet.
  EXPECT_EQ(one.applied + two.applied, 0);
  qobject_cast<QLineEdit*>(two.GetDlgItem(kCountEdit))->setText("4");
  sheet.ClickButton(kIdApply);
  EXPECT_FALSE(two.IsModified());
  EXPECT_FALSE(sheet.IsApplyEnabled());
  EXPECT_EQ(two.count, 4);
  // Page one was never marked as modified, but a successful Apply calls OnApply on it too.
  EXPECT_EQ(one.applied, 1);
  EXPECT_EQ(two.applied, 1);
  EXPECT_TRUE(sheet.isVisible());  // Apply keeps the sheet open
}

}  // namespace
}  // namespace tolvex::ui
