// The guideline manager over the real SEF engine: one guide set per SEF file
// whatever its spelling, the import and its events, version keys and the
// version lookup, on-demand guidelines, users and transaction-set lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tests/support/GuideTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace fs = std::filesystem;

namespace {

class GuideManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RegisterServerModule(kGuideSefModule)); }

  // A small guideline with this functional group version and transaction set.
  std::string WriteGuide(const std::string& name, const std::string& fgv, const std::string& set = "850") {
    std::string path = std::string(getenv("TOLVEX_TEST_TMP")) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << ".VER 1.6\r\n.INI\r\n"
        << name << ",," << fgv << ",X,X12,Test\r\n.SETS\r\n"
        << set << "=[ST,M][BEG,M][SE,M]\r\n.SEGS\r\nBEG=[353,M][92,M]\r\nSE=[96,M][329,M]\r\n"
        << "ST=[143,M][329,M]\r\n.ELMS\r\n143=ID,3,3\r\n329=AN,4,9\r\n353=ID,2,2\r\n92=ID,2,2\r\n"
        << "96=N0,1,10\r\n.CODES\r\n353=00,05\r\n";
    return path;
  }

  CImpGuideSet* Include(const std::string& file, GuideTestUser& user) {
    CImpGuideSet* set = nullptr;
    EXPECT_EQ(manager.IncludeGuide(file, 0, &user, &set), 0u);
    EXPECT_NE(set, nullptr);
    return set;
  }

  GuideTestHost host;
  CImpGuideManager manager{&host};
};

const std::string kApo = kGuideCorpus + "eidx/apo4010x.sef";

TEST_F(GuideManagerTest, OneGuideSetWhateverTheSpelling) {
  GuideTestUser first, second;
  CImpGuideSet* a = Include(kApo, first);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetHandle(), 1);
  EXPECT_EQ(host.CountLogs("Implementation guideline loaded.  SEF File = '"), 1u);

  // The same file through a relative path with "." and "..".
  fs::path relative =
      fs::relative(fs::path(kGuideCorpus) / "pyx12", fs::current_path()) / ".." / "." / "eidx" / "apo4010x.sef";
  const fs::path before = fs::current_path();
  CImpGuideSet* b = Include(relative.string(), second);
  EXPECT_EQ(b, a);
  EXPECT_EQ(fs::current_path(), before);  // no change of directory
  EXPECT_EQ(host.CountLogs("Previous implementation guideline used.  SEF File = '"), 1u);
  EXPECT_EQ(manager.Guides().size(), 1u);
  // The second interchange became a user too, so releasing the first cannot
  // close the guideline under it.
  EXPECT_TRUE(a->HasUser(&first));
  EXPECT_TRUE(a->HasUser(&second));
  EXPECT_EQ(second.link.GetCurrentGuideSet(), a);
  EXPECT_EQ(second.link.GetCurrentHandle(), 1);

  // The cache key is case-folded; the file is opened by its own spelling.
  std::string upper = fs::weakly_canonical(kApo).string();
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(a->GetFileName(), upper);
  EXPECT_EQ(a->GetSefObject()->GetFileName(), fs::weakly_canonical(kApo).string());
}

TEST_F(GuideManagerTest, EmptyNameAndMissingFile) {
  GuideTestUser user;
  CImpGuideSet* set = nullptr;
  EXPECT_EQ(manager.IncludeGuide("", 0, &user, &set), codes::kGuideEmptyFileName);
  EXPECT_EQ(set, nullptr);
  EXPECT_TRUE(manager.Guides().empty());

  // A file that does not exist: the set is made, the import reports it.
  host.breakOnErrors = false;
  set = Include(std::string(getenv("TOLVEX_TEST_TMP")) + "/no-such-guide.sef", user);
  EXPECT_EQ(manager.ImportPendingGuides(false), 0u);
  EXPECT_FALSE(set->KeysSet());
  EXPECT_EQ(host.CountReports(codes::kGuideImportFailed), 1u);
}

