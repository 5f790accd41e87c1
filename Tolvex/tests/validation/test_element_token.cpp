// Element checks: every data type of both standards, the codes and
// severities of the findings, the break settings, the I15 exemption, code
// lists with implementations and partitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/ElementToken.h"

using namespace tolvex::engine;
using tolvex::engine::testing::TestContext;

namespace {

// A segment record that keeps the element acknowledgement errors.
struct AckRecord : ElementRecord {
  std::vector<uint32_t> codes;
  // The position arrives as a view, so it is copied into a string that stays valid after the call
  // that reported it.
  std::vector<std::string> positions;
  // Code lists match an implementation's use partly by this number. The value 3 fits uses such as
  // {"850", "3", "2"}, and tests assign other values to move the record to another segment.
  int32_t ordinal = 3;
  // RecordId returns a reference, so the text has to live in the record and not in a temporary.
  std::string id = "REF";
  void ReportElementError(std::string_view pos, std::string_view, std::string_view, uint32_t code) override {
    codes.push_back(code);
    positions.push_back(std::string(pos));
  }
  int32_t Ordinal() const override { return ordinal; }
  const std::string& RecordId() const override { return id; }
  CElementToken* FindItem(std::string_view) const override { return nullptr; }
  // The copy constructor duplicates the whole record, including the codes and positions collected
  // so far.
  std::unique_ptr<ElementRecord> Clone() const override { return std::make_unique<AckRecord>(*this); }
};

// One row of the data type table. Reports go to the context and acknowledgements to the record,
// and the two can differ: X12 N1 with "12-" reports nothing to the context but leaves 12402 on the
// record.
struct TypeCase {
  int32_t standard;
  const char* type;
  const char* value;
  uint32_t result;                // without reporting
  std::vector<uint32_t> reports;  // codes reported, in order
  std::vector<uint32_t> acks;     // element acknowledgement codes on the record
};

// Puts the value in quotes so that empty values and leading blanks remain visible in a failure
// message.
std::string Name(const TypeCase& c) { return std::to_string(c.standard) + "/" + c.type + "/'" + c.value + "'"; }

}  // namespace

TEST(ElementToken, DataTypesWithoutReporting) {
  // The date rows pin down several readings of one text. "991301" is no YYMMDD date, as there is
  // no month 13, but passes as year 9913, month 01 with the day still to come; "99130132"
  // completes it with day 32 and fails. "990100" fails both ways, through day 00 or month 00.
  // February 29 passes for 2023 and 1900 too, so a leap year rule would break these rows.
  const std::vector<TypeCase> cases = {
      // X12 numeric Nn
      {1, "N2", "-125", 0, {}, {}},
      {1, "N2", "12.5", 12402, {0x40003063}, {12402}},
      {1, "N0", "1.5", 12402, {0x40003062}, {12402}},
      {1, "N", ".5", 12402, {0x40003062}, {12402}},
      {1, "N", "+125", 0, {0x40003061}, {12385}},
      {1, "N1", "12-", 12402, {}, {12402}},
      {1, "N1", "1A", 12402, {}, {12402}},
      {1, "N2  ", "12", 0, {}, {}},
      {1, "N3", "", 0, {}, {}},
      // X12 decimal R
      {1, "R", "1.5E-3", 0, {}, {}},
      {1, "R", "-.5", 12403, {}, {12403}},
      {1, "R", "1E5.3", 0, {}, {}},
      {1, "R", ".5", 0, {}, {}},
      {1, "R", "1E+5", 0, {0x40003061}, {12385}},
      {1, "R", "+1", 0, {0x40003061}, {12385}},
      {1, "R", "1.2.3", 12403, {}, {12403}},
      {1, "R", "1,5", 12403, {}, {12403}},
      {1, "R2", "-", 0, {}, {}},
      // X12 identifier
      {1, "ID", "A B", 0, {}, {}},
      {1, "ID", " AB", 12404, {}, {12404}},
      {1, "ID", "A-B", 12404, {}, {12404}},
      // X12 string
      {1, "AN", "AB\x01\x02", 0, {0x40003112, 0x40003112}, {12562, 12562}},
      {1, "AN", "Any text: (#1) & [x]!", 0, {}, {}},
      // X12 date
      {1, "DT", "20240229", 0, {}, {}},
      {1, "DT", "20230229", 0, {}, {}},
      {1, "DT", "19000229", 0, {}, {}},
      {1, "DT", "20240230", 12406, {}, {12406}},
      {1, "DT", "991231", 0, {}, {}},
      {1, "DT", "9912", 0, {}, {}},
      {1, "DT", "991301", 0, {}, {}},  // a beginning of CCYYMMDD
      {1, "DT", "99130132", 12406, {}, {12406}},
      {1, "DT", "990100", 12406, {}, {12406}},
      {1, "DT", "20240431", 12406, {}, {12406}},
      {1, "DT", "2024A", 12406, {}, {12406}},
      {1, "DT", "202401311", 12406, {}, {12406}},
      // X12 time
      {1, "TM", "2359", 0, {}, {}},
      {1, "TM", "235959123", 0, {}, {}},
      {1, "TM", "2360", 12407, {}, {12407}},
      {1, "TM", "2400", 12407, {}, {12407}},
      {1, "TM", "23", 0, {}, {}},
      {1, "TM", "123065", 12407, {}, {12407}},
      {1, "TM", "12:30", 12407, {}, {12407}},
      // X12 binary and unknown types
      {1, "B", "\x01\x02 anything", 0, {}, {}},
      {1, "XX", "A", 12200, {}, {12200}},
      // EDIFACT
      {2, "N", "12,5", 12402, {}, {}},
      {2, "N", "12.5", 0, {}, {}},
      {2, "N", "+3", 0, {0x40003061}, {12385}},
      {2, "AN", "\x01\x02", 0, {}, {}},
      {2, "A", "AB\x01", 0, {0x40003112}, {12562}},
      {2, "X", "\x01", 0, {}, {}},
      // another standard: no rules
      {0, "N0", "x", 0, {}, {}},
  };
  for (const TypeCase& c : cases) {
    // A new context and record for each row keep the findings of one value out of the comparison
    // for the next.
    TestContext ctx;
    AckRecord record;
    CElementToken token(&ctx, &record);
    token.SetDataType(c.type);
    token.SetValue(c.value);
    token.SetElementId("128");
    token.position = "2";
    // With false as the second argument the warnings 0x40003061 to 0x40003063 and 0x40003112 still
    // reach the context, but the final finding on the value does not. It comes back as the result
    // instead: N2 with "12.5" returns 12402 here, while with true it reports 0x20003072 and
    // returns 0 under the default settings.
    EXPECT_EQ(token.Verify(c.standard, false), c.result) << Name(c);
    // The whole vector is compared, so order and repetition count: "AB\x01\x02" must give
    // 0x40003112 twice, once for each control character.
    EXPECT_EQ(ctx.Codes(), c.reports) << Name(c);
    EXPECT_EQ(record.codes, c.acks) << Name(c);
  }
}

