/*
 * Keeps the segment lists assigned to the steps of a set in a tree and turns them into output text
 * in step order. A loop section holds numbered instances, and an instance holds segment references
 * by step key plus its nested sections. Filing walks down by the section's current number:
 * GetSegmentReference finds or makes a list, which waits as pending until Store puts it into the
 * tree. Writing walks down by a separate output number: Seek commits a list's text to entries,
 * flushing gathers finished instances into their section, and WriteBody joins the entries. The
 * counter changes_ goes up when the tree changes and so ends the remembered lookups.
 */
#include "Tolvex/AssignElements/AssignedElements.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <exception>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/SpareKeeper.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/base/text.h"

namespace tolvex::engine {

namespace {

constexpr const char* kFlushSection = "Flushing loop section to disk.";

}  // namespace

// Copies the parts into strings, so the result does not depend on the text behind loopPath.
std::vector<std::string> CAssignedElementsCenter::SplitPath(std::string_view loopPath) {
  std::vector<std::string_view> parts;
  SplitPath(loopPath, parts);
  return {parts.begin(), parts.end()};
}

// The parts are views, so the text behind loopPath must outlive them. Callers in this store pass
// path_ or tags_ to reuse the vector's room, and a later split into the same vector replaces the
// parts.
void CAssignedElementsCenter::SplitPath(std::string_view loopPath, std::vector<std::string_view>& parts) {
  SplitLoopPath(loopPath, parts);
}

// ---- instances and sections ----

CAssignedLoopInstance::CAssignedLoopInstance(CAssignedElementsCenter& store, CAssignedLoopSection& owner,
                                             int32_t number)
    : store_(&store), owner_(&owner), number_(number), key_(std::to_string(number)) {}

CAssignedLoopInstance::~CAssignedLoopInstance() { Empty(); }

// Entries may still point at nested sections that the first step has just let go. That is harmless
// here because DeleteEntries looks at an entry's stream alone and KeepEntries sets the section
// pointer to null without following it.
void CAssignedLoopInstance::Empty() {
  nested_.clear();
  // A kept instance holds no entries (its store may be gone).
  if (!entries_.empty()) store_->DeleteEntries(entries_);
  // A shared list belongs to someone else and is just forgotten. A list already committed by Seek
  // is null by now, and deleting null does nothing.
  for (CAssignedSegmentReference& ref : references_) {
    if (!ref.shared) delete ref.list;
    ref.list = nullptr;
  }
  references_.clear();
}

// Sets the identity alone and relies on Empty having run before: nested sections, references and
// entries must already be gone, or they would turn up in the new place.
void CAssignedLoopInstance::Reuse(CAssignedElementsCenter& store, CAssignedLoopSection& owner, int32_t number) {
  store_ = &store;
  owner_ = &owner;
  number_ = number;
  // The longest int32_t, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  // Assigning from the buffer lets key_ keep the room it has.
  char digits[16];
  key_.assign(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

namespace {

// Loop instances and sections emptied at the end of a set, kept for the
// next sets' stores.
template <class T, size_t Most>
struct Spares {
  static inline bool gone = false;  // set once the kept ones are gone (unloading)
  static SpareKeeper<T, Most>& Keeper() {
    static SpareKeeper<T, Most> spares(&gone);
    return spares;
  }
  // The flag is read before Keeper() so that the function's static is not touched after its
  // destruction. A null answer makes the caller create a new object.
  static std::unique_ptr<T> Take() { return gone ? nullptr : Keeper().Take(); }
  static void Keep(std::unique_ptr<T> emptied) {
    if (!gone) Keeper().Keep(std::move(emptied));
  }
};
using InstanceSpares = Spares<CAssignedLoopInstance, 64>;
using SectionSpares = Spares<CAssignedLoopSection, 32>;

}  // namespace

// Runs wherever an owning slot lets an instance go. Ownership is taken first, so the early return
// deletes the instance plainly, and its destructor then does the emptying. Otherwise it is emptied
// and kept for another store.
void InstanceDeleter::operator()(CAssignedLoopInstance* instance) const {
  std::unique_ptr<CAssignedLoopInstance> gone(instance);
  // An instance whose FacadeCount is not zero must not be kept, since Reuse would give it another
  // number and owner while it is still counted.
  if (InstanceSpares::gone || instance->FacadeCount() != 0) return;
  instance->Empty();
  InstanceSpares::Keep(std::move(gone));
}

// Works as InstanceDeleter does, without a count to look at. Emptying a section lets its instances
// go, which in turn empties their nested sections, so a whole subtree ends up among the spares or
// deleted.
void SectionDeleter::operator()(CAssignedLoopSection* section) const {
  std::unique_ptr<CAssignedLoopSection> gone(section);
  if (SectionSpares::gone) return;
  section->Empty();
  SectionSpares::Keep(std::move(gone));
}

CAssignedLoopSection::CAssignedLoopSection(CAssignedElementsCenter& store, CAssignedLoopInstance* parent,
                                           std::string loopId, std::string tag, StepKey key, int32_t area)
    : store_(&store), parent_(parent), loopId_(std::move(loopId)), key_(key), area_(area) {
  // The comparison uses loopId_ because the parameter has been moved from by now. An empty tag_
  // stands for a tag equal to the loop id; Reuse follows the same rule.
  if (tag != loopId_) tag_ = std::move(tag);
}

CAssignedLoopSection::~CAssignedLoopSection() { Empty(); }

// Instances go first, and their own streams are released on the way through the store they belong
// to, so that store must still be there while anything is held.
void CAssignedLoopSection::Empty() {
  instances_.clear();
  // A kept section holds no stream (its store may be gone).
  if (stream_) store_->DropStream(stream_);
  // Room for flushed text is kept up to a bound.
  constexpr size_t kMostTextRoom = 64 * 1024;
  // Clearing a string leaves its room in place; swapping with a fresh one gives it back.
  if (text_.capacity() > kMostTextRoom) std::string().swap(text_);
  text_.clear();
}

// Expects an emptied section and resets each counter the last set may have moved. A leftover
// listed_ would keep AddSectionEntry from listing the section, and a leftover firstUnflushed_
// would make low numbers count as flushed.
void CAssignedLoopSection::Reuse(CAssignedElementsCenter& store, CAssignedLoopInstance* parent, std::string_view loopId,
                                 std::string_view tag, StepKey key, int32_t area) {
  store_ = &store;
  parent_ = parent;
  loopId_.assign(loopId);
  tag_.clear();
  if (tag != loopId) tag_.assign(tag);
  key_ = key;
  area_ = area;
  // Below zero means no instance was opened yet. Store tests for it, and AddLoopInstance gets its
  // first number from it: -1 + 1 = 0.
  current_ = -1;
  output_ = 0;
  firstUnflushed_ = 0;
  listed_ = false;
}

CAssignedLoopInstance* CAssignedLoopSection::Instance(int32_t number) const { return instances_.Find(number); }

// Gives the first slot whose number is not below the one asked for. With 0, 1 and 2 held, 3 is
// answered from the last slot without a search and 1 by binary search. This needs the slots sorted
// by number and none of them null.
std::vector<InstanceList::Slot>::const_iterator InstanceList::LowerBound(int32_t number) const {
  // Instances are mostly added in number order and asked for near the end.
  if (slots_.empty() || slots_.back()->Number() < number) return slots_.end();
  return std::lower_bound(slots_.begin(), slots_.end(), number,
                          [](const Slot& s, int32_t n) { return s->Number() < n; });
}

CAssignedLoopInstance* InstanceList::Find(int32_t number) const {
  auto it = LowerBound(number);
  return it != slots_.end() && (*it)->Number() == number ? it->get() : nullptr;
}

// Keeps the slots sorted with one slot to a number: an instance with a number already held
// replaces the old one.
void InstanceList::Put(Slot instance) {
  auto at = slots_.begin() + (LowerBound(instance->Number()) - slots_.cbegin());
  if (at != slots_.end() && (*at)->Number() == instance->Number()) {
    // The old instance is moved aside first, so its deleter runs on leaving the block, when the
    // slot already holds the new one.
    Slot gone = std::move(*at);
    *at = std::move(instance);
    return;
  }
  slots_.insert(at, std::move(instance));
}

// Hands over the instance, or null when the number is not held. A caller that ignores the result
// lets the instance go through its deleter, as FlushSection does.
InstanceList::Slot InstanceList::Take(int32_t number) {
  auto at = slots_.begin() + (LowerBound(number) - slots_.cbegin());
  if (at == slots_.end() || (*at)->Number() != number) return nullptr;
  Slot taken = std::move(*at);
  slots_.erase(at);
  return taken;
}

// Needs at least one slot; the callers test empty() first. As slots are sorted, the last one has
// the highest number.
int32_t InstanceList::Last() const { return slots_.back()->Number(); }

void InstanceList::clear() {
  // The latest first; the room of a long loop is not kept.
  while (!slots_.empty()) slots_.pop_back();
  constexpr size_t kMostKept = 256;
  // Popping leaves the vector's capacity as it was, so a swap is what frees it.
  if (slots_.capacity() > kMostKept) std::vector<Slot>().swap(slots_);
}

// ---- the store ----

CAssignedElementsCenter::CAssignedElementsCenter(AssignedSetOwner* owner) : owner_(owner) { body_ = NewStream("c"); }

// Streams go back through owner_, so the owner must outlive the store. Clearing here, before the
// members are destroyed, leaves them nothing to release, and the catch keeps an exception from
// leaving a destructor, which would end the program.
CAssignedElementsCenter::~CAssignedElementsCenter() {
  try {
    Clear();
    DropStream(body_);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CAssignedElementsCenter::~CAssignedElementsCenter");
  }
}

uint32_t CAssignedElementsCenter::Initialize(std::string_view setId, int32_t setting) {
  setId_.assign(setId);
  setting_ = setting;
  return 0;
}

// Returns zero when there is no context to report to. Callers that must fail therefore return
// their own code when this gives zero.
uint32_t CAssignedElementsCenter::Report(int32_t severity, const char* method, int32_t line, uint32_t code,
                                         std::string_view t1, std::string_view t2) {
  InterchangeContext* c = Context();
  uint32_t rc = c ? c->ReportError(severity, method, __FILE__, line, code, t1, t2) : 0;
  return rc;
}

// Gives null without an owner or when the owner hands out no stream, so users have to test the
// result.
CTempStream* CAssignedElementsCenter::NewStream(std::string_view prefix) {
  CTempStream* s = nullptr;
  if (owner_) owner_->CreateTempStream(prefix, &s);
  return s;
}

// Takes the pointer by reference and sets it to null, so dropping the same stream twice does
// nothing the second time.
void CAssignedElementsCenter::DropStream(CTempStream*& stream) {
  if (stream && owner_) owner_->ReleaseTempStream(stream);
  stream = nullptr;
}

// The streams must be released before KeepEntries, which sets the pointers to null without
// releasing anything.
void CAssignedElementsCenter::DeleteEntries(EntryList& entries) {
  for (CAssignedEntry& e : entries) DropStream(e.stream);
  KeepEntries(entries);
}

// A section of the loop at a place of the set: the last one filed at or
// before the key; a later-filed one of the same loop when the key comes
// before every one (a step of the loop assigned before the loop's first).
CAssignedLoopSection* CAssignedElementsCenter::FindSection(const SectionList& list, std::string_view loopId,
                                                           int32_t area, const StepKey& key) {
  // With sections of one loop at positions 10 and 50 of an area, position 30 gives the first, 60
  // the second, and 5 gives the first again by way of later. The scan relies on the list being in
  // key order.
  CAssignedLoopSection* match = nullptr;
  CAssignedLoopSection* later = nullptr;
  for (const auto& s : list) {
    // An empty loop id stands for steps outside loops. Such steps share one section whatever their
    // area, while a named loop must match in area too.
    bool same = SameShortText(s->loopId_, loopId) && (loopId.empty() || s->area_ == area);
    if (!same) continue;
    if (s->key_ > key) {
      if (!later) later = s.get();
      continue;
    }
    match = s.get();
  }
  return match ? match : later;
}

CAssignedLoopSection* CAssignedElementsCenter::FindOrAddSection(SectionList& list, CAssignedLoopInstance* parent,
                                                                std::string_view loopId, std::string_view tag,
                                                                int32_t area, const StepKey& key) {
  // A key before the section's own comes about when FindSection fell back on a later-filed
  // section. Sorting moves the owning pointers and not the sections, so s stays valid.
  if (CAssignedLoopSection* s = FindSection(list, loopId, area, key)) {
    if (key < s->key_) {
      // The section now starts earlier: keep the list (and the entry that
      // stands for it) in key order.
      s->key_ = key;
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->key_ < b->key_; });
    }
    return s;
  }
  std::unique_ptr<CAssignedLoopSection, SectionDeleter> made;
  // Spares come with a plain owner, so the pointer is moved over by hand to one that uses
  // SectionDeleter.
  if (std::unique_ptr<CAssignedLoopSection> kept = SectionSpares::Take()) {
    kept->Reuse(*this, parent, loopId, tag, key, area);
    made.reset(kept.release());
  } else {
    made.reset(new CAssignedLoopSection(*this, parent, std::string(loopId), std::string(tag), key, area));
  }
  CAssignedLoopSection* s = made.get();
  // The place is after sections with an equal key, so those stay in the order they were filed.
  auto at = list.begin();
  while (at != list.end() && !(key < (*at)->key_)) ++at;
  list.insert(at, std::move(made));
  return s;
}

// The number comes from section.current_, so callers set that first. They also have to know that
// the number is not held, since Put would replace the instance there.
CAssignedLoopInstance* CAssignedElementsCenter::AddInstance(CAssignedLoopSection& section) {
  InstanceList::Slot made;
  if (std::unique_ptr<CAssignedLoopInstance> kept = InstanceSpares::Take()) {
    kept->Reuse(*this, section, section.current_);
    made.reset(kept.release());
  } else {
    made.reset(new CAssignedLoopInstance(*this, section, section.current_));
  }
  CAssignedLoopInstance* i = made.get();
  section.instances_.Put(std::move(made));
  TOLVEX_LOG3(kLogInfo, 1, "CAssignedElementsCenter::AddInstance", "New loop instance added for %s, count %s",
              section.loopId_, std::to_string(section.current_));
  return i;
}

// A null answer is remembered too, so asking again for a step without a list skips the walk. The
// place noted in filing_ then stays as the earlier walk left it, and GetSegmentReference checks
// its key and count before using it.
CInternalDataSegments* CAssignedElementsCenter::FindList(const SetStep& step, int32_t instance) {
  const StepKey key{step.area, step.position};
  // The answer holds while nothing has changed the store since (assignments
  // to one segment ask for its step one after the other).
  FoundList& last = lastFound_;
  const std::string& loops = step.LoopIdPath();
  if (last.changes == changes_ && last.key == key && last.instance == instance && last.loopSection == loops)
    return last.list;
  CInternalDataSegments* list = WalkToList(step, instance);
  Remember(key, loops, instance, list);
  return list;
}

// Stamps the answer with the present count, so a caller that changes the tree must raise changes_
// before calling this; otherwise the answer would be stale at once. The path is copied because the
// caller's text may go away.
void CAssignedElementsCenter::Remember(const StepKey& key, std::string_view loopSection, int32_t instance,
                                       CInternalDataSegments* list) {
  FoundList& last = lastFound_;
  last.changes = changes_;
  last.key = key;
  last.instance = instance;
  last.loopSection.assign(loopSection);
  last.list = list;
}

// Looks down the tree without making anything. When the way exists but the step holds no list, it
// notes the place in filing_, so that Store can file the coming list there without a second walk.
CInternalDataSegments* CAssignedElementsCenter::WalkToList(const SetStep& step, int32_t instance) {
  const StepKey key{step.area, step.position};
  // Reset before the walk so that a place noted for another step cannot be taken for this one.
  filing_ = {};
  std::vector<std::string_view>& path = path_;
  SplitPath(step.LoopIdPath(), path);
  CAssignedLoopSection* section = FindSection(sections_, path.empty() ? "" : path[0], step.area, key);
  // Store would file there as it is (no section moved to start earlier).
  bool fileable = instance < 0;
  for (size_t level = 0; section; ++level) {
    const bool last = level + 1 >= path.size();
    // Upper levels go by their current number, and the instance asked for counts at the last level
    // alone. For a path of two loops and instance 3, the outer loop stays at its current instance
    // and the inner one is looked up at 3.
    int32_t number = section->current_;
    if (instance >= 0 && last) number = instance;
    CAssignedLoopInstance* in = section->Instance(number);
    if (!in) return nullptr;
    // A key before the section's own means Store would move the section's start and sort the list,
    // which the short way does not do, so such a place is not noted.
    fileable = fileable && !(key < section->key_);
    if (last) {
      if (const CAssignedSegmentReference* ref = in->references_.Find(key); ref && ref->list) return ref->list;
      if (fileable) filing_ = {changes_, key, in, nullptr};
      return nullptr;
    }
    section = FindSection(in->nested_, path[level + 1], step.area, key);
  }
  return nullptr;
}

// Finds the step by its index through the owner, then leaves the work to the overload that takes
// the step. Both clear *out and *created first, so a failure does not leave old values there.
uint32_t CAssignedElementsCenter::GetSegmentReference(int32_t stepIndex, int32_t occurrence,
                                                      CInternalDataSegments** out, int32_t instance, int32_t* created) {
  static const char* kMethod = "CAssignedElementsCenter::GetSegmentReference";
  return Guarded(kMethod, [&]() -> uint32_t {
    *out = nullptr;
    *created = 0;
    const SetStep* step = nullptr;
    if (owner_) {
      if (uint32_t rc = owner_->StepAt(stepIndex, &step); rc != 0) return rc;
    }
    if (!step) {
      uint32_t rc = Report(kSeverityError, kMethod, __LINE__, codes::kStoreNoStep, std::to_string(stepIndex));
      // Makes sure the call fails even when Report gives zero.
      return rc ? rc : codes::MessageNumber(codes::kStoreNoStep);
    }
    return GetSegmentReference(*step, occurrence, out, instance, created);
  });
}

// Reuses the list the step already holds, or makes one that waits in pending_ until Store files
// it. A zero return can still leave *out null, when the segment could not be set or made, so
// callers must test *out as well.
uint32_t CAssignedElementsCenter::GetSegmentReference(const SetStep& stepAt, int32_t occurrence,
                                                      CInternalDataSegments** out, int32_t instance, int32_t* created) {
  static const char* kMethod = "CAssignedElementsCenter::GetSegmentReference";
  return Guarded(kMethod, [&]() -> uint32_t {
    *out = nullptr;
    *created = 0;
    const SetStep* step = &stepAt;
    InterchangeContext* context = Context();
    GuidelineLookup* guide = context ? context->Guideline() : nullptr;
    const SegmentDefinition* definition = nullptr;
    // Without a guideline the definition stays null, and the segment is reported as unknown below.
    if (guide) {
      if (uint32_t rc = guide->LookupSegment(step->segmentId, definition); rc != 0) return rc;
    }
    if (!definition) {
      uint32_t rc = Report(kSeverityError, kMethod, __LINE__, codes::kStoreSegmentUnknown, step->segmentId);
      return rc ? rc : codes::MessageNumber(codes::kStoreSegmentUnknown);
    }
    if (CInternalDataSegments* held = FindList(*step, instance)) {
      int32_t made = 0;
      if (held->SetCurrentSegment(*definition, occurrence, &made) != 0 || !held->GetCurrentSegment()) {
        TOLVEX_LOG(kLogWarning, 0, kMethod, "Failed to set current segment");
        return 0;
      }
      *out = held;
      *created = made;
      return 0;
    }
    std::unique_ptr<CInternalDataSegments> list = NewSegmentList();
    list->segmentId = step->segmentId;
    // The list comes without texts (made or recycled): appending fills them.
    list->position.append(NumberText(step->position).view());
    // Store builds the step key from the table number and position texts, so the two must go on
    // standing for this step's area and position.
    list->tableNumber.append(NumberText(step->area).view());
    list->requirement = step->requirement;
    list->maximumUseText = step->maximumUseDesc;
    list->maximumUse = step->maximumUse;
    list->loopLevel = step->loopLevel;
    list->loopSection = step->loopSection;
    // A list comes with no loop ids (made or recycled).
    if (!step->loopIds.empty()) list->loopIds = step->loopIds;
    uint32_t rc = list->Initialize(owner_, *definition, context, context, occurrence);
    // The list is still owned by the local pointer here, so returning destroys it and nothing half
    // made reaches pending_.
    if (rc != 0 || !list->GetCurrentSegment()) {
      TOLVEX_LOG(kLogWarning, 0, kMethod, "Failed to initialize Data Segments");
      return rc;
    }
    *out = list.get();
    *created = 1;
    // Ties the place noted by WalkToList to this very list. The count and key are compared because
    // the note may come from a walk for another step or from before a change.
    if (filing_.instance && filing_.changes == changes_ && filing_.key == StepKey{step->area, step->position})
      filing_.list = list.get();
    // The raw pointer given out stays valid when the vector grows, as only the owning pointers
    // move. A list that is not stored goes away with Clear.
    pending_.push_back(std::move(list));
    return 0;
  });
}

// Passes on the ownership of a waiting list. Null means the list is not pending, and Store then
// files it as shared, because it has no ownership to give to the reference.
std::unique_ptr<CInternalDataSegments> CAssignedElementsCenter::TakeList(CInternalDataSegments* list) {
  auto it = pending_.begin() + (FindPending(list) - pending_.cbegin());
  if (it == pending_.end()) return nullptr;
  std::unique_ptr<CInternalDataSegments> taken = std::move(*it);
  pending_.erase(it);
  return taken;
}

// Files a list under its key, opening the sections and instances on its way that are missing. An
// instance of zero or more picks the instance at the last level; a negative one means the current
// instance.
uint32_t CAssignedElementsCenter::Store(CInternalDataSegments* list, int32_t instance, bool shared) {
  return Guarded("CAssignedElementsCenter::Store", [&]() -> uint32_t {
    if (!list) return 0;
    // Tried before changes_ goes up, since the new count would make the noted place stale.
    if (!shared && instance < 0 && FileNoted(list)) return 0;
    ++changes_;
    const StepKey key = StepKey::FromTexts(list->tableNumber, list->position);
    std::vector<std::string_view>& path = path_;
    SplitPath(list->LoopIdPath(), path);
    // The XML tags of the loops: their first segment ids.
    std::vector<std::string_view>& tags = tags_;
    SplitPath(list->loopSection, tags);
    // Tags are read by the same index as the path, so both need the same length; with a different
    // count the loop ids serve as tags.
    if (tags.size() != path.size()) tags = path;
    // A shared list stays its owner's; a list made here becomes the reference's.
    std::unique_ptr<CInternalDataSegments> owned = shared ? nullptr : TakeList(list);
    SectionList* sections = &sections_;
    CAssignedLoopInstance* parent = nullptr;
    // An empty path counts as the last level at once, since 1 >= 0, and goes to the section with
    // the empty loop id. A path of two loops passes level 0 as parent and files at level 1.
    for (size_t level = 0;; ++level) {
      const bool last = level + 1 >= path.size();
      const std::string_view loopId = path.empty() ? std::string_view() : path[level];
      const std::string_view tag = path.empty() ? std::string_view() : tags[level];
      CAssignedLoopSection* section = FindOrAddSection(*sections, parent, loopId, tag, key.area, key);
      CAssignedLoopInstance* in = nullptr;
      // For a new section, instance 2 at the last level starts it at 2, while an upper level
      // starts at 0.
      if (section->current_ < 0) {
        // A new loop: its first instance is the one asked for.
        section->current_ = instance >= 0 && last ? instance : 0;
        in = AddInstance(*section);
      } else {
        // The instance asked for becomes the current one, so later calls without a number go on
        // there.
        if (instance >= 0 && last) section->current_ = instance;
        // A flushed instance is gone: later values open the next one.
        if (section->current_ < section->firstUnflushed_) section->current_ = section->firstUnflushed_;
        in = section->Instance(section->current_);
        if (!in) in = AddInstance(*section);
      }
      if (!last) {
        sections = &in->nested_;
        parent = in;
        continue;
      }
      auto [held, fresh] = in->references_.TryEmplace(key);
      if (fresh) {
        CAssignedSegmentReference& ref = *held;
        // A list that could not be taken from pending_ is marked shared as well, so that the
        // reference does not delete what it does not own.
        ref.shared = shared || !owned;
        ref.segmentId = list->segmentId;
        ref.list = list;
        // Released once the reference holds the pointer, so the list has one owner from here on.
        owned.release();
      } else if (!held->list) {
        // The reference is still there from a list that Seek committed and let go. Both flags are
        // cleared so that the next Seek writes the new list as well.
        CAssignedSegmentReference& ref = *held;
        ref.shared = shared || !owned;
        ref.committed = false;
        ref.seen = false;
        ref.list = list;
        owned.release();
      } else if (owned) {
        // The step already holds a list: keep it; this one stays the caller's.
        pending_.push_back(std::move(owned));
      }
      // The step in the current instances now finds what it holds here.
      if (instance < 0) Remember(key, list->LoopIdPath(), instance, held->list);
      return 0;
    }
  });
}

// Opens a new instance of the last loop in the path and makes it current. Upper loops keep their
// current instance and get one if they have none. An empty path adds nothing and leaves *out null.
uint32_t CAssignedElementsCenter::AddLoopInstance(std::string_view loopPath, CAssignedLoopInstance** out) {
  static const char* kMethod = "CAssignedElementsCenter::AddLoopInstance";
  return Guarded(kMethod, [&]() -> uint32_t {
    // Current numbers move below, so remembered answers for the current instances would point into
    // the wrong instance.
    ++changes_;
    if (out) *out = nullptr;
    // The views go only to calls that do not split a path of their own.
    std::vector<std::string_view>& path = path_;
    // LookupLoopPath reads path_ as well, so it has to hold this path for the whole loop.
    SplitPath(loopPath, path);
    if (path.empty()) return 0;
    SectionList* sections = &sections_;
    CAssignedLoopInstance* parent = nullptr;
    std::string_view loopId, tag;
    for (size_t level = 0; level < path.size(); ++level) {
      int32_t area = 0;
      StepKey key;
      if (!owner_ || LookupLoopPath(level, &area, &key, &loopId, &tag) != 0) {
        uint32_t rc = Report(kSeverityError, kMethod, __LINE__, codes::kStoreLoopLookupFailed);
        return rc ? rc : codes::kStoreLoopLookupFailed;
      }
      CAssignedLoopSection* section = FindOrAddSection(*sections, parent, loopId, tag, area, key);
      const bool last = level + 1 == path.size();
      CAssignedLoopInstance* in = nullptr;
      if (last) {
        // A new instance: past every number the section ever held.
        int32_t next = section->current_ + 1;
        // The current number may have been set back by SetCurrentLoopInstance. With current 1 and
        // instances held up to 4, next goes from 2 to 5, and with firstUnflushed_ at 7 the new
        // instance gets 7.
        if (!section->instances_.empty()) next = std::max(next, section->instances_.Last() + 1);
        section->current_ = std::max(next, section->firstUnflushed_);
        in = AddInstance(*section);
        if (out) *out = in;
        return 0;
      }
      // A parent not opened yet starts at 0, and one whose current instance was flushed moves on
      // to the first number not flushed.
      if (section->current_ < 0) section->current_ = 0;
      if (section->current_ < section->firstUnflushed_) section->current_ = section->firstUnflushed_;
      in = section->Instance(section->current_);
      if (!in) in = AddInstance(*section);
      sections = &in->nested_;
      parent = in;
    }
    return 0;
  });
}

// Makes an existing instance the current one. Unlike AddLoopInstance it creates nothing: a missing
// section or instance is an error, and that includes instances already flushed. Upper loops are
// followed at their current number and stay there.
uint32_t CAssignedElementsCenter::SetCurrentLoopInstance(std::string_view loopPath, int32_t number,
                                                         CAssignedLoopInstance** out) {
  static const char* kMethod = "CAssignedElementsCenter::SetCurrentLoopInstance";
  return Guarded(kMethod, [&]() -> uint32_t {
    ++changes_;
    if (out) *out = nullptr;
    std::vector<std::string_view>& path = path_;
    SplitPath(loopPath, path);
    if (path.empty()) return 0;
    SectionList* sections = &sections_;
    std::string_view loopId, tag;
    for (size_t level = 0; level < path.size(); ++level) {
      int32_t area = 0;
      StepKey key;
      if (!owner_ || LookupLoopPath(level, &area, &key, &loopId, &tag) != 0) {
        uint32_t rc = Report(kSeverityError, kMethod, __LINE__, codes::kStoreLoopLookupFailed);
        return rc ? rc : codes::kStoreLoopLookupFailed;
      }
      CAssignedLoopSection* section = FindSection(*sections, loopId, area, key);
      if (!section) {
        uint32_t rc = Report(kSeverityError, kMethod, __LINE__, codes::kStoreNoLoopSection, path[level]);
        return rc ? rc : codes::MessageNumber(codes::kStoreNoLoopSection);
      }
      const bool last = level + 1 == path.size();
      const int32_t wanted = last ? number : section->current_;
      CAssignedLoopInstance* in = section->Instance(wanted);
      if (!in) {
        uint32_t rc =
            Report(kSeverityError, kMethod, __LINE__, codes::kStoreNoLoopInstance, path[level], std::to_string(wanted));
        return rc ? rc : codes::MessageNumber(codes::kStoreNoLoopInstance);
      }
      if (last) {
        // Set after the instance was found, so a failed call leaves the current number as it was.
        section->current_ = number;
        if (out) *out = in;
        return 0;
      }
      sections = &in->nested_;
    }
    return 0;
  });
}

// ---- writing ----

void CAssignedElementsCenter::ResetSeek() {
  // Clears the seen marks through the whole tree, so that a new pass of Seek finds the references
  // again. The committed marks stay, so text already written is not written twice. A local struct
  // lets the two functions call each other.
  struct Walk {
    static void Sections(const SectionList& list) {
      for (const auto& s : list)
        for (const auto& in : s->instances_) Instance(*in);
    }
    static void Instance(CAssignedLoopInstance& in) {
      for (CAssignedSegmentReference& ref : in.references_) ref.seen = false;
      Sections(in.nested_);
    }
  };
  Walk::Sections(sections_);
}

CAssignedEntry& CAssignedElementsCenter::EntryFor(EntryList& entries, const StepKey& key) {
  // The last entry at or before the key continues when it holds text that
  // ends before this step; otherwise a new entry goes in at its place.
  // In guideline order the place is after the last entry.
  auto after = entries.end();
  // Without this test the list would be searched from its start; steps that come in order go
  // straight to the end.
  if (!entries.empty() && key < entries.back().key) {
    after = entries.begin();
    while (after != entries.end() && !(key < after->key)) ++after;
  }
  if (after != entries.begin()) {
    auto before = std::prev(after);
    // An entry for steps 10 to 20 takes step 30 too, and its lastKey becomes 30. An entry standing
    // for a section cannot take text, so text at 10, a loop at 20 and text at 30 make three
    // entries.
    if (!before->section && !(key < before->lastKey)) {
      before->lastKey = key;
      return *before;
    }
  }
  return PlaceEntry(entries, after, key, nullptr);
}

namespace {

// The text of an entry; binary data moves it to a temporary stream.
class EntrySink : public CommitSink {
 public:
  // Keeps a reference to the entry during a commit. Adding other entries to the list meanwhile
  // does not move it, as list nodes stay in place.
  EntrySink(CAssignedEntry& entry, AssignedSetOwner* owner) : entry_(entry), owner_(owner) {}
  uint32_t Text(std::string_view text) override {
    // Once the entry has a stream, text has to follow the binary data there to keep the order.
    if (!entry_.stream) {
      entry_.text += text;
      return 0;
    }
    return entry_.stream->WriteString(text);
  }
  uint32_t BinaryFile(const std::string& fileName) override {
    if (!entry_.stream) {
      if (!owner_ || owner_->CreateTempStream("c", &entry_.stream) != 0 || !entry_.stream) {
        entry_.stream = nullptr;
        return codes::kFrameworkException;
      }
      // The text gathered so far goes into the stream ahead of the file. From here on the stream
      // holds the whole entry.
      if (uint32_t rc = entry_.stream->WriteString(entry_.text); rc != 0) return rc;
      entry_.text.clear();
    }
    return entry_.stream->AppendFileByName(fileName);
  }