TEST_F(GuideManagerTest, ImportFiresTheEventsAndSetsTheKeys) {
  GuideTestUser user;
  CImpGuideSet* set = Include(kApo, user);
  EXPECT_FALSE(manager.IsStandardVersionLoaded("X", "004010"));  // named, not imported
  EXPECT_TRUE(host.notes.empty());
  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);

  ASSERT_GE(host.notes.size(), 3u);
  EXPECT_EQ(host.notes.front().id, 3029);  // BeforeImport
  EXPECT_GE(host.CountNotes(3033), 1u);    // PercentImport
  EXPECT_EQ(host.notes.back().id, 3025);   // ImportComplete
  EXPECT_EQ(host.notes.back().b, 0);

  CImpGuideObject* g = set->GetGuideObject();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->IsImported());
  EXPECT_EQ(g->GetAgency(), "X");
  EXPECT_EQ(g->GetVersion(), "004");
  EXPECT_EQ(g->GetRelease(), "010");
  EXPECT_EQ(set->VersionKey1(), "X|004010\\\\");
  EXPECT_EQ(set->VersionKey2(), "X|004010\\\\");
  EXPECT_EQ(manager.FindByVersionKey("X|004010\\\\"), set);
  EXPECT_TRUE(set->HasTransactionsetId("850"));
  EXPECT_TRUE(manager.IsStandardVersionLoaded("X", "004010"));
  EXPECT_FALSE(manager.IsStandardVersionLoaded("X", "003040"));
  EXPECT_TRUE(user.link.IsCurrentVersion("X", "004010"));
  EXPECT_EQ(g->GetStandardImplementation(), "X12-4010");

  // A second import step does not import again.
  const size_t notes = host.notes.size();
  EXPECT_EQ(set->Import(), 0u);
  EXPECT_EQ(host.notes.size(), notes);
}

TEST_F(GuideManagerTest, ServerReportsBecomeSefErrors) {
  GuideTestUser user;
  CImpGuideSet* set = Include(kApo, user);
  ASSERT_TRUE(set->IsLoaded());
  set->GetGuideObject()->Server().SetOption(7, 1);  // the SEF engine reports the unknown option
  ASSERT_EQ(host.serverErrors.size(), 1u);
  EXPECT_EQ(host.serverErrors[0].severity, 3);
  EXPECT_EQ(host.serverErrors[0].code, 0x2FFAu);  // the message number
  EXPECT_EQ(host.serverErrors[0].args[0].rfind("[SEF]", 0), 0u);
  EXPECT_GT(host.serverErrors[0].args[0].size(), 5u);
  ASSERT_EQ(host.CountNotes(3037), 1u);
  EXPECT_EQ(host.notes.back().text, host.serverErrors[0].args[0]);
}

