/*
 * Reads an interchange segment by segment against a guideline chosen by agency and version. Start
 * prepares the core reader; LoadSEF imports guidelines and, for a translation without on-demand
 * guides, measures the control header and fetches the first segment; GetNextSegment delivers the
 * rest. The file is opened at the first fetch. When the core signals a version change, another
 * guideline is selected and the read starts again or goes on mid-file. The header must be analysed
 * before the core is set up, since the lengths passed to it come from the guideline. Delimiters,
 * skip flags and open units are held in objects shared with the session.
 */
#include "Tolvex/read/InterchangeReader.h"

#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/ImpGuideMgr/ImpGuideSet.h"
#include "Tolvex/ImpGuideMgr/InternalTables.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InternalErrors.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/read/ModelReadUnits.h"
#include "platform/module/module.h"

namespace tolvex::engine {

namespace {

// Called back by the core with the reader registered in the constructor. The check works on the
// copy it is given, and its kind and process results are dropped; only the return code goes back.
// Without a handle, or with a last segment kind below -1, it answers 0 unchecked.
uint32_t SecuredHeaderCheck(void* owner, SegmentControl& copy) {
  auto* reader = static_cast<CInterchangeReader*>(owner);
  int32_t kind = 0, process = 1;
  return reader->Reader().Handle() && reader->LastSegmentKind() >= -1
             ? reader->CheckSegment_X12(copy, "_DONTPROCESS", &kind, &process)
             : 0;
}

}  // namespace

// The controls, delimiters and sets table are dereferenced here, so those three pointers must not
// be null, and their objects must outlive the reader. The engine, context and user are kept as
// pointers and tested before use elsewhere.
CInterchangeReader::CInterchangeReader(const ReaderParts& parts)
    : engine_(parts.engine),
      context_(parts.context),
      user_(parts.user),
      controls_(*parts.controls),
      delimiters_(*parts.delimiters),
      setsTable_(*parts.setsTable),
      modelUnits_(std::make_unique<CModelReadUnits>(*this)),
      units_(modelUnits_.get()) {
  // The core keeps this address for its callback, so the reader must stay at the same place in
  // memory while the core can call it.
  reader_.SetSecuredHeaderCheck(&SecuredHeaderCheck, this);
}

CInterchangeReader::~CInterchangeReader() {
  // The units being read live in the session's controls but belong to the read.
  controls_.SetCurrentTransactionSet(nullptr);
  controls_.SetCurrentGroup(nullptr);
}

// Only initialises the core and keeps the file name. Opening the file is left to Activate, which
// ReadNextRecord calls when it finds the core not open.
uint32_t CInterchangeReader::Start(int32_t handle, const std::string& fileName, int16_t operation) {
  handle_ = handle;
  fileName_ = fileName;
  operation_ = operation;
  return static_cast<uint32_t>(reader_.Init(engine_, context_));
}

void CInterchangeReader::End() {
  reader_.End();
  currentSegment_.reset();
  setControlNumbers_.Clear();
  controls_.SetCurrentTransactionSet(nullptr);
  controls_.SetCurrentGroup(nullptr);
}

uint32_t CInterchangeReader::Report(int32_t severity, const char* method, int32_t line, uint32_t code,
                                    std::string_view t1, std::string_view t2) {
  return ReportEngineError(engine_, severity, method, "InterchangeReader", line, code, t1, t2);
}

void CInterchangeReader::Notify(int32_t number, int32_t a, int32_t b, const std::string& text) {
  if (engine_) engine_->NotifyEvent(number, a, b, text, std::string());
}

CImpGuideManager* CInterchangeReader::Manager() const { return GuideManagerOf(engine_); }

CImpGuideObject* CInterchangeReader::Guide() const {
  return user_ ? user_->GuideLink().GetCurrentGuideObject() : nullptr;
}

// ---------------------------------------------------------------- import step

uint32_t CInterchangeReader::LoadSEF() {
  // The guidelines are imported on every call, but the steps after that run only until a control
  // header has been analysed. The standard must be set before a guideline is selected, because the
  // selection by agency asks the controls for it. On the last path the return value is that of the
  // first segment fetch made by Stabilize.
  return Guarded("CInternalInterchange::LoadSEF", [&]() -> uint32_t {
    CImpGuideManager* manager = Manager();
    if (!manager) return Report(kSeverityError, "CInternalInterchange::LoadSEF", __LINE__, codes::kTaskNoGuideline);
    if (uint32_t r = manager->ImportPendingGuides(controls_.Option(kOptOnDemandGuides) != 0)) return r;
    if (controlHeaderAnalysed_) return 0;
    int32_t standard = kStandardUnknown;
    if (uint32_t r = GetStandard(&standard)) return r;
    if (standard == kStandardUnknown) return 0;
    if (uint32_t r = controls_.SetStandard(standard)) return r;
    if (controls_.Option(kOptOnDemandGuides) || operation_ != kOperationTranslate) return 0;
    if (uint32_t r = SelectStandardGuide()) return r;
    return Stabilize();
  });
}

uint32_t CInterchangeReader::GetStandard(int32_t* standard) {
  *standard = kStandardUnknown;
  // The output is set to unknown before any check, so a caller never sees an old value after a
  // failure.
  CImpGuideObject* guide = Guide();
  // A guide without an agency (none was included) is a missing guideline.
  if (!guide || guide->GetAgency().empty())
    return Report(kSeverityError, "CInternalInterchange::GetStandard", __LINE__, codes::kTaskNoGuideline);
  const std::string agency = ToUpper(guide->GetAgency());
  if (agency == "X") {
    *standard = kStandardX12;
    return 0;
  }
  if (agency == "UN") {
    *standard = kStandardEdifact;
    return 0;
  }
  return Report(kSeverityError, "CInternalInterchange::GetStandard", __LINE__, codes::kTaskBadStandard, agency);
}

uint32_t CInterchangeReader::SelectStandardGuide() {
  if (uint32_t r = SelectGuideByAgency()) return r;
  // The selection by agency has just rebuilt wantedVersion_ from the guideline, so this copy has
  // to follow it.
  interchangeVersion_ = wantedVersion_;
  return 0;
}

uint32_t CInterchangeReader::AnalyzeControlHeader() {
  uint32_t r = controls_.Standard() == kStandardX12 ? AnalyzeControlHeader_X12() : AnalyzeControlHeader_EDIFACT();
  // The flag is set only on success, so after a failed analysis LoadSEF does the work again when
  // it is next called.
  if (r == 0) controlHeaderAnalysed_ = true;
  return r;
}

uint32_t CInterchangeReader::AnalyzeControlHeader_X12() {
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::AnalyzeControlHeader", "AnalyzeControlHeader_X12 called.");
  return Guarded("CInternalInterchange::AnalyzeControlHeader",
                 [&]() -> uint32_t { return AnalyzeHeader("ISA", true); });
}

uint32_t CInterchangeReader::AnalyzeControlHeader_EDIFACT() {
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::AnalyzeControlHeader_EDIFACT",
             "AnalyzeControlHeader_EDIFACT() called.");
  return Guarded("CInternalInterchange::AnalyzeControlHeader_EDIFACT",
                 [&]() -> uint32_t { return AnalyzeHeader("UNB", false); });
}

