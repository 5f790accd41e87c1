// The segment record: position keys, values, copies, the pending error and
// the segment and element acknowledgement errors with owner positions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/tests/support/TestContext.h"

using namespace tolvex::engine;
using tolvex::engine::testing::TestContext;

// Drives a segment record through adding, looking up, reporting, copying and reusing, and reads
// the outcome from the record and from the test context, which gathers reports and
// acknowledgements in lists. Items take the next position as they are added and are found again by
// a text key or by number. A component record hangs under an item and sends its errors through the
// segment set as its owner. The record's plain fields are filled by hand before a report, because
// the acknowledgement repeats them. Copy and reuse are judged by what they carry over and by what
// they leave behind.
TEST(SegmentControl, PositionKeys) {
  TestContext ctx;
  SegmentControl rec("N1", &ctx);
  rec.AddNewItem("BT");
  CElementToken* second = rec.AddNewItem("ACME");
  EXPECT_EQ(second->GetPosition(), "2");
  EXPECT_EQ(second->segmentId, "N1");
  EXPECT_EQ(second->valueLength, 4);
  EXPECT_EQ(rec.FindItem("2"), second);
  // A leading zero is taken in a two-character key, and blanks after such a key are ignored, so
  // "02" and "02 " both reach item 2. Three digits starting with a zero match nothing.
  EXPECT_EQ(rec.FindItem("02"), second);
  EXPECT_EQ(rec.FindItem("02 "), second);
  EXPECT_EQ(rec.FindItem("002"), nullptr);
  // The id passed first does not narrow the lookup: "XX" and "" both reach items of this N1
  // record. A position past the end gives an empty string, not a failure.
  EXPECT_EQ(rec.GetItemValue("XX", "1"), "BT");
  EXPECT_EQ(rec.GetItemValue("N1", "7"), "");
  for (int i = 3; i <= 12; ++i) rec.AddNewItem("v" + std::to_string(i));
  EXPECT_EQ(rec.GetItemValue("", "12"), "v12");
  EXPECT_EQ(rec.GetItemValue("", "9"), "v9");
  auto token = std::make_unique<CElementToken>(&ctx, nullptr);
  token->SetValue("x");
  // AddItem takes the token over, numbers it after the twelve items already there and makes this
  // record its record. The returned pointer is the way to reach it once the unique_ptr has been
  // moved away.
  CElementToken* added = rec.AddItem(std::move(token));
  EXPECT_EQ(added->GetPosition(), "13");
  EXPECT_EQ(added->GetRecord(), &rec);
}

// Positions are the item numbers in decimal digits across every length the
// usual segments reach and past them, for added values and added tokens alike.
TEST(SegmentControl, PositionsAreTheItemNumbersInDigits) {
  TestContext ctx;
  SegmentControl rec("REF", &ctx);
  // Running to 1005 crosses 9 to 10, 99 to 100 and 999 to 1000, so position texts of one to four
  // digits are all made by counting on from the one before.
  for (int32_t n = 1; n <= 1005; ++n) {
    CElementToken* item = nullptr;
    // Items 7, 14, 21 and so on come in as ready tokens, so the two ways of adding must share one
    // count; a count kept by one way alone would break at item 7 or 8.
    if (n % 7 == 0) {
      item = rec.AddItem(std::make_unique<CElementToken>(&ctx, nullptr));
    } else {
      item = rec.AddNewItem("v");
    }
    ASSERT_EQ(item->GetPosition(), std::to_string(n));
    ASSERT_EQ(rec.FindItem(SegmentControl::NormalizeKey(std::to_string(n))), item) << n;
  }
}

