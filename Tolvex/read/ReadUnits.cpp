/*
 * Keeps groups and sets as plain records of id, control number, version and segment count, with no
 * model classes behind them. The load calls copy these values out of the header by element
 * position, which depends on the standard, and the getters read them back by casting the unit to
 * PlainUnit. Units from another ReadUnits implementation must therefore not be passed in.
 */
#include "Tolvex/read/ReadUnits.h"

namespace tolvex::engine {

namespace {

class PlainUnit : public ControlledUnit {
 public:
  std::string UnitId() const override { return id; }
  // The literal yields two backslashes between the parts, so equal control numbers under different
  // ids still give different keys.
  std::string UnitKey() const override { return id + "\\\\" + controlNumber; }
  void NotifyUnitEnd() override {}

  std::string id;
  std::string controlNumber;
  std::string version;
  int32_t segments = 0;
};

// An element without components counts as its own component 01: a plain ORDERS answers ORDERS for
// 01 and an empty string for 02. A missing element or component is also empty.
std::string ComponentValue(const SegmentControl& segment, const char* element, const char* component) {
  const CElementToken* item = segment.FindItem(element);
  if (!item) return std::string();
  const ElementRecord* parts = item->GetComponents();
  if (!parts) return std::string(component) == std::string("01") ? item->GetValue() : std::string();
  const CElementToken* part = parts->FindItem(component);
  return part ? part->GetValue() : std::string();
}

}  // namespace

uint32_t CPlainReadUnits::LoadGroup(const SegmentControl& header, int32_t standard,
                                    std::unique_ptr<ControlledUnit>* out) {
  auto unit = std::make_unique<PlainUnit>();
  // Standard 1 takes the X12 positions; every other value is read as EDIFACT.
  if (standard == 1) {
    unit->id = header.GetItemValue("", "01");
    unit->controlNumber = header.GetItemValue("", "06");
    unit->version = header.GetItemValue("", "08");
  } else {
    unit->id = header.GetItemValue("", "01");
    unit->controlNumber = header.GetItemValue("", "05");
    unit->version = ComponentValue(header, "07", "01") + ComponentValue(header, "07", "02");
  }
  *out = std::move(unit);
  return 0;
}

std::string CPlainReadUnits::GroupVersion(const ControlledUnit& group) const {
  return static_cast<const PlainUnit&>(group).version;
}

uint32_t CPlainReadUnits::AddTransactionSet(const SegmentControl& header, int32_t, int32_t standard,
                                            std::unique_ptr<ControlledUnit>* out) {
  auto unit = std::make_unique<PlainUnit>();
  if (standard == 1) {
    unit->id = header.GetItemValue("", "01");
    unit->controlNumber = header.GetItemValue("", "02");
  } else {
    unit->controlNumber = header.GetItemValue("", "01");
    unit->id = ComponentValue(header, "02", "01");
    // A second element of ORDERS:D:96A:UN gives the id ORDERS and the version D96A. The X12 branch
    // leaves the version empty.
    unit->version = ComponentValue(header, "02", "02") + ComponentValue(header, "02", "03");
  }
  *out = std::move(unit);
  return 0;
}

std::string CPlainReadUnits::SetControlNumber(const ControlledUnit& set) const {
  return static_cast<const PlainUnit&>(set).controlNumber;
}

std::string CPlainReadUnits::SetVersion(const ControlledUnit& set) const {
  return static_cast<const PlainUnit&>(set).version;
}

// Returns the count after adding, so the first call for a set answers 1.
int32_t CPlainReadUnits::IncrementSegmentCount(ControlledUnit& set) { return ++static_cast<PlainUnit&>(set).segments; }

}  // namespace tolvex::engine
