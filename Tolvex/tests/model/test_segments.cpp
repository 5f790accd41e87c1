// Data segments and segment lists: population from the guideline's segment
// definition, values by element and component keys, the EDI text with its
// dropped and kept terminators, the XML form, filters, the binary length
// element, syntax rules, and lists committed in creation order.
#include <expat.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/model/InternalDataSegments.h"
#include "Tolvex/tests/support/TestContext.h"
#include "platform/fs/file.h"
#include "platform/ole/storage.h"

using namespace tolvex;
using namespace tolvex::engine;
using tolvex::engine::testing::TestContext;
using tolvex::engine::testing::TestGuideline;
using tolvex::ole::Variant;
namespace codes = tolvex::engine::codes;

namespace {

// Takes segments from a guideline definition to their written text. The fixture fills a test
// guideline with elements, a composite and four segment definitions, populates segments from them,
// sets values by position, id or component, and commits to a temporary stream or a sink. The text
// and the reports gathered in the context are then compared. Further tests change the guideline's
// generation or let elements go, and require what is made again to match what is made new. Lists
// hold the occurrences of one segment and commit them in the order they were made. Reports pile up
// in the context, so it is cleared before they are counted.
ElementReference Ref(const char* id, const char* requirement, const char* type, int32_t min, int32_t max,
                     const char* description = "") {
  return ElementReference{id, "", requirement, "1", description, type, min, max};
}

// Takes the place of the set that owns a list, and keeps just the number of segments the list
// reports as left out.
struct Counter : OmittedSegmentCounter {
  int omitted = 0;
  void CountOmittedSegment() override { ++omitted; }
};

// The whole text goes in as the final piece, so an element left open fails as well. One root
// element is required, which is why several segments must be wrapped before they are passed in.
// The parser is freed on either outcome.
bool WellFormed(const std::string& xml) {
  XML_Parser p = XML_ParserCreate(nullptr);
  bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok;
}

// The storage hands out the stream as a raw pointer, and Written replaces it with a new one, so a
// test must use the member each time and not keep its own copy of the pointer.
struct SegmentTest : ::testing::Test {
  TestContext ctx;
  std::unique_ptr<CTempStorage> storage;
  CTempStream* stream = nullptr;

  void SetUp() override {
    auto& g = ctx.guideline;
    g.AddElement("98", "ID", 2, 3, "Entity Identifier Code");
    g.AddElement("93", "AN", 1, 60, "Name");
    g.AddElement("66", "ID", 1, 2, "Identification Code Qualifier");
    g.AddElement("67", "AN", 2, 80, "Identification Code");
    g.AddElement("706", "ID", 2, 2);
    g.AddElement("98", "ID", 2, 3, "Entity Identifier Code");
    g.AddElement("235", "ID", 2, 2, "Product/Service ID Qualifier");
    g.AddElement("234", "AN", 1, 48, "Product/Service ID");
    g.AddElement("782", "R", 1, 18, "Monetary Amount");
    g.AddElement("784", "N0", 1, 15, "Length of Binary Data");
    g.AddElement("785", "B", 1, 0, "Binary Data");
    g.AddElement("127", "AN", 1, 30, "Reference");
    SegmentDefinition& n1 = g.segments["N1"];
    n1.id = "N1";
    n1.description = "Party <Identification> & \"name\"";
    // Id 98 stands at positions 1 and 6, which gives a lookup by id two candidates. Position 5
    // uses element 706, which has no dictionary description; the XML form depends on that later.
    n1.elements = {Ref("98", "M", "ID", 2, 3),  Ref("93", "X", "AN", 1, 60), Ref("66", "X", "ID", 1, 2),
                   Ref("67", "X", "AN", 2, 80), Ref("706", "O", "ID", 2, 2), Ref("98", "O", "ID", 2, 3)};
    // Positions 3 and 4 go together: data in one without the other breaks the rule and gives a
    // warning that lists the positions holding data.
    n1.rules = {{"PAIRED", {"03", "04"}}};
    CompositeDefinition& c003 = g.composites["C003"];
    c003.id = "C003";
    c003.description = "Composite Medical Procedure Identifier";
    c003.components = {Ref("235", "M", "ID", 2, 2), Ref("234", "M", "AN", 1, 48)};
    SegmentDefinition& sv1 = g.segments["SV1"];
    sv1.id = "SV1";
    sv1.description = "Professional Service";
    // The first reference names a composite's id instead of an element's, and that makes the
    // populated element a composite with the components 235 and 234. Its type and lengths are
    // therefore left blank here.
    sv1.elements = {Ref("C003", "M", "", 0, 0), Ref("782", "M", "R", 1, 18)};
    SegmentDefinition& ref = g.segments["REF"];
    ref.id = "REF";
    ref.description = "Reference";
    // Four alike and optional, so an empty position adds no padding and the written text shows the
    // handling of terminators alone.
    ref.elements = {Ref("127", "O", "AN", 1, 30), Ref("127", "O", "AN", 1, 30), Ref("127", "O", "AN", 1, 30),
                    Ref("127", "O", "AN", 1, 30)};
    SegmentDefinition& bin = g.segments["BIN"];
    bin.id = "BIN";
    bin.description = "Binary Data";
    // The two belong together: giving the second a file name fills the first with the length of
    // that file.
    bin.elements = {Ref("784", "M", "N0", 1, 15), Ref("785", "M", "B", 1, 0)};

    storage = std::make_unique<CTempStorage>(&ctx);
    storage->CreateStream("t", stream);
  }
  // Injected write failures are not held by the fixture, so they are cleared here to keep a test
  // that stopped early from passing them to the next one.
  void TearDown() override { ole::ClearStorageFailures(); }

  // Initialize has to come before the population. The occurrence is "1", and the list position
  // "310" reappears as Pos in the XML form. An id the guideline does not hold makes at() throw. A
  // function that returns a value cannot use ASSERT, hence EXPECT.
  std::unique_ptr<CInternalDataSegment> Populated(const char* id) {
    auto s = std::make_unique<CInternalDataSegment>(&ctx);
    EXPECT_EQ(s->Initialize(nullptr, &ctx, &ctx, "1", "310"), 0u);
    EXPECT_EQ(s->PopulateWithElements(ctx.guideline.segments.at(id)), 0u);
    return s;
  }
  // REF populated after each change of its definition where it stands,
  // taken as it is now. generations: the guideline tells a generation that
  // each change moves on, and each change populates three times, the later
  // ones without element lookups.
  void ChangeDefinitionsInPlace(bool generations) {
    struct Case {
      const char* change;
      void (*apply)(TestGuideline&);
      const char* text;  // REF with positions 1 and 3 assigned
    };
    // The changes add up, each being applied on top of the earlier ones. Once mandatory, the empty
    // position 2 is padded to its minimum length: one blank while that is 1, three blanks after it
    // becomes 3. The last two changes do not alter the text and are seen through the element's
    // getters alone.
    const Case cases[] = {
        {"as defined", [](TestGuideline&) {}, "REF*A**C~"},
        {"position 2 mandatory", [](TestGuideline& g) { g.segments["REF"].elements[1].requirement = "M"; },
         "REF*A* *C~"},
        {"another element", [](TestGuideline& g) { g.segments["REF"].elements[1].elementId = "93"; }, "REF*A* *C~"},
        {"longer minimum", [](TestGuideline& g) { g.elements["93"].minLength = 3; }, "REF*A*   *C~"},
        {"count text", [](TestGuideline& g) { g.segments["REF"].elements[1].countDesc = "7"; }, "REF*A*   *C~"},
        {"description", [](TestGuideline& g) { g.elements["93"].description = "Other"; }, "REF*A*   *C~"},
    };
    // Left at its default, the guideline tells no generation; any other start value would do here
    // as long as each change moves it on.
    if (generations) ctx.guideline.generation = 100;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.change);
      c.apply(ctx.guideline);
      if (generations) ++ctx.guideline.generation;
      for (int round = 0; round < (generations ? 3 : 1); ++round) {
        SCOPED_TRACE(round);
        // Taken after the change and before the population, so the difference counts the lookups
        // of this one population.
        const int32_t lookups = ctx.guideline.elementLookups;
        auto ref = Populated("REF");
        // The first population checks the prototypes; later ones take them.
        if (round == 0) {
          EXPECT_GT(ctx.guideline.elementLookups, lookups);
        } else {
          EXPECT_EQ(ctx.guideline.elementLookups, lookups);
        }
        const SegmentDefinition& def = ctx.guideline.segments.at("REF");
        // Read after the change, so the expected values follow the definition as it stands and
        // need no table of their own.
        const ElementDefinition& element = ctx.guideline.elements.at(def.elements[1].elementId);
        EXPECT_EQ(ref->GetElementCount(), 4);
        CInternalDataElement* second = ref->GetElementByNum(2);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetElementId(), element.id);
        EXPECT_EQ(second->GetRequirement(), def.elements[1].requirement);
        // The count text is the definition's text with a "0" in front: "1" gives "01", and the
        // changed "7" gives "07".
        EXPECT_EQ(second->GetCountText(), "0" + def.elements[1].countDesc);
        EXPECT_EQ(second->GetMinimumLength(), static_cast<uint32_t>(element.minLength));
        EXPECT_EQ(second->GetDictionaryDescription(), element.description);
        // What is shared between segments must not leak through here: each element belongs to the
        // segment it was made for.
        EXPECT_EQ(second->GetOwner(), ref.get());
        // Filling 1 and 3 makes position 2 an inner one, so its blanks or bare terminator stay in
        // the text, while the empty fourth is dropped.
        ASSERT_EQ(ref->SetElementValue(Variant(int32_t(1)), Variant("A"), Variant(""), -1), 0u);
        ASSERT_EQ(ref->SetElementValue(Variant(int32_t(3)), Variant("C"), Variant(""), -1), 0u);
        ASSERT_EQ(ref->CommitTo(stream, "O", 0), 0u);
        EXPECT_EQ(Written(), c.text);
      }
    }
  }
  // Reads all that was written since the last call and then starts a new stream of the same name.
  // Without the fresh stream each expected text would have to include the ones before it.
  std::string Written() {
    std::string text = stream->Contents();
    storage->DeleteStream(stream);
    storage->CreateStream("t", stream);
    return text;
  }
};

