// The built server as a client sees it: self-registration, creation by ProgID
// (also from another process), events and errors through automation, and
// unregistration that leaves other servers' keys alone.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Tolvex_SEF/tests/support/test_sef_module.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"

// POSIX defines this variable but leaves its declaration to the program. RunChild copies it for
// the child.
extern char** environ;

using namespace tolvex;
using ole::ComPtr;

namespace {

// The sink's map names this interface, and the calls that connect and disconnect the sink pass it
// too. All of them must use the same id.
const ole::Guid kEventsIid = ole::MakeGuid("{3DFD02C1-DC8C-11D3-A1FC-821155F9D544}");
using tolvex::sef::testing::CallExport;
using tolvex::sef::testing::kModule;

// A missing key and a key without a default value give two different marker texts, so a failed
// comparison shows which of the two happened.
std::string DefaultValue(const std::string& subKey) {
  RegKey k;
  if (k.Open(RegRoot::HKCR, subKey) != ERROR_SUCCESS) return "<missing>";
  std::string v;
  if (k.GetString("", &v) != ERROR_SUCCESS) return "<no value>";
  return v;
}

bool KeyExists(const std::string& subKey) {
  RegKey k;
  return k.Open(RegRoot::HKCR, subKey) == ERROR_SUCCESS;
}

// Creates the key if it is not there. The assertions return from this helper only, which is why it
// returns void.
void WriteDefault(const std::string& subKey, const std::string& value) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKCR, subKey), 0u);
  ASSERT_EQ(k.SetString("", value), 0u);
}

// Records the report events of the engine.
class Sink : public ole::AutoObject {
 public:
  Sink() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    // Built on the first call and shared by all sinks. The log prefixes 4 and 8 are the places of
    // the two report events in this list. The other events take their arguments and leave no
    // trace, so the log size counts reports alone.
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<Sink>({kEventsIid})
            .Method("ImportComplete", [](Sink&, int32_t, int32_t, std::string) {})
            .Method("BeforeImport", [](Sink&, int32_t) {})
            .Method("PercentImport", [](Sink&, int32_t, int32_t) {})
            .Method("EventNotify",
                    [](Sink& s, int32_t sev, std::string t) { s.log.push_back("4:" + std::to_string(sev) + ":" + t); })
            .Method("SaveComplete", [](Sink&, int32_t, int32_t, std::string) {})
            .Method("BeforeSave", [](Sink&, int32_t) {})
            .Method("PercentSave", [](Sink&, int32_t, int32_t) {})
            .Method("EventNotify2",
                    [](Sink& s, int32_t sev, int32_t code, std::string t) {
                      s.log.push_back("8:" + std::to_string(sev) + ":" + std::to_string(code) + ":" + t);
                    })
            .Build();
    return map;
  }
  std::vector<std::string> log;
};

// Runs this test program again with one test selected and the registry of
// this process; true when the child passed and left its marker.
bool RunChild(const std::string& filter) {
  // Needs TOLVEX_TEST_TMP and TOLVEX_REGISTRY in the environment. A marker from an earlier run is
  // deleted first, or it could pass for the child's.
  std::string marker = std::string(getenv("TOLVEX_TEST_TMP")) + "/child-ran";
  unlink(marker.c_str());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(std::string("TOLVEX_SEF_CHILD_REGISTRY=") + getenv("TOLVEX_REGISTRY"));
  env.push_back("TOLVEX_SEF_CHILD_MARKER=" + marker);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so nothing may be added to env from here on. The
  // list must end with a null pointer.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  // On Linux this path names the running program itself, so the child is the same test binary.
  std::string self = "/proc/self/exe", arg = "--gtest_filter=" + filter;
  char* argv[] = {self.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit status is not enough, because a run whose test was skipped also ends with 0. Only the
  // marker proves that the child's test reached its end.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && access(marker.c_str(), F_OK) == 0;
}

}  // namespace

