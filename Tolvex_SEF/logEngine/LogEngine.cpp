/*
 * Runs a writer thread that moves lines from a one-line buffer into numbered files. Init must come
 * first, then Start; PostLine fills the buffer and sets lineReady_, and Run clears it after the
 * write, which lets the next producer in. The mutex guards the flags and the buffer, and one
 * condition variable serves producers, Flush and the writer. File output happens on the writer
 * thread, which rolls over to a new file inside WriteOneLine.
 */
#include "Tolvex_SEF/logEngine/LogEngine.h"

#include <dirent.h>

#include <chrono>
#include <exception>
#include <vector>

#include "platform/sys/sys.h"

namespace tolvex::sef {

namespace {
constexpr auto kPostWait = std::chrono::seconds(2);
const char kCrLf[] = "\r\n";

// prefix + one or more digits + ".LOG", nothing else.
bool IsOwnLogName(const std::string& name, const std::string& prefix) {
  // The size test demands at least one digit: with prefix "SEF", "SEF12.LOG" matches, "SEF.LOG" is
  // too short and "SEFX1.LOG" fails the digit loop.
  if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".LOG") != 0) return false;
  for (size_t i = prefix.size(); i < name.size() - 4; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}
}  // namespace

CLogEngine::~CLogEngine() { Stop(); }

// Call it while no writer runs, because the writer reads these fields without taking the lock.
int32_t CLogEngine::Init(const std::string& prefix, const std::string& version, const std::string& folder,
                         const LogHeaderTexts& texts) {
  std::lock_guard<std::mutex> lock(m_);
  prefix_ = prefix;
  version_ = version;
  folder_ = folder;
  texts_ = texts;
  return 1;
}

bool CLogEngine::Start() {
  std::unique_lock<std::mutex> lock(m_);
  if (running_) return true;
  if (thread_.joinable()) {
    // An earlier writer that has ended (or is ending): one writer at a time.
    lock.unlock();
    // Joined without the lock, since the ending writer needs m_ for its last steps. The join is
    // required: assigning to a joinable std::thread terminates the process.
    thread_.join();
    lock.lock();
    if (running_) return true;
  }
  stop_ = false;
  lineReady_ = false;
  buffer_.clear();
  // Set before the thread exists, so a line posted right after Start is accepted and waits in the
  // buffer.
  running_ = true;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::exception& e) {
    running_ = false;
    DebugOutput(std::string("CLogEngine: cannot start the writer thread: ") + e.what() + "\n");
    return false;
  }
  return true;
}

bool CLogEngine::PostLine(const std::string& text) {
  std::string line = text.size() > kMaxLine ? text.substr(0, kMaxLine) : text;
  std::unique_lock<std::mutex> lock(m_);
  if (std::this_thread::get_id() == writerId_) {
    // The writer itself: never wait for its own buffer.
    lock.unlock();
    WriteOneLine(line);
    return true;
  }
  if (!running_ || stop_) {
    ++dropped_;
    return false;
  }
  // The wait also ends when the writer stops, so both flags are tested again before the buffer is
  // used.
  if (!cv_.wait_for(lock, kPostWait, [this] { return !lineReady_ || !running_ || stop_; }) || !running_ || stop_) {
    ++dropped_;
    return false;
  }
  buffer_ = std::move(line);
  lineReady_ = true;
  // Producers and the writer wait on the same variable; waking just one could wake the wrong one.
  cv_.notify_all();
  return true;
}

void CLogEngine::RequestStop() {
  std::lock_guard<std::mutex> lock(m_);
  stop_ = true;
  cv_.notify_all();
}

void CLogEngine::Stop() {
  RequestStop();
  // The writer thread must not join itself, so there Stop only leaves the request.
  if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

bool CLogEngine::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_);
  return open_;
}

bool CLogEngine::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_);
  return running_;
}

uint64_t CLogEngine::DroppedLines() const {
  std::lock_guard<std::mutex> lock(m_);
  return dropped_;
}

std::string CLogEngine::CurrentFileName() const {
  std::lock_guard<std::mutex> lock(m_);
  return currentName_;
}

void CLogEngine::Flush() {
  std::unique_lock<std::mutex> lock(m_);
  // lineReady_ drops only after the write, so a true condition means the line has been handled or
  // the writer has ended. The wait gives up after two seconds.
  cv_.wait_for(lock, kPostWait, [this] { return !lineReady_ || !running_; });
}

std::string CLogEngine::FileNameFor(uint32_t number) const {
  return folder_ + prefix_ + std::to_string(number) + ".LOG";
}

