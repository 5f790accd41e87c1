// The X12 and EDIFACT read state machines: classification of each segment,
// the control action of its kind and the state table.
#include <array>

#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/read/InterchangeReader.h"

namespace tolvex::engine {

namespace {

// The tag must match a segment's identifier in full. The kind is what the check hands to the
// action and then looks for in the current state's row.
struct TagKind {
  std::string_view tag;
  int32_t kind;
};

// In the order the tags are compared.
constexpr TagKind kX12Tags[] = {
    {"IA", kKindMailbagAck},
    {"IH", kKindMailbagHeader},
    {"IT", kKindMailbagTrailer},
    {"ISA", kKindInterchangeHeader},
    {"IEA", kKindInterchangeTrailer},
    {"TA1", kKindControlAck},
    {"GS", kKindGroupHeader},
    {"GE", kKindGroupTrailer},
    {"S1S", kKindGroupSecurityHeader},
    {"S1E", kKindGroupSecurityTrailer},
    {"S3S", kKindS3S},
    {"S3E", kKindS3E},
    {"S2S", kKindSetSecurityHeader},
    {"S2E", kKindSetSecurityTrailer},
    {"S4S", kKindS4S},
    {"S4E", kKindS4E},
    {"ST", kKindSetHeader},
    {"TA3", kKindTA3},
    {"ISB", kKindISB},
    {"ISE", kKindISE},
};

// UNT is absent here, as SE is from the X12 table: both trailers take the data segment path, so
// they are counted and verified like data before CheckSegment gives them the set trailer kind.
constexpr TagKind kEdifactTags[] = {
    {"UIB", kKindUIB},
    {"UIZ", kKindUIZ},
    {"UIH", kKindUIH},
    {"UIT", kKindUIT},
    {"UNA", kKindUNA},
    {"UNB", kKindInterchangeHeader},
    {"UNZ", kKindInterchangeTrailer},
    {"UNG", kKindGroupHeader},
    {"UNE", kKindGroupTrailer},
    {"UNO", kKindUNO},
    {"UNP", kKindUNP},
    {"UNH", kKindSetHeader},
};

// One row of a state table: the kinds it takes with their next states, the
// kind that comes with a warning, and the error for any other kind.
struct Transition {
  int32_t kind;
  int32_t next;
  // 0 accepts the kind silently. Otherwise the state still moves to next and this code is reported
  // as a warning.
  uint32_t warning;
};
struct StateRow {
  int32_t state;
  std::initializer_list<Transition> accepted;
  // Reported when no accepted entry has the segment's kind; the reader is then stopped.
  uint32_t error;
};

// Shared by rows 107, 109 and 110: an ISA arriving before the previous interchange's IEA starts a
// new interchange at 104 instead of stopping the reading.
constexpr Transition kNewInterchangeX12 = {kKindInterchangeHeader, 104, codes::kReadHeaderWithoutTrailer};

// A plain interchange walks ISA 100 to 104, GS 106, ST 108, data 110, SE 109, GE 107, IEA 105;
// from there another ISA returns to 104 and IT leads to 103. State 103 has no row because Step
// ends the reading there before it looks one up. Each next state must have a row or be handled in
// Step beforehand.
constexpr StateRow kX12Table[] = {
    {100, {{kKindInterchangeHeader, 104, 0}, {kKindMailbagHeader, 101, 0}}, codes::kReadStartExpected},
    {101, {{kKindMailbagAck, 101, 0}, {kKindInterchangeHeader, 104, 0}}, codes::kReadMailbagExpected},
    {104,
     {{kKindGroupHeader, 106, 0},
      {kKindSetHeader, 108, 0},
      {kKindControlAck, 124, 0},
      {kKindTA3, 121, 0},
      {kKindISB, 122, 0},
      {kKindISE, 123, 0}},
     codes::kReadAfterInterchangeHeader},
    {105, {{kKindInterchangeHeader, 104, 0}, {kKindMailbagTrailer, 103, 0}}, codes::kReadAfterInterchangeTrailer},
    {106,
     {{kKindSetHeader, 108, 0}, {kKindGroupSecurityHeader, 113, 0}, {kKindS3S, 114, 0}},
     codes::kReadAfterGroupHeader},
    {107,
     {{kKindGroupHeader, 106, 0}, {kKindInterchangeTrailer, 105, 0}, kNewInterchangeX12},
     codes::kReadAfterGroupTrailer},
    {108,
     {{kKindBasic, 110, 0}, {kKindSetTrailer, 109, 0}, {kKindSetSecurityHeader, 117, 0}, {kKindS4S, 118, 0}},
     codes::kReadAfterSetHeader},
    {109,
     {{kKindSetHeader, 108, 0},
      {kKindGroupHeader, 106, 0},
      {kKindGroupTrailer, 107, 0},
      {kKindInterchangeTrailer, 105, 0},
      {kKindGroupSecurityTrailer, 115, 0},
      {kKindS3E, 116, 0},
      kNewInterchangeX12},
     codes::kReadAfterSetTrailer},
    {110,
     {{kKindBasic, 110, 0},
      {kKindSetTrailer, 109, 0},
      {kKindSetSecurityTrailer, 119, 0},
      {kKindS4E, 120, 0},
      {kKindSetHeader, 108, 0},
      {kKindGroupHeader, 106, 0},
      {kKindGroupTrailer, 107, 0},
      {kKindGroupSecurityTrailer, 115, 0},
      {kKindS3E, 116, 0},
      {kKindInterchangeTrailer, 105, 0},
      kNewInterchangeX12},
     codes::kReadInSetUnexpected},
    {113, {{kKindSetHeader, 108, 0}}, codes::kReadSetHeaderExpected},
    {114, {{kKindSetHeader, 108, 0}}, codes::kReadSetHeaderExpected},
    {115, {{kKindGroupTrailer, 107, 0}}, codes::kReadGroupTrailerExpected},
    {116, {{kKindGroupTrailer, 107, 0}}, codes::kReadGroupTrailerExpected},
    {117, {{kKindBasic, 110, 0}}, codes::kReadSetSecurityExpected},
    {118, {{kKindBasic, 110, 0}}, codes::kReadSetSecurityExpected},
    {119, {{kKindSetTrailer, 109, 0}}, codes::kReadSetTrailerExpected},
    {120, {{kKindSetTrailer, 109, 0}}, codes::kReadSetTrailerExpected},
    {121, {{kKindTA3, 121, 0}, {kKindInterchangeTrailer, 105, 0}}, codes::kReadAfterInterchangeHeader},
    {122,
     {{kKindControlAck, 124, 0}, {kKindGroupHeader, 106, 0}, {kKindISE, 123, 0}, {kKindInterchangeTrailer, 105, 0}},
     codes::kReadAfterInterchangeHeader},
    {123,
     {{kKindControlAck, 124, 0}, {kKindGroupHeader, 106, 0}, {kKindInterchangeTrailer, 105, 0}},
     codes::kReadAfterInterchangeHeader},
    {124,
     {{kKindControlAck, 124, 0}, {kKindGroupHeader, 106, 0}, {kKindInterchangeTrailer, 105, 0}},
     codes::kReadAfterInterchangeHeader},
};

constexpr Transition kNewInterchangeEdifact = {kKindInterchangeHeader, 104, codes::kReadHeaderWithoutTrailer};

// UNG is optional: from 104 a UNH goes straight to 108. Row 108 takes only a data segment, so a
// UNT directly after UNH is an error, whereas the X12 row 108 also takes the set trailer.
constexpr StateRow kEdifactTable[] = {
    {100, {{kKindInterchangeHeader, 104, 0}}, codes::kReadStartExpected},
    {104, {{kKindGroupHeader, 106, 0}, {kKindSetHeader, 108, 0}}, codes::kReadAfterInterchangeHeader},
    {105, {{kKindInterchangeHeader, 104, 0}}, codes::kReadAfterInterchangeTrailer},
    {106, {{kKindSetHeader, 108, 0}}, codes::kReadAfterGroupHeader},
    {107,
     {{kKindGroupHeader, 106, 0}, {kKindInterchangeTrailer, 105, 0}, kNewInterchangeEdifact},
     codes::kReadAfterGroupTrailer},
    {108, {{kKindBasic, 110, 0}}, codes::kReadAfterSetHeader},
    {109,
     {{kKindSetHeader, 108, 0},
      {kKindGroupHeader, 106, 0},
      {kKindGroupTrailer, 107, 0},
      {kKindInterchangeTrailer, 105, 0},
      kNewInterchangeEdifact},
     codes::kReadAfterSetTrailer},
    {110,
     {{kKindBasic, 110, 0},
      {kKindSetTrailer, 109, 0},
      {kKindSetHeader, 108, 0},
      {kKindGroupHeader, 106, 0},
      {kKindGroupTrailer, 107, 0},
      {kKindInterchangeTrailer, 105, 0},
      kNewInterchangeEdifact},
     codes::kReadInSetUnexpected},
};

// The first characters of a table's tags.
template <size_t N>
constexpr std::array<bool, 256> FirstCharacters(const TagKind (&table)[N]) {
  std::array<bool, 256> first{};
  // The cast keeps the index in 0 to 255, since a plain char may be signed and go negative.
  for (const TagKind& entry : table) first[static_cast<unsigned char>(entry.tag[0])] = true;
  return first;
}
constexpr std::array<bool, 256> kX12First = FirstCharacters(kX12Tags);
constexpr std::array<bool, 256> kEdifactFirst = FirstCharacters(kEdifactTags);

// The entry of a control segment's tag, or null for a data segment.
template <size_t N>
const TagKind* FindTag(const TagKind (&table)[N], const std::array<bool, 256>& first, std::string_view tag) {
  // Most data segments are settled by this one lookup. In X12 the first characters are I, T, G and
  // S, so N1 is refused at once, while SE passes the filter, matches no entry and is still
  // answered as a data segment.
  if (tag.empty() || !first[static_cast<unsigned char>(tag[0])]) return nullptr;
  for (const TagKind& entry : table)
    if (entry.tag.size() == tag.size() && entry.tag[0] == tag[0] && entry.tag == tag) return &entry;
  return nullptr;
}

// The status a segment is checked with when nothing holds it back.
const std::string kNoStatus;

// The rows of a table by state - kStateStart (0: none, else the row's
// index + 1): the state is looked up for every segment.
constexpr int32_t kLastTableState = 124;
using RowIndex = std::array<uint8_t, kLastTableState - kStateStart + 1>;

// Evaluated at compile time, so a row whose state lies outside the array does not compile; a state
// above 124 needs kLastTableState raised first.
template <size_t N>
constexpr RowIndex IndexRows(const StateRow (&table)[N]) {
  static_assert(N < 255, "a row's index + 1 fits its slot");
  RowIndex index{};
  // Slots hold index + 1 so that 0 can mean no row: state 104 is the third X12 row, index 2, and
  // its slot holds 3. Running backwards lets the first row win if a state were listed twice.
  for (size_t i = N; i-- > 0;) index[static_cast<size_t>(table[i].state - kStateStart)] = uint8_t(i + 1);
  return index;
}
constexpr RowIndex kX12Rows = IndexRows(kX12Table);
constexpr RowIndex kEdifactRows = IndexRows(kEdifactTable);

template <size_t N>
const StateRow* FindRow(const StateRow (&table)[N], const RowIndex& index, int32_t state) {
  // In unsigned arithmetic a state below kStateStart wraps to a huge slot, so the single
  // comparison below refuses states on both sides of the range.
  const uint32_t slot = static_cast<uint32_t>(state) - static_cast<uint32_t>(kStateStart);
  if (slot >= index.size() || index[slot] == 0) return nullptr;
  return &table[index[slot] - 1];
}

}  // namespace

// Any standard other than X12 is read by the EDIFACT machine.
uint32_t CInterchangeReader::DoNextStep(SegmentControl& segment, int32_t* process) {
  return controls_.Standard() == kStandardX12 ? DoNextStep_X12(segment, process) : DoNextStep_EDIFACT(segment, process);
}

uint32_t CInterchangeReader::DoNextStep_X12(SegmentControl& segment, int32_t* process) {
  return Guarded("CInternalInterchange::DoNextStep_X12", [&]() -> uint32_t { return Step(segment, process, true); });
}

uint32_t CInterchangeReader::DoNextStep_EDIFACT(SegmentControl& segment, int32_t* process) {
  return Guarded("CInternalInterchange::DoNextStep_EDIFACT",
                 [&]() -> uint32_t { return Step(segment, process, false); });
}

// Takes one segment through the machine: end states first, then the row of the current state, then
// the check with its control action, and last the match of the kind against the row. The action
// runs before the match, so envelopes and counts have already changed when a row refuses the kind.
uint32_t CInterchangeReader::Step(SegmentControl& segment, int32_t* process, bool x12) {
  const char* method = x12 ? "CInternalInterchange::DoNextStep_X12" : "CInternalInterchange::DoNextStep_EDIFACT";
  *process = 1;
  // A stopped reader answers 0 without looking at the segment, so the result alone does not tell a
  // caller that reading has ended; readerState_ does.
  if (readerState_ == kStateStopped) {
    if (DebugLines()) TOLVEX_LOG1(kLogError, 1, method, "failed to translate. SEC %d", 0);
    return 0;
  }
  if (readerState_ == kStateDone) {
    if (DebugLines()) TOLVEX_LOG(kLogError, 1, method, "translate successful.");
    return 0;
  }
  // Reached after the mailbag trailer IT. The next call only marks the reading as done and leaves
  // its segment unchecked. This must come before the row lookup, which would report 103 as an
  // undefined step.
  if (x12 && readerState_ == 103) {
    readerState_ = kStateDone;
    return 0;
  }
  const StateRow* row = x12 ? FindRow(kX12Table, kX12Rows, readerState_) : FindRow(kEdifactTable, kEdifactRows, readerState_);
  if (!row) {
    TOLVEX_LOG1(kLogError, 0, method, "Failed Translate. Undefined step %d", readerState_);
    readerState_ = kStateStopped;
    return Report(kSeverityError, method, __LINE__, codes::kReadUndefinedStep);
  }
  int32_t kind = 0;
  uint32_t r = x12 ? CheckSegment_X12(segment, kNoStatus, &kind, process)
                   : CheckSegment_EDIFACT(segment, kNoStatus, &kind, process);
  // Any nonzero result from the check or its action stops the reader, whatever the row would have
  // accepted.
  if (r != 0) {
    // Stopped at the header of a set the guideline lacks: that header is
    // the segment the client is shown.
    if (r == codes::kReadSetTableMissing) lastSegmentKind_ = kind;
    readerState_ = kStateStopped;
    return r;
  }
  // The pending error of the segment asked for it to be passed over. State and last kind stay as
  // they were, so the next segment is judged by the same row.
  if (!*process) return 0;
  // An action can fail and still return 0, when its Report call answered 0; the kind is then the
  // only sign of the failure, so it is tested apart from the result.
  if (kind == kKindFailed) {
    readerState_ = kStateStopped;
    return 0;
  }
  for (const Transition& t : row->accepted) {
    if (t.kind != kind) continue;
    lastSegmentKind_ = kind;
    // The state moves before the warning is reported. An ISA in state 110, for example, leaves the
    // reader in 104 even if the report returns a nonzero result.
    readerState_ = t.next;
    return t.warning ? Report(kSeverityWarning, method, __LINE__, t.warning) : 0;
  }
  readerState_ = kStateStopped;
  // Only the error of state 110 carries the refused kind as its text.
  if (row->state == 110) return Report(kSeverityError, method, __LINE__, row->error, std::to_string(kind));
  return Report(kSeverityError, method, __LINE__, row->error);
}

// Runs before the pending error and the verification, so the segment has its ordinal by the time
// findings are made. Without a current set the ordinal is left untouched.
void CInterchangeReader::MarkInSet(SegmentControl& segment) {
  segment.counter = 1;
  if (ControlledUnit* set = controls_.CurrentTransactionSet()) segment.ordinal = units_->IncrementSegmentCount(*set);
}

uint32_t CInterchangeReader::CheckSegment_X12(SegmentControl& segment, const std::string& status, int32_t* kind,
                                              int32_t* process) {
  return Guarded("CInternalInterchange::CheckSegment_X12", [&]() -> uint32_t {
    *kind = 0;
    *process = 1;
    const std::string& tag = segment.GetSegmentId();
    if (const TagKind* entry = FindTag(kX12Tags, kX12First, tag)) {
      // A control segment is compared before its action, so one that fails here neither opens nor
      // closes an envelope, and *kind is still 0.
      if (uint32_t r = CompareSegments(segment, tag)) return r;
      // With this status the control segment is compared only: no action runs and *kind stays 0.
      if (status == "_DONTPROCESS") return 0;
      *kind = entry->kind;
      if (entry->kind != kKindSetHeader) return SegmentAction_X12(kind, segment);
      segment.counter = 1;
      uint32_t r = SegmentAction_X12(kind, segment);
      // The header is counted after its action because SetHeader is what makes the new set
      // current; counted earlier, it would be added to the set before it or to none. If the action
      // failed and cleared the set, nothing is counted.
      if (ControlledUnit* set = controls_.CurrentTransactionSet())
        segment.ordinal = units_->IncrementSegmentCount(*set);
      return r;
    }
    MarkInSet(segment);
    if (uint32_t r = segment.ReportPendingError(process)) return r;
    if (!*process) return 0;
    // While a skipped set is being closed its segments are counted and acted on but not verified.
    // The kind is assigned after this step, so whatever VerifySegment wrote to it is replaced on
    // success.
    if (!closingSkippedSet_)
      if (uint32_t r = VerifySegment(segment, status, kind)) return r;
    *kind = std::string_view(tag) == "SE" ? kKindSetTrailer : kKindBasic;
    return SegmentAction_X12(kind, segment);
  });
}

// Follows the X12 check, with two differences: the status does not hold back a control segment's
// action, and UNT is the set trailer.
uint32_t CInterchangeReader::CheckSegment_EDIFACT(SegmentControl& segment, const std::string& status, int32_t* kind,
                                                  int32_t* process) {
  return Guarded("CInternalInterchange::CheckSegment_EDIFACT", [&]() -> uint32_t {
    *kind = 0;
    *process = 1;
    const std::string& tag = segment.GetSegmentId();
    if (const TagKind* entry = FindTag(kEdifactTags, kEdifactFirst, tag)) {
      if (uint32_t r = CompareSegments(segment, tag)) return r;
      *kind = entry->kind;
      if (entry->kind != kKindSetHeader) return SegmentAction_EDIFACT(kind, segment);
      segment.counter = 1;
      uint32_t r = SegmentAction_EDIFACT(kind, segment);
      if (ControlledUnit* set = controls_.CurrentTransactionSet())
        segment.ordinal = units_->IncrementSegmentCount(*set);
      return r;
    }
    // The trailer is counted here before its action checks it. For UNH, one data segment and UNT,
    // the count has been raised three times when VerifySetTrailer runs, matching the UNT count,
    // which includes both header and trailer.
    MarkInSet(segment);
    if (uint32_t r = segment.ReportPendingError(process)) return r;
    if (!*process) return 0;
    if (!closingSkippedSet_)
      if (uint32_t r = VerifySegment(segment, status, kind)) return r;
    *kind = std::string_view(tag) == "UNT" ? kKindSetTrailer : kKindBasic;
    return SegmentAction_EDIFACT(kind, segment);
  });
}

// Accepts the segment and leaves the kind alone; both callers set the kind themselves afterwards.
uint32_t CInterchangeReader::VerifySegment(SegmentControl&, const std::string&, int32_t*) { return 0; }

void CInterchangeReader::ClearCurrentSet() { controls_.SetCurrentTransactionSet(nullptr); }
void CInterchangeReader::ClearCurrentGroup() { controls_.SetCurrentGroup(nullptr); }

// Ends an action: a failure makes the kind 2999.
#define TOLVEX_READ_FAIL(call)   \
  do {                           \
    if (uint32_t rc_ = (call)) { \
      *kind = kKindFailed;       \
      return rc_;                \
    }                            \
  } while (0)

uint32_t CInterchangeReader::SegmentAction_X12(int32_t* kind, SegmentControl& segment) {
  const std::string& tag = segment.GetSegmentId();
  switch (*kind) {
    case kKindInterchangeHeader:
    case kKindInterchangeTrailer:
    case kKindGroupHeader:
    case kKindGroupTrailer:
    case kKindSetHeader:
    // Returns directly because EnvelopeAction calls CloseAction itself; falling through to the end
    // would close the segment twice.
    case kKindSetTrailer: return EnvelopeAction(kind, segment, true);
    case kKindMailbagHeader:
      showSegment_ = 1;
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Add("IH"));
      break;
    case kKindMailbagTrailer:
      showSegment_ = 1;
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Verify("IH", true));
      break;
    case kKindMailbagAck:
    case kKindControlAck: showSegment_ = 1; break;
    case kKindGroupSecurityHeader:
    case kKindS3S:
    case kKindSetSecurityHeader:
    case kKindS4S:
      showSegment_ = 1;
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Add(tag));
      break;
    // Each security trailer is paired with the header that SegmentAction_X12 tracked under its own
    // tag.
    case kKindGroupSecurityTrailer:
    case kKindS3E:
    case kKindSetSecurityTrailer:
    case kKindS4E: {
      showSegment_ = 1;
      // The header's tag differs only in its last letter: S1E gives S1S and S4E gives S4S. The
      // change is made on a copy, as tag refers to the segment's own identifier.
      std::string start = tag;
      start.back() = 'S';
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Verify(start, true));
      break;
    }
    // showSegment_ is left as it is, so data segments follow what the set header decided: 1 for a
    // set whose table was loaded, 0 for one the guideline lacks.
    default:  // data segments, TA3, ISB, ISE
      break;
  }
  TOLVEX_READ_FAIL(CloseAction(segment));
  return 0;
}

