#pragma once
// One temporary stream of an interchange being written. The bytes live in
// the storage's in-memory stream while they are few; once a stream grows
// past its memory share it moves to a private temporary file (mode 0600)
// that is deleted when the last handle on it goes. Sizes are 64-bit.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ole/storage.h"

namespace tolvex::engine {

class InterchangeContext;
class CTempStorage;

namespace detail {
struct StreamBody;
struct MemoryBudget;
}  // namespace detail

class CTempStream {
 public:
  ~CTempStream();
  CTempStream(const CTempStream&) = delete;
  CTempStream& operator=(const CTempStream&) = delete;

  // Results: 0 for success, otherwise the code that was reported.
  void Release();
  uint32_t WriteBlock(const void* bytes, uint32_t count, uint32_t* written = nullptr);
  uint32_t WriteString(std::string_view text, uint32_t* written = nullptr);
  uint32_t WriteServiceStringSegment(std::string_view composite, std::string_view element, std::string_view decimal,
                                     std::string_view release, std::string_view segment);
  uint32_t AppendBlock(CTempStream& other, uint64_t count);
  uint32_t AppendFile(CTempStream& other);
  // AppendFile for a stream released next: when this stream is empty and
  // each is alone on its bytes, other's spill file changes hands instead of
  // being copied (other is left with no bytes to read).
  uint32_t AppendFileOfReleased(CTempStream& other);
  uint32_t AppendFileByName(const std::string& fileName);
  uint32_t CopyFileByName(const std::string& fileName);
  uint32_t CloneFrom(CTempStream& other);
  uint32_t CopyFileToStream(const std::string& fileName);
  uint32_t CopyStreamToFile(const std::string& fileName);
  // The storage's private temporary folder (0700; empty when there is none).
  const std::string& PrivateFolder() const;
  uint32_t CopyStreamToTempFile(std::string& fileName);
  uint32_t PrepareToSend(const std::string& targetPath, std::string& fullPath, std::string& fileName);

  const std::string& name() const { return name_; }
  // Bytes written, appended, copied in or cloned (never decreased).
  uint64_t size() const { return size_; }
  bool written() const { return written_; }
  bool released() const { return body_ == nullptr; }
  // Reads up to count bytes from position; false on a failure (reported).
  bool ReadAt(uint64_t position, void* buffer, uint64_t count, uint64_t* read);
  // The whole content (for tests and small streams); empty on failure.
  std::string Contents();
  // The spill file while the stream lives on disk, else "".
  std::string SpillPath() const;

 private:
  friend class CTempStorage;
  CTempStream(CTempStorage& storage, InterchangeContext* context, std::string name, uint32_t number);
  uint32_t Fail(const char* method, uint32_t code, std::string_view text = {});
  // A failed write: on a spilled stream the error of its file, named.
  uint32_t FailWrite(const char* method);
  // Writes the stream into the file at path; failures name fileName.
  uint32_t CopyStreamToOpenFile(const std::string& path, const std::string& fileName);
  uint32_t CopyIn(const std::string& fileName, const char* method);

  // Whether the stream may be kept to be handed out again: small, in memory,
  // its body its own alone.
  bool Keepable() const;

  CTempStorage& storage_;
  InterchangeContext* context_;
  std::shared_ptr<detail::StreamBody> body_;
  std::string name_;
  uint32_t number_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  bool written_ = false;
  bool detached_ = false;  // its element is out of the storage
};

}  // namespace tolvex::engine
