// The engine object: reports, message texts, events, options, lists and the
// automation surface without a document; the facade base's detach rule.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Tolvex_SEF/automation/CmdTargetStub.h"
#include "Tolvex_SEF/document/sefDocument.h"
#include "Tolvex_SEF/engine/Manager.h"
#include "Tolvex_SEF/engine/sefClasses.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/oObject.h"
#include "Tolvex_SEF/tests/support/test_engine_sink.h"
#include "platform/base/text.h"
#include "platform/module/module.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using namespace tolvex::sef;
using ole::ComPtr;
using ole::Variant;

namespace {

using Event = tolvex::sef::testing::EngineEvent;
using Sink = tolvex::sef::testing::EngineSink;

// Gives each test one manager, one engine without a document, a late-bound driver on it and a sink
// for its events. Calls go in through the driver or the engine, and reports come back as entries
// in the sink, which most tests clear between steps.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.SetInstance(ThisModule());  // its string 1 names TOLVEX_SEC beside the test
    // The manager must be in place before the engine is made, because creating the engine takes a
    // reference on it and thereby loads the message library.
    SetTheManager(&manager_);
    SetSefDocumentFactory(nullptr);  // the engine alone, without a document
    engine_ = ole::MakeObject<CsefEngine>();
    driver_ = ole::DispatchDriver(ComPtr<ole::Dispatch>(engine_));
    sink_ = ole::MakeObject<Sink>();
    ole::ConnectionPoint* cp = nullptr;
    ASSERT_EQ(engine_->FindConnectionPoint(kEngineEventsIid, &cp), S_OK);
    // The cookie is kept so that a test can later disconnect this sink.
    ASSERT_EQ(cp->Advise(sink_.get(), &cookie_), S_OK);
  }
  void TearDown() override {
    // The driver holds a reference of its own, so both it and the pointer must be let go before
    // the engine dies. That has to happen while the global manager is still set, as the engine
    // gives its reference back at its end.
    driver_.ReleaseDispatch();
    engine_.Reset();
    SetTheManager(nullptr);
  }
  // Returns the raw text with its %s still unfilled, or an empty string if the library has no such
  // number.
  std::string Text(uint32_t number) {
    std::string t;
    manager_.GetMessageText(number, &t);
    return t;
  }
  CManager manager_;
  ComPtr<CsefEngine> engine_;
  ole::DispatchDriver driver_;
  ComPtr<Sink> sink_;
  uint32_t cookie_ = 0;
};

// The two report events in order, with the same severity, code and text.
void ExpectReport(const std::vector<Event>& ev, size_t at, int severity, uint32_t number, const std::string& text) {
  ASSERT_GE(ev.size(), at + 2);
  // For number 12282 this reads "[DESCRIPTION:...][CODE:12282]", the same form that the last
  // message and a raised exception carry.
  std::string full = "[DESCRIPTION:" + text + "][CODE:" + std::to_string(number) + "]";
  EXPECT_EQ(ev[at].id, 4);
  EXPECT_EQ(ev[at].args, (std::vector<std::string>{std::to_string(severity), full}));
  // Event 8 repeats event 4 with the number as a separate argument in between, so every report
  // that gets out adds exactly two entries here.
  EXPECT_EQ(ev[at + 1].id, 8);
  EXPECT_EQ(ev[at + 1].args, (std::vector<std::string>{std::to_string(severity), std::to_string(number), full}));
}

}  // namespace

TEST_F(EngineTest, MessageLibraryIsLoadedByTheFirstEngine) {
  EXPECT_EQ(manager_.GetReferenceCount(), 1);
  EXPECT_NE(manager_.GetMessageLibrary(), nullptr);
  EXPECT_FALSE(Text(12282).empty());
}

