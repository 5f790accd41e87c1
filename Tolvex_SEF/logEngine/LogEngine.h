#pragma once
// Debug log writer: one thread of its own writes numbered log files
// (<folder><prefix><n>.LOG) with a header, taking one line at a time from the
// producers, and continues in the next file after 10,001 lines.
//
// Hand-over: a one-line buffer under a mutex and condition variable. A
// producer waits (bounded) until the writer has taken the previous line; while
// no writer runs, posted lines are dropped and counted. Lines that the writer
// thread itself posts are written straight into the open file. The writer's
// own failures go to DebugOutput, never into its own buffer.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fs/file.h"

namespace tolvex::sef {

struct LogHeaderTexts {
  std::string title = "TOLVEX_SEF.DLL Execution Log";
  std::string notice = "Debug log of the SEF engine. The files are replaced when logging starts again.";
  std::string datePrefix = "Date: ";
  std::string continuedFrom = "Logging continued from file ";
  std::string continuedOn = "Logging continued on file ";
};

class CLogEngine {
 public:
  static constexpr size_t kMaxLine = 254;           // a posted line is cut to this
  static constexpr uint32_t kLinesPerFile = 10000;  // the next file starts once a file holds more

  CLogEngine() = default;
  ~CLogEngine();  // stops and joins the writer
  CLogEngine(const CLogEngine&) = delete;
  CLogEngine& operator=(const CLogEngine&) = delete;

  // Stores the file name prefix, the version for the header and the folder
  // (ending in '/', or "" for the current folder). Returns 1.
  int32_t Init(const std::string& prefix, const std::string& version, const std::string& folder,
               const LogHeaderTexts& texts = LogHeaderTexts());
  // Starts the writer thread: it deletes this prefix's old numbered files and
  // opens file 1 with its header. A writer that has ended is joined first; one
  // that still runs is kept (returns true). Returns false when no thread could
  // be started.
  bool Start();
  // Hands one line to the writer (cut to 254 characters). Returns false when
  // the line was dropped (no writer running, or it did not take the line in time).
  bool PostLine(const std::string& text);
  // Sets the stop request; the writer writes a pending line, closes the file
  // and ends.
  void RequestStop();
  // RequestStop, then wait for the thread to end.
  void Stop();

  bool IsOpen() const;
  bool IsRunning() const;
  uint64_t DroppedLines() const;
  std::string CurrentFileName() const;
  // Waits until the writer has taken every posted line (tests).
  void Flush();

 private:
  void Run();
  bool WriteHeader(bool continued);
  bool OpenNextFile();
  void ContinueInNextFile();
  void DeleteOldLogs();
  bool WriteRaw(const std::string& text);
  void WriteOneLine(const std::string& line);
  std::string FileNameFor(uint32_t number) const;

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
  std::thread::id writerId_;
  bool running_ = false;  // the writer thread is serving the buffer
  bool stop_ = false;
  bool lineReady_ = false;
  std::string buffer_;
  uint64_t dropped_ = 0;
  bool writeFailed_ = false;

  // Writer-owned state (touched by the writer thread, or under m_ by readers).
  File file_;
  bool open_ = false;
  uint32_t lineCount_ = 0;
  uint32_t fileNumber_ = 0;
  std::string currentName_;
  std::string previousName_;

  std::string prefix_;
  std::string version_;
  std::string folder_;
  LogHeaderTexts texts_;
};

}  // namespace tolvex::sef
