// The task machinery of a session inside a real engine object: the task
// table, prerequisites, the running state seen from inside a task, and a
// task that ends by an exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/InternalErrors.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/tasks/InternalInterchange.h"
#include "platform/module/module.h"

using namespace tolvex;
using namespace tolvex::engine;
using codes::MessageNumber;

namespace {

// The process's manager over the real libraries of bin/ (held loaded, so the
// tables the core and the services library keep stay reachable).
class ManagerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // No handle is kept and nothing here frees these loads, so the libraries outlast the manager.
    for (const char* name : {"Tolvex_Core.DLL", "Tolvex_Service.DLL", "Tolvex_Comm.DLL", "TOLVEX_SEC.DLL"})
      LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/" + name);
    manager_ = std::make_unique<CManager>();
    // The module handle is set before SetTheManager publishes the manager, so nobody reaches it
    // half set up.
    manager_->SetModuleHandle(ThisModule());
    SetTheManager(manager_.get());
  }
  void TearDown() override {
    // The global pointer is cleared first, so it does not point to a manager that is being
    // destroyed.
    SetTheManager(nullptr);
    manager_.reset();
  }

 private:
  std::unique_ptr<CManager> manager_;
};
// Runs during static initialization, because gtest must know the environment before RUN_ALL_TESTS.
// gtest takes ownership of the object, so it must not be deleted here.
const auto* kEnvironment = ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

// A session whose dispatcher can be given a hook for one task code.
class HookedSession : public CInternalInterchange {
 public:
  using CInternalInterchange::CInternalInterchange;
  int32_t hookCode = 0;
  std::function<void()> hook;

 protected:
  uint32_t DoTask(int32_t code, TaskRecord* record) override {
    // The hook runs inside the task and ahead of the real work: it sees the task as running, and
    // an exception from it takes the same way as one thrown by the task itself. Both members must
    // be set for it to fire.
    if (code == hookCode && hook) hook();
    return CInternalInterchange::DoTask(code, record);
  }
};

// A generate session whose writer is stood in for: it "wrote" when
// writeResult is 0, and its stream holds nothing.
class WrittenSession : public CInternalInterchange {
 public:
  using CInternalInterchange::CInternalInterchange;
  uint32_t writeResult = 0;
  int writes = 0, closes = 0;
  // Sets the protected flag directly; the test calls it between Initialize and TASK_CLOSE.
  void BeginWriting() { controlHeaderAnalysed_ = true; }

 protected:
  bool HasWriter() const override { return true; }
  // Writes nothing and speaks only through its answer. The counters show whether CloseWrite
  // followed.
  uint32_t WriteToFile(int32_t, int32_t) override {
    ++writes;
    return writeResult;
  }
  uint32_t CloseWrite(int32_t) override {
    ++closes;
    return 0;
  }
};

// Counts the engine's events by dispatch id.
class EngineEvents : public ole::Dispatch {
 public:
  std::map<int32_t, int> count;
  HResult GetIDsOfNames(std::span<const std::string>, DispId*) override { return DISP_E_UNKNOWNNAME; }
  HResult Invoke(DispId id, uint16_t, const ole::DispParams&, ole::Variant*, ole::ExcepInfo*, uint32_t*) override {
    ++count[id];
    return S_OK;
  }

 protected:
  // The test advises this sink under kEngineEventsIid, so it answers to that id as well as the
  // base's.
  bool SupportsInterface(const ole::Guid& iid) const override {
    return iid == kEngineEventsIid || ole::Dispatch::SupportsInterface(iid);
  }
};

// Starts from 0, which is returned if GetLastError leaves the code alone.
uint32_t LastCode(CediEngine* engine) {
  uint32_t code = 0;
  std::string text;
  engine->GetLastError(&code, &text);
  return code;
}

// Each test gets a fresh engine and a started session on "in.x12", so task states and results do
// not carry over from one test to the next.
class Machinery : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = ole::MakeObject<CediEngine>();
    session = std::make_unique<HookedSession>(engine.get());
    // The last argument is 0 here and 1 for the generate sessions further down.
    ASSERT_EQ(session->Initialize(nullptr, 7, "in.x12", 0), 0u);
  }
  // The session holds a raw pointer to the engine, so it is destroyed here, before the fixture's
  // ComPtr lets the engine go.
  void TearDown() override { session.reset(); }
  // The record is moved into RunAndWait, so each run needs a new one.
  std::unique_ptr<TaskRecord> Include(const std::string& name, int32_t kind) {
    auto r = std::make_unique<TaskRecord>();
    r->firstText = name;
    r->number = kind;
    return r;
  }
  ole::ComPtr<CediEngine> engine;
  std::unique_ptr<HookedSession> session;
};

