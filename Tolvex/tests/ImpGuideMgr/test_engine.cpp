// The guideline manager inside a real engine object: the engine's events
// carry the SEF engine's import events, server reports enter the engine's
// error list as "[SEF]..." and the engine's code filters reach every SEF
// engine.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/InternalErrors.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/tests/support/GuideTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

// Records the dispatch id of every engine event.
class EngineEvents : public ole::Dispatch {
 public:
  std::vector<int32_t> ids;
  std::vector<std::string> texts;
  HResult GetIDsOfNames(std::span<const std::string>, DispId*) override { return DISP_E_UNKNOWNNAME; }
  HResult Invoke(DispId id, uint16_t, const ole::DispParams& params, ole::Variant*, ole::ExcepInfo*,
                 uint32_t*) override {
    ids.push_back(id);
    if (id == 11 && params.size() == 3) texts.push_back(params.Arg(2).ToString());
    return S_OK;
  }

 protected:
  bool SupportsInterface(const ole::Guid& iid) const override {
    return iid == kEngineEventsIid || ole::Dispatch::SupportsInterface(iid);
  }
};

size_t Count(const std::vector<int32_t>& ids, int32_t id) {
  size_t n = 0;
  for (int32_t i : ids) n += i == id;
  return n;
}

TEST(GuideEngine, TheEnginesGuidelinesReachItsClients) {
  WireEngine();
  ASSERT_TRUE(RegisterServerModule(kGuideSefModule));
  auto engine = ole::MakeObject<CediEngine>();
  auto events = ole::MakeObject<EngineEvents>();
  uint32_t cookie = 0;
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, events.get(), true, &cookie), S_OK);
  CImpGuideManager* manager = GuideManagerOf(engine.get());
  ASSERT_NE(manager, nullptr);

  engine->SetProperty(1, ole::Variant("12115;12117"));
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  ASSERT_EQ(manager->IncludeGuide(kGuideCorpus + "eidx/apo4010x.sef", 0, &user, &set), 0u);
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(engine->IsStandardVersionLoaded("X", "004010"));
  ASSERT_EQ(manager->ImportPendingGuides(false), 0u);

  // BeforeImport (4), PercentImport (7), ImportComplete (1).
  ASSERT_FALSE(events->ids.empty());
  EXPECT_EQ(events->ids.front(), 4);
  EXPECT_GE(Count(events->ids, 7), 1u);
  EXPECT_EQ(Count(events->ids, 1), 1u);
  EXPECT_TRUE(engine->IsStandardVersionLoaded("X", "004010"));
  SefEngineDriver& sef = set->GetGuideObject()->Server();
  EXPECT_EQ(sef.Get<ole::Variant>(14, int16_t(1)).ToString(), "12115;12117");

  // A report of the SEF engine: an error "[SEF]..." and EventNotify2.
  const int32_t errorsBefore = engine->GetErrorList()->GetCount();
  sef.SetOption(7, 1);
  EXPECT_EQ(engine->GetErrorList()->GetCount(), errorsBefore + 1);
  ASSERT_FALSE(events->texts.empty());
  EXPECT_EQ(events->texts.back().rfind("[SEF]", 0), 0u);
  uint32_t code = 0;
  std::string text;
  engine->GetLastError(&code, &text);
  EXPECT_EQ(text, events->texts.back());

  manager->ReleaseInterchange(&user);
  ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, events.get(), true, cookie);
}

}  // namespace
