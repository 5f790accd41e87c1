/*
 * Reads the steps of a transaction set definition into a flat list and walks that list, keeping
 * the loops open at the current step on a stack. LoadSet reads and links the steps and enters the
 * first; AdvanceStep goes on by one step or back to the start of a loop marked for restart.
 * PassRegion and PassOptionalRun make many such moves at once from facts the Link functions work
 * out at load, so a change to the walk has to be made in both places. The moves share current_,
 * loops_ and useCounts_; steps are numbered from 1, and a current_ of 0 means none is entered.
 */
#include "Tolvex/validation/InternalSetsTable.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/validation/Controls.h"
#include "Tolvex/validation/ElementToken.h"
#include "platform/base/text.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

namespace {

// Components are read with composite false, so the recursion goes one level deep. Their positions
// count from 1 and the first one not found ends the list.
StepElement ReadStepElement(const SefObject& object, bool composite) {
  SefSetsElementDriver position(object);
  StepElement e;
  e.requirement = position.Requirement();
  e.minLength = position.MinimumLength();
  e.maxLength = position.MaximumLength();
  if (composite)
    for (int32_t n = 1;; ++n) {
      SefObject component = position.GetElementByPosition(n);
      if (!component) break;
      e.components.push_back(ReadStepElement(component, false));
    }
  return e;
}

// The element positions of a step with a mask (the guideline's set applied
// the mask to them).
std::vector<StepElement> ReadMaskedElements(SefSetsSegmentDriver& ref) {
  std::vector<StepElement> out;
  for (int32_t n = 1;; ++n) {
    SefObject position = ref.GetElementByPosition(n);
    if (!position) break;
    out.push_back(ReadStepElement(position, ref.IsCompositeElement(n) != 0));
  }
  return out;
}

// Fills every step's laterSameSegment.
void LinkLaterSameSegments(std::vector<SetStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SetStep& step = steps[i];
    for (size_t j = i + 1; j < steps.size(); ++j) {
      const SetStep& later = steps[j];
      if (later.loopLevel < step.loopLevel) break;  // the enclosing loop ends
      if (step.OpensLoop()) {
        if (!later.OpensLoop() || later.loopLevel != step.loopLevel) continue;
      } else {
        if (later.OpensLoop() && later.loopLevel == step.loopLevel) break;  // the step's loop ends
        if (later.loopLevel != step.loopLevel) continue;                    // a nested loop
      }
      if (SameIdNoCase(later.segmentId, step.segmentId)) step.laterSameSegment.push_back(later.sequence);
    }
  }
}

// The part of a ";"-joined path before the first ";", taken off the path.
std::string_view TakePart(std::string_view& path) {
  const size_t cut = path.find(';');
  const std::string_view part = path.substr(0, cut);
  path.remove_prefix(cut == std::string_view::npos ? path.size() : cut + 1);
  return part;
}

// The id of a ";"-joined path at a level from 0 (empty past the last).
std::string_view PathPart(std::string_view path, size_t level) {
  std::string_view part = TakePart(path);
  for (; level > 0; --level) part = TakePart(path);
  return part;
}