TEST_F(SegmentTest, PopulatedFromItsDefinitionAndSetByIdPositionAndComponent) {
  auto n1 = Populated("N1");
  EXPECT_EQ(n1->GetSegmentId(), "N1");
  EXPECT_EQ(n1->GetElementCount(), 6);
  EXPECT_EQ(n1->GetElementByNum(1)->GetElementId(), "98");
  EXPECT_EQ(n1->GetOccurrence(), "1");

  // A text key is an element id and an integer key is a position; the last argument but one picks
  // a component and is empty for a plain element.
  ASSERT_EQ(n1->SetElementValue(Variant("98"), Variant("BT"), Variant(""), -1), 0u);
  ASSERT_EQ(n1->CommitTo(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "N1*BT~");

  // The first element with the id is found (lowest position first).
  std::string text;
  ASSERT_EQ(n1->GetElementValue(Variant("98"), Variant(""), &text), 0u);
  EXPECT_EQ(text, "BT");
  // An int16 of -1 and an empty text both say that no component is meant.
  ASSERT_EQ(n1->SetElementValue(Variant(int32_t(2)), Variant("ACME"), Variant(int16_t(-1)), -1), 0u);
  ASSERT_EQ(n1->SetElementValue(Variant(int16_t(6)), Variant("ZZ"), Variant(""), -1), 0u);
  ASSERT_EQ(n1->CommitTo(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "N1*BT*ACME****ZZ~");  // inner empty elements keep their terminators

  auto sv1 = Populated("SV1");
  ASSERT_TRUE(sv1->GetElementByNum(1)->IsComposite());
  ASSERT_EQ(sv1->SetElementValue(Variant(int32_t(1)), Variant("HC"), Variant(int32_t(1)), -1), 0u);
  // Element and component are both given by id here. 234 is the composite's second component, so
  // reading position 1, component 2 afterwards gives the same 99213.
  ASSERT_EQ(sv1->SetElementValue(Variant("C003"), Variant("99213"), Variant("234"), -1), 0u);
  ASSERT_EQ(sv1->SetElementValue(Variant(int32_t(2)), Variant("12.5"), Variant(""), -1), 0u);
  ASSERT_EQ(sv1->GetElementValue(Variant(int32_t(1)), Variant(int32_t(2)), &text), 0u);
  EXPECT_EQ(text, "99213");
  // Asking a composite for its value without a component gives an empty text, although both
  // components hold data.
  EXPECT_EQ(sv1->GetDataElementValue(Variant("C003"), Variant::Missing()).ToString(), "");
  ASSERT_EQ(sv1->CommitTo(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "SV1*HC:99213*12.5~");
  // The argument order differs from SetElementValue: here the component comes second and the value
  // last.
  EXPECT_TRUE(sv1->SetDataElementValue(Variant(int32_t(2)), Variant::Missing(), Variant("7")));
  EXPECT_EQ(sv1->GetDataElementValue(Variant(int32_t(2)), Variant::Missing()).ToString(), "7");
  // A composite given a value without a component: its first component's.
  for (const Variant& none : {Variant(int16_t(-1)), Variant(""), Variant::Missing()}) {
    ASSERT_EQ(sv1->SetElementValue(Variant(int32_t(1)), Variant("AD"), none, -1), 0u);
    ASSERT_EQ(sv1->GetElementValue(Variant(int32_t(1)), Variant(int32_t(1)), &text), 0u);
    EXPECT_EQ(text, "AD");
    // Puts HC back so that the next way of leaving the component out starts from another value and
    // has to write AD itself.
    ASSERT_EQ(sv1->SetElementValue(Variant(int32_t(1)), Variant("HC"), Variant(int32_t(1)), -1), 0u);
  }
  // A component the composite lacks: nothing is set, and the call fails.
  EXPECT_NE(sv1->SetElementValue(Variant(int32_t(1)), Variant("X"), Variant(int32_t(99)), -1), 0u);
  ASSERT_EQ(sv1->CommitTo(stream, "M", 0), 0u);
  // Shows that the refused component 99 changed nothing: HC and 99213 are still there, and the 7
  // is the value set through SetDataElementValue.
  EXPECT_EQ(Written(), "SV1*HC:99213*7~");
}

// Segments populated from the same definition share what population makes
// of it; a definition changed where it stands is taken as it is now.
TEST_F(SegmentTest, ADefinitionChangedInPlaceIsTakenAsItIsNow) {
  ChangeDefinitionsInPlace(false);
  // An element not yet reached is found by its id, at its own position.
  auto n1 = Populated("N1");
  // Asked for by id before any position has been touched, so the element may not depend on an
  // earlier lookup by number. The later lookup by number must return this same object and not a
  // second one.
  CInternalDataElement* code = n1->GetElementByKey("67");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code, n1->GetElementByNum(4));
  EXPECT_EQ(n1->GetElementCount(), 6);
}

// With a guideline that tells its generation, a definition found to stand
// for its prototypes populates later segments without the element lookups,
// as the lookups would, until the generation changes.
TEST_F(SegmentTest, AConfirmedPrototypeServesUntilTheGenerationChanges) { ChangeDefinitionsInPlace(true); }

// A value assigned to an element made from its segment's prototypes is
// checked against the definition the guideline answers at that time: the
// one the population found while the generation stays, without a lookup;
// after a change that moves the generation on (or with none told), the one
// looked up again.
TEST_F(SegmentTest, AnAssignmentChecksAgainstTheDefinitionAsItIsNow) {
  struct Case {
    const char* change;
    uint64_t generation;  // before the change
    void (*apply)(TestGuideline&);
    bool moves;       // the change moves the generation on
    int32_t lookups;  // element lookups of the two assignments
    const char* text;
  };
  // Turns 127 into a whole number with at least three digits, so 7 is written as 007 and 12 as
  // 012. The text alone then tells which definition the assignment was checked against.
  const auto numeric = [](TestGuideline& g) {
    g.elements["127"].dataType = "N0";
    g.elements["127"].minLength = 3;
  };
  const auto none = [](TestGuideline&) {};
  // No lookup is expected only where a generation is told and has stayed the same. In the other
  // rows each of the two assignments looks the element up once, which gives 2, even when nothing
  // about it has changed.
  const Case cases[] = {
      {"unchanged", 100, none, false, 0, "REF*7**12~"},
      {"numeric, generation moved", 200, numeric, true, 2, "REF*007**012~"},
      {"unchanged, no generation told", 0, none, false, 2, "REF*7**12~"},
      {"numeric, no generation told", 0, numeric, false, 2, "REF*007**012~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Puts 127 back as text with a minimum of 1, since an earlier row may have made it numeric.
    ctx.guideline.AddElement("127", "AN", 1, 30, "Reference");
    ctx.guideline.generation = c.generation;
    // Populated before the change, so the element was made from the old definition and only the
    // assignment can bring in the new one.
    auto ref = Populated("REF");
    c.apply(ctx.guideline);
    if (c.moves) ++ctx.guideline.generation;
    const int32_t lookups = ctx.guideline.elementLookups;
    ASSERT_EQ(ref->SetElementValue(Variant(int32_t(1)), Variant("7"), Variant(""), -1), 0u);
    ASSERT_EQ(ref->SetElementValue(Variant(int32_t(3)), Variant("12"), Variant(""), -1), 0u);
    EXPECT_EQ(ctx.guideline.elementLookups - lookups, c.lookups);
    // The element itself takes the new data type at the assignment, beyond the effect on the
    // value.
    EXPECT_EQ(ref->GetElementByNum(1)->GetDataType(), ctx.guideline.elements.at("127").dataType);
    ASSERT_EQ(ref->CommitTo(stream, "O", 0), 0u);
    EXPECT_EQ(Written(), c.text);
  }
}

// The elements a segment lets go are made again for later segments; each
// comes back as a new one would be, whatever it held.
TEST_F(SegmentTest, ElementsLetGoComeBackAsNewOnes) {
  const std::string dir = EnsureTrailingSlash(getenv("TOLVEX_TEST_TMP") ? getenv("TOLVEX_TEST_TMP") : "/tmp");
  const std::string file = dir + "spare.bin";
  // The binary element takes a file name as its value, so the file has to exist before the segment
  // is filled.
  ASSERT_TRUE(WriteWholeFile(file, "1234"));
  // Holds addresses for comparison alone. The elements behind them are gone after the block, so
  // the pointers must not be followed.
  std::set<const CInternalDataElement*> letGo;
  {
    struct Fill {
      const char* segment;
      std::vector<std::pair<Variant, Variant>> values;  // element key, value (component 1 for a composite)
    };
    const Fill fills[] = {
        {"N1",
         {{Variant("98"), Variant("BT")},
          {Variant(int32_t(2)), Variant("A LONGER NAME THAN ROOM")},
          {Variant(int32_t(3)), Variant("92")},
          {Variant(int32_t(4)), Variant("12")},
          {Variant(int32_t(6)), Variant("ZZZZ")}}},
        {"BIN", {{Variant(int32_t(2)), Variant(file)}}},
        {"SV1", {{Variant(int32_t(1)), Variant("HC")}, {Variant(int32_t(2)), Variant("-5")}}},
        {"REF", {{Variant(int32_t(4)), Variant("LAST")}}},
    };
    std::vector<std::unique_ptr<CInternalDataSegment>> filled;
    for (const Fill& f : fills) {
      filled.push_back(Populated(f.segment));
      // Results are not checked, because the values serve as leftovers: some exceed the room of
      // their element, such as ZZZZ where the maximum is 3. Component 1 is passed throughout for
      // the sake of the composite in SV1.
      for (const auto& [key, value] : f.values) filled.back()->SetElementValue(key, value, Variant(int32_t(1)), -1);
      for (int32_t n = 1; n <= filled.back()->GetElementCount(); ++n) letGo.insert(filled.back()->GetElementByNum(n));
    }
  }
  ctx.Clear();
  bool reused = false;
  // Without values: the mandatory elements padded to their minimum.
  const std::pair<const char*, const char*> again[] = {
      {"N1", "N1*  ~"}, {"REF", "REF*~"}, {"BIN", "BIN* * ~"}, {"N1", "N1*  ~"}};
  for (const auto& [id, text] : again) {
    SCOPED_TRACE(id);
    auto segment = Populated(id);
    const SegmentDefinition& def = ctx.guideline.segments.at(id);
    for (int32_t n = 1; n <= segment->GetElementCount(); ++n) {
      CInternalDataElement* made = segment->GetElementByNum(n);
      ASSERT_NE(made, nullptr) << n;
      // Without one address seen before, the comparisons would say nothing about elements made
      // again, so the test asks for at least one at the end.
      reused = reused || letGo.count(made) > 0;
      const ElementReference& ref = def.elements[static_cast<size_t>(n) - 1];
      // Built by hand from the definition, apart from any population, so it shows what an element
      // is like that never held anything. Initialize comes first, then the dictionary entry is
      // copied in.
      CInternalDataElement fresh(&ctx);
      fresh.Initialize(segment.get(), &ctx, &ctx, "0" + ref.countDesc, ref.requirement);
      fresh.CopyFromDefinition(ctx.guideline.elements.at(ref.elementId));
      EXPECT_EQ(made->GetElementId(), fresh.GetElementId()) << n;
      EXPECT_EQ(made->GetDataType(), fresh.GetDataType()) << n;
      EXPECT_EQ(made->GetDescription(), fresh.GetDescription()) << n;
      EXPECT_EQ(made->GetDictionaryDescription(), fresh.GetDictionaryDescription()) << n;
      EXPECT_EQ(made->GetMinimumLength(), fresh.GetMinimumLength()) << n;
      EXPECT_EQ(made->GetMaximumLength(), fresh.GetMaximumLength()) << n;
      EXPECT_EQ(made->GetRequirement(), fresh.GetRequirement()) << n;
      EXPECT_EQ(made->GetCountText(), fresh.GetCountText()) << n;
      EXPECT_EQ(made->GetValue(), "") << n;
      EXPECT_EQ(made->GetValueLength(), 0u) << n;
      EXPECT_EQ(made->GetStatus(), fresh.GetStatus()) << n;
      EXPECT_EQ(made->IsComposite(), 0) << n;
      EXPECT_EQ(made->GetComposite(), nullptr) << n;
      EXPECT_EQ(made->GetOwner(), segment.get()) << n;
      EXPECT_EQ(made->GetBinaryFileName(), "") << n;
    }
    ASSERT_EQ(segment->CommitTo(stream, "M", 0), 0u);
    EXPECT_EQ(Written(), text);
  }
  EXPECT_TRUE(reused);
}

// Elements made from the same prototypes share what they were made from:
// a text one of them changes (a setter, the XML form's stand-in for a
// missing description) changes only that element, never the others made
// before or after it.
TEST_F(SegmentTest, ATextOneMadeElementChangesStaysItsOwn) {
  struct Texts {
    std::string id, type, requirement, count, dictionary;
  };
  const auto texts = [](const CInternalDataElement* e) {
    return Texts{e->GetElementId(), e->GetDataType(), e->GetRequirement(), e->GetCountText(),
                 e->GetDictionaryDescription()};
  };
  const auto expect = [](const Texts& got, const Texts& want) {
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.requirement, want.requirement);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.dictionary, want.dictionary);
  };
  // What position 5 of N1 must read when nobody has changed it; the dictionary description is
  // empty because 706 was added without one.
  const Texts defined{"706", "ID", "O", "01", ""};
  struct Case {
    const char* change;
    void (*apply)(CInternalDataElement*, CTempStream*);
    Texts changed;
  };
  // Each change is a lambda without captures, which lets it be held as a plain function pointer in
  // the table. The changed texts differ from the defined ones in a single field.
  const Case cases[] = {
      {"element id", [](CInternalDataElement* e, CTempStream*) { e->SetElementId("93"); }, {"93", "ID", "O", "01", ""}},
      {"data type", [](CInternalDataElement* e, CTempStream*) { e->SetDataType("AN"); }, {"706", "AN", "O", "01", ""}},
      {"requirement",
       [](CInternalDataElement* e, CTempStream*) { e->SetRequirement("M"); },
       {"706", "ID", "M", "01", ""}},
      {"XML form",
       [](CInternalDataElement* e, CTempStream*) {
         std::string xml;
         uint32_t length = 0;
         ASSERT_EQ(e->AssignNewValue(Variant("ZZ"), -1), 0u);
         ASSERT_EQ(e->CommitXml("05", &xml, &length, "M"), 0u);
         EXPECT_NE(xml.find("*NO ELEMENT DESCRIPTION*"), std::string::npos);
       },
       {"706", "ID", "O", "01", "*NO ELEMENT DESCRIPTION*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Made before the change and compared after it, so a write through shared text would be seen
    // in an element that already existed.
    auto before = Populated("N1");
    auto changed = Populated("N1");
    CInternalDataElement* earlier = before->GetElementByNum(5);
    CInternalDataElement* element = changed->GetElementByNum(5);
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(element, nullptr);
    c.apply(element, stream);
    expect(texts(element), c.changed);
    expect(texts(earlier), defined);
    // Made while the changed element is still alive, so a prototype spoiled by the change would
    // show here.
    auto after = Populated("N1");
    ASSERT_NE(after->GetElementByNum(5), nullptr);
    expect(texts(after->GetElementByNum(5)), defined);
    // Let go and made again, it is made as defined.
    changed.reset();
    auto again = Populated("N1");
    ASSERT_NE(again->GetElementByNum(5), nullptr);
    expect(texts(again->GetElementByNum(5)), defined);
  }
}

// A recycled segment makes its next elements from the ones it let go; the
// segment it becomes writes and reads as a new one populated alike.
TEST_F(SegmentTest, ARecycledSegmentMakesItsElementsAgainAsNewOnes) {
  struct Case {
    const char* first;
    const char* second;
    std::vector<std::pair<int32_t, const char*>> values;  // of the second
  };
  // The pairs cover the same definition, a longer one followed by a shorter (six elements, then
  // four), the reverse, and a composite followed by plain elements. In the reverse case two
  // elements more are needed than were let go.
  const Case cases[] = {
      {"N1", "N1", {{1, "ST"}, {2, "NAME"}, {5, "AB"}}},
      {"N1", "REF", {{2, "X"}, {4, "LAST"}}},
      {"REF", "N1", {{1, "BT"}, {3, "92"}, {4, "1234"}, {6, "ZZ"}}},
      {"SV1", "REF", {{1, "A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    auto segment = Populated(c.first);
    std::set<const CInternalDataElement*> letGo;
    for (int32_t n = 1; n <= segment->GetElementCount(); ++n) {
      // Leaves a value in each element; the result is ignored because it only has to be something
      // that must not come back. The composite of SV1 takes it in its first component.
      segment->SetElementValue(Variant(n), Variant("ZZZ"), Variant(int32_t(1)), -1);
      letGo.insert(segment->GetElementByNum(n));
    }
    // The recycled segment is the same object and has to go through Initialize and the population
    // again, in that order, before it takes values.
    ASSERT_TRUE(segment->Recycle());
    ASSERT_EQ(segment->Initialize(nullptr, &ctx, &ctx, "1", "310"), 0u);
    ASSERT_EQ(segment->PopulateWithElements(ctx.guideline.segments.at(c.second)), 0u);
    // A second segment given the same values is the measure for everything below, so no fixed
    // texts are needed.
    auto fresh = Populated(c.second);
    for (const auto& [position, value] : c.values) {
      EXPECT_EQ(segment->SetElementValue(Variant(position), Variant(value), Variant(""), -1), 0u);
      EXPECT_EQ(fresh->SetElementValue(Variant(position), Variant(value), Variant(""), -1), 0u);
    }
    bool reused = false;
    ASSERT_EQ(segment->GetElementCount(), fresh->GetElementCount());
    for (int32_t n = 1; n <= fresh->GetElementCount(); ++n) {
      const CInternalDataElement* made = segment->GetElementByNum(n);
      const CInternalDataElement* want = fresh->GetElementByNum(n);
      ASSERT_NE(made, nullptr);
      reused = reused || letGo.count(made) > 0;
      EXPECT_EQ(made->GetElementId(), want->GetElementId());
      EXPECT_EQ(made->GetValue(), want->GetValue());
      EXPECT_EQ(made->GetStatus(), want->GetStatus());
      EXPECT_EQ(made->GetRequirement(), want->GetRequirement());
      EXPECT_EQ(made->GetCountText(), want->GetCountText());
      EXPECT_EQ(made->GetOwner(), segment.get());
    }
    EXPECT_TRUE(reused);
    // Written empties the stream between the two commits, so each text stands alone when they are
    // compared.
    ASSERT_EQ(fresh->CommitTo(stream, "M", 0), 0u);
    const std::string text = Written();
    ASSERT_EQ(segment->CommitTo(stream, "M", 0), 0u);
    EXPECT_EQ(Written(), text);
  }
}

TEST_F(SegmentTest, EmptyElementsInsideStayTrailingOnesGoAndEmptySegments) {
  auto ref = Populated("REF");
  ref->SetElementValue(Variant(int32_t(1)), Variant("A"), Variant(""), -1);
  ref->SetElementValue(Variant(int32_t(3)), Variant("C"), Variant(""), -1);
  ASSERT_EQ(ref->CommitTo(stream, "O", 0), 0u);
  EXPECT_EQ(Written(), "REF*A**C~");

  // Mandatory without data: the tag, one element terminator, the segment terminator.
  auto empty = Populated("REF");
  ASSERT_EQ(empty->CommitTo(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "REF*~");

  // Optional without data: nothing, and the set counts it as omitted.
  Counter set;
  CInternalDataSegments list;
  // The list's own id, position, table and maximum use are filled before Initialize. The counter
  // is declared ahead of the list and so outlives it.
  list.segmentId = "REF";
  list.position = "50";
  list.tableNumber = "1";
  list.maximumUse = 5;
  ASSERT_EQ(list.Initialize(&set, ctx.guideline.segments.at("REF"), &ctx, &ctx, 1), 0u);
  // The list does hold one segment, but without data and with the requirement O it writes nothing
  // and tells the set. That is no error, so no report is made.
  ASSERT_EQ(list.Commit(stream, "O", 0), 0u);
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(set.omitted, 1);
  ASSERT_EQ(list.Commit(stream, "O", 1), 0u);  // the XML form counts it too
  EXPECT_EQ(set.omitted, 2);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(SegmentTest, TheXmlFormIsExactAndWellFormed) {
  auto n1 = Populated("N1");
  n1->SetElementValue(Variant(int32_t(1)), Variant("BT"), Variant(""), -1);
  n1->SetElementValue(Variant(int32_t(2)), Variant("A&B <Co>"), Variant(""), -1);
  ASSERT_EQ(n1->CommitTo(stream, "M", 1), 0u);
  const std::string xml = Written();
  // The two blanks before Description belong to the expected form. In the attribute the angle
  // brackets, the ampersand and the quotes of the description are all escaped.
  const std::string open =
      "<SegmentRef Pos=\"310\" ID=\"N1\"  Description=\"Party &lt;Identification&gt; &amp; "
      "&quot;name&quot;\">";
  ASSERT_EQ(xml.substr(0, open.size()), open);
  // The closing tag is 13 characters long, so this compares the very end of the text, where a
  // segment terminator would otherwise stand.
  EXPECT_EQ(xml.substr(xml.size() - 13), "</SegmentRef>");
  EXPECT_EQ(xml.find('~'), std::string::npos);  // no segment terminator
  EXPECT_NE(xml.find("A&amp;B &lt;Co&gt;"), std::string::npos) << xml;
  EXPECT_TRUE(WellFormed(xml)) << xml;

  // Empty mandatory segment: the element with nothing inside.
  auto empty = Populated("REF");
  ASSERT_EQ(empty->CommitTo(stream, "M", 1), 0u);
  const std::string bare = Written();
  EXPECT_EQ(bare, "<SegmentRef Pos=\"310\" ID=\"REF\"  Description=\"Reference\"></SegmentRef>");
  EXPECT_TRUE(WellFormed(bare));
}

TEST_F(SegmentTest, FilterAndTerminateFlags) {
  auto ref = Populated("REF");
  for (int32_t n = 1; n <= 4; ++n)
    ref->SetElementValue(Variant(n), Variant(std::string(1, static_cast<char>('A' + n - 1))), Variant(""), -1);
  struct Case {
    SegmentFilter filter;
    int32_t terminate;
    const char* expected;
  };
  // The filter names positions with a mark, and an empty filter lets all of them through. The last
  // element with data is 4 whether selected or not, so with 1 and 3 chosen the C still gets a
  // terminator, giving REF*A*C*~. The second number decides whether the segment terminator is
  // written.
  const Case cases[] = {
      {{}, 1, "REF*A*B*C*D~"},
      {{}, 0, "REF*A*B*C*D"},
      {{{"01", "*"}, {"03", "*"}}, 1, "REF*A*C*~"},  // 3 is below the last with data
      {{{"02", "*"}, {"04", "*"}}, 0, "REF*B*D"},
      {{{"01", ""}, {"02", "*"}}, 1, "REF*AB*~"},  // a mark other than "*": no terminator after it
  };
  for (const Case& c : cases) {
    // The same segment is committed for each row, so a commit has to leave its values and
    // positions as they were.
    ASSERT_EQ(ref->Commit(stream, "O", c.filter, c.terminate), 0u);
    EXPECT_EQ(Written(), c.expected);
  }
}

// A sink that takes a segment's text in as few calls as it is given.
struct GatheringSink : CommitSink {
  std::string text;
  int calls = 0;
  // Counts the calls as well as keeping the text, so a test can tell a segment handed over whole
  // from one sent in pieces. Returning 0 means success.
  uint32_t Text(std::string_view piece) override {
    ++calls;
    text.append(piece);
    return 0;
  }
  uint32_t BinaryFile(const std::string&) override { return 0; }
};

TEST_F(SegmentTest, ASinkTakingWholeTextsGetsWhatAStreamGets) {
  struct Case {
    const char* id;
    std::vector<std::pair<int32_t, const char*>> values;  // position, value (component 1 for a composite)
    const char* requirement;
    const char* expected;
    int calls;  // the gathering sink's
  };
  // A segment that writes anything reaches the sink in one call, and an omitted one in none. Inner
  // empty positions keep their terminators: a value at 4 alone gives REF****D~.
  const Case cases[] = {
      {"REF", {{1, "A"}, {3, "C"}}, "O", "REF*A**C~", 1},
      {"REF", {{4, "D"}}, "O", "REF****D~", 1},
      {"REF", {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}}, "O", "REF*A*B*C*D~", 1},
      {"REF", {}, "M", "REF*~", 1},  // mandatory without data
      {"REF", {}, "O", "", 0},       // omitted
      {"N1", {{1, "BT"}, {6, "ZZ"}}, "M", "N1*BT*****ZZ~", 1},
      {"SV1", {{1, "HC"}, {2, "12.5"}}, "M", "SV1*HC: *12.5~", 1},  // the mandatory component padded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto segment = Populated(c.id);
    // The composite needs a component to put the value in, and a plain element must be given none,
    // so the element is asked first which it is.
    for (const auto& [position, value] : c.values)
      ASSERT_EQ(segment->SetElementValue(
                    Variant(position), Variant(value),
                    segment->GetElementByNum(position)->IsComposite() ? Variant(int32_t(1)) : Variant(""), -1),
                0u);
    ASSERT_EQ(segment->CommitTo(stream, c.requirement, 0), 0u);
    EXPECT_EQ(Written(), c.expected);
    GatheringSink whole;
    // Second commit of the same segment, which must give the same text as the stream received.
    ASSERT_EQ(segment->CommitTo(whole, c.requirement, 0), 0u);
    EXPECT_EQ(whole.text, c.expected);
    EXPECT_EQ(whole.calls, c.calls);
  }
}

// Values that go out as they are and values the element's full commit
// works on (escaped, cut, blank) come out as that commit makes them, with its
// reports; the syntax rules give the same verdicts whether or not the
// guideline tells a generation, whatever order holding and failing come in.
TEST_F(SegmentTest, PlainAndWorkedValuesAndRuleVerdictsWithAndWithoutAGeneration) {
  ctx.release = "?";
  const std::string longName(61, 'x');
  struct Case {
    std::vector<std::pair<int32_t, std::string>> values;
    std::string expected;
    size_t reports;
    const char* listed;  // the syntax rule warning's positions, if any
  };
  // The name of 61 characters is cut to the 60 that element 93 allows. The colon in 9:2 goes out
  // unescaped in this plain element. The rows alternate between keeping and breaking the pair
  // rule, so a verdict remembered from one row would be wrong for a neighbour.
  const Case cases[] = {
      {{{1, "BT"}, {2, "ACME"}}, "N1*BT*ACME~", 0, nullptr},
      {{{1, "BT"}, {2, "A*B~C?D"}}, "N1*BT*A?*B?~C??D~", 2, nullptr},
      {{{1, "ST"}, {3, "92"}}, "N1*ST**92~", 1, "[01][03]"},
      {{{1, "ST"}, {3, "92"}, {4, "12345"}}, "N1*ST**92*12345~", 0, nullptr},
      {{{1, "ST"}, {4, "9:2"}}, "N1*ST***9:2~", 1, "[01][04]"},
      {{{1, "SE"}, {2, longName}}, "N1*SE*" + longName.substr(0, 60) + "~", 1, nullptr},  // cut with a warning
      {{{1, "BT"}, {6, "ZZ"}}, "N1*BT*****ZZ~", 0, nullptr},
  };
  // 0 stands for a guideline that tells no generation. The rounds inside repeat the rows, so later
  // ones meet whatever the first has prepared.
  for (const uint64_t generation : {uint64_t{0}, uint64_t{7}}) {
    ctx.guideline.generation = generation;
    for (int round = 0; round < 3; ++round) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(generation) + " " + std::to_string(round) + " " + c.expected);
        auto n1 = Populated("N1");
        // Filled alike but committed element by element, so that the whole commit of the other
        // segment has something independent to be held against.
        auto full = Populated("N1");
        for (const auto& [position, value] : c.values) {
          n1->SetElementValue(Variant(position), Variant(value), Variant(""), -1);
          full->SetElementValue(Variant(position), Variant(value), Variant(""), -1);
        }
        // What each element's own commit makes of it, joined up to the last piece with data.
        std::string joined = "N1", pending;
        // Each position adds a terminator and its piece to the pending text, which moves to the
        // result only when the element's commit returns 0. For ST at 1 and 92 at 3 the result
        // grows from N1*ST to N1*ST**92; the three terminators of 4 to 6 stay pending and are
        // dropped.
        for (int32_t n = 1; n <= full->GetElementCount(); ++n) {
          std::string piece;
          uint32_t length = 0;
          const uint32_t rc = full->GetElementByNum(n)->Commit(&piece, &length, "M");
          pending.append("*").append(piece);
          if (rc != 0) continue;
          joined.append(pending);
          pending.clear();
        }
        EXPECT_EQ(joined + "~", c.expected);
        // The element commits above may have reported too, so their reports are removed before
        // those of the whole commit are counted.
        ctx.Clear();
        GatheringSink whole;
        ASSERT_EQ(n1->CommitTo(whole, "M", 0), 0u);
        EXPECT_EQ(whole.text, c.expected);
        EXPECT_EQ(ctx.reports.size(), c.reports);
        if (c.listed) {
          ASSERT_FALSE(ctx.reports.empty());
          // The rule is judged after the elements have been worked on, so its warning is the last
          // report. Its second text lists the positions that hold data.
          EXPECT_EQ(ctx.reports.back().code, codes::kSyntaxRulesRejected);
          EXPECT_EQ(ctx.reports.back().texts[1], c.listed);
        }
        ctx.Clear();
        ASSERT_EQ(n1->CommitTo(stream, "M", 0), 0u);
        EXPECT_EQ(Written(), c.expected);
      }
    }
  }
}

// A sink after some text of its own; with room, a segment's text goes
// into that text in place.
struct RoomSink : GatheringSink {
  bool room = false;
  // Begins with text of its own, so a commit that overwrote or removed more than its own part
  // would be seen.
  explicit RoomSink(bool withRoom) : room(withRoom) { text = "before|"; }
  // Null tells the segment that there is no text to build in, and it then passes its text through
  // the calls instead. Both ways are run on the same rows.
  std::string* Room() override { return room ? &text : nullptr; }
  uint32_t BinaryFile(const std::string&) override {
    // A fixed mark in place of the file's content shows where in the text the binary data was
    // handed over.
    text.append("[data]");
    return 0;
  }
};

TEST_F(SegmentTest, TextMadeInTheSinksRoomIsTheTextWrittenFromThePieces) {
  ctx.release = "?";
  const std::string dir = EnsureTrailingSlash(getenv("TOLVEX_TEST_TMP") ? getenv("TOLVEX_TEST_TMP") : "/tmp");
  const std::string file = dir + "room.bin";
  ASSERT_TRUE(WriteWholeFile(file, "1234"));
  const std::string longName(61, 'x');
  struct Case {
    const char* id;
    std::vector<std::pair<int32_t, std::string>> values;
    const char* requirement;
    bool breakOnWarnings;
    uint32_t rc;
    std::string expected;  // after the sink's own text
    size_t reports;
  };
  // A commit stopped by a warning returns the message number, not the full code that stands in the
  // report.
  const uint32_t rejected = codes::MessageNumber(codes::kSyntaxRulesRejected);
  // The stopping row is the delicate one: text already placed in the sink's room has to be taken
  // away again, leaving just the sink's own beginning. In the BIN row the 4 is the length of the
  // file written above, and in the SV1 row the empty mandatory component is padded with one blank
  // and reported.
  const Case cases[] = {
      {"N1", {{1, "BT"}, {2, "ACME"}}, "M", false, 0, "N1*BT*ACME~", 0},                              // plain
      {"N1", {{1, "BT"}, {2, "A*B~C?D"}}, "M", false, 0, "N1*BT*A?*B?~C??D~", 2},                     // escaped
      {"N1", {{1, "SE"}, {2, longName}}, "M", false, 0, "N1*SE*" + longName.substr(0, 60) + "~", 1},  // cut
      {"N1", {{1, "ST"}, {3, "92"}}, "M", false, 0, "N1*ST**92~", 1},                                 // rule broken
      {"N1", {{1, "ST"}, {3, "92"}}, "M", true, rejected, "", 1},   // ... and stopping
      {"REF", {{1, "A"}, {2, "B"}}, "O", false, 0, "REF*A*B~", 0},  // trailing empties
      {"REF", {{3, "C"}}, "", false, 0, "REF***C~", 0},
      {"REF", {}, "M", false, 0, "REF*~", 0},                                 // mandatory empty
      {"REF", {}, "O", false, 0, "", 0},                                      // omitted
      {"SV1", {{1, "HC"}, {2, "12.5"}}, "M", false, 0, "SV1*HC: *12.5~", 1},  // composite, padded
      {"BIN", {{2, file}}, "M", false, 0, "BIN*4*[data]~", 0},                // binary data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<uint32_t> codesSeen[2];
    for (const bool room : {false, true}) {
      auto segment = Populated(c.id);
      for (const auto& [position, value] : c.values)
        segment->SetElementValue(Variant(position), Variant(value),
                                 segment->GetElementByNum(position)->IsComposite() ? Variant(int32_t(1)) : Variant(""),
                                 -1);
      // Setting the values can report as well, for instance the length of the binary file, and
      // only the commit's reports are to be counted.
      ctx.Clear();
      ctx.breakOnWarnings = c.breakOnWarnings;
      RoomSink sink(room);
      EXPECT_EQ(segment->CommitTo(sink, c.requirement, 0), c.rc);
      EXPECT_EQ(sink.text, "before|" + c.expected);
      EXPECT_EQ(ctx.reports.size(), c.reports);
      codesSeen[room] = ctx.Codes();
      // Switched off again before the next segment is populated and filled, so the setting affects
      // the commit alone.
      ctx.breakOnWarnings = false;
    }
    // Apart from the text, both ways must raise the same codes in the same order; the index 0 or 1
    // comes from the bool.
    EXPECT_EQ(codesSeen[0], codesSeen[1]);
  }
}

// A segment committed again under the same generation judges its rules by
// the definition it was given; a new generation asks for it again.
TEST_F(SegmentTest, RulesOfASegmentCommittedAgainFollowTheGeneration) {
  auto n1 = Populated("N1");
  n1->SetElementValue(Variant(int32_t(1)), Variant("ST"), Variant(""), -1);
  n1->SetElementValue(Variant(int32_t(3)), Variant("92"), Variant(""), -1);  // 03 without 04
  struct Case {
    uint64_t generation;
    bool paired;  // the definition holds its PAIRED rule
    size_t reports;
  };
  // One segment runs through all rows. Under 7 the pair rule is broken twice in a row, under 8 the
  // rule is gone, under 9 it is back. In the last row no generation is told, so the verdict of 9
  // must not be used again and the definition without the rule counts.
  const Case cases[] = {{7, true, 1}, {7, true, 1}, {8, false, 0}, {8, false, 0}, {9, true, 1}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    ctx.guideline.generation = c.generation;
    // The definition is brought to the state of the row before each commit. Rows that repeat a
    // generation set the same rules again, so the generation never stands for two different
    // states.
    ctx.guideline.segments["N1"].rules.clear();
    if (c.paired) ctx.guideline.segments["N1"].rules = {{"PAIRED", {"03", "04"}}};
    ctx.Clear();
    GatheringSink whole;
    ASSERT_EQ(n1->CommitTo(whole, "M", 0), 0u);
    EXPECT_EQ(whole.text, "N1*ST**92~");
    EXPECT_EQ(ctx.reports.size(), c.reports);
  }
}

TEST_F(SegmentTest, ABinaryFileSetsTheLengthElement) {
  const std::string dir = EnsureTrailingSlash(getenv("TOLVEX_TEST_TMP") ? getenv("TOLVEX_TEST_TMP") : "/tmp");
  const std::string file = dir + "picture.bin";
  // The length is given because the text holds a zero byte, which would end it early. It also
  // holds both terminators, which count as ordinary bytes: the length is 6.
  ASSERT_TRUE(WriteWholeFile(file, std::string("\x01\x02~*\x00z", 6)));
  auto bin = Populated("BIN");
  ASSERT_EQ(bin->SetElementValue(Variant(int32_t(2)), Variant(file), Variant(""), -1), 0u);
  std::string length;
  // Read by id from the first element, which nobody set: the assignment of the file to the second
  // one filled it.
  bin->GetElementValue(Variant("784"), Variant(""), &length);
  EXPECT_EQ(length, "6");
  ASSERT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kBinaryLengthSet});
  EXPECT_EQ(ctx.reports[0].texts[0], "784");
  EXPECT_EQ(ctx.reports[0].texts[1], "6");

  // A length that was set already is replaced with a warning.
  ASSERT_TRUE(WriteWholeFile(file, "12345678"));
  // Naming the same file again measures it anew. The report gives the old length 6, while the
  // element now holds 8.
  ASSERT_EQ(bin->SetElementValue(Variant(int32_t(2)), Variant(file), Variant(""), -1), 0u);
  bin->GetElementValue(Variant("784"), Variant(""), &length);
  EXPECT_EQ(length, "8");
  EXPECT_EQ(ctx.Codes().back(), codes::kBinaryLengthReplaced);
  EXPECT_EQ(ctx.reports.back().texts[1], "6");

  // The binary data goes into the text whole, with no terminator after it.
  ASSERT_EQ(bin->CommitTo(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "BIN*8*12345678~");

  // EDIFACT has no binary length element.
  ctx.standard = 2;
  ctx.Clear();
  auto other = Populated("BIN");
  ASSERT_EQ(other->SetElementValue(Variant(int32_t(2)), Variant(file), Variant(""), -1), 0u);
  other->GetElementValue(Variant("784"), Variant(""), &length);
  EXPECT_EQ(length, "");
}

TEST_F(SegmentTest, RefusalsAndLookupReports) {
  auto n1 = Populated("N1");
  std::string text;
  struct Case {
    Variant element;
    Variant component;
    uint32_t code;
  };
  // The kind of key decides the report: a text that matches no id gives the id code, and a number
  // beyond the six elements gives the position code. The call returns the message number of the
  // same code.
  const Case cases[] = {
      {Variant("999"), Variant(""), codes::kComponentIdNotFound},
      {Variant(int32_t(9)), Variant(""), codes::kComponentPositionNotFound},
  };
  for (const Case& c : cases) {
    ctx.Clear();
    EXPECT_EQ(n1->GetElementValue(c.element, c.component, &text), codes::MessageNumber(c.code));
    ASSERT_EQ(ctx.Codes(), std::vector<uint32_t>{c.code});
    EXPECT_EQ(ctx.reports[0].texts[1], "N1");
  }
  auto sv1 = Populated("SV1");
  ctx.Clear();
  // Reading a composite without naming a component fails, although setting one in that way goes to
  // its first component. The report then names the composite, C003, where the plain lookups above
  // named the segment.
  EXPECT_NE(sv1->GetElementValue(Variant(int32_t(1)), Variant(int16_t(-1)), &text), 0u);
  EXPECT_NE(sv1->GetElementValue(Variant(int32_t(1)), Variant("ZZZ"), &text), 0u);
  EXPECT_EQ(ctx.Codes(),
            (std::vector<uint32_t>{codes::kSegmentComponentPositionNotFound, codes::kSegmentComponentIdNotFound}));
  EXPECT_EQ(ctx.reports[0].texts[1], "C003");

  // A locked segment takes no value.
  ctx.Clear();
  // The lock refuses both setters; one returns the message number and the other just false.
  n1->SetLocked(1);
  EXPECT_EQ(n1->SetElementValue(Variant(int32_t(1)), Variant("ST"), Variant(""), -1),
            codes::MessageNumber(codes::kSegmentLocked));
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kSegmentLocked});
  EXPECT_FALSE(n1->SetDataElementValue(Variant(int32_t(1)), Variant::Missing(), Variant("ST")));

  // Terminators that coincide: nothing is written.
  n1->SetLocked(0);
  n1->SetElementValue(Variant(int32_t(1)), Variant("ST"), Variant(""), -1);
  // The segment terminator now equals the element terminator. The commit checks this before it
  // writes, and here the result is the full code, not its message number.
  ctx.segment = "*";
  ctx.Clear();
  EXPECT_EQ(n1->CommitTo(stream, "M", 0), codes::kTerminatorsNotDistinct);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kTerminatorsNotDistinct});
  EXPECT_EQ(Written(), "");
}