// Pins the table's size, some ordinals and its dependencies. Ordinals do not follow the codes:
// 3037 sits at 45 while the lower code 2084 sits at 57, and 2034 has no node at all.
TEST_F(Machinery, TheTaskTable) {
  EXPECT_EQ(session->TaskCount(), 58u);
  EXPECT_EQ(session->FindTask(2034), nullptr);
  ASSERT_NE(session->FindTask(2032), nullptr);
  EXPECT_EQ(session->FindTask(2032)->ordinal, 0);
  EXPECT_EQ(session->FindTask(2084)->ordinal, 57);
  EXPECT_EQ(session->FindTask(3037)->ordinal, 45);
  const TaskNode* group = session->FindTask(TASK_GEN_BEGIN_FUNCTIONAL_GROUP);
  // An ASSERT, because the next lines index three entries.
  ASSERT_EQ(group->dependencies.size(), 3u);
  EXPECT_EQ(group->dependencies[0].prerequisite, 2047);
  EXPECT_EQ(group->dependencies[1].prerequisite, 2049);
  EXPECT_EQ(group->dependencies[2].prerequisite, 2051);
  size_t dependencies = 0;
  // Codes without a node give null and are skipped. Three of the 16 dependencies belong to the
  // group task above; the sum catches one gained or lost elsewhere in the range.
  for (int32_t code = 2000; code < 3100; ++code)
    if (const TaskNode* n = session->FindTask(code)) dependencies += n->dependencies.size();
  EXPECT_EQ(dependencies, 16u);

  struct Name {
    int32_t code;
    const char* name;
    const char* method;
  };
  // A code without a name gives "UNKNOWN" for both texts and not null, as 3025 and 2034 show.
  for (const Name& n :
       {Name{2060, "TASK_GET_INTERCHANGE_HEADER", "SetTrailerElement()"},
        Name{2061, "GetElementCodeTable()", "GetElementCodeTable()"},
        Name{2063, "TASK_GET_ELEMENTCODE_TABLE", "GetDataSegmentTable()"}, Name{2069, "TASK_SET_OPTION", "SetOption"},
        Name{2075, "TASK_SEND", "BeginInterchange()"}, Name{2101, "TASK_BEGIN", "StartInterchange()"},
        Name{3025, "UNKNOWN", "UNKNOWN"}, Name{2034, "UNKNOWN", "UNKNOWN"}}) {
    EXPECT_STREQ(CTaskManager::TaskCodeName(n.code), n.name) << n.code;
    EXPECT_STREQ(CTaskManager::TaskMethodName(n.code), n.method) << n.code;
  }
  // The session's start ran; nothing else has.
  EXPECT_EQ(session->GetTaskStatus(TASK_BEGIN), kTaskCompleted);
  EXPECT_EQ(session->GetTaskStatus(TASK_INCLUDE_COMPONENT), kTaskNotRun);
  EXPECT_FALSE(session->IsPending());
  // A code without node: reported and refused; results of it: 12214.
  EXPECT_EQ(session->RunAndWait(2034), codes::kTaskUnknown);
  // The answer is a plain 0, so only the engine's last error tells an unknown code from a real
  // result of 0.
  EXPECT_EQ(session->GetResultBOOL(2034), 0);
  EXPECT_EQ(LastCode(engine.get()), MessageNumber(codes::kTaskNoResult));
}

// The import depends on the include and is asked for while the include still runs. It has to be
// refused at once: the call comes from inside the include, so waiting for that to finish would
// never end.
TEST_F(Machinery, APrerequisiteRunningIsRefusedFromInsideIt) {
  uint32_t inner = 0;
  bool pendingInside = false;
  session->hookCode = TASK_INCLUDE_COMPONENT;
  session->hook = [&] {
    pendingInside = session->IsPending();
    inner = session->RunAndWait(TASK_IMPORT_SEF);
  };
  session->RunAndWait(TASK_INCLUDE_COMPONENT, Include("", 2));
  EXPECT_TRUE(pendingInside);
  EXPECT_EQ(inner, MessageNumber(codes::kTaskPrerequisitePending));
  EXPECT_FALSE(session->IsPending());
  EXPECT_EQ(session->GetTaskStatus(TASK_INCLUDE_COMPONENT), kTaskCompleted);
}