 private:
  CAssignedEntry& entry_;
  AssignedSetOwner* owner_;

 public:
  // Gives direct access to the entry's text, or null once there is a stream: WriteEntries looks at
  // the stream first, so text added to the string then would not come out.
  std::string* Room() override { return entry_.stream ? nullptr : &entry_.text; }
};

}  // namespace

void CAssignedElementsCenter::AddSectionEntry(EntryList& entries, CAssignedLoopSection& section) {
  // A section is listed once, in its parent's list, and goes with it.
  if (section.listed_) return;
  section.listed_ = true;
  auto at = entries.begin();
  while (at != entries.end() && !(section.key_ < at->key)) ++at;
  // The entry just points at the section, whose text is read when entries are written, so
  // instances committed after this still come out at this place.
  PlaceEntry(entries, at, section.key_, &section);
}

uint32_t CAssignedElementsCenter::Seek(std::string_view loopPath, int32_t area, const StepKey& key,
                                       int32_t outputInstance, int32_t* found, int32_t xml) {
  SplitPath(loopPath, path_);
  return Seek(path_, area, key, outputInstance, found, xml);
}

const CAssignedLoopInstance* CAssignedElementsCenter::Reach(const std::vector<std::string_view>& path, int32_t area,
                                                            const StepKey& key, int32_t outputInstance,
                                                            bool* flushed) const {
  // As Seek, SeekInSection and SeekInInstance go, changing nothing.
  *flushed = false;
  const CAssignedLoopSection* section = FindSection(sections_, path.empty() ? "" : path[0], area, key);
  for (size_t level = 0; section; ++level) {
    const bool last = level + 1 >= path.size();
    // Upper loops go by the output number an earlier Seek left there, and the last one by the
    // number asked for.
    const int32_t number = last ? outputInstance : section->output_;
    const CAssignedLoopInstance* in = section->Instance(number);
    if (!in) {
      *flushed = last && number < section->firstUnflushed_;
      return nullptr;
    }
    if (last) return in;
    section = FindSection(in->nested_, path[level + 1], area, key);
  }
  return nullptr;
}

// Tells whether the loop has this instance, held or already flushed. Position 0 lies before the
// steps of the area, so FindSection may answer with a later section.
bool CAssignedElementsCenter::HoldsPass(const std::vector<std::string_view>& path, int32_t area,
                                        int32_t outputInstance) const {
  bool flushed = false;
  return Reach(path, area, StepKey{area, 0}, outputInstance, &flushed) || flushed;
}

// Gives the key of the next reference after this one in the same instance; nested sections are not
// looked at. False means the instance was flushed and cannot tell. True with both numbers at
// INT32_MAX means nothing follows.
bool CAssignedElementsCenter::NextHeld(const std::vector<std::string_view>& path, int32_t area, const StepKey& key,
                                       int32_t outputInstance, StepKey* next) const {
  *next = {INT32_MAX, INT32_MAX};
  bool flushed = false;
  const CAssignedLoopInstance* in = Reach(path, area, key, outputInstance, &flushed);
  if (flushed) return false;
  if (in) {
    if (const CAssignedSegmentReference* after = in->references_.After(key)) *next = after->key;
  }
  return true;
}

// Writes the list at one step of one output instance, if there is one, and sets *found when the
// step has something not yet seen in this pass.
uint32_t CAssignedElementsCenter::Seek(const std::vector<std::string_view>& path, int32_t area, const StepKey& key,
                                       int32_t outputInstance, int32_t* found, int32_t xml) {
  return Guarded("CAssignedElementsCenter::Seek", [&]() -> uint32_t {
    *found = 0;
    // Kept for later: WriteInstance goes by it when flushing or writing decides on the loop
    // elements.
    xml_ = xml;
    CAssignedLoopSection* section = FindSection(sections_, path.empty() ? "" : path[0], area, key);
    if (!section) return 0;
    // Worked out before the walk, because path may be path_, which filing during a commit fills
    // anew.
    const bool inLoop = !path.empty();
    // The depth decides where text goes. Outside loops -1 becomes 0 at the instance, which means
    // the body's own entries; a loop starts at 0 and becomes 1, which means the instance's
    // entries.
    uint32_t rc = SeekInSection(*section, path, 0, area, key, outputInstance, inLoop ? 0 : -1, found);
    if (rc == 0 && inLoop) AddSectionEntry(entries_, *section);
    return rc;
  });
}

uint32_t CAssignedElementsCenter::SeekInSection(CAssignedLoopSection& section,
                                                const std::vector<std::string_view>& path, size_t level, int32_t area,
                                                const StepKey& key, int32_t outputInstance, int32_t depth,
                                                int32_t* found) {
  return Guarded("CAssignedLoopSection::SeekInCollection", [&]() -> uint32_t {
    const bool last = level + 1 >= path.size();
    // The output number stays for later calls, so a loop has to be sought at an instance before
    // the loops nested in it can be reached there.
    if (last) section.output_ = outputInstance;
    CAssignedLoopInstance* in = section.Instance(section.output_);
    if (!in) {
      // A flushed instance counts as found although nothing is left to write.
      if (last && section.output_ < section.firstUnflushed_) *found = 1;
      return 0;
    }
    return SeekInInstance(*in, path, level, area, key, outputInstance, depth + 1, found);
  });
}

uint32_t CAssignedElementsCenter::SeekInInstance(CAssignedLoopInstance& in, const std::vector<std::string_view>& path,
                                                 size_t level, int32_t area, const StepKey& key, int32_t outputInstance,
                                                 int32_t depth, int32_t* found) {
  if (level + 1 < path.size()) {
    CAssignedLoopSection* nested = FindSection(in.nested_, path[level + 1], area, key);
    if (!nested) return 0;
    uint32_t rc = SeekInSection(*nested, path, level + 1, area, key, outputInstance, depth, found);
    // Lists the nested section at its key among this instance's entries, so its text comes out
    // between the steps around it.
    if (rc == 0) AddSectionEntry(in.entries_, *nested);
    return rc;
  }
  CAssignedSegmentReference* ref = in.references_.Find(key);
  if (!ref) return 0;
  // A shared list is not committed here; its reference is just marked as seen below.
  if (!ref->shared && !ref->committed && ref->list) {
    EntrySink sink(EntryFor(depth <= 0 ? entries_ : in.entries_, key), owner_);
    CInternalDataSegments* list = ref->list;
    uint32_t rc = list->Commit(sink, "", xml_);
    // On failure the reference keeps its list uncommitted, so UnwrittenSegments goes on counting
    // it.
    if (rc != 0) return rc;
    // A report's event may have filed more here: the reference is found again.
    ref = in.references_.Find(key);
    if (!ref || ref->list != list) return 0;
    ref->committed = true;
    *found = 1;
    // The remembered answer of FindList may point at the list let go next; the new count keeps it
    // from being used.
    ++changes_;
    LetGoSegmentList(std::unique_ptr<CInternalDataSegments>(ref->list));
    // Null tells Store that the step can take a new list, and keeps Empty from deleting this one
    // again.
    ref->list = nullptr;
    ref->seen = true;
  }
  // Reached by shared references and by committed ones after ResetSeek: they count as found once
  // in a pass, and a second Seek to the same step answers 0.
  if (!ref->seen) {
    ref->seen = true;
    *found = 1;
  }
  return 0;
}

int32_t CAssignedElementsCenter::AssignedInstances(std::string_view loopPath) const {
  SplitPath(loopPath, path_);
  return AssignedInstances(path_);
}

// Gives one past the highest instance number, not how many are held: with instances 3 and 4 left
// after flushing three, the answer is 5. Sections are matched by loop id alone, the last match
// counting, and upper loops go by their output number.
int32_t CAssignedElementsCenter::AssignedInstances(const std::vector<std::string_view>& path) const {
  if (path.empty()) return 0;
  const SectionList* sections = &sections_;
  int32_t most = 0;
  for (size_t level = 0; level < path.size(); ++level) {
    const CAssignedLoopSection* section = nullptr;
    for (const auto& s : *sections)
      if (SameShortText(s->loopId_, path[level])) section = s.get();
    if (!section) return 0;
    if (level + 1 == path.size()) {
      int32_t top = section->firstUnflushed_;
      if (!section->instances_.empty()) top = std::max(top, section->instances_.Last() + 1);
      most = top;
      break;
    }
    const CAssignedLoopInstance* in = section->Instance(section->output_);
    if (!in) return 0;
    sections = &in->nested_;
  }
  return most;
}

// Moves finished instances into the section's text or stream and lets them go. Unless all is set,
// the last instance stays because it may still be filled.
uint32_t CAssignedElementsCenter::FlushSection(CAssignedLoopSection& section, bool all) {
  ++changes_;
  TOLVEX_LOG(kLogInfo, 1, "CAssignedLoopSection::Flush", kFlushSection);
  const int32_t held = static_cast<int32_t>(section.instances_.size());
  // With instances 2, 3 and 4 held, a partial flush takes two of them, 2 and 3, and
  // firstUnflushed_ becomes 4; a full one takes three and it becomes 5.
  const int32_t count = all ? held : (held > 1 ? held - 1 : 0);
  const int32_t from = section.firstUnflushed_;
  for (int32_t n = from; n < from + count; ++n) {
    CAssignedLoopInstance* in = section.Instance(n);
    if (!in) continue;
    // The instance is about to go, so its nested sections are flushed whole, whatever was asked
    // for this one.
    for (const auto& nested : in->nested_) {
      TOLVEX_LOG(kLogInfo, 1, "CAssignedLoopInstance::Flush", "Flushing loop instance to disk.");
      if (uint32_t rc = FlushSection(*nested, true); rc != 0) return rc;
    }
    // The text stays in memory until binary data comes; from then on the
    // section's text goes to its stream (without one, binary data is lost).
    const bool binary = HoldsStream(*in);
    if (binary && !section.stream_) {
      section.stream_ = NewStream("l");
      // Text of earlier instances moves to the stream first, so it stays ahead of what follows.
      if (section.stream_ && !section.text_.empty()) {
        if (uint32_t rc = section.stream_->WriteString(section.text_); rc != 0) return rc;
        section.text_.clear();
      }
    }
    if (section.stream_) {
      if (uint32_t rc = WriteInstance(*in, {section.stream_, nullptr}); rc != 0) return rc;
    } else if (!binary) {
      if (uint32_t rc = WriteInstance(*in, {nullptr, &section.text_}); rc != 0) return rc;
    }
    // Copied because the log below needs it after Take has let the instance go.
    const std::string key = in->Key();
    // Segments not committed are lost with the instance; they are counted now so that
    // UnwrittenSegments still reports them.
    dropped_ += Unwritten(*in);
    section.instances_.Take(n);
    TOLVEX_LOG3(kLogInfo, 1, "CAssignedLoopSection::Flush", "Flushed loop '%s' instance '%s' data to disk.",
                section.loopId_, key);
  }
  // Moved after the loop, so a failure above leaves it unchanged. Store and AddLoopInstance do not
  // open a number below it.
  section.firstUnflushed_ = from + count;
  return 0;
}

// Goes over the outermost sections that have an entry, which are those Seek has reached. Nested
// sections are flushed along with the instance that holds them.
uint32_t CAssignedElementsCenter::FlushReached(bool all) {
  try {
    for (const CAssignedEntry& e : entries_)
      if (e.section) FlushSection(*e.section, all);
    return 0;
  } catch (const std::exception& e) {
    ErrorHandler(e, all ? "CAssignedElementsCenter::FlushAll" : "CAssignedElementsCenter::FlushFinished");
    return 0;
  }
}

uint32_t CAssignedElementsCenter::FlushAll() { return FlushReached(true); }
uint32_t CAssignedElementsCenter::FlushFinished() { return FlushReached(false); }

// A target has either a stream or a string; text must be set when stream is null.
uint32_t CAssignedElementsCenter::TextTarget::Write(std::string_view part) {
  if (stream) return stream->WriteString(part);
  text->append(part);
  return 0;
}

uint32_t CAssignedElementsCenter::TextTarget::Append(CTempStream& other) {
  if (stream) return stream->AppendFile(other);
  return codes::kFrameworkException;  // binary data never goes to text (HoldsStream)
}

// Asks whether binary data lies anywhere below the instance, going through the listed sections
// down to any depth. FlushSection needs the answer before writing, since a string cannot take a
// stream.
bool CAssignedElementsCenter::HoldsStream(const CAssignedLoopInstance& instance) {
  for (const CAssignedEntry& e : instance.entries_) {
    if (e.stream) return true;
    if (!e.section) continue;
    const CAssignedLoopSection& section = *e.section;
    if (section.stream_) return true;
    for (const auto& in : section.instances_)
      if (in->Number() >= section.firstUnflushed_ && HoldsStream(*in)) return true;
  }
  return false;
}

// Entries are in key order, so writing them from the front gives the order of the steps. Nothing
// is cleared, so a second call writes the same again.
uint32_t CAssignedElementsCenter::WriteEntries(EntryList& entries, TextTarget target) {
  for (CAssignedEntry& e : entries) {
    if (e.section) {
      if (uint32_t rc = WriteSection(*e.section, target); rc != 0) return rc;
    } else if (e.stream) {
      if (uint32_t rc = target.Append(*e.stream); rc != 0) return rc;
    } else if (!e.text.empty()) {
      if (uint32_t rc = target.Write(e.text); rc != 0) return rc;
    }
  }
  return 0;
}

uint32_t CAssignedElementsCenter::WriteInstance(CAssignedLoopInstance& in, TextTarget target) {
  // An instance without entries leaves no trace in the output, not even its XML elements.
  if (in.entries_.empty()) return 0;
  const std::string& loopId = in.owner_->Tag();
  if (xml_) {
    if (uint32_t rc = target.Write("<" + loopId + "-LOOP>"); rc != 0) return rc;
  }
  if (uint32_t rc = WriteEntries(in.entries_, target); rc != 0) return rc;
  if (xml_) return target.Write("</" + loopId + "-LOOP>");
  return 0;
}

// Flushed instances have the lower numbers, so their gathered text goes first and the held
// instances follow from firstUnflushed_ upward.
uint32_t CAssignedElementsCenter::WriteSection(CAssignedLoopSection& section, TextTarget target) {
  if (section.stream_ && section.stream_->size() > 0) {
    if (uint32_t rc = target.Append(*section.stream_); rc != 0) return rc;
  } else if (!section.text_.empty()) {
    if (uint32_t rc = target.Write(section.text_); rc != 0) return rc;
  }
  for (int32_t n = section.firstUnflushed_;; ++n) {
    CAssignedLoopInstance* in = section.Instance(n);
    if (!in) break;
    if (uint32_t rc = WriteInstance(*in, target); rc != 0) return rc;
  }
  return 0;
}

uint32_t CAssignedElementsCenter::WriteBody() { return body_ ? WriteBodyTo(*body_) : 0; }

uint32_t CAssignedElementsCenter::WriteBodyTo(CTempStream& target) {
  return Guarded("CAssignedElementsCenter::WriteBody", [&]() -> uint32_t {
    return WriteEntries(entries_, {&target, nullptr});
  });
}

// Counts the segments of lists this store owns that were not committed, nested loops included.
// Shared lists are left out.
int32_t CAssignedElementsCenter::Unwritten(CAssignedLoopInstance& instance) {
  int32_t count = 0;
  for (CAssignedSegmentReference& ref : instance.references_)
    if (ref.list && !ref.shared && !ref.committed) count += static_cast<int32_t>(ref.list->Count());
  for (const auto& nested : instance.nested_)
    for (const auto& in : nested->instances_) count += Unwritten(*in);
  return count;
}

// Adds what flushing dropped to what the tree still holds. Lists that wait in pending_ are not
// counted.
int32_t CAssignedElementsCenter::UnwrittenSegments() const {
  int32_t count = dropped_;
  for (const auto& s : sections_)
    for (const auto& in : s->instances_) count += Unwritten(*in);
  return count;
}

// Entries go before the sections they point to. Letting sections go returns their streams through
// owner_. The body stream stays, so the store can be filled again.
uint32_t CAssignedElementsCenter::Clear() {
  return Guarded("CAssignedElementsCenter::Clear", [&]() -> uint32_t {
    ++changes_;
    dropped_ = 0;
    DeleteEntries(entries_);
    sections_.clear();
    pending_.clear();
    return 0;
  });
}

// A flushed instance can no longer tell, so the answer is false. Any nested section also makes it
// false, whatever its key, while a missing instance means nothing follows.
bool CAssignedElementsCenter::HoldsNothingAfter(const std::vector<std::string_view>& path, int32_t area,
                                                const StepKey& key, int32_t outputInstance) const {
  bool flushed = false;
  const CAssignedLoopInstance* in = Reach(path, area, key, outputInstance, &flushed);
  if (flushed) return false;
  return !in || (in->nested_.empty() && !in->references_.After(key));
}

// The short way of Store for a list that GetSegmentReference has just made. The noted instance is
// a plain pointer, so code that lets instances go or moves current numbers has to raise changes_,
// or this would file into the wrong place.
bool CAssignedElementsCenter::FileNoted(CInternalDataSegments* list) {
  // Nothing changed since the walk: the sections and instances on the way
  // are the ones Store reaches and keeps, and the step holds no list there.
  if (filing_.list != list || filing_.changes != changes_ || !filing_.instance) return false;
  // Null means the list is not pending; Store then files it the long way.
  std::unique_ptr<CInternalDataSegments> owned = TakeList(list);
  if (!owned) return false;
  ++changes_;
  auto [held, fresh] = filing_.instance->references_.TryEmplace(filing_.key);
  CAssignedSegmentReference& ref = *held;
  ref.shared = false;
  if (fresh) {
    ref.segmentId = list->segmentId;
  } else {
    ref.committed = false;
    ref.seen = false;
  }
  ref.list = owned.release();
  Remember(filing_.key, list->LoopIdPath(), -1, list);
  // A noted place serves for one filing.
  filing_ = {};
  return true;
}

namespace {

// Whether a path joined by ";" is the ids given.
bool SameJoinedPath(std::string_view joined, const std::vector<std::string_view>& ids) {
  // Compares piece by piece without building a joined string. "A;B" matches the ids A and B; with
  // A alone ";B" is left over, and with a third id the text runs out, so both give false.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) {
      if (joined.empty() || joined[0] != ';') return false;
      joined.remove_prefix(1);
    }
    if (joined.size() < ids[i].size() || !SameShortText(joined.substr(0, ids[i].size()), ids[i])) return false;
    joined.remove_prefix(ids[i].size());
  }
  return joined.empty();
}

}  // namespace

