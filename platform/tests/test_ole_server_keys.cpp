// Registration of a fixture server (this test binary's module) from one
// description: the keys written and removed, compared key by key, with the
// ProgIDs of other servers kept and the outcome reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/server.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::ole;

namespace {

constexpr Guid kLibId = MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000B1}");
constexpr Guid kEventsIid = MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000E1}");
constexpr Guid kOtherClsid = MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000F1}");  // another server's class

// The order matters: the tests and the string constants below address the entries by index. The
// upper-case FIXTURE in the second ProgID shows that keys sort without regard to case, since
// Fixture.fxEngine is still expected ahead of FIXTURE.fxTable.
constexpr ServerClass kClasses[] = {
    {"CfxEngine", "Fixture.fxEngine", MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000C1}"),
     MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000A1}")},
    {"CfxTable", "FIXTURE.fxTable", MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000C2}"),
     MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000A2}")},
    // in the description, not in the class table
    {"CfxSpare", "Fixture.fxSpare", MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000C3}"),
     MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000A3}")},
    {"CfxNote", "", Guid{}, MakeGuid("{7A3C0E20-5D11-4B2A-9C00-0000000000A4}")},  // an interface only
};
constexpr ServerInterface kInterfaces[] = {{kEventsIid, "_DfxEngineEvents"}};
// Names the server no longer uses. KeysOfOtherServersStay points the first at a class of this
// server, so unregistration removes it, and the second at another server's class, so it stays.
constexpr const char* kFormerProgIds[] = {"Fixture.fxOldTable", "Fixture.fxGone"};

const std::string kEngine = kClasses[0].clsid.ToString();
const std::string kTable = kClasses[1].clsid.ToString();
const std::string kSpare = kClasses[2].clsid.ToString();
const std::string kOther = kOtherClsid.ToString();
// The 2.1 has to agree with the major and minor numbers set in Description().
const std::string kTypeLibKey = "TypeLib\\" + kLibId.ToString() + "\\2.1";

