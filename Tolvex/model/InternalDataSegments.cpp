/*
 * Keeps the data segments made for one step, creating one per occurrence and committing them in
 * the order they were created. Setting an occurrence finds its segment or has one built, and that
 * segment becomes the current one. Building draws on a process-wide store of used segments first,
 * then on the list's own spare, then on the heap. Recycling runs the other way, handing segments
 * to the store or the spare. The vector of owned segments and the sorted occurrence lookup must
 * change together, since the lookup holds bare pointers into what the first one owns.
 */
#include "Tolvex/model/InternalDataSegments.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <unordered_map>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "platform/base/text.h"

namespace tolvex::engine {

CInternalDataSegments::~CInternalDataSegments() {
  try {
    // The lookup and the current segment are bare pointers to what segments_ owns, so they go
    // first. Exceptions stop here because a destructor must not let them out.
    byOccurrence_.clear();
    currentSegment_ = nullptr;
    segments_.clear();  // each segment detaches its facades
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalDataSegments::~CInternalDataSegments");
  }
}

uint32_t CInternalDataSegments::Initialize(OmittedSegmentCounter* transactionSet, const SegmentDefinition& definition,
                                           InterchangeContext* interchange, InterchangeContext* engine,
                                           int32_t occurrence) {
  transactionSet_ = transactionSet;
  interchange_ = interchange;
  engine_ = engine;
  // Area and position, each left-padded with "0" to seven digits.
  const size_t areaWidth = std::max<size_t>(tableNumber.size(), 7);
  // A longer text widens its half instead of being cut. Area "2" and position "0100" start as
  // fourteen zeros; the "2" lands at index 6 and "0100" fills the end, giving "00000020000100".
  key_.assign(areaWidth + std::max<size_t>(position.size(), 7), '0');
  std::copy(tableNumber.begin(), tableNumber.end(),
            key_.begin() + static_cast<std::ptrdiff_t>(areaWidth - tableNumber.size()));
  std::copy(position.begin(), position.end(), key_.end() - static_cast<std::ptrdiff_t>(position.size()));
  return AddSegment(definition, occurrence);
}

namespace {

// A plain bool has no destructor, so it can still be read after the static store is destroyed.
// Lists that outlive the store test it before they call Kept().
bool g_keptSegmentsGone = false;  // set once the kept segments are gone (unloading)

// Segments lists let go with the elements made for them, by the definition
// they were populated from, to be taken up again by the next segment of
// that definition. A call that finds the keeper busy (one nested in a
// release, or on another thread) gets none, and what it gives goes back.
class KeptSegments {
 public:
  ~KeptSegments() { g_keptSegmentsGone = true; }
  std::unique_ptr<CInternalDataSegment> Take(const SegmentDefinition* definition) {
    std::unique_ptr<CInternalDataSegment> segment;
    // The flag is a try-lock: a caller that finds it set leaves at once with null instead of
    // waiting, so a nested call cannot deadlock on itself.
    if (busy_.exchange(true, std::memory_order_acquire)) return segment;
    if (auto it = kept_.find(definition); it != kept_.end() && !it->second.empty()) {
      segment = std::move(it->second.back());
      it->second.pop_back();
    }
    busy_.store(false, std::memory_order_release);
    return segment;
  }
  // The segment back when it is not kept.
  std::unique_ptr<CInternalDataSegment> Keep(std::unique_ptr<CInternalDataSegment> segment) {
    const SegmentDefinition* definition = segment->PopulatedFrom();
    if (busy_.exchange(true, std::memory_order_acquire)) return segment;
    // Declared outside the map so that the segments thrown out are destroyed at return, after
    // busy_ is cleared. Their destructors then run without the store being held.
    std::unordered_map<const SegmentDefinition*, Held> dropped;
    // A definition beyond the 256 held empties the whole store instead of evicting one entry. A
    // definition already present never triggers this.
    if (kept_.size() >= kMostDefinitions && !kept_.count(definition)) dropped.swap(kept_);
    Held& held = kept_[definition];
    // After the move the local pointer is null, which tells the caller the segment was taken. With
    // 16 already held it stays set and goes back.
    if (held.size() < kMostEach) held.push_back(std::move(segment));
    busy_.store(false, std::memory_order_release);
    return segment;
  }

