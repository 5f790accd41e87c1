// The header and trailer of a transaction set: identification and trailer
// checks when reading, defaults and the kept control number when writing.
#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/model/SegmentControl.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

// ---- reading ----

uint32_t CInternalTransactionSet::Initialize(CInternalTransactionSets* ownerList, const SegmentControl& header,
                                             int32_t standard) {
  return Guarded("CInternalTransactionSet::Initialize(2)", [&]() -> uint32_t {
    group_ = nullptr;
    ownerList_ = ownerList;
    standard_ = standard;
    // The interchange's version is a first value; an EDIFACT header replaces it with the one from
    // its own S009 composite.
    version_ = host_ ? host_->StandardVersion() : std::string();
    // Another standard leaves the agency empty, and IdentifyElements then returns 0 without
    // building a key or sending the header note.
    agency_ = standard == kStandardX12 ? "X" : standard == kStandardEdifact ? "UN" : "";
    return IdentifyElements(header, standard);
  });
}

uint32_t CInternalTransactionSet::IdentifyElements(const SegmentControl& header, int32_t standard) {
  if (standard == kStandardX12) return IdentifyElements_X12(header);
  if (standard == kStandardEdifact) return IdentifyElements_EDIFACT(header);
  return 0;
}

// Shared end of both readings: builds the key, sends the header note, then warns about a missing
// set id or control number. A code passed in as last, or else the first one reported here, is what
// comes back; later ones are reported but do not replace it.
uint32_t CInternalTransactionSet::IdentifyClose(uint32_t last) {
  static const char* kMethod = "CInternalTransactionSet::IdentifyElements";
  // Two backslashes join the parts: set 850 with number 0001 gives 850\\0001. VerifyTrailer puts
  // the same key in its closing note, so it has to be built before that.
  key_.assign(setId_).append("\\\\").append(controlNumber_);
  std::string note;
  // The fixed text takes 20 characters: 19 before the key and the closing bracket.
  note.reserve(key_.size() + 20);
  // Sent ahead of the checks, so the note goes out even when one or both parts of the key are
  // empty.
  Notify(kSeveritySetHeader, note.append("[TRANSACTIONSETKEY:").append(key_).append("]"));
  if (setId_.empty()) {
    AckError(codes::MessageNumber(codes::kSetWithoutId));
    if (uint32_t rc = Report(kSeverityWarning, kMethod, __LINE__, codes::kSetWithoutId); rc && !last) last = rc;
  }
  if (controlNumber_.empty()) {
    AckError(codes::MessageNumber(codes::kSetWithoutControlNumber));
    if (uint32_t rc = Report(kSeverityWarning, kMethod, __LINE__, codes::kSetWithoutControlNumber, setId_); rc && !last)
      last = rc;
  }
  return last;
}

// Elements are found by their ids, not by position, so the ids must be on the items before this
// runs. The first position without an item ends the scan, and the last match wins when an id
// occurs twice.
uint32_t CInternalTransactionSet::IdentifyElements_X12(const SegmentControl& header) {
  for (int32_t position = 1;; ++position) {
    const CElementToken* item = header.ItemAt(position);
    if (!item) break;
    if (CompareNoCase(item->GetElementId(), "329")) controlNumber_ = item->GetValue();
    if (CompareNoCase(item->GetElementId(), "143")) setId_ = TrimRightBlanks(item->GetValue());
  }
  return IdentifyClose(0);
}

uint32_t CInternalTransactionSet::IdentifyElements_EDIFACT(const SegmentControl& header) {
  uint32_t last = 0;
  std::string messageVersion, messageRelease;
  for (int32_t position = 1;; ++position) {
    const CElementToken* item = header.ItemAt(position);
    if (!item) break;
    if (CompareNoCase(item->GetElementId(), "0062")) controlNumber_ = item->GetValue();
    if (!CompareNoCase(item->GetElementId(), "S009")) continue;
    // Message type, version and release sit in the components of S009. Without them the scan stops
    // here, yet IdentifyClose still runs, so the key is built and noted all the same.
    const ElementRecord* components = item->GetComponents();
    if (!components) {
      last = Report(kSeverityError, "CInternalTransactionSet::IdentifyElements_EDIFACT", __LINE__,
                    codes::kMessageTypeWithoutComponents, item->GetElementId());
      break;
    }
    // Components are looked up by their number as text, "1", "2" and on. The first number not
    // found ends the walk, so a component behind a missing number is not seen.
    for (int32_t c = 1;; ++c) {
      const CElementToken* component = components->FindItem(std::to_string(c));
      if (!component) break;
      const std::string& id = component->GetElementId();
      if (CompareNoCase(id, "0065")) setId_ = TrimRightBlanks(component->GetValue());
      if (CompareNoCase(id, "0052")) messageVersion = component->GetValue();
      if (CompareNoCase(id, "0054")) messageRelease = component->GetValue();
    }
  }
  // Version D and release 96A become D96A. The host's version from Initialize is overwritten here,
  // with an empty text when S009 gave neither part.
  version_ = messageVersion + messageRelease;
  return IdentifyClose(last);
}

