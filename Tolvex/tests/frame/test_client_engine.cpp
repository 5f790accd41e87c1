// The built engine server as a client sees it: registration with
// tolvex-regsvr, creation by ProgID, events to two sinks, error reports and
// the error list, sessions, the exports for the core, and unregistration
// that leaves the SEF engine's registration alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tolvex/tests/support/LogFolder.h"
#include "Tolvex/interface/EngineEvents.h"
#include "platform/base/text.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"

extern char** environ;

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kModule = kBin + "/Tolvex.so";
using client::kEngineEventsIid;

// Engine dispatch ids.
enum : int32_t {
  kCount = 1,
  kErrors,
  kCreateInterchange,
  kOpenInterchange,
  kSetWorkingDirectory2,
  kVersion,
  kOperatingSystem,
  kWorkingDirectory,
  kOption,
  kProperty,
  kCreateInterchange2,
  kTemporaryDirectory,
};

// tolvex-regsvr <module> [/u]: its exit code.
int Regsvr(const std::string& module, bool unregister = false) {
  std::string tool = kBin + "/tolvex-regsvr", u = "/u", s = "/s";
  std::string m = module;
  std::vector<char*> argv = {tool.data(), m.data(), s.data()};
  if (unregister) argv.push_back(u.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// Records every event as "dispid:args"; a throwing sink fails every call.
class Sink : public client::EngineEvents {
 public:
  explicit Sink(bool throws = false) : throws_(throws) {}
  void ImportComplete(int32_t h, int32_t c, const std::string& t) override { Add("1", h, c, t); }
  void TranslateComplete(int32_t h, int32_t c, const std::string& t) override { Add("2", h, c, t); }
  void GenerateComplete(int32_t h, int32_t c, const std::string& t) override { Add("3", h, c, t); }
  void BeforeImport(int32_t h) override { Add("4", h); }
  void BeforeTranslate(int32_t h) override { Add("5", h); }
  void BeforeGenerate(int32_t h) override { Add("6", h); }
  void PercentImport(int32_t h, int32_t p) override { Add("7", h, p); }
  void PercentTranslate(int32_t h, int32_t p) override { Add("8", h, p); }
  void PercentGenerate(int32_t h, int32_t p) override { Add("9", h, p); }
  void EventNotify(int32_t sev, const std::string& t) override { Add("10", sev, t); }
  void EventNotify2(int32_t sev, int32_t c, const std::string& t) override { Add("11", sev, c, t); }
  std::vector<std::string> log;

 private:
  template <class... A>
  void Add(const char* id, A... args) {
    if (throws_) throw std::runtime_error("sink failure");
    std::string line = id;
    ((line += ":" + Text(args)), ...);
    log.push_back(line);
  }
  static std::string Text(int32_t v) { return std::to_string(v); }
  static std::string Text(const std::string& v) { return v; }
  bool throws_;
};

// Runs call and answers the dispatch exception's code (0: none raised).
template <class F>
int ExceptionCode(F call, std::string* description = nullptr) {
  try {
    call();
  } catch (const ole::DispatchException& e) {
    if (description) *description = e.description();
    return e.code();
  }
  return 0;
}

using CanUnloadFn = HResult (*)();
using LogExternalErrorFn = int32_t (*)(int32_t, int32_t, const char*, const char*, int32_t, uint32_t, const char*,
                                       const char*, const char*, const char*);

// The core keeps process-wide tables from its first use until it is
// unloaded; holding it loaded keeps them reachable for the leak checker
// while the engine loads and frees it with each start and stop.
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

class ClientEngine : public ::testing::Test {
 protected:
  // The engine, registered once for all the suite's cases.
  static void SetUpTestSuite() { registered_ = Regsvr(kModule) == 0; }
  static void TearDownTestSuite() { EXPECT_EQ(Regsvr(kModule, true), 0); }
  static inline bool registered_ = false;

  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    ASSERT_TRUE(registered_);
  }
  void TearDown() override {
    ole::FreeUnusedLibraries();
    EXPECT_EQ(ole::LoadedServerCount(), 0u) << "an object of the engine is still alive";
  }
  std::string TempFolder() const { return getenv("TOLVEX_TEST_TMP"); }
  std::string MakeFile(const std::string& name) const {
    std::string path = TempFolder() + "/" + name;
    std::ofstream(path) << "ISA*00*";
    return path;
  }
};

TEST_F(ClientEngine, ReportReachesEverySinkAndTheErrorList) {
  DispatchDriver engine;
  HResult hr = S_OK;
  ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine", &hr)) << std::hex << hr;
  auto failing = ole::MakeObject<Sink>(true);
  auto sink = ole::MakeObject<Sink>();
  uint32_t c1 = 0, c2 = 0;
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, failing.get(), true, &c1), S_OK);
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &c2), S_OK);

  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(1)), 1);  // break on errors
  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(2)), 0);
  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(3)), 0);
  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(7)), 0);
  EXPECT_EQ(engine.Get<int32_t>(kOperatingSystem), 3);

  // Option(1) = 2: reported, nothing raised, the option unchanged.
  engine.Put(kOption, int16_t(1), int16_t(2));
  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(1)), 1);
  const std::string text = "[DESCRIPTION:2 is not a valid option value (0 or 1).][CODE:12284]";
  ASSERT_EQ(sink->log.size(), 2u);
  EXPECT_EQ(sink->log[0], "10:3:" + text);  // EventNotify first
  EXPECT_EQ(sink->log[1], "11:3:12284:" + text);

  DispatchDriver errors(engine.Call<ComPtr<ole::Dispatch>>(kErrors));
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors.Get<int32_t>(1), 1);
  EXPECT_EQ(errors.Get<std::string>(2), text);  // LastError
  {
    DispatchDriver error(errors.Call<ComPtr<ole::Dispatch>>(3, int32_t(1)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error.Get<int32_t>(1), 12284);
    EXPECT_EQ(error.Get<std::string>(2), text);
    EXPECT_EQ(error.Get<int32_t>(3), 3);
  }
  // Error(Count + 1) is empty; Error(0) reports 12083 and raises it.
  EXPECT_FALSE(errors.Call<ComPtr<ole::Dispatch>>(3, int32_t(2)));
  EXPECT_EQ(ExceptionCode([&] { errors.Call<ComPtr<ole::Dispatch>>(3, int32_t(0)); }), 12083);
  EXPECT_EQ(errors.Get<int32_t>(1), 2);
  ASSERT_EQ(sink->log.size(), 4u);
  EXPECT_EQ(sink->log[3].rfind("11:3:12083:[DESCRIPTION:", 0), 0u) << sink->log[3];

  // Option index out of range: 12282 with the index.
  engine.Put(kOption, int16_t(9), int16_t(1));
  ASSERT_EQ(sink->log.size(), 6u);
  EXPECT_NE(sink->log[4].find("9"), std::string::npos);
  EXPECT_EQ(sink->log[5].rfind("11:3:12282:", 0), 0u) << sink->log[5];

  // Code list 2 keeps the event back; the error is still filed.
  engine.Put(kProperty, int16_t(2), std::string("12282;12071"));
  EXPECT_EQ(engine.Get<std::string>(kProperty, int16_t(2)), "12282;12071");
  engine.Put(kOption, int16_t(9), int16_t(1));
  EXPECT_EQ(sink->log.size(), 6u);
  EXPECT_EQ(errors.Get<int32_t>(1), 4);
  // Pieces are not trimmed: " 12282" matches nothing.
  engine.Put(kProperty, int16_t(2), std::string(" 12282"));
  engine.Put(kOption, int16_t(9), int16_t(1));
  EXPECT_EQ(sink->log.size(), 8u);
  engine.Put(kProperty, int16_t(2), std::string());

  // Properties 0 and 3, others empty.
  EXPECT_EQ(engine.Get<std::string>(kProperty, int16_t(0)), engine.Get<std::string>(kVersion));
  EXPECT_FALSE(engine.Get<std::string>(kVersion).empty());
  EXPECT_EQ(engine.Get<std::string>(kProperty, int16_t(3)), kBin + "/");
  EXPECT_EQ(engine.Get<ole::Variant>(kProperty, int16_t(4)).vt(), ole::VT_EMPTY);

  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, failing.get(), true, c1), S_OK);
  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, c2), S_OK);
}