// Every key under HKCR, "key=default value" ("key" when it has none), in
// the registry's order.
void ListKeys(HKey key, const std::string& path, std::vector<std::string>* out) {
  std::string value;
  // A parent is listed ahead of its children. A default value that exists but is empty gives
  // "key=", as for HELPDIR, while a key without one gives the bare path.
  out->push_back(RegGetString(key, "", &value) == ERROR_SUCCESS ? path + "=" + value : path);
  for (uint32_t i = 0;; ++i) {
    std::string child;
    if (RegEnumKey(key, i, &child) != ERROR_SUCCESS) break;
    HKey sub = 0;
    if (RegOpenSubKey(key, child, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    // The root is passed with an empty path, so its children get no leading backslash: "CLSID",
    // then "CLSID\{...}".
    ListKeys(sub, path.empty() ? child : path + "\\" + child, out);
    RegCloseKey(sub);
  }
}

// Reads through HKLM\SOFTWARE\Classes what Write and the direct checks address as HKCR. If that
// key cannot be opened the result is empty, and a comparison with a non-empty list fails.
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  HKey root = 0;
  if (RegOpenKey(RegRoot::HKLM, "SOFTWARE\\Classes", KEY_READ, &root) != ERROR_SUCCESS) return keys;
  ListKeys(root, "", &keys);
  RegCloseKey(root);
  // ListKeys pushes the key it was given before anything else, so there is at least this one entry
  // to erase.
  keys.erase(keys.begin());  // HKCR itself
  return keys;
}

// The reverse of ListKeys: "a\b=c" creates a\b with the default value c, and a line without "="
// creates the key alone. A failed assertion here returns from Write but does not stop the calling
// test.
void Write(const std::vector<std::string>& keys) {
  for (const std::string& line : keys) {
    const size_t eq = line.find('=');
    RegKey key;
    // Without "=" eq is npos, and substr(0, npos) takes the whole line as the key.
    ASSERT_EQ(key.Create(RegRoot::HKCR, line.substr(0, eq)), ERROR_SUCCESS) << line;
    if (eq != std::string::npos) {
      ASSERT_EQ(key.SetString("", line.substr(eq + 1)), ERROR_SUCCESS) << line;
    }
  }
}

class OleServerKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switched on before the first registry call, so that the test works on the in-memory store
    // and not on the user's registry.
    RegUseMemoryStore(true);
    self_ = ThisModule();
    path_ = GetModuleFileName(self_);
    ASSERT_NE(path_, "");
    // A null create function gives the class no row, which is how CfxSpare is described yet not
    // served. The others return an empty pointer, which is enough here because the tests count and
    // look up rows but create no objects.
    rows_ = RegisterClassObjects(self_, ServerClassRows(kClasses, [](const ServerClass& c) -> CreateFunction {
                                   if (std::string(c.className) == "CfxSpare") return nullptr;
                                   return [] { return ComPtr<Unknown>(); };
                                 }));
  }
  void TearDown() override {
    rows_.Revoke();
    RegUseMemoryStore(false);
  }
  // Built anew at each call, so a test can change its copy, as by dropping the type library,
  // without touching the others. The file name has no folder; the expected list shows it joined to
  // the folder of the module.
  ServerKeys Description() const {
    ServerKeys keys;
    keys.classes = kClasses;
    keys.typeLib = TypeLibInfo{};
    keys.typeLib->libid = kLibId;
    keys.typeLib->major = 2;
    keys.typeLib->minor = 1;
    keys.typeLib->fileName = "FIXTURE.TLB";
    keys.interfaces = kInterfaces;
    keys.formerProgIds = kFormerProgIds;
    return keys;
  }
  // The keys a registration of the description writes into an empty
  // registry, in the registry's order.
  std::vector<std::string> Registered() const {
    // CfxSpare and CfxNote appear under Interface alone, since neither has a row in the class
    // table. A class's interface is named after it with the leading C turned into I, CfxEngine
    // giving IfxEngine, while the events interface keeps the name from its own table.
    const std::string lib = kLibId.ToString();
    return {
        "CLSID",
        "CLSID\\" + kEngine + "=Fixture.fxEngine",
        "CLSID\\" + kEngine + "\\InprocServer32=" + path_,
        "CLSID\\" + kEngine + "\\ProgID=Fixture.fxEngine",
        "CLSID\\" + kTable + "=FIXTURE.fxTable",
        "CLSID\\" + kTable + "\\InprocServer32=" + path_,
        "CLSID\\" + kTable + "\\ProgID=FIXTURE.fxTable",
        "Fixture.fxEngine=Fixture.fxEngine",
        "Fixture.fxEngine\\CLSID=" + kEngine,
        "FIXTURE.fxTable=FIXTURE.fxTable",
        "FIXTURE.fxTable\\CLSID=" + kTable,
        "Interface",
        "Interface\\" + kClasses[0].iid.ToString() + "=IfxEngine",
        "Interface\\" + kClasses[0].iid.ToString() + "\\TypeLib=" + lib,
        "Interface\\" + kClasses[1].iid.ToString() + "=IfxTable",
        "Interface\\" + kClasses[1].iid.ToString() + "\\TypeLib=" + lib,
        "Interface\\" + kClasses[2].iid.ToString() + "=IfxSpare",
        "Interface\\" + kClasses[2].iid.ToString() + "\\TypeLib=" + lib,
        "Interface\\" + kClasses[3].iid.ToString() + "=IfxNote",
        "Interface\\" + kClasses[3].iid.ToString() + "\\TypeLib=" + lib,
        "Interface\\" + kEventsIid.ToString() + "=_DfxEngineEvents",
        "Interface\\" + kEventsIid.ToString() + "\\TypeLib=" + lib,
        "TypeLib",
        "TypeLib\\" + lib,
        kTypeLibKey + "=FIXTURE.TLB",
        kTypeLibKey + "\\0",
        kTypeLibKey + "\\0\\linux=" + FolderOf(path_) + "FIXTURE.TLB",
        kTypeLibKey + "\\FLAGS=0",
        kTypeLibKey + "\\HELPDIR=",
    };
  }
  // Keeps the final slash: "/a/b.so" gives "/a/". Without a slash rfind returns npos, npos + 1
  // wraps to 0 and the result is empty.
  static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

  ModuleHandle self_ = nullptr;
  std::string path_;
  ClassRegistration rows_;
};