// The checks found once for a definition's data type judge as the type itself does.
TEST(ElementToken, PreparedChecksAgreeWithTheType) {
  // The list mixes types padded with blanks, an empty type, types with a length suffix and types
  // that only one standard knows, so that preparing a type is tested on odd spellings as well.
  const char* types[] = {"N2", "N0 ", "R", "ID", "ID  ", "AN", "DT", "TM", "B", "XX", "", "A", "AN3", "X"};
  const char* values[] = {"12", "1.5", "+1", "A-B", "AB\x01", "20240230", "2400", "x"};
  const int32_t standards[] = {kStandardX12, kStandardEdifact, 0};
  for (const int32_t standard : standards) {
    for (const char* type : types) {
      // The checks are found without naming a standard and are then used for each value. The
      // standard is only given to Verify, so one prepared object must serve X12, EDIFACT and the
      // standard 0 alike.
      const TypeChecks checks = TypeChecks::Of(type);
      for (const char* value : values) {
        const std::string name = std::to_string(standard) + "/'" + type + "'/" + value;
        // Each token gets its own context and record. With shared ones the findings of both would
        // run together and a difference could not be seen.
        TestContext byType, prepared;
        AckRecord typeRecord, preparedRecord;
        CElementToken a(&byType, &typeRecord), b(&prepared, &preparedRecord);
        for (CElementToken* t : {&a, &b}) {
          t->SetDataType(type);
          t->SetValue(value);
          t->SetElementId("128");
        }
        // The token that looks its type up serves as the reference. No expected values are listed
        // here; they are pinned by the tables of the other tests.
        EXPECT_EQ(b.Verify(standard, checks, true), a.Verify(standard, true)) << name;
        EXPECT_EQ(prepared.Codes(), byType.Codes()) << name;
        EXPECT_EQ(preparedRecord.codes, typeRecord.codes) << name;
      }
    }
  }
  // Coded tells whether code lists apply to the type under a standard. The trailing blank in "ID "
  // must not matter, and AN gives opposite answers for X12 and EDIFACT.
  EXPECT_TRUE(TypeChecks::Of("ID ").Coded(kStandardX12));
  EXPECT_FALSE(TypeChecks::Of("AN").Coded(kStandardX12));
  EXPECT_TRUE(TypeChecks::Of("AN").Coded(kStandardEdifact));
  EXPECT_FALSE(TypeChecks::Of("N").Coded(kStandardEdifact));
}

