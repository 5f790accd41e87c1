/*
 * Keeps the transaction sets by id and passes work down to them: lines become CoSets records, sets
 * are added or removed whole, and an object with a path goes through ReferenceOfPath to the
 * reference it names. MatchSegments and MatchTexts walk the sets in table order, and the text pass
 * shares one map, unplaced_, from the first set to the last. The loops count from 1 and stop at
 * the first null item.
 */
#include "editor/SefCore_SETS/oSetsTable.h"

#include <memory>

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_SEGS/oSegment.h"

namespace tolvex::editor {

namespace {
constexpr uint32_t kMsgEmptySetId = 0x3083u;
constexpr uint32_t kMsgSetMissing = 0x80003050u;  // set id
constexpr uint32_t kMsgSecondSet = 0x80003144u;   // warning: set id
}  // namespace

// A null record with a result of 0 or more means the id was taken. The warning then names the text
// before "=", or the whole line if it has none.
int32_t CoTransactionsetTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  CTypeParser* added = nullptr;
  const int32_t result = AddParsedRecord(std::make_unique<CoSets>(GetEngine(), GetOwner()), line, lineNumber, nullptr,
                                         nullptr, "oSetsTable", &added);
  if (made) *made = added;
  // A second set of a taken id was dropped, the first stays: the loss is told.
  if (result >= 0 && !added && GetEngine())
    return GetEngine()->ReportError(kSevWarning, "oSetsTable", 0, kMsgSecondSet, {line.substr(0, line.find('='))});
  return result;
}

// A taken id is not reported here: the result is the one Add gave and *set stays null, so a caller
// has to look at *set as well.
int32_t CoTransactionsetTable::AddTransactionset(const std::string& id, CoSets** set) {
  if (set) *set = nullptr;
  if (id.empty()) return GetEngine() ? GetEngine()->ReportError(kSevError, "oSetsTable", 0, kMsgEmptySetId) : -1;
  auto fresh = std::make_unique<CoSets>(GetEngine(), GetOwner());
  fresh->SetSetId(id);
  bool added = false;
  // Add deletes the set itself when the id is taken, so the unique_ptr must let go first or the
  // set would be deleted twice.
  CoSets* raw = fresh.release();
  int32_t result = Add(raw, added);  // a taken id deletes raw
  if (result < 0 || !added) return result;
  if (GetOwner()) result = GetOwner()->RegisterSection(this);
  if (result >= 0 && set) *set = raw;
  return result;
}

int32_t CoTransactionsetTable::RemoveTransactionset(const std::string& id) {
  if (!Contains(id))
    return GetEngine() ? GetEngine()->ReportError(kSevError, "oSetsTable", 0, kMsgSetMissing, {id}) : -1;
  bool removed = false;
  return Remove(id, removed);
}

int32_t CoTransactionsetTable::MatchSegments() {
  LogFormat(kSevNotify, 0, "CoTransactionsetTable::MatchSegments", __FILE__, __LINE__,
            "Number of Transaction Sets in table = %d", GetCount());
  for (int32_t n = 1; auto* set = static_cast<CoSets*>(GetItem(n)); ++n) set->MatchSegments();
  return 0;
}

void CoTransactionsetTable::GatherTexts() {
  // Cleared before the checks, so without an engine or a text table the pass runs on an empty map.
  // For a repeated key, emplace keeps the first record.
  unplaced_.clear();
  auto* texts = GetEngine() ? GetEngine()->GetTextSetsTable() : nullptr;
  if (!texts) return;
  for (int32_t n = 1; auto* record = static_cast<CoTextObj*>(texts->GetItem(n)); ++n)
    unplaced_.emplace(record->GetKey(), record);
}

int32_t CoTransactionsetTable::MatchTexts() {
  for (int32_t n = 1; auto* set = static_cast<CoSets*>(GetItem(n)); ++n) MatchSetTexts(*set);
  return 0;
}

int32_t CoTransactionsetTable::MatchSetTexts(CoSets& set) {
  const int32_t position = GetPosition(&set);
  // With three sets, position 1 fills the map, 2 uses it and 3 empties it after use; with a single
  // set both tests hold in one call. Calls must follow table order.
  if (position == 1) GatherTexts();
  set.MatchTexts(unplaced_);
  if (position == GetCount()) unplaced_.clear();
  return 0;
}

CoSetsSegment* CoTransactionsetTable::ReferenceOfPath(const CTypeParser& object) const {
  const CoSets* set = GetTransactionset(object.GetPathPart(1));
  return set ? set->ReferenceOfPath(object) : nullptr;
}

// A path that names no known set or reference is passed over with 0, not an error; the next two
// methods do the same.
int32_t CoTransactionsetTable::AttachObjectVariable(CTypeParser& group) {
  if (CoSetsSegment* reference = ReferenceOfPath(group)) return reference->AttachObjectVariable(group);
  return 0;
}

int32_t CoTransactionsetTable::AttachValueReference(CTypeParser& group) {
  if (CoSetsSegment* reference = ReferenceOfPath(group)) return reference->AttachValueReference(group);
  return 0;
}

int32_t CoTransactionsetTable::AttachSemanticReference(CTypeParser& reference) {
  if (CoSetsSegment* place = ReferenceOfPath(reference)) return place->AttachSemanticReference(reference);
  return 0;
}

// Goes through the references of all sets, since one segment can be used in many places, and
// unlinks by address so that none keeps the pointer.
void CoTransactionsetTable::ForgetSegment(const CTypeParser* segment) {
  for (int32_t n = 1; auto* set = static_cast<CoSets*>(GetItem(n)); ++n)
    for (int32_t k = 1; CoSetsSegment* r = set->GetReference(k); ++k)
      if (r->GetSegment() == segment) r->LinkSegment(nullptr);
}

}  // namespace tolvex::editor
