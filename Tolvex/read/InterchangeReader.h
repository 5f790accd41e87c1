#pragma once
// CInterchangeReader: the read side of one interchange session. It opens the
// EDI file through its CTranslateText, sets the reader up from the
// guideline's control header, fetches segments, filters them by the skip
// flags, steps them through the read state machine of the standard (X12 or
// EDIFACT) and keeps what the session reports of the read: the reader state,
// the last segment kind, the show flag and the current segment record.
//
// The session that owns it passes its parts (engine, context, guideline
// user, controls, delimiters, step table). Its groups and transaction sets
// are the model's (ModelReadUnits.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/frame/ControlNumberSet.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/read/ReadUnits.h"
#include "Tolvex/read/TranslateText.h"
#include "Tolvex/validation/Controls.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/module/module.h"

namespace tolvex::engine {

class CediEngine;
class CImpGuideManager;
class CImpGuideObject;
class CImpGuideSet;
class CModelReadUnits;

// Segment kinds of the read state machines.
enum SegmentKind : int32_t {
  kKindNone = 0,
  kKindBasic = 1,
  kKindSetTrailer = 9,
  kKindMailbagAck = 11,
  kKindMailbagTrailer = 12,
  kKindInterchangeHeader = 13,
  kKindControlAck = 14,
  kKindGroupHeader = 15,
  kKindSetHeader = 16,
  kKindSetSecurityHeader = 17,
  kKindGroupSecurityTrailer = 18,
  kKindGroupSecurityHeader = 19,
  kKindGroupTrailer = 20,
  kKindMailbagHeader = 21,
  kKindInterchangeTrailer = 22,
  kKindSetSecurityTrailer = 24,
  kKindS3E = 27,
  kKindS3S = 28,
  kKindS4S = 29,
  kKindS4E = 30,
  kKindTA3 = 34,
  kKindISB = 35,
  kKindISE = 36,
  kKindUIB = 2017,
  kKindUIZ = 2018,
  kKindUIH = 2019,
  kKindUIT = 2020,
  kKindUNA = 2021,
  kKindUNO = 2022,
  kKindUNP = 2023,
  kKindFailed = 2999,
};

// Reader states.
inline constexpr int32_t kStateStart = 100;
inline constexpr int32_t kStateMailbag = 101;
inline constexpr int32_t kStateMailbagDone = 103;
inline constexpr int32_t kStateAfterInterchange = 105;
inline constexpr int32_t kStateStopped = 666;
inline constexpr int32_t kStateDone = 777;

struct ReaderParts {
  CediEngine* engine = nullptr;
  InterchangeContext* context = nullptr;
  GuideUser* user = nullptr;
  // The options and standard the context's Option and Standard answer.
  CControls* controls = nullptr;
  InterchangeDelimiters* delimiters = nullptr;
  CInternalSetsTable* setsTable = nullptr;
};

class CInterchangeReader {
 public:
  explicit CInterchangeReader(const ReaderParts& parts);
  virtual ~CInterchangeReader();
  CInterchangeReader(const CInterchangeReader&) = delete;
  CInterchangeReader& operator=(const CInterchangeReader&) = delete;

  // The session's handle, file and operation (0 read, 1 write, 2 tables);
  // takes a translator handle.
  uint32_t Start(int32_t handle, const std::string& fileName, int16_t operation);
  // Ends the translator and forgets the read.
  void End();

  // ---- import step ----
  uint32_t LoadSEF();
  uint32_t AnalyzeControlHeader();
  uint32_t AnalyzeControlHeader_X12();
  uint32_t AnalyzeControlHeader_EDIFACT();

  // ---- reading ----
  uint32_t Activate();
  uint32_t Stabilize();
  uint32_t GetFirstRecord();
  uint32_t GetNextSegment();
  uint32_t ReadNextRecord(std::unique_ptr<SegmentControl>* record, std::string* version);
  void StopReading() { readerState_ = kStateStopped; }
  uint32_t ExportBlock(int32_t count);

