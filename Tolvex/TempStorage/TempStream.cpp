/*
 * Holds the bytes of a temporary stream in the storage's memory until a limit would be passed,
 * then in a locked spill file, and moves them between streams and named files. CTempStream keeps a
 * position and a running size of its own and leaves the bytes to a StreamBody, whose WriteAt
 * decides between memory and disk. Clones share one body, and the stream that created it ends it
 * for all of them when it is destroyed. Bytes gathered in pending are not in the file yet, so
 * whatever uses the descriptor directly has to Flush first.
 */
#include "Tolvex/TempStorage/TempStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Tolvex/TempStorage/StreamBody.h"
#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "platform/fs/file.h"

namespace tolvex::engine {

namespace {

constexpr size_t kFileBlock = 10000;      // files are copied in and out in these blocks
constexpr size_t kCopyChunk = 64 * 1024;  // stream-to-stream copies between spilled streams

// Whether copy_file_range failed only because it cannot copy between these
// files: the bytes then go through a buffer.
bool CannotCopyRange(int error) {
  // Errors outside this list, such as ENOSPC or EIO, end the copy as a failure instead of starting
  // the buffered one.
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF ||
         error == ETXTBSY || error == EPERM;
}

}  // namespace

// ------------------------------------------------------------------ body

namespace detail {

StreamBody::~StreamBody() { Revert(); }

// Runs twice for a stream destroyed in the usual way: once from its destructor, once from the
// body's own. Each field is reset as it is given up, so the second run neither takes memoryBytes
// off the budget again nor closes a descriptor number that may have been reused.
void StreamBody::Revert() {
  reverted = true;
  if (budget) budget->inUse -= memoryBytes;
  memoryBytes = 0;
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!spillPath.empty()) {
    ::unlink(spillPath.c_str());
    spillPath.clear();
  }
  pending.clear();
  memory.Reset();
}

uint64_t StreamBody::Length() const {
  // Pending bytes may overlap the file's end or lie past it, so the larger end counts: with 1000
  // bytes in the file and 200 pending at 900, the length is 1100.
  if (fd >= 0) return std::max(fileLength, pendingAt + pending.size());
  uint64_t n = 0;
  if (memory) memory->Size(&n);
  return n;
}

// On failure pending and pendingAt stay as they were, so a later Flush writes the same bytes to
// the same place again. The buffer is dropped only when all of it is in the file.
bool StreamBody::Flush() {
  if (fd < 0 || pending.empty()) return true;
  const char* p = pending.data();
  size_t left = pending.size();
  uint64_t at = pendingAt;
  while (left > 0) {
    ssize_t n = ::pwrite(fd, p, left, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  fileLength = std::max(fileLength, at);
  pending.clear();
  return true;
}

// Reaching the end is no failure: the result is true and *got is smaller than count. Callers
// detect the end by that short count.
bool StreamBody::ReadAt(uint64_t position, void* buffer, uint64_t count, uint64_t* got) {
  *got = 0;
  if (reverted) return false;
  if (fd < 0) {
    if (!memory) return false;
    // The in-memory stream has one seek pointer for all users of the body, so each access sets it
    // first instead of relying on where the last one left it.
    if (Failed(memory->Seek(static_cast<int64_t>(position), ole::STREAM_SEEK_SET))) return false;
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
      uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
      uint32_t n = 0;
      if (Failed(memory->Read(out, want, &n))) return false;
      *got += n;
      if (n < want) break;
      out += n;
      count -= n;
    }
    return true;
  }
  // Gathered writes have to reach the file first, or the read would miss them.
  if (!Flush()) return false;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t n =
        ::pread(fd, out, static_cast<size_t>(std::min<uint64_t>(count, 1u << 30)), static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<uint64_t>(n);
    out += n;
    position += static_cast<uint64_t>(n);
    count -= static_cast<uint64_t>(n);
  }
  return true;
}

bool StreamBody::CopyToFile(uint64_t position, int out, uint64_t* at, uint64_t count, uint64_t* copied) {
  *copied = 0;
  if (reverted || fd < 0 || !Flush()) return false;
  // Both offsets are passed explicitly, so neither descriptor's own file position moves. *copied
  // and *at advance with each part, which lets the caller go on exactly where the kernel stopped.
  while (*copied < count) {
    auto in = static_cast<off_t>(position + *copied);
    auto to = static_cast<off_t>(*at);
    const ssize_t n =
        ::copy_file_range(fd, &in, out, &to, static_cast<size_t>(std::min<uint64_t>(count - *copied, 1u << 30)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero errno is not among the codes CannotCopyRange accepts, so callers report a failure
      // and do not fall back to the buffer.
      if (n == 0) errno = 0;  // the body is shorter than asked
      return false;
    }
    *copied += static_cast<uint64_t>(n);
    *at += static_cast<uint64_t>(n);
  }
  return true;
}

// Members change only after the whole copy has succeeded. A failure at any step removes the new
// file and leaves the body in memory, complete and usable.
bool StreamBody::Spill(const std::string& folder) {
  if (folder.empty()) return false;
  std::string path = TempFileName(folder, "e~");
  if (path.empty()) return false;
  // There is no O_CREAT: TempFileName has to have made the file already, and O_NOFOLLOW refuses a
  // symbolic link in its place. The descriptor is kept as fd for as long as the body is spilled,
  // and the lock lasts with it.
  int f = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  // The lock marks the file as a live writer's: a later start removes
  // spill files no one holds (left by a writer that was killed).
  if (f < 0 || ::flock(f, LOCK_EX | LOCK_NB) != 0) {
    if (f >= 0) ::close(f);
    ::unlink(path.c_str());
    return false;
  }
  // Move what is in memory into the file.
  const uint64_t length = Length();
  std::vector<char> chunk(static_cast<size_t>(std::min<uint64_t>(length, kCopyChunk)));
  uint64_t at = 0;
  bool ok = Succeeded(memory->Seek(0, ole::STREAM_SEEK_SET));
  while (ok && at < length) {
    uint32_t n = 0;
    // A read of no bytes before length is reached counts as a failure; otherwise the loop would
    // never advance.
    ok = Succeeded(memory->Read(chunk.data(), static_cast<uint32_t>(chunk.size()), &n)) && n > 0;
    for (uint32_t done = 0; ok && done < n;) {
      ssize_t w = ::pwrite(f, chunk.data() + done, n - done, static_cast<off_t>(at + done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += static_cast<uint32_t>(w);
    }
    at += n;
  }
  if (!ok) {
    ::close(f);
    ::unlink(path.c_str());
    return false;
  }
  // The in-memory stream is emptied but kept, since its element still belongs to the storage and
  // is destroyed by name later. Its bytes leave the budget here, making room for other streams.
  memory->SetSize(0);
  if (budget) budget->inUse -= memoryBytes;
  memoryBytes = 0;
  fd = f;
  spillPath = std::move(path);
  fileLength = length;
  return true;
}

bool StreamBody::WriteAt(uint64_t position, const void* data, uint64_t count, CTempStorage& storage) {
  if (reverted) return false;
  if (count == 0) return fd >= 0 || (memory && Succeeded(memory->Write(data, 0, nullptr)));
  if (fd < 0) {
    if (!memory) return false;
    const uint64_t length = Length();
    const uint64_t end = position + count;
    // Only bytes past the present end count against the budget: 300 bytes written at 900 into a
    // body of 1000 end at 1200, a growth of 200. A pure overwrite grows by 0.
    const uint64_t growth = end > length ? end - length : 0;
    const bool tooBig = end > budget->streamLimit || budget->inUse + growth > budget->limit;
    // The memory path is taken when the write fits, and also when spilling failed, so the limits
    // give way before a write is lost. With the default stream limit of 1048576, 100000 bytes at
    // 1000000 would end at 1100000 and cause a spill; after it, control falls through to the file
    // path.
    if (!(tooBig && Spill(storage.SpillFolder()))) {
      if (count > UINT32_MAX) return false;
      if (Failed(memory->Seek(static_cast<int64_t>(position), ole::STREAM_SEEK_SET))) return false;
      uint32_t n = 0;
      if (Failed(memory->Write(data, static_cast<uint32_t>(count), &n)) || n != count) return false;
      memoryBytes += growth;
      budget->inUse += growth;
      return true;
    }
  }
  // On disk: small writes are gathered into one buffer.
  if (!pending.empty() && (position != pendingAt + pending.size() || pending.size() + count > kPendingLimit)) {
    if (!Flush()) return false;
  }
  // A write as large as the buffer gains nothing from being gathered and goes straight to the
  // file.
  if (count >= kPendingLimit) {
    if (!Flush()) return false;
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
      ssize_t n =
          ::pwrite(fd, p, static_cast<size_t>(std::min<uint64_t>(count, 1u << 30)), static_cast<off_t>(position));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      position += static_cast<uint64_t>(n);
      count -= static_cast<uint64_t>(n);
    }
    fileLength = std::max(fileLength, position);
    return true;
  }
  if (pending.empty()) {
    pending.reserve(kPendingLimit);
    pendingAt = position;
  }
  const char* p = static_cast<const char*>(data);
  pending.insert(pending.end(), p, p + count);
  return true;
}

}  // namespace detail

// ---------------------------------------------------------------- stream

CTempStream::CTempStream(CTempStorage& storage, InterchangeContext* context, std::string name, uint32_t number)
    : storage_(storage), context_(context), name_(std::move(name)), number_(number) {
  ole::ComPtr<ole::Stream> s;
  HResult hr =
      storage.storage()->CreateStream(name_, ole::STGM_CREATE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE, &s);
  // Throwing here means the destructor does not run, so no element is removed for a stream that
  // never had one. CTempStorage::CreateStream catches the exception and reports it.
  if (Failed(hr)) throw std::runtime_error("stream not created");
  body_ = std::make_shared<detail::StreamBody>();
  body_->memory = std::move(s);
  body_->budget = storage.budget_;
  // Marks this stream as the one whose destruction reverts the body; a clone sharing it keeps a
  // different address and leaves the body alone.
  body_->origin = this;
}

// The body is let go before the element is removed by name. A stream that took over another's body
// through CloneFrom still removes its own element here. Exceptions are caught because one leaving
// a destructor would end the process.
CTempStream::~CTempStream() {
  try {
    // Destroying the element reverts every clone that shares it.
    if (body_ && body_->origin == this) body_->Revert();
    Release();
    storage_.RemoveStream(*this);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CTempStream::~CTempStream");
  }
}

void CTempStream::Release() { body_.reset(); }

// Decides whether CTempStorage may set the stream aside and hand it out again as a new one. A
// shared body is refused because its clones must see it reverted, not filled with another stream's
// bytes; a spilled one because it holds a file, and one over 64 KiB because of the memory it would
// keep.
bool CTempStream::Keepable() const {
  constexpr uint64_t kMostKeptBytes = 64 * 1024;
  uint64_t length = 0;
  return body_ && body_.use_count() == 1 && body_->origin == this && !body_->reverted && body_->fd < 0 &&
         body_->memory && Succeeded(body_->memory->Size(&length)) && length <= kMostKeptBytes;
}

uint32_t CTempStream::Fail(const char* method, uint32_t code, std::string_view text) {
  if (context_) context_->ReportError(kSeverityError, method, __FILE__, __LINE__, code, text);
  return code;
}

// Once the body is spilled, the report names the spill file and carries the file error code; a
// failure in memory has no path to give.
uint32_t CTempStream::FailWrite(const char* method) {
  if (body_ && body_->fd >= 0 && !body_->spillPath.empty())
    return Fail(method, codes::kStreamFileError, body_->spillPath);
  return Fail(method, codes::kStreamFailure);
}

const std::string& CTempStream::PrivateFolder() const { return storage_.SpillFolder(); }

std::string CTempStream::SpillPath() const { return body_ ? body_->spillPath : std::string(); }

bool CTempStream::ReadAt(uint64_t position, void* buffer, uint64_t count, uint64_t* read) {
  *read = 0;
  if (!body_ || !body_->ReadAt(position, buffer, count, read)) {
    Fail("CTempStream::Read", codes::kStreamFailure);
    return false;
  }
  return true;
}

// Reads from the start without moving position_. A failed read gives an empty string, the same as
// an empty stream, though ReadAt has reported it by then.
std::string CTempStream::Contents() {
  std::string out;
  if (!body_) return out;
  out.resize(static_cast<size_t>(body_->Length()));
  uint64_t got = 0;
  if (!ReadAt(0, out.data(), out.size(), &got)) return {};
  out.resize(static_cast<size_t>(got));
  return out;
}

// Position, size and *written advance only when the whole block was taken; after a failure
// *written is 0 and position_ still points at the start of the block.
uint32_t CTempStream::WriteBlock(const void* bytes, uint32_t count, uint32_t* written) {
  return Guarded("CTempStream::WriteBlock", [&]() -> uint32_t {
    if (written) *written = 0;
    if (!body_ || !body_->WriteAt(position_, bytes, count, storage_)) return FailWrite("CTempStream::WriteBlock");
    position_ += count;
    if (written) *written = count;
    written_ = true;
    size_ += count;
    return 0;
  });
}

uint32_t CTempStream::WriteString(std::string_view text, uint32_t* written) {
  // WriteBlock takes a 32-bit count, and a longer text would be silently cut by the cast below.
  if (text.size() > UINT32_MAX) return Fail("CTempStream::WriteBlock", codes::kStreamFailure);
  return WriteBlock(text.data(), static_cast<uint32_t>(text.size()), written);
}

uint32_t CTempStream::WriteServiceStringSegment(std::string_view composite, std::string_view element,
                                                std::string_view decimal, std::string_view release,
                                                std::string_view segment) {
  return Guarded("CTempStream::WriteServiceStringSegment", [&]() -> uint32_t {
    // Every place must be filled because readers of an EDIFACT UNA segment go by position: an
    // empty separator becomes a space. With ":", "+", ".", "?" and "'" the result is the nine
    // characters UNA:+.? ' where the space before the last is the fixed reserved place.
    auto piece = [](std::string_view s) { return s.empty() ? std::string(" ") : std::string(s); };
    std::string una = "UNA";
    una += piece(composite);
    una += piece(element);
    una += piece(decimal);
    una += piece(release);
    una += ' ';
    una += piece(segment);
    return WriteString(una);
  });
}

// Copies from the start of other to the end of this stream, whatever either position is, and
// leaves position_ at the new end.
uint32_t CTempStream::AppendBlock(CTempStream& other, uint64_t count) {
  return Guarded("CTempStream::AppendBlock", [&]() -> uint32_t {
    if (count == 0) return 0;
    if (!body_ || !other.body_) return Fail("CTempStream::AppendBlock", codes::kStreamFailure);
    detail::StreamBody& to = *body_;
    detail::StreamBody& from = *other.body_;
    uint64_t at = to.Length();
    uint64_t copied = 0;
    // Fixed before copying starts. A stream appended to itself therefore copies its old length
    // once and does not chase its own growing end.
    const uint64_t available = std::min(count, from.Length());
    // The direct copy bypasses WriteAt and so cannot spill; it is chosen only when the result fits
    // both limits. A body appended to itself is excluded because source and target would share one
    // seek pointer.
    const bool inMemory = to.fd < 0 && from.fd < 0 && &to != &from && at + available <= to.budget->streamLimit &&
                          to.budget->inUse + available <= to.budget->limit;
    if (inMemory) {
      // Both small: the storage's own stream-to-stream copy.
      if (Failed(from.memory->Seek(0, ole::STREAM_SEEK_SET)) ||
          Failed(to.memory->Seek(static_cast<int64_t>(at), ole::STREAM_SEEK_SET)) ||
          Failed(from.memory->CopyTo(to.memory.get(), available, nullptr, &copied)))
        return Fail("CTempStream::AppendBlock", codes::kStreamFailure);
      to.memoryBytes += copied;
      to.budget->inUse += copied;
    } else {
      // Once both are spilled the bytes are copied file to file.
      bool byRange = true;
      std::vector<char> chunk;
      while (copied < available) {
        // Checked on each round because WriteAt may spill the target midway. Appending 300000
        // spilled bytes to 900000 in memory, with default limits, passes two chunks of 65536 in
        // memory; the third would end at 1096608 and spills. The remaining 103392 bytes then go
        // file to file.
        if (byRange && to.fd >= 0 && from.fd >= 0 && &to != &from) {
          if (!to.Flush()) return FailWrite("CTempStream::AppendBlock");
          uint64_t end = at + copied, done = 0;
          const bool ok = from.CopyToFile(copied, to.fd, &end, available - copied, &done);
          copied += done;
          // CopyToFile writes to the target's descriptor behind its back, so the length is brought
          // up to date here, also after a partial copy.
          to.fileLength = std::max(to.fileLength, end);
          if (ok) break;
          if (!CannotCopyRange(errno)) return FailWrite("CTempStream::AppendBlock");
          // The kernel copy is not tried again; the buffer goes on from copied, which includes
          // what the kernel managed.
          byRange = false;
        }
        if (chunk.empty()) chunk.resize(static_cast<size_t>(std::min<uint64_t>(available, kCopyChunk)));
        uint64_t got = 0;
        uint64_t want = std::min<uint64_t>(available - copied, chunk.size());
        if (!from.ReadAt(copied, chunk.data(), want, &got) || got == 0 ||
            !to.WriteAt(at + copied, chunk.data(), got, storage_))
          return FailWrite("CTempStream::AppendBlock");
        copied += got;
      }
    }
    position_ = at + copied;
    written_ = true;
    size_ += copied;
    return 0;
  });
}

// Takes over the other stream's spill file instead of copying it. This needs an empty in-memory
// target, and both bodies unshared, unreverted and of the same storage; anything else goes through
// AppendFile. Afterwards other's body is an empty in-memory one.
uint32_t CTempStream::AppendFileOfReleased(CTempStream& other) {
  detail::StreamBody* to = body_.get();
  detail::StreamBody* from = other.body_.get();
  if (!to || !from || to == from || &storage_ != &other.storage_ || body_.use_count() != 1 ||
      other.body_.use_count() != 1 || to->origin != this || from->origin != &other || to->reverted || from->reverted ||
      to->fd >= 0 || from->fd < 0 || to->Length() != 0)
    return AppendFile(other);
  // Taken first, since Length reads the very fields emptied below.
  const uint64_t length = from->Length();
  to->fd = std::exchange(from->fd, -1);
  // The path has to move with the descriptor: if it stayed behind, the other body would delete the
  // file at its end. Pending bytes move too, as they are not in the file yet.
  to->spillPath = std::exchange(from->spillPath, std::string());
  to->fileLength = std::exchange(from->fileLength, 0);
  to->pending = std::exchange(from->pending, std::vector<char>());
  to->pendingAt = std::exchange(from->pendingAt, 0);
  position_ = length;
  size_ += length;
  written_ = true;
  return 0;
}

uint32_t CTempStream::AppendFile(CTempStream& other) {
  return Guarded("CTempStream::AppendFile", [&]() -> uint32_t { return AppendBlock(other, other.size()); });
}

uint32_t CTempStream::AppendFileByName(const std::string& fileName) {
  return Guarded("CTempStream::AppendFileByName", [&]() -> uint32_t {
    if (!body_) return Fail("CTempStream::AppendFileByName", codes::kStreamFailure);
    // CopyIn writes at position_, so the callers differ only in where they set it: here the end,
    // in CopyFileByName the start, and in CopyFileToStream wherever it already is.
    position_ = body_->Length();
    return CopyIn(fileName, "CTempStream::AppendFileByName");
  });
}

uint32_t CTempStream::CopyFileByName(const std::string& fileName) {
  return Guarded("CTempStream::CopyFileByName", [&]() -> uint32_t {
    if (!body_) return Fail("CTempStream::CopyFileByName", codes::kStreamFailure);
    position_ = 0;
    return CopyIn(fileName, "CTempStream::CopyFileByName");
  });
}

// From here on both streams read and write the same bytes, each at its own position. This stream's
// former body is dropped, and access fails once the stream that created the shared body is
// destroyed.
uint32_t CTempStream::CloneFrom(CTempStream& other) {
  return Guarded("CTempStream::CloneFrom", [&]() -> uint32_t {
    if (!other.body_ || other.body_->reverted) return Fail("CTempStream::CloneFrom", codes::kStreamFailure);
    body_ = other.body_;
    position_ = other.position_;
    written_ = true;
    size_ = other.size_;
    return 0;
  });
}

uint32_t CTempStream::CopyFileToStream(const std::string& fileName) {
  return Guarded("CTempStream::CopyFileToStream",
                 [&]() -> uint32_t { return CopyIn(fileName, "CTempStream::CopyFileToStream"); });
}

uint32_t CTempStream::CopyIn(const std::string& fileName, const char* method) {
  File file;
  if (!file.Open(fileName, File::kRead)) return Fail(method, codes::kStreamFileNotOpened, fileName);
  std::vector<char> buffer(kFileBlock);
  uint32_t result = 0;
  for (;;) {
    size_t n = file.Read(buffer.data(), kFileBlock);
    // A full block means there may be more; a short one is the end or an error. A file of 25000
    // bytes gives two full blocks and one of 5000, and one of 20000 ends with a write of 0 bytes.
    // After an error the blocks already written stay in the stream.
    if (n == kFileBlock) {
      result = WriteBlock(buffer.data(), static_cast<uint32_t>(n));
      if (result != 0) break;
      continue;
    }
    if (file.Error() && !file.Eof()) {
      result = Fail(method, codes::kStreamFileError, fileName);
      break;
    }
    result = WriteBlock(buffer.data(), static_cast<uint32_t>(n));
    break;
  }
  file.Close();
  TOLVEX_LOG3(kLogInfo, 0, "CTempStream::CopyFileToStream", "File %s copied to stream %s", fileName, name_);
  return result;
}

namespace {

// The mode a new output takes: an existing file's, else 0666 less the umask.
mode_t OutputMode(const struct stat* existing) {
  constexpr mode_t kNewFileMode = 0666, kDefaultMask = 022, kModeBits = 07777;
  if (existing) return existing->st_mode & kModeBits;
  // The umask is read from /proc because umask() can only report it by changing it for the whole
  // process. A line with 0027 gives mode 0640; without the line, the default gives 0644.
  mode_t mask = kDefaultMask;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return kNewFileMode & ~mask;
}

}  // namespace

uint32_t CTempStream::CopyStreamToFile(const std::string& fileName) {
  const char* method = "CTempStream::CopyStreamToFile";
  return Guarded("CTempStream::CopyStreamToFile", [&]() -> uint32_t {
    // A regular output is written beside itself and renamed over its name
    // when complete: a failure leaves no partial file under that name.
    struct stat st {};
    const bool exists = ::stat(fileName.c_str(), &st) == 0;
    // A device or pipe is written in place, since a rename would replace it with a regular file.
    if (exists && !S_ISREG(st.st_mode)) return CopyStreamToOpenFile(fileName, fileName);
    // The temporary name lies in the same folder, so the rename stays within one file system and
    // replaces the output in one step.
    std::string temp = fileName + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Fail(method, codes::kStreamFileNotOpened, fileName);
    // mkostemp creates the file for its owner only, so the intended mode has to be set before the
    // rename.
    const bool moded = ::fchmod(fd, OutputMode(exists ? &st : nullptr)) == 0;
    ::close(fd);
    uint32_t rc = moded ? CopyStreamToOpenFile(temp, fileName) : Fail(method, codes::kStreamFileError, fileName);
    if (rc == 0 && ::rename(temp.c_str(), fileName.c_str()) != 0) rc = Fail(method, codes::kStreamFileError, fileName);
    if (rc != 0) ::unlink(temp.c_str());
    return rc;
  });
}

// Writes to path but names fileName in its reports, so the user sees the requested output and not
// the temporary name.
uint32_t CTempStream::CopyStreamToOpenFile(const std::string& path, const std::string& fileName) {
  const char* method = "CTempStream::CopyStreamToFile";
  File file;
  if (!file.Open(path, File::kWrite)) return Fail(method, codes::kStreamFileNotOpened, fileName);
  if (!body_) return Fail(method, codes::kStreamFailure);
  uint64_t at = 0;
  bool copied = false;
  if (body_->fd >= 0) {
    // A spilled stream is copied file to file; the rest through a buffer
    // where the file system cannot.
    uint64_t done = 0;
    if (std::fflush(file.handle()) != 0) return Fail(method, codes::kStreamFileError, fileName);
    copied = body_->CopyToFile(0, ::fileno(file.handle()), &at, body_->Length(), &done);
    if (!copied && !CannotCopyRange(errno)) return Fail(method, codes::kStreamFileError, fileName);
    // The kernel copy left the file position where it was, so the buffered copy has to seek past
    // the bytes already there.
    if (!copied && !file.Seek(static_cast<int64_t>(at), SEEK_SET)) return Fail(method, codes::kStreamFileError, fileName);
  }
  std::vector<char> buffer(copied ? 0 : kFileBlock);
  while (!copied) {
    uint64_t got = 0;
    if (!body_->ReadAt(at, buffer.data(), kFileBlock, &got)) return Fail(method, codes::kStreamFailure);
    if (got > 0 && !file.Write(buffer.data(), static_cast<size_t>(got)))
      return Fail(method, codes::kStreamFileError, fileName);
    at += got;
    // A short block ends the loop; a length that is a multiple of kFileBlock takes one more round,
    // which reads nothing.
    copied = got < kFileBlock;
  }
  // Closing may still write buffered bytes, so its failure has to be known before the caller
  // renames the file.
  if (!file.Close()) return Fail(method, codes::kStreamFileError, fileName);
  TOLVEX_LOG3(kLogInfo, 0, "CTempStream::CopyFileToStream", "File %s copied to stream %s", fileName, name_);
  return 0;
}

uint32_t CTempStream::CopyStreamToTempFile(std::string& fileName) {
  return Guarded("CTempStream::CopyStreamToTempFile", [&]() -> uint32_t {
    fileName.clear();
    // Its text may be plain text to encrypt: only into the private folder.
    const std::string& folder = storage_.SpillFolder();
    if (folder.empty()) return Fail("CTempStream::CopyStreamToTempFile", codes::kStreamFileNotOpened, TempPath());
    // The x is no hex digit, so IsSpillName rejects the name and RemoveStaleSpills leaves this
    // file alone although no lock protects it.
    std::string name = TempFileName(folder, "e~x");
    if (name.empty()) return Fail("CTempStream::CopyStreamToTempFile", codes::kStreamFileNotOpened, folder);
    fileName = name;
    return CopyStreamToFile(name);
  });
}

// Only the file name of targetPath is used; its folder gives way to the working folder. If that
// folder cannot be had, its code is returned as it is, with fileName already set and fullPath
// untouched.
uint32_t CTempStream::PrepareToSend(const std::string& targetPath, std::string& fullPath, std::string& fileName) {
  return Guarded("CTempStream::PrepareToSend", [&]() -> uint32_t {
    PathParts parts = SplitPath(targetPath);
    fileName = parts.name + parts.ext;
    std::string folder;
    if (uint32_t rc = storage_.WorkingFolder(folder); rc != 0) return rc;
    fullPath = JoinPath(folder, fileName);
    return CopyStreamToFile(fullPath);
  });
}

}  // namespace tolvex::engine
