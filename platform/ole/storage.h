#pragma once
// The nameless temporary compound file: a storage of named in-memory
// streams, shaped like structured storage (StgCreateDocfile, IStorage,
// IStream) with its result codes.
//
//   ComPtr<Storage> stg;
//   StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &stg);
//   ComPtr<Stream> s;
//   stg->CreateStream("e~m1", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &s);
//   s->Write("ISA", 3, &written);
//
// Element names compare case-insensitively; at most 31 bytes, without
// '\\', '/', ':' or '!'. A stream is open exclusively: a second CreateStream
// (with STGM_CREATE) or OpenStream of an open element gives
// STG_E_ACCESSDENIED. Clones share the data and have their own position.
// Destroying an element, or releasing the storage, reverts every stream
// still open on it (STG_E_REVERTED from then on).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/unknown.h"

namespace tolvex::ole {

inline constexpr uint32_t STGM_READ = 0x0;
inline constexpr uint32_t STGM_WRITE = 0x1;
inline constexpr uint32_t STGM_READWRITE = 0x2;
inline constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x10;
inline constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x20;
inline constexpr uint32_t STGM_SHARE_DENY_READ = 0x30;
inline constexpr uint32_t STGM_SHARE_DENY_NONE = 0x40;
inline constexpr uint32_t STGM_CREATE = 0x1000;
inline constexpr uint32_t STGM_DELETEONRELEASE = 0x04000000;

inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;

namespace detail {
struct StorageElement;
struct StorageData;
}  // namespace detail

class Stream : public Unknown {
 public:
  ~Stream() override;

  // Reads up to count bytes at the position; *read = bytes read (fewer at
  // the end, 0 past it).
  HResult Read(void* buffer, uint32_t count, uint32_t* read);
  // Writes at the position, growing the stream (a gap past the end is
  // zero-filled).
  HResult Write(const void* data, uint32_t count, uint32_t* written);
  // STG_E_INVALIDFUNCTION for a bad origin or a position before the start.
  HResult Seek(int64_t move, uint32_t origin, uint64_t* newPosition = nullptr);
  HResult SetSize(uint64_t size);
  // Copies up to count bytes from this position to target's position.
  HResult CopyTo(Stream* target, uint64_t count, uint64_t* read = nullptr, uint64_t* written = nullptr);
  HResult Clone(ComPtr<Stream>* out);
  HResult Size(uint64_t* size) const;

  const std::string& name() const { return name_; }

 private:
  friend class Storage;
  Stream(std::shared_ptr<detail::StorageElement> element, std::string name, uint32_t mode, uint64_t position);
  HResult Usable() const;

  std::shared_ptr<detail::StorageElement> element_;
  std::string name_;
  uint32_t mode_;
  uint64_t position_;
};

class Storage : public Unknown {
 public:
  ~Storage() override;

  // STG_E_FILEALREADYEXISTS when the name exists and STGM_CREATE is not
  // given; with STGM_CREATE an existing element is replaced by an empty one.
  HResult CreateStream(const std::string& name, uint32_t mode, ComPtr<Stream>* out);
  // STG_E_FILENOTFOUND when there is no such element.
  HResult OpenStream(const std::string& name, uint32_t mode, ComPtr<Stream>* out);
  // STG_E_FILENOTFOUND when there is no such element.
  HResult DestroyElement(const std::string& name);

  // For a caller that keeps open streams to hand them out again: takes the
  // element out of the storage as DestroyElement does (names, order, its
  // failure injection) but leaves it and its open streams usable.
  HResult DetachElement(const std::string& name);
  // Puts the detached element of an open stream back under a new name,
  // emptied and with the stream at its start, as CreateStream with
  // STGM_CREATE makes one anew (last in creation order; a failure injected
  // into CreateStream applies). STG_E_FILEALREADYEXISTS when the name is
  // taken, STG_E_INVALIDFUNCTION when the element is not detached.
  HResult AttachStream(Stream& stream, const std::string& name);
  // AttachStream for a name its caller knows is not taken (nor any name
  // equal to it but for case): the name is filed for look-ups only when the
  // next one asks, so an element gone before then costs none.
  HResult AttachStreamUnfiled(Stream& stream, const std::string& name);
  // DetachElement of the stream's element under name, which it finds
  // without a look-up while the element is not yet filed.
  HResult DetachStream(Stream& stream, const std::string& name);
  // How many names CreateStream and AttachStream have filed so far.
  uint64_t NamesGiven() const;

  bool HasElement(const std::string& name) const;
  std::vector<std::string> ElementNames() const;  // creation order
  uint32_t mode() const { return mode_; }

 private:
  friend HResult StgCreateDocfile(const char* name, uint32_t mode, ComPtr<Storage>* out);
  explicit Storage(uint32_t mode);
  HResult RemoveElement(const std::string& name, bool revert);
  HResult Attach(Stream& stream, const std::string& name, bool filed);

  std::unique_ptr<detail::StorageData> data_;
  uint32_t mode_;
};

// Only the nameless form exists: name must be nullptr (STG_E_INVALIDNAME
// otherwise); mode must allow writing (STG_E_INVALIDFLAG otherwise).
HResult StgCreateDocfile(const char* name, uint32_t mode, ComPtr<Storage>* out);

// ---- failure injection for tests ----
enum class StorageOp {
  CreateDocfile,
  CreateStream,
  OpenStream,
  DestroyElement,
  Read,
  Write,
  Seek,
  SetSize,
  CopyTo,
  Clone
};
// After 'skip' successful calls of op, the next 'times' calls fail with code
// (times 0: every later call). Process-wide until cleared.
void InjectStorageFailure(StorageOp op, HResult code, uint32_t skip = 0, uint32_t times = 1);
void ClearStorageFailures();

}  // namespace tolvex::ole
