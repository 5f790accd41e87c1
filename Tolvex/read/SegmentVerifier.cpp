/*
 * Checks the segments of an interchange against a guideline and the step table of a transaction
 * set, and reports what does not fit. VerifySegment walks the table from its current step to one
 * that takes the tag; PlaceOnStep then compares the items there, simple elements through
 * CompareElement and composites through CompareComposite, before the syntax rules are tested. A
 * non-zero code from a report travels back up and ends the remaining checks. Resolved definitions
 * are shared with the records that refer to them, and earlier judgements are reused while
 * guideline, generation and set stay the same. Control segments are compared without the step
 * table.
 */
#include "Tolvex/read/SegmentVerifier.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalComposite.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "platform/base/text.h"

namespace tolvex::engine {

namespace {

constexpr const char* kVerifyMethod = "CInternalInterchange::VerifySegment";
constexpr std::string_view kCompositeValue = "{COMPOSITE}";

// The key of a judged value: its texts, each after its length, with its hash
// (empty when the texts do not fit the room). Short texts: copied and hashed
// byte by byte.
class JudgedKey {
 public:
  // A text that does not fit drops the whole key, not just that text, since a shortened key could
  // equal that of another value. The hash is then left half built, so callers must test empty()
  // before using it or know beforehand that the texts fit.
  JudgedKey(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts)
      if (!Add(text)) {
        size_ = 0;
        return;
      }
  }
  bool empty() const { return size_ == 0; }
  uint64_t hash() const { return hash_; }
  std::string_view view() const { return {room_, size_}; }

