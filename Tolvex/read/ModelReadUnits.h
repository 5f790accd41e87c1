#pragma once
// CModelReadUnits: the groups and transaction sets a reader opens are the
// model's CInternalGroup and CInternalTransactionSet, read from their header
// records and checked against their trailers. The reader is their host: its
// context, operation and current version, the structure notices through its
// engine and its guideline selection. A unit being read needs no stream.
#include <cstdint>
#include <memory>
#include <string>

#include "Tolvex/model/UnitHost.h"
#include "Tolvex/read/ReadUnits.h"

namespace tolvex::engine {

class CInterchangeReader;

class CModelReadUnits : public ReadUnits, private UnitHost {
 public:
  explicit CModelReadUnits(CInterchangeReader& reader);

  uint32_t LoadGroup(const SegmentControl& header, int32_t standard, std::unique_ptr<ControlledUnit>* out) override;
  uint32_t VerifyGroupTrailer(ControlledUnit& group, const SegmentControl& trailer) override;
  std::string GroupVersion(const ControlledUnit& group) const override;
  std::string GroupControlNumber(const ControlledUnit& group) const override;
  uint32_t SelectGroupGuide(ControlledUnit& group) override;
  uint32_t AddSetToGroup(ControlledUnit& group, const ControlledUnit& set) override;
  uint32_t AddTransactionSet(const SegmentControl& header, int32_t ordinal, int32_t standard,
                             std::unique_ptr<ControlledUnit>* out) override;
  std::string SetControlNumber(const ControlledUnit& set) const override;
  std::string SetVersion(const ControlledUnit& set) const override;
  uint32_t SelectSetGuide(ControlledUnit& set, const std::string& agency, int32_t strict) override;
  int32_t IncrementSegmentCount(ControlledUnit& set) override;
  uint32_t VerifySetTrailer(ControlledUnit& set, const SegmentControl& trailer) override;

 private:
  // ---- UnitHost ----
  InterchangeContext* Context() override;
  int32_t Operation() const override;
  std::string StandardVersion() const override;
  void Notify(int32_t severity, std::string_view text) override;
  uint32_t CreateTempStream(std::string_view prefix, CTempStream** out) override;
  void ReleaseTempStream(CTempStream*) override {}
  uint32_t LoadSetSteps(std::string_view agency, std::string_view version, std::string_view setId) override;
  uint32_t SetStepAt(std::string_view setId, int32_t index, const SetStep** out) override;
  uint32_t SelectGuideByVersion(std::string_view agency, std::string_view version, std::string_view release) override;
  bool GuideVersions(std::string* version, std::string* release, std::string* third) override;
  uint32_t PrepareSegment(std::string_view segmentId, std::unique_ptr<CInternalDataSegment>* out) override;
  std::unique_ptr<SetStore> CreateSetStore(AssignedSetOwner* owner) override;

  CInterchangeReader& reader_;
};

}  // namespace tolvex::engine