TEST_F(ClientEngine, SessionsThroughTheCollection) {
  DispatchDriver engine;
  ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
  auto sink = ole::MakeObject<Sink>();
  uint32_t cookie = 0;
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie), S_OK);

  // An operation outside 0..2: 12071 with the number, raised while the
  // engine breaks on errors, a null object otherwise.
  std::string description;
  EXPECT_EQ(ExceptionCode([&] { engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, std::string("x"), int16_t(7)); },
                          &description),
            12071);
  EXPECT_EQ(description.rfind("[DESCRIPTION:7 ", 0), 0u) << description;
  EXPECT_EQ(description.substr(description.size() - 12), "[CODE:12071]");
  engine.Put(kOption, int16_t(1), int16_t(0));
  EXPECT_FALSE(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange2, std::string("x"), int16_t(7)));
  EXPECT_EQ(sink->log.back().rfind("11:3:12071:", 0), 0u);
  engine.Put(kOption, int16_t(1), int16_t(1));

  // Translate needs an existing file (5003 with the name); generate needs a name.
  const std::string missing = TempFolder() + "/missing.x12";
  EXPECT_EQ(
      ExceptionCode([&] { engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, missing, int16_t(0)); }, &description),
      5003);
  EXPECT_NE(description.find(missing), std::string::npos);
  EXPECT_EQ(ExceptionCode([&] { engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, std::string(), int16_t(1)); }),
            12460);
  EXPECT_EQ(ExceptionCode([&] { engine.Call<ComPtr<ole::Dispatch>>(kOpenInterchange, missing); }), 5003);
  EXPECT_EQ(engine.Get<int32_t>(kCount), 0);

  // One session per file; the same name in other letters replaces it.
  const std::string file = MakeFile("in.x12");
  {
    DispatchDriver first(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(engine.Get<int32_t>(kCount), 1);
    DispatchDriver tables(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, std::string(), int16_t(2)));
    ASSERT_TRUE(tables);
    EXPECT_EQ(engine.Get<int32_t>(kCount), 2);
    DispatchDriver second(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, ToUpper(file), int16_t(1)));
    EXPECT_EQ(engine.Get<int32_t>(kCount), 2);
    // Releasing the interchange object ends its session.
    second.ReleaseDispatch();
    EXPECT_EQ(engine.Get<int32_t>(kCount), 1);
    first.ReleaseDispatch();  // fronted nothing any more
    EXPECT_EQ(engine.Get<int32_t>(kCount), 1);
  }
  EXPECT_EQ(engine.Get<int32_t>(kCount), 0);
  {
    // A generating session is not taken over for another file.
    DispatchDriver gen(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, MakeFile("out.x12"), int16_t(1)));
    DispatchDriver read(engine.Call<ComPtr<ole::Dispatch>>(kOpenInterchange, file));
    ASSERT_TRUE(read);
    EXPECT_EQ(engine.Get<int32_t>(kCount), 2);
    // The current reading session is reused for a new file.
    DispatchDriver again(engine.Call<ComPtr<ole::Dispatch>>(kOpenInterchange, MakeFile("other.x12")));
    ASSERT_TRUE(again);
    EXPECT_EQ(engine.Get<int32_t>(kCount), 2);
  }
  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie), S_OK);
}

