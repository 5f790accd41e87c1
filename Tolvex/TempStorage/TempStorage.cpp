#include "Tolvex/TempStorage/TempStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "Tolvex/TempStorage/StreamBody.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "platform/fs/file.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

namespace {

// A folder that only this user may enter: created 0700 when missing, and
// refused when it is not a directory of ours.
bool PrivateFolder(const std::string& folder) {
  if (!DirectoryExists(folder) && ::mkdir(folder.c_str(), 0700) != 0 && !DirectoryExists(folder)) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return true;
}

}  // namespace

CTempStorage::CTempStorage(InterchangeContext* context, TempStorageSettings settings)
    : context_(context), settings_(std::move(settings)), budget_(std::make_shared<detail::MemoryBudget>()) {
  budget_->limit = settings_.storageMemoryLimit;
  budget_->streamLimit = settings_.streamMemoryLimit;
  HResult hr = ole::StgCreateDocfile(
      nullptr, ole::STGM_DELETEONRELEASE | ole::STGM_CREATE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE,
      &storage_);
  if (Failed(hr) || !storage_) {
    if (context_) context_->ReportError(3, "CTempStorage::CTempStorage", __FILE__, __LINE__, codes::kStorageNotCreated);
    Raise();
  }
}

CTempStorage::~CTempStorage() {
  // Each stream's destruction removes its element; then the storage goes.
  while (!streams_.empty()) {
    auto node = streams_.extract(streams_.begin());
    node.mapped().reset();
  }
  storage_.Reset();
}

void CTempStorage::Raise() {
  uint32_t code = 0;
  std::string text;
  if (context_) context_->LastError(code, text);
  throw ole::DispatchException(code, text);
}

uint32_t CTempStorage::CreateStream(const std::string& prefix, CTempStream*& out) {
  out = nullptr;
  const uint32_t number = ++counter_;
  std::unique_ptr<CTempStream> stream;
  try {
    stream.reset(new CTempStream(*this, context_, "e~" + prefix + std::to_string(number), number));
  } catch (const std::exception&) {
    if (context_) context_->ReportError(3, "CTempStorage::CreateStream", __FILE__, __LINE__, codes::kStreamNotCreated);
    Raise();
  }
  out = stream.get();
  streams_.emplace(number, std::move(stream));
  return 0;
}

void CTempStorage::DeleteStream(CTempStream* stream) {
  if (!stream) return;
  auto it = streams_.find(stream->number_);
  if (it == streams_.end() || it->second.get() != stream) return;
  auto node = streams_.extract(it);
  node.mapped().reset();
}

void CTempStorage::RemoveStream(CTempStream& stream) {
  if (storage_) storage_->DestroyElement(stream.name());
  auto it = streams_.find(stream.number_);
  if (it != streams_.end() && it->second.get() == &stream) it->second.release();
  if (it != streams_.end() && !it->second) streams_.erase(it);
}

uint64_t CTempStorage::MemoryInUse() const { return budget_->inUse; }

const std::string& CTempStorage::SpillFolder() {
  if (!spillFolderReady_) {
    spillFolderReady_ = true;
    std::string folder = settings_.spillFolder.empty() ? EnsureTrailingSlash(TempPath()) + "TOLVEX/"
                                                       : EnsureTrailingSlash(settings_.spillFolder);
    if (PrivateFolder(folder)) spillFolder_ = folder;
  }
  return spillFolder_;
}

uint32_t CTempStorage::WorkingFolder(std::string& folder) const {
  folder.clear();
  if (settings_.workingFolder) return settings_.workingFolder(folder);
  folder = TempPath();
  return 0;
}

}  // namespace tolvex::engine