// Checks the trailer's control number (position 02) and segment count (position 01) against what
// was kept for the set, then sends the closing note. Differences become warnings and
// acknowledgement errors and do not hold back the note. The first non-zero code is returned.
uint32_t CInternalTransactionSet::VerifyTrailer(const SegmentControl& trailer) {
  static const char* kMethod = "CInternalTransactionSet::VerifyTrailer";
  const int32_t actual = segmentCount_ - omittedCount_;
  // A set already marked failed gets neither the checks nor the closing note.
  if (failed_) return 0;
  uint32_t last = 0;
  const std::string number = trailer.GetItemValue(trailer.GetSegmentId(), "02");
  if (!CompareNoCase(number, controlNumber_)) {
    AckError(codes::MessageNumber(codes::kSetControlNumberMismatch));
    last = Report(kSeverityWarning, kMethod, __LINE__, codes::kSetControlNumberMismatch, controlNumber_, number);
  }
  // A count without leading digits reads as 0, which is reported as a difference unless the actual
  // count is 0 too.
  const int32_t recorded = LeadingNumber(trailer.GetItemValue(trailer.GetSegmentId(), "01"));
  if (recorded != actual) {
    AckError(codes::MessageNumber(codes::kSetCountMismatch));
    if (uint32_t rc = Report(kSeverityWarning, kMethod, __LINE__, codes::kSetCountMismatch, std::to_string(recorded),
                             std::to_string(actual));
        rc && !last)
      last = rc;
  }
  // The note in one piece of room: key, two counts of up to 11 characters.
  std::string note;
  // The fixed texts add up to 50 characters, and two counts of 11 make the 72.
  note.reserve(key_.size() + 72);
  Notify(kSeveritySetEnd, note.append("[TRANSACTIONSETKEY:")
                              .append(key_)
                              .append("][ACTUALCOUNT:")
                              .append(std::to_string(actual))
                              .append("][RECORDEDCOUNT:")
                              .append(std::to_string(recorded))
                              .append("]"));
  return last;
}

// ---- writing ----

uint32_t CInternalTransactionSet::SetHeader(std::string_view key, std::string_view component, const ole::Variant& value,
                                            int32_t length) {
  // A missing header segment is not an error: nothing is set and the callers go on.
  if (!headerSegment_) return 0;
  return headerSegment_->SetElementValue(ole::Variant(key), value, ole::Variant(component), length);
}

uint32_t CInternalTransactionSet::SetTrailer(std::string_view key, const ole::Variant& value) {
  if (!trailerSegment_) return 0;
  return trailerSegment_->SetElementValue(ole::Variant(key), value, ole::Variant(""), -1);
}

// The default control number (the set's number + 1) padded to the element's
// minimum length; a number longer than the element's maximum is reported
// and kept whole.
uint32_t CInternalTransactionSet::HeaderControlNumber(std::string_view elementId, bool* present) {
  *present = false;
  // A header without this element leaves *present false and the control number as it was; that is
  // a plain 0, not a failure.
  CInternalDataElement* element = headerSegment_ ? headerSegment_->GetElementByKey(elementId) : nullptr;
  if (!element) return 0;
  *present = true;
  // Widened before the 1 is added, so that the sum cannot overflow 32 bits.
  std::string number = std::to_string(static_cast<int64_t>(setNumber_) + 1);
  // Set number 0 with a minimum length of 4 gives 0001.
  PadLeftZerosTo(&controlNumber_, number, element->GetMinimumLength());
  const uint32_t maximum = element->GetMaximumLength();
  // A maximum of 0 sets no limit. A non-zero code from the report makes both callers return before
  // they write their header elements.
  if (maximum > 0 && controlNumber_.size() > maximum)
    return Report(kSeverityWarning, "CInternalTransactionSet::ControlHeaderDefaults", __LINE__,
                  codes::kControlNumberTooLong, controlNumber_, std::string(elementId));
  return 0;
}

uint32_t CInternalTransactionSet::ControlHeaderDefaults_X12() {
  bool present = false;
  // Goes first because it fills controlNumber_, which is written to the header below.
  uint32_t rc = HeaderControlNumber("329", &present);
  if (rc != 0) return rc;
  SetHeader("143", "", ole::Variant(setId_));
  SetHeader("329", "", ole::Variant(controlNumber_));
  return 0;
}