TEST_F(ClientEngine, FoldersAndUnloading) {
  DispatchDriver engine;
  ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
  const std::string folder = TempFolder() + "/work";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  engine.Put(kTemporaryDirectory, folder);
  EXPECT_EQ(engine.Get<std::string>(kTemporaryDirectory), folder);
  engine.Put(kTemporaryDirectory, folder + "/none");
  std::string fallback = engine.Get<std::string>(kTemporaryDirectory);
  EXPECT_NE(fallback, folder + "/none");
  struct stat st;
  EXPECT_EQ(stat(fallback.c_str(), &st), 0) << fallback;  // the default folder exists

  // Option 0 opens and closes the debug log; opening twice keeps it open.
  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(0)), 0);
  engine.Put(kOption, int16_t(0), int16_t(1));
  engine.Put(kOption, int16_t(0), int16_t(1));
  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(0)), 1);
  engine.Put(kOption, int16_t(0), int16_t(0));
  EXPECT_EQ(engine.Get<int16_t>(kOption, int16_t(0)), 0);
  // The log is the user's, 0600, never beside the library.
  const std::string log = clienttest::EngineLogFolder() + "/Tolvex1.LOG";
  struct stat logStat {};
  ASSERT_EQ(stat(log.c_str(), &logStat), 0) << log;
  EXPECT_EQ(logStat.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(clienttest::EngineLogFolder().c_str(), &logStat), 0);
  EXPECT_EQ(logStat.st_mode & 0777, 0700u);
  EXPECT_NE(stat((kBin + "/Tolvex1.LOG").c_str(), &logStat), 0);
  std::remove(log.c_str());

  const std::string before = engine.Get<std::string>(kWorkingDirectory);
  engine.Put(kWorkingDirectory, folder);
  EXPECT_EQ(engine.Get<std::string>(kWorkingDirectory), folder);
  engine.Call<int32_t>(kSetWorkingDirectory2, before);
  EXPECT_EQ(engine.Get<std::string>(kWorkingDirectory), before);

  // A facade keeps the library loaded after the engine is gone.
  ModuleHandle module = LoadLibrary(kModule);
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<CanUnloadFn>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  DispatchDriver errors(engine.Call<ComPtr<ole::Dispatch>>(kErrors));
  engine.ReleaseDispatch();
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(errors.Get<int32_t>(1), 0);  // detached: empty answers
  errors.ReleaseDispatch();
  EXPECT_EQ(canUnload(), S_OK);
  FreeLibrary(module);
}