TEST(SegmentControl, PendingError) {
  struct Case {
    uint32_t pending;
    int32_t flag;
    bool reported;
  };
  // Zero means nothing is pending: no report, and the flag comes back as 1. 12377 and 12418 are
  // reported and bring the flag to 0, while 6040 is reported too but leaves 1, so the flag cannot
  // be read as "nothing was reported".
  for (Case c : {Case{0, 1, false}, Case{12377, 0, true}, Case{12418, 0, true}, Case{6040, 1, true}}) {
    TestContext ctx;
    SegmentControl rec("REF", &ctx);
    rec.SetText("REF*XX~");
    rec.pendingError = c.pending;
    rec.segmentPosition = 4;
    rec.runningCount = 9;
    rec.loopId = "N1";
    rec.loopPosition = 2;
    // Starts at a value no case expects, so a call that never wrote the flag would be noticed.
    int32_t flag = -1;
    EXPECT_EQ(rec.ReportPendingError(&flag), 0u);  // a warning does not stop by default
    EXPECT_EQ(flag, c.flag) << c.pending;
    if (!c.reported) {
      EXPECT_TRUE(ctx.reports.empty());
      // With nothing reported the lists are empty, and the checks below would index into them.
      continue;
    }
    ASSERT_EQ(ctx.reports.size(), 1u);
    // The report carries the pending number with the top bit set, while the acknowledgement below
    // carries the bare number: 6040 is 0x1798, reported as 0x80001798.
    EXPECT_EQ(ctx.reports[0].code, c.pending | 0x80000000u);
    EXPECT_EQ(ctx.reports[0].severity, 2);
    EXPECT_EQ(ctx.reports[0].texts[0], "REF*XX~");
    ASSERT_EQ(ctx.acks.size(), 1u);
    EXPECT_EQ(ctx.acks[0].kind, "segment");
    EXPECT_EQ(ctx.acks[0].code, c.pending);
    // The order is segment id, segment position, running count, loop id, loop position, with the
    // numbers turned into decimal text.
    EXPECT_EQ(ctx.acks[0].fields, (std::vector<std::string>{"REF", "4", "9", "N1", "2"}));
  }
}

TEST(SegmentControl, ElementErrorsOfSegmentAndComponentRecords) {
  TestContext ctx;
  SegmentControl seg("SVC", &ctx);
  seg.segmentPosition = 12;
  seg.runningCount = 30;
  seg.ownerPosition = 5;
  seg.ReportElementError("2", "380", "bad", 12402);
  SegmentControl components("C003", &ctx);
  // From here the component record has an owner, and its errors are acknowledged in the owner's
  // name: id SVC and running count 30 come from seg, and the position is seg's ownerPosition 5,
  // not its segmentPosition 12.
  components.SetSegment(&seg, "C003", 1);
  components.segmentPosition = 1;
  components.ReportElementError("3", "235", "x", 12404);
  ASSERT_EQ(ctx.acks.size(), 2u);
  // fields: id, position, running count, element position, component position, reference, value
  EXPECT_EQ(ctx.acks[0].fields, (std::vector<std::string>{"SVC", "12", "30", "2", "", "380", "bad"}));
  EXPECT_EQ(ctx.acks[1].fields, (std::vector<std::string>{"SVC", "5", "30", "3", "1", "235", "x"}));
  EXPECT_EQ(components.Owner(), &seg);

  // a check on an item reports on its record
  ctx.Clear();
  // The two errors above added no items, so this one is the first and its element position is "1".
  CElementToken* item = seg.AddNewItem("12.5");
  item->SetDataType("N2");
  item->SetElementId("380");
  // N2 has two implied decimals, so the written point in 12.5 is refused. The returned number is
  // also the code acknowledged.
  EXPECT_EQ(item->Verify(1, false), 12402u);
  ASSERT_EQ(ctx.acks.size(), 1u);
  EXPECT_EQ(ctx.acks[0].code, 12402u);
  EXPECT_EQ(ctx.acks[0].fields[3], "1");
  EXPECT_EQ(ctx.acks[0].fields[5], "380");
  EXPECT_EQ(ctx.acks[0].fields[6], "12.5");
}

