/*
 * Implements the automation object that clients drive: it holds one SEF document, passes property
 * and method calls on to it and wraps its tables in facades. Reports run through one path, where
 * ReportError turns a message code into text, keeps it as the last error and fires events. Import
 * and Save raise that last error to the client when the document signals failure. The promotion
 * and suppression lists set through SetProperty steer this path. The constructor may end without a
 * document, so members that use it test document_ first.
 */
#include "Tolvex_SEF/engine/sefEngine.h"

#include <limits.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/document/sefDocument.h"
#include "Tolvex_SEF/engine/Manager.h"
#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/engine/sefModuleLock.h"
#include "platform/base/text.h"
#include "platform/sys/sys.h"

namespace tolvex::sef {

// ---- message codes ----

int32_t MessageArgumentCount(uint32_t code) {
  // The argument count sits in the top four bits of a code, tested from the highest down, so the
  // first one set decides: 0x80000005 takes one argument, 0x40000007 takes two and 0x00000009
  // takes none.
  if (code & 0x80000000u) return 1;
  if (code & 0x40000000u) return 2;
  if (code & 0x20000000u) return 3;
  if (code & 0x10000000u) return 4;
  return 0;
}

// Strips the bit that MessageArgumentCount goes by, and only that one: 0x40000007 gives 7. Both
// have to test the bits in the same order, or a code with two of them set would be counted by one
// and stripped of the other.
uint32_t MessageNumber(uint32_t code) {
  for (uint32_t bit : {0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u})
    if (code & bit) return code & ~bit;
  return code;
}

// ---- dispatch map: the ids are the positions, a contract with the callers ----

const ole::DispatchMap& CsefEngine::Map() {
  using E = CsefEngine;
  // Built once, on the first call, and shared by all engines. An id is a position in this chain,
  // so a new member goes at the end; one put in or taken out in the middle would shift the ids
  // after it, and clients that hold ids would call the wrong member.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<E>({kEngineIid})
          .Method("GetErrors", &E::GetErrors)                                              // 1
          .Method("GetVersion", &E::GetVersion)                                            // 2
          .Method("GetOperatingSystem", &E::GetOperatingSystem)                            // 3
          .Property("WorkingDirectory", &E::GetWorkingDirectory, &E::SetWorkingDirectory)  // 4
          .Method("GetSegmentTable", &E::GetSegmentTable)                                  // 5
          .Method("GetElementTable", &E::GetElementTable)                                  // 6
          .Method("GetCompositeTable", &E::GetCompositeTable)                              // 7
          .Method("GetTransactionsetTable", &E::GetTransactionsetTable)                    // 8
          .Method("GetCodeTable", &E::GetCodeTable)                                        // 9
          .Property("AgencyCode", &E::GetAgencyCode, &E::SetAgencyCode)                    // 10
          .Property("FunctionalGroupVersion", &E::GetFunctionalGroupVersion,
                    &E::SetFunctionalGroupVersion)                           // 11
          .Method("Import", &E::Import)                                      // 12
          .Property("Option", &E::GetOptionProperty, &E::SetOptionProperty)  // 13
          .Property("Property", &E::GetProperty, &E::SetProperty)            // 14
          .Property("StandardImplementation", &E::GetStandardImplementation,
                    &E::SetStandardImplementation)                                                  // 15
          .Property("Description", &E::GetDescription, &E::SetDescription)                          // 16
          .Method("Close", &E::Close)                                                               // 17
          .Method("LoadServices", &E::LoadServices)                                                 // 18
          .Method("Save", &E::Save)                                                                 // 19
          .Property("SefVersion", &E::GetSefVersion, &E::SetSefVersion)                             // 20
          .Property("ImplementationName", &E::GetImplementationName, &E::SetImplementationName)     // 21
          .Method("LoadSet", &E::LoadSet)                                                           // 22
          .Method("LoadControl", &E::LoadControl)                                                   // 23
          .Method("LoadVersion", &E::LoadVersion)                                                   // 24
          .Method("ObjectVariableTable", &E::ObjectVariableTable)                                   // 25
          .Method("TextInElementsTable", &E::TextInElementsTable)                                   // 26
          .Method("TextInTransactionsetsTable", &E::TextInTransactionsetsTable)                     // 27
          .Method("TextInCompositeTable", &E::TextInCompositeTable)                                 // 28
          .Method("TextInSegmentsTable", &E::TextInSegmentsTable)                                   // 29
          .Method("ValueListTable", &E::ValueListTable)                                             // 30
          .Method("ValueReferenceTable", &E::ValueReferenceTable)                                   // 31
          .Method("SemanticReferenceTable", &E::SemanticReferenceTable)                             // 32
          .Property("StdLoopSequence", &E::GetStdLoopSequence, &E::SetStdLoopSequence)              // 33
          .Property("StdRepeatingElement", &E::GetStdRepeatingElement, &E::SetStdRepeatingElement)  // 34
          .Property("StdFixedLength", &E::GetStdFixedLength, &E::SetStdFixedLength)                 // 35
          .PropertyGet("PrivateCount", &E::GetPrivateCount)                                         // 36
          .Method("GetPrivateByNum", &E::GetPrivateByNum)                                           // 37
          .Method("QueryLastVersion", &E::QueryLastVersion)                                         // 38
          .Method("QueryVersionSupported", &E::QueryVersionSupported)                               // 39
          .Build();
  return map;
}

// ---- life ----

CsefEngine::CsefEngine() : AutoObject(Map()) {
  AddConnectionPoint(kEngineEventsIid);
  manager_ = TheManager();
  // The manager comes before the document, since GetMessageText needs it to find the text of
  // anything reported while the document is made. document_ is still empty when Initialize gets
  // this engine.
  if (manager_) manager_->Initialize(this);
  try {
    // A standard exception here doesn't stop the construction: it ends in the handler and
    // document_ stays empty, which the members below allow for.
    document_ = MakeSefDocument(this);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CsefEngine::CsefEngine");
  }
  OSVersion(&osCode_);
  ModuleLock();
  SEF_LOG(kLogInfo, 0, "CsefEngine::CsefEngine", "SEF Engine created.");
}

CsefEngine::~CsefEngine() {
  // The document was made with a pointer to this engine, so it goes first, while the engine's
  // members and the manager are still there.
  document_.reset();
  if (manager_) manager_->Release();
  SEF_LOG(kLogInfo, 0, "CsefEngine::~CsefEngine", "SEF Engine destroyed.");
  ModuleUnlock();
}

void CsefEngine::OnFinalRelease() {
  SEF_LOG(kLogInfo, 1, "CsefEngine::OnFinalRelease", "OnFinalRelease called.");
  AutoObject::OnFinalRelease();
}

// Maps the platform id to the engine's own code: 1 gives 2, 2 gives 3 and anything else leaves 1.
// The log lines carry the tag CManager::OSVersion, so search a log for that name. The pointer is
// written without a test and must not be null.
void CsefEngine::OSVersion(int32_t* code) {
  *code = 1;
  OsVersionInfo info = OsVersion();
  if (info.platformId == 1) {
    *code = 2;
    SEF_LOG(kLogInfo, 0, "CManager::OSVersion", "Windows 98 OS detected");
  } else if (info.platformId == 2) {
    *code = 3;
    SEF_LOG(kLogInfo, 0, "CManager::OSVersion", "Windows NT OS detected");
  } else {
    SEF_LOG(kLogInfo, 0, "CManager::OSVersion", "OS version unknown.  Platform Id=" + std::to_string(info.platformId));
  }
}

// ---- reports and events ----

std::string CsefEngine::GetMessageText(uint32_t code, const std::vector<std::string>& args) const {
  // Both values come from the full code, so callers pass it with its count bits; a bare number
  // would count as taking no arguments and leave the placeholders in the text.
  const int32_t count = MessageArgumentCount(code);
  const uint32_t number = MessageNumber(code);
  std::string raw;
  if (manager_) manager_->GetMessageText(number, &raw);
  // Exactly as many arguments as the code says; missing ones are empty.
  std::vector<std::string> used;
  for (int32_t i = 0; i < count && i < 4; ++i)
    used.push_back(static_cast<size_t>(i) < args.size() ? args[i] : std::string());
  // The text is a table entry: only its %s places take the arguments. A
  // text over the limit is cut there, its inserts filled.
  std::string text = count == 0 ? raw : SubstituteArgs(raw, used);
  if (text.size() > kMessageTextLimit) text.resize(kMessageTextLimit);
  return text;
}

// Returns the number with the top bit set, which is negative as an int32_t, so callers can test
// for less than zero; severity 1 gives 0 instead. Code 0x40000007 with severity 3 returns
// 0x80000007. Suppression holds back just the events: the result and the last error are set either
// way, so an error raised later still has its text.
int32_t CsefEngine::ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) {
  const uint32_t number = MessageNumber(code);
  int32_t result = static_cast<int32_t>(number | 0x80000000u);
  try {
    std::string text = GetMessageText(code, args);
    lastCode_ = number;
    lastText_ = "[DESCRIPTION:" + text + "]" + "[CODE:" + std::to_string(number) + "]";
    // The lists hold decimal text, so the number is compared in that form: 7 matches the piece 7,
    // but not 07 or a 7 with a blank before it.
    const std::string key = std::to_string(number);
    // Promotion has to come before the severity 1 test: a promoted note counts as severity 3 and
    // returns a negative result instead of 0.
    if (!promotion_.empty() && promotion_.count(key)) severity = 3;
    const bool suppressed = !suppression_.empty() && suppression_.count(key);
    if (severity == 1) result = 0;
    if (!suppressed) {
      FireEvent(kNoteNotify, severity, 0, lastText_);
      FireEvent(kNoteNotify2, severity, static_cast<int32_t>(lastCode_), lastText_);
    }
  } catch (const std::exception& e) {
    // A report of a failing report is not reported again.
    if (exceptionDepth_ > 0) return result;
    // Replaces the result: the caller gets the code of the caught exception, not that of the
    // message that failed.
    return ReportException(e, __FILE__, __LINE__);
  }
  return result;
}