uint32_t CInterchangeReader::SegmentAction_EDIFACT(int32_t* kind, SegmentControl& segment) {
  switch (*kind) {
    case kKindInterchangeHeader:
    case kKindInterchangeTrailer:
    case kKindGroupHeader:
    case kKindGroupTrailer:
    case kKindSetHeader:
    case kKindSetTrailer: return EnvelopeAction(kind, segment, false);
    default:  // data segments and the service segments
      break;
  }
  TOLVEX_READ_FAIL(CloseAction(segment));
  return 0;
}

// The interchange, group and set envelopes, alike in both standards.
uint32_t CInterchangeReader::EnvelopeAction(int32_t* kind, SegmentControl& segment, bool x12) {
  const char* interchangeTag = x12 ? "ISA" : "UNB";
  const char* groupTag = x12 ? "GS" : "UNG";
  switch (*kind) {
    case kKindInterchangeHeader:
      showSegment_ = 1;
      TOLVEX_READ_FAIL(IdentifyElements(segment));
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Add(interchangeTag));
      break;
    case kKindInterchangeTrailer:
      showSegment_ = 1;
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Verify(interchangeTag, true));
      TOLVEX_READ_FAIL(x12 ? VerifyTrailer_X12(segment) : VerifyTrailer_EDIFACT(segment));
      break;
    case kKindGroupHeader: {
      if (uint32_t r = controls_.VerifyEnvelopeNesting(groupTag, true)) return r;
      showSegment_ = 1;
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Add(groupTag));
      std::unique_ptr<ControlledUnit> group;
      TOLVEX_READ_FAIL(units_->LoadGroup(segment, x12 ? kStandardX12 : kStandardEdifact, &group));
      // The group becomes current only once it has loaded; after a failed load the group held
      // before is not replaced and groupCount_ does not rise.
      controls_.SetCurrentGroup(std::move(group));
      ++groupCount_;
      break;
    }
    case kKindGroupTrailer: {
      showSegment_ = 1;
      // Written out instead of using the macro because the group has to be cleared before
      // returning.
      if (uint32_t r = controls_.TrackControlGroup_Verify(groupTag, true)) {
        ClearCurrentGroup();
        *kind = kKindFailed;
        return r;
      }
      uint32_t r = 0;
      // The result is held until the group is cleared, so a trailer that fails its check does not
      // leave a closed group current. Without a current group there is nothing to check.
      if (ControlledUnit* group = controls_.CurrentGroup()) r = units_->VerifyGroupTrailer(*group, segment);
      ClearCurrentGroup();
      TOLVEX_READ_FAIL(r);
      break;
    }
    case kKindSetHeader:
      if (uint32_t r = SetHeader(kind, segment, x12)) return r;
      // SetHeader marked the set as failed although its report returned 0. CloseAction is skipped
      // and Step stops on the kind.
      if (*kind == kKindFailed) return 0;
      break;
    default:  // kKindSetTrailer
      if (uint32_t r = SetTrailer(kind, segment, x12 ? "ST" : "UNH")) return r;
      if (*kind == kKindFailed) return 0;
      break;
  }
  TOLVEX_READ_FAIL(CloseAction(segment));
  return 0;
}