// Fills every step's loopIds from the loops open at it: the loop id a loop
// start carries (its tag) names its level until the next start there. A
// level whose start is not known, or whose id holds ";", keeps its segment id.
void NameLoops(std::vector<SetStep>& steps) {
  struct Open {
    std::string_view segmentId, loopId;
  };
  std::vector<Open> open;  // by level from 1
  for (SetStep& s : steps) {
    if (s.OpensLoop() && s.loopLevel > 0) {
      const std::string_view id =
          s.tag.empty() || s.tag.find(';') != std::string::npos ? std::string_view(s.segmentId) : s.tag;
      // Drops the loops of this level and deeper, which the new start closes. Where levels were
      // skipped it fills in empty entries, whose segment id matches no real part. A start at level
      // 2 cuts the list to one entry and then becomes the second.
      open.resize(static_cast<size_t>(s.loopLevel) - 1, Open{});
      open.push_back({s.segmentId, id});
    }
    std::string ids;
    bool own = false;
    std::string_view rest = s.loopSection;
    for (size_t level = 0; !rest.empty(); ++level) {
      const size_t cut = rest.find(';');
      const std::string_view part = rest.substr(0, cut);
      std::string_view id = part;
      // The open loop's id is used only if its segment id agrees with the path at that level;
      // otherwise the path's own part stays.
      if (level < open.size() && open[level].segmentId == part) id = open[level].loopId;
      own = own || id != part;
      if (level > 0) ids += ';';
      ids += id;
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
    // loopIds stays empty when no level has an id of its own; NamesLoops then matches on
    // loopSection alone.
    if (own) s.loopIds = std::move(ids);
  }
}

// Fills every step's plainOptional and plain run.
void LinkPlainRuns(std::vector<SetStep>& steps) {
  for (size_t i = 1; i < steps.size(); ++i) {
    SetStep& s = steps[i];
    s.plainOptional = !s.OpensLoop() && !s.Mandatory() && s.loopLevel == steps[i - 1].loopLevel;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    SetStep& from = steps[i];
    for (size_t j = i + 1; j < steps.size() && steps[j].plainOptional; ++j) {
      from.plainRunEnd = steps[j].sequence;
      from.plainRunIds.push_back(steps[j].idKey);  // 0 for an id without a key: never passed at once
    }
    // PassOptionalRun searches these ids by halving, which needs them sorted; sorting also brings
    // a 0 to the front, where it is looked for.
    std::sort(from.plainRunIds.begin(), from.plainRunIds.end());
    from.plainRunIds.erase(std::unique(from.plainRunIds.begin(), from.plainRunIds.end()), from.plainRunIds.end());
    from.plainRunIds.shrink_to_fit();
  }
}

// Fills every step's region: the walk from the step is followed on a stack
// of loop levels whose bottom is the innermost open loop (at the step's
// level), as long as no move would restart or leave that loop.
void LinkRegions(std::vector<SetStep>& steps) {
  struct Open {
    int32_t sequence;
    int32_t level;
  };
  std::vector<Open> open, next;
  for (size_t i = 0; i < steps.size(); ++i) {
    SetStep& from = steps[i];
    // The bottom entry stands for a loop opened before this step, so it has no sequence; it is
    // never popped, and a move that would need to do so ends the region.
    open.assign(1, {0, from.loopLevel});
    for (size_t j = i + 1; j < steps.size(); ++j) {
      const SetStep& c = steps[j - 1];
      const SetStep& n = steps[j];
      // The move is tried on a copy: when it turns out unsound, the stack still describes the last
      // step accepted, which is where the region ends.
      next = open;
      int32_t left = 0;
      bool sound = true;
      if (n.OpensLoop() && n.loopLevel > c.loopLevel) {
        next.push_back({n.sequence, n.loopLevel});
      } else if (n.OpensLoop()) {  // as IsRestartCurrentLoop: loops are left until one of n's level
        for (;;) {
          if (next.size() == 1) {
            sound = false;
            break;
          }
          const Open popped = next.back();
          next.pop_back();
          left = popped.sequence;
          if (popped.level == n.loopLevel) {
            next.push_back({n.sequence, n.loopLevel});
            break;
          }
        }
      } else if (n.loopLevel < c.loopLevel) {  // loops are left down to n's level
        for (;;) {
          if (next.size() == 1) {
            sound = false;
            break;
          }
          left = next.back().sequence;
          next.pop_back();
          // As in IsRestartCurrentLoop, reaching the level is enough only within the same area.
          // When the area changes, popping goes on until the bottom loop is met and the region
          // ends.
          if (next.back().level > n.loopLevel) continue;
          if (c.area == n.area) break;
        }
      }
      if (!sound) break;
      open.swap(next);
      if (left) from.regionLastLeft = left;
      from.regionEnd = n.sequence;
      // Passed inside an instance of the bottom loop, a mandatory step counts
      // as missing when it is in that loop itself or starts a loop right in it.
      if (n.Mandatory() && open.size() == (n.OpensLoop() ? 2u : 1u)) from.regionMandatory = true;
      // Ids without a key are left out; PassRegion refuses a segment that has no key itself.
      if (const uint64_t key = SegmentIdKey(n.segmentId)) from.regionIds.push_back(key);
    }
    // The loops still open at the region's end, outermost first, without the bottom one:
    // PassRegion pushes them in this order.
    for (size_t k = 1; k < open.size(); ++k) from.regionLoops.push_back(open[k].sequence);
    std::sort(from.regionIds.begin(), from.regionIds.end());
    from.regionIds.erase(std::unique(from.regionIds.begin(), from.regionIds.end()), from.regionIds.end());
    from.regionIds.shrink_to_fit();
  }
}

bool HasMask(const std::string& mask) { return !mask.empty() && mask != "0"; }

// Copies the definition's steps into memory and then links them, so that the walk needs no further
// calls to the definition. reads goes up by one per step read.
std::shared_ptr<SetSteps> ReadSteps(const SefObject& set, const std::string& setId, uint64_t* reads) {
  auto result = std::make_shared<SetSteps>();
  result->setId = setId;
  result->set = set;
  SefSetsDriver sets(set);
  const int32_t count = sets.Count();
  result->steps.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t n = 1; n <= count; ++n) {
    SefObject object = sets.GetSegmentReferences(ole::Variant(n));
    // A missing reference ends the list even below the count, so there are no gaps: the step with
    // sequence n is at index n - 1, which the links and the use counts rely on.
    if (!object) break;
    SefSetsSegmentDriver ref(object);
    SetStep s;
    s.area = ref.Area();
    s.loopLevel = ref.LoopLevel();
    s.mask = ref.Mask();
    s.maximumLoop = ref.MaximumLoop();
    s.maximumUse = ref.MaximumUse();
    s.ordinal = ref.Ordinal();
    s.reference = ref.Reference();
    s.requirement = ref.Requirement();
    s.segmentId = ref.SegmentID();
    s.tag = ref.Tag();
    s.userRequirement = ref.UserRequirement();
    s.loopSection = ref.LoopSection();
    s.position = ref.Position();
    s.sequence = n;
    s.maximumUseDesc = ref.MaximumUseDesc();
    s.loopRepeat = ref.LoopRepeat();
    s.loopRepeatDesc = ref.LoopRepeatDesc();
    s.ordinalNumberInStep = ref.OrdinalNumberInStep();
    s.currentLoop = ref.CurrentLoop();
    s.loopPosition = ref.LoopPosition();
    if (HasMask(s.mask)) s.maskedElements = ReadMaskedElements(ref);
    s.idKey = SegmentIdKey(s.segmentId);
    s.hasUseLimit = ParseUseLimit(s.maximumUseDesc, &s.useLimit);
    s.loopOrdinal = LeadingNumber(s.ordinalNumberInStep);
    s.object = std::move(object);
    result->steps.push_back(std::move(s));
    ++*reads;
  }
  // The links look ahead in the list and NameLoops keeps views into it, so they run once the list
  // is complete. LinkPlainRuns also needs the idKey values set above.
  LinkPlainRuns(result->steps);
  LinkLaterSameSegments(result->steps);
  LinkRegions(result->steps);
  NameLoops(result->steps);
  return result;
}

