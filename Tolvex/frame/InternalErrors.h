#pragma once
// The engine's error list: every error, warning and notice its operations
// reported, the last error for the dispatch exceptions of the engine's
// methods, the counters by severity, and the two code lists (list 1 raises
// a report to an error, list 2 keeps a report from firing its event).
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/codes/Severities.h"
#include "Tolvex/frame/InternalObject.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

// What the error list needs of the engine that owns it.
class ErrorListOwner {
 public:
  virtual int32_t BreakOnErrors() const = 0;
  virtual int32_t BreakOnWarnings() const = 0;
  // The central error report (files the error, fires its events).
  virtual uint32_t ReportError(int32_t severity, const char* method, const char* sourceFile, int32_t line,
                               uint32_t code, std::string_view t1 = {}, std::string_view t2 = {},
                               std::string_view t3 = {}, std::string_view t4 = {}) = 0;

 protected:
  ~ErrorListOwner() = default;
};

class CInternalError : public CInternalObject {
 public:
  CInternalError(int32_t severity, uint32_t number, std::string description)
      : severity_(severity), number_(number), description_(std::move(description)) {}
  int32_t GetSeverity() const { return severity_; }
  uint32_t GetNumber() const { return number_; }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(std::string d) { description_ = std::move(d); }

 private:
  int32_t severity_;
  uint32_t number_;
  std::string description_;
};

class CInternalErrors : public CInternalObject {
 public:
  // The list stores at most this many errors.
  static constexpr size_t kCapacity = 1001;

  explicit CInternalErrors(ErrorListOwner* owner = nullptr) : owner_(owner) {}
  ~CInternalErrors() override;
  void SetOwner(ErrorListOwner* owner) { owner_ = owner; }
  ErrorListOwner* GetOwner() const { return owner_; }

  // Files one report: composes "[DESCRIPTION:...][CODE:n]" into text, sets
  // code to the message number, fire to 0 when code list 2 holds it, counts
  // and logs it. Answers the number when the owner breaks on the final
  // severity (always for a severity outside 1..3), else 0; 12204 after an
  // exception.
  uint32_t AddError(int32_t severity, const char* sourceFile, int32_t line, std::string* text, int32_t* fire,
                    uint32_t* code, std::string_view t1 = {}, std::string_view t2 = {}, std::string_view t3 = {},
                    std::string_view t4 = {});
  // Stores one error (the last error even when the list is full).
  void SetLastErrorMessage(int32_t severity, uint32_t number, const std::string& text);
  void GetLastErrorMessage(uint32_t* number, std::string* text) const;
  // The text's ";"-separated pieces, taken as they are. 0.
  int32_t SetCodeList1(const std::string& text);
  int32_t SetCodeList2(const std::string& text);
  // Deletes every stored error and zeroes the counters; the last error stays.
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(errors_.size()); }
  // Errors.Error(index): index < 1 reports 12083 and raises; above the count
  // gives null; else a new ediError over the stored error.
  ole::ComPtr<ole::Dispatch> GetError(int32_t index);
  // The newest stored error's description, or "".
  std::string GetLastError() const;
  // The stored error at 1-based index, or null.
  const CInternalError* ErrorAt(int32_t index) const;

  int32_t NotifyCount() const { return notifyCount_; }
  int32_t WarningCount() const { return warningCount_; }
  int32_t ErrorCount() const { return errorCount_; }
  int32_t UnknownCount() const { return unknownCount_; }

 private:
  static void SetCodeList(const std::string& text, std::set<std::string>* list);

  ErrorListOwner* owner_;
  std::set<std::string> codeList1_;
  std::set<std::string> codeList2_;
  uint32_t lastNumber_ = 0;
  int32_t notifyCount_ = 0;
  int32_t warningCount_ = 0;
  int32_t errorCount_ = 0;
  int32_t unknownCount_ = 0;
  std::string lastMessage_;
  std::vector<std::unique_ptr<CInternalError>> errors_;
};

}  // namespace tolvex::engine
