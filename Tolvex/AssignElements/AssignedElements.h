#pragma once
// CAssignedElementsCenter: the index over the segment lists a client fills
// while it writes one transaction set. Lists are filed under the guideline
// position of their step (area, position), the loop path of the step and the
// loop instance current for each loop; the writer walks the guideline's
// steps in order and the store commits each step's segments into temporary
// streams, loop instance by loop instance, and joins them into the body of
// the set in guideline order.
#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/model/InternalDataSegments.h"
#include "Tolvex/model/SetStore.h"

namespace tolvex::engine {

class CTempStream;
struct SetStep;
class CAssignedElementsCenter;
class CAssignedLoopSection;
class CAssignedLoopInstance;

// One element of an entry list: the committed text of consecutive steps, or
// a loop section written in its place. The text is held as it is until
// binary data comes; from then on it goes to a temporary stream.
struct CAssignedEntry {
  StepKey key;
  StepKey lastKey;                          // the last step the text took
  CAssignedLoopSection* section = nullptr;  // owned by a section list
  std::string text;
  CTempStream* stream = nullptr;  // owned by the entry
};

// One guideline step's data in one loop instance.
struct CAssignedSegmentReference {
  bool shared = false;  // the list belongs to someone else
  std::string segmentId;
  StepKey key;
  bool committed = false;
  bool seen = false;
  CInternalDataSegments* list = nullptr;  // owned unless shared
};

// Empties a loop section and keeps it for the next one a store adds.
struct SectionDeleter {
  void operator()(CAssignedLoopSection* section) const;
};
using SectionList = std::vector<std::unique_ptr<CAssignedLoopSection, SectionDeleter>>;  // sorted by key
using EntryList = std::list<CAssignedEntry>;                                             // sorted by key

// The references of a loop instance, sorted by key. A pointer into it holds
// until the next insertion.
class ReferenceList {
 public:
  CAssignedSegmentReference* Find(const StepKey& key) {
    auto it = LowerBound(key);
    return it != refs_.end() && it->key == key ? &*it : nullptr;
  }
  // The reference at key, made (with the key) when there is none.
  std::pair<CAssignedSegmentReference*, bool> TryEmplace(const StepKey& key) {
    auto it = LowerBound(key);
    if (it != refs_.end() && it->key == key) return {&*it, false};
    it = refs_.emplace(it);
    it->key = key;
    return {&*it, true};
  }
  // The first reference after key, or none.
  const CAssignedSegmentReference* After(const StepKey& key) const {
    auto it =
        std::upper_bound(refs_.begin(), refs_.end(), key, [](const StepKey& k, const auto& r) { return k < r.key; });
    return it == refs_.end() ? nullptr : &*it;
  }
  auto begin() { return refs_.begin(); }
  auto end() { return refs_.end(); }
  bool empty() const { return refs_.empty(); }
  void clear() { refs_.clear(); }

 private:
  std::vector<CAssignedSegmentReference>::iterator LowerBound(const StepKey& key) {
    // Assignments come mostly in guideline order: the end first.
    if (refs_.empty() || refs_.back().key < key) return refs_.end();
    return std::lower_bound(refs_.begin(), refs_.end(), key, [](const auto& r, const StepKey& k) { return r.key < k; });
  }
  std::vector<CAssignedSegmentReference> refs_;
};

class CAssignedLoopInstance : public CInternalObject {
 public:
  CAssignedLoopInstance(CAssignedElementsCenter& store, CAssignedLoopSection& owner, int32_t number);
  ~CAssignedLoopInstance() override;
  CAssignedLoopInstance(const CAssignedLoopInstance&) = delete;
  CAssignedLoopInstance& operator=(const CAssignedLoopInstance&) = delete;

  int32_t Number() const { return number_; }
  const std::string& Key() const { return key_; }
  CAssignedLoopSection& Owner() const { return *owner_; }

 private:
  friend class CAssignedElementsCenter;
  friend struct InstanceDeleter;
  // Lets go of everything held (the lists, entries and nested loops), as
  // the destructor does; the room stays for the instance's next use.
  void Empty();
  // The instance, emptied, taken up again as a new one.
  void Reuse(CAssignedElementsCenter& store, CAssignedLoopSection& owner, int32_t number);
  CAssignedElementsCenter* store_;
  CAssignedLoopSection* owner_;
  int32_t number_;
  std::string key_;
  ReferenceList references_;
  EntryList entries_;
  SectionList nested_;
};

// Empties an instance and keeps it for the next one a store adds (deleted
// when a facade stands over it).
struct InstanceDeleter {
  void operator()(CAssignedLoopInstance* instance) const;
};

// The instances of a loop section, sorted by number.
class InstanceList {
 public:
  using Slot = std::unique_ptr<CAssignedLoopInstance, InstanceDeleter>;
  CAssignedLoopInstance* Find(int32_t number) const;
  // Puts the instance in its number's place (replacing one held there).
  void Put(Slot instance);
  // Takes out the instance of the number (none: empty).
  Slot Take(int32_t number);
  // The highest number held; the list is not empty.
  int32_t Last() const;
  auto begin() const { return slots_.begin(); }
  auto end() const { return slots_.end(); }
  bool empty() const { return slots_.empty(); }
  size_t size() const { return slots_.size(); }
  void clear();