void SetTarget(const std::string& folder) {
  RegKey setup;
  ASSERT_EQ(setup.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), 0u);
  ASSERT_EQ(setup.SetString("Target", folder), 0u);
}

TEST_F(ClientEngine, TemporaryFolderRule) {
  const std::string tmp = TempFolder();
  setenv("TMPDIR", tmp.c_str(), 1);
  struct stat st;
  {
    // The install folder's TEMP folder, made when missing.
    const std::string install = tmp + "/install";
    ASSERT_EQ(mkdir(install.c_str(), 0700), 0);
    SetTarget(install);
    DispatchDriver engine;
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
    EXPECT_EQ(engine.Get<std::string>(kTemporaryDirectory), install + "/TEMP/");
    EXPECT_EQ(stat((install + "/TEMP").c_str(), &st), 0);
  }
  ole::FreeUnusedLibraries();  // the manager reads the settings again at its next start
  {
    // A TEMP folder that cannot be made is reported; the system's folder serves.
    const std::string blocker = MakeFile("blocker");
    SetTarget(blocker);
    DispatchDriver engine;
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
    DispatchDriver errors(engine.Call<ComPtr<ole::Dispatch>>(kErrors));
    EXPECT_EQ(engine.Get<std::string>(kTemporaryDirectory), tmp + "/TOLVEX/");
    EXPECT_EQ(stat((tmp + "/TOLVEX").c_str(), &st), 0);
    ASSERT_GE(errors.Get<int32_t>(1), 1);
    DispatchDriver error(errors.Call<ComPtr<ole::Dispatch>>(3, int32_t(1)));
    EXPECT_EQ(error.Get<int32_t>(1), 12285);
    EXPECT_NE(error.Get<std::string>(2).find("(system error 20)"), std::string::npos) << error.Get<std::string>(2);
  }
  SetTarget("");
  unsetenv("TMPDIR");
}