TEST_F(EngineTest, BadOptionIdAndValueAreReportedWithoutException) {
  // Options run from 1 to 3. An id outside that range reads as 0 and reports 12282 with the id
  // filled in, but does not raise an exception.
  EXPECT_EQ(driver_.Get<int16_t>(13, int16_t(4)), 0);
  std::string t4 = SubstituteArgs(Text(12282), {"4"});
  ExpectReport(sink_->events, 0, 3, 12282, t4);
  uint32_t code = 0;
  std::string last;
  engine_->GetLastErrorInfo(&code, &last);
  EXPECT_EQ(code, 12282u);
  EXPECT_EQ(last, "[DESCRIPTION:" + t4 + "][CODE:12282]");

  sink_->events.clear();
  // Here the id is good and the value is not: the number is 12284, and the value, not the id,
  // becomes its argument.
  driver_.Put(13, int16_t(1), int16_t(2));
  ExpectReport(sink_->events, 0, 3, 12284, SubstituteArgs(Text(12284), {"2"}));
  EXPECT_EQ(driver_.Get<int16_t>(13, int16_t(1)), 0);  // unchanged

  sink_->events.clear();
  driver_.Put(13, int16_t(7), int16_t(1));
  ExpectReport(sink_->events, 0, 3, 12282, SubstituteArgs(Text(12282), {"7"}));

  sink_->events.clear();
  // Each option takes 1 and then goes back to 0, and neither step may leave an event behind.
  for (int16_t id : {int16_t(1), int16_t(2), int16_t(3)}) {
    driver_.Put(13, id, int16_t(1));
    EXPECT_EQ(driver_.Get<int16_t>(13, id), 1);
    EXPECT_EQ(engine_->GetOption(id), 1);
    driver_.Put(13, id, int16_t(0));
    EXPECT_EQ(driver_.Get<int16_t>(13, id), 0);
  }
  EXPECT_TRUE(sink_->events.empty());
}

TEST_F(EngineTest, PromotionAndSuppressionLists) {
  // Property 1 holds the numbers promoted to errors and property 2 the suppressed ones, both as
  // lists separated by semicolons.
  driver_.Put(14, int16_t(1), std::string("12282;12284"));
  EXPECT_EQ(driver_.Get<Variant>(14, int16_t(1)).bstr(), "12282;12284");
  // A notice whose number is promoted becomes an error.
  EXPECT_LT(engine_->ReportError(1, 0x80002FFAu, {"9"}), 0);
  ExpectReport(sink_->events, 0, 3, 12282, SubstituteArgs(Text(12282), {"9"}));

  sink_->events.clear();
  driver_.Put(14, int16_t(2), std::string("12282"));
  // A bad option id makes the engine report 12282 itself, so this shows that its own reports pass
  // through the same lists.
  EXPECT_EQ(driver_.Get<int16_t>(13, int16_t(9)), 0);
  EXPECT_TRUE(sink_->events.empty());  // suppressed: no event at all
  uint32_t code = 0;
  engine_->GetLastErrorInfo(&code, nullptr);
  EXPECT_EQ(code, 12282u);  // the last message is still replaced

  // In both sets: negative, no event.
  EXPECT_EQ(engine_->ReportError(1, 0x80002FFAu, {"9"}), static_cast<int32_t>(0x80002FFAu));
  EXPECT_TRUE(sink_->events.empty());

  // A leading semicolon gives the empty member and 12284; a number as value reads as text.
  driver_.Put(14, int16_t(2), std::string(";12284"));
  driver_.Put(14, int16_t(1), int32_t(12203));
  EXPECT_EQ(driver_.Get<Variant>(14, int16_t(1)).bstr(), "12203");
  EXPECT_EQ(engine_->ReportError(1, 12284), 0);  // no longer promoted
  EXPECT_TRUE(sink_->events.empty());            // suppressed
  // 12203 is 0x2FAB; an error's result is that number with bit 31 set, which makes it negative.
  EXPECT_EQ(engine_->ReportError(1, 12203), static_cast<int32_t>(0x80002FABu));
  ExpectReport(sink_->events, 0, 3, 12203, Text(12203));
  sink_->events.clear();
  EXPECT_EQ(engine_->ReportError(1, 12282, {}), 0);  // in neither set now
  EXPECT_EQ(sink_->events.size(), 2u);
  // An id that names neither list reads as an empty variant.
  EXPECT_TRUE(driver_.Get<Variant>(14, int16_t(5)).IsEmpty());
}