// The source lives in an inner block and is destroyed before the copy is read. A pointer back into
// the source, from an item or from a component record, would then dangle, so the copy has to point
// at itself throughout.
TEST(SegmentControl, CopyOutlivesItsSource) {
  TestContext ctx;
  SegmentControl copy("", &ctx);
  {
    SegmentControl source("SVC", &ctx);
    source.ordinal = 7;
    source.loopId = "2400";
    source.pendingError = 6040;
    source.AddNewItem("HC");
    CElementToken* composite = source.AddNewItem("");
    auto components = std::make_unique<SegmentControl>("C003", &ctx);
    // Makes the source the owner of the component record before the copy is taken, so CopyFrom has
    // an owner link that it must turn to the copy.
    components->SetSegment(&source, "C003", 2);
    components->AddNewItem("HC");
    components->AddNewItem("99213");
    composite->SetComponents(std::move(components));
    copy.CopyFrom(source);
  }
  EXPECT_EQ(copy.GetSegmentId(), "SVC");
  EXPECT_EQ(copy.ordinal, 7);
  EXPECT_EQ(copy.loopId, "2400");
  EXPECT_EQ(copy.pendingError, 6040u);
  EXPECT_EQ(copy.GetItemValue("", "1"), "HC");
  CElementToken* composite = copy.FindItem("2");
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(composite->GetRecord(), &copy);
  ASSERT_NE(composite->GetComponents(), nullptr);
  EXPECT_EQ(composite->GetComponents()->FindItem("02")->GetValue(), "99213");
  auto* components = static_cast<SegmentControl*>(composite->GetComponents());
  EXPECT_EQ(components->Owner(), &copy);
  components->ReportElementError("1", "", "HC", 12404);  // reaches the copy, not the deleted source
  EXPECT_EQ(ctx.acks.back().fields[0], "SVC");
  // a fresh element after the copy goes on numbering
  EXPECT_EQ(copy.AddNewItem("z")->GetPosition(), "3");
}

// An item takes the record's segment id at the moment it is added. A later SetSegment or Reuse
// changes the record's id for items still to come and leaves the earlier ones as they were.
TEST(SegmentControl, ItemsKeepTheSegmentIdTheyWereAddedUnder) {
  // A component record takes its owner's id after its items are added.
  const struct {
    const char* made;
    const char* set;
  } cases[] = {{"", "HI"}, {"C022", "HI"}, {"C022", "C022"}};
  TestContext ctx;
  SegmentControl owner("HI", &ctx);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.made) + " then " + c.set);
    SegmentControl components(c.made, &ctx);
    CElementToken* first = components.AddNewItem("ABK");
    CElementToken* second = components.AddNewItem("J449");
    components.SetSegment(&owner, c.set, 1);
    EXPECT_EQ(components.GetSegmentId(), c.set);
    EXPECT_EQ(first->segmentId, c.made);
    EXPECT_EQ(second->segmentId, c.made);
    EXPECT_EQ(components.AddNewItem("Z")->segmentId, c.set);
  }
  // A copied item keeps its id when its source is reused and gone.
  SegmentControl copy("", &ctx);
  {
    SegmentControl source("CLM", &ctx);
    source.AddNewItem("A37YH556");
    copy.CopyFrom(source);
    // The source goes on under another id and is then destroyed, so the copied item can still say
    // CLM only if it does not depend on the source's text.
    source.Reuse("DTP", &ctx);
    EXPECT_EQ(source.AddNewItem("472")->segmentId, "DTP");
  }
  EXPECT_EQ(copy.ItemAt(1)->segmentId, "CLM");
}