TEST(ElementToken, SeveritiesAndArguments) {
  TestContext ctx;
  // A token may have no record. The findings then go to the context alone.
  CElementToken token(&ctx, nullptr);
  token.SetDataType("N2");
  token.SetValue("12.5");
  token.SetElementId("380");
  EXPECT_EQ(token.Verify(1, true), 0u);  // warnings do not stop by default
  // ASSERT ends the test here when the count is wrong, because the lines below index into the
  // vector.
  ASSERT_EQ(ctx.reports.size(), 2u);
  EXPECT_EQ(ctx.reports[0].code, 0x40003063u);
  EXPECT_EQ(ctx.reports[0].severity, 3);
  EXPECT_EQ(ctx.reports[0].texts[0], "12.5");
  // The two findings order their texts differently. The warning carries the value and then the
  // type; the second finding puts the element id between them, which moves the type to index 2.
  EXPECT_EQ(ctx.reports[0].texts[1], "N2");
  EXPECT_EQ(ctx.reports[1].code, 0x20003072u);
  EXPECT_EQ(ctx.reports[1].severity, 2);
  EXPECT_EQ(ctx.reports[1].texts[0], "12.5");
  EXPECT_EQ(ctx.reports[1].texts[1], "380");
  EXPECT_EQ(ctx.reports[1].texts[2], "N2");
}

TEST(ElementToken, BreakOnWarningsDecides) {
  struct Case {
    const char* type;
    const char* value;
    const char* id;
    bool breakOnWarnings;
    uint32_t result;
    std::vector<uint32_t> reports;
  };
  // With the setting on, "12.5" as N2 still gives both reports and fails with the second finding's
  // 12402, whereas "+125" as N0 stops at its warning with 12385. With the setting off the same
  // reports appear but the result is 0.
  const std::vector<Case> cases = {
      {"N2", "12.5", "380", false, 0, {0x40003063, 0x20003072}},
      {"N2", "12.5", "380", true, 12402, {0x40003063, 0x20003072}},
      {"N0", "+125", "380", false, 0, {0x40003061}},
      // the warning's result fails the value and nothing more is reported
      {"N0", "+125", "380", true, 12385, {0x40003061}},
      {"R", "+1", "380", true, 12385, {0x40003061}},
      {"AN", "A\x01", "93", false, 0, {0x40003112}},
      {"AN", "A\x01", "93", true, 12562, {0x40003112}},
      {"AN", "A\x01", "I15", true, 0, {}},
      {"ID", " A", "98", true, 12404, {0x20003074}},
      {"DT", "20241301", "373", true, 12406, {0x20003076}},
      {"TM", "2500", "337", true, 12407, {0x20003077}},
      {"R", "x", "782", true, 12403, {0x20003073}},
      {"XX", "x", "1", false, 0, {0x20002FA8}},
      {"XX", "x", "1", true, 12200, {0x20002FA8}},
  };
  for (const Case& c : cases) {
    TestContext ctx;
    // The token keeps a pointer to this context, so the setting only has to be in place before
    // Verify runs.
    ctx.breakOnWarnings = c.breakOnWarnings;
    CElementToken token(&ctx, nullptr);
    token.SetDataType(c.type);
    token.SetValue(c.value);
    token.SetElementId(c.id);
    EXPECT_EQ(token.Verify(1, true), c.result) << c.type << " " << c.value << " " << c.breakOnWarnings;
    EXPECT_EQ(ctx.Codes(), c.reports) << c.type << " " << c.value;
  }
}

TEST(ElementToken, I15IsExemptFromTheCharacterSet) {
  TestContext ctx;
  CElementToken token(&ctx, nullptr);
  token.SetDataType("AN");
  token.SetValue("\x01\x02");
  token.SetElementId("I15");
  EXPECT_EQ(token.Verify(1, true), 0u);
  EXPECT_TRUE(ctx.reports.empty());
  // Only the element id changes; type and value stay. This shows that the exemption hangs on the
  // id and not on the AN type.
  token.SetElementId("I16");
  EXPECT_EQ(token.Verify(1, true), 0u);
  // The context was not cleared, but the first Verify left nothing in it. Both reports therefore
  // belong to I16, one for each of the two control characters.
  EXPECT_EQ(ctx.reports.size(), 2u);
}