 private:
  std::vector<Slot>::const_iterator LowerBound(int32_t number) const;
  std::vector<Slot> slots_;
};

class CAssignedLoopSection {
 public:
  CAssignedLoopSection(CAssignedElementsCenter& store, CAssignedLoopInstance* parent, std::string loopId,
                       std::string tag, StepKey key, int32_t area);
  ~CAssignedLoopSection();
  CAssignedLoopSection(const CAssignedLoopSection&) = delete;
  CAssignedLoopSection& operator=(const CAssignedLoopSection&) = delete;

  const std::string& LoopId() const { return loopId_; }
  const std::string& Tag() const { return tag_.empty() ? loopId_ : tag_; }
  const StepKey& Key() const { return key_; }
  int32_t CurrentInstance() const { return current_; }
  int32_t FirstUnflushed() const { return firstUnflushed_; }
  size_t InstanceCount() const { return instances_.size(); }
  CAssignedLoopInstance* Instance(int32_t number) const;

 private:
  friend class CAssignedElementsCenter;
  friend struct SectionDeleter;
  // As the destructor, keeping the room for the section's next use.
  void Empty();
  void Reuse(CAssignedElementsCenter& store, CAssignedLoopInstance* parent, std::string_view loopId,
             std::string_view tag, StepKey key, int32_t area);
  CAssignedElementsCenter* store_;
  CAssignedLoopInstance* parent_;
  std::string loopId_;  // the loop's own id (its first segment id where it has none)
  std::string tag_;     // the loop's first segment id (its XML tag) where it is not loopId_
  StepKey key_;
  int32_t area_;
  int32_t current_ = -1;
  int32_t output_ = 0;
  int32_t firstUnflushed_ = 0;
  bool listed_ = false;  // stands in its parent's entry list
  InstanceList instances_;
  CTempStream* stream_ = nullptr;  // flushed instances (made at the first flush of binary data)
  std::string text_;               // flushed instances while none held binary data
};

class CAssignedElementsCenter {
 public:
  explicit CAssignedElementsCenter(AssignedSetOwner* owner);
  ~CAssignedElementsCenter();
  CAssignedElementsCenter(const CAssignedElementsCenter&) = delete;
  CAssignedElementsCenter& operator=(const CAssignedElementsCenter&) = delete;

  uint32_t Initialize(std::string_view setId, int32_t setting);

  // The list filed for the step at index (1-based) in the instance
  // (-1: the current one of each loop), or a new one made from the step and
  // the guideline's segment definition. created: a segment was made for the
  // occurrence. A new list belongs to the store until Store files it (or
  // TakeList hands it to the caller).
  uint32_t GetSegmentReference(int32_t stepIndex, int32_t occurrence, CInternalDataSegments** out, int32_t instance,
                               int32_t* created);
  // The same for a step the caller holds.
  uint32_t GetSegmentReference(const SetStep& step, int32_t occurrence, CInternalDataSegments** out, int32_t instance,
                               int32_t* created);
  // Files a list under its step and the loop instance (-1: current). shared:
  // the caller keeps the list (the store never deletes or commits it).
  uint32_t Store(CInternalDataSegments* list, int32_t instance, bool shared = false);
  // Whether GetSegmentReference made the list and it is not filed yet (a
  // list it found is filed where Store would file it).
  bool IsPending(CInternalDataSegments* list) const { return FindPending(list) != pending_.end(); }
  // Hands a list GetSegmentReference made over to the caller.
  std::unique_ptr<CInternalDataSegments> TakeList(CInternalDataSegments* list);

  uint32_t AddLoopInstance(std::string_view loopPath, CAssignedLoopInstance** out);
  uint32_t SetCurrentLoopInstance(std::string_view loopPath, int32_t number, CAssignedLoopInstance** out);

