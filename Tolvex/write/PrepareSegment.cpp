/*
 * Looks a segment id up in the session's guideline and builds an empty segment from the definition
 * found. The segment reaches the caller only once its elements are in place, and the work runs
 * inside Guarded with *out cleared beforehand.
 */
#include "Tolvex/write/PrepareSegment.h"

#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"

namespace tolvex::engine {

uint32_t PrepareSegment(InterchangeContext* context, const std::string& segmentId,
                        std::unique_ptr<CInternalDataSegment>* out) {
  const char* method = "CInternalInterchange::PrepareSegment";
  out->reset();
  return Guarded(method, [&]() -> uint32_t {
    GuidelineLookup* guide = context ? context->Guideline() : nullptr;
    const SegmentDefinition* definition = nullptr;
    if (guide) {
      const uint32_t looked = guide->LookupSegment(segmentId, definition);
      if (looked) return looked;
    }
    // Without a context or a guideline no lookup is made, and the segment counts as undefined.
    if (!definition)
      return context ? context->ReportError(kSeverityError, method, __FILE__, __LINE__, codes::kWriteSegmentUndefined,
                                            segmentId)
                     : codes::kWriteSegmentUndefined;
    auto segment = std::make_unique<CInternalDataSegment>(context);
    segment->Initialize(nullptr, context, context, "0", "0");
    // On failure the local owner deletes the half-built segment, so *out stays empty.
    if (const uint32_t r = segment->PopulateWithElements(*definition)) return r;
    TOLVEX_LOG(1, 1, method, "Segment set " + segmentId);
    *out = std::move(segment);
    return 0;
  });
}

}  // namespace tolvex::engine
