#pragma once
// Events, worker threads, ids, time, OS version, debug output.
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tolvex {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_TIMEOUT = 258;

class Event {
 public:
  explicit Event(bool manualReset = false, bool initialState = false);
  void Set();
  void Reset();
  // WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT otherwise.
  uint32_t Wait(uint32_t ms = kInfinite);
  bool IsSet() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool state_;
};

// A thread created suspended: the body runs only after Resume(). Destroying a
// thread that was resumed joins it; one never resumed never runs.
class WorkerThread {
 public:
  explicit WorkerThread(std::function<uint32_t()> body);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  bool Resume();
  // Waits for the body; returns its exit code (or 0 if never resumed).
  uint32_t Join();
  // WAIT_OBJECT_0 if it ended within ms, else WAIT_TIMEOUT.
  uint32_t WaitFor(uint32_t ms);
  bool Running() const;

 private:
  struct State;
  State* s_;
};

uint32_t ProcessId();
uint32_t ThreadId();  // kernel thread id

// Local broken-down time and strftime into a string.
std::tm LocalTime(std::time_t t = std::time(nullptr));
std::string FormatLocalTime(const char* fmt, std::time_t t = std::time(nullptr));

struct OsVersionInfo {
  uint32_t major = 0, minor = 0, build = 0;
  uint32_t platformId = 2;  // VER_PLATFORM_WIN32_NT
  std::string text;         // kernel release
};
OsVersionInfo OsVersion();

// Debug output: stderr when TOLVEX_DEBUG_OUTPUT is set; capturable in tests.
void DebugOutput(const std::string& text);
void SetDebugOutputCapture(std::function<void(const std::string&)> sink);  // nullptr ends capture

}  // namespace tolvex
