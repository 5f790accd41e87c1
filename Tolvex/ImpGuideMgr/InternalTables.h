#pragma once
// The four guideline tables over a guide object: codes, elements, composites
// and segments. The automation members and the lookups by dispatch driver ask
// the guide object's server on every call (the objects they return are the
// server's own). What the reader asks for every element -- an element's
// definition and the code list of an element id -- is read from the server
// once per loaded guideline and kept here, keyed by the element id as the
// server keys it; the caches are emptied whenever the tables are bound
// again (a new server connection or a reloaded dictionary version) and when
// the guide object closes.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Tolvex/ImpGuideMgr/SefDrivers.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/frame/InternalObject.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class GuideHost;
class CImpGuideObject;

struct GuideTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
using GuideTextSet = std::unordered_set<std::string, GuideTextHash, std::equal_to<>>;
// Counts every drop of kept records in the process (a cache emptied, a
// table gone): while it stays the same, a record found stays where it is,
// unchanged, and still answers its key.
inline std::atomic<uint64_t> g_guideRecordDrops{1};
// Records kept by text key (null: the guideline does not define the key).
// Keys of up to seven characters (segment tags, element ids) are found
// again through a direct-mapped index in front of the map.
template <class T>
class GuideKept {
 public:
  GuideKept() = default;
  ~GuideKept() { g_guideRecordDrops.fetch_add(1, std::memory_order_relaxed); }
  GuideKept(const GuideKept&) = delete;
  GuideKept& operator=(const GuideKept&) = delete;
  // True with *out the kept record (null: undefined key) when key is kept.
  bool Find(std::string_view key, const T** out) {
    const uint64_t packed = Packed(key);
    Slot* slot = packed ? &slots_[SlotOf(packed)] : nullptr;
    if (slot && slot->key == packed) {
      *out = slot->record;
      return true;
    }
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    *out = it->second.get();
    if (slot) *slot = Slot{packed, *out};
    return true;
  }
  void Keep(std::string_view key, std::unique_ptr<T> record) { map_.emplace(std::string(key), std::move(record)); }
  void clear() {
    map_.clear();
    slots_.fill(Slot{});
    g_guideRecordDrops.fetch_add(1, std::memory_order_relaxed);
  }
  size_t size() const { return map_.size(); }