// The XML form judges the syntax rules over the positions that hold data,
// as the EDI form does (every position is reached in XML).
TEST_F(SegmentTest, XmlSyntaxRulesSeeOnlyPositionsWithData) {
  const struct {
    std::vector<std::pair<int32_t, const char*>> values;
    const char* listed;  // the warning's positions; none: no warning
  } cases[] = {
      {{{1, "BT"}, {2, "ACME"}}, nullptr},
      {{{1, "ST"}, {3, "92"}}, "[01][03]"},
      {{{1, "ST"}, {3, "92"}, {4, "12345"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed ? c.listed : "none");
    // The same values are committed in both forms, and the listed positions must be the same. If
    // the XML form counted each position it visits, the warning would list empty ones, or the pair
    // rule would seem kept.
    for (const int32_t xml : {0, 1}) {
      auto n1 = Populated("N1");
      for (const auto& [position, value] : c.values)
        n1->SetElementValue(Variant(position), Variant(value), Variant(""), -1);
      // Cleared after the values are set, so the list compared below holds the commit's reports
      // alone.
      ctx.Clear();
      ASSERT_EQ(n1->CommitTo(stream, "M", xml), 0u);
      if (!c.listed) {
        EXPECT_TRUE(ctx.reports.empty()) << xml;
        continue;
      }
      ASSERT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kSyntaxRulesRejected}) << xml;
      EXPECT_EQ(ctx.reports[0].texts[1], c.listed) << xml;
    }
  }
}

