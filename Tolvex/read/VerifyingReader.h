#pragma once
// CVerifyingReader: the interchange reader whose data segments inside a
// transaction set are placed and checked by a CSegmentVerifier.
#include <string>
#include <string_view>

#include "Tolvex/read/InterchangeReader.h"
#include "Tolvex/read/SegmentVerifier.h"

namespace tolvex::engine {

class CVerifyingReader : public CInterchangeReader {
 public:
  explicit CVerifyingReader(const ReaderParts& parts)
      : CInterchangeReader(parts),
        verifier_(parts.context, parts.setsTable),
        controls_(parts.controls),
        table_(parts.setsTable) {
    SetSegmentsPlaced(true);
    // The context answers its options from the controls: they are read in place.
    verifier_.ReadOptionsFrom(parts.controls);
    if (table_) table_->ReadOptionsFrom(parts.context, parts.controls);
  }

  uint32_t VerifySegment(SegmentControl& segment, const std::string& status, int32_t* kind) override {
    ControlledUnit* set = controls_ ? controls_->CurrentTransactionSet() : nullptr;
    if (set != lastSet_ || segment.ordinal == 2) {  // the first segment after the header
      lastSet_ = set;
      verifier_.StartSet();
      // A set the guideline lacks leaves the table with the set before it.
      if (set && table_ && !SameSetId(table_->transactionSetId(), set->UnitId())) verifier_.setTableReady = 0;
    }
    int32_t placed = 0;
    const uint32_t rc = verifier_.VerifySegment(segment, &placed);
    lastKind_ = placed;
    (void)status;
    (void)kind;  // the state machine sets the kind from the tag
    return rc;
  }

  // A control segment: as the reader compares it, then the values of its
  // present elements.
  uint32_t CompareSegments(SegmentControl& segment, const std::string& tag) override {
    if (uint32_t r = CInterchangeReader::CompareSegments(segment, tag)) return r;
    return verifier_.CompareControlElements(segment, tag);
  }

  CSegmentVerifier& Verifier() { return verifier_; }
  // The kind the last verification answered (1, 23, 2016, 2999).
  int32_t LastVerifyKind() const { return lastKind_; }

 private:
  static bool SameSetId(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return a == b;
  }

  CSegmentVerifier verifier_;
  CControls* controls_;
  CInternalSetsTable* table_;
  ControlledUnit* lastSet_ = nullptr;
  int32_t lastKind_ = 0;
};

}  // namespace tolvex::engine
