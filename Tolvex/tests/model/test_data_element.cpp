// Data elements and composites: definitions from the guideline, assignment
// with its checks and zero padding, the segment-text form with release
// characters, requirement rules and lengths, the XML forms (exact, and
// read back by an XML parser), element and component addressing.
#include <expat.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <utility>

#include "Tolvex/model/InternalComposite.h"
#include "Tolvex/model/InternalDataElement.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/tests/support/TestContext.h"
#include "platform/ole/dispatch.h"

using namespace tolvex::engine;
using tolvex::engine::testing::TestContext;
using tolvex::ole::Variant;

namespace {

// A container standing for a segment.
struct Segment : CInternalComposite {
  using CInternalComposite::CInternalComposite;
  // Reports about an element of this segment carry this id: CommitRequirementsAndLengths finds
  // "N1" as the second text of the report on a missing mandatory element.
  std::string ContainerId() const override { return "N1"; }
};

// GoogleTest builds a new Fixture for each TEST_F, so separators, options and break flags changed
// in one test don't reach the next. The context must stay declared first: the segment and the
// composite take its address and are destroyed before it.
struct Fixture : ::testing::Test {
  TestContext ctx;
  Segment segment{&ctx};
  CInternalCompositeElement composite{&ctx};
  void SetUp() override {
    // The arguments are id, data type, minimum length, maximum length and description. The minimum
    // of 4 on the numeric elements makes padding visible, and the maximum of 0 on "784" means no
    // limit. The empty description of "7140" brings out the substitute text in the XML tests.
    ctx.guideline.AddElement("380", "N0", 4, 10, "Quantity");
    ctx.guideline.AddElement("93", "AN", 1, 5, "Name");
    ctx.guideline.AddElement("1154", "N", 4, 6, "Reference");
    ctx.guideline.AddElement("1156", "N2", 4, 6, "Amount");
    ctx.guideline.AddElement("784", "B", 1, 0, "Binary data");
    ctx.guideline.AddElement("7140", "AN", 1, 4, "");
    composite.SetContext(&ctx, &ctx);
    composite.SetCompositeId("C040");
  }
  // An element of the segment (or of the composite) defined by the guideline.
  std::unique_ptr<CInternalDataElement> Element(const char* id, const char* requirement, bool inComposite = false) {
    auto e = std::make_unique<CInternalDataElement>(&ctx);
    // The cast is needed because the two owners have different pointer types, and the conditional
    // operator can't find their shared base by itself. Owner and context must be set before a
    // value is assigned; an element without them is refused with 12098.
    e->Initialize(inComposite ? static_cast<CInternalComposite*>(&composite) : &segment, &ctx, &ctx, "01", requirement);
    // This is an EXPECT because an ASSERT returns without a value and can't stand in a function
    // that returns one.
    EXPECT_EQ(e->CopyFromDefElement(ElementReference{id, "01", requirement, "", "", "", 0, 0}), 0u);
    return e;
  }
  // Returns the code and the text together so that a test can compare both in one step. The length
  // starts at 99, so the check fails if Commit leaves it unwritten, even for an absent element.
  std::pair<uint32_t, std::string> Commit(CInternalDataElement& e, const char* owner = "M") {
    std::string text;
    uint32_t length = 99;
    uint32_t rc = e.Commit(&text, &length, owner);
    EXPECT_EQ(length, text.size());
    return {rc, text};
  }
};

using R = std::pair<uint32_t, std::string>;

// Parses one XML text; the attributes of every element, in document order.
std::vector<std::map<std::string, std::string>> ParseXml(const std::string& xml, bool* ok) {
  // Each map also holds the tag name under the empty key, which can't collide because an XML
  // attribute can't have an empty name.
  std::vector<std::map<std::string, std::string>> elements;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &elements);
  // Expat takes a plain C function pointer, so the lambda may capture nothing and reaches the list
  // through the user data set above.
  XML_SetStartElementHandler(p, [](void* data, const XML_Char* name, const XML_Char** atts) {
    auto* list = static_cast<std::vector<std::map<std::string, std::string>>*>(data);
    std::map<std::string, std::string> m{{"", name}};
    // Expat passes names and values in turn and ends the array with a null pointer, hence the step
    // of two.
    for (int i = 0; atts[i]; i += 2) m[atts[i]] = atts[i + 1];
    list->push_back(m);
  });
  *ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  // After a parse error this still returns the elements seen up to that point, so callers test the
  // ok flag before they use the list.
  return elements;
}

}  // namespace