TEST_F(ClientEngine, CoreReportsReachOnlyTheirEngine) {
  DispatchDriver a, b;
  ASSERT_TRUE(a.CreateDispatch("Tolvex.ediEngine"));
  ASSERT_TRUE(b.CreateDispatch("Tolvex.ediEngine"));
  DispatchDriver errorsA(a.Call<ComPtr<ole::Dispatch>>(kErrors)), errorsB(b.Call<ComPtr<ole::Dispatch>>(kErrors));
  ModuleHandle module = LoadLibrary(kModule);
  ASSERT_NE(module, nullptr);
  auto report = reinterpret_cast<LogExternalErrorFn>(GetProcAddress(module, "LogExternalError"));
  ASSERT_NE(report, nullptr);
  // Every context from 0 on: exactly one reaches each engine, no other one
  // reaches any.
  int hitsA = 0, hitsB = 0;
  for (int32_t context = 0; context < 64; ++context) {
    int32_t countA = errorsA.Get<int32_t>(1), countB = errorsB.Get<int32_t>(1);
    int32_t result = report(context, 3, "CToken::Test", "Token.cpp", 7, 0x80002F27u, "5", nullptr, nullptr, nullptr);
    bool reachedA = errorsA.Get<int32_t>(1) > countA, reachedB = errorsB.Get<int32_t>(1) > countB;
    EXPECT_FALSE(reachedA && reachedB) << context;
    if (reachedA || reachedB) {
      EXPECT_EQ(result, 12071) << "break on errors: the report's number";
    } else {
      EXPECT_EQ(result, 0) << context;
    }
    if (context == 0) {
      EXPECT_FALSE(reachedA || reachedB);
    }
    hitsA += reachedA;
    hitsB += reachedB;
  }
  EXPECT_EQ(hitsA, 1);
  EXPECT_EQ(hitsB, 1);
  EXPECT_EQ(errorsA.Get<std::string>(2).rfind("[DESCRIPTION:5 ", 0), 0u);
  FreeLibrary(module);
}

// The context the core would give for the engine whose errors these are:
// found by filing a notice under each context in turn.
int32_t FindContext(DispatchDriver& errors, LogExternalErrorFn report) {
  for (int32_t context = 1; context < 64; ++context) {
    int32_t before = errors.Get<int32_t>(1);
    report(context, 1, "CToken::Find", "Token.cpp", 1, 0x2F33u, nullptr, nullptr, nullptr, nullptr);
    if (errors.Get<int32_t>(1) > before) return context;
  }
  return 0;
}