 private:
  bool Add(std::string_view text) {
    if (size_ + 1 + text.size() > sizeof room_) return false;
    // The length goes in front so that the borders between texts count: "AB","C" is stored as
    // 2AB1C and "A","BC" as 1A2BC. Without it both would give the key ABC. An empty text still
    // adds its length byte.
    Byte(static_cast<char>(text.size()));
    for (const char c : text) Byte(c);
    return true;
  }
  void Byte(char c) {
    room_[size_++] = c;
    // The cast keeps a byte above 127 from being sign-extended and changing the upper bits of the
    // hash.
    hash_ = (hash_ ^ static_cast<unsigned char>(c)) * kPrime;
  }
  static constexpr uint64_t kPrime = 0x100000001b3ull;  // FNV-1a
  char room_[CSegmentVerifier::kJudgedKeyRoom];
  size_t size_ = 0;
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// True when at holds text's bytes (short texts: no library call).
bool SameBytes(const char* at, std::string_view text) {
  // Nothing here bounds the read from at, so the caller compares the sizes first, as
  // FoundValues::Holds does.
  for (size_t i = 0; i < text.size(); ++i)
    if (at[i] != text[i]) return false;
  return true;
}

// The view points into the caller's digits, which must outlive it. An int32_t needs at most 11
// characters with its sign (-2147483648), so 16 are enough and the conversion cannot fail.
std::string_view NumberText(int32_t n, char (&digits)[16]) {
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return {digits, static_cast<size_t>(end - digits)};
}

bool Mandatory(std::string_view requirement) { return requirement.starts_with("M"); }

std::string Key(int32_t position) { return CInternalComposite::PositionKey(position); }

// Where a mandatory element is missing: "segment DTM".
std::string SegmentPlace(const SegmentControl& record) { return "segment " + record.GetSegmentId(); }

// The mask's entry for position at (0-based), or null.
const StepElement* MaskedAt(const std::vector<StepElement>* masked, size_t at) {
  // A mask may be shorter than the definition; positions beyond its end count as not masked.
  return masked && at < masked->size() ? &(*masked)[at] : nullptr;
}

// A definition as a step's mask changes it: requirement and lengths.
ElementReference Masked(ElementReference ref, const StepElement* mask) {
  if (!mask) return ref;
  if (!mask->requirement.empty()) ref.requirement = mask->requirement;
  // The two lengths change together, and a mask maximum of 0 means the mask sets no lengths. With
  // a definition of 1 to 30 and a mask of 2 to 3 the result is 2 to 3; with a mask of 0 to 0 it
  // stays 1 to 30. ref is a copy, so the guideline's own definition is not touched.
  if (mask->maxLength > 0) {
    ref.minLength = mask->minLength;
    ref.maxLength = mask->maxLength;
  }
  return ref;
}

}  // namespace

// Without a context there is nobody to report to and checking goes on as if nothing was found.
// With one, its answer decides: callers go on after 0 and pass another code up as the end of their
// work.
uint32_t CSegmentVerifier::Report(int32_t severity, const char* method, int32_t line, uint32_t code,
                                  std::string_view t1, std::string_view t2, std::string_view t3, std::string_view t4) {
  if (!context_) return 0;
  return context_->ReportError(severity, method, __FILE__, line, code, t1, t2, t3, t4);
}

// The error is noted on the record first, so the record carries it even when there is no context
// to report to.
uint32_t CSegmentVerifier::SegmentFinding(SegmentControl& record, const char* method, int32_t line, uint32_t code,
                                          std::string_view t1, std::string_view t2, std::string_view t3,
                                          std::string_view t4) {
  record.ReportSegmentError(codes::MessageNumber(code));
  return Report(kSeverityWarning, method, line, code, t1, t2, t3, t4);
}

// Like SegmentFinding, but the record also keeps the element's position, its reference and the
// value at fault; a missing element is given with an empty value.
uint32_t CSegmentVerifier::ElementFinding(SegmentControl& record, std::string_view position, std::string_view reference,
                                          std::string_view value, const char* method, int32_t line, uint32_t code,
                                          std::string_view t1, std::string_view t2, std::string_view t3,
                                          std::string_view t4) {
  record.ReportElementError(position, reference, value, codes::MessageNumber(code));
  return Report(kSeverityWarning, method, line, code, t1, t2, t3, t4);
}

// Judges a count against a limit written as text. Whether the text holds a limit is passed on
// apart from the number, so that no limit is not mistaken for a limit of 0.
int32_t CSegmentVerifier::CheckMaximumUse(int32_t count, std::string_view maximumUseText) {
  int64_t maximum = 0;
  const bool limited = ParseUseLimit(maximumUseText, &maximum);
  return UseAgainstLimit(count, limited, maximum);
}

// Answers 0 with advanced set to 1 after a step forward. At the end of the table it puts the saved
// settings back before it answers kStepTableEnd, so the next segment is looked for from the last
// saved place and not from the end. If that restore fails, its code takes the place of
// kStepTableEnd.
uint32_t CSegmentVerifier::AdvanceOrRestore(int32_t* advanced) {
  *advanced = 0;
  uint32_t rc = table_->AdvanceStep();
  if (rc == 0) {
    *advanced = 1;
    return 0;
  }
  if (rc == codes::kStepTableEnd) {
    if (uint32_t r = table_->RestoreSavedSettings()) return r;
    return codes::kStepTableEnd;
  }
  return rc;
}

uint32_t CSegmentVerifier::ReportSkippedSegments(std::vector<Missing>& list) {
  uint32_t result = 0;
  for (const Missing& m : list) {
    // The missing segment has no record of its own, so a temporary one carries the skipped step's
    // position, count and loop. The finding then names the place where the segment was expected,
    // while placedTag tells which segment came instead.
    SegmentControl missing(m.segmentId, context_);
    missing.segmentPosition = m.position;
    missing.runningCount = m.sequence;
    missing.loopId = m.loopId;
    missing.loopPosition = m.loopPosition;
    result = SegmentFinding(missing, "CInternalInterchange::ReportSkippedSegments", __LINE__,
                            codes::kMandatorySegmentMissing, m.segmentId, m.placedTag);
    if (result) break;
  }
  // Cleared also when a report stopped the loop, so that the same gap is not reported twice.
  list.clear();
  return result;
}

// Gives up to three findings for one segment: it is out of place, its tag is unknown to the
// guideline, and its tag is in no step of the set. Each later one is tried only while the reports
// before it answered 0.
uint32_t CSegmentVerifier::ReportUnplacedSegment(SegmentControl& record) {
  const char* method = "CInternalInterchange::ReportUnplacedSegment";
  const std::string& tag = record.GetSegmentId();
  uint32_t rc = SegmentFinding(record, method, __LINE__, codes::kSegmentOutOfPlace, tag, SetId());
  if (rc) return rc;
  GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
  const SegmentDefinition* def = nullptr;
  // A lookup that fails says nothing about the tag; it counts as undefined only when the lookup
  // succeeds and yields no definition.
  if (guide && guide->LookupSegment(tag, def) == 0 && !def) {
    rc = SegmentFinding(record, method, __LINE__, codes::kReadControlTagUndefined, tag);
  }
  if (rc == 0 && !table_->SetContainsSegment(tag)) {
    rc = SegmentFinding(record, method, __LINE__, codes::kSegmentNotInSet, tag, SetId());
  }
  return rc;
}

// Example with the steps BEG (mandatory), REF (optional), DTM (mandatory) and N1, none of them in
// a loop, and the table on BEG. When N1 arrives, BEG is left, REF is passed without a finding, DTM
// is kept in pending, and N1 matches. DTM is then reported as missing and N1 is placed. Had no
// step matched, pending would be dropped, the table restored and N1 itself reported as out of
// place.
uint32_t CSegmentVerifier::VerifySegment(SegmentControl& record, int32_t* kind) {
  std::vector<Missing> pending;
  // The record takes the loop of the last step looked at when the walk ends,
  // not of every step it passes.
  const SetStep* seen = nullptr;
  // Has to run on each way out of the walk, before a report is made, because the reports go out
  // with the loop the record holds at that moment.
  auto settle = [&] {
    if (!seen) return;
    AssignChanged(record.loopId, seen->currentLoop);
    record.loopPosition = seen->loopPosition;
  };
  try {
    *kind = kVerifyFailed;
    // PlaceOnStep clears setTableReady when a comparison ends with a code, so the segments after
    // it leave here unchecked until the flag is set again.
    if (!setTableReady || !table_) {
      *kind = kVerifyNoTable;
      return 0;
    }
    const std::string& tag = record.GetSegmentId();
    // The reader numbered the segment within its set; the ordinal becomes the step's.
    if (record.runningCount == 0) record.runningCount = record.ordinal;
    const int32_t loopAware = Option(kOptLoopAwareSteps);
    const uint64_t tagKey = SegmentIdKey(tag);
    const SetStep* step = nullptr;
    bool left = false;
    for (;;) {
      // A null step with code 0 also ends the walk; kind then still says kVerifyFailed from above.
      if (uint32_t rc = table_->GetCurrentStepDriver(&step, tag); rc || !step) {
        settle();
        return rc;
      }
      seen = step;
      const int32_t match = table_->IsCurrentStepSegment(tag, tagKey, loopAware);
      bool advance = false;
      if (match) {
        // Asks how the step would judge one use more than it has now, before anything is counted.
        // An answer of 0 means the step is used up.
        const int32_t use = step->UseAt(table_->GetCurrentStepMaxUseCount() + 1);
        if (GivesWayToLaterStep(record, *step, use)) {
          // A mandatory reference not used yet is passed over for the later one.
          if (IsMandatoryStep(*step) && table_->GetCurrentStepMaxUseCount() == 0 && MissingIfPassedOver(*step))
            pending.push_back(
                {step->segmentId, step->position, step->sequence, step->currentLoop, step->loopPosition, tag});
          advance = true;
        } else if (IsMandatoryStep(*step) && use == 0) {
          // The step has had its uses, so it is not missing, and a later step may still take the
          // segment. A used-up step that is not mandatory falls to the branch below instead, where
          // PlaceOnStep reports it.
          advance = true;
        } else {
          settle();
          // The gaps are reported only now that a place is found, and before the segment's own
          // findings, so the reports follow the order of the set.
          if (uint32_t rc = ReportSkippedSegments(pending)) return rc;
          return PlaceOnStep(record, *step, use, kind);
        }
      } else if (!left) {
        // The step the walk starts from is left without asking whether it is mandatory; only steps
        // reached after it can count as passed over.
        advance = true;
      } else {
        if (IsMandatoryStep(*step) && MissingIfPassedOver(*step)) {
          pending.push_back(
              {step->segmentId, step->position, step->sequence, step->currentLoop, step->loopPosition, tag});
        }
        advance = true;
      }
      if (advance) {
        // Steps the walk would pass one by one without a finding are passed at once.
        if (const SetStep* passed = table_->PassOptionalRun(tag, tagKey)) seen = passed;
        // Both shortcuts may move the table, and seen follows them so that the record takes the
        // loop of the last step passed even if the table ends right after.
        if (const SetStep* passed = table_->PassRegion(tagKey)) seen = passed;
        int32_t advanced = 0;
        const uint32_t rc = AdvanceOrRestore(&advanced);
        left = true;
        if (rc == 0 && advanced) continue;
        settle();
        if (rc == codes::kStepTableEnd) {
          *kind = kVerifyNotInSet;
          // The walk led nowhere and the table is back at its saved place, so the steps gathered
          // on the way were not really skipped. Reporting them would blame the set for a segment
          // that does not belong there.
          pending.clear();
          return ReportUnplacedSegment(record);
        }
        *kind = kVerifyFailed;
        return Report(kSeverityError, kVerifyMethod, __LINE__, codes::kPlacementFailed, tag);
      }
    }
  } catch (const std::exception& e) {
    settle();
    ErrorHandler(e, kVerifyMethod);
    return codes::kFrameworkException;
  }
}

// Tells whether a mandatory step left unused is a gap, given the loops the table is in. Outside
// loops it is one. Inside a loop it is one only when that loop was entered, as the mandatory
// segments of an optional loop that never began are not owed.
bool CSegmentVerifier::MissingIfPassedOver(const SetStep& step) {
  const CInternalLoops& loops = std::as_const(*table_).loops();
  const CInternalLoop* inner = loops.Innermost();
  if (!inner) return true;
  if (inner->stepPosition != step.sequence) return inner->restartFlag != 0;  // inside a loop: when entered
  // The start of a loop: its first instance, inside a loop that is entered.
  if (inner->repeatCount != 0) return false;
  // The step opens the innermost loop and that loop has no instance yet. It is owed when there is
  // no outer loop or the outer loop was entered. After one instance, repeatCount is 1 and the test
  // above has already answered false: a further repeat is not required.
  const CInternalLoop* parent = loops.Parent();
  return !parent || parent->restartFlag != 0;
}

// Tells whether the record's first element holds a code meant for this step: 1 for yes, 0 for no,
// -1 when it cannot be judged (no guideline, an empty first element, no codes tied to the step).
// Callers must keep 0 and -1 apart, since only 0 speaks against the step. Two memories are asked
// before the guideline: one slot for the step, then the table shared by all steps.
int32_t CSegmentVerifier::QualifierFits(const SegmentControl& record, const SetStep& step) {
  GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
  const CElementToken* first = record.ItemAt(1);
  if (!guide || !first || first->valueLength == 0) return -1;
  const std::string_view setId = SetId();
  const std::string_view value = first->GetValue();
  // The judgement holds while the guideline, its kept records and the set stay.
  const uint64_t generation = guide->Generation();
  if (stepQualifiers_.empty()) stepQualifiers_.resize(kStepQualifierSlots);
  // Steps whose sequence numbers are a multiple of kStepQualifierSlots apart share a slot and
  // overwrite each other. That costs a new judgement but gives no wrong one, because the step and
  // all it was judged by are compared below.
  StepQualifier& last = stepQualifiers_[static_cast<size_t>(step.sequence) % kStepQualifierSlots];
  if (last.step == &step && step.idKey != 0 && last.idKey == step.idKey && last.ordinal == step.ordinal &&
      last.guide == guide && last.generation == generation && last.value == value && last.setId == setId)
    return last.result;
  auto remember = [&](int32_t result) {
    // Without an idKey the slot could not be matched again, so the result is handed back without
    // being kept.
    if (step.idKey == 0) return result;
    last.step = &step;
    last.idKey = step.idKey;
    last.ordinal = step.ordinal;
    last.guide = guide;
    last.generation = generation;
    AssignChanged(last.setId, setId);
    last.value.assign(value);
    last.result = result;
    return result;
  };
  char digits[16];
  const JudgedKey key{step.segmentId, NumberText(step.ordinal, digits), value};
  if (!key.empty()) {
    // Must come before Find, as it creates the slots on first use and empties them when guideline,
    // generation or set has changed. The standard is passed as 0 because the judgement does not
    // use it.
    qualifiers_.Renew(guide, generation, 0, setId);
    if (const Judged* kept = qualifiers_.Find(key.hash(), key.view())) return remember(kept->result);
  }
  bool sound = true;
  const int32_t fits = JudgeQualifier(guide, step, setId, value, &sound);
  // The lookups may themselves change the guideline's generation. A result is kept only if the
  // generation read at the start still holds and no lookup failed; otherwise it serves this one
  // call.
  if (sound && !key.empty() && guide->Generation() == generation) {
    qualifiers_.Keep(key.hash(), key.view(), fits);
    return remember(fits);
  }
  return fits;
}

// Finds the code list of the segment's first element and tries the value against those of its
// implementations that are used at this step. sound turns false when a lookup fails, which tells
// the caller that the -1 is not an answer worth keeping.
int32_t CSegmentVerifier::JudgeQualifier(GuidelineLookup* guide, const SetStep& step, std::string_view setId,
                                         std::string_view value, bool* sound) {
  const SegmentDefinition* def = nullptr;
  if (guide->LookupSegment(step.segmentId, def) != 0) *sound = false;
  if (!*sound || !def || def->elements.empty()) return -1;
  const CodeList* list = nullptr;
  if (guide->LookupCodes(def->elements[0].elementId, list) != 0) *sound = false;
  if (!*sound || !list) return -1;
  const std::vector<const CodeImplementation*>& uses = QualifierUses(guide, *list, setId, step.ordinal);
  if (uses.empty()) return -1;
  const size_t partitions = list->partitions.size();
  for (const CodeImplementation* impl : uses) {
    // The matcher is given the list's number of partitions to read, so an implementation with
    // fewer entries is left out to keep the read inside its array.
    if (partitions > 0 && impl->partitions.size() >= partitions &&
        MatchesPartitions(value, impl->partitions.data(), partitions))
      return 1;
  }
  return 0;
}

// Gathers the list's implementations that name this set, this segment ordinal and element 1. The
// scan over all uses is done once for each list and ordinal, then kept.
const std::vector<const CodeImplementation*>& CSegmentVerifier::QualifierUses(GuidelineLookup* guide,
                                                                              const CodeList& list,
                                                                              std::string_view setId, int32_t ordinal) {
  if (guide != qualifierGuide_) {  // another guideline: its lists are other objects
    qualifierUses_.clear();
    qualifierGuide_ = guide;
  }
  QualifierUse& kept = qualifierUses_[{&list, ordinal}];
  // The kept pointers lead into list.implementations, so they hold only while that array has the
  // same address and size. The set is compared too, because the map's key does not contain it.
  if (kept.setId == setId && kept.implementations == list.implementations.data() &&
      kept.implementationCount == list.implementations.size() && kept.known)
    return kept.uses;
  kept.setId.assign(setId);
  kept.implementations = list.implementations.data();
  kept.implementationCount = list.implementations.size();
  kept.known = true;
  kept.uses.clear();
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, ordinal);
  (void)ec;
  const std::string_view ordinalText(digits, static_cast<size_t>(end - digits));
  // An implementation with a use of the list's element as the segment's
  // first element at this ordinal of the set.
  for (const CodeImplementation& impl : list.implementations) {
    for (const CodeUse& use : impl.uses) {
      // The segment ordinal is compared as text, with no leading zeros: ordinal 20 matches "20"
      // but not "020".
      if (use.transactionSet != setId || use.segmentOrdinal != ordinalText || LeadingNumber(use.elementOrdinal) != 1)
        continue;
      kept.uses.push_back(&impl);
      // One fitting use is enough, and stopping here keeps an implementation from being listed
      // twice.
      break;
    }
  }
  return kept.uses;
}

