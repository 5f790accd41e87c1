// Syntax rules: each rule kind with its position list, the warnings, the
// element acknowledgement errors of the X12 rules, an unknown rule.
#include <gtest/gtest.h>

#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/InternalRelations.h"

using namespace tolvex::engine;
using tolvex::engine::testing::TestContext;

namespace {

// Collects the element errors a check raises so that they can be compared as plain strings. It
// holds no tokens, since FindItem finds nothing, so the element ids in the entries come from the
// segment definition and not from the record.
struct AckRecord : ElementRecord {
  std::vector<std::string> acks;  // "position/element id/code"
  std::string id = "N1";
  // The position arrives as an element number without padding: rule position "02" and the EDIFACT
  // form "020" are both recorded as "2/93/12551". An element the definition does not have leaves
  // the middle part empty, as in "9//12551". The third argument is dropped and so is not compared.
  void ReportElementError(std::string_view pos, std::string_view comp, std::string_view, uint32_t code) override {
    acks.push_back(std::string(pos) + "/" + std::string(comp) + "/" + std::to_string(code));
  }
  int32_t Ordinal() const override { return 0; }
  const std::string& RecordId() const override { return id; }
  CElementToken* FindItem(std::string_view) const override { return nullptr; }
  // The copy takes the errors collected so far with it, and from then on the two lists are
  // separate.
  std::unique_ptr<ElementRecord> Clone() const override { return std::make_unique<AckRecord>(*this); }
};

// One row of the table: a single rule, the positions that hold a value, and everything the check
// must then produce. A row with warning 0 expects no report at all, and its listed text serves
// only the failure message.
struct Case {
  const char* rule;
  std::vector<std::string> positions;
  std::vector<std::string> present;  // positions with a value
  int32_t violated;
  uint32_t warning;    // 0: none
  std::string listed;  // the joined positions of the warning
  // Compared whole and in order. It can be empty although the rule is violated: the ONE_ONLY,
  // ALL_OR_NONE, ONE_OR_NONE, IF_FIRST_THEN_ALL and IF_FIRST_THEN_NONE rows expect a warning but
  // no element error.
  std::vector<std::string> acks;
};

// Each rule kind with its position list and what it reports.
const std::vector<Case>& RuleCases() {
  // For the kinds with a condition, the first position decides whether the rest is judged.
  // CONDITIONAL over 01, 02, 03 with 01 and 03 present lists just the missing "02" and
  // acknowledges 2/93/12551; without 01 it holds whatever else is missing. EXCLUSION lists the
  // later positions that are present, with 12552 in place of 12551. LIST needs one of the later
  // positions, so LIST over 01 alone is violated with nothing to name. ONE_ONLY over no positions
  // is violated too, because the count of present ones is not exactly one.
  static const std::vector<Case> cases = {
      {"PAIRED", {"02", "03"}, {"02", "03"}, 0, 0, "", {}},
      {"PAIRED", {"02", "03"}, {}, 0, 0, "", {}},
      {"PAIRED", {"02", "03"}, {"02"}, 1, 0x40003018, "03", {"3/67/12551"}},
      {"REQUIRED", {"02", "03"}, {"03"}, 0, 0, "", {}},
      {"REQUIRED", {"02", "03"}, {}, 1, 0x40003014, "02, 03", {"2/93/12551", "3/67/12551"}},
      {"ONE_OR_MORE", {"01", "02"}, {}, 1, 0x40003014, "01, 02", {"1/98/12551", "2/93/12551"}},
      {"CONDITIONAL", {"01", "02", "03"}, {"02", "03"}, 0, 0, "", {}},
      {"CONDITIONAL", {"01", "02", "03"}, {"01", "03"}, 1, 0x40003015, "02", {"2/93/12551"}},
      {"CONDITIONAL", {"01", "02", "03"}, {"01", "02", "03"}, 0, 0, "", {}},
      {"EXCLUSION", {"01", "02", "03"}, {"01", "02", "03"}, 1, 0x40003016, "02, 03", {"2/93/12552", "3/67/12552"}},
      {"EXCLUSION", {"01", "02", "03"}, {"02"}, 0, 0, "", {}},
      {"LIST", {"01", "02", "03"}, {"01"}, 1, 0x40003017, "02, 03", {"2/93/12551", "3/67/12551"}},
      {"LIST", {"01", "02", "03"}, {"01", "03"}, 0, 0, "", {}},
      {"LIST", {"01"}, {"01"}, 1, 0x40003017, "", {}},
      {"IF_FIRST_THEN_ONE", {"01", "02"}, {"01"}, 1, 0x40003017, "02", {"2/93/12551"}},
      {"ONE_ONLY", {}, {}, 1, 0x400030C8, "", {}},
      {"ONE_ONLY", {"01", "02"}, {"02"}, 0, 0, "", {}},
      {"ONE_ONLY", {"01", "02"}, {"01", "02"}, 1, 0x400030C8, "01, 02", {}},
      {"ALL_OR_NONE", {"01", "02"}, {"01"}, 1, 0x400030C9, "01, 02", {}},
      {"ALL_OR_NONE", {"01", "02"}, {}, 0, 0, "", {}},
      {"ONE_OR_NONE", {"01", "02", "03"}, {"01", "03"}, 1, 0x400030CA, "01, 02, 03", {}},
      {"IF_FIRST_THEN_ALL", {"01", "02", "03"}, {"02"}, 0, 0, "", {}},
      {"IF_FIRST_THEN_ALL", {"01", "02", "03"}, {"01", "03"}, 1, 0x400030CB, "02", {}},
      {"IF_FIRST_THEN_NONE", {"01", "02", "03"}, {"01", "03"}, 1, 0x400030CC, "03", {}},
      {"IF_FIRST_THEN_NONE", {"01", "02", "03"}, {"01"}, 0, 0, "", {}},
      // an element beyond the segment's definition is reported without an id
      {"PAIRED", {"01", "09"}, {"01"}, 1, 0x40003018, "09", {"9//12551"}},
      // EDIFACT positions are three digits, ten times the element's number
      {"ONE_OR_MORE", {"020", "040"}, {"02"}, 0, 0, "", {}},
      {"ONE_OR_MORE", {"020", "040"}, {}, 1, 0x40003014, "020, 040", {"2/93/12551", "4/66/12551"}},
      {"IF_FIRST_THEN_ALL", {"010", "020"}, {"01"}, 1, 0x400030CB, "020", {}},
      {"IF_FIRST_THEN_ALL", {"010", "020"}, {"01", "02"}, 0, 0, "", {}},
  };
  return cases;
}

// One case checked on an N1 definition; prepared: the values marked by
// position and the rules prepared, as the segment verification has them.
void CheckCase(const Case& c, bool prepared) {
  TestContext ctx;
  SegmentDefinition& seg = ctx.guideline.segments["N1"];
  seg.id = "N1";
  // The order gives the element numbers: 98 is element 1, 93 is 2, 67 is 3 and 66 is 4. The
  // expected acknowledgements rest on it, and position 09 lies beyond it on purpose.
  for (const char* id : {"98", "93", "67", "66"})
    seg.elements.push_back(ElementReference{id, "", "", "", "", "", 0, 0});
  seg.rules = {SyntaxRule{c.rule, c.positions}};
  RelationValues values;
  // Values are given by two-digit element number even where the rule uses three digits, so a value
  // at "02" has to satisfy a rule that names "020".
  for (const std::string& p : c.present) {
    if (prepared)
      values.Set(std::stoi(p), "x");
    else
      values[p] = "x";
  }
  // an empty value counts as absent
  if (prepared)
    values.Set(4, "");
  else
    values["04"] = "";
  // Built in both modes but handed over only when prepared is set. The check gets a pointer to it,
  // so it must outlive the call.
  const std::vector<PreparedRule> ready = PrepareRules(seg.rules);
  AckRecord record;
  CInternalRelations relations(&ctx, &record);
  // Starts at 0 because a check that finds nothing wrong is expected to leave it there.
  int32_t violated = 0;
  EXPECT_EQ(relations.CheckSegmentRelations(&seg, values, &violated, prepared ? &ready : nullptr), 0u) << c.rule;
  EXPECT_EQ(violated, c.violated) << c.rule << " " << c.listed;
  if (c.warning) {
    // Guards the indexing below. A failure leaves only this case, and the caller's loop goes on
    // with the next one.
    ASSERT_EQ(ctx.reports.size(), 1u) << c.rule;
    EXPECT_EQ(ctx.reports[0].code, c.warning);
    EXPECT_EQ(ctx.reports[0].severity, 2);
    EXPECT_EQ(ctx.reports[0].texts[0], "N1");
    EXPECT_EQ(ctx.reports[0].texts[1], c.listed) << c.rule;
  } else {
    EXPECT_TRUE(ctx.reports.empty()) << c.rule;
  }
  EXPECT_EQ(record.acks, c.acks) << c.rule;
}

}  // namespace