TEST_F(EngineTest, ReportResultsAndLastMessage) {
  // Severity 1 returns 0, while 2 and 3 return the negative code.
  EXPECT_EQ(engine_->ReportError(1, 12203), 0);
  ExpectReport(sink_->events, 0, 1, 12203, Text(12203));
  EXPECT_EQ(engine_->ReportError(2, 12203), static_cast<int32_t>(0x80002FABu));
  // Bit 30 announces two arguments. In the result it is gone and bit 31 is set instead: 0x40002FAC
  // becomes 0x80002FAC.
  EXPECT_EQ(engine_->ReportError(3, 0x40002FACu, {"where(1)", "what"}), static_cast<int32_t>(0x80002FACu));
  // The two reports before this one left two events each, so its pair starts at index 4.
  ExpectReport(sink_->events, 4, 3, 12204, SubstituteArgs(Text(12204), {"where(1)", "what"}));

  // Bits 31 and 30 together: one argument, and the number keeps bit 30.
  sink_->events.clear();
  EXPECT_EQ(MessageArgumentCount(0xC0002FFAu), 1);
  EXPECT_EQ(MessageNumber(0xC0002FFAu), 0x40002FFAu);
  // Bit 29 stands for three arguments and bit 28 for four.
  EXPECT_EQ(MessageArgumentCount(0x20000001u), 3);
  EXPECT_EQ(MessageArgumentCount(0x10000001u), 4);
  // The kept bit makes the number 0x40002FFA, which the library does not know, so the description
  // stays empty although arguments were given.
  engine_->ReportError(2, 0xC0002FFAu, {"a", "b"});
  uint32_t code = 0;
  std::string last;
  engine_->GetLastErrorInfo(&code, &last);
  EXPECT_EQ(code, 0x40002FFAu);
  EXPECT_EQ(last, "[DESCRIPTION:][CODE:" + std::to_string(0x40002FFAu) + "]");  // no such text

  // Without a sink only the last message changes.
  ole::ConnectionPoint* cp = nullptr;
  engine_->FindConnectionPoint(kEngineEventsIid, &cp);
  cp->Unadvise(cookie_);
  sink_->events.clear();
  engine_->ReportError(3, 12457);
  EXPECT_TRUE(sink_->events.empty());
  engine_->GetLastErrorInfo(&code, &last);
  EXPECT_EQ(code, 12457u);
}

TEST_F(EngineTest, MessageTextsTakeExactlyTheirArguments) {
  // The argument count comes from the code: a missing argument is empty,
  // an extra one is dropped, and an argument is never read as a format.
  std::string t12243 = Text(12243);
  // The checks below mean something only if the text really has a place to fill.
  ASSERT_NE(t12243.find("%s"), std::string::npos);
  EXPECT_EQ(engine_->GetMessageText(0x80002FD3u, {}), SubstituteArgs(t12243, {""}));
  EXPECT_EQ(engine_->GetMessageText(0x80002FFAu, {"%s%d%n", "extra"}), SubstituteArgs(Text(12282), {"%s%d%n"}));
  // With none of the top bits set the code takes no arguments, so the one given here is ignored.
  EXPECT_EQ(engine_->GetMessageText(12457, {"ignored"}), Text(12457));
  EXPECT_EQ(engine_->GetMessageText(99999, {}), "");
  // Too long: cut at 1,024 characters, its argument filled in.
  std::string arg(1100, 'a');
  // The argument is filled in first and the whole text cut afterwards. Cutting the raw text first
  // would give a longer result.
  EXPECT_EQ(engine_->GetMessageText(0x80002FFAu, {arg}), SubstituteArgs(Text(12282), {arg}).substr(0, 1024));
  EXPECT_EQ(engine_->GetMessageText(0x80002FFAu, {arg}).find("%s"), std::string::npos);
  // The raw size counts the two characters of %s, so with one %s the filled text has 1,022
  // characters, just below the limit, and must stay whole.
  std::string fits(1024 - Text(12282).size(), 'b');
  EXPECT_EQ(engine_->GetMessageText(0x80002FFAu, {fits}), SubstituteArgs(Text(12282), {fits}));
}

TEST_F(EngineTest, ReportOfACaughtException) {
  // The source path shrinks to its file name in lower case, without folder or extension, followed
  // by the line in brackets: "textfile(192)". It becomes the first argument of 12204 and the
  // exception's text the second.
  int32_t r = engine_->ReportException(std::runtime_error("boom"), "/src/Tolvex_SEF/TextFile.cpp", 192);
  EXPECT_EQ(r, static_cast<int32_t>(0x80002FACu));
  ExpectReport(sink_->events, 0, 3, 12204, SubstituteArgs(Text(12204), {"textfile(192)", "boom"}));
}

