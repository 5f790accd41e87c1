/*
 * Finds the segment of a transaction set that an automation call names by id, by position or by
 * loop path, then assigns an element value to it or hands it out. Such a request goes through
 * Resolve, which finds the guideline step, gets the segment list for it and makes that the set's
 * current list; Assign or HandOut then works on the list's current segment. The last request and
 * its resolution are kept in the set. The SetSegmentElement calls answer 1 or 0, while the
 * GetStepBy calls raise the context's last error. Header, trailer, security and closing calls go
 * to the set, its security section or its host.
 */
#include "Tolvex/write/SetElementAssignment.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <unordered_map>

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalDataSegments.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/model/UnitHost.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "Tolvex/write/SecurityOptions.h"
#include "platform/base/text.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

namespace {
constexpr int32_t kCloseSetTask = 2045;  // the session's "Close Transaction Set"

// CompareNoCase, told at once when the first characters differ.
bool SameId(std::string_view a, std::string_view b) {
  // The first characters can be read only when both ids have one, so an empty id goes straight to
  // the full comparison.
  if (!a.empty() && !b.empty() && ToLower(a[0]) != ToLower(b[0])) return false;
  return CompareNoCase(a, b);
}
}  // namespace

InterchangeContext* CSetElementAssignment::Context() const { return host_ ? host_->Context() : nullptr; }

// Without a context nothing is reported and the answer is 0, the same as for a report that does
// not stop the engine. Callers therefore cannot take 0 as a sign that nothing was wrong, and
// return their own failure value.
uint32_t CSetElementAssignment::Report(const char* method, int32_t line, uint32_t code, std::string_view t1,
                                       std::string_view t2, std::string_view t3, std::string_view t4) {
  InterchangeContext* c = Context();
  return c ? c->ReportError(kSeverityError, method, __FILE__, line, code, t1, t2, t3, t4) : 0;
}

// Gives the list that holds the set's header or trailer when the id is one of theirs, and null for
// any other segment. The header is tried first, so it wins if both have the same id.
CInternalDataSegments* CSetElementAssignment::ControlList(const std::string& segmentId) const {
  CInternalDataSegment* header = set_.HeaderSegment();
  CInternalDataSegment* trailer = set_.TrailerSegment();
  if (header && SameId(header->GetSegmentId(), segmentId)) return header->GetHolder();
  if (trailer && SameId(trailer->GetSegmentId(), segmentId)) return trailer->GetHolder();
  return nullptr;
}

const std::string& CSetElementAssignment::Request(char kind, std::initializer_list<std::string_view> parts) {
  std::string& request = set_.RequestText();
  size_t size = 1;
  for (std::string_view part : parts) size += part.size() + 1;
  request.resize(size);
  char* at = request.data();
  *at++ = kind;
  for (std::string_view part : parts) {
    at = std::copy(part.begin(), part.end(), at);
    *at++ = '\0';
  }
  return request;
}

// Checks the kept text against a request part by part, without building a new text. It must follow
// the layout that Request writes; a change to one needs the same change to the other.
bool CSetElementAssignment::SameRequest(char kind, std::initializer_list<std::string_view> parts) const {
  std::string_view request = set_.RequestText();
  if (request.empty() || request[0] != kind) return false;
  request.remove_prefix(1);
  for (std::string_view part : parts) {
    // The size test comes first because the closing zero is read at part.size(), which must still
    // lie inside the text.
    if (request.size() <= part.size() || request[part.size()] != '\0' ||
        !SameShortText(request.substr(0, part.size()), part))
      return false;
    request.remove_prefix(part.size() + 1);
  }
  // Text left over means the kept request had more parts than this one.
  return request.empty();
}

namespace {

// Whether a path names every loop of the step, level by level, by the loop's
// first segment id or its own id, without regard to case.
bool NamesEveryLoop(const SetStep& step, std::string_view wanted) {
  // Three paths are walked in step. With segments N1;N3 and ids 100;120, the wanted path N1;120 is
  // accepted: the first level matches by segment, the second by id. Both kinds of name may be
  // mixed in one path.
  std::string_view segments = step.loopSection, ids = step.LoopIdPath();
  for (;;) {
    const size_t cut = wanted.find(';'), segmentCut = segments.find(';'), idCut = ids.find(';');
    const std::string_view part = wanted.substr(0, cut);
    if (!SameIdNoCase(part, segments.substr(0, segmentCut)) && !SameIdNoCase(part, ids.substr(0, idCut))) return false;
    // At least one path is at its last part here, so the three positions can be equal only if all
    // of them are. A wanted path that is shorter or longer than the step's is refused.
    if (cut == std::string_view::npos || segmentCut == std::string_view::npos || idCut == std::string_view::npos)
      return cut == segmentCut && cut == idCut;
    wanted.remove_prefix(cut + 1);
    segments.remove_prefix(segmentCut + 1);
    ids.remove_prefix(idCut + 1);
  }
}

}  // namespace

