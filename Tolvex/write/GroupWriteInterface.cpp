/*
 * Carries a client's calls on a group being written to that group, its host and its security
 * object, and turns their result codes into the client's answers. Header and trailer elements
 * answer 1 or 0, while the security, text-file and task calls turn a failure code into an
 * ole::DispatchException through RaiseLastError. Beginning a set and closing the group run as
 * tasks of the group's host; without a host neither task runs and the answer is null or 0. The
 * object holds just a group reference and a context pointer, and the context may be null.
 */
#include "Tolvex/write/GroupWriteInterface.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/write/SecurityOptions.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

namespace {
constexpr size_t kSetIdField = 255;        // the task record's text field, less its terminator
constexpr int32_t kCreateSetTask = 2044;   // the session's "Create Transaction Set"
constexpr int32_t kCloseGroupTask = 2084;  // the session's "Close Group"
}  // namespace

// The caller's code is the fallback: it stands when there is no context, and again when LastError
// leaves zero in last. The exception carries the low 16 bits of the message number, so the number
// is at most 65535. Callers rely on this never returning; they dereference pointers or end the
// function right after it.
void CGroupWriteInterface::RaiseLastError(uint32_t code) {
  uint32_t last = code;
  std::string text;
  if (context_) context_->LastError(last, text);
  if (!last) last = code;
  throw ole::DispatchException(static_cast<int64_t>(codes::MessageNumber(last) & 0xFFFFu), text);
}

int32_t CGroupWriteInterface::SetHeaderElement(const ole::Variant& key, const ole::Variant& value,
                                               const ole::Variant& compositeKey) {
  // The result follows the report: a nonzero result answers 0, while a zero result, or no context
  // to report to, answers 1 although no element was set.
  if (!group_.Header()) {
    const uint32_t r = context_ ? context_->ReportError(kSeverityError, "CInternalGroup::SetHeaderElement", __FILE__,
                                                        __LINE__, codes::kGroupNoHeader)
                                : 0;
    return r ? 0 : 1;
  }
  // A standard other than X12 or EDIFACT assigns nothing and leaves r at 0, so the call answers 1.
  uint32_t r = 0;
  if (group_.Standard() == kStandardX12)
    r = group_.AssignControlHeader_X12(key, value, compositeKey);
  else if (group_.Standard() == kStandardEdifact)
    r = group_.AssignControlHeader_EDIFACT(key, value, compositeKey);
  return r ? 0 : 1;
}

int32_t CGroupWriteInterface::SetTrailerElement(const ole::Variant& key, const ole::Variant& value,
                                                const ole::Variant& compositeKey) {
  if (!group_.Trailer()) {
    const uint32_t r = context_ ? context_->ReportError(kSeverityError, "CInternalGroup::SetTrailerElement", __FILE__,
                                                        __LINE__, codes::kGroupNoTrailer)
                                : 0;
    return r ? 0 : 1;
  }
  // Unlike the header, the trailer needs no choice by standard; the segment takes the element
  // directly and its nonzero code becomes 0 for the client.
  return group_.Trailer()->SetElementValue(key, value, compositeKey, -1) ? 0 : 1;
}

int16_t CGroupWriteInterface::GetOption(int32_t index) {
  return GetSecurityOption(context_, "CInternalGroup::GetOption", group_.Options(), index);
}

void CGroupWriteInterface::SetOption(int32_t index, int16_t value) {
  // The outcome of the store is not consulted here, so the options are applied even after a
  // refused index or value.
  StoreSecurityOption(context_, "CInternalGroup::SetOption", group_.Options(), index, value);
  ThrowIfFailed(group_.ApplySecurityOptions());
}

void CGroupWriteInterface::CheckTextFileAllowed() {
  if (const uint32_t r = group_.CheckTextPrepared()) RaiseLastError(r);
}

// Exactly 255 characters pass and 256 are refused; an empty identifier passes too. The refusal
// holds even when the report returns 0 or there is no context, because the message number then
// stands in as the result. The caller can therefore test for nonzero alone.
uint32_t CGroupWriteInterface::CheckSetId(const std::string& setId, const char* method) {
  if (setId.size() <= kSetIdField) return 0;
  const uint32_t r = context_
                         ? context_->ReportError(kSeverityError, method, __FILE__, __LINE__, codes::kTaskTextTooLong,
                                                 method, "transaction set id", std::to_string(kSetIdField))
                         : 0;
  return r ? r : codes::MessageNumber(codes::kTaskTextTooLong);
}

ole::ComPtr<ole::Dispatch> CGroupWriteInterface::BeginTransactionset(const std::string& setId, int32_t securityKind) {
  // Kind 1 alone takes the secure name and log text; kinds 0 and 2 are both logged as a plain
  // BeginTransactionset.
  const char* method =
      securityKind == 1 ? "CInternalGroup::BeginSecureTransactionset" : "CInternalGroup::BeginTransactionset";
  TOLVEX_LOG2(kLogInfo, 1, method,
              securityKind == 1 ? "BeginSecureTransactionset called.  Transaction ID = %s"
                                : "BeginTransactionset called.  Transaction ID = %s",
              setId);
  // Checked before the host is looked up, so an overlong identifier raises even for a group
  // without a host.
  if (const uint32_t r = CheckSetId(setId, method)) RaiseLastError(r);
  UnitHost* host = group_.Host();
  if (!host) return nullptr;
  ole::ComPtr<ole::Dispatch> set;
  const uint32_t r = host->RunUnitTask(kCreateSetTask, setId, securityKind, &group_, &set);
  // This code must be tested before the general failure test below, which would otherwise raise it
  // as an error instead of answering with no set.
  if (r == codes::kNothingMore) return nullptr;
  if (r != 0) RaiseLastError(r);
  return set;
}

