// A transaction set and a group written against a real guideline (the EIDX
// 850 of the corpus through the guideline manager and the built SEF engine):
// steps, element lengths and versions come from the guideline itself.
#include <gtest/gtest.h>

#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/ImpGuideMgr/ImpGuideSet.h"
#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/tests/support/GuideTestHost.h"
#include "Tolvex/tests/support/UnitTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
using ole::Variant;

namespace {

// The unit host over the guideline manager and the interchange's step table.
class GuidelineHost : public UnitTestHost {
 public:
  GuideTestHost guideHost;
  CImpGuideManager manager{&guideHost};
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  CImpGuideObject* guide = nullptr;
  CInternalSetsTable table;

  struct RealContext : TestContext {
    GuidelineLookup* real = nullptr;
    GuidelineLookup* Guideline() override { return real; }
  } real;

  InterchangeContext* Context() override { return &real; }

  bool Load() {
    if (!RegisterServerModule(kGuideSefModule)) return false;
    if (manager.IncludeGuide(kGuideCorpus + "eidx/apo4010x.sef", 0, &user, &set) != 0) return false;
    if (manager.ImportPendingGuides(false) != 0) return false;
    guide = set->GetGuideObject();
    real.real = guide;
    table.Bind(&real);
    return guide != nullptr;
  }

  uint32_t LoadSetSteps(std::string_view agency, std::string_view version, std::string_view setId) override {
    return table.LoadTransactionsetTable(manager, &user, std::string(agency), std::string(version), std::string(setId),
                                         &guide);
  }
  uint32_t SetStepAt(std::string_view, int32_t index, const SetStep** out) override {
    int32_t found = 0;
    return table.GetSegmentRefObject(index, out, &found);
  }
  bool GuideVersions(std::string* version, std::string* release, std::string* third) override {
    *version = guide->GetVersion();
    *release = guide->GetRelease();
    third->clear();
    return true;
  }
};

}  // namespace

TEST(SetsOnAGuideline, DefaultsFromTheGuidelinesOwnDefinitions) {
  GuidelineHost host;
  ASSERT_TRUE(host.Load());

  CInternalTransactionSet set(&host);
  set.SetSetNumber(0);
  ASSERT_EQ(set.Initialize(nullptr, nullptr, "850", 1, 0, 0, 0), 0u);
  EXPECT_EQ(set.ControlNumber(), "0001");  // ST02's minimum length is 4
  ASSERT_NE(set.GetSegmentIDInTable("BEG"), nullptr);
  ASSERT_EQ(set.CloseWrite(), 0u);
  // Nothing was assigned to BEG: left out, and the count follows.
  EXPECT_EQ(set.Stream()->Contents(), "ST*850*0001~SE*2*0001~");
  EXPECT_TRUE(host.real.reports.empty()) << host.real.reports[0].code;

  CInternalGroups groups(&host);
  auto group = std::make_unique<CInternalGroup>(&host);
  ASSERT_EQ(group->Initialize(&groups, 9, 1, 0, 0, 0), 0u);
  std::string v;
  group->Header()->GetElementValue(Variant("28"), Variant(""), &v);
  EXPECT_EQ(v, "10");
  group->Header()->GetElementValue(Variant("480"), Variant(""), &v);
  EXPECT_EQ(v, "004010");
  group->Header()->GetElementValue(Variant("373"), Variant(""), &v);
  EXPECT_EQ(v.size(), 8u);
}
