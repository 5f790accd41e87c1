#pragma once
// An empty data segment of the session's guideline, as the writers build
// their control segments, acknowledgements and notices from it.
#include <cstdint>
#include <memory>
#include <string>

#include "Tolvex/model/InternalDataSegment.h"

namespace tolvex::engine {

class InterchangeContext;

// 0 and the segment, or a code with *out empty: a failed lookup's code; a
// segment the guideline lacks reports 0x80001798 with the id and answers the
// report's result (0 when the engine does not stop, still without segment).
uint32_t PrepareSegment(InterchangeContext* context, const std::string& segmentId,
                        std::unique_ptr<CInternalDataSegment>* out);

}  // namespace tolvex::engine
