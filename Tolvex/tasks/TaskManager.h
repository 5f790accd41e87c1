#pragma once
// The task machinery of an interchange session: every public operation runs
// as a numbered task with prerequisites. CTaskManager keeps one node per task
// code with its prerequisites, its state (not run, completed) and a running
// flag, checks the prerequisites before a task runs, runs it through the
// session's dispatcher (DoTask) on the caller's thread and keeps the results
// of its last run for the operation to read back. Nothing runs concurrently:
// a task reads as running only from inside itself (an event handler that
// calls back into the session).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class CediEngine;
class CInternalObject;

// Task codes (the texts of TaskCodeName and TaskMethodName are the system's;
// some of them repeat another task's text).
enum TaskCode : int32_t {
  TASK_MOVE_A_STEP = 2026,
  TASK_MOVE_TO_FIRST = 2027,
  TASK_GET_SEGMENT_TYPE = 2028,
  TASK_GET_SEGMENT = 2029,
  TASK_GET_CURRENT_STEP = 2030,
  TASK_GET_CURRENT_LOOP = 2031,
  TASK_INCLUDE_COMPONENT = 2032,
  TASK_CHECK_EOF = 2033,
  TASK_IMPORT_SEF = 2037,
  TASK_BEGIN_INTERCHANGE = 2038,
  TASK_GEN_BEGIN_FUNCTIONAL_GROUP = 2041,
  TASK_GEN_BEGIN_TRANSACTIONSET = 2042,
  TASK_GEN_COMMIT = 2043,
  TASK_GEN_CREATE_TRANSACTIONSET = 2044,
  TASK_GEN_CLOSE_TRANSACTIONSET = 2045,
  TASK_GET_ELEMENT_TERMINATOR = 2046,
  TASK_SET_ELEMENT_TERMINATOR = 2047,
  TASK_GET_SEGMENT_TERMINATOR = 2048,
  TASK_SET_SEGMENT_TERMINATOR = 2049,
  TASK_GET_COMPOSITE_TERMINATOR = 2050,
  TASK_SET_COMPOSITE_TERMINATOR = 2051,
  TASK_GET_DECIMAL_NOTATION = 2052,
  TASK_SET_DECIMAL_NOTATION = 2053,
  TASK_GET_RELEASE_INDICATOR = 2054,
  TASK_SET_RELEASE_INDICATOR = 2055,
  TASK_OPEN_NEW_FILE = 2056,
  TASK_SET_HEADER_ELEMENT = 2059,
  TASK_SET_TRAILER_ELEMENT = 2060,
  TASK_GET_CODE_TABLE = 2061,
  TASK_GET_DATAELEMENT_TABLE = 2062,
  TASK_GET_SEGMENT_TABLE = 2063,
  TASK_GET_COMPELEMENT_TABLE = 2064,
  TASK_GET_TRANSACTIONSET_TABLE = 2065,
  TASK_GET_INTERCHANGE_HEADER = 2066,
  TASK_GET_INTERCHANGE_TRAILER = 2067,
  TASK_GET_OPTION = 2068,
  TASK_SET_OPTION = 2069,
  TASK_GET_PROPERTY = 2070,
  TASK_SET_PROPERTY = 2071,
  TASK_CAPTURE_BLOCK = 2072,
  TASK_APPEND_FILE = 2074,
  TASK_SEND = 2075,
  TASK_SET_GRADE_OF_SERVICE = 2076,
  TASK_SET_DEFERRED_DELIVERY = 2077,
  TASK_SET_ACKNOWLEDGMENT = 2078,
  TASK_CREATE_ACKNOWLEDGMENT = 2079,
  TASK_CREATE_DELIVERYNOTICE = 2080,
  TASK_SET_DELIVERYNOTICE = 2081,
  TASK_TEST_DATATYPE = 2082,
  TASK_SKIP_CONTROL_GROUP = 2083,
  TASK_GEN_CLOSE_GROUP = 2084,
  TASK_BEGIN = 2101,
  TASK_CLOSE = 2112,
};

