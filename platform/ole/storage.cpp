/*
 * Keeps named in-memory streams in a storage and gives each open stream its own mode and position
 * over shared bytes. A Stream and the storage's entry point to the same StorageElement, so a flag
 * set through one is seen through the other. Names live in a list in creation order, with a table
 * of lower-case keys for look-ups; an entry attached unfiled gets its key only when a look-up
 * comes. Only the table of injected failures is guarded by a mutex, so calls on one storage and
 * its streams must not overlap.
 */
#include "platform/ole/storage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace tolvex::ole {

namespace {
// Declared early because FileUnfiledNow makes keys with it before its definition below.
std::string Lower(const std::string& s);
}  // namespace

namespace detail {

struct StorageElement {
  std::vector<uint8_t> bytes;
  // Counts Stream objects, clones included; CreateStream and OpenStream refuse the element while
  // it is above 0.
  uint32_t openCount = 0;
  // Once set it stays set: replacing an element makes a new one instead of clearing this.
  bool reverted = false;
  bool detached = false;  // out of the storage, its streams still usable
  bool unfiled = false;   // in the creation order, its name not yet in the keys
};

struct StorageData {
  struct Entry {
    std::string name;
    std::shared_ptr<StorageElement> element;
  };
  // byKey and unfiled hold iterators into this list. They stay valid while other entries come and
  // go, and a splice moves a node without copying it.
  std::list<Entry> entries;  // creation order
  // A hasher of its own: the table finds a key by its hash however few it
  // holds, instead of comparing it with every key held.
  struct KeyHash {
    size_t operator()(const std::string& key) const { return std::hash<std::string_view>()(key); }
  };
  using Keys = std::unordered_map<std::string, std::list<Entry>::iterator, KeyHash>;
  Keys byKey;  // lower-case name → entry
  // The nodes of removed elements (their elements let go), kept to file
  // the next element without allocating.
  static constexpr size_t kMostSpare = 16;
  std::list<Entry> spareEntries;
  std::vector<Keys::node_type> spareKeys;  // room for kMostSpare from the start

  StorageData() { spareKeys.reserve(kMostSpare); }
  // Files an element under a name (key: its lower-case form) last in
  // creation order; false when the name is taken. May throw std::bad_alloc
  // (nothing filed then).
  bool Add(std::string key, const std::string& name, std::shared_ptr<StorageElement> element);
  // Takes an element out by its lower-case key, keeping the nodes.
  std::shared_ptr<StorageElement> Remove(Keys::iterator found);
  // The key's node (a kept one first) in the keys, false when it is taken.
  bool FileKey(std::string key, Keys::iterator* at);
  // The entry of an element last in creation order (a kept node first).
  void PlaceLast(const std::string& name, std::shared_ptr<StorageElement>&& element);

