#pragma once
// The interchange acknowledgments (TA1) and delivery notices (TA3) of an
// X12 interchange being written: segments made from the guideline one at a
// time, filled by the client (the newest one only) and committed in creation
// order right after the interchange header.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/model/InternalDataSegment.h"

namespace tolvex::engine {

class CGenInterchange;
class CTempStream;
class InterchangeContext;

class CInterchangeNotices {
 public:
  // tag "TA1" or "TA3"; noneText: the log line of a commit without segments.
  CInterchangeNotices(InterchangeContext* context, std::string tag, std::string noneText);
  virtual ~CInterchangeNotices() = default;

  uint32_t SetOutputStream(CTempStream* stream) {
    output_ = stream;
    return 0;
  }
  // A new segment from the guideline becomes the current one; on failure
  // there is no current segment and the code is the result.
  uint32_t Create();
  // Sets an element of the current segment; with none the assignment is
  // refused with 0x8000320A (method) and nothing is touched.
  uint32_t Assign(const char* method, const ole::Variant& key, const ole::Variant& value,
                  const ole::Variant& compositeKey);
  // Every segment in creation order, requirement "M"; the first failure is
  // the result, and every segment is still committed.
  uint32_t Commit(int32_t xml);

  CInternalDataSegment* Current() const { return current_; }
  size_t Count() const { return segments_.size(); }
  CInternalDataSegment* At(size_t index) const { return segments_[index].get(); }

 private:
  InterchangeContext* context_;
  std::string tag_;
  std::string noneText_;
  CTempStream* output_ = nullptr;
  CInternalDataSegment* current_ = nullptr;
  std::vector<std::unique_ptr<CInternalDataSegment>> segments_;  // index = creation order
};

class CInterchangeAck : public CInterchangeNotices {
 public:
  explicit CInterchangeAck(InterchangeContext* context)
      : CInterchangeNotices(context, "TA1", "No Interchange Acknowledgments (TA1) to commit.") {}
};

class CInterchangeDeliveryNotice : public CInterchangeNotices {
 public:
  explicit CInterchangeDeliveryNotice(InterchangeContext* context)
      : CInterchangeNotices(context, "TA3", "No Interchange Delivery Notices (TA3) to commit.") {}
};

// The X12 interchange-level extras a client adds to the interchange being
// written: TA1 and TA3 created and filled, ISB and ISE filled.
enum class InterchangeExtra {
  kGradeOfService,    // ISB element
  kDeferredDelivery,  // ISE element
  kAcknowledgment,    // element of the newest TA1
  kCreateAcknowledgment,
  kDeliveryNotice,  // element of the newest TA3
  kCreateDeliveryNotice,
};

// Runs one extra on writer: nothing (0) without a writer or its interchange
// header, or when the context's standard is neither X12 nor EDIFACT; an
// EDIFACT interchange refuses with 0x80003092 naming method. The element
// forms take key, value and composite key; method names the client's
// operation in the writer's reports.
uint32_t RunInterchangeExtra(CGenInterchange* writer, InterchangeContext* context, InterchangeExtra extra,
                             const char* method, const ole::Variant& key = ole::Variant(),
                             const ole::Variant& value = ole::Variant(),
                             const ole::Variant& compositeKey = ole::Variant());

}  // namespace tolvex::engine