TEST_F(Fixture, AssignPadsNumbersWithZeros) {
  auto e = Element("380", "O");
  // A length of -1 lets the element take the length from the value. "12" has 2 characters and the
  // minimum is 4, so two zeros go in front. The report carries the new value, the id, the old
  // length and the minimum.
  EXPECT_EQ(e->AssignNewValue(Variant("12"), -1), 0u);
  EXPECT_EQ(e->GetValue(), "0012");
  // The padding warning doesn't mark the element: its status stays 0 as long as warnings don't
  // stop the assignment.
  EXPECT_EQ(e->GetStatus(), 0);
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(ctx.reports[0].code, 0x100030AAu);
  EXPECT_EQ(ctx.reports[0].severity, 2);
  EXPECT_EQ(ctx.reports[0].texts, (std::vector<std::string>{"0012", "380", "2", "4"}));
  EXPECT_EQ(Commit(*e), R(0, "0012"));

  ctx.Clear();
  // The sign counts toward the minimum length: "-12" has 3 characters, so it gains a single zero.
  EXPECT_EQ(e->AssignNewValue(Variant("-12"), -1), 0u);
  EXPECT_EQ(e->GetValue(), "-012");  // the zeros go after the sign

  // EDIFACT: N is padded, N2 is not
  ctx.standard = 2;
  auto n = Element("1154", "O");
  EXPECT_EQ(n->AssignNewValue(Variant("12"), -1), 0u);
  EXPECT_EQ(n->GetValue(), "0012");
  auto n2 = Element("1156", "O");
  EXPECT_EQ(n2->AssignNewValue(Variant("12"), -1), 0u);
  EXPECT_EQ(n2->GetValue(), "12");

  // with break on warnings the padding report stops the assignment
  ctx.standard = 1;
  ctx.breakOnWarnings = true;
  auto q = Element("380", "O");
  // The returned code is the low 16 bits of the reported one: 0x100030AA ends in 0x30AA, which is
  // 12458. The other coded reports here follow the same pattern, such as 0x80002FA9 and 12201.
  EXPECT_EQ(q->AssignNewValue(Variant("7"), -1), 12458u);
  // The new value isn't stored when the report stops the assignment, so a new element stays empty
  // while its status keeps the code.
  EXPECT_EQ(q->GetValue(), "");
  EXPECT_EQ(q->GetStatus(), 12458);
}

TEST_F(Fixture, AssignTrimsConvertsAndChecks) {
  auto e = Element("93", "O");
  EXPECT_EQ(e->AssignNewValue(Variant("AB  "), -1), 0u);
  EXPECT_EQ(e->GetValue(), "AB");
  EXPECT_EQ(e->GetValueLength(), 2u);
  // Numbers are turned into text before the checks, so an integer or a double may be assigned to a
  // text element.
  EXPECT_EQ(e->AssignNewValue(Variant(int32_t(42)), -1), 0u);
  EXPECT_EQ(e->GetValue(), "42");
  EXPECT_EQ(e->AssignNewValue(Variant(1.5), -1), 0u);
  EXPECT_EQ(e->GetValue(), "1.5");
  EXPECT_EQ(e->AssignNewValue(Variant("AB  "), 4), 0u);  // a given length keeps the blanks
  EXPECT_EQ(e->GetValue(), "AB  ");
  EXPECT_EQ(e->GetValueLength(), 4u);

  // a value that fails its data type: a warning unless the engine stops on warnings
  auto q = Element("380", "O");
  ctx.Clear();
  // With warnings not stopping, the failed type check lets "1.5" through. Its 3 characters are
  // then padded to the minimum of 4, point included, which gives "01.5".
  EXPECT_EQ(q->AssignNewValue(Variant("1.5"), -1), 0u);  // accepted with its warnings, then padded
  EXPECT_EQ(q->GetValue(), "01.5");
  ctx.breakOnWarnings = true;
  EXPECT_EQ(q->AssignNewValue(Variant("x1"), -1), 12402u);
  EXPECT_EQ(q->GetStatus(), 12402);
  EXPECT_EQ(q->GetValue(), "01.5");  // the old value stays
  ctx.breakOnWarnings = false;

  // a value that cannot be text, an element the guideline lacks, no interchange
  ctx.Clear();
  // A boolean has no text form here. This fails with 12345 whatever the value is, and the code is
  // reported without severity bits.
  EXPECT_EQ(e->AssignNewValue(Variant(true), -1), 12345u);
  EXPECT_EQ(ctx.reports.back().code, 12345u);
  EXPECT_EQ(e->GetStatus(), 12345);
  // Assignment looks the definition up by the element's present id, so changing the id is enough
  // to make the next assignment fail, although the type and lengths were copied earlier.
  e->SetElementId("9999");
  EXPECT_EQ(e->AssignNewValue(Variant("A"), -1), 12201u);
  EXPECT_EQ(ctx.reports.back().code, 0x80002FA9u);
  EXPECT_EQ(ctx.reports.back().texts[0], "9999");
  ctx.breakOnErrors = false;  // reported without stopping: still not a value
  // A return of 0 doesn't prove that a value was taken. The status holds 12201, and Commit then
  // treats the optional element as absent, even though an earlier assignment had stored text.
  EXPECT_EQ(e->AssignNewValue(Variant("A"), -1), 0u);
  EXPECT_EQ(e->GetStatus(), 12201);
  EXPECT_EQ(Commit(*e, "M"), R(12202, ""));
  ctx.breakOnErrors = true;
  // Without Initialize the element has neither an owner nor a context, and assignment answers with
  // a code of its own.
  CInternalDataElement orphan(&ctx);
  EXPECT_EQ(orphan.AssignNewValue(Variant("A"), -1), 12098u);

  // the automation property raises the engine's last error
  EXPECT_NO_THROW(q->SetValue(Variant("9")));  // a warning that does not stop
  ctx.breakOnWarnings = true;
  // A try block is used instead of EXPECT_THROW because the code inside the exception has to be
  // checked too. Without the ADD_FAILURE the test would pass if nothing were thrown.
  try {
    q->SetValue(Variant("y"));
    ADD_FAILURE() << "no exception";
  } catch (const tolvex::ole::DispatchException& ex) {
    EXPECT_EQ(ex.code(), 12402u);
  }
}

