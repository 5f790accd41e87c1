/*
 * Holds the transaction sets of a document and passes work down to them by set id or over the
 * whole table. Lines become CoSets records first; the matching passes then run over the loaded
 * records, linking segment references and handing out texts. Value and semantic references come in
 * one at a time, are routed by the set id in their path, and the set itself finds the place.
 */
#include "Tolvex_SEF/model/sets/oSetsTable.h"

#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"
#include "Tolvex_SEF/model/sets/oValRef.h"
#include "platform/base/text.h"

namespace tolvex::sef {

// A null document, or a table of another class, gives nullptr, so callers test the one result.
CoTransactionsetTable* TransactionsetTableOf(const CSefDocument* document) {
  auto* doc = dynamic_cast<const CSefDocument*>(document);
  return doc ? dynamic_cast<CoTransactionsetTable*>(doc->GetTransactionsetTable()) : nullptr;
}

int32_t CoTransactionsetTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  return ProcessRecordLine(std::make_unique<CoSets>(GetEngine()), line, lineNumber,
                           doc ? doc->GetAgencyCode() : std::string());
}

CoSets* CoTransactionsetTable::GetTransactionset(const std::string& setId) const {
  CoObject* record = nullptr;
  // The status of Lookup is dropped; record starts as nullptr, so an id that is not found comes
  // back as nullptr. The static_cast relies on ProcessLine putting nothing but CoSets into this
  // table.
  Lookup(setId, &record);
  return static_cast<CoSets*>(record);
}

int32_t CoTransactionsetTable::GetTransactionset(const std::string& setId, CoSets** out) const {
  if (out) *out = GetTransactionset(setId);
  return 0;
}

CoSets* CoTransactionsetTable::GetTransactionsetByNum(int32_t n) const {
  CoObject* record = nullptr;
  GetByNum(n, &record);
  return static_cast<CoSets*>(record);
}

int32_t CoTransactionsetTable::MatchSegments(CoSegmentTable* segments, CoCompositeTable* composites,
                                             CoElementTable* elements) {
  SetsLog(Document(), "CoTransactionsetTable::MatchSegments", __FILE__, __LINE__,
          Format("Number of Transaction Sets in table = %d", Count()));
  ForEach([&](CoObject* record) { static_cast<CoSets*>(record)->MatchSegments(segments, composites, elements); });
  return 0;
}

int32_t CoTransactionsetTable::MatchTexts(CoTextTable* textTable) {
  pendingTexts_.clear();
  if (textTable) {
    pendingTexts_.reserve(static_cast<size_t>(textTable->Count()));
    // Record numbers run from 1 to Count() inclusive, and a number that yields no record is
    // skipped, so the list handed on holds no null pointers.
    for (int32_t n = 1; n <= textTable->Count(); ++n)
      if (CoTextObj* record = textTable->GetTextObjectByNum(n)) pendingTexts_.push_back(record);
  }
  // All sets work on the same list, collected once before the loop. Without a text table they
  // still run, with an empty list. The list is emptied afterwards so that no record pointers
  // outlive the pass.
  ForEach([&](CoObject* record) { static_cast<CoSets*>(record)->MatchTexts(pendingTexts_); });
  pendingTexts_.clear();
  return 0;
}

int32_t CoTransactionsetTable::AttachValueList(const CoValRef& reference, CoValList* list) {
  CoSets* set = GetTransactionset(reference.GetSetId());
  // An unknown set id gives 0, the same as success, and no report is made here.
  return set ? set->AttachValueList(reference, list) : 0;
}

int32_t CoTransactionsetTable::AttachSemanticReference(CoSemRef* reference) {
  CoSets* set = reference ? GetTransactionset(reference->GetSetId()) : nullptr;
  return set ? set->AttachSemanticReference(reference) : 0;
}

int32_t CoTransactionsetTable::FindSegmentReference(const std::string& setId, const std::string& ordinal,
                                                    CoSetsSegment** out) const {
  CoSets* set = GetTransactionset(setId);
  if (out) *out = set ? set->FindSegmentReferenceByOrdinal(ordinal) : nullptr;
  return 0;
}

}  // namespace tolvex::sef
