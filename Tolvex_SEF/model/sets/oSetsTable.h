#pragma once
// The .SETS section table: one CoSets per transaction set, keyed by set id.
// It links the segment references to their segment definitions (building
// their element positions), hands the .TEXT,SETS texts to their places, and
// finds places for value and semantic references by their paths.
#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/sets/oSets.h"

namespace tolvex::sef {

class CoCompositeTable;
class CoElementTable;
class CoSegmentTable;
class CoSemRef;
class CoTextTable;
class CoValList;
class CoValRef;

class CoTransactionsetTable : public CoSectionTable {
 public:
  CoTransactionsetTable(CsefEngine* engine, CSefDocument* document) : CoSectionTable(engine, document, ".SETS") {}

  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;

  CoSets* GetTransactionset(const std::string& setId) const;
  int32_t GetTransactionset(const std::string& setId, CoSets** out) const;
  CoSets* GetTransactionsetByNum(int32_t n) const;

  // The segment pass.
  int32_t MatchSegments(CoSegmentTable* segments, CoCompositeTable* composites, CoElementTable* elements);
  // The text pass over the .TEXT,SETS table.
  int32_t MatchTexts(CoTextTable* textTable);
  int32_t AttachValueList(const CoValRef& reference, CoValList* list);
  int32_t AttachSemanticReference(CoSemRef* reference);
  // The reference with that ordinal in the set; *out nullptr when the set or
  // the reference is missing. 0.
  int32_t FindSegmentReference(const std::string& setId, const std::string& ordinal, CoSetsSegment** out) const;

 protected:
  const char* ClassName() const override { return "CoTransactionsetTable"; }

 private:
  std::vector<CoTextObj*> pendingTexts_;
};

// The .SETS table of a document, or nullptr.
CoTransactionsetTable* TransactionsetTableOf(const CSefDocument* document);

}  // namespace tolvex::sef