void CLogEngine::Run() {
  {
    std::lock_guard<std::mutex> lock(m_);
    writerId_ = std::this_thread::get_id();
    fileNumber_ = 0;
    lineCount_ = 0;
    writeFailed_ = false;
  }
  try {
    DeleteOldLogs();
    if (WriteHeader(false)) {
      std::unique_lock<std::mutex> lock(m_);
      for (;;) {
        cv_.wait(lock, [this] { return lineReady_ || stop_; });
        // Tested before the stop request, so a line already handed over is still written.
        if (lineReady_) {
          std::string line = buffer_;
          // WriteOneLine may lock m_ itself when it changes files, and the mutex is not recursive.
          // lineReady_ stays true meanwhile, which keeps producers off the buffer.
          lock.unlock();
          WriteOneLine(line);
          lock.lock();
          lineReady_ = false;  // also when the file was not open: the line is dropped
          cv_.notify_all();
          continue;
        }
        break;  // stop
      }
    }
  } catch (const std::exception& e) {
    DebugOutput(std::string("EXCEPTION[SEF]: (CLogEngine::SingleStep) General Exception. ") + e.what() + "\n");
  }
  // Reached after a stop, a failed first open or an exception, so waiting producers are released
  // in each case.
  std::lock_guard<std::mutex> lock(m_);
  if (open_) {
    if (!file_.Close()) DebugOutput("CLogEngine: closing " + currentName_ + " failed.\n");
    open_ = false;
  }
  if (lineReady_) ++dropped_;  // a line that was never written
  running_ = false;
  stop_ = false;
  lineReady_ = false;
  writerId_ = std::thread::id();
  cv_.notify_all();
}

void CLogEngine::WriteOneLine(const std::string& line) {
  if (!open_) return;
  // The count excludes header lines and is tested before the write: at 10000 one more line goes
  // in, at 10001 the file changes.
  if (lineCount_ > kLinesPerFile) {
    ContinueInNextFile();
    if (!WriteHeader(true)) return;
    lineCount_ = 0;
  }
  WriteRaw(line + kCrLf);
  ++lineCount_;
}

bool CLogEngine::WriteRaw(const std::string& text) {
  if (file_.Write(text)) return true;
  // Reports only the first failure per file; OpenNextFile clears the flag.
  if (!writeFailed_) {
    writeFailed_ = true;
    DebugOutput("CLogEngine: writing " + currentName_ + " failed.\n");
  }
  return false;
}

void CLogEngine::DeleteOldLogs() {
  std::string dirName = folder_.empty() ? std::string(".") : folder_;
  DIR* dir = opendir(dirName.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (!name.empty() && name[0] != '.' && IsOwnLogName(name, prefix_)) names.push_back(name);
  }
  closedir(dir);
  // Removed only after the listing is closed, so the folder does not change while it is being
  // read.
  for (const auto& name : names) RemoveFile(folder_ + name);  // failures are ignored
}

bool CLogEngine::OpenNextFile() {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(m_);
    ++fileNumber_;
    // Saved before the name changes, because a continued header names the file before it.
    previousName_ = currentName_;
    currentName_ = name = FileNameFor(fileNumber_);
  }
  File f;
  if (!f.Open(name, File::kWrite | File::kPrivate)) {
    DebugOutput("CLogEngine: cannot create the log file " + name + ".\n");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_);
  file_ = std::move(f);
  open_ = true;
  writeFailed_ = false;
  return true;
}

bool CLogEngine::WriteHeader(bool continued) {
  std::string date = FormatLocalTime("%Y-%m-%d");
  // Must precede building the header, as it sets previousName_ and opens the file WriteRaw writes
  // to.
  if (!OpenNextFile()) return false;
  std::string header = texts_.title + "(Version:" + version_ + ")" + kCrLf;
  header += texts_.notice + kCrLf;
  header += texts_.datePrefix + date + kCrLf;
  header += kCrLf;
  if (continued) header += texts_.continuedFrom + previousName_ + kCrLf + kCrLf;
  WriteRaw(header);
  return true;
}

void CLogEngine::ContinueInNextFile() {
  // Only predicts the name; OpenNextFile does the increment. In file 1 the closing line therefore
  // names file 2.
  std::string next = FileNameFor(fileNumber_ + 1);
  WriteRaw(std::string(kCrLf) + texts_.continuedOn + next + kCrLf);
  std::lock_guard<std::mutex> lock(m_);
  if (!file_.Close()) DebugOutput("CLogEngine: closing " + currentName_ + " failed.\n");
  open_ = false;
}

}  // namespace tolvex::sef