// Measures the header from the guideline's element lengths. An ISA of 16 elements totalling 86
// characters gives a length of 86 + 16 = 102, a position of 17, one past the last element, and a
// last length of 1. The three results go to the core through Setup.
uint32_t CInterchangeReader::AnalyzeHeader(const char* tag, bool mandatoryOnly) {
  const char* method = mandatoryOnly ? "CInternalInterchange::AnalyzeControlHeader"
                                     : "CInternalInterchange::AnalyzeControlHeader_EDIFACT";
  headerPosition_ = 1;
  headerLength_ = 0;
  lastHeaderLength_ = 0;
  CImpGuideObject* guide = Guide();
  if (!guide) return Report(kSeverityError, method, __LINE__, codes::kTaskNoGuideline);
  const SegmentDefinition* segment = nullptr;
  if (uint32_t r = guide->LookupSegment(tag, segment)) return r;
  if (!segment) return Report(kSeverityError, method, __LINE__, codes::kReadHeaderSegmentMissing);
  if (segment->elements.empty())
    return Report(kSeverityError, method, __LINE__, codes::kReadHeaderElementMissing, std::to_string(headerPosition_));
  uint32_t result = 0;
  for (const ElementReference& reference : segment->elements) {
    const ElementDefinition* element = nullptr;
    uint32_t r = guide->LookupElement(reference.elementId, element);
    if (r != 0 || !element) {
      result = Report(kSeverityError, method, __LINE__, codes::kElementNotInTable, reference.elementId);
      break;
    }
    // X12's interchange header has a fixed width, so the sum of maximum lengths holds only if no
    // element may be left out. An optional one ends the analysis and clears the length. The
    // EDIFACT header is measured without this test.
    if (mandatoryOnly && (reference.requirement.empty() || reference.requirement[0] != 'M')) {
      result = Report(kSeverityError, method, __LINE__, codes::kReadHeaderElementOptional, reference.elementId);
      headerLength_ = 0;
      break;
    }
    lastHeaderLength_ = element->maxLength;
    // The extra 1 counts one character per element besides its data, as a separator takes.
    headerLength_ += element->maxLength + 1;
    ++headerPosition_;
  }
  return result;
}