// Works only during a walk by FirstMatch, which keeps loopPath_ on the loops open at the step
// being tested. For a step at level 2 inside N1 and N3, the path N1;N3 matches, N1 alone ends at
// level 1 and fails, and N1;N3;N4 has a part left over and fails.
bool CSetElementAssignment::IsLoopPath(const std::string& requested, int32_t loopLevel) const {
  // Level by level: each part names its loop by the loop's first segment id
  // or by its own loop id.
  std::string_view wanted = requested;
  // One closing semicolon is allowed, so N1;N3; is the same path as N1;N3.
  if (!wanted.empty() && wanted.back() == ';') wanted.remove_suffix(1);
  const int32_t levels = std::min(loopLevel, kLoopLevels - 1);
  // A step outside all loops is named by an empty path and by no other.
  if (levels <= 0) return wanted.empty();
  for (int32_t level = 1; level <= levels; ++level) {
    const size_t cut = wanted.find(';');
    const std::string_view part = wanted.substr(0, cut);
    const auto at = static_cast<size_t>(level);
    const bool known = loopPath_ && at < loopPath_->size();
    const std::string_view segment = known ? std::string_view((*loopPath_)[at].segmentId) : "";
    const std::string_view id = known ? std::string_view((*loopPath_)[at].loopId) : "";
    // A loop without an id is compared by its segment only; otherwise an empty part of the path
    // could match the empty id.
    if (!SameIdNoCase(part, segment) && (id.empty() || !SameIdNoCase(part, id))) return false;
    if (cut == std::string_view::npos) return level == levels;
    wanted.remove_prefix(cut + 1);
  }
  // All levels matched but the path goes on, so it names a deeper loop than the step's.
  return false;
}

// Walks the steps from number 1 and returns the number of the first one that match accepts, or 0
// when the steps run out or a loop level is refused. Since the first match wins, the order of the
// steps decides between several that fit. With inLoop set it also tracks the open loops, which a
// match that calls IsLoopPath depends on.
template <class Match>
int32_t CSetElementAssignment::FirstMatch(const char* method, const Match& match, bool inLoop) {
  // The loops open at the step visited, for IsLoopPath while the walk lasts.
  std::vector<OpenLoop> open(inLoop ? kLoopLevels : 0);
  loopPath_ = &open;
  // Clears loopPath_ however the walk ends, by return or by exception. The table is a local
  // vector, and the member would otherwise point to it after it is gone.
  struct Walk {
    const std::vector<OpenLoop>*& table;
    ~Walk() { table = nullptr; }
  } walk{loopPath_};
  for (int32_t index = 1;; ++index) {
    const SetStep* step = nullptr;
    if (set_.StepAt(index, &step) != 0 || !step) return 0;
    // A step with a maximumLoop above 0 opens a loop. It is entered in the table before match
    // runs, because that step already belongs to the loop it opens and must be found by the loop's
    // path.
    if (inLoop && step->maximumLoop > 0) {
      // The loop-path table has levels 0..49: a deeper level is refused.
      if (step->loopLevel < 0 || step->loopLevel >= kLoopLevels) {
        Report(method, __LINE__, codes::kAssignLoopLevel, std::to_string(step->loopLevel));
        return 0;
      }
      // Only this level is overwritten. Deeper entries may still name loops already left, which
      // does no harm because IsLoopPath reads no further than the tested step's own level.
      OpenLoop& level = open[static_cast<size_t>(step->loopLevel)];
      level.segmentId = step->segmentId;
      // The loop's own id: the last of the step's loop ids.
      const std::string_view ids = step->LoopIdPath();
      // For ids 100;120 this keeps 120. With a single id rfind finds nothing, and npos + 1 wraps
      // to 0, so the whole text is taken.
      level.loopId.assign(ids.substr(ids.rfind(';') + 1));
    }
    if (match(*step)) return index;
  }
}