  // Writing: ResetSeek, then Seek for every step in guideline order, then
  // FlushAll or FlushFinished (or neither), then WriteBody and Clear.
  void ResetSeek();
  uint32_t Seek(std::string_view loopPath, int32_t area, const StepKey& key, int32_t outputInstance, int32_t* found,
                int32_t xml);
  // The same with the loop path split into loop ids.
  uint32_t Seek(const std::vector<std::string_view>& path, int32_t area, const StepKey& key, int32_t outputInstance,
                int32_t* found, int32_t xml);
  // Without seeking: whether a Seek of a step with this path would reach a
  // loop instance there (or one flushed), so it might find something.
  bool HoldsPass(const std::vector<std::string_view>& path, int32_t area, int32_t outputInstance) const;
  // Without seeking: the first key after key held where a Seek of the path
  // would look (none: {INT32_MAX, INT32_MAX}); false when a Seek there
  // would find something at every key (a flushed instance).
  bool NextHeld(const std::vector<std::string_view>& path, int32_t area, const StepKey& key, int32_t outputInstance,
                StepKey* next) const;
  uint32_t FlushAll();
  uint32_t FlushFinished();
  uint32_t WriteBody();
  uint32_t Clear();

  // The same operations under their other names.
  void ResetLoopSections() { ResetSeek(); }
  uint32_t WriteStep(std::string_view loopPath, int32_t area, const StepKey& key, int32_t instance, int32_t* written,
                     int32_t xml) {
    return Seek(loopPath, area, key, instance, written, xml);
  }
  uint32_t WriteStep(std::string_view loopPath, int32_t area, std::string_view stepKey, int32_t instance,
                     int32_t* written, int32_t xml) {
    return Seek(loopPath, area, StepKey::FromText(stepKey), instance, written, xml);
  }
  uint32_t FlushToStream() { return WriteBody(); }
  // How many instances the innermost loop of a loop path holds (flushed ones
  // included), within the output instances of the loops around it; 0 when
  // nothing was assigned to it. Bounds the writer's repeats of a loop.
  int32_t AssignedInstances(std::string_view loopPath) const;
  // The same with the loop path split into loop ids.
  int32_t AssignedInstances(const std::vector<std::string_view>& path) const;
  uint32_t Reset() { return Clear(); }
  // The segments filed and never written (in loop instances the writer did
  // not reach, or beyond a loop's repeat), dropped ones included, since the
  // last Clear.
  int32_t UnwrittenSegments() const;

  CTempStream* BodyStream() const { return body_; }
  const SectionList& Sections() const { return sections_; }
  const std::string& SetId() const { return setId_; }
  int32_t Setting() const { return setting_; }
  // Counts everything that files, moves or drops a list or a loop instance,
  // or changes a loop's current instance: a list found while it stays the
  // same is still there and still the one found.
  uint64_t Changes() const { return changes_; }

  static std::vector<std::string> SplitPath(std::string_view loopPath);
  // The same as views into loopPath, into parts (cleared first).
  static void SplitPath(std::string_view loopPath, std::vector<std::string_view>& parts);

 private:
  friend class CAssignedLoopSection;
  friend class CAssignedLoopInstance;

  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {});
  InterchangeContext* Context() const { return owner_ ? owner_->StoreContext() : nullptr; }
  CTempStream* NewStream(std::string_view prefix);
  void DropStream(CTempStream*& stream);

  static CAssignedLoopSection* FindSection(const SectionList& list, std::string_view loopId, int32_t area,
                                           const StepKey& key);
  // The instance a Seek of the path arrives at (null: none; *flushed: it
  // was flushed).
  const CAssignedLoopInstance* Reach(const std::vector<std::string_view>& path, int32_t area, const StepKey& key,
                                     int32_t outputInstance, bool* flushed) const;
  CAssignedLoopSection* FindOrAddSection(SectionList& list, CAssignedLoopInstance* parent, std::string_view loopId,
                                         std::string_view tag, int32_t area, const StepKey& key);
  CAssignedLoopInstance* AddInstance(CAssignedLoopSection& section);
  CInternalDataSegments* FindList(const SetStep& step, int32_t instance);
  CInternalDataSegments* WalkToList(const SetStep& step, int32_t instance);
  // What FindList answers for the step key, path and instance until the
  // store changes.
  void Remember(const StepKey& key, std::string_view loopSection, int32_t instance, CInternalDataSegments* list);

  uint32_t SeekInSection(CAssignedLoopSection& section, const std::vector<std::string_view>& path, size_t level,
                         int32_t area, const StepKey& key, int32_t outputInstance, int32_t depth, int32_t* found);
  uint32_t SeekInInstance(CAssignedLoopInstance& instance, const std::vector<std::string_view>& path, size_t level,
                          int32_t area, const StepKey& key, int32_t outputInstance, int32_t depth, int32_t* found);
  CAssignedEntry& EntryFor(EntryList& entries, const StepKey& key);
  static void AddSectionEntry(EntryList& entries, CAssignedLoopSection& section);
  void DeleteEntries(EntryList& entries);

