// The built server as a client sees its facade classes: every ProgID of the
// class table is registered and creatable (in either case form), and a facade
// made by its class factory has no model object: every member, called by id
// with arguments of its described types, answers "", 0 or nothing, and puts
// change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/tests/support/test_sef_module.h"
#include "Tolvex_SEF/tests/support/test_sefauto_support.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::sef::testing;
using ole::ComPtr;
using ole::Variant;

namespace {

std::string DefaultValue(const std::string& subKey) {
  RegKey k;
  if (k.Open(RegRoot::HKCR, subKey, KEY_READ) != ERROR_SUCCESS) return "<missing>";
  std::string v;
  if (k.GetString("", &v) != ERROR_SUCCESS) return "<no value>";
  return v;
}

class FacadeModule : public ::testing::Test {
 protected:
  // The registry in memory: this process alone reads it.
  static void SetUpTestSuite() {
    RegUseMemoryStore(true);
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
    RegUseMemoryStore(false);
  }
  std::vector<ClassBlock> blocks_ = ReadDescription();
};

TEST_F(FacadeModule, EveryProgIdIsRegisteredAndCreatable) {
  int creatable = 0;
  for (const ClassBlock& b : blocks_) {
    if (b.events || b.progId == "none") continue;
    SCOPED_TRACE(b.name);
    ++creatable;
    EXPECT_EQ(DefaultValue(b.progId + "\\CLSID"), b.clsid);
    EXPECT_EQ(DefaultValue("CLSID\\" + b.clsid + "\\ProgID"), b.progId);
    for (const std::string& progId : {b.progId, ToUpper(b.progId), ToLower(b.progId)}) {
      ComPtr<ole::Dispatch> object;
      ASSERT_EQ(ole::CreateByProgID(progId, &object), S_OK) << progId;
      ASSERT_NE(object, nullptr);
      ole::Guid iid;
      ASSERT_EQ(ole::CLSIDFromString(b.iid, &iid), S_OK);
      void* p = nullptr;
      ASSERT_EQ(object->QueryInterface(iid, &p), S_OK) << "its dispatch interface";
      static_cast<ole::Dispatch*>(p)->Release();
    }
  }
  EXPECT_EQ(creatable, 51);  // the engine and 50 facade classes
}

TEST_F(FacadeModule, FacadeWithoutModelAnswersEmpty) {
  const std::string file = TempPath() + "sefauto_module_save.txt";
  RemoveFile(file);
  for (const ClassBlock& b : blocks_) {
    if (b.events || b.progId == "none" || b.name == "CsefEngine") continue;
    SCOPED_TRACE(b.name);
    ole::DispatchDriver facade;
    HResult hr = S_OK;
    ASSERT_TRUE(facade.CreateDispatch(b.progId, &hr)) << hr;
    ExpectAllEmpty(facade, b, file);
    // Name look-ups are case-insensitive.
    if (!b.members.empty()) {
      EXPECT_EQ(facade.GetIDOfName(ToLower(b.members[0].name)), 1);
      EXPECT_EQ(facade.GetIDOfName(ToUpper(b.members[0].name)), 1);
    }
  }
  EXPECT_FALSE(FileExists(file)) << "a Save without a table wrote a file";
}

TEST_F(FacadeModule, EngineHandsOutFacadesOverItsEmptyTables) {
  ole::DispatchDriver engine;
  ASSERT_TRUE(engine.CreateDispatch("Tolvex.sefEngine"));
  // Before any Import: facades over the empty tables, not null.
  const struct {
    DispId getter;
    const char* className;
  } tables[] = {{5, "CsefSegmentTable"},        {6, "CsefElementTable"},   {7, "CsefCompositeTable"},
                {8, "CsefTransactionsetTable"}, {9, "CsefCodeTable"},      {25, "CsefObjVarsTable"},
                {26, "CsefTextElmsTable"},      {27, "CsefTextSetsTable"}, {28, "CsefTextComsTable"},
                {29, "CsefTextSegsTable"},      {30, "CsefValListsTable"}, {31, "CsefValRefsTable"},
                {32, "CsefSemRefsTable"}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.className);
    ole::DispatchDriver table(engine.Call<ComPtr<ole::Dispatch>>(t.getter));
    ASSERT_TRUE(table);
    const ClassBlock* b = FindBlock(blocks_, t.className);
    ASSERT_NE(b, nullptr);
    ole::Guid iid;
    ASSERT_EQ(ole::CLSIDFromString(b->iid, &iid), S_OK);
    void* p = nullptr;
    ASSERT_EQ(table.get()->QueryInterface(iid, &p), S_OK);
    static_cast<ole::Dispatch*>(p)->Release();
    EXPECT_EQ(table.Get<int32_t>(1), 0);
  }
  EXPECT_FALSE(engine.Call<ComPtr<ole::Dispatch>>(37, int32_t(1)));  // no private block
}

}  // namespace
