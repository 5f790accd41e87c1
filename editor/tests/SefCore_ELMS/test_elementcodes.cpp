// An element's code list: linked after a load, its code texts attached,
// and the element's code edits (which make the list when it is missing).
#include <gtest/gtest.h>

#include "editor/SefCore_ELMS/oElementRef.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// Lookup gives null for an id the table lacks, and the callers use the result unchecked, so they
// must pass an id their file has loaded.
CoElement* ElementOf(EditorFixture& f, const char* id) {
  return static_cast<CoElement*>(f.engine.GetElementTable()->Lookup(id));
}

TEST(ElementCodes, ALoadLinksTheListAndItsCodeTexts) {
  EditorFixture f;
  // Code text keys end in partition and set: 98~ZZ~1~0 is ZZ in the base list of partition 1, and
  // 98~ZZ~1~1 is the ZZ inside the first set, a separate value with its own text.
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", ".CODES", "98=ZZ,01%[ZZ]", ".TEXT,ELMS", "98,0,Entity code",
                          "98~ZZ~1~0,3,Base note", "98~ZZ~1~1,0,Implemented definition"})),
            0);
  EXPECT_TRUE(f.sink.messages.empty());
  CoElement* element = ElementOf(f, "98");
  CoCode* list = element->GetCode();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetLinkedElement(), element);
  CoCodeValue* base = list->GetCodePart(1)->GetValueByCode("ZZ");
  EXPECT_EQ(base->GetTextOfKind(kKindLevel2Note), "Base note");
  EXPECT_EQ(list->GetCodeSetPart(1, 1)->GetValueByNum(1)->GetTextOfKind(kKindDefinition), "Implemented definition");
  EXPECT_EQ(element->GetTextOfKind(kKindNameOrTitle), "Entity code");
  // The codes are written in sorted order, so ZZ,01 becomes 01,ZZ, while the set and the text
  // lines come back as they were read.
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", ".CODES", "98=01,ZZ%[ZZ]", ".TEXT,ELMS", "98,0,Entity code",
                              "98~ZZ~1~0,3,Base note", "98~ZZ~1~1,0,Implemented definition"}));
}

// A text of an element that exists, for a code its list does not hold.
TEST(ElementCodes, ACodeTextThatNoValueTakesIsReported) {
  EditorFixture f;
  // Two texts lack an owner, yet one message is expected: QQ is reported because element 98 exists
  // and its list has no such code, while the text of the unknown element 77 passes without a
  // message.
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", ".CODES", "98=ZZ", ".TEXT,ELMS", "98~QQ~1~0,0,Lost", "77,0,Other"})),
            0);
  ASSERT_EQ(f.sink.messages.size(), 1u);
  EXPECT_EQ(f.engine.GetLastCode(), sef::MessageNumber(0x800030D3u));
  EXPECT_NE(f.sink.messages.front().find("98~QQ~1~0,0"), std::string::npos) << f.sink.messages.front();
}

TEST(ElementCodes, EditsMakeTheListWhenItIsMissing) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", "66=ID,1,2"})), 0);
  CoElement* element = ElementOf(f, "98");
  EXPECT_EQ(element->GetCode(), nullptr);
  // Removing from an element without a list succeeds and must not create one, unlike the adding
  // calls below.
  EXPECT_EQ(element->RemoveCodeFromPart(1, "A"), 0);  // no list: nothing
  EXPECT_EQ(element->GetCode(), nullptr);
  CoCodeValue* value = nullptr;
  EXPECT_EQ(element->AddCodeToPart(1, "X", &value), 0);
  ASSERT_NE(value, nullptr);
  ASSERT_NE(element->GetCode(), nullptr);
  EXPECT_EQ(element->GetCode()->GetLinkedElement(), element);
  // The range adds A, B and C beside X. Taking B out again breaks the run, so the list is saved as
  // A,C,X and not in the A:C form.
  EXPECT_EQ(element->AddCodesByRange(1, "A", "C"), 0);
  // A range that runs backwards fails and adds nothing, as the saved line shows.
  EXPECT_LT(element->AddCodesByRange(1, "C", "A"), 0);
  EXPECT_EQ(f.engine.GetLastCode(), sef::MessageNumber(kMsgCodeRangeInvalid));
  EXPECT_EQ(element->RemoveCodeFromPart(1, "B"), 0);
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", "66=ID,1,2", ".CODES", "98=A,C,X"}));
  // Emptying the partition keeps the list itself, so GetCode still returns it for the next check.
  EXPECT_EQ(element->RemoveCodePartValues(1), 0);
  EXPECT_EQ(element->GetCode()->GetCodePart(1)->GetValueCount(), 0);
}

