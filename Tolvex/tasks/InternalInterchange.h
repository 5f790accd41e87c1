#pragma once
// CInternalInterchange: one interchange session of an engine. It reads one
// EDI file against a guideline (operation 0), builds and writes one
// (operation 1) or only serves a guideline's tables (operation 2). Every
// public operation runs as a task of its CTaskManager base through DoTask;
// the session owns its control options, delimiters, translator handle,
// temporary storage and stream, step table and guideline link. Model objects
// reach it through InterchangeContext, the guideline manager through
// GuideUser, the session collection through IInterchangeSession.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/frame/InternalInterchanges.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/read/InterchangeReader.h"
#include "Tolvex/tasks/TaskManager.h"
#include "Tolvex/tasks/TranslatorHandle.h"
#include "Tolvex/validation/Controls.h"
#include "Tolvex/validation/InternalSetsTable.h"

namespace tolvex::engine {

class CTempStorage;
class CTempStream;
class CImpGuideObject;
class CImpGuideSet;
class CInterchangeWriter;
class CSessionWriteHost;
class CSessionUnitHost;
class CInternalSetsTable;
class CInternalInterchange;

// What the automation side keeps with a session for the session's life.
class SessionAttachment {
 public:
  virtual ~SessionAttachment() = default;
};

// The sefSetsTable object over a session's step table with the session as
// the owner that loads sets into it (the automation area's, set by WireEngine).
using SetsTableMaker = ole::ComPtr<ole::Dispatch> (*)(CInternalInterchange& session);
void SetSetsTableMaker(SetsTableMaker maker);

// Indexes of an interchange's Property; 0 to 2 are Property_Agency,
// Property_Handle and Property_CaptureFile of the type library.
enum InterchangeProperty : int32_t {
  kPropAgency = 0,            // the standard
  kPropHandle = 1,            // the handle of log lines and events
  kPropCaptureFile = 2,       // the file of the last CaptureBlock
  kPropOutputForm = 3,        // 1 EDI, 2 XML
  kPropBinaryInput = 4,       // whether the input holds a binary segment
  kPropSecurityAccount = 5,   // the account of secured sections' keys
  kPropKeyContainer = 6,      // the crypt engine's key container
  kPropVersion = 7,           // the version the reader expects
  kPropControlVersion = 771,  // "agency|version" (SetControlVersion)
};

// Segment kind of a session that has no current segment.
inline constexpr int32_t kNoSegmentKind = 2999;

class CInternalInterchange : public IInterchangeSession,
                             public CTaskManager,
                             public InterchangeContext,
                             public GuideUser {
 public:
  explicit CInternalInterchange(CediEngine* engine);
  ~CInternalInterchange() override;

  // ---- IInterchangeSession ----
  uint32_t Initialize(CInternalInterchanges* collection, int32_t handle, const std::string& fileName,
                      int16_t operation) override;
  void Terminate() override { TerminateSession(); }
  uint32_t StartWithNewFile(const std::string& fileName) override;
  std::string GetFileName() const override { return fileName_; }
  int16_t GetOperation() const override { return operation_; }

  // ---- the session ----
  uint32_t StartInterchange();
  uint32_t InitRead(const std::string& fileName);
  uint32_t InitWrite(const std::string& fileName);
  // Writes a generated interchange (when one was begun) and terminates;
  // the first failure is the result, and 3027 fires only after a complete write.
  uint32_t EndInterchange();
  // Releases what the session opened; the first failure of the output copy.
  uint32_t TerminateSession(bool copyOutput = true);
  uint32_t ClearTables();
  void EventLog(const std::string& method, const std::string& message);
  uint32_t CreateTempStream(const std::string& prefix, CTempStream** out);
  void ReleaseTempStream(CTempStream* stream);
  bool HasInputFile() const override;
  // The standard named by the current guideline's agency (1 X12, 2 EDIFACT).
  uint32_t GetGuideStandard(int32_t* standard);

  CImpGuideObject* GetImpGuideObject() const;
  void SelectImpGuide(CImpGuideSet* set);
  bool IsStandardVersionLoaded(const std::string& agency, const std::string& version);
  CInternalSegmentsTable* GetSegmentsTable() const;
  CInternalElementsTable* GetElementsTable() const;
  CInternalCodesTable* GetCodesTable() const;
  CInternalCompositesTable* GetCompositesTable() const;

  // Reports a refusal of work this engine does not do yet (always fails).
  uint32_t NotBuilt(const char* what);
  // Reports at severity 3 under the dispatcher's name; the report's result.
  uint32_t ReportTask(int32_t line, uint32_t code, std::string_view t1 = {}, std::string_view t2 = {},
                      std::string_view t3 = {});

  // ---- what the operations read directly ----
  CControls& Controls() { return controls_; }
  InterchangeDelimiters& GetDelimiters() { return delimiters_; }
  CImpGuideLink& Link() { return *guideLink_; }
  CInternalSetsTable& SetsTable() { return setsTable_; }
  const std::string& WantedVersion() const { return wantedVersion_; }
  std::string GetControlNumber() const { return headerValues_[0]; }
  void SetControlNumber(const std::string& number) { headerValues_[0] = number; }
  // Groups (or, without groups, transaction sets) begun in the interchange
  // being written; 0 when nothing is written.
  int32_t WriterCount() const;
  // The session's output stream (none once terminated).
  CTempStream* OutputStream() const { return interchangeStream_; }
  // The writers of a generate session (none before the first write).
  CInterchangeWriter* Writer() const { return writer_.get(); }
  // Loads a set into the step table from the current guideline (the
  // sefSetsTable object's LoadTransactionSet); the engine's last error text.
  uint32_t LoadTransactionSet(const std::string& agency, const std::string& version, const std::string& setId);
  std::string LastErrorText();
  std::unique_ptr<SessionAttachment>& Attachment() { return attachment_; }
  int32_t CurrentGuideHandle() const { return guideLink_->GetCurrentHandle(); }
  // The read side of the session.
  CInterchangeReader& Reader() { return *reader_; }
  int32_t ReaderState() const { return reader_->ReaderState(); }
  int32_t LastSegmentKind() const { return reader_->LastSegmentKind(); }
  SegmentControl* CurrentSegment() const { return reader_->CurrentSegment(); }
  int32_t ShowSegment() const { return reader_->ShowSegment(); }

  // ---- InterchangeContext ----
  int32_t Standard() const override { return controls_.Standard(); }
  int32_t Option(int32_t index) const override { return controls_.Option(index); }
  DelimiterView Delimiters() const override { return delimiters_.View(); }
  GuidelineLookup* Guideline() override;
  SegmentRulesKeep* RulesKeep() override;
  uint32_t ReportError(int32_t severity, const char* method, const char* file, int32_t line, uint32_t code,
                       std::string_view text1 = {}, std::string_view text2 = {}, std::string_view text3 = {},
                       std::string_view text4 = {}) override;
  void LastError(uint32_t& code, std::string& text) override;
  void AckGroupError(std::string_view groupKey, uint32_t messageNumber) override;
  void AckTransactionSetError(std::string_view setKey, uint32_t messageNumber) override;
  void AckSegmentError(std::string_view segmentId, int32_t position, std::string_view runningCount,
                       std::string_view loopId, int32_t loopPosition, uint32_t messageNumber) override;
  void AckElementError(std::string_view segmentId, std::string_view position, std::string_view runningCount,
                       std::string_view elementPosition, std::string_view componentPosition, std::string_view reference,
                       std::string_view value, uint32_t messageNumber) override;

  // ---- GuideUser ----
  CImpGuideLink& GuideLink() override { return *guideLink_; }
  bool GuideOption(int32_t index) const override { return controls_.Option(index) != 0; }
  void ClearGuideSteps() override { setsTable_.ReleaseSteps(); }

 protected:
  uint32_t DoTask(int32_t code, TaskRecord* record) override;

  // The reading and writing work behind the tasks (the reader's and the
  // writers'; ReadBranches.cpp and WriteBranches.cpp).
  virtual uint32_t GetNextSegment();
  virtual uint32_t GetFirstRecord();
  virtual uint32_t LoadSEF();
  virtual uint32_t ExportBlock(int32_t size);
  virtual uint32_t CreateDataSegment(const SegmentControl& record, ole::ComPtr<ole::Dispatch>* out);
  virtual uint32_t SelectGuideByVersion(const std::string& agency, const std::string& version,
                                        const std::string& industry);
  virtual uint32_t VerifyValue(const std::string& value, const std::string& dataType);
  // The precondition of every write task (0x8000305D outside a generate session).
  virtual uint32_t PrepareForWrite(const char* methodName);
  virtual uint32_t WriteTask(int32_t code, TaskRecord* record, TaskResult& result);
  // Appended files, sending, acknowledgements and delivery notices (tasks
  // 2074-2081); reached through WriteTask.
  virtual uint32_t DeliveryTask(int32_t code, TaskRecord* record, TaskResult& result);
  virtual uint32_t WriteToFile(int32_t xmlFlag, int32_t commitFlag);
  virtual uint32_t CloseWrite(int32_t xmlFlag);
  // Whether a generated interchange was begun (a writer exists).
  virtual bool HasWriter() const;

  bool controlHeaderAnalysed_ = false;

 private:
  friend class CSessionWriteHost;
  friend class CSessionUnitHost;
  uint32_t WriteBranch(int32_t code, TaskRecord& record, TaskResult& result);
  // The secured forms 1 and 2: X12 only (0x80003092), and only with a crypt
  // engine (12442).
  uint32_t SecuredBegin(int32_t standard, int32_t securityForm, const char* method);
  uint32_t PrepareGuideForWrite();
  ole::ComPtr<ole::Dispatch> SetsTableObject();
  void LoadDependencyList();
  uint32_t RunBranch(int32_t code, TaskRecord* record, TaskResult& result);
  // The branches of the reading loop's codes, which hand back at most a number.
  uint32_t RunReadingBranch(int32_t code, TaskResult& result);
  uint32_t GetProperty(TaskRecord* record, TaskResult& result);
  uint32_t SetProperty(TaskRecord* record);
  uint32_t SetDelimiter(int32_t code, const std::string& value);
  uint32_t StepOrEnd(uint32_t result);

  std::string exportFileName_;
  std::string wantedVersion_;
  std::string loadedVersion_;
  CControls controls_;
  std::unique_ptr<SegmentControl> currentControlSegment_;
  int32_t readerState_ = 0;
  int16_t operation_ = 99;
  int32_t setTableReady_ = 1;
  int32_t showSegment_ = 0;
  bool closed_ = true;  // no file open (before the start, after the end)
  std::string standardImplementation_;
  std::unique_ptr<CTempStorage> tempStorage_;
  CInternalSetsTable setsTable_;
  std::map<std::string, std::string> setControlNumbers_;
  InterchangeDelimiters delimiters_;
  std::array<int32_t, 3> setupValues_{};
  int32_t setCount_ = 0;
  int32_t groupCount_ = 0;
  int32_t lastSegmentKind_ = -1;
  int32_t segmentPosition_ = 0;
  std::array<std::string, 4> headerValues_;
  std::unique_ptr<CImpGuideLink> guideLink_;
  std::unique_ptr<SegmentRulesKeep> rulesKeep_;
  std::string fileName_;
  CTranslatorHandle translator_;
  CTempStream* interchangeStream_ = nullptr;  // owned by tempStorage_
  std::unique_ptr<CInterchangeReader> reader_;
  // Writing: the hosts the writers and model units see, then the writers
  // (which go first).
  std::unique_ptr<CSessionUnitHost> unitHost_;
  std::unique_ptr<CSessionWriteHost> writeHost_;
  std::unique_ptr<CInterchangeWriter> writer_;
  bool freshWriter_ = false;  // the last write preparation began the interchange
  int32_t looseSetCount_ = 0;
  std::unique_ptr<SessionAttachment> attachment_;
};

// The security account and key container texts of the process (properties
// 5 and 6 of every interchange).
std::string& SecurityAccountText();
std::string& KeyContainerText();

}  // namespace tolvex::engine