  // ---- guidelines ----
  uint32_t GetStandard(int32_t* standard);
  uint32_t SelectStandardGuide();
  uint32_t SelectGuideByVersion(const std::string& agency, const std::string& version, const std::string& release);
  uint32_t SelectGuideByAgency();
  uint32_t CheckControlSegmentsDefined();

  // ---- state machines ----
  uint32_t DoNextStep(SegmentControl& segment, int32_t* process);
  uint32_t DoNextStep_X12(SegmentControl& segment, int32_t* process);
  uint32_t CheckSegment_X12(SegmentControl& segment, const std::string& status, int32_t* kind, int32_t* process);
  uint32_t SegmentAction_X12(int32_t* kind, SegmentControl& segment);
  uint32_t DoNextStep_EDIFACT(SegmentControl& segment, int32_t* process);
  uint32_t CheckSegment_EDIFACT(SegmentControl& segment, const std::string& status, int32_t* kind, int32_t* process);
  uint32_t SegmentAction_EDIFACT(int32_t* kind, SegmentControl& segment);

  // ---- envelopes ----
  uint32_t IdentifyElements(SegmentControl& segment);
  uint32_t VerifyTrailer_X12(SegmentControl& segment);
  uint32_t VerifyTrailer_EDIFACT(SegmentControl& segment);
  // A control segment against its guideline definition: element ids taken
  // from the definition, undefined and missing elements reported.
  virtual uint32_t CompareSegments(SegmentControl& segment, const std::string& tag);
  // A data segment against the set's step table (placement and element
  // checks). Here: nothing; the show flag stays as the set's header left it.
  virtual uint32_t VerifySegment(SegmentControl& segment, const std::string& status, int32_t* kind);
  // The current segment record becomes a copy of segment.
  uint32_t SetCurrentSegment(const SegmentControl& segment);
  // Placement of data segments in the step table is done by VerifySegment
  // (the trailer of a set must then be its current step).
  void SetSegmentsPlaced(bool placed) { segmentsPlaced_ = placed; }
  uint32_t AddTransactionSetControlNumber(const std::string& number);

  // ---- what the session reports ----
  CTranslateText& Reader() { return reader_; }
  CediEngine* Engine() const { return engine_; }
  InterchangeContext* Context() const { return context_; }
  int16_t Operation() const { return operation_; }
  CImpGuideObject* Guide() const;
  int32_t ReaderState() const { return readerState_; }
  void SetReaderState(int32_t state) { readerState_ = state; }
  int32_t LastSegmentKind() const { return lastSegmentKind_; }
  int32_t ShowSegment() const { return showSegment_; }
  SegmentControl* CurrentSegment() const { return currentSegment_.get(); }
  bool EndReached() const { return endReached_; }
  bool ControlHeaderAnalysed() const { return controlHeaderAnalysed_; }
  int32_t HeaderLength() const { return headerLength_; }
  int32_t HeaderElementPosition() const { return headerPosition_; }
  int32_t LastHeaderElementLength() const { return lastHeaderLength_; }
  int32_t SetCount() const { return setCount_; }
  int32_t GroupCount() const { return groupCount_; }
  const std::string& CurrentVersion() const { return wantedVersion_; }
  const std::string& InterchangeVersion() const { return interchangeVersion_; }
  const std::string& InterchangeKey() const { return interchangeKey_; }
  const std::string& InterchangeControlNumber() const { return controlNumber_; }
  const std::string& SenderId() const { return senderId_; }
  const std::string& ReceiverId() const { return receiverId_; }
  const std::string& InterchangeDate() const { return interchangeDate_; }
  const std::string& InterchangeTime() const { return interchangeTime_; }
  const std::string& StandardImplementation() const { return standardImplementation_; }
  const std::string& ExportFileName() const { return exportFileName_; }

