#pragma once
// CGenInterchange: writes one interchange of a generate session: the
// interchange header and trailer (ISA/IEA with the optional ISB and ISE, or
// UNB/UNZ with the optional UNA), the TA1 and TA3 lists, the functional
// groups and the transaction sets that stand directly in the interchange.
// Text goes into the session's output stream when the writer closes.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/write/InterchangeAck.h"
#include "Tolvex/write/WriteHost.h"

namespace tolvex::engine {

class CGenInterchange {
 public:
  explicit CGenInterchange(WriteHost& host);
  ~CGenInterchange();
  CGenInterchange(const CGenInterchange&) = delete;
  CGenInterchange& operator=(const CGenInterchange&) = delete;

  // The decimal text of the session's interchange count + 1 (set before
  // Initialize): the base of the default control number.
  void SetControlNumberSource(std::string source) { controlNumberSource_ = std::move(source); }
  // The moment the date and time defaults stamp (the current time by default).
  void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

  uint32_t Initialize(CTempStream* output, int32_t standard, int32_t option11, int32_t option12);
  uint32_t SetXmlOutput(int32_t on);

  // An empty name becomes the lowest free number from the group count + 1.
  uint32_t AddFunctionalGroup(std::string name, int32_t securityKind, CInternalObject** out);
  uint32_t CreateTransactionSet(const std::string& setId, int32_t* counter, CInternalObject** out,
                                int32_t securityKind);

  uint32_t AssignControlHeader_X12(const ole::Variant& key, const ole::Variant& value,
                                   const ole::Variant& compositeKey);
  uint32_t AssignControlHeader_EDIFACT(const ole::Variant& key, const ole::Variant& value,
                                       const ole::Variant& compositeKey);
  uint32_t AssignGradeOfService(const char* method, const ole::Variant& key, const ole::Variant& value,
                                const ole::Variant& compositeKey);
  uint32_t AssignDeferredDelivery(const char* method, const ole::Variant& key, const ole::Variant& value,
                                  const ole::Variant& compositeKey);
  uint32_t CreateAcknowledgment();
  uint32_t CreateDeliveryNotice();
  uint32_t AssignAcknowledgment(const char* method, const ole::Variant& key, const ole::Variant& value,
                                const ole::Variant& compositeKey);
  uint32_t AssignDeliveryNotice(const char* method, const ole::Variant& key, const ole::Variant& value,
                                const ole::Variant& compositeKey);

  // Commit: UNA once (EDIFACT, option 5 or delimiters other than the
  // default service characters), then the groups' and loose sets'
  // finished text. Nothing once closed.
  uint32_t WriteToFile(int32_t xml, int32_t argument);
  // Writes the whole interchange once; a second call answers 0.
  uint32_t CloseWrite(int32_t xml);

  const std::string& ControlNumber() const { return controlNumber_; }
  int32_t Standard() const { return standard_; }
  bool Closed() const { return closed_; }
  CInternalDataSegment* Header() const { return header_.get(); }
  CInternalDataSegment* Trailer() const { return trailer_.get(); }
  CInternalDataSegment* GradeOfService() const { return gradeOfService_.get(); }
  CInternalDataSegment* DeferredDelivery() const { return deferredDelivery_.get(); }
  CInterchangeAck& Acknowledgments() { return acknowledgments_; }
  CInterchangeDeliveryNotice& DeliveryNotices() { return deliveryNotices_; }
  GroupUnits* Groups() const { return groups_.get(); }
  LooseSetUnits* Sets() const { return sets_.get(); }
  int32_t GroupCount() const { return groupCount_; }

 private:
  uint32_t PrepareControlSegments_X12();
  uint32_t PrepareControlSegments_EDIFACT();
  uint32_t ControlHeaderDefaults_X12();
  uint32_t ControlHeaderDefaults_EDIFACT();
  uint32_t TrailerDefaults();
  // The control number source padded to the element's minimum length; a
  // number longer than the element's maximum is reported (its result).
  uint32_t DefaultControlNumber(const CInternalDataElement& element, std::string* number);
  uint32_t AssignControlHeader(const char* method, const char* numberId, const ole::Variant& key,
                               const ole::Variant& value, const ole::Variant& compositeKey);
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {});
  std::time_t Now() const { return clock_ ? clock_() : std::time(nullptr); }

  WriteHost& host_;
  InterchangeContext* context_;
  TransactionSetOptions setOptions_;
  int32_t groupCount_ = 0;
  CInterchangeAck acknowledgments_;
  CInterchangeDeliveryNotice deliveryNotices_;
  std::unique_ptr<CInternalDataSegment> header_, trailer_;
  std::unique_ptr<CInternalDataSegment> gradeOfService_, deferredDelivery_;
  CTempStream* output_ = nullptr;
  std::unique_ptr<GroupUnits> groups_;
  bool serviceStringWritten_ = false;
  bool closed_ = false;
  int32_t standard_ = kStandardX12;
  std::unique_ptr<LooseSetUnits> sets_;
  std::string controlNumber_;
  int32_t xmlOutput_ = 0;
  std::string controlNumberSource_ = "1";
  std::function<std::time_t()> clock_;
};

}  // namespace tolvex::engine