TEST_F(Fixture, CopyFromDefinition) {
  auto e = Element("7140", "O");
  EXPECT_EQ(e->GetDataType(), "AN");
  EXPECT_EQ(e->GetMaximumLength(), 4u);
  CInternalDataElement missing(&ctx);
  missing.Initialize(&segment, &ctx, &ctx, "", "O");
  // An id the guideline lacks gives 12196 here, a different code from the 12201 that an assignment
  // gives for the same lack.
  EXPECT_EQ(missing.CopyFromDefElement(ElementReference{"555", "", "", "", "", "", 0, 0}), 12196u);
  EXPECT_EQ(ctx.reports.back().code, 0x80002FA4u);
  // A failure of the guideline itself comes back unchanged, even for "93", which is defined.
  ctx.guideline.failCode = 12367;
  EXPECT_EQ(missing.CopyFromDefElement(ElementReference{"93", "", "", "", "", "", 0, 0}), 12367u);
}

TEST_F(Fixture, CommitRequirementsAndLengths) {
  // optional, only blanks: absent while option 3 is set
  auto e = Element("93", "O");
  // The explicit length of 3 keeps the blanks; with -1 they would be trimmed away and the option
  // would have nothing to decide.
  EXPECT_EQ(e->AssignNewValue(Variant("   "), 3), 0u);
  EXPECT_EQ(Commit(*e), R(12202, ""));
  EXPECT_EQ(e->GetStatus(), 6071);
  // With the option off, the same three blanks count as data and are written. The option is set
  // back below because the later cases rely on it.
  ctx.options[3] = 0;
  EXPECT_EQ(e->AssignNewValue(Variant("   "), 3), 0u);
  EXPECT_EQ(Commit(*e), R(0, "   "));
  ctx.options[3] = 1;

  // optional without value
  auto none = Element("93", "O");
  EXPECT_EQ(Commit(*none), R(12202, ""));

  // mandatory without value: reported inside a mandatory owner, written as blanks
  ctx.Clear();
  auto m = Element("93", "M");
  // The notice doesn't stop the commit: the code is 0 and a blank holds the element's place.
  EXPECT_EQ(Commit(*m, "M"), R(0, " "));
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x40002F34});
  EXPECT_EQ(ctx.reports[0].texts[0], "93");
  EXPECT_EQ(ctx.reports[0].texts[1], "N1");
  ctx.Clear();
  // In an optional owner the missing element is no fault, so nothing is reported. The text still
  // holds the blank, so a caller must go by the code 12202 and not by the text being empty.
  EXPECT_EQ(Commit(*m, "O"), R(12202, " "));
  EXPECT_TRUE(ctx.reports.empty());
  // mandatory with a blank value
  EXPECT_EQ(m->AssignNewValue(Variant(" "), 1), 0u);
  // A blank that was assigned is a value: the code is 0 even in an optional owner, and the notice
  // differs from that for no value at all.
  EXPECT_EQ(Commit(*m, "O"), R(0, " "));
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x40002F35});

  // over the maximum: cut and reported; no maximum never cuts
  ctx.Clear();
  auto longer = Element("93", "O");
  EXPECT_EQ(longer->AssignNewValue(Variant("ABCDEFG"), -1), 0u);
  // The maximum is applied at commit, not at assignment. "ABCDEFG" is stored whole and cut to 5
  // characters on writing, so once the limit is lifted below the full text comes back.
  EXPECT_EQ(Commit(*longer), R(0, "ABCDE"));
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x40002FD2});
  EXPECT_EQ(ctx.reports[0].texts[1], "ABCDE");
  longer->SetMaximumLength(0);
  EXPECT_EQ(Commit(*longer), R(0, "ABCDEFG"));
  ctx.breakOnWarnings = true;
  longer->SetMaximumLength(3);
  // Even when the warning stops the commit, the cut text has already been handed out next to the
  // code.
  EXPECT_EQ(Commit(*longer), R(12242, "ABC"));
}