TEST_F(SegmentTest, SyntaxRulesOverThePresentPositions) {
  auto n1 = Populated("N1");
  n1->SetElementValue(Variant(int32_t(1)), Variant("ST"), Variant(""), -1);
  n1->SetElementValue(Variant(int32_t(3)), Variant("92"), Variant(""), -1);  // 03 without 04
  ctx.Clear();
  ASSERT_EQ(n1->CommitTo(stream, "M", 0), 0u);  // a warning does not stop by default
  EXPECT_EQ(Written(), "N1*ST**92~");
  ASSERT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kSyntaxRulesRejected});
  EXPECT_EQ(ctx.reports[0].severity, 2);
  EXPECT_EQ(ctx.reports[0].texts[0], "N1");
  EXPECT_EQ(ctx.reports[0].texts[1], "[01][03]");

  ctx.Clear();
  // Stays on to the end of the test, so the commits below that return 0 also show that no warning
  // was raised in them.
  ctx.breakOnWarnings = true;
  EXPECT_EQ(n1->CommitTo(stream, "M", 0), codes::MessageNumber(codes::kSyntaxRulesRejected));
  EXPECT_EQ(Written(), "");  // a failed commit writes nothing

  ctx.Clear();
  // With this option set, the same broken pair passes without a report.
  ctx.options[9] = 1;  // no syntax rules
  ASSERT_EQ(n1->CommitTo(stream, "M", 0), 0u);
  EXPECT_TRUE(ctx.reports.empty());
  // Called to empty the stream; the text has been compared already.
  Written();

  ctx.options[9] = 0;
  // Fills the other half of the pair, so the rule is kept while it is being judged again.
  n1->SetElementValue(Variant(int32_t(4)), Variant("12345"), Variant(""), -1);
  ASSERT_EQ(n1->CommitTo(stream, "M", 0), 0u);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(SegmentTest, TheFirstFailedWriteIsTheResult) {
  auto ref = Populated("REF");
  ref->SetElementValue(Variant(int32_t(1)), Variant("A"), Variant(""), -1);
  ref->SetElementValue(Variant(int32_t(2)), Variant("B"), Variant(""), -1);
  // A whole segment goes in one write: when it fails nothing is written.
  ole::InjectStorageFailure(ole::StorageOp::Write, STG_E_MEDIUMFULL, 0, 1);
  EXPECT_EQ(ref->CommitTo(stream, "O", 0), codes::kStreamFailure);
  EXPECT_EQ(Written(), "");
  // The injected failure is used up and the failed commit has left the values alone, so the same
  // call now succeeds with the full text.
  ASSERT_EQ(ref->CommitTo(stream, "O", 0), 0u);
  EXPECT_EQ(Written(), "REF*A*B~");
  // Some positions go piece by piece: the tag's write succeeds, the first
  // element's fails; the terminator after it succeeds.
  ole::InjectStorageFailure(ole::StorageOp::Write, STG_E_MEDIUMFULL, 1, 1);
  // After the failure of A the value B is not written, yet the segment terminator still closes the
  // text. The failure is returned although a later write succeeded.
  EXPECT_EQ(ref->Commit(stream, "O", {{"01", "*"}, {"02", "*"}}, 1), codes::kStreamFailure);
  EXPECT_EQ(Written(), "REF*~");
}

