// The code generators of the Tools menu: listed from our registry, run
// through their dispatch protocol with a generator of our own (a module the
// test registers and the editor creates by ProgID), their progress events,
// the options dialog, and the failures with their texts.
#include <QAbstractButton>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <fstream>
#include <sstream>

#include "Korvantide/korvantide_fixture.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/dialogs/PlugIns.h"
#include "editor/dialogs/SrcMakerOptions.h"
#include "editor/tests/dialogs/plugin/source_maker.h"
#include "platform/base/text.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/registry/registry.h"
#include "platform/ui/commands.h"

namespace tolvex::korvantide {
namespace {

using testing::AppFixture;
using testing::kBrokenMakerProgId;
using testing::kBrokenMakerText;
using testing::kFailingMakerProgId;
using testing::kGuideline;
using testing::kMakerProgId;

const std::string kModule = std::string(TOLVEX_BIN_DIR) + "/TolvexTestSourceMaker.so";

// Loads the module only to have it register its own classes; later the editor creates them by
// ProgID. False means that the module did not load, does not export the function, or failed to
// register.
bool RegisterMakers() {
  ModuleHandle h = LoadLibrary(kModule);
  if (!h) return false;
  auto registerServer = reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer"));
  // The call must come before FreeLibrary, since the function's code lives in the module.
  const bool ok = registerServer && registerServer() == S_OK;
  FreeLibrary(h);
  return ok;
}

// A generator sub-key; no ProgID value when progId is null.
void AddPlugIn(const std::string& name, const char* progId) {
  RegKey key;
  // A failed ASSERT leaves only this helper, not the test that called it; such a test goes on
  // without the sub-key.
  ASSERT_EQ(key.Create(RegRoot::HKLM, std::string(kPlugInKey) + "\\" + name), ERROR_SUCCESS);
  // A null progId and an empty one are different cases: the first leaves the value out, the second
  // writes it with no text. Neither generator may be listed.
  if (progId) key.SetString(kPlugInProgIdValue, progId);
}

void SetSmokeTesting(uint32_t value) {
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::HKCU, kSettingsKey), ERROR_SUCCESS);
  key.SetDword(kSmokeTestValue, value);
}

// Binary mode keeps the line ends as they were written. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The texts keep their ampersands, so callers compare with "&File" and not "File".
std::vector<std::string> TopLevelTexts(QMenuBar* bar) {
  std::vector<std::string> texts;
  for (QAction* a : bar->actions()) texts.push_back(a->text().toStdString());
  return texts;
}

struct Item {
  std::string text;
  ui::CommandId id;
  bool enabled;
};

// The Tools popup as the user opens it (after its update pass).
std::vector<Item> ToolsItems(QMenuBar* bar) {
  std::vector<Item> items;
  QMenu* tools = ui::FindPopup(bar, "Tools");
  // No popup and an empty popup both come back as an empty list.
  if (!tools) return items;
  // The signal is sent by hand so that the items' enabled state is brought up to date without
  // really opening the popup.
  emit tools->aboutToShow();
  for (QAction* a : tools->actions()) items.push_back({a->text().toStdString(), ui::ActionCommand(a), a->isEnabled()});
  return items;
}