TEST_F(Fixture, ReleaseCharacters) {
  // Indicator 2 selects EDIFACT, and the four separators are set by hand to go with it.
  ctx.standard = 2;
  ctx.element = "+";
  ctx.composite = ":";
  ctx.segment = "'";
  ctx.release = "?";
  struct Case {
    const char* value;
    bool inComposite;
    const char* text;
    std::vector<uint32_t> notices;
  };
  const std::vector<Case> cases = {
      {"A+B", true, "A?+B", {0x40003060}},
      {"A:B", true, "A?:B", {0x400030C2}},
      {"A:B", false, "A?:B", {0x400030C2}},
      {"a?b", false, "a??b", {}},
      {"O'K", false, "O?'K", {0x4000305F}},
      {"?+'", false, "???+?'", {0x4000305F, 0x40003060}},
      {"AB", false, "AB", {}},
  };
  for (const Case& c : cases) {
    ctx.Clear();
    auto e = Element("7140", "O", c.inComposite);
    // The limit is lifted so that these cases show escaping alone, without a cut or its report.
    e->SetMaximumLength(0);
    ASSERT_EQ(e->AssignNewValue(Variant(c.value), -1), 0u);
    EXPECT_EQ(Commit(*e), R(0, c.text)) << c.value;
    EXPECT_EQ(ctx.Codes(), c.notices) << c.value;
    for (const auto& r : ctx.reports) EXPECT_EQ(r.severity, 1);
  }
  // the notice names the release indicator and the text before the pass
  ctx.Clear();
  auto e = Element("7140", "O", true);
  e->AssignNewValue(Variant("A+B"), -1);
  Commit(*e);
  EXPECT_EQ(ctx.reports[0].texts[0], "?");
  EXPECT_EQ(ctx.reports[0].texts[1], "A+B");

  // a cut never splits an escape
  auto cut = Element("7140", "O");
  cut->AssignNewValue(Variant("AB'CD"), -1);
  cut->SetMaximumLength(3);
  // The limit counts the characters of the value, not the escapes. "AB'CD" is cut to "AB'" first
  // and then escaped, so the written text has 4 characters under a maximum of 3.
  EXPECT_EQ(Commit(*cut), R(0, "AB?'"));

  // without a usable release indicator a value with a terminator is not written
  for (const char* release : {"", "+", "'", ":"}) {
    ctx.release = release;
    ctx.breakOnErrors = false;  // even a report that does not stop keeps the value out
    auto bad = Element("7140", "O", true);
    bad->AssignNewValue(Variant("A+:'"), -1);
    std::pair<uint32_t, std::string> r = Commit(*bad);
    EXPECT_NE(r.first, 0u) << release;
    EXPECT_EQ(r.second, "") << release;
  }
  ctx.release = "";
  ctx.breakOnErrors = true;
  auto bad = Element("7140", "O");
  bad->AssignNewValue(Variant("A+B"), -1);
  EXPECT_EQ(Commit(*bad), R(12378, ""));
  EXPECT_EQ(ctx.reports.back().code, 12378u);
  EXPECT_EQ(ctx.reports.back().severity, 3);
}

TEST_F(Fixture, BinaryElements) {
  std::string path = ::testing::TempDir() + "valid_binary.bin";
  { std::ofstream(path, std::ios::binary) << std::string(300, '\x01'); }
  auto e = Element("784", "O");
  EXPECT_TRUE(e->IsBinary());
  // For a binary element the assigned text is a path: the element opens that file and takes its
  // size as the value length.
  EXPECT_EQ(e->AssignNewValue(Variant(path), -1), 0u);
  EXPECT_EQ(e->GetValueLength(), 300u);
  EXPECT_EQ(e->GetBinaryFileName(), path);
  EXPECT_EQ(e->GetValue(), "");                         // the value field stays
  EXPECT_EQ(e->AssignNewValue(Variant("  "), -1), 0u);  // empty: closes the file, no value
  EXPECT_EQ(e->GetStatus(), 6071);
  EXPECT_EQ(e->GetBinaryFileName(), "");
  // A failed open leaves no value behind, so the length is 0 and not that of the file used before.
  EXPECT_NE(e->AssignNewValue(Variant(path + ".missing"), -1), 0u);
  EXPECT_EQ(e->GetValueLength(), 0u);
  // The data type alone doesn't decide: "B" is binary in the fixture's starting standard but not
  // in EDIFACT, and the answer changes at once for an existing element.
  ctx.standard = 2;
  EXPECT_FALSE(e->IsBinary());
  std::remove(path.c_str());
}