  // Elements placed last in creation order whose keys are made only when a
  // name is looked up (FileUnfiled), or never when they leave before.
  std::vector<std::pair<StorageElement*, std::list<Entry>::iterator>> unfiled;
  uint64_t namesGiven = 0;  // names filed by CreateStream or AttachStream
  void AddUnfiled(const std::string& name, std::shared_ptr<StorageElement> element);
  // Has to run before byKey is searched, or an entry attached unfiled would seem missing.
  void FileUnfiled() {
    if (!unfiled.empty()) FileUnfiledNow();
  }
  void FileUnfiledNow();
  // Takes an unfiled element out, keeping its entry's node.
  void RemoveUnfiled(StorageElement& element);
  // The node of a removed entry kept, or let go past kMostSpare.
  void Retire(std::list<Entry>::iterator it);
};

// On success the mapped iterator is not yet usable: a new node holds an empty one, a kept node
// that of its former entry, so the caller must set it. On false, *at is the entry that already has
// the key.
bool StorageData::FileKey(std::string key, Keys::iterator* at) {
  if (spareKeys.empty()) {
    bool added = false;
    std::tie(*at, added) = byKey.try_emplace(std::move(key));
    return added;
  }
  Keys::node_type node = std::move(spareKeys.back());
  spareKeys.pop_back();
  node.key() = std::move(key);
  auto placed = byKey.insert(std::move(node));
  // The refused node returns to the slot just popped, so nothing is allocated and the spare is not
  // lost.
  if (!placed.inserted) spareKeys.push_back(std::move(placed.node));
  *at = placed.position;
  return placed.inserted;
}

inline void StorageData::PlaceLast(const std::string& name, std::shared_ptr<StorageElement>&& element) {
  if (spareEntries.empty()) {
    entries.push_back({name, std::move(element)});
  } else {
    // Splicing relinks the kept node at the end without allocating, and assign can reuse the old
    // name's buffer when it is large enough.
    entries.splice(entries.end(), spareEntries, spareEntries.begin());
    entries.back().name.assign(name);
    entries.back().element = std::move(element);
  }
}

bool StorageData::Add(std::string key, const std::string& name, std::shared_ptr<StorageElement> element) {
  Keys::iterator at;
  // The key goes in first, so that a taken name is found out before the creation order changes.
  if (!FileKey(std::move(key), &at)) return false;
  try {
    PlaceLast(name, std::move(element));
  } catch (...) {
    // Without this the key would stay in the table with no entry behind it.
    byKey.erase(at);
    throw;
  }
  at->second = std::prev(entries.end());
  return true;
}

std::shared_ptr<StorageElement> StorageData::Remove(Keys::iterator found) {
  auto it = found->second;
  // Moved out before Retire, which may free the entry; a node kept as a spare then holds no
  // element.
  std::shared_ptr<StorageElement> element = std::move(it->element);
  if (spareKeys.size() < kMostSpare) {
    // extract unlinks the node without freeing it, and the constructor reserved room for
    // kMostSpare nodes, so this push_back does not reallocate.
    spareKeys.push_back(byKey.extract(found));
  } else {
    byKey.erase(found);
  }
  Retire(it);
  return element;
}

void StorageData::Retire(std::list<Entry>::iterator it) {
  if (spareEntries.size() < kMostSpare) {
    spareEntries.splice(spareEntries.end(), entries, it);
  } else {
    entries.erase(it);
  }
}

void StorageData::AddUnfiled(const std::string& name, std::shared_ptr<StorageElement> element) {
  // Room is made before the list changes, so the emplace_back below cannot throw and leave an
  // entry that unfiled does not know of.
  unfiled.reserve(unfiled.size() + 1);
  // Taken before the move empties element; it stays valid because the list entry holds a
  // reference.
  StorageElement* raw = element.get();
  PlaceLast(name, std::move(element));
  raw->unfiled = true;
  unfiled.emplace_back(raw, std::prev(entries.end()));
}

void StorageData::FileUnfiledNow() {
  // A pair is popped only after its key is filed: if making the key throws, the pair stays here
  // and a later look-up tries again.
  while (!unfiled.empty()) {
    auto [element, it] = unfiled.back();
    Keys::iterator at;
    // A taken name (its giver broke the promise) leaves the earlier one found.
    if (FileKey(Lower(it->name), &at)) at->second = it;
    element->unfiled = false;
    unfiled.pop_back();
  }
}

// Finds the pair by address, so no key is made. The last pair takes the freed slot; the order of
// unfiled does not matter, since entries keeps the creation order.
void StorageData::RemoveUnfiled(StorageElement& element) {
  for (auto at = unfiled.begin(); at != unfiled.end(); ++at) {
    if (at->first != &element) continue;
    Retire(at->second);
    *at = unfiled.back();
    unfiled.pop_back();
    break;
  }
  element.unfiled = false;
}

}  // namespace detail