  // Where written text goes: a stream, or text in memory (never given a
  // stream's data: text that holds binary data goes to a stream).
  struct TextTarget {
    CTempStream* stream = nullptr;
    std::string* text = nullptr;
    uint32_t Write(std::string_view part);
    uint32_t Append(CTempStream& other);
  };
  uint32_t FlushSection(CAssignedLoopSection& section, bool all);
  // The segments of an instance (nested loops included) not written.
  static int32_t Unwritten(CAssignedLoopInstance& instance);
  int32_t dropped_ = 0;  // segments not written in instances already let go
  uint32_t FlushReached(bool all);
  // Whether the instance's text holds binary data (a stream's).
  static bool HoldsStream(const CAssignedLoopInstance& instance);
  uint32_t WriteInstance(CAssignedLoopInstance& instance, TextTarget target);
  uint32_t WriteSection(CAssignedLoopSection& section, TextTarget target);
  uint32_t WriteEntries(EntryList& entries, TextTarget target);

  AssignedSetOwner* owner_;
  SectionList sections_;
  CTempStream* body_ = nullptr;
  int32_t xml_ = 0;
  int32_t setting_ = 1;
  EntryList entries_;
  std::string setId_;
  // The loop ids of the path at hand (none of these calls nests), and the
  // first segment ids of its loops.
  mutable std::vector<std::string_view> path_;
  std::vector<std::string_view> tags_;
  // The first ids of path_ a loop lookup asks for (its room kept).
  std::vector<std::string_view> prefix_;
  // What FindList answered last, and for what; it holds while changes_ is
  // as it was (counted by everything that files, moves or drops a list or
  // a loop instance, or changes a loop's current instance).
  struct FoundList {
    uint64_t changes = 0;
    StepKey key;
    int32_t instance = 0;
    std::string loopSection;
    CInternalDataSegments* list = nullptr;
  };
  FoundList lastFound_;
  uint64_t changes_ = 1;
  // Lists made by GetSegmentReference and not filed yet (rarely more than one).
  using PendingLists = std::vector<std::unique_ptr<CInternalDataSegments>>;
  PendingLists pending_;
  PendingLists::const_iterator FindPending(const CInternalDataSegments* list) const {
    return std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.get() == list; });
  }

 public:
  // Without seeking: whether the instance a Seek of the path arrives at
  // holds nothing after key (no list at a later key and no nested loop);
  // false when it was flushed (a Seek there finds something at every key).
  bool HoldsNothingAfter(const std::vector<std::string_view>& path, int32_t area, const StepKey& key,
                         int32_t outputInstance) const;
  // WriteBody into another stream (the body's own is left as it is).
  uint32_t WriteBodyTo(CTempStream& target);

 private:
  // The loop instance the last walk in the current instances reached
  // without a list for its step, every section on the way starting at or
  // before the step, and the list then made for the step: Store files that
  // list there without a walk of its own while changes_ is as it was.
  struct Filing {
    uint64_t changes = 0;
    StepKey key;
    CAssignedLoopInstance* instance = nullptr;
    CInternalDataSegments* list = nullptr;
  };
  Filing filing_;
  // Store of the list noted in filing_ (false: not that list, or not filed).
  bool FileNoted(CInternalDataSegments* list);
  // The owner's LookupLoopPath for the ids of path_ up to level, its
  // answers kept while its StepsStamp stays; loopId and tag: the own id and
  // the first segment id of the loop found (the id asked for when the owner
  // names no step), valid until the next call.
  uint32_t LookupLoopPath(size_t level, int32_t* area, StepKey* key, std::string_view* loopId, std::string_view* tag);
  struct KnownLoop {
    std::string loopPath;  // the ids joined by ';'
    int32_t area;
    StepKey key;
    std::string loopId, tag;  // empty: the last id of loopPath
  };
  std::vector<KnownLoop> loops_;
  uint64_t loopsStamp_ = 0;

 private:
  // A new entry at its place in the list, on a kept node when there is one.
  static CAssignedEntry& PlaceEntry(EntryList& entries, EntryList::iterator at, const StepKey& key,
                                    CAssignedLoopSection* section);
  // The entries' nodes kept, emptied, for the next ones (their streams gone).
  static void KeepEntries(EntryList& entries);
};

// The store of a new transaction set, as the set's UnitHost makes it.
std::unique_ptr<SetStore> MakeSetStore(AssignedSetOwner* owner);

}  // namespace tolvex::engine