TEST(SegmentControl, KeysNoPositionHas) {
  TestContext ctx;
  SegmentControl rec("PO1", &ctx);
  for (int i = 1; i <= 12; ++i) rec.AddNewItem("v" + std::to_string(i));
  struct Case {
    const char* key;
    const char* value;
  };
  // With twelve items, "13" is one past the end. Blanks are dropped only after two characters, so
  // "09 " finds v9 but "1 " finds nothing. "010" is refused although its number would be 10, and
  // the eleven-digit key must not wrap round to some valid position.
  for (Case c :
       {Case{"1", "v1"}, Case{"01", "v1"}, Case{"09 ", "v9"}, Case{"10", "v10"}, Case{"12  ", "v12"}, Case{"", nullptr},
        Case{" ", nullptr}, Case{"0", nullptr}, Case{"00", nullptr}, Case{"1 ", nullptr}, Case{"010", nullptr},
        Case{"13", nullptr}, Case{"1x", nullptr}, Case{"-1", nullptr}, Case{"99999999999", nullptr}}) {
    const CElementToken* item = rec.FindItem(c.key);
    if (!c.value) {
      EXPECT_EQ(item, nullptr) << '"' << c.key << '"';
      continue;
    }
    ASSERT_NE(item, nullptr) << '"' << c.key << '"';
    EXPECT_EQ(item->GetValue(), c.value);
    // Reached only for keys that were found, so std::stoi gets digits each time; it skips the
    // leading zero and stops at the blanks, giving 9 for "09 ".
    EXPECT_EQ(rec.ItemAt(std::stoi(c.key)), item);
  }
  // Numbers start at 1, so 0 and one past the last both give null.
  EXPECT_EQ(rec.ItemAt(0), nullptr);
  EXPECT_EQ(rec.ItemAt(13), nullptr);
}

TEST(SegmentControl, ReusedRecordIsLikeANewOne) {
  TestContext ctx;
  SegmentControl rec("SV1", &ctx);
  // Each field gets a value unlike a new record's, so one that Reuse forgot would show in the
  // checks or in the acknowledgement at the end.
  rec.text = "SV1*HC:99213*40~";
  rec.ordinal = 4;
  rec.loopId = "2400";
  rec.loopPosition = 3;
  rec.pendingError = 6040;
  rec.runningCount = 9;
  CElementToken* first = rec.AddNewItem("HC:99213");
  first->SetElementId("C003");
  first->description = "Composite Medical Procedure Identifier";
  first->passed = 1;
  first->status = 0;
  auto components = std::make_unique<SegmentControl>("C003", &ctx);
  components->AddNewItem("HC");
  first->SetComponents(std::move(components));
  rec.AddNewItem("40")->requirement = "M";

  rec.Reuse("REF", &ctx);
  EXPECT_EQ(rec.GetSegmentId(), "REF");
  EXPECT_EQ(rec.ItemCount(), 0u);
  EXPECT_EQ(rec.FindItem("1"), nullptr);
  EXPECT_EQ(rec.text, "");
  EXPECT_EQ(rec.ordinal, 0);
  EXPECT_EQ(rec.loopId, "");
  EXPECT_EQ(rec.pendingError, 0u);
  EXPECT_EQ(rec.runningCount, 0);
  EXPECT_EQ(rec.Owner(), nullptr);
  // Positions 1 and 2 held "HC:99213" and "40" before, with an element id, a component record and
  // a requirement. The empty value in the middle must clear the old text and its length as well.
  for (const char* value : {"EI", "", "12345"}) {
    CElementToken* item = rec.AddNewItem(value);
    EXPECT_EQ(item->GetValue(), value);
    EXPECT_EQ(item->valueLength, static_cast<int32_t>(std::string_view(value).size()));
    EXPECT_EQ(item->segmentId, "REF");
    EXPECT_EQ(item->GetRecord(), &rec);
    EXPECT_EQ(item->GetElementId(), "");
    EXPECT_EQ(item->description, "");
    EXPECT_EQ(item->requirement, "");
    EXPECT_EQ(item->GetComponents(), nullptr);
    EXPECT_EQ(item->status, kTokenStatusInitial);
    EXPECT_EQ(item->passed, 0);
  }
  EXPECT_EQ(rec.FindItem("3")->GetPosition(), "3");
  // The last field, "0", is where the old loop position 3 would show, as it is not compared
  // directly above.
  rec.ReportSegmentError(12404);  // under the new id, with no loop left over
  const std::vector<std::string> fields{"REF", "0", "0", "", "0"};
  EXPECT_EQ(ctx.acks.back().fields, fields);
}