// The quiet check answers true exactly where a token's Verify passes with
// no report and no acknowledgement (assignment then takes no checker).
TEST(ElementToken, QuietPassAgreesWithVerify) {
  // The field quiet is the expected answer for both ways of checking, the full Verify and
  // PassesQuietly.
  struct Case {
    int32_t standard;
    const char* type;
    const char* id;
    const char* value;
    bool quiet;
  };
  // Some literals are split or continue with a letter outside A to F on purpose. A hex escape
  // takes in each hex digit that follows, so "\x80" directly before "BCDEF" would be read as one
  // oversized escape. In the overlap rows, "ABCDEFGH\x01" has nine characters: the first word
  // covers indexes 0 to 7 and the last one 1 to 8, which is how the bad character at index 8 is
  // reached.
  const Case cases[] = {
      {1, "N0", "380", "12", true},
      {1, "N0", "380", "-12", true},
      {1, "N2", "380", "", true},
      {1, "N0", "380", "+12", false},
      {1, "N0", "380", "1.5", false},
      {1, "N", "380", "12-", false},
      {1, "N2  ", "380", "77", true},
      {1, "R", "212", "1.25", true},
      {1, "R", "212", "-.5", false},
      {1, "R", "212", "1E-3", true},
      {1, "R", "212", "1E+3", false},
      {1, "R", "212", "+1", false},
      {1, "R", "212", "1,5", false},
      {1, "ID", "98", "ST", true},
      {1, "ID", "98", "A B", true},
      {1, "ID", "98", " AB", false},
      {1, "AN", "93", "PO BOX 4000", true},
      {1, "AN", "93", "AB\x01", false},
      {1, "AN", "I15", "AB\x01", true},
      {1, "DT", "373", "20261217", true},
      {1, "DT", "373", "20260230", false},
      {1, "TM", "337", "2359", true},
      {1, "TM", "337", "2360", false},
      {1, "B", "785", "\x01x", true},
      {1, "XX", "1", "A", false},
      {1, "", "1", "A", false},
      {2, "N", "6060", "12.5", true},
      {2, "N", "6060", "+3", false},
      {2, "N", "6060", "12,5", false},
      {2, "AN", "3036", "\x01", true},
      {2, "A", "3036", "AB", true},
      {2, "A", "3036", "AB\x01", false},
      {2, "X", "3036", "\x01", true},
      {0, "N0", "380", "x", true},
      // long texts: eight characters at a time, then the rest
      {1, "AN", "93", "SHIP TO WAREHOUSE ~{}|", true},
      {1, "AN", "93", "ABC^EFGHIJ", false},
      {1, "AN", "93", "ABCDEFGHIJ`", false},
      {1, "AN", "93", "ABCDEFG\x7f", false},
      {1, "AN", "93",
       "\x80"
       "BCDEFGHIJKLMNOPQ",
       false},
      {1, "AN", "93", "ABCDEFGHIJKLMNO\x1f", false},
      {1, "AN", "93", "ABCDEFGH\xffIJKLMNOP", false},
      // the last word ends with the value: it overlaps the one before
      {1, "AN", "93", "ABCDEF\x01", false},
      {1, "AN", "93", "ABCDEFGH\x01", false},
      {1, "AN", "93", "ABCDEFGH^JKLMNO", false},
      {1, "AN", "93", "ABCDEFGHIJKLMNOPQ", true},
      {2, "A", "3036", " !\"#$%&'()*+,-./0123456789:;<=>?@[\\]_{|}~", true},
  };
  for (const Case& c : cases) {
    TestContext ctx;
    AckRecord record;
    CElementToken token(&ctx, &record);
    token.SetDataType(c.type);
    token.SetElementId(c.id);
    token.SetValue(c.value);
    // A result of 0 is not enough: "+12" as N0 returns 0 by default but leaves a warning. Verify
    // has to stand first, since && evaluates from left to right and the two lists are filled by
    // that call.
    const bool passed = token.Verify(c.standard, true) == 0 && ctx.reports.empty() && record.codes.empty();
    const std::string name = std::to_string(c.standard) + "/" + c.type + "/'" + c.value + "'";
    EXPECT_EQ(passed, c.quiet) << name;
    // Both answers are compared with the table and not just with each other, so an error common to
    // both would still show.
    EXPECT_EQ(PassesQuietly(c.standard, c.type, c.id, c.value), c.quiet) << name;
  }
}

TEST(ElementToken, CheckLength) {
  // Neither a context nor a record is needed, because the length check works on the three numbers
  // alone.
  CElementToken t(nullptr, nullptr);
  struct Case {
    int32_t len, min, max, result;
  };
  // The result is -1 for too short, 1 for too long and 0 for fitting, with both limits included. A
  // maximum of 0 means no upper limit: length 50 with limits 1 and 0 fits, while length 0 is still
  // too short for a minimum of 1.
  for (Case c : {Case{0, 1, 0, -1}, Case{0, 1, 5, -1}, Case{3, 1, 2, 1}, Case{2, 1, 2, 0}, Case{50, 1, 0, 0},
                 Case{6, 6, 6, 0}}) {
    // The length is set directly and no value is given, so the check must rely on valueLength.
    t.valueLength = c.len;
    t.minLength = c.min;
    t.maxLength = c.max;
    EXPECT_EQ(t.CheckLength(), c.result) << c.len << " " << c.min << " " << c.max;
  }
}

