#pragma once
// What a transaction set and its assigned element store know of each other.
// The store (AssignElements/) stands above the model: the set holds it as a
// SetStore its UnitHost makes, and is the store's AssignedSetOwner. Beside
// them the step key both file by, the split of a loop path and the segment
// lists let go for the next ones.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/model/InternalDataSegments.h"

namespace tolvex::engine {

class CTempStream;
class CAssignedElementsCenter;
struct SetStep;

// A step's place in the set: area first, then position. Compared as a
// pair, never as one 14-digit number.
struct StepKey {
  int32_t area = 0;
  int32_t position = 0;
  auto operator<=>(const StepKey&) const = default;
  // Area and position, each left-padded with "0" to seven digits.
  std::string Text() const;
  // From the 14-digit text (or any "area, position" pair of decimal texts).
  static StepKey FromText(std::string_view key);
  static StepKey FromTexts(std::string_view area, std::string_view position);
};

// What the store needs of its transaction set.
class AssignedSetOwner : public OmittedSegmentCounter {
 public:
  // Reports, options, delimiters and the guideline's segment table.
  virtual InterchangeContext* StoreContext() = 0;
  // The guideline step at a 1-based index of the set: 0 with nullptr past
  // the end, or a code.
  virtual uint32_t StepAt(int32_t index, const SetStep** out) = 0;
  // The area and step key of a loop of the set; 0 or a code (reported).
  virtual uint32_t LookupLoop(std::string_view loopId, int32_t* area, std::string* key) = 0;
  // The same with the step key as a pair (by default read from the text).
  virtual uint32_t LookupLoopKey(std::string_view loopId, int32_t* area, StepKey* key);
  // The area and step key of the loop a loop path ("PO1;SAC") ends in: the
  // first step whose loops the path names (SetStep::NamesLoops), also handed
  // out as *start. A one-id path is the loop of LookupLoopKey where that
  // finds one (*start: its first step, when the path names its loop there).
  virtual uint32_t LookupLoopPath(const std::vector<std::string_view>& path, int32_t* area, StepKey* key,
                                  const SetStep** start);
  virtual uint32_t CreateTempStream(std::string_view prefix, CTempStream** out) = 0;
  virtual void ReleaseTempStream(CTempStream* stream) = 0;
  // Moves on whenever the steps LookupLoopKey reads may have changed (0:
  // not told, no answer of it is kept).
  virtual uint64_t StepsStamp() { return 0; }
};

// The loop ids of a loop path ("PO1;SAC"), empty ones left out, as views
// into loopPath, into parts (cleared first).
void SplitLoopPath(std::string_view loopPath, std::vector<std::string_view>& parts);

// A new segment list: one let go before, reset as new, when one is kept.
std::unique_ptr<CInternalDataSegments> NewSegmentList();
// A list its owner is done with: kept, reset as a new one, for the lists
// made next (deleted when it has a facade over it).
void LetGoSegmentList(std::unique_ptr<CInternalDataSegments> list);

// The store of one transaction set, as the set uses it (see
// CAssignedElementsCenter for what each call does).
class SetStore {
 public:
  virtual ~SetStore() = default;
  // The store itself, for the writers above the model.
  virtual CAssignedElementsCenter& Center() = 0;
  virtual uint32_t Initialize(std::string_view setId, int32_t setting) = 0;
  virtual uint32_t GetSegmentReference(int32_t stepIndex, int32_t occurrence, CInternalDataSegments** out,
                                       int32_t instance, int32_t* created) = 0;
  virtual std::unique_ptr<CInternalDataSegments> TakeList(CInternalDataSegments* list) = 0;
  virtual uint32_t Store(CInternalDataSegments* list, int32_t instance, bool shared) = 0;
  virtual CTempStream* BodyStream() const = 0;
  virtual uint32_t WriteBody() = 0;
  virtual uint32_t WriteBodyTo(CTempStream& target) = 0;
  virtual int32_t UnwrittenSegments() const = 0;
  virtual uint32_t Clear() = 0;
};

}  // namespace tolvex::engine