// Opens a set in a fixed order: nesting, creation, control number, guide, then the step table.
// Past creation, a failure that ends the set clears the current set again; a set merely lacking in
// the guideline stays current so that its segments are counted up to its trailer.
uint32_t CInterchangeReader::SetHeader(int32_t* kind, SegmentControl& segment, bool x12) {
  const char* method = x12 ? "CInternalInterchange::SegmentAction_X12" : "CInternalInterchange::SegmentAction_EDIFACT";
  const char* tag = x12 ? "ST" : "UNH";
  // An X12 set may stand directly in its interchange (no group).
  std::string inner;
  controls_.GetInnermostEnvelopeTag(&inner);
  // An ST whose innermost open envelope is ISA skips the nesting check, which is made against the
  // usual parent. UNH always goes through it.
  if (!(x12 && inner == "ISA"))
    if (uint32_t r = controls_.VerifyEnvelopeNesting(tag, true)) return r;
  std::unique_ptr<ControlledUnit> set;
  TOLVEX_READ_FAIL(units_->AddTransactionSet(segment, setCount_ + 1, x12 ? kStandardX12 : kStandardEdifact, &set));
  std::string version;
  uint32_t r = 0;
  const std::string number = units_->SetControlNumber(*set);
  if (ControlledUnit* group = controls_.CurrentGroup()) {
    // An X12 set in a group is read against the group's version. EDIFACT, and X12 without a group
    // version, fall back to wantedVersion_ below.
    if (x12) version = units_->GroupVersion(*group);
    r = units_->SelectGroupGuide(*group);
    if (r == 0) r = units_->AddSetToGroup(*group, *set);
  } else {
    r = AddTransactionSetControlNumber(number);
  }
  // Taken before the set is handed to controls_, since the local pointer cannot be used after the
  // move; the identifier and version are copied out for the same reason.
  ControlledUnit* current = set.get();
  const std::string setId = set->UnitId();
  const std::string messageVersion = x12 ? std::string() : units_->SetVersion(*set);
  controls_.SetCurrentTransactionSet(std::move(set));
  if (!messageVersion.empty()) {
    // The message's own version becomes the current one.
    wantedVersion_ = messageVersion;
    r = units_->SelectSetGuide(*current, reader_.GetAgencyCode(), controls_.Option(kOptStrictVersion));
  }
  if (r != 0) {
    ClearCurrentSet();
    *kind = kKindFailed;
    return r;
  }
  // Without a group the set is read against the interchange's version.
  if (!x12 || version.empty()) version = wantedVersion_;
  CImpGuideManager* manager = GuideManagerOf(engine_);
  CImpGuideObject* guide = nullptr;
  // Three outcomes follow: 0 with the table loaded, kReadSetTableMissing, which may be tolerated,
  // and any other code, which fails the set. Having no guide manager counts as a missing table.
  r = manager ? setsTable_.LoadTransactionsetTable(*manager, user_, x12 ? std::string("X") : reader_.GetAgencyCode(),
                                                   version, setId, &guide)
              : codes::kReadSetTableMissing;
  if (r == 0) {
    if (setsTable_.GetCurrentStepSegmentId() == tag) {
      // ST and UNH are in the tag tables and so never reach VerifySegment; the use of the header's
      // step is therefore set here.
      setsTable_.SetCurrentStepMaxUseCount(1);
      showSegment_ = 1;
      if (DebugLines())
        EventLog(method, (x12 ? "Transacation Set Count " : "Message Count ") + std::to_string(setCount_));
      TOLVEX_READ_FAIL(controls_.TrackControlGroup_Add(tag));
      return 0;
    }
    // The set's guideline does not begin with its header.
    showSegment_ = 0;
    r = Report(kSeverityError, method, __LINE__, codes::kReadFirstStepDiffers, setsTable_.GetCurrentStepSegmentId(),
               tag);
    ClearCurrentSet();
    *kind = kKindFailed;
    return r;
  }
  if (r == codes::kReadSetTableMissing) {
    showSegment_ = 0;
    // With the option set the missing table is returned as an error and Step stops; otherwise it
    // becomes a warning and the set is read without being shown.
    const bool stop = controls_.Option(kOptStopAtUndefinedSet) != 0;
    r = stop ? codes::kReadSetTableMissing : Report(kSeverityWarning, method, __LINE__, codes::kReadSetNotInGuideline);
    // The header is tracked even for an unknown set, so that its trailer finds a matching start. A
    // tracking failure is returned only if there is no earlier result to return.
    if (uint32_t t = controls_.TrackControlGroup_Add(tag); t != 0 && r == 0) r = t;
    // The reading stops at this header: it is the segment the client sees.
    if (stop) TOLVEX_READ_FAIL(CloseAction(segment));
    return r;
  }
  showSegment_ = 0;
  ClearCurrentSet();
  *kind = kKindFailed;
  return r;
}

