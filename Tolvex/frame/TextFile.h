#pragma once
// CTextFile: the engine's small file object. It opens one file for binary
// reading or creates it for binary writing, keeps the file's size after
// opening and reports an open failure to its engine's error list. Its users
// read and write through the underlying file.
#include <cstdint>
#include <string>

#include "platform/fs/file.h"

namespace tolvex::engine {

class CediEngine;

class CTextFile {
 public:
  explicit CTextFile(CediEngine* engine) : engine_(engine) {}
  // Closes the file when it is open.
  ~CTextFile() = default;
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // writeFlag 0: read; else create (or empty) for writing. 0, or the file
  // error code 5001..5015 (reported with bit 31 and the name, severity 3),
  // or 12204.
  uint32_t Open(const std::string& fileName, int32_t writeFlag);
  bool Close();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& GetFileName() const { return fileName_; }
  // The file's length when it was opened.
  int64_t GetLength() const { return length_; }
  File& file() { return file_; }

 private:
  CediEngine* engine_;
  File file_;
  std::string fileName_;
  int64_t length_ = 0;
};

}  // namespace tolvex::engine