// Turns an exception into an ordinary report of severity 3, with the source place and the
// exception text as its two arguments. If making either text throws, the report still goes out
// with whatever was filled in by then.
int32_t CsefEngine::ReportException(const std::exception& e, const char* sourceFile, int32_t line) {
  std::string where, what;
  try {
    where = SourceTag(sourceFile ? sourceFile : "", line);
    what = ExceptionText(e);
  } catch (...) {
  }
  // While the depth is above zero, ReportError returns instead of calling back here, which ends
  // the recursion when reporting itself throws.
  ++exceptionDepth_;
  int32_t result = ReportError(3, kCaughtException, {where, what});
  --exceptionDepth_;
  return result;
}

// Translates notification ids into the event ids 1 to 8 that clients receive. The arguments aren't
// passed alike: the two percent events send b before a, events 2 and 6 get a alone, and event 4
// leaves out b. An unknown id fires nothing.
void CsefEngine::FireEvent(int32_t notificationId, int32_t a, int32_t b, const std::string& text) {
  switch (notificationId) {
    case kNoteImportComplete: AutoObject::FireEvent(1, a, b, text); break;
    case kNoteBeforeImport: AutoObject::FireEvent(2, a); break;
    case kNotePercentImport: AutoObject::FireEvent(3, b, a); break;
    case kNoteNotify: AutoObject::FireEvent(4, a, text); break;
    case kNoteSaveComplete: AutoObject::FireEvent(5, a, b, text); break;
    case kNoteBeforeSave: AutoObject::FireEvent(6, a); break;
    case kNotePercentSave: AutoObject::FireEvent(7, b, a); break;
    case kNoteNotify2: AutoObject::FireEvent(8, a, b, text); break;
    default: break;
  }
}

