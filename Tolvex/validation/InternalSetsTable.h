#pragma once
// The step table of one interchange: walks the segment references (steps)
// of one transaction set of the guideline with a stack of the open loops and
// one saved copy of both, so that verification can try a segment further
// down and fall back. The set's references are read once from the SEF
// engine into the table; the walk calls no dispatch member afterwards. The
// running use count of every step lives here, per interchange, not in the
// guideline's shared objects.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/ImpGuideMgr/SefDrivers.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/validation/InternalLoops.h"
#include "Tolvex/validation/SegmentStep.h"

namespace tolvex::ole {
class Variant;
}

namespace tolvex::engine {

class InterchangeContext;
class CControls;
class CImpGuideManager;
class CImpGuideObject;
class GuideUser;

// What a step's mask makes of one element (or component) position: its
// requirement and lengths there.
struct StepElement {
  std::string requirement;
  int32_t minLength = 0;
  int32_t maxLength = 0;
  std::vector<StepElement> components;  // of a composite position
};

// A maximum use text as a number into *limit; false for one that is not a
// whole number (">1" or empty: no maximum).
bool ParseUseLimit(std::string_view text, int64_t* limit);
// A use count against a maximum: 0 over it, 1 equal to it, 2 below it or
// no maximum.
inline int32_t UseAgainstLimit(int32_t count, bool hasLimit, int64_t limit) {
  if (!hasLimit) return 2;
  if (count > limit) return 0;
  return count == limit ? 1 : 2;
}

// One segment reference of the set, as the guideline gives it: the
// attributes a data segment takes, and the rest of the step.
struct SetStep : SegmentStep {
  int32_t maximumLoop = 0;  // above 0 only where a loop starts
  std::string segmentId;
  std::string ordinalNumberInStep;
  std::string currentLoop;
  int32_t loopPosition = 0;
  SefObject object;  // the guideline's reference itself
  // For a step with a mask: its element positions from 1 as the mask makes
  // them (empty for a step without one: the definition applies as it is).
  std::vector<StepElement> maskedElements;
  // The later steps of the same place with the same segment id, in order:
  // for a loop start the later loop starts of its level, else the later
  // steps of its loop (not of a nested one), up to where that place ends.
  std::vector<int32_t> laterSameSegment;
  // The steps after this one that the walk passes the same way whatever the
  // segment, while no step there takes it: it only opens and leaves loops
  // nested in the innermost open loop, whose level is this step's, and never
  // goes back to that loop's start or leaves it. 0: no such step.
  int32_t regionEnd = 0;
  // At regionEnd: the loops open above the innermost one (their first
  // steps), and the last loop left on the way (0: none).
  std::vector<int32_t> regionLoops;
  int32_t regionLastLeft = 0;
  // A mandatory step of the region that counts as missing when the walk
  // passes it inside an instance of the innermost loop.
  bool regionMandatory = false;
  // The segment ids of the region's steps (see SegmentIdKey), sorted.
  std::vector<uint64_t> regionIds;

  // SegmentIdKey of segmentId.
  uint64_t idKey = 0;
  // maximumUseDesc as a number, when it is one (">1" or empty: no maximum).
  bool hasUseLimit = false;
  int64_t useLimit = 0;
  // The leading number of ordinalNumberInStep, as a loop record takes it.
  int32_t loopOrdinal = 0;
  // Optional, opens no loop and is at the level of the step before it: the
  // walk enters it from there without a loop move or a finding.
  bool plainOptional = false;
  // The plain optional steps right after this one: the last of them (0:
  // none) and their segment ids (see SegmentIdKey), sorted.
  int32_t plainRunEnd = 0;
  std::vector<uint64_t> plainRunIds;

  // The loop ids of the loops around the step, outermost first, joined by
  // ";": each loop's own id where the guideline gives one, else its first
  // segment id (as in loopSection). Empty when it is loopSection itself.
  std::string loopIds;