TEST_F(ClientEngine, ErrorListRulesThroughCoreReports) {
  DispatchDriver engine;
  ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
  auto sink = ole::MakeObject<Sink>();
  uint32_t cookie = 0;
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie), S_OK);
  DispatchDriver errors(engine.Call<ComPtr<ole::Dispatch>>(kErrors));
  ModuleHandle module = LoadLibrary(kModule);
  ASSERT_NE(module, nullptr);
  auto report = reinterpret_cast<LogExternalErrorFn>(GetProcAddress(module, "LogExternalError"));
  ASSERT_NE(report, nullptr);
  const int32_t context = FindContext(errors, report);
  ASSERT_NE(context, 0);
  auto File = [&](int32_t severity, uint32_t code, const char* t1 = nullptr) {
    return report(context, severity, "CToken::Test", "Token.cpp", 9, code, t1, nullptr, nullptr, nullptr);
  };
  auto Newest = [&](DispId member) {
    DispatchDriver e(errors.Call<ComPtr<ole::Dispatch>>(3, errors.Get<int32_t>(1)));
    return e.Get<int32_t>(member);
  };

  // Notices never stop the caller; warnings only while option 2 is set;
  // errors while option 1 is; a severity outside 1..3 always.
  sink->log.clear();
  EXPECT_EQ(File(1, 0x2F33u), 0);
  EXPECT_EQ(File(2, 0x2F33u), 0);
  ASSERT_EQ(sink->log.size(), 4u);
  EXPECT_EQ(sink->log[3].rfind("11:2:12083:", 0), 0u) << sink->log[3];
  engine.Put(kOption, int16_t(2), int16_t(1));
  EXPECT_EQ(File(2, 0x2F33u), 12083);
  EXPECT_EQ(File(3, 0x2F33u), 12083);
  engine.Put(kOption, int16_t(1), int16_t(0));
  EXPECT_EQ(File(3, 0x2F33u), 0);
  EXPECT_EQ(File(7, 0x2F33u), 12083);
  EXPECT_EQ(Newest(3), 7) << "other severities are stored as given";
  engine.Put(kOption, int16_t(1), int16_t(1));
  engine.Put(kOption, int16_t(2), int16_t(0));

  // Code list 1 makes a notice count as an error: it stops the caller, but
  // the stored error and the event keep severity 1.
  engine.Put(kProperty, int16_t(1), std::string("12071;12083"));
  sink->log.clear();
  EXPECT_EQ(File(1, 0x2F33u), 12083);
  EXPECT_EQ(Newest(3), 1);
  ASSERT_EQ(sink->log.size(), 2u);
  EXPECT_EQ(sink->log[1].rfind("11:1:12083:", 0), 0u);
  engine.Put(kProperty, int16_t(1), std::string("12071; 12083"));
  EXPECT_EQ(File(1, 0x2F33u), 0) << "\" 12083\" is not 12083";
  engine.Put(kProperty, int16_t(1), std::string());

  // A code's flag says how many texts it takes: the text fills its place.
  File(3, 0x80002F27u, "12");
  EXPECT_EQ(errors.Get<std::string>(2).rfind("[DESCRIPTION:12 is not a valid interchange operation", 0), 0u)
      << errors.Get<std::string>(2);

  // The list keeps 1,001 errors; later reports are still announced.
  while (errors.Get<int32_t>(1) < 1000) File(1, 0x2F33u);
  File(1, 0x80002F27u, "1001");
  EXPECT_EQ(errors.Get<int32_t>(1), 1001);
  sink->log.clear();
  File(1, 0x80002F27u, "1002");
  EXPECT_EQ(errors.Get<int32_t>(1), 1001);
  EXPECT_EQ(errors.Get<std::string>(2).rfind("[DESCRIPTION:1001 ", 0), 0u);
  EXPECT_EQ(sink->log.size(), 2u);
  // The engine's next exception carries the newest report, filed or not.
  std::string description;
  EXPECT_EQ(ExceptionCode([&] { engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, std::string("x"), int16_t(9)); },
                          &description),
            12071);
  EXPECT_EQ(description.rfind("[DESCRIPTION:9 ", 0), 0u);

  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie), S_OK);
  FreeLibrary(module);
}