// Comes to the step in stages, the cheapest first: the set's last resolution, the loop requests
// noted by name, the host's map from request text to step number, and last a walk over the steps.
// The list then comes from the header, the trailer or the store. A negative instance means the
// current loop instances. Null is the answer when the steps cannot be loaded, no step matches, the
// store gives no list or an exception is caught.
template <class Match>
CInternalDataSegments* CSetElementAssignment::Resolve(const char* method, char kind,
                                                      std::initializer_list<std::string_view> parts, const Match& match,
                                                      int32_t occurrence, int32_t instance, bool inLoop,
                                                      const LoopNames* names) {
  try {
    UnitHost::StepsNote& note = set_.LoadedStepsNote();
    // Loading must come before everything below, for the note, the step numbers and the step
    // pointers all refer to the loaded steps.
    if (!host_ || host_->LoadSetStepsNoted(note, set_.Agency(), set_.Version(), set_.SetId()) != 0) return nullptr;
    // The same request as the last one, with nothing changed since, comes
    // to the same list and segment (a request in the current instances
    // files nothing when its list is filed already).
    CInternalTransactionSet::Resolution& last = set_.LastResolution();
    CInternalTransactionSet::LoopRequest& lastNames = set_.LastLoopRequest();
    InterchangeContext* context = Context();
    const GuidelineLookup* guide = context ? context->Guideline() : nullptr;
    // The order of the tests matters: last.list is used only after the valid flag and the store's
    // change count have passed. The current segment is compared as well, since the same list may
    // have moved to another one. Loop requests are compared by their names and the others by text.
    // A request for a given loop instance does not take this way.
    if (last.valid && instance < 0 && last.occurrence == occurrence && last.storeChanges == set_.Store().Changes() &&
        last.guide == guide && last.list->GetCurrentSegment() == last.segment &&
        (names ? lastNames.valid &&
                     names->Same(lastNames.segmentId, lastNames.loopPath, lastNames.table, lastNames.position)
               : SameRequest(kind, parts))) {
      current_ = last.list;
      set_.SetCurrentSegmentList(last.list);
      return last.list;
    }
    // Both records are dropped before the search, so that leaving early cannot keep an old
    // resolution beside a new request text. It also keeps a loop request from matching names left
    // over from before an id or position request.
    last.valid = false;
    lastNames.valid = false;
    const SetStep* step = nullptr;
    int32_t index = 0;
    // A loop request named before among these steps comes to its step
    // without its text (none is kept for it then).
    std::vector<UnitHost::NamedStep>* named = names ? note.named : nullptr;
    if (named) {
      for (const UnitHost::NamedStep& n : *named) {
        if (!names->Same(n.segmentId, n.loopPath, n.table, n.position)) continue;
        index = n.index;
        step = n.step;
        // The kept text belongs to some earlier request. If it stayed, a repeat of that id or
        // position request would pass SameRequest and be given the list of the loop step resolved
        // here.
        set_.RequestText().clear();
        break;
      }
    }
    if (!index) {
      const std::string& request = Request(kind, parts);
      // The steps stay as they are while loaded: a request resolved before
      // finds its step again without the walk.
      std::unordered_map<std::string, int32_t>* resolved =
          note.resolved ? note.resolved : host_->ResolvedSteps(set_.SetId());
      // A request not resolved yet is kept for the host: the walk may report,
      // and a report's event may make a request of its own.
      std::string unresolved;
      // The copy stays empty when there is no map or the text is in it already. That is a clear
      // sign that nothing is to be added, as a request text has at least its kind and is never
      // empty itself.
      if (resolved) {
        auto it = resolved->find(request);
        if (it == resolved->end())
          unresolved = request;
        else if (set_.StepAt(it->second, &step) == 0 && step)
          index = it->second;
      }
      if (!index) {
        index = FirstMatch(method, match, inLoop);
        // FirstMatch gives back only a number, so the step itself is fetched by that number here.
        // Step numbers start at 1, which leaves 0 free to mean that none was found.
        if (!index || set_.StepAt(index, &step) != 0 || !step) return nullptr;
        if (!unresolved.empty()) resolved->emplace(std::move(unresolved), index);
      }
      // Noted only while the steps are still the ones the note is of.
      if (named && host_->StepsLoads() == note.loads && named->size() < kNamedSteps)
        named->push_back(
            {std::string(names->segmentId), std::string(names->loopPath), names->table, names->position, index, step});
    }
    // The header and trailer are tried before the store because the set holds them already. For
    // them the occurrence and the loop instance play no part, nothing is created and the segment
    // count stays as it is.
    CInternalDataSegments* list = ControlList(step->segmentId);
    if (!list) {
      int32_t created = 0;
      if (set_.Store().GetSegmentReference(*step, occurrence, &list, instance, &created) != 0 || !list) return nullptr;
      // A segment is counted once, when its list entry is created. Assigning a second element to
      // it finds the same list with created still 0.
      if (created) set_.IncrementSegmentCount();
      // A list found in the current instances is already filed there.
      if (instance >= 0 || set_.Store().IsPending(list)) set_.Store().Store(list, instance);
    }
    current_ = list;
    set_.SetCurrentSegmentList(list);
    // Only a request in the current instances that has a segment is remembered. The change count
    // is read after the list has been created and filed, so this request's own changes are
    // included and an immediate repeat can match.
    if (instance < 0 && list->GetCurrentSegment()) {
      last = {true, set_.Store().Changes(), guide, occurrence, list, list->GetCurrentSegment()};
      if (names) {
        lastNames.valid = true;
        lastNames.table = names->table;
        lastNames.position = names->position;
        lastNames.segmentId.assign(names->segmentId);
        lastNames.loopPath.assign(names->loopPath);
      }
    }
    return list;
  } catch (const std::exception& e) {
    // Callers get the same null for an exception as for a missing step, and those that report do
    // so under their own code.
    ErrorHandler(e, method);
    TOLVEX_LOG1(2, 0, method, "failed: %d", set_.SetNumber());
    return nullptr;
  }
}

