#include "Tolvex/write/GroupWriteInterface.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/write/SecurityOptions.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

namespace {
constexpr size_t kSetIdField = 255;  // the task record's text field, less its terminator
}

void CGroupWriteInterface::RaiseLastError(uint32_t code) {
  uint32_t last = code;
  std::string text;
  if (context_) context_->LastError(last, text);
  if (!last) last = code;
  throw ole::DispatchException(static_cast<int64_t>(codes::MessageNumber(last) & 0xFFFFu), text);
}

int32_t CGroupWriteInterface::SetHeaderElement(const ole::Variant& key, const ole::Variant& value,
                                               const ole::Variant& compositeKey) {
  if (!group_.Header()) {
    const uint32_t r = context_ ? context_->ReportError(3, "CInternalGroup::SetHeaderElement", __FILE__, __LINE__,
                                                        codes::kGroupNoHeader)
                                : 0;
    return r ? 0 : 1;
  }
  uint32_t r = 0;
  if (group_.Standard() == 1) r = group_.AssignControlHeader_X12(key, value, compositeKey);
  else if (group_.Standard() == 2) r = group_.AssignControlHeader_EDIFACT(key, value, compositeKey);
  return r ? 0 : 1;
}

int32_t CGroupWriteInterface::SetTrailerElement(const ole::Variant& key, const ole::Variant& value,
                                                const ole::Variant& compositeKey) {
  if (!group_.Trailer()) {
    const uint32_t r = context_ ? context_->ReportError(3, "CInternalGroup::SetTrailerElement", __FILE__, __LINE__,
                                                        codes::kGroupNoTrailer)
                                : 0;
    return r ? 0 : 1;
  }
  return group_.Trailer()->SetElementValue(key, value, compositeKey, -1) ? 0 : 1;
}

int16_t CGroupWriteInterface::GetOption(int32_t index) {
  return GetSecurityOption(context_, "CInternalGroup::GetOption", group_.Options(), index);
}

void CGroupWriteInterface::SetOption(int32_t index, int16_t value) {
  StoreSecurityOption(context_, "CInternalGroup::SetOption", group_.Options(), index, value);
  ThrowIfFailed(group_.ApplySecurityOptions());
}

void CGroupWriteInterface::CheckTextFileAllowed() {
  if (const uint32_t r = group_.CheckTextPrepared()) RaiseLastError(r);
}

uint32_t CGroupWriteInterface::CheckSetId(const std::string& setId, const char* method) {
  if (setId.size() <= kSetIdField) return 0;
  const uint32_t r = context_ ? context_->ReportError(3, method, __FILE__, __LINE__, codes::kTaskTextTooLong, method,
                                                      "transaction set id", std::to_string(kSetIdField))
                              : 0;
  return r ? r : codes::MessageNumber(codes::kTaskTextTooLong);
}

}  // namespace tolvex::engine