// Decides whether a segment that matches this step belongs to a later step with the same tag.
// Example: two N1 steps, the first for code BT and the second for ST. A segment N1 with ST gives 0
// on the first step and 1 on the second, so the first gives way. With a code neither step knows,
// no later step answers 1 and the segment stays here.
bool CSegmentVerifier::GivesWayToLaterStep(const SegmentControl& record, const SetStep& step, int32_t use) {
  if (step.laterSameSegment.empty()) return false;  // no later step to give way to
  // Taken to change only when it is the step's own loop.
  const CInternalLoop* inner = step.OpensLoop() ? std::as_const(*table_).loops().Innermost() : nullptr;
  CInternalLoop* own = nullptr;
  if (inner && inner->stepPosition == step.sequence) table_->loops().GetCurrentLoop(&own);
  // A step that opens a loop is used up by the loop's repeats, not by its own use count, which
  // PlaceOnStep holds at 0. If the innermost loop is not the step's own, the loop is not running
  // and the step is still free.
  const bool usedUp = step.OpensLoop() ? own && own->repeatCount >= step.loopRepeat : use == 0;
  // A used-up step has to look for a successor whatever the qualifier says, so the judgement is
  // saved.
  const int32_t fits = usedUp ? -1 : QualifierFits(record, step);
  if (!usedUp && fits != 0) return false;
  for (const int32_t sequence : step.laterSameSegment) {
    const SetStep* later = nullptr;
    int32_t found = 0;
    table_->GetSegmentRefObject(sequence, &later, &found);
    if (!later) return false;
    const int32_t laterFits = QualifierFits(record, *later);
    // A used-up step yields to the first later step not ruled out (1 or -1). A step with room
    // left, whose own qualifier was a clear 0, yields only to a clear 1.
    if (usedUp ? laterFits != 0 : laterFits == 1) {
      // The step's own loop is marked as not entered, so that its remaining mandatory segments do
      // not count as missing when the walk moves on.
      if (own) own->restartFlag = 0;
      return true;
    }
  }
  return false;
}