// ---------------------------------------------------------------- reading

uint32_t CInterchangeReader::Activate() {
  return Guarded("CInternalInterchange::Activate", [&]() -> uint32_t {
    // The line feed option is given to the core before the file is opened, and the agency can be
    // asked for only after the opening. The standard set here is the file's own, whatever the
    // guideline said before.
    reader_.StripCRLF(controls_.Option(kOptLineFeed));
    if (int32_t r = reader_.Open(fileName_)) return static_cast<uint32_t>(r);
    reader_.SetProgressStep(5);
    const std::string agency = reader_.GetAgencyCode();
    if (agency == "X") return controls_.SetStandard(kStandardX12);
    if (agency == "UN") return controls_.SetStandard(kStandardEdifact);
    return Report(kSeverityError, "CInternalInterchange::Activate", __LINE__, codes::kTaskBadStandard, agency);
  });
}

uint32_t CInterchangeReader::Stabilize() {
  return Guarded("CInternalInterchange::Stabilize", [&]() -> uint32_t {
    // The order matters: the analysis fills the lengths that Setup passes on, and the notice goes
    // out only when both are done, before the first segment is read. A failed analysis therefore
    // sends no notice.
    if (uint32_t r = AnalyzeControlHeader()) return r;
    reader_.Setup(controls_.Option(kOptX12Delimiters), headerLength_, headerPosition_, lastHeaderLength_,
                  controls_.Option(kOptLineFeed));
    Notify(kNoteBeforeTranslate, handle_, 0, std::string());
    return GetFirstRecord();
  });
}

uint32_t CInterchangeReader::Restabilize() {
  // A new version met in the middle of the file: the header layout of the
  // new guideline, then reading goes on where it stands.
  if (uint32_t r = AnalyzeControlHeader()) return r;
  reader_.Setup(controls_.Option(kOptX12Delimiters), headerLength_, headerPosition_, lastHeaderLength_,
                controls_.Option(kOptLineFeed));
  return 0;
}

// The version change marks are left alone on purpose: a change at the start comes through here
// again by way of Stabilize. Clearing versionChangePending_ would let a header that the core keeps
// refusing restart the read without end.
void CInterchangeReader::ResetCounts() {
  segmentPosition_ = 0;
  setCount_ = 0;
  groupCount_ = 0;
  messageCount_ = 0;
  readerState_ = kStateStart;
  segmentsSinceStart_ = false;
  endReached_ = false;
}