// The generators and the smoke test value live in the registry, outside the editor object, so they
// would carry over from test to test. TearDown removes both, and a test that starts the editor
// several times clears them itself.
class PlugInTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without the
    // registered generators.
    ASSERT_TRUE(RegisterMakers());
  }
  void TearDown() override {
    RegDeleteKeyTree(kPlugInKey);
    ClearSmokeTesting();
    AppFixture::TearDown();
  }
  // Deletes the value instead of setting it to 0, because absent and 0 are tested as separate
  // cases. If the key does not open there is nothing to clear.
  static void ClearSmokeTesting() {
    RegKey key;
    if (key.Open(RegRoot::HKCU, kSettingsKey, KEY_ALL_ACCESS) == ERROR_SUCCESS)
      RegDeleteValue(key.get(), kSmokeTestValue);
  }
  // Removes the sub-keys before the key itself, by calling itself for each of them. A path that
  // does not open counts as already gone, so it can be called before anything was added.
  static void RegDeleteKeyTree(const std::string& path) {
    RegKey key;
    if (key.Open(RegRoot::HKLM, path, KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
    // The enumeration asks for index 0 each time: once a sub-key is deleted the next one moves
    // into its place, and a rising index would skip every second one.
    std::string name;
    while (RegEnumKey(key.get(), 0, &name) == ERROR_SUCCESS) RegDeleteKeyTree(path + "\\" + name);
    // Gives up our own handle before the key is deleted by its path.
    key.Close();
    RegDeleteKey(RegRoot::HKLM, path);
  }
  // Starts with the guideline open and imported.
  CKorvantideDoc* StartWithGuideline() {
    // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. Callers that
    // need the document check it for null.
    EXPECT_TRUE(Start({kGuideline}));
    PassSplash();
    return FirstGuideline();
  }
  // Looked up at each call and not stored, because a test may destroy the editor and start a new
  // one.
  QMenuBar* Bar() const { return app_->mainFrame()->menuBar(); }
  // Chooses a Tools item as the user does; the options dialog is handled by fn.
  bool ChooseTool(ui::CommandId id, std::function<void(ui::Dialog*)> fn) {
    // An empty fn means that no options dialog is expected. Otherwise it is registered first, as
    // the dialog runs while the command is being carried out.
    if (fn) OnNextModal(std::move(fn));
    return ui::testing::TriggerMenuCommand(app_->mainFrame(), id);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : hooks_->boxes()) texts.push_back(b.text);
    return texts;
  }
  std::vector<ui::Document*> TextDocuments() const {
    ui::DocTemplate* t = nullptr;
    app_->GetTextEditTemplate(&t);
    std::vector<ui::Document*> docs;
    // GetDocument answers null past the last document, which ends the loop; without a template the
    // list stays empty.
    for (size_t i = 0; t && t->GetDocument(i); ++i) docs.push_back(t->GetDocument(i));
    return docs;
  }
};

TEST_F(PlugInTest, ToolsListsUsableGeneratorsByNameWithIdsFromTheLast) {
  // Added against the alphabet, so the order found below must come from sorting by name. Ids are
  // then given from the top down: Alpha gets 33130 and Beta 33129.
  AddPlugIn("Beta", kMakerProgId);
  AddPlugIn("Alpha", kMakerProgId);
  AddPlugIn("NoProgId", nullptr);
  AddPlugIn("EmptyProgId", "");
  CKorvantideDoc* doc = StartWithGuideline();
  ASSERT_NE(doc, nullptr);
  const std::vector<Item> items = ToolsItems(Bar());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Alpha");
  EXPECT_EQ(items[0].id, 33130u);
  EXPECT_EQ(items[1].text, "Beta");
  EXPECT_EQ(items[1].id, 33129u);
  EXPECT_TRUE(items[0].enabled && items[1].enabled);
  // The frame's own list holds the same two, so the generators without a usable ProgID are dropped
  // from the list and not merely hidden in the menu.
  const CPlugInList& list = doc->GetFrame()->plugIns();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at("Alpha")->commandId, 33130u);
  EXPECT_EQ(list.at("Beta")->commandId, 33129u);
  EXPECT_EQ(doc->GetFrame()->treeView()->plugIns().size(), 2u);

  // The screenshot: the main window with its Tools popup open.
  QMenu* tools = ui::FindPopup(Bar(), "Tools");
  ASSERT_NE(tools, nullptr);
  // The bar knows positions by action and not by popup, so the action that owns the Tools popup
  // has to be found first.
  QAction* toolsAction = nullptr;
  for (QAction* a : Bar()->actions()) {
    if (a->menu() == tools) toolsAction = a;
  }
  ASSERT_NE(toolsAction, nullptr);
  const QPoint below = Bar()->actionGeometry(toolsAction).bottomLeft();
  // actionGeometry is relative to the bar while popup expects screen coordinates, hence the
  // mapping.
  tools->popup(Bar()->mapToGlobal(below));
  ASSERT_TRUE(ui::testing::WaitFor([&] { return tools->isVisible(); }));
  // The popup is a window of its own and is not part of the frame's grab. It is grabbed separately
  // and painted in at its place, with the screen position mapped back to the frame.
  QPixmap shot = app_->mainFrame()->grab();
  {
    QPainter painter(&shot);
    painter.drawPixmap(app_->mainFrame()->mapFromGlobal(tools->pos()), tools->grab());
  }
  shot.save(QString::fromStdString(ui::testing::ScreenshotFolder() + "/PlugIns_ToolsMenu.png"), "PNG");
  tools->hide();

  // A second window of the same guideline binds the filled popup by name.
  ui::DocTemplate* t = nullptr;
  app_->GetGuidelineTemplate(&t);
  auto* second = dynamic_cast<CKorvantideDoc*>(t->OpenDocumentFile(kGuideline));
  ASSERT_NE(second, nullptr);
  const CPlugInList& secondList = second->GetFrame()->plugIns();
  EXPECT_EQ(secondList.at("Alpha")->commandId, 33130u);
  EXPECT_EQ(secondList.at("Beta")->commandId, 33129u);
  const std::vector<Item> again = ToolsItems(Bar());
  // Still two items: the second window must take over the entries already there and not append its
  // own.
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].text, "Alpha");
  EXPECT_EQ(again[1].text, "Beta");
}