// A refilled token holds exactly the new value, shorter, longer or as long
// as the one before, and its length.
TEST(ElementToken, ARefillReplacesTheWholeValue) {
  // The pairs cover growing, shrinking, equal and empty values. Going from "ABCDEF" to "XY" would
  // show leftovers such as "XYCDEF" if only the new characters were written over the old ones.
  const struct {
    std::string before, after;
  } cases[] = {
      {"ABCDEF", "XY"}, {"AB", "WXYZ"}, {"ABC", "XYZ"}, {"ABC", ""}, {"", "Q"},
      {std::string(40, 'a'), "short"}, {"s", std::string(40, 'b')}, {std::string(20, 'c'), std::string(16, 'd')},
  };
  for (const auto& c : cases) {
    CElementToken token(nullptr, nullptr);
    token.Refill(nullptr, nullptr, "REF", c.before, "1");
    token.Refill(nullptr, nullptr, "REF", c.after, "2");
    EXPECT_EQ(token.GetValue(), c.after) << c.before;
    // The length is kept in a field of its own, which CheckLength reads, so a refill has to update
    // it together with the text.
    EXPECT_EQ(token.valueLength, static_cast<int32_t>(c.after.size())) << c.before;
    EXPECT_EQ(token.GetPosition(), "2");
  }
}

TEST(ElementToken, CopyKeepsEverythingAndCopiesComponents) {
  TestContext ctx;
  CElementToken a(&ctx, nullptr);
  a.SetValue("v");
  a.SetDataType("AN");
  a.SetElementId("C040");
  a.position = "4";
  a.requirement = "M";
  a.minLength = 1;
  a.maxLength = 9;
  a.passed = 1;
  a.status = 7;
  // The components move into the token, which owns them from here on.
  a.SetComponents(std::make_unique<AckRecord>());
  // The target starts without a context and with no values set, so whatever is found in it below
  // came from the copy.
  CElementToken b(nullptr, nullptr);
  b.CopyFrom(a);
  EXPECT_EQ(b.GetValue(), "v");
  EXPECT_EQ(b.GetElementId(), "C040");
  EXPECT_EQ(b.GetPosition(), "4");
  EXPECT_EQ(b.requirement, "M");
  EXPECT_EQ(b.maxLength, 9);
  EXPECT_EQ(b.passed, 1);
  EXPECT_EQ(b.status, 7);
  ASSERT_NE(b.GetComponents(), nullptr);
  // Each token owns its components, so the copy must hold a different object. With the same
  // pointer in both, changing or destroying one token would affect the other.
  EXPECT_NE(b.GetComponents(), a.GetComponents());
}

TEST(ElementToken, ATokenTextShowsWhatItWasGivenLastAndACopyHoldsItsOwn) {
  const std::string definition = "Purchase Order Number";
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // text and the definition are passed in.
    void (*act)(TokenText& text, const std::string& definition);
    const char* shown;
  };
  // The last two rows assign from text that the object itself currently shows. In the "Own" row
  // the source is a view into its own characters, so clearing or overwriting them before they are
  // read would lose the expected "wn".
  const Case cases[] = {
      {"assigned", [](TokenText& t, const std::string&) { t = "M"; }, "M"},
      {"referred", [](TokenText& t, const std::string& d) { t.Refer(d); }, "Purchase Order Number"},
      {"assigned after a reference", [](TokenText& t, const std::string& d) { t.Refer(d), t = "O"; }, "O"},
      {"referred after an assignment", [](TokenText& t, const std::string& d) { t = "O", t.Refer(d); },
       "Purchase Order Number"},
      {"cleared after a reference", [](TokenText& t, const std::string& d) { t.Refer(d), t.Clear(); }, ""},
      {"cleared after an assignment", [](TokenText& t, const std::string&) { t = "O", t.Clear(); }, ""},
      {"assigned the referred text", [](TokenText& t, const std::string& d) { t.Refer(d), t = t.str(); },
       "Purchase Order Number"},
      {"assigned a part of its own text",
       [](TokenText& t, const std::string&) { t = "Own", t = std::string_view(t.str()).substr(1); }, "wn"},
  };
  for (const Case& c : cases) {
    // The text referred to lives on the heap so that it can be destroyed at a chosen moment while
    // the token texts still exist.
    auto referred = std::make_unique<std::string>(definition);
    TokenText text;
    c.act(text, *referred);
    EXPECT_EQ(text, c.shown) << c.name;
    EXPECT_EQ(text.size(), std::string_view(c.shown).size()) << c.name;
    // Copy construction and copy assignment are separate paths, and both must take over the
    // characters themselves even when the source only refers to them. From the reset on, the
    // original text is no longer read, since it may refer to the destroyed string.
    TokenText copy(text);
    TokenText assigned;
    assigned = text;
    referred.reset();  // a copy outlives the text referred to
    EXPECT_EQ(copy, c.shown) << c.name;
    EXPECT_EQ(assigned, c.shown) << c.name;
  }
}

// ---- code lists ----

namespace {
CodePartition Part(std::vector<std::string> v) { return CodePartition{std::move(v)}; }
}  // namespace

