// Control options, skip flags and resume states, envelope tracking with the
// open-envelope warnings and their acknowledgement errors, delimiters.
#include <gtest/gtest.h>

#include <algorithm>

#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/Controls.h"

using namespace tolvex::engine;
using tolvex::engine::testing::TestContext;

namespace {

// CControls takes ownership of a unit, so NotifyUnitEnd counts through ends, a counter that
// belongs to the test, can be read after the unit is gone and must outlive the calls.
struct Unit : ControlledUnit {
  std::string id, key;
  int* ends;
  Unit(std::string i, std::string k, int* e) : id(std::move(i)), key(std::move(k)), ends(e) {}
  std::string UnitId() const override { return id; }
  std::string UnitKey() const override { return key; }
  void NotifyUnitEnd() override { ++*ends; }
};

}  // namespace

TEST(Controls, OptionsDefaultsAndRefusals) {
  TestContext ctx;
  CControls c;
  c.SetOwner(&ctx);
  const int32_t defaults[15] = {0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < 15; ++i) {
    // -5 is no default, so a call that wrote nothing would show.
    int32_t v = -5;
    EXPECT_EQ(c.GetOption(i, &v), 0u);
    EXPECT_EQ(v, defaults[i]) << i;
  }
  int32_t v = 7;
  EXPECT_EQ(c.GetOption(15, &v), 12282u);  // an error stops by default
  EXPECT_EQ(v, 7);
  EXPECT_EQ(c.SetOption(-1, 1), 12282u);
  // The option exists but the value 2 is refused, with a code different from that for an unknown
  // option; option 0 keeps its default, as checked below.
  EXPECT_EQ(c.SetOption(0, 2), 12284u);
  ASSERT_EQ(ctx.reports.size(), 3u);
  // The low 16 bits of a reported code hold the number that is returned: 0x2FFA is 12282 and
  // 0x2FFC is 12284.
  EXPECT_EQ(ctx.reports[0].code, 0x80002FFAu);
  EXPECT_EQ(ctx.reports[0].severity, 3);
  EXPECT_EQ(ctx.reports[0].texts[0], "15");
  EXPECT_EQ(ctx.reports[1].texts[0], "-1");
  EXPECT_EQ(ctx.reports[2].code, 0x80002FFCu);
  EXPECT_EQ(ctx.reports[2].texts[0], "2");
  EXPECT_EQ(c.Option(0), 0);
  EXPECT_EQ(c.SetOption(10, 1), 0u);
  EXPECT_EQ(c.Option(10), 1);
  EXPECT_EQ(c.SetOption(3, 0), 0u);
  EXPECT_EQ(c.Option(3), 0);
  // With breakOnErrors off, the same refusal returns 0, so a return of 0 does not prove that an
  // option was set.
  ctx.breakOnErrors = false;
  EXPECT_EQ(c.SetOption(99, 1), 0u);  // reported, not stopping
}

TEST(Controls, EachOptionHasASlotOfItsOwn) {
  // Sorted, the slots must read 1 to 15, which holds only if no two options share one. The second
  // loop checks the same from outside: flipping one option must leave the other 14 at the values
  // of a fresh object.
  std::vector<int32_t> slots(kOptionSlot.begin(), kOptionSlot.end());
  std::sort(slots.begin(), slots.end());
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(slots[static_cast<size_t>(i)], i + 1);
  for (int32_t i = 0; i < 15; ++i) {
    CControls c;
    const int32_t before = c.Option(i);
    EXPECT_EQ(c.SetOption(i, before ? 0 : 1), 0u);
    for (int32_t j = 0; j < 15; ++j) {
      CControls fresh;
      EXPECT_EQ(c.Option(j), j == i ? 1 - before : fresh.Option(j)) << i << " " << j;
    }
  }
}

TEST(Controls, StandardTags) {
  CControls c;
  EXPECT_EQ(c.InterchangeHeaderTag(), "");
  c.SetStandard(2);
  EXPECT_EQ(c.InterchangeHeaderTag(), "UNB");
  EXPECT_EQ(c.GroupTrailerTag(), "UNE");
  // The EDIFACT set header is a placeholder and not UNH, so a real message header does not match
  // it; EdifactMessagesTakeTheBranchOfAnyOtherTag depends on this.
  EXPECT_EQ(c.SetHeaderTag(), "X_EDIFACT_MESSAGE_HEADER");
  EXPECT_EQ(c.GroupSecurityTags()[0], "N/A");
  c.SetStandard(1);
  EXPECT_EQ(c.SetTrailerTag(), "SE");
  EXPECT_EQ(c.SetSecurityTags()[3], "S4E");
  c.SetStandard(5);
  EXPECT_EQ(c.Standard(), 1);
  EXPECT_EQ(c.InterchangeTrailerTag(), "IEA");
}

