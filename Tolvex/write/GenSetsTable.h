#pragma once
// CGenSetsTable: writes one transaction set (or message) in guideline
// order. It walks the set's guideline steps from the first to the last,
// enters, repeats and leaves loops, and asks the store of assigned elements
// to write what was assigned under each step key for the current loop
// instance, so the output follows the guideline whatever order values were
// assigned in.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/validation/InternalLoops.h"
#include "Tolvex/validation/InternalSetsTable.h"

namespace tolvex::engine {

class InterchangeContext;
class SetStepSource;

// What the walk knows of one set's loaded steps, built once: the steps by
// sequence, each step's loop path as loop ids, and the steps the walk may
// pass over when the store holds nothing there.
struct WalkPlan {
  bool built = false;
  std::vector<const SetStep*> steps;                 // [sequence]; [0] unused
  std::vector<std::vector<std::string_view>> paths;  // each step's loop ids (SetStep::LoopIdPath)
  // A loop start: the loop's last step (nested loops included) when every
  // step of the loop lies in the start's area under its path; else 0.
  std::vector<int32_t> loopEnd;
  // The last of the steps right after this one at its level in its loop,
  // none a loop start, in rising positions of its area; 0: none.
  std::vector<int32_t> runEnd;
  // A loop start with a loopEnd: whether the loop's own steps (those of
  // nested loops aside) come in rising positions up to its last step.
  std::vector<char> rising;

  void Clear() { *this = WalkPlan(); }
  // Reads the steps from source; false when a step cannot be read.
  bool Build(SetStepSource& source);
  int32_t Count() const { return static_cast<int32_t>(steps.size()) - 1; }
};

// The guideline steps of one set, by sequence from 1.
class SetStepSource {
 public:
  virtual ~SetStepSource() = default;
  // Loads the steps of setId for agency and version (and selects the
  // guideline that holds them); 0 or a code.
  virtual uint32_t LoadSetSteps(const std::string& agency, const std::string& version, const std::string& setId) = 0;
  // 0 with the step or nullptr past the last; or a code.
  virtual uint32_t StepAt(int32_t sequence, const SetStep** out) = 0;
  // A plan kept with the loaded steps (dropped whenever they are loaded
  // again), asked after each load; none: the walk builds its own.
  virtual WalkPlan* KeptPlan() { return nullptr; }
};

// What the writer asks of the store of assigned elements.
class AssignedStepStore {
 public:
  virtual ~AssignedStepStore() = default;
  virtual void ResetLoopSections() = 0;
  // Writes the segments assigned under stepKey for that loop instance;
  // *written is set when it wrote any.
  virtual uint32_t WriteStep(const std::string& requirement, const std::string& loopSection, int32_t area,
                             const std::string& stepKey, int32_t loopInstance, int32_t* written, int32_t xml) = 0;
  // The same for a step of the set: by default under its 14-digit key.
  virtual uint32_t WriteStepOf(const SetStep& step, int32_t loopInstance, int32_t* written, int32_t xml);
  virtual uint32_t FlushAll() = 0;       // commit mode 0
  virtual uint32_t FlushFinished() = 0;  // modes other than 0 and 1
  // The same with the step's loop path split into loop ids.
  virtual uint32_t WriteStepAt(const SetStep& step, const std::vector<std::string_view>& path, int32_t loopInstance,
                               int32_t* written, int32_t xml) {
    (void)path;
    return WriteStepOf(step, loopInstance, written, xml);
  }
  // Asked when a loop start wrote nothing: false when nothing is held for
  // that pass of the loop, so that the walk may pass over the loop's steps.
  virtual bool HoldsLoopPass(const SetStep& start, const std::vector<std::string_view>& path, int32_t loopInstance) {
    (void)start;
    (void)path;
    (void)loopInstance;
    return true;
  }
  // The first place (area, position) after the step's that is held in the
  // loop instance of the step (INT32_MAX for both: none); false when not
  // known, so that no step may be passed over.
  virtual bool NextHeldPlace(const SetStep& step, const std::vector<std::string_view>& path, int32_t loopInstance,
                             int32_t* area, int32_t* position) {
    (void)step;
    (void)path;
    (void)loopInstance;
    (void)area;
    (void)position;
    return false;
  }
  // Whether the loop instance of the step holds nothing after the step's
  // place: no list at a later place and no nested loop (none flushed);
  // false when not known, so that no step may be passed over.
  virtual bool HoldsNothingAfter(const SetStep& step, const std::vector<std::string_view>& path, int32_t loopInstance) {
    (void)step;
    (void)path;
    (void)loopInstance;
    return false;
  }
  // Instances assigned to the loop of that loop section; -1 not known.
  virtual int32_t AssignedInstances(const std::string& loopSection) {
    (void)loopSection;
    return -1;
  }
  // The same for the loop section of a loop start, split into loop ids.
  virtual int32_t AssignedInstancesAt(const SetStep& start, const std::vector<std::string_view>& path) {
    (void)path;
    return AssignedInstances(start.LoopIdPath());
  }
};

class CGenSetsTable {
 public:
  CGenSetsTable(InterchangeContext* context, SetStepSource* steps) : context_(context), steps_(steps) {}