// Finds the area, key, id and tag for the loop at one level of path_, which the caller has filled;
// owner_ must be set. The views given back may point into path_ or loops_, so they are to be used
// before the next lookup or split.
uint32_t CAssignedElementsCenter::LookupLoopPath(size_t level, int32_t* area, StepKey* key, std::string_view* loopId,
                                                 std::string_view* tag) {
  // The loop of each level is the one of the whole path up to it: a loop id
  // alone names the first loop of that id anywhere in the set.
  std::vector<std::string_view>& prefix = prefix_;
  // Takes the ids up to and including this level: level 1 gives the first two.
  prefix.assign(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(level) + 1);
  const uint64_t stamp = owner_->StepsStamp();
  // Another stamp means the owner's steps have changed, so loops looked up before no longer count.
  // A stamp of zero turns remembering off.
  if (stamp != loopsStamp_) {
    loops_.clear();
    loopsStamp_ = stamp;
  }
  if (stamp) {
    for (const KnownLoop& known : loops_) {
      if (!SameJoinedPath(known.loopPath, prefix)) continue;
      *area = known.area;
      *key = known.key;
      *loopId = known.loopId.empty() ? path_[level] : std::string_view(known.loopId);
      *tag = known.tag.empty() ? path_[level] : std::string_view(known.tag);
      return 0;
    }
  }
  const SetStep* start = nullptr;
  const uint32_t rc = owner_->LookupLoopPath(prefix, area, key, &start);
  if (rc != 0) return rc;
  // The section of a loop goes by the loop's own id.
  if (start) {
    *tag = start->LoopSegmentAt(level);
    *loopId = start->LoopIdAt(level);
  }
  // Without a starting step, or with either name empty, the id from the path serves as both loop
  // id and tag.
  if (!start || tag->empty() || loopId->empty()) *loopId = *tag = path_[level];
  // The stamp is read again because an answer is worth keeping only if the steps stayed the same
  // during the lookup.
  if (stamp && owner_->StepsStamp() == stamp) {
    // A set looks up a few loops: room for them at once.
    constexpr size_t kFewLoops = 4;
    if (loops_.empty()) loops_.reserve(kFewLoops);
    std::string joined;
    for (std::string_view id : prefix) joined.append(joined.empty() ? "" : ";").append(id);
    KnownLoop& known = loops_.emplace_back(KnownLoop{std::move(joined), *area, *key, {}, {}});
    // Left empty when it equals the id in the path; the search above reads an empty one as just
    // that.
    if (*loopId != path_[level]) known.loopId.assign(*loopId);
    if (*tag != path_[level]) known.tag.assign(*tag);
  }
  return rc;
}

