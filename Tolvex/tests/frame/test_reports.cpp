// Acknowledgement-error reports: the message-number tables of each kind,
// the exact texts, and their events (option 3 keeps them back).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/ediEngine.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

// The tests check how message numbers turn into acknowledgement codes, bracketed texts and engine
// events. One table pairs each kind and code with its numbers; the first two tests walk it, once
// in the number's own kind and once against the other kinds. The text tests fix the order of the
// fields. The event tests connect a recording sink to a real engine object, fire reports or
// notices and compare the sink's log line by line. A sink hears only what is fired while it is
// connected, and the cookie from connecting is needed to disconnect it.
struct AckCase {
  AckKind kind;
  const char* code;
  std::vector<uint32_t> numbers;
};

// The same code can stand for different things in different kinds, as "1" does for groups,
// segments and elements, so a code means something only together with its kind. Several numbers
// may share one code, but no number appears in two rows; the second test relies on that.
const AckCase kCases[] = {
    {AckKind::kInterchange, "001", {12413}},
    {AckKind::kInterchange, "003", {12389}},
    {AckKind::kInterchange, "021", {12416}},
    {AckKind::kInterchange, "027", {12436, 12437, 12438}},
    {AckKind::kGroup, "1", {12421}},
    {AckKind::kGroup, "2", {12390}},
    {AckKind::kGroup, "3", {12425}},
    {AckKind::kGroup, "4", {12414}},
    {AckKind::kGroup, "5", {12417}},
    {AckKind::kGroup, "6", {12422}},
    {AckKind::kTransactionSet, "2", {12424}},
    {AckKind::kTransactionSet, "3", {12412}},
    {AckKind::kTransactionSet, "4", {12415}},
    {AckKind::kTransactionSet, "6", {12419}},
    {AckKind::kTransactionSet, "7", {12420}},
    {AckKind::kTransactionSet, "23", {12423}},
    {AckKind::kSegment, "1", {6040, 12377, 12418}},
    {AckKind::kSegment, "2", {12496, 12567}},
    {AckKind::kSegment, "3", {6011}},
    {AckKind::kSegment, "4", {12401}},
    {AckKind::kSegment, "5", {6010}},
    {AckKind::kSegment, "6", {12427}},
    {AckKind::kElement, "1", {6016}},
    {AckKind::kElement, "2", {12308, 12309, 12310, 12311, 12312, 12551}},
    {AckKind::kElement, "3", {12252}},
    {AckKind::kElement, "4", {12304}},
    {AckKind::kElement, "5", {6020}},
    {AckKind::kElement, "6", {6018, 12200, 12385, 12402, 12403, 12404, 12405, 12408, 12409, 12562}},
    {AckKind::kElement, "7", {12466, 12467, 12468, 12469}},
    {AckKind::kElement, "8", {12406}},
    {AckKind::kElement, "9", {12407}},
    {AckKind::kElement, "10", {12552}},
};

TEST(AckCodes, EveryNumberOfEachTableGivesItsCode) {
  // The count guards the table itself, so that a row lost from it does not go unnoticed.
  // Interchanges, groups and transaction sets have 6 numbers each, segments 9 and elements 27,
  // which makes 54. Change the total when you add a number.
  size_t mapped = 0;
  for (const AckCase& c : kCases)
    for (uint32_t n : c.numbers) {
      auto code = AckCode(c.kind, n);
      // ASSERT and not EXPECT, since the next line dereferences the optional, which must not be
      // empty there.
      ASSERT_TRUE(code) << n;
      EXPECT_EQ(*code, c.code) << n;
      ++mapped;
    }
  EXPECT_EQ(mapped, 54u);
}

// Each of the 54 numbers is tried in the four kinds it does not belong to, 216 lookups in all.
// 12425, for example, is "3" for a group and must give nothing for an interchange.
TEST(AckCodes, ANumberMapsOnlyInItsOwnTable) {
  const AckKind kinds[] = {AckKind::kInterchange, AckKind::kGroup, AckKind::kTransactionSet, AckKind::kSegment,
                           AckKind::kElement};
  for (const AckCase& c : kCases)
    for (uint32_t n : c.numbers)
      for (AckKind other : kinds)
        if (other != c.kind) {
          EXPECT_FALSE(AckCode(other, n)) << n;
        }
  for (AckKind kind : kinds) {
    // 0 and 12284 stand in no row, so every kind has to answer with an empty optional.
    EXPECT_FALSE(AckCode(kind, 0));
    EXPECT_FALSE(AckCode(kind, 12284));
  }
}