TEST_F(Fixture, ElementXml) {
  ctx.guideline.AddElement("3", "AN", 1, 35, "Name & \"Title\" <short>");
  auto e = Element("3", "O");
  ASSERT_EQ(e->AssignNewValue(Variant("A<B & \"C\" 'D'"), -1), 0u);
  std::string xml;
  uint32_t length = 0;
  // The position "1" is written as "01", while "12" below stays as it is.
  EXPECT_EQ(e->CommitXml("1", &xml, &length, "M"), 0u);
  EXPECT_EQ(xml,
            "<Element Pos=\"01\" ID=\"3\" Description=\"Name &amp; &quot;Title&quot; &lt;short&gt;\" Type=\"AN\" "
            "MinLength=\"1\" MaxLength=\"35\" Value=\"A&lt;B &amp; &quot;C&quot; &apos;D&apos;\"/>");
  EXPECT_EQ(length, xml.size());
  bool ok = false;
  // Reading the text back shows that the escapes undo to the original strings, which the exact
  // comparison above can't prove.
  auto parsed = ParseXml(xml, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["Description"], "Name & \"Title\" <short>");
  EXPECT_EQ(parsed[0]["Value"], "A<B & \"C\" 'D'");

  // a missing description, and an absent optional element
  auto plain = Element("7140", "O");
  plain->AssignNewValue(Variant("X"), -1);
  EXPECT_EQ(plain->CommitXml("12", &xml, &length, "M"), 0u);
  EXPECT_NE(xml.find("Pos=\"12\" ID=\"7140\" Description=\"*NO ELEMENT DESCRIPTION*\""), std::string::npos);
  EXPECT_EQ(plain->GetDictionaryDescription(), "*NO ELEMENT DESCRIPTION*");
  auto none = Element("7140", "O");
  // An absent element empties the output string, unlike an absent composite, which leaves it alone
  // (see CompositeXml).
  EXPECT_EQ(none->CommitXml("2", &xml, &length, "M"), 12202u);
  EXPECT_EQ(xml, "");
}

TEST_F(Fixture, CompositeText) {
  struct Case {
    std::vector<const char*> values;
    const char* requirement;
    uint32_t rc;
    const char* text;
  };
  // An empty component in front or in the middle keeps its separator so that later ones hold their
  // positions, while separators at the end are dropped: "A", "", "C", "" gives "A::C". A composite
  // without data is absent even when mandatory.
  const std::vector<Case> cases = {
      {{"A", "", "C", ""}, "O", 0, "A::C"}, {{"", "B"}, "O", 0, ":B"},      {{"A", "", "", ""}, "O", 0, "A"},
      {{"", "", ""}, "O", 12202, ""},       {{"", "", ""}, "M", 12202, ""},
  };
  for (const Case& c : cases) {
    CInternalCompositeElement comp(&ctx);
    comp.SetContext(&ctx, &ctx);
    comp.Initialize(&segment, &ctx, &ctx, "", c.requirement);
    comp.SetCompositeId("C040");
    CompositeDefinition def{"C040", "Reference", {}, {}};
    for (size_t i = 0; i < c.values.size(); ++i)
      def.components.push_back(ElementReference{"7140", "", "O", "", "", "", 0, 0});
    ASSERT_EQ(comp.PopulateWithElements(def), 0u);
    for (size_t i = 0; i < c.values.size(); ++i) {
      // Empty strings mark components that are never assigned, not ones assigned an empty value.
      if (*c.values[i]) {
        // Positions count from 1. They are needed here because all components share one id, and an
        // id would find the first of them each time.
        ASSERT_EQ(comp.SetElementValue(Variant(int32_t(i + 1)), Variant(c.values[i]), -1), 0u);
      }
    }
    // The junk text and length must be overwritten in each case, the absent ones included.
    std::string text = "junk";
    uint32_t length = 99;
    EXPECT_EQ(comp.Commit(&text, &length), c.rc) << c.text;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(length, text.size());
  }
}

