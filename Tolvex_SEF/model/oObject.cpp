/*
 * Keeps the records of a section under single ownership and gapless numbering. A table owns its
 * records through the key map, while a vector of plain pointers gives their positions; adding and
 * removing must change both together and keep each record's position field in step. A record's
 * SetLine only stores the line and its context, and reading fields out of it is left to the
 * ParseLine of the derived class.
 */
#include "Tolvex_SEF/model/oObject.h"

#include <algorithm>
#include <exception>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/oDocument.h"

namespace tolvex::sef {

// ---- CInternalObject ----

CInternalObject::CInternalObject(CsefEngine* engine) : engine_(engine) {}

CInternalObject::~CInternalObject() {
  // An exception leaving a destructor would end the program, so it is caught and handed to
  // ErrorHandler.
  try {
    DetachFacades();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalObject::~CInternalObject");
  }
}

// ---- CoObject ----

CoObject::CoObject(CsefEngine* engine, std::string kind) : CInternalObject(engine), kind_(std::move(kind)) {}

CoObject::~CoObject() = default;

int32_t CoObject::FormatLine(std::string& /*out*/, int32_t /*flag*/) { return 0; }

int32_t CoObject::ParseLine() { return 0; }

int32_t CoObject::SetLine(CSefDocument* document, const std::string& line, const int32_t* lineNumber) {
  return SetLine(document, line, lineNumber, document ? document->GetAgencyCode() : std::string());
}

// A null lineNumber is stored as 0. The document is kept as a plain pointer and is not owned.
int32_t CoObject::SetLine(CSefDocument* document, const std::string& line, const int32_t* lineNumber,
                          const std::string& agencyCode) {
  line_ = line;
  document_ = document;
  lineNumber_ = lineNumber ? *lineNumber : 0;
  agencyCode_ = agencyCode;
  return 1;
}

// ---- CoObjectTable ----

CoObjectTable::CoObjectTable(CsefEngine* engine, CSefDocument* document, std::string sectionName)
    : CInternalObject(engine), document_(document), sectionName_(std::move(sectionName)) {}

// Empties the table here, while both containers still exist for record destructors that look at
// them.
CoObjectTable::~CoObjectTable() { RemoveAll(); }

int32_t CoObjectTable::Add(CoObject* record, int32_t* added) { return Add(std::unique_ptr<CoObject>(record), added); }

int32_t CoObjectTable::Add(CoObject* record) { return Add(std::unique_ptr<CoObject>(record), nullptr); }

// A refused record dies when this returns, so a caller that passed a plain pointer must not use it
// after *added came back 0. The key has to be set beforehand, because the map files the record
// under the key it has now.
int32_t CoObjectTable::Add(std::unique_ptr<CoObject> record, int32_t* added) {
  if (added) *added = 0;
  if (!record) return 0;
  // The first record of a key wins; a later one is dropped without a report.
  if (byKey_.Contains(record->key_)) return 0;
  // Kept because record is empty once it has been moved into the map.
  CoObject* raw = record.get();
  raw->position_ = static_cast<int32_t>(byPosition_.size()) + 1;
  raw->table_ = this;
  byKey_.Insert(raw->key_, std::move(record));
  byPosition_.push_back(raw);
  if (added) *added = 1;
  return 0;
}

int32_t CoObjectTable::LookupUnguarded(const std::string& key, CoObject** out) const {
  const auto* found = byKey_.Find(key);
  *out = found ? found->get() : nullptr;
  return 0;
}

int32_t CoObjectTable::Lookup(const std::string& key, CoObject** out) const {
  if (!out) return 0;
  *out = nullptr;
  try {
    return LookupUnguarded(key, out);
  } catch (const std::exception&) {
    *out = nullptr;
  }
  return 0;
}

int32_t CoObjectTable::GetByNum(int32_t n, CoObject** out) const {
  if (!out) return 0;
  *out = (n >= 1 && static_cast<size_t>(n) <= byPosition_.size()) ? byPosition_[n - 1] : nullptr;
  return 0;
}

void CoObjectTable::Renumber(size_t from) {
  for (size_t i = from; i < byPosition_.size(); ++i) byPosition_[i]->position_ = static_cast<int32_t>(i) + 1;
}

int32_t CoObjectTable::RemoveByNum(int32_t n, int32_t* removed, int32_t* lineNumber) {
  if (lineNumber) *lineNumber = 0;
  if (removed) *removed = 0;
  if (n < 1 || static_cast<size_t>(n) > byPosition_.size()) return 0;
  CoObject* record = byPosition_[n - 1];
  // Read now, as the record no longer exists after the Erase below.
  if (lineNumber) *lineNumber = record->lineNumber_;
  byPosition_.erase(byPosition_.begin() + (n - 1));
  // Only the records behind the gap change: removing position 2 of 4 starts at index 1 and turns
  // positions 3 and 4 into 2 and 3.
  Renumber(static_cast<size_t>(n - 1));
  // A copy, because key_ is destroyed together with the record during Erase.
  std::string key = record->key_;
  byKey_.Erase(key);  // destroys the record
  if (removed) *removed = 1;
  return 0;
}

int32_t CoObjectTable::Remove(const std::string& key, std::unique_ptr<CoObject>* taken) {
  auto* found = byKey_.Find(key);
  if (!found) return 0;
  // Moved out first, so that Erase drops an empty pointer and the record survives.
  std::unique_ptr<CoObject> record = std::move(*found);
  byKey_.Erase(key);
  auto it = std::find(byPosition_.begin(), byPosition_.end(), record.get());
  if (it != byPosition_.end()) {
    size_t at = static_cast<size_t>(it - byPosition_.begin());
    byPosition_.erase(it);
    Renumber(at);
  }
  record->table_ = nullptr;
  if (taken)
    *taken = std::move(record);
  else
    record.release();  // the caller owns it (it holds the pointer from its lookup)
  return 0;
}

void CoObjectTable::RemoveAll() {
  // The plain pointers go first, so no position leads to a record that is already destroyed.
  byPosition_.clear();
  // Destroy in key-map order; a record's destructor may still look at the
  // table, so take each one out first.
  while (!byKey_.Empty()) {
    auto first = byKey_.begin();
    std::unique_ptr<CoObject> record = std::move(first->second);
    // Copied because first->first disappears with the entry being erased.
    std::string key = first->first;
    byKey_.Erase(key);
    record.reset();
  }
}

}  // namespace tolvex::sef