bool CInterchangeReader::TrailerStepReached(const std::string& tag) const {
  if (setsTable_.GetCurrentStepSegmentId() == tag) return true;
  // While segmentsPlaced_ is false the current step is not relied on, and it is enough that the
  // table contains the trailer somewhere.
  return !segmentsPlaced_ && setsTable_.SetContainsSegment(tag);
}

uint32_t CInterchangeReader::SetTrailer(int32_t* kind, SegmentControl& segment, const char* headerTag) {
  const std::string& tag = segment.GetSegmentId();
  // The header left showSegment_ at 0 because the guideline lacks this set, so there is no step
  // table to consult. Only the pairing with the header is verified, and the set is cleared before
  // a failure is returned.
  if (showSegment_ != 1) {
    uint32_t r = controls_.TrackControlGroup_Verify(headerTag, true);
    ClearCurrentSet();
    TOLVEX_READ_FAIL(r);
    return 0;
  }
  // The report names the trailer and the expected segment. The kind is marked failed so that Step
  // stops even when Report returns 0.
  if (!TrailerStepReached(tag)) {
    // The trailer arrives where the set's guideline expects another segment.
    uint32_t r = Report(
        kSeverityError,
        headerTag[0] == 'U' ? "CInternalInterchange::SegmentAction_EDIFACT" : "CInternalInterchange::SegmentAction_X12",
        __LINE__, codes::kReadTrailerMisplaced, tag, setsTable_.GetCurrentStepSegmentId());
    *kind = kKindFailed;
    return r;
  }
  // The condition is needed because TrailerStepReached can also accept the trailer while the table
  // stands at another step, whose count must not be touched.
  if (setsTable_.GetCurrentStepSegmentId() == tag) setsTable_.SetCurrentStepMaxUseCount(1);
  if (uint32_t r = controls_.TrackControlGroup_Verify(headerTag, true)) {
    ClearCurrentSet();
    *kind = kKindFailed;
    return r;
  }
  uint32_t r = 0;
  // The trailer is checked against the set while it is still current; the set is cleared next,
  // whether or not the check succeeds.
  if (ControlledUnit* set = controls_.CurrentTransactionSet()) r = units_->VerifySetTrailer(*set, segment);
  ClearCurrentSet();
  if (r != 0) *kind = kKindFailed;
  return r;
}

#undef TOLVEX_READ_FAIL

}  // namespace tolvex::engine
