#pragma once
// What a generate session offers its writers (WriteHost) and the groups and
// transaction sets it writes (UnitHost). Both forward to the session; the
// unit host keeps the guideline steps of every set id written, so that sets
// of different ids can be open at once.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/model/UnitHost.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "Tolvex/write/SetWriter.h"
#include "Tolvex/write/WriteHost.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

class CInternalInterchange;
class CImpGuideManager;

class CSessionUnitHost : public UnitHost, private WalkPlans {
 public:
  explicit CSessionUnitHost(CInternalInterchange& session) : session_(session) {}

  InterchangeContext* Context() override;
  int32_t Operation() const override;
  std::string StandardVersion() const override;
  void Notify(int32_t severity, std::string_view text) override;
  uint32_t CreateTempStream(std::string_view prefix, CTempStream** out) override;
  void ReleaseTempStream(CTempStream* stream) override;
  uint32_t LoadSetSteps(std::string_view agency, std::string_view version, std::string_view setId) override;
  uint32_t SetStepAt(std::string_view setId, int32_t index, const SetStep** out) override;
  std::unordered_map<std::string, int32_t>* ResolvedSteps(std::string_view setId) override;
  uint32_t SelectGuideByVersion(std::string_view agency, std::string_view version, std::string_view release) override;
  bool GuideVersions(std::string* version, std::string* release, std::string* third) override;
  uint32_t PrepareSegment(std::string_view segmentId, std::unique_ptr<CInternalDataSegment>* out) override;
  std::string SecuritySetting() const override;
  bool HasCryptEngine() const override;
  std::unique_ptr<SetGenerator> CreateSetGenerator() override;
  std::unique_ptr<SetStore> CreateSetStore(AssignedSetOwner* owner) override;
  // A task of the session on one of its groups or sets (2044, 2045, 2084):
  // the task's code; *object its object result.
  uint32_t RunUnitTask(int32_t code, std::string_view text, int32_t number, CInternalObject* unit,
                       ole::ComPtr<ole::Dispatch>* object) override;
  // The guideline's segment reference at a step sequence of a set whose
  // steps were loaded; null past the end.
  ole::ComPtr<ole::Dispatch> TransactionStep(std::string_view setId, int32_t position) override;

  // The steps of the sets written so far go (the session's tables are cleared).
  void Clear() {
    steps_.clear();
    last_ = nullptr;
    ++loads_;
  }

 private:
  // A set's steps, and the agency, version and guideline they were loaded for.
  struct LoadedSteps {
    std::unique_ptr<CInternalSetsTable> table;
    std::string agency, version;
    const void* guide = nullptr;
    std::unordered_map<std::string, int32_t> resolved;
    WalkPlan plan;  // the set writer's, built from these steps
    std::vector<NamedStep> named;
  };
  WalkPlan* PlanOf(std::string_view setId) override;
  // The set id's entry, the last one asked for first.
  LoadedSteps* Find(std::string_view setId);
  // The engine's guideline manager (null without one).
  CImpGuideManager* Manager();

  CInternalInterchange& session_;
  std::map<std::string, LoadedSteps, std::less<>> steps_;  // by set id
  std::string lastId_;
  LoadedSteps* last_ = nullptr;
  // The manager last found, and the engine and guides it was found for.
  CImpGuideManager* manager_ = nullptr;
  const void* managerEngine_ = nullptr;
  const void* managerGuides_ = nullptr;

  // LoadSetSteps when the steps are not loaded as asked: out of line, so the
  // usual call (loaded already) stays short.
  [[gnu::noinline]] uint32_t LoadSetStepsAnew(CImpGuideManager& manager, LoadedSteps* loaded, std::string_view agency,
                                              std::string_view version, std::string_view setId);

 public:
  uint32_t LoadSetStepsNoted(StepsNote& note, std::string_view agency, std::string_view version,
                             std::string_view setId) override;
  uint64_t StepsLoads() const override { return loads_; }

 private:
  // Counts every load and every drop of steps (a note of an older count no
  // longer holds).
  uint64_t loads_ = 1;
};

class CSessionWriteHost : public WriteHost {
 public:
  CSessionWriteHost(CInternalInterchange& session, CSessionUnitHost& units) : session_(session), units_(units) {}

  InterchangeContext* Context() override;
  CControls& Controls() override;
  int16_t Operation() const override;
  uint32_t CreateTempStream(const std::string& prefix, CTempStream** out) override;
  void ReleaseTempStream(CTempStream* stream) override;
  CTempStream* InterchangeStream() override;
  bool GuideVersion(std::string* version, std::string* release, std::string* third) override;
  uint32_t GuideStandard(int32_t* standard) override;
  bool ControlHeaderAnalysed() const override;
  uint32_t PrepareGuideForWrite() override;
  const std::string& StandardImplementation() const override;
  void SetControlNumber(const std::string& number) override;
  void ReplaceTaskDependency(int32_t task, int32_t prerequisite) override;
  std::unique_ptr<GroupUnits> MakeGroupList() override;
  std::unique_ptr<LooseSetUnits> MakeLooseSetList() override;

 private:
  CInternalInterchange& session_;
  CSessionUnitHost& units_;
};

}  // namespace tolvex::engine