TEST(Relations, RulesTable) {
  for (const Case& c : RuleCases()) CheckCase(c, false);
}

// Rules prepared once and judged on the marked positions give what the full
// check gives, which still reports a rule that does not hold.
TEST(Relations, PreparedRulesOnMarkedPositionsGiveTheSameFindings) {
  for (const Case& c : RuleCases()) CheckCase(c, true);
}

// An unknown rule is reported by its own name and does not stop the rules after it. With no record
// to acknowledge on, the violated REQUIRED rule must still give its warning.
TEST(Relations, UnknownRuleAndBreaking) {
  TestContext ctx;
  SegmentDefinition seg{"REF", "", {}, {SyntaxRule{"XYZ", {"01"}}, SyntaxRule{"REQUIRED", {"01", "02"}}}};
  RelationValues values;
  int32_t violated = 0;
  CInternalRelations relations(&ctx, nullptr);
  EXPECT_EQ(relations.CheckSegmentRelations(&seg, values, &violated), 0u);
  EXPECT_EQ(ctx.Codes(), (std::vector<uint32_t>{0x80003013, 0x40003014}));
  EXPECT_EQ(ctx.reports[0].texts[0], "XYZ");
  EXPECT_EQ(violated, 1);

  // a report that stops ends the remaining rules and leaves the flag alone
  ctx.Clear();
  ctx.breakOnWarnings = true;
  violated = 0;
  // The return code is the report's code without its top hex digit: 0x80003013 becomes 0x3013,
  // which is 12307.
  EXPECT_EQ(relations.CheckSegmentRelations(&seg, values, &violated), 12307u);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x80003013});
  EXPECT_EQ(violated, 0);
}

