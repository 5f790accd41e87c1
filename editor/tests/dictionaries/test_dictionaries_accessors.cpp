// The two dictionaries: their tables, the accessors and their slot order.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "editor/dictionaries/Dictionaries.h"
#include "editor/tests/dictionaries/dictionary_test_support.h"

namespace tolvex::editor::testing {
namespace {

// The vtable offset of a virtual member function (Itanium C++ ABI: a pointer
// to a virtual member holds 1 + the offset in bytes).
template <typename F>
ptrdiff_t VtableOffset(F member) {
  // Mirrors the two words of such a pointer; only the first is used. For a member in the third
  // slot with eight-byte pointers it holds 17, and the function returns 16.
  struct Representation {
    uintptr_t ptr;
    ptrdiff_t adj;
  };
  static_assert(sizeof(F) == sizeof(Representation));
  Representation r;
  std::memcpy(&r, &member, sizeof r);
  // For a non-virtual member this word is a code address, normally even, so the lowest bit tells
  // the two apart.
  EXPECT_EQ(r.ptr & 1u, 1u) << "not a virtual member";
  return static_cast<ptrdiff_t>(r.ptr - 1);
}

// The suite gets its own name but inherits the set-up that fixes the folder before its tests build
// a dictionary.
class EditorDictionaries : public WithoutDirectory {};

TEST_F(EditorDictionaries, AccessorSlotOrder) {
  // The destructor's two slots come first, then the accessors in this order.
  constexpr ptrdiff_t kSlot = sizeof(void*);
  EXPECT_EQ(VtableOffset(&CStdDictionary::GetElements), 2 * kSlot);
  EXPECT_EQ(VtableOffset(&CStdDictionary::GetSegments), 3 * kSlot);
  EXPECT_EQ(VtableOffset(&CStdDictionary::GetComposites), 4 * kSlot);
  EXPECT_EQ(VtableOffset(&CStdDictionary::GetMessages), 5 * kSlot);
}

struct DictionaryCase {
  const char* name;
  // A function instead of a ready dictionary, because the array below is initialised before the
  // suite's set-up has chosen the folder.
  std::unique_ptr<CStdDictionary> (*make)();
  const std::type_info& composites;
  const std::type_info& elements;
  const std::type_info& segments;
  const std::type_info& messages;
  size_t entries;
};

const DictionaryCase kDictionaries[] = {
    {"EDIFACT", [] { return std::unique_ptr<CStdDictionary>(new CEdifactDictionary); }, typeid(CEdifactCompositeTable),
     typeid(CEdifactElementTable), typeid(CEdifactSegmentTable), typeid(CEdifactMessageTable), 1323},
    {"X12", [] { return std::unique_ptr<CStdDictionary>(new CX12Dictionary); }, typeid(CX12CompositeTable),
     typeid(CX12ElementTable), typeid(CX12SegmentTable), typeid(CX12TransactionSetTable), 2799},
};

TEST_F(EditorDictionaries, AccessorsHandOutTheirTables) {
  for (const DictionaryCase& d : kDictionaries) {
    SCOPED_TRACE(d.name);
    const std::unique_ptr<CStdDictionary> dictionary = d.make();
    const CStdDictionaryTable* composites = nullptr;
    const CStdDictionaryTable* elements = nullptr;
    const CStdDictionaryTable* segments = nullptr;
    const CStdDictionaryTable* messages = nullptr;
    ASSERT_EQ(dictionary->GetComposites(composites), 0);
    ASSERT_EQ(dictionary->GetElements(elements), 0);
    ASSERT_EQ(dictionary->GetSegments(segments), 0);
    ASSERT_EQ(dictionary->GetMessages(messages), 0);
    ASSERT_TRUE(composites && elements && segments && messages);
    // typeid on the dereferenced pointer gives the exact class of the table, so a class derived
    // from the expected one would fail as well.
    EXPECT_EQ(typeid(*composites), d.composites);
    EXPECT_EQ(typeid(*elements), d.elements);
    EXPECT_EQ(typeid(*segments), d.segments);
    EXPECT_EQ(typeid(*messages), d.messages);
    size_t entries = 0;
    // The accessors hand out the plain interface, while the count needs the code table class.
    // Casting to a reference makes a wrong type throw rather than yield null.
    for (const CStdDictionaryTable* table : {composites, elements, segments, messages})
      entries += dynamic_cast<const CStdDictionaryCodeTable&>(*table).GetCount();
    EXPECT_EQ(entries, d.entries);

    // Again: the same tables, whatever the pointer held before.
    for (int i = 0; i < 2; ++i) {
      // The first round starts from null, the second from the messages table. An accessor that
      // filled only a null pointer would leave the messages table in place, and the comparison
      // with composites would fail.
      const CStdDictionaryTable* again = i == 0 ? nullptr : messages;
      ASSERT_EQ(dictionary->GetComposites(again), 0);
      EXPECT_EQ(again, composites);
      ASSERT_EQ(dictionary->GetElements(again), 0);
      EXPECT_EQ(again, elements);
      ASSERT_EQ(dictionary->GetSegments(again), 0);
      EXPECT_EQ(again, segments);
      ASSERT_EQ(dictionary->GetMessages(again), 0);
      EXPECT_EQ(again, messages);
    }
  }
}

// One code asked of a table of each dictionary.
struct CrossLookup {
  const char* code;
  bool edifactSegments;  // else composites
  const char* edifact;   // nullptr: not found
  const char* x12;
};

TEST_F(EditorDictionaries, SameCodeInTheTwoStandards) {
  const CEdifactDictionary edifact;
  const CX12Dictionary x12;
  const CrossLookup cases[] = {
      {"DTM", true, "Date/time/period", "Date/Time Reference"},
      {"ISA", true, nullptr, "Interchange Control Header"},
      {"BGM", true, "Beginning of message", nullptr},
      {"C040", false, "Carrier", "Reference Identifier"},
      {"C002", false, "Document/message name", "Actions Indicated"},
  };
  for (const CrossLookup& c : cases) {
    SCOPED_TRACE(c.code);
    const CStdDictionaryTable* e = nullptr;
    const CStdDictionaryTable* x = nullptr;
    if (c.edifactSegments) {
      edifact.GetSegments(e);
      x12.GetSegments(x);
    } else {
      edifact.GetComposites(e);
      x12.GetComposites(x);
    }
    for (const auto& [table, expected] : {std::pair{e, c.edifact}, std::pair{x, c.x12}}) {
      // A lookup that finds nothing must leave the caller's string alone: "ISA" is unknown among
      // the EDIFACT segments, so the text stays "kept".
      std::string text = "kept";
      EXPECT_EQ(table->Lookup(c.code, text), expected != nullptr);
      EXPECT_EQ(text, expected ? expected : "kept");
    }
  }
}

TEST_F(EditorDictionaries, DeletedThroughTheInterface) {
  // Each dictionary owns its tables; none are shared between two.
  std::unique_ptr<CStdDictionary> first(new CX12Dictionary);
  std::unique_ptr<CStdDictionary> second(new CX12Dictionary);
  const CStdDictionaryTable* a = nullptr;
  const CStdDictionaryTable* b = nullptr;
  first->GetSegments(a);
  second->GetSegments(b);
  EXPECT_NE(a, b);
  // With the first dictionary gone, a table of the second must still answer; a shared table would
  // be dangling here.
  first.reset();
  std::string text;
  ASSERT_TRUE(b->Lookup("ISA", text));
  EXPECT_EQ(text, "Interchange Control Header");
  // The assignment destroys the second X12 dictionary, so b must not be used from here on. The
  // reset then deletes an EDIFACT dictionary through the interface, which needs a virtual
  // destructor.
  second = std::make_unique<CEdifactDictionary>();
  second.reset();
}

TEST_F(EditorDictionaries, OneForEachAgency) {
  EXPECT_NE(dynamic_cast<CX12Dictionary*>(MakeStdDictionary("X").get()), nullptr);
  EXPECT_NE(dynamic_cast<CEdifactDictionary*>(MakeStdDictionary("UN").get()), nullptr);
  // The match is exact: "X" and "UN" are accepted above, while lower case, a blank at either end
  // or a longer name gives a null pointer.
  for (const char* agency : {"", "x", "un", "UN ", " X", "T", "GC", "EDIFACT"})
    EXPECT_EQ(MakeStdDictionary(agency), nullptr) << agency;
}

}  // namespace
}  // namespace tolvex::editor::testing