TEST_F(OleServerKeys, RowsOnlyForClassesWithProgIdAndClassIdThatHaveACreation) {
  // Two of the four entries: CfxSpare has no create function, and CfxNote has neither a ProgID nor
  // a class id.
  EXPECT_EQ(ClassObjectCount(self_), 2u);
  EXPECT_TRUE(IsClassLoaded(kClasses[0].clsid));
  EXPECT_TRUE(IsClassLoaded(kClasses[1].clsid));
  EXPECT_FALSE(IsClassLoaded(kClasses[2].clsid));  // no creation
}

TEST_F(OleServerKeys, RegistersEveryKeyAndUnregistersToAnEmptyRegistry) {
  ASSERT_EQ(RegisterServer(self_, Description()), S_OK);
  EXPECT_EQ(Keys(), Registered());
  ASSERT_EQ(RegisterServer(self_, Description()), S_OK);  // again: the same keys
  EXPECT_EQ(Keys(), Registered());
  ASSERT_EQ(UnregisterServer(self_, Description()), S_OK);
  // The three top-level containers stay behind, empty; what was registered beneath them is gone,
  // the ProgIDs too.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"CLSID", "Interface", "TypeLib"}));
  // Nothing left to remove: the type library step fails first.
  EXPECT_EQ(UnregisterServer(self_, Description()), SELFREG_E_TYPELIB);
}

TEST_F(OleServerKeys, WithoutTypeLibraryNoInterfaceKeys) {
  ServerKeys keys = Description();
  keys.typeLib.reset();
  ASSERT_EQ(RegisterServer(self_, keys), S_OK);
  std::vector<std::string> want;
  // rfind with position 0 can match only at the start, so this is a prefix test: the keys under
  // Interface and TypeLib are dropped and the class and ProgID keys are kept in order.
  for (const std::string& key : Registered())
    if (key.rfind("Interface", 0) != 0 && key.rfind("TypeLib", 0) != 0) want.push_back(key);
  EXPECT_EQ(Keys(), want);
  ASSERT_EQ(UnregisterServer(self_, keys), S_OK);
  // Interface and TypeLib are missing here, unlike after a full registration, because without a
  // type library they were never created.
  EXPECT_EQ(Keys(), std::vector<std::string>{"CLSID"});
  EXPECT_EQ(UnregisterServer(self_, keys), SELFREG_E_CLASS);  // the classes are not registered
  // The overloads of classes.h are the description without classes.
  TypeLibInfo lib = *Description().typeLib;
  ASSERT_EQ(RegisterServer(self_, &lib), S_OK);
  EXPECT_EQ(UnregisterServer(self_, &lib), S_OK);
  EXPECT_EQ(UnregisterServer(self_, &lib), SELFREG_E_TYPELIB);
}

