// The dictionary binding: without a server everything loads and descriptions
// are empty; with a server registered under the agency's ProgID, the four
// directories are asked in their order and descriptions come through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "Tolvex_SEF/tests/support/test_temp_files.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Builds a minimal guideline in which only the agency, the fourth field of the .INI line, varies.
// That field picks the server: "UN" leads to TOLVEX_UNDED.DadeveveDovo, "X" to
// TOLVEX_X12DED.DadeveveDovo.
std::string Guideline(const std::string& agency) {
  return ".VER 1.5\r\n.INI\r\nTEST,,004 010," + agency + ",X12-4010,Test\r\n.SETS\r\n850=[ST,M]\r\n";
}

// Compares whole log entries, not parts of them, so a changed space or ProgID in a message makes
// the check fail.
bool Logged(const FakeHost& host, const std::string& text) {
  return std::find(host.logs.begin(), host.logs.end(), text) != host.logs.end();
}

}  // namespace

TEST(SefDictionary, WithoutAServerTheLoadSucceedsAndDescriptionsAreEmpty) {
  TestDocument d;
  EXPECT_GE(d.Load(WriteTemp("nodict.sef", Guideline("X"))), 0);
  EXPECT_EQ(d.host->CountSevere(), 0);
  // The missing server is only logged; the load result and the count of severe reports stay
  // unaffected.
  EXPECT_TRUE(Logged(*d.host, "DadeveveDovo failed to create dispatch. TOLVEX_X12DED.DadeveveDovo"));
  EXPECT_EQ(d->GetElementDescription("66"), "");
  EXPECT_EQ(d->GetSegmentDescription("N1"), "");
  EXPECT_EQ(d->GetTransactionsetDescription("850"), "");
  EXPECT_EQ(d->GetCodeDescription("98", "ST"), "");
  EXPECT_FALSE(d->Dictionary().IsLoaded());
}

TEST(SefDictionary, AnUnknownAgencyChoosesNoServer) {
  for (const char* agency : {"Q", ""}) {
    TestDocument d;
    EXPECT_GE(d.Load(WriteTemp("unknown.sef", Guideline(agency))), 0);
    EXPECT_EQ(d->Dictionary().GetProgId(), "");
    // With no ProgID the message ends in the space that would precede it, and the exact match
    // needs that space.
    EXPECT_TRUE(Logged(*d.host, "DadeveveDovo failed to create dispatch. ")) << agency;
  }
}

TEST(SefDictionary, ARegisteredServerGivesDescriptions) {
  const std::string module = std::string(TOLVEX_BIN_DIR) + "/sef_fakedict.so";
  ModuleHandle h = LoadLibrary(module);
  ASSERT_NE(h, nullptr) << LastModuleError();
  auto reg = reinterpret_cast<ole::DllRegisterServerFn>(GetProcAddress(h, "DllRegisterServer"));
  auto unreg = reinterpret_cast<ole::DllUnregisterServerFn>(GetProcAddress(h, "DllUnregisterServer"));
  auto calls = reinterpret_cast<const char* (*)()>(GetProcAddress(h, "FakeDictCalls"));
  ASSERT_TRUE(reg && unreg && calls);
  ASSERT_EQ(reg(), S_OK);
  // The result is dropped here. The check after the load expects exactly "1,3,2,4", so nothing
  // recorded earlier may show up in it.
  calls();
  {
    // The inner block destroys the document before the module is unregistered and unloaded; an
    // object from the module released after FreeLibrary would run unmapped code.
    TestDocument d;
    EXPECT_GE(d.Load(WriteTemp("un.sef", Guideline("UN"))), 0);
    EXPECT_TRUE(d->Dictionary().IsLoaded());
    EXPECT_EQ(d->Dictionary().GetProgId(), "TOLVEX_UNDED.DadeveveDovo");
    EXPECT_EQ(std::string(calls()), "1,3,2,4");
    EXPECT_EQ(d->GetElementDescription("66"), "EDIFACT Identification Code Qualifier");
    // Not an element: the composite directory describes it.
    EXPECT_EQ(d->GetElementDescription("C001"), "EDIFACT Composite Unit of Measure");
    // A code found in neither directory gives an empty string, the same answer as without a
    // server.
    EXPECT_EQ(d->GetElementDescription("ZZZ"), "");
    EXPECT_EQ(d->GetSegmentDescription("N1"), "EDIFACT Name");
    EXPECT_EQ(d->GetTransactionsetDescription("850"), "EDIFACT Purchase Order");
    EXPECT_TRUE(Logged(*d.host, "Transaction set directory successfully loaded. TOLVEX_UNDED.DadeveveDovo"));

    // A second .INI line binds again; Close releases the server.
    EXPECT_GE(d->ProcessNextLine(".INI", 10), 0);
    // Agency X replaces UN, so N1 changes from "EDIFACT Name" to "X12 Name" without a new
    // document.
    EXPECT_GE(d->ProcessNextLine("TEST,,004010,X,X12,Other", 11), 0);
    EXPECT_EQ(d->GetSegmentDescription("N1"), "X12 Name");
    d->Close();
    EXPECT_FALSE(d->Dictionary().IsLoaded());
    EXPECT_EQ(d->GetSegmentDescription("N1"), "");
  }
  EXPECT_EQ(unreg(), S_OK);
  // Must stay last: reg, unreg and calls point into the module and dangle from here on.
  FreeLibrary(h);
}