TEST(Relations, CompositeRulesReportNothingOnTheRecord) {
  TestContext ctx;
  CompositeDefinition comp{"C040", "", {}, {SyntaxRule{"PAIRED", {"01", "02"}}}};
  RelationValues values{{"01", "A"}};
  // Counts calls instead of storing them, since the test expects none: a composite's violation
  // shows in the report and the flag only.
  struct Rec : ElementRecord {
    int acks = 0;
    std::string id = "C040";
    void ReportElementError(std::string_view, std::string_view, std::string_view, uint32_t) override { ++acks; }
    int32_t Ordinal() const override { return 0; }
    const std::string& RecordId() const override { return id; }
    CElementToken* FindItem(std::string_view) const override { return nullptr; }
    std::unique_ptr<ElementRecord> Clone() const override { return nullptr; }
  } record;
  CInternalRelations relations(&ctx, &record);
  int32_t violated = 0;
  EXPECT_EQ(relations.CheckCompositeRelations(&comp, values, &violated), 0u);
  EXPECT_EQ(violated, 1);
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(ctx.reports[0].texts[0], "C040");
  EXPECT_EQ(ctx.reports[0].texts[1], "02");
  EXPECT_EQ(record.acks, 0);
  // Without a definition there are no rules to judge, and the check succeeds.
  EXPECT_EQ(relations.CheckCompositeRelations(nullptr, values, &violated), 0u);
}

