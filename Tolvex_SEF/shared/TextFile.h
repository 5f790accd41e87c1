#pragma once
// Reads an SEF file as lines: blocks of 100 bytes, lines ended by CR LF only,
// empty lines skipped (but counted), progress as a percentage of the size.
#include <cstdint>
#include <string>

#include "Tolvex_SEF/shared/ModelReporter.h"
#include "platform/fs/file.h"

namespace tolvex::sef {

class CTextFile {
 public:
  static constexpr size_t kBlockSize = 100;
  // The end-of-file status of a block read (cause 14 with its argument bit).
  static constexpr int32_t kEndOfFileStatus = static_cast<int32_t>(0x80001397u);

  explicit CTextFile(CModelReporter* host);
  ~CTextFile();
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // Opens the file and reads its first block; negative: reported failure.
  int32_t OpenRead(const std::string& fileName);
  // The next non-empty line without its CR LF; empty at the end.
  std::string ReadLine();
  bool IsEOF() const { return eof_; }
  int32_t GetLineCount() const { return lineCount_; }

  void SetPercentStep(int32_t n) { percentStep_ = n; }
  bool PercentChanged() const { return percentChanged_; }
  // The current percentage; clears the changed flag.
  int32_t GetPercent();
  bool Close();
  // Negative after a read that failed (reported; the reading stopped there).
  int32_t GetStatus() const { return status_; }

 private:
  int32_t Open(const std::string& fileName);
  int32_t ReadFirstBlock();
  int32_t ReadBlock();
  bool ExtractLine(std::string& line);
  int32_t ComputePercent();
  int32_t MapFileError(int cause);
  int32_t ReadFailed(const char* what, int32_t sourceLine);

  CModelReporter* host_;
  File file_;
  std::string pending_;      // bytes read, not yet handed out
  size_t pendingStart_ = 0;  // bytes before this offset were handed out
  size_t scanFrom_ = 0;      // no CR LF starts before this offset
  int32_t lastBlockLength_ = 0;
  int32_t lineCount_ = 0;
  std::string fileName_;
  int64_t size_ = 0;
  bool atEnd_ = true;    // the last read found no more bytes
  bool failed_ = false;  // a read failed: treated as the end
  int32_t status_ = 0;
  int32_t lastPercent_ = 999;
  bool percentChanged_ = false;
  int32_t percentStep_ = 0;
  int32_t currentPercent_ = 0;
  bool eof_ = true;
};

}  // namespace tolvex::sef
