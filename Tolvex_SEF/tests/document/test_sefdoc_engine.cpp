// Import, Save and Close of the engine object over its document, seen by a
// client: dispatch calls, events in order, exceptions with the message code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/engine/Manager.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/tests/support/test_engine_sink.h"
#include "Tolvex_SEF/tests/support/test_temp_files.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using namespace tolvex::sef;
using ole::ComPtr;

namespace {

using Event = tolvex::sef::testing::EngineEvent;
using Sink = tolvex::sef::testing::EngineSink;

using tolvex::sef::testing::TempFolder;

// Drives the engine as a client would: calls go through driver_ by dispatch id, and events arrive
// in sink_ through the connection point. Each test gets a fresh manager, engine and sink, so
// options and events don't carry over.
class DocumentEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.SetInstance(ThisModule());
    // The global manager pointer refers to a member of this fixture, so TearDown has to clear it
    // before the fixture dies.
    SetTheManager(&manager_);
    engine_ = ole::MakeObject<CsefEngine>();
    driver_ = ole::DispatchDriver(ComPtr<ole::Dispatch>(engine_));
    sink_ = ole::MakeObject<Sink>();
    ole::ConnectionPoint* cp = nullptr;
    ASSERT_EQ(engine_->FindConnectionPoint(kEngineEventsIid, &cp), S_OK);
    ASSERT_EQ(cp->Advise(sink_.get(), &cookie_), S_OK);
  }
  void TearDown() override {
    // The driver holds its own reference to the engine. Both references are dropped while the
    // manager is still set.
    driver_.ReleaseDispatch();
    engine_.Reset();
    SetTheManager(nullptr);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = JoinPath(TempFolder(), name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }
  // The code of the dispatch exception a call raises, or -1.
  template <class F>
  int Raised(F&& call) {
    try {
      call();
    } catch (const ole::DispatchException& e) {
      return e.code();
    }
    // The expected message codes are positive, so -1 can't be mistaken for one of them.
    return -1;
  }
  CManager manager_;
  ComPtr<CsefEngine> engine_;
  ole::DispatchDriver driver_;
  ComPtr<Sink> sink_;
  uint32_t cookie_ = 0;
};

// The text must survive a load and save byte for byte, since the import test compares the saved
// file with it. An edit here also has to keep the .INI and .STD lines that test searches for.
const char kGuide[] =
    ".VER 1.5\r\n.INI\r\nTEST,,004010,X,X12-4010,Test guide\r\n.PRIVATE FORESIGHT\r\n.CTL\r\n.PUBLIC\r\n"
    ".STD ,LS\r\n.SETS\r\n850=[ST,M]\r\n.TEXT,SETS\r\n850,0,Purchase Order\r\n";

}  // namespace