TEST(ElementTokenCodes, PartitionsAreMatchedInOrder) {
  TestContext ctx;
  // Indexing creates the entry for the element, and the reference lets the list be filled in
  // place.
  CodeList& list = ctx.guideline.codes["235"];
  list.elementId = "235";
  // A valid code takes one value from each partition, joined in partition order. These two lists
  // allow A1, A2, B1 and B2.
  list.partitions = {Part({"A", "B"}), Part({"1", "2"})};
  struct Case {
    const char* value;
    uint32_t report;
  };
  // The failing rows break the rule in different ways: "A3" and "AB" have a wrong second part,
  // "1A" has the parts reversed, "A" lacks the second part, and "A12" has a character left over.
  for (Case c : {Case{"A1", 0}, Case{"A2", 0}, Case{"B1", 0}, Case{"B2", 0}, Case{"A3", 0x400030B3},
                 Case{"AB", 0x400030B3}, Case{"1A", 0x400030B3}, Case{"A", 0x400030B3}, Case{"A12", 0x400030B3}}) {
    ctx.Clear();
    AckRecord record;
    CElementToken token(&ctx, &record);
    token.SetDataType("ID");
    token.SetElementId("235");
    token.SetValue(c.value);
    EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 0u) << c.value;  // a warning that does not stop
    if (c.report) {
      ASSERT_EQ(ctx.reports.size(), 1u) << c.value;
      EXPECT_EQ(ctx.reports[0].code, c.report);
      // The severity cannot be read off the leading digit of the code. This finding has severity
      // 2, while 0x40003063 in the data type checks has severity 3.
      EXPECT_EQ(ctx.reports[0].severity, 2);
      EXPECT_EQ(ctx.reports[0].texts[0], c.value);
      EXPECT_EQ(ctx.reports[0].texts[1], "235");
      EXPECT_EQ(record.codes, std::vector<uint32_t>{12467});
    } else {
      EXPECT_TRUE(ctx.reports.empty()) << c.value;
    }
  }
  ctx.Clear();
  ctx.breakOnWarnings = true;
  CElementToken token(&ctx, nullptr);
  token.SetDataType("ID");
  token.SetElementId("235");
  token.SetValue("A3");
  // Turning the setting on makes the same finding return the code that otherwise only appears as
  // an acknowledgement.
  EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 12467u);
  // a guideline that keeps an index of its own answers instead
  ctx.guideline.listCodeAnswer = 1;
  EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 0u);
  ctx.guideline.listCodeAnswer = 0;
  token.SetValue("A1");
  // The guideline's answer wins in both directions. It accepted "A3", which the partitions reject,
  // and now refuses "A1", which they contain.
  EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 12467u);
}

TEST(ElementTokenCodes, WhereCodeChecksApply) {
  TestContext ctx;
  ctx.guideline.codes["98"].partitions = {Part({"BT", "ST"})};
  // Returns the result and the reports as a pair, so each expectation below checks both. The
  // context is cleared first because the calls share it.
  auto check = [&](int32_t standard, const char* type, const char* value) {
    ctx.Clear();
    CElementToken token(&ctx, nullptr);
    token.SetDataType(type);
    token.SetElementId("98");
    token.SetValue(value);
    uint32_t rc = token.VerifyCode(&ctx, standard, "");
    return std::make_pair(rc, ctx.Codes());
  };
  using R = std::pair<uint32_t, std::vector<uint32_t>>;
  EXPECT_EQ(check(1, "ID", "BT"), R(0, {}));
  EXPECT_EQ(check(1, "ID", "XX"), R(0, {0x400030B3}));
  EXPECT_EQ(check(1, "AN", "XX"), R(0, {}));  // X12: ID only
  EXPECT_EQ(check(2, "AN", "XX"), R(0, {0x400030B3}));
  EXPECT_EQ(check(2, "A", "XX"), R(0, {0x400030B3}));
  EXPECT_EQ(check(2, "N", "XX"), R(0, {}));
  // An unknown standard has no code checks, even for ID.
  EXPECT_EQ(check(3, "ID", "XX"), R(0, {}));
  // an element without a code list, a list without partitions, no guideline, a failing lookup
  ctx.guideline.codes["99"];
  {
    ctx.Clear();
    CElementToken token(&ctx, nullptr);
    token.SetDataType("ID");
    token.SetElementId("97");
    token.SetValue("X");
    EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 0u);
    token.SetElementId("99");
    EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 0u);
    // The context was not cleared between the two calls, so this single entry also shows that
    // element 97, which has no list, reported nothing. The entry for 99 exists but has no
    // partitions, and that is a finding of its own.
    EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x400030B4});
    ctx.Clear();
    ctx.hasGuideline = false;
    EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 0u);
    ctx.hasGuideline = true;
    ctx.guideline.failCode = 12367;
    // A failing lookup returns its own code even though warnings do not stop here, and it adds no
    // report.
    EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 12367u);
    EXPECT_TRUE(ctx.reports.empty());
  }
}

// The parameter selects the lookup: true builds the index of uses, false leaves the list to be
// walked.
class ElementTokenImplementations : public ::testing::TestWithParam<bool> {};

