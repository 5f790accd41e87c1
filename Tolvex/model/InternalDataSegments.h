#pragma once
// CInternalDataSegments: the data segments written at one guideline step of
// a transaction set, one per occurrence, kept by occurrence and in the order
// they were created (the order they are committed in).
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/model/InternalDataSegment.h"

namespace tolvex::engine {

class CTempStream;

// What a list needs of its transaction set: the count of the segments it
// left out for want of data (so that the trailer's count stays right).
class OmittedSegmentCounter {
 public:
  virtual ~OmittedSegmentCounter() = default;
  virtual void CountOmittedSegment() = 0;
};

class CInternalDataSegments : public CInternalObject {
 public:
  CInternalDataSegments() = default;
  ~CInternalDataSegments() override;

  // The step fields (filled by the store before Initialize).
  std::string segmentId;
  std::string position;     // the step's Position as decimal text
  std::string tableNumber;  // the step's Area as decimal text
  std::string requirement;
  std::string maximumUseText;
  std::string loopSection;
  std::string loopIds;  // the step's loop ids where they are not loopSection
  int32_t maximumUse = 0;
  int32_t loopLevel = 0;
  // The path of loops the list is filed under: the step's loop ids.
  const std::string& LoopIdPath() const { return loopIds.empty() ? loopSection : loopIds; }

  uint32_t Initialize(OmittedSegmentCounter* transactionSet, const SegmentDefinition& definition,
                      InterchangeContext* interchange, InterchangeContext* engine, int32_t occurrence);
  uint32_t SetCurrentSegment(const SegmentDefinition& definition, int32_t occurrence, int32_t* created);
  uint32_t AddSegment(const SegmentDefinition& definition, int32_t occurrence);
  // A new populated segment, or null (logged) when it cannot be made.
  std::unique_ptr<CInternalDataSegment> CreateSegment(const SegmentDefinition& definition, int32_t occurrence);
  CInternalDataSegment* GetCurrentSegment() const { return currentSegment_; }
  // The segments in order of creation; the first failure ends the walk.
  uint32_t Commit(CTempStream* stream, std::string_view requirement, int32_t xml);
  uint32_t Commit(CommitSink& sink, std::string_view requirement, int32_t xml);

  const std::string& key() const { return key_; }
  OmittedSegmentCounter* GetTransactionSet() const { return transactionSet_; }
  size_t Count() const { return segments_.size(); }
  CInternalDataSegment* ByOccurrence(int32_t occurrence) const;
  // 1 = the first created.
  CInternalDataSegment* ByOrdinal(int32_t ordinal) const;

 private:
  std::string key_;
  // The list owns its segments, held in order of creation (ordinal n at
  // index n - 1) and found by occurrence through a vector sorted by it; both
  // keep their room when the list is recycled.
  std::vector<std::unique_ptr<CInternalDataSegment>> segments_;
  std::vector<std::pair<int32_t, CInternalDataSegment*>> byOccurrence_;
  InterchangeContext* engine_ = nullptr;
  InterchangeContext* interchange_ = nullptr;
  OmittedSegmentCounter* transactionSet_ = nullptr;
  CInternalDataSegment* currentSegment_ = nullptr;

 public:
  // As a new list is: the step fields empty, the segments gone (the first
  // one without a facade kept, reset, for the next segment the list makes);
  // false (nothing changed) with a facade over the list.
  bool Recycle();

 private:
  std::unique_ptr<CInternalDataSegment> spare_;
};

}  // namespace tolvex::engine