uint32_t CInterchangeReader::GetFirstRecord() {
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::GetFirstRecord", "Getting first segment..");
  ResetCounts();
  if (int32_t r = reader_.Reset()) return static_cast<uint32_t>(r);
  return GetNextSegment();
}

// Fetches one record and keeps the shared delimiters in step with the core. A result of 0 with an
// empty record means that nothing was read; the caller then asks the core whether the input has
// ended.
uint32_t CInterchangeReader::ReadNextRecord(std::unique_ptr<SegmentControl>* record, std::string* version) {
  if (reader_.IsOpen()) {
    if (int32_t r = reader_.FormulateSegment(record, version)) return static_cast<uint32_t>(r);
  } else {
    if (uint32_t r = Activate()) return r;
    reader_.Setup(controls_.Option(kOptX12Delimiters), headerLength_, headerPosition_, lastHeaderLength_,
                  controls_.Option(kOptLineFeed));
    const std::string agency = reader_.GetAgencyCode();
    if (agency == "X") {
      // The client's delimiters are handed to the core after the opening and before the first
      // segment is formed, because they decide where it is cut.
      reader_.AssignDelimiters(1, delimiters_);
      if (int32_t r = reader_.FormulateSegment(record, version)) return static_cast<uint32_t>(r);
    } else if (agency == "UN") {
      if (uint32_t r = controls_.SetStandard(kStandardEdifact)) return r;
      // Without delimiters of its own the interchange takes EDIFACT's default
      // service characters (a UNA of the file replaces them in the core).
      if (delimiters_.GetSegmentTerminator().empty()) {
        const DelimiterView& d = kEdifactServiceCharacters;
        delimiters_.SetElementTerminator(d.element);
        delimiters_.SetSegmentTerminator(d.segment);
        delimiters_.SetCompositeTerminator(d.composite);
        delimiters_.SetReleaseIndicator(d.release);
        delimiters_.SetDecimalNotation(d.decimal);
      }
      reader_.AssignDelimiters(2, delimiters_);
      if (uint32_t r = SelectGuideByAgency()) return r;
      // Opening an EDIFACT file yields no record yet. The code makes GetNextSegment select the
      // guideline by version and begin the read again with the file already open.
      return kFetchVersionChanged;
    } else {
      return 0;
    }
  }
  if (!*record) return 0;
  // The delimiters as the core found them: the core takes them from an
  // interchange header, so they are taken over at one.
  const std::string_view tag = (*record)->GetSegmentId();
  const bool x12Header = tag == "ISA";
  // An ordinary segment changes no delimiters. As long as no segment terminator is known, though,
  // they are taken over at whatever segment comes first.
  if (!x12Header && tag != "UNB" && !delimiters_.GetSegmentTerminator().empty()) return 0;
  if (x12Header && controls_.Standard() == kStandardX12) TakeFixedHeaderLayout(record);
  delimiters_.SetElementTerminator(reader_.GetElementTerminator());
  delimiters_.SetSegmentTerminator(reader_.GetSegmentTerminator());
  // Under X12 only the element and segment terminators are copied, so the other three keep the
  // values they had.
  if (controls_.Standard() != kStandardX12) {
    delimiters_.SetCompositeTerminator(reader_.GetCompositeTerminator());
    delimiters_.SetReleaseIndicator(reader_.GetReleaseIndicator());
    delimiters_.SetDecimalNotation(reader_.GetDecimalIndicator());
  }
  return 0;
}