// Runs a task at its next report, then reports as the test context does.
struct ReportTask : TestContext {
  std::function<void()> task;
  uint32_t ReportError(int32_t severity, const char* method, const char* file, int32_t line, uint32_t code,
                       std::string_view t1, std::string_view t2, std::string_view t3, std::string_view t4) override {
    // The task is moved out and the member set to null before it runs, so a report made while it
    // runs cannot start it again. The explicit null is needed because a moved-from function may
    // still hold something.
    if (auto run = std::move(task)) {
      task = nullptr;
      run();
    }
    return TestContext::ReportError(severity, method, file, line, code, t1, t2, t3, t4);
  }
};

TEST_F(SegmentTest, ACommitInsideTheReportOfAnotherKeepsBothWhole) {
  // The outer commit's warning comes once its pieces are made; the segment
  // committed in the report's event makes its pieces apart from them.
  ReportTask reporter;
  // The outer segment reports to the reporter while the inner one, from Populated, reports to the
  // plain context. Only the outer warning can therefore start the task.
  CInternalDataSegment outer(&reporter);
  ASSERT_EQ(outer.Initialize(nullptr, &ctx, &reporter, "1", "310"), 0u);
  ASSERT_EQ(outer.PopulateWithElements(ctx.guideline.segments.at("N1")), 0u);
  outer.SetElementValue(Variant(int32_t(1)), Variant("ST"), Variant(""), -1);
  outer.SetElementValue(Variant(int32_t(2)), Variant("SHIP TO THE LONG NAMED WAREHOUSE"), Variant(""), -1);
  outer.SetElementValue(Variant(int32_t(3)), Variant("92"), Variant(""), -1);  // 03 without 04
  auto inner = Populated("REF");
  // Other positions and other lengths than in the outer segment, so pieces mixed up between the
  // two commits would change at least one of the texts.
  inner->SetElementValue(Variant(int32_t(1)), Variant("ONE"), Variant(""), -1);
  inner->SetElementValue(Variant(int32_t(2)), Variant("TWO AND MORE THAN SIXTEEN"), Variant(""), -1);
  inner->SetElementValue(Variant(int32_t(4)), Variant("FOUR"), Variant(""), -1);
  CTempStream* nested = nullptr;
  // The inner text goes to a stream of its own, since both commits are under way at the same time
  // and their writes are compared separately.
  ASSERT_EQ(storage->CreateStream("n", nested), 0u);
  // Runs from inside the outer commit below, while the locals it refers to are still in scope.
  reporter.task = [&] { EXPECT_EQ(inner->CommitTo(nested, "M", 0), 0u); };
  ASSERT_EQ(outer.CommitTo(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "N1*ST*SHIP TO THE LONG NAMED WAREHOUSE*92~");
  EXPECT_EQ(nested->Contents(), "REF*ONE*TWO AND MORE THAN SIXTEEN**FOUR~");
  ASSERT_EQ(reporter.Codes(), std::vector<uint32_t>{codes::kSyntaxRulesRejected});
  // One commit after the other: each as on its own.
  ASSERT_EQ(outer.CommitTo(stream, "M", 0), 0u);
  ASSERT_EQ(inner->CommitTo(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "N1*ST*SHIP TO THE LONG NAMED WAREHOUSE*92~REF*ONE*TWO AND MORE THAN SIXTEEN**FOUR~");
}

// ---- lists ----

struct ListTest : SegmentTest {
  Counter set;
  CInternalDataSegments list;
  void SetUp() override {
    SegmentTest::SetUp();
    list.segmentId = "N1";
    list.position = "70";
    list.tableNumber = "2";
    list.maximumUse = 1;
  }
};

TEST_F(ListTest, OccurrencesAreCommittedInCreationOrderWithTheMaximumUseWarning) {
  const SegmentDefinition& n1 = ctx.guideline.segments.at("N1");
  // Initialize already makes a segment, here for occurrence 2, and makes it the current one.
  ASSERT_EQ(list.Initialize(&set, n1, &ctx, &ctx, 2), 0u);
  // Table and position are each padded with zeros to seven digits and joined: 2 gives 0000002 and
  // 70 gives 0000070.
  EXPECT_EQ(list.key(), "00000020000070");
  list.GetCurrentSegment()->SetElementValue(Variant(int32_t(1)), Variant("ST"), Variant(""), -1);
  EXPECT_TRUE(ctx.reports.empty());

  int32_t created = -1;
  // The occurrence asked for does not exist, so it is made and becomes the current one. Passing
  // the maximum of 1 gives a warning but does not prevent it.
  ASSERT_EQ(list.SetCurrentSegment(n1, 1, &created), 0u);  // a second one over maximum use 1
  EXPECT_EQ(created, 1);
  ASSERT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kMaximumUseExceeded});
  EXPECT_EQ(ctx.reports[0].texts[0], "N1");
  EXPECT_EQ(ctx.reports[0].severity, 2);
  list.GetCurrentSegment()->SetElementValue(Variant(int32_t(1)), Variant("BT"), Variant(""), -1);

  // The occurrence is there now: it is made current again, nothing is created, and the count stays
  // at 2.
  ASSERT_EQ(list.SetCurrentSegment(n1, 1, &created), 0u);  // the same occurrence again
  EXPECT_EQ(created, 0);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.GetCurrentSegment(), list.ByOccurrence(1));
  // Ordinals follow the order of making, so ordinal 1 is occurrence 2, and its ST is written
  // before the BT of occurrence 1.
  EXPECT_EQ(list.ByOrdinal(1), list.ByOccurrence(2));
  EXPECT_EQ(list.ByOccurrence(2)->GetOccurrence(), "2");

  ASSERT_EQ(list.Commit(stream, "M", 0), 0u);
  EXPECT_EQ(Written(), "N1*ST~N1*BT~");
  ASSERT_EQ(list.Commit(stream, "M", 1), 0u);
  const std::string xml = Written();
  EXPECT_EQ(xml.find("<SegmentRef Pos=\"70\" ID=\"N1\""), 0u);
  // Two segments side by side have no common root, so one is put round them for the parser.
  EXPECT_TRUE(WellFormed("<r>" + xml + "</r>"));
}

