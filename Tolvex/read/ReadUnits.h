#pragma once
// ReadUnits: what the read state machines need of the functional groups and
// transaction sets they open and close. The reader's own plain units keep
// identifiers, versions and control numbers only; the group and set classes
// of the model replace them with their header and trailer checks.
#include <cstdint>
#include <memory>
#include <string>

#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/validation/Controls.h"

namespace tolvex::engine {

class ReadUnits {
 public:
  virtual ~ReadUnits() = default;
  // GS or UNG: a new group, initialised and loaded from its header.
  virtual uint32_t LoadGroup(const SegmentControl& header, int32_t standard, std::unique_ptr<ControlledUnit>* out) = 0;
  // GE or UNE against the group's header.
  virtual uint32_t VerifyGroupTrailer(ControlledUnit& group, const SegmentControl& trailer) = 0;
  virtual std::string GroupVersion(const ControlledUnit& group) const = 0;
  // The guideline of the group's version becomes the interchange's.
  virtual uint32_t SelectGroupGuide(ControlledUnit& group) = 0;
  // A set's control number counted in its group (duplicates are warned).
  virtual uint32_t AddSetToGroup(ControlledUnit& group, const std::string& controlNumber) = 0;
  // ST or UNH: a new transaction set with its ordinal.
  virtual uint32_t AddTransactionSet(const SegmentControl& header, int32_t ordinal, int32_t standard,
                                     std::unique_ptr<ControlledUnit>* out) = 0;
  virtual std::string SetControlNumber(const ControlledUnit& set) const = 0;
  // The version a message header names (EDIFACT); empty for X12.
  virtual std::string SetVersion(const ControlledUnit& set) const = 0;
  // The guideline of the set's version (option 11: strict version).
  virtual uint32_t SelectSetGuide(ControlledUnit& set, int32_t strict) = 0;
  // The set's next segment ordinal.
  virtual int32_t IncrementSegmentCount(ControlledUnit& set) = 0;
  // SE or UNT against the set's header and count.
  virtual uint32_t VerifySetTrailer(ControlledUnit& set, const SegmentControl& trailer) = 0;
};

// Plain units: identifiers and numbers from the headers, no trailer checks.
class CPlainReadUnits : public ReadUnits {
 public:
  uint32_t LoadGroup(const SegmentControl& header, int32_t standard, std::unique_ptr<ControlledUnit>* out) override;
  uint32_t VerifyGroupTrailer(ControlledUnit&, const SegmentControl&) override { return 0; }
  std::string GroupVersion(const ControlledUnit& group) const override;
  uint32_t SelectGroupGuide(ControlledUnit&) override { return 0; }
  uint32_t AddSetToGroup(ControlledUnit&, const std::string&) override { return 0; }
  uint32_t AddTransactionSet(const SegmentControl& header, int32_t ordinal, int32_t standard,
                             std::unique_ptr<ControlledUnit>* out) override;
  std::string SetControlNumber(const ControlledUnit& set) const override;
  std::string SetVersion(const ControlledUnit& set) const override;
  uint32_t SelectSetGuide(ControlledUnit&, int32_t) override { return 0; }
  int32_t IncrementSegmentCount(ControlledUnit& set) override;
  uint32_t VerifySetTrailer(ControlledUnit&, const SegmentControl&) override { return 0; }
};

}  // namespace tolvex::engine