// The same answers whether the list's uses are indexed or walked.
TEST_P(ElementTokenImplementations, ApplyByUse) {
  TestContext ctx;
  CodeList& list = ctx.guideline.codes["66"];
  // A single partition holds complete codes, so "91" is one value and not "9" followed by "1".
  list.partitions = {Part({"1", "9", "91"})};
  CodeImplementation impl;
  // A use names the transaction set, the segment's ordinal and the element's position. It fits a
  // token at position "2" in a record with ordinal 3, checked for set 850.
  impl.uses = {CodeUse{"850", "3", "2"}};
  impl.partitions = {Part({"91", "92"})};
  // a second implementation of the same use, and one of another use
  CodeImplementation second;
  second.uses = {CodeUse{"850", "5", "2"}, CodeUse{"850", "3", "2"}};
  second.partitions = {Part({"93"})};
  CodeImplementation other;
  // The ordinal 4 will match a record below but the position "1" will not, as the tokens sit at
  // "2". One matching part is not enough for a use to apply.
  other.uses = {CodeUse{"850", "4", "1"}};
  other.partitions = {Part({"1"})};
  list.implementations = {impl, second, other};
  // The implementations are copied into the list before this, so indexing has to follow that
  // assignment to see them.
  if (GetParam()) list.IndexUses();
  EXPECT_EQ(list.usesIndexed, GetParam());
  auto check = [&](const char* set, int32_t ordinal, const char* value, AckRecord* record) {
    ctx.Clear();
    // The record is reused from call to call, so its ordinal is set and its old codes are removed
    // before each check.
    record->ordinal = ordinal;
    record->codes.clear();
    CElementToken token(&ctx, record);
    token.SetDataType("ID");
    token.SetElementId("66");
    token.SetValue(value);
    token.position = "2";
    uint32_t rc = token.VerifyCode(&ctx, 1, set);
    return std::make_pair(rc, ctx.Codes());
  };
  using R = std::pair<uint32_t, std::vector<uint32_t>>;
  AckRecord record;
  // "92" is not a standard code, yet it passes: once an implementation applies, its codes are
  // decisive and the standard partitions are not asked.
  EXPECT_EQ(check("850", 3, "92", &record), R(0, {}));
  EXPECT_EQ(check("850", 3, "93", &record), R(0, {}));            // the second implementation's
  EXPECT_EQ(check("850", 5, "93", &record), R(0, {}));            // its other use
  EXPECT_EQ(check("850", 5, "92", &record), R(0, {0x400030B2}));  // only the second applies there
  // "1" is a standard code but is refused here. The codes of the two applying implementations are
  // taken together, giving 91, 92 and 93.
  EXPECT_EQ(check("850", 3, "1", &record), R(0, {0x400030B2}));   // not among the implementations' codes
  // The acknowledgement 12466 differs from the 12467 given for a value outside the standard list,
  // so the two cases can be told apart on the record as well.
  EXPECT_EQ(record.codes, std::vector<uint32_t>{12466});
  EXPECT_EQ(check("810", 3, "1", &record), R(0, {}));  // no applying use: standard codes
  EXPECT_EQ(check("810", 3, "92", &record), R(0, {0x400030B3}));
  EXPECT_EQ(check("850", 4, "1", &record), R(0, {}));  // another segment (the element's position differs)
  EXPECT_EQ(check("850", 3, "3", &record), R(0, {0x400030B2}));
  EXPECT_EQ(check("", 3, "92", &record), R(0, {0x400030B3}));  // no transaction set
  // a token without a segment record matches no use
  ctx.Clear();
  CElementToken token(&ctx, nullptr);
  token.SetDataType("ID");
  token.SetElementId("66");
  token.SetValue("1");
  token.position = "2";
  // Without a record there is no ordinal to compare, so the standard codes decide and "1" passes.
  // With the record at ordinal 3 the same value was reported.
  EXPECT_EQ(token.VerifyCode(&ctx, 1, "850"), 0u);
  EXPECT_TRUE(ctx.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(WalkedAndIndexed, ElementTokenImplementations, ::testing::Bool());

TEST(ElementTokenCodes, UseKeysAreExactAndTooLongTextsAreNotIndexed) {
  // the texts' boundaries are part of the key
  EXPECT_NE(CodeUseKey("85", "03", "2").view(), CodeUseKey("850", "3", "2").view());
  // Simply joined, both sides would read "85032". The key has to keep track of where each text
  // ends, or uses of different segments would be confused.
  EXPECT_NE(CodeUseKey("850", "3", "2").view(), CodeUseKey("850", "32", "").view());
  EXPECT_EQ(CodeUseKey("850", "3", "2").view(), CodeUseKey("850", "3", "2").view());
  // A key built from three empty texts still counts as a key. Being empty is reserved for the
  // default key and for texts that do not fit.
  EXPECT_FALSE(CodeUseKey("", "", "").empty());
  EXPECT_TRUE(CodeUseKey().empty());
  EXPECT_TRUE(CodeUseKey(std::string(256, 'x'), "3", "2").empty());  // a text too long
  EXPECT_TRUE(CodeUseKey(std::string(40, 'x'), std::string(40, 'y'), "2").empty());  // a key too long
  CodeList list;
  CodeImplementation impl;
  impl.uses = {CodeUse{std::string(256, 'x'), "3", "2"}};
  list.implementations = {impl};
  list.IndexUses();
  // One use without a key keeps the whole list unindexed. A partial index would miss that use,
  // whereas walking the list still finds it.
  EXPECT_FALSE(list.usesIndexed);
  EXPECT_TRUE(list.byUse.empty());
}

TEST(ElementTokenCodes, FivePartitionsOfAHundredCodesAtOnce) {
  // 100^5 candidates: enumerating them would never end.
  TestContext ctx;
  CodeList& list = ctx.guideline.codes["1270"];
  for (int p = 0; p < 5; ++p) {
    CodePartition part;
    // Each partition has its own letter, giving A0 to A99, B0 to B99 and so on up to E99.
    for (int v = 0; v < 100; ++v) part.values.push_back(std::string(1, char('A' + p)) + std::to_string(v));
    list.partitions.push_back(part);
  }
  CElementToken token(&ctx, nullptr);
  token.SetDataType("ID");
  token.SetElementId("1270");
  // Splits into A7, B99, C0, D10 and E55. Values such as D1 and D10 share a beginning, so the
  // matcher has to consider more than one length for a part.
  token.SetValue("A7B99C0D10E55");
  EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 0u);
  EXPECT_TRUE(ctx.reports.empty());
  // The last partition ends at E99. E10 and E1 both match the start of "E100" but leave characters
  // over, so the value is refused.
  token.SetValue("A7B99C0D10E100");
  EXPECT_EQ(token.VerifyCode(&ctx, 1, ""), 0u);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x400030B3});
  // values of different lengths in one partition: "1"+"12" and "11"+"2" both reach "112"
  EXPECT_TRUE(MatchesPartitions("112", std::vector<CodePartition>{Part({"1", "11"}), Part({"12", "3"})}.data(), 2));
  // After "1" the rest is "13" and after "11" it is "3"; the second partition has neither.
  EXPECT_FALSE(MatchesPartitions("113", std::vector<CodePartition>{Part({"1", "11"}), Part({"12", "2"})}.data(), 2));
  std::string longValue(300, 'x');
  EXPECT_TRUE(MatchesPartitions(
      longValue, std::vector<CodePartition>{Part({std::string(150, 'x')}), Part({std::string(150, 'x')})}.data(), 2));
}