 private:
  struct Slot {
    uint64_t key = 0;
    const T* record = nullptr;
  };
  static constexpr size_t kSlotBits = 8;
  // The key's characters and length in one word; 0 for a key too long (or empty).
  static uint64_t Packed(std::string_view key) {
    if (key.empty() || key.size() > 7) return 0;
    uint64_t word = key.size();
    for (size_t i = 0; i < key.size(); ++i) word |= uint64_t{static_cast<unsigned char>(key[i])} << (8 * (i + 1));
    return word;
  }
  static size_t SlotOf(uint64_t packed) {
    return static_cast<size_t>((packed * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }

  std::unordered_map<std::string, std::unique_ptr<T>, GuideTextHash, std::equal_to<>> map_;
  std::array<Slot, size_t{1} << kSlotBits> slots_{};
};

// A code list as read from the server, with an index of each partition for
// membership tests.
struct CodeListEntry {
  struct PartitionIndex {
    GuideTextSet values;
    std::vector<size_t> lengths;  // distinct value lengths, ascending
  };
  CodeList list;
  std::vector<PartitionIndex> index;  // of list.partitions
  void BuildIndex();
  // True when the value is one value of each standard partition,
  // concatenated in partition order (matched partition by partition).
  bool Contains(std::string_view value) const;
};

// Key to text: I2 and I4 in decimal, a text unchanged (also by reference);
// false for any other type.
bool GuideKeyToText(const ole::Variant& key, std::string* text);

class CInternalGuideTable : public CInternalObject {
 public:
  void Bind(GuideHost* engine, CImpGuideObject* guide);
  GuideHost* GetEngine() const { return engine_; }
  CImpGuideObject* GetGuide() const { return guide_; }
  // Forgets what was read from the server.
  virtual void ClearCache() {}

 protected:
  // The key as text, or the key-type report (12246) and a dispatch
  // exception with the engine's last error text.
  std::string KeyText(const ole::Variant& key);
  // Logs a framework exception of 'where' and gives the general-exception
  // dispatch exception (0x3012).
  [[noreturn]] void GeneralException(const char* where, const std::exception& e);
  // Table count through one of the guide object's table getters.
  int32_t CountOf(uint32_t (CImpGuideObject::*getter)(SefObject*));
  using TableGetter = uint32_t (CImpGuideObject::*)(SefObject*);
  // Looks key up in a server table; a definition found goes to the driver.
  uint32_t LookupIn(TableGetter getter, const char* where, const ole::Variant& key, ole::DispatchDriver* driver,
                    int32_t* found);
  // The automation member over LookupIn: the key as text, the server's
  // definition or none; a framework exception becomes 0x3012.
  SefObject DefinitionOf(TableGetter getter, const char* lookupName, const char* memberName, const ole::Variant& key);
  // A kept record of key: read from the server's entry by read(entry) on
  // first use (read gets none for an undefined key and answers null).
  template <class Record, class Map, class Read>
  uint32_t FindKept(Map& kept, TableGetter getter, const char* where, std::string_view key, const Record** out,
                    Read read);

  GuideHost* engine_ = nullptr;
  CImpGuideObject* guide_ = nullptr;
};

class CInternalCodesTable : public CInternalGuideTable {
 public:
  // The server's code list of the key, in *out (none when the guideline has
  // no list for it); the guide's code: 12367 without a code table, 12204 on
  // a framework exception.
  uint32_t LookupCodes(const std::string& key, SefObject* out);
  SefObject GetCodes(const ole::Variant& key);
  int32_t GetCount();

  // The code list of an element id, read once from the server: *out is
  // null when the element has no code list. 0, 12367 (no code table) or
  // 12204.
  uint32_t FindCodeList(std::string_view elementId, const CodeListEntry** out);
  // Shortcut of the reader: 1 when the value is in the element's standard
  // code list, 0 when it is not, -1 when the element has no code list.
  int32_t IsCode(const std::string& elementId, std::string_view value);
  void ClearCache() override { lists_.clear(); }

 private:
  GuideKept<CodeListEntry> lists_;
};

class CInternalElementsTable : public CInternalGuideTable {
 public:
  uint32_t LookupElement(const std::string& key, ole::DispatchDriver* driver, int32_t* found);
  SefObject GetElements(const ole::Variant& key);
  int32_t GetCount();
  // The element's definition, read once from the server (*out null when
  // the guideline does not define it). 0, 12367 or 12204.
  uint32_t FindElement(std::string_view elementId, const ElementDefinition** out);
  void ClearCache() override { elements_.clear(); }

 private:
  GuideKept<ElementDefinition> elements_;
};

class CInternalCompositesTable : public CInternalGuideTable {
 public:
  uint32_t LookupComposite(const std::string& key, ole::DispatchDriver* driver, int32_t* found);
  SefObject GetCompositeElements(const ole::Variant& key);
  int32_t GetCount();
  // The composite's definition with its components and syntax rules, read
  // once (*out null when not defined). 0, 12367 or 12204.
  uint32_t FindComposite(std::string_view compositeId, const CompositeDefinition** out);
  void ClearCache() override { composites_.clear(); }

 private:
  GuideKept<CompositeDefinition> composites_;
};

class CInternalSegmentsTable : public CInternalGuideTable {
 public:
  uint32_t LookupSegment(const std::string& segmentId, ole::DispatchDriver* driver, int32_t* found);
  // exists = 1 when the guideline defines the segment (kept per id).
  uint32_t SegmentExists(const std::string& segmentId, int32_t* exists);
  SefObject GetSegments(const std::string& segmentId);
  int32_t GetCount();
  // The segment's definition with its elements and syntax rules, read once
  // (*out null when not defined). 0, 12367 or 12204.
  uint32_t FindSegment(std::string_view segmentId, const SegmentDefinition** out);
  void ClearCache() override { segments_.clear(); }

 private:
  GuideKept<SegmentDefinition> segments_;
};

}  // namespace tolvex::engine