int32_t CGroupWriteInterface::Close() {
  UnitHost* host = group_.Host();
  if (!host) return 0;
  const uint32_t r = host->RunUnitTask(kCloseGroupTask, {}, 0, &group_, nullptr);
  if (r == 0) return 1;
  if (r == codes::kNothingMore) return 0;
  // No return value is needed after this, since RaiseLastError is declared noreturn.
  RaiseLastError(r);
}

// Shared body of the two public setters; header picks the segment, the method name in the report
// and the code for a missing segment. It answers 1 or throws, so a client never receives 0 from
// it.
int32_t CGroupWriteInterface::SetSecurityElement(bool header, const ole::Variant& key, const ole::Variant& value,
                                                 const ole::Variant& compositeKey) {
  const char* method =
      header ? "CInternalGroup::SetSecurityHeaderElement" : "CInternalGroup::SetSecurityTrailerElement";
  CSectionText* security = group_.GetSecurity();
  // Null covers two cases alike: no security object at all, and a security object that has no such
  // segment.
  CInternalDataSegment* segment =
      security ? (header ? security->SecurityHeader() : security->SecurityTrailer()) : nullptr;
  const uint32_t missing = header ? codes::kNoSecurityHeader : codes::kNoSecurityTrailer;
  if (!segment) {
    // The result of the report is ignored. Even when the report would let the engine go on, the
    // raise follows, as there is no segment to write to.
    if (context_) context_->ReportError(kSeverityError, method, __FILE__, __LINE__, missing);
    RaiseLastError(missing);
  }
  if (const uint32_t r = segment->SetElementValue(key, value, compositeKey, -1)) RaiseLastError(r);
  return 1;
}

int32_t CGroupWriteInterface::SetSecurityHeaderElement(const ole::Variant& key, const ole::Variant& value,
                                                       const ole::Variant& compositeKey) {
  return SetSecurityElement(true, key, value, compositeKey);
}

int32_t CGroupWriteInterface::SetSecurityTrailerElement(const ole::Variant& key, const ole::Variant& value,
                                                        const ole::Variant& compositeKey) {
  return SetSecurityElement(false, key, value, compositeKey);
}

std::string CGroupWriteInterface::GetPlainText() {
  CSectionText* security = group_.GetSecurity();
  // The plain text also asks Held() before giving a file name, a condition the cipher text getter
  // does not have.
  return security && security->Held() ? security->GetPlainTextFile() : std::string();
}

std::string CGroupWriteInterface::GetCipherText() {
  CSectionText* security = group_.GetSecurity();
  return security ? security->GetCipherTextFile() : std::string();
}

void CGroupWriteInterface::SetPlainText(const std::string& fileName) {
  // The precondition comes first, so a group whose text is not prepared raises that error even
  // when it has no security object either.
  CheckTextFileAllowed();
  CSectionText* security = group_.GetSecurity();
  // The raise does not return, which is what keeps the null pointer from reaching the next line.
  if (!security) RaiseLastError(codes::kSecurityUnavailable);
  if (const uint32_t r = security->SetPlainTextFile(fileName)) RaiseLastError(r);
}

void CGroupWriteInterface::SetCipherText(const std::string& fileName) {
  // Same order as for the plain text: prepared text first, then the security object, then its own
  // verdict on the file name.
  CheckTextFileAllowed();
  CSectionText* security = group_.GetSecurity();
  if (!security) RaiseLastError(codes::kSecurityUnavailable);
  if (const uint32_t r = security->SetCipherTextFile(fileName)) RaiseLastError(r);
}

int32_t CGroupWriteInterface::GetCipherTextSize() {
  CSectionText* security = group_.GetSecurity();
  // Without a security object the size is 0, just as the text getters answer with an empty string.
  return security ? static_cast<int32_t>(security->CipherTextSize()) : 0;
}

int32_t CGroupWriteInterface::GetPlainTextSize() {
  CSectionText* security = group_.GetSecurity();
  return security ? static_cast<int32_t>(security->PlainTextSize()) : 0;
}

int32_t CGroupWriteInterface::SetControlVersion(const std::string& agency, const std::string& version,
                                                const std::string& release) {
  TOLVEX_LOG(kLogInfo, 1, "CInternalGroup::SetControlVersion", "SetControlVersion() called");
  UnitHost* host = group_.Host();
  // The group's version is touched only after the selection returned 0, so a failed selection
  // leaves the old version in place.
  if (!host || host->SelectGuideByVersion(agency, version, release) != 0) return 0;
  // The two parts are joined without a separator and the agency is left out: version "004" and
  // release "010" give "004010".
  group_.SetVersion(version + release);
  return 1;
}

}  // namespace tolvex::engine