namespace {

struct Injection {
  HResult code = S_OK;
  uint32_t skip = 0;
  uint32_t times = 0;  // 0: unlimited
  bool active = false;
};

// Guards g_injections, and is also held while g_injectionCount is stored, so the count follows the
// map's changes in order.
std::mutex g_injectMutex;
std::map<StorageOp, Injection> g_injections;
std::atomic<size_t> g_injectionCount{0};  // g_injections.size(), read without the lock

// With skip 2 and times 1, two calls bring skip to 0 and return S_OK, the third returns code and
// brings times to 0, which erases the entry, and the fourth finds none. With times 0 the entry is
// not erased here.
HResult Injected(StorageOp op) {
  // With no failure set up, this returns without taking the mutex.
  if (g_injectionCount.load(std::memory_order_acquire) == 0) return S_OK;
  std::lock_guard<std::mutex> lock(g_injectMutex);
  auto it = g_injections.find(op);
  if (it == g_injections.end() || !it->second.active) return S_OK;
  Injection& in = it->second;
  if (in.skip > 0) {
    --in.skip;
    return S_OK;
  }
  // Copied first because the erase below destroys the entry that in refers to.
  HResult code = in.code;
  if (in.times > 0 && --in.times == 0) {
    g_injections.erase(it);
    g_injectionCount.store(g_injections.size(), std::memory_order_release);
  }
  return code;
}

// Folds ASCII letters only, whatever the locale; other bytes are kept as they are.
std::string Lower(const std::string& s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (const char c : name)
    if (c == '\\' || c == '/' || c == ':' || c == '!') return false;
  return true;
}

// The low two bits give the access: 0 reads, 1 writes, 2 does both. The value 3 passes CanRead but
// not CanWrite.
bool CanRead(uint32_t mode) { return (mode & 0x3) != STGM_WRITE; }
bool CanWrite(uint32_t mode) { return (mode & 0x3) == STGM_WRITE || (mode & 0x3) == STGM_READWRITE; }

// The entry of a lower-cased name.
detail::StorageData::Entry* FindKey(detail::StorageData& d, const std::string& key) {
  d.FileUnfiled();
  auto it = d.byKey.find(key);
  // The pointer leads to the list node, so it outlasts a rehash or the adding of other names, but
  // not the entry's removal.
  return it == d.byKey.end() ? nullptr : &*it->second;
}

detail::StorageData::Entry* FindEntry(detail::StorageData& d, const std::string& name) {
  return FindKey(d, Lower(name));
}

}  // namespace

void InjectStorageFailure(StorageOp op, HResult code, uint32_t skip, uint32_t times) {
  std::lock_guard<std::mutex> lock(g_injectMutex);
  // Replaces an injection still pending for the same op, along with its remaining counts.
  g_injections[op] = Injection{code, skip, times, true};
  g_injectionCount.store(g_injections.size(), std::memory_order_release);
}

void ClearStorageFailures() {
  std::lock_guard<std::mutex> lock(g_injectMutex);
  g_injections.clear();
  g_injectionCount.store(0, std::memory_order_release);
}

// ---------------------------------------------------------------- Stream

Stream::Stream(std::shared_ptr<detail::StorageElement> element, std::string name, uint32_t mode, uint64_t position)
    : element_(std::move(element)), name_(std::move(name)), mode_(mode), position_(position) {
  ++element_->openCount;
}

Stream::~Stream() {
  if (element_->openCount > 0) --element_->openCount;
}

HResult Stream::Usable() const { return element_->reverted ? STG_E_REVERTED : S_OK; }

HResult Stream::Read(void* buffer, uint32_t count, uint32_t* read) {
  if (read) *read = 0;
  if (HResult hr = Usable(); Failed(hr)) return hr;
  if (HResult hr = Injected(StorageOp::Read); Failed(hr)) return hr;
  if (!buffer && count > 0) return STG_E_INVALIDPOINTER;
  if (!CanRead(mode_)) return STG_E_ACCESSDENIED;
  const auto& bytes = element_->bytes;
  uint64_t n = 0;
  // A position past the end, which Seek allows, leaves n at 0 and still gives S_OK. With 10 bytes,
  // position 8 and count 5, n is 2 and the position ends at 10.
  if (position_ < bytes.size()) n = std::min<uint64_t>(count, bytes.size() - position_);
  if (n > 0) std::memcpy(buffer, bytes.data() + position_, n);
  position_ += n;
  if (read) *read = static_cast<uint32_t>(n);
  return S_OK;
}