TEST(SegmentControl, KeptTokensStayOutOfSight) {
  TestContext ctx;
  SegmentControl rec("N1", &ctx);
  // Four items are made and one is added after the reuse, so three tokens remain behind that
  // neither the count nor a lookup may reveal.
  for (const char* value : {"ST", "ACME", "92", "00123"}) rec.AddNewItem(value)->SetElementId("98");
  rec.Reuse("PER", &ctx);
  rec.AddNewItem("IC");
  EXPECT_EQ(rec.ItemCount(), 1u);
  EXPECT_EQ(rec.FindItem("2"), nullptr);
  EXPECT_EQ(rec.ItemAt(2), nullptr);
  // A token of its own goes in after the items, before the kept ones.
  auto own = std::make_unique<CElementToken>(&ctx, nullptr);
  own->SetValue("JANE");
  CElementToken* added = rec.AddItem(std::move(own));
  EXPECT_EQ(rec.ItemAt(2), added);
  EXPECT_EQ(added->GetRecord(), &rec);
  EXPECT_EQ(added->GetPosition(), "2");
  // Comes after the token brought from outside and must not show the element id 98 that the
  // earlier items carried.
  CElementToken* third = rec.AddNewItem("TE");
  EXPECT_EQ(rec.ItemAt(3), third);
  EXPECT_EQ(third->GetElementId(), "");
  EXPECT_EQ(rec.ItemCount(), 3u);

  // A copy of a shorter record shows the source's items only, copied whole.
  SegmentControl source("REF", &ctx);
  CElementToken* composite = source.AddNewItem("");
  composite->SetElementId("C040");
  composite->status = 0;
  auto components = std::make_unique<SegmentControl>("C040", &ctx);
  components->SetSegment(&source, "REF", 1);
  components->AddNewItem("EI");
  composite->SetComponents(std::move(components));
  // The record holds three items and the source one: the other two must vanish from view, and the
  // item added at the end takes position 2.
  rec.CopyFrom(source);
  EXPECT_EQ(rec.GetSegmentId(), "REF");
  EXPECT_EQ(rec.ItemCount(), 1u);
  EXPECT_EQ(rec.FindItem("2"), nullptr);
  const CElementToken* copied = rec.ItemAt(1);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetElementId(), "C040");
  EXPECT_EQ(copied->status, 0);
  EXPECT_EQ(copied->GetRecord(), &rec);
  ASSERT_NE(copied->GetComponents(), nullptr);
  // The component record is duplicated, not shared, and its owner link is turned to the copying
  // record.
  EXPECT_NE(copied->GetComponents(), composite->GetComponents());
  EXPECT_EQ(static_cast<SegmentControl*>(copied->GetComponents())->Owner(), &rec);
  EXPECT_EQ(rec.AddNewItem("x")->GetPosition(), "2");
}

TEST(SegmentControl, KeptTokensTakeEachNewIdValueAndPosition) {
  // Each round reuses the record; kept tokens hold the texts of the round before.
  struct Round {
    const char* segmentId;
    std::vector<const char*> values;
  };
  // The counts go 5, 3, 6, 2, 11, so the record shrinks and grows past its earlier size. Texts
  // such as "SUITE 4" return at other positions, and empty values follow filled ones, so a text or
  // length wrongly left in place would be seen.
  const Round rounds[] = {
      {"N1", {"ST", "ACME CORPORATION", "92", "00123", "X"}},
      {"N3", {"12 MAIN", "", "SUITE 4"}},  // same id length, other id
      {"N3", {"1", "SUITE 4", "12 MAIN", "", "", "Z"}},
      {"NM1", {"", "ACME"}},
      {"N1", {"BT", "A", "92", "00123", "X", "Y", "Z", "W", "V", "U", "T"}},
  };
  TestContext ctx;
  SegmentControl rec("N1", &ctx);
  for (const Round& round : rounds) {
    rec.Reuse(round.segmentId, &ctx);
    for (const char* value : round.values) rec.AddNewItem(value)->SetElementId("67");
    ASSERT_EQ(rec.ItemCount(), round.values.size());
    for (size_t i = 0; i < round.values.size(); ++i) {
      const CElementToken* item = rec.ItemAt(static_cast<int32_t>(i + 1));
      SCOPED_TRACE(std::string(round.segmentId) + " item " + std::to_string(i + 1));
      EXPECT_EQ(item->segmentId, round.segmentId);
      EXPECT_EQ(item->GetValue(), round.values[i]);
      EXPECT_EQ(item->valueLength, static_cast<int32_t>(std::string_view(round.values[i]).size()));
      EXPECT_EQ(item->GetPosition(), std::to_string(i + 1));
      EXPECT_EQ(rec.FindItem(SegmentControl::NormalizeKey(std::to_string(i + 1))), item);
    }
  }
  // A copy resumes the source's positions; later items take kept tokens.
  SegmentControl source("PER", &ctx);
  source.AddNewItem("IC");
  // Brings the record to one item under PER; the next takes position 2 and must not keep the
  // element id 67 set in the rounds above.
  rec.CopyFrom(source);
  CElementToken* next = rec.AddNewItem("JANE");
  EXPECT_EQ(next->GetPosition(), "2");
  EXPECT_EQ(next->segmentId, "PER");
  EXPECT_EQ(next->GetElementId(), "");
}