// Takes the segment on the step: the record gets the step's place, its items are compared, the
// uses and loops are counted, and the table is saved as the starting point of the next walk. The
// place is set first because the findings of the comparison carry it.
uint32_t CSegmentVerifier::PlaceOnStep(SegmentControl& record, const SetStep& step, int32_t use, int32_t* kind) {
  const std::string& tag = record.GetSegmentId();
  // Named by the reports only (VerifySegment has a table).
  const std::string& setId = table_->transactionSetId();
  record.segmentPosition = step.position;
  record.ordinal = step.ordinal;
  AssignChanged(record.loopId, step.currentLoop);
  record.loopPosition = step.loopPosition;
  if (uint32_t rc = CompareSegments(record, step)) {
    // A code here means that checking was stopped or failed, not just that a finding was made. It
    // switches off the table for the segments that follow.
    setTableReady = 0;
    *kind = 1;
    return rc;
  }
  *kind = 1;
  ++segmentPosition;
  uint32_t rc = 0;
  if (use == 0) {
    if (step.loopRepeat > 0) {
      table_->SetCurrentStepMaxUseCount(0);
      // Coming back to a loop's first segment is how the loop repeats, so with a maximum use of 1
      // this is normal and goes unreported; the repeats are tested further down.
      if (step.maximumUse != 1)
        rc = Report(kSeverityWarning, kVerifyMethod, __LINE__, codes::kLoopStartRepeated, tag, setId);
    } else {
      rc = SegmentFinding(record, kVerifyMethod, __LINE__, codes::kUseOverMaximum, tag, setId,
                          std::to_string(step.position), record.text);
    }
  }
  if (rc) return rc;
  // The table is saved once the loops have taken the segment: a restore after
  // a segment that cannot be placed then keeps the loop's restart marks.
  auto save = [&](uint32_t result) {
    if (use == 2) return result;
    // The save runs even when a report returned a code, so the table keeps the segment just
    // placed. The report's code wins over that of the save.
    const uint32_t saved = table_->SaveCurrentSettings();
    return result ? result : saved;
  };
  if (step.loopRepeat > 0) {
    table_->RestartAllLoops();
    table_->SetCurrentStepMaxUseCount(0);
    // The count includes the instance that starts here. With loopRepeat 10, the tenth start gives
    // 10 and passes, the eleventh gives 11 and is reported.
    const int32_t repeats = table_->IncrementLoopCount();
    if (repeats > step.loopRepeat) {
      rc = SegmentFinding(record, kVerifyMethod, __LINE__, codes::kLoopRepeatExceeded, step.loopSection);
    }
  } else {
    table_->SetCurrentStepMaxUseCount(table_->GetCurrentStepMaxUseCount() + 1);
    // The step lies in a loop whose first segment has not been seen, so the segment stands there
    // without its loop.
    if (step.loopLevel > 0 && !table_->IsInnermostLoopRestartOrNone())
      rc = Report(kSeverityWarning, kVerifyMethod, __LINE__, codes::kSegmentOutsideLoop, tag, step.loopSection, setId,
                  record.text);
  }
  rc = save(rc);
  // Tested after the save: a segment the guideline marks as not used is still placed and counted,
  // and the finding comes on top.
  if (rc == 0 && step.userRequirement == std::string_view("NOT USED")) {
    rc = SegmentFinding(record, kVerifyMethod, __LINE__, codes::kSegmentNotUsed, tag, step.loopSection, setId,
                        record.text);
  }
  return rc;
}

// Gives a definition with its gaps filled from the guideline and its checks and rules prepared,
// built once and then found by the definition's address. A caller that keeps references into the
// result must also hold the shared pointer, since a later call may replace the entry or clear the
// map.
const std::shared_ptr<CSegmentVerifier::ResolvedDefinition>& CSegmentVerifier::Resolved(
    const void* definition, const std::vector<ElementReference>& elements, const std::vector<SyntaxRule>& rules) {
  GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
  if (guide != resolvedGuide_) {  // another guideline: its definitions are other objects
    resolved_.clear();
    resolvedGuide_ = guide;
    lastResolved_ = nullptr;
  }
  // An address may later belong to another definition, so the numbers of elements and rules must
  // agree as well before an entry is used again.
  auto fits = [&](const ResolvedDefinition& r) {
    return r.elements.size() == elements.size() && r.rules.size() == rules.size();
  };
  // The segment's own definition is asked for again by its rules and by its next instance.
  if (lastResolved_ && lastResolvedKey_ == definition && fits(**lastResolved_)) return *lastResolved_;
  auto it = resolved_.find(definition);
  if (it == resolved_.end() || !fits(*it->second)) {
    ResolvedDefinition out;
    out.elements.reserve(elements.size());
    out.composite.reserve(elements.size());
    out.checks.reserve(elements.size());
    for (const ElementReference& e : elements) {
      out.elements.push_back(Resolve(e));
      out.checks.push_back(ElementChecks{TypeChecks::Of(out.elements.back().dataType), {}});
      // Judged by the reference as the guideline gives it, not by the resolved copy: a composite
      // is known by having no data type of its own, and Resolve may have filled one in.
      out.composite.push_back(e.dataType.empty() && IsCompositeId(e.elementId) ? 1 : 0);
      // Ends up one past the last mandatory element. For the requirements O, M, O it is 2, so the
      // search for missing elements need not look at the third.
      if (Mandatory(e.requirement)) out.mandatoryEnd = out.elements.size();
    }
    out.rules = PrepareRules(rules);
    // Tells whether the outcome of the rules depends only on which positions are filled. One rule
    // of a negative kind is enough to rule out the memory of Holds and RememberHolding.
    out.maskOnly = std::all_of(out.rules.begin(), out.rules.end(), [](const PreparedRule& r) { return r.kind >= 0; });
    // A definition replaced lives on while records refer to it.
    it = resolved_.insert_or_assign(definition, std::make_shared<ResolvedDefinition>(std::move(out))).first;
  }
  lastResolvedKey_ = definition;
  lastResolved_ = &it->second;
  return it->second;
}

// True when the same pattern of filled positions has passed these rules before, so they need not
// be run again. The values themselves play no part.
bool CSegmentVerifier::ResolvedDefinition::Holds(const PositionMask& filled) const {
  if (!maskOnly) return false;
  for (uint8_t i = 0; i < holdingCount; ++i)
    if (holding[i] == filled) return true;
  return false;
}

// Takes only patterns that passed. A pattern that breaks a rule has to be evaluated each time, or
// its finding would be given once and then be lost. When the array is full the oldest pattern is
// overwritten.
void CSegmentVerifier::ResolvedDefinition::RememberHolding(const PositionMask& filled) const {
  if (!maskOnly) return;
  holding[holdingNext] = filled;
  holdingNext = static_cast<uint8_t>((holdingNext + 1) % std::size(holding));
  if (holdingCount < std::size(holding)) ++holdingCount;
}

