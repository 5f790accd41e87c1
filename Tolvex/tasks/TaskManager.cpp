/*
 * Keeps one node per task code and runs the tasks one call at a time on the caller's thread.
 * LoadTaskList builds the nodes and their prerequisites and has to come before the first run.
 * SetTask then finds the node, checks that its prerequisites have completed, calls the session's
 * DoTask and marks the node completed. The run leaves its result in the node, where the GetResult
 * methods fetch it by code. The nodes belong to tasks_, while byCode_ only points into it for
 * quick lookup. The texts for log lines and error reports come from constant tables.
 */
#include "Tolvex/tasks/TaskManager.h"

#include <array>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ediEngine.h"

namespace tolvex::engine {

namespace {

// SetTask puts the name in its log lines and the method in the errors it reports, so the method is
// the text that goes with a refusal.
struct TaskName {
  int32_t code;
  const char* name;
  const char* method;
};

// The names as the system gives them (2060, 2061, 2063 and 2075 repeat
// other rows' texts).
constexpr TaskName kTaskNames[] = {
    {2026, "TASK_MOVE_A_STEP", "MoveNext()"},
    {2027, "TASK_MOVE_TO_FIRST", "MoveFirst()"},
    {2028, "TASK_GET_SEGMENT_TYPE", "GetSegmentType()"},
    {2029, "TASK_GET_SEGMENT", "GetSegment()"},
    {2030, "TASK_GET_CURRENT_STEP", "GetCurrentStep()"},
    {2031, "TASK_GET_CURRENT_LOOP", "GetCurrentLoop()"},
    {2032, "TASK_INCLUDE_COMPONENT", "Include()"},
    {2033, "TASK_CHECK_EOF", "GetEOF()"},
    {2037, "TASK_IMPORT_SEF", "Import()"},
    {2038, "TASK_BEGIN_INTERCHANGE", "BeginInterchange()"},
    {2041, "TASK_GEN_BEGIN_FUNCTIONAL_GROUP", "BeginFunctionalGroup()"},
    {2042, "TASK_GEN_BEGIN_TRANSACTIONSET", "BeginTransactionset()"},
    {2043, "TASK_GEN_COMMIT", "Commit()"},
    {2044, "TASK_GEN_CREATE_TRANSACTIONSET", "CreateTransactionSet()"},
    {2045, "TASK_GEN_CLOSE_TRANSACTIONSET", "CloseTransactionSet()"},
    {2046, "TASK_GET_ELEMENT_TERMINATOR", "GetElementTerminator()"},
    {2047, "TASK_SET_ELEMENT_TERMINATOR", "SetElementTerminator()"},
    {2048, "TASK_GET_SEGMENT_TERMINATOR", "GetSegmentTerminator()"},
    {2049, "TASK_SET_SEGMENT_TERMINATOR", "SetSegmentTerminator()"},
    {2050, "TASK_GET_COMPOSITE_TERMINATOR", "GetCompositeTerminator()"},
    {2051, "TASK_SET_COMPOSITE_TERMINATOR", "SetCompositeTerminator()"},
    {2052, "TASK_GET_DECIMAL_NOTATION", "GetDecimalNotation()"},
    {2053, "TASK_SET_DECIMAL_NOTATION", "SetDecimalNotation()"},
    {2054, "TASK_GET_RELEASE_INDICATOR", "GetReleaseIndicator()"},
    {2055, "TASK_SET_RELEASE_INDICATOR", "SetReleaseIndicator()"},
    {2056, "TASK_OPEN_NEW_FILE", "StartWithNewFile()"},
    {2059, "TASK_SET_HEADER_ELEMENT", "SetHeaderElement()"},
    {2060, "TASK_GET_INTERCHANGE_HEADER", "SetTrailerElement()"},
    {2061, "GetElementCodeTable()", "GetElementCodeTable()"},
    {2062, "TASK_GET_DATAELEMENT_TABLE", "GetDataElementTable()"},
    {2063, "TASK_GET_ELEMENTCODE_TABLE", "GetDataSegmentTable()"},
    {2064, "TASK_GET_COMPELEMENT_TABLE", "GetCompositeElementTable()"},
    {2065, "TASK_GET_TRANSACTIONSET_TABLE", "GetTransactionsetTable()"},
    {2066, "TASK_GET_INTERCHANGE_HEADER", "GetInterchangeHeader()"},
    {2067, "TASK_GET_INTERCHANGE_TRAILER", "GetInterchangeTrailer()"},
    {2068, "TASK_GET_OPTION", "GetOption()"},
    {2069, "TASK_SET_OPTION", "SetOption"},
    {2070, "TASK_GET_PROPERTY", "GetProperty()"},
    {2071, "TASK_SET_PROPERTY", "SetProperty()"},
    {2072, "TASK_CAPTURE_BLOCK", "CaptureBlock()"},
    {2074, "TASK_APPEND_FILE", "AppendFile()"},
    {2075, "TASK_SEND", "BeginInterchange()"},
    {2076, "TASK_SET_GRADE_OF_SERVICE", "SetGradeOfServiceRequest()"},
    {2077, "TASK_SET_DEFERRED_DELIVERY", "SetDeferredDeliveryRequest()"},
    {2078, "TASK_SET_ACKNOWLEDGMENT", "SetAcknowledgmentElement()"},
    {2079, "TASK_CREATE_ACKNOWLEDGMENT", "CreateAcknowledgment()"},
    {2080, "TASK_CREATE_DELIVERYNOTICE", "CreateDeliveryNotice()"},
    {2081, "TASK_SET_DELIVERYNOTICE", "SetDeliveryNoticeElement()"},
    {2082, "TASK_TEST_DATATYPE", "IsValidDataType()"},
    {2083, "TASK_SKIP_CONTROL_GROUP", "SkipControlGroup()"},
    {2084, "TASK_GEN_CLOSE_GROUP", "CloseGroup()"},
    {2101, "TASK_BEGIN", "StartInterchange()"},
    {2112, "TASK_CLOSE", "Close()"},
};

// The first row of each code from 2026 to 2112, by code - 2026 (0: none,
// else the row's index + 1).
constexpr int32_t kFirstNamedCode = 2026;
// The rows are walked from last to first, so if a code had two rows the earlier one would be
// written last and win, as it does in SearchName. Code 2037 is the ninth row, index 8, so slot 11
// holds 9. Slot 8, for code 2034, has no row and stays 0, which is why indexes are stored plus
// one.
constexpr auto kNameRows = [] {
  std::array<uint8_t, 2112 - kFirstNamedCode + 1> rows{};
  for (size_t i = sizeof kTaskNames / sizeof kTaskNames[0]; i-- > 0;) {
    const int32_t slot = kTaskNames[i].code - kFirstNamedCode;
    if (slot >= 0 && static_cast<size_t>(slot) < rows.size()) rows[static_cast<size_t>(slot)] = uint8_t(i + 1);
  }
  return rows;
}();
static_assert(sizeof kTaskNames / sizeof kTaskNames[0] < 255, "a row's index + 1 fits its slot");

// The first row of the code, row by row.
constexpr const TaskName* SearchName(int32_t code) {
  for (const TaskName& n : kTaskNames)
    if (n.code == code) return &n;
  return nullptr;
}

constexpr const TaskName* FindName(int32_t code) {
  // Unsigned, so a code below 2026 wraps to a huge slot and fails the same range test as one above
  // 2112: 2025 gives 4294967295 and 3025 gives 999, both beyond the 87 slots. Such codes, and
  // those with an empty slot, fall back to the search.
  const uint32_t slot = static_cast<uint32_t>(code) - static_cast<uint32_t>(kFirstNamedCode);
  if (slot < kNameRows.size()) {
    const uint8_t row = kNameRows[slot];
    if (row) return &kTaskNames[row - 1];
  }
  return SearchName(code);
}

// Every code finds by index the row the search finds.
constexpr bool IndexAgreesWithSearch() {
  // Goes from 2025 to 2113, one code past each end of the index, so that the range test in
  // FindName is tried as well as the slots. The second loop covers rows whose code might lie
  // outside the index.
  for (int32_t code = kFirstNamedCode - 1; code <= 2113; ++code)
    if (FindName(code) != SearchName(code)) return false;
  for (const TaskName& n : kTaskNames)
    if (FindName(n.code) != SearchName(n.code)) return false;
  return true;
}
static_assert(IndexAgreesWithSearch(), "the index of the names agrees with their search");

// The task list in the order it is filed (58 nodes; the five notification
// codes have nodes but never run).
constexpr int32_t kTaskOrder[] = {2032, 2037, 2026, 2027, 2033, 2029, 2028, 2030, 2031, 2056, 2061, 2062,
                                  2063, 2064, 2065, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 2049,
                                  2050, 2052, 2054, 2051, 2053, 2055, 2059, 2066, 2067, 2060, 2068, 2069,
                                  2070, 2071, 2112, 2072, 2074, 3025, 3026, 3027, 3028, 3037, 2038, 2075,
                                  2101, 2076, 2077, 2078, 2079, 2080, 2081, 2082, 2083, 2084};

constexpr const char* kSource = "TaskManager";

}  // namespace

CTaskManager::CTaskManager(CediEngine* engine) : engine_(engine) {}

CTaskManager::~CTaskManager() {
  // The nodes go first, with the results they still hold, so the line below is logged after they
  // are released.
  tasks_.clear();
  TOLVEX_LOG1(kLogInfo, 1, "CTaskManager::~CTaskManager", "Task Manager destroyed successfully. Handle=%d", handle_);
}

// Files the nodes in the order of kTaskOrder; each takes the count of nodes so far as its first
// argument, so 2032 gets 0 and 2037 gets 1. Import waits for Include, and the group, set, commit
// and header or trailer element tasks wait for three delimiters. The other tasks start without
// prerequisites.
void CTaskManager::LoadTaskList() {
  for (int32_t code : kTaskOrder) {
    auto node = std::make_unique<TaskNode>(static_cast<int32_t>(tasks_.size()), code);
    switch (code) {
      case TASK_IMPORT_SEF: node->dependencies.push_back({1, TASK_INCLUDE_COMPONENT}); break;
      case TASK_GEN_BEGIN_FUNCTIONAL_GROUP:
      case TASK_GEN_BEGIN_TRANSACTIONSET:
      case TASK_GEN_COMMIT:
      case TASK_SET_HEADER_ELEMENT:
      case TASK_SET_TRAILER_ELEMENT:
        for (int32_t p : {TASK_SET_ELEMENT_TERMINATOR, TASK_SET_SEGMENT_TERMINATOR, TASK_SET_COMPOSITE_TERMINATOR})
          node->dependencies.push_back({1, p});
        break;
      default: break;
    }
    // A code below kFirstIndexedCode wraps to a huge slot and gets no entry, like one beyond the
    // array; it is then found through tasks_ alone. The pointer is taken before the node moves
    // into the map, which is sound because moving a unique_ptr leaves the node at its address.
    const uint32_t slot = static_cast<uint32_t>(code) - static_cast<uint32_t>(kFirstIndexedCode);
    if (slot < byCode_.size()) byCode_[slot] = node.get();
    tasks_[code] = std::move(node);
  }
}

bool CTaskManager::InitInstance() {
  // The session runs on its caller's thread; there is no apartment to join.
  TOLVEX_LOG(kLogInfo, 0, "CTaskManager::InitInstance", "Thread started.");
  return true;
}

bool CTaskManager::ExitInstance() {
  TOLVEX_LOG(kLogInfo, 0, "CTaskManager::ExitInstance", "Thread exiting.");
  return true;
}

// Clears the cancel mark only. The nodes keep their states, so a task completed before still
// counts as completed for its dependants.
uint32_t CTaskManager::Initialize() {
  InitInstance();
  cancelled_ = false;
  return 0;
}

uint32_t CTaskManager::Terminate() {
  return Guarded("CTaskManager::Close", [&]() -> uint32_t {
    TOLVEX_LOG(kLogInfo, 0, "CTaskManager::Terminate", "Closing Task Manager...");
    // Only the running marks go, so IsPending answers false afterwards; states and results stay in
    // the nodes.
    for (auto& [code, node] : tasks_) node->running = false;
    ExitInstance();
    TOLVEX_LOG(kLogInfo, 0, "CTaskManager::Terminate", "Task Manager Closed.");
    return 0;
  });
}

// The map holds every node, also those whose code lies outside byCode_. A code without a node
// gives null.
TaskNode* CTaskManager::FindUnindexed(int32_t code) const {
  auto it = tasks_.find(code);
  return it == tasks_.end() ? nullptr : it->second.get();
}

// Takes effect at the next SetTask of the code. The old list is dropped as a whole, so an empty
// vector lets the task run at once; a code without a node is ignored.
void CTaskManager::ReplaceDependencies(int32_t code, const std::vector<int32_t>& prerequisites) {
  TaskNode* node = FindTask(code);
  if (!node) return;
  node->dependencies.clear();
  for (int32_t p : prerequisites) node->dependencies.push_back({1, p});
}

// The running mark goes before the state: a task that completed once and is running again counts
// as running. A code without a node counts as not run, so a prerequisite that was never filed
// blocks its dependants.
int32_t CTaskManager::GetTaskStatus(int32_t code) const {
  const TaskNode* node = FindTask(code);
  if (!node) return kTaskNotRun;
  return node->running ? kTaskRunning : node->state;
}

// Stops at the first prerequisite that has not completed and gives its status and code. If Commit
// finds the element terminator set but the segment terminator not, *blocking is
// TASK_SET_SEGMENT_TERMINATOR and the composite terminator is not looked at. An exception comes
// back as kFrameworkException in place of a status, which SetTask tells apart.
int32_t CTaskManager::CheckDependency(const TaskNode& node, int32_t* blocking) {
  *blocking = 0;
  try {
    for (const TaskDependency& d : node.dependencies) {
      int32_t status = GetTaskStatus(d.prerequisite);
      if (status != kTaskCompleted) {
        *blocking = d.prerequisite;
        return status;
      }
    }
    return kTaskCompleted;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CTaskManager::CheckDependency");
    return static_cast<int32_t>(codes::kFrameworkException);
  }
}

bool CTaskManager::IsPending() const {
  for (const auto& [code, node] : tasks_)
    if (node->running) return true;
  return false;
}

void CTaskManager::SetCompletedTask(TaskNode& node) { CompleteTask(node, LogWanted()); }

namespace {
[[gnu::noinline]] void LogCompleted(int32_t code) {
  LogMessage2(kLogInfo, 1, "CTaskManager::SetCompletedTask", __FILE__, __LINE__, "Task completed: %s",
              CTaskManager::TaskCodeName(code));
}
}  // namespace

// Completed means ended, not succeeded: SetTask comes here after failures and exceptions too. The
// caller passes whether to log, so that the question is not asked again for each task.
void CTaskManager::CompleteTask(TaskNode& node, bool log) {
  node.state = kTaskCompleted;
  node.running = false;
  if (log) LogCompleted(node.code);
}

// Sets the mark and returns; nothing is interrupted here, and a running task keeps its running
// mark. Initialize takes the mark back.
uint32_t CTaskManager::CancelProcess() {
  cancelled_ = true;
  TOLVEX_LOG(kLogInfo, 1, "CTaskManager::CancelProcess", "Cancelling process");
  return 0;
}

// Gives "UNKNOWN" for a code without a row, which includes the five notification codes from 3025
// on, although they have nodes.
const char* CTaskManager::TaskCodeName(int32_t code) {
  const TaskName* n = FindName(code);
  return n ? n->name : "UNKNOWN";
}

const char* CTaskManager::TaskMethodName(int32_t code) {
  const TaskName* n = FindName(code);
  return n ? n->method : "UNKNOWN";
}

ole::ComPtr<ole::Dispatch> CTaskManager::GetResultDispatch(int32_t code) {
  try {
    TaskNode* node = FindTask(code);
    if (!node) {
      ReportEngineError(engine_, kSeverityError, "CTaskManager::GetResultDispatch", kSource, __LINE__,
                        codes::kTaskNoResult);
      return nullptr;
    }
    // Moved out, so the object is handed over once per run and the caller takes over the node's
    // reference. The number, text and variant getters below copy instead and can be asked
    // repeatedly.
    return std::move(node->result.object);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CTaskManager::GetResultDispatch");
    return nullptr;
  }
}

// The 0 for an unknown code looks the same as a real 0; only the reported error tells them apart.
int32_t CTaskManager::GetResultBOOL(int32_t code) {
  TaskNode* node = FindTask(code);
  if (!node) {
    ReportEngineError(engine_, kSeverityError, "CTaskManager::GetResultBOOL", kSource, __LINE__, codes::kTaskNoResult);
    return 0;
  }
  return node->result.number;
}

std::string CTaskManager::GetResultString(int32_t code) {
  TaskNode* node = FindTask(code);
  if (!node) {
    ReportEngineError(engine_, kSeverityError, "CTaskManager::GetResultString", kSource, __LINE__,
                      codes::kTaskNoResult);
    return std::string();
  }
  return node->result.text;
}

ole::Variant CTaskManager::GetResultVariant(int32_t code) {
  TaskNode* node = FindTask(code);
  if (!node) {
    ReportEngineError(engine_, kSeverityError, "CTaskManager::GetResultVariant", kSource, __LINE__,
                      codes::kTaskNoResult);
    return ole::Variant();
  }
  return node->result.variant;
}

// Without an engine the event is dropped, and the answer is 1 all the same.
int32_t CTaskManager::NotifyClient(int32_t code, int32_t a, int32_t b, const std::string& text1,
                                   const std::string& text2) {
  if (engine_) engine_->NotifyEvent(code, a, b, text1, text2);
  return 1;
}

bool CTaskManager::LogWantedNow() { return LogWanted(); }

// Returns the task's code once it has run, or a refusal without running it: no input file, no such
// node, or a prerequisite not completed. A refused task keeps its earlier state and result. A
// DispatchException from the task reaches the caller; other standard exceptions come back as
// kFrameworkException.
uint32_t CTaskManager::SetTask(int32_t code, TaskRecord* record, bool logBefore) {
  const char* method = "CTaskManager::SetTask";
  // Whether log lines are wanted is asked once before the run and once after.
  if (logBefore) LogMessage2(kLogInfo, 1, method, __FILE__, __LINE__, "SetTask called for %s", TaskCodeName(code));
  if (!HasInputFile() && code != TASK_OPEN_NEW_FILE) {
    // A session without file (closed, or never opened) runs nothing but the
    // switch to a new file; the refusal is reported, and the reading tasks
    // answer "nothing more".
    TOLVEX_LOG2(kLogError, 0, method, "Failed to start task: %s", TaskCodeName(code));
    ReportEngineError(engine_, kSeverityError, method, kSource, __LINE__, codes::kTaskSessionClosed,
                      TaskMethodName(code));
    switch (code) {
      case TASK_MOVE_A_STEP:
      case TASK_MOVE_TO_FIRST:
      case TASK_SKIP_CONTROL_GROUP:
      case TASK_CHECK_EOF: return codes::kNothingMore;
      default: return codes::MessageNumber(codes::kTaskSessionClosed);
    }
  }
  TaskNode* node = FindTask(code);
  if (!node) {
    ReportEngineError(engine_, kSeverityError, method, kSource, __LINE__, codes::kTaskUnknown);
    return codes::kTaskUnknown;
  }
  int32_t blocking = 0;
  // Most tasks have no prerequisites and skip the call.
  const int32_t status = node->dependencies.empty() ? kTaskCompleted : CheckDependency(*node, &blocking);
  if (status == kTaskNotRun || status == kTaskRunning) {
    const uint32_t refusal = status == kTaskNotRun ? codes::kTaskPrerequisiteNotRun : codes::kTaskPrerequisitePending;
    // Names the blocking task first and the refused one second. Commit called before any delimiter
    // was set reports "SetElementTerminator()" and "Commit()" with kTaskPrerequisiteNotRun.
    return ReportEngineError(engine_, kSeverityError, method, kSource, __LINE__, refusal, TaskMethodName(blocking),
                             TaskMethodName(code));
  }
  if (status != kTaskCompleted) {
    // CheckDependency met an exception and has already passed it to ErrorHandler, so the code is
    // only handed on. The comparison uses the same cast to a signed number that was made there.
    if (status == static_cast<int32_t>(codes::kFrameworkException)) return codes::kFrameworkException;
    TOLVEX_LOG1(kLogError, 0, method, "Status not recognized: %d", status);
    return 0;
  }
  // Borrowed from the caller for the length of the run; each way out below sets it back to null,
  // so the node never keeps a pointer to a record that may be gone.
  node->record = record;
  if (logBefore)
    LogMessage2(kLogInfo, 1, method, __FILE__, __LINE__, "Pending state activated: %s", TaskCodeName(code));
  // Set before DoTask, so a task started from inside this one and depending on it is refused as
  // pending: an Import begun while Include still runs gets kTaskPrerequisitePending.
  node->running = true;
  uint32_t result = 0;
  // A task run from inside another gives the outer one's answer back on every way out.
  struct RestoreLogAtRun {
    bool& flag;
    const bool outer;
    ~RestoreLogAtRun() { flag = outer; }
  } restore{logAtRun_, logAtRun_};
  logAtRun_ = logBefore;
  try {
    result = DoTask(code, record);
  } catch (const ole::DispatchException& e) {
    // The task ended, if by an exception: its dependants may run.
    node->record = nullptr;
    // DoTask left by the exception and stored no code, so the exception's own code goes into the
    // node before it is thrown on.
    node->resultCode = e.code();
    SetCompletedTask(*node);
    throw;
  } catch (const std::exception& e) {
    node->record = nullptr;
    ErrorHandler(e, method);
    node->resultCode = codes::kFrameworkException;
    SetCompletedTask(*node);
    return codes::kFrameworkException;
  }
  node->record = nullptr;
  const bool logAfter = LogWanted();
  if (result == 0 && logAfter)
    LogMessage2(kLogInfo, 1, method, __FILE__, __LINE__, "Task completed successfully (Manual activation): %s",
                TaskCodeName(code));
  // Done whatever the result was. An Include refused for its number still counts as completed, and
  // a later Import passes the prerequisite check.
  CompleteTask(*node, logAfter);
  return result;
}

// Does not wait for anything, since SetTask returns only when the task has ended. It adds a guard
// for standard exceptions thrown outside SetTask's own try block, such as while a refusal is
// reported. The DispatchException handler has to stay first, so that the client gets that
// exception itself and not kFrameworkException.
uint32_t CTaskManager::RunAndWait(int32_t code, TaskRecord* record, bool logBefore) {
  try {
    return SetTask(code, record, logBefore);
  } catch (const ole::DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CTaskManager::RunAndWait");
    return codes::kFrameworkException;
  }
}

}  // namespace tolvex::engine