std::string TrimRight(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

namespace {

// Whether a ";"-joined path begins with the id (ending there or at a ";");
// then the path goes on after it.
bool TakeId(std::string_view& path, std::string_view id) {
  if (path.size() < id.size() || (path.size() > id.size() && path[id.size()] != ';')) return false;
  for (size_t i = 0; i < id.size(); ++i)
    if (path[i] != id[i]) return false;
  path.remove_prefix(path.size() > id.size() ? id.size() + 1 : id.size());
  return true;
}

}  // namespace

// The whole text must be a number. Empty text, or one too large for the type, gives false with a
// limit of 0; "12x" gives false although the limit is then 12, so the result has to be checked
// before the limit is used.
bool ParseUseLimit(std::string_view text, int64_t* limit) {
  *limit = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *limit);
  return ec == std::errc() && p == end;
}

// The wanted names are matched from the outermost loop inwards, and the step may lie deeper than
// they reach; an empty path matches. Each name may be the segment id or the loop id of its level,
// so the two kinds can be mixed in one path.
bool SetStep::NamesLoops(const std::vector<std::string_view>& path) const {
  std::string_view segments = loopSection, ids = loopIds;
  if (ids.empty()) {
    for (std::string_view wanted : path)
      if (segments.empty() || !TakeId(segments, wanted)) return false;
    return true;
  }
  for (std::string_view wanted : path) {
    if (segments.empty()) return false;
    const bool bySegment = TakeId(segments, wanted);
    const bool byId = TakeId(ids, wanted);
    if (!bySegment && !byId) return false;
    // When only one of the two paths matched, the other is moved on by a part as well; otherwise
    // they would stand at different levels for the next name.
    if (!bySegment) TakePart(segments);
    if (!byId) TakePart(ids);
  }
  return true;
}

