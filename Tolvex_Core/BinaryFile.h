#pragma once
// CBinaryFile: the buffered reader of one EDI file. It keeps a window of the
// file's bytes: a first block of 10,001 bytes, then blocks of 3,333 bytes as
// the tokenizer needs more. The tokenizer consumes bytes from the window's
// front. The reader also strips CR LF pairs, computes the reading progress in
// percent and copies raw blocks out into files.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tolvex::core {

class CEngineInstance;

class CBinaryFile {
 public:
  static constexpr size_t kFirstWindow = 10001;
  static constexpr size_t kBlock = 3333;
  // Bytes past the window's end that may be read (they are no part of it).
  static constexpr size_t kReadPast = 16;

  CBinaryFile();  // throws CZException(6014) when the window cannot be allocated
  ~CBinaryFile();
  CBinaryFile(const CBinaryFile&) = delete;
  CBinaryFile& operator=(const CBinaryFile&) = delete;

  // Opens the file for reading and measures it. 0 or a code (never 0 without
  // an open stream).
  int32_t Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fp_ != nullptr; }

  // Sets the engine record, empties the window and sets the at-end flag.
  int32_t SetEngine(CEngineInstance* engine);
  // SetEngine with the same record, then back to the file's start and the
  // first window. 0, 5015 for an empty file, or a code.
  int32_t Rewind();

  int32_t ReadFirstWindow();
  // One more block of up to 3,333 bytes appended to the window; 0, 5015 at
  // the end of the file, or a code.
  int32_t ReadBlock();
  // Removes every CR LF pair from the unread bytes (a CR that is the last
  // byte waits for the next block).
  void StripCRLF();

  int64_t Length() const { return length_; }
  int32_t ComputePercent() {
    // Within the bytes that round to the current percent nothing changes.
    if (fp_ && !atEnd_ && step_ > 0 && step_ == cacheStep_) {
      int64_t consumed = pos_ - static_cast<int64_t>(count_ - synthetic_);
      if (consumed >= cacheLow_ && consumed < cacheHigh_) {
        if (percent_ != lastPercent_) changed_ = true;
        return percent_;
      }
    }
    return ComputePercentAnew();
  }
  int32_t ComputePercentAnew();
  int32_t TakePercent() {
    changed_ = false;
    lastPercent_ = percent_;
    return percent_;
  }
  bool Changed() const { return changed_; }
  void SetStep(int32_t step) { step_ = step; }
  int32_t step() const { return step_; }

  // Writes the next n unread bytes to path (they stay in the window); reads
  // one more block first when fewer are unread. 0, 5015 when there are not n
  // bytes, or a code.
  int32_t ExportSmallBlock(int64_t n, const std::string& path);
  // Moves the next n bytes of the input into a new temporary file whose path
  // goes to fileName; reads past the window directly from the file. 0, 5015
  // when the input ended before n bytes (the file holds what there was), or a
  // code.
  int32_t ExportHugeBlock(int64_t n, std::string& fileName);

  // ---- the window ----
  const char* data() const { return buf_.get() + start_; }
  size_t count() const { return count_; }
  std::string_view view() const { return std::string_view(data(), count_); }
  size_t capacity() const { return capacity_; }
  void Consume(size_t n) {
    if (n > count_) n = count_;
    synthetic_ -= n < synthetic_ ? n : synthetic_;
    start_ += n;
    count_ -= n;
    if (count_ == 0) start_ = 0;
  }
  void ClearWindow();
  // Puts text in front of the unread bytes (it is not file content).
  void Prepend(std::string_view text);
  // Unread bytes of the file: in the window plus not yet read.
  int64_t Remaining() const;

  bool atEnd() const { return atEnd_; }
  void SetAtEnd() { atEnd_ = true; }
  const std::string& path() const { return path_; }
  CEngineInstance* engine() const { return engine_; }

 private:
  int32_t ReadFailed(int err);
  void Reallocate(size_t capacity);
  // A buffer of capacity bytes and kReadPast more (zero).
  static char* Allocate(size_t capacity);

  CEngineInstance* engine_ = nullptr;
  FILE* fp_ = nullptr;
  bool atEnd_ = true;
  std::string path_;
  std::unique_ptr<char[]> buf_;
  size_t start_ = 0;  // the unread bytes are buf_[start_, start_ + count_)
  size_t count_ = 0;
  size_t capacity_ = 0;   // a multiple of 10,001
  size_t synthetic_ = 0;  // bytes at the window's front that were put there by Prepend
  int64_t length_ = 0;
  int64_t pos_ = 0;  // bytes read from the file
  int32_t lastPercent_ = 999;
  bool changed_ = false;
  int32_t step_ = 0;
  int32_t percent_ = 0;
  int32_t cacheStep_ = 0;  // consumed counts in [cacheLow_, cacheHigh_) give percent_
  int64_t cacheLow_ = 0;
  int64_t cacheHigh_ = 0;
};

}  // namespace tolvex::core
