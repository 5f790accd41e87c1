#pragma once
// The engine of one open guideline document: owns the SEF document, holds the
// four options, turns message codes into reports and relays the model's
// progress and messages to its owner (the notification sink).
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/shared/ModelReporter.h"
#include "editor/SefCore_Global/EditorCodes.h"
#include "editor/SefCore_Global/SefDocumentLink.h"

namespace tolvex::editor {

class CManager;
class CNotificationSink;
class CTypeSection;

// The engine's error holder; nothing in the model fills it.
struct CoError {
  void* object = nullptr;
  std::string text1;
  std::string text2;
};

class CoSefEngine : public sef::CModelReporter {
 public:
  // OS version codes.
  enum OsVersionCode : int32_t { kOsUnknown = 1, kOs9x = 2, kOsNt = 3 };

  // owner receives the notifications (may be null); manager defaults to the
  // process's.
  explicit CoSefEngine(CNotificationSink* owner, CManager* manager = nullptr);
  virtual ~CoSefEngine();
  CoSefEngine(const CoSefEngine&) = delete;
  CoSefEngine& operator=(const CoSefEngine&) = delete;

  // Loads a guideline: negative on failure (already reported).
  int32_t Import(const std::string& path);
  // Writes the guideline: negative on failure, the old file then untouched.
  int32_t SaveToFile(const std::string& path);
  // Empties the document (pane 5).
  int32_t Close();

  void SetOption(int16_t id, int16_t value);
  int32_t GetOption(int32_t id) const;

  int32_t Notify(int32_t code, int32_t value, int32_t spare, const std::string& text);

  // A report: as many arguments as the code's flag bits say. 0 for severity
  // 1 and 2, the string id with bit 31 set otherwise.
  int32_t ReportError(int32_t severity, const char* sourceFile, int32_t line, uint32_t code,
                      const std::vector<std::string>& args = {});
  int32_t ReportException(const std::exception& e, const char* sourceFile, int32_t line) override;
  // The line reader's reports.
  int32_t ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) override;
  // The text of a code with its arguments; false when the library lacks it.
  bool FormatErrorText(std::string& text, uint32_t& stringId, uint32_t code, const std::vector<std::string>& args);
  uint32_t GetLastCode() const { return lastCode_; }
  const std::string& GetLastReport() const { return lastReport_; }

  int32_t OSVersion(int32_t& code);
  int32_t GetOsVersion() const { return osVersion_; }

  std::string GetIniName() const { return Header(HeaderField::kIniName); }
  void SetIniName(const std::string& v) { SetHeader(HeaderField::kIniName, v); }
  std::string GetAgency() const { return Header(HeaderField::kIniAgency); }
  void SetAgency(const std::string& v) { SetHeader(HeaderField::kIniAgency, v); }
  std::string GetFunctionalGroupVersion() const { return Header(HeaderField::kIniGroupVersion); }
  void SetFunctionalGroupVersion(const std::string& v) { SetHeader(HeaderField::kIniGroupVersion, v); }
  std::string GetStandardImplementation() const { return Header(HeaderField::kIniImplementation); }
  void SetStandardImplementation(const std::string& v) { SetHeader(HeaderField::kIniImplementation, v); }
  std::string GetIniDescription() const { return Header(HeaderField::kIniDescription); }
  void SetIniDescription(const std::string& v) { SetHeader(HeaderField::kIniDescription, v); }
  // Blanks trimmed on both sides; empty without a .VER record.
  std::string GetVersion() const;
  void SetVersion(const std::string& v) { SetHeader(HeaderField::kVersion, v); }
  bool GetLoopSequenceFlag() const { return Flag(StdFlag::kLoopSequence); }
  void SetLoopSequenceFlag(int32_t v) { SetFlag(StdFlag::kLoopSequence, v); }
  bool GetRepeatingElementsFlag() const { return Flag(StdFlag::kRepeatingElements); }
  void SetRepeatingElementsFlag(int32_t v) { SetFlag(StdFlag::kRepeatingElements, v); }
  bool GetFixedLengthFlag() const { return Flag(StdFlag::kFixedLength); }
  void SetFixedLengthFlag(int32_t v) { SetFlag(StdFlag::kFixedLength, v); }
  bool IsX12() const { return GetAgency() == "X"; }
  bool IsEdifact() const { return GetAgency() == "UN"; }

  CTypeSection* GetElementTable() const { return Table(SectionId::kElms); }
  CTypeSection* GetSegmentTable() const { return Table(SectionId::kSegs); }
  CTypeSection* GetCompositeTable() const { return Table(SectionId::kComs); }
  CTypeSection* GetTransactionsetTable() const { return Table(SectionId::kSets); }
  CTypeSection* GetCodeTable() const { return Table(SectionId::kCodes); }
  CTypeSection* GetObjVarsTable() const { return Table(SectionId::kObjVars); }
  CTypeSection* GetTextComsTable() const { return Table(SectionId::kTextComs); }
  CTypeSection* GetTextElmsTable() const { return Table(SectionId::kTextElms); }
  CTypeSection* GetTextSegsTable() const { return Table(SectionId::kTextSegs); }
  CTypeSection* GetTextSetsTable() const { return Table(SectionId::kTextSets); }
  CTypeSection* GetValListsTable() const { return Table(SectionId::kValLists); }
  CTypeSection* GetValRefsTable() const { return Table(SectionId::kValRefs); }
  CTypeSection* GetSemRefsTable() const { return Table(SectionId::kSemRefs); }
  CTypeSection* GetPrivatesTable() const { return Table(SectionId::kPrivates); }
  CTypeSection* Table(SectionId id) const { return document_ ? document_->GetSection(id) : nullptr; }

  CSefDocumentLink* GetDocument() const { return document_.get(); }
  CManager* GetManager() const { return manager_; }
  CNotificationSink* GetOwner() const { return owner_; }

 private:
  std::string Header(HeaderField field) const { return document_ ? document_->GetHeaderField(field) : std::string(); }
  void SetHeader(HeaderField field, const std::string& v) {
    if (document_) document_->SetHeaderField(field, v);
  }
  bool Flag(StdFlag flag) const { return document_ && document_->GetStdFlag(flag) != 0; }
  void SetFlag(StdFlag flag, int32_t v) {
    if (document_) document_->SetStdFlag(flag, v >= 1 ? 1 : 0);
  }

  int32_t osVersion_ = kOsUnknown;
  int32_t options_[4] = {0, 0, 0, 1};
  uint32_t lastCode_ = 0;
  std::string lastReport_;
  CManager* manager_;
  std::unique_ptr<CSefDocumentLink> document_;
  std::unique_ptr<CoError> errorHolder_;
  CNotificationSink* owner_;
  int32_t lastPercent_ = 0;
};

}  // namespace tolvex::editor