// A task that throws must still count as completed. If it stayed in the running state, IsPending()
// would remain true and the import that depends on it would be refused from then on.
TEST_F(Machinery, ATaskEndedByAnExceptionDoesNotBlockItsDependants) {
  // Before any Include, Import is refused as "not run".
  EXPECT_EQ(session->RunAndWait(TASK_IMPORT_SEF), MessageNumber(codes::kTaskPrerequisiteNotRun));

  session->hookCode = TASK_INCLUDE_COMPONENT;
  // A standard exception is caught within RunAndWait and comes back as kFrameworkException, unlike
  // the dispatch exception further down, which reaches the caller.
  session->hook = [] { throw std::runtime_error("lost"); };
  EXPECT_EQ(session->RunAndWait(TASK_INCLUDE_COMPONENT, Include("a.sef", 0)), codes::kFrameworkException);
  EXPECT_FALSE(session->IsPending());
  EXPECT_EQ(session->GetTaskStatus(TASK_INCLUDE_COMPONENT), kTaskCompleted);
  // Import runs now: it is not refused.
  EXPECT_NE(session->RunAndWait(TASK_IMPORT_SEF), MessageNumber(codes::kTaskPrerequisitePending));
  // The import's own outcome is left open, since the hook threw before a.sef was handled; what
  // counts is that the import was started.
  EXPECT_NE(session->GetTaskStatus(TASK_IMPORT_SEF), kTaskNotRun);

  // A dispatch exception passes through unchanged, and the task ends too.
  session->hook = [] { throw ole::DispatchException(0x1234, "raised"); };
  try {
    session->RunAndWait(TASK_INCLUDE_COMPONENT, Include("a.sef", 0));
    // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the checks after
    // the catch still run.
    ADD_FAILURE() << "no exception";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), 0x1234);
    EXPECT_EQ(e.description(), "raised");
  }
  EXPECT_FALSE(session->IsPending());
  EXPECT_NE(session->RunAndWait(TASK_IMPORT_SEF), MessageNumber(codes::kTaskPrerequisitePending));
}

// The reading loop's tasks hand back only their number, run after run, and
// leave every other node's results alone.
TEST_F(Machinery, AReadingTaskHandsBackOnlyItsNumber) {
  struct Case {
    int32_t code;
    int32_t number;
  };
  const Case cases[] = {{TASK_GET_SEGMENT_TYPE, kNoSegmentKind},
                        {TASK_CHECK_EOF, 0},
                        {TASK_MOVE_A_STEP, 0},
                        {TASK_MOVE_TO_FIRST, 0},
                        {TASK_SKIP_CONTROL_GROUP, 0}};
  // The control value: this text is fetched once and must read the same after each of the reading
  // tasks below.
  ASSERT_EQ(session->RunAndWait(TASK_GET_ELEMENT_TERMINATOR), 0u);
  const std::string terminator = session->GetResultString(TASK_GET_ELEMENT_TERMINATOR);
  // The second round shows that a rerun leaves nothing over from the first.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(CTaskManager::TaskCodeName(c.code));
      // The return value is left unchecked, because the test is about what the node holds
      // afterwards.
      session->RunAndWait(c.code);
      EXPECT_EQ(session->GetTaskStatus(c.code), kTaskCompleted);
      EXPECT_EQ(session->GetResultBOOL(c.code), c.number);
      EXPECT_EQ(session->GetResultString(c.code), "");
      EXPECT_TRUE(session->GetResultVariant(c.code).IsEmpty());
      EXPECT_EQ(session->GetResultDispatch(c.code).get(), nullptr);
      EXPECT_EQ(session->GetResultString(TASK_GET_ELEMENT_TERMINATOR), terminator);
    }
  }
}