 private:
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {});
  void Notify(int32_t number, int32_t a, int32_t b, const std::string& text);
  CImpGuideManager* Manager() const;
  // The selected guideline becomes the current one: its standard, its
  // control segments checked.
  uint32_t TakeSelectedGuide(CImpGuideSet* set);
  uint32_t AnalyzeHeader(const char* tag, bool mandatoryOnly);
  uint32_t Restabilize();
  void ReportOpenUnits();
  void ResetCounts();
  // An ISA whose last element equals its element separator: the core split
  // it; the record is built again from the header's fixed layout.
  void TakeFixedHeaderLayout(std::unique_ptr<SegmentControl>* record);
  uint32_t IdentifyElements_X12(SegmentControl& segment);
  uint32_t IdentifyElements_EDIFACT(SegmentControl& segment);
  uint32_t EnvelopeAction(int32_t* kind, SegmentControl& segment, bool x12);
  uint32_t SetHeader(int32_t* kind, SegmentControl& segment, bool x12);
  uint32_t SetTrailer(int32_t* kind, SegmentControl& segment, const char* headerTag);
  uint32_t StateTable_X12(int32_t kind, int32_t* next, int32_t* warning, uint32_t* error) const;
  uint32_t StateTable_EDIFACT(int32_t kind, int32_t* next, int32_t* warning, uint32_t* error) const;
  uint32_t Step(SegmentControl& segment, int32_t* process, bool x12);
  void MarkInSet(SegmentControl& segment);
  // The step table's current step is the set's trailer (or the step table
  // is not walked by a verification yet and its set holds the trailer).
  bool TrailerStepReached(const std::string& tag) const;
  void ClearCurrentSet();
  void ClearCurrentGroup();
  // The closing step of an action: the fetched record itself becomes the
  // current segment when the reader owns it, else a copy.
  uint32_t CloseAction(SegmentControl& segment);
  void EventLog(const char* method, const std::string& text);
  // Whether debug-only log lines are written (the lines of every segment are
  // made only then).
  static bool DebugLines();

  CediEngine* engine_;
  InterchangeContext* context_;
  GuideUser* user_;
  CControls& controls_;
  InterchangeDelimiters& delimiters_;
  CInternalSetsTable& setsTable_;
  std::unique_ptr<CModelReadUnits> modelUnits_;
  ReadUnits* units_ = nullptr;
  CTranslateText reader_;

  int32_t handle_ = 0;
  std::string fileName_;
  int16_t operation_ = 99;
  bool controlHeaderAnalysed_ = false;
  int32_t headerLength_ = 0;
  int32_t headerPosition_ = 0;
  int32_t lastHeaderLength_ = 0;
  int32_t readerState_ = 0;
  int32_t lastSegmentKind_ = -1;
  int32_t showSegment_ = 0;
  std::unique_ptr<SegmentControl> currentSegment_;
  int32_t setCount_ = 0;
  int32_t groupCount_ = 0;
  int32_t messageCount_ = 0;  // messages outside groups in the current interchange
  int32_t segmentPosition_ = 0;
  bool segmentsSinceStart_ = false;
  bool endReached_ = false;
  std::string wantedVersion_;
  std::string interchangeVersion_;
  std::string loadedVersion_;
  // The version text of the last header the core answered a change for,
  // handed back to it while taken; a second change before any segment.
  std::string headerVersion_;
  bool headerVersionTaken_ = false;
  bool versionChangePending_ = false;
  std::string standardImplementation_;
  std::string controlNumber_, senderId_, receiverId_, interchangeDate_, interchangeTime_, interchangeKey_;
  ControlNumberSet setControlNumbers_;
  std::string exportFileName_;
  bool segmentsPlaced_ = false;
  std::unique_ptr<SegmentControl>* fetched_ = nullptr;  // the record of the running round
  bool adoptFetched_ = false;
  bool closingSkippedSet_ = false;  // the segment ends the skip of a transaction set
  // The control segment lists of the module's resources (X12, EDIFACT).
  struct ControlSegmentList {
    ModuleHandle module = nullptr;
    std::string text;
    // The guideline (its table, its guide set) last found to define every tag.
    const CImpGuideObject* checkedGuide = nullptr;
    const void* checkedTable = nullptr;
    const CImpGuideSet* checkedSet = nullptr;
  };
  ControlSegmentList controlSegmentLists_[2];
};

}  // namespace tolvex::engine