// Takes the first step with this id in the table, so a later step with the same id has to be named
// by position or loop path. The table is compared as text: 2 matches area 2, but 02 does not.
// Nothing is reported here when no step fits; that is left to the callers.
CInternalDataSegments* CSetElementAssignment::TSetSegmentID(const std::string& segmentId,
                                                            const std::string& tableNumber, int32_t occurrence) {
  const char* method = "CInternalTransactionSet::TSetSegmentID";
  TOLVEX_LOG2(1, 1, method, "TSetSegmentID() called.  Segment ID %s", segmentId);
  return Resolve(
      method, 'I', {segmentId, tableNumber},
      [&](const SetStep& s) { return CompareNoCase(s.segmentId, segmentId) && std::to_string(s.area) == tableNumber; },
      occurrence, -1, false);
}

// Both positions are padded with zeros before they are compared, so a position given with leading
// zeros can still match the step's plain number.
uint32_t CSetElementAssignment::TSetSegmentPos(const std::string& position, const std::string& tableNumber,
                                               int32_t occurrence, CInternalDataSegments** out) {
  const char* method = "CInternalTransactionSet::TSetSegmentPos";
  TOLVEX_LOG2(1, 1, method, "TSetSegmentPos called.  Segment position %s", position);
  const std::string wanted = PadLeftZeros(position);
  *out = Resolve(
      method, 'P', {wanted, tableNumber},
      [&](const SetStep& s) {
        return PadLeftZeros(std::to_string(s.position)) == wanted && std::to_string(s.area) == tableNumber;
      },
      occurrence, -1, false);
  if (*out) return 0;
  // The report may answer 0 when the engine does not stop. The bare message number is returned
  // then, so that a caller never sees 0 together with a null list.
  const uint32_t r = Report(method, __LINE__, codes::kAssignNoStepAtPosition, position);
  return r ? r : codes::MessageNumber(codes::kAssignNoStepAtPosition);
}

// A position of 0 or more decides alone and the table number is ignored. With position -1 the
// table must match, and if the table is negative too, the first step with this id in the loop is
// taken, whatever its area.
CInternalDataSegments* CSetElementAssignment::TSetSegmentIdInLoop(const std::string& segmentId,
                                                                  const std::string& loopPath, int32_t tableNumber,
                                                                  int32_t occurrence, int32_t loopInstance,
                                                                  int32_t position) {
  const char* method = "CInternalTransactionSet::TSetSegmentIdInLoop";
  TOLVEX_LOG2(1, 1, method, "TSetSegmentIdInLoop() called.  Segment ID %s", segmentId);
  const LoopNames names{segmentId, loopPath, tableNumber, position};
  return Resolve(
      method, 'L', {segmentId, loopPath, NumberText(tableNumber), NumberText(position)},
      [&](const SetStep& s) {
        if (!CompareNoCase(s.segmentId, segmentId) || !IsLoopPath(loopPath, s.loopLevel)) return false;
        if (position >= 0) return s.position == position;
        return tableNumber < 0 || s.area == tableNumber;
      },
      occurrence, loopInstance, true, &names);
}