TEST_F(PlugInTest, AtMostTwentyOneGeneratorsAreOffered) {
  // Two digits keep name order and number order the same, so Maker22 is surely the last in line.
  for (int i = 1; i <= 22; ++i) AddPlugIn(Format("Maker%02d", i), kMakerProgId);
  CKorvantideDoc* doc = StartWithGuideline();
  const std::vector<Item> items = ToolsItems(Bar());
  ASSERT_EQ(items.size(), 21u);
  EXPECT_EQ(items.front().text, "Maker01");
  EXPECT_EQ(items.front().id, ID_TOOL_ITEM_LAST);
  EXPECT_EQ(items.back().text, "Maker21");
  // 21 ids running down from 33130 end at 33110, the first id of the range.
  EXPECT_EQ(items.back().id, ID_TOOL_ITEM_FIRST);
  // The generator that got no id stays in the frame's list with command 0; being in the list
  // therefore does not mean being in the menu.
  EXPECT_EQ(doc->GetFrame()->plugIns().at("Maker22")->commandId, 0u);
}

TEST_F(PlugInTest, ToolsAndTestPopupsFollowTheListAndTheSmokeTestValue) {
  struct Case {
    bool plugIn;
    int smoke;  // -1: value absent
    std::vector<std::string> popups;
  } cases[] = {
      {false, -1, {"&File", "&View", "&Window", "&Help"}},
      {true, 0, {"&File", "&View", "&Tools", "&Window", "&Help"}},
      {false, 1, {"&File", "&View", "&Window", "&Help", "Test"}},
      {true, 1, {"&File", "&View", "&Tools", "&Window", "&Help", "Test"}},
  };
  for (const Case& c : cases) {
    // Each pass first removes what the one before it left in the registry, then starts an editor
    // on the new state.
    RegDeleteKeyTree(kPlugInKey);
    if (c.plugIn) AddPlugIn("Alpha", kMakerProgId);
    ClearSmokeTesting();
    if (c.smoke >= 0) SetSmokeTesting(static_cast<uint32_t>(c.smoke));
    StartWithGuideline();
    EXPECT_EQ(TopLevelTexts(Bar()), c.popups) << c.plugIn << " " << c.smoke;
    if (c.smoke == 1) {
      // Test 1 has a handler, Test ALL none.
      EXPECT_TRUE(app_->IsCommandEnabled(ID_TEST_1));
      EXPECT_FALSE(app_->IsCommandEnabled(ID_TEST_ALL));
    }
    // Ends this editor before the next pass changes the registry and starts another.
    app_.reset();
  }
}