TEST(AckTexts, ExactFieldsInOrderForEachKind) {
  // The doubled backslashes are C++ escapes: the key holds two backslashes between its parts, and
  // they are copied unchanged. 12437 is the second of three numbers that give code 027.
  EXPECT_EQ(InterchangeAckText("SND\\\\RCV\\\\000000001", "991231", "2359", 12437).value(),
            "[INTERCHANGEKEY:SND\\\\RCV\\\\000000001][CODE:027][DATE:991231][TIME:2359]");
  EXPECT_EQ(GroupAckText("PO\\\\S\\\\R\\\\7", 12425).value(), "[GROUPKEY:PO\\\\S\\\\R\\\\7][CODE:3]");
  EXPECT_EQ(TransactionSetAckText("850\\\\0001", 12423).value(), "[TRANSACTIONSETKEY:850\\\\0001][CODE:23]");
  // The arguments do not come in the order of the fields. The running count "12" is the third
  // argument but is written after the code, and the loop position 2 comes last.
  EXPECT_EQ(SegmentAckText("N1", 7, "12", "N1", 2, 12401).value(),
            "[ID:N1][POS:7][LOOP:N1][CODE:4][RUNNINGCOUNT:12][LOOPPOS:2]");
  // The running count "4" is the third argument here too, yet it closes the text. An empty
  // component position keeps its field, and the & in the value is not escaped.
  EXPECT_EQ(ElementAckText("BEG", "3", "4", "03", "", "324", "A&B", 6016).value(),
            "[ID:BEG][POS:3][ELEPOS:03][COMPONENTPOS:][REFERENCE:324][VALUE:A&B][CODE:1][RUNNINGCOUNT:4]");
  // Negative and empty values are written as given.
  EXPECT_EQ(SegmentAckText("", -1, "", "", 0, 6010).value(), "[ID:][POS:-1][LOOP:][CODE:5][RUNNINGCOUNT:][LOOPPOS:0]");
  // Each number is valid, but for another kind: 12425 is a group's, 12437 an interchange's, 6016
  // an element's, 12423 a transaction set's and 12401 a segment's. No text is built then, not even
  // one with an empty code.
  EXPECT_FALSE(InterchangeAckText("k", "d", "t", 12425));
  EXPECT_FALSE(GroupAckText("k", 12437));
  EXPECT_FALSE(TransactionSetAckText("k", 6016));
  EXPECT_FALSE(SegmentAckText("N1", 1, "1", "", 0, 12423));
  EXPECT_FALSE(ElementAckText("N1", "1", "1", "01", "", "", "", 12401));
}

// Records EventNotify and EventNotify2 of an engine.
class Sink : public ole::AutoObject {
 public:
  Sink() : AutoObject(Map()) {}
  // The map is a function-local static, built at the first use and shared by all the sinks.
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<Sink>({kEngineEventsIid})
            .Method(10, "EventNotify",
                    [](Sink& s, int32_t sev, std::string t) {
                      // A log line starts with the event's number, then the severity and the text.
                      // Event 11 puts its code between those two, so one list shows both the order
                      // and the values.
                      s.log.push_back("10:" + std::to_string(sev) + ":" + t);
                      // The callback runs inside the first event, before the engine goes on to
                      // EventNotify2. That lets a test change the connections between the two.
                      if (s.onEvent) s.onEvent();
                    })
            .Method(11, "EventNotify2",
                    [](Sink& s, int32_t sev, int32_t code, std::string t) {
                      s.log.push_back("11:" + std::to_string(sev) + ":" + std::to_string(code) + ":" + t);
                    })
            .Build();
    return map;
  }
  std::vector<std::string> log;
  std::function<void()> onEvent;  // run after EventNotify is recorded
};

