// Dictionary guides over a small standard-dictionary server registered under
// "Tolvex.StdDictionary": request keys, version loads and their events, a
// version held twice, destroyed sets and their handles, transaction sets
// loaded one by one, the latest version of an agency.
#include <gtest/gtest.h>

#include <string>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tests/support/GuideTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

std::string DictionaryCalls() {
  ModuleHandle h = LoadLibrary(kGuideFakeDictionary);
  auto calls = reinterpret_cast<const char* (*)()>(GetProcAddress(h, "FakeDictionaryCalls"));
  std::string out = calls ? calls() : "<no export>";
  FreeLibrary(h);
  return out;
}

class GuideDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterServerModule(kGuideFakeDictionary));
    DictionaryCalls();
  }
  GuideTestHost host;
  CImpGuideManager manager{&host};
};

TEST_F(GuideDictionaryTest, RequestLoadAndKeys) {
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  ASSERT_EQ(manager.IncludeGuide("X|004010", 1, &user, &set), 0u);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetKind(), kGuideDictionary);
  EXPECT_EQ(set->GetHandle(), 1);
  EXPECT_EQ(set->GetFileName(), "X|004010\\\\");
  ASSERT_TRUE(set->IsLoaded());
  EXPECT_EQ(user.link.GetCurrentGuideSet(), set);
  EXPECT_EQ(user.link.DictionarySets().size(), 1u);
  CImpGuideObjDict* dict = set->GetDictObject();
  EXPECT_EQ(dict->GetAgency(), "X");
  EXPECT_EQ(dict->GetVersion(), "004");
  EXPECT_EQ(dict->GetRelease(), "010");
  EXPECT_FALSE(set->KeysSet());  // not loaded yet

  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
  EXPECT_EQ(DictionaryCalls(), "LoadControl X|004010");
  EXPECT_EQ(set->VersionKey1(), "X|004010\\X098\\");
  EXPECT_EQ(manager.FindByDictionaryKey("X|004010\\X098\\"), set);
  EXPECT_EQ(manager.FindByVersionKey("X|004010\\X098\\"), set);
  EXPECT_TRUE(manager.IsStandardVersionLoaded("X", "004010"));
  // The dictionary's events reach the engine through the sink.
  EXPECT_EQ(host.CountNotes(3029), 1u);
  EXPECT_EQ(host.CountNotes(3025), 1u);
  EXPECT_EQ(set->GetGuideObject()->GetStandardImplementation(), "fake dictionary");
}

TEST_F(GuideDictionaryTest, AVersionHeldTwiceAndHandlesNeverReused) {
  GuideTestUser first, second;
  CImpGuideSet *a = nullptr, *b = nullptr;
  ASSERT_EQ(manager.IncludeGuide("X|004010", 1, &first, &a), 0u);
  ASSERT_EQ(manager.IncludeGuide("X|004\\010", 1, &second, &b), 0u);  // another request form, the same version
  ASSERT_NE(b, a);
  EXPECT_EQ(b->GetHandle(), 2);
  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "0x%xX|004010\\X098\\", static_cast<unsigned>(b->GetIdentity()));
  EXPECT_EQ(b->VersionKey1(), expected);
  EXPECT_EQ(manager.FindByDictionaryKey(expected), b);
  EXPECT_EQ(manager.FindByVersionKey("X|004010\\X098\\"), a);  // the version's key finds the first

  // The second interchange goes: its dictionary set has no user left and is destroyed.
  manager.ReleaseInterchange(&second);
  EXPECT_EQ(manager.Guides().size(), 1u);
  EXPECT_EQ(manager.FindByDictionaryKey(expected), nullptr);
  EXPECT_EQ(second.link.GetCurrentGuideSet(), nullptr);
  CImpGuideSet* c = nullptr;
  ASSERT_EQ(manager.IncludeGuide("X|003040", 1, &second, &c), 0u);
  EXPECT_EQ(c->GetHandle(), 3);
  // Including a request already keyed returns that set with a new user.
  CImpGuideSet* again = nullptr;
  GuideTestUser third;
  ASSERT_EQ(manager.GetImplementationByKey("X|004010\\X098\\", &third, &again), 0u);
  EXPECT_EQ(again, a);
  EXPECT_TRUE(a->HasUser(&third));
}

TEST_F(GuideDictionaryTest, TransactionSetsLoadOneByOne) {
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  ASSERT_EQ(manager.IncludeGuide("X|004010", 1, &user, &set), 0u);
  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
  DictionaryCalls();
  CImpGuideObject* g = set->GetGuideObject();
  EXPECT_EQ(manager.FindTransactionset("850", "X", "004010", &user, &g), 0u);
  EXPECT_EQ(g, set->GetGuideObject());
  EXPECT_EQ(DictionaryCalls(), "LoadVersion X|004010;LoadSet X|004010 850");
  EXPECT_TRUE(set->HasTransactionsetId("850"));
  // Already loaded: no more loads.
  EXPECT_EQ(manager.FindTransactionset("850", "X", "004010", &user, &g), 0u);
  EXPECT_EQ(DictionaryCalls(), "");
  // A set the dictionary does not have.
  host.breakOnErrors = false;
  EXPECT_EQ(manager.FindTransactionset("999", "X", "004010", &user, &g),
            codes::MessageNumber(codes::kGuideSetNotFound));
}

TEST_F(GuideDictionaryTest, LatestVersionOfAnAgency) {
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  ASSERT_EQ(manager.GetImplementationByAgency("X", &user, &set), 0u);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetKind(), kGuideDictionary);
  EXPECT_EQ(DictionaryCalls(), "LoadControl X|004010");
  EXPECT_EQ(set->VersionKey1(), "X|004010\\X098\\");
  EXPECT_TRUE(set->HasUser(&user));
  // A second ask uses the dictionary set there is.
  GuideTestUser other;
  CImpGuideSet* again = nullptr;
  ASSERT_EQ(manager.GetImplementationByAgency("X", &other, &again), 0u);
  EXPECT_EQ(again, set);
}

TEST_F(GuideDictionaryTest, NextVersionFromTheDictionary) {
  GuideTestUser reader;
  reader.options[11] = reader.options[13] = true;
  CImpGuideSet* set = nullptr;
  // No guideline of 003030 X1: option 13 asks the dictionary for the next version, 003040.
  ASSERT_EQ(manager.GetImplementationByVersion("X", "003030", "X1", &reader, &set), 0u);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetFileName(), "X|003040\\X1\\");
  EXPECT_EQ(DictionaryCalls(), "LoadControl X|003040");
  EXPECT_EQ(set->VersionKey1(), "X|003040\\\\");
  ASSERT_EQ(host.CountReports(codes::kGuideVersionFromDictionary), 1u);
}

}  // namespace
