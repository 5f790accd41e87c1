#pragma once
// Translators: the handle through which the engine library reads one EDI
// file. A translator keeps the assigned delimiters and reading options, the
// segment record handed out last, a version text and a stack of tokenizers:
// the base tokenizer on the file of Translate_Open at the bottom, and above it
// tokenizers on decrypted files pushed by Translate_SetText.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex_Core/SegmentRecord.h"
#include "Tolvex_Core/Token.h"

namespace tolvex::core {

class CEngineInstance;

class CTranslateText {
 public:
  explicit CTranslateText(CEngineInstance* engine) : engine_(engine) {}
  ~CTranslateText();
  CTranslateText(const CTranslateText&) = delete;
  CTranslateText& operator=(const CTranslateText&) = delete;

  int32_t Open(const std::string& path);
  void Close();  // closes the base tokenizer's file, keeps the tokenizers
  void CloseAll();
  int32_t Setup(int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount,
                int32_t headerTailLength, int32_t stripCRLF);
  void SetStrip(int32_t flag) { strip_ = flag; }
  void SetProgressStep(int32_t step);
  void AssignAgency(int32_t agency) { agency_ = agency; }
  void AssignElementSeparator(std::string_view t);
  void AssignSegmentTerminator(std::string_view t);
  void AssignCompositeSeparator(std::string_view t);
  void AssignReleaseIndicator(std::string_view t);
  void AssignDecimalNotation(std::string_view t);
  int32_t Reset();

  bool NoMoreSegments();
  // The next segment into record (formed tells whether one was made); the
  // tokenizer stack pops when a pushed input ends.
  int32_t Next(CSegmentRecord& record, bool& formed, char* version);
  int32_t SetText(const std::string& path);
  int32_t GetProgress();
  bool IsProgressChanged() const;

  CToken* current() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  CToken* base() const { return stack_.empty() ? nullptr : stack_.front().get(); }
  size_t depth() const { return stack_.size(); }

 private:
  std::unique_ptr<CToken> MakeToken(const std::string& path, int32_t& result);
  void EndCurrent();

  CEngineInstance* engine_;
  std::string element_, segment_, composite_, decimal_, release_;
  int32_t headerLength_ = 0, headerSeparatorCount_ = 0, headerTailLength_ = 0, strip_ = 0, x12Switch_ = 0;
  int32_t agency_ = 1;
  std::vector<std::unique_ptr<CToken>> stack_;  // [base, pushed...]; the last is current
  int32_t progressStep_ = 0;
  struct Progress {
    int64_t sum = -1;  // of the tokenizers' percents
    size_t depth = 0;
    int32_t step = 0;
    int32_t value = 0;
  } progress_;
};

class CTranslator {
 public:
  explicit CTranslator(CEngineInstance* engine);
  ~CTranslator();

  CEngineInstance* engine() const { return engine_; }
  CTranslateText& text() { return text_; }
  // The record handed out last; nullptr when there is none.
  CSegmentRecord* record() { return haveRecord_ ? &record_ : nullptr; }
  int32_t GetNextSegment(const char* version);
  char* version() { return version_; }
  // Buffers the Translate_Get* texts are handed out from, with the tokenizer
  // and its stamp that the text was taken from.
  struct TextBuffer {
    std::string text;
    const void* token = nullptr;
    uint64_t stamp = 0;
  };
  TextBuffer& textBuffer(int which) { return texts_[which]; }

 private:
  CEngineInstance* engine_;
  CSegmentRecord record_;
  bool haveRecord_ = false;
  CTranslateText text_;
  char version_[30] = {};
  TextBuffer texts_[6];
};

}  // namespace tolvex::core