std::string_view SetStep::LoopIdAt(size_t level) const { return PathPart(LoopIdPath(), level); }
std::string_view SetStep::LoopSegmentAt(size_t level) const { return PathPart(loopSection, level); }

// An exception must not leave a destructor, as that would end the program, so it is handed to the
// error handler here.
CInternalSetsTable::~CInternalSetsTable() {
  try {
    ReleaseSteps();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalSetsTable::~CInternalSetsTable");
  }
}

// The options pointer is cleared so that ContextOption reads from the new context rather than from
// options kept for the previous one.
uint32_t CInternalSetsTable::Bind(InterchangeContext* context) {
  context_ = context;
  options_ = nullptr;
  return 0;
}

inline int32_t CInternalSetsTable::ContextOption(int32_t index) const {
  return options_ ? options_->Option(index) : context_ ? context_->Option(index) : 0;
}

void CInternalSetsTable::Log(const std::string& text) const { TOLVEX_LOG(kLogInfo, 0, "CInternalSetsTable", text); }

// Steps already held are used again when the trimmed id agrees and so does the source or, without
// a source, the set object itself. Either way the walk starts over at the first step.
uint32_t CInternalSetsTable::LoadSet(const SefObject& set, const std::string& setId, const void* source) {
  return Guarded("CInternalSetsTable::LoadTransactionsetTable", [&]() -> uint32_t {
    transactionSetId_ = TrimRight(setId);
    const bool loaded = steps_ && steps_->setId == transactionSetId_ &&
                        (source ? steps_->source == source : steps_->set.get() == set.get());
    if (!loaded) {
      auto steps = ReadSteps(set, transactionSetId_, &dispatchReads_);
      steps->source = source;
      // KeepSteps sets stepCount_, so it has to come before the use counts are sized.
      KeepSteps(std::move(steps));
      useCounts_.assign(stepCount_, 0);
    }
    return Restart();
  });
}

uint32_t CInternalSetsTable::GetSegmentRefObject(int32_t sequence, const SetStep** out, int32_t* found) const {
  *out = StepAt(sequence);
  *found = *out ? 1 : 0;
  return 0;
}

// The result is the report's own code if it is nonzero, else the inconsistency code, so
// AdvanceStep stops even when the report returns 0.
uint32_t CInternalSetsTable::ReportInconsistent() {
  uint32_t rc = context_ ? context_->ReportError(kSeverityError, "CInternalSetsTable::AdvanceStep", __FILE__, __LINE__,
                                                 codes::kStepTableInconsistent)
                         : 0;
  return rc ? rc : codes::kStepTableInconsistent;
}

// Entering a step sets its use count to 0, also when a loop restart comes back to it. Steps count
// from 1, so step n has its count at index n - 1.
[[gnu::always_inline]] inline uint32_t CInternalSetsTable::EnterStep() {
  if (current_ > 0 && static_cast<size_t>(current_) <= useCounts_.size())
    useCounts_[static_cast<size_t>(current_ - 1)] = 0;
  if (ContextOption(kOptNotUsedLookAhead)) return NextValidStepPointer();
  return 0;
}

