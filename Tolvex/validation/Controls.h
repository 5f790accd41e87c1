#pragma once
// The control block of one interchange session: the fifteen interchange
// options, the skip flags of the reader and their resume states, the
// control-segment tags of the standard, the transaction set and group being
// read, and the stack of open envelopes that trailers are matched against.
// Also the delimiter record of an interchange.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"

namespace tolvex::engine {

// Root of small internal records (tracked envelopes, task records).
class RecordBase {
 public:
  virtual ~RecordBase() = default;
};

// One open envelope: the tag of the header that opened it.
class TrackedControlGroup : public RecordBase {
 public:
  explicit TrackedControlGroup(std::string headerTag) : tag(std::move(headerTag)) {}
  std::string tag;
};

// A transaction set or functional group being read, as the controls see it.
class ControlledUnit {
 public:
  virtual ~ControlledUnit() = default;
  // The transaction-set identifier (a group answers its functional id).
  virtual std::string UnitId() const = 0;
  // The transaction-set key or the group key of acknowledgement errors.
  virtual std::string UnitKey() const = 0;
  // Announces the unit's end (the structure notice of its trailer).
  virtual void NotifyUnitEnd() = 0;
};

// Reader states that FilterSegment resumes in.
inline constexpr int32_t kResumeInterchangeHeader = 105;
inline constexpr int32_t kResumeGroupSecurityHeader = 106;
inline constexpr int32_t kResumeGroupHeader = 107;
inline constexpr int32_t kResumeGroupSecurityTrailer = 109;
inline constexpr int32_t kResumeGroupTrailer = 115;
// After a transaction-set trailer: takes the next transaction-set header.
inline constexpr int32_t kResumeSetHeader = 109;
// After a set-level security trailer: takes the transaction-set trailer.
inline constexpr int32_t kResumeSetTrailer = 119;

inline constexpr int32_t kOptionCount = 15;
// The storage slot (1..15) of each option index: the flags are kept in slot
// order, index 1 first and index 13 last.
inline constexpr std::array<int32_t, kOptionCount> kOptionSlot{10, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 12};

class CControls {
 public:
  CControls();
  virtual ~CControls();
  CControls(const CControls&) = delete;
  CControls& operator=(const CControls&) = delete;

  void SetOwner(InterchangeContext* context) { context_ = context; }

  uint32_t GetOption(int32_t index, int32_t* value);
  uint32_t SetOption(int32_t index, int32_t value);
  // Without logging or reports: for the interchange's own reads.
  int32_t Option(int32_t index) const {
    return index >= 0 && index < kOptionCount ? (options_[Slot(index)] ? 1 : 0) : 0;
  }
  uint32_t SetStandard(int32_t standard);
  int32_t Standard() const { return standard_; }

  void SetCurrentTransactionSet(std::unique_ptr<ControlledUnit> set) { currentSet_ = std::move(set); }
  void SetCurrentGroup(std::unique_ptr<ControlledUnit> group) { currentGroup_ = std::move(group); }
  ControlledUnit* CurrentTransactionSet() const { return currentSet_.get(); }
  ControlledUnit* CurrentGroup() const { return currentGroup_.get(); }
  std::string GetCurrentTransactionSetId() const { return currentSet_ ? currentSet_->UnitId() : std::string(); }

  void SetSkipInterchange(int32_t flag) { skipInterchange_ = flag ? 1 : 0; }
  void SetSkipGroup(int32_t flag);
  void SetSkipTransactionSet(int32_t flag);
  int32_t SkipInterchange() const { return skipInterchange_; }
  int32_t SkipGroup() const { return skipGroup_; }
  int32_t SkipTransactionSet() const { return skipTransactionSet_; }

  // 1: skip the segment; 0: process it. May set the reader state.
  int32_t FilterSegment(std::string_view tag, int32_t* state);

  uint32_t GetInnermostEnvelopeTag(std::string* tag) const;
  uint32_t TrackControlGroup_Add(std::string_view headerTag);
  uint32_t TrackControlGroup_Verify(std::string_view headerTag, bool notify);
  void TrackControlGroup_Clear();
  uint32_t VerifyEnvelopeNesting(std::string_view headerTag, bool notify);
  size_t TrackedCount() const { return tracked_.size(); }
  void Reset();

