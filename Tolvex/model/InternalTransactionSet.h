#pragma once
// CInternalTransactionSet: one transaction set (X12) or message (EDIFACT).
// Reading: identified from its header record, counted segment by segment,
// checked against its trailer. Writing: started from the guideline's steps
// with its header and trailer and their defaults, filled through its
// assigned element store, generated in guideline order and closed into its
// list's stream. CInternalTransactionSets: the sets of a group (or of an
// interchange without groups) and the stream their texts are gathered in.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/model/InternalDataSegments.h"
#include "Tolvex/model/SetStore.h"
#include "Tolvex/model/UnitHost.h"
#include "Tolvex/validation/Controls.h"

namespace tolvex::ole {
class Variant;
}

namespace tolvex::engine {

class SegmentControl;
class CInternalGroup;
class CInternalTransactionSets;

class CInternalTransactionSet : public CInternalObject, public ControlledUnit, public AssignedSetOwner {
 public:
  explicit CInternalTransactionSet(UnitHost* host);
  ~CInternalTransactionSet() override;
  CInternalTransactionSet(const CInternalTransactionSet&) = delete;
  CInternalTransactionSet& operator=(const CInternalTransactionSet&) = delete;

  // ---- life and control ----
  // Writing: option11/option12 are stored only.
  uint32_t Initialize(CInternalTransactionSets* ownerList, CInternalGroup* group, std::string_view setId,
                      int32_t standard, int32_t option11, int32_t option12, int32_t securityMode);
  uint32_t Start(int32_t securityMode);
  // Reading: from the header record.
  uint32_t Initialize(CInternalTransactionSets* ownerList, const SegmentControl& header, int32_t standard);

  // keep: the set takes the list over (its header and trailer); the store
  // then only refers to it.
  CInternalDataSegments* GetSegmentIDInTable(std::string_view tag,
                                             std::unique_ptr<CInternalDataSegments>* keep = nullptr);
  int32_t IncrementSegmentCount() { return ++segmentCount_; }
  void CountOmittedSegment() override { ++omittedCount_; }
  int32_t GetSegmentCount() const { return segmentCount_; }
  int32_t GetOmittedCount() const { return omittedCount_; }
  uint32_t Generate(int32_t mode = 0);
  uint32_t PrepareText();
  uint32_t CloseWrite();
  uint32_t NotifyTransactionsetEnd();
  CSectionText* GetSecurity();
  uint32_t EnableSecurity();
  // 0, or 0x400030AD (reported) for a loop the set's guideline lacks.
  uint32_t LookupLoop(std::string_view loopId, int32_t* area, std::string* key) override;
  uint32_t LookupLoopKey(std::string_view loopId, int32_t* area, StepKey* key) override;
  uint32_t LookupLoopPath(const std::vector<std::string_view>& path, int32_t* area, StepKey* key,
                          const SetStep** start) override;

  // ---- control segments ----
  uint32_t IdentifyElements(const SegmentControl& header, int32_t standard);
  uint32_t IdentifyElements_X12(const SegmentControl& header);
  uint32_t IdentifyElements_EDIFACT(const SegmentControl& header);
  uint32_t VerifyTrailer(const SegmentControl& trailer);
  uint32_t ControlHeaderDefaults_X12();
  uint32_t ControlHeaderDefaults_EDIFACT();
  uint32_t ControlTrailerDefaults_X12();
  uint32_t ControlTrailerDefaults_EDIFACT();
  uint32_t AssignControlHeader_X12(const ole::Variant& key, const ole::Variant& value, const ole::Variant& component);
  uint32_t AssignControlHeader_EDIFACT(const ole::Variant& key, const ole::Variant& value,
                                       const ole::Variant& component);
  uint32_t SelectGuideForVersion(std::string_view agency);

  // ---- ControlledUnit ----
  std::string UnitId() const override { return setId_; }
  std::string UnitKey() const override { return key_; }
  void NotifyUnitEnd() override { NotifyTransactionsetEnd(); }