TEST(SegmentControl, ComponentRecordsLetGoComeBackLikeNewOnes) {
  // Each round fills the composites of a reused record with component records
  // the record hands out (those its items let go in the round before, past
  // the few it keeps: new ones), filled and changed as the reader and the
  // verification do.
  TestContext first, second;
  SegmentControl rec("SV1", &first);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The middle round works with another context, so a component record handed out again must
    // report to the context given now and not to the one it served before.
    TestContext& ctx = round == 1 ? second : first;
    rec.Reuse("SV1", &ctx, round > 0);
    const size_t acksBefore = ctx.acks.size();
    // Ten, eleven and then twelve composites: each round asks for more component records than the
    // round before let go.
    for (int i = 0; i < 10 + round; ++i) {
      CElementToken* item = rec.AddNewItem("HC:99213");
      EXPECT_EQ(item->GetComponents(), nullptr);
      std::unique_ptr<SegmentControl> made = rec.NewComponents(round == 2 ? "C003" : "", &ctx);
      const SegmentControl fresh(round == 2 ? "C003" : "", &ctx);
      EXPECT_EQ(made->GetSegmentId(), fresh.GetSegmentId());
      EXPECT_EQ(made->ItemCount(), 0u);
      EXPECT_EQ(made->ItemAt(1), nullptr);
      EXPECT_EQ(made->Owner(), nullptr);
      for (const std::string* text : {&made->text, &made->text2, &made->text3, &made->loopId, &made->text4})
        EXPECT_EQ(*text, "");
      for (int32_t field : {made->ordinal, made->segmentPosition, made->runningCount, made->ownerPosition,
                            made->counter, made->loopPosition, made->counter2, made->handle})
        EXPECT_EQ(field, 0);
      EXPECT_EQ(made->pendingError, 0u);
      for (const char* value : {"HC", "99213"}) made->AddNewItem(value)->SetElementId("235");
      EXPECT_EQ(made->ItemAt(2)->GetPosition(), "2");
      EXPECT_EQ(made->ItemAt(1)->GetElementId(), "235");
      // Owner, delimiter text and position are set on purpose, as leftovers that the next round
      // must find cleared.
      made->SetSegment(&rec, "SV1", i + 1);
      made->text2 = "~";
      made->segmentPosition = 7;
      made->ReportElementError("01", "235", "HC", 6041);  // to the context it was made for
      item->SetComponents(std::move(made));
    }
    // One acknowledgement is due for each composite. A record still tied to the other context
    // would leave this count short.
    EXPECT_EQ(ctx.acks.size(), acksBefore + static_cast<size_t>(10 + round));
  }
  // The delimiter texts stay only when asked for.
  rec.text2 = "~";
  rec.text3 = "*";
  rec.Reuse("REF", &first, true);
  EXPECT_EQ(rec.text2, "~");
  EXPECT_EQ(rec.text3, "*");
  rec.Reuse("REF", &first);
  EXPECT_EQ(rec.text2, "");
  EXPECT_EQ(rec.text3, "");
}