TEST_F(PlugInTest, TestOneCreatesTheFixedGeneratorAndLetsItGoWithoutAMessage) {
  SetSmokeTesting(1);
  StartWithGuideline();
  // Sets the count to zero first, so that the 1 found after the command can only come from the
  // command.
  ole::FreeUnusedLibraries();
  ASSERT_EQ(ole::LoadedServerCount(), 0u);
  ASSERT_TRUE(ui::testing::TriggerMenuCommand(app_->mainFrame(), ID_TEST_1));
  // Its module was loaded for it; nothing holds it any more.
  EXPECT_EQ(ole::LoadedServerCount(), 1u);
  // An unused module stays loaded until this call, and one still in use would survive it. Dropping
  // to 0 therefore proves that the generator object was released.
  ole::FreeUnusedLibraries();
  EXPECT_EQ(ole::LoadedServerCount(), 0u);
  EXPECT_TRUE(hooks_->boxes().empty());
}

TEST_F(PlugInTest, AGeneratorRunsOnTheGuidelineAndItsOutputOpensAsText) {
  AddPlugIn("Alpha", kMakerProgId);
  CKorvantideDoc* doc = StartWithGuideline();
  const std::string output = TempDir() + "/alpha-output.txt";
  // A file left from an earlier run would bring up the question about overwriting, which this test
  // does not answer.
  std::remove(output.c_str());
  // The two flags start as false, so the later checks for true also prove that the handler ran.
  struct Shown {
    std::string path, name;
    bool translate = false, comment = false;
  } shown;
  ASSERT_TRUE(ChooseTool(ID_TOOL_ITEM_LAST, [&](ui::Dialog* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Source Code Maker Options");
    // The defaults are read before the handler changes them, and checked once the run is over.
    shown.path = d->GetDlgItemText(IDC_OUTPUT_FILE);
    shown.name = d->GetDlgItemText(IDC_GENERATOR_NAME);
    shown.translate = qobject_cast<QAbstractButton*>(d->GetDlgItem(IDC_KIND_TRANSLATE))->isChecked();
    shown.comment = qobject_cast<QAbstractButton*>(d->GetDlgItem(IDC_SHOW_COMMENT))->isChecked();
    ui::testing::GrabToPng(d, "PlugIns_OptionsDialog");
    d->SetDlgItemText(IDC_OUTPUT_FILE, output);
    // The kinds exclude each other: choosing this one clears the preselected translate kind, which
    // the generator then gets as FALSE.
    d->ClickButton(IDC_KIND_DOC_SAMPLE);
    d->ClickButton(IDC_SHOW_COMMENT);
    d->ClickButton(ui::kIdOk);
  }));
  // The default output is the guideline's path with ".TXT" added. The generator hears this name
  // first and the one typed by the user after it, so OUTPUTGENFILE appears twice in its file and
  // the last one counts.
  EXPECT_EQ(shown.path, kGuideline + ".TXT");
  EXPECT_EQ(shown.name, "Alpha");
  EXPECT_TRUE(shown.translate);
  EXPECT_TRUE(shown.comment);
  // What the generator was given, in the order given; one sink heard it.
  EXPECT_EQ(ReadFile(output),
            "sinks=1\n"
            "INPUTSEFFILE=" +
                kGuideline +
                "\n"
                "OUTPUTGENFILE=" +
                kGuideline +
                ".TXT\n"
                "OUTPUTGENFILE=" +
                output +
                "\n"
                "OPTCOMMENTS=FALSE\n"
                "TRANSLATE1=FALSE\n"
                "GENERATE1=FALSE\n"
                "TRANSACTSQL1=FALSE\n"
                "DOCSAMPLE1=TRUE\n");
  // The progress task ended with the run; the output is a text document.
  EXPECT_EQ(doc->GetFrame()->progressBar(), nullptr);
  const std::vector<ui::Document*> texts = TextDocuments();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->GetPathName(), output);
  // The output was opened after the guideline, yet the guideline is still the newest recent file:
  // generated files do not enter that list.
  EXPECT_EQ(ui::Application::Instance()->recentFiles()->entries().front(), kGuideline);
  EXPECT_TRUE(hooks_->boxes().empty());
  ole::FreeUnusedLibraries();
  // The run left no reference to the generator behind, or its module would still be loaded.
  EXPECT_EQ(ole::LoadedServerCount(), 0u);
  ui::testing::GrabToPng(app_->mainFrame(), "PlugIns_OutputOpened");
}

