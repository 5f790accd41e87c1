/*
 * Turns calls on an interchange session into numbered tasks and their outcomes into return values
 * or dispatch exceptions. The usual path logs the call, checks text lengths, fills a TaskRecord,
 * and hands it to the session's RunAndWait through RunTask; the result is then read back from the
 * session under the same task code. A failure must be reported before it is raised, because
 * RaiseResult takes its code and text from the engine's last error. A few functions skip the task
 * and use the session's controls, engine or writer directly, while sending also goes through the
 * manager's transfer service and its settings.
 */
#include "Tolvex/automation/InterchangeOperations.h"

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/automation/SefTables.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/CommServices.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/tasks/InternalInterchange.h"

namespace tolvex::engine::interchange {

namespace {

constexpr const char* kSource = "InternalInterchange_Interface";

std::string MethodOf(const char* name) { return std::string("CInternalInterchange::") + name; }

// The engine's last error as a dispatch exception; a result that left no
// error behind is raised with its own code and text.
[[noreturn]] void RaiseResult(CInternalInterchange& s, uint32_t result) {
  // These stay 0 and empty when the session has no engine, which leads to the fallback below just
  // as an engine without an error does.
  uint32_t code = 0;
  std::string text;
  if (CediEngine* engine = s.GetEngine()) engine->GetLastError(&code, &text);
  if (code == 0) {
    code = codes::MessageNumber(result);
    FormatResultText(&text, result, s.GetFileName());
  }
  // Only the low 16 bits of the code reach the caller: 0x000A3039 would be raised as 0x3039. The
  // text is passed on whole.
  throw ole::DispatchException(code & 0xFFFF, text);
}

// Runs body inside the guard of the pattern.
template <class Body>
auto GuardedMember(const char* name, Body&& body) -> decltype(body()) {
  // A dispatch exception already carries its final code and text, so it passes through untouched.
  // That lets guards nest, as in BeginFunctionalGroup around RunForObject: the inner guard
  // converts a failure once and the outer one does not wrap it again. No return is needed after
  // RaiseGeneral, since it ends in a throw.
  try {
    return body();
  } catch (const ole::DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    RaiseGeneral(e, name);
  }
}

std::unique_ptr<TaskRecord> NewRecord() { return std::make_unique<TaskRecord>(); }

// The owner a session's sefSetsTable objects load sets through; kept with
// the session, so no table object outlives what it calls.
class SessionSetsOwner : public SessionAttachment, public SetsTableOwner {
 public:
  // Keeps a plain reference, so the owner must not be used after its session is gone.
  explicit SessionSetsOwner(CInternalInterchange& session) : session_(session) {}
  uint32_t LoadTransactionSet(const std::string& agency, const std::string& version,
                              const std::string& setId) override {
    return session_.LoadTransactionSet(agency, version, setId);
  }
  std::string LastErrorText() override { return session_.LastErrorText(); }