// What the reference states itself goes first, and the element's definition fills the gaps. If the
// element is not found the gaps stay.
ElementReference CSegmentVerifier::Resolve(const ElementReference& reference) {
  ElementReference out = reference;
  if (!out.dataType.empty() && out.maxLength > 0) return out;
  GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
  const ElementDefinition* def = nullptr;
  if (guide && guide->LookupElement(reference.elementId, def) == 0 && def) {
    if (out.dataType.empty()) out.dataType = def->dataType;
    // The lengths are taken as a pair: a reference without a maximum loses its minimum too, so
    // that the two bounds come from one source.
    if (out.maxLength == 0) {
      out.minLength = def->minLength;
      out.maxLength = def->maxLength;
    }
    if (out.description.empty()) out.description = def->description;
  }
  return out;
}

// Compares the items in order with the definition, then looks for mandatory elements behind the
// last item. present collects the filled values for the syntax rules. resolvedOut stays null when
// no simple element was met, for instance in a segment made only of composites.
uint32_t CSegmentVerifier::CompareItems(SegmentControl& record, const SegmentDefinition& definition,
                                        RelationValues& present, const char* method,
                                        const std::vector<StepElement>* masked,
                                        const ResolvedDefinition** resolvedOut) {
  uint32_t result = 0;
  const size_t count = definition.elements.size();
  // Resolved when the first simple element is compared.
  const ResolvedDefinition* resolved = nullptr;
  // The values are only asked for by the segment's rules.
  const bool related = !definition.rules.empty();
  int32_t p = 1;
  for (; result == 0; ++p) {
    CElementToken* item = record.ItemAt(p);
    if (!item) break;
    const size_t at = static_cast<size_t>(p - 1);
    if (at >= count) {
      // Items beyond the definition are reported one at a time until they end or a report stops
      // the loop.
      result = ElementFinding(record, Key(p), item->GetElementId(), item->GetValue(), method, __LINE__,
                              codes::kReadExtraElement, definition.id);
      continue;
    }
    const StepElement* mask = MaskedAt(masked, at);
    const ElementReference& ref = definition.elements[at];
    if (resolved ? resolved->composite[at] != 0 : ref.dataType.empty() && IsCompositeId(ref.elementId)) {
      result = mask ? CompareComposite(record, *item, Masked(ref, mask), &mask->components)
                    : CompareComposite(record, *item, ref, nullptr);
      // For a composite, passed stands for at least one filled component; its value is just the
      // placeholder by now and would not tell.
      if (related && result == 0 && item->passed) present.Set(p, item->GetValue());
    } else {
      if (!resolved) {
        const std::shared_ptr<ResolvedDefinition>& kept = Resolved(&definition, definition.elements, definition.rules);
        // The record shares ownership before the first item is compared, because the items then
        // refer to the definition's texts instead of copying them.
        record.HoldDefinitions(kept);
        resolved = kept.get();
      }
      result = CompareElement(record, *item, resolved->elements[at], mask, 1, true, &resolved->checks[at]);
      if (related && result == 0 && item->valueLength > 0) present.Set(p, item->GetValue());
    }
  }
  // Mandatory elements after the last item (a mask may make any of them mandatory).
  const size_t end = masked || !resolved ? count : resolved->mandatoryEnd;
  // p stands one past the last item. After three items p is 4, so the search starts at index 3,
  // the fourth element. Empty items before that were already judged by CompareElement.
  for (size_t at = static_cast<size_t>(p - 1); result == 0 && at < end; ++at) {
    const StepElement* mask = MaskedAt(masked, at);
    const ElementReference& ref = definition.elements[at];
    if (!Mandatory(mask && !mask->requirement.empty() ? mask->requirement : ref.requirement)) continue;
    result = ElementFinding(record, Key(static_cast<int32_t>(at + 1)), ref.elementId, {}, method, __LINE__,
                            codes::kReadMandatoryMissing, ref.elementId, SegmentPlace(record));
  }
  if (resolvedOut) *resolvedOut = resolved;
  return result;
}

// Compares a record with the definition of its step's segment. The syntax rules run only after
// items that returned no code, since they build on the values gathered there.
uint32_t CSegmentVerifier::CompareSegments(SegmentControl& record, const SetStep& step) {
  const char* method = "CInternalInterchange::CompareSegments";
  return Guarded(method, [&]() -> uint32_t {
    GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
    if (!guide) return 0;
    const SegmentDefinition* def = nullptr;
    if (uint32_t rc = guide->LookupSegment(step.segmentId, def)) return rc;
    // Stands in for an unknown segment: each item then counts as extra, and the lack of a rules
    // entry is reported at the end.
    static const SegmentDefinition kEmpty;
    RelationValues present;
    const std::vector<StepElement>* masked = step.maskedElements.empty() ? nullptr : &step.maskedElements;
    const ResolvedDefinition* resolvedDef = nullptr;
    uint32_t result = CompareItems(record, def ? *def : kEmpty, present, method, masked, &resolvedDef);
    if (result == 0 && !Option(kOptSkipSyntaxRules)) {
      if (def && def->rules.empty()) {
        // nothing to check
      } else if (def) {
        // Resolved here when the items did not need it, so that the prepared rules are at hand.
        const ResolvedDefinition& resolved = resolvedDef ? *resolvedDef : *Resolved(def, def->elements, def->rules);
        const PositionMask filled = present.FilledMask();
        if (!resolved.Holds(filled)) {
          int32_t violated = 0;
          CInternalRelations relations(context_, &record);
          // A broken rule comes back through violated and not as a code. Code 0 with violated at 0
          // is therefore the one outcome that may be remembered as holding.
          result = relations.CheckSegmentRelations(def, present, &violated, &resolved.rules);
          if (result == 0 && violated)
            result =
                Report(kSeverityWarning, method, __LINE__, codes::kSyntaxRulesRejected, step.segmentId, record.text);
          else if (result == 0)
            resolved.RememberHolding(filled);
        }
      } else {
        result = Report(kSeverityWarning, method, __LINE__, codes::kNoRulesEntry, step.segmentId);
      }
    }
    return result;
  });
}

// Compares a single element with a definition the caller owns. Its texts are copied into the
// token, as nothing ties the definition's lifetime to the record's.
uint32_t CSegmentVerifier::CompareElements(SegmentControl& record, CElementToken& token,
                                           const ElementReference& definition, int32_t required) {
  return CompareElement(record, token, definition, nullptr, required, false);
}

