/*
 * Supplies waitable events, worker threads, ids, local time, the kernel version and a debug text
 * channel on Linux. A worker keeps its data in a heap block shared with its thread, so the block
 * can outlive the object. Resume starts the thread, whose last locked step stores the exit code
 * and wakes WaitFor. Debug text goes to one process-wide sink or, without one, to stderr if an
 * environment variable is set.
 */
#include "platform/sys/sys.h"

#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tolvex {

// ---- Event ----

Event::Event(bool manualReset, bool initialState) : manual_(manualReset), state_(initialState) {}

// Signals do not add up: two calls with no waiter running in between release one waiter of an
// auto-reset event.
void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(m_);
    state_ = true;
  }
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_);
  state_ = false;
}

uint32_t Event::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(m_);
  auto signalled = [this] { return state_; };
  if (ms == kInfinite) {
    cv_.wait(lock, signalled);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), signalled)) {
    return WAIT_TIMEOUT;
  }
  // The lock is still held from the check, so two woken waiters cannot both take one signal.
  if (!manual_) state_ = false;  // an auto-reset event releases one waiter
  return WAIT_OBJECT_0;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(m_);
  return state_;
}

// ---- WorkerThread ----

struct WorkerThread::State {
  std::function<uint32_t()> body;
  // Guards the flags, the exit code and the assignment of thread in Resume.
  std::mutex m;
  std::condition_variable done;
  bool resumed = false;
  bool finished = false;
  bool orphaned = false;  // the object was destroyed by its own body
  uint32_t exitCode = 0;
  std::mutex joinMutex;  // one joiner at a time
  std::thread thread;
};

WorkerThread::WorkerThread(std::function<uint32_t()> body) : s_(new State) { s_->body = std::move(body); }

WorkerThread::~WorkerThread() {
  {
    std::lock_guard<std::mutex> lock(s_->m);
    // Resume assigns thread while holding m, so even a body that runs at once finds its own id
    // here.
    if (s_->resumed && s_->thread.get_id() == std::this_thread::get_id()) {
      // Destroyed from its own body: the thread frees the state when it ends.
      s_->thread.detach();
      s_->orphaned = true;
      return;
    }
  }
  Join();
  delete s_;
}

bool WorkerThread::Resume() {
  std::lock_guard<std::mutex> lock(s_->m);
  if (s_->resumed) return false;
  State* s = s_;
  // The thread starts here, so a thread that is never resumed never runs.
  s->thread = std::thread([s] {
    uint32_t code = s->body ? s->body() : 0;
    bool orphaned;
    {
      std::lock_guard<std::mutex> l(s->m);
      s->exitCode = code;
      s->finished = true;
      orphaned = s->orphaned;
      s->done.notify_all();
    }
    // The delete comes after the guard has released the mutex, which lives in the block being
    // freed.
    if (orphaned) delete s;
  });
  s->resumed = true;
  return true;
}

uint32_t WorkerThread::Join() {
  {
    std::lock_guard<std::mutex> lock(s_->m);
    if (!s_->resumed) return 0;
  }
  {
    // m is not held while joining: the ending thread needs it to store its exit code, so holding
    // it would deadlock.
    std::lock_guard<std::mutex> lock(s_->joinMutex);
    if (s_->thread.joinable()) {
      if (s_->thread.get_id() == std::this_thread::get_id()) return 0;  // the body joining itself
      s_->thread.join();
    }
  }
  std::lock_guard<std::mutex> lock(s_->m);
  return s_->exitCode;
}

// Success means the exit code is stored; the thread itself may still be winding down.
uint32_t WorkerThread::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(s_->m);
  auto ended = [this] { return s_->finished; };
  if (ms == kInfinite) {
    s_->done.wait(lock, ended);
    return WAIT_OBJECT_0;
  }
  return s_->done.wait_for(lock, std::chrono::milliseconds(ms), ended) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool WorkerThread::Running() const {
  std::lock_guard<std::mutex> lock(s_->m);
  return s_->resumed && !s_->finished;
}

// ---- ids, time, version ----

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

uint32_t ThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string FormatLocalTime(const char* fmt, std::time_t t) {
  if (!fmt || !*fmt) return "";
  std::tm tm = LocalTime(t);
  std::string buf(128, '\0');
  for (int i = 0; i < 8; ++i) {
    size_t n = std::strftime(buf.data(), buf.size(), fmt, &tm);
    // strftime returns 0 both for a full buffer and for empty output, so growth is bounded: eight
    // tries, from 128 to 2,097,152 bytes.
    if (n > 0) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 4);
  }
  return "";  // the format produces nothing (or absurdly much)
}

OsVersionInfo OsVersion() {
  OsVersionInfo v;
  struct utsname u;
  if (::uname(&u) != 0) return v;
  v.text = u.release;
  // "6.1.0-18-amd64" → 6, 1, 0
  uint32_t parts[3] = {0, 0, 0};
  const char* p = u.release;
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') break;
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9') {
      // Once n has nine digits the rest are skipped, which keeps it within 32 bits.
      if (n < 100000000u) n = n * 10 + static_cast<uint32_t>(*p - '0');
      ++p;
    }
    parts[i] = n;
    // "6.8-rc1" stops at the dash and gives 6, 8, 0.
    if (*p != '.') break;
    ++p;
  }
  v.major = parts[0];
  v.minor = parts[1];
  v.build = parts[2];
  return v;
}

// ---- debug output ----

namespace {
std::mutex& DebugMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<std::function<void(const std::string&)>>& DebugSink() {
  static std::shared_ptr<std::function<void(const std::string&)>> sink;
  return sink;
}
}  // namespace

void DebugOutput(const std::string& text) {
  std::shared_ptr<std::function<void(const std::string&)>> sink;
  {
    std::lock_guard<std::mutex> lock(DebugMutex());
    // The copy keeps the sink alive if another thread replaces it during the call, and calling it
    // unlocked lets a sink use these functions without deadlock.
    sink = DebugSink();
  }
  if (sink) {
    (*sink)(text);
    return;
  }
  if (std::getenv("TOLVEX_DEBUG_OUTPUT")) {
    std::lock_guard<std::mutex> lock(DebugMutex());
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

// The previous sink may still be running in another thread when this returns.
void SetDebugOutputCapture(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(DebugMutex());
  if (sink)
    DebugSink() = std::make_shared<std::function<void(const std::string&)>>(std::move(sink));
  else
    DebugSink().reset();
}

}  // namespace tolvex