// At the end of the list the end code is returned and the current step stays. A step that opens a
// deeper loop pushes it; a loop start at the same or a higher level, or a step back in an outer
// loop, first has IsRestartCurrentLoop close loops. A step that keeps the level and opens nothing
// leaves the stack as it is.
uint32_t CInternalSetsTable::AdvanceStep() {
  return Guarded("CInternalSetsTable::AdvanceStep", [&]() -> uint32_t {
    const SetStep* current = CurrentStep();
    const int32_t next = current ? current->sequence + 1 : 1;
    const SetStep* step = nullptr;
    int32_t found = 0;
    if (uint32_t rc = GetSegmentRefObject(next, &step, &found); rc != 0) return rc;
    if (!found) return codes::kStepTableEnd;
    if (!current) {
      // The first step is entered without touching the loop stack, even if it is a loop start.
      MakeCurrent(next);
      return EnterStep();
    }
    int32_t target = next;
    if (step->OpensLoop()) {
      if (step->loopLevel > current->loopLevel) {
        loops_.PushLoop(step->LoopView(), next);
      } else {
        // A restart changes target to the start of the marked loop, so the walk goes back instead
        // of on to next. With kSameLoop the stack has already been brought up to date; with
        // kNoLoopOpen the new loop still has to be pushed.
        int32_t r = IsRestartCurrentLoop(next, target);
        if (r == kNoLoopOpen) {
          loops_.PushLoop(StepAt(target)->LoopView(), next);
        } else if (r != kLoopRestarted && r != kSameLoop) {
          return ReportInconsistent();
        }
      }
    } else if (step->loopLevel < current->loopLevel) {
      int32_t r = IsRestartCurrentLoop(next, target);
      if (r != kLoopRestarted && r != kNoLoopOpen && r != kSameLoop) return ReportInconsistent();
    }
    MakeCurrent(target);
    return EnterStep();
  });
}

// Goes to the end of the current step's region in one move when no step in it is for the segment,
// leaving stack, counts and last left loop as single steps would. Null means nothing was changed
// and the caller has to go step by step.
const SetStep* CInternalSetsTable::PassRegion(uint64_t idKey) {
  const SetStep* from = CurrentStep();
  if (!from || from->regionEnd == 0 || idKey == 0) return nullptr;
  const CInternalLoop* inner = loops_.Innermost();
  // The region was worked out with the innermost open loop at the step's own level; with any other
  // stack its pushes and pops would not fit.
  if (!inner || inner->loopLevel != from->loopLevel) return nullptr;
  // With the loop marked for restart, a mandatory step passed over may count as missing, so such
  // steps must be met one at a time.
  if (inner->restartFlag && from->regionMandatory) return nullptr;
  if (ContextOption(kOptNotUsedLookAhead)) return nullptr;  // it logs every step
  if (std::binary_search(from->regionIds.begin(), from->regionIds.end(), idKey)) return nullptr;
  for (const int32_t sequence : from->regionLoops) loops_.PushLoop(StepAt(sequence)->LoopView(), sequence);
  if (from->regionLastLeft) {
    lastLeftLoopCount_ = 0;  // a loop opened on the way has no instance
    AssignChanged(lastLeftLoopId_, StepAt(from->regionLastLeft)->segmentId);
  }
  // Clears the counts of the steps after the current one up to the region's end, as EnterStep
  // would: from step 3 to 7 these are indexes 3 to 6, for steps 4 to 7.
  std::fill(useCounts_.begin() + from->sequence, useCounts_.begin() + from->regionEnd, 0);
  MakeCurrent(from->regionEnd);
  ++regionsPassed_;
  return CurrentStep();
}

// Passes optional steps that open or close no loop, so only the use counts and the current step
// change. It stops on the step before the first one for the segment, which the next AdvanceStep
// then enters. Null means nothing was passed.
const SetStep* CInternalSetsTable::PassOptionalRun(std::string_view id, uint64_t idKey) {
  const SetStep* from = CurrentStep();
  if (!from || from->plainRunEnd == 0 || ContextOption(kOptNotUsedLookAhead)) return nullptr;  // it logs every step
  int32_t last = from->plainRunEnd;
  const std::vector<uint64_t>& ids = from->plainRunIds;
  // A step of the run for the segment (or one whose id has no key): up to the one before it.
  if (idKey == 0 || ids.front() == 0 || std::binary_search(ids.begin(), ids.end(), idKey)) {
    last = from->sequence;
    while (last < from->plainRunEnd && !StepAt(last + 1)->IsFor(id, idKey)) ++last;
    // The very next step is already for the segment, so there is nothing to pass.
    if (last == from->sequence) return nullptr;
  }
  std::fill(useCounts_.begin() + from->sequence, useCounts_.begin() + last, 0);  // the counts of the steps entered
  MakeCurrent(last);
  ++runsPassed_;
  return CurrentStep();
}