TEST_F(PlugInTest, TheFileTheGeneratorNamesIsTheOneShown) {
  AddPlugIn("Alpha", kMakerProgId);
  StartWithGuideline();
  const std::string asked = TempDir() + "/asked.txt";
  ASSERT_TRUE(ChooseTool(ID_TOOL_ITEM_LAST, [&](ui::Dialog* d) {
    d->SetDlgItemText(IDC_OUTPUT_FILE, asked);
    // With this kind the generator writes to another file than the one asked for and reports its
    // name. The editor has to ask for the name after the run instead of using what the user typed.
    d->ClickButton(IDC_KIND_GENERATE);
    d->ClickButton(ui::kIdOk);
  }));
  const std::vector<ui::Document*> texts = TextDocuments();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->GetPathName(), asked + testing::kRedirectSuffix);
}

TEST_F(PlugInTest, CancelAndAnExistingOutputWriteNothing) {
  AddPlugIn("Alpha", kMakerProgId);
  StartWithGuideline();
  const std::string existing = TempDir() + "/existing.txt";
  { std::ofstream(existing) << "keep"; }
  ASSERT_TRUE(ChooseTool(ID_TOOL_ITEM_LAST, [&](ui::Dialog* d) {
    d->SetDlgItemText(IDC_OUTPUT_FILE, existing);
    // Answering No only takes back the OK; the options dialog stays open and must be closed by
    // Cancel.
    hooks_->ExpectMessageBox(ui::IDNO);
    d->ClickButton(ui::kIdOk);
    EXPECT_TRUE(d->isVisible());
    d->ClickButton(ui::kIdCancel);
  }));
  // One box in all: Cancel itself asks nothing and reports nothing.
  ASSERT_EQ(hooks_->boxes().size(), 1u);
  EXPECT_EQ(hooks_->boxes()[0].text, "File already exists.  Okay to overwrite? (Y/N)");
  EXPECT_EQ(hooks_->boxes()[0].type, ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
  EXPECT_EQ(ReadFile(existing), "keep");
  EXPECT_TRUE(TextDocuments().empty());
}

TEST_F(PlugInTest, FailuresAreSaidWithTheirTexts) {
  AddPlugIn("Broken", kBrokenMakerProgId);
  AddPlugIn("Failing", kFailingMakerProgId);
  AddPlugIn("Ghost", "TolvexTest.NoSuchMaker");
  StartWithGuideline();
  // In name order: Broken 33130, Failing 33129, Ghost 33128.
  hooks_->ExpectMessageBox(ui::IDOK);
  // No handler is passed, as this run and the next fail before the options dialog: one generator
  // cannot be created, the other cannot have its options read.
  ASSERT_TRUE(ChooseTool(33128, nullptr));
  hooks_->ExpectMessageBox(ui::IDOK);
  ASSERT_TRUE(ChooseTool(33130, nullptr));
  const std::string output = TempDir() + "/failing.txt";
  // Starts as "?" so that the empty path expected later must have been read from the dialog.
  std::string shownPath = "?";
  ASSERT_TRUE(ChooseTool(33129, [&](ui::Dialog* d) {
    shownPath = d->GetDlgItemText(IDC_OUTPUT_FILE);
    // The generator offers no default path, so the first OK is refused for the missing file and
    // the dialog stays. Only the second OK, with a path, reaches the generator.
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_TRUE(d->isVisible());
    d->SetDlgItemText(IDC_OUTPUT_FILE, output);
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
  }));
  EXPECT_EQ(shownPath, "");
  // The task the failing generator left open is closed with its run.
  CKorvantideFrame* frame = FirstGuideline()->GetFrame();
  EXPECT_EQ(frame->TaskCount(), 0u);
  EXPECT_EQ(frame->progressBar(), nullptr);
  // The boxes are compared in the order of the calls above, Ghost before Broken, and not in menu
  // order.
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Failed to load Plug-In server 'TolvexTest.NoSuchMaker'.", kBrokenMakerText,
                                      "Output file not specified.", "Failed to generate source code."}));
  EXPECT_TRUE(TextDocuments().empty());
}