// Task states (2, running, is never stored: it is the running flag).
inline constexpr int32_t kTaskNotRun = 1;
inline constexpr int32_t kTaskRunning = 2;
inline constexpr int32_t kTaskCompleted = 3;

// The arguments of one call. The operation that posts the task fills it;
// the task's run uses it and SetTask frees it when the run ends, on every
// path (one owner: the unique_ptr handed to SetTask, or the caller that
// hands SetTask a record it keeps).
struct TaskRecord {
  // Longest texts the fields take (a longer argument is refused, never cut).
  static constexpr size_t kFirstTextLimit = 767;
  static constexpr size_t kSecondTextLimit = 511;
  static constexpr size_t kTextLimitWithThird = 255;  // second and third text when both are used

  std::string firstText;   // a file or guide name
  std::string secondText;  // an identifier, a delimiter, a value, a destination
  std::string thirdText;   // a data-type code
  int32_t number = 0;      // kind, security form, commit mode, block size, option index
  int16_t propertyIndex = 0;
  int16_t optionValue = 0;
  ole::Variant elementKey;  // header, trailer and acknowledgement setters
  ole::Variant value;       // their value; the value of a property
  ole::Variant compositeKey;
  CInternalObject* object = nullptr;  // the group or transaction set the task works on (not owned)
};

// What a run hands back (read by the operation through the result getters).
struct TaskResult {
  TaskResult() = default;
  TaskResult(TaskResult&&) noexcept = default;
  // A run fills few members: a text or value empty on both sides stays as it is.
  TaskResult& operator=(TaskResult&& o) noexcept {
    object = std::move(o.object);
    number = o.number;
    if (!text.empty() || !o.text.empty()) text = std::move(o.text);
    if (!variant.IsEmpty() || !o.variant.IsEmpty()) variant = std::move(o.variant);
    return *this;
  }

  ole::ComPtr<ole::Dispatch> object;
  int32_t number = 0;
  std::string text;
  ole::Variant variant;
};

struct TaskDependency {
  int32_t kind = 1;
  int32_t prerequisite = 0;
};

struct TaskNode {
  TaskNode(int32_t ordinalValue, int32_t codeValue) : ordinal(ordinalValue), code(codeValue) {}
  int32_t ordinal;  // nodes filed before this one
  int32_t code;
  int32_t state = kTaskNotRun;
  bool running = false;
  uint32_t resultCode = 0;
  TaskResult result;
  TaskRecord* record = nullptr;              // the running call's record (owned by SetTask)
  std::vector<TaskDependency> dependencies;  // checked in this order
};

class CTaskManager {
 public:
  explicit CTaskManager(CediEngine* engine);
  virtual ~CTaskManager();
  CTaskManager(const CTaskManager&) = delete;
  CTaskManager& operator=(const CTaskManager&) = delete;

  // Clears the cancel flag. 0.
  uint32_t Initialize();
  // Ends every task (nothing reads as running afterwards). 0.
  uint32_t Terminate();

  // Runs one task: the session must be able to run tasks, the prerequisites
  // must have completed; then DoTask. The record is freed on every path.
  uint32_t SetTask(int32_t code, std::unique_ptr<TaskRecord> record) {
    return SetTask(code, record.get(), LogWantedNow());
  }
  // The same with whether log lines are wanted before the run already asked
  // (by an operation that logged its entry just before, with nothing run
  // between).
  uint32_t SetTask(int32_t code, std::unique_ptr<TaskRecord> record, bool logBefore) {
    return SetTask(code, record.get(), logBefore);
  }
  // The same with a record the caller keeps (null: none) until it returns.
  uint32_t SetTask(int32_t code, TaskRecord* record, bool logBefore);
  // SetTask inside the guard every public operation runs in.
  uint32_t RunAndWait(int32_t code, std::unique_ptr<TaskRecord> record = nullptr) {
    return RunAndWait(code, record.get(), LogWantedNow());
  }
  uint32_t RunAndWait(int32_t code, std::unique_ptr<TaskRecord> record, bool logBefore) {
    return RunAndWait(code, record.get(), logBefore);
  }
  uint32_t RunAndWait(int32_t code, TaskRecord* record) { return RunAndWait(code, record, LogWantedNow()); }
  uint32_t RunAndWait(int32_t code, TaskRecord* record, bool logBefore);