// Each round fetches one record, applies the skip flags, runs the step for the segment and decides
// whether the client sees it. The loop is left with a segment to show, with an error, or with
// kNothingMore; a record the client is not to see starts another round.
uint32_t CInterchangeReader::GetNextSegment() {
  return Guarded("CInternalInterchange::GetNextSegment", [&]() -> uint32_t {
    for (;;) {
      // Declared before the guard below, so it is destroyed after it: the guard still finds a live
      // pointer on each way out of the round, whether continue or return. A record that was
      // adopted is empty by then and is not recycled.
      std::unique_ptr<SegmentControl> record;
      // A record not kept when the round ends is read into again.
      struct GiveBack {
        CTranslateText& reader;
        std::unique_ptr<SegmentControl>& record;
        ~GiveBack() {
          if (record) reader.Recycle(std::move(record));
        }
      } giveBack{reader_, record};
      // The core compares the version text it is given with the header's:
      // after a change it gets back the header's own text.
      std::string version = headerVersionTaken_ ? headerVersion_ : wantedVersion_;
      uint32_t r = ReadNextRecord(&record, &version);
      if (r == static_cast<uint32_t>(kFetchSecuredSection)) continue;
      if (r == static_cast<uint32_t>(kFetchVersionChanged)) {
        const std::string agency = reader_.GetAgencyCode();
        if (agency != "X" && agency != "UN") return r;
        // One change per header: a header the core still refuses ends the read.
        if (versionChangePending_) {
          readerState_ = kStateStopped;
          const uint32_t stop = Report(kSeverityError, "CInternalInterchange::GetNextSegment", __LINE__,
                                       codes::kReadVersionUnsettled, version);
          // The report may itself return 0, which the caller would take for a segment. The message
          // number stands in, so the stop is always seen as a failure.
          return stop ? stop : codes::MessageNumber(codes::kReadVersionUnsettled);
        }
        // Set before the guideline is selected, because Stabilize below calls this method again
        // and that inner call must find the mark.
        versionChangePending_ = true;
        headerVersion_ = version;
        headerVersionTaken_ = true;
        if (agency == "X") {
          wantedVersion_ = version;
          // The guideline is looked up with at least six characters, so a header text of 00401
          // becomes 004010. The unpadded text stays in headerVersion_ for the core's comparison.
          // An EDIFACT interchange keeps the wanted version it already had.
          if (wantedVersion_.size() < 6) wantedVersion_.append(6 - wantedVersion_.size(), '0');
        }
        if (uint32_t s = SelectGuideByVersion(agency, wantedVersion_, std::string())) return s;
        loadedVersion_ = wantedVersion_;
        // At the start the read begins again with the new guideline (once:
        // the header is then read with its own version); in the middle of
        // the file it goes on from the new interchange.
        const bool midFile = segmentsSinceStart_;
        uint32_t s = midFile ? Restabilize() : Stabilize();
        if (s == 0) s = controls_.SetStandard(agency == "X" ? kStandardX12 : kStandardEdifact);
        // At the start, Stabilize has already fetched the first segment through GetFirstRecord, so
        // a 0 here means a segment is ready and the loop must not read another one over it.
        // Mid-file, nothing has been fetched yet and the loop goes on.
        if (s != 0 || !midFile) return s;
        continue;
      }
      if (r != 0) return r;
      // A record that arrives proves the header was accepted, so a later header in the same file
      // may change the version again.
      if (record) versionChangePending_ = false;
      if (!record) {
        if (reader_.NoMoreSegments()) {
          // The end is told once; the last segment is not handed out again.
          if (!endReached_) {
            endReached_ = true;
            ReportOpenUnits();
            Notify(kNoteTranslateComplete, handle_, 0, std::string());
            TOLVEX_LOG(kLogInfo, 0, "CInternalInterchange::GetNextSegment", "No more segments detected.");
          }
          // Later calls come here again and get the same code, without repeating the reports or
          // the notice.
          return codes::kNothingMore;
        }
        return Report(kSeverityError, "CInternalInterchange::GetNextSegment", __LINE__, codes::kReadNoSegmentRecord);
      }
      segmentsSinceStart_ = true;
      // Taken before the filter runs, because the filter may clear the flag at the set's trailer.
      // Comparing the old and new values is what shows that this segment ended the skip.
      const bool skippingSet = controls_.SkipTransactionSet() != 0;
      // Without a skip flag the filter takes every segment and leaves the state.
      if (skippingSet || controls_.SkipGroup() || controls_.SkipInterchange()) {
        int32_t state = readerState_;
        if (controls_.FilterSegment(record->GetSegmentId(), &state)) {
          readerState_ = state;
          continue;
        }
        readerState_ = state;
      }
      // The trailer that ends a skipped set closes a set that was passed
      // over, unverified.
      closingSkippedSet_ = skippingSet && !controls_.SkipTransactionSet();
      if (closingSkippedSet_) showSegment_ = 0;
      int32_t process = 1;
      // Lends the local record to the step through a member. The pointer is taken back right after
      // the call, since the record does not outlive the round.
      fetched_ = &record;
      adoptFetched_ = false;
      r = DoNextStep(*record, &process);
      fetched_ = nullptr;
      closingSkippedSet_ = false;
      if (adoptFetched_) {
        // The new segment is put in place before the old one goes back to the core, so
        // currentSegment_ does not point at a recycled record.
        std::unique_ptr<SegmentControl> previous = std::move(currentSegment_);
        currentSegment_ = std::move(record);
        if (previous) reader_.Recycle(std::move(previous));
      }
      // After an adoption the local pointer is empty and the segment lives in currentSegment_, so
      // the reference has to be chosen before it is used below.
      const SegmentControl& handed = record ? *record : *currentSegment_;
      // An undefined set ends the call only if the option asks for it; otherwise the segment is
      // passed over. The test must stand before the general error return, as must the one for
      // dropped segments.
      if (r == codes::kReadSetTableMissing) {
        if (controls_.Option(kOptStopAtUndefinedSet)) return r;
        continue;
      }
      if (r == codes::kReadSegmentDropped) continue;
      if (r != 0) return r;
      if (!process) continue;
      // The trailer that ends a skipped set closes it unseen: the client
      // resumes at the first segment after the set.
      if (skippingSet && !controls_.SkipTransactionSet() &&
          (handed.GetSegmentId() == "SE" || handed.GetSegmentId() == "UNT"))
        continue;
      if (showSegment_ == 1) {
        if (reader_.IsProgressChanged()) Notify(kNotePercentTranslate, handle_, reader_.GetProgress(), std::string());
        if (DebugLines())
          TOLVEX_LOG2(kLogInfo, 1, "CInternalInterchange::GetNextSegment", "Next segment retrieved successfully: %s",
                      handed.GetSegmentId());
        return 0;
      }
      // With this option a segment that is not to be shown also returns to the client with 0 and
      // does not start another round.
      if (controls_.Option(kOptStopAtUndefinedSet)) return 0;
    }
  });
}