// Sets the value on the list's current segment and answers 1 when it was accepted, 0 when not. A
// list without a current segment is only logged; emptyAnswer then decides whether the caller's
// automation method answers 1 or 0, as the methods differ in this.
int32_t CSetElementAssignment::Assign(CInternalDataSegments* list, const ole::Variant& elementKey,
                                      const ole::Variant& value, const ole::Variant& componentKey,
                                      const std::string& segmentId, bool emptyAnswer) {
  CInternalDataSegment* segment = list->GetCurrentSegment();
  if (!segment) {
    TOLVEX_LOG2(2, 0, "CInternalTransactionSet::SetSegmentElement", "No segment found for segment ID %s", segmentId);
    return emptyAnswer ? 1 : 0;
  }
  if (segment->SetElementValue(elementKey, value, componentKey, -1,
                               CInternalDataElement::Terminators::kRefuseUnescapable) != 0) {
    uint32_t code = 0;
    std::string text;
    if (InterchangeContext* c = Context()) c->LastError(code, text);
    return 0;
  }
  return 1;
}

// Runs each check even after one has failed, so a single call can report several faults in its
// arguments. A null segmentId or loopInstance means the calling method has no such argument, and
// its check is skipped. Occurrences count from 1, loop instances from 0.
bool CSetElementAssignment::Refused(const char* method, const std::string* segmentId, int32_t occurrence,
                                    const int32_t* loopInstance) {
  bool refused = false;
  auto check = [&](bool bad, uint32_t code) {
    if (!bad) return;
    Report(method, __LINE__, code);
    refused = true;
  };
  check(set_.Failed() != 0, codes::kSetListWritten);
  check(segmentId && segmentId->empty(), codes::kAssignNoSegmentId);
  check(occurrence <= 0, codes::kAssignNoOccurrence);
  check(loopInstance && *loopInstance < 0, codes::kAssignBadInstance);
  return refused;
}

// The type of the key decides how the step is found: a string is a segment id, anything else is
// converted to a position. The string 20 is therefore looked up as an id, the number 20 as a
// position.
int32_t CSetElementAssignment::SetSegmentElement(int16_t tableNumber, const ole::Variant& segmentKey,
                                                 const ole::Variant& elementKey, const ole::Variant& value,
                                                 const ole::Variant& componentKey, int32_t occurrence) {
  const char* method = "CInternalTransactionSet::SetSegmentElement";
  TOLVEX_LOG(1, 1, method, "SetSegmentElement() called");
  if (Refused(method, nullptr, occurrence, nullptr)) return 0;
  const std::string table = std::to_string(tableNumber);
  ole::Variant key = segmentKey;
  // A key passed by reference is resolved first, because its type would not compare equal to
  // VT_BSTR.
  if (key.IsByRef()) key = key.Deref();
  if (key.vt() == ole::VT_BSTR) {
    const std::string id = key.ToString();
    CInternalDataSegments* list = TSetSegmentID(id, table, occurrence);
    if (!list) {
      Report(method, __LINE__, codes::kAssignNoStepForId, id);
      return 0;
    }
    return Assign(list, elementKey, value, componentKey, id, false);
  }
  int32_t position = 0;
  if (VariantToLong(key, &position) != 0) {
    Report(method, __LINE__, codes::kVariantConversionFailed);
    return 0;
  }
  CInternalDataSegments* list = nullptr;
  // TSetSegmentPos has already reported a missing step, so no second report is made, unlike the id
  // branch above.
  if (TSetSegmentPos(std::to_string(position), table, occurrence, &list) != 0 || !list) return 0;
  return Assign(list, elementKey, value, componentKey, std::to_string(position), true);
}

// Works in the current loop instances: the two -1 arguments leave the instance and the position
// open, so id, path and table find the step. If the list has no current segment the answer is
// still 1.
int32_t CSetElementAssignment::SetSegmentElementInLoop(int16_t tableNumber, const std::string& segmentId,
                                                       const std::string& loopPath, const ole::Variant& elementKey,
                                                       const ole::Variant& value, const ole::Variant& componentKey,
                                                       int32_t occurrence) {
  const char* method = "CInternalTransactionSet::SetSegmentElementInLoop";
  TOLVEX_LOG2(1, 1, method, "SetSegmentElementInLoop() called.  Segment ID %s", segmentId);
  if (Refused(method, &segmentId, occurrence, nullptr)) return 0;
  CInternalDataSegments* list = TSetSegmentIdInLoop(segmentId, loopPath, tableNumber, occurrence, -1, -1);
  if (!list) {
    Report(method, __LINE__, codes::kAssignNoStepForId, segmentId);
    return 0;
  }
  return Assign(list, elementKey, value, componentKey, segmentId, true);
}

