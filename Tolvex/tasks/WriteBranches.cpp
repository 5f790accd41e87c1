// The writing side of a session: the writers of a generate session, what
// they and the groups and sets they write see of the session, and the write
// task branches (the reading work is in ReadBranches.cpp).
#include <typeinfo>

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/read/VerifyingReader.h"
#include "Tolvex/security/SecurityManager.h"
#include "Tolvex/tasks/InternalInterchange.h"
#include "Tolvex/tasks/SessionHosts.h"
#include "Tolvex/write/InterchangeWriter.h"
#include "Tolvex/write/ModelUnits.h"
#include "Tolvex/write/PrepareSegment.h"
#include "Tolvex/write/SetWriter.h"
#include "platform/base/text.h"

namespace tolvex::engine {

namespace {
constexpr const char* kDoTask = "CInternalInterchange::DoTask";
FacadeClass kSegmentClass("CediDataSegment");
FacadeClass kGroupClass("CediFunctionalGroup");
FacadeClass kSetClass("CediTransactionset");

// The task's object as T (an object of exactly that class needs no search
// of its bases).
template <class T>
T* ObjectAs(CInternalObject* object) {
  // A null object skips this test and reaches dynamic_cast, which gives null for it as for an
  // object of an unrelated class; callers test the result.
  if (object && typeid(*object) == typeid(T)) return static_cast<T*>(object);
  return dynamic_cast<T*>(object);
}
}  // namespace

// ---------------------------------------------------------------- the hosts

InterchangeContext* CSessionUnitHost::Context() { return &session_; }
int32_t CSessionUnitHost::Operation() const { return session_.GetOperation(); }
// PrepareGuideForWrite sets this text to the guideline's version, release and industry joined into
// one.
std::string CSessionUnitHost::StandardVersion() const { return session_.loadedVersion_; }
void CSessionUnitHost::Notify(int32_t severity, std::string_view text) {
  if (CediEngine* engine = session_.GetEngine()) engine->NotifyEvent(kNoteEvent, severity, 0, std::string(text), {});
}
uint32_t CSessionUnitHost::CreateTempStream(std::string_view prefix, CTempStream** out) {
  return session_.CreateTempStream(std::string(prefix), out);
}
void CSessionUnitHost::ReleaseTempStream(CTempStream* stream) { session_.ReleaseTempStream(stream); }

// Looks a set up by its id and remembers the hit in lastId_ and last_, so that repeated questions
// about one set skip the search. A miss returns null and leaves the remembered entry alone.
CSessionUnitHost::LoadedSteps* CSessionUnitHost::Find(std::string_view setId) {
  if (last_ && SameShortText(lastId_, setId)) return last_;
  auto it = steps_.find(setId);
  if (it == steps_.end()) return nullptr;
  lastId_.assign(setId);
  return last_ = &it->second;
}

CImpGuideManager* CSessionUnitHost::Manager() {
  // An engine makes its guides once and keeps them for its life: the
  // manager found for the pair stays the answer.
  CediEngine* engine = session_.GetEngine();
  const void* guides = engine ? engine->GetGuides() : nullptr;
  // The remembered manager holds only while both the engine and its guides object are the same
  // ones; a change of either looks it up again.
  if (engine != managerEngine_ || guides != managerGuides_) {
    manager_ = GuideManagerOf(engine);
    managerEngine_ = engine;
    managerGuides_ = guides;
  }
  return manager_;
}

uint32_t CSessionUnitHost::LoadSetSteps(std::string_view agency, std::string_view version, std::string_view setId) {
  CImpGuideManager* manager = Manager();
  if (!manager) return session_.ReportTask(__LINE__, codes::kTaskNoGuideline);
  // Entries are filed by set id alone, so one set id holds one agency and version at a time. If
  // "850" was loaded for version "004010" and is now asked for "005010", Find returns the old
  // entry, the version test fails and the same entry is refilled.
  LoadedSteps* loaded = Find(setId);
  // Loaded for the same agency and version from the guideline still current:
  // nothing to do (every assignment of a set asks).
  if (loaded && loaded->guide && loaded->guide == session_.GuideLink().GetCurrentGuideObject() &&
      SameShortText(loaded->agency, agency) && SameShortText(loaded->version, version))
    return 0;
  return LoadSetStepsAnew(*manager, loaded, agency, version, setId);
}

uint32_t CSessionUnitHost::LoadSetStepsAnew(CImpGuideManager& manager, LoadedSteps* loaded, std::string_view agency,
                                            std::string_view version, std::string_view setId) {
  // Counted before anything is touched, and also when the load then fails, so every StepsNote
  // taken earlier stops matching in LoadSetStepsNoted.
  ++loads_;
  if (!loaded) {
    LoadedSteps entry;
    entry.table = std::make_unique<CInternalSetsTable>();
    entry.table->Bind(&session_);
    steps_.emplace(std::string(setId), std::move(entry));
    // Makes the Find below search steps_ again, so that the pointer in use is taken after the
    // insertion.
    last_ = nullptr;
    loaded = Find(setId);
  }
  // A null guide marks the entry as not loaded. It stays so if the load below fails: PlanOf and
  // ResolvedSteps then give null and the next LoadSetSteps tries again. The resolved steps, names
  // and plan belong to the old table contents and must go with them.
  loaded->guide = nullptr;
  loaded->resolved.clear();
  loaded->named.clear();
  loaded->plan.Clear();
  CImpGuideObject* guide = nullptr;
  const uint32_t rc = loaded->table->LoadTransactionsetTable(manager, &session_, std::string(agency),
                                                             std::string(version), std::string(setId), &guide);
  if (rc == 0) {
    // Agency and version are recorded only on success, together with the guide that makes the
    // entry valid.
    loaded->agency.assign(agency);
    loaded->version.assign(version);
    loaded->guide = guide;
  }
  return rc;
}

// A shortcut in front of LoadSetSteps for callers that ask again and again. The quick test
// compares only the load count and the current guide, never the agency, version or set id, so a
// note must be kept for one such combination and not shared between sets.
uint32_t CSessionUnitHost::LoadSetStepsNoted(StepsNote& note, std::string_view agency, std::string_view version,
                                             std::string_view setId) {
  // Nothing loaded or dropped since the note, the same guideline current:
  // LoadSetSteps would find the steps loaded as asked.
  if (note.loads == loads_ && note.guide == session_.GuideLink().GetCurrentGuideObject() && Manager()) return 0;
  // Reached as well when some other set was loaded meanwhile. With a note taken at count 7 and
  // loads_ now 8, LoadSetSteps finds this set still loaded, returns 0 without a new load, and the
  // note is renewed with 8.
  const uint32_t rc = LoadSetSteps(agency, version, setId);
  LoadedSteps* loaded = rc == 0 ? Find(setId) : nullptr;
  // The note points into the entry's own maps. After a failure it is reset, so no pointer from an
  // earlier load stays in it.
  note = loaded && loaded->guide ? StepsNote{loads_, loaded->guide, &loaded->resolved, &loaded->named} : StepsNote{};
  return rc;
}

// Returns 0 with *out null when the set has no entry, so a caller must test the pointer as well as
// the code, as TransactionStep does.
uint32_t CSessionUnitHost::SetStepAt(std::string_view setId, int32_t index, const SetStep** out) {
  *out = nullptr;
  LoadedSteps* loaded = Find(setId);
  if (!loaded) return 0;
  int32_t found = 0;
  return loaded->table->GetSegmentRefObject(index, out, &found);
}

// The plan lives in the set's entry and is emptied by the next reload, so what was read from it
// does not outlast a change of guideline, agency or version.
WalkPlan* CSessionUnitHost::PlanOf(std::string_view setId) {
  LoadedSteps* loaded = Find(setId);
  return loaded && loaded->guide ? &loaded->plan : nullptr;
}

std::unordered_map<std::string, int32_t>* CSessionUnitHost::ResolvedSteps(std::string_view setId) {
  LoadedSteps* loaded = Find(setId);
  return loaded && loaded->guide ? &loaded->resolved : nullptr;
}

// A failed lookup, a set without an entry and a position without a step all give null here; the
// code itself is not passed on.
ole::ComPtr<ole::Dispatch> CSessionUnitHost::TransactionStep(std::string_view setId, int32_t position) {
  const SetStep* step = nullptr;
  if (SetStepAt(setId, position, &step) != 0 || !step) return nullptr;
  return step->object;
}

uint32_t CSessionUnitHost::SelectGuideByVersion(std::string_view agency, std::string_view version,
                                                std::string_view release) {
  return session_.SelectGuideByVersion(std::string(agency), std::string(version), std::string(release));
}

// Without a current guideline the result is false and the three texts are left untouched.
bool CSessionUnitHost::GuideVersions(std::string* version, std::string* release, std::string* third) {
  CImpGuideObject* guide = session_.GetImpGuideObject();
  if (!guide) return false;
  *version = guide->GetVersion();
  *release = guide->GetRelease();
  *third = guide->GetIndustry();
  return true;
}

uint32_t CSessionUnitHost::PrepareSegment(std::string_view segmentId, std::unique_ptr<CInternalDataSegment>* out) {
  // The namespace is spelled out because this method's own name hides the free function it calls.
  return engine::PrepareSegment(&session_, std::string(segmentId), out);
}

std::string CSessionUnitHost::SecuritySetting() const { return SecurityAccountText(); }

// SecuredBegin asks this before it lets a secured group or set begin; no manager at all counts the
// same as one that is not loaded.
bool CSessionUnitHost::HasCryptEngine() const {
  CSecurityManager* manager = TheSecurityManager();
  return manager && manager->IsLoaded();
}

std::unique_ptr<SetGenerator> CSessionUnitHost::CreateSetGenerator() { return MakeSetWriter(this, this); }

std::unique_ptr<SetStore> CSessionUnitHost::CreateSetStore(AssignedSetOwner* owner) { return MakeSetStore(owner); }

// Lets a group or set run its operation as a numbered task: the arguments go into a record,
// RunAndWait checks the prerequisites and runs the branch, and the object it made is fetched from
// the task's results.
uint32_t CSessionUnitHost::RunUnitTask(int32_t code, std::string_view text, int32_t number, CInternalObject* unit,
                                       ole::ComPtr<ole::Dispatch>* object) {
  // Cleared first, so that a refusal or a failed run leaves the caller with null.
  if (object) *object = nullptr;
  // The limit itself is still accepted: 511 characters pass, 512 are refused before any task runs.
  if (text.size() > TaskRecord::kSecondTextLimit)
    return session_.ReportTask(__LINE__, codes::kTaskTextTooLong, session_.TaskMethodName(code), "identifier",
                               std::to_string(TaskRecord::kSecondTextLimit));
  // The record stays on this stack frame, which is enough because the run uses it only until
  // RunAndWait returns.
  TaskRecord record;
  record.secondText.assign(text);
  record.number = number;
  record.object = unit;
  const uint32_t r = session_.RunAndWait(code, &record);
  // The result object is handed over once, so it is fetched only for a caller that wants it.
  if (r == 0 && object) *object = session_.GetResultDispatch(code);
  return r;
}

InterchangeContext* CSessionWriteHost::Context() { return &session_; }
CControls& CSessionWriteHost::Controls() { return session_.Controls(); }
int16_t CSessionWriteHost::Operation() const { return session_.GetOperation(); }
uint32_t CSessionWriteHost::CreateTempStream(const std::string& prefix, CTempStream** out) {
  return session_.CreateTempStream(prefix, out);
}
void CSessionWriteHost::ReleaseTempStream(CTempStream* stream) { session_.ReleaseTempStream(stream); }
CTempStream* CSessionWriteHost::InterchangeStream() { return session_.OutputStream(); }
bool CSessionWriteHost::GuideVersion(std::string* version, std::string* release, std::string* third) {
  return units_.GuideVersions(version, release, third);
}
uint32_t CSessionWriteHost::GuideStandard(int32_t* standard) { return session_.GetGuideStandard(standard); }
bool CSessionWriteHost::ControlHeaderAnalysed() const { return session_.controlHeaderAnalysed_; }
uint32_t CSessionWriteHost::PrepareGuideForWrite() { return session_.PrepareGuideForWrite(); }
const std::string& CSessionWriteHost::StandardImplementation() const { return session_.standardImplementation_; }
void CSessionWriteHost::SetControlNumber(const std::string& number) { session_.SetControlNumber(number); }
void CSessionWriteHost::ReplaceTaskDependency(int32_t task, int32_t prerequisite) {
  // The one-element list replaces all prerequisites the task had; it does not add to them.
  session_.ReplaceDependencies(task, {prerequisite});
}
// The lists get units_, not this host, because groups and sets see the session through the unit
// host.
std::unique_ptr<GroupUnits> CSessionWriteHost::MakeGroupList() { return MakeModelGroupList(&units_); }
std::unique_ptr<LooseSetUnits> CSessionWriteHost::MakeLooseSetList() { return MakeModelLooseSetList(&units_); }

// ---------------------------------------------------------------- writing

bool CInternalInterchange::HasWriter() const { return writer_ && writer_->HasWriter(); }

// Counts the groups of the current interchange, or its loose sets when it has no group. Two groups
// holding five sets give 2; no group and three loose sets give 3; no current interchange gives 0.
int32_t CInternalInterchange::WriterCount() const {
  CGenInterchange* current = writer_ ? writer_->Current() : nullptr;
  if (!current) return 0;
  if (current->GroupCount() > 0) return current->GroupCount();
  return current->Sets() ? current->Sets()->Count() : 0;
}

uint32_t CInternalInterchange::PrepareGuideForWrite() {
  CImpGuideObject* guide = GetImpGuideObject();
  if (!guide) {
    // With no guideline current, the reader selects one by agency. The guide is asked for again
    // afterwards, since a code of 0 alone does not prove that one is there.
    if (const uint32_t r = reader_->SelectGuideByAgency()) return r;
    guide = GetImpGuideObject();
    if (!guide) return ReportTask(__LINE__, codes::kTaskNoGuideline);
  }
  standardImplementation_ = guide->GetStandardImplementation();
  // The three parts are joined without a separator: "004", "010" and an empty industry give
  // "004010". Wanted and loaded version are equal here because the guideline itself dictates the
  // version to write.
  wantedVersion_ = guide->GetVersion() + guide->GetRelease() + guide->GetIndustry();
  loadedVersion_ = wantedVersion_;
  // The control header of the guideline's standard.
  int32_t standard = kStandardUnknown;
  if (const uint32_t r = GetGuideStandard(&standard)) return r;
  if (const uint32_t r = controls_.SetStandard(standard)) return r;
  if (const uint32_t r = reader_->AnalyzeControlHeader()) return r;
  // Set only when every step above succeeded. The writer reads it through ControlHeaderAnalysed;
  // after a failure it keeps its former value, although the version texts may already be new.
  controlHeaderAnalysed_ = true;
  return 0;
}

uint32_t CInternalInterchange::PrepareForWrite(const char* methodName) {
  // Outside a generate session every write task is refused, whatever the
  // engine's break settings say.
  if (operation_ != kOperationGenerate) {
    ReportTask(__LINE__, codes::kTaskNotGenerating, methodName);
    return codes::MessageNumber(codes::kTaskNotGenerating);
  }
  if (!writer_) return NotBuilt(methodName);
  // The count before and after shows whether the preparation itself began an interchange. From 0
  // to 1 sets freshWriter_, and TASK_BEGIN_INTERCHANGE then adds nothing; 1 and still 1 clears it,
  // and that task begins a further interchange. The preparation therefore has to come before the
  // branch of the same task.
  const size_t before = writer_->WriterCount();
  const uint32_t r = writer_->PrepareForWrite(methodName);
  freshWriter_ = writer_->WriterCount() > before;
  return r;
}

// Decides whether a group or set may begin with the given security form: 0 lets it go on, anything
// else is the code to return. Forms other than 1 and 2 pass without a check, so neither the
// standard nor the crypt engine matters to them.
uint32_t CInternalInterchange::SecuredBegin(int32_t standard, int32_t securityForm, const char* method) {
  if (securityForm != 1 && securityForm != 2) return 0;
  // The secured sections are X12's.
  if (standard == kStandardEdifact) {
    const uint32_t r = ReportTask(__LINE__, codes::kTaskX12Only, method);
    // The report can come back as 0, and 0 would read as permission here, so the message number
    // takes its place.
    return r ? r : codes::MessageNumber(codes::kTaskX12Only);
  }
  if (!unitHost_->HasCryptEngine()) {
    const uint32_t r = ReportTask(__LINE__, codes::kSecurityUnavailable);
    return r ? r : codes::kSecurityUnavailable;
  }
  return 0;
}

uint32_t CInternalInterchange::WriteTask(int32_t code, TaskRecord* record, TaskResult& result) {
  switch (code) {
    case TASK_APPEND_FILE:
    case TASK_SEND:
    case TASK_SET_GRADE_OF_SERVICE:
    case TASK_SET_DEFERRED_DELIVERY:
    case TASK_SET_ACKNOWLEDGMENT:
    case TASK_CREATE_ACKNOWLEDGMENT:
    case TASK_CREATE_DELIVERYNOTICE:
    case TASK_SET_DELIVERYNOTICE: return DeliveryTask(code, record, result);
    // These branches take the record by reference, so it must not be null for their codes; the
    // delivery tasks above get the pointer as it is.
    default: return WriteBranch(code, *record, result);
  }
}

// Runs one write task on the current interchange. writer_ and, where a branch uses it, Current()
// are followed without a test, so PrepareForWrite must have succeeded first. New groups, sets and
// segments go into the result as facades, for the operation to fetch with GetResultDispatch.
uint32_t CInternalInterchange::WriteBranch(int32_t code, TaskRecord& rec, TaskResult& result) {
  const char* method = TaskMethodName(code);
  switch (code) {
    case TASK_BEGIN_INTERCHANGE:
      // The preparation of this task began the interchange already.
      if (freshWriter_) return 0;
      return writer_->AddNewGenInterchange();
    case TASK_GEN_BEGIN_FUNCTIONAL_GROUP: {
      // The number is the security form here. It is checked before the group is added, so a
      // refused begin leaves no group behind in the interchange.
      if (const uint32_t r = SecuredBegin(writer_->Current()->Standard(), rec.number, method)) return r;
      CInternalObject* group = nullptr;
      if (const uint32_t r = writer_->Current()->AddFunctionalGroup(rec.secondText, rec.number, &group)) return r;
      result.object = HandOutFacade(kGroupClass, group, 0);
      return 0;
    }
    case TASK_GEN_BEGIN_TRANSACTIONSET: {
      TOLVEX_LOG2(kLogInfo, 0, kDoTask, "Begin transactionset.  Transaction ID = %s", rec.secondText);
      if (const uint32_t r = SecuredBegin(writer_->Current()->Standard(), rec.number, method)) return r;
      // This set hangs directly on the interchange, outside any group; the session lends its own
      // looseSetCount_ for it. TASK_GEN_CREATE_TRANSACTIONSET below is the counterpart for a set
      // inside a group.
      CInternalObject* set = nullptr;
      if (const uint32_t r =
              writer_->Current()->CreateTransactionSet(rec.secondText, &looseSetCount_, &set, rec.number))
        return r;
      result.object = HandOutFacade(kSetClass, set, 0);
      return 0;
    }
    // For this task the record's number is the commit mode, not a security form.
    case TASK_GEN_COMMIT: return WriteToFile(controls_.XmlOutput(), rec.number);
    case TASK_GEN_CREATE_TRANSACTIONSET: {
      auto* group = ObjectAs<CInternalGroup>(rec.object);
      // Without a group there is nothing to create the set in, and the caller learns it from a
      // nonzero code; the two closing branches below return 0 for a missing object instead.
      if (!group) return codes::kNothingMore;
      // The standard is taken from the group itself, not from the current interchange as in the
      // two begin branches.
      if (const uint32_t r = SecuredBegin(group->Standard(), rec.number, method)) return r;
      CInternalTransactionSet* set = nullptr;
      if (const uint32_t r = group->CreateTransactionSet(rec.secondText, rec.number, &set)) return r;
      // A creation that returns 0 but gives no set ends the task with 0 and stores no object.
      if (set) result.object = HandOutFacade(kSetClass, set, 0);
      return 0;
    }
    case TASK_GEN_CLOSE_TRANSACTIONSET: {
      auto* set = ObjectAs<CInternalTransactionSet>(rec.object);
      if (!set) return 0;
      // Closing is left to the list that owns the set. A set that belongs to no list ends with 0
      // and nothing is done.
      if (CInternalTransactionSets* list = set->OwnerList()) return list->Close(set);
      return 0;
    }
    case TASK_GEN_CLOSE_GROUP: {
      auto* group = ObjectAs<CInternalGroup>(rec.object);
      if (!group) return 0;
      // As with sets, the owning list closes the group, and a group outside a list is left alone.
      if (CInternalGroups* list = group->List()) return list->Close(group);
      return 0;
    }
    case TASK_SET_HEADER_ELEMENT: {
      CGenInterchange* gen = writer_->Current();
      if (!gen->Header()) return 0;
      // The header is assigned by the rules of the interchange's standard. For a standard that is
      // neither of the two, no value is assigned and the task ends with 0.
      if (gen->Standard() == kStandardX12)
        return gen->AssignControlHeader_X12(rec.elementKey, rec.value, rec.compositeKey);
      if (gen->Standard() == kStandardEdifact)
        return gen->AssignControlHeader_EDIFACT(rec.elementKey, rec.value, rec.compositeKey);
      return 0;
    }
    case TASK_SET_TRAILER_ELEMENT: {
      CInternalDataSegment* trailer = writer_->Current()->Trailer();
      if (!trailer) return 0;
      // Unlike the header, the trailer takes the value directly on its segment, the same way for
      // every standard.
      return trailer->SetElementValue(rec.elementKey, rec.value, rec.compositeKey, -1);
    }
    case TASK_GET_INTERCHANGE_HEADER:
    case TASK_GET_INTERCHANGE_TRAILER: {
      // Both codes share this branch; the flag picks the segment and, when it is absent, the
      // matching message.
      const bool header = code == TASK_GET_INTERCHANGE_HEADER;
      CInternalDataSegment* segment = header ? writer_->Current()->Header() : writer_->Current()->Trailer();
      if (!segment) return ReportTask(__LINE__, header ? codes::kTaskNoHeader : codes::kTaskNoTrailer);
      result.object = HandOutFacade(kSegmentClass, segment, 0);
      return 0;
    }
    default: return NotBuilt(method);
  }
}

uint32_t CInternalInterchange::WriteToFile(int32_t xmlFlag, int32_t commitFlag) {
  // A session without a writer is answered by NotBuilt under this operation's name, as in
  // CloseWrite; the work itself is the writer's.
  if (!writer_) return NotBuilt("WriteToFile()");
  return writer_->WriteToFile(xmlFlag, commitFlag);
}

uint32_t CInternalInterchange::CloseWrite(int32_t xmlFlag) {
  if (!writer_) return NotBuilt("CloseWrite()");
  return writer_->CloseWrite(xmlFlag);
}

}  // namespace tolvex::engine