// Runs once, when the end is first met, and its reports do not change the result: the caller still
// returns kNothingMore.
void CInterchangeReader::ReportOpenUnits() {
  // The input ended inside its envelopes: each open one misses its trailer,
  // reported at the last segment read (innermost first). A read that
  // stopped has reported why already.
  if (readerState_ == kStateStopped) return;
  const char* method = "CInternalInterchange::GetNextSegment";
  // Nothing was read: the input holds no interchange.
  if (readerState_ == kStateStart && !segmentsSinceStart_) {
    Report(kSeverityError, method, __LINE__, codes::kReadStartExpected);
    return;
  }
  // The interchange is open from its header until its trailer; a skip that
  // is still on passes its units over, trailers included.
  if (controls_.SkipTransactionSet() || controls_.SkipGroup() || controls_.SkipInterchange()) return;
  if (readerState_ == kStateStart || readerState_ == kStateDone || readerState_ == kStateAfterInterchange ||
      readerState_ == kStateMailbagDone || readerState_ == kStateMailbag)
    return;
  // The set is handled before the group that holds it. Each is reported to the engine and, if
  // there is a context, acknowledged under its own key.
  if (ControlledUnit* set = controls_.CurrentTransactionSet()) {
    Report(kSeverityError, method, __LINE__, codes::kReadSetTrailerMissing, units_->SetControlNumber(*set));
    if (context_) context_->AckTransactionSetError(set->UnitKey(), codes::kSetLeftOpen);
  }
  if (ControlledUnit* group = controls_.CurrentGroup()) {
    Report(kSeverityError, method, __LINE__, codes::kReadGroupTrailerMissing, units_->GroupControlNumber(*group));
    if (context_) context_->AckGroupError(group->UnitKey(), codes::kGroupLeftOpen);
  }
  // Reached for any interchange still open, with or without an open set or group, so a file cut
  // off inside a set gives three reports.
  Report(kSeverityError, method, __LINE__, codes::kReadInterchangeTrailerMissing, controlNumber_);
  Interchange_Ack(engine_, interchangeKey_, interchangeDate_, interchangeTime_,
                  codes::MessageNumber(codes::kReadInterchangeTrailerMissing));
}

