/*
 * Hands out the lines of a file from a buffer that is refilled block by block. ReadLine first
 * looks for a complete line in the buffer and reads another block only when there is none, until a
 * read brings no more bytes. OpenRead must succeed first, since the reader starts out in the
 * end-of-file state. A failed read is remembered and ends the reading for good.
 */
#include "Tolvex_SEF/shared/TextFile.h"

#include <stdexcept>


namespace tolvex::sef {

namespace {
constexpr int kLastCause = 14;
}  // namespace

CTextFile::CTextFile(CModelReporter* host) : host_(host) {}

CTextFile::~CTextFile() {
  if (file_.IsOpen()) file_.Close();
}

int32_t CTextFile::OpenRead(const std::string& fileName) {
  int32_t status = Open(fileName);
  if (status < 0 || !file_.IsOpen()) return status;
  status = ReadFirstBlock();
  // An empty file leaves the end-of-file flag set, so the first ReadLine returns at once.
  if (pending_.size() > pendingStart_) eof_ = false;
  return status;
}

int32_t CTextFile::Open(const std::string& fileName) {
  atEnd_ = true;
  fileName_ = fileName;
  if (!file_.Open(fileName, File::kRead)) return MapFileError(file_.cause());
  size_ = file_.Length();
  if (size_ < 0) size_ = 0;
  return 0;
}

int32_t CTextFile::MapFileError(int cause) {
  if (cause < 0 || cause > kLastCause) return 0;
  // 5001 is 0x1389, the number in kTextFileErrorBase, so cause 2 gives 0x8000138B with or without
  // a host.
  if (!host_) return static_cast<int32_t>(0x80000000u | (5001u + static_cast<uint32_t>(cause)));
  return host_->ReportError(3, kTextFileErrorBase + static_cast<uint32_t>(cause), {fileName_});
}

int32_t CTextFile::ReadFailed(const char* what, int32_t sourceLine) {
  // A read that fails is the end of the file: report it once, read no more.
  atEnd_ = true;
  failed_ = true;
  std::runtime_error e(what);
  status_ = host_ ? host_->ReportException(e, __FILE__, sourceLine) : -1;
  if (status_ >= 0) status_ = static_cast<int32_t>(0x80002FACu);  // a failed read is never a success
  return status_;
}

int32_t CTextFile::ReadFirstBlock() {
  atEnd_ = false;
  int32_t status = 0;
  char block[kBlockSize];
  size_t got = file_.Read(block, kBlockSize);
  lastBlockLength_ = static_cast<int32_t>(got);
  if (got == 0 && file_.Error()) status = ReadFailed("Reading the first block of the file failed.", __LINE__);
  pending_.assign(block, got);
  pendingStart_ = scanFrom_ = 0;
  // No percentage equals 999, so the first one computed counts as a change.
  lastPercent_ = 999;
  currentPercent_ = ComputePercent();
  return status;
}

int32_t CTextFile::ReadBlock() {
  if (failed_) return status_;
  // Drop what was handed out once it is the larger part of the buffer.
  if (pendingStart_ > 0 && pendingStart_ * 2 >= pending_.size()) {
    pending_.erase(0, pendingStart_);
    // The scan offset moves with the erased bytes: with 120 bytes, 70 of them handed out, an
    // offset of 119 becomes 49.
    scanFrom_ = scanFrom_ > pendingStart_ ? scanFrom_ - pendingStart_ : 0;
    pendingStart_ = 0;
  }
  char block[kBlockSize];
  size_t got = file_.Read(block, kBlockSize);
  lastBlockLength_ = static_cast<int32_t>(got);
  int32_t status = 0;
  if (got == 0) {
    // No bytes can mean the end or an error, so only the file's error state tells them apart.
    if (file_.Error()) {
      status = ReadFailed("Reading a block of the file failed.", __LINE__);
    } else {
      atEnd_ = true;
      status = kEndOfFileStatus;
    }
  } else {
    pending_.append(block, got);
    atEnd_ = false;
  }
  currentPercent_ = ComputePercent();
  return status;
}

bool CTextFile::ExtractLine(std::string& line) {
  line.clear();
  for (;;) {
    size_t from = scanFrom_ > pendingStart_ ? scanFrom_ : pendingStart_;
    size_t pos = pending_.find("\r\n", from);
    if (pos == std::string::npos) {
      // A CR at the very end may yet be followed by its LF.
      size_t n = pending_.size();
      scanFrom_ = n > pendingStart_ ? n - 1 : pendingStart_;
      return false;
    }
    // Counted before the test for emptiness, so line numbers match the file: in "A", an empty line
    // and "B", the second call returns "B" with the count at 3.
    ++lineCount_;
    line.assign(pending_, pendingStart_, pos - pendingStart_);
    pendingStart_ = scanFrom_ = pos + 2;
    if (!line.empty()) return true;
  }
}

std::string CTextFile::ReadLine() {
  std::string line;
  if (eof_) return line;
  for (;;) {
    if (ExtractLine(line)) return line;
    if (atEnd_) {
      // The last line of a file that does not end with CR LF (not after a
      // failed read: that rest may be cut anywhere).
      if (!failed_ && pending_.size() > pendingStart_) {
        line.assign(pending_, pendingStart_, std::string::npos);
        ++lineCount_;
        pending_.clear();
        pendingStart_ = scanFrom_ = 0;
        return line;
      }
      pending_.clear();
      pendingStart_ = scanFrom_ = 0;
      // Set only by the call that finds nothing left, so after the last line has been returned
      // IsEOF is still false.
      eof_ = true;
      return std::string();
    }
    // The status can be ignored because both the end and a failure set atEnd_, which the next pass
    // tests.
    ReadBlock();
  }
}

int32_t CTextFile::ComputePercent() {
  int32_t value = 0;
  if (!file_.IsOpen()) {
    value = 0;
  } else if (atEnd_) {
    value = 100;
  } else {
    if (percentStep_ <= 0) percentStep_ = 1;
    if (size_ > 0) {
      int64_t position = file_.Tell();
      if (position < 0) position = 0;
      double p = static_cast<double>(position) / static_cast<double>(size_) * 100.0;
      if (p > 100.0) p = 100.0;
      value = static_cast<int32_t>(p);
    }
    // Rounds down to a multiple of the step: 300 of 700 bytes is 42, which a step of 10 makes 40.
    // The end bypasses this and always gives 100.
    value -= value % percentStep_;
  }
  // The flag is only raised here; GetPercent clears it and makes its value the one to compare
  // with.
  if (value != lastPercent_) percentChanged_ = true;
  return value;
}

int32_t CTextFile::GetPercent() {
  percentChanged_ = false;
  lastPercent_ = currentPercent_;
  return currentPercent_;
}

bool CTextFile::Close() {
  if (file_.IsOpen()) file_.Close();
  return true;
}

}  // namespace tolvex::sef