  uint32_t Initialize(const std::string& setId) {
    setId_ = setId;
    return 0;
  }
  // mode 0: final preparation (flush every loop section), 1: keep the walk's
  // result, other: flush the finished ones.
  uint32_t Generate(int32_t mode, const std::string& agency, const std::string& version, int32_t xml,
                    AssignedStepStore& store);
  uint32_t StartWriteTransaction(const std::string& agency, const std::string& version);
  uint32_t GetNextTransactionStep();
  // Answers as CInternalSetsTable::IsRestartCurrentLoop; *next may be replaced.
  int32_t IsRestartCurrentLoop(const SetStep** next);
  void ProcessStep();
  bool IsSegmentCurrent(const std::string& segmentId);
  int32_t GetCurrentLoopInstance() const;

  const std::string& setId() const { return setId_; }
  const SetStep* CurrentStep() const { return current_; }
  CInternalLoops& loops() { return loops_; }
  // Running use count of a step in this walk (reset when the step is taken).
  int32_t UseCount(int32_t sequence) const;

 private:
  void Take(const SetStep* step);
  // The step at a sequence, from the plan when there is one.
  uint32_t StepAt(int32_t sequence, const SetStep** out);
  // After a step: passes over the steps that follow when the store holds
  // nothing there (the steps of a loop pass, or a run of steps of a loop).
  void PassUnheld(const SetStep& step, int32_t written, int32_t loopInstance);
  uint32_t ReportLoops(int32_t line);
  // The number of passes a loop may make: its repeat and the instances the
  // store holds for it; 0 when neither is known.
  int32_t RepeatBound(const CInternalLoop& loop) const;
  // What the store holds for the loop (AssignedInstances of its section).
  int32_t AssignedTo(const CInternalLoop& loop) const;

  InterchangeContext* context_;
  SetStepSource* steps_;
  AssignedStepStore* store_ = nullptr;
  std::string setId_;
  CInternalLoops loops_;
  const SetStep* current_ = nullptr;
  int32_t stepIndex_ = 1;
  std::vector<int32_t> useCounts_;  // by sequence
  // The loop section of each loop entered, by the sequence of its first
  // step (the walk's steps stay where they are while it runs).
  void NoteLoopSection(const SetStep& step);
  const std::string& LoopSectionOf(int32_t sequence) const;
  std::vector<const std::string*> loopSections_;
  std::map<int32_t, const std::string*> otherLoopSections_;  // sequences below 0
  WalkPlan ownPlan_;                                         // without a kept plan, built for each walk
  WalkPlan* plan_ = nullptr;                                 // the walk's plan once built
};

}  // namespace tolvex::engine
