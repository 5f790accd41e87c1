#pragma once
// ReadUnits: what the read state machines need of the functional groups and
// transaction sets they open and close (the model's groups and sets with
// their header and trailer checks, ModelReadUnits.h).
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
  virtual std::string GroupControlNumber(const ControlledUnit& group) const = 0;
  // The guideline of the group's version becomes the interchange's.
  virtual uint32_t SelectGroupGuide(ControlledUnit& group) = 0;
  // A set's control number counted in its group (duplicates are warned).
  virtual uint32_t AddSetToGroup(ControlledUnit& group, const ControlledUnit& set) = 0;
  // ST or UNH: a new transaction set with its ordinal.
  virtual uint32_t AddTransactionSet(const SegmentControl& header, int32_t ordinal, int32_t standard,
                                     std::unique_ptr<ControlledUnit>* out) = 0;
  virtual std::string SetControlNumber(const ControlledUnit& set) const = 0;
  // The version a message header names (EDIFACT); empty for X12.
  virtual std::string SetVersion(const ControlledUnit& set) const = 0;
  // The guideline of the set's version for an agency (option 11: strict version).
  virtual uint32_t SelectSetGuide(ControlledUnit& set, const std::string& agency, int32_t strict) = 0;
  // The set's next segment ordinal.
  virtual int32_t IncrementSegmentCount(ControlledUnit& set) = 0;
  // SE or UNT against the set's header and count.
  virtual uint32_t VerifySetTrailer(ControlledUnit& set, const SegmentControl& trailer) = 0;
};

}  // namespace tolvex::engine