// Takes the loop instance from the caller, who must give 0 or more, and lets a position of 0 or
// more replace the table in the search. Without a current segment it answers 0, where
// SetSegmentElementInLoop answers 1.
int32_t CSetElementAssignment::SetSegmentElementInLoopInstance(int16_t tableNumber, const std::string& segmentId,
                                                               const std::string& loopPath,
                                                               const ole::Variant& elementKey,
                                                               const ole::Variant& value,
                                                               const ole::Variant& componentKey, int32_t occurrence,
                                                               int32_t loopInstance, int32_t position) {
  const char* method = "CInternalTransactionSet::SetSegmentElementInLoopInstance";
  TOLVEX_LOG2(1, 1, method, "SetSegmentElementInLoopInstance() called.  Segment ID %s", segmentId);
  if (Refused(method, &segmentId, occurrence, &loopInstance)) return 0;
  CInternalDataSegments* list =
      TSetSegmentIdInLoop(segmentId, loopPath, tableNumber, occurrence, loopInstance, position);
  if (!list) {
    Report(method, __LINE__, codes::kAssignNoStepInLoop, segmentId, loopPath, std::to_string(loopInstance),
           set_.SetId());
    return 0;
  }
  return Assign(list, elementKey, value, componentKey, segmentId, false);
}

// Throws in every case, with code 0 and an empty text when there is no context. Callers rely on it
// not returning: several use a pointer or end their function right after it. The fault has to be
// reported before the call, as the number and text come from the context's last error.
void CSetElementAssignment::Raise() {
  uint32_t code = 0;
  std::string text;
  if (InterchangeContext* c = Context()) c->LastError(code, text);
  throw ole::DispatchException(static_cast<int64_t>(codes::MessageNumber(code) & 0xFFFFu), text);
}

// A missing list is an error and raises, while a list without a current segment is only logged and
// gives null. Callers must be ready for that null.
CInternalDataSegment* CSetElementAssignment::HandOut(const char* method, CInternalDataSegments* list,
                                                     const std::string& segmentId) {
  if (!list) {
    Report(method, __LINE__, codes::kAssignNoStepForId, segmentId);
    Raise();
  }
  if (!list->GetCurrentSegment()) TOLVEX_LOG2(2, 0, method, "No segment found for segment ID %s", segmentId);
  return list->GetCurrentSegment();
}

CInternalDataSegment* CSetElementAssignment::GetStepBySegmentID(const std::string& segmentId, int16_t tableNumber,
                                                                int32_t occurrence) {
  const char* method = "CInternalTransactionSet::GetStepBySegmentID";
  TOLVEX_LOG2(1, 1, method, "GetStepBySegmentID() called.  Segment ID %s", segmentId);
  if (Refused(method, &segmentId, occurrence, nullptr)) Raise();
  CInternalDataSegments* list = TSetSegmentID(segmentId, std::to_string(tableNumber), occurrence);
  return HandOut(method, list, segmentId);
}

CInternalDataSegment* CSetElementAssignment::GetStepBySegmentPos(int32_t position, int16_t tableNumber,
                                                                 int32_t occurrence) {
  const char* method = "CInternalTransactionSet::GetStepBySegmentPos";
  TOLVEX_LOG1(1, 1, method, "GetStepBySegmentPos() called.  Segment position %d", position);
  // The result is held back so that a bad position is reported along with the other faults before
  // the exception ends the call.
  bool refused = Refused(method, nullptr, occurrence, nullptr);
  if (position == 0) {
    Report(method, __LINE__, codes::kAssignNoPosition);
    refused = true;
  }
  if (refused) Raise();
  CInternalDataSegments* list = nullptr;
  if (TSetSegmentPos(std::to_string(position), std::to_string(tableNumber), occurrence, &list) != 0 || !list) Raise();
  return list->GetCurrentSegment();
}

// Asks for more than SetSegmentElementInLoop does: the path may not be empty and the table must be
// 1 or higher, so steps outside loops and searches over all tables are not available here.
CInternalDataSegment* CSetElementAssignment::GetStepBySegmentIdInLoop(const std::string& segmentId,
                                                                      const std::string& loopPath, int16_t tableNumber,
                                                                      int32_t occurrence) {
  const char* method = "CInternalTransactionSet::GetStepBySegmentIdInLoop";
  TOLVEX_LOG2(1, 1, method, "GetStepBySegmentIdInLoop() called.  Segment ID %s", segmentId);
  bool refused = Refused(method, &segmentId, occurrence, nullptr);
  if (loopPath.empty()) {
    Report(method, __LINE__, codes::kAssignNoLoopPath);
    refused = true;
  }
  if (tableNumber <= 0) {
    Report(method, __LINE__, codes::kAssignNoTable);
    refused = true;
  }
  if (refused) Raise();
  CInternalDataSegments* list = TSetSegmentIdInLoop(segmentId, loopPath, tableNumber, occurrence, -1, -1);
  return HandOut(method, list, segmentId);
}