  bool OpensLoop() const { return maximumLoop > 0; }
  const std::string& LoopIdPath() const { return loopIds.empty() ? loopSection : loopIds; }
  // Whether each id of path names the step's loop at its level, outermost
  // first, by the loop's first segment id or by its own loop id.
  bool NamesLoops(const std::vector<std::string_view>& path) const;
  // The loop at a level from 0: its own id, its first segment id (empty past
  // the innermost).
  std::string_view LoopIdAt(size_t level) const;
  std::string_view LoopSegmentAt(size_t level) const;
  LoopStep AsLoop() const { return {area, segmentId, ordinalNumberInStep, loopLevel, maximumLoop, requirement}; }
  LoopStepView LoopView() const { return {area, segmentId, loopOrdinal, loopLevel, maximumLoop, requirement}; }
  // UseAgainstLimit with the step's maximum use.
  int32_t UseAt(int32_t count) const { return UseAgainstLimit(count, hasUseLimit, useLimit); }
  // Whether the step is for the segment id (idKey its SegmentIdKey).
  bool IsFor(std::string_view id, uint64_t key) const {
    return key && idKey ? key == idKey : SameIdNoCase(segmentId, id);
  }
};

// A segment id as one number, the same for ids equal without case (see
// SameIdNoCase); 0 for an empty id or one longer than 7 characters.
inline uint64_t SegmentIdKey(std::string_view id) {
  if (id.empty() || id.size() > 7) return 0;
  uint64_t key = static_cast<uint64_t>(id.size()) << 56;
  for (size_t i = 0; i < id.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(id[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    key |= static_cast<uint64_t>(c) << (8 * i);
  }
  return key;
}

// The references of one set, read once.
struct SetSteps {
  std::string setId;
  const void* source = nullptr;
  SefObject set;               // the guideline's CSefSets
  std::vector<SetStep> steps;  // steps[n - 1] has sequence n
};

class CInternalSetsTable : public CInternalObject {
 public:
  // Results of IsRestartCurrentLoop.
  enum : int32_t {
    kLookupFailed = 0,
    kLoopRestarted = 1,
    kLoopStartMissing = 2,
    kNoLoopOpen = 4,
    kSameLoop = 5,
    kPopFailed = 6,
  };

  CInternalSetsTable() = default;
  ~CInternalSetsTable() override;

  uint32_t Bind(InterchangeContext* context);

  // Reads every reference of the guideline's set (a CSefSets) into the table
  // and makes its first step current. source names the guideline the set
  // came from: loading the same set id from the same source again (as every
  // header of that set does) only restarts the walk.
  uint32_t LoadSet(const SefObject& set, const std::string& setId, const void* source = nullptr);
  // The guideline manager finds the guideline that holds the set for agency
  // and version (it may switch *guide), then LoadSet.
  // The found guideline becomes the user's current one.
  uint32_t LoadTransactionsetTable(CImpGuideManager& manager, GuideUser* user, const std::string& agency,
                                   const std::string& version, const std::string& setId, CImpGuideObject** guide);
  // For the sefSetsTable object: from the user's current guideline; a
  // failure throws ole::DispatchException with the engine's last error.
  void LoadTransactionSet(CImpGuideManager& manager, GuideUser* user, const std::string& agency,
                          const std::string& version, const std::string& setId);
  // The guideline the set came from is given up: the table forgets the set.
  void ForgetSet();

  uint32_t GetSegmentRefObject(int32_t sequence, const SetStep** out, int32_t* found) const;
  uint32_t AdvanceStep();
  // The walk past the current step's region (see SetStep::regionEnd) at once,
  // as AdvanceStep step by step would go, when no step there has the segment
  // id idKey (SegmentIdKey), the innermost loop is the region's and passing
  // it finds no missing step. The region's last step, now current; null
  // when the walk must go step by step.
  const SetStep* PassRegion(uint64_t idKey);
  // The walk past the steps after the current one that go on at its loop
  // level without opening a loop, as AdvanceStep step by step would go,
  // while none of them is for the segment id (idKey its SegmentIdKey) or
  // mandatory. The last step passed, now current; null when none.
  const SetStep* PassOptionalRun(std::string_view id, uint64_t idKey);
  // sequence and step: the step the walk moves to; step may be replaced by
  // the first step of a loop that restarts.
  int32_t IsRestartCurrentLoop(int32_t sequence, int32_t& step);
  uint32_t ProcessStep();
  uint32_t NextValidStepPointer();

  // The current step (null when none).
  const SetStep* CurrentStep() const { return StepAt(current_); }
  // fresh 1: fetched again from the guideline's set.
  uint32_t GetCurrentStep(SefObject* out, int32_t fresh);
  // segmentId: the tag of the segment that asked (for the report).
  uint32_t GetCurrentStepDriver(const SetStep** out, const std::string& segmentId) {
    *out = CurrentStep();
    return *out ? 0 : ReportNoCurrentStep(segmentId);
  }
  std::string GetCurrentStepSegmentId() const;
  // Inline: asked at every segment placed.
  int32_t GetCurrentStepMaxUseCount() const {
    return CurrentStep() ? useCounts_[static_cast<size_t>(current_ - 1)] : 0;
  }
  void SetCurrentStepMaxUseCount(int32_t count) {
    if (CurrentStep()) useCounts_[static_cast<size_t>(current_ - 1)] = count;
  }

  uint32_t SaveCurrentSettings();
  uint32_t RestoreSavedSettings();
  void ReleaseSteps();
  uint32_t Restart();

  int32_t IsLoopValid(const std::string& loopId);
  // True at once for an empty loop id; else true with key and area when the
  // set gives a key.
  bool GetLoopKey(const std::string& loopId, int32_t* area, std::string* key);
  bool SetContainsSegment(const std::string& segmentId) const;
  // Copies the current step into a segment that has no step yet.
  void CopyStepAttributes(SegmentStep& target, bool noStep) const;

  int32_t IsCurrentStepSegment(const std::string& segmentId, int32_t loopAware) const {
    return IsCurrentStepSegment(segmentId, SegmentIdKey(segmentId), loopAware);
  }
  // idKey: SegmentIdKey(segmentId).
  int32_t IsCurrentStepSegment(std::string_view segmentId, uint64_t idKey, int32_t loopAware) const {
    const SetStep* s = CurrentStep();
    if (!s || !s->IsFor(segmentId, idKey)) return 0;
    if (!loopAware) return 1;
    return IsStepLoopStart() || IsInnermostLoopRestartOrNone() ? 1 : 0;
  }
  int32_t IsStepLoopStart() const;
  int32_t RestartAllLoops();
  int32_t IncrementLoopCount();
  int32_t IsInnermostLoopRestartOrNone() const;
  int32_t IsInnermostLoopMandatoryOrNone() const;
  int32_t IsOutermostLoopRestartOrNone() const;
  int32_t HasInnermostLoopRepeated() const;

  // For the sefSetsTable object.
  int32_t SegmentReferenceCount() const;
  // index: a short or long integer or a decimal text (also by reference);
  // another type reports 0x2FD8 and throws ole::DispatchException.
  SefObject GetSegmentReferences(const ole::Variant& index);

  const std::string& transactionSetId() const { return transactionSetId_; }
  int32_t lastLeftLoopCount() const { return lastLeftLoopCount_; }
  const std::string& lastLeftLoopId() const { return lastLeftLoopId_; }
  CInternalLoops& loops() { return loops_; }
  const CInternalLoops& loops() const { return loops_; }
  // Steps read through dispatch since construction (loading only).
  uint64_t dispatchReads() const { return dispatchReads_; }
  // Regions PassRegion passed since construction.
  uint64_t regionsPassed() const { return regionsPassed_; }
  // Runs PassOptionalRun passed since construction.
  uint64_t runsPassed() const { return runsPassed_; }

 private:
  const SetStep* StepAt(int32_t sequence) const {
    return sequence >= 1 && static_cast<size_t>(sequence) <= stepCount_ ? &firstStep_[sequence - 1] : nullptr;
  }
  // steps_ (null to forget it), and the walk's view of its steps.
  void KeepSteps(std::shared_ptr<const SetSteps> steps);
  uint32_t ReportNoCurrentStep(const std::string& segmentId);
  void MakeCurrent(int32_t sequence) { current_ = sequence; }
  uint32_t ReportInconsistent();
  void Log(const std::string& text) const;

  InterchangeContext* context_ = nullptr;
  int32_t lastLeftLoopCount_ = 0;
  std::string lastLeftLoopId_;
  CInternalLoops loops_;
  int32_t savedSequence_ = 0;
  int32_t current_ = 0;  // sequence of the current step; 0: none
  std::string transactionSetId_;
  std::string savedTransactionSetId_;
  CInternalLoops savedLoops_;
  std::shared_ptr<const SetSteps> steps_;
  // steps_->steps, read by the walk without going through steps_.
  const SetStep* firstStep_ = nullptr;
  size_t stepCount_ = 0;
  std::vector<int32_t> useCounts_;  // by sequence - 1
  uint64_t dispatchReads_ = 0;
  uint64_t regionsPassed_ = 0;
  uint64_t runsPassed_ = 0;

 public:
  // The controls the bound context's Option answers from, read in place of
  // asking it; none for another context. Bind forgets them.
  void ReadOptionsFrom(const InterchangeContext* context, const CControls* controls) {
    options_ = context && context == context_ ? controls : nullptr;
  }

 private:
  int32_t ContextOption(int32_t index) const;
  // ProcessStep, compiled into the walk.
  uint32_t EnterStep();

  const CControls* options_ = nullptr;
};

}  // namespace tolvex::engine