TEST(ElementCodes, TheTableAddsOneListAnElementOfTheSection) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", ".CODES", "98=A"})), 0);
  auto* codes = static_cast<CoCodeTable*>(f.engine.GetCodeTable());
  CoCode* list = nullptr;
  // Both refusals return 0, the first because 98 already has a list, the second because 77 is not
  // in .ELMS. A caller has to look at the last code or the null pointer to notice them.
  EXPECT_EQ(codes->AddCode("98", &list), 0);
  EXPECT_EQ(f.engine.GetLastCode(), sef::MessageNumber(0x800033A7u));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(codes->AddCode("77", &list), 0);
  EXPECT_EQ(f.engine.GetLastCode(), sef::MessageNumber(0x800033A8u));
  EXPECT_EQ(codes->GetCount(), 1);
  EXPECT_EQ(codes->RemoveCode("98"), 0);
  // The element outlives its list and must drop the link to it.
  EXPECT_EQ(ElementOf(f, "98")->GetCode(), nullptr);
}

// A component at position 2 of composite C001.
class ComponentUse : public CoCodeUse {
 public:
  using CoCodeUse::CoCodeUse;
  std::unique_ptr<CoCodeValue> CreateValue(const std::string& code) override {
    return std::make_unique<CoCodeValue>(GetEngine(), GetOwner(), nullptr, code, false);
  }
  // Set and segment are ignored. The position is compared as "2", without the leading zero of the
  // "02" that Init receives.
  bool MatchesLocation(const std::string&, const std::string&, const std::string& element,
                       const std::string& component) const override {
    return element == "C001" && component == "2";
  }
  // Has to name the same place that MatchesLocation accepts, or a saved use would not be found
  // again on the next load.
  void GetLocation(std::string& set, std::string& segment, std::string& element,
                   std::string& component) const override {
    set.clear(), segment.clear(), element = "C001", component = "2";
  }
};

// Makes the position create ComponentUse objects, so a use made here belongs to C001/2 whatever
// ordinal Init was given.
class Component : public CTypeComponentElement {
 public:
  using CTypeComponentElement::CTypeComponentElement;

 protected:
  std::unique_ptr<CoCodeUse> CreateCodeUse(CoCode& list) override {
    return std::make_unique<ComponentUse>(GetEngine(), GetOwner(), &list);
  }
};

TEST(ComponentCodes, ThePositionEditsItsOwnImplementation) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", "66=ID,1,2", ".CODES", "98=A,B,C%[B]+///C001/2"})), 0);
  Component ref(&f.engine, &f.Document(), nullptr);
  ref.Init("98", "02", "M", "", 0, 0, 0, "", 2, 0, 0);
  // Attaching the element is what finds the existing set: the +///C001/2 in the file satisfies
  // MatchesLocation, so the use is there before any edit.
  EXPECT_EQ(ref.AttachElement(ElementOf(f, "98")), 0);
  ASSERT_NE(ref.GetCodeUse(), nullptr);
  EXPECT_EQ(ref.GetCodeUseReference(), 1);
  CoCodeValue* value = nullptr;
  // Z is not among the base codes A, B and C, so it enters the set as an added value and leaves
  // the base list alone.
  EXPECT_EQ(ref.AddCodeToPart(1, "Z", &value), 0);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->IsAdded());
  EXPECT_EQ(ref.UseAllCodes(), 0);
  EXPECT_EQ(ref.AddCodesByRange(1, "D", "B"), FailureOfCode(kMsgCodeRangeInvalid));

  Component other(&f.engine, &f.Document(), nullptr);  // an element without a list
  other.Init("66", "01", "M", "", 0, 0, 0, "", 1, 0, 0);
  EXPECT_EQ(other.AttachElement(ElementOf(f, "66")), 0);
  EXPECT_EQ(other.GetCodeUse(), nullptr);
  // With no list on element 66, choosing "no codes" first has to create an empty list and then a
  // use with an empty set, saved as 66=%[].
  EXPECT_EQ(other.UseNoCodes(), 0);
  ASSERT_NE(other.GetCodeUse(), nullptr);
  // UseAllCodes turns the explicit B into *, while the added Z survives in braces. The second line
  // also ends in C001/2, although that position has ordinal 1, because GetLocation returns fixed
  // values.
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", "66=ID,1,2", ".CODES", "98=A:C%[*{Z}]+///C001/2",
                              "66=%[]+///C001/2"}));
}

}  // namespace
}  // namespace tolvex::editor