TEST_F(DocumentEngineTest, ImportFiresItsEventsAndFillsTheEngine) {
  std::string path = Write("Engine-Guide.sef", kGuide);
  driver_.Put(13, int16_t(1), int16_t(1));  // Option(1) = 1
  EXPECT_EQ(driver_.Call<int32_t>(12, path), 1);
  std::vector<int> ids = sink_->Ids();
  // Stops the test before the indexed reads of ids[1] and events[1] below.
  ASSERT_GE(ids.size(), 4u);
  EXPECT_EQ(ids.front(), 2);  // BeforeImport
  EXPECT_EQ(ids[1], 3);       // PercentImport 0
  EXPECT_EQ(sink_->events[1].args, (std::vector<std::string>{"0", "0"}));
  // Points into the sink's vector, so it's valid only until the events are cleared further down.
  const Event* lastPercent = nullptr;
  for (const auto& e : sink_->events)
    if (e.id == 3) lastPercent = &e;
  ASSERT_NE(lastPercent, nullptr);
  EXPECT_EQ(lastPercent->args, (std::vector<std::string>{"0", "100"}));
  for (const auto& e : sink_->events) {
    if (e.id == 8) {
      // In event 8 the first argument is the severity, the second the message number and the third
      // is printed on failure. A good import may report, but only below severity 3.
      EXPECT_LT(std::stoi(e.args[0]), 3) << e.args[2];
    }
  }
  EXPECT_EQ(ids.back(), 1);  // ImportComplete
  EXPECT_EQ(driver_.Get<std::string>(10), "X");
  EXPECT_EQ(driver_.Get<std::string>(11), "004010");
  EXPECT_EQ(driver_.Get<std::string>(20), "1.5");
  EXPECT_EQ(driver_.Get<int32_t>(33), 1);
  EXPECT_EQ(driver_.Get<int32_t>(36), 1);
  EXPECT_TRUE(driver_.Call<bool>(39, std::string("X"), std::string("004010")));

  // Drops the import's events so that the list checked after Save holds just 6 and 5.
  sink_->events.clear();
  std::string out = JoinPath(TempFolder(), "engine_out.sef");
  EXPECT_EQ(driver_.Call<int32_t>(19, out), 1);
  EXPECT_EQ(sink_->Ids(), (std::vector<int>{6, 5}));  // BeforeSave, SaveComplete
  std::string saved;
  ReadWholeFile(out, saved);
  EXPECT_EQ(saved, kGuide);

  // Changes through the engine reach the saved file.
  driver_.Put(16, std::string("Changed"));
  // Setting 35 to 1 adds FX to the flags already there: ".STD ,LS" is saved as ".STD ,LS,FX".
  driver_.Put(35, int32_t(1));
  EXPECT_EQ(driver_.Call<int32_t>(19, out), 1);
  ReadWholeFile(out, saved);
  EXPECT_NE(saved.find("TEST,,004010,X,X12-4010,Changed\r\n"), std::string::npos);
  EXPECT_NE(saved.find(".STD ,LS,FX\r\n"), std::string::npos);

  EXPECT_EQ(driver_.Call<int32_t>(17), 1);  // Close
  // The document and its table can still be reached after Close; only the rows are gone, here the
  // single 850 row.
  EXPECT_EQ(engine_->GetDocument()->GetTable(".TEXT,SETS")->Count(), 0);
}

TEST_F(DocumentEngineTest, FailuresRaiseTheirMessage) {
  std::string missing = JoinPath(TempFolder(), "Not-There.sef");
  // The failure reaches the client twice, as an exception from the call and as event 8 with the
  // same code. ImportComplete still comes last.
  EXPECT_EQ(Raised([&] { driver_.Call<int32_t>(12, missing); }), 5003);
  std::vector<int> ids = sink_->Ids();
  EXPECT_EQ(ids, (std::vector<int>{2, 4, 8, 1}));  // BeforeImport, the report, ImportComplete
  EXPECT_EQ(sink_->events[2].args[1], "5003");

  // Neither option 1 nor 2: nothing was kept, Save is refused.
  std::string path = Write("e.sef", kGuide);
  // The import itself succeeds without an option; the refusal shows up only at Save.
  EXPECT_EQ(driver_.Call<int32_t>(12, path), 1);
  EXPECT_EQ(Raised([&] { driver_.Call<int32_t>(19, JoinPath(TempFolder(), "x.sef")); }), 12457);

  // Option 2 keeps the document, so the saves below get past 12457 and fail at the file instead.
  driver_.Put(13, int16_t(2), int16_t(1));
  EXPECT_EQ(driver_.Call<int32_t>(12, path), 1);
  sink_->events.clear();
  // On Linux /dev/full opens normally but every write fails for lack of space, which tests a
  // failure after the open. The folder below gives a different code, 5006.
  EXPECT_EQ(Raised([&] { driver_.Call<int32_t>(19, std::string("/dev/full")); }), 5014);
  for (const auto& e : sink_->events) EXPECT_NE(e.id, 5);  // no SaveComplete
  EXPECT_EQ(Raised([&] { driver_.Call<int32_t>(19, TempFolder()); }), 5006);

  // A body line after .PUBLIC ends the load.
  EXPECT_EQ(Raised([&] { driver_.Call<int32_t>(12, Write("pub.sef", ".PUBLIC\r\nstray\r\n")); }), 12399);
}
