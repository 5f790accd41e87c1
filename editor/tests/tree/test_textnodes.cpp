// The four .TEXT directories and their entries: labels, kind markers, Change
// Text and Remove Text through the view's routing, the model and the saved
// file after.
#include "editor/Korvantide/ContextMenus.h"
#include "editor/SefCore_TEXTS/oText.h"
#include "editor/dialogs/TextDialogs.h"
#include "editor/tree/NodeTexts.h"
#include "tree/command_fixture.h"

namespace tolvex::korvantide {
namespace {

using editor::testing::Lines;
using testing::CommandFixture;

using TextNodeTest = CommandFixture;

// The full label of the data element text directory, section name included. Three tests compare or
// look up by it.
const char* const kElms = "Data Element Text Information (.TEXT,ELMS)";

// Holds each directory to its records in file order. Level 0 reads "name or title" in all four,
// while level 1 has its own word in each: "segment note" for 850~1, "semantic note" for BEG~3,
// "explanation" for 98~ZZ. The marker follows what the location key points at, so 850~1 under a
// set is marked as a segment and BEG~3 under a segment as an element.
TEST_F(TextNodeTest, EachRecordIsAnEntryWithItsTypeKindAndMarker) {
  ASSERT_GE(OpenText(Lines({".INI", "T,,004010,X,,D", ".TEXT,SETS", "850,0,Purchase order", "850~1,1,A segment note",
                            ".TEXT,SEGS", "BEG,0,Beginning", "BEG~3,1,Its third element", ".TEXT,COMS", "C001,0,Unit",
                            ".TEXT,ELMS", "98,0,Entity code", "98~ZZ,1,Mutually defined"})),
            0);
  struct Case {
    const char* directory;
    int32_t kind;
    std::vector<std::string> labels;
    std::vector<int32_t> markers;
  } cases[] = {
      {"Transaction Set Text Information (.TEXT,SETS)",
       kKindTextSetsItem,
       {"<name or title> Purchase order", "<segment note> A segment note"},
       {kMarkerSet, kMarkerSegment}},
      {"Data Segment Text Information (.TEXT,SEGS)",
       kKindTextSegsItem,
       {"<name or title> Beginning", "<semantic note> Its third element"},
       {kMarkerSegment, kMarkerElement}},
      {"Composite Element Text Information (.TEXT,COMS)",
       kKindTextComsItem,
       {"<name or title> Unit"},
       {kMarkerComposite}},
      {kElms,
       kKindTextElmsItem,
       {"<name or title> Entity code", "<explanation> Mutually defined"},
       {kMarkerElement, kMarkerElement}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    const ui::TreeItem directory = ExpandLabel(c.directory);
    ASSERT_NE(directory, ui::TVI_NULL);
    EXPECT_EQ(NodeOf(directory)->GetMenu(), kNoMenu);
    EXPECT_EQ(Labels(directory), c.labels);
    int32_t number = 1;
    // Ordinals count from 1 in sibling order, so the entry with ordinal 2 is compared with
    // markers[1].
    for (ui::TreeItem i = Tree().GetChildItem(directory); i != ui::TVI_NULL; i = Tree().GetNextSiblingItem(i)) {
      auto* entry = dynamic_cast<CTypeSefTextItemNode*>(NodeOf(i));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->GetKind(), c.kind);
      EXPECT_EQ(Tree().model()->Image(i), c.kind);
      EXPECT_EQ(entry->GetMenu(), kMenuText);
      EXPECT_EQ(entry->GetOrdinal(), number);
      EXPECT_EQ(entry->GetKindMarker(), c.markers[static_cast<size_t>(number - 1)]);
      ++number;
    }
  }
  // Expanding reads no kind into the message list.
  EXPECT_EQ(model.engine.GetLastCode(), 0u);
}

// An entry can be built without a view. Its label stays empty while the location key is missing,
// even with type and text set, and then takes the form "<type> text".
TEST(TextEntry, TheLabelNeedsALocationKey) {
  CNodeTextElmsItem entry(nullptr, nullptr);
  entry.SetTextType("purpose");
  entry.SetText("Why");
  EXPECT_EQ(entry.GetLabel(), "");
  entry.SetLocationKey("98");
  EXPECT_EQ(entry.GetLabel(), "<purpose> Why");
}

// The ordinal ties an entry to its record in the model. After the first of two records goes, the
// second entry must drop from 2 to 1, or a later change would address a record that is no longer
// there.
TEST_F(TextNodeTest, RemovingTheFirstRenumbersTheSecondWhichAChangeThenWrites) {
  // The doubled backslashes put the characters \r\n into the file as escapes. The tree shows them
  // as a real line break.
  ASSERT_GE(OpenText(Lines({".TEXT,ELMS", "98,0,Entity code", "98,3,First line\\r\\nsecond line"})), 0);
  const ui::TreeItem directory = ExpandLabel(kElms);
  const ui::TreeItem first = Tree().GetChildItem(directory);
  const ui::TreeItem second = Tree().GetNextSiblingItem(first);
  EXPECT_EQ(Tree().GetItemText(second), "<level 2 note> First line\r\nsecond line");

  // The answer is queued before the command, because the box opens while Run is still working. No
  // must leave the entry, both records and the unmodified state as they were.
  hooks_->ExpectMessageBox(ui::IDNO);
  ASSERT_TRUE(Run(ID_TEXT_REMOVE_TEXT, first));
  EXPECT_EQ(hooks_->boxes().back().text, "Are you sure you wish to remove Text?");
  EXPECT_EQ(hooks_->boxes().back().type, ui::MB_YESNO | ui::MB_ICONWARNING);
  EXPECT_EQ(Labels(directory).size(), 2u);
  EXPECT_EQ(model.engine.GetTextElmsTable()->GetCount(), 2);
  EXPECT_FALSE(view->IsModified());

  hooks_->ExpectMessageBox(ui::IDYES);
  ASSERT_TRUE(Run(ID_TEXT_REMOVE_TEXT, first));
  // Deferred work has to run before the checks below, which look at the tree as it stands
  // afterwards.
  ui::FlushDeferred();
  EXPECT_FALSE(Tree().ItemExists(first));
  EXPECT_EQ(Labels(directory), std::vector<std::string>{"<level 2 note> First line\r\nsecond line"});
  EXPECT_EQ(NodeOf(second)->GetOrdinal(), 1);
  // The entry itself is gone, so the change is recorded on its directory.
  EXPECT_TRUE(NodeOf(directory)->IsModified());
  EXPECT_EQ(Saved(), Lines({".TEXT,ELMS", "98,3,First line\\r\\nsecond line"}));

  // The renumbered entry writes the model's first record; line breaks are
  // stored as their escapes, the type stays.
  std::string shownType;
  // Registered before Run, which does not return until the dialog has closed. The type is read
  // before OK, while the controls still exist.
  OnNextModal([&](ui::Dialog* d) {
    GetComboSelectedText(d, IDC_TEXT_TYPE, shownType);
    // A bare line feed goes in. The tree label then holds CR LF, and the saved record holds the
    // escapes \r\n on a single line.
    d->SetDlgItemText(IDC_TEXT_EDIT, "New first\nnew second");
    d->ClickButton(ui::kIdOk);
  });
  ASSERT_TRUE(Run(ID_TEXT_CHANGE_TEXT, second));
  EXPECT_EQ(shownType, "level 2 note");
  EXPECT_EQ(Tree().GetItemText(second), "<level 2 note> New first\r\nnew second");
  EXPECT_TRUE(NodeOf(second)->IsModified());
  EXPECT_EQ(Saved(), Lines({".TEXT,ELMS", "98,3,New first\\r\\nnew second"}));
}

// OK on an untouched text and OK on an emptied one must both leave the view unmodified and the
// saved file equal to the input.
TEST_F(TextNodeTest, AnUnchangedTextIsNotWritten) {
  ASSERT_GE(OpenText(Lines({".TEXT,SEGS", "BEG,0,Beginning"})), 0);
  const ui::TreeItem entry = Tree().GetChildItem(ExpandLabel("Data Segment Text Information"));
  OnNextModal([](ui::Dialog* d) { d->ClickButton(ui::kIdOk); });
  ASSERT_TRUE(Run(ID_TEXT_CHANGE_TEXT, entry));
  EXPECT_FALSE(view->IsModified());
  // An emptied text is refused and the dialog stays open.
  OnNextModal([this](ui::Dialog* d) {
    d->SetDlgItemText(IDC_TEXT_EDIT, "");
    // The box is expected inside the callback, just before the click that raises it. The refused
    // OK does not close the dialog, so Cancel has to end it before Run can return.
    hooks_->ExpectMessageBox(ui::IDOK);
    d->ClickButton(ui::kIdOk);
    EXPECT_EQ(hooks_->boxes().back().text, "No text entered.");
    EXPECT_TRUE(d->isVisible());
    d->ClickButton(ui::kIdCancel);
  });
  ASSERT_TRUE(Run(ID_TEXT_CHANGE_TEXT, entry));
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(Saved(), Lines({".TEXT,SEGS", "BEG,0,Beginning"}));
}

TEST_F(TextNodeTest, ATextOfARemovedElementIsRemovedSafely) {
  // The record is described by an element: removing it leaves the element
  // without it, and the element's name falls back.
  ASSERT_GE(OpenText(Lines({".ELMS", "98=ID,2,3", ".TEXT,ELMS", "98,0,Entity code"})), 0);
  const ui::TreeItem entry = Tree().GetChildItem(ExpandLabel(kElms));
  hooks_->ExpectMessageBox(ui::IDYES);
  ASSERT_TRUE(Run(ID_TEXT_REMOVE_TEXT, entry));
  ui::FlushDeferred();
  EXPECT_EQ(model.engine.GetTextElmsTable()->GetCount(), 0);
  // The element's own record is unchanged, and the .TEXT,ELMS header is still written although its
  // table is now empty.
  EXPECT_EQ(Saved(), Lines({".ELMS", "98=ID,2,3", ".TEXT,ELMS"}));
}

}  // namespace
}  // namespace tolvex::korvantide