namespace {

bool g_entrySparesGone = false;  // set once the kept entries are gone (unloading)

// The nodes of entries the stores dropped, emptied (their texts keeping
// their rooms), to be placed again instead of made.
struct EntrySpares {
  static constexpr size_t kMost = 256;
  static constexpr size_t kMostTextRoom = 4096;
  ~EntrySpares() { g_entrySparesGone = true; }
  // A lock nobody waits for: whoever finds it taken makes or frees entries the plain way.
  std::atomic<bool> busy{false};
  EntryList kept;
};

// Must not be called once g_entrySparesGone is set, as the static is destroyed by then.
EntrySpares& KeptEntries() {
  static EntrySpares spares;
  return spares;
}

}  // namespace

// Puts an entry before the given place, taking a kept node if one is at hand. Its text is empty
// and its stream null, as KeepEntries left them, so the keys and the section are what remains to
// set.
CAssignedEntry& CAssignedElementsCenter::PlaceEntry(EntryList& entries, EntryList::iterator at, const StepKey& key,
                                                    CAssignedLoopSection* section) {
  EntrySpares* spares = g_entrySparesGone ? nullptr : &KeptEntries();
  // The acquire here pairs with the release below, so one thread sees the list as the last one
  // left it.
  if (spares && !spares->busy.exchange(true, std::memory_order_acquire)) {
    const bool taken = !spares->kept.empty();
    // Splicing relinks the node without allocating or copying, and puts it right before at, where
    // std::prev finds it.
    if (taken) entries.splice(at, spares->kept, spares->kept.begin());
    spares->busy.store(false, std::memory_order_release);
    if (taken) {
      CAssignedEntry& e = *std::prev(at);
      e.key = key;
      e.lastKey = key;
      e.section = section;
      return e;
    }
  }
  CAssignedEntry e;
  e.key = key;
  e.lastKey = key;
  e.section = section;
  return *entries.insert(at, std::move(e));
}

// Empties the list, keeping nodes up to the bound. With 250 kept and 10 coming, 6 are kept and 4
// freed. Streams must have been released before, since the pointers are just set to null.
void CAssignedElementsCenter::KeepEntries(EntryList& entries) {
  EntrySpares* spares = g_entrySparesGone ? nullptr : &KeptEntries();
  if (spares && !entries.empty() && !spares->busy.exchange(true, std::memory_order_acquire)) {
    while (!entries.empty() && spares->kept.size() < EntrySpares::kMost) {
      CAssignedEntry& e = entries.front();
      e.section = nullptr;
      e.stream = nullptr;
      if (e.text.capacity() > EntrySpares::kMostTextRoom) std::string().swap(e.text);
      e.text.clear();
      spares->kept.splice(spares->kept.begin(), entries, entries.begin());
    }
    spares->busy.store(false, std::memory_order_release);
  }
  // Frees what did not fit, or the whole list when the spares were busy or gone.
  entries.clear();
}

}  // namespace tolvex::engine
