// Composites: the .ELMS twin, the table's operations, texts, code uses of
// components, and a code use that outlives its removed code list.
#include <gtest/gtest.h>

#include "editor/SefCore_COMS/oComposite.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// The cast is unchecked and the pointer is dereferenced at once, so the engine has to hand out a
// table of this very type even for a file with no .COMS section, as AddAndRemove relies on.
CoCompositeTable& Composites(EditorFixture& f) { return *static_cast<CoCompositeTable*>(f.engine.GetCompositeTable()); }
CoElementTable& Elements(EditorFixture& f) { return *static_cast<CoElementTable*>(f.engine.GetElementTable()); }

TEST(Composites, ReadingAddsTheTwinAndWritesOnlyTheComposite) {
  EditorFixture f;
  // .COMS stands before .ELMS here, so linking the components to 127 and 128 cannot depend on the
  // elements having been read first.
  ASSERT_GE(f.Load(Lines({".INI", "T,,004010,X,,D", ".COMS", "C040=[128,M][127,M]{2[128,O][127,O]}", ".ELMS",
                          "127=AN,1,30", "128=ID,2,3"})),
            0);
  auto* twin = static_cast<CoElement*>(Elements(f).Lookup("C040"));
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->GetDataType(), "ID");
  // State flag 1 keeps the twin out of the saved .ELMS section; test_elements.cpp sets it by hand
  // on C001 with the same effect.
  EXPECT_EQ(twin->GetStateFlag(), 1);
  CoComposite* c = Composites(f).FindComposite("C040");
  ASSERT_NE(c, nullptr);
  // Two single components plus a group of two repeated twice: 2 + 2 * 2 = 6. Counted out, the ids
  // run 128, 127, 128, 127, 128, 127, so the fifth is 128.
  EXPECT_EQ(c->GetElementCount(), 6);
  CTypeElement* fifth = nullptr;
  c->GetElementByOrdinal(5, &fifth);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->GetElementId(), "128");
  EXPECT_EQ(fifth->GetMaximumLength(), 3);  // linked to its element
  EXPECT_EQ(c->GetTextKey(kKindLevel2Note), "C040,3");
  // The repeat group comes back as {2[...]} rather than as six components, and no C040 line joins
  // .ELMS.
  EXPECT_EQ(f.Saved(), Lines({".INI", "T,,004010,X,,D", ".COMS", "C040=[128,M][127,M]{2[128,O][127,O]}", ".ELMS",
                              "127=AN,1,30", "128=ID,2,3"}));
}

TEST(Composites, AddAndRemove) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "T,,004010,X,,D", ".ELMS", "1=AN,1,2", "2=AN,1,2", "ONLY=AN,1,1", ".SEGS", "S=[1]"})),
            0);
  CoComposite* made = nullptr;
  ASSERT_GE(Composites(f).AddComposite("K", &made), 0);
  ASSERT_NE(made, nullptr);
  // Position 0 appends: 1 and then 2 are both inserted at 0, and the saved line is K=[1][2], not
  // K=[2][1].
  ASSERT_GE(made->InsertComponent(0, "1"), 0);
  ASSERT_GE(made->InsertComponent(0, "2"), 0);
  EXPECT_TRUE(Elements(f).Lookup("K") != nullptr);
  // A duplicate id returns 0 like a success, so the result alone does not tell the two apart. The
  // out pointer does: it is reset to null although it still held the first K.
  EXPECT_EQ(Composites(f).AddComposite("K", &made), 0);  // a warning
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(f.engine.GetLastCode(), 12581u);
  // The section appears although the file had none.
  auto* segment = static_cast<CoSegmentTable*>(f.engine.GetSegmentTable())->FindSegment("S");
  // K goes in behind [1] and so takes position "02", which the lookup after the removal depends
  // on.
  ASSERT_GE(segment->InsertComponent(0, "K"), 0);
  EXPECT_EQ(f.Saved(), Lines({".INI", "T,,004010,X,,D", ".ELMS", "1=AN,1,2", "2=AN,1,2", "ONLY=AN,1,1", ".SEGS",
                              "S=[1][K]", ".COMS", "K=[1][2]"}));
  // An id only in .ELMS: that entry goes, the composites stay.
  ASSERT_GE(Composites(f).RemoveComposite("ONLY"), 0);
  EXPECT_EQ(Elements(f).Lookup("ONLY"), nullptr);
  EXPECT_EQ(Composites(f).GetCount(), 1);
  // Removing a composite that a segment names leaves the reference unlinked.
  ASSERT_GE(Composites(f).RemoveComposite("K"), 0);
  EXPECT_EQ(Composites(f).FindComposite("K"), nullptr);
  // The segment keeps its position "02" and only the link is cleared. The component count drops to
  // 0 because the components were those of the removed composite.
  auto* reference = static_cast<CoSegComposite*>(segment->GetComponent("02"));
  EXPECT_EQ(reference->GetElement(), nullptr);
  EXPECT_EQ(reference->GetComponentCount(), 0);
}