  // ---- AssignedSetOwner ----
  InterchangeContext* StoreContext() override { return Context(); }
  uint32_t StepAt(int32_t index, const SetStep** out) override;
  uint32_t CreateTempStream(std::string_view prefix, CTempStream** out) override;
  void ReleaseTempStream(CTempStream* stream) override;

  // ---- fields the creators and the writers read and set ----
  const std::string& SetId() const { return setId_; }
  const std::string& ControlNumber() const { return controlNumber_; }
  const std::string& Key() const { return key_; }
  const std::string& Version() const { return version_; }
  const std::string& Agency() const { return agency_; }
  int32_t Standard() const { return standard_; }
  int32_t SetNumber() const { return setNumber_; }
  void SetSetNumber(int32_t n) { setNumber_ = n; }
  int32_t XmlOutput() const { return xmlOutput_; }
  void SetXmlOutput(int32_t on) { xmlOutput_ = on ? 1 : 0; }
  int32_t Failed() const { return failed_; }
  int32_t Closed() const { return closed_; }
  CInternalGroup* Group() const { return group_; }
  CInternalTransactionSets* OwnerList() const { return ownerList_; }
  void DetachFromList() { ownerList_ = nullptr; }
  CInternalDataSegment* HeaderSegment() const { return headerSegment_; }
  CInternalDataSegment* TrailerSegment() const { return trailerSegment_; }
  CInternalDataSegments* CurrentSegmentList() const { return currentSegmentList_; }
  void SetCurrentSegmentList(CInternalDataSegments* list) { currentSegmentList_ = list; }
  UnitHost* Host() const { return host_; }
  bool HasWriter() const { return writer_ != nullptr; }
  int32_t TextPrepared() const { return textPrepared_; }
  CAssignedElementsCenter& Store() { return store_->Center(); }
  CTempStream* Stream() const { return stream_; }
  void ReleaseStream();
  std::array<int32_t, 4>& Options() { return options_; }
  // Room for the text an assignment resolves its request by, kept from one
  // assignment to the next.
  std::string& RequestText() { return requestText_; }
  // What the last assignment's request (the text above) resolved to: it
  // holds again while the store has not changed since, the guideline is the
  // same and the list's current segment is the one it made current.
  struct Resolution {
    bool valid = false;
    uint64_t storeChanges = 0;
    const GuidelineLookup* guide = nullptr;
    int32_t occurrence = 0;
    CInternalDataSegments* list = nullptr;
    CInternalDataSegment* segment = nullptr;
  };
  Resolution& LastResolution() { return lastResolution_; }
  std::string authenticationKeyName, encryptionKeyName, initializationVectorKeyName, publicKey;

 private:
  // The first step (from the one a request resolved to before) that opens
  // the loop (also as *start when asked); reports the loop as not in the set
  // when none does.
  uint32_t FindLoopStep(const std::string& request, std::string_view loop,
                        const std::function<bool(const SetStep&)>& opens, int32_t* area, StepKey* key,
                        const SetStep** start = nullptr);
  InterchangeContext* Context() const { return host_ ? host_->Context() : nullptr; }
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {});
  void Notify(int32_t severity, const std::string& text);
  void AckError(uint32_t code);
  uint32_t IdentifyClose(uint32_t last);
  uint32_t HeaderControlNumber(std::string_view elementId, bool* present);
  uint32_t SetHeader(std::string_view key, std::string_view component, const ole::Variant& value, int32_t length = -1);
  uint32_t SetTrailer(std::string_view key, const ole::Variant& value);
  uint32_t AssignControlHeader(const ole::Variant& key, const ole::Variant& value, const ole::Variant& component,
                               std::string_view numberId, const char* method);
  uint32_t Cleanup();