HResult Stream::Write(const void* data, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  if (HResult hr = Usable(); Failed(hr)) return hr;
  if (HResult hr = Injected(StorageOp::Write); Failed(hr)) return hr;
  if (!data && count > 0) return STG_E_INVALIDPOINTER;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  // Writing nothing leaves the size alone, even when the position is past the end.
  if (count == 0) return S_OK;
  auto& bytes = element_->bytes;
  const uint64_t end = position_ + count;
  const auto* from = static_cast<const uint8_t*>(data);
  try {
    if (position_ == bytes.size()) {
      bytes.insert(bytes.end(), from, from + count);  // appended: no zero-fill first
    } else {
      // Writing 3 bytes at position 5 of a 2-byte stream makes the size 8, with bytes 2 to 4 zero.
      if (end > bytes.size()) bytes.resize(end);
      std::memcpy(bytes.data() + position_, from, count);
    }
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  } catch (const std::length_error&) {
    return STG_E_MEDIUMFULL;
  }
  // Reached only once the bytes are in, so a failed write leaves the position where it was and
  // *written at 0.
  position_ = end;
  if (written) *written = count;
  return S_OK;
}

HResult Stream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition) {
  if (HResult hr = Usable(); Failed(hr)) return hr;
  if (HResult hr = Injected(StorageOp::Seek); Failed(hr)) return hr;
  int64_t base = 0;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(element_->bytes.size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // base is not negative, so only a positive move can overflow and only a negative one can land
  // before the start. With 10 bytes and STREAM_SEEK_END, a move of -3 gives 7 and -11 is refused;
  // a position past the end is accepted.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(base + move);
  if (newPosition) *newPosition = position_;
  return S_OK;
}

HResult Stream::SetSize(uint64_t size) {
  if (HResult hr = Usable(); Failed(hr)) return hr;
  if (HResult hr = Injected(StorageOp::SetSize); Failed(hr)) return hr;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  try {
    // The position is not touched: after a cut below it, Read gives 0 bytes until the stream grows
    // or the position moves back.
    element_->bytes.resize(size);
  } catch (...) {
    return STG_E_MEDIUMFULL;
  }
  return S_OK;
}

HResult Stream::CopyTo(Stream* target, uint64_t count, uint64_t* read, uint64_t* written) {
  if (read) *read = 0;
  if (written) *written = 0;
  if (!target) return STG_E_INVALIDPOINTER;
  if (HResult hr = Usable(); Failed(hr)) return hr;
  if (HResult hr = target->Usable(); Failed(hr)) return hr;
  if (HResult hr = Injected(StorageOp::CopyTo); Failed(hr)) return hr;
  if (!CanRead(mode_) || !CanWrite(target->mode_)) return STG_E_ACCESSDENIED;
  const auto& bytes = element_->bytes;
  uint64_t n = 0;
  if (position_ < bytes.size()) n = std::min<uint64_t>(count, bytes.size() - position_);
  // One call copies at most UINT32_MAX bytes; a longer rest takes further calls.
  if (n > UINT32_MAX) n = UINT32_MAX;
  const uint64_t from = position_;
  // The source moves on before the target is written, so when the target cannot grow, *read gives
  // n while *written stays 0.
  position_ += n;
  if (read) *read = n;
  // Taken after the source has moved, which matters when target is this same stream: with the
  // bytes abcd, position 0 and count 2, the copy lands at 2 and leaves abab.
  uint64_t before = target->position_;
  auto& tb = target->element_->bytes;
  // True for a clone or the stream itself. Growing tb could then move the bytes being read, and
  // the two ranges may overlap, which memcpy does not allow.
  if (target->element_ == element_) {
    // copied first: source and target share the data
    std::vector<uint8_t> chunk(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                               bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
    try {
      if (before + n > tb.size()) tb.resize(before + n);
    } catch (...) {
      return STG_E_MEDIUMFULL;
    }
    if (n > 0) std::memcpy(tb.data() + before, chunk.data(), n);
  } else {
    // With n at 0 the source position may lie past the end, so no pointer is formed from it;
    // insert then gets an empty range.
    const uint8_t* source = n > 0 ? bytes.data() + from : nullptr;
    try {
      if (before == tb.size()) {
        tb.insert(tb.end(), source, source + n);  // appended: no zero-fill first
      } else {
        if (before + n > tb.size()) tb.resize(before + n);
        if (n > 0) std::memcpy(tb.data() + before, source, n);
      }
    } catch (...) {
      return STG_E_MEDIUMFULL;
    }
  }
  target->position_ = before + n;
  if (written) *written = n;
  return S_OK;
}

// The clone adds to openCount too, so the element cannot be opened again until the original and
// its clones are gone.
HResult Stream::Clone(ComPtr<Stream>* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->Reset();
  if (HResult hr = Usable(); Failed(hr)) return hr;
  if (HResult hr = Injected(StorageOp::Clone); Failed(hr)) return hr;
  *out = ComPtr<Stream>::Adopt(new Stream(element_, name_, mode_, position_));
  return S_OK;
}

HResult Stream::Size(uint64_t* size) const {
  if (!size) return STG_E_INVALIDPOINTER;
  *size = 0;
  if (HResult hr = Usable(); Failed(hr)) return hr;
  *size = element_->bytes.size();
  return S_OK;
}

// ---------------------------------------------------------------- Storage

Storage::Storage(uint32_t mode) : data_(std::make_unique<detail::StorageData>()), mode_(mode) {}

Storage::~Storage() {
  // Detached elements are no longer in entries, so streams on them stay usable after the storage
  // is gone.
  for (auto& e : data_->entries) e.element->reverted = true;
}

HResult Storage::CreateStream(const std::string& name, uint32_t mode, ComPtr<Stream>* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->Reset();
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  // The mask covers the sharing bits; a mode that leaves them at 0 is refused too.
  if ((mode & 0x70) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  if (HResult hr = Injected(StorageOp::CreateStream); Failed(hr)) return hr;
  std::string key = Lower(name);
  auto* existing = FindKey(*data_, key);
  if (existing) {
    if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (existing->element->openCount > 0) return STG_E_ACCESSDENIED;
    // The entry itself stays, so the replacement keeps its place in the creation order and its
    // first spelling, and namesGiven does not rise.
    existing->element->reverted = true;
    existing->element = std::make_shared<detail::StorageElement>();
    *out = ComPtr<Stream>::Adopt(new Stream(existing->element, existing->name, mode, 0));
    return S_OK;
  }
  auto element = std::make_shared<detail::StorageElement>();
  // FindKey has just filed the pending names and found no equal one, so Add cannot meet a taken
  // name here.
  data_->Add(std::move(key), name, element);
  ++data_->namesGiven;
  *out = ComPtr<Stream>::Adopt(new Stream(element, name, mode, 0));
  return S_OK;
}

HResult Storage::OpenStream(const std::string& name, uint32_t mode, ComPtr<Stream>* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->Reset();
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  if ((mode & 0x70) != STGM_SHARE_EXCLUSIVE || (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
  if (CanWrite(mode) && !CanWrite(mode_)) return STG_E_ACCESSDENIED;
  if (HResult hr = Injected(StorageOp::OpenStream); Failed(hr)) return hr;
  auto* e = FindEntry(*data_, name);
  if (!e) return STG_E_FILENOTFOUND;
  // Holds for two readers as well; a second stream on the same data comes from Clone.
  if (e->element->openCount > 0) return STG_E_ACCESSDENIED;
  *out = ComPtr<Stream>::Adopt(new Stream(e->element, e->name, mode, 0));
  return S_OK;
}

HResult Storage::DestroyElement(const std::string& name) { return RemoveElement(name, true); }

HResult Storage::DetachElement(const std::string& name) { return RemoveElement(name, false); }

// Open streams do not prevent removal, unlike replacement in CreateStream; revert decides whether
// they stop working or stay usable.
HResult Storage::RemoveElement(const std::string& name, bool revert) {
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  if (HResult hr = Injected(StorageOp::DestroyElement); Failed(hr)) return hr;
  data_->FileUnfiled();
  auto found = data_->byKey.find(Lower(name));
  if (found == data_->byKey.end()) return STG_E_FILENOTFOUND;
  // Held here because the entry has let go of the element: with no stream open, this is what keeps
  // it alive while its flag is set.
  const std::shared_ptr<detail::StorageElement> element = data_->Remove(found);
  if (revert)
    element->reverted = true;
  else
    element->detached = true;
  return S_OK;
}

HResult Storage::AttachStream(Stream& stream, const std::string& name) { return Attach(stream, name, true); }

HResult Storage::AttachStreamUnfiled(Stream& stream, const std::string& name) { return Attach(stream, name, false); }

HResult Storage::Attach(Stream& stream, const std::string& name, bool filed) {
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  if (HResult hr = Injected(StorageOp::CreateStream); Failed(hr)) return hr;
  detail::StorageElement& element = *stream.element_;
  if (element.reverted) return STG_E_REVERTED;
  // An element still filed is refused, or two entries would share it.
  if (!element.detached) return STG_E_INVALIDFUNCTION;
  try {
    if (filed) {
      data_->FileUnfiled();
      if (!data_->Add(Lower(name), name, stream.element_)) return STG_E_FILEALREADYEXISTS;
      ++data_->namesGiven;
    } else {
      data_->AddUnfiled(name, stream.element_);
    }
  } catch (...) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  // Changed only after the element is placed, so the failures returned above leave the stream
  // detached with its old bytes and name. Clones share the emptied bytes but keep their own
  // positions.
  element.detached = false;
  element.bytes.clear();
  stream.name_ = name;
  stream.position_ = 0;
  return S_OK;
}

HResult Storage::DetachStream(Stream& stream, const std::string& name) {
  detail::StorageElement& element = *stream.element_;
  // The quick way needs a pending entry and the exact spelling; a name differing in case, or an
  // element already filed, goes through the key table. An element whose storage was destroyed may
  // still be marked unfiled, so reverted is tested as well.
  if (!element.unfiled || element.reverted || stream.name_ != name) return RemoveElement(name, false);
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
  if (HResult hr = Injected(StorageOp::DestroyElement); Failed(hr)) return hr;
  // The stream must belong to this storage, as only its own pending entries are searched.
  data_->RemoveUnfiled(element);
  element.detached = true;
  return S_OK;
}

// Replacing an element does not count, nor does AttachStreamUnfiled, even once its name has been
// filed.
uint64_t Storage::NamesGiven() const { return data_->namesGiven; }

// Not a pure read despite the const: the look-up files pending names.
bool Storage::HasElement(const std::string& name) const { return FindEntry(*data_, name) != nullptr; }

std::vector<std::string> Storage::ElementNames() const {
  std::vector<std::string> names;
  // Pending entries are in this list too, so nothing needs filing first; names keep their given
  // spelling.
  for (const auto& e : data_->entries) names.push_back(e.name);
  return names;
}

HResult StgCreateDocfile(const char* name, uint32_t mode, ComPtr<Storage>* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->Reset();
  // An empty string is refused as well; only a null pointer passes.
  if (name) return STG_E_INVALIDNAME;
  if (!CanWrite(mode)) return STG_E_INVALIDFLAG;
  if (HResult hr = Injected(StorageOp::CreateDocfile); Failed(hr)) return hr;
  *out = ComPtr<Storage>::Adopt(new Storage(mode));
  return S_OK;
}

}  // namespace tolvex::ole