TEST_F(Fixture, CompositeXml) {
  ctx.guideline.AddElement("128", "ID", 2, 3, "Reference Identification Qualifier");
  ctx.guideline.AddElement("127", "AN", 1, 30, "Reference & <Identification>");
  CInternalCompositeElement comp(&ctx);
  comp.Initialize(&segment, &ctx, &ctx, "", "O");
  comp.SetCompositeId("C040");
  comp.SetDescription("Reference \"Identifier\"");
  // The third component repeats the id of the first and never gets a value. Setting "128" below
  // therefore must reach position 1, and the third must not show up in either output.
  ASSERT_EQ(comp.PopulateWithElements(CompositeDefinition{
                "C040",
                "",
                {ElementReference{"128", "", "M", "", "", "", 0, 0}, ElementReference{"127", "", "O", "", "", "", 0, 0},
                 ElementReference{"128", "", "O", "", "", "", 0, 0}},
                {}}),
            0u);
  std::string xml = "kept";
  uint32_t length = 0;
  EXPECT_EQ(comp.CommitXml("1", &xml, &length), 12202u);  // no data in an optional composite
  EXPECT_EQ(xml, "kept");
  ASSERT_EQ(comp.SetElementValue(Variant("128"), Variant("PO"), -1), 0u);
  ASSERT_EQ(comp.SetElementValue(Variant(int32_t(2)), Variant("12&3"), -1), 0u);
  EXPECT_EQ(comp.CommitXml("1", &xml, &length), 0u);
  // The blanks are part of the form being checked: two before Description and one before each
  // closing bracket of the composite's own tags.
  EXPECT_EQ(xml,
            "<Composite Pos=\"01\" ID=\"C040\"  Description=\"Reference &quot;Identifier&quot;\" >"
            "<Element Pos=\"01\" ID=\"128\" Description=\"Reference Identification Qualifier\" Type=\"ID\" "
            "MinLength=\"2\" MaxLength=\"3\" Value=\"PO\"/>"
            "<Element Pos=\"02\" ID=\"127\" Description=\"Reference &amp; &lt;Identification&gt;\" Type=\"AN\" "
            "MinLength=\"1\" MaxLength=\"30\" Value=\"12&amp;3\"/>"
            "</Composite >");
  EXPECT_EQ(length, xml.size());
  bool ok = false;
  auto parsed = ParseXml(xml, &ok);
  ASSERT_TRUE(ok);
  // One composite and two elements: the third component has no data and is left out. The composite
  // comes first because the list follows the start tags.
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0][""], "Composite");
  EXPECT_EQ(parsed[0]["Description"], "Reference \"Identifier\"");
  EXPECT_EQ(parsed[2]["Description"], "Reference & <Identification>");
  EXPECT_EQ(parsed[2]["Value"], "12&3");
  std::string text;
  uint32_t textLength = 0;
  EXPECT_EQ(comp.Commit(&text, &textLength), 0u);
  EXPECT_EQ(text, "PO:12&3");
}

TEST_F(Fixture, ComponentAccess) {
  CInternalCompositeElement comp(&ctx);
  comp.Initialize(&segment, &ctx, &ctx, "", "O");
  comp.SetCompositeId("C040");
  // The guideline has no "128" in this test. AddDataElement takes type, lengths and value from its
  // arguments and needs no definition.
  comp.AddDataElement("128", "", "AB", "ID", 2, 3, "M", nullptr);
  std::string text;
  EXPECT_EQ(comp.GetElementValue(Variant("128"), &text), 0u);
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(comp.GetElementValue(Variant(int16_t(1)), &text), 0u);
  // An unknown id and a position past the end have different codes, and the report names the key
  // as text in both cases.
  EXPECT_EQ(comp.GetElementValue(Variant("999"), &text), 12235u);
  EXPECT_EQ(ctx.reports.back().code, 0x40002FCBu);
  EXPECT_EQ(ctx.reports.back().texts, (std::vector<std::string>{"999", "C040", "", ""}));
  EXPECT_EQ(comp.GetElementValue(Variant(int32_t(5)), &text), 12236u);
  EXPECT_EQ(ctx.reports.back().texts[0], "5");
  // A double is refused as a key even when it is a whole number.
  EXPECT_EQ(comp.GetElementValue(Variant(2.0), &text), 12241u);
  // These forms hide the code: a failed read gives an empty Variant and a failed write gives
  // false.
  EXPECT_EQ(comp.GetDataElementValue(Variant("128")).ToString(), "AB");
  EXPECT_TRUE(comp.GetDataElementValue(Variant("nope")).IsEmpty());
  EXPECT_FALSE(comp.SetDataElementValue(Variant("nope"), Variant("x")));
}

