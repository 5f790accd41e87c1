/*
 * Carries one interchange session from opening to termination and gives other code its way to the
 * engine, the guideline and its tables. Initialize records handle, file and operation and then
 * runs the begin task; StartInterchange chooses reading, writing or neither by operation_.
 * EndInterchange writes and closes a generated interchange, then calls TerminateSession, which
 * copies the temporary stream to the named file before dropping it. The destructor terminates too,
 * so termination has to bear a second run.
 */
#include "Tolvex/tasks/InternalInterchange.h"

#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/read/VerifyingReader.h"
#include "Tolvex/tasks/SessionHosts.h"
#include "Tolvex/validation/InternalRelations.h"
#include "Tolvex/write/InterchangeWriter.h"

namespace tolvex::engine {

// The text is created on the first call and handed out by reference, so a change made through one
// session is seen by the others.
std::string& SecurityAccountText() {
  static std::string text;
  return text;
}

std::string& KeyContainerText() {
  static std::string text = "FUNCOT_MTZRYODOAWD";
  return text;
}

// The order of creation matters: the stream comes out of tempStorage_, writeHost_ takes unitHost_
// by reference and writer_ takes writeHost_. An exception in the body is reported and not passed
// on, so a session can exist with some of these pointers null, which is why later methods test
// them. guideLink_ is made before the try block and is not covered by it.
CInternalInterchange::CInternalInterchange(CediEngine* engine)
    : IInterchangeSession(engine), CTaskManager(engine), guideLink_(std::make_unique<CImpGuideLink>(this)) {
  try {
    TempStorageSettings settings;
    // The folder is asked for when the storage calls this, not now; without an engine it is the
    // empty string.
    settings.workingFolder = [engine](std::string& folder) -> uint32_t {
      folder = engine ? engine->GetWorkingDirectory() : std::string();
      return 0;
    };
    tempStorage_ = std::make_unique<CTempStorage>(this, std::move(settings));
    unitHost_ = std::make_unique<CSessionUnitHost>(*this);
    writeHost_ = std::make_unique<CSessionWriteHost>(*this, *unitHost_);
    writer_ = std::make_unique<CInterchangeWriter>(*writeHost_);
    setsTable_.Bind(this);
    controls_.SetOwner(this);
    reader_ =
        std::make_unique<CVerifyingReader>(ReaderParts{engine, this, this, &controls_, &delimiters_, &setsTable_});
    LoadDependencyList();
    tempStorage_->CreateStream("m", interchangeStream_);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalInterchange::CInternalInterchange");
  }
  // If something above threw before the task list was loaded, the list is still empty and is
  // loaded here.
  if (TaskCount() == 0) LoadDependencyList();
}

CInternalInterchange::~CInternalInterchange() {
  // TerminateSession clears fileName_, so the closing log line needs this copy.
  const std::string name = fileName_;
  try {
    TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::~CInternalInterchange", "~CInternalInterchange called.");
    // Runs with copyOutput at its default of true. After an EndInterchange that terminated
    // normally, interchangeStream_ is already null and nothing is copied again.
    TerminateSession();
    setsTable_.ReleaseSteps();
    controls_.Reset();
    // The storage owns the stream, so the pointer is dropped before the storage goes.
    interchangeStream_ = nullptr;
    tempStorage_.reset();
    TOLVEX_LOG2(kLogInfo, 0, "CInternalInterchange::~CInternalInterchange", "ediInterchange session destroyed %s.",
                name);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalInterchange::~CInternalInterchange");
  }
}

// Catches its own exceptions, which lets the constructor call it again outside its try block.
void CInternalInterchange::LoadDependencyList() {
  try {
    LoadTaskList();
    TOLVEX_LOG(kLogInfo, 1, "CInternalInterchange::LoadDependencyList", "CInternalInterchange. Dependencies loaded.");
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalInterchange::LoadDependencyList");
  }
}

// ---------------------------------------------------------------- session

uint32_t CInternalInterchange::Initialize(CInternalInterchanges* collection, int32_t handle,
                                          const std::string& fileName, int16_t operation) {
  SetCollection(collection);
  // A tables-only session needs no file name. The refusal comes before the handle, name and
  // operation are stored, so closed_ keeps its value too.
  if (operation != kOperationTablesOnly && fileName.empty())
    return ReportEngineError(GetEngine(), kSeverityError, "CInternalInterchange::Initialize", __FILE__, __LINE__,
                             codes::kEngineSessionNoFile);
  if (GetEngine()) GetEngine()->ClearErrors();
  if (uint32_t r = CTaskManager::Initialize()) return r;
  SetHandle(handle);
  fileName_ = fileName;
  operation_ = operation;
  if (reader_) reader_->Start(handle, fileName, operation);
  closed_ = false;
  // The begin task runs last because StartInterchange reads operation_ and fileName_, and
  // HasInputFile also needs closed_ to be false.
  return RunAndWait(TASK_BEGIN);
}

// A tables-only session counts as having input even with an empty name, until TerminateSession
// sets closed_.
bool CInternalInterchange::HasInputFile() const {
  return !closed_ && (operation_ == kOperationTablesOnly || !fileName_.empty());
}

uint32_t CInternalInterchange::StartInterchange() {
  return Guarded("CInternalInterchange::StartInterchange", [&]() -> uint32_t {
    TOLVEX_LOG1(kLogInfo, 0, "CInternalInterchange::StartInterchange", "StartInterchange interchange %d.", Handle());
    // Operation 2 has nothing to prepare. A session that was never initialized still holds 99,
    // which falls to the default branch and is reported as "99".
    switch (operation_) {
      case 0: return InitRead(fileName_);
      case 1: return InitWrite(fileName_);
      case 2: return 0;
      default:
        TOLVEX_LOG1(kLogInfo, 0, "CInternalInterchange::StartInterchange", "Option not recognized = %d",
                    static_cast<int32_t>(operation_));
        return ReportTask(__LINE__, codes::kEngineBadOperation, std::to_string(operation_));
    }
  });
}

uint32_t CInternalInterchange::InitRead(const std::string&) {
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::InitRead", "Initializing EDI file translate.");
  return 0;
}

// With writers present the work is theirs alone. The lines after that return serve a session whose
// writer_ is null, as when its constructor stopped early.
uint32_t CInternalInterchange::InitWrite(const std::string& fileName) {
  // In a generate session a terminator can be read only once it was set.
  if (writer_) return writer_->InitWrite(fileName);
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::InitWrite", "Initializing EDI file generate.");
  ReplaceDependencies(TASK_GET_ELEMENT_TERMINATOR, {TASK_SET_ELEMENT_TERMINATOR});
  ReplaceDependencies(TASK_GET_SEGMENT_TERMINATOR, {TASK_SET_SEGMENT_TERMINATOR});
  return 0;
}

uint32_t CInternalInterchange::EndInterchange() {
  TOLVEX_LOG1(kLogInfo, 0, "CInternalInterchange::EndInterchange", "Ending interchange %d.", Handle());
  if (GetEngine()) GetEngine()->ClearErrors();
  uint32_t result = 0;
  bool wrote = false;
  // When no control header was analysed the write is skipped with result 0, and wrote stays false,
  // so the session ends normally but sends no completion note.
  if (HasInputFile() && operation_ != kOperationTranslate && controlHeaderAnalysed_) {
    result = WriteToFile(controls_.XmlOutput(), 0);
    if (result == 0) result = CloseWrite(controls_.XmlOutput());
    wrote = result == 0;
  }
  // Read before terminating, so the note below does not depend on what termination leaves of the
  // session.
  const int32_t handle = Handle();
  // The output reaches its file only after a complete write; a failure
  // stays the engine's last error.
  const uint32_t copied = TerminateSession(result == 0);
  // The earlier failure wins: termination can fail as well after a failed write, and its code must
  // not replace the first one.
  if (result == 0) result = copied;
  if (wrote && result == 0) NotifyClient(kNoteGenerateComplete, handle, 0, std::string(), std::string());
  return result;
}

// Each release step tests or resets its pointer, so a second call finds no stream and copies
// nothing. The default copyOutput writes the output file, which EndInterchange suppresses after a
// failed write.
uint32_t CInternalInterchange::TerminateSession(bool copyOutput) {
  uint32_t result = 0;
  try {
    TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::Terminate", "Interchange terminating...");
    // Whether an interchange was written is known only before the writers go.
    const bool written = HasWriter();
    ClearTables();
    if (reader_) reader_->End();
    // The copy needs both the stream and fileName_, so it has to precede the lines that delete the
    // one and clear the other.
    if (copyOutput && operation_ != kOperationTranslate && written && interchangeStream_)
      result = interchangeStream_->CopyStreamToFile(fileName_);
    if (interchangeStream_ && tempStorage_) tempStorage_->DeleteStream(interchangeStream_);
    interchangeStream_ = nullptr;
    currentControlSegment_.reset();
    setControlNumbers_.clear();
    controlHeaderAnalysed_ = false;
    if (GetEngine() && result == 0) GetEngine()->ClearErrors();
    fileName_.clear();
    closed_ = true;
    setsTable_.ReleaseSteps();
    if (CImpGuideManager* manager = GuideManagerOf(GetEngine())) manager->ReleaseInterchange(this);
    TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::Terminate", "Interchange terminated.");
    CTaskManager::Terminate();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalInterchange::Terminate");
    // A copy that had already failed keeps its code; otherwise the exception itself becomes the
    // failure.
    if (result == 0) result = codes::kFrameworkException;
  }
  return result;
}

// Empties the writers before the unit host they work with, and resets the write counters. The
// objects themselves stay, so the session can write again.
uint32_t CInternalInterchange::ClearTables() {
  return Guarded("CInternalInterchange::ClearTables", [&]() -> uint32_t {
    TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::ClearTables", "Clearing tables.");
    if (writer_) writer_->Clear();
    if (unitHost_) unitHost_->Clear();
    looseSetCount_ = 0;
    freshWriter_ = false;
    return 0;
  });
}

uint32_t CInternalInterchange::StartWithNewFile(const std::string& fileName) {
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::StartWithNewFile", "StartWithNewFile called");
  // A name of exactly kFirstTextLimit bytes passes; only a longer one is reported, since the
  // record's first text carries it to the task.
  if (fileName.size() > TaskRecord::kFirstTextLimit) {
    ReportTask(__LINE__, codes::kTaskTextTooLong, "StartWithNewFile()", "file name",
               std::to_string(TaskRecord::kFirstTextLimit));
    GetEngine()->RaiseLastError();
  }
  auto record = std::make_unique<TaskRecord>();
  record->firstText = fileName;
  uint32_t r = RunAndWait(TASK_OPEN_NEW_FILE, std::move(record));
  // With an engine, a failed task surfaces through the engine's last error; without one, the
  // caller has only the returned number.
  if (r != 0 && GetEngine()) GetEngine()->RaiseLastError();
  return r;
}

void CInternalInterchange::EventLog(const std::string& method, const std::string& message) {
  // The message stays whole; the method name gives way.
  std::string name = method;
  const size_t frame = 4;  // "(", ") "
  // If the message is 10 short of the limit and the name has 20 characters, the name is cut to 10
  // - 4 = 6. When message and frame alone reach the limit the name is emptied, because the
  // unsigned subtraction would wrap around.
  if (name.size() + message.size() + frame > kErrorTextLimit)
    name.resize(message.size() + frame >= kErrorTextLimit ? 0 : kErrorTextLimit - message.size() - frame);
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::EventLog", "(" + name + ") " + message);
}

// Without storage the caller gets a null stream and a failure code. A stream obtained here goes
// back through ReleaseTempStream.
uint32_t CInternalInterchange::CreateTempStream(const std::string& prefix, CTempStream** out) {
  *out = nullptr;
  if (!tempStorage_) return codes::kFrameworkException;
  CTempStream* stream = nullptr;
  uint32_t r = tempStorage_->CreateStream(prefix, stream);
  *out = stream;
  return r;
}

void CInternalInterchange::ReleaseTempStream(CTempStream* stream) {
  if (stream && tempStorage_) tempStorage_->DeleteStream(stream);
}

CImpGuideObject* CInternalInterchange::GetImpGuideObject() const { return guideLink_->GetCurrentGuideObject(); }

void CInternalInterchange::SelectImpGuide(CImpGuideSet* set) { guideLink_->SetCurrentGuideSet(set); }

bool CInternalInterchange::IsStandardVersionLoaded(const std::string& agency, const std::string& version) {
  return guideLink_->IsCurrentVersion(agency, version);
}

// This and the next three getters ask for the current guide on every call, so they follow a change
// made by SelectImpGuide. They give null when no guide is current, and callers must test for it.
CInternalSegmentsTable* CInternalInterchange::GetSegmentsTable() const {
  CImpGuideObject* g = GetImpGuideObject();
  return g ? g->SegmentsTable() : nullptr;
}
CInternalElementsTable* CInternalInterchange::GetElementsTable() const {
  CImpGuideObject* g = GetImpGuideObject();
  return g ? g->ElementsTable() : nullptr;
}
CInternalCodesTable* CInternalInterchange::GetCodesTable() const {
  CImpGuideObject* g = GetImpGuideObject();
  return g ? g->CodesTable() : nullptr;
}
CInternalCompositesTable* CInternalInterchange::GetCompositesTable() const {
  CImpGuideObject* g = GetImpGuideObject();
  return g ? g->CompositesTable() : nullptr;
}

uint32_t CInternalInterchange::GetGuideStandard(int32_t* standard) {
  CImpGuideObject* guide = GetImpGuideObject();
  // A guide without an agency (none was included) is a missing guideline.
  if (!guide || guide->GetAgency().empty()) return ReportTask(__LINE__, codes::kTaskNoGuideline);
  // Case does not matter: "un" becomes "UN" and gives kStandardEdifact. On either failure
  // *standard is left unchanged.
  const std::string agency = ToUpper(guide->GetAgency());
  if (agency == "X") {
    *standard = kStandardX12;
    return 0;
  }
  if (agency == "UN") {
    *standard = kStandardEdifact;
    return 0;
  }
  return ReportTask(__LINE__, codes::kTaskBadStandard, agency);
}

// The result of the report is ignored and the message number returned, so the refusal does not
// depend on what reporting gives back.
uint32_t CInternalInterchange::NotBuilt(const char* what) {
  ReportTask(__LINE__, codes::kTaskNotBuilt, what);
  return codes::MessageNumber(codes::kTaskNotBuilt);
}

// Method and file texts are fixed, while the line comes from the caller's __LINE__ and may belong
// to another source file, as with DeliveryTask.
uint32_t CInternalInterchange::ReportTask(int32_t line, uint32_t code, std::string_view t1, std::string_view t2,
                                          std::string_view t3) {
  return ReportEngineError(GetEngine(), kSeverityError, "CInternalInterchange::DoTask", "InternalInterchange", line,
                           code, t1, t2, t3);
}

// ---------------------------------------------------------------- context

GuidelineLookup* CInternalInterchange::Guideline() { return GetImpGuideObject(); }

// Created on first use and then kept by the session; termination does not drop it, so the pointer
// holds until the session is destroyed.
SegmentRulesKeep* CInternalInterchange::RulesKeep() {
  if (!rulesKeep_) rulesKeep_ = std::make_unique<SegmentRulesKeep>();
  return rulesKeep_.get();
}

uint32_t CInternalInterchange::ReportError(int32_t severity, const char* method, const char* file, int32_t line,
                                           uint32_t code, std::string_view text1, std::string_view text2,
                                           std::string_view text3, std::string_view text4) {
  return ReportEngineError(GetEngine(), severity, method, file, line, code, text1, text2, text3, text4);
}

void CInternalInterchange::LastError(uint32_t& code, std::string& text) {
  // Both outputs are reset first, so a session without an engine answers 0 and an empty text.
  code = 0;
  text.clear();
  if (GetEngine()) GetEngine()->GetLastError(&code, &text);
}

// This and the three methods below keep nothing in the session; they add the engine and pass their
// arguments on unchanged.
void CInternalInterchange::AckGroupError(std::string_view groupKey, uint32_t messageNumber) {
  FunctionalAck_FunctionalGroupError(GetEngine(), groupKey, messageNumber);
}
void CInternalInterchange::AckTransactionSetError(std::string_view setKey, uint32_t messageNumber) {
  FunctionalAck_TransactionsetError(GetEngine(), setKey, messageNumber);
}
void CInternalInterchange::AckSegmentError(std::string_view segmentId, int32_t position, std::string_view runningCount,
                                           std::string_view loopId, int32_t loopPosition, uint32_t messageNumber) {
  FunctionalAck_SegmentError(GetEngine(), segmentId, position, runningCount, loopId, loopPosition, messageNumber);
}
void CInternalInterchange::AckElementError(std::string_view segmentId, std::string_view position,
                                           std::string_view runningCount, std::string_view elementPosition,
                                           std::string_view componentPosition, std::string_view reference,
                                           std::string_view value, uint32_t messageNumber) {
  FunctionalAck_ElementError(GetEngine(), segmentId, position, runningCount, elementPosition, componentPosition,
                             reference, value, messageNumber);
}

}  // namespace tolvex::engine
