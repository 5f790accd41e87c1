#include "Tolvex/TempStorage/TempStorage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "Tolvex/TempStorage/StreamBody.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "platform/fs/file.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {


CTempStorage::CTempStorage(InterchangeContext* context, TempStorageSettings settings)
    : context_(context), settings_(std::move(settings)), budget_(std::make_shared<detail::MemoryBudget>()) {
  budget_->limit = settings_.storageMemoryLimit;
  budget_->streamLimit = settings_.streamMemoryLimit;
  HResult hr = ole::StgCreateDocfile(
      nullptr, ole::STGM_DELETEONRELEASE | ole::STGM_CREATE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE,
      &storage_);
  if (Failed(hr) || !storage_) {
    if (context_)
      context_->ReportError(kSeverityError, "CTempStorage::CTempStorage", __FILE__, __LINE__,
                            codes::kStorageNotCreated);
    Raise();
  }
}

CTempStorage::~CTempStorage() {
  // Each stream's destruction removes its element; then the storage goes.
  while (!streams_.empty()) {
    auto node = streams_.extract(streams_.begin());
    node.mapped().reset();
  }
  kept_.clear();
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
  char digits[10];
  const size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  std::string name;
  name.reserve(2 + prefix.size() + length);
  name.append("e~").append(prefix).append(digits, length);
  if (prefix.find_first_of("0123456789") != std::string::npos) digitFree_ = false;
  bool failed = false;
  if (!kept_.empty()) {
    // A kept stream comes back as a new one would be made.
    Streams::node_type node = std::move(kept_.back());
    kept_.pop_back();
    HResult failure = S_OK;
    if (CTempStream* reused = Reuse(node, name, number, &failure)) {
      out = reused;
      return 0;
    }
    failed = Failed(failure);
  }
  std::unique_ptr<CTempStream> stream;
  try {
    if (failed) throw std::runtime_error("stream not created");
    stream.reset(new CTempStream(*this, context_, std::move(name), number));
  } catch (const std::exception&) {
    if (context_)
      context_->ReportError(kSeverityError, "CTempStorage::CreateStream", __FILE__, __LINE__, codes::kStreamNotCreated);
    Raise();
  }
  ++namesGiven_;
  out = stream.get();
  streams_.emplace(number, std::move(stream));
  return 0;
}

CTempStream* CTempStorage::Reuse(Streams::node_type& node, std::string name, uint32_t number, HResult* failure) {
  CTempStream& s = *node.mapped();
  // Every name in the storage is one of ours, "e~", a prefix without digits
  // and a number of its own, so this one is not taken: it is filed only when
  // a name is looked up.
  const bool unfiled = digitFree_ && storage_->NamesGiven() == namesGiven_;
  const HResult hr =
      unfiled ? storage_->AttachStreamUnfiled(*s.body_->memory, name) : storage_->AttachStream(*s.body_->memory, name);
  if (Failed(hr)) {
    // A name taken or an element gone: made anew instead.
    if (hr != STG_E_FILEALREADYEXISTS && hr != STG_E_REVERTED && hr != STG_E_INVALIDFUNCTION) *failure = hr;
    return nullptr;
  }
  if (!unfiled) ++namesGiven_;
  s.detached_ = false;
  s.name_ = std::move(name);
  s.number_ = number;
  s.position_ = 0;
  s.size_ = 0;
  s.written_ = false;
  node.key() = number;
  return streams_.insert(streams_.end(), std::move(node))->second.get();  // the highest number
}

void CTempStorage::DeleteStream(CTempStream* stream) {
  if (!stream) return;
  auto it = streams_.find(stream->number_);
  if (it == streams_.end() || it->second.get() != stream) return;
  auto node = streams_.extract(it);
  constexpr size_t kMostKept = 16;
  if (kept_.size() < kMostKept && stream->Keepable()) {
    // Out of the storage as a destroyed element, its bytes no longer counted.
    const HResult hr = storage_->DetachStream(*stream->body_->memory, stream->name());
    stream->detached_ = true;  // a failed removal stands for the one its end would try
    if (Succeeded(hr)) {
      detail::StreamBody& body = *stream->body_;
      body.budget->inUse -= body.memoryBytes;
      body.memoryBytes = 0;
      kept_.push_back(std::move(node));
      return;
    }
  }
  node.mapped().reset();
}

void CTempStorage::RemoveStream(CTempStream& stream) {
  if (storage_ && !stream.detached_) storage_->DestroyElement(stream.name());
  auto it = streams_.find(stream.number_);
  if (it != streams_.end() && it->second.get() == &stream) it->second.release();
  if (it != streams_.end() && !it->second) streams_.erase(it);
}

uint64_t CTempStorage::MemoryInUse() const { return budget_->inUse; }

namespace {

// Spill files are "e~" and eight hex digits, ".tmp".
bool IsSpillName(std::string_view name) {
  constexpr std::string_view kPrefix = "e~", kSuffix = ".tmp";
  constexpr size_t kDigits = 8;
  if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(kPrefix.size() + kDigits) != kSuffix) return false;
  for (char c : name.substr(kPrefix.size(), kDigits))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

void RemoveStaleSpills(const std::string& folder) {
  // A file younger than this may be one a live writer has named and not
  // opened (locked) yet.
  constexpr time_t kGraceSeconds = 60;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    if (!IsSpillName(e->d_name)) continue;
    const std::string path = EnsureTrailingSlash(folder) + e->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        now - st.st_mtime < kGraceSeconds)
      continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Unlocked: no live writer holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

const std::string& CTempStorage::SpillFolder() {
  if (!spillFolderReady_) {
    spillFolderReady_ = true;
    std::string folder = settings_.spillFolder.empty() ? EnsureTrailingSlash(TempPath()) + "TOLVEX/"
                                                       : EnsureTrailingSlash(settings_.spillFolder);
    if (PrivateFolder(folder)) {
      spillFolder_ = folder;
      RemoveStaleSpills(folder);
    }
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