TEST_F(GuideManagerTest, VersionKeysAndTheNearestVersion) {
  GuideTestUser user;
  CImpGuideSet* g4010 = Include(WriteGuide("v4010.sef", "004 010 X098"), user);
  CImpGuideSet* g3040 = Include(WriteGuide("v3040.sef", "003 040"), user);
  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
  EXPECT_EQ(g4010->VersionKey1(), "X|004010\\X098\\");
  EXPECT_EQ(g4010->VersionKey2(), "X|004010\\\\");

  GuideTestUser reader;
  CImpGuideSet* out = nullptr;
  // Key 1 (case ignored), then key 2.
  EXPECT_EQ(manager.GetImplementationByVersion("X", "004010", "x098", &reader, &out), 0u);
  EXPECT_EQ(out, g4010);
  EXPECT_EQ(manager.GetImplementationByVersion("X", "004010", "", &reader, &out), 0u);
  EXPECT_EQ(out, g4010);
  EXPECT_TRUE(g4010->HasUser(&reader));
  // An unknown release: found again without it, with a warning.
  EXPECT_EQ(manager.GetImplementationByVersion("X", "003040", "X999", &reader, &out), 0u);
  EXPECT_EQ(out, g3040);
  ASSERT_EQ(host.CountReports(codes::kGuideVersionWithoutRelease), 1u);
  EXPECT_EQ(host.reports.back().args, (std::vector<std::string>{"003040X999", "003040"}));
  // The nearest: 003050 is one from 003040 and four from 004010... then 004020.
  EXPECT_EQ(manager.GetImplementationByVersion("X", "003050", "", &reader, &out), 0u);
  EXPECT_EQ(out, g3040);
  EXPECT_EQ(manager.GetImplementationByVersion("X", "004020", "", &reader, &out), 0u);
  EXPECT_EQ(out, g4010);
  // Outside the versions table: never a nearest one, the most recent of the agency.
  EXPECT_EQ(manager.GetImplementationByVersion("X", "009999", "", &reader, &out), 0u);
  EXPECT_EQ(out, g3040);
  EXPECT_EQ(manager.GetImplementationByAgency("X", &reader, &out), 0u);
  EXPECT_EQ(out, g3040);
  // No guideline of the agency at all.
  host.breakOnErrors = true;
  EXPECT_EQ(manager.GetImplementationByVersion("UN", "D96A", "", &reader, &out),
            codes::MessageNumber(codes::kGuideNoVersion));
  EXPECT_EQ(out, nullptr);
  // The report names the agency and the version it found no guideline for.
  ASSERT_FALSE(host.reports.empty());
  EXPECT_EQ(host.reports.back().code, codes::kGuideNoVersion);
  EXPECT_EQ(host.reports.back().args, (std::vector<std::string>{"UN", "D96A"}));
}

TEST_F(GuideManagerTest, StrictVersionAsksTheDictionary) {
  GuideTestUser user;
  CImpGuideSet* sef = Include(WriteGuide("s4010.sef", "004 010 X098"), user);
  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
  GuideTestUser reader;
  reader.options[11] = true;
  host.resources[12316] = "Tolvex.NoSuchDictionary";  // no dictionary server
  CImpGuideSet* out = nullptr;
  EXPECT_EQ(manager.GetImplementationByVersion("X", "004010", "X098", &reader, &out), 0u);  // exact
  EXPECT_EQ(out, sef);
  EXPECT_EQ(manager.GetImplementationByVersion("X", "003050", "", &reader, &out), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetKind(), kGuideDictionary);
  EXPECT_EQ(out->GetGuideObject(), nullptr);
  EXPECT_EQ(host.CountReports(codes::kGuideVersionFromDictionary), 1u);
  ASSERT_EQ(host.CountReports(codes::kGuideServerNotCreated), 1u);
  for (const auto& r : host.reports) {
    if (r.code == codes::kGuideServerNotCreated) {
      EXPECT_EQ(r.args, (std::vector<std::string>{"Tolvex.NoSuchDictionary"}));
    }
  }
  EXPECT_EQ(host.CountReports(codes::kGuideDictionaryInitFailed), 1u);
}

TEST_F(GuideManagerTest, OnDemandGuidelinesCloseAndReload) {
  GuideTestUser user, other;
  user.options[12] = other.options[12] = true;
  CImpGuideSet* a = Include(WriteGuide("d1.sef", "004 010"), user);
  Include(WriteGuide("d2.sef", "003 040"), user);
  Include(WriteGuide("d3.sef", "003 050"), user);
  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
  // Another interchange names the first guideline again: it becomes a user.
  EXPECT_EQ(Include(WriteGuide("d1.sef", "004 010"), other), a);

  // The fourth guideline: the interchange gives up its third-newest (a),
  // which another interchange still uses: it stays open.
  Include(WriteGuide("d4.sef", "002 040"), user);
  EXPECT_FALSE(a->HasUser(&user));
  EXPECT_EQ(user.link.SefSets().size(), 3u);
  EXPECT_TRUE(a->IsLoaded());

  // Its last user goes: option 12 closes it; it stays cached with its keys.
  manager.ReleaseInterchange(&other);
  EXPECT_EQ(a->UserCount(), 0u);
  EXPECT_FALSE(a->IsLoaded());
  EXPECT_EQ(manager.FindByFile(a->GetFileName()), a);
  EXPECT_TRUE(a->KeysSet());
  EXPECT_TRUE(manager.Guides().size() == 4u);

  // Asked for by version, it is opened and imported again.
  GuideTestUser reader;
  reader.options[12] = true;
  CImpGuideSet* out = nullptr;
  const size_t before = host.CountNotes(3029);
  EXPECT_EQ(manager.GetImplementationByVersion("X", "004010", "", &reader, &out), 0u);
  EXPECT_EQ(out, a);
  EXPECT_TRUE(a->IsLoaded());
  EXPECT_TRUE(a->GetGuideObject()->IsImported());
  EXPECT_EQ(host.CountNotes(3029), before + 1);
  EXPECT_TRUE(a->HasUser(&reader));
  // Included again by file: the same set.
  EXPECT_EQ(Include(WriteGuide("d1.sef", "004 010"), other), a);
}