  UnitHost* host_;
  int32_t standard_ = kStandardUnknown;
  std::string headerTag_ = "ST";
  std::string trailerTag_ = "SE";
  int32_t segmentCount_ = 0;
  int32_t omittedCount_ = 0;
  std::unique_ptr<CSectionText> security_;
  CTempStream* stream_ = nullptr;
  int32_t failed_ = 0;
  int32_t closed_ = 0;
  std::array<int32_t, 4> options_{};
  std::unique_ptr<SetStore> store_;  // made by the host
  std::unique_ptr<SetGenerator> writer_;
  int32_t textPrepared_ = 0;
  CInternalTransactionSets* ownerList_ = nullptr;
  int32_t xmlOutput_ = 0;
  std::string controlNumber_;
  std::string key_;
  std::string setId_;
  CInternalGroup* group_ = nullptr;
  CInternalDataSegments* currentSegmentList_ = nullptr;
  int32_t setNumber_ = 0;
  CInternalDataSegment* headerSegment_ = nullptr;
  CInternalDataSegment* trailerSegment_ = nullptr;
  std::unique_ptr<CInternalDataSegments> headerList_;
  std::unique_ptr<CInternalDataSegments> trailerList_;
  std::string version_;
  std::string agency_;
  int32_t option11_ = 0, option12_ = 0;
  std::string requestText_;
  Resolution lastResolution_;

 public:
  // CloseWrite with the set's text written to out instead of its stream.
  uint32_t CloseWriteTo(CTempStream* out);
  // The host's note that the set's steps are loaded (LoadSetStepsNoted).
  UnitHost::StepsNote& LoadedStepsNote() { return stepsNote_; }
  // The names of the last resolution's request when it was one of a
  // segment in a loop: told again by them without the request's text.
  struct LoopRequest {
    bool valid = false;  // the request text and the last resolution are this request's
    int32_t table = 0;
    int32_t position = 0;
    std::string segmentId;
    std::string loopPath;
  };
  LoopRequest& LastLoopRequest() { return lastLoopRequest_; }
  // The host's count of step loads: the loop lookups hold while it stays.
  uint64_t StepsStamp() override { return failed_ || !host_ ? 0 : host_->StepsLoads(); }

 private:
  UnitHost::StepsNote stepsNote_;
  LoopRequest lastLoopRequest_;
};

class CInternalTransactionSets {
 public:
  explicit CInternalTransactionSets(UnitHost* host);
  virtual ~CInternalTransactionSets();
  CInternalTransactionSets(const CInternalTransactionSets&) = delete;
  CInternalTransactionSets& operator=(const CInternalTransactionSets&) = delete;

  uint32_t Initialize(int32_t value);
  // The list owns the sets it holds.
  bool Add(std::unique_ptr<CInternalTransactionSet> set);
  bool Find(int32_t setNumber, int32_t* position, CInternalTransactionSet** set) const;
  // Closes and writes the set (when generating) and takes it out; the set
  // itself is the caller's (its destructor calls this).
  uint32_t Remove(CInternalTransactionSet* set);
  // Prepares, writes and deletes one set of the list.
  uint32_t Close(CInternalTransactionSet* set);
  uint32_t SetXmlOutput(int32_t on);
  // mode: the commit mode handed to every set's writer.
  uint32_t WriteToFile(int32_t xml, int32_t mode = 1);
  uint32_t CloseWrite(int32_t xml);
  bool RemoveAll();

  int32_t Count() const { return static_cast<int32_t>(sets_.size()); }
  int32_t AddedCount() const { return addedCount_; }
  // Sets removed unwritten because their text failed: not in any count.
  int32_t Unwritten() const { return unwritten_; }
  int32_t Written() const { return written_; }
  CTempStream* Stream() const { return stream_; }
  void ReleaseStream();

 private:
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code);
  bool Generating() const { return host_ && host_->Operation() != kOperationTranslate; }

  UnitHost* host_;
  int32_t addedCount_ = 0;
  int32_t unwritten_ = 0;
  CTempStream* stream_ = nullptr;
  int32_t written_ = 0;
  int32_t initializeValue_ = 1;
  std::list<std::unique_ptr<CInternalTransactionSet>> sets_;
};

}  // namespace tolvex::engine