  int32_t XmlOutput() const { return xmlOutput_; }
  void SetXmlOutput(int32_t on) { xmlOutput_ = on ? 1 : 0; }
  int32_t OutputState() const { return outputState_; }
  void SetOutputState(int32_t state) { outputState_ = state; }

  const std::string& InterchangeHeaderTag() const { return interchangeHeader_; }
  const std::string& InterchangeTrailerTag() const { return interchangeTrailer_; }
  const std::string& GroupHeaderTag() const { return groupHeader_; }
  const std::string& GroupTrailerTag() const { return groupTrailer_; }
  const std::string& SetHeaderTag() const { return setHeader_; }
  const std::string& SetTrailerTag() const { return setTrailer_; }
  // S1S, S1E, S3S, S3E and S2S, S2E, S4S, S4E.
  const std::array<std::string, 4>& GroupSecurityTags() const { return securityTags1_; }
  const std::array<std::string, 4>& SetSecurityTags() const { return securityTags2_; }

 private:
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {});
  uint32_t WarnSetLeftOpen();
  uint32_t WarnGroupLeftOpen();
  static size_t Slot(int32_t index) { return static_cast<size_t>(kOptionSlot[static_cast<size_t>(index)] - 1); }

  InterchangeContext* context_ = nullptr;
  std::unique_ptr<ControlledUnit> currentSet_;
  std::unique_ptr<ControlledUnit> currentGroup_;
  int32_t skipTransactionSet_ = 0;
  int32_t skipGroup_ = 0;
  int32_t skipInterchange_ = 0;
  std::array<int32_t, kOptionCount> options_{};  // by slot
  int32_t xmlOutput_ = 0;
  int32_t outputState_ = -1;
  int32_t standard_ = kStandardX12;
  std::string interchangeHeader_, interchangeTrailer_, groupHeader_, groupTrailer_;
  std::string openSecurityHeader_;
  std::array<std::string, 4> securityTags1_;
  std::string setHeader_, setTrailer_;
  std::string openSetSecurityHeader_;
  std::array<std::string, 4> securityTags2_;
  std::vector<std::unique_ptr<TrackedControlGroup>> tracked_;  // innermost last
};

// The delimiters of an interchange. A setter expands brace codes ("{13}{10}")
// and refuses a value that is not a usable delimiter: a terminator must not be
// empty, must differ from the other terminators and stays short; the decimal
// notation and release indicator may be empty. A refused value keeps the old
// one and answers (and, given a context, reports) 0x400031EC.
class InterchangeDelimiters {
 public:
  InterchangeDelimiters() = default;
  virtual ~InterchangeDelimiters() = default;

  static constexpr size_t kMaxLength = 8;

  uint32_t SetElementTerminator(std::string_view value, InterchangeContext* report = nullptr);
  uint32_t SetSegmentTerminator(std::string_view value, InterchangeContext* report = nullptr);
  uint32_t SetCompositeTerminator(std::string_view value, InterchangeContext* report = nullptr);
  uint32_t SetDecimalNotation(std::string_view value, InterchangeContext* report = nullptr);
  uint32_t SetReleaseIndicator(std::string_view value, InterchangeContext* report = nullptr);

  std::string GetElementTerminator() const { return element_; }
  std::string GetSegmentTerminator() const { return segment_; }
  std::string GetCompositeTerminator() const { return composite_; }
  std::string GetDecimalNotation() const { return decimal_; }
  std::string GetReleaseIndicator() const { return release_; }

  // 1 when element, segment and composite terminators differ pairwise.
  int32_t AreTerminatorsDistinct() const;
  DelimiterView View() const { return {element_, segment_, composite_, decimal_, release_}; }

 private:
  uint32_t Set(std::string* field, const char* name, std::string_view value, bool terminator,
               InterchangeContext* report);

  std::string element_, segment_, composite_, decimal_, release_;
};

}  // namespace tolvex::engine