TEST(Controls, SkipGroupSwallowsTheRestAndResumesAtTheNextGroup) {
  TestContext ctx;
  CControls c;
  c.SetOwner(&ctx);
  c.SetStandard(1);
  c.TrackControlGroup_Add("ISA");
  c.SetSkipGroup(1);  // right after the interchange header: nothing to skip
  EXPECT_EQ(c.SkipGroup(), 0);
  c.SetSkipTransactionSet(1);
  EXPECT_EQ(c.SkipTransactionSet(), 0);
  c.TrackControlGroup_Add("GS");
  c.SetSkipGroup(1);
  EXPECT_EQ(c.SkipGroup(), 1);
  int32_t state = 110;
  // A result of 1 means the segment is swallowed, and state keeps the value it came with.
  for (const char* tag : {"ST", "N1", "SE", "ST", "SE"}) EXPECT_EQ(c.FilterSegment(tag, &state), 1) << tag;
  EXPECT_EQ(c.FilterSegment("GE", &state), 1);  // swallowed after its header is verified
  EXPECT_EQ(state, 110);
  // GE has closed its GS, so of the two tracked headers only ISA is left.
  EXPECT_EQ(c.TrackedCount(), 1u);
  // The next group header ends the skipping: it is passed on with 0, state tells where to resume,
  // and the flag is cleared.
  EXPECT_EQ(c.FilterSegment("GS", &state), 0);
  EXPECT_EQ(state, kResumeGroupHeader);
  EXPECT_EQ(c.SkipGroup(), 0);
  EXPECT_TRUE(ctx.reports.empty());
}

TEST(Controls, FilterSegmentResumeStates) {
  struct Case {
    const char* skip;  // which flag: I, G or T
    std::vector<std::string> open;
    const char* tag;
    int32_t result;
    int32_t state;  // -1: unchanged
  };
  // While a set is skipped, ST, SE or a tag of an outer level ends the skip, and other tags are
  // swallowed. When the whole group is skipped, SE is swallowed even with a set open. IEA has no
  // state of its own here and resumes with that of a group header.
  const std::vector<Case> cases = {
      {"T", {"ISA", "GS", "ST"}, "N1", 1, -1},
      {"T", {"ISA", "GS", "ST"}, "SE", 0, kResumeSetTrailer},
      {"G", {"ISA", "GS", "ST"}, "SE", 1, -1},
      {"T", {"ISA", "GS", "ST"}, "ST", 0, kResumeSetHeader},
      {"T", {"ISA", "GS", "ST"}, "GE", 0, kResumeGroupTrailer},
      {"T", {"ISA", "GS", "ST"}, "S1S", 0, kResumeGroupSecurityHeader},
      {"T", {"ISA", "GS", "ST"}, "S3E", 0, kResumeGroupSecurityTrailer},
      {"T", {"ISA", "GS", "ST"}, "GS", 0, kResumeGroupHeader},
      {"T", {"ISA", "GS", "ST"}, "IEA", 0, kResumeGroupHeader},
      {"T", {"ISA", "GS", "ST"}, "S2S", 1, -1},
      {"I", {"ISA"}, "GS", 1, -1},
      {"I", {"ISA"}, "ISA", 0, kResumeInterchangeHeader},
      {"G", {"ISA", "GS"}, "S1S", 1, -1},
      {"G", {"ISA", "GS"}, "IEA", 0, kResumeGroupHeader},
      {"", {"ISA"}, "GS", 0, -1},
      {"", {"ISA"}, "", 0, -1},
  };
  for (const Case& k : cases) {
    CControls c;
    c.SetStandard(1);
    // Headers come before the flags, because a flag set with nothing to skip does not take, as the
    // test above shows.
    for (const std::string& t : k.open) c.TrackControlGroup_Add(t);
    if (std::string(k.skip) == "I") c.SetSkipInterchange(1);
    if (std::string(k.skip) == "G") c.SetSkipGroup(1);
    if (std::string(k.skip) == "T") c.SetSkipTransactionSet(1);
    int32_t state = -1;
    EXPECT_EQ(c.FilterSegment(k.tag, &state), k.result) << k.skip << " " << k.tag;
    EXPECT_EQ(state, k.state) << k.skip << " " << k.tag;
  }
}

