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
#include "Tolvex_Core/TolvexCore.h"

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
  int32_t Setup(int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount, int32_t headerTailLength,
                int32_t stripCRLF);
  void SetStrip(int32_t flag) { strip_ = flag; }
  void SetProgressStep(int32_t step);
  void AssignAgency(int32_t agency) { agency_ = agency; }
  void AssignElementSeparator(std::string_view t);
  void AssignSegmentTerminator(std::string_view t);
  void AssignCompositeSeparator(std::string_view t);
  void AssignReleaseIndicator(std::string_view t);
  void AssignDecimalNotation(std::string_view t);
  // The engine assigns the delimiters back after every segment: a text (C
  // string) that is the delimiter in force and the one kept changes nothing.
  bool ElementSeparatorUnchanged(const char* t) const {
    return Unchanged(kElement, &CToken::elementSeparator, element_, t);
  }
  bool SegmentTerminatorUnchanged(const char* t) const {
    return Unchanged(kSegment, &CToken::segmentTerminator, segment_, t);
  }
  bool CompositeSeparatorUnchanged(const char* t) const {
    return Unchanged(kComposite, &CToken::compositeSeparator, composite_, t);
  }
  bool ReleaseIndicatorUnchanged(const char* t) const {
    return Unchanged(kRelease, &CToken::releaseIndicator, release_, t);
  }
  bool DecimalNotationUnchanged(const char* t) const {
    return Unchanged(kDecimal, &CToken::decimalNotation, decimal_, t);
  }
  // The quick part of the above: true when the kept text was found equal to
  // the one in force and t is it; false says nothing.
  bool ElementSeparatorAgreed(const char* t) const { return Agreed(kElement, element_, t); }
  bool SegmentTerminatorAgreed(const char* t) const { return Agreed(kSegment, segment_, t); }
  bool CompositeSeparatorAgreed(const char* t) const { return Agreed(kComposite, composite_, t); }
  bool ReleaseIndicatorAgreed(const char* t) const { return Agreed(kRelease, release_, t); }
  bool DecimalNotationAgreed(const char* t) const { return Agreed(kDecimal, decimal_, t); }
  int32_t Reset();

  bool NoMoreSegments() {
    if (SegmentsAhead()) return false;
    return NoMoreSegmentsAtEnd();
  }
  // The current tokenizer has segments ahead (NoMoreSegments is false).
  bool SegmentsAhead() const { return current_ && !current_->noMoreSegments(); }
  // The next segment into record (formed tells whether one was made); the
  // tokenizer stack pops when a pushed input ends.
  int32_t Next(CSegmentRecord& record, bool& formed, char* version);
  int32_t SetText(const std::string& path);
  // With one tokenizer whose percent has not changed, the last answer.
  int32_t GetProgress() {
    if (stack_.size() == 1 && progress_.depth == 1 && progressStep_ == progress_.step) {
      const int64_t percent = current_->file().TakePercent();
      if (percent == progress_.sum) return progress_.value;
      return Progress(percent);
    }
    return Progress(-1);
  }
  // GetProgress's first case when the percent is the last one: true and
  // value set; false otherwise (GetProgress then answers, taking the percent
  // again, which gives the same).
  bool ProgressKept(int32_t& value) {
    if (stack_.size() == 1 && progress_.depth == 1 && progressStep_ == progress_.step &&
        current_->file().TakePercent() == progress_.sum) {
      value = progress_.value;
      return true;
    }
    return false;
  }
  bool IsProgressChanged() const {
    if (stack_.size() == 1) return current_->file().IsOpen() && current_->file().Changed();
    return AnyProgressChanged();
  }

  CToken* current() const { return current_; }
  uint64_t currentStamp() const { return *currentStamp_; }
  CToken* base() const { return stack_.empty() ? nullptr : stack_.front().get(); }
  size_t depth() const { return stack_.size(); }

 private:
  std::unique_ptr<CToken> MakeToken(const std::string& path, int32_t& result);
  void EndCurrent();
  bool NoMoreSegmentsAtEnd();
  // The progress value from percent, the sum of the tokenizers' percents
  // (-1: take them first).
  int32_t Progress(int64_t percent);
  bool AnyProgressChanged() const;
  void StackChanged() {
    current_ = stack_.empty() ? nullptr : stack_.back().get();
    currentStamp_ = current_ ? current_->stampAddress() : &kNoStamp;
  }
  enum Delimiter { kElement, kSegment, kComposite, kRelease, kDecimal };
  // Once the kept text and the one in force were found equal, one of them
  // serves until either changes.
  // (Stamps are unique in the process: the same stamp is the same tokenizer,
  // unchanged.)
  bool Agreed(Delimiter which, const std::string& kept, const char* t) const {
    const Agreement& a = agreed_[which];
    if (a.stamp != *currentStamp_) return false;  // never without a tokenizer
    // t[1] is read once t[0] was found to be a character, t[2] likewise.
    if (a.text[0] != '\0') return t[0] == a.text[0] && t[1] == a.text[1] && (a.text[1] == '\0' || t[2] == '\0');
    return SameText(kept, t);
  }
  bool Unchanged(Delimiter which, const std::string& (CToken::*inForce)() const, const std::string& kept,
                 const char* t) const {
    return Agreed(which, kept, t) || UnchangedAnew(which, inForce, kept, t);
  }
  bool UnchangedAnew(Delimiter which, const std::string& (CToken::*inForce)() const, const std::string& kept,
                     const char* t) const;
  // Whether C string t is s (a delimiter: a character or two).
  static bool SameText(const std::string& s, const char* t) {
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i)
      if (t[i] != s[i] || t[i] == '\0') return false;
    return t[n] == '\0';
  }

  CEngineInstance* engine_;
  std::string element_, segment_, composite_, decimal_, release_;
  int32_t headerLength_ = 0, headerSeparatorCount_ = 0, headerTailLength_ = 0, strip_ = 0, x12Switch_ = 0;
  int32_t agency_ = 1;
  std::vector<std::unique_ptr<CToken>> stack_;  // [base, pushed...]; the last is current
  CToken* current_ = nullptr;                   // the last of stack_
  // The current tokenizer's stamp, kNoStamp without one (no agreement and
  // no text handed out has it).
  static constexpr uint64_t kNoStamp = ~uint64_t{0};
  const uint64_t* currentStamp_ = &kNoStamp;
  // Per delimiter: the tokenizer's stamp at which the kept text was equal to
  // the one in force (reset whenever the kept text is assigned), and the
  // kept text when it is one or two characters that are not zero (a zero
  // byte after one; empty for any other).
  struct Agreement {
    uint64_t stamp = 0;
    char text[2] = {};
  };
  mutable Agreement agreed_[5];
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
  bool hasRecord() const { return haveRecord_; }
  CSegmentRecord& recordHeld() { return record_; }  // when hasRecord()
  // The elements of the record handed out last (0 when there is none).
  size_t elementsHeld() const { return elementsHeld_; }
  // Element i (from 0) of the record handed out last: i below elementsHeld().
  CElementRecord& elementHeld(size_t i) { return firstHeld_[i]; }
  int32_t GetNextSegment(const char* version);
  // The record handed out last in one answer, made when asked for; null
  // when there is none.
  const TolvexSegmentLayout* Layout();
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
  size_t elementsHeld_ = 0;
  CElementRecord* firstHeld_ = nullptr;  // the first element of the record handed out last
  TolvexSegmentLayout layout_ = {};
  std::vector<TolvexItemView> views_;  // the layout's elements, then their components
  CTranslateText text_;
  char version_[30] = {};
  size_t versionEnd_ = 0;  // version_ holds zeros from here on
  TextBuffer texts_[6];
};

}  // namespace tolvex::core