TEST_F(Machinery, AClosedSessionRunsNothing) {
  EXPECT_EQ(session->RunAndWait(TASK_CLOSE), 0u);
  EXPECT_FALSE(session->HasInputFile());
  // The two refusals differ. The reading step answers kNothingMore, which ends a loop over the
  // input, and leaves the closed-session report with the engine; the setter below answers with
  // that report's number itself.
  EXPECT_EQ(session->RunAndWait(TASK_MOVE_A_STEP), codes::kNothingMore);
  EXPECT_EQ(LastCode(engine.get()), MessageNumber(codes::kTaskSessionClosed));
  EXPECT_EQ(session->RunAndWait(TASK_SET_ELEMENT_TERMINATOR), MessageNumber(codes::kTaskSessionClosed));
  // A new file opens it again.
  EXPECT_EQ(session->StartWithNewFile("next.x12"), 0u);
  EXPECT_TRUE(session->HasInputFile());
  EXPECT_EQ(session->GetFileName(), "next.x12");
}

// The close writes, closes the writer, makes the output file and then raises the event. "write
// failed" stops at the first step, so closes stays 0; "file not made" gets through both writer
// calls and fails on a folder that is not there; "written" goes all the way.
TEST_F(Machinery, TheEndOfAGenerateSessionStopsAtTheFirstFailure) {
  // TOLVEX_TEST_TMP must be set for this test, as a std::string cannot be built from a null
  // pointer.
  const std::string folder = std::string(getenv("TOLVEX_TEST_TMP"));
  struct Case {
    const char* name;
    std::string file;
    uint32_t writeResult;
    bool ok;
    int closes;
  };
  // One sink serves all three cases, since their sessions share the fixture's engine.
  auto events = ole::MakeObject<EngineEvents>();
  uint32_t cookie = 0;
  ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, events.get(), true, &cookie), S_OK);
  for (const Case& c :
       {Case{"written", folder + "/out.x12", 0, true, 1}, Case{"write failed", folder + "/never.x12", 12345, false, 0},
        Case{"file not made", folder + "/none/out.x12", 0, false, 1}}) {
    SCOPED_TRACE(c.name);
    WrittenSession s(engine.get());
    ASSERT_EQ(s.Initialize(nullptr, 3, c.file, 1), 0u);
    s.BeginWriting();
    s.writeResult = c.writeResult;
    const uint32_t result = s.RunAndWait(TASK_CLOSE);
    EXPECT_EQ(result == 0, c.ok) << result;
    EXPECT_EQ(s.writes, 1);
    EXPECT_EQ(s.closes, c.closes);
    // Opening is the whole test, so an empty output file counts as made.
    std::ifstream out(c.file);
    EXPECT_EQ(out.good(), c.ok);
    // The count runs on over the cases: the first raises it to 1, and it must still be 1 after the
    // two that fail.
    EXPECT_EQ(events->count[3], 1) << "GenerateComplete after the complete write only";
    if (!c.ok && c.writeResult == 0) {
      EXPECT_NE(LastCode(engine.get()), 0u);  // the copy's report stays
    }
  }
  EXPECT_EQ(ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, events.get(), true, cookie), S_OK);
}

}  // namespace

// A node keeps exactly what the last run handed back, whichever members of
// the earlier or the later result were empty.
TEST(TaskResults, ANodeTakesTheLastRunsResults) {
  struct Case {
    std::string oldText, newText;
    ole::Variant oldValue, newValue;
  };
  // The rows go from empty to empty, filled to empty, empty to filled and filled to filled with
  // another variant type. The second would catch an assignment that skips empty members and so
  // keeps "kept before" and 5.
  const Case cases[] = {
      {"", "", ole::Variant(), ole::Variant()},
      {"kept before", "", ole::Variant(int32_t(5)), ole::Variant()},
      {"", "a longer text than the small string buffer", ole::Variant(), ole::Variant("value")},
      {"first", "second", ole::Variant(int16_t(1)), ole::Variant(true)},
  };
  for (const Case& c : cases) {
    TaskResult node;
    // Differs from the run's 3, so the number shows which result the node holds.
    node.number = 9;
    node.text = c.oldText;
    node.variant = c.oldValue;
    TaskResult run;
    run.number = 3;
    run.text = c.newText;
    run.variant = c.newValue;
    // run is moved from here and its content no longer counts, so the checks compare with the
    // case's own values.
    node = std::move(run);
    EXPECT_EQ(node.number, 3);
    EXPECT_EQ(node.text, c.newText) << c.oldText;
    EXPECT_TRUE(node.variant == c.newValue) << c.oldText;
    EXPECT_EQ(node.object.get(), nullptr);
  }
}