TEST(Controls, EdifactMessagesTakeTheBranchOfAnyOtherTag) {
  CControls c;
  c.SetStandard(2);
  c.TrackControlGroup_Add("UNB");
  c.TrackControlGroup_Add("UNG");
  c.SetSkipGroup(1);
  int32_t state = 0;
  // With a placeholder as set tag, UNH and UNT are treated like BGM: swallowed, and without effect
  // on the tracked headers.
  for (const char* tag : {"UNH", "BGM", "UNT"}) EXPECT_EQ(c.FilterSegment(tag, &state), 1) << tag;
  EXPECT_EQ(c.TrackedCount(), 2u);  // message headers are not tracked while skipping
  EXPECT_EQ(c.FilterSegment("UNE", &state), 1);
  EXPECT_EQ(c.FilterSegment("UNG", &state), 0);
  EXPECT_EQ(state, kResumeGroupHeader);
  EXPECT_EQ(c.FilterSegment("UNH", &state), 0);
}

TEST(Controls, InterchangeTrailerClosesOpenSetAndGroup) {
  TestContext ctx;
  CControls c;
  c.SetOwner(&ctx);
  c.SetStandard(1);
  int setEnds = 0, groupEnds = 0;
  c.SetCurrentTransactionSet(std::make_unique<Unit>("850", "850\\\\0001", &setEnds));
  c.SetCurrentGroup(std::make_unique<Unit>("PO", "PO\\\\S\\\\R\\\\1", &groupEnds));
  EXPECT_EQ(c.GetCurrentTransactionSetId(), "850");
  c.TrackControlGroup_Add("ISA");
  c.TrackControlGroup_Add("GS");
  c.TrackControlGroup_Add("ST");
  c.TrackControlGroup_Add("ST");  // the same header twice is tracked once
  EXPECT_EQ(c.TrackedCount(), 3u);
  // Closing ISA works from the innermost header outwards: ST gives 12424, then GS gives 12425,
  // each as a warning, an acknowledgement error with the unit's key, and one call of
  // NotifyUnitEnd. The result is still 0, since warnings do not stop the work here.
  EXPECT_EQ(c.TrackControlGroup_Verify("ISA", true), 0u);
  EXPECT_EQ(ctx.Codes(), (std::vector<uint32_t>{12424, 12425}));
  EXPECT_EQ(ctx.reports[0].severity, 2);
  EXPECT_EQ(ctx.reports[1].severity, 2);
  ASSERT_EQ(ctx.acks.size(), 2u);
  EXPECT_EQ(ctx.acks[0].kind, "set");
  EXPECT_EQ(ctx.acks[0].code, 12424u);
  EXPECT_EQ(ctx.acks[0].fields[0], "850\\\\0001");
  EXPECT_EQ(ctx.acks[1].kind, "group");
  EXPECT_EQ(ctx.acks[1].code, 12425u);
  EXPECT_EQ(setEnds, 1);
  EXPECT_EQ(groupEnds, 1);
  EXPECT_EQ(c.TrackedCount(), 0u);

  // without notify the open X12 envelopes are dropped silently
  ctx.Clear();
  c.TrackControlGroup_Add("ISA");
  c.TrackControlGroup_Add("GS");
  c.TrackControlGroup_Add("ST");
  EXPECT_EQ(c.TrackControlGroup_Verify("ISA", false), 0u);
  EXPECT_TRUE(ctx.reports.empty());

  // with break on warnings the first warning stops the matching
  ctx.breakOnWarnings = true;
  c.TrackControlGroup_Add("ISA");
  c.TrackControlGroup_Add("GS");
  c.TrackControlGroup_Add("ST");
  // ST was already taken off when its warning stopped the work, so GS and ISA remain: 3 - 1 = 2.
  EXPECT_EQ(c.TrackControlGroup_Verify("ISA", true), 12424u);
  EXPECT_EQ(c.TrackedCount(), 2u);
}

TEST(Controls, MismatchedTrailers) {
  TestContext ctx;
  CControls c;
  c.SetOwner(&ctx);
  c.SetStandard(1);
  EXPECT_EQ(c.TrackControlGroup_Verify("GS", true), 12260u);  // nothing tracked
  EXPECT_EQ(ctx.reports.back().code, 0x80002FE4u);
  EXPECT_EQ(ctx.reports.back().texts[0], "GS");
  ctx.Clear();
  c.TrackControlGroup_Add("ISA");
  c.TrackControlGroup_Add("S1S");
  // An open security header is not closed along the way as a set or group would be; it makes the
  // trailer a mismatch, with one error report.
  EXPECT_EQ(c.TrackControlGroup_Verify("ISA", true), 12260u);  // S1S left open
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{0x80002FE4});

  // EDIFACT: open messages and groups warn whether or not notify is set, without ack errors
  ctx.Clear();
  CControls e;
  e.SetOwner(&ctx);
  e.SetStandard(2);
  int ends = 0;
  e.SetCurrentTransactionSet(std::make_unique<Unit>("ORDERS", "ORDERS\\\\1", &ends));
  e.TrackControlGroup_Add("UNB");
  e.TrackControlGroup_Add("UNG");
  e.TrackControlGroup_Add("UNH");
  EXPECT_EQ(e.TrackControlGroup_Verify("UNB", false), 0u);
  EXPECT_EQ(ctx.Codes(), (std::vector<uint32_t>{12424, 12425}));
  EXPECT_TRUE(ctx.acks.empty());
  // A current set exists, yet its end is not notified, in contrast to the X12 case with notify on.
  EXPECT_EQ(ends, 0);
  e.Reset();
  EXPECT_EQ(e.CurrentTransactionSet(), nullptr);
}