TEST(ClientRegistration, UnregisteringLeavesTheSefEngineAlone) {
  const std::string sef = kBin + "/Tolvex_SEF.so";
  ASSERT_EQ(Regsvr(sef), 0);
  // A name left behind by a class that is no longer registered is taken over.
  {
    RegKey stale;
    ASSERT_EQ(stale.Create(RegRoot::HKCR, "Tolvex.sefSetsTable\\CLSID"), 0u);
    ASSERT_EQ(stale.SetString("", "{11111111-2222-3333-4444-555555555555}"), 0u);
  }
  ASSERT_EQ(Regsvr(kModule), 0);
  EXPECT_EQ(DefaultValue("Tolvex.ediEngine\\CLSID"), "{035F6F13-D494-11D2-AEC5-00400528C91D}");
  EXPECT_EQ(DefaultValue("CLSID\\{035F6F13-D494-11D2-AEC5-00400528C91D}\\ProgID"), "Tolvex.ediEngine");
  EXPECT_EQ(DefaultValue("CLSID\\{035F6F13-D494-11D2-AEC5-00400528C91D}\\InprocServer32"),
            GetModuleFileName(LoadLibrary(kModule)));
  EXPECT_EQ(DefaultValue("Tolvex.ediLoops\\CLSID"), "{035F6F40-D494-11D2-AEC5-00400528C91D}");
  EXPECT_TRUE(KeyExists("Interface\\{035F6F12-D494-11D2-AEC5-00400528C91D}"));
  EXPECT_TRUE(KeyExists("Interface\\{C75FDBA0-0CAD-11D3-AEC5-00400528C91D}"));
  EXPECT_TRUE(KeyExists("TypeLib\\{41118660-25CC-11D3-AEC5-00400528C91D}"));
  // Names both libraries serve keep naming the SEF engine's registered classes.
  EXPECT_EQ(DefaultValue("Tolvex.sefCodeTable\\CLSID"), "{9B02223B-F248-4931-B222-F00F13131F84}");
  EXPECT_EQ(DefaultValue("Tolvex.sefElementTable\\CLSID"), "{843CF81D-9035-4DA1-9108-35501F31068B}");
  EXPECT_EQ(DefaultValue("Tolvex.sefSegmentTable\\CLSID"), "{6EDA3AF5-1F05-42E8-A853-475F419B96C2}");
  EXPECT_EQ(DefaultValue("Tolvex.sefSetsTable\\CLSID"), "{15CBE0C0-AFE9-11D3-AEC5-00400528C91D}");
  EXPECT_EQ(DefaultValue("Tolvex.sefCompElementTable\\CLSID"), "{031D65E1-B0AF-11D3-AEC5-00400528C91D}");
  EXPECT_TRUE(KeyExists("CLSID\\{031D65E2-B0AF-11D3-AEC5-00400528C91D}\\InprocServer32"));
  {
    DispatchDriver engine;
    ASSERT_TRUE(engine.CreateDispatch("TOLVEX.EDIENGINE"));
  }
  ole::FreeUnusedLibraries();

  ASSERT_EQ(Regsvr(kModule, true), 0);
  EXPECT_FALSE(KeyExists("Tolvex.ediEngine"));
  EXPECT_FALSE(KeyExists("CLSID\\{035F6F13-D494-11D2-AEC5-00400528C91D}"));
  EXPECT_FALSE(KeyExists("Tolvex.sefSetsTable"));  // it named this library's class
  EXPECT_FALSE(KeyExists("CLSID\\{031D65E2-B0AF-11D3-AEC5-00400528C91D}"));
  EXPECT_EQ(DefaultValue("Tolvex.sefCodeTable\\CLSID"), "{9B02223B-F248-4931-B222-F00F13131F84}");
  EXPECT_FALSE(KeyExists("Interface\\{035F6F12-D494-11D2-AEC5-00400528C91D}"));
  EXPECT_FALSE(KeyExists("Interface\\{C75FDBA0-0CAD-11D3-AEC5-00400528C91D}"));
  EXPECT_FALSE(KeyExists("TypeLib\\{41118660-25CC-11D3-AEC5-00400528C91D}"));
  // The SEF engine's ProgIDs, classes and interfaces in the old removal lists stay.
  EXPECT_EQ(DefaultValue("Tolvex.sefEngine\\CLSID"), "{94248821-DE6D-11D3-A1FC-9AA6815E2E44}");
  EXPECT_TRUE(KeyExists("CLSID\\{94248821-DE6D-11D3-A1FC-9AA6815E2E44}\\InprocServer32"));
  EXPECT_EQ(DefaultValue("Tolvex.sefSegment\\CLSID"), "{031D65E0-B0AF-11D3-AEC5-00400528C91D}");
  EXPECT_EQ(DefaultValue("Tolvex.sefCode\\CLSID"), "{095565E0-B0E4-11D3-AEC5-00400528C91D}");
  EXPECT_TRUE(KeyExists("CLSID\\{9B02223B-F248-4931-B222-F00F13131F84}"));  // the SEF code table class
  EXPECT_TRUE(KeyExists("Interface\\{835DFD84-5294-11D2-A901-000000000000}"));
  EXPECT_TRUE(KeyExists("Interface\\{031D65E7-B0AF-11D3-AEC5-00400528C91D}"));
  {
    DispatchDriver sefEngine;
    HResult hr = S_OK;
    EXPECT_TRUE(sefEngine.CreateDispatch("Tolvex.sefEngine", &hr)) << std::hex << hr;
  }
  ole::FreeUnusedLibraries();
  // Nothing left to remove: the type library step fails first.
  EXPECT_EQ(Regsvr(kModule, true), 5);
  EXPECT_EQ(Regsvr(sef, true), 0);
}

}  // namespace
