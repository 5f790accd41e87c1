// The guideline table classes as a client reaches the built module: created
// by class id they are detached and answer 0 and no object; each library's
// class id gives that library's own class beside the SEF engine's classes of
// similar ProgIDs; the engine-only ProgIDs name the engine's classes, the
// shared ones stay with the library registered first.
#include <gtest/gtest.h>

#include <string>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

using namespace tolvex;

namespace {

HResult Register(const std::string& file) {
  ModuleHandle h = LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/" + file);
  if (!h) return E_FAIL;
  auto reg = reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer"));
  HResult hr = reg ? reg() : E_FAIL;
  FreeLibrary(h);
  return hr;
}

struct Class {
  const char* progId;
  const char* clsid;
  const char* iid;
};
const Class kEngineClasses[] = {
    {"Tolvex.sefCodeTable", "{031D65E2-B0AF-11D3-AEC5-00400528C91D}", "{088100E1-B0CE-11D3-AEC5-00400528C91D}"},
    {"Tolvex.sefCompElementTable", "{031D65E1-B0AF-11D3-AEC5-00400528C91D}", "{633ED700-B0DD-11D3-AEC5-00400528C91D}"},
    {"Tolvex.sefElementTable", "{031D65E3-B0AF-11D3-AEC5-00400528C91D}", "{0040A161-B0D3-11D3-AEC5-00400528C91D}"},
    {"Tolvex.sefSegmentTable", "{031D65E4-B0AF-11D3-AEC5-00400528C91D}", "{1C1A88E1-B0D5-11D3-AEC5-00400528C91D}"},
    {"Tolvex.sefSetsTable", "{15CBE0C0-AFE9-11D3-AEC5-00400528C91D}", "{1C1A88E2-B0D5-11D3-AEC5-00400528C91D}"},
};

ole::Guid G(const char* text) {
  ole::Guid g;
  EXPECT_EQ(ole::CLSIDFromString(text, &g), S_OK) << text;
  return g;
}

TEST(ClientGuideTables, DetachedObjectsByClassId) {
  ASSERT_EQ(Register("Tolvex_SEF.so"), S_OK);
  ASSERT_EQ(Register("Tolvex.so"), S_OK);
  for (const Class& c : kEngineClasses) {
    ole::ComPtr<ole::Dispatch> object;
    ASSERT_EQ(ole::CreateInstance(G(c.clsid), &object), S_OK) << c.progId;
    void* out = nullptr;
    ASSERT_EQ(object->QueryInterface(G(c.iid), &out), S_OK) << c.progId;
    static_cast<ole::Dispatch*>(out)->Release();
    ole::DispatchDriver d(object);
    EXPECT_EQ(d.Get<int32_t>(1), 0) << c.progId;
    const bool byText = std::string(c.progId) == "Tolvex.sefSegmentTable";
    EXPECT_FALSE(byText ? d.Call<ole::ComPtr<ole::Dispatch>>(2, std::string("N1"))
                        : d.Call<ole::ComPtr<ole::Dispatch>>(2, int32_t(128)))
        << c.progId;
  }
  // The engine-only names lead to the engine's classes.
  ole::Guid clsid;
  ASSERT_EQ(ole::CLSIDFromProgID("Tolvex.sefSetsTable", &clsid), S_OK);
  EXPECT_EQ(clsid, G(kEngineClasses[4].clsid));
  ASSERT_EQ(ole::CLSIDFromProgID("Tolvex.sefCompElementTable", &clsid), S_OK);
  EXPECT_EQ(clsid, G(kEngineClasses[1].clsid));
  // The names both libraries use stay with the library registered first (here
  // the SEF engine); the engine's classes are reached by their class ids.
  ASSERT_EQ(ole::CLSIDFromProgID("Tolvex.sefCodeTable", &clsid), S_OK);
  EXPECT_EQ(clsid, G("{9B02223B-F248-4931-B222-F00F13131F84}"));
  ASSERT_EQ(ole::CLSIDFromProgID("Tolvex.sefSegmentTable", &clsid), S_OK);
  EXPECT_EQ(clsid, G("{6EDA3AF5-1F05-42E8-A853-475F419B96C2}"));
  // The SEF engine's code table class stays its own beside the engine's.
  ole::ComPtr<ole::Dispatch> sefTable;
  ASSERT_EQ(ole::CreateInstance(G("{9B02223B-F248-4931-B222-F00F13131F84}"), &sefTable), S_OK);
  void* out = nullptr;
  EXPECT_EQ(sefTable->QueryInterface(G("{EC3025A7-DC02-11D3-A1FC-DB03111ADF44}"), &out), S_OK);
  if (out) static_cast<ole::Dispatch*>(out)->Release();
  EXPECT_EQ(sefTable->QueryInterface(G(kEngineClasses[0].iid), &out), E_NOINTERFACE);
}

}  // namespace