 private:
  CInternalInterchange& session_;
};

}  // namespace

// The first call fills the session's attachment slot and later calls reuse the same owner, so
// table objects of one session share it. The cast is needed because the slot is typed as
// SessionAttachment, while the table needs the SetsTableOwner side of the object.
ole::ComPtr<ole::Dispatch> MakeSetsTable(CInternalInterchange& session) {
  std::unique_ptr<SessionAttachment>& slot = session.Attachment();
  if (!slot) slot = std::make_unique<SessionSetsOwner>(session);
  return HandOutSetsTable(&session.SetsTable(), dynamic_cast<SessionSetsOwner*>(slot.get()));
}

namespace {

// An operation whose task gives an object (none on 12198). logBefore as for
// RunTask.
Obj RunForObject(CInternalInterchange& s, const char* name, int32_t code, std::unique_ptr<TaskRecord> record,
                 bool logBefore) {
  // The result is fetched only after the task has succeeded, and with the code that ran it. A null
  // object therefore means there was nothing more, while a real failure arrives as an exception.
  return GuardedMember(name, [&]() -> Obj {
    if (!RunTask(s, code, std::move(record), logBefore)) return nullptr;
    return s.GetResultDispatch(code);
  });
}
Obj RunForObject(CInternalInterchange& s, const char* name, int32_t code, std::unique_ptr<TaskRecord> record) {
  return RunForObject(s, name, code, std::move(record), LogWanted());
}

// Gives 1 for a task that succeeded and 0 for one that found nothing more; other results leave as
// an exception, so 0 does not stand for an error.
int32_t RunForFlag(CInternalInterchange& s, const char* name, int32_t code, std::unique_ptr<TaskRecord> record,
                   bool logBefore) {
  return GuardedMember(name, [&] { return RunTask(s, code, std::move(record), logBefore) ? 1 : 0; });
}
int32_t RunForFlag(CInternalInterchange& s, const char* name, int32_t code, std::unique_ptr<TaskRecord> record) {
  return RunForFlag(s, name, code, std::move(record), LogWanted());
}

}  // namespace

// The returned flag is meant to be passed on as logBefore, which saves the task run from asking
// LogWanted again. The text is left empty so that the other overload writes its default, such as
// "MoveNext() called".
bool LogEntry(const char* name) {
  if (!LogWanted()) return false;
  LogEntry(name, std::string());
  return true;
}

void LogEntry(const char* name, const std::string& text) {
  if (!LogWanted()) return;
  LogWrite(kLogInfo, 0, MethodOf(name), kSource, __LINE__, text.empty() ? std::string(name) + "() called" : text);
}

bool RunTask(CInternalInterchange& s, int32_t code, std::unique_ptr<TaskRecord> record) {
  return RunTask(s, code, std::move(record), LogWanted());
}

// Splits the session's result three ways: 0 is true, "nothing more" is false, and the rest is
// raised. Callers that must treat "nothing more" as a failure, such as Close and Send, call
// RunAndWait themselves instead.
bool RunTask(CInternalInterchange& s, int32_t code, std::unique_ptr<TaskRecord> record, bool logBefore) {
  const uint32_t result = s.RunAndWait(code, std::move(record), logBefore);
  if (result == 0) return true;
  if (result == codes::kNothingMore) return false;
  RaiseResult(s, result);
}

// The limit is inclusive and counts bytes, not characters: with a limit of 10, a text of 10 bytes
// passes and one of 11 raises. The report comes first so that the raised error can name the
// member, the kind of text and the limit.
void FitText(CInternalInterchange& s, const char* name, const char* what, const std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  s.ReportTask(__LINE__, codes::kTaskTextTooLong, std::string(name) + "()", what, std::to_string(limit));
  RaiseResult(s, codes::kTaskTextTooLong);
}

// The exception's own text goes to ErrorHandler only. The caller sees just the general code and
// the member, for example "General exception in CInternalInterchange::Send".
void RaiseGeneral(const std::exception& e, const char* name) {
  ErrorHandler(e, MethodOf(name));
  throw ole::DispatchException(codes::kGeneralException, "General exception in " + MethodOf(name),
                               codes::kGeneralException);
}

// ---------------------------------------------------------------- reading

int32_t Include(CInternalInterchange& s, const std::string& name, int16_t kind) {
  LogEntry("Include", "Included Item = " + name);
  return GuardedMember("Include", [&] {
    // Checked before the record is made, so an overlong name never reaches the task.
    FitText(s, "Include", "file or guide name", name, TaskRecord::kFirstTextLimit);
    auto record = NewRecord();
    record->firstText = name;
    record->number = kind;
    return RunTask(s, TASK_INCLUDE_COMPONENT, std::move(record)) ? 1 : 0;
  });
}

// The operations below run their task straight after the entry line, so
// whether log lines are wanted is asked once for both.

int32_t Import(CInternalInterchange& s) {
  const bool log = LogEntry("Import");
  return RunForFlag(s, "Import", TASK_IMPORT_SEF, nullptr, log);
}

int32_t MoveFirst(CInternalInterchange& s) {
  const bool log = LogEntry("MoveFirst");
  return RunForFlag(s, "MoveFirst", TASK_MOVE_TO_FIRST, nullptr, log);
}

int32_t MoveNext(CInternalInterchange& s) {
  const bool log = LogEntry("MoveNext");
  return RunForFlag(s, "MoveNext", TASK_MOVE_A_STEP, nullptr, log);
}

int32_t GetEOF(CInternalInterchange& s) {
  const bool log = LogEntry("GetEOF");
  // This member does not use RunTask, because a failed task has to answer 1 here rather than
  // raise; a reading loop that tests for the end then stops on an error too. Only an exception
  // thrown while the task runs leaves as an error.
  try {
    // Every result but 0 means the end: no more segments, no open reader,
    // or a task that failed.
    return s.RunAndWait(TASK_CHECK_EOF, nullptr, log) != 0 ? 1 : 0;
  } catch (const std::exception& e) {
    RaiseGeneral(e, "GetEOF");
  }
}

Obj GetSegment(CInternalInterchange& s) {
  const bool log = LogEntry("GetSegment");
  return RunForObject(s, "GetSegment", TASK_GET_SEGMENT, nullptr, log);
}

// The type is read from the session only when the task succeeded; with nothing more to read the
// answer is 0.
int32_t GetSegmentType(CInternalInterchange& s) {
  const bool log = LogEntry("GetSegmentType");
  return GuardedMember("GetSegmentType", [&] {
    return RunTask(s, TASK_GET_SEGMENT_TYPE, nullptr, log) ? s.GetResultBOOL(TASK_GET_SEGMENT_TYPE) : 0;
  });
}

Obj GetCurrentStep(CInternalInterchange& s) {
  const bool log = LogEntry("GetCurrentStep");
  return RunForObject(s, "GetCurrentStep", TASK_GET_CURRENT_STEP, nullptr, log);
}

Obj GetCurrentLoop(CInternalInterchange& s) {
  const bool log = LogEntry("GetCurrentLoop");
  return RunForObject(s, "GetCurrentLoop", TASK_GET_CURRENT_LOOP, nullptr, log);
}

namespace {
// Sets one skip flag, then reads on to the first segment after the unit.
int32_t Skip(CInternalInterchange& s, const char* name, void (CControls::*setSkip)(int32_t)) {
  // The flag has to be set before the task runs, since the task is the same for all three units
  // and gets no record telling it which one to skip. The member pointer picks the flag.
  LogEntry(name);
  return GuardedMember(name, [&] {
    (s.Controls().*setSkip)(1);
    return RunTask(s, TASK_SKIP_CONTROL_GROUP) ? 1 : 0;
  });
}
}  // namespace

int32_t SkipInterchange(CInternalInterchange& s) { return Skip(s, "SkipInterchange", &CControls::SetSkipInterchange); }
int32_t SkipGroup(CInternalInterchange& s) { return Skip(s, "SkipGroup", &CControls::SetSkipGroup); }
int32_t SkipTransactionSet(CInternalInterchange& s) {
  return Skip(s, "SkipTransactionSet", &CControls::SetSkipTransactionSet);
}

int32_t Close(CInternalInterchange& s) {
  LogEntry("Close");
  return GuardedMember("Close", [&] {
    // Tasks run on the caller's thread: one is pending only when Close is
    // called from inside it (an event handler), and then there is nothing
    // to wait for.
    if (s.IsPending() && s.CancelProcess() != 0)
      LogWrite(kLogWarning, 0, "CInternalInterchange::Close(1)", kSource, __LINE__,
               "Failed close thread properly.  Did not wait for thread to exit.");
    // Runs whether or not a cancel was needed, and also after a cancel that failed and was only
    // logged. Unlike in RunTask, "nothing more" counts as a failure here, so the return value can
    // only be 1.
    const uint32_t result = s.RunAndWait(TASK_CLOSE);
    if (result != 0) RaiseResult(s, result);
    return 1;
  });
}

// Read straight from the session, with no task, log line or guard.
int32_t Count(CInternalInterchange& s) { return s.WriterCount(); }

// ---------------------------------------------------------------- writing and settings

int32_t BeginInterchange(CInternalInterchange& s) {
  const bool log = LogEntry("BeginInterchange");
  return RunForFlag(s, "BeginInterchange", TASK_BEGIN_INTERCHANGE, nullptr, log);
}

// The identifier travels in secondText, so it is held to that field's limit, and the security form
// travels in number. The guard here covers the length check and the filling of the record;
// RunForObject adds its own for the task.
Obj BeginFunctionalGroup(CInternalInterchange& s, const std::string& id, int32_t securityForm) {
  LogEntry("BeginFunctionalGroup");
  return GuardedMember("BeginFunctionalGroup", [&] {
    FitText(s, "BeginFunctionalGroup", "group identifier", id, TaskRecord::kSecondTextLimit);
    auto record = NewRecord();
    record->secondText = id;
    record->number = securityForm;
    return RunForObject(s, "BeginFunctionalGroup", TASK_GEN_BEGIN_FUNCTIONAL_GROUP, std::move(record));
  });
}

Obj BeginTransactionset(CInternalInterchange& s, const std::string& id, int32_t securityForm) {
  LogEntry("BeginTransactionset", "BeginTransactionset() called. Transactionset ID = " + id);
  return GuardedMember("BeginTransactionset", [&] {
    FitText(s, "BeginTransactionset", "transaction set identifier", id, TaskRecord::kSecondTextLimit);
    auto record = NewRecord();
    record->secondText = id;
    record->number = securityForm;
    return RunForObject(s, "BeginTransactionset", TASK_GEN_BEGIN_TRANSACTIONSET, std::move(record));
  });
}

// Mode 0 is logged as Commit and any other value as Flush, but both run the same task with the
// mode in number. An exception is reported under the name Commit in either case.
int32_t Commit(CInternalInterchange& s, int32_t mode) {
  const bool log = LogEntry(mode == 0 ? "Commit" : "Flush");
  auto record = NewRecord();
  record->number = mode;
  return RunForFlag(s, "Commit", TASK_GEN_COMMIT, std::move(record), log);
}

// The task code selects the delimiter as well as the name in the log, so one function serves them
// all. An empty string comes back when the task has nothing more to give.
std::string GetDelimiter(CInternalInterchange& s, int32_t code) {
  const char* name = CTaskManager::TaskMethodName(code);
  LogWrite(kLogInfo, 0, MethodOf("GetDelimiter"), kSource, __LINE__, std::string(name) + " called");
  return GuardedMember("GetDelimiter", [&] { return RunTask(s, code) ? s.GetResultString(code) : std::string(); });
}

void SetDelimiter(CInternalInterchange& s, int32_t code, const std::string& value) {
  const char* name = CTaskManager::TaskMethodName(code);
  LogWrite(kLogInfo, 0, MethodOf("SetDelimiter"), kSource, __LINE__, std::string(name) + " called");
  // The outcome of RunTask is dropped, so "nothing more" passes silently and the caller learns
  // only of failures, by exception.
  GuardedMember("SetDelimiter", [&] {
    FitText(s, "SetDelimiter", "delimiter", value, TaskRecord::kSecondTextLimit);
    auto record = NewRecord();
    record->secondText = value;
    RunTask(s, code, std::move(record));
  });
}

// The three variants go into the record as they come, without conversion or length check here. The
// code decides which setter task handles them.
int32_t SetElements(CInternalInterchange& s, int32_t code, const ole::Variant& element, const ole::Variant& value,
                    const ole::Variant& composite) {
  const char* name = CTaskManager::TaskMethodName(code);
  LogWrite(kLogInfo, 0, MethodOf("SetElements"), kSource, __LINE__, std::string(name) + " called");
  auto record = NewRecord();
  record->elementKey = element;
  record->value = value;
  record->compositeKey = composite;
  return RunForFlag(s, "SetElements", code, std::move(record));
}

Obj GetObjectResult(CInternalInterchange& s, int32_t code) {
  const char* name = CTaskManager::TaskMethodName(code);
  LogWrite(kLogInfo, 0, MethodOf("GetObjectResult"), kSource, __LINE__, std::string(name) + " called");
  return RunForObject(s, "GetObjectResult", code, nullptr);
}

// A 0 can be the option's value or mean that the task had nothing to give; the two look the same
// to the caller.
int32_t GetOption(CInternalInterchange& s, int16_t index) {
  LogEntry("GetOption");
  return GuardedMember("GetOption", [&] {
    auto record = NewRecord();
    record->number = index;
    return RunTask(s, TASK_GET_OPTION, std::move(record)) ? s.GetResultBOOL(TASK_GET_OPTION) : 0;
  });
}

void SetOption(CInternalInterchange& s, int16_t index, int16_t value) {
  LogEntry("SetOption");
  GuardedMember("SetOption", [&] {
    auto record = NewRecord();
    record->number = index;
    record->optionValue = value;
    RunTask(s, TASK_SET_OPTION, std::move(record));
  });
}

ole::Variant GetProperty(CInternalInterchange& s, int16_t index) {
  LogEntry("GetProperty");
  return GuardedMember("GetProperty", [&] {
    auto record = NewRecord();
    // The index goes into propertyIndex, not into number as for options; SetProperty fills the
    // same field.
    record->propertyIndex = index;
    return RunTask(s, TASK_GET_PROPERTY, std::move(record)) ? s.GetResultVariant(TASK_GET_PROPERTY) : ole::Variant();
  });
}

void SetProperty(CInternalInterchange& s, int16_t index, const ole::Variant& value) {
  LogEntry("SetProperty");
  GuardedMember("SetProperty", [&] {
    auto record = NewRecord();
    record->propertyIndex = index;
    record->value = value;
    RunTask(s, TASK_SET_PROPERTY, std::move(record));
  });
}

// Shares the property task instead of having one of its own, so both parts must fit into a single
// value. They are joined with a bar: agency "X" and version "004010" become "X|004010".
int32_t SetControlVersion(CInternalInterchange& s, const std::string& agency, const std::string& version) {
  LogEntry("SetControlVersion");
  auto record = NewRecord();
  record->propertyIndex = kPropControlVersion;
  record->value = ole::Variant(agency + "|" + version);
  return RunForFlag(s, "SetControlVersion", TASK_SET_PROPERTY, std::move(record));
}

int32_t CaptureBlock(CInternalInterchange& s, int32_t count) {
  LogEntry("CaptureBlock");
  auto record = NewRecord();
  record->number = count;
  return RunForFlag(s, "CaptureBlock", TASK_CAPTURE_BLOCK, std::move(record));
}

int32_t AppendFile(CInternalInterchange& s, const std::string& fileName) {
  LogEntry("AppendFile");
  return GuardedMember("AppendFile", [&] {
    FitText(s, "AppendFile", "file name", fileName, TaskRecord::kFirstTextLimit);
    auto record = NewRecord();
    record->firstText = fileName;
    return RunTask(s, TASK_APPEND_FILE, std::move(record)) ? 1 : 0;
  });
}

namespace {

// The transfer binding, or the report of its absence raised.
CCommServices& CommOf(CInternalInterchange& s) {
  // A missing manager and a manager without a transfer service end in the same error. The
  // reference returned belongs to the manager's service, not to the session, so settings changed
  // through it are not kept in the session.
  CManager* manager = TheManager();
  CCommServices* comm = manager ? manager->GetCommServices() : nullptr;
  if (!comm) {
    s.ReportTask(__LINE__, codes::kTaskNoTransfer);
    RaiseResult(s, codes::kTaskNoTransfer);
  }
  return *comm;
}

// Indexes of an interchange's SendParam.
enum SendParam : int16_t {
  // Callers pass these as plain numbers, so the values are part of the interface and must not be
  // renumbered.
  kSendProtocol = 0,
  kSendSubject = 1,
  kSendBody = 2,
  kSendUserName = 3,
  kSendPassword = 4,
  kSendWithoutFile = 5,  // a mail without the file attached
};

// The text parameters by index; null for another index.
std::string* TextParameter(TransferSettings& settings, int16_t index) {
  // The result points into settings itself, so the getter and the setter share this one mapping
  // and a write through it changes the setting. It is valid only as long as settings is.
  switch (index) {
    case kSendProtocol: return &settings.protocol;
    case kSendSubject: return &settings.subject;
    case kSendBody: return &settings.body;
    case kSendUserName: return &settings.userName;
    case kSendPassword: return &settings.password;
    default: return nullptr;
  }
}

[[noreturn]] void RaiseBadIndex(CInternalInterchange& s, int16_t index) {
  s.ReportTask(__LINE__, codes::kTaskBadProperty, std::to_string(index));
  RaiseResult(s, codes::kTaskBadProperty);
}

}  // namespace

int32_t Send(CInternalInterchange& s, const std::string& target) {
  LogEntry("Send");
  return GuardedMember("Send", [&] {
    // The limit is that of the record field used when writing, but it applies to a reading session
    // as well, although that one fills no record.
    FitText(s, "Send", "destination", target, TaskRecord::kSecondTextLimit);
    std::string file;
    // Both branches must leave the path of the file to transfer in file: a reading session already
    // has one, while a writing session must first run its send task and then put its output stream
    // on disk.
    if (s.GetOperation() == kOperationTranslate) {
      // A reading session sends its input file as it is.
      if (!s.HasInputFile()) {
        s.ReportTask(__LINE__, codes::kTaskSessionClosed, "Send()");
        RaiseResult(s, codes::kTaskSessionClosed);
      }
      file = s.GetFileName();
    } else {
      auto record = NewRecord();
      record->secondText = target;
      const uint32_t r = s.RunAndWait(TASK_SEND, std::move(record));
      if (r != 0) RaiseResult(s, r);  // "nothing more" too: there is nothing to send
      // The written interchange goes to a file of the session's file name
      // in the working folder, which is what is sent.
      CTempStream* output = s.OutputStream();
      // Asked for only after the send task has succeeded, as that task comes before the output is
      // taken.
      if (!output) {
        s.ReportTask(__LINE__, codes::kStreamFailure);
        RaiseResult(s, codes::kStreamFailure);
      }
      std::string name;
      // Fills file with the full path that is sent below; the separate file name is not used
      // further. A nonzero result is the failure code.
      if (const uint32_t p = output->PrepareToSend(s.GetFileName(), file, name)) RaiseResult(s, p);
    }
    CCommServices& comm = CommOf(s);
    TransferSettings& settings = comm.Settings();
    // The upper-case form is written back into the shared settings, so a protocol set as "ftp"
    // reads as "FTP" through GetSendParam after a send.
    settings.protocol = ToUpper(settings.protocol);
    // The remote name is the sent file's own name, for this send only.
    settings.remoteName.clear();
    // The return code takes precedence when both it and the last failure are set. With a return
    // code of 0 and a last failure of 7, the send still raises, with 7.
    const int32_t rc = comm.Send(s.GetEngine(), settings, target, file, target);
    // A failed transfer is a failure even when its report let the engine go on.
    if (rc != 0 || comm.LastFailure() != 0) RaiseResult(s, rc != 0 ? static_cast<uint32_t>(rc) : comm.LastFailure());
    return 1;
  });
}

ole::Variant GetSendParam(CInternalInterchange& s, int16_t index) {
  LogEntry("GetSendParam");
  return GuardedMember("GetSendParam", [&] {
    TransferSettings& settings = CommOf(s).Settings();
    if (std::string* text = TextParameter(settings, index)) return ole::Variant(*text);
    if (index == kSendWithoutFile) {
      // A VT_BOOL whose true value is 1.
      ole::VariantBool flag = settings.mailWithoutFile == 1 ? 1 : 0;
      // OLE's usual true is -1, so code that compares this value with 1 depends on the flag being
      // built this way.
      return ole::Variant::ByRefBool(&flag).Deref();
    }
    RaiseBadIndex(s, index);
  });
}

void SetSendParam(CInternalInterchange& s, int16_t index, const ole::Variant& value) {
  LogEntry("SetSendParam");  // never the value: it may be the password
  GuardedMember("SetSendParam", [&] {
    TransferSettings& settings = CommOf(s).Settings();
    if (std::string* text = TextParameter(settings, index)) {
      // Converted into a local first, so a value that cannot be converted leaves the old setting
      // as it was.
      std::string converted;
      if (const uint32_t r = VariantToString(value, &converted)) {
        s.ReportTask(__LINE__, r);
        RaiseResult(s, r);
      }
      *text = std::move(converted);
      return;
    }
    if (index == kSendWithoutFile) {
      int32_t number = 0;
      if (const uint32_t r = VariantToLong(value, &number)) {
        s.ReportTask(__LINE__, r);
        RaiseResult(s, r);
      }
      // Only 1 switches the flag on; other numbers, 2 or -1 among them, store 0.
      settings.mailWithoutFile = number == 1 ? 1 : 0;
      return;
    }
    RaiseBadIndex(s, index);
  });
}

// Serves tasks that need no record, with the caller supplying both the code and the name used in
// the log and in errors.
int32_t RunWithoutArguments(CInternalInterchange& s, int32_t code, const char* name) {
  const bool log = LogEntry(name);
  return RunForFlag(s, name, code, nullptr, log);
}

int32_t IsValidDataType(CInternalInterchange& s, const std::string& value, const std::string& dataType) {
  LogEntry("IsValidDataType");
  return GuardedMember("IsValidDataType", [&] {
    // Two texts travel in one record here, so each is held to the limit for records with a third
    // text.
    FitText(s, "IsValidDataType", "value", value, TaskRecord::kTextLimitWithThird);
    FitText(s, "IsValidDataType", "data type", dataType, TaskRecord::kTextLimitWithThird);
    auto record = NewRecord();
    record->secondText = value;
    record->thirdText = dataType;
    // Every nonzero result gives 0, so a task that failed looks the same as a value that does not
    // fit its type. Only an overlong text or an exception raises.
    return s.RunAndWait(TASK_TEST_DATATYPE, std::move(record)) == 0 ? 1 : 0;
  });
}

int32_t GetAgency(CInternalInterchange& s) { return s.Controls().Standard(); }

void SetAgency(CInternalInterchange& s, int32_t agency) {
  // Another value is reported to the engine but not raised: the call returns normally and the
  // standard in force stays unchanged.
  if (agency == 1 || agency == 2)
    s.Controls().SetStandard(agency);
  else
    s.ReportTask(__LINE__, codes::kTaskBadStandard, std::to_string(agency));
}

// Reads the error without raising it. The text is empty when the session has no engine or the
// engine supplies none.
std::string GetLastErrorMessage(CInternalInterchange& s) {
  uint32_t code = 0;
  std::string text;
  if (CediEngine* engine = s.GetEngine()) engine->GetLastError(&code, &text);
  return text;
}

int32_t IsStandardVersionLoaded(CInternalInterchange& s, const std::string& agency, const std::string& version) {
  CediEngine* engine = s.GetEngine();
  // Without an engine the answer is 0, the same as for a version that is not loaded.
  return engine && engine->IsStandardVersionLoaded(agency, version) ? 1 : 0;
}

}  // namespace tolvex::engine::interchange