  // 3 when every prerequisite completed (or none), else 1 (never ran) or
  // 2 (running) of the first that did not, with its code in *blocking.
  int32_t CheckDependency(const TaskNode& node, int32_t* blocking);
  int32_t GetTaskStatus(int32_t code) const;
  bool IsPending() const;
  void SetCompletedTask(TaskNode& node);
  // Raises the cancel flag (nothing waits on it: a running task goes on). 0.
  uint32_t CancelProcess();
  bool IsCancelled() const { return cancelled_; }

  // The results of the code's last run; a code without node reports 12214.
  // The object is handed over once (a second read gives none).
  ole::ComPtr<ole::Dispatch> GetResultDispatch(int32_t code);
  int32_t GetResultBOOL(int32_t code);
  std::string GetResultString(int32_t code);
  ole::Variant GetResultVariant(int32_t code);

  // Hands a notification to the engine's events. TRUE.
  int32_t NotifyClient(int32_t code, int32_t a, int32_t b, const std::string& text1, const std::string& text2);

  static const char* TaskCodeName(int32_t code);
  static const char* TaskMethodName(int32_t code);

  TaskNode* FindTask(int32_t code) {
    const uint32_t slot = static_cast<uint32_t>(code) - static_cast<uint32_t>(kFirstIndexedCode);
    return slot < byCode_.size() ? byCode_[slot] : FindUnindexed(code);
  }
  const TaskNode* FindTask(int32_t code) const { return const_cast<CTaskManager*>(this)->FindTask(code); }
  size_t TaskCount() const { return tasks_.size(); }
  // The node's prerequisites become these (kind 1), in this order.
  void ReplaceDependencies(int32_t code, const std::vector<int32_t>& prerequisites);

  CediEngine* GetTaskEngine() const { return engine_; }
  // The interchange handle of log lines and events (0 until the session opens).
  int32_t Handle() const { return handle_; }
  void SetHandle(int32_t handle) { handle_ = handle; }

 protected:
  // The session's dispatcher: runs the task's branch and stores its results
  // in the node.
  virtual uint32_t DoTask(int32_t code, TaskRecord* record) = 0;
  // Whether the session can run tasks (it has a file, or serves guideline
  // tables only).
  virtual bool HasInputFile() const = 0;
  // Files the 58 nodes and their 16 prerequisites.
  void LoadTaskList();
  // Inside DoTask: whether log lines were wanted when SetTask started the
  // run (asked just before; nothing between can change it).
  bool LogAtRun() const { return logAtRun_; }

 private:
  // The codes 2026 to 2112 are found by index; the others in tasks_.
  static constexpr int32_t kFirstIndexedCode = TASK_MOVE_A_STEP;
  static constexpr size_t kIndexedCodes = TASK_CLOSE - TASK_MOVE_A_STEP + 1;

  static bool LogWantedNow();
  bool InitInstance();
  bool ExitInstance();
  TaskNode* FindUnindexed(int32_t code) const;
  void CompleteTask(TaskNode& node, bool log);

  CediEngine* engine_;
  int32_t handle_ = 0;
  bool cancelled_ = false;
  bool logAtRun_ = false;
  std::map<int32_t, std::unique_ptr<TaskNode>> tasks_;  // by code
  std::array<TaskNode*, kIndexedCodes> byCode_{};       // the nodes of tasks_ by code - kFirstIndexedCode
};

}  // namespace tolvex::engine