TEST_F(EngineTest, FailingSinkDoesNotStopTheOthersOrTheReport) {
  auto second = ole::MakeObject<Sink>();
  ole::ConnectionPoint* cp = nullptr;
  engine_->FindConnectionPoint(kEngineEventsIid, &cp);
  uint32_t c2 = 0;
  cp->Advise(second.get(), &c2);
  // This sink was connected first, so it throws before the second one has had its turn.
  sink_->throwOnNotify = true;
  EXPECT_LT(engine_->ReportError(3, 12457), 0);
  // Both events are recorded: the exception at event 4 did not keep event 8 from being sent to the
  // same sink.
  ASSERT_EQ(sink_->events.size(), 2u);
  ExpectReport(second->events, 0, 3, 12457, Text(12457));
  cp->Unadvise(c2);
}

TEST_F(EngineTest, EventsCarryTheirValues) {
  engine_->FireEvent(3026, 0, 0, "");
  engine_->FireEvent(3027, 35, 0, "");
  engine_->FireEvent(3025, 0, 0, "");
  engine_->FireEvent(3030, 0, 0, "");
  engine_->FireEvent(3029, 0, 0, "");
  engine_->FireEvent(3028, 1, 0, "a notice");
  // The numbers 3024 and 3033 have no event of their own, so eight calls leave six entries.
  engine_->FireEvent(3024, 1, 1, "none");
  engine_->FireEvent(3033, 1, 1, "none");
  const std::vector<Event>& ev = sink_->events;
  ASSERT_EQ(ev.size(), 6u);
  EXPECT_EQ(ev[0].id, 2);
  EXPECT_EQ(ev[1].id, 3);
  // The value 35 is given first but arrives as the second argument, after a 0.
  EXPECT_EQ(ev[1].args, (std::vector<std::string>{"0", "35"}));
  EXPECT_EQ(ev[2].id, 1);
  EXPECT_EQ(ev[2].args, (std::vector<std::string>{"0", "0", ""}));
  EXPECT_EQ(ev[3].id, 6);
  EXPECT_EQ(ev[4].id, 5);
  EXPECT_EQ(ev[5].id, 4);
  EXPECT_EQ(ev[5].args, (std::vector<std::string>{"1", "a notice"}));
}

TEST_F(EngineTest, WithoutDocumentImportAndSaveRaiseTheLastMessage) {
  try {
    // Through the driver, a failed call turns into an exception that carries the last message. The
    // report has also gone to the sink by then, as checked after the block.
    driver_.Call<int32_t>(19, std::string("/tmp/x.sef"));
    FAIL() << "Save must raise";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), 12457);
    EXPECT_EQ(e.description(), "[DESCRIPTION:" + Text(12457) + "][CODE:12457]");
    EXPECT_EQ(e.helpContext(), 0u);
  }
  ExpectReport(sink_->events, 0, 3, 12457, Text(12457));
  try {
    driver_.Call<int32_t>(12, std::string("/tmp/x.sef"));
    FAIL() << "Import must raise";
  } catch (const ole::DispatchException& e) {
    // Import without a document ends in 12204, the number used for caught exceptions, and not in
    // the 12457 of Save.
    EXPECT_EQ(e.code(), 12204 & 0xFFFF);
  }
  EXPECT_EQ(driver_.Call<int32_t>(17), 1);  // Close
}