// Runs for every element: what it calls is compiled into it.
[[gnu::flatten]] uint32_t CSegmentVerifier::CompareElement(SegmentControl& record, CElementToken& token,
                                                           const ElementReference& definition, const StepElement* mask,
                                                           int32_t required, bool kept,
                                                           const ElementChecks* checks) {
  const char* method = "CInternalInterchange::CompareElements";
  try {
    // A kept definition lives as long as the record: its texts are referred to.
    if (kept) {
      token.ReferDefinition(definition.elementId, definition.dataType, definition.description);
    } else {
      token.SetElementId(definition.elementId);
      token.description = definition.description;
      token.SetDataType(definition.dataType);
    }
    // A step's mask changes the requirement and the lengths.
    const bool maskedLength = mask && mask->maxLength > 0;
    // A mask with a maximum of 0 leaves both lengths to the definition, the same rule as in
    // Masked.
    token.minLength = maskedLength ? mask->minLength : definition.minLength;
    token.maxLength = maskedLength ? mask->maxLength : definition.maxLength;
    if (mask && !mask->requirement.empty())
      token.requirement = mask->requirement;
    else if (kept)
      token.requirement.Refer(definition.requirement);
    else
      token.requirement = definition.requirement;
    const int32_t standard = Standard();
    // Callers with a resolved definition bring the type checks along; for the others they are
    // worked out here from the data type.
    const TypeChecks found = checks ? TypeChecks{} : TypeChecks::Of(token.GetDataType());
    const TypeChecks& typeChecks = checks ? checks->type : found;
    // A code from the type check ends the element at once: length and code list are not looked at,
    // and passed and status stay as they were.
    if (uint32_t rc = token.Verify(standard, typeChecks, true)) return rc;
    uint32_t result = 0;
    if (token.valueLength > 0) {
      // 0 means the length fits, a positive answer that the value is too long, a negative one that
      // it is too short. The code list is asked only for a value of fitting length, so one wrong
      // value does not give two findings.
      const int32_t length = token.CheckLength();
      if (length == 0) {
        if (context_ && !controlElements_ && Option(kOptVerifyCodes))
          result = VerifyCode(token, standard, typeChecks.Coded(standard), checks ? &checks->found : nullptr);
      } else {
        result = ReportLength(record, token, length);
      }
      // Set for a filled value even if its length or code was reported: the element is there, and
      // the syntax rules of a composite go by that.
      token.passed = 1;
    } else if (required && Mandatory(token.requirement)) {
      result = ReportMissingElement(record, token);
    }
    token.status = 0;
    return result;
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
    return codes::kFrameworkException;
  }
}

// Out of line: a finding is rare, and CompareElement stays small without its texts.
[[gnu::noinline]] uint32_t CSegmentVerifier::ReportLength(SegmentControl& record, CElementToken& token,
                                                          int32_t length) {
  const char* method = "CInternalInterchange::CompareElements";
  const std::string position = SegmentControl::NormalizeKey(token.position);
  // Example: five characters against 1 to 3 go out with the value, "5" and "Min = 1, Max = 3". A
  // value that is too short is reported with just its length and the minimum.
  if (length > 0)
    return ElementFinding(record, position, token.GetElementId(), token.GetValue(), method, __LINE__,
                          codes::kValueTooLong, token.GetElementId(), token.GetValue(),
                          std::to_string(token.valueLength),
                          "Min = " + std::to_string(token.minLength) + ", Max = " + std::to_string(token.maxLength));
  return ElementFinding(record, position, token.GetElementId(), token.GetValue(), method, __LINE__,
                        codes::kValueTooShort, token.GetElementId(), std::to_string(token.valueLength),
                        std::to_string(token.minLength));
}

// The error is noted on the record first; the report's wording then depends on whether the record
// is a segment or the components of a composite.
[[gnu::noinline]] uint32_t CSegmentVerifier::ReportMissingElement(SegmentControl& record, CElementToken& token) {
  const char* method = "CInternalInterchange::CompareElements";
  const std::string position = SegmentControl::NormalizeKey(token.position);
  record.ReportElementError(position, token.GetElementId(), {}, codes::MessageNumber(codes::kReadMandatoryMissing));
  // A component is named by its composite and position, in its segment.
  if (const SegmentControl* segment = record.Owner())
    return Report(kSeverityWarning, method, __LINE__, codes::kReadMandatoryMissing,
                  record.GetSegmentId() + "-" + position, SegmentPlace(*segment));
  return Report(kSeverityWarning, method, __LINE__, codes::kReadMandatoryMissing, token.GetElementId(),
                SegmentPlace(record));
}

// Empties the memory when something its judgements rest on has changed. Must run before Find or
// Keep, which index the slots without testing that there are some.
void CSegmentVerifier::JudgedValues::Renew(GuidelineLookup* nowGuide, uint64_t nowGeneration, int32_t nowStandard,
                                           std::string_view nowSetId) {
  if (guide == nowGuide && generation == nowGeneration && standard == nowStandard && TextHolds(setId, nowSetId) &&
      !slots.empty())
    return;
  slots.assign(kJudgedSlots, Judged{});
  // Values kept with the single elements carry the epoch they were found in. Raising it makes them
  // all stale at once, without visiting them.
  ++epoch;
  guide = nowGuide;
  generation = nowGeneration;
  standard = nowStandard;
  setId.assign(nowSetId);
}

// A key has just one possible slot. The full key is compared after the hash, because different
// keys can share a slot and even a hash.
const CSegmentVerifier::Judged* CSegmentVerifier::JudgedValues::Find(uint64_t hash, std::string_view key) const {
  const Judged& slot = slots[hash % kJudgedSlots];
  return slot.size == key.size() && slot.hash == hash && std::memcmp(slot.key, key.data(), key.size()) == 0 ? &slot
                                                                                                            : nullptr;
}

// Overwrites whatever the slot held. The key lost that way is simply judged again when it next
// comes up.
void CSegmentVerifier::JudgedValues::Keep(uint64_t hash, std::string_view key, int32_t result) {
  Judged& slot = slots[hash % kJudgedSlots];
  slot.hash = hash;
  slot.result = result;
  slot.size = static_cast<uint8_t>(key.size());
  std::memcpy(slot.key, key.data(), key.size());
}

bool CSegmentVerifier::FoundValues::Holds(uint64_t epoch, int32_t ordinal, std::string_view position,
                                          std::string_view value) const {
  // The sizes are compared one by one because the two texts are stored without a border: position
  // "1" with value "23" and position "12" with value "3" are both kept as 123.
  for (const FoundValue& v : kept) {
    if (v.epoch == epoch && v.ordinal == ordinal && v.positionSize == position.size() &&
        v.valueSize == value.size() && SameBytes(v.texts, position) && SameBytes(v.texts + position.size(), value))
      return true;
  }
  return false;
}

void CSegmentVerifier::FoundValues::Keep(uint64_t epoch, int32_t ordinal, std::string_view position,
                                         std::string_view value) {
  // Texts that do not fit are left out, so such a value is just looked up again the next time.
  if (position.size() + value.size() > sizeof(FoundValue::texts)) return;
  FoundValue& v = kept[next];
  next = static_cast<uint8_t>((next + 1) % kFoundPerElement);
  v.epoch = epoch;
  v.ordinal = ordinal;
  v.positionSize = static_cast<uint8_t>(position.size());
  v.valueSize = static_cast<uint8_t>(value.size());
  std::memcpy(v.texts, position.data(), position.size());
  std::memcpy(v.texts + position.size(), value.data(), value.size());
}