TEST_F(ListTest, OccurrenceKeysAreUnpaddedAndBadDefinitionsAreDropped) {
  // Raised from 1 so that the number of occurrences gives no warning among the reports compared
  // below.
  list.maximumUse = 99;
  const SegmentDefinition& n1 = ctx.guideline.segments.at("N1");
  ASSERT_EQ(list.Initialize(&set, n1, &ctx, &ctx, 10), 0u);
  EXPECT_NE(list.ByOccurrence(10), nullptr);
  EXPECT_EQ(list.ByOccurrence(10)->GetOccurrence(), "10");

  // A definition whose element the guideline lacks: no segment, no failure.
  SegmentDefinition broken{"ZZ", "", {Ref("9999", "M", "AN", 1, 2)}, {}};
  int32_t created = -1;
  ctx.Clear();
  // The call succeeds although no segment results, so its return value is not enough: a caller has
  // to look at the current segment, which is now null, before using it. The list still holds just
  // occurrence 10.
  ASSERT_EQ(list.SetCurrentSegment(broken, 3, &created), 0u);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(list.GetCurrentSegment(), nullptr);  // not the segment of another occurrence
  EXPECT_EQ(list.ByOccurrence(3), nullptr);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kSegmentElementNotInTable});
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ListTest, OccurrencesMadeOutOfOrderAreFoundByOccurrenceAndByOrdinalAlsoAfterARecycle) {
  list.maximumUse = 99;
  const SegmentDefinition& n1 = ctx.guideline.segments.at("N1");
  // Neither rising nor falling, and with a gap at 4, so a lookup that took the occurrence for an
  // index would find the wrong segment or one that is not there.
  const std::vector<int32_t> made{3, 1, 5, 2};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      ASSERT_TRUE(list.Recycle());
      EXPECT_EQ(list.Count(), 0u);
      EXPECT_EQ(list.ByOrdinal(1), nullptr);
      EXPECT_EQ(list.ByOccurrence(3), nullptr);
      // After the recycle the list is described again before Initialize, as for a new one.
      list.segmentId = "N1";
      list.position = "70";
      list.tableNumber = "2";
      list.maximumUse = 99;
    }
    // Makes occurrence 3 by itself, which is why the first pass of the loop below creates nothing
    // and the other three do.
    ASSERT_EQ(list.Initialize(&set, n1, &ctx, &ctx, made[0]), 0u);
    for (size_t i = 0; i < made.size(); ++i) {
      int32_t created = -1;
      ASSERT_EQ(list.SetCurrentSegment(n1, made[i], &created), 0u);
      EXPECT_EQ(created, i == 0 ? 0 : 1);
      list.GetCurrentSegment()->SetElementValue(Variant(int32_t(1)), Variant("P" + std::to_string(made[i])),
                                                Variant(""), -1);
    }
    ASSERT_EQ(list.Count(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
      CInternalDataSegment* byOrdinal = list.ByOrdinal(static_cast<int32_t>(i) + 1);
      ASSERT_NE(byOrdinal, nullptr);
      EXPECT_EQ(byOrdinal, list.ByOccurrence(made[i]));
      EXPECT_EQ(byOrdinal->GetOccurrence(), std::to_string(made[i]));
    }
    // Occurrence 4 lies inside the range of those made but was never made; ordinals run from 1 to
    // 4 without a gap, so 5 is the first one missing there.
    for (int32_t absent : {0, 4, 6, -1}) EXPECT_EQ(list.ByOccurrence(absent), nullptr) << absent;
    for (int32_t absent : {0, 5, -1}) EXPECT_EQ(list.ByOrdinal(absent), nullptr) << absent;
    ASSERT_EQ(list.Commit(stream, "M", 0), 0u);
    // The order written is that of making, not that of the occurrence numbers.
    EXPECT_EQ(Written(), "N1*P3~N1*P1~N1*P5~N1*P2~");
  }
}