TEST_F(EngineTest, SurfaceWithoutDocument) {
  EXPECT_FALSE(driver_.Call<ComPtr<ole::Dispatch>>(1));  // GetErrors
  EXPECT_EQ(driver_.Call<int32_t>(3), 3);                // NT family
  // These ids hand out objects, and without a document each gives a null one instead of an error.
  for (DispId id : {5, 6, 7, 8, 9, 25, 26, 27, 28, 29, 30, 31, 32})
    EXPECT_FALSE(driver_.Call<ComPtr<ole::Dispatch>>(id)) << id;
  for (DispId id : {10, 11, 15, 16, 20, 21}) {
    EXPECT_EQ(driver_.Get<std::string>(id), "") << id;
    // Writing these text properties without a document must be accepted quietly; an exception here
    // would fail the test.
    driver_.Put(id, std::string("x"));
  }
  for (DispId id : {33, 34, 35, 36}) EXPECT_EQ(driver_.Get<int32_t>(id), 0) << id;
  EXPECT_FALSE(driver_.Call<ComPtr<ole::Dispatch>>(37, int32_t(1)));
  EXPECT_EQ(driver_.Call<std::string>(38, std::string("X")), "");
  EXPECT_FALSE(driver_.Call<bool>(39, std::string("X"), std::string("004010")));
  EXPECT_EQ(driver_.Call<ole::SCode>(18, std::string("a"), std::string("b")).value, 0);
  EXPECT_EQ(driver_.Call<int32_t>(22, std::string("a"), std::string("b"), std::string("c")), 0);
  EXPECT_EQ(driver_.Call<int32_t>(23, std::string("a"), std::string("b")), 0);
  EXPECT_EQ(driver_.Call<int32_t>(24, std::string("a"), std::string("b")), 0);
  // Unlike Import and Save, none of the calls above reports anything when the document is missing.
  EXPECT_TRUE(sink_->events.empty());
}

TEST_F(EngineTest, WorkingDirectory) {
  std::string before = driver_.Get<std::string>(4);
  const char* tmp = getenv("TOLVEX_TEST_TMP");
  ASSERT_NE(tmp, nullptr);
  driver_.Put(4, std::string(tmp));
  EXPECT_EQ(driver_.Get<std::string>(4), std::string(tmp));
  // A folder that does not exist leaves the directory as it was.
  driver_.Put(4, std::string("/no/such/folder/of/tolvex"));
  EXPECT_EQ(driver_.Get<std::string>(4), std::string(tmp));
  // Puts back the directory found at the start, so that the change does not outlast the test.
  driver_.Put(4, before);
}

TEST_F(EngineTest, DispatchIdsAreTheContract) {
  const char* names[] = {"GetErrors",
                         "GetVersion",
                         "GetOperatingSystem",
                         "WorkingDirectory",
                         "GetSegmentTable",
                         "GetElementTable",
                         "GetCompositeTable",
                         "GetTransactionsetTable",
                         "GetCodeTable",
                         "AgencyCode",
                         "FunctionalGroupVersion",
                         "Import",
                         "Option",
                         "Property",
                         "StandardImplementation",
                         "Description",
                         "Close",
                         "LoadServices",
                         "Save",
                         "SefVersion",
                         "ImplementationName",
                         "LoadSet",
                         "LoadControl",
                         "LoadVersion",
                         "ObjectVariableTable",
                         "TextInElementsTable",
                         "TextInTransactionsetsTable",
                         "TextInCompositeTable",
                         "TextInSegmentsTable",
                         "ValueListTable",
                         "ValueReferenceTable",
                         "SemanticReferenceTable",
                         "StdLoopSequence",
                         "StdRepeatingElement",
                         "StdFixedLength",
                         "PrivateCount",
                         "GetPrivateByNum",
                         "QueryLastVersion",
                         "QueryVersionSupported"};
  ASSERT_EQ(std::size(names), 39u);
  // The id is the position plus one: Import at index 11 has id 12, the number the other tests call
  // it by. A name inserted in the middle would shift every id after it. Names are also found when
  // written in lower case.
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(driver_.GetIDOfName(names[i]), static_cast<DispId>(i + 1)) << names[i];
    EXPECT_EQ(driver_.GetIDOfName(ToLower(names[i])), static_cast<DispId>(i + 1)) << names[i];
  }
  // PrivateCount is read-only.
  EXPECT_THROW(driver_.Put(36, int32_t(1)), ole::OleException);
  // 40 is one past the last id.
  EXPECT_THROW(driver_.Call<int32_t>(40), ole::OleException);
}

TEST_F(EngineTest, SecondEngineSharesTheManager) {
  auto second = ole::MakeObject<CsefEngine>();
  EXPECT_EQ(manager_.GetReferenceCount(), 2);
  ModuleHandle lib = manager_.GetMessageLibrary();
  // The first engine is gone only when the driver has let go of it as well. The second one then
  // holds the last reference and keeps the library loaded.
  engine_.Reset();
  driver_.ReleaseDispatch();
  EXPECT_EQ(manager_.GetMessageLibrary(), lib);
  second.Reset();
  EXPECT_EQ(manager_.GetReferenceCount(), 0);
  EXPECT_EQ(manager_.GetMessageLibrary(), nullptr);
}

