#pragma once
// One transaction set (message): one .SETS line. It holds the set's segment
// references in line order, index 1..n, with the structure the line gives
// them: areas ("^"), loops ("{id:repeat ... }"), positions (increments
// "+n"), ordinals ("@n"). The reader and writer of the line, and the edits
// that insert, duplicate, move and remove references and loops.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/SefCore_SETS/oSetsSegment.h"
#include "editor/SefCore_TEXTS/oText.h"

namespace tolvex::editor {

// The position increment of a new set and of the writer's start.
inline constexpr int32_t kDefaultIncrement = 10;

class CoSets : public CTypeTextHolder {
 public:
  // One loop path: the area and position of the loop's first reference.
  struct LoopIndexEntry {
    std::string path;
    std::string sortKey;  // area and position, each 7 digits
    int32_t area = 0;
  };

  CoSets(CoSefEngine* engine, CSefDocumentLink* owner);
  ~CoSets() override;

  // Each reference's preparation, until one fails.
  int32_t PrepareForSave() override;
  // id "=" body; flag: the compact form of every reference.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;
  // "name or title" ... "level 3 note": set "," code.
  std::string GetTextKey(int32_t kind) const override;

  const std::string& GetSetId() const { return parts_[0]; }
  void SetSetId(const std::string& id);
  int32_t GetSegmentReferenceCount() const { return static_cast<int32_t>(references_.size()); }
  // Out untouched when there is none.
  int32_t GetSegmentReferenceByNum(int32_t index, CoSetsSegment** out) const;
  CoSetsSegment* GetReference(int32_t index) const;
  int32_t FindSegmentReferenceByOrdinal(int32_t ordinal, CoSetsSegment** out) const;
  int32_t GetMaximumOrdinal() const { return maximumOrdinal_; }
  int32_t GetIncrement() const { return increment_; }
  const std::map<std::string, LoopIndexEntry>& GetLoopIndex() const { return loopIndex_; }
  std::string GetName() const;
  int32_t SetName(const std::string& text);

  // Links the references to their segments (when the segment table can say).
  int32_t MatchSegments();
  // Takes this set's texts out of the map and attaches them.
  int32_t MatchTexts(std::map<std::string, CoTextObj*>& texts);
  // The reference whose ordinal is the path's part 2, or nullptr.
  CoSetsSegment* ReferenceOfPath(const CTypeParser& object) const;

  // The structure edits; each gives 0 or a negative report result.
  int32_t AppendSegmentReference(const std::string& segmentId, CoSetsSegment** made);
  // The tree's name of the append.
  int32_t AddSegmentReference(const std::string& segmentId, CoSetsSegment** made) {
    return AppendSegmentReference(segmentId, made);
  }
  int32_t InsertSegmentReference(CoSetsSegment* at, const std::string& segmentId, bool before, CoSetsSegment** made);
  int32_t InsertSegmentReferenceAfterLoop(CoSetsSegment* loop, const std::string& segmentId, CoSetsSegment** made);
  int32_t InsertLoop(CoSetsSegment* at, const std::string& segmentId, CoSetsSegment** made);
  int32_t InsertLoopAtLoop(CoSetsSegment* loop, const std::string& segmentId, CoSetsSegment** made);
  int32_t DuplicateSegmentReference(CoSetsSegment* reference, CoSetsSegment** made);
  int32_t MoveSegmentReference(CoSetsSegment* reference, int32_t index);
  int32_t SetSegmentReferencePosition(CoSetsSegment* reference, int32_t position);
  int32_t RemoveSegmentReference(int32_t index);
  int32_t RemoveLoop(int32_t index);
  // removed: how many references went with the loop.
  int32_t RemoveLoop(int32_t index, int32_t& removed);

 private:
  class LineReader;

  bool LoopSequence() const;
  int32_t Report(uint32_t code, const std::vector<std::string>& args);
  bool SegmentKnown(const std::string& segmentId) const;
  std::unique_ptr<CoSetsSegment> NewReference(const std::string& segmentId);
  // The index of the loop's last reference (the loop opened at index).
  int32_t LastOfLoop(int32_t index) const;
  // The nearest earlier reference with a lower depth, or nullptr.
  CoSetsSegment* EnclosingOf(int32_t index) const;
  int32_t NextOrdinal() { return maximumOrdinal_ < INT32_MAX ? ++maximumOrdinal_ : maximumOrdinal_; }
  void InsertAt(int32_t index, std::unique_ptr<CoSetsSegment> reference);
  void Renumber();
  void AddLoopIndexEntry(const CoSetsSegment& reference);
  void PlacePosition(int32_t index);
  void PlaceAfter(CoSetsSegment& reference, int32_t q, int32_t s);
  void UpdateLoopPositions();

  int32_t maximumOrdinal_ = 0;
  std::map<std::string, LoopIndexEntry> loopIndex_;
  int32_t increment_ = kDefaultIncrement;
  std::vector<std::unique_ptr<CoSetsSegment>> references_;  // [index - 1]
};

}  // namespace tolvex::editor
