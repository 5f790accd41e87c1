/*
 * Collects the notice segments of an interchange and writes them out together, and dispatches the
 * interchange-level extras to the envelope writer. Create makes a segment current, Assign fills
 * that one, and Commit passes the whole list to the stream given earlier through SetOutputStream.
 * RunInterchangeExtra checks the writer, its header and the standard before it calls the writer.
 */
#include "Tolvex/write/InterchangeAck.h"

#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/write/GenInterchange.h"
#include "Tolvex/write/PrepareSegment.h"

namespace tolvex::engine {

CInterchangeNotices::CInterchangeNotices(InterchangeContext* context, std::string tag, std::string noneText)
    : context_(context), tag_(std::move(tag)), noneText_(std::move(noneText)) {}

uint32_t CInterchangeNotices::Create() {
  // Cleared first so that a failed Create cannot leave Assign filling the previous segment.
  // Earlier segments stay in the list and are still committed.
  current_ = nullptr;
  return Guarded("CInterchangeAck::Create", [&]() -> uint32_t {
    std::unique_ptr<CInternalDataSegment> segment;
    const uint32_t r = PrepareSegment(context_, tag_, &segment);
    if (r || !segment) return r;  // a report that let the engine go on: 0, no segment
    // Taken before the move empties the local pointer. It stays valid as the vector grows, because
    // growth moves the owning pointers and not the segments.
    current_ = segment.get();
    segments_.push_back(std::move(segment));
    return 0;
  });
}

uint32_t CInterchangeNotices::Assign(const char* method, const ole::Variant& key, const ole::Variant& value,
                                     const ole::Variant& compositeKey) {
  return Guarded("CGenInterchange::AssignAcknowledgment", [&]() -> uint32_t {
    if (!current_) {
      const uint32_t r = context_ ? context_->ReportError(kSeverityError, method, __FILE__, __LINE__,
                                                          codes::kWriteNoCurrentNotice, method)
                                  : 0;
      // A report that returns 0 still yields a nonzero code here, so the caller can tell that
      // nothing was assigned.
      return r ? r : codes::MessageNumber(codes::kWriteNoCurrentNotice);
    }
    return current_->SetElementValue(key, value, compositeKey, -1);
  });
}

// The segments stay in the list afterwards, so a second call would pass them to the stream again.
uint32_t CInterchangeNotices::Commit(int32_t xml) {
  if (segments_.empty()) {
    TOLVEX_LOG(1, 1, "CInterchangeAck::Commit", noneText_);
    return 0;
  }
  uint32_t first = 0;
  for (auto& segment : segments_) {
    const uint32_t r = segment->CommitTo(output_, "M", xml);
    // Keeps the first failure while the loop goes on: results 0, 7, 9 give 7.
    if (r && !first) first = r;
  }
  return first;
}

uint32_t RunInterchangeExtra(CGenInterchange* writer, InterchangeContext* context, InterchangeExtra extra,
                             const char* method, const ole::Variant& key, const ole::Variant& value,
                             const ole::Variant& compositeKey) {
  if (!writer || !writer->Header() || !context) return 0;
  // Works as a gate: X12 alone leaves this switch and reaches the extras below.
  switch (context->Standard()) {
    case kStandardX12: break;
    case kStandardEdifact: {
      const uint32_t r = context->ReportError(kSeverityError, "CInternalInterchange::DoTask", __FILE__, __LINE__,
                                              codes::kTaskX12Only, method);
      return r ? r : codes::MessageNumber(codes::kTaskX12Only);
    }
    default: return 0;
  }
  // The two create forms ignore key, value and composite key. A new enumerator needs its own case,
  // or it ends at the final return and does nothing while reporting 0.
  switch (extra) {
    case InterchangeExtra::kGradeOfService: return writer->AssignGradeOfService(method, key, value, compositeKey);
    case InterchangeExtra::kDeferredDelivery: return writer->AssignDeferredDelivery(method, key, value, compositeKey);
    case InterchangeExtra::kAcknowledgment: return writer->AssignAcknowledgment(method, key, value, compositeKey);
    case InterchangeExtra::kCreateAcknowledgment: return writer->CreateAcknowledgment();
    case InterchangeExtra::kDeliveryNotice: return writer->AssignDeliveryNotice(method, key, value, compositeKey);
    case InterchangeExtra::kCreateDeliveryNotice: return writer->CreateDeliveryNotice();
  }
  return 0;
}

}  // namespace tolvex::engine