// The order matters: foreign keys are written first, then the server registers, the child uses the
// registration, more keys are added, and unregistration has to tell its own keys from the others.
TEST(ClientEngine, RegisterCreateElsewhereAndUnregister) {
  // Another library's keys under names the unregistration visits.
  WriteDefault("Tolvex.sefSetsTable\\CLSID", "{11111111-2222-3333-4444-555555555555}");
  WriteDefault("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", "/elsewhere/Tolvex.so");
  // Both interface keys carry names from another library and must still be there after the
  // unregistration.
  WriteDefault("Interface\\{633ED700-B0DD-11D3-AEC5-00400528C91D}", "IOther");
  WriteDefault("Interface\\{1C1A88E2-B0D5-11D3-AEC5-00400528C91D}", "IOther2");

  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  EXPECT_EQ(DefaultValue("Tolvex.sefEngine\\CLSID"), "{94248821-DE6D-11D3-A1FC-9AA6815E2E44}");
  EXPECT_EQ(DefaultValue("CLSID\\{94248821-DE6D-11D3-A1FC-9AA6815E2E44}\\ProgID"), "Tolvex.sefEngine");
  // The expected path is the one the loaded module reports, since kModule may be written
  // differently.
  EXPECT_EQ(DefaultValue("CLSID\\{94248821-DE6D-11D3-A1FC-9AA6815E2E44}\\InprocServer32"),
            GetModuleFileName(LoadLibrary(kModule)));
  EXPECT_TRUE(KeyExists("Interface\\{C590A9C0-EE21-11D3-A1FE-93121150DC46}"));
  EXPECT_TRUE(KeyExists("Interface\\{2AEB91CB-B9A5-4FD9-804E-7C2615AF8209}"));  // sefComElement
  EXPECT_TRUE(KeyExists("Interface\\{B6DF5699-CAFE-4C14-84B9-DB94B7C102BD}"));  // sefPrivate
  EXPECT_TRUE(KeyExists("TypeLib\\{DA766C41-DC1E-11D3-A1FC-DB03111ADF44}"));

  // A client in another process finds the server by its ProgID.
  EXPECT_TRUE(RunChild("ClientChild.CreateByProgId"));

  // Keys of this server's own classes that its class table did not write.
  WriteDefault("TOLVEX.sefPrivate\\CLSID", "{5BC7C4B1-3C11-4E07-9757-B86793BBFE08}");
  // The server path is kModule, which marks the class as this server's own, so unregistration must
  // remove it together with its ProgID.
  WriteDefault("CLSID\\{5BC7C4B1-3C11-4E07-9757-B86793BBFE08}\\InprocServer32", kModule);
  // A ProgID both libraries use, now naming the other library's class.
  WriteDefault("Tolvex.sefCodeTable\\CLSID", "{66666666-2222-3333-4444-555555555555}");

  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  EXPECT_FALSE(KeyExists("Tolvex.sefEngine"));
  EXPECT_FALSE(KeyExists("CLSID\\{94248821-DE6D-11D3-A1FC-9AA6815E2E44}"));
  EXPECT_FALSE(KeyExists("Interface\\{C590A9C0-EE21-11D3-A1FE-93121150DC46}"));
  EXPECT_FALSE(KeyExists("Interface\\{B6DF5699-CAFE-4C14-84B9-DB94B7C102BD}"));
  EXPECT_FALSE(KeyExists("TOLVEX.sefPrivate"));
  EXPECT_FALSE(KeyExists("CLSID\\{5BC7C4B1-3C11-4E07-9757-B86793BBFE08}"));
  EXPECT_FALSE(KeyExists("TypeLib\\{DA766C41-DC1E-11D3-A1FC-DB03111ADF44}"));
  // Other servers' keys stay.
  EXPECT_EQ(DefaultValue("Tolvex.sefSetsTable\\CLSID"), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_TRUE(KeyExists("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32"));
  EXPECT_EQ(DefaultValue("Tolvex.sefCodeTable\\CLSID"), "{66666666-2222-3333-4444-555555555555}");
  EXPECT_TRUE(KeyExists("Interface\\{633ED700-B0DD-11D3-AEC5-00400528C91D}"));
  EXPECT_TRUE(KeyExists("Interface\\{1C1A88E2-B0D5-11D3-AEC5-00400528C91D}"));

  // The second run fails at the type library.
  EXPECT_EQ(CallExport("DllUnregisterServer"), SELFREG_E_TYPELIB);
  // Lets go of the module now that no object of it is in use.
  ole::FreeUnusedLibraries();
}

TEST(ClientChild, CreateByProgId) {
  const char* reg = getenv("TOLVEX_SEF_CHILD_REGISTRY");
  if (!reg) GTEST_SKIP() << "runs as the child of RegisterCreateElsewhereAndUnregister";
  // Has to come before CreateDispatch, which looks the ProgID up in the registry of the parent.
  setenv("TOLVEX_REGISTRY", reg, 1);
  {
    // The inner block ends the driver's life before the libraries are freed. An engine still held
    // would keep the server loaded, and the count below would not be 0.
    ole::DispatchDriver engine;
    HResult hr = S_OK;
    // The name is in capitals while the registered one is Tolvex.sefEngine, so this also checks
    // that the lookup ignores case.
    ASSERT_TRUE(engine.CreateDispatch("TOLVEX.SEFENGINE", &hr)) << std::hex << hr;
    EXPECT_EQ(engine.Call<std::string>(2), "1.0.0.1");  // GetVersion
    EXPECT_EQ(engine.Call<int32_t>(3), 3);
  }
  ole::FreeUnusedLibraries();
  EXPECT_EQ(ole::LoadedServerCount(), 0u);
  // Written last, so a fatal failure above leaves no marker. Other failures show in the exit
  // status.
  std::ofstream(getenv("TOLVEX_SEF_CHILD_MARKER")) << "ran";
}

TEST(ClientEngine, ReportsThroughAutomation) {
  // Registers by itself and unregisters at the end, so the test can run without the others.
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  {
    ole::DispatchDriver engine;
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.sefEngine"));
    auto sink = ole::MakeObject<Sink>();
    uint32_t cookie = 0;
    ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEventsIid, sink.get(), true, &cookie), S_OK);

    EXPECT_EQ(engine.Get<int16_t>(13, int16_t(4)), 0);  // Option(4)
    // One report arrives as two events, EventNotify and then EventNotify2, so the log grows by two
    // each time.
    ASSERT_EQ(sink->log.size(), 2u);
    // Searching backwards from index 0 can match only at the start, so a result of 0 means that
    // the text begins this way.
    EXPECT_EQ(sink->log[0].rfind("4:3:[DESCRIPTION:", 0), 0u) << sink->log[0];
    EXPECT_NE(sink->log[0].find("4"), std::string::npos);
    EXPECT_EQ(sink->log[1].rfind("8:3:12282:[DESCRIPTION:", 0), 0u) << sink->log[1];
    // The closing tag has 12 characters: 6 for the opening part up to the colon, 5 digits and the
    // bracket.
    EXPECT_EQ(sink->log[1].substr(sink->log[1].size() - 12), "[CODE:12282]");

    engine.Put(13, int16_t(2), int16_t(3));
    ASSERT_EQ(sink->log.size(), 4u);
    EXPECT_EQ(sink->log[3].rfind("8:3:12284:", 0), 0u) << sink->log[3];

    // Names both codes reported so far. The two wrong calls that follow must then leave the log at
    // 4 entries.
    engine.Put(14, int16_t(2), std::string("12282;12284"));
    engine.Get<int16_t>(13, int16_t(9));
    engine.Put(13, int16_t(1), int16_t(5));
    EXPECT_EQ(sink->log.size(), 4u);  // suppressed

    // Save without option 1 or 2: the exception of the last message.
    ole::Variant result;
    ole::ExcepInfo info;
    HResult hr =
        ole::InvokeByName(engine.get(), "Save", ole::DISPATCH_METHOD, {ole::Variant("/tmp/none.sef")}, &result, &info);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(info.code, 12457);
    EXPECT_EQ(info.description.rfind("[DESCRIPTION:", 0), 0u);
    EXPECT_EQ(info.description.substr(info.description.size() - 12), "[CODE:12457]");
    // Code 12457 is not in the suppressed list, so the failed Save is also reported as events,
    // from 4 entries to 6.
    EXPECT_EQ(sink->log.size(), 6u);
    // Uses the same interface, flag and cookie as the connection, and comes while the engine is
    // still held.
    EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEventsIid, sink.get(), true, cookie), S_OK);
  }
  ole::FreeUnusedLibraries();
  EXPECT_EQ(ole::LoadedServerCount(), 0u);
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}