TEST(AckEvents, FiredWithTheKindsSeverityAndCodeZeroUnlessSuppressed) {
  auto engine = ole::MakeObject<CediEngine>();
  auto sink = ole::MakeObject<Sink>();
  uint32_t cookie = 0;
  // ASSERT, because without a connection the comparisons below would say nothing about the engine.
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie), S_OK);

  Interchange_Ack(engine.get(), "K", "991231", "2359", 12413);
  FunctionalAck_FunctionalGroupError(engine.get(), "G", 12421);
  FunctionalAck_TransactionsetError(engine.get(), "T", 12424);
  FunctionalAck_SegmentError(engine.get(), "N1", 7, "3", "N1", 2, 12401);
  FunctionalAck_ElementError(engine.get(), "N1", "7", "3", "02", "", "98", "ZZ", 12407);
  FunctionalAck_SegmentError(engine.get(), "N1", 7, "3", "N1", 2, 12284);  // unmapped: nothing
  // Each mapped report fires event 10 and then event 11 with the same text. The severity tells the
  // kind: 15 interchange, 11 group, 12 transaction set, 13 segment, 14 element. Five mapped calls
  // give ten lines.
  const std::vector<std::string> want = {
      "10:15:[INTERCHANGEKEY:K][CODE:001][DATE:991231][TIME:2359]",
      "11:15:0:[INTERCHANGEKEY:K][CODE:001][DATE:991231][TIME:2359]",
      "10:11:[GROUPKEY:G][CODE:1]",
      "11:11:0:[GROUPKEY:G][CODE:1]",
      "10:12:[TRANSACTIONSETKEY:T][CODE:2]",
      "11:12:0:[TRANSACTIONSETKEY:T][CODE:2]",
      "10:13:[ID:N1][POS:7][LOOP:N1][CODE:4][RUNNINGCOUNT:3][LOOPPOS:2]",
      "11:13:0:[ID:N1][POS:7][LOOP:N1][CODE:4][RUNNINGCOUNT:3][LOOPPOS:2]",
      "10:14:[ID:N1][POS:7][ELEPOS:02][COMPONENTPOS:][REFERENCE:98][VALUE:ZZ][CODE:9][RUNNINGCOUNT:3]",
      "11:14:0:[ID:N1][POS:7][ELEPOS:02][COMPONENTPOS:][REFERENCE:98][VALUE:ZZ][CODE:9][RUNNINGCOUNT:3]",
  };
  EXPECT_EQ(sink->log, want);
  EXPECT_EQ(engine->GetErrorList()->GetCount(), 0) << "acknowledgement errors stay out of the error list";

  // Option 3 holds back both events. The two numbers used next are mapped ones, so if the log
  // stays at ten lines it is due to the option.
  engine->SetOption(3, 1);
  FunctionalAck_SegmentError(engine.get(), "N1", 7, "3", "N1", 2, 12401);
  Interchange_Ack(engine.get(), "K", "d", "t", 12437);
  EXPECT_EQ(sink->log.size(), want.size());
  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie), S_OK);
}

// A notice fires EventNotify then EventNotify2 with its own values; a sink
// that the first event connects gets only the second.
TEST(NoticeEvents, BothEventsCarryTheNoticeAndASinkAdvisedBetweenGetsTheSecond) {
  auto engine = ole::MakeObject<CediEngine>();
  engine->NotifyEvent(kNoteEvent, 2, 3, "no sink yet", "");  // nothing to deliver, nothing fails
  auto first = ole::MakeObject<Sink>();
  auto late = ole::MakeObject<Sink>();
  uint32_t cookie = 0, lateCookie = 0;
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, first.get(), true, &cookie), S_OK);
  const std::string text(100, 'x');  // longer than a small string
  struct Case {
    int32_t severity, code;
    std::string text;
  };
  // Zero and negative values have to pass unchanged: the last case gives "10:-1:short" and
  // "11:-1:-7:short". The fifth argument, "ignored", shows up in neither event.
  const Case cases[] = {{2, 12345, text}, {0, 0, ""}, {-1, -7, "short"}};
  for (const Case& c : cases) {
    first->log.clear();
    engine->NotifyEvent(kNoteEvent, c.severity, c.code, c.text, "ignored");
    const std::string sev = std::to_string(c.severity);
    const std::vector<std::string> want = {"10:" + sev + ":" + c.text,
                                           "11:" + sev + ":" + std::to_string(c.code) + ":" + c.text};
    EXPECT_EQ(first->log, want);
  }

  first->log.clear();
  // The cookie doubles as a flag, so that the late sink is connected once, even if the callback
  // runs again.
  first->onEvent = [&] {
    if (!lateCookie) ole::ConnectionAdvise(engine.get(), kEngineEventsIid, late.get(), true, &lateCookie);
  };
  engine->NotifyEvent(kNoteEvent, 3, 9, "between", "");
  EXPECT_EQ(first->log, (std::vector<std::string>{"10:3:between", "11:3:9:between"}));
  // The late sink joins while event 10 is being delivered and does not get it any more. Event 11
  // has to look at the connections afresh, or the late sink would miss that one too.
  EXPECT_EQ(late->log, (std::vector<std::string>{"11:3:9:between"}));
  // The callback holds references to local variables of this test, so it is dropped before they go
  // out of scope.
  first->onEvent = nullptr;
  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, late.get(), true, lateCookie), S_OK);
  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, first.get(), true, cookie), S_OK);
}

TEST(EngineReport, WithoutEngineOrListNothingIsFiled) {
  // A null engine is accepted and answered with 0, so code that has no engine at hand can report
  // without checking first.
  EXPECT_EQ(ReportEngineError(nullptr, 3, "X::Y", __FILE__, __LINE__, 0x80002F27u, "7"), 0u);
}

}  // namespace