CAssignedLoopInstance* CSetElementAssignment::AddLoopInstance(const std::string& loopId) {
  CAssignedLoopInstance* instance = nullptr;
  if (set_.Store().AddLoopInstance(loopId, &instance) != 0) Raise();
  return instance;
}

// Answers 1 or raises, never 0. The store wants a place for the instance it found, which is not
// needed afterwards.
int32_t CSetElementAssignment::SetCurrentLoopInstance(const std::string& loopId, int32_t instance) {
  CAssignedLoopInstance* current = nullptr;
  if (set_.Store().SetCurrentLoopInstance(loopId, instance, &current) != 0) Raise();
  return 1;
}

int32_t CSetElementAssignment::SetHeaderElement(const ole::Variant& key, const ole::Variant& value,
                                                const ole::Variant& componentKey) {
  if (!set_.HeaderSegment()) {
    Report("CInternalTransactionSet::SetHeaderElement", __LINE__, codes::kAssignNoHeader);
    return 0;
  }
  // Every standard other than EDIFACT takes the X12 way. The code itself is not passed on; the
  // caller learns only 1 for success and 0 for failure, without an exception.
  const uint32_t r = set_.Standard() == kStandardEdifact ? set_.AssignControlHeader_EDIFACT(key, value, componentKey)
                                                         : set_.AssignControlHeader_X12(key, value, componentKey);
  return r ? 0 : 1;
}

int32_t CSetElementAssignment::SetTrailerElement(const ole::Variant& key, const ole::Variant& value,
                                                 const ole::Variant& componentKey) {
  if (!set_.TrailerSegment()) {
    Report("CInternalTransactionSet::SetTrailerElement", __LINE__, codes::kAssignNoTrailer);
    return 0;
  }
  return set_.TrailerSegment()->SetElementValue(key, value, componentKey, -1) ? 0 : 1;
}

int16_t CSetElementAssignment::GetOption(int32_t index) {
  return GetSecurityOption(Context(), "CInternalTransactionSet::GetOption", set_.Options(), index);
}

void CSetElementAssignment::SetOption(int32_t index, int16_t value) {
  StoreSecurityOption(Context(), "CInternalTransactionSet::SetOption", set_.Options(), index, value);
  // Security is brought up to date after each call, also when the value was refused and the
  // options did not change. A failure there raises.
  ThrowIfFailed(set_.EnableSecurity());
}

// Gives the current segment of the list that the last successful request left in the set. Having
// no list or no segment is logged and answered with null, not reported or raised.
CInternalDataSegment* CSetElementAssignment::GetSegment() {
  const char* method = "CInternalTransactionSet::GetSegment";
  CInternalDataSegments* list = set_.CurrentSegmentList();
  if (!list) {
    TOLVEX_LOG(2, 0, method, "Attempting to get NULL segment");
    return nullptr;
  }
  CInternalDataSegment* segment = list->GetCurrentSegment();
  if (!segment) TOLVEX_LOG(2, 0, method, "GetCurrentSegment returned NULL");
  return segment;
}

// The steps are loaded before the host is asked for one of them. Without a host, or when loading
// fails, the answer is null and nothing is reported here.
ole::ComPtr<ole::Dispatch> CSetElementAssignment::GetTransactionStep(int32_t position) {
  if (!host_) return nullptr;
  if (host_->LoadSetSteps(set_.Agency(), set_.Version(), set_.SetId()) != 0) return nullptr;
  return host_->TransactionStep(set_.SetId(), position);
}

CSectionText* CSetElementAssignment::Security() const { return set_.GetSecurity(); }

// Serves both ends of the security section; the flag picks the segment, the method name and the
// code to report. A missing section counts as a missing segment. Failures raise, unlike in
// SetHeaderElement and SetTrailerElement, which answer 0.
int32_t CSetElementAssignment::SetSecurityElement(bool header, const ole::Variant& key, const ole::Variant& value,
                                                  const ole::Variant& componentKey) {
  const char* method = header ? "CInternalTransactionSet::SetSecurityHeaderElement"
                              : "CInternalTransactionSet::SetSecurityTrailerElement";
  CSectionText* security = Security();
  CInternalDataSegment* segment =
      security ? (header ? security->SecurityHeader() : security->SecurityTrailer()) : nullptr;
  if (!segment) {
    Report(method, __LINE__, header ? codes::kNoSecurityHeader : codes::kNoSecurityTrailer);
    Raise();
  }
  if (segment->SetElementValue(key, value, componentKey, -1) != 0) Raise();
  return 1;
}

