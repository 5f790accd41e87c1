// A client of the test server module: registered with tolvex-regsvr into
// this binary's temporary registry, created by ProgID (the module is loaded
// on demand; this program does not link it), called by name and by id, its
// events delivered to two sinks, released and unloaded, and unregistered.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"
#include "platform/tests/ole/fixture_server.h"

// POSIX leaves this declaration to the program. Passing it to the child hands on the
// TOLVEX_REGISTRY value set by the test environment.
extern char** environ;

using namespace tolvex;
using namespace tolvex::ole;
using namespace fixture;

namespace {

const std::string kModule = std::string(TOLVEX_BIN_DIR) + "/TolvexOleFixture.so";
const std::string kRegsvr = std::string(TOLVEX_BIN_DIR) + "/tolvex-regsvr";

struct RunResult {
  // Stays -1 when the tool could not be started or was ended by a signal, so it can't be taken for
  // a real exit code.
  int exitCode = -1;
  std::string output;
};

// Runs tolvex-regsvr with this process's environment (and so its registry).
RunResult Regsvr(bool unregister) {
  RunResult run;
  const char* tmp = getenv("TOLVEX_TEST_TMP");
  std::string outFile = std::string(tmp ? tmp : "/tmp") + "/regsvr.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order matters: stdout is sent to the file first, then stderr is made a copy of it. The
  // other way round, stderr would still go to the old stdout.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = {kRegsvr, kModule};
  if (unregister) args.push_back("/u");
  // Holds pointers into the strings of args, so args must be complete by now; a later push_back
  // could move the strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, kRegsvr.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, and after a failure there is no child to wait
  // for.
  if (rc != 0) return run;
  int status = 0;
  // Waiting for the child also ensures that its output is complete before the file is read.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  std::ifstream in(outFile);
  std::stringstream ss;
  ss << in.rdbuf();
  run.output = ss.str();
  return run;
}

bool ModuleLoaded() {
  // RTLD_NOLOAD only asks: it gives a handle if the module is already mapped and null otherwise. A
  // handle adds a reference, which must be closed or the check itself would keep the module
  // loaded.
  void* h = dlopen(kModule.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

// Returns a key's default value, with different marker texts for a missing key and a missing
// value, so a failed comparison shows which it was.
std::string HkcrDefault(const std::string& key) {
  RegKey k;
  if (k.Open(RegRoot::HKCR, key) != ERROR_SUCCESS) return "<missing>";
  std::string v;
  if (k.GetString("", &v) != ERROR_SUCCESS) return "<no value>";
  return v;
}

// A client-side sink of the calculator's events.
class EventSink : public AutoObject {
 public:
  explicit EventSink(bool fails) : AutoObject(Map()), fails_(fails) {}
  static const DispatchMap& Map() {
    static const DispatchMap map = DispatchMapBuilder<EventSink>({kEventsIid})
                                       .Method("Pinged", &EventSink::Pinged)
                                       .Method("Counted", &EventSink::Counted)
                                       .Build();
    return map;
  }
  void Pinged(int32_t n, const std::string& text) {
    // Logged before the throw, so even the refusing sink's log shows that the event arrived.
    log.push_back("Pinged " + std::to_string(n) + " " + text);
    if (callBack) sum = callBack.Call<int32_t>(kAdd, n, int32_t(100));  // re-entrant call into the server
    if (fails_) throw DispatchException(3, "sink refuses");
  }
  void Counted(int32_t n) { log.push_back("Counted " + std::to_string(n)); }

  std::vector<std::string> log;
  // Empty unless a test sets it, and then the call back is skipped. Once set, sink and calculator
  // hold each other while the sink is advised, so a test must unadvise the sink and release this
  // driver to free both.
  DispatchDriver callBack;
  int32_t sum = 0;

 private:
  bool fails_;
};

// Registers the module once for the whole suite, in another process, and opens and closes COM
// around each test. TearDown runs after the test body has ended, so its local drivers are gone by
// the time the server must be unloaded.
class OleServerModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunResult r = Regsvr(false);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  static void TearDownTestSuite() { Regsvr(true); }
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    CoUninitialize();  // the last one frees the unused servers
    EXPECT_EQ(LoadedServerCount(), 0u);
    EXPECT_FALSE(ModuleLoaded());
  }
};

}  // namespace