TEST(Controls, EnvelopeNesting) {
  struct Case {
    int32_t standard;
    std::vector<std::string> open;
    const char* header;
    std::vector<uint32_t> reports;
  };
  // A second GS finds the first still open, hence 12425. An ST right under ISA lacks its group and
  // gives 12424, while UNH right under UNB reports nothing, groups being optional in EDIFACT.
  const std::vector<Case> cases = {
      {1, {}, "ISA", {}},
      {1, {"ISA"}, "ISA", {}},  // an interchange header reports nothing
      {1, {"ISA"}, "GS", {}},
      {1, {"ISA", "GS"}, "GS", {12425}},
      {1, {"ISA", "GS"}, "ST", {}},
      {1, {"ISA"}, "ST", {12424}},
      {1, {"ISA"}, "N1", {}},
      {2, {"UNB", "UNG"}, "UNH", {}},
      {2, {"UNB"}, "UNH", {}},
      {2, {"UNB", "UNG", "UNH"}, "UNH", {12424}},
      {2, {"UNB", "UNG"}, "UNG", {12425}},
      {2, {"UNB"}, "UNB", {}},
  };
  for (const Case& k : cases) {
    TestContext ctx;
    CControls c;
    c.SetOwner(&ctx);
    c.SetStandard(k.standard);
    for (const std::string& t : k.open) c.TrackControlGroup_Add(t);
    EXPECT_EQ(c.VerifyEnvelopeNesting(k.header, true), 0u) << k.header;
    EXPECT_EQ(ctx.Codes(), k.reports) << k.standard << " " << k.header << " in " << k.open.size();
  }
}

TEST(Delimiters, BraceCodesAndRefusals) {
  TestContext ctx;
  InterchangeDelimiters d;
  EXPECT_EQ(d.AreTerminatorsDistinct(), 0);  // all empty
  EXPECT_EQ(d.SetElementTerminator("*"), 0u);
  // A number in braces is a decimal character code: {13}{10} is CR LF, so this terminator has
  // three characters, and {62} is >.
  EXPECT_EQ(d.SetSegmentTerminator("~{13}{10}"), 0u);
  EXPECT_EQ(d.GetSegmentTerminator(), "~\r\n");
  EXPECT_EQ(d.SetCompositeTerminator("{62}"), 0u);
  EXPECT_EQ(d.GetCompositeTerminator(), ">");
  EXPECT_EQ(d.AreTerminatorsDistinct(), 1);
  // refused: empty, equal to another terminator, too long; the old value stays
  EXPECT_EQ(d.SetElementTerminator(""), 12780u);
  // Values are compared after decoding: ~{13}{10} equals the segment terminator set above, and
  // {42} below is *, the element terminator.
  EXPECT_EQ(d.SetElementTerminator("~{13}{10}"), 12780u);
  EXPECT_EQ(d.SetCompositeTerminator("{42}", &ctx), 12780u);
  EXPECT_EQ(d.SetReleaseIndicator("123456789"), 12780u);
  EXPECT_EQ(d.GetElementTerminator(), "*");
  EXPECT_EQ(d.GetCompositeTerminator(), ">");
  // Four calls were refused but only one was given a context, so there is one report. The low 16
  // bits of its code, 0x31EC, are 12780.
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(ctx.reports[0].code, 0x400031ECu);
  EXPECT_EQ(ctx.reports[0].texts[0], "composite terminator");
  // Unlike the element terminator, the release indicator may be empty.
  EXPECT_EQ(d.SetReleaseIndicator(""), 0u);
  EXPECT_EQ(d.SetReleaseIndicator("?"), 0u);
  EXPECT_EQ(d.SetDecimalNotation(","), 0u);
  DelimiterView v = d.View();
  EXPECT_EQ(v.release, "?");
  EXPECT_EQ(v.decimal, ",");
  EXPECT_EQ(v.element, "*");
}
