#pragma once
// CToken: the tokenizer of one EDI file. It owns the reader, decides once
// whether the file is ANSI X12 or UN/EDIFACT, runs the header handling of its
// agency before every raw segment (UNA service string advice; ISA, IH/IA/IT
// headers, security and binary segments), cuts raw segments at the segment
// terminator and splits them into segment records.
#include <cstdint>
#include <string>
#include <string_view>

#include "Tolvex_Core/BinaryFile.h"
#include "Tolvex_Core/SegmentRecord.h"

namespace tolvex::core {

class CEngineInstance;

void AssignText(std::string& s, std::string_view v);

// A window this long without a segment terminator is an error.
inline constexpr size_t kSegmentLimit = 4097;

class CToken {
 public:
  CToken() { Touch(); }
  ~CToken();
  CToken(const CToken&) = delete;
  CToken& operator=(const CToken&) = delete;

  void Initialize(CEngineInstance* engine, int32_t stripCRLF);
  int32_t SetOptions(int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount,
                     int32_t headerTailLength, int32_t stripCRLF);
  int32_t SetAgency(int32_t agency, std::string_view elementSeparator, std::string_view segmentTerminator,
                    std::string_view compositeSeparator, std::string_view decimalNotation,
                    std::string_view releaseIndicator);
  void SetAgencyText(std::string_view text) {
    AssignText(agencyText_, text);
    Touch();
  }
  // A delimiter set to the text it already holds changes nothing.
  void SetElementSeparator(std::string_view t) {
    if (elementSeparator_ == t) return;
    AssignText(elementSeparator_, t);
    UpdateUnwrap();
  }
  void SetSegmentTerminator(std::string_view t);
  void SetCompositeSeparator(std::string_view t) {
    if (compositeSeparator_ == t) return;
    AssignText(compositeSeparator_, t);
    UpdateUnwrap();
  }
  void SetDecimalNotation(std::string_view t) {
    if (decimalNotation_ == t) return;
    AssignText(decimalNotation_, t);
    Touch();
  }
  void SetReleaseIndicator(std::string_view t);

  int32_t Open(const std::string& path);
  void Close() {
    DropPendingCapture();
    file_.Close();
  }
  // Back to the file's start: the first window again, the look-ahead and the
  // ordinals start anew. 0 when no file is open, else the rewind's code.
  int32_t Reset();
  // One more block, stripped when strip CR LF is on.
  int32_t ReadMore();
  int32_t DetermineAgency();

  // Forms the next segment into record; formed tells whether one was made.
  // version is the translator's version text (30 bytes), compared with and
  // replaced by the interchange version of an ISA header.
  int32_t FormulateSegment(CSegmentRecord& record, bool& formed, char* version);
  // Skips the terminator that closed protected data after a pushed input ended.
  int32_t ConsumeSegmentTerminator();

  CBinaryFile& file() { return file_; }
  const CBinaryFile& file() const { return file_; }
  bool noMoreSegments() const { return noMore_; }
  bool security() const { return security_; }
  bool binary() const { return binary_; }
  int32_t agency() const { return agency_; }
  int32_t ordinal() const { return ordinal_; }
  const std::string& agencyText() const { return agencyText_; }
  const std::string& elementSeparator() const { return elementSeparator_; }
  const std::string& segmentTerminator() const { return segmentTerminator_; }
  const std::string& compositeSeparator() const { return compositeSeparator_; }
  const std::string& decimalNotation() const { return decimalNotation_; }
  const std::string& releaseIndicator() const { return releaseIndicator_; }
  // Changes whenever a delimiter or the agency text changes; unique in the process.
  uint64_t stamp() const { return stamp_; }
  const uint64_t* stampAddress() const { return &stamp_; }
  // The part of the segment terminator that segments are cut at.
  const std::string& cutTerminator() const { return cut_; }

 private:
  int32_t SkipLeadingSpaces();
  int32_t SkipSegmentGap();
  // Drops the characters skip holds for, reading more as needed.
  int32_t SkipWhile(bool (*skip)(char));
  int32_t HeaderHandling(char* version);
  int32_t ServiceStringAdvice();
  int32_t X12Header(char* version);
  int32_t X12NeedMore();
  int32_t DetectSecurityStructure();
  int32_t DetectBinary();
  int32_t Capture(int elementsBeforeLength, const char* tag);
  int32_t ReadRawSegment(std::string_view& raw, char* version);
  bool FormQuickly(CSegmentRecord& record);
  int32_t ReadRawSegmentWithRetries(std::string_view& raw, char* version);
  bool BeginsWithTag(std::string_view tag) const;
  std::string_view WithoutBreaks(std::string_view body);
  void UpdateUnwrap();
  void RebuildClasses();
  // Removes the file of captured binary data whose marker is still in the
  // window: its name will not reach the engine.
  void DropPendingCapture();
  void Touch();

  CBinaryFile file_;
  CEngineInstance* engine_ = nullptr;
  int32_t ordinal_ = 0;
  bool noMore_ = true;
  int32_t headerLength_ = 0;
  int32_t headerSeparatorCount_ = 0;
  int32_t headerTailLength_ = 0;
  int32_t strip_ = 0;
  bool security_ = false;
  bool binary_ = false;
  int32_t x12HeaderSwitch_ = 1;
  int32_t agency_ = 1;
  std::string agencyText_;
  std::string elementSeparator_;
  std::string segmentTerminator_;
  std::string compositeSeparator_;
  std::string decimalNotation_;
  std::string releaseIndicator_;
  std::string cut_;      // segment terminator without its trailing line break and blanks
  std::string release_;  // release character in force ("" when none)

  // A rebuilt binary segment at the window's front: its length without the
  // terminator and the length of its final marker element.
  size_t rebuilt_ = 0;
  size_t rebuiltMarker_ = 0;
  size_t rawMarker_ = 0;        // marker length of the raw segment just cut
  std::string pendingCapture_;  // the captured file of the rebuilt segment
  std::string scratch_;
  std::string unwrapped_;
  bool unwrap_ = true;  // false when a delimiter holds a line-break byte
  DelimiterClasses classes_;
  // While a segment is formed: the record the one-pass cut notes its
  // elements for, and whether it did.
  CSegmentRecord* scanInto_ = nullptr;
  bool scanned_ = false;
  uint64_t stamp_ = 0;
};

}  // namespace tolvex::core