 private:
  using Held = std::vector<std::unique_ptr<CInternalDataSegment>>;
  static constexpr size_t kMostDefinitions = 256;
  static constexpr size_t kMostEach = 16;
  std::atomic<bool> busy_{false};
  std::unordered_map<const SegmentDefinition*, Held> kept_;
};

KeptSegments& Kept() {
  static KeptSegments kept;
  return kept;
}

// Binary search for the first entry not below the wanted occurrence. That is both where a match
// would be and where a new entry must go to keep the vector sorted: with 1, 3 and 7 held, 4 yields
// the place of 7.
template <class Pairs>
auto OccurrenceAt(Pairs& pairs, int32_t occurrence) {
  return std::lower_bound(pairs.begin(), pairs.end(), occurrence,
                          [](const auto& held, int32_t wanted) { return held.first < wanted; });
}
}  // namespace

CInternalDataSegment* CInternalDataSegments::ByOccurrence(int32_t occurrence) const {
  auto it = OccurrenceAt(byOccurrence_, occurrence);
  return it == byOccurrence_.end() || it->first != occurrence ? nullptr : it->second;
}

CInternalDataSegment* CInternalDataSegments::ByOrdinal(int32_t ordinal) const {
  if (ordinal < 1 || static_cast<size_t>(ordinal) > segments_.size()) return nullptr;
  return segments_[static_cast<size_t>(ordinal) - 1].get();
}

// A result of 0 does not prove there is a segment. When one cannot be made, AddSegment still
// returns 0 but leaves no current segment, so callers must look at GetCurrentSegment; created is 1
// just when this call added one.
uint32_t CInternalDataSegments::SetCurrentSegment(const SegmentDefinition& definition, int32_t occurrence,
                                                  int32_t* created) {
  return Guarded("CInternalDataSegments::SetCurrentSegment", [&]() -> uint32_t {
    *created = 0;
    if (CInternalDataSegment* held = ByOccurrence(occurrence)) {
      currentSegment_ = held;
      return 0;
    }
    uint32_t rc = AddSegment(definition, occurrence);
    if (rc == 0 && currentSegment_) *created = 1;
    return rc;
  });
}

uint32_t CInternalDataSegments::AddSegment(const SegmentDefinition& definition, int32_t occurrence) {
  return Guarded("CInternalDataSegments::AddSegment", [&]() -> uint32_t {
    std::unique_ptr<CInternalDataSegment> segment = CreateSegment(definition, occurrence);
    if (!segment) {
      // The occurrence has no segment: no earlier one may stand in for it.
      currentSegment_ = nullptr;
      return 0;
    }
    // The held segment wins over the new one, which is destroyed on return, so an occurrence never
    // has two entries.
    if (CInternalDataSegment* held = ByOccurrence(occurrence)) {
      currentSegment_ = held;
      return 0;
    }
    currentSegment_ = segment.get();
    byOccurrence_.insert(OccurrenceAt(byOccurrence_, occurrence), {occurrence, segment.get()});
    segments_.push_back(std::move(segment));
    // The segment is already in the list when the limit is tested, so the warning does not take it
    // out. With a maximum of 2, the third segment is stored and then reported, and the reporter's
    // result becomes the method's.
    if (static_cast<uint32_t>(segments_.size()) > static_cast<uint32_t>(maximumUse)) {
      InterchangeContext* r = engine_ ? engine_ : interchange_;
      if (r)
        return r->ReportError(kSeverityWarning, "CInternalDataSegments::AddSegment", __FILE__, __LINE__,
                              codes::kMaximumUseExceeded, segmentId);
    }
    return 0;
  });
}

std::unique_ptr<CInternalDataSegment> CInternalDataSegments::CreateSegment(const SegmentDefinition& definition,
                                                                           int32_t occurrence) {
  // A kept segment of the definition first: its elements may serve again.
  std::unique_ptr<CInternalDataSegment> segment = g_keptSegmentsGone ? nullptr : Kept().Take(&definition);
  const bool kept = segment != nullptr;
  if (!segment) segment = spare_ ? std::move(spare_) : std::make_unique<CInternalDataSegment>(engine_);
  // Reused and new segments alike are bound afresh to this list, its contexts and the occurrence.
  // A failure here destroys the segment, even one from the store.
  if (segment->Initialize(this, interchange_, engine_, NumberText(occurrence), position) != 0) {
    TOLVEX_LOG2(kLogWarning, 0, "CInternalDataSegments::CreateSegment", "Failed to initialize segment %s",
                definition.id);
    return nullptr;
  }
  // A stored segment that takes up its elements again skips populating; if it declines, it is
  // populated like a new one.
  if (kept && segment->TakeUpAgain(definition)) return segment;
  if (segment->PopulateWithElements(definition) != 0) {
    TOLVEX_LOG2(kLogWarning, 0, "CInternalDataSegments::CreateSegment", "Failed to populate segment %s", definition.id);
    return nullptr;
  }
  return segment;
}

uint32_t CInternalDataSegments::Commit(CTempStream* stream, std::string_view requirementText, int32_t xml) {
  StreamSink sink(stream);
  return Commit(sink, requirementText, xml);
}

uint32_t CInternalDataSegments::Commit(CommitSink& stream, std::string_view requirementText, int32_t xml) {
  return Guarded("CInternalDataSegments::Commit", [&]() -> uint32_t {
    for (int32_t ordinal = 1;; ++ordinal) {
      CInternalDataSegment* segment = ByOrdinal(ordinal);
      if (!segment) break;
      // The step's position is passed on right before each commit, so a change to it after the
      // segments were made still reaches them.
      segment->SetListPosition(position);
      if (uint32_t rc = segment->CommitTo(stream, requirementText, xml); rc != 0) return rc;
    }
    return 0;
  });
}

bool CInternalDataSegments::Recycle() {
  if (FacadeCount() != 0) return false;
  for (std::string* field :
       {&segmentId, &position, &tableNumber, &requirement, &maximumUseText, &loopSection, &loopIds})
    field->clear();
  maximumUse = loopLevel = 0;
  key_.clear();
  currentSegment_ = nullptr;
  // Segments populated from a definition are kept with their elements for
  // the next ones of it; the first other one that can be kept stays as the
  // spare.
  for (std::unique_ptr<CInternalDataSegment>& segment : segments_) {
    // PopulatedFrom is asked again after recycling because Keep files the segment under that
    // definition and needs one that is still set.
    if (!g_keptSegmentsGone && segment->PopulatedFrom() && segment->RecycleKeepingElements() &&
        segment->PopulatedFrom()) {
      segment = Kept().Keep(std::move(segment));
      if (!segment) continue;
    }
    // Reached also by a segment the store sent back. Moving it to spare_ leaves a null slot, which
    // the later clear passes over.
    if (!spare_ && segment->Recycle()) spare_ = std::move(segment);
  }
  byOccurrence_.clear();
  segments_.clear();
  engine_ = interchange_ = nullptr;
  transactionSet_ = nullptr;
  return true;
}

}  // namespace tolvex::engine
