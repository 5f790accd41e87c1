/*
 * Reads a file through a movable window inside one heap buffer: reads append behind the unread
 * bytes, and consumers advance the front. Open only opens and measures the file; Rewind or
 * ReadFirstWindow then fills the window and ReadBlock extends it. pos_ counts the bytes taken from
 * the file and synthetic_ those added by Prepend, so progress and the remaining length are worked
 * out from file bytes alone. Read errors set the at-end flag, are reported to the engine record
 * and come back through Structural.
 */
#include "Tolvex_Core/BinaryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Tolvex_Core/Manager.h"
#include "platform/fs/file.h"

namespace tolvex::core {

namespace {
constexpr size_t kStreamBuffer = 64 * 1024;
}

// Running out of memory leaves here as a CZException, which ReadBlock turns into a code. The
// zeroed tail lies behind capacity, so a scan running a few bytes past a full window stays inside
// the allocation.
char* CBinaryFile::Allocate(size_t capacity) {
  char* p;
  try {
    p = new char[capacity + kReadPast];
  } catch (const std::bad_alloc&) {
    throw CZException(kOutOfMemory);
  }
  std::memset(p + capacity, 0, kReadPast);
  return p;
}

CBinaryFile::CBinaryFile() {
  buf_.reset(Allocate(kFirstWindow));
  capacity_ = kFirstWindow;
}

CBinaryFile::~CBinaryFile() {
  try {
    Close();
  } catch (...) {
  }
}

void CBinaryFile::Close() {
  if (fp_) {
    std::fclose(fp_);
    fp_ = nullptr;
  }
}

int32_t CBinaryFile::SetEngine(CEngineInstance* engine) {
  engine_ = engine;
  ClearWindow();
  atEnd_ = true;
  return kOk;
}

void CBinaryFile::ClearWindow() {
  start_ = 0;
  count_ = 0;
  synthetic_ = 0;
}

// The capacity must hold count_ bytes. The new buffer is allocated before the old one is let go,
// so a throw leaves the window intact; on success pointers from data() are invalid.
void CBinaryFile::Reallocate(size_t capacity) {
  std::unique_ptr<char[]> fresh(Allocate(capacity));
  if (count_) std::memcpy(fresh.get(), buf_.get() + start_, count_);
  buf_ = std::move(fresh);
  capacity_ = capacity;
  start_ = 0;
}

// The text must not point into this window, because its bytes may be moved or freed before the
// copy.
void CBinaryFile::Prepend(std::string_view text) {
  if (text.empty()) return;
  size_t len = text.size();
  // Room left by consumed bytes is reused: with start_ at 500, a text of 20 bytes only moves
  // start_ to 480.
  if (start_ >= len) {
    start_ -= len;
  } else {
    size_t needed = count_ + len;
    size_t cap = capacity_;
    while (cap < needed) cap += kFirstWindow;
    // Capacity grows in whole windows: 9,990 unread bytes plus 20 need 10,010, which gives 20,002.
    // Reallocate resets start_, so the move below finds the bytes in either case.
    if (cap != capacity_) Reallocate(cap);
    std::memmove(buf_.get() + len, buf_.get() + start_, count_);
    start_ = 0;
  }
  std::memcpy(buf_.get() + start_, text.data(), len);
  count_ += len;
  synthetic_ += len;
}

int64_t CBinaryFile::Remaining() const {
  int64_t inFile = length_ > pos_ ? length_ - pos_ : 0;
  // With length 15,000, pos_ 10,001 and 4,000 bytes in the window, 5 of them prepended, this gives
  // 3,995 + 4,999 = 8,994.
  return static_cast<int64_t>(count_ - synthetic_) + inFile;
}

int32_t CBinaryFile::Open(const std::string& path) {
  Close();
  atEnd_ = true;
  path_ = path;
  ClearWindow();
  pos_ = 0;
  length_ = 0;
  cacheHigh_ = 0;
  fp_ = std::fopen(path.c_str(), "rb");
  // Saved at once, since the logging call may overwrite errno.
  int err = errno;
  TOLVEX_LOG(kLogInfo, 0, "CBinaryFile::Open", "File opened for translate: %s", path.c_str());
  if (!fp_) {
    int32_t code = MapCRuntimeError(err);
    int32_t answer = TOLVEX_REPORT(engine_, kError, kErrorFlag | static_cast<uint32_t>(code), path);
    return Structural(answer, code);
  }
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(fp_, nullptr, _IOFBF, kStreamBuffer);
  auto fail = [&](uint32_t reported, int32_t code) {
    int32_t answer = TOLVEX_REPORT(engine_, kError, reported, path);
    Close();
    return Structural(answer, code);
  };
  if (fseeko(fp_, 0, SEEK_END) != 0) return fail(kSeekFailed, kFileError);
  off_t end = ftello(fp_);
  if (end == -1) {
    int32_t code = MapCRuntimeError(errno);
    return fail(kErrorFlag | static_cast<uint32_t>(code), code);
  }
  length_ = static_cast<int64_t>(end);
  if (fseeko(fp_, 0, SEEK_SET) != 0) return fail(kSeekFailed, kFileError);
  return kOk;
}

int32_t CBinaryFile::ReadFailed(int err) {
  atEnd_ = true;
  int32_t code = MapCRuntimeError(err);
  int32_t answer = TOLVEX_REPORT(engine_, kError, kErrorFlag | static_cast<uint32_t>(code), path_);
  return Structural(answer, code);
}

int32_t CBinaryFile::Rewind() {
  SetEngine(engine_);
  if (!fp_) return kBadFileHandle;
  // Seeking does not clear the stream's error flag; left set, it would make a later short read
  // look like a failure.
  std::clearerr(fp_);
  if (fseeko(fp_, 0, SEEK_SET) != 0) {
    int32_t answer = TOLVEX_REPORT(engine_, kError, kSeekFailed, path_);
    return Structural(answer, kFileError);
  }
  pos_ = 0;
  cacheHigh_ = 0;
  return ReadFirstWindow();
}

int32_t CBinaryFile::ReadFirstWindow() {
  atEnd_ = false;
  ClearWindow();
  if (!fp_) {
    atEnd_ = true;
    return kBadFileHandle;
  }
  errno = 0;
  size_t n = std::fread(buf_.get(), 1, kFirstWindow, fp_);
  int err = errno;
  pos_ += static_cast<int64_t>(n);
  count_ = n;
  // A short read alone is no error: a small file simply delivers fewer bytes, and its end is
  // noticed by the next read.
  if (n < kFirstWindow && std::ferror(fp_)) return ReadFailed(err);
  if (n == 0) {
    atEnd_ = true;
    // 999 is no possible percent, so the computation that follows marks the progress as changed.
    lastPercent_ = 999;
    ComputePercent();
    return kEndOfFile;
  }
  lastPercent_ = 999;
  ComputePercent();
  return kOk;
}

int32_t CBinaryFile::ReadBlock() {
  try {
    if (!fp_) {
      atEnd_ = true;
      return kBadFileHandle;
    }
    // With start_ 6,000 and count_ 3,000 the bytes only slide to the front, as 6,333 fit into
    // 10,001. With count_ 7,000 the buffer grows to 20,002; one step is enough because a block is
    // smaller than a window.
    if (start_ + count_ + kBlock > capacity_) {
      if (count_ + kBlock > capacity_)
        Reallocate(capacity_ + kFirstWindow);
      else {
        std::memmove(buf_.get(), buf_.get() + start_, count_);
        start_ = 0;
      }
    }
    errno = 0;
    size_t n = std::fread(buf_.get() + start_ + count_, 1, kBlock, fp_);
    int err = errno;
    pos_ += static_cast<int64_t>(n);
    if (n < kBlock && std::ferror(fp_)) {
      count_ += n;
      return ReadFailed(err);
    }
    if (n == 0) {
      if (std::feof(fp_)) {
        atEnd_ = true;
        return kEndOfFile;
      }
      return ReadFailed(err);
    }
    count_ += n;
    // Gives back one step once the unread bytes fit without it: 9,000 bytes in a buffer of 20,002
    // return to 10,001.
    if (capacity_ > kFirstWindow && count_ <= capacity_ - kFirstWindow) Reallocate(capacity_ - kFirstWindow);
    atEnd_ = false;
    return kOk;
  } catch (const CZException& e) {
    int32_t answer = TOLVEX_REPORT(engine_, kError, static_cast<uint32_t>(e.code()), path_);
    return Structural(answer, e.code());
  } catch (...) {
    return kException;
  }
}

void CBinaryFile::StripCRLF() {
  char* p = buf_.get() + start_;
  const void* cr = count_ ? std::memchr(p, '\r', count_) : nullptr;
  if (!cr) return;
  size_t j = static_cast<size_t>(static_cast<const char*>(cr) - p);
  // Removing adjacent CR LF pairs until none is left gives the same text as a
  // single pass that drops an LF together with a CR kept just before it.
  for (size_t i = j; i < count_; ++i) {
    // CR CR LF LF vanishes completely: the first LF removes the second CR, and the next LF then
    // meets the first CR.
    char c = p[i];
    if (c == '\n' && j > 0 && p[j - 1] == '\r') {
      --j;
      continue;
    }
    p[j++] = c;
  }
  count_ = j;
  // Keeps count_ - synthetic_ from wrapping below zero, as both are unsigned.
  synthetic_ = std::min(synthetic_, count_);
}

int32_t CBinaryFile::ComputePercentAnew() {
  if (!fp_) return 0;
  int32_t pct;
  if (atEnd_) {
    pct = 100;
    // An empty range, so the shortcut in ComputePercent cannot match and the next call computes
    // again.
    cacheHigh_ = 0;
  } else {
    if (step_ <= 0) step_ = 1;
    if (length_ <= 0) {
      pct = 0;
      cacheHigh_ = 0;
    } else {
      int64_t consumed = pos_ - static_cast<int64_t>(count_ - synthetic_);
      // A file that grew after Open can yield more consumed bytes than length_; the clamp keeps
      // the percent within 0 to 100.
      consumed = std::clamp<int64_t>(consumed, 0, length_);
      if (step_ == cacheStep_ && consumed >= cacheLow_ && consumed < cacheHigh_) {
        pct = percent_;  // still within the bytes that give the same percent
      } else {
        pct = static_cast<int32_t>(consumed * 100 / length_);
        pct -= pct % step_;
        // The consumed counts that round to this percent.
        cacheStep_ = step_;
        // Adding 99 rounds the bounds up. For length 15,000, step 5 and 2,000 consumed, 13 percent
        // becomes 10 and the range is 1,500 to 2,249; byte 2,250 is the first to give 15.
        cacheLow_ = (static_cast<int64_t>(pct) * length_ + 99) / 100;
        cacheHigh_ = (static_cast<int64_t>(pct + step_) * length_ + 99) / 100;
      }
    }
  }
  if (pct != lastPercent_) changed_ = true;
  percent_ = pct;
  return pct;
}

int32_t CBinaryFile::ExportSmallBlock(int64_t n, const std::string& path) {
  try {
    if (n < 0) return kException;
    tolvex::File out;
    if (!out.Open(path, tolvex::File::kWrite)) return MapCRuntimeError(out.osError());
    int32_t kept = kOk;
    // A read that fails may still have brought enough bytes; the block is then written and the
    // read's code returned.
    if (count_ < static_cast<size_t>(n)) kept = ReadBlock();
    if (count_ >= static_cast<size_t>(n)) {
      bool ok = out.Write(data(), static_cast<size_t>(n));
      // Close stands first so that it runs even after a failed write.
      if (!out.Close() || !ok) return MapCRuntimeError(out.osError());
      return kept;
    }
    out.Close();
    return kEndOfFile;
  } catch (...) {
    return kException;
  }
}

int32_t CBinaryFile::ExportHugeBlock(int64_t n, std::string& fileName) {
  try {
    if (n < 0) return kException;
    std::string file;
    int32_t r = Manager().TempFileName(file, "x");
    if (r != kOk) {
      int32_t answer = TOLVEX_REPORT(engine_, kError, static_cast<uint32_t>(r));
      return Structural(answer, r);
    }
    TOLVEX_LOG(kLogInfo, 0, "CTextFile::ExportHugeBlock", "Filename created for the captured block %s", file.c_str());
    // A file whose name is not handed out is removed again.
    struct Unnamed {
      const std::string& path;
      bool keep = false;
      ~Unnamed() {
        if (!keep) tolvex::RemoveFile(path);
      }
    } unnamed{file};
    // Declared after unnamed and therefore destroyed first, before an unwanted file is removed.
    tolvex::File out;
    if (!out.Open(file, tolvex::File::kAppend)) return MapCRuntimeError(out.osError());
    auto writeFailed = [&]() {
      // The code is taken before Close, which could change the stored error.
      int32_t code = MapCRuntimeError(out.osError());
      out.Close();
      return code;
    };
    bool shortData = false;
    uint64_t want = static_cast<uint64_t>(n);
    if (count_ >= want) {
      if (want && !out.Write(data(), static_cast<size_t>(want))) return writeFailed();
      Consume(static_cast<size_t>(want));
    } else {
      uint64_t written = count_;
      if (count_ && !out.Write(data(), count_)) return writeFailed();
      // What was unread is now written out, so the whole buffer is free for the direct reads
      // below.
      ClearWindow();
      while (written < want) {
        size_t got = 0;
        int err = 0;
        if (fp_) {
          errno = 0;
          got = std::fread(buf_.get(), 1, kBlock, fp_);
          err = errno;
          pos_ += static_cast<int64_t>(got);
        }
        if (got == 0) {
          if (fp_ && std::ferror(fp_)) {
            out.Close();
            return ReadFailed(err);
          }
          atEnd_ = true;
          shortData = true;
          break;
        }
        // For n 5,000 with 1,000 bytes in the window, the first read gives 3,333 and the second is
        // needed only for 667; its other 2,666 bytes become the new window.
        size_t take = static_cast<size_t>(std::min<uint64_t>(got, want - written));
        if (!out.Write(buf_.get(), take)) return writeFailed();
        written += take;
        if (take < got) {
          start_ = take;  // what follows the block stays unread
          count_ = got - take;
        }
      }
    }
    if (!out.Close()) return MapCRuntimeError(out.osError());
    fileName = file;
    unnamed.keep = true;
    return shortData ? kEndOfFile : kOk;
  } catch (const CZException& e) {
    return e.code();
  } catch (...) {
    return kException;
  }
}

}  // namespace tolvex::core
