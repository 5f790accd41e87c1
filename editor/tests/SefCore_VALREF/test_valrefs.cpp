// Value lists and value references: the line forms, the lists a header
// met twice continues, the groups of a place and their elements.
#include <gtest/gtest.h>

#include "editor/SefCore_ELMS/oElement.h"
#include "editor/SefCore_VALREF/oValRef.h"
#include "support/editor_engine.h"
#include "support/edit_cases.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

CoValList* List(EditorFixture& f, const std::string& name) {
  return static_cast<CoValList*>(f.engine.GetValListsTable()->Lookup(name));
}

TEST(ValueLists, LinesReadAndWrittenBack) {
  struct Case {
    std::string input, saved;
  };
  for (const Case& c : {
           // Values after an apostrophe and after "&"; a value keeps its blanks.
           Case{Lines({".VALLISTS", "CODES=\"Allowed codes\"", "'A", "&B", "'C D"}),
                Lines({".VALLISTS", "CODES=\"Allowed codes\"", "'A", "&B", "'C D"})},
           // No description: no quotes; trailing blanks are cut; a value given twice is kept once.
           Case{Lines({".VALLISTS", "L=", "'A  ", "'A", "'x=\"y\""}), Lines({".VALLISTS", "L=", "'A", "'x=\"y\""})},
           // A value before any header is dropped; text after the closing quote too.
           Case{Lines({".VALLISTS", "'lost", "L=\"d\" rest", "'v"}), Lines({".VALLISTS", "L=\"d\"", "'v"})},
           // A header met again continues the list of its name.
           Case{Lines({".VALLISTS", "A=", "'1", "B=", "'2", "A=\"again\"", "'3"}),
                Lines({".VALLISTS", "A=", "'1", "'3", "B=", "'2"})},
       }) {
    SCOPED_TRACE(c.input);
    EditorFixture f;
    ASSERT_GE(f.Load(c.input), 0);
    EXPECT_EQ(f.Saved(), c.saved);
  }
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".VALLISTS", "CODES=\"Allowed codes\"", "'A", "&B", "'C D"})), 0);
  CoValList* list = List(f, "CODES");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetDescription(), "Allowed codes");
  EXPECT_EQ(list->GetValueByNum(3), "C D");
  EXPECT_EQ(list->GetValueKindByNum(2), CoValListItem::kAdded);
}

TEST(ValueLists, AHeaderWithoutEqualSignIsReported) {
  EditorFixture f;
  EXPECT_EQ(f.Load(Lines({".VALLISTS", "NAME"})), FailureOf(12520));
  EXPECT_NE(f.engine.GetLastReport().find("(line 2)"), std::string::npos);
}

TEST(ValueLists, EditsOfListsAndValues) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "T,,1,X,,D"})), 0);
  auto* lists = static_cast<CoValListsTable*>(f.engine.GetValListsTable());
  CoValList* list = nullptr;
  ASSERT_EQ(lists->AddValList("NEW", "Fresh", &list), 0);
  EXPECT_EQ(list->AddNewValue("1"), 0);
  EXPECT_EQ(list->AddNewValue("1"), FailureOf(12589));
  EXPECT_EQ(list->AddNewValue("2"), 0);
  EXPECT_EQ(list->RemoveValue("1"), 0);
  EXPECT_EQ(list->RemoveValue("1"), FailureOf(12590));
  CoValList* again = nullptr;
  EXPECT_EQ(lists->AddValList("NEW", "", &again), FailureOf(12594));
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(f.Saved(), Lines({".INI", "T,,1,X,,D", ".VALLISTS", "NEW=\"Fresh\"", "'2"}));
  EXPECT_EQ(lists->RemoveValListByNum(1), 0);
  EXPECT_EQ(lists->GetCount(), 0);
}

TEST(ValueReferences, GroupsOfAPlaceAndTheirElement) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1", "///98/=L2",
                          "///98/=L1", "850/010///02=L1"})),
            0);
  EXPECT_TRUE(f.sink.messages.empty());
  auto* refs = static_cast<CoValRefsTable*>(f.engine.GetValRefsTable());
  ASSERT_EQ(refs->GetCount(), 2);
  CoValRefs* group = refs->GetValRefs("///98/");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetCount(), 2);
  auto* l1 = static_cast<CoValRef*>(group->Lookup("L1"));
  EXPECT_EQ(l1->GetValList(), List(f, "L1"));
  EXPECT_EQ(static_cast<CoValRef*>(group->Lookup("L2"))->GetValList(), nullptr);  // no such list: unlinked
  auto* element = static_cast<CoElement*>(f.engine.GetElementTable()->Lookup("98"));
  EXPECT_EQ(element->GetValRef(), group);
  EXPECT_EQ(group->GetOwnerObject(), element);
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1", "///98/=L2",
                              "850/010///02=L1"}));
  // The editor's additions.
  CoValRef* added = nullptr;
  EXPECT_EQ(element->GetOrAddValRef("l3", &added), 0);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetListName(), "L3");
  EXPECT_EQ(element->GetOrAddValRef("L3", &added), FailureOf(12587));
  EXPECT_EQ(refs->AddValRef("", "X", &added), FailureOf(12597));
  EXPECT_EQ(refs->AddValRef("///98/", "L1", &added), FailureOf(12598));
  EXPECT_EQ(refs->RemoveValRefs(group), 0);
  EXPECT_EQ(element->GetValRef(), nullptr);
}

