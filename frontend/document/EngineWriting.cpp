// Writing and sending through the engine: a generating session rebuilds the
// model segment by segment (envelopes from their values, the body by
// guideline position, a loop instance at each loop's first segment).
#include <cstdio>
#include <map>

#include "frontend/document/DocumentIds.h"
#include "frontend/document/EngineIds.h"
#include "frontend/document/EngineLink.h"
#include "platform/ole/classes.h"

namespace tolvex::document {

using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;

namespace {

// Assigns a segment's values through a setter (element position, value,
// component position or -1); false at the first value refused.
using Setter = std::function<int32_t(const Variant&, const std::string&, int16_t)>;

// Empty values are skipped but still use up their position: "A", "", "C" sets elements 1 and 3.
// Components are numbered from 1 as well, and -1 marks a simple element.
bool Assign(const Setter& set, const SegmentData& s, std::string* why) {
  for (size_t i = 0; i < s.elements.size(); ++i) {
    const ElementData& e = s.elements[i];
    const Variant key(static_cast<int32_t>(i + 1));
    auto one = [&](const std::string& value, int16_t component) {
      if (value.empty() || set(key, value, component)) return true;
      *why = "The value \"" + value + "\" of " + s.tag + " element " + std::to_string(i + 1) + " was refused.";
      return false;
    };
    if (!e.composite) {
      if (!one(e.value, -1)) return false;
      continue;
    }
    for (size_t k = 0; k < e.components.size(); ++k)
      if (!one(e.components[k].value, static_cast<int16_t>(k + 1))) return false;
  }
  return true;
}

// The setter holds target by reference and must not outlive it; each one is used up within a
// single Assign call. With interchange set, a simple element passes an empty Variant as its
// component, while groups and sets receive the -1.
Setter By(DispatchDriver& target, int32_t member, bool interchange = false) {
  return [&target, member, interchange](const Variant& element, const std::string& value, int16_t component) {
    return target.Call<int32_t>(member, element, Variant(value),
                                component < 0 && interchange ? Variant() : Variant(component));
  };
}

// Runs calls on the engine; an exception they raise is a failure with its text.
template <class F>
bool Guarded(std::string* why, F calls) {
  // False has two sources: calls returned it and has filled why itself, or an engine exception
  // ended the calls and its text is put there.
  try {
    return calls();
  } catch (const ole::DispatchException& e) {
    *why = e.description();
  } catch (const ole::OleException& e) {
    *why = EngineFailureText(e.scode());
  }
  return false;
}

// Takes a zero-based index, unlike the engine's positions. A composite gives its first component,
// and a missing element gives an empty string.
std::string FirstValue(const SegmentData& s, size_t element) {
  if (element >= s.elements.size()) return {};
  const ElementData& e = s.elements[element];
  return e.composite ? (e.components.empty() ? std::string() : e.components.front().value) : e.value;
}

}  // namespace

// Replays the segments in model order, so each header must come before what belongs to it. Any
// refused value or failed begin returns at once, before the commit and close.
bool EngineLink::Write(const DocumentModel& model, const LoadSettings& settings, const std::string& file, bool xml,
                       std::string* why) {
  if (!Ready(why)) return false;
  const bool edifact = model.standard == kStandardEdifact;
  return Guarded(why, [&] {
    DispatchDriver ic(
        engine_.Call<ComPtr<ole::Dispatch>>(engine::kCreateInterchange, file, int16_t(engine::kGenerate)));
    if (!ic) {
      *why = "No interchange could be created for " + file + ". " + LastError();
      return false;
    }
    // The guidelines are included before the import, and both come before the first segment, since
    // the body is written by guideline position.
    for (const std::string& sef : settings.guidelines) ic.Call<int32_t>(engine::kInclude, sef, int16_t(0));
    ic.Call<int32_t>(engine::kImport);
    if (!model.element.empty()) ic.Put(engine::kElementTerminator, model.element);
    if (!model.segment.empty()) ic.Put(engine::kSegmentTerminator, model.segment);
    if (!model.component.empty()) ic.Put(engine::kCompositeTerminator, model.component);
    if (edifact && !model.release.empty()) ic.Put(engine::kReleaseIndicator, model.release);
    if (xml) ic.Put(engine::kProperty, int16_t(engine::kOutputForm), Variant(engine::kOutputXml));
    // An empty driver means that no group or set is open; the cases below test for this to choose
    // where a segment goes.
    DispatchDriver group, set;
    // Counts how often a guideline position has been used. Three segments outside any loop in
    // table 1 at position 20 share the key "|1|20" and get occurrences 1, 2 and 3.
    std::map<std::string, int32_t> occurrences;  // "loop|table|position"
    for (const SegmentData& s : model.segments) {
      bool ok = true;
      switch (s.type) {
        case kTypeInterchangeHeader:
          ic.Call<int32_t>(engine::kBeginInterchange);
          ok = Assign(By(ic, engine::kSetHeaderElement, true), s, why);
          break;
        case kTypeInterchangeAck:
          ic.Call<int32_t>(engine::kCreateAcknowledgment);
          ok = Assign(By(ic, engine::kSetAcknowledgmentElement, true), s, why);
          break;
        case kTypeGradeOfService: ok = Assign(By(ic, engine::kSetGradeOfServiceRequest, true), s, why); break;
        case kTypeDeferredDelivery: ok = Assign(By(ic, engine::kSetDeferredDeliveryRequest, true), s, why); break;
        case kTypeGroupHeader:
          group = DispatchDriver(ic.Call<ComPtr<ole::Dispatch>>(engine::kBeginFunctionalGroup, FirstValue(s, 0)));
          if (!group) {
            *why = "No group could be begun for " + s.text + ". " + LastError();
            return false;
          }
          ok = Assign(By(group, engine::kGroupSetHeaderElement), s, why);
          break;
        case kTypeSetHeader: {
          // The set's identifier is the first element in X12 (ST*850*0001 gives "850") but the
          // second in EDIFACT, where UNH+1+ORDERS:D:96A:UN gives "ORDERS".
          const std::string id = FirstValue(s, edifact ? 1 : 0);
          // A set with no open group, as EDIFACT allows, is begun on the interchange itself.
          set = group ? DispatchDriver(group.Call<ComPtr<ole::Dispatch>>(engine::kGroupBeginTransactionset, id))
                      : DispatchDriver(ic.Call<ComPtr<ole::Dispatch>>(engine::kBeginTransactionset, id));
          if (!set) {
            *why = "No transaction set could be begun for " + s.text + ". " + LastError();
            return false;
          }
          ok = Assign(By(set, engine::kSetHeaderElementOfSet), s, why);
          // Occurrences count within one set; without this, the second set's first segments would
          // continue the numbers of the first.
          occurrences.clear();
          break;
        }
        case kTypeData: {
          if (!set) break;  // a segment outside a set has no place to be written
          if (s.startsLoop > 0 && !s.loopPath.empty()) {
            // The separator after the path limits the erasing below to this loop and those inside
            // it: for "N1", the keys "N1|1|20" and "N1;N2|1|30" go, but "N10|1|20" stays.
            set.Call<ComPtr<ole::Dispatch>>(engine::kAddLoopInstance, s.loopPath);
            // A new instance starts the counts of its steps and inner loops again.
            for (auto it = occurrences.begin(); it != occurrences.end();)
              it = it->first.compare(0, s.loopPath.size() + 1, s.loopPath + ";") == 0 ||
                           it->first.compare(0, s.loopPath.size() + 1, s.loopPath + "|") == 0
                       ? occurrences.erase(it)
                       : std::next(it);
          }
          // A new key starts at zero, so the first use is occurrence 1. The count goes up once per
          // segment, and all its elements are set with the same number.
          const int32_t occurrence =
              ++occurrences[s.loopPath + "|" + std::to_string(s.table) + "|" + std::to_string(s.position)];
          // By doesn't fit here, because a body element is also addressed by table, position and
          // occurrence.
          ok = Assign(
              [&](const Variant& element, const std::string& value, int16_t component) {
                return set.Call<int32_t>(engine::kSetSegmentElement, static_cast<int16_t>(s.table), Variant(s.position),
                                         element, Variant(value), Variant(component), occurrence);
              },
              s, why);
          if (ok && s.elements.empty())  // an empty segment: the step itself makes it
            set.Call<ComPtr<ole::Dispatch>>(engine::kSetStepBySegmentPos, s.position, static_cast<int16_t>(s.table),
                                            occurrence);
          break;
        }
        case kTypeSetTrailer:
          // The trailer's own values are not passed on. Releasing the set afterwards makes later
          // data segments count as outside a set until the next set header.
          if (set) set.Call<int32_t>(engine::kSetClose);
          set.ReleaseDispatch();
          break;
        case kTypeGroupTrailer:
          if (group) group.Call<int32_t>(engine::kGroupClose);
          group.ReleaseDispatch();
          break;
        default: break;  // the interchange's trailers are the writer's
      }
      if (!ok) return false;
    }
    // Lets go of a set or group whose trailer the model lacks before the interchange is committed.
    set.ReleaseDispatch();
    group.ReleaseDispatch();
    ic.Call<int32_t>(engine::kCommit);
    // The close comes after the commit, and a zero from it is reported as a failed write.
    if (!ic.Call<int32_t>(engine::kClose)) {
      *why = "The file " + file + " could not be written. " + LastError();
      return false;
    }
    return true;
  });
}

// Opens the file in a reading session but neither imports it nor walks its segments. This session
// is local, so the one kept for value checks isn't replaced.
bool EngineLink::Send(const std::string& file, const SendSettings& settings, std::string* why) {
  if (!Ready(why)) return false;
  return Guarded(why, [&] {
    DispatchDriver ic(engine_.Call<ComPtr<ole::Dispatch>>(engine::kCreateInterchange, file, int16_t(engine::kRead)));
    if (!ic) {
      *why = "The file " + file + " could not be opened for sending. " + LastError();
      return false;
    }
    // The parameters are put before kSend, which itself takes only the address.
    ic.Put(engine::kSendParam, int16_t(engine::kSendProtocol), Variant(settings.protocol));
    ic.Put(engine::kSendParam, int16_t(engine::kSendUser), Variant(settings.user));
    ic.Put(engine::kSendParam, int16_t(engine::kSendPassword), Variant(settings.password));
    if (!ic.Call<int32_t>(engine::kSend, settings.address)) {
      *why = "The file " + file + " could not be sent. " + LastError();
      return false;
    }
    return true;
  });
}

}  // namespace tolvex::document