// Asked before the line logged for each segment, so that the logging costs little when it is off.
// Without a manager the answer is false.
bool CInterchangeReader::DebugLines() {
  CManager* manager = TheManager();
  return manager && manager->IsDebugLoggingEnabled();
}

uint32_t CInterchangeReader::ExportBlock(int32_t count) {
  if (!reader_.IsOpen()) return 0;
  return static_cast<uint32_t>(reader_.ExportHugeBlock(count, &exportFileName_));
}

// ---------------------------------------------------------------- guidelines

uint32_t CInterchangeReader::SelectGuideByVersion(const std::string& agency, const std::string& version,
                                                  const std::string& release) {
  CImpGuideManager* manager = Manager();
  if (!manager || !user_)
    return Report(kSeverityError, "CInternalInterchange::SelectGuideByVersion", __LINE__, codes::kTaskNoGuideline);
  CImpGuideSet* set = nullptr;
  // A failure on the way returns at once, so standardImplementation_ is replaced only after the
  // guideline has been taken and its control segments checked.
  if (uint32_t r = manager->GetImplementationByVersion(agency, version, release, user_, &set)) return r;
  if (uint32_t r = TakeSelectedGuide(set)) return r;
  if (CImpGuideObject* guide = Guide()) standardImplementation_ = guide->GetStandardImplementation();
  return 0;
}

uint32_t CInterchangeReader::TakeSelectedGuide(CImpGuideSet* set) {
  // The callers have made sure that user_ is not null. A null set leaves the current guideline in
  // place, and the checks below then run on that one. The set must be linked first, because
  // GetStandard reads the agency through the link.
  if (set) user_->GuideLink().SetCurrentGuideSet(set);
  int32_t standard = kStandardUnknown;
  if (uint32_t r = GetStandard(&standard)) return r;
  // The standard the controls already have changes none of their tags.
  const bool same = controls_.Standard() == standard &&
                    controls_.InterchangeHeaderTag() == (standard == kStandardX12 ? std::string_view("ISA") : "UNB");
  if (!same)
    if (uint32_t r = controls_.SetStandard(standard)) return r;
  return CheckControlSegmentsDefined();
}