// Every rule kind over position lists with empty and repeated positions, on
// every choice of present positions: the prepared rules on the marked
// positions find, report and acknowledge exactly what the full check does.
TEST(Relations, PreparedRulesAgreeOnEveryChoiceOfPresentPositions) {
  const std::vector<std::string> kinds = {"REQUIRED",
                                          "ONE_OR_MORE",
                                          "CONDITIONAL",
                                          "EXCLUSION",
                                          "LIST",
                                          "IF_FIRST_THEN_ONE",
                                          "PAIRED",
                                          "ONE_ONLY",
                                          "ALL_OR_NONE",
                                          "ONE_OR_NONE",
                                          "IF_FIRST_THEN_ALL",
                                          "IF_FIRST_THEN_NONE"};
  // Repeated positions show whether both ways count a position once or twice, and empty ones
  // whether both treat the gap alike. Position 99 is beyond the four defined elements.
  const std::vector<std::vector<std::string>> lists = {
      {"01"},       {"01", "02"},       {"02", "01", "03"}, {"", "02", "03"}, {"01", "", "03"},
      {"02", "02"}, {"01", "03", "01"}, {"03", "04", "04"}, {"04", "99"},     {}};
  const std::vector<std::string> slots = {"01", "02", "03", "04", "99"};
  // What a caller can observe of one check. The defaulted comparison covers each field, so a
  // difference in order also counts.
  struct Outcome {
    uint32_t rc = 0;
    int32_t violated = 0;
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
    std::vector<std::string> acks;
    bool operator==(const Outcome&) const = default;
  };
  // Builds a new context, definition and record for each run, so no report or acknowledgement
  // carries over between the two ways being compared.
  auto run = [&slots](const SyntaxRule& rule, unsigned present, bool prepared) {
    TestContext ctx;
    SegmentDefinition& seg = ctx.guideline.segments["N1"];
    seg.id = "N1";
    for (const char* id : {"98", "93", "67", "66"})
      seg.elements.push_back(ElementReference{id, "", "", "", "", "", 0, 0});
    seg.rules = {rule};
    RelationValues values;
    for (size_t i = 0; i < slots.size(); ++i) {
      // Bit i stands for slots[i]: mask 5 sets bits 0 and 2, so 01 and 03 are present.
      if (!(present & (1u << i))) continue;
      if (prepared)
        values.Set(std::stoi(slots[i]), "x");
      else
        values[slots[i]] = "x";
    }
    const std::vector<PreparedRule> ready = PrepareRules(seg.rules);
    AckRecord record;
    CInternalRelations relations(&ctx, &record);
    Outcome out;
    out.rc = relations.CheckSegmentRelations(&seg, values, &out.violated, prepared ? &ready : nullptr);
    for (const auto& r : ctx.reports) {
      out.codes.push_back(r.code);
      for (const std::string& t : r.texts) out.texts.push_back(t);
    }
    out.acks = record.acks;
    return out;
  };
  for (const std::string& kind : kinds) {
    for (const auto& positions : lists) {
      const SyntaxRule rule{kind, positions};
      // Five slots give 32 masks, from nothing present to everything present. With 12 kinds and 10
      // lists that makes 3840 comparisons of two runs each.
      for (unsigned present = 0; present < (1u << slots.size()); ++present) {
        const Outcome full = run(rule, present, false);
        const Outcome ready = run(rule, present, true);
        std::string name = kind + " {";
        // The quotes keep an empty position visible, as in PAIRED {'01' '' '03' }.
        for (const std::string& p : positions) name += "'" + p + "' ";
        EXPECT_TRUE(full == ready) << name << "} present mask " << present << ": " << full.violated << " vs "
                                   << ready.violated;
      }
    }
  }
}