TEST_F(GuideManagerTest, ImportStepOnDemandClosesAtOnce) {
  GuideTestUser user;
  CImpGuideSet* set = Include(WriteGuide("o1.sef", "004 010"), user);
  ASSERT_EQ(manager.ImportPendingGuides(true), 0u);
  EXPECT_TRUE(set->KeysSet());
  EXPECT_TRUE(set->HasTransactionsetId("850"));
  EXPECT_FALSE(set->IsLoaded());
  SefObject table;
  host.breakOnErrors = false;
  EXPECT_EQ(set->GetGuideObject()->GetDispSegments(&table), codes::kGuideNoTable);
  EXPECT_FALSE(table);
  // ConnectEngine and a second import work again.
  ASSERT_EQ(set->GetGuideObject()->ConnectEngine(), 0u);
  EXPECT_EQ(set->Import(), 0u);
  EXPECT_TRUE(set->GetGuideObject()->IsImported());
}

TEST_F(GuideManagerTest, FindTransactionsetSwitchesGuides) {
  GuideTestUser user;
  CImpGuideSet* a = Include(WriteGuide("t850.sef", "004 010", "850"), user);
  CImpGuideSet* b = Include(WriteGuide("t810.sef", "004 010", "810"), user);
  ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
  CImpGuideObject* g = a->GetGuideObject();
  EXPECT_EQ(manager.FindTransactionset("850", "X", "004010", &user, &g), 0u);
  EXPECT_EQ(g, a->GetGuideObject());
  EXPECT_EQ(manager.FindTransactionset("810", "X", "004010X098", &user, &g), 0u);
  EXPECT_EQ(g, b->GetGuideObject());
  user.link.SelectFromGuideObject(g);
  EXPECT_EQ(user.link.GetCurrentGuideSet(), b);

  host.breakOnErrors = false;
  g = a->GetGuideObject();
  EXPECT_EQ(manager.FindTransactionset("999", "X", "004010", &user, &g),
            codes::MessageNumber(codes::kGuideSetNotFound));
  ASSERT_FALSE(host.reports.empty());
  EXPECT_EQ(host.reports.back().code, codes::kGuideSetNotFound);
  EXPECT_EQ(host.reports.back().args, (std::vector<std::string>{"999"}));
}

TEST_F(GuideManagerTest, HandlesAndCodeFilters) {
  GuideTestUser user;
  manager.SetCodeFilter1("12115;12117");
  CImpGuideSet* a = Include(WriteGuide("h1.sef", "004 010"), user);
  CImpGuideSet* b = Include(WriteGuide("h2.sef", "003 040"), user);
  EXPECT_EQ(a->GetHandle(), 1);
  EXPECT_EQ(b->GetHandle(), 2);
  SefEngineDriver& sef = b->GetGuideObject()->Server();
  EXPECT_EQ(sef.Get<ole::Variant>(14, int16_t(1)).ToString(), "12115;12117");
  manager.SetCodeFilter2("6071");
  EXPECT_EQ(sef.Get<ole::Variant>(14, int16_t(2)).ToString(), "6071");
  EXPECT_EQ(sef.Get<int16_t>(13, int16_t(3)), 1);  // option 3 set on every SEF engine
}

}  // namespace
