#include "Tolvex/write/GroupWriteInterface.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalGroup.h"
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
  if (index < 0 || index > 3) {
    if (context_)
      context_->ReportError(3, "CInternalGroup::GetOption", __FILE__, __LINE__, codes::kBadOptionIndex,
                            std::to_string(index));
    return 0;
  }
  return group_.Options()[static_cast<size_t>(index)] ? 1 : 0;
}

void CGroupWriteInterface::SetOption(int32_t index, int16_t value) {
  const char* method = "CInternalGroup::SetOption";
  if (index < 0 || index > 3) {
    if (context_)
      context_->ReportError(3, method, __FILE__, __LINE__, codes::kBadOptionIndex, std::to_string(index));
  } else if (value != 0 && value != 1) {
    if (context_)
      context_->ReportError(3, method, __FILE__, __LINE__, codes::kBadOptionValue, std::to_string(value));
  } else {
    group_.Options()[static_cast<size_t>(index)] = value;
  }
  if (const uint32_t r = group_.ApplySecurityOptions()) {
    std::string text;
    FormatErrorText(&text, r);
    throw ole::DispatchException(static_cast<int64_t>(codes::MessageNumber(r) & 0xFFFFu), text);
  }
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