TEST(SefClasses, TableOfTheServer) {
  auto classes = SefClasses();
  ASSERT_EQ(classes.size(), 55u);
  EXPECT_STREQ(classes[0].progId, "Tolvex.sefEngine");
  size_t creatable = 0;
  for (const auto& c : classes) {
    // An entry counts as creatable if it has a class id. Four of the 55 have none, though all of
    // them have an interface id.
    if (!c.clsid.IsNull()) ++creatable;
    EXPECT_FALSE(c.iid.IsNull()) << c.className;
  }
  EXPECT_EQ(creatable, 51u);  // the engine and 50 facades
  ASSERT_NE(FindSefClass("CsefPrivate"), nullptr);
  EXPECT_STREQ(FindSefClass("CsefPrivate")->progId, "TOLVEX.sefPrivate");
}

// ---- the facade base ----

namespace {

// The smallest possible facade: its one property, id 1, reads the key of the attached object.
class Facade : public CCmdTargetStub {
 public:
  Facade() : CCmdTargetStub(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map = ole::DispatchMapBuilder<Facade>()
                                            .PropertyGet("Key",
                                                         [](Facade& f) {
                                                           // Looking the object up on each call, and not
                                                           // keeping the pointer, is what lets the facade
                                                           // answer with an empty text once its object is gone.
                                                           auto* o = f.GetObjectAs<CoObject>();
                                                           return o ? o->GetKey() : std::string();
                                                         })
                                            .Build();
    return map;
  }
};

// Number of live Counted objects, raised in the constructor and lowered in the destructor. Each
// test sets it to 0 first.
int g_alive = 0;
class Counted : public CoObject {
 public:
  Counted() : CoObject(nullptr, "") {
    ++g_alive;
    key_ = "K";
  }
  ~Counted() override { --g_alive; }
};

}  // namespace

TEST(CCmdTargetStub, FacadesOutliveTheirObject) {
  g_alive = 0;
  auto* obj = new Counted;
  auto f1 = ole::MakeObject<Facade>();
  auto f2 = ole::MakeObject<Facade>();
  // With 0 as second argument the facade only refers to the object, and the test stays its owner.
  // Several facades may share one object this way.
  f1->Attach(obj, 0);
  f2->Attach(obj, 0);
  EXPECT_EQ(obj->WrapperCount(), 2u);
  ole::DispatchDriver d1{ComPtr<ole::Dispatch>(f1)};
  EXPECT_EQ(d1.Get<std::string>(1), "K");
  // The dying object must detach both facades; otherwise the next read through d1 would follow a
  // dangling pointer.
  delete obj;
  EXPECT_EQ(g_alive, 0);
  EXPECT_FALSE(f1->IsAttached());
  EXPECT_FALSE(f2->IsAttached());
  EXPECT_EQ(d1.Get<std::string>(1), "");  // answers empty, touches nothing
  // The driver still refers to f1, so it is released first; only then does the reset below end
  // that facade.
  d1.ReleaseDispatch();
  f1.Reset();
  f2.Reset();  // releasing the detached facades deletes nothing
  EXPECT_EQ(g_alive, 0);
}

TEST(CCmdTargetStub, OwningFacadeDeletesItsObjectAndNeverReattaches) {
  g_alive = 0;
  {
    auto f = ole::MakeObject<Facade>();
    auto* obj = new Counted;
    // With 1 the facade owns the object and deletes it when it is released itself.
    f->Attach(obj, 1);
    // This one lives on the stack, so a facade that took it over and deleted it would break the
    // program. Its wrapper count of 0 shows that it was never touched.
    Counted other;
    f->Attach(&other, 0);  // a facade never re-attaches
    EXPECT_EQ(f->GetObject(), obj);
    EXPECT_EQ(other.WrapperCount(), 0u);
    // Attaching null does not detach either: the first object stays.
    f->Attach(nullptr, 0);
    EXPECT_EQ(f->GetObject(), obj);
  }
  // Both are gone: the local at the end of the block, the other one deleted by its facade.
  EXPECT_EQ(g_alive, 0);
  auto empty = ole::MakeObject<Facade>();
  empty->Attach(nullptr, 0);
  EXPECT_FALSE(empty->IsAttached());
}