void CsefEngine::GetLastErrorInfo(uint32_t* code, std::string* text) const {
  if (code) *code = lastCode_;
  if (text) *text = lastText_;
}

// Doesn't return: it throws the last report to the automation caller. Only the low 16 bits of the
// number go into the code, so 0x12345 arrives as 0x2345, while the full number stays in the CODE
// part of the text.
void CsefEngine::RaiseLastError() const { throw ole::DispatchException(lastCode_ & 0xFFFFu, lastText_, 0); }

// Ids count from 1 and the array from 0. An id outside 1 to 3 reads as 0 without a report, unlike
// in GetOptionProperty.
int32_t CsefEngine::GetOption(int32_t id) const { return (id >= 1 && id <= 3) ? options_[id - 1] : 0; }

int32_t CsefEngine::ReportMissingDocument(const char* sourceFile, int32_t line) {
  return ReportError(3, kCaughtException, {SourceTag(sourceFile, line), "The engine has no SEF document."});
}

// ---- automation members ----

ole::ComPtr<ole::Dispatch> CsefEngine::GetErrors() { return nullptr; }

std::string CsefEngine::GetVersion() { return manager_ ? manager_->GetVersionText() : std::string(); }

int32_t CsefEngine::GetOperatingSystem() { return osCode_; }