TEST_F(PlugInTest, AGuidelineWithoutAPathCreatesNoGenerator) {
  AddPlugIn("Alpha", kMakerProgId);
  ASSERT_TRUE(Start({kGuideline}));
  PassSplash();
  app_->OnFileNew();
  // Brings the count to zero beforehand, so the last check can tell whether the command loaded a
  // module.
  ole::FreeUnusedLibraries();
  hooks_->ExpectMessageBox(ui::IDOK);
  ASSERT_TRUE(ChooseTool(ID_TOOL_ITEM_LAST, nullptr));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Standard Exchange Format file not specified."});
  // The missing path is found before the generator is created, so its module is never loaded.
  EXPECT_EQ(ole::LoadedServerCount(), 0u);
}

TEST_F(PlugInTest, ProgressFollowsTheEventsTheSinkReceives) {
  CKorvantideDoc* doc = StartWithGuideline();
  CKorvantideFrame* frame = doc->GetFrame();
  auto sink = ole::MakeObject<CSinkSrcMaker>();
  // Connected to the frame alone, with no generator behind it; the test fires the events in its
  // place.
  sink->Connect(frame, nullptr);
  // The events by their dispatch ids, as a generator fires them.
  ole::DispatchDriver events(ole::ComPtr<ole::Dispatch>(sink.get()));
  // Here pos is what the bar shows and last is what the sink remembers. They part when progress
  // goes back: after 30, an update of 20 leaves the bar at 30 while last becomes 20. Completion
  // removes the bar and sets last to 100.
  struct Step {
    DispId event;
    int32_t percent;
    bool bar;
    int32_t pos;
    int32_t last;
  } steps[] = {
      {kEventProgressStart, 0, true, 0, 0},     {kEventProgressUpdate, 10, true, 10, 10},
      {kEventProgressUpdate, 30, true, 30, 30}, {kEventProgressUpdate, 20, true, 30, 20},  // only recorded
      {kEventNotify, 0, true, 30, 20},          {kEventProgressComplete, 0, false, 0, 100},
  };
  // The steps build on each other, since each expects the bar as the one before left it; they
  // cannot be reordered or run alone.
  for (const Step& s : steps) {
    // The events differ in their arguments: start and complete carry one number, an update adds
    // the percentage, and a notification has two numbers and a text. The number 7 is the same
    // throughout, so the calls belong together.
    switch (s.event) {
      case kEventProgressUpdate: events.Call(s.event, int32_t(7), s.percent); break;
      case kEventNotify: events.Call(s.event, int32_t(1), int32_t(2), std::string("note")); break;
      default: events.Call(s.event, int32_t(7)); break;
    }
    // ASSERT, because the next check reads the bar through this pointer and must not be reached
    // without it.
    ASSERT_EQ(frame->progressBar() != nullptr, s.bar) << s.event << " " << s.percent;
    if (s.bar) {
      EXPECT_EQ(frame->progressBar()->GetPos(), s.pos) << s.percent;
    }
    EXPECT_EQ(sink->lastValue(), s.last) << s.event << " " << s.percent;
  }
}

}  // namespace
}  // namespace tolvex::korvantide
