#pragma once
// The temporary storage of one interchange: it creates, owns and destroys
// the named streams ("e~" + prefix + counter) that the writers assemble the
// parts of an interchange in. Small streams stay in the nameless in-memory
// compound file; a stream that outgrows its share spills to a private
// temporary file, so writing a large interchange does not hold it in memory.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/TempStorage/TempStream.h"
#include "platform/ole/storage.h"

namespace tolvex::engine {

struct TempStorageSettings {
  // Folder of the spill files; empty: the system's temporary folder plus
  // "TOLVEX/", created 0700.
  std::string spillFolder;
  // The engine's working folder (PrepareToSend, CopyStreamToTempFile):
  // 0 and the folder, or the code of the failure.
  std::function<uint32_t(std::string& folder)> workingFolder;
  // A stream moves to its file when it would hold more than this in memory,
  uint64_t streamMemoryLimit = 1u << 20;
  // or when all streams of the storage together would.
  uint64_t storageMemoryLimit = 8u << 20;
};

// Removes the spill files in folder that no live writer holds (a killed
// writer's), once they are old enough not to be a live writer's in the
// making.
void RemoveStaleSpills(const std::string& folder);

class CTempStorage {
 public:
  // Reports 12565 and throws ole::DispatchException with the engine's last
  // error when the compound file cannot be created.
  explicit CTempStorage(InterchangeContext* context, TempStorageSettings settings = {});
  ~CTempStorage();
  CTempStorage(const CTempStorage&) = delete;
  CTempStorage& operator=(const CTempStorage&) = delete;

  // A new stream owned by this storage; reports 12566 and throws
  // ole::DispatchException when it cannot be created (returns 0 otherwise).
  uint32_t CreateStream(const std::string& prefix, CTempStream*& out);
  // Destroys a stream this storage created (its element goes with it).
  void DeleteStream(CTempStream* stream);
  // Destroys the stream's element by name and forgets the stream; the
  // stream object itself stays with its owner.
  void RemoveStream(CTempStream& stream);

  size_t StreamCount() const { return streams_.size(); }
  uint32_t counter() const { return counter_; }
  ole::Storage* storage() const { return storage_.get(); }
  const TempStorageSettings& settings() const { return settings_; }
  // Bytes the streams hold in memory now.
  uint64_t MemoryInUse() const;
  // The spill folder, created 0700 on first use; "" when it cannot be made.
  const std::string& SpillFolder();
  // The engine's working folder: 0 and the folder, or the failure's code.
  uint32_t WorkingFolder(std::string& folder) const;

 private:
  friend class CTempStream;
  [[noreturn]] void Raise();

  InterchangeContext* context_;
  TempStorageSettings settings_;
  ole::ComPtr<ole::Storage> storage_;
  std::shared_ptr<detail::MemoryBudget> budget_;
  uint32_t counter_ = 0;
  using Streams = std::map<uint32_t, std::unique_ptr<CTempStream>>;
  Streams streams_;  // by number: creation order
  // Small streams deleted in memory, out of the storage, to be handed out
  // again as new ones (each with its node of streams_).
  std::vector<Streams::node_type> kept_;
  // The stream of a kept node under a new name and number, or null when it
  // cannot take the name (*failure: the code of a failed creation).
  CTempStream* Reuse(Streams::node_type& node, std::string name, uint32_t number, HResult* failure);
  std::string spillFolder_;
  bool spillFolderReady_ = false;
  // Names this storage filed in its compound file (created or attached
  // filed), and whether no prefix so far held a digit: while the file's own
  // count is the same, no other name is there that a new one could meet.
  uint64_t namesGiven_ = 0;
  bool digitFree_ = true;
};

}  // namespace tolvex::engine
