// Guide objects without a server: the functional group version, dictionary
// keys, the event sink's interface, the tables' key rule and their answers
// while no server is connected.
#include <gtest/gtest.h>

#include "Tolvex/ImpGuideMgr/ImpGuideSet.h"
#include "Tolvex/ImpGuideMgr/InternalTables.h"
#include "Tolvex/ImpGuideMgr/SinkSEF.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tests/support/GuideTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using tolvex::engine::testing::GuideTestHost;

// Builds guide objects on a set made with a null first argument and drives the event sink and the
// key conversion by direct calls. The version and key tests feed one object a row of texts and
// read the parts back, so each call must replace what the row before left. Sink events end in a
// GuideTestHost, whose recorded notes and errors are compared in order of arrival. With no server
// the tables answer by return code or an empty object, but a key of a refused type still throws.
TEST(GuideObjects, SplitsTheFunctionalGroupVersion) {
  CImpGuideSet set(nullptr, 1);
  CImpGuideObjSef g(&set);
  struct Case {
    const char *text, *version, *release, *industry;
  } cases[] = {
      {"004 010 X098", "004", "010", "X098"},
      {"004010", "", "", ""},
      {"004 010", "004", "010", ""},
      {"D 96A UN EAN008", "D", "96A", "UN EAN008"},
  };
  for (const Case& c : cases) {
    // The text is cut at its first two spaces and the rest stays whole, as in "UN EAN008". Without
    // a space nothing is cut: "004010" must also clear the three parts left by the row before.
    g.SplitFunctionalGroupVersion(c.text);
    EXPECT_EQ(g.GetVersion(), c.version) << c.text;
    EXPECT_EQ(g.GetRelease(), c.release) << c.text;
    EXPECT_EQ(g.GetIndustry(), c.industry) << c.text;
  }
}

TEST(GuideObjects, DictionaryKeysInBothForms) {
  CImpGuideSet set(nullptr, 1);
  CImpGuideObjDict g(&set);
  struct Case {
    const char *key, *agency, *version, *release;
  } cases[] = {
      {"X|00401", "X", "004", "01"},         {"X|D96", "X", "D96", ""},         {"x|004010\\\\", "X", "004", "010"},
      {"X|004\\010\\", "X", "004", "010"},   {"UN|D96A\\\\", "UN", "D96", "A"}, {"X|004010\\\\X098", "X", "004", "010"},
      {"X|003040\\X1\\", "X", "003", "040"}, {"UN|D96\\A\\", "UN", "D96", "A"},
  };
  for (const Case& c : cases) {
    // Behind the bar come three characters of version, then the release up to a backslash or the
    // end; a backslash straight after the version is skipped. "X|00401" gives "004" and "01", and
    // "X|D96" must then empty the release again.
    g.SetKey(c.key);
    EXPECT_EQ(g.GetAgency(), c.agency) << c.key;
    EXPECT_EQ(g.GetVersion(), c.version) << c.key;
    EXPECT_EQ(g.GetRelease(), c.release) << c.key;
  }
}

TEST(GuideObjects, EachSinkAnswersItsOwnEventInterface) {
  CSinkSEF a, b;
  a.SetEventInterface(kSefEngineEventsIid);
  b.SetEventInterface(kDictionaryEventsIid);
  void* out = nullptr;
  EXPECT_EQ(a.QueryInterface(kSefEngineEventsIid, &out), S_OK);
  // A successful QueryInterface adds a reference that has to be given back; the refused one below
  // adds none, so it gets no Release.
  a.Release();
  EXPECT_EQ(a.QueryInterface(kDictionaryEventsIid, &out), E_NOINTERFACE);
  EXPECT_EQ(b.QueryInterface(kDictionaryEventsIid, &out), S_OK);
  b.Release();
  EXPECT_EQ(b.QueryInterface(kSefEngineEventsIid, &out), E_NOINTERFACE);
}

TEST(GuideObjects, SinkPassesEventsOn) {
  GuideTestHost host;
  CSinkSEF sink;
  sink.SetEngine(&host);
  sink.BeforeImport(0);
  sink.PercentImport(0, 40);
  sink.ImportComplete(0, 0, "");
  sink.EventNotify2(3, 12115, "Line 4: bad");
  ASSERT_EQ(host.notes.size(), 4u);
  EXPECT_EQ(host.notes[0].id, 3029);
  EXPECT_EQ(host.notes[1].id, 3033);
  EXPECT_EQ(host.notes[1].b, 40);
  EXPECT_EQ(host.notes[2].id, 3025);
  EXPECT_EQ(host.notes[3].id, 3037);
  EXPECT_EQ(host.notes[3].a, 3);
  EXPECT_EQ(host.notes[3].b, 12115);
  EXPECT_EQ(host.notes[3].text, "[SEF]Line 4: bad");
  ASSERT_EQ(host.serverErrors.size(), 1u);
  EXPECT_EQ(host.serverErrors[0].severity, 3);
  EXPECT_EQ(host.serverErrors[0].args[0], "[SEF]Line 4: bad");
  EXPECT_EQ(host.lastError, "[SEF]Line 4: bad");
}

TEST(GuideTables, KeysTurnIntoText) {
  int16_t shortKey = 128;
  // 40000 is above the 16-bit maximum of 32767; cut to 16 bits it would read -25536, so it shows
  // that a long key keeps its width.
  int32_t longKey = 40000;
  std::string textKey = "128";
  struct Case {
    ole::Variant key;
    bool ok;
    const char* text;
  } cases[] = {
      {ole::Variant(int16_t(128)), true, "128"},
      {ole::Variant(int32_t(128)), true, "128"},
      {ole::Variant("128"), true, "128"},
      {ole::Variant(int32_t(40000)), true, "40000"},
      {ole::Variant::ByRef(&shortKey), true, "128"},
      {ole::Variant::ByRef(&longKey), true, "40000"},
      {ole::Variant::ByRef(&textKey), true, "128"},
      {ole::Variant(true), false, ""},
      {ole::Variant(1.5), false, ""},
      {ole::Variant(), false, ""},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(GuideKeyToText(c.key, &text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(GuideTables, WithoutAServer) {
  CImpGuideSet set(nullptr, 1);
  CImpGuideObjSef g(&set);
  g.InitializeInternalTables();
  SefObject table;
  EXPECT_EQ(g.GetDispSegments(&table), codes::kGuideNoTable);
  EXPECT_FALSE(table);
  EXPECT_EQ(g.CodesTable()->GetCount(), 0);
  const ElementDefinition* def = nullptr;
  EXPECT_EQ(g.LookupElement("143", def), codes::kGuideNoTable);
  EXPECT_EQ(def, nullptr);
  // Starts at 1 so that the 0 expected below proves the failing call wrote its answer.
  int32_t exists = 1;
  EXPECT_EQ(g.SegmentsTable()->SegmentExists("ISB", &exists), codes::kGuideNoTable);
  EXPECT_EQ(exists, 0);
  EXPECT_FALSE(g.CodesTable()->GetCodes(ole::Variant("128")));
  EXPECT_THROW(g.CodesTable()->GetCodes(ole::Variant(true)), ole::DispatchException);
}
