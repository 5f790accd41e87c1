/*
 * Walks the guideline steps of one transaction set and has the store write what it holds for each
 * step and loop instance, so output follows the guideline order. Generate drives the walk:
 * StartWriteTransaction loads the steps and takes the first, then each round writes the current
 * step, marks the open loops if something was written, passes over steps the store holds nothing
 * for, and asks GetNextTransactionStep for the next. That method enters loops and leaves the
 * choice between repeating and leaving them to IsRestartCurrentLoop. The WalkPlan, built once per
 * loaded set, says where skipping is possible; without a plan the walk reads its steps from the
 * source.
 */
#include "Tolvex/write/GenSetsTable.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"

namespace tolvex::engine {

// Steps are raw pointers and paths are string views, so a plan is usable only while the loaded
// steps stay in place. A read failure clears everything and leaves built false, and the walk then
// goes on without a plan.
bool WalkPlan::Build(SetStepSource& source) {
  Clear();
  // The unused entry 0 lets a step's sequence serve directly as its index in all the plan's
  // vectors.
  steps.push_back(nullptr);
  for (int32_t sequence = 1;; ++sequence) {
    const SetStep* step = nullptr;
    if (source.StepAt(sequence, &step) != 0) {
      Clear();
      return false;
    }
    if (!step) break;
    steps.push_back(step);
  }
  const size_t n = steps.size();
  paths.resize(n);
  loopEnd.assign(n, 0);
  runEnd.assign(n, 0);
  rising.assign(n, 0);
  for (size_t i = 1; i < n; ++i) CAssignedElementsCenter::SplitPath(steps[i]->LoopIdPath(), paths[i]);
  for (size_t i = 1; i < n; ++i) {
    const SetStep& step = *steps[i];
    size_t j = i + 1;
    // Each step is compared with the one before it, so positions must rise strictly. With steps 4,
    // 5 and 6 at positions 20, 30 and 40 in one loop and a loop start at 7, runEnd is 6 for steps
    // 4 and 5, and 0 for step 6.
    while (j < n && !steps[j]->OpensLoop() && steps[j]->loopLevel == step.loopLevel && steps[j]->area == step.area &&
           steps[j]->loopSection == step.loopSection && steps[j]->position > steps[j - 1]->position)
      ++j;
    if (j - 1 > i) runEnd[i] = static_cast<int32_t>(j - 1);
    if (!step.OpensLoop()) continue;
    bool within = true;
    for (j = i + 1; j < n; ++j) {
      const SetStep& s = *steps[j];
      // The loop ends before a step of a lower level or another loop start of the same level;
      // deeper loop starts stay inside it. j is left at the first step outside, hence the j - 1
      // below.
      if (s.loopLevel < step.loopLevel || (s.loopLevel == step.loopLevel && s.OpensLoop())) break;
      const std::vector<std::string_view>& p = paths[j];
      if (s.area != step.area || p.size() < paths[i].size() || !std::equal(paths[i].begin(), paths[i].end(), p.begin()))
        within = false;
    }
    // loopEnd stays 0 when a step lies in another area or outside the start's path, which keeps
    // PassUnheld from jumping over this loop.
    if (!within) continue;
    loopEnd[i] = static_cast<int32_t>(j - 1);
    bool up = true;
    for (size_t k = i + 1, last = i; k < j && up; ++k) {
      const SetStep& s = *steps[k];
      // Steps of nested loops have positions of their own and must not disturb the comparison, so
      // last moves only over the loop's own steps.
      if (s.loopLevel != step.loopLevel || s.loopSection != step.loopSection) continue;
      up = s.position > steps[last]->position;
      last = k;
    }
    rising[i] = static_cast<char>(up);
  }
  built = true;
  return true;
}

uint32_t AssignedStepStore::WriteStepOf(const SetStep& step, int32_t loopInstance, int32_t* written, int32_t xml) {
  return WriteStep(step.requirement, step.LoopIdPath(), step.area, StepKey{step.area, step.position}.Text(),
                   loopInstance, written, xml);
}

uint32_t CGenSetsTable::Generate(int32_t mode, const std::string& agency, const std::string& version, int32_t xml,
                                 AssignedStepStore& store) {
  const char* method = "CGenSetsTable::Generate";
  try {
    TOLVEX_LOG(1, 1, method, "Committing Transactionset");
    // store_ borrows the caller's store for this walk only, so every way out sets it back to null.
    // It is set before the walk starts because RepeatBound and PassUnheld read it.
    store_ = &store;
    store.ResetLoopSections();
    uint32_t r = StartWriteTransaction(agency, version);
    if (r) {
      store_ = nullptr;
      return r;
    }
    while (current_) {
      const SetStep& step = *current_;
      const int32_t instance = GetCurrentLoopInstance();
      int32_t written = 0;
      // The split path belongs to the plan's step of that sequence, so it is used only when the
      // current step is that very object; otherwise the store gets the step alone.
      const uint32_t stored =
          plan_ && step.sequence > 0 && step.sequence <= plan_->Count() && plan_->steps[step.sequence] == &step
              ? store.WriteStepAt(step, plan_->paths[step.sequence], instance, &written, xml)
              : store.WriteStepOf(step, instance, &written, xml);
      if (stored) {
        store_ = nullptr;
        return stored;
      }
      // This has to come before PassUnheld, which may make a later step current; the segment would
      // then be compared with the wrong step and the loops might not be marked.
      if (written) IsSegmentCurrent(step.segmentId);
      PassUnheld(step, written, instance);
      r = GetNextTransactionStep();
      if (r) break;
    }
    store_ = nullptr;
    // Running out of steps is the normal end of a walk, so it counts as success here. A set that
    // has no first step has already returned the same code above, before any flush.
    if (r == codes::kWriteNoMoreSteps) r = 0;
    if (mode == 0) {
      store.FlushAll();
      return 0;
    }
    if (mode == 1) return r;
    store.FlushFinished();
    return 0;
  } catch (const std::exception& e) {
    store_ = nullptr;
    ErrorHandler(e, method);
    return codes::kFrameworkException;
  }
}

uint32_t CGenSetsTable::StartWriteTransaction(const std::string& agency, const std::string& version) {
  TOLVEX_LOG(1, 1, "CGenSetsTable::StartWriteTransaction", "Start Write Transaction called");
  stepIndex_ = 1;
  current_ = nullptr;
  loops_.RemoveAll();
  useCounts_.clear();
  loopSections_.clear();
  otherLoopSections_.clear();
  plan_ = nullptr;
  if (!steps_) return codes::kWriteNoMoreSteps;
  if (const uint32_t r = steps_->LoadSetSteps(agency, version, setId_)) return r;
  // Asked only after the load, because loading drops a kept plan. The walk's own plan is cleared
  // instead, since it may still point to the steps of an earlier load.
  WalkPlan* plan = steps_->KeptPlan();
  if (!plan) {
    plan = &ownPlan_;
    plan->Clear();
  }
  // A kept plan that is already built is reused as it is. If building fails, plan_ stays null,
  // StepAt asks the source and PassUnheld does nothing.
  if (plan->built || plan->Build(*steps_)) {
    plan_ = plan;
    loopSections_.assign(static_cast<size_t>(plan->Count()) + 1, nullptr);
    useCounts_.assign(static_cast<size_t>(plan->Count()) + 1, 0);
  }
  return GetNextTransactionStep();
}

uint32_t CGenSetsTable::StepAt(int32_t sequence, const SetStep** out) {
  if (!plan_) return steps_->StepAt(sequence, out);
  *out = sequence > 0 && sequence <= plan_->Count() ? plan_->steps[static_cast<size_t>(sequence)] : nullptr;
  return 0;
}

// Moves current_ forward without writing. The step it stops at is treated as already handled, so
// GetNextTransactionStep continues with the one after it and still decides there whether the loop
// repeats or ends.
void CGenSetsTable::PassUnheld(const SetStep& step, int32_t written, int32_t loopInstance) {
  if (!plan_ || !store_ || current_ != &step) return;
  const int32_t sequence = step.sequence;
  if (sequence <= 0 || sequence > plan_->Count() || plan_->steps[static_cast<size_t>(sequence)] != &step) return;
  const auto at = static_cast<size_t>(sequence);
  // A loop pass that holds nothing: the walk would visit each of its steps,
  // find nothing and leave the loop from its last one; it goes there at once
  // (the loops nested in it never opened, as none would repeat).
  const int32_t loopEnd = plan_->loopEnd[at];
  // For a loop start at 5 with loopEnd 9 and nothing held, step 9 becomes current and stepIndex_
  // becomes 10. A loopEnd of 0 or of the start itself leaves nothing to jump over.
  if (!written && loopEnd > sequence && !store_->HoldsLoopPass(step, plan_->paths[at], loopInstance)) {
    Take(plan_->steps[static_cast<size_t>(loopEnd)]);
    return;
  }
  // A loop pass that holds nothing after this step of the loop's own: the
  // walk would only pass the rest of the loop (its nested loops never
  // repeating) and stand at the loop's last step; it goes there at once.
  CInternalLoop* loop = nullptr;
  if (loops_.GetCurrentLoop(&loop) && loop && loop->stepPosition > 0 && loop->stepPosition <= sequence) {
    const auto start = static_cast<size_t>(loop->stepPosition);
    const int32_t last = plan_->loopEnd[start];
    const SetStep& first = *plan_->steps[start];
    // The step must be the loop's own, not one of a nested loop. Rising positions are required
    // because the store judges by place: without them a step still to come could hold values at an
    // earlier place and be lost.
    if (last > sequence && plan_->rising[start] && step.loopLevel == first.loopLevel &&
        step.loopSection == first.loopSection && store_->HoldsNothingAfter(step, plan_->paths[at], loopInstance)) {
      Take(plan_->steps[static_cast<size_t>(last)]);
      return;
    }
  }
  // Steps of the loop right after this one that hold nothing: each would
  // only become current.
  const int32_t runEnd = plan_->runEnd[at];
  if (runEnd <= sequence) return;
  int32_t area = INT32_MAX, position = INT32_MAX;
  // When the store knows of nothing further, both values are INT32_MAX and the whole run is
  // passed.
  if (!store_->NextHeldPlace(step, plan_->paths[at], loopInstance, &area, &position)) return;
  const StepKey held{area, position};
  int32_t last = sequence;
  while (last < runEnd) {
    const SetStep& next = *plan_->steps[static_cast<size_t>(last) + 1];
    // The comparison is strict, so the walk stops just before the held step. From position 20 with
    // a run of 30, 40 and 50 and values held at 50, the step at 40 becomes current and 50 is
    // fetched next.
    if (!(StepKey{next.area, next.position} < held)) break;
    ++last;
  }
  if (last > sequence) Take(plan_->steps[static_cast<size_t>(last)]);
}

void CGenSetsTable::Take(const SetStep* step) {
  current_ = step;
  ProcessStep();
}

void CGenSetsTable::ProcessStep() {
  if (!current_) return;
  // The next fetch always follows from the current step, so a jump forward or back to a loop's
  // start needs no other bookkeeping.
  stepIndex_ = current_->sequence + 1;
  const int32_t sequence = current_->sequence;
  if (sequence < 0) return;
  if (useCounts_.size() <= static_cast<size_t>(sequence)) useCounts_.resize(static_cast<size_t>(sequence) + 1);
  useCounts_[static_cast<size_t>(sequence)] = 0;
}

int32_t CGenSetsTable::UseCount(int32_t sequence) const {
  return sequence >= 0 && static_cast<size_t>(sequence) < useCounts_.size() ? useCounts_[static_cast<size_t>(sequence)]
                                                                            : 0;
}

uint32_t CGenSetsTable::ReportLoops(int32_t line) {
  const uint32_t r = context_ ? context_->ReportError(kSeverityError, "CGenSetsTable::GetNextTransactionStep", __FILE__,
                                                      line, codes::kStepTableInconsistent)
                              : 0;
  return r ? r : codes::kStepTableInconsistent;
}

// Compares the level of the next step with that of the current one. A deeper loop start opens a
// nested loop, and a plain step at the same or a deeper level is simply taken. In the other cases
// a loop may have to repeat or end first, which IsRestartCurrentLoop settles.
uint32_t CGenSetsTable::GetNextTransactionStep() {
  const SetStep* found = nullptr;
  if (const uint32_t r = StepAt(stepIndex_, &found)) return r;
  if (!found) return codes::kWriteNoMoreSteps;
  if (!current_) {
    if (found->OpensLoop()) {
      loops_.PushLoop(found->LoopView(), found->sequence);
      NoteLoopSection(*found);
    }
    Take(found);
    return 0;
  }
  const SetStep* next = found;
  if (found->OpensLoop()) {
    if (found->loopLevel > current_->loopLevel) {
      loops_.PushLoop(found->LoopView(), found->sequence);
      NoteLoopSection(*found);
      Take(found);
      return 0;
    }
    const int32_t answer = IsRestartCurrentLoop(&next);
    // No push here: a restarted loop is still on the stack with next set to its first step, and
    // for kSameLoop the new loop was already pushed. Only kNoLoopOpen leaves the push to this
    // method.
    if (answer == CInternalSetsTable::kLoopRestarted || answer == CInternalSetsTable::kSameLoop) {
      Take(next);
      return 0;
    }
    if (answer == CInternalSetsTable::kNoLoopOpen) {
      loops_.PushLoop(found->LoopView(), found->sequence);
      NoteLoopSection(*found);
      Take(found);
      return 0;
    }
    return ReportLoops(__LINE__);
  }
  if (found->loopLevel >= current_->loopLevel) {
    Take(found);
    return 0;
  }
  const int32_t answer = IsRestartCurrentLoop(&next);
  if (answer == CInternalSetsTable::kLoopRestarted || answer == CInternalSetsTable::kNoLoopOpen ||
      answer == CInternalSetsTable::kSameLoop) {
    Take(next);
    return 0;
  }
  return ReportLoops(__LINE__);
}

// Keeps the address of the step's path, not a copy; AssignedTo relies on that address to recognise
// a loop entered from the plan's step. Negative sequences cannot index the vector and go to the
// map.
void CGenSetsTable::NoteLoopSection(const SetStep& step) {
  if (step.sequence < 0) {
    otherLoopSections_[step.sequence] = &step.LoopIdPath();
    return;
  }
  const auto at = static_cast<size_t>(step.sequence);
  if (at >= loopSections_.size()) loopSections_.resize(at + 1, nullptr);
  loopSections_[at] = &step.LoopIdPath();
}

const std::string& CGenSetsTable::LoopSectionOf(int32_t sequence) const {
  static const std::string kNone;
  const std::string* section = nullptr;
  if (sequence >= 0) {
    if (static_cast<size_t>(sequence) < loopSections_.size()) section = loopSections_[static_cast<size_t>(sequence)];
  } else if (auto it = otherLoopSections_.find(sequence); it != otherLoopSections_.end()) {
    section = it->second;
  }
  return section ? *section : kNone;
}

// Uses store_ without a test, so callers must check it first.
int32_t CGenSetsTable::AssignedTo(const CInternalLoop& loop) const {
  // A loop entered from the plan's step: its section is that step's, split
  // once in the plan.
  const int32_t at = loop.stepPosition;
  if (plan_ && at > 0 && at <= plan_->Count() && static_cast<size_t>(at) < loopSections_.size()) {
    const SetStep& start = *plan_->steps[static_cast<size_t>(at)];
    if (loopSections_[static_cast<size_t>(at)] == &start.LoopIdPath())
      return store_->AssignedInstancesAt(start, plan_->paths[static_cast<size_t>(at)]);
  }
  return store_->AssignedInstances(LoopSectionOf(at));
}

// The smaller of the two known limits wins: a maximum of 10 with 3 instances assigned gives 3. A
// negative answer from the store leaves the maximum alone, and a maximum of 0 or less sets no
// limit.
int32_t CGenSetsTable::RepeatBound(const CInternalLoop& loop) const {
  int32_t bound = loop.maximumLoop > 0 ? loop.maximumLoop : 0;
  if (store_) {
    const int32_t assigned = AssignedTo(loop);
    if (assigned >= 0) bound = bound > 0 ? std::min(bound, assigned) : assigned;
  }
  return bound;
}

// Works outward from the innermost loop, repeating it or dropping it, until the following step has
// its place. An outer loop reached this way may itself restart, in which case *next becomes that
// loop's first step.
int32_t CGenSetsTable::IsRestartCurrentLoop(const SetStep** next) {
  try {
    if (loops_.IsEmpty()) return CInternalSetsTable::kNoLoopOpen;
    for (;;) {
      CInternalLoop* loop = nullptr;
      if (!loops_.GetCurrentLoop(&loop) || !loop) return CInternalSetsTable::kPopFailed;
      if (loop->restartFlag) {
        // A pass that wrote something repeats the loop, but never beyond
        // its repeat or the instances the store holds for it.
        const int32_t bound = RepeatBound(*loop);
        // A bound of 0 sets no limit, so the restart flag alone decides. With a bound of 3, a loop
        // at repeatCount 1 goes on to 2, and at 2 it ends.
        if (bound <= 0 || loop->repeatCount + 1 < bound) {
          const SetStep* entry = nullptr;
          if (StepAt(loop->stepPosition, &entry) || !entry) return CInternalSetsTable::kLoopStartMissing;
          *next = entry;
          // Cleared so that the new pass must write something itself before the loop can repeat
          // again.
          loop->restartFlag = 0;
          ++loop->repeatCount;
          return CInternalSetsTable::kLoopRestarted;
        }
        // Warns only when the guideline's maximum is what stopped the loop: with a maximum of 5
        // and 7 instances assigned, the warning names 5 and the loop still ends.
        if (loop->maximumLoop > 0 && bound == loop->maximumLoop && store_ && AssignedTo(*loop) > bound && context_) {
          context_->ReportError(kSeverityWarning, "CGenSetsTable::IsRestartCurrentLoop", __FILE__, __LINE__,
                                codes::kWriteLoopRepeats, loop->loopId, std::to_string(bound));
        }
      }
      // The innermost loop ends; its record stays with the stack for the
      // next push.
      const int32_t poppedLevel = loop->loopLevel;
      if (!loops_.DropLoop()) return CInternalSetsTable::kPopFailed;
      const SetStep* following = *next;
      if (following->OpensLoop()) {
        // A loop start at the level just left is a sibling and takes its place. If a level 3 loop
        // was dropped and the following start is at level 2, the enclosing loop is examined next.
        if (poppedLevel == following->loopLevel) {
          loops_.PushLoop(following->LoopView(), following->sequence);
          NoteLoopSection(*following);
          return CInternalSetsTable::kSameLoop;
        }
        if (loops_.IsEmpty()) return CInternalSetsTable::kNoLoopOpen;
        continue;
      }
      if (loops_.IsEmpty()) return CInternalSetsTable::kNoLoopOpen;
      CInternalLoop* inner = nullptr;
      loops_.GetCurrentLoop(&inner);
      if (inner && inner->loopLevel > following->loopLevel) continue;
      // A step in another area does not settle in this loop; the search goes round again and the
      // loop is repeated or dropped in turn.
      if (current_ && current_->area == following->area) return CInternalSetsTable::kSameLoop;
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, "CGenSetsTable::IsRestartCurrentLoop");
    return CInternalSetsTable::kPopFailed;
  }
}

// Marks every open loop, not just the innermost, since a segment written in a nested loop also
// makes the passes around it count as used. Generate passes the current step's own string, so the
// address test spares the text comparison.
bool CGenSetsTable::IsSegmentCurrent(const std::string& segmentId) {
  if (!current_ || (&segmentId != &current_->segmentId && !CompareNoCase(segmentId, current_->segmentId))) return false;
  loops_.MarkAllForRestart();
  return true;
}

// Outside any loop the instance is 0, and the store is asked with that value.
int32_t CGenSetsTable::GetCurrentLoopInstance() const {
  CInternalLoop* loop = nullptr;
  if (!loops_.GetCurrentLoop(&loop) || !loop) return 0;
  return loop->repeatCount;
}

}  // namespace tolvex::engine