// Keys of other servers and of earlier registrations under names the
// registration visits: what each option keeps.
TEST_F(OleServerKeys, KeysOfOtherServersStay) {
  const std::vector<std::string> others = {
      "CLSID\\" + kOther + "\\InprocServer32=/elsewhere/other.so",
      "Fixture.fxEngine=Other engine",
      "Fixture.fxEngine\\CLSID=" + kOther,    // a registered class of another server
      "Fixture.fxSpare\\CLSID=" + kTable,     // another class of this server
      "Fixture.fxOldTable\\CLSID=" + kTable,  // a former name of this server's class
      "Fixture.fxGone\\CLSID=" + kOther,      // a former name now another server's
      "CLSID\\" + kSpare + "\\InprocServer32=/elsewhere/fixture.so",
      "Unrelated=kept",
  };
  const struct {
    const char* name;
    bool keepsShared;
    ClassKeyRemoval classKeys;
    std::string engineProgId;  // Fixture.fxEngine\CLSID after the registration
    bool spareKeyStays;        // CLSID\{spare} served by another copy
  } cases[] = {
      {"overwrites", false, ClassKeyRemoval::kEvery, kEngine, false},
      {"keeps shared", true, ClassKeyRemoval::kEvery, kOther, false},
      {"own module's class keys", true, ClassKeyRemoval::kServedByThisModule, kOther, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Switched on again to begin each case with an empty store; keys left by the previous case
    // would otherwise show up in the comparison.
    RegUseMemoryStore(true);
    Write(others);
    ServerKeys keys = Description();
    keys.keepsSharedProgIds = c.keepsShared;
    keys.classKeys = c.classKeys;
    ASSERT_EQ(RegisterServer(self_, keys), S_OK);
    RegKey key;
    std::string value;
    ASSERT_EQ(key.Open(RegRoot::HKCR, "Fixture.fxEngine\\CLSID"), ERROR_SUCCESS);
    ASSERT_EQ(key.GetString("", &value), ERROR_SUCCESS);
    // With the shared ProgIDs kept, Fixture.fxEngine goes on naming the other server's class;
    // without that option the registration points it at this server's class.
    EXPECT_EQ(value, c.engineProgId);
    ASSERT_EQ(key.Open(RegRoot::HKCR, "Fixture.fxEngine"), ERROR_SUCCESS);
    ASSERT_EQ(key.GetString("", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, c.keepsShared ? "Other engine" : "Fixture.fxEngine");
    EXPECT_EQ(key.Open(RegRoot::HKCR, "CLSID\\" + kEngine + "\\InprocServer32"), ERROR_SUCCESS)
        << "this server's class stays reachable by its class id";
    // The key held open last lies below this server's class, which the unregistration is about to
    // remove.
    key.Close();

    ASSERT_EQ(UnregisterServer(self_, keys), S_OK);
    std::vector<std::string> want = {"CLSID"};
    // The spare class names another copy's file as its server. kServedByThisModule therefore
    // leaves its key alone, while kEvery removes it although this module never wrote it. The id
    // ending in C3 sorts ahead of the one ending in F1.
    if (c.spareKeyStays) {
      want.push_back("CLSID\\" + kSpare);
      want.push_back("CLSID\\" + kSpare + "\\InprocServer32=/elsewhere/fixture.so");
    }
    want.push_back("CLSID\\" + kOther);
    want.push_back("CLSID\\" + kOther + "\\InprocServer32=/elsewhere/other.so");
    // In the overwriting case the registration had made Fixture.fxEngine its own, so the
    // unregistration removes it and the other server's entry does not come back.
    if (c.keepsShared) {
      want.push_back("Fixture.fxEngine=Other engine");
      want.push_back("Fixture.fxEngine\\CLSID=" + kOther);
    }
    // These stay in all three cases. Fixture.fxSpare leads to the table class and not to the spare
    // class it is described with, so it is not taken for this server's key. Fixture.fxOldTable is
    // absent: it led to a class of this server and was removed as a former name.
    want.insert(want.end(), {"Fixture.fxGone", "Fixture.fxGone\\CLSID=" + kOther, "Fixture.fxSpare",
                             "Fixture.fxSpare\\CLSID=" + kTable, "Interface", "TypeLib", "Unrelated=kept"});
    EXPECT_EQ(Keys(), want);
  }
}

}  // namespace