TEST_F(ListTest, ARecycledListsSegmentServesTheNextOfItsDefinitionAsANewOneWould) {
  struct Case {
    const char* first;
    const char* second;
    uint64_t generation;                                  // the guideline's (0: none told) for the first list
    bool movedOn;                                         // the generation moved on before the second
    std::vector<std::pair<int32_t, const char*>> values;  // of the second
    bool sameElements;                                    // the second's segment holds the first's elements
    bool renamed = false;                                 // the first's id and description set before it goes
  };
  // The same elements are expected back only where the definition is the same, a generation is
  // told and has not moved, and there is no composite. Renaming the first segment does not prevent
  // it, but the new name must be gone. Each row has its own generation value, so prototypes
  // confirmed in one row cannot serve the next.
  const Case cases[] = {
      {"N1", "N1", 0x5e60001, false, {{1, "ST"}, {2, "NAME"}, {5, "AB"}}, true},
      {"N1", "N1", 0x5e60002, false, {}, true},
      {"REF", "REF", 0x5e60003, false, {{4, "LAST"}}, true},
      {"N1", "N1", 0, false, {{1, "BT"}, {3, "92"}, {4, "1234"}}, false},
      {"N1", "N1", 0x5e60004, true, {{1, "SE"}}, false},
      {"N1", "REF", 0x5e60005, false, {{2, "X"}}, false},
      {"SV1", "SV1", 0x5e60006, false, {{2, "12.5"}}, false},
      {"N1", "N1", 0x5e60007, false, {{1, "ST"}}, true, true},
      {"N1", "N1", 0x5e60008, true, {{2, "NAME"}}, false, true},
      {"N1", "REF", 0x5e60009, false, {{2, "X"}}, false, true},
  };
  list.maximumUse = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second + " " + std::to_string(c.generation));
    ctx.guideline.generation = c.generation;
    // A segment made from the confirmed prototypes needs a population before.
    Populated(c.first);
    Populated(c.second);
    list.segmentId = c.first;
    ASSERT_EQ(list.Initialize(&set, ctx.guideline.segments.at(c.first), &ctx, &ctx, 1), 0u);
    CInternalDataSegment* first = list.GetCurrentSegment();
    ASSERT_NE(first, nullptr);
    std::vector<const CInternalDataElement*> letGo;
    for (int32_t n = 1; n <= first->GetElementCount(); ++n) {
      // Longer than any element allows, so each is left with an oversized value. The result is not
      // checked, as the value only has to be gone from the segment that comes next.
      first->SetElementValue(Variant(n),
                             Variant("TOO LONG FOR ANY OF THEM BY FAR, MORE THAN EIGHTY CHARACTERS WHICH "
                                     "IS THE LONGEST OF THE ELEMENTS IN THEM"),
                             Variant(int32_t(1)), -1);
      // Kept in order of position, because the later check asks for the same object at the same
      // place. The addresses are compared and not followed.
      letGo.push_back(first->GetElementByNum(n));
    }
    if (c.renamed) {
      first->SetSegmentId("ZZ9");
      first->SetDescription("Renamed");
    }
    list.Commit(stream, "M", 0);  // cut values, with warnings
    Written();
    ASSERT_TRUE(list.Recycle());
    // Moved on between the recycle and the next Initialize, so the elements held back were made
    // under a generation that no longer stands and must not be given out as they are.
    if (c.movedOn) ++ctx.guideline.generation;
    ctx.Clear();

    list.segmentId = c.second;
    list.position = "70";
    list.tableNumber = "2";
    list.maximumUse = 9;
    // Occurrence 2 this time, where the first list had 1, so an occurrence left over from before
    // would show.
    ASSERT_EQ(list.Initialize(&set, ctx.guideline.segments.at(c.second), &ctx, &ctx, 2), 0u);
    CInternalDataSegment* second = list.GetCurrentSegment();
    ASSERT_NE(second, nullptr);
    auto fresh = Populated(c.second);
    // Initialized a second time to take the list as holder, with the occurrence and position of
    // the segment under test. Its elements remain from the population, so the two can be compared
    // in full.
    ASSERT_EQ(fresh->Initialize(&list, &ctx, &ctx, "2", "70"), 0u);
    EXPECT_EQ(second->GetSegmentId(), fresh->GetSegmentId());
    EXPECT_EQ(second->GetDescription(), fresh->GetDescription());
    EXPECT_EQ(second->GetOccurrence(), "2");
    EXPECT_EQ(second->GetListPosition(), "70");
    EXPECT_EQ(second->GetHolder(), &list);
    EXPECT_EQ(second->IsLocked(), 0);
    // The commit of the oversized values went through this segment's own state, and none of that
    // may be left in the buffer or the step.
    EXPECT_EQ(second->GetSegmentBuffer(), "");
    EXPECT_EQ(second->Step().requirement, "");
    EXPECT_EQ(second->IsElementComposite(), 0);
    for (const auto& [position, value] : c.values) {
      EXPECT_EQ(second->SetElementValue(Variant(position), Variant(value), Variant(""), -1), 0u);
      EXPECT_EQ(fresh->SetElementValue(Variant(position), Variant(value), Variant(""), -1), 0u);
    }
    ASSERT_EQ(second->GetElementCount(), fresh->GetElementCount());
    bool same = true;
    for (int32_t n = 1; n <= fresh->GetElementCount(); ++n) {
      SCOPED_TRACE(n);
      const CInternalDataElement* made = second->GetElementByNum(n);
      const CInternalDataElement* want = fresh->GetElementByNum(n);
      ASSERT_NE(made, nullptr);
      // One differing element is enough to make this false. The size is checked before the index
      // is used, in case the second segment has more elements than the first.
      same = same && static_cast<size_t>(n) <= letGo.size() && made == letGo[static_cast<size_t>(n) - 1];
      EXPECT_EQ(made->GetElementId(), want->GetElementId());
      EXPECT_EQ(made->GetValue(), want->GetValue());
      EXPECT_EQ(made->GetValueLength(), want->GetValueLength());
      EXPECT_EQ(made->GetStatus(), want->GetStatus());
      EXPECT_EQ(made->GetRequirement(), want->GetRequirement());
      EXPECT_EQ(made->GetCountText(), want->GetCountText());
      EXPECT_EQ(made->GetDataType(), want->GetDataType());
      EXPECT_EQ(made->GetMinimumLength(), want->GetMinimumLength());
      EXPECT_EQ(made->GetMaximumLength(), want->GetMaximumLength());
      EXPECT_EQ(made->GetDescription(), want->GetDescription());
      EXPECT_EQ(made->IsComposite(), want->IsComposite());
      EXPECT_EQ(made->GetOwner(), second);
    }
    EXPECT_EQ(same, c.sameElements);
    // The comparison segment is committed first and its text taken, and then the list commits its
    // one segment; both must write the same.
    ASSERT_EQ(fresh->CommitTo(stream, "M", 0), 0u);
    const std::string text = Written();
    ASSERT_EQ(list.Commit(stream, "M", 0), 0u);
    EXPECT_EQ(Written(), text);
    // Leaves the list empty, so the next row can initialize it with another definition.
    ASSERT_TRUE(list.Recycle());
  }
}

}  // namespace