// Asks for UN when the controls are set to EDIFACT and for X in every other case, so the standard
// should be set beforehand.
uint32_t CInterchangeReader::SelectGuideByAgency() {
  CImpGuideManager* manager = Manager();
  if (!manager || !user_)
    return Report(kSeverityError, "CInternalInterchange::SelectGuideByAgency", __LINE__, codes::kTaskNoGuideline);
  CImpGuideSet* set = nullptr;
  if (uint32_t r =
          manager->GetImplementationByAgency(controls_.Standard() == kStandardEdifact ? "UN" : "X", user_, &set))
    return r;
  if (uint32_t r = TakeSelectedGuide(set)) return r;
  if (CImpGuideObject* guide = Guide()) {
    standardImplementation_ = guide->GetStandardImplementation();
    // The wanted version is the guideline's own, joined without separators: D, 96A and an empty
    // industry give D96A. Clearing headerVersionTaken_ makes the next fetch offer this text to the
    // core in place of the last header's.
    wantedVersion_ = guide->GetVersion() + guide->GetRelease() + guide->GetIndustry();
    loadedVersion_ = wantedVersion_;
    headerVersionTaken_ = false;
  }
  return 0;
}

// Makes sure the guideline defines each control segment the standard needs, from a list of tags
// kept in a module resource. Both the list and the last guideline that passed are remembered, with
// one slot for X12 and one for the rest.
uint32_t CInterchangeReader::CheckControlSegmentsDefined() {
  const int32_t resource = controls_.Standard() == kStandardX12 ? 12314 : 12313;
  // The list of the module's resource, read once.
  ControlSegmentList& kept = controlSegmentLists_[resource == 12314 ? 0 : 1];
  std::string_view list;
  if (CManager* manager = TheManager()) {
    // The text is loaded again if none is held or the module has changed. A new list also forgets
    // the guideline that passed, since that one was checked against the old text.
    if (kept.text.empty() || kept.module != manager->GetModuleHandle()) {
      std::optional<std::string> text = LoadString(manager->GetModuleHandle(), static_cast<uint32_t>(resource));
      kept.text = text ? std::move(*text) : std::string();
      if (kept.text.size() > 4096) kept.text.resize(4096);
      kept.module = manager->GetModuleHandle();
      kept.checkedGuide = nullptr;
    }
    // This is only a view into the kept text, so that text must not change until the loop below is
    // done.
    list = kept.text;
  }
  if (list.empty())
    return Report(kSeverityError, "CInternalInterchange::VerifyControlSegmentsDefined", __LINE__,
                  codes::kGuideResourceMissing, std::to_string(resource));
  CImpGuideObject* guide = Guide();
  CInternalSegmentsTable* table = guide ? guide->SegmentsTable() : nullptr;
  if (!table)
    return Report(kSeverityError, "CInternalInterchange::VerifyControlSegmentsDefined", __LINE__,
                  codes::kTaskNoGuideline);
  // An imported SEF guideline of the same guide set (one file) keeps its
  // definitions: the list it held once it holds again (the group's guideline
  // is selected again for every set).
  const bool keepable = guide->GetKind() == kGuideSef && guide->IsImported() && guide->GetOwner();
  // Guideline, table and owning set must all be the same objects as at the last successful check;
  // if one differs, the whole list is gone through again.
  if (keepable && kept.checkedGuide == guide && kept.checkedTable == table && kept.checkedSet == guide->GetOwner())
    return 0;
  size_t start = 0;
  std::string tag;
  // A tag counts only when a semicolon follows it. For ISA;IEA; the first round takes positions 0
  // to 3, the second starts at 4 and ends at 7, and the next search finds nothing.
  for (size_t end = list.find(';'); end != std::string::npos; start = end + 1, end = list.find(';', start)) {
    tag.assign(list.substr(start, end - start));
    int32_t exists = 0;
    if (uint32_t r = table->SegmentExists(tag, &exists)) return r;
    if (!exists)
      return Report(kSeverityError, "CInternalInterchange::VerifyControlSegmentsDefined", __LINE__,
                    codes::kReadControlSegmentUndefined, tag);
  }
  // Reached only when all tags were found, so a failed check is not remembered. A guideline that
  // may not be kept stores null, which never equals a live guideline, and is checked each time.
  kept.checkedGuide = keepable ? guide : nullptr;
  kept.checkedTable = table;
  kept.checkedSet = guide->GetOwner();
  return 0;
}

}  // namespace tolvex::engine