TEST(ValueReferences, BrokenLinesAndMissingElements) {
  struct Case {
    std::string input;
    int32_t result;
  };
  for (const Case& c : {Case{Lines({".VALREFS", "///98/"}), FailureOf(12516)},
                        Case{Lines({".VALREFS", "///98/-L1"}), FailureOf(12517)},
                        Case{Lines({".VALREFS", "850/x=L1"}), -1},
                        Case{Lines({".VALREFS", "///99/=L1"}), 0}}) {
    SCOPED_TRACE(c.input);
    EditorFixture f;
    const int32_t result = f.Load(c.input);
    if (c.result == -1)
      EXPECT_LT(result, 0);
    else
      EXPECT_EQ(result, c.result);
  }
  // A place whose element is missing is reported by the matching pass.
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".VALREFS", "///99/=L1"})), 0);
  EXPECT_EQ(f.engine.GetLastCode(), 12196u);
}

TEST(ValueReferences, AnElementAddedLaterFindsItsGroup) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".VALREFS", "///66/=L1"})), 0);
  CoElement* element = nullptr;
  ASSERT_EQ(static_cast<CoElementTable*>(f.engine.GetElementTable())->AddElement("66", "ID", 1, 2, "", &element), 0);
  EXPECT_EQ(element->GetValRef(), static_cast<CoValRefsTable*>(f.engine.GetValRefsTable())->GetValRefs("///66/"));
  f.engine.Close();  // elements and groups go in either order
}

// The edits of value lists and value references: the rows each gives the
// message list, and the file saved afterwards.
TEST(ValueReferences, EachEditAndTheMessagesItGives) {
  using F = EditorFixture&;
  static auto lists = [](F f) { return static_cast<CoValListsTable*>(f.engine.GetValListsTable()); };
  static auto refs = [](F f) { return static_cast<CoValRefsTable*>(f.engine.GetValRefsTable()); };
  static auto element = [](F f) { return static_cast<CoElement*>(f.engine.GetElementTable()->Lookup("98")); };
  // clang-format off
  testing::RunEditCases(Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"}), {
      {"a list", [](F f) { return lists(f)->AddValList("L2", "Two", nullptr); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", "L2=\"Two\"", ".VALREFS", "///98/=L1"})},
      {"a list there already", [](F f) { return lists(f)->AddValList("L1", "", nullptr); }, true,
       {"message 3 12594: A value list named L1 exists already."},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"})},
      {"a list removed", [](F f) { return lists(f)->RemoveValListByNum(1); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", ".VALREFS", "///98/=L1"})},
      {"a list at no place", [](F f) { return lists(f)->RemoveValListByNum(0); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"})},
      {"a value", [](F f) { return List(f, "L1")->AddNewValue("B"); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", "'B", ".VALREFS", "///98/=L1"})},
      {"a value there already", [](F f) { return List(f, "L1")->AddNewValue("A"); }, true,
       {"message 3 12589: The value A is in the value list already."},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"})},
      {"a value removed", [](F f) { return List(f, "L1")->RemoveValue("A"); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", ".VALREFS", "///98/=L1"})},
      {"a value the list lacks", [](F f) { return List(f, "L1")->RemoveValue("Q"); }, true,
       {"message 3 12590: The value Q is not in the value list."},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"})},
      {"a reference of the element", [](F f) { return element(f)->GetOrAddValRef("l2", nullptr); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1", "///98/=L2"})},
      {"a reference the element has", [](F f) { return element(f)->GetOrAddValRef("L1", nullptr); }, true,
       {"message 3 12587: The place refers to the value list L1 already."},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"})},
      {"a reference at a new place", [](F f) { return refs(f)->AddValRef("850/010///02", "L1", nullptr); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1", "850/010///02=L1"})},
      {"a reference the place has", [](F f) { return refs(f)->AddValRef("///98/", "L1", nullptr); }, true,
       {"message 3 12598: The value reference at ///98/ was not added: the place refers to that list already."},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"})},
      {"a reference without a name", [](F f) { return refs(f)->AddValRef("///98/", "", nullptr); }, true,
       {"message 3 12597: A value reference needs an ordinal path and a value list name."},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1"})},
      {"a reference at an element the table lacks", [](F f) { return refs(f)->AddValRef("///66/", "L1", nullptr); },
       true, {"message 3 12196: The data element 66 is not in the element table."},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS", "///98/=L1", "///66/=L1"})},
      {"a place's references removed", [](F f) { return refs(f)->RemoveValRefByNum(1); }, false, {},
       Lines({".ELMS", "98=ID,2,3", ".VALLISTS", "L1=", "'A", ".VALREFS"})},
  });
  // clang-format on
}

}  // namespace
}  // namespace tolvex::editor
