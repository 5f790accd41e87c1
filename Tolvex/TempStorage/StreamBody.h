#pragma once
// The bytes of one temporary stream, shared by the stream and its clones
// (each with a position of its own): the storage's in-memory stream while
// small, a private spill file afterwards.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/storage.h"

namespace tolvex::engine {
class CTempStorage;
class CTempStream;
}  // namespace tolvex::engine

namespace tolvex::engine::detail {

// What the streams of one storage hold in memory.
struct MemoryBudget {
  uint64_t inUse = 0;
  uint64_t limit = 0;
  uint64_t streamLimit = 0;
};

struct StreamBody {
  static constexpr size_t kPendingLimit = 256 * 1024;  // writes gathered before they go to the file

  ~StreamBody();
  // The element is gone: every later access fails; the spill file is deleted.
  void Revert();
  uint64_t Length() const;
  bool ReadAt(uint64_t position, void* buffer, uint64_t count, uint64_t* got);
  // Spills to a file in the storage's spill folder first when the write
  // would pass a memory limit.
  bool WriteAt(uint64_t position, const void* data, uint64_t count, CTempStorage& storage);
  bool Flush();
  bool Spill(const std::string& folder);
  // Copies count bytes at position from this spilled body into the file fd
  // at *at (advanced) in the kernel; false with *copied short when the file
  // system cannot (the caller copies the rest) or on an error (errno set).
  bool CopyToFile(uint64_t position, int fd, uint64_t* at, uint64_t count, uint64_t* copied);

  ole::ComPtr<ole::Stream> memory;
  std::shared_ptr<MemoryBudget> budget;
  const CTempStream* origin = nullptr;  // the stream whose element this is
  uint64_t memoryBytes = 0;             // counted in the budget
  int fd = -1;
  std::string spillPath;
  uint64_t fileLength = 0;
  std::vector<char> pending;
  uint64_t pendingAt = 0;
  bool reverted = false;
};

}  // namespace tolvex::engine::detail