std::string CsefEngine::GetWorkingDirectory() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return std::string();
  return BoundedCopy(buf, 260);
}

void CsefEngine::SetWorkingDirectory(const std::string& folder) {
  // chdir moves the whole process, not just this engine. A failure is only logged, so a client
  // that must know has to read the property back.
  if (chdir(folder.c_str()) == 0)
    SEF_LOGF(kLogError, 0, "CsefEngine::SetWorkingDirectory", "Setting current directory to %s", folder);
  else
    SEF_LOGF(kLogError, 0, "CsefEngine::SetWorkingDirectory", "Failed to set current directory to %s", folder);
}

// className picks the facade and keyword the table behind it. Neither this method nor MakeFacade
// compares the two, so the pairs below have to fit. Without a document, or when GetTable gives
// null, the client gets a null object and no error.
ole::ComPtr<ole::Dispatch> CsefEngine::TableFacade(const char* className, const char* keyword) {
  if (!document_) return nullptr;
  return MakeFacade(className, this, document_->GetTable(keyword));
}

ole::ComPtr<ole::Dispatch> CsefEngine::GetSegmentTable() { return TableFacade("CsefSegmentTable", ".SEGS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::GetElementTable() { return TableFacade("CsefElementTable", ".ELMS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::GetCompositeTable() { return TableFacade("CsefCompositeTable", ".COMS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::GetTransactionsetTable() {
  return TableFacade("CsefTransactionsetTable", ".SETS");
}
ole::ComPtr<ole::Dispatch> CsefEngine::GetCodeTable() { return TableFacade("CsefCodeTable", ".CODES"); }
ole::ComPtr<ole::Dispatch> CsefEngine::ObjectVariableTable() { return TableFacade("CsefObjVarsTable", ".OBJVARS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::TextInElementsTable() { return TableFacade("CsefTextElmsTable", ".TEXT,ELMS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::TextInTransactionsetsTable() {
  return TableFacade("CsefTextSetsTable", ".TEXT,SETS");
}
ole::ComPtr<ole::Dispatch> CsefEngine::TextInCompositeTable() { return TableFacade("CsefTextComsTable", ".TEXT,COMS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::TextInSegmentsTable() { return TableFacade("CsefTextSegsTable", ".TEXT,SEGS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::ValueListTable() { return TableFacade("CsefValListsTable", ".VALLISTS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::ValueReferenceTable() { return TableFacade("CsefValRefsTable", ".VALREFS"); }
ole::ComPtr<ole::Dispatch> CsefEngine::SemanticReferenceTable() { return TableFacade("CsefSemRefsTable", ".SEMREFS"); }

// The document properties share one rule: with no document a getter gives an empty text or 0, and
// a setter does nothing and reports nothing.
std::string CsefEngine::GetAgencyCode() { return document_ ? document_->GetAgencyCode() : std::string(); }
void CsefEngine::SetAgencyCode(const std::string& v) {
  if (document_) document_->SetAgencyCode(v);
}
std::string CsefEngine::GetFunctionalGroupVersion() {
  return document_ ? document_->GetFunctionalGroupVersion() : std::string();
}
void CsefEngine::SetFunctionalGroupVersion(const std::string& v) {
  if (document_) document_->SetFunctionalGroupVersion(v);
}
std::string CsefEngine::GetStandardImplementation() {
  return document_ ? document_->GetStandardImplementation() : std::string();
}
void CsefEngine::SetStandardImplementation(const std::string& v) {
  if (document_) document_->SetStandardImplementation(v);
}
std::string CsefEngine::GetDescription() { return document_ ? document_->GetDescription() : std::string(); }
void CsefEngine::SetDescription(const std::string& v) {
  if (document_) document_->SetDescription(v);
}
std::string CsefEngine::GetImplementationName() {
  return document_ ? document_->GetImplementationName() : std::string();
}
void CsefEngine::SetImplementationName(const std::string& v) {
  if (document_) document_->SetImplementationName(v);
}

int32_t CsefEngine::Import(const std::string& file) {
  SEF_LOGF(kLogInfo, 0, "CsefEngine::Import", "Import method called.  File is %s", file);
  if (!document_) {
    ReportMissingDocument(__FILE__, __LINE__);
    // Throws the report made just above, so the code below is never reached without a document.
    RaiseLastError();
  }
  // The load starts only if the file name was accepted. Both calls signal failure by a negative
  // result, and the error raised is simply the last one reported, so the document has to report
  // before it returns such a result.
  if (document_->SetFileName(file) < 0 || document_->TaskOnLoadSEF() < 0) RaiseLastError();
  return 1;
}

int32_t CsefEngine::Save(const std::string& file) {
  SEF_LOGF(kLogInfo, 0, "CsefEngine::Save", "Save method called.  File is %s", file);
  if (!document_) {
    // The document's own first check, then the missing document.
    if (!options_[0] && !options_[1])
      ReportError(3, kSaveNotKept);
    else
      ReportMissingDocument(__FILE__, __LINE__);
    RaiseLastError();
  }
  if (document_->SaveToFile(file) < 0) RaiseLastError();
  return 1;
}

// Closes the document but keeps the object, so the members still reach it afterwards. The result
// is 1 even if there was nothing to close.
int32_t CsefEngine::Close() {
  if (document_) document_->Close();
  return 1;
}

int16_t CsefEngine::GetOptionProperty(int16_t id) {
  if (id >= 1 && id <= 3) return options_[id - 1] ? 1 : 0;
  ReportError(3, kBadOptionId, {std::to_string(id)});
  return 0;
}

void CsefEngine::SetOptionProperty(int16_t id, int16_t value) {
  if (id < 1 || id > 3) {
    ReportError(3, kBadOptionId, {std::to_string(id)});
    return;
  }
  // Only 0 and 1 are stored. Anything else, such as the -1 that automation uses for True, is
  // reported and leaves the option as it was; no error is raised to the client.
  if (value == 0 || value == 1)
    options_[id - 1] = value;
  else
    ReportError(3, kBadOptionValue, {std::to_string(value)});
}

// Both lists come back as the text last set, not as rebuilt from the sets, so a client reads
// exactly what it wrote. Ids other than 0 to 2 give a default variant without a report.
ole::Variant CsefEngine::GetProperty(int16_t id) {
  switch (id) {
    case 0: return ole::Variant(GetVersion());
    case 1: return ole::Variant(promotionText_);
    case 2: return ole::Variant(suppressionText_);
    default: return ole::Variant();
  }
}

// Replaces the old content with the pieces between semicolons, untrimmed: 12;;7 gives 12, an empty
// piece and 7. The empty piece matches no report, since a number written in decimal is never
// empty.
void CsefEngine::RebuildSet(const std::string& text, std::set<std::string>* set) {
  set->clear();
  size_t start = 0;
  for (;;) {
    size_t semi = text.find(';', start);
    if (semi == std::string::npos) break;
    set->insert(text.substr(start, semi - start));  // also an empty piece
    start = semi + 1;
  }
  // The rest after the last semicolon counts only if there is some, so 12;7 and 12;7; give the
  // same set.
  if (start < text.size()) set->insert(text.substr(start));
}

void CsefEngine::SetProperty(int16_t id, const ole::Variant& value) {
  // A value that is no text reads as the empty text.
  std::string text = value.ToString();
  // Text and set change together, as GetProperty reads the one and ReportError the other. Id 0,
  // the version, can't be set and is ignored like an unknown id.
  if (id == 1) {
    promotionText_ = text;
    RebuildSet(text, &promotion_);
  } else if (id == 2) {
    suppressionText_ = text;
    RebuildSet(text, &suppression_);
  }
}

ole::SCode CsefEngine::LoadServices(const std::string&, const std::string&) { return ole::SCode{0}; }
int32_t CsefEngine::LoadSet(const std::string&, const std::string&, const std::string&) { return 0; }
int32_t CsefEngine::LoadControl(const std::string&, const std::string&) { return 0; }
int32_t CsefEngine::LoadVersion(const std::string&, const std::string&) { return 0; }

std::string CsefEngine::GetSefVersion() { return document_ ? TrimBlanks(document_->GetSefVersion()) : std::string(); }
void CsefEngine::SetSefVersion(const std::string& v) {
  if (document_) document_->SetSefVersion(v);
}

int32_t CsefEngine::GetStdLoopSequence() { return document_ ? document_->GetStdFlag('L') : 0; }
void CsefEngine::SetStdLoopSequence(int32_t v) {
  // A value above zero sets the flag; zero and negative values, -1 included, clear it. The two
  // flags below follow the same rule.
  if (document_) document_->SetStdFlag('L', v > 0);
}
int32_t CsefEngine::GetStdRepeatingElement() { return document_ ? document_->GetStdFlag('R') : 0; }
void CsefEngine::SetStdRepeatingElement(int32_t v) {
  if (document_) document_->SetStdFlag('R', v > 0);
}
int32_t CsefEngine::GetStdFixedLength() { return document_ ? document_->GetStdFlag('F') : 0; }
void CsefEngine::SetStdFixedLength(int32_t v) {
  if (document_) document_->SetStdFlag('F', v > 0);
}

int32_t CsefEngine::GetPrivateCount() { return document_ ? document_->GetPrivateCount() : 0; }

ole::ComPtr<ole::Dispatch> CsefEngine::GetPrivateByNum(int32_t n) {
  if (!document_) return nullptr;
  return MakeFacade("CsefPrivate", this, document_->GetPrivateByNum(n));
}

std::string CsefEngine::QueryLastVersion(const std::string&) { return std::string(); }

// Compares with the one document this engine holds, not with a list of versions: both texts must
// match exactly, case included, and without a document the answer is no.
bool CsefEngine::QueryVersionSupported(const std::string& agency, const std::string& version) {
  if (!document_) return false;
  return version == document_->GetFunctionalGroupVersion() && agency == document_->GetAgencyCode();
}

}  // namespace tolvex::sef