TEST(ElementTokenCodes, PartitionMatchingAgreesWithEnumeration) {
  // Small random code lists: matching partition by partition finds exactly
  // the values that enumerating every combination would.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // Unsigned arithmetic wraps around by definition, so the sequence is the same on each
    // platform. The upper half of the state is used, as the low bits of such a generator repeat
    // quickly. The result lies between 0 and n - 1, and n must not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<CodePartition> parts(1 + next(3));
    for (CodePartition& p : parts) {
      // A count of 0 is intended: a partition without values leaves nothing to combine, so no
      // value at all may match.
      size_t count = next(4);
      for (size_t i = 0; i < count; ++i) {
        std::string v;
        // The length is drawn once, from 0 to 2. Empty and repeated values can occur, and an empty
        // one lets a partition add nothing to the code.
        for (uint32_t len = next(3); len > 0; --len) v.push_back(static_cast<char>('a' + next(2)));
        p.values.push_back(v);
      }
    }
    // Starts with the empty beginning, which each partition then extends. From {"a", "b"} and {"",
    // "a"} come "a", "aa", "b" and "ba". With at most three partitions of three values there are
    // no more than 27 candidates.
    std::vector<std::string> candidates{""};
    for (const CodePartition& p : parts) {
      std::vector<std::string> more;
      for (const std::string& c : candidates)
        for (const std::string& v : p.values) more.push_back(c + v);
      candidates = more;
    }
    for (int probe = 0; probe < 20; ++probe) {
      std::string value;
      // Probes have 0 to 5 letters from the same two-letter alphabet, so that hits and misses both
      // have a fair chance.
      for (uint32_t len = next(6); len > 0; --len) value.push_back(static_cast<char>('a' + next(2)));
      bool expected = std::find(candidates.begin(), candidates.end(), value) != candidates.end();
      EXPECT_EQ(MatchesPartitions(value, parts.data(), parts.size()), expected) << round << " '" << value << "'";
    }
    // Random probes may miss many valid codes, and those of six letters are beyond their length.
    // Trying each candidate directly covers them.
    for (const std::string& c : candidates) EXPECT_TRUE(MatchesPartitions(c, parts.data(), parts.size())) << c;
  }
}
