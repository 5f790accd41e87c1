// Code descriptions through the outside directory server of the agency (a
// small fake registered under its ProgID here), and element descriptions
// without a dictionary.
#include <gtest/gtest.h>

#include <map>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// Stands in for an agency's directory server, so that code descriptions can be tested without a
// real one. The engine creates FakeServer by its ProgID, asks it for a directory through
// GetDirectory, and gets each text from FakeDirectory's Describe. The tests then cover the option
// that switches the lookup off, and agencies for which no server or dictionary is found.
class FakeDirectory : public ole::AutoObject {
 public:
  FakeDirectory() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    // Built once, on first use. Map has to be static because the constructor passes its result to
    // the base class before this object exists.
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<FakeDirectory>({}).Method("Describe", &FakeDirectory::Describe).Build();
    return map;
  }
  std::string Describe(const std::string& element, const std::string& code) {
    return element == "98" && code == "ZZ" ? "Mutually Defined" : std::string();
  }
};

class FakeServer : public ole::AutoObject {
 public:
  FakeServer() : AutoObject(Map()) { ++made; }
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<FakeServer>({}).Method("GetDirectory", &FakeServer::GetDirectory).Build();
    return map;
  }
  ole::ComPtr<ole::Dispatch> GetDirectory() { return ole::MakeObject<FakeDirectory>(); }
  // Counts over the whole process, so a test compares it with an earlier reading, not with zero.
  static inline int made = 0;
};

constexpr ole::Guid kFakeClsid = ole::MakeGuid("{7A0C3E51-2B6D-4F19-8E42-5D3B9C6A1E07}");

TEST(Descriptions, CodeDescriptionsComeFromTheAgencysDirectory) {
  // The registration lasts to the end of the test. The class can therefore still be created when
  // the quiet engine runs, and the count stays the same because of the option alone.
  ole::ClassRegistration classes = ole::RegisterClassObjects(
      ThisModule(), {{kFakeClsid, "TOLVEX_X121A4012.DadeveveDovo", [] { return ole::MakeObject<FakeServer>(); }}});
  {
    EditorFixture f;
    // Must come before Load. The option is on by default, and 0 allows the outside server.
    f.engine.SetOption(kOptionNoDirectory, 0);
    ASSERT_GE(f.Load(Lines({".INI", "T,,004010,X,,D"})), 0);
    EXPECT_EQ(f.Document().GetCodeDescription("98", "ZZ"), "Mutually Defined");
    // A code that the directory does not know gives empty text and no report.
    EXPECT_EQ(f.Document().GetCodeDescription("98", "AA"), "");
    EXPECT_TRUE(f.sink.messages.empty());
  }
  // Option 4 (the default): no server is made, descriptions are empty.
  const int before = FakeServer::made;
  EditorFixture quiet;
  ASSERT_GE(quiet.Load(Lines({".INI", "T,,004010,X,,D"})), 0);
  EXPECT_EQ(FakeServer::made, before);
  EXPECT_EQ(quiet.Document().GetCodeDescription("98", "ZZ"), "");
}

TEST(Descriptions, NoServerAndNoDictionaryGiveEmptyTextsWithoutAReport) {
  EditorFixture f;
  // The lookup is allowed here, but this test registers no server, so the empty text comes from
  // the failed search and not from the option.
  f.engine.SetOption(kOptionNoDirectory, 0);
  ASSERT_GE(f.Load(Lines({".INI", "T,,D96A,UN,,D"})), 0);
  EXPECT_TRUE(f.engine.IsEdifact());
  EXPECT_EQ(f.Document().GetCodeDescription("1001", "220"), "");
  EXPECT_TRUE(f.sink.messages.empty());
  EditorFixture other;
  ASSERT_GE(other.Load(Lines({".INI", "T,,1,ZZ,,D"})), 0);
  // The agency ZZ, unlike X and UN, has no dictionary here. The pointer is null, and the
  // description calls must cope with that and return empty text.
  EXPECT_EQ(other.Document().GetDictionary(), nullptr);
  EXPECT_EQ(other.Document().GetElementDescription("98"), "");
  EXPECT_EQ(other.Document().GetSegmentDescription("N1"), "");
  EXPECT_EQ(other.Document().GetTransactionsetDescription("850"), "");
}

}  // namespace
}  // namespace tolvex::editor