uint32_t CInternalTransactionSet::ControlHeaderDefaults_EDIFACT() {
  bool present = false;
  uint32_t rc = HeaderControlNumber("0062", &present);
  // Without element 0062 the S009 defaults are left out too, and the result is 0.
  if (rc != 0 || !present) return rc;
  // From here on the first failing element ends the work and its code is returned; the elements
  // set before it stay.
  if ((rc = SetHeader("S009", "0065", ole::Variant(setId_))) != 0) return rc;
  if ((rc = SetHeader("0062", "", ole::Variant(controlNumber_))) != 0) return rc;
  std::string version, release, third;
  if (host_) host_->GuideVersions(&version, &release, &third);
  PadRightToThree(&version, &release);
  // A release longer than three characters is cut, 96AB to 96A for example; the version keeps its
  // own length.
  if (release.size() > 3) release.resize(3);
  // Blank-padded to three: the lengths keep the blanks.
  if ((rc = SetHeader("S009", "0052", ole::Variant(version), static_cast<int32_t>(version.size()))) != 0) return rc;
  if ((rc = SetHeader("S009", "0054", ole::Variant(release), static_cast<int32_t>(release.size()))) != 0) return rc;
  if ((rc = SetHeader("S009", "0051", ole::Variant("UN"))) != 0) return rc;
  if (!third.empty()) {
    if ((rc = SetHeader("S009", "0057", ole::Variant(third))) != 0) return rc;
  }
  return 0;
}

uint32_t CInternalTransactionSet::ControlTrailerDefaults_X12() {
  // The same difference VerifyTrailer checks on reading, so both counts must be final before the
  // trailer is filled.
  SetTrailer("96", ole::Variant(static_cast<int32_t>(segmentCount_ - omittedCount_)));
  // This is the number kept by the header defaults or by AssignControlHeader, which is how header
  // and trailer come to agree.
  SetTrailer("329", ole::Variant(controlNumber_));
  return 0;
}

uint32_t CInternalTransactionSet::ControlTrailerDefaults_EDIFACT() {
  SetTrailer("0074", ole::Variant(static_cast<int32_t>(segmentCount_ - omittedCount_)));
  SetTrailer("0062", ole::Variant(controlNumber_));
  return 0;
}

// Sets one header element for a caller and, when it is the control number element, keeps the value
// in controlNumber_ so that the trailer defaults repeat it. The X12 and EDIFACT forms differ in
// the id they pass as numberId and in the method name reported.
uint32_t CInternalTransactionSet::AssignControlHeader(const ole::Variant& key, const ole::Variant& value,
                                                      const ole::Variant& component, std::string_view numberId,
                                                      const char* method) {
  return Guarded(method, [&]() -> uint32_t {
    if (!headerSegment_) return 0;
    // Every form of "no component" is the simple element's key.
    const ole::Variant simple("");
    const ole::Variant& part = NamesNoComponent(component) ? simple : component;
    CInternalDataElement* element = nullptr;
    // The key is resolved to an element first, so the number is recognised by the element's id and
    // not by how the key was written. A key that cannot be resolved is left to SetElementValue
    // below, whose code is returned.
    if (headerSegment_->GetElementId(key, part, &element) == 0 && element &&
        CompareNoCase(element->GetElementId(), numberId)) {
      std::string text;
      // A value that cannot be turned into text ends the call before the kept number or the
      // segment is changed.
      if (uint32_t rc = VariantToString(value, &text); rc != 0) return Report(kSeverityError, method, __LINE__, rc);
      controlNumber_ = text;
    }
    return headerSegment_->SetElementValue(key, value, part, -1);
  });
}

uint32_t CInternalTransactionSet::AssignControlHeader_X12(const ole::Variant& key, const ole::Variant& value,
                                                          const ole::Variant& component) {
  return AssignControlHeader(key, value, component, "329", "CInternalTransactionSet::AssignControlHeader_X12");
}

uint32_t CInternalTransactionSet::AssignControlHeader_EDIFACT(const ole::Variant& key, const ole::Variant& value,
                                                              const ole::Variant& component) {
  return AssignControlHeader(key, value, component, "0062", "CInternalTransactionSet::AssignControlHeader_EDIFACT");
}

uint32_t CInternalTransactionSet::SelectGuideForVersion(std::string_view agency) {
  // Split after five characters: 004010 gives version 00401 and release 0, while D96A is all
  // version with an empty release. Without a host nothing is selected and 0 is returned.
  std::string_view v = version_;
  std::string_view version = v.substr(0, std::min<size_t>(5, v.size()));
  std::string_view release = v.size() > 5 ? v.substr(5) : std::string_view();
  return host_ ? host_->SelectGuideByVersion(agency, version, release) : 0;
}

}  // namespace tolvex::engine