// Looks a coded value up, unless the same element, position, ordinal and value were found before.
// Only values found without a report are remembered; one that is not in its list takes the full
// way each time, so each occurrence is reported.
uint32_t CSegmentVerifier::VerifyCode(CElementToken& token, int32_t standard, bool coded, FoundValues* found) {
  const std::string_view setId = SetId();
  bool reported = false;
  auto verify = [&] {
    return token.VerifyCode(context_, standard, setId, table_ ? table_->lastLeftLoopCount() : 0,
                            table_ ? table_->lastLeftLoopId() : std::string_view{}, &reported);
  };
  if (!coded) return 0;  // as VerifyCode answers it
  const ElementRecord* record = token.GetRecord();
  GuidelineLookup* guide = context_->Guideline();
  // Without a record there is no ordinal for the key, and without a guideline no generation to tie
  // a result to, so nothing is remembered.
  if (!record || !guide) return verify();
  const int32_t ordinal = record->Ordinal();
  char digits[16];
  const std::string_view ordinalText = NumberText(ordinal, digits);
  const std::string_view position = token.GetPosition(), value = token.GetValue();
  // The texts of the key with their lengths: a key that does not fit is not kept.
  constexpr size_t kKeyTexts = 4;
  // Counts the four length bytes JudgedKey adds. Past this test the key is certain to fit, which
  // is why it is not tested for being empty below.
  if (token.GetElementId().size() + position.size() + ordinalText.size() + value.size() + kKeyTexts >
      kJudgedKeyRoom)
    return verify();
  // What was found holds while the guideline, its kept records and the set stay.
  const uint64_t generation = guide->Generation();
  // Comes before the element's own values are asked, as it may raise the epoch they are compared
  // with.
  foundCodes_.Renew(guide, generation, standard, setId);
  // The element's own values first: no key is built for them.
  if (found && found->Holds(foundCodes_.epoch, ordinal, position, value)) return 0;
  const JudgedKey key{token.GetElementId(), position, ordinalText, value};
  if (foundCodes_.Find(key.hash(), key.view())) {
    // Copied to the element's own values, so that the next segment with this value is answered
    // before a key is built.
    if (found) found->Keep(foundCodes_.epoch, ordinal, position, value);
    return 0;
  }
  const uint32_t result = verify();
  // A report may answer 0 as well: only a value not reported was found.
  if (result == 0 && !reported && guide->Generation() == generation) {
    foundCodes_.Keep(key.hash(), key.view(), 0);
    if (found) found->Keep(foundCodes_.epoch, ordinal, position, value);
  }
  return result;
}

// Brings the item into the form of a component list, compares the components, and then tests the
// composite's own rules. A value that came without components becomes component 1.
uint32_t CSegmentVerifier::CompareComposite(SegmentControl& record, CElementToken& token,
                                            const ElementReference& reference, const std::vector<StepElement>* masked) {
  const char* method = "CInternalInterchange::CompareComposite";
  return Guarded(method, [&]() -> uint32_t {
    GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
    const CompositeDefinition* def = nullptr;
    if (guide) {
      if (uint32_t rc = guide->LookupComposite(reference.elementId, def)) return rc;
    }
    const std::string& id = reference.elementId;
    const std::string& description = def ? def->description : reference.description;
    bool present = false;
    auto* components = dynamic_cast<SegmentControl*>(token.GetComponents());
    if (components) {
      for (int32_t p = 1;; ++p) {
        CElementToken* c = components->ItemAt(p);
        if (!c) break;
        // The components carry the composite's id until CompareElement gives each its own. A
        // component beyond the definition keeps it and is reported under it.
        c->SetElementId(id);
        c->description = description;
        c->status = 0;
        if (c->valueLength > 0) present = true;
      }
    } else {
      std::unique_ptr<SegmentControl> made = record.NewComponents(id, context_);
      if (token.valueLength > 0) {
        CElementToken* c = made->AddNewItem(token.GetValue());
        c->SetElementId(id);
        c->description = description;
        c->position = "01";
        c->status = 0;
        present = true;
      }
      // The raw pointer stays good after the move below, since the object only changes its owner
      // and the token now keeps it.
      components = made.get();
      token.SetComponents(std::move(made));
    }
    int32_t ownerPosition = 0;
    // A position text such as "03" gives 3; one that does not start with a number leaves the 0.
    std::from_chars(reference.position.data(), reference.position.data() + reference.position.size(), ownerPosition);
    components->SetSegment(&record, id, ownerPosition);
    // A component's acknowledgement names the composite's position and the
    // segment's (the record's owner position).
    components->segmentPosition = ownerPosition;
    if (record.ownerPosition == 0) record.ownerPosition = record.segmentPosition;
    // The item's own value is replaced only after it has been read for component 1 above; the
    // other way round, the component would hold the placeholder.
    token.SetValue(kCompositeValue);
    token.SetElementId(id);
    token.description = description;
    if (present) token.passed = 1;
    // Mandatory components are owed when the composite is mandatory or has begun. An optional
    // composite left empty gives no finding, but one with only component 2 filled is reported for
    // a missing mandatory component 1.
    const bool required = reference.requirement == "M" || present;

    static const CompositeDefinition kEmpty;
    const CompositeDefinition& composite = def ? *def : kEmpty;
    RelationValues values;
    const bool related = !composite.rules.empty();
    const ResolvedDefinition* resolvedComponents = nullptr;
    uint32_t result = 0;
    int32_t p = 1;
    for (; result == 0; ++p) {
      CElementToken* c = components->ItemAt(p);
      if (!c) break;
      const size_t at = static_cast<size_t>(p - 1);
      if (at >= composite.components.size()) {
        result = ElementFinding(*components, Key(p), c->GetElementId(), c->GetValue(), method, __LINE__,
                                codes::kReadExtraElement, id);
        continue;
      }
      if (!resolvedComponents) {
        const std::shared_ptr<ResolvedDefinition>& kept = Resolved(&composite, composite.components, composite.rules);
        // Held by the component list, as it is the components that refer to these texts.
        components->HoldDefinitions(kept);
        resolvedComponents = kept.get();
      }
      const StepElement* mask = MaskedAt(masked, at);
      result = CompareElement(*components, *c, resolvedComponents->elements[at], mask, required ? 1 : 0, true,
                              &resolvedComponents->checks[at]);
      if (related && result == 0 && c->passed) values.Set(p, c->GetValue());
    }
    for (size_t at = static_cast<size_t>(p - 1); result == 0 && at < composite.components.size(); ++at) {
      const StepElement* mask = MaskedAt(masked, at);
      const ElementReference& ref = composite.components[at];
      // The same test for the components behind the last one given; a mask's requirement goes
      // before the definition's.
      if (!required || !Mandatory(mask && !mask->requirement.empty() ? mask->requirement : ref.requirement)) continue;
      result = ElementFinding(*components, Key(static_cast<int32_t>(at + 1)), ref.elementId, {}, method, __LINE__,
                              codes::kReadMandatoryMissing, id + "-" + Key(static_cast<int32_t>(at + 1)),
                              SegmentPlace(record));
    }
    if (result == 0 && def && !def->rules.empty() && !Option(kOptSkipSyntaxRules)) {
      int32_t violated = 0;
      CInternalRelations relations(context_, components);
      // The rules were prepared with the components when any was compared.
      const std::vector<PreparedRule>* prepared = resolvedComponents ? &resolvedComponents->rules : nullptr;
      result = relations.CheckCompositeRelations(def, values, &violated, prepared);
      if (result == 0 && violated)
        result = Report(kSeverityWarning, method, __LINE__, codes::kSyntaxRulesRejected, id, record.text);
    }
    return result;
  });
}

// Checks a control segment in full, with missing elements, codes and syntax rules, but without a
// step or a mask. A record with another tag than the one expected is passed over with 0.
uint32_t CSegmentVerifier::VerifyControlSegment(SegmentControl& record, std::string_view expectedTag) {
  const char* method = "CInternalInterchange::VerifyControlSegment";
  return Guarded(method, [&]() -> uint32_t {
    const std::string& tag = record.GetSegmentId();
    if (tag != expectedTag) return 0;
    GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
    if (!guide) return 0;
    const SegmentDefinition* def = nullptr;
    if (uint32_t rc = guide->LookupSegment(tag, def)) return rc;
    // Unlike CompareSegments, which goes on with an empty definition, this stops at an unknown tag
    // with a single finding.
    if (!def) {
      return SegmentFinding(record, method, __LINE__, codes::kReadControlTagUndefined, tag);
    }
    RelationValues present;
    uint32_t result = CompareItems(record, *def, present, method);
    if (result == 0 && !def->rules.empty() && !Option(kOptSkipSyntaxRules)) {
      int32_t violated = 0;
      CInternalRelations relations(context_, &record);
      result = relations.CheckSegmentRelations(def, present, &violated);
      if (result == 0 && violated)
        result = Report(kSeverityWarning, method, __LINE__, codes::kSyntaxRulesRejected, tag, record.text);
    }
    return result;
  });
}