int32_t CSetElementAssignment::SetSecurityHeaderElement(const ole::Variant& key, const ole::Variant& value,
                                                        const ole::Variant& componentKey) {
  return SetSecurityElement(true, key, value, componentKey);
}

int32_t CSetElementAssignment::SetSecurityTrailerElement(const ole::Variant& key, const ole::Variant& value,
                                                         const ole::Variant& componentKey) {
  return SetSecurityElement(false, key, value, componentKey);
}

CInternalDataSegment* CSetElementAssignment::GetSecurityHeader() const {
  CSectionText* security = Security();
  return security ? security->SecurityHeader() : nullptr;
}

CInternalDataSegment* CSetElementAssignment::GetSecurityTrailer() const {
  CSectionText* security = Security();
  return security ? security->SecurityTrailer() : nullptr;
}

std::string CSetElementAssignment::GetPlainTextFile() {
  CSectionText* security = Security();
  // The plain text name is asked for only while the section's Held() is true; the cipher text name
  // needs no more than the section. Both come back empty otherwise.
  return security && security->Held() ? security->GetPlainTextFile() : std::string();
}

std::string CSetElementAssignment::GetCipherTextFile() {
  CSectionText* security = Security();
  return security ? security->GetCipherTextFile() : std::string();
}

// File names are accepted only once the set's text is prepared and a security section exists. A
// failure of the section's own setter raises the last error without a further report here.
void CSetElementAssignment::SetTextFile(bool plain, const std::string& fileName) {
  const char* method =
      plain ? "CInternalTransactionSet::SetPlainTextFile" : "CInternalTransactionSet::SetCipherTextFile";
  CSectionText* security = Security();
  if (!set_.TextPrepared() || !security) {
    Report(method, __LINE__, codes::kSetTextNotPrepared);
    Raise();
  }
  if ((plain ? security->SetPlainTextFile(fileName) : security->SetCipherTextFile(fileName)) != 0) Raise();
}

void CSetElementAssignment::SetPlainTextFile(const std::string& fileName) { SetTextFile(true, fileName); }
void CSetElementAssignment::SetCipherTextFile(const std::string& fileName) { SetTextFile(false, fileName); }

int32_t CSetElementAssignment::GetCipherTextSize() const {
  CSectionText* security = Security();
  return security ? static_cast<int32_t>(security->CipherTextSize()) : 0;
}

int32_t CSetElementAssignment::GetPlainTextSize() const {
  CSectionText* security = Security();
  return security ? static_cast<int32_t>(security->PlainTextSize()) : 0;
}

// Answers 1 when some step lies in exactly the loops that the path names. Closing semicolons are
// removed from both sides, so N1;N3; and N1;N3 are equal, and a path that is empty after that
// gives 0. A set without a writer raises.
int32_t CSetElementAssignment::IsLoopLevelsValid(const std::string& loopPath) {
  const char* method = "CInternalTransactionSet::IsLoopLevelsValid";
  if (!set_.HasWriter()) {
    Report(method, __LINE__, codes::kGeneralException);
    Raise();
  }
  std::string wanted = loopPath;
  while (!wanted.empty() && wanted.back() == ';') wanted.pop_back();
  if (wanted.empty() || !host_ || host_->LoadSetSteps(set_.Agency(), set_.Version(), set_.SetId()) != 0) return 0;
  for (int32_t index = 1;; ++index) {
    const SetStep* step = nullptr;
    if (set_.StepAt(index, &step) != 0 || !step) return 0;
    std::string section = step->loopSection;
    while (!section.empty() && section.back() == ';') section.pop_back();
    if (step->loopLevel <= 0) continue;
    // The whole path is compared by segment ids first. Only if that fails, and the step has loop
    // ids, are the levels compared one by one, which also accepts loop ids or a mixture.
    if (section.size() == wanted.size() && CompareNoCase(section, wanted)) return 1;
    if (!step->loopIds.empty() && NamesEveryLoop(*step, wanted)) return 1;
  }
}

// Runs the closing task on the host and sorts its result three ways: 0 becomes 1, kNothingMore
// becomes a plain 0, and any other code raises. A set without a host also answers 0.
int32_t CSetElementAssignment::Close() {
  if (!host_) return 0;
  const uint32_t r = host_->RunUnitTask(kCloseSetTask, {}, 0, &set_, nullptr);
  if (r == 0) return 1;
  if (r == codes::kNothingMore) return 0;
  Raise();
}

}  // namespace tolvex::engine