TEST_F(Fixture, ElementAddressing) {
  // PER: 365 stands at 03, 05 and 07; an id finds the lowest position
  Segment per(&ctx);
  per.SetContext(&ctx, &ctx);
  const char* ids[] = {"366", "93", "365", "364", "365", "364", "365", "364"};
  for (const char* id : ids) ASSERT_EQ(per.AddDataElement(id, "", id, "AN", 1, 80, "O", nullptr), 0u);
  // Five more after the eight above make 13, so the first "443" stands at position 9.
  for (int i = 0; i < 5; ++i) per.AddDataElement("443", "", "", "AN", 1, 20, "O", nullptr);
  EXPECT_EQ(per.GetElementCount(), 13);
  CInternalDataElement* found = per.GetElementByKey("365");
  EXPECT_EQ(found, per.GetElementByNum(3));
  EXPECT_EQ(per.GetElementByKey("443"), per.GetElementByNum(9));
  EXPECT_EQ(CInternalComposite::PositionKey(10), "10");
  EXPECT_EQ(CInternalComposite::PositionKey(100), "100");
  EXPECT_EQ(CInternalComposite::PositionKey(7), "07");

  // a segment with a simple element at 1 and a composite at 2 (from a read record)
  Segment seg(&ctx);
  seg.SetContext(&ctx, &ctx);
  SegmentControl components("C003", &ctx);
  components.AddNewItem("HC")->SetElementId("235");
  components.AddNewItem("99213")->SetElementId("234");
  ASSERT_EQ(seg.AddDataElement("CA", "", "x", "AN", 1, 2, "O", nullptr), 0u);
  // Passing the components is what makes this element a composite; the simple ones pass null.
  ASSERT_EQ(seg.AddDataElement("C003", "Procedure", "", "", 0, 0, "M", &components), 0u);
  CInternalDataElement* out = nullptr;
  auto get = [&](Variant key, Variant component) {
    // The pointer is reset before each lookup so that a call which writes nothing can't show the
    // result of the one before.
    out = nullptr;
    return seg.GetElementId(key, component, &out);
  };
  EXPECT_EQ(get(Variant(int32_t(1)), Variant(int32_t(0))), 0u);
  EXPECT_EQ(out, seg.GetElementByNum(1));
  // Component 0 means none. A simple element therefore accepts only 0 of these two, and a
  // composite needs a real component; the mismatch gives 19888 both ways.
  EXPECT_EQ(get(Variant(int32_t(1)), Variant(int32_t(1))), 19888u);
  EXPECT_EQ(get(Variant(int32_t(2)), Variant(int32_t(0))), 19888u);
  EXPECT_EQ(get(Variant(int32_t(2)), Variant(int32_t(1))), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetValue(), "HC");
  EXPECT_EQ(get(Variant(int32_t(2)), Variant("234")), 0u);
  EXPECT_EQ(out->GetValue(), "99213");
  // Success doesn't promise an element: the code is 0 and the pointer stays null, so a caller must
  // test both.
  EXPECT_EQ(get(Variant(int32_t(2)), Variant(int32_t(7))), 0u);  // a missing component: nothing written
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get(Variant("ca"), Variant("")), 0u);  // ids without regard to case
  EXPECT_EQ(out, seg.GetElementByNum(1));
  EXPECT_EQ(get(Variant("2"), Variant("")), 19888u);                     // a numeric string is an id
  EXPECT_EQ(get(Variant(2.0), Variant("")), 12241u);                     // a double is no position here ...
  EXPECT_EQ(seg.FindDataElement(Variant(2.0)), seg.GetElementByNum(2));  // ... but is for the object
  EXPECT_EQ(seg.IsElementComposite(), 1);
  EXPECT_EQ(seg.GetElementByNum(2)->GetComposite()->GetCompositeId(), "C003");
  EXPECT_EQ(seg.GetElementByNum(2)->GetComposite()->GetElementCount(), 2);
  // Pointers found earlier must not be used after this, since released elements may be taken up
  // again by later additions.
  seg.ClearDataElements();
  EXPECT_EQ(seg.GetElementCount(), 0);
}

TEST_F(Fixture, ElementsAddedAgainAreAsNewOnes) {
  // Elements segments let go (a composite, an assigned value) are taken up
  // again by the next ones added, from the segment's own or from those of
  // segments gone: each is as an element made anew with the same texts.
  SegmentControl components("C003", &ctx);
  components.AddNewItem("HC")->SetElementId("235");
  // Leaves behind the two states most likely to show through in a reused element: one that owns a
  // composite, and one whose value was changed by an assignment after it was added.
  auto fill = [&](CInternalComposite& seg) {
    ASSERT_EQ(seg.AddDataElement("C003", "Procedure", "", "", 0, 0, "M", &components), 0u);
    ASSERT_EQ(seg.AddDataElement("380", "Quantity", "12", "N0", 1, 15, "O", nullptr), 0u);
    seg.LastAdded()->AssignNewValue(Variant("77"), -1);
  };
  Segment used(&ctx);
  used.SetContext(&ctx, &ctx);
  fill(used);
  used.ClearDataElements();  // kept by the segment
  {
    // The inner scope ends this segment's life before the next one is filled, so its elements are
    // free to be taken up by "other", which has released none of its own.
    Segment gone(&ctx);  // kept by the keeper
    gone.SetContext(&ctx, &ctx);
    fill(gone);
  }
  Segment other(&ctx);
  other.SetContext(&ctx, &ctx);
  struct Case {
    const char *id, *description, *value, *type;
    uint32_t minLength, maxLength;
    const char* requirement;
  };
  // The second case has empty texts and zero lengths, so anything left from an earlier use would
  // show up in the comparison.
  const Case cases[] = {{"93", "Name", "ACME", "AN", 1, 60, "M"}, {"380", "", "", "N0", 0, 0, "O"}};
  for (CInternalComposite* seg : {static_cast<CInternalComposite*>(&used), static_cast<CInternalComposite*>(&other)}) {
    for (const Case& c : cases) {
      ASSERT_EQ(seg->AddDataElement(c.id, c.description, c.value, c.type, c.minLength, c.maxLength, c.requirement,
                                    nullptr),
                0u);
      const CInternalDataElement* again = seg->LastAdded();
      // The reference element is built by hand with the same texts, so no reuse can touch it, and
      // each property is then compared with it.
      CInternalDataElement made(&ctx);
      made.Initialize(seg, &ctx, &ctx, "", c.requirement);
      made.SetElementId(c.id);
      made.SetDescription(c.description);
      made.SetRawValue(c.value);
      made.SetDataType(c.type);
      made.SetMinimumLength(c.minLength);
      made.SetMaximumLength(c.maxLength);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->GetElementId(), made.GetElementId()) << c.id;
      EXPECT_EQ(again->GetDescription(), made.GetDescription()) << c.id;
      EXPECT_EQ(again->GetValue(), made.GetValue()) << c.id;
      EXPECT_EQ(again->GetDataType(), made.GetDataType()) << c.id;
      EXPECT_EQ(again->GetMinimumLength(), made.GetMinimumLength()) << c.id;
      EXPECT_EQ(again->GetMaximumLength(), made.GetMaximumLength()) << c.id;
      EXPECT_EQ(again->GetRequirement(), made.GetRequirement()) << c.id;
      EXPECT_EQ(again->GetCountText(), made.GetCountText()) << c.id;
      EXPECT_EQ(again->GetValueLength(), made.GetValueLength()) << c.id;
      EXPECT_EQ(again->GetStatus(), made.GetStatus()) << c.id;
      EXPECT_EQ(again->GetDictionaryDescription(), made.GetDictionaryDescription()) << c.id;
      EXPECT_EQ(again->IsComposite(), 0) << c.id;
      EXPECT_EQ(again->GetComposite(), nullptr) << c.id;
      EXPECT_EQ(again->GetOwner(), seg) << c.id;
      // Commit isn't a const method, hence the cast. It comes last because it may change the
      // element's status, which is compared above.
      EXPECT_EQ(Commit(*const_cast<CInternalDataElement*>(again)), Commit(made)) << c.id;
    }
  }
}

