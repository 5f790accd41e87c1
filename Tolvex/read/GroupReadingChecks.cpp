// The checks of a functional group being read: its identity from the header
// record, the control numbers of its transaction sets (unique within the
// group), and the trailer's control number and count.
#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/model/UnitHost.h"

namespace tolvex::engine {

namespace {

// The value of the component id in a composite item's component record.
std::string ComponentValue(const CElementToken& item, std::string_view id) {
  const ElementRecord* components = item.GetComponents();
  if (!components) return {};
  // Components are looked up by their position written as text, "1", "2" and so on, and the first
  // position without an item ends the search. The numbering must therefore have no gaps. An id
  // that is not found gives an empty string, the same as an item that has no components.
  for (int32_t c = 1;; ++c) {
    const CElementToken* component = components->FindItem(std::to_string(c));
    if (!component) return {};
    if (CompareNoCase(component->GetElementId(), id)) return component->GetValue();
  }
}

}  // namespace

// A closed group returns 0 and keeps its identity as it is. A standard other than X12 or EDIFACT
// also returns 0, with no field filled.
uint32_t CInternalGroup::ProcessControlHeader(const SegmentControl& header, int32_t standard) {
  return Guarded("CInternalGroup::ProcessControlHeader", [&]() -> uint32_t {
    if (closed_) return 0;
    if (standard == kStandardX12) return ProcessControlHeader_X12(header);
    if (standard == kStandardEdifact) return ProcessControlHeader_EDIFACT(header);
    return 0;
  });
}

// Runs after the header fields are filled. Both checks are made even when the first one reports
// something, and the first non-zero report result is the one returned.
uint32_t CInternalGroup::HeaderChecks(const char* method, uint32_t noControlNumber) {
  // The key goes out before the checks, so the host also hears of a group whose id or control
  // number is empty.
  if (host_) host_->Notify(kSeverityGroupHeader, "[GROUPKEY:" + groupKey_ + "]");
  uint32_t last = 0;
  if (functionalId_.empty()) {
    AckError(codes::MessageNumber(codes::kGroupWithoutId));
    last = Report(kSeverityWarning, method, __LINE__, codes::kGroupWithoutId);
  }
  if (controlNumber_.empty()) {
    AckError(codes::MessageNumber(noControlNumber));
    if (uint32_t rc = Report(kSeverityWarning, method, __LINE__, noControlNumber); rc && !last) last = rc;
  }
  return last;
}

uint32_t CInternalGroup::ProcessControlHeader_X12(const SegmentControl& header) {
  std::string sender, receiver;
  // Items are told apart by element id, not by position, so their order in the header is free. If
  // an id occurs twice, the later value wins.
  for (int32_t position = 1;; ++position) {
    const CElementToken* item = header.FindItem(std::to_string(position));
    if (!item) break;
    const std::string& id = item->GetElementId();
    if (CompareNoCase(id, "28")) controlNumber_ = item->GetValue();
    if (CompareNoCase(id, "142")) sender = item->GetValue();
    if (CompareNoCase(id, "124")) receiver = item->GetValue();
    if (CompareNoCase(id, "479")) functionalId_ = item->GetValue();
  }
  // Each literal is two backslashes at run time, so HC, SENDER, RCVR and 1 give
  // HC\\SENDER\\RCVR\\1. An empty part keeps its separators, so the number of parts stays fixed.
  groupKey_ = functionalId_ + "\\\\" + sender + "\\\\" + receiver + "\\\\" + controlNumber_;
  // The field is cleared first, so a header without element 480 leaves an empty version and not
  // the one of an earlier header.
  version_.clear();
  for (int32_t position = 1;; ++position) {
    const CElementToken* item = header.FindItem(std::to_string(position));
    if (!item) break;
    if (CompareNoCase(item->GetElementId(), "480")) version_ = item->GetValue();
  }
  return HeaderChecks("CInternalGroup::ProcessControlHeader_X12", codes::kGroupWithoutControlNumber);
}

uint32_t CInternalGroup::ProcessControlHeader_EDIFACT(const SegmentControl& header) {
  std::string sender, receiver, messageVersion, messageRelease;
  for (int32_t position = 1;; ++position) {
    const CElementToken* item = header.FindItem(std::to_string(position));
    if (!item) break;
    const std::string& id = item->GetElementId();
    if (CompareNoCase(id, "0048")) controlNumber_ = item->GetValue();
    if (CompareNoCase(id, "0038")) functionalId_ = item->GetValue();
    // Sender, receiver and version are composites here, so their values come from the component
    // record and not from the item itself.
    if (CompareNoCase(id, "S006")) sender = ComponentValue(*item, "0040");
    if (CompareNoCase(id, "S007")) receiver = ComponentValue(*item, "0044");
    if (CompareNoCase(id, "S008")) {
      messageVersion = ComponentValue(*item, "0052");
      messageRelease = ComponentValue(*item, "0054");
    }
  }
  groupKey_ = functionalId_ + "\\\\" + sender + "\\\\" + receiver + "\\\\" + controlNumber_;
  // The two parts are joined without a separator, so D and 96A become D96A.
  version_ = messageVersion + messageRelease;
  return HeaderChecks("CInternalGroup::ProcessControlHeader_EDIFACT", codes::kGroupWithoutControlNumber);
}

// Splits the joined version at a fixed length. With 6, 004010X098A1 gives version 004010 and
// release X098A1. With 5, D96A is shorter than the limit, so it is all version and the release is
// empty. The size test keeps substr from throwing on a short text. Without a host nothing is
// selected and 0 is returned.
uint32_t CInternalGroup::SelectGroupVersion(std::string_view agency, size_t versionLength) {
  std::string_view v = version_;
  std::string_view version = v.substr(0, std::min(versionLength, v.size()));
  std::string_view release = v.size() > versionLength ? v.substr(versionLength) : std::string_view();
  return host_ ? host_->SelectGuideByVersion(agency, version, release) : 0;
}

uint32_t CInternalGroup::SelectGroupVersion_X12() { return SelectGroupVersion("X", 6); }
uint32_t CInternalGroup::SelectGroupVersion_EDIFACT() { return SelectGroupVersion("UN", 5); }

uint32_t CInternalGroup::RecordSetControlNumber(std::string_view controlNumber, std::string_view setKey) {
  return Guarded("CInternalGroup::RecordSetControlNumber", [&]() -> uint32_t {
    if (closed_) return 0;
    uint32_t rc = 0;
    // Insert fails for a number the group already holds. The duplicate is acknowledged against the
    // set and reported as a warning.
    if (!setControlNumbers_.Insert(controlNumber)) {
      if (InterchangeContext* c = Context()) c->AckTransactionSetError(setKey, codes::kAckDuplicateSetNumber);
      rc = Report(kSeverityWarning, "CInternalGroup::RecordSetControlNumber", __LINE__,
                  codes::kDuplicateSetControlNumber, std::string(controlNumber));
    }
    // A duplicate set is counted too, because the trailer's count is compared with the sets met,
    // not with the distinct numbers.
    ++setCount_;
    return rc;
  });
}

// The number and the count are checked independently, and the first non-zero report result is
// returned. The group end notice is sent whatever the checks found.
uint32_t CInternalGroup::VerifyTrailerItems(const SegmentControl& trailer, const char* method) {
  uint32_t last = 0;
  const std::string number = trailer.GetItemValue(trailer.GetSegmentId(), "02");
  if (!CompareNoCase(number, controlNumber_)) {
    AckError(codes::MessageNumber(codes::kGroupControlNumberMismatch));
    last = Report(kSeverityWarning, method, __LINE__, codes::kGroupControlNumberMismatch, controlNumber_, number);
  }
  // The count is compared as a number, so leading zeros in the trailer do not make a mismatch.
  const int32_t recorded = LeadingNumber(trailer.GetItemValue(trailer.GetSegmentId(), "01"));
  if (recorded != setCount_) {
    AckError(codes::MessageNumber(codes::kGroupCountMismatch));
    if (uint32_t rc = Report(kSeverityWarning, method, __LINE__, codes::kGroupCountMismatch, std::to_string(recorded),
                             std::to_string(setCount_));
        rc && !last)
      last = rc;
  }
  if (host_)
    host_->Notify(kSeverityGroupEnd, "[GROUPKEY:" + groupKey_ + "][ACTUALCOUNT:" + std::to_string(setCount_) +
                                         "][RECORDEDCOUNT:" + std::to_string(recorded) + "]");
  return last;
}

uint32_t CInternalGroup::VerifyTrailer_X12(const SegmentControl& trailer) {
  return Guarded("CInternalGroup::VerifyTrailer_X12", [&]() -> uint32_t {
    if (closed_) return 0;
    // The group's guideline is selected before the trailer is compared. A failed selection returns
    // at once, without comparison or end notice.
    if (uint32_t rc = SelectGroupVersion_X12(); rc != 0) return rc;
    return VerifyTrailerItems(trailer, "CInternalGroup::VerifyTrailer_X12");
  });
}

uint32_t CInternalGroup::VerifyTrailer_EDIFACT(const SegmentControl& trailer) {
  return Guarded("CInternalGroup::VerifyTrailer_EDIFACT", [&]() -> uint32_t {
    if (closed_) return 0;
    if (uint32_t rc = SelectGroupVersion_EDIFACT(); rc != 0) return rc;
    return VerifyTrailerItems(trailer, "CInternalGroup::VerifyTrailer_EDIFACT");
  });
}

}  // namespace tolvex::engine