// Closes loops from the innermost outwards until the step fits, or stops at the first loop marked
// for restart and sets stepSequence to its start. Moving from a level 2 loop to a start at level 1
// drops the inner loop and replaces the outer one, which is then the last left loop.
int32_t CInternalSetsTable::IsRestartCurrentLoop(int32_t sequence, int32_t& stepSequence) {
  try {
    if (loops_.IsEmpty()) return kNoLoopOpen;
    const SetStep* step = StepAt(stepSequence);
    const SetStep* current = CurrentStep();
    if (!step) return kLookupFailed;
    for (;;) {
      CInternalLoop* inner = nullptr;
      loops_.GetCurrentLoop(&inner);
      // The mark is checked before the loop is closed, since a marked loop is to be run again.
      // Clearing it makes the restart happen once per marking.
      if (inner && inner->restartFlag) {
        if (!StepAt(inner->stepPosition)) return kLoopStartMissing;
        stepSequence = inner->stepPosition;
        inner->restartFlag = 0;
        return kLoopRestarted;
      }
      if (!inner) return kPopFailed;
      // The count and id are noted before the record is replaced or dropped, as both are gone from
      // the stack afterwards.
      lastLeftLoopCount_ = inner->repeatCount;
      AssignChanged(lastLeftLoopId_, inner->loopId);
      if (step->OpensLoop() && inner->loopLevel == step->loopLevel) {
        loops_.ReplaceInnermost(step->LoopView(), sequence);  // the next loop of the level
        return kSameLoop;
      }
      loops_.DropLoop();
      if (step->OpensLoop()) {
        if (loops_.IsEmpty()) return kNoLoopOpen;
        continue;
      }
      if (loops_.IsEmpty()) return kNoLoopOpen;
      if (loops_.Innermost()->loopLevel > step->loopLevel) continue;
      // When the area changes, the loop goes round again and closes further loops, down to an
      // empty stack unless a marked one is met.
      if (current && current->area == step->area) return kSameLoop;
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalSetsTable::IsRestartCurrentLoop");
    // AdvanceStep does not take this for a usable result and reports the table as inconsistent.
    return kLookupFailed;
  }
}

// Enters the current step anew without moving: its use count goes back to 0 and the look-ahead
// runs if the option is on.
uint32_t CInternalSetsTable::ProcessStep() { return EnterStep(); }

// With step 4 current the first step looked at is 6. Nothing is moved: n is local, and the only
// effect is the log lines. A loop start marked "NOT USED" takes its whole loop with it, whatever
// the requirements of the steps inside.
uint32_t CInternalSetsTable::NextValidStepPointer() {
  return Guarded("CInternalSetsTable::NextValidStepPointer", [&]() -> uint32_t {
    const SetStep* current = CurrentStep();
    if (!current) return 0;
    // The look-ahead begins two steps on and only reports what it passes over.
    int32_t n = current->sequence + 2;
    for (const SetStep* s = StepAt(n); s && s->userRequirement == std::string_view("NOT USED"); s = StepAt(n)) {
      ++n;
      if (!s->OpensLoop()) continue;
      Log(SubstituteArgs("User requirement enforced; Loop %s ignored.", {s->loopSection}));
      for (const SetStep* inner = StepAt(n); inner; inner = StepAt(n)) {
        const bool deeper = inner->loopLevel > s->loopLevel;
        const bool sameSection = inner->loopLevel == s->loopLevel && inner->loopSection == s->loopSection;
        if (!deeper && !sameSection) break;
        if (inner->OpensLoop() && inner != s)
          Log(SubstituteArgs("User requirement enforced; Loop %s ignored.", {inner->loopSection}));
        ++n;
      }
    }
    return 0;
  });
}

// With fresh nonzero the reference is fetched from the set again; otherwise the object kept at
// load is given. Without a current step, out is left empty and the result is still 0.
uint32_t CInternalSetsTable::GetCurrentStep(SefObject* out, int32_t fresh) {
  return Guarded("CInternalSetsTable::GetCurrentStep", [&]() -> uint32_t {
    out->Reset();
    const SetStep* current = CurrentStep();
    if (!current) return 0;
    if (!fresh) {
      *out = current->object;
      return 0;
    }
    SefSetsDriver sets(steps_->set);
    *out = sets.GetSegmentReferences(ole::Variant(current->sequence));
    return 0;
  });
}

uint32_t CInternalSetsTable::ReportNoCurrentStep(const std::string& segmentId) {
  return context_ ? context_->ReportError(kSeverityError, "CInternalSetsTable::GetCurrentStepDriver", __FILE__,
                                          __LINE__, codes::kNoCurrentStep, transactionSetId_, segmentId)
                  : codes::kNoCurrentStep;
}

std::string CInternalSetsTable::GetCurrentStepSegmentId() const {
  const SetStep* s = CurrentStep();
  return s ? s->segmentId : std::string();
}

// Keeps the position, the set id and the open loops for RestoreSavedSettings. Use counts and the
// last left loop are not part of it, so they do not go back on a restore.
uint32_t CInternalSetsTable::SaveCurrentSettings() {
  return Guarded("CInternalSetsTable::SaveCurrentSettings", [&]() -> uint32_t {
    savedSequence_ = CurrentStep() ? CurrentStep()->sequence : 0;
    // The set's id is saved at every placed segment: copied when it changed.
    if (!SameShortText(savedTransactionSetId_, transactionSetId_)) savedTransactionSetId_ = transactionSetId_;
    savedLoops_.CopyFrom(loops_);  // into the records already there
    return 0;
  });
}

// Restores the set's id but not its steps, so it belongs to a save made while the same set was
// loaded. A saved sequence with no step leaves the current one in place.
uint32_t CInternalSetsTable::RestoreSavedSettings() {
  return Guarded("CInternalSetsTable::RestoreSavedSettings", [&]() -> uint32_t {
    transactionSetId_ = savedTransactionSetId_;
    if (StepAt(savedSequence_)) MakeCurrent(savedSequence_);
    loops_.CopyFrom(savedLoops_);
    return 0;
  });
}

// Closes the loops and leaves no step current; the steps themselves stay loaded, which lets
// Restart and LoadSet use them again.
void CInternalSetsTable::ReleaseSteps() {
  loops_.RemoveAll();
  current_ = 0;
}

// firstStep_ and stepCount_ point into the list that steps_ holds, so the three must change
// together. The list is const from here on, which keeps the pointer valid.
void CInternalSetsTable::KeepSteps(std::shared_ptr<const SetSteps> steps) {
  steps_ = std::move(steps);
  firstStep_ = steps_ ? steps_->steps.data() : nullptr;
  stepCount_ = steps_ ? steps_->steps.size() : 0;
}

void CInternalSetsTable::ForgetSet() {
  ReleaseSteps();
  KeepSteps(nullptr);
  useCounts_.clear();
  transactionSetId_.clear();
}

// With no step current, AdvanceStep enters step 1.
uint32_t CInternalSetsTable::Restart() {
  ReleaseSteps();
  return AdvanceStep();
}

int32_t CInternalSetsTable::IsLoopValid(const std::string& loopId) {
  try {
    if (!steps_) return 0;
    SefSetsDriver sets(steps_->set);
    return sets.IsLoopValid(loopId);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalSetsTable::IsLoopValid");
    return 0;
  }
}

// An empty loop id is accepted with area and key left as they were. False means that no set is
// loaded, the set has no key for the loop, or the lookup failed.
bool CInternalSetsTable::GetLoopKey(const std::string& loopId, int32_t* area, std::string* key) {
  if (loopId.empty()) return true;
  try {
    if (!steps_) return false;
    SefSetsDriver sets(steps_->set);
    std::string k = sets.GetLoopKey(loopId);
    if (k.empty()) return false;
    *key = k;
    *area = sets.GetLoopArea(loopId);
    return true;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalSetsTable::GetLoopKey");
    return false;
  }
}

// Compares ids exactly, with letter case, unlike the links between steps.
bool CInternalSetsTable::SetContainsSegment(const std::string& segmentId) const {
  if (!steps_) return false;
  for (const SetStep& s : steps_->steps)
    if (s.segmentId == segmentId) return true;
  return false;
}

// Copies only the SegmentStep part of the current step, not the links and runs worked out for the
// walk. Without a current step, or with noStep, t keeps its contents.
void CInternalSetsTable::CopyStepAttributes(SegmentStep& t, bool noStep) const {
  const SetStep* s = CurrentStep();
  if (!s || noStep) return;
  t = static_cast<const SegmentStep&>(*s);
}

// ---- loop predicates ----

int32_t CInternalSetsTable::IsStepLoopStart() const {
  const SetStep* s = CurrentStep();
  const CInternalLoop* inner = loops_.Innermost();
  if (!s || !inner) return 0;
  return SameIdNoCase(inner->loopId, s->segmentId) ? 1 : 0;
}

// Only sets the marks. The walk goes back when AdvanceStep next comes to close a marked loop, and
// that clears the mark of that one loop.
int32_t CInternalSetsTable::RestartAllLoops() {
  loops_.MarkAllForRestart();
  return 1;
}

// Gives the new count, so 0 can only mean here that no loop is open as long as counts do not go
// below 0.
int32_t CInternalSetsTable::IncrementLoopCount() {
  CInternalLoop* inner = nullptr;
  if (!loops_.GetCurrentLoop(&inner)) return 0;
  return ++inner->repeatCount;
}

// Like the three tests after it, this answers 1 when no loop is open, so a caller cannot tell that
// case from a loop that meets the condition.
int32_t CInternalSetsTable::IsInnermostLoopRestartOrNone() const {
  const CInternalLoop* inner = loops_.Innermost();
  return !inner || inner->restartFlag ? 1 : 0;
}

int32_t CInternalSetsTable::IsInnermostLoopMandatoryOrNone() const {
  const CInternalLoop* inner = loops_.Innermost();
  return !inner || inner->requirement.starts_with("M") ? 1 : 0;
}

int32_t CInternalSetsTable::IsOutermostLoopRestartOrNone() const {
  const CInternalLoop* outer = loops_.At(1);
  return !outer || outer->restartFlag ? 1 : 0;
}

int32_t CInternalSetsTable::HasInnermostLoopRepeated() const {
  const CInternalLoop* inner = loops_.Innermost();
  return !inner || inner->repeatCount != 0 ? 1 : 0;
}

// ---- sefSetsTable ----

int32_t CInternalSetsTable::SegmentReferenceCount() const {
  return static_cast<int32_t>(stepCount_);
}

// Takes a 16 or 32 bit integer or a string as the index, also when passed by reference. A number
// without a step gives an empty object, while any other type raises a dispatch exception.
SefObject CInternalSetsTable::GetSegmentReferences(const ole::Variant& index) {
  ole::Variant v = index.Deref();
  int32_t n = 0;
  switch (v.vt()) {
    case ole::VT_I2: n = v.i2(); break;
    case ole::VT_I4: n = v.i4(); break;
    case ole::VT_BSTR: n = static_cast<int32_t>(Atol(v.bstr())); break;
    default: {
      uint32_t code = 0;
      std::string text;
      if (context_) {
        context_->ReportError(kSeverityError, "CInternalSetsTable::GetSegmentReferences", __FILE__, __LINE__,
                              codes::kBadReferenceIndex);
        // The code and text of the report just made are read back for the exception; without a
        // context, or with a code of 0, the exception carries the bad index code.
        context_->LastError(code, text);
      }
      throw ole::DispatchException(code ? code : codes::kBadReferenceIndex, text);
    }
  }
  const SetStep* s = StepAt(n);
  return s ? s->object : SefObject();
}

}  // namespace tolvex::engine
