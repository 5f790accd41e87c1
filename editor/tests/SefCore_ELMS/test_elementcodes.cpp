// An element's code list: linked after a load, its code texts attached,
// and the element's code edits (which make the list when it is missing).
#include <gtest/gtest.h>

#include "editor/SefCore_ELMS/oElement.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

CoElement* ElementOf(EditorFixture& f, const char* id) {
  return static_cast<CoElement*>(f.engine.GetElementTable()->Lookup(id));
}

TEST(ElementCodes, ALoadLinksTheListAndItsCodeTexts) {
  EditorFixture f;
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
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", ".CODES", "98=01,ZZ%[ZZ]", ".TEXT,ELMS", "98,0,Entity code",
                              "98~ZZ~1~0,3,Base note", "98~ZZ~1~1,0,Implemented definition"}));
}

TEST(ElementCodes, EditsMakeTheListWhenItIsMissing) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", "66=ID,1,2"})), 0);
  CoElement* element = ElementOf(f, "98");
  EXPECT_EQ(element->GetCode(), nullptr);
  EXPECT_EQ(element->RemoveCodeFromPart(1, "A"), 0);  // no list: nothing
  EXPECT_EQ(element->GetCode(), nullptr);
  CoCodeValue* value = nullptr;
  EXPECT_EQ(element->AddCodeToPart(1, "X", &value), 0);
  ASSERT_NE(value, nullptr);
  ASSERT_NE(element->GetCode(), nullptr);
  EXPECT_EQ(element->GetCode()->GetLinkedElement(), element);
  EXPECT_EQ(element->AddCodesByRange(1, "A", "C"), 0);
  EXPECT_LT(element->AddCodesByRange(1, "C", "A"), 0);
  EXPECT_EQ(f.engine.GetLastCode(), sef::MessageNumber(kMsgCodeRangeInvalid));
  EXPECT_EQ(element->RemoveCodeFromPart(1, "B"), 0);
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", "66=ID,1,2", ".CODES", "98=A,C,X"}));
  EXPECT_EQ(element->RemoveCodePartValues(1), 0);
  EXPECT_EQ(element->GetCode()->GetCodePart(1)->GetValueCount(), 0);
}

TEST(ElementCodes, TheTableAddsOneListAnElementOfTheSection) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", ".CODES", "98=A"})), 0);
  auto* codes = static_cast<CoCodeTable*>(f.engine.GetCodeTable());
  CoCode* list = nullptr;
  EXPECT_EQ(codes->AddCode("98", &list), 0);
  EXPECT_EQ(f.engine.GetLastCode(), sef::MessageNumber(0x800033A7u));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(codes->AddCode("77", &list), 0);
  EXPECT_EQ(f.engine.GetLastCode(), sef::MessageNumber(0x800033A8u));
  EXPECT_EQ(codes->GetCount(), 1);
  EXPECT_EQ(codes->RemoveCode("98"), 0);
  EXPECT_EQ(ElementOf(f, "98")->GetCode(), nullptr);
}

}  // namespace
}  // namespace tolvex::editor