TEST_F(OleServerModule, RegistrationWritesTheModulesKeys) {
  const std::string clsid = kCalculatorClsid.ToString();
  EXPECT_EQ(HkcrDefault(std::string(kCalculatorProgId) + "\\CLSID"), clsid);
  EXPECT_EQ(HkcrDefault(kCalculatorProgId), "Tolvex test calculator");
  EXPECT_EQ(HkcrDefault("CLSID\\" + clsid + "\\ProgID"), kCalculatorProgId);
  // Only the end of the path is compared, since the folder depends on where the build puts its
  // binaries.
  const std::string server = HkcrDefault("CLSID\\" + clsid + "\\InprocServer32");
  EXPECT_NE(server.find("/TolvexOleFixture.so"), std::string::npos) << server;
  EXPECT_EQ(HkcrDefault(std::string(kItemProgId) + "\\CLSID"), kItemClsid.ToString());
  EXPECT_FALSE(ModuleLoaded());  // the tool's process loaded it, not this one
}

TEST_F(OleServerModule, CreatedByProgIdCalledAndUnloaded) {
  ASSERT_FALSE(ModuleLoaded());
  DispatchDriver calc;
  HResult hr = E_FAIL;
  // The ProgID is written in a different case than registered, so the lookup has to ignore case.
  ASSERT_TRUE(calc.CreateDispatch("tolvextest.CALCULATOR", &hr)) << std::hex << hr;
  EXPECT_TRUE(ModuleLoaded());
  EXPECT_TRUE(IsClassLoaded(kCalculatorClsid));
  EXPECT_EQ(OleRun(calc.get()), S_OK);

  // by name and by id
  EXPECT_EQ(calc.GetIDOfName("add"), kAdd);
  EXPECT_EQ(calc.GetIDOfName("LIVEOBJECTS"), kLiveObjects);
  EXPECT_EQ(calc.Call<int32_t>(kAdd, int32_t(2), int32_t(40)), 42);
  Variant r;
  // Arguments are converted to the declared types: the text "5" and the 16-bit 6 both become
  // 32-bit integers, and the result is the 32-bit 11.
  ASSERT_EQ(InvokeByName(calc.get(), "Add", DISPATCH_METHOD, {Variant("5"), Variant(int16_t(6))}, &r), S_OK);
  EXPECT_TRUE(r == Variant(int32_t(11)));
  calc.Put(kName, "mine");
  EXPECT_EQ(calc.Get<std::string>(calc.GetIDOfName("name")), "mine");
  // For an indexed put the index comes first and the new value last: cell 2 becomes 77.
  calc.Put(kCell, int16_t(2), int32_t(77));
  EXPECT_EQ(calc.Get<int32_t>(kCell, int16_t(2)), 77);
  EXPECT_EQ(calc.Get<std::string>(kVersion), "1.0");

  // a dispatch exception reaches the caller with its code and description
  try {
    calc.Call(kFail, int32_t(12457), "[DESCRIPTION:cannot save][CODE:12457]");
    ADD_FAILURE() << "no exception";
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.code(), 12457);
    EXPECT_EQ(e.description(), "[DESCRIPTION:cannot save][CODE:12457]");
    EXPECT_EQ(e.source(), "TolvexOleFixture");
    EXPECT_EQ(e.helpContext(), 0u);
  }

  // events: the first sink throws, the second still gets them; the second
  // calls back into the server while it is firing
  {
    auto first = MakeObject<EventSink>(true);
    auto second = MakeObject<EventSink>(false);
    second->callBack = calc;
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(ConnectionAdvise(calc.get(), kEventsIid, first.get(), true, &c1), S_OK);
    ASSERT_EQ(ConnectionAdvise(calc.get(), kEventsIid, second.get(), true, &c2), S_OK);
    // Both sinks count as called although the first one throws.
    EXPECT_EQ(calc.Call<int32_t>(kPing, int32_t(9)), 2);
    EXPECT_EQ(first->log, (std::vector<std::string>{"Pinged 9 ping", "Counted 9"}));
    EXPECT_EQ(second->log, (std::vector<std::string>{"Pinged 9 ping", "Counted 9"}));
    // The second sink's call back ran Add(9, 100) while Ping was still firing.
    EXPECT_EQ(second->sum, 109);
    EXPECT_EQ(ConnectionUnadvise(calc.get(), kEventsIid, first.get(), true, c1), S_OK);
    // A cookie is good for one unadvise; the second attempt finds no connection. The next Ping
    // then reaches one sink.
    EXPECT_EQ(ConnectionUnadvise(calc.get(), kEventsIid, first.get(), true, c1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(calc.Call<int32_t>(kPing, int32_t(1)), 1);
    EXPECT_EQ(ConnectionUnadvise(calc.get(), kEventsIid, second.get(), true, c2), S_OK);
    // Drops the sink's hold on the calculator. The counts of 1 below show that the server kept no
    // reference to either sink.
    second->callBack.ReleaseDispatch();
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ(second->RefCount(), 1u);
  }

  // an object handed out keeps the module loaded after the calculator goes
  DispatchDriver item(calc.Call<ComPtr<Dispatch>>(kGetItem, "first"));
  ASSERT_TRUE(item);
  // The driver is the only owner; the call that returned the item left no extra reference behind.
  EXPECT_EQ(item.get()->RefCount(), 1u);
  EXPECT_EQ(item.Get<std::string>(kItemName), "first");
  // The calculator and the item. The separately created item below makes it 3, since the count
  // covers the whole module.
  EXPECT_EQ(calc.Get<int32_t>(kLiveObjects), 2);
  DispatchDriver other;
  ASSERT_TRUE(other.CreateDispatch(kItemProgId));
  EXPECT_EQ(calc.Get<int32_t>(kLiveObjects), 3);
  other.ReleaseDispatch();
  calc.ReleaseDispatch();
  // the module's own entry points answer from its classes and lock count
  void* h = dlopen(kModule.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  // This handle is a loader reference of its own, so the module stays mapped for the direct calls
  // below until the dlclose.
  ASSERT_NE(h, nullptr);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(h, "DllCanUnloadNow"));
  auto getClass = reinterpret_cast<DllGetClassObjectFn>(dlsym(h, "DllGetClassObject"));
  ASSERT_TRUE(canUnload && getClass);
  EXPECT_EQ(canUnload(), S_FALSE);  // the item is alive
  void* p = nullptr;
  ASSERT_EQ(getClass(&kItemClsid, &IID_IClassFactory, &p), S_OK);
  {
    // Adopt takes over the reference that getClass handed out and adds none. The block ends before
    // the dlclose, so the factory is released while its code is surely still mapped.
    auto factory = ComPtr<ClassFactory>::Adopt(static_cast<ClassFactory*>(p));
    void* obj = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &obj), S_OK);
    DispatchDriver made(static_cast<Dispatch*>(obj));
    EXPECT_EQ(made.Get<std::string>(kItemName), "");
    // A server lock holds the module without any object. With both items released, the answer
    // stays S_FALSE until the lock is undone; then it is S_OK although the factory is still held,
    // so a factory alone does not keep the module loaded.
    EXPECT_EQ(factory->LockServer(true), S_OK);
    made.ReleaseDispatch();
    item.ReleaseDispatch();
    EXPECT_EQ(canUnload(), S_FALSE);  // the server lock
    EXPECT_EQ(factory->LockServer(false), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    item = DispatchDriver();
  }
  // An interface id passed as a class id: the module has no class registered under it.
  EXPECT_EQ(getClass(&kCalculatorIid, &IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  dlclose(h);
  ASSERT_TRUE(item.CreateDispatch(kItemProgId));
  item.Put(kItemName, "first");
  // Must leave this server alone, because the item is in use. Only after the item's release does
  // the same call unload the module.
  FreeUnusedLibraries();
  EXPECT_TRUE(ModuleLoaded());
  EXPECT_EQ(LoadedServerCount(), 1u);
  item.Put(kItemName, "still here");
  EXPECT_EQ(item.Get<std::string>(kItemName), "still here");
  item.ReleaseDispatch();
  FreeUnusedLibraries();
  EXPECT_FALSE(ModuleLoaded());
  EXPECT_FALSE(IsClassLoaded(kCalculatorClsid));  // revoked at unload

  // created again after the unload: the module is loaded anew
  ASSERT_TRUE(calc.CreateDispatch(kCalculatorProgId));
  EXPECT_TRUE(ModuleLoaded());
  // Only the new calculator is counted; nothing is carried over from the earlier load.
  EXPECT_EQ(calc.Get<int32_t>(kLiveObjects), 1);
  calc.ReleaseDispatch();
}

TEST_F(OleServerModule, BadCallsGetErrorsNotCrashes) {
  DispatchDriver calc;
  ASSERT_TRUE(calc.CreateDispatch(kCalculatorProgId));
  // One bad call and the error code it must raise. The id and the flags are given separately, so a
  // case can pair a member with a kind of access it does not offer.
  struct Case {
    const char* what;
    DispId id;
    uint16_t flags;
    std::vector<Variant> args;
    HResult expect;
  };
  const std::vector<Case> cases = {
      {"unknown id", 77, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
      {"wrong argument count", kAdd, DISPATCH_METHOD, {Variant(int32_t(1))}, DISP_E_BADPARAMCOUNT},
      {"wrong type", kAdd, DISPATCH_METHOD, {Variant("one"), Variant(int32_t(1))}, DISP_E_TYPEMISMATCH},
      {"put on read-only", kVersion, DISPATCH_PROPERTYPUT, {Variant("2.0")}, DISP_E_MEMBERNOTFOUND},
      {"put on a method", kAdd, DISPATCH_PROPERTYPUT, {Variant(int32_t(1))}, DISP_E_MEMBERNOTFOUND},
      {"missing argument", kGetItem, DISPATCH_METHOD, {Variant::Missing()}, DISP_E_PARAMNOTOPTIONAL},
  };
  for (const auto& c : cases) {
    try {
      // Goes through the general call with id and flags as given. A call that returns normally is
      // a failure, and the exception must carry the exact code of the case.
      calc.InvokeHelper(c.id, c.flags, VT_VARIANT, c.args);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const OleException& e) {
      EXPECT_EQ(e.scode(), c.expect) << c.what;
    }
  }
  Variant r;
  // The same unknown name is reported in two ways: InvokeByName returns the code, while
  // GetIDOfName throws.
  EXPECT_EQ(InvokeByName(calc.get(), "NoSuchMember", DISPATCH_METHOD, {}, &r), DISP_E_UNKNOWNNAME);
  EXPECT_THROW(calc.GetIDOfName("NoSuchMember"), OleException);
  EXPECT_EQ(InvokeByName(nullptr, "Add", DISPATCH_METHOD, {}, &r), E_POINTER);
  DispatchDriver none;
  EXPECT_EQ(none.Call<int32_t>(kAdd, int32_t(1), int32_t(2)), 0);  // no object: no call
  ComPtr<Dispatch> d;
  EXPECT_EQ(CreateByProgID("TolvexTest.NoSuchClass", &d), CO_E_CLASSSTRING);
  calc.ReleaseDispatch();
}

// Undoes the suite's registration and puts it back at the end. The checks are EXPECTs, which don't
// end the test, so the restoring call is reached even when one of them fails.
TEST_F(OleServerModule, UnregistersCleanlyAndOnlyOnce) {
  RunResult first = Regsvr(true);
  EXPECT_EQ(first.exitCode, 0) << first.output;
  const std::string clsid = kCalculatorClsid.ToString();
  EXPECT_EQ(HkcrDefault(kCalculatorProgId), "<missing>");
  EXPECT_EQ(HkcrDefault("CLSID\\" + clsid), "<missing>");
  EXPECT_EQ(HkcrDefault(kItemProgId), "<missing>");
  ComPtr<Dispatch> d;
  EXPECT_EQ(CreateByProgID(kCalculatorProgId, &d), CO_E_CLASSSTRING);

  RunResult second = Regsvr(true);
  // With the keys already gone, a second unregistration is an error and not a silent success, and
  // the tool prints the result code.
  EXPECT_EQ(second.exitCode, 5) << second.output;
  EXPECT_NE(second.output.find("0x80040201"), std::string::npos) << second.output;  // SELFREG_E_CLASS

  RunResult again = Regsvr(false);  // restore for the other tests
  EXPECT_EQ(again.exitCode, 0) << again.output;
}