// A lighter check of a control segment: types and lengths of the elements that are there. Code
// lists, missing or extra elements and syntax rules are left out.
uint32_t CSegmentVerifier::CompareControlElements(SegmentControl& record, std::string_view tag) {
  const char* method = "CInternalInterchange::CompareSegments";
  return Guarded(method, [&]() -> uint32_t {
    GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
    if (!guide) return 0;
    const SegmentDefinition* def = nullptr;
    if (uint32_t rc = guide->LookupSegment(tag, def)) return rc;
    if (!def) return 0;
    const std::shared_ptr<ResolvedDefinition>& kept = Resolved(def, def->elements, def->rules);
    // Needed before the loop: the call of Resolved for a composite below may change what is kept,
    // and resolved must stay alive until the end.
    record.HoldDefinitions(kept);
    const ResolvedDefinition& resolved = *kept;
    // Makes CompareElement skip the code lists. The guard below clears the flag on each way out,
    // exceptions included; left set, it would switch off the code checks for the data segments
    // too.
    controlElements_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{controlElements_};
    uint32_t result = 0;
    // The shorter of the two counts, so elements behind the definition are not looked at and
    // missing ones are not asked for.
    const size_t count = std::min(record.ItemCount(), resolved.elements.size());
    // ISA11 (the repetition separator from 00402 on) and ISA16 hold delimiters.
    constexpr size_t kRepetitionSeparator = 11, kComponentSeparator = 16;
    const bool isa = tag == "ISA";
    for (size_t at = 0; result == 0 && at < count; ++at) {
      CElementToken* item = record.ItemAt(static_cast<int32_t>(at + 1));
      if (!item || (isa && (at + 1 == kRepetitionSeparator || at + 1 == kComponentSeparator))) continue;
      if (!resolved.composite[at]) {
        result = CompareElement(record, *item, resolved.elements[at], nullptr, 0, true, &resolved.checks[at]);
        continue;
      }
      auto* components = dynamic_cast<SegmentControl*>(item->GetComponents());
      const CompositeDefinition* composite = nullptr;
      // Only a composite already split into components and known to the guideline is compared; a
      // failed lookup passes over this item and does not end the check.
      if (!components || guide->LookupComposite(resolved.elements[at].elementId, composite) != 0 || !composite)
        continue;
      const std::shared_ptr<ResolvedDefinition>& parts =
          Resolved(composite, composite->components, composite->rules);
      components->HoldDefinitions(parts);
      const size_t present = std::min(components->ItemCount(), parts->elements.size());
      for (size_t j = 0; result == 0 && j < present; ++j)
        if (CElementToken* c = components->ItemAt(static_cast<int32_t>(j + 1)))
          result = CompareElement(*components, *c, parts->elements[j], nullptr, 0, true, &parts->checks[j]);
    }
    return result;
  });
}

// Control numbers must differ within a group. 0001 twice under one groupKey is reported the second
// time, while 0001 under another groupKey is accepted.
uint32_t CSegmentVerifier::RecordSetControlNumber(std::string_view groupKey, std::string_view controlNumber,
                                                  std::string_view setKey) {
  uint32_t rc = 0;
  auto group = setNumbers_.find(groupKey);
  if (group == setNumbers_.end()) group = setNumbers_.emplace(std::string(groupKey), ControlNumberSet{}).first;
  if (!group->second.Insert(controlNumber)) {
    // The acknowledgement gets the error before the warning goes out, so it does not depend on the
    // answer to the report.
    if (context_) context_->AckTransactionSetError(setKey, codes::kAckDuplicateSetNumber);
    rc = Report(kSeverityWarning, "CInternalInterchange::RecordSetControlNumber", __LINE__,
                codes::kDuplicateSetControlNumber, controlNumber);
  }
  // Counts a duplicate as well, since the set was received either way.
  ++setCount;
  return rc;
}

// Judges a bare value by its data type alone, without a record, lengths or a code list. Without a
// context the standard is 0.
uint32_t CSegmentVerifier::VerifyValue(InterchangeContext* context, std::string_view value, std::string_view dataType) {
  CElementToken token(context, nullptr);
  token.SetValue(value);
  token.valueLength = static_cast<int32_t>(value.size());
  token.SetDataType(dataType);
  return token.Verify(context ? context->Standard() : 0, false);
}

uint32_t CSegmentVerifier::CreateDataSegment(const SegmentControl& record, std::unique_ptr<CInternalDataSegment>* out) {
  const char* method = "CInternalInterchange::CreateDataSegment";
  // Emptied first, and filled only at the two places where the segment is ready, so after a failed
  // element or an exception the caller finds null and not half a segment.
  out->reset();
  auto segment = std::make_unique<CInternalDataSegment>(context_);
  return Guarded(method, [&]() -> uint32_t {
    segment->Initialize(nullptr, context_, context_, "0", "0");
    segment->SetSegmentId(record.GetSegmentId());
    if (record.counter == 0) segment->SetNoStep(1);
    if (table_) table_->CopyStepAttributes(segment->Step(), segment->HasNoStep() != 0);
    segment->SetSegmentBuffer(record.text);
    segment->SetHandle(record.handle);
    segment->SetDescription({});
    GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
    const SegmentDefinition* def = nullptr;
    const uint32_t rc = guide ? guide->LookupSegment(record.GetSegmentId(), def) : 0;
    // The segment is handed out even so, with its text and handle but without description or
    // elements. The caller gets it together with the lookup's code, which is 0 when the tag is
    // just not defined.
    if (rc != 0 || !def) {
      *out = std::move(segment);
      return rc;
    }
    segment->SetDescription(def->description);
    segment->ReserveElements(record.ItemCount());
    const int32_t standard = Standard();
    for (int32_t p = 1;; ++p) {
      const CElementToken* item = record.ItemAt(p);
      if (!item) break;
      const size_t at = static_cast<size_t>(p - 1);
      // The default for items beyond the definition: O under X12, C under the other standards.
      // Where the definition has the element, its own requirement replaces the default.
      std::string requirement = standard == kStandardX12 ? "O" : "C";
      if (at < def->elements.size()) requirement = def->elements[at].requirement;
      const uint32_t added =
          segment->AddDataElement(item->GetElementId(), item->description, item->GetValue(), item->GetDataType(),
                                  static_cast<uint32_t>(item->minLength), static_cast<uint32_t>(item->maxLength),
                                  requirement, item->GetComponents());
      // One element that cannot be added gives up the whole segment; the part built so far is
      // released when the method returns.
      if (added) {
        TOLVEX_LOG(kLogWarning, 0, method, "Failed to add data element.");
        TOLVEX_LOG(kLogWarning, 0, method, "Current segment not changed.");
        return added;
      }
    }
    *out = std::move(segment);
    return 0;
  });
}

}  // namespace tolvex::engine
