/*
 * Turns an error code and its insertions into a message text, files it, logs it and tells the
 * caller whether to stop. AddError drives this: it composes the text, hands it to
 * SetLastErrorMessage for storage, applies the two code lists, then counts by the resulting
 * severity. The code lists affect only errors added after they are set. The readers at the end
 * work on the stored list, except GetLastErrorMessage, which answers from a separate copy of the
 * newest message.
 */
#include "Tolvex/frame/InternalErrors.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/MessageTexts.h"
#include "platform/module/module.h"
#include "platform/ole/facade.h"

namespace tolvex::engine {

CInternalErrors::~CInternalErrors() {
  try {
    // An exception leaving a destructor would terminate the process, so it ends in the log.
    Clear();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalErrors::~CInternalErrors");
  }
}

// Answers 0 to go on, the message number to stop, or kFrameworkException when an exception was
// caught on the way.
uint32_t CInternalErrors::AddError(int32_t severity, const char* sourceFile, int32_t line, std::string* text,
                                   int32_t* fire, uint32_t* code, std::string_view t1, std::string_view t2,
                                   std::string_view t3, std::string_view t4) {
  return Guarded("CInternalErrors::AddError", [&]() -> uint32_t {
    int32_t fireFlag = 1;
    const char* prefix = "LOGGED_UNKNOWN: ";
    std::string description;
    // Severity goes in by address, so the steps below use whatever ComposeMessage leaves in it.
    uint32_t number = ComposeMessage(&description, &severity, code ? *code : 0, t1, t2, t3, t4);
    if (code) *code = number;
    std::string composed = "[DESCRIPTION:" + description + "][CODE:" + std::to_string(number) + "]";
    // Filed before the code lists apply: a warning whose number is in list 1 is stored as a
    // warning but counted and logged as an error.
    SetLastErrorMessage(severity, number, composed);
    const std::string key = std::to_string(number);
    if (!codeList1_.empty() && codeList1_.count(key)) severity = kSeverityError;
    if (!codeList2_.empty() && codeList2_.count(key)) fireFlag = 0;
    uint32_t result = 0;
    int32_t level = kLogInfo;
    switch (severity) {
      case kSeverityNotify:
        ++notifyCount_;
        prefix = "LOGGED_NOTIFY: ";
        break;
      case kSeverityWarning:
        ++warningCount_;
        // Without an owner a warning lets the caller go on, while an error stops it.
        result = owner_ && owner_->BreakOnWarnings() ? number : 0;
        prefix = "LOGGED_WARNING: ";
        level = kLogWarning;
        break;
      case kSeverityError:
        ++errorCount_;
        result = !owner_ || owner_->BreakOnErrors() ? number : 0;
        prefix = "LOGGED_ERROR: ";
        level = kLogError;
        break;
      default:
        ++unknownCount_;
        result = number;
        break;
    }
    LogWrite(level, 0, "CInternalErrors::AddError", sourceFile ? sourceFile : "", line, prefix + composed);
    if (text) *text = std::move(composed);
    if (fire) *fire = fireFlag;
    return result;
  });
}

void CInternalErrors::SetLastErrorMessage(int32_t severity, uint32_t number, const std::string& text) {
  try {
    auto error = std::make_unique<CInternalError>(severity, number, text);
    // Set before the capacity test, so the last message and number also cover an error the full
    // list drops.
    lastMessage_ = error->GetDescription();
    lastNumber_ = error->GetNumber();
    if (errors_.size() >= kCapacity) {
      TOLVEX_LOG(kLogInfo, 0, "CInternalErrors::SetLastErrorMessage", "Too many errors." + lastMessage_);
      return;
    }
    errors_.push_back(std::move(error));
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalErrors::SetLastErrorMessage");
  }
}

void CInternalErrors::GetLastErrorMessage(uint32_t* number, std::string* text) const {
  if (number) *number = lastNumber_;
  if (text) *text = lastMessage_;
}

void CInternalErrors::SetCodeList(const std::string& text, std::set<std::string>* list) {
  list->clear();
  size_t start = 0;
  // "5001;;5003" gives "5001", "" and "5003"; a trailing semicolon adds nothing. Entries are not
  // trimmed and must equal the decimal number exactly, so " 5001" does not match.
  while (start <= text.size()) {
    size_t semi = text.find(';', start);
    if (semi == std::string::npos) {
      if (start < text.size()) list->insert(text.substr(start));
      break;
    }
    list->insert(text.substr(start, semi - start));
    start = semi + 1;
  }
}

int32_t CInternalErrors::SetCodeList1(const std::string& text) {
  SetCodeList(text, &codeList1_);
  return 0;
}

int32_t CInternalErrors::SetCodeList2(const std::string& text) {
  SetCodeList(text, &codeList2_);
  return 0;
}

// The last message and number and both code lists survive this.
void CInternalErrors::Clear() {
  while (!errors_.empty()) errors_.pop_back();  // newest first
  notifyCount_ = warningCount_ = errorCount_ = unknownCount_ = 0;
}

const CInternalError* CInternalErrors::ErrorAt(int32_t index) const {
  if (index < 1 || index > GetCount()) return nullptr;
  return errors_[static_cast<size_t>(index - 1)].get();
}

ole::ComPtr<ole::Dispatch> CInternalErrors::GetError(int32_t index) {
  try {
    // Indexes count from 1: zero or below raises an exception, while one past the end answers
    // nullptr.
    if (index <= 0) {
      uint32_t result = owner_ ? owner_->ReportError(kSeverityError, "CediErrors::GetError", __FILE__, __LINE__,
                                                     codes::kEngineErrorIndex)
                               : codes::kEngineErrorIndex;
      // An exception is raised in every case; with the engine not breaking
      // on errors it still carries the number it reported.
      if (result == 0) result = codes::kEngineErrorIndex;
      throw ole::ModuleStringException(ThisModule(), static_cast<uint16_t>(result));
    }
    if (index > GetCount()) return nullptr;
    return HandOutFacade("CediError", errors_[static_cast<size_t>(index - 1)].get(), 0);
  } catch (const ole::DispatchException&) {
    // Passed on unchanged, since the handler below would turn it into nullptr.
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediErrors::GetError");
    return nullptr;
  }
}

// Unlike GetLastErrorMessage, this is empty after Clear and leaves out errors dropped at capacity.
std::string CInternalErrors::GetLastError() const {
  try {
    return errors_.empty() ? std::string() : errors_.back()->GetDescription();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediErrors::GetError");
    return std::string();
  }
}

}  // namespace tolvex::engine
