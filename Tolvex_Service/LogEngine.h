#pragma once
// The log writer: one thread that writes numbered rolling log files
// <folder><prefix><n>.LOG, fed one line at a time.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/fs/file.h"
#include "platform/sys/sys.h"

namespace tolvex::service {

class CLogEngine {
 public:
  static constexpr size_t kMaxLine = 254;           // longer lines are cut
  static constexpr uint32_t kLinesPerFile = 10001;  // lines after the header

  CLogEngine() = default;
  ~CLogEngine();  // stops a running writer
  CLogEngine(const CLogEngine&) = delete;
  CLogEngine& operator=(const CLogEngine&) = delete;

  // Starts the writer (a running one is stopped first) and returns once it
  // takes lines or has given up because its first file could not be made.
  void Initialize(std::string_view prefix, std::string_view version, std::string_view folder);
  // Hands one line to the writer; waits (with a bound) while the line before
  // is not yet written. Dropped when no writer runs: the dropped lines are
  // counted, and the count goes to the debug output in one line when the
  // next writer starts and when the log writer is destroyed.
  void Log(std::string_view line);
  // Writes what was handed over, closes the file, ends and joins the writer.
  void Shutdown();

 private:
  enum class State { Stopped, Starting, Running };

  // With control_ held: stops and joins the writer; false when called by it.
  bool StopWriter();
  uint32_t Run();
  void DeleteOldFiles() const;
  std::string FilePath(uint32_t number) const;
  bool OpenNext(bool continuation);
  void WriteLine(const std::string& line);
  bool Write(std::string_view text);
  void Report(const std::string& text) const;
  void ReportDropped();

  std::mutex control_;  // serialises Initialize and Shutdown
  std::unique_ptr<WorkerThread> thread_;

  std::mutex m_;
  std::condition_variable lineReady_;  // the writer waits: a line, or stop
  std::condition_variable slotFree_;   // producers and Initialize wait
  State state_ = State::Stopped;
  bool stopRequested_ = false;
  bool hasLine_ = false;
  std::string buffer_;
  int waiting_ = 0;       // producers waiting to hand over
  uint64_t dropped_ = 0;  // lines no writer took, not yet reported
  std::thread::id writerId_;

  // Written by Initialize before the writer starts, then the writer's own.
  std::string prefix_, version_, folder_;
  File file_;
  std::string path_;
  uint32_t fileNumber_ = 0;  // kept across runs: a new run continues the numbers
  uint32_t lineCount_ = 0;
  bool writeFailed_ = false;
};

}  // namespace tolvex::service
