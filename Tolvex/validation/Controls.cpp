/*
 * Keeps a stack of the envelopes open in an X12 or EDIFACT interchange, decides which segments are
 * dropped while part of it is skipped, and checks delimiters before storing them. SetStandard
 * supplies the tags that filtering compares with, so it has to run before segments arrive. Headers
 * are pushed by TrackControlGroup_Add and popped by TrackControlGroup_Verify when the trailer
 * comes. FilterSegment calls both for dropped segments, with notifications off, so that the stack
 * still matches the input when the skip ends. Problems are reported through the context, where one
 * is set.
 */
#include "Tolvex/validation/Controls.h"

#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"

namespace tolvex::engine {

namespace {
// Defaults by option index.
constexpr std::array<int32_t, kOptionCount> kOptionDefaults{0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
// Stands for an empty stack in the lists of VerifyEnvelopeNesting and must be spelled as it is
// there.
constexpr std::string_view kEmptyToken = "{empty}";
}  // namespace

CControls::CControls() {
  // Options 1 to 4 and 7 start on, the others off. If kOptionCount grows without new entries in
  // the table, the added options start at 0.
  for (int32_t i = 0; i < kOptionCount; ++i) options_[Slot(i)] = kOptionDefaults[static_cast<size_t>(i)];
}

CControls::~CControls() = default;

uint32_t CControls::Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1) {
  // Without a context nothing is reported and the result is 0, the same as for success. GetOption
  // then leaves *value untouched, so the caller should set it beforehand.
  if (!context_) return 0;
  return context_->ReportError(severity, method, __FILE__, line, code, t1);
}

uint32_t CControls::GetOption(int32_t index, int32_t* value) {
  TOLVEX_LOG(kLogInfo, 1, "CControls::GetOption", "Getting Option.");
  if (index < 0 || index >= kOptionCount)
    return Report(kSeverityError, "CControls::GetOption", __LINE__, codes::kBadOptionIndex, std::to_string(index));
  *value = Option(index);
  return 0;
}

uint32_t CControls::SetOption(int32_t index, int32_t value) {
  TOLVEX_LOG(kLogInfo, 1, "CControls::SetOption", "Setting Option.");
  if (index < 0 || index >= kOptionCount)
    return Report(kSeverityError, "CControls::SetOption", __LINE__, codes::kBadOptionIndex, std::to_string(index));
  // Values other than 0 and 1 are refused and leave the option as it was.
  if (value == 1) {
    options_[Slot(index)] = 1;
    TOLVEX_LOG(kLogInfo, 1, "CControls::SetOption", "'Data Element Codes Verification' option enabled.");
  } else if (value == 0) {
    options_[Slot(index)] = 0;
    TOLVEX_LOG(kLogInfo, 1, "CControls::SetOption", "'Data Element Codes Verification' option disabled.");
  } else {
    return Report(kSeverityError, "CControls::SetOption", __LINE__, codes::kBadOptionValue, std::to_string(value));
  }
  return 0;
}

// Fills in the tags of one standard; an unknown value changes nothing and still returns 0. In both
// security lists the order matters: FilterSegment takes entries 0 and 2 as headers and 1 and 3 as
// trailers. The first list belongs to the group level, the second to the set level.
uint32_t CControls::SetStandard(int32_t standard) {
  if (standard == kStandardX12) {
    standard_ = kStandardX12;
    interchangeHeader_ = "ISA";
    interchangeTrailer_ = "IEA";
    groupHeader_ = "GS";
    groupTrailer_ = "GE";
    securityTags1_ = {"S1S", "S1E", "S3S", "S3E"};
    setHeader_ = "ST";
    setTrailer_ = "SE";
    securityTags2_ = {"S2S", "S2E", "S4S", "S4E"};
  } else if (standard == kStandardEdifact) {
    standard_ = kStandardEdifact;
    interchangeHeader_ = "UNB";
    interchangeTrailer_ = "UNZ";
    groupHeader_ = "UNG";
    groupTrailer_ = "UNE";
    securityTags1_ = {"N/A", "N/A", "N/A", "N/A"};
    // Placeholders no tag equals: message headers and trailers take the
    // branch of any other tag in FilterSegment.
    setHeader_ = "X_EDIFACT_MESSAGE_HEADER";
    setTrailer_ = "X_EDIFACT_MESSAGE_TRAILER";
    securityTags2_ = {"N/A", "N/A", "N/A", "N/A"};
  }
  return 0;
}

void CControls::SetSkipGroup(int32_t flag) {
  // Clearing is always possible; setting depends on what is open.
  if (!flag) {
    skipGroup_ = 0;
    return;
  }
  std::string inner;
  GetInnermostEnvelopeTag(&inner);
  if (!interchangeHeader_.empty() && inner == interchangeHeader_) return;  // no group to skip
  skipGroup_ = 1;
}

void CControls::SetSkipTransactionSet(int32_t flag) {
  if (!flag) {
    skipTransactionSet_ = 0;
    return;
  }
  std::string inner;
  GetInnermostEnvelopeTag(&inner);
  // With ISA and GS open, the innermost tag is GS, so the request is ignored; once ST is open as
  // well, it takes effect. With nothing tracked the tag is empty and the flag is set.
  if (!inner.empty() && (inner == interchangeHeader_ || inner == groupHeader_ || inner == securityTags1_[0] ||
                         inner == securityTags1_[2]))
    return;  // not inside a transaction set
  skipTransactionSet_ = 1;
}

// Returns 1 when the segment is to be dropped and 0 when it is to be processed. *state is written
// only where a skip ends, so the caller must give it a value first. An outer skip also covers the
// levels below it, which is why the interchange and group flags are tested before the set flag.
int32_t CControls::FilterSegment(std::string_view tag, int32_t* state) {
  const bool I = skipInterchange_ != 0, G = skipGroup_ != 0, T = skipTransactionSet_ != 0;
  const bool any = I || G || T;
  auto is = [&](const std::string& t) { return !t.empty() && tag == t; };
  // A segment without a tag passes even during a skip.
  if (tag.empty()) return 0;
  if (is(interchangeHeader_)) {
    // A new interchange ends every kind of skip, since whatever was being skipped belonged to the
    // previous one.
    if (any) {
      skipInterchange_ = skipGroup_ = skipTransactionSet_ = 0;
      *state = kResumeInterchangeHeader;
    }
    return 0;
  }
  if (is(interchangeTrailer_)) {
    // The trailer is dropped too, and the skip goes on until the next interchange header clears
    // it.
    if (I) {
      TrackControlGroup_Verify(interchangeHeader_, false);
      return 1;
    }
    if (G || T) {
      skipGroup_ = skipTransactionSet_ = 0;
      *state = kResumeGroupHeader;
    }
    return 0;
  }
  if (is(groupHeader_)) {
    // Dropped headers are still pushed, so that their trailers find them on the stack.
    if (I) {
      TrackControlGroup_Add(groupHeader_);
      return 1;
    }
    if (G || T) {
      skipGroup_ = skipTransactionSet_ = 0;
      *state = kResumeGroupHeader;
    }
    return 0;
  }
  if (is(groupTrailer_)) {
    if (I || G) {
      TrackControlGroup_Verify(groupHeader_, false);
      return 1;
    }
    // The set being skipped had no trailer of its own; the end of its group ends the skip, and the
    // trailer itself is processed.
    if (T) {
      skipTransactionSet_ = 0;
      *state = kResumeGroupTrailer;
    }
    return 0;
  }
  if (is(securityTags1_[0]) || is(securityTags1_[2])) {  // S1S, S3S
    if (I || G) {
      // The tag is remembered because either security trailer closes whichever header was seen
      // last, S1S or S3S.
      openSecurityHeader_ = std::string(tag);
      TrackControlGroup_Add(openSecurityHeader_);
      return 1;
    }
    if (T) {
      skipTransactionSet_ = 0;
      *state = kResumeGroupSecurityHeader;
    }
    return 0;
  }
  if (is(securityTags1_[1]) || is(securityTags1_[3])) {  // S1E, S3E
    if (I || G) {
      TrackControlGroup_Verify(openSecurityHeader_, false);
      return 1;
    }
    if (T) {
      skipTransactionSet_ = 0;
      *state = kResumeGroupSecurityTrailer;
    }
    return 0;
  }
  if (is(setHeader_)) {
    if (I || G) {
      TrackControlGroup_Add(setHeader_);
      return 1;
    }
    // The next set header ends the skip when the skipped set had no trailer; otherwise the
    // following set would be lost as well.
    if (T) {
      skipTransactionSet_ = 0;
      *state = kResumeSetHeader;
    }
    return 0;
  }
  if (is(setTrailer_)) {
    if (I || G) {
      TrackControlGroup_Verify(setHeader_, false);
      return 1;
    }
    if (T) {  // the skipped set's own trailer closes it
      skipTransactionSet_ = 0;
      *state = kResumeSetTrailer;
    }
    return 0;
  }
  if (is(securityTags2_[0]) || is(securityTags2_[2])) {  // S2S, S4S
    // Set-level security segments lie inside the set, so a set skip drops them too, unlike the
    // group-level ones above.
    if (any) {
      openSetSecurityHeader_ = std::string(tag);
      TrackControlGroup_Add(openSetSecurityHeader_);
      return 1;
    }
    return 0;
  }
  if (is(securityTags2_[1]) || is(securityTags2_[3])) {  // S2E, S4E
    if (any) {
      TrackControlGroup_Verify(openSetSecurityHeader_, false);
      return 1;
    }
    return 0;
  }
  // Ordinary segments are dropped during any skip. EDIFACT message headers and trailers also end
  // up here, and so are not tracked while skipping.
  return any ? 1 : 0;
}

uint32_t CControls::GetInnermostEnvelopeTag(std::string* tag) const {
  if (tracked_.empty())
    tag->clear();
  else
    *tag = tracked_.back()->tag;
  return 0;
}

uint32_t CControls::TrackControlGroup_Add(std::string_view headerTag) {
  return Guarded("CControls::TrackControlGroup_Add", [&]() -> uint32_t {
    // A header equal to the innermost one is not pushed again: ISA, GS, ST, ST leaves a single ST
    // on the stack.
    if (!tracked_.empty() && tracked_.back()->tag == headerTag) return 0;
    tracked_.push_back(std::make_unique<TrackedControlGroup>(std::string(headerTag)));
    return 0;
  });
}

uint32_t CControls::WarnSetLeftOpen() {
  // The report is made even without a current set; the acknowledgement and the end notice need
  // one. The result is that of the report alone.
  uint32_t result = Report(kSeverityWarning, "CControls::TrackControlGroup_Verify", __LINE__, codes::kSetLeftOpen);
  if (currentSet_) {
    if (context_) context_->AckTransactionSetError(currentSet_->UnitKey(), codes::kSetLeftOpen);
    currentSet_->NotifyUnitEnd();
  }
  return result;
}

uint32_t CControls::WarnGroupLeftOpen() {
  uint32_t result = Report(kSeverityWarning, "CControls::TrackControlGroup_Verify", __LINE__, codes::kGroupLeftOpen);
  if (currentGroup_) {
    if (context_) context_->AckGroupError(currentGroup_->UnitKey(), codes::kGroupLeftOpen);
    currentGroup_->NotifyUnitEnd();
  }
  return result;
}

// Pops envelopes until the one opened by headerTag is found, reporting those left open inside it.
// With ISA, GS and ST open, closing GS first pops ST and warns about it, then pops GS, provided
// the warning returned 0. A nonzero result stops the loop, and what was popped by then stays
// popped.
uint32_t CControls::TrackControlGroup_Verify(std::string_view headerTag, bool notify) {
  return Guarded("CControls::TrackControlGroup_Verify", [&]() -> uint32_t {
    uint32_t result = 0;
    bool found = false;
    while (!tracked_.empty() && !found && result == 0) {
      std::unique_ptr<TrackedControlGroup> record = std::move(tracked_.back());
      tracked_.pop_back();
      if (record->tag == headerTag) {
        found = true;
        continue;
      }
      // An envelope left open inside the one being closed.
      if (standard_ == kStandardEdifact) {
        // For EDIFACT the warning is given whatever notify says, and notify governs only the end
        // notice. For X12 below, notify governs both, so ST and GS left open in skipped parts are
        // popped silently.
        if (record->tag == "UNH") {
          result = Report(kSeverityWarning, "CControls::TrackControlGroup_Verify", __LINE__, codes::kSetLeftOpen);
          if (notify && currentSet_) currentSet_->NotifyUnitEnd();
        } else if (record->tag == "UNG") {
          result = Report(kSeverityWarning, "CControls::TrackControlGroup_Verify", __LINE__, codes::kGroupLeftOpen);
          if (notify && currentGroup_) currentGroup_->NotifyUnitEnd();
        } else {
          // Any other open envelope, such as an interchange header under a group trailer, is a
          // mismatch and not merely a missing trailer.
          result = Report(kSeverityError, "CControls::TrackControlGroup_Verify", __LINE__, codes::kEnvelopeMismatch,
                          headerTag);
        }
      } else {
        if (record->tag == "ST") {
          if (notify) result = WarnSetLeftOpen();
        } else if (record->tag == "GS") {
          if (notify) result = WarnGroupLeftOpen();
        } else {
          result = Report(kSeverityError, "CControls::TrackControlGroup_Verify", __LINE__, codes::kEnvelopeMismatch,
                          headerTag);
        }
      }
    }
    // Reaching this with no match and no earlier result means the stack is empty: it was so from
    // the start, or the search used it up.
    if (!found && result == 0)  // a trailer without its header
      result =
          Report(kSeverityError, "CControls::TrackControlGroup_Verify", __LINE__, codes::kEnvelopeMismatch, headerTag);
    return result;
  });
}

void CControls::TrackControlGroup_Clear() {
  try {
    tracked_.clear();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CControls::TrackControlGroup_Clear");
  }
}

// Looks at the innermost open envelope alone and leaves the stack as it is; pushing the new header
// is a separate call. A header for which no list exists passes with 0.
uint32_t CControls::VerifyEnvelopeNesting(std::string_view headerTag, bool notify) {
  // Allowed enclosing envelopes, each followed by ";".
  std::string_view allowed;
  if (standard_ == kStandardX12) {
    if (headerTag == "ISA")
      allowed = "{empty};IEA;";
    else if (headerTag == "GS")
      allowed = "ISA;GE;";
    else if (headerTag == "ST")
      allowed = "GS;SE;";
  } else if (standard_ == kStandardEdifact) {
    if (headerTag == "UNB")
      allowed = "{empty};UNZ;";
    else if (headerTag == "UNG")
      allowed = "UNB;UNE;";
    else if (headerTag == "UNH")
      allowed = "UNB;UNG;UNT;";
  }
  std::string_view inner = tracked_.empty() ? kEmptyToken : std::string_view(tracked_.back()->tag);
  // For ST inside GS the first entry matches at once. For ST inside another ST neither GS nor SE
  // matches, and the set counts as left open. Each entry needs its closing ";": without it find
  // returns npos, npos + 1 wraps to 0, and the loop would never end.
  while (!allowed.empty()) {
    size_t semi = allowed.find(';');
    if (allowed.substr(0, semi) == inner) return 0;
    allowed.remove_prefix(semi + 1);
  }
  if (standard_ == kStandardX12) {
    // An ISA or UNB in the wrong place matches none of these cases and falls through to 0 without
    // a report.
    if (headerTag == "GS") return notify ? WarnGroupLeftOpen() : 0;
    if (headerTag == "ST") return notify ? WarnSetLeftOpen() : 0;
  } else if (standard_ == kStandardEdifact) {
    if (headerTag == "UNG") {
      uint32_t result = Report(kSeverityWarning, "CControls::VerifyEnvelopeNesting", __LINE__, codes::kGroupLeftOpen);
      if (notify && currentGroup_) currentGroup_->NotifyUnitEnd();
      return result;
    }
    if (headerTag == "UNH") {
      uint32_t result = Report(kSeverityWarning, "CControls::VerifyEnvelopeNesting", __LINE__, codes::kSetLeftOpen);
      if (notify && currentSet_) currentSet_->NotifyUnitEnd();
      return result;
    }
  }
  return 0;
}

// Drops the open envelopes and the current units; the standard, the options and the skip flags
// stay as they are.
void CControls::Reset() {
  TrackControlGroup_Clear();
  currentSet_.reset();
  currentGroup_.reset();
}

// ---- InterchangeDelimiters ----

uint32_t InterchangeDelimiters::Set(std::string* field, const char* name, std::string_view value, bool terminator,
                                    InterchangeContext* report) {
  std::string expanded;
  // Brace codes are expanded first, so that the length limit and the comparison apply to the
  // characters actually stored.
  ExpandBraceCodes(value, &expanded);
  const char* why = nullptr;
  if (expanded.size() > kMaxLength) {
    why = "too long";
  } else if (terminator) {
    if (expanded.empty()) {
      why = "empty";
    } else {
      // The field itself is left out, so setting a terminator to its present value is allowed.
      // Since each call compares with what is stored now, two terminators cannot be swapped
      // directly: one has to take a third value first.
      for (const std::string* other : {&element_, &segment_, &composite_})
        if (other != field && *other == expanded) why = "equal to another terminator";
    }
  }
  // A refusal leaves the old value in place. Without a context to report to, the message number is
  // returned, so the caller still learns of it.
  if (why) {
    if (report)
      return report->ReportError(kSeverityError, "InterchangeDelimiters::Set", __FILE__, __LINE__,
                                 codes::kDelimiterRefused, name, why);
    return codes::MessageNumber(codes::kDelimiterRefused);
  }
  *field = std::move(expanded);
  return 0;
}

uint32_t InterchangeDelimiters::SetElementTerminator(std::string_view v, InterchangeContext* r) {
  return Set(&element_, "element terminator", v, true, r);
}
uint32_t InterchangeDelimiters::SetSegmentTerminator(std::string_view v, InterchangeContext* r) {
  return Set(&segment_, "segment terminator", v, true, r);
}
uint32_t InterchangeDelimiters::SetCompositeTerminator(std::string_view v, InterchangeContext* r) {
  return Set(&composite_, "composite terminator", v, true, r);
}
uint32_t InterchangeDelimiters::SetDecimalNotation(std::string_view v, InterchangeContext* r) {
  // The decimal notation and the release indicator are checked for length alone; they may be empty
  // or equal to a terminator.
  return Set(&decimal_, "decimal notation", v, false, r);
}
uint32_t InterchangeDelimiters::SetReleaseIndicator(std::string_view v, InterchangeContext* r) {
  return Set(&release_, "release indicator", v, false, r);
}

int32_t InterchangeDelimiters::AreTerminatorsDistinct() const {
  return element_ != segment_ && element_ != composite_ && segment_ != composite_ ? 1 : 0;
}

}  // namespace tolvex::engine