namespace {

// A context that runs a client's handler at its first report, as an event
// sink may assign values from inside a report's event.
struct HandlerContext : TestContext {
  std::function<void()> handler;
  uint32_t ReportError(int32_t severity, const char* method, const char* file, int32_t line, uint32_t code,
                       std::string_view t1, std::string_view t2, std::string_view t3, std::string_view t4) override {
    // The handler is taken out before it runs, so a report raised by the nested assignment doesn't
    // start it again. The outer report is recorded only after the handler returns.
    if (auto run = std::exchange(handler, nullptr)) run();
    return TestContext::ReportError(severity, method, file, line, code, t1, t2, t3, t4);
  }
};

}  // namespace

// Uses plain TEST because the Fixture's context can't run a handler.
TEST(Assignment, ChecksOfAnAssignmentMadeInsideAReportStayApart) {
  HandlerContext ctx;
  ctx.guideline.AddElement("380", "N0", 4, 10, "Quantity");
  ctx.guideline.AddElement("93", "AN", 1, 5, "Name");
  Segment segment{&ctx};
  auto make = [&](const char* id) {
    auto e = std::make_unique<CInternalDataElement>(&ctx);
    e->Initialize(&segment, &ctx, &ctx, "01", "O");
    EXPECT_EQ(e->CopyFromDefElement(ElementReference{id, "01", "O", "", "", "", 0, 0}), 0u);
    return e;
  };
  auto quantity = make("380");
  auto name = make("93");
  // "1.5" warns in its data type check; the name is assigned inside that
  // warning, and the quantity is still padded by its own definition.
  ctx.handler = [&] { EXPECT_EQ(name->AssignNewValue(Variant("AB  "), -1), 0u); };
  // The type check of "1.5" reports, and the nested assignment then loads the definition of "93",
  // whose minimum is 1. If the two shared their check data, the quantity would be left as "1.5";
  // with its own minimum of 4 it becomes "01.5".
  EXPECT_EQ(quantity->AssignNewValue(Variant("1.5"), -1), 0u);
  EXPECT_EQ(quantity->GetValue(), "01.5");
  EXPECT_EQ(name->GetValue(), "AB");
  // An empty handler proves that the report did come and that the nested assignment ran.
  EXPECT_FALSE(ctx.handler);
  // Then both check as before; a value held by reference is trimmed too.
  for (const char* text : {"x1", "7"}) EXPECT_EQ(quantity->AssignNewValue(Variant(text), -1), 0u) << text;
  EXPECT_EQ(quantity->GetValue(), "0007");
  Variant held("CD  ");
  EXPECT_EQ(name->AssignNewValue(Variant::ByRef(&held), -1), 0u);
  EXPECT_EQ(name->GetValue(), "CD");
  // The blanks are still there for the second assignment, so trimming through the reference didn't
  // change the caller's variant.
  EXPECT_EQ(name->AssignNewValue(Variant::ByRef(&held), 4), 0u);
  EXPECT_EQ(name->GetValue(), "CD  ");
  EXPECT_EQ(quantity->AssignNewValue(Variant("12"), -1), 0u);
  EXPECT_EQ(quantity->GetValue(), "0012");
}