TEST(Composites, TextsOfCompositesAndComponents) {
  EditorFixture f;
  // K has two components, so K~2 finds an owner and K~9 does not. The load still succeeds, and the
  // text without an owner is reported as the one message.
  ASSERT_GE(f.Load(Lines({".INI", "T,,004010,X,,D", ".ELMS", "1=AN,1,2", "2=AN,1,2", ".COMS", "K=[1][2]", ".TEXT,COMS",
                          "K,0,Composite name", "K~2,5,Second", "K~9,5,Nobody"})),
            0);
  CoComposite* c = Composites(f).FindComposite("K");
  EXPECT_EQ(c->GetName(), "Composite name");
  EXPECT_EQ(c->GetComponent("02")->GetName(), "Second");
  ASSERT_EQ(f.sink.messages.size(), 1u);
  EXPECT_NE(f.sink.messages[0].find("K~9,5"), std::string::npos);
}

TEST(Composites, ComponentCodeUse) {
  EditorFixture f;
  // The list holds A, B and C, and the set after % holds B alone. The slashes part set, segment,
  // composite and position: the first two are empty, then K and 2. K=[2][1] puts element 1 at that
  // second position.
  ASSERT_GE(f.Load(Lines({".INI", "T,,004010,X,,D", ".ELMS", "1=ID,1,2", "2=AN,1,2", ".COMS", "K=[2][1]", ".CODES",
                          "1=A,B,C%[B]+///K/2"})),
            0);
  auto* component = static_cast<CoComElement*>(Composites(f).FindComposite("K")->GetComponent("02"));
  CoCodeUse* use = component->GetCodeUse();
  ASSERT_NE(use, nullptr);
  ASSERT_NE(use->GetImplementation(), nullptr);  // the code set of K's second component
  std::string set, segment, element, position;
  use->GetLocation(set, segment, element, position);
  EXPECT_EQ(set + "|" + segment + "|" + element + "|" + position, "||K|2");
  ASSERT_GE(use->LoadValues(), 0);
  ASSERT_EQ(use->GetValueCount(), 1);
  // The key names composite, position and code, then partition 1 and set 1, then the text kind
  // after the comma.
  EXPECT_EQ(use->GetValueByNum(1)->GetTextKey(kKindDefinition), "K~2~B~1~1,0");
  // The list goes: the use is gone with it, and edits through the
  // component neither touch the old list nor fail.
  ASSERT_GE(static_cast<CoCodeTable*>(f.engine.GetCodeTable())->RemoveCode("1"), 0);
  // Asks the component again instead of reading through the local pointer, which no longer refers
  // to a live use.
  EXPECT_EQ(component->GetCodeUse(), nullptr);
  EXPECT_EQ(component->GetCodeUseReference(), 0);
  EXPECT_GE(component->UseNoCodes(), 0);
}

TEST(Composites, RemovedElementsLeaveNoLinkBehind) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines(
                {".INI", "T,,004010,X,,D", ".ELMS", "1=AN,1,2", "2=AN,3,9", ".COMS", "K=[1][2]", ".SEGS", "S=[2][K]"})),
            0);
  // Element 2 is reached in three ways: as K's second component, as S's first position, and as the
  // second component seen through S's reference to K. Each has to lose its link, while the link to
  // element 1 stays.
  ASSERT_GE(Elements(f).RemoveElement("2"), 0);
  CoComposite* k = Composites(f).FindComposite("K");
  EXPECT_EQ(k->GetComponent("02")->GetElement(), nullptr);
  auto* s = static_cast<CoSegmentTable*>(f.engine.GetSegmentTable())->FindSegment("S");
  EXPECT_EQ(s->GetComponent("01")->GetElement(), nullptr);
  auto* reference = static_cast<CoSegComposite*>(s->GetComponent("02"));
  EXPECT_EQ(reference->GetComponentByOrdinal(2)->GetElement(), nullptr);
  EXPECT_NE(reference->GetComponentByOrdinal(1)->GetElement(), nullptr);
  // What they report now comes from the position itself.
  EXPECT_EQ(s->GetComponent("01")->GetMaximumLength(), -1);
  // The search can match only the element's own line: K=[1][2] and S=[2][K] contain a 2, but
  // without "=AN" after it.
  EXPECT_EQ(f.Saved().find("2=AN"), std::string::npos);
}

}  // namespace
}  // namespace tolvex::editor
