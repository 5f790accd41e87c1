// The guideline table objects over a loaded guideline, called by dispatch id
// as a client calls them: counts, lookups by short, long and text keys, the
// key-type error, and detachment when the guideline goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/automation/SefTables.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/tests/support/GuideTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

TEST(GuideFacades, TablesOverALoadedGuideline) {
  ASSERT_TRUE(RegisterServerModule(kGuideSefModule));
  GuideTestHost host;
  // Held by pointer so the test can destroy the manager midway while the host, the user and the
  // table objects live on. The host is declared first because the manager keeps using it until it
  // goes.
  auto manager = std::make_unique<CImpGuideManager>(&host);
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  ASSERT_EQ(manager->IncludeGuide(kGuideCorpus + "eidx/apo4010x.sef", 0, &user, &set), 0u);
  ASSERT_EQ(manager->ImportPendingGuides(false), 0u);
  CImpGuideObject* g = set->GetGuideObject();

  ole::DispatchDriver codes(HandOutCodeTable(g));
  ole::DispatchDriver elements(HandOutElementTable(g));
  ole::DispatchDriver composites(HandOutCompElementTable(g));
  ole::DispatchDriver segments(HandOutSegmentTable(g));
  ASSERT_TRUE(codes && elements && composites && segments);
  // Without a guideline object there is nothing to wrap, so the result is an empty pointer, not a
  // detached table.
  EXPECT_FALSE(HandOutCodeTable(nullptr));

  // Each answers its class's dispatch interface.
  void* out = nullptr;
  // A successful QueryInterface adds a reference, which the Release on the next line gives back.
  ASSERT_EQ(codes.get()->QueryInterface(FindEngineClass("CSefCodeTable")->iid, &out), S_OK);
  static_cast<ole::Dispatch*>(out)->Release();

  // Dispatch id 1 is the count. It is compared with the SEF engine's own table, so no fixed number
  // depends on the corpus file.
  EXPECT_EQ(codes.Get<int32_t>(1), SefTableDriver(g->Server().GetCodeTable()).Count());
  EXPECT_EQ(elements.Get<int32_t>(1), SefTableDriver(g->Server().GetElementTable()).Count());
  EXPECT_EQ(segments.Get<int32_t>(1), SefTableDriver(g->Server().GetSegmentTable()).Count());
  EXPECT_EQ(composites.Get<int32_t>(1), SefTableDriver(g->Server().GetCompositeTable()).Count());

  // The casts matter: the same key 353 goes in as a 16-bit integer, a 32-bit integer and text, and
  // each form must find the same element.
  SefCodeDriver byShort(codes.Call<SefObject>(2, int16_t(353)));
  SefCodeDriver byLong(codes.Call<SefObject>(2, int32_t(353)));
  SefCodeDriver byText(codes.Call<SefObject>(2, std::string("353")));
  ASSERT_TRUE(byShort && byLong && byText);
  EXPECT_EQ(byShort.ImplementationCount(), 2);
  EXPECT_EQ(byLong.ImplementationCount(), 2);
  EXPECT_EQ(byText.ImplementationCount(), 2);
  // A text key that matches nothing gives an empty object without an exception, unlike a key of
  // the wrong type below.
  EXPECT_FALSE(codes.Call<SefObject>(2, std::string("no such element")));
  try {
    codes.Call<SefObject>(2, true);
    // Reached only if the call did not throw; without it a boolean key that was accepted would
    // pass unnoticed.
    ADD_FAILURE() << "a boolean key is refused";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), codes::kGuideKeyType);
  }

  EXPECT_EQ(SefElementDriver(elements.Call<SefObject>(2, std::string("143"))).DataType(), "ID");
  EXPECT_EQ(SefSegmentDriver(segments.Call<SefObject>(2, std::string("BEG"))).SegmentId(), "BEG");
  EXPECT_FALSE(segments.Call<SefObject>(2, std::string("ZZZ")));

  // The guideline goes: the objects answer empty values.
  manager.reset();
  // The drivers still hold their objects, but g and set went with the manager and must not be used
  // from here on. Key 353, found above, now gives nothing.
  EXPECT_EQ(codes.Get<int32_t>(1), 0);
  EXPECT_FALSE(codes.Call<SefObject>(2, std::string("353")));
  EXPECT_EQ(segments.Get<int32_t>(1), 0);
}

TEST(GuideFacades, SetsTableWithoutATable) {
  WireEngine();
  ole::DispatchDriver sets(HandOutSetsTable(nullptr, nullptr));
  EXPECT_FALSE(sets);
  // A detached object made by its class answers 0 and no object.
  ClassMaker maker = FindClassMaker("CSefSetsTable");
  ASSERT_NE(maker, nullptr);
  ole::DispatchDriver detached(maker());
  EXPECT_EQ(detached.Get<int32_t>(1), 0);
  EXPECT_FALSE(detached.Call<SefObject>(2, int32_t(1)));
  // Id 3 takes agency, version and transaction set, and answers a number, so detached means 0
  // here, not an empty object.
  EXPECT_EQ(detached.Call<int32_t>(3, std::string("X"), std::string("004010"), std::string("850")), 0);
}

}  // namespace
