#pragma once
// One line of the .SETS section: a transaction set (X12) or message
// (EDIFACT) and its segment references, grouped into areas and loops:
//   850=^[ST,M][BEG*1,M]+5[.CUR]{:200[N1,M][N3,,2]}^[SE,M]
// The reader numbers every reference (area, position, ordinal, sequence)
// and records its loop data; the writer gives the line back, "@" ordinals
// included, so that a load and save never renumbers references.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oObject.h"
#include "Tolvex_SEF/model/sets/oSetsSegment.h"
#include "platform/base/ordered_map.h"

namespace tolvex::ole {
class Variant;
}

namespace tolvex::sef {

class CoElementTable;
class CoCompositeTable;
class CoSegmentTable;
class CoTextObj;
class CoTextTable;
class CoValList;
class CoValRef;
class CoSemRef;

// A loop of a set: its path (the ids of the loop-opening references from the
// outermost, joined with ";"), the sort key of its first reference (area and
// position, 7 digits each) and its area.
struct CSetsLoop {
  std::string path;
  std::string sortKey;
  int32_t area = 0;
};

class CoSets : public CoObject {
 public:
  explicit CoSets(CsefEngine* engine);
  ~CoSets() override;

  // Reads the line; negative: refused (reported).
  int32_t ParseLine() override;
  // id "=" and the references with their areas, loops and increments.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  const std::string& GetTransactionSetId() const { return setId_; }
  int32_t GetPositionIncrement() const { return positionIncrement_; }
  // The text "name or title" when there is one, else the dictionary's.
  std::string GetDescription() const;

  // ---- references ----
  int32_t GetSegmentReferenceCount() const { return static_cast<int32_t>(references_.size()); }
  // The reference with sequence number n (from 1), or nullptr.
  CoSetsSegment* GetSegmentReferenceByNum(int32_t n) const;
  // Key: a 16- or 32-bit integer or a text, the sequence number. Another
  // type reports 0x2FD8 and sets errorText to the last message text.
  int32_t GetSegmentReference(const ole::Variant& key, CoSetsSegment** out, std::string* errorText);
  // The reference whose ordinal is the decimal value of the text (the last
  // such one), or nullptr.
  CoSetsSegment* FindSegmentReferenceByOrdinal(const std::string& ordinal) const;
  CoSetsSegment* FindSegmentReferenceByOrdinal(int32_t ordinal) const;

  // ---- loops ----
  int32_t IsLoopValid(const std::string& loopPath) const { return loops_.Contains(loopPath) ? 1 : 0; }
  std::string GetLoopKey(const std::string& loopPath) const;
  int32_t GetLoopArea(const std::string& loopPath) const;
  int32_t GetLoopCount() const { return static_cast<int32_t>(loops_.Size()); }
  const OrderedMap<std::string, CSetsLoop>& GetLoops() const { return loops_; }

  // ---- matching ----
  int32_t MatchSegments(CoSegmentTable* segments, CoCompositeTable* composites, CoElementTable* elements);
  // Visits the pending texts of this set; visited ones leave the list.
  int32_t MatchTexts(std::vector<CoTextObj*>& pending);
  int32_t AttachTextToReference(CoTextObj* record, int32_t* taken);
  int32_t AttachValueList(const CoValRef& reference, CoValList* list);
  int32_t AttachSemanticReference(CoSemRef* reference);

  // ---- texts ----
  int32_t AddText(CoTextObj* record);
  std::string GetText(const std::string& kind) const;
  int32_t SetText(const std::string& kind, const std::string& text);
  CoTextObj* GetTextByNum(int32_t n) const;
  int32_t GetTextCount() const;
  std::string MakeTextKey(const std::string& kind) const;

  // The .TEXT,SETS table of the set's document, or nullptr.
  CoTextTable* TextTable() const;

 private:
  friend class CSetsReader;
  void Clear();

  OrderedMap<std::string, CSetsLoop> loops_;
  CTextLinks texts_;
  std::string setId_;
  int32_t positionIncrement_ = 10;
  std::vector<std::unique_ptr<CoSetsSegment>> references_;  // sequence n at index n - 1
};

}  // namespace tolvex::sef
