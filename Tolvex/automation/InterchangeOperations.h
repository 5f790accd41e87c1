#pragma once
// The public operations of an interchange session, behind the members of
// ediInterchange. Every operation that runs a task follows one pattern: it
// logs its entry ("Name() called"), fills a task record, runs the task
// (RunAndWait) and maps the result: 0 success, 12198 its empty value
// without an exception, any other code the engine's last error raised as a
// dispatch exception. A guard turns any other exception into the general
// exception 12306.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class CInternalInterchange;
struct TaskRecord;

namespace interchange {

using Obj = ole::ComPtr<ole::Dispatch>;

// ---- the pattern (for every operation that runs a task) ----
// Logs text (default "name() called") under "CInternalInterchange::name".
// The first form answers whether log lines were wanted.
bool LogEntry(const char* name);
void LogEntry(const char* name, const std::string& text);
// Runs the task: true on 0, false on 12198; raises the engine's last error
// for any other result. logBefore: whether log lines are wanted as the task
// starts, when the caller asked just before.
bool RunTask(CInternalInterchange& s, int32_t code, std::unique_ptr<TaskRecord> record = nullptr);
bool RunTask(CInternalInterchange& s, int32_t code, std::unique_ptr<TaskRecord> record, bool logBefore);
// A record whose text field takes the argument; a longer argument is
// reported and raised (never cut).
void FitText(CInternalInterchange& s, const char* name, const char* what, const std::string& text, size_t limit);
// The guard: a dispatch exception goes on; any other exception is logged
// and raised as 12306 "General exception in CInternalInterchange::name".
[[noreturn]] void RaiseGeneral(const std::exception& e, const char* name);

// The sefSetsTable object over a session's step table, the session the
// owner that loads sets into it (the session's SetsTableMaker).
Obj MakeSetsTable(CInternalInterchange& session);

// ---- reading ----
int32_t Include(CInternalInterchange& s, const std::string& name, int16_t kind);
int32_t Import(CInternalInterchange& s);
int32_t MoveFirst(CInternalInterchange& s);
int32_t MoveNext(CInternalInterchange& s);
int32_t GetEOF(CInternalInterchange& s);
Obj GetSegment(CInternalInterchange& s);
int32_t GetSegmentType(CInternalInterchange& s);
Obj GetCurrentStep(CInternalInterchange& s);
Obj GetCurrentLoop(CInternalInterchange& s);
int32_t SkipInterchange(CInternalInterchange& s);
int32_t SkipGroup(CInternalInterchange& s);
int32_t SkipTransactionSet(CInternalInterchange& s);
int32_t Close(CInternalInterchange& s);
int32_t Count(CInternalInterchange& s);

// ---- writing, settings and acknowledgements (the same pattern) ----
int32_t BeginInterchange(CInternalInterchange& s);
Obj BeginFunctionalGroup(CInternalInterchange& s, const std::string& id, int32_t securityForm);
Obj BeginTransactionset(CInternalInterchange& s, const std::string& id, int32_t securityForm);
int32_t Commit(CInternalInterchange& s, int32_t mode);
std::string GetDelimiter(CInternalInterchange& s, int32_t code);
void SetDelimiter(CInternalInterchange& s, int32_t code, const std::string& value);
int32_t SetElements(CInternalInterchange& s, int32_t code, const ole::Variant& element, const ole::Variant& value,
                    const ole::Variant& composite);
Obj GetObjectResult(CInternalInterchange& s, int32_t code);
int32_t GetOption(CInternalInterchange& s, int16_t index);
void SetOption(CInternalInterchange& s, int16_t index, int16_t value);
ole::Variant GetProperty(CInternalInterchange& s, int16_t index);
void SetProperty(CInternalInterchange& s, int16_t index, const ole::Variant& value);
int32_t SetControlVersion(CInternalInterchange& s, const std::string& agency, const std::string& version);
int32_t CaptureBlock(CInternalInterchange& s, int32_t count);
int32_t AppendFile(CInternalInterchange& s, const std::string& fileName);
int32_t Send(CInternalInterchange& s, const std::string& target);
ole::Variant GetSendParam(CInternalInterchange& s, int16_t index);
void SetSendParam(CInternalInterchange& s, int16_t index, const ole::Variant& value);
int32_t RunWithoutArguments(CInternalInterchange& s, int32_t code, const char* name);
int32_t IsValidDataType(CInternalInterchange& s, const std::string& value, const std::string& dataType);
int32_t GetAgency(CInternalInterchange& s);
void SetAgency(CInternalInterchange& s, int32_t agency);
std::string GetLastErrorMessage(CInternalInterchange& s);
int32_t IsStandardVersionLoaded(CInternalInterchange& s, const std::string& agency, const std::string& version);

}  // namespace interchange
}  // namespace tolvex::engine
