/*
 * Feeds log lines from many threads to one writer thread through a slot that holds a single line.
 * Log() waits for the slot to be free, fills it and wakes the writer; Run() takes the line, writes
 * it with m_ released and then frees the slot. m_ guards the state, the slot and the counters,
 * while control_ keeps starts and stops apart. The file members have no lock of their own, because
 * a running writer is the one thread that touches them.
 */
#include "Tolvex_Service/LogEngine.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/base/text.h"
#include "platform/module/module.h"

namespace tolvex::service {

namespace {

constexpr char kEol[] = "\r\n";
// A producer never waits longer than this for the writer to take a line.
constexpr auto kHandOverLimit = std::chrono::seconds(30);

enum : uint32_t {
  kIdsTitle = 1001,
  kIdsNotice = 1002,
  kIdsDate = 1003,
  kIdsContinuedFrom = 1004,
  kIdsContinuedOn = 1005,
};

std::optional<std::string> Text(uint32_t id) { return LoadString(ThisModule(), id); }

// prefix + one or more digits + ".LOG"
bool IsNumberedLog(std::string_view name, std::string_view prefix) {
  if (name.empty() || name[0] == '.') return false;
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = name.substr(prefix.size());
  constexpr std::string_view ext = ".LOG";
  // With prefix Tolvex, Tolvex77.LOG leaves 77.LOG here and goes on; Tolvex.LOG leaves just .LOG
  // and is refused, as at least one digit is needed.
  if (rest.size() <= ext.size() || rest.substr(rest.size() - ext.size()) != ext) return false;
  rest.remove_suffix(ext.size());
  for (char c : rest)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

CLogEngine::~CLogEngine() {
  Shutdown();
  ReportDropped();
}

// Reads and zeroes the count in one locked step, so a line dropped meanwhile goes into the next
// report; Report() then runs with m_ free.
void CLogEngine::ReportDropped() {
  uint64_t dropped;
  {
    std::lock_guard<std::mutex> lock(m_);
    dropped = dropped_;
    dropped_ = 0;
  }
  if (dropped)
    Report("Tolvex_Service: " + std::to_string(dropped) + " log line" + (dropped == 1 ? " was" : "s were") +
           " dropped: no log writer took " + (dropped == 1 ? "it" : "them"));
}

void CLogEngine::Initialize(std::string_view prefix, std::string_view version, std::string_view folder) {
  std::lock_guard<std::mutex> control(control_);
  if (!StopWriter()) return;  // called by the writer itself
  ReportDropped();
  std::unique_lock<std::mutex> lock(m_);
  prefix_ = prefix;
  version_ = version;
  folder_ = folder;
  state_ = State::Starting;
  stopRequested_ = false;
  thread_ = std::make_unique<WorkerThread>([this] { return Run(); });
  lock.unlock();
  if (!thread_->Resume()) {
    Report("Tolvex_Service: the log writer thread could not be started");
    thread_.reset();
    lock.lock();
    // Producers that came during Starting wait on slotFree_; they must wake, see Stopped and drop
    // their lines.
    state_ = State::Stopped;
    slotFree_.notify_all();
    return;
  }
  lock.lock();
  // Run() leaves Starting once it has tried the first file, so the caller's next Log() meets a
  // ready writer or none.
  slotFree_.wait(lock, [this] { return state_ != State::Starting; });
}

void CLogEngine::Log(std::string_view line) {
  std::unique_lock<std::mutex> lock(m_);
  // Lines come only from producers: nobody waits for a writer that is not
  // running, and the writer never waits for itself.
  if (state_ == State::Stopped || stopRequested_ || std::this_thread::get_id() == writerId_) {
    ++dropped_;
    return;
  }
  // Counted because the writer does not end on a stop while producers wait: a line that got this
  // far before the stop still has its turn.
  ++waiting_;
  bool free = slotFree_.wait_for(
      lock, kHandOverLimit, [this] { return state_ == State::Stopped || (state_ == State::Running && !hasLine_); });
  --waiting_;
  if (!free || state_ == State::Stopped) {  // dropped
    ++dropped_;
    lineReady_.notify_one();  // a stopping writer waits for the last producer
    return;
  }
  buffer_.assign(line.substr(0, kMaxLine));
  hasLine_ = true;
  lineReady_.notify_one();
}

void CLogEngine::Shutdown() {
  std::lock_guard<std::mutex> control(control_);
  StopWriter();
}

bool CLogEngine::StopWriter() {
  if (!thread_) return true;
  {
    std::lock_guard<std::mutex> lock(m_);
    stopRequested_ = true;
    lineReady_.notify_all();
    if (std::this_thread::get_id() == writerId_) return false;  // it ends by itself
  }
  // m_ must be free here: the writer needs it to take the last lines and to end, so a join with it
  // held would hang.
  thread_->Join();
  thread_.reset();
  return true;
}

uint32_t CLogEngine::Run() {
  {
    std::lock_guard<std::mutex> lock(m_);
    writerId_ = std::this_thread::get_id();
  }
  // Must come before OpenNext(), whose new file has a name that this deletion would match.
  DeleteOldFiles();
  lineCount_ = 0;
  bool open = OpenNext(false);
  std::unique_lock<std::mutex> lock(m_);
  state_ = open ? State::Running : State::Stopped;
  slotFree_.notify_all();
  while (open) {
    lineReady_.wait(lock, [this] { return hasLine_ || (stopRequested_ && waiting_ == 0); });
    if (!hasLine_) break;
    // The slot stays taken until the line is written.
    std::string line;
    line.swap(buffer_);
    lock.unlock();
    WriteLine(line);
    lock.lock();
    hasLine_ = false;
    // One free slot serves one producer, so one is woken; changes of state_ wake all.
    slotFree_.notify_one();
  }
  lock.unlock();
  if (file_.IsOpen() && !file_.Close()) Report("Tolvex_Service: closing " + path_ + " failed");
  lock.lock();
  state_ = State::Stopped;
  // A new thread may get the id of an ended one, and a stale id would make Log() drop that
  // thread's lines.
  writerId_ = std::thread::id();
  slotFree_.notify_all();
  return 0;
}

void CLogEngine::DeleteOldFiles() const {
  namespace fs = std::filesystem;
  std::string base = folder_ + prefix_;
  std::string dir = FolderOf(base);
  // FilePath() joins folder and prefix without adding a slash, so the split is made on the joined
  // text: /logs/x and T mean files in /logs/ whose names start with xT.
  std::string namePrefix = base.substr(dir.size());
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!IsNumberedLog(name, namePrefix)) continue;
    // A separate error code, so that a file that cannot be removed does not end the loop through
    // ec.
    std::error_code e2;
    // fs::remove would delete an empty folder, so folders are passed over first.
    if (it->symlink_status(e2).type() == fs::file_type::directory) continue;
    fs::remove(it->path(), e2);
  }
}

std::string CLogEngine::FilePath(uint32_t number) const { return folder_ + prefix_ + std::to_string(number) + ".LOG"; }

bool CLogEngine::OpenNext(bool continuation) {
  std::string previous = path_;
  // The number is used up even when the file cannot be made; the next run then starts one higher.
  path_ = FilePath(++fileNumber_);
  writeFailed_ = false;
  // Only its user reads the log: made 0600 before anything is written.
  if (!file_.Open(path_, File::kWrite | File::kPrivate)) {
    Report("Tolvex_Service: cannot create log file " + path_ + ": " + std::strerror(file_.osError()));
    return false;
  }
  std::string header;
  if (auto s = Text(kIdsTitle)) header += *s + "(Version:" + version_ + ")" + kEol;
  if (auto s = Text(kIdsNotice)) header += *s + kEol;
  if (auto s = Text(kIdsDate)) header += *s + FormatLocalTime("%Y-%m-%d") + kEol + kEol;
  if (continuation)
    if (auto s = Text(kIdsContinuedFrom)) header += *s + previous + kEol + kEol;
  Write(header);
  return true;
}

void CLogEngine::WriteLine(const std::string& line) {
  if (!file_.IsOpen()) return;  // the next file could not be made: dropped
  if (lineCount_ >= kLinesPerFile) {
    std::string footer = kEol;
    if (auto s = Text(kIdsContinuedOn)) footer += *s + FilePath(fileNumber_ + 1) + kEol;
    Write(footer);
    if (!file_.Close()) Report("Tolvex_Service: closing " + path_ + " failed");
    lineCount_ = 0;
    if (!OpenNext(true)) return;
  }
  Write(line + kEol);
  ++lineCount_;
}

bool CLogEngine::Write(std::string_view text) {
  if (file_.Write(text) && file_.Flush()) return true;
  // One report for each file: on a full disk every further line would fail too.
  if (!writeFailed_) {
    writeFailed_ = true;
    Report("Tolvex_Service: writing " + path_ + " failed: " + std::strerror(file_.osError()));
  }
  return false;
}

// The writer's own failures go to the debug output, never into its own log.
void CLogEngine::Report(const std::string& text) const { DebugOutput(text); }

}  // namespace tolvex::service
