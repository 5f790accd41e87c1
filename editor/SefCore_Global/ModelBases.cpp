/*
 * Holds keyed objects in tables and carries SEF records between text lines and sections. An owning
 * table keeps a map by key and a list by 1-based position, and its objects store their own
 * position, so adding, removing and sorting have to keep all three in step. On reading,
 * AddParsedRecord gives a line to a record, has it parsed and adds it to the section. On writing,
 * WriteSection walks the positions and asks each accepted record for its line. Negative results
 * mean failure and are passed up to the caller.
 */
#include "editor/SefCore_Global/ModelBases.h"

#include <stdexcept>

#include "Tolvex_SEF/shared/OrdinalPath.h"

#include "editor/SefCore_Global/EditorCodes.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Global/SefOutput.h"

namespace tolvex::editor {

namespace {
constexpr size_t kSortKeyWidth = 20;

// Blanks sort before digits, so the padding puts numbers in numeric order: 9 and 10 become
// 20-character texts in which 9 comes first, while the bare texts would put 10 first.
std::string SortKey(const std::string& key) { return IsNumeric(key) ? PadLeftBlanks(key, kSortKeyWidth) : key; }
}  // namespace

CInternalObject::~CInternalObject() {
  // An exception that leaves a destructor ends the process, so a failing DetachFacades is caught
  // and reported here.
  try {
    DetachFacades();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalObject::~CInternalObject");
  }
}

// ---- CoObjectTable ----

CoObjectTable::~CoObjectTable() {
  // Inside this destructor the virtual call reaches the base version, which returns true, so
  // whatever is left in the table gets deleted. A table that only refers to objects has to empty
  // itself in its own destructor, as CoObjectRefTable does.
  if (OwnsObjects())
    RemoveAll();
  else
    ForgetAll();
}

int32_t CoObjectTable::AddWithKey(const std::string& key, CoObject* object, bool& added) {
  added = false;
  if (!object) return 0;
  Items& items = ItemsMade();
  if (!items.byKey.emplace(key, object).second) {
    if (OwnsObjects()) delete object;
    return 0;
  }
  items.byPosition.push_back(object);
  added = true;
  return 0;
}

int32_t CoObjectTable::Add(CoObject* object, bool& added) {
  if (!object) {
    added = false;
    return 0;
  }
  const std::string key = object->key_;
  AddWithKey(key, object, added);
  if (added && OwnsObjects()) {
    // The object was appended, so the new size is its 1-based position. A table that does not own
    // its objects skips this and leaves both fields as they are.
    object->position_ = static_cast<int32_t>(items_->byPosition.size());
    object->table_ = this;
  }
  return 0;
}

void CoObjectTable::AddObject(CoObject* object) {
  bool added = false;
  Add(object, added);
}

CoObject* CoObjectTable::Lookup(const std::string& key) const {
  if (!items_) return nullptr;
  auto it = items_->byKey.find(key);
  return it == items_->byKey.end() ? nullptr : it->second;
}

CoObject* CoObjectTable::GetItem(int32_t n) const {
  if (!items_ || n < 1 || static_cast<size_t>(n) > items_->byPosition.size()) return nullptr;
  return items_->byPosition[static_cast<size_t>(n) - 1];
}

CoObject* CoObjectTable::GetFirst(int32_t& position) const {
  CoObject* first = GetItem(1);
  position = first ? 1 : -1;
  return first;
}

CoObject* CoObjectTable::GetNext(int32_t& position) const {
  // With two objects, position 2 finds nothing and becomes -1, and -1 then stays -1. Position 0
  // yields the first object.
  CoObject* next = position >= 0 ? GetItem(position + 1) : nullptr;
  position = next ? position + 1 : -1;
  return next;
}

// Searches the list instead of reading the object's stored position, so the answer also holds in a
// table that only refers to objects.
int32_t CoObjectTable::GetPosition(const CoObject* object) const {
  if (!items_) return 0;
  for (size_t i = 0; i < items_->byPosition.size(); ++i)
    if (items_->byPosition[i] == object) return static_cast<int32_t>(i) + 1;
  return 0;
}

void CoObjectTable::Place(CoObject* object, int32_t position) {
  items_->byPosition[static_cast<size_t>(position) - 1] = object;
  object->position_ = position;
}

void CoObjectTable::MoveUpFrom(int32_t position) {
  // The followers of position move up one place; the duplicate at the end goes.
  std::vector<CoObject*>& byPosition = items_->byPosition;
  for (size_t k = static_cast<size_t>(position) + 1; k <= byPosition.size(); ++k)
    Place(byPosition[k - 1], static_cast<int32_t>(k) - 1);
  // Removing the first of A, B, C leaves B, C, C in the list but two keys in the map, so the last
  // slot is dropped. The key has to be erased before this call for the comparison to notice.
  if (items_->byKey.size() < byPosition.size()) byPosition.pop_back();
}

int32_t CoObjectTable::RemoveAt(int32_t n, bool& removed) {
  removed = false;
  CoObject* object = GetItem(n);
  if (!object) return 0;
  // The entry is found by the object's current key, so that key has to be the one it was added
  // under. It is read before the delete because it lives in the object.
  items_->byKey.erase(object->key_);
  MoveUpFrom(n);
  if (OwnsObjects()) delete object;
  removed = true;
  return 0;
}

void CoObjectTable::RemoveByNum(int32_t n) {
  bool removed = false;
  RemoveAt(n, removed);
}

int32_t CoObjectTable::Remove(const std::string& key, bool& removed) {
  removed = false;
  CoObject* object = Lookup(key);
  if (!object) return 0;
  return RemoveAt(object->position_, removed);
}

void CoObjectTable::Detach(const std::string& key, int32_t position) {
  if (!items_) return;
  items_->byKey.erase(key);
  if (position >= 1 && static_cast<size_t>(position) <= items_->byPosition.size()) MoveUpFrom(position);
}

void CoObjectTable::RemoveAll() { RemoveAllWithProgress(nullptr, 0, 0); }

void CoObjectTable::RemoveAllWithProgress(CoSefEngine* engine, int32_t done, int32_t total) {
  if (!items_) return;
  std::vector<CoObject*> objects;
  // The list is taken out and the map cleared before the first delete, so a destructor that looks
  // at this table finds it empty.
  objects.swap(items_->byPosition);
  items_->byKey.clear();
  int32_t count = done;
  for (CoObject* object : objects) {
    if (OwnsObjects()) delete object;
    int32_t percent = 0;
    if (engine && IsPercentStep(++count, total, percent)) engine->Notify(kNotifyClosePercent, percent, 0, "");
  }
}

void CoObjectTable::ForgetAll() {
  if (!items_) return;
  items_->byKey.clear();
  items_->byPosition.clear();
}

CoObjectTable::Items& CoObjectTable::ItemsMade() {
  if (!items_) items_ = std::make_unique<Items>();
  return *items_;
}

int32_t CoObjectTable::SortByKey(bool& changed) {
  changed = false;
  const size_t n = items_ ? items_->byPosition.size() : 0;
  if (n < 2) return 0;
  // One extra slot lets the index equal the 1-based position. The sort texts are built once and
  // then move along with their objects.
  std::vector<std::string> keys(n + 1);
  auto at = [&](size_t i) -> CoObject*& { return items_->byPosition[i - 1]; };
  auto key = [&](size_t i) -> const std::string& { return keys[i]; };
  auto put = [&](size_t i, CoObject* object, std::string sortKey) {
    at(i) = object;
    object->position_ = static_cast<int32_t>(i);
    keys[i] = std::move(sortKey);
  };
  for (size_t i = 1; i <= n; ++i) keys[i] = SortKey(at(i)->key_);
  // While l counts down, a heap with the largest key on top is built; after that ir shrinks as the
  // top is moved behind the heap. Keys 10, 9, A first become A, 9, 10 and end as 9, 10, A.
  size_t l = n / 2 + 1, ir = n;
  for (;;) {
    CoObject* r;
    std::string rKey;
    if (l > 1) {
      --l;
      r = at(l);
      rKey = key(l);
    } else {
      r = at(ir);
      rKey = key(ir);
      put(ir, at(1), key(1));
      if (--ir == 1) {
        put(1, r, rKey);
        break;
      }
    }
    size_t i = l, j = l + l;
    while (j <= ir) {
      if (j < ir && key(j) < key(j + 1)) ++j;
      if (rKey < key(j)) {
        put(i, at(j), key(j));
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    put(i, r, rKey);
  }
  // Set whenever a sort ran, even if the order was already right.
  changed = true;
  return 0;
}

// ---- CTypeParser ----

CTypeParser::CTypeParser(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword)
    : CoObjectTable(engine, owner), keyword_(std::move(keyword)) {
  if (engine) agency_ = engine->GetAgency();
}

int32_t CTypeParser::ReadPathAndEquals(const char* source, uint32_t endsAfterPath, uint32_t noEqualSign,
                                       std::string& rest, std::string& place) {
  sef::COrdinalPath path(lineNumber_, GetEngine());
  size_t pos = 0;
  const int32_t result = path.Parse(line_, pos);
  if (result < 0) return result;
  const bool ended = path.AtEnd() || pos >= line_.size();
  if (ended || line_[pos] != '=') {
    const uint32_t code = ended ? endsAfterPath : noEqualSign;
    const std::vector<std::string> args = {std::string(), std::to_string(lineNumber_)};
    return GetEngine() ? GetEngine()->ReportError(kSevError, source, 0, code, args) : FailureOfCode(code);
  }
  rest = line_.substr(pos + 1);
  place = path.GetPathText();
  // Reached only after a full parse, so a failure keeps the earlier parts. The order has to match
  // the one in which GetOrdinalPath hands them to SetParts.
  parts_ = {path.GetSetId(),         path.GetSegmentOrdinal(),  path.GetSegmentId(),
            path.GetCompositePart(), path.GetElementOrdinal(), path.GetDictionaryElementId()};
  return 0;
}

bool CTypeParser::SetLine(CSefDocumentLink* owner, const std::string& line, int32_t lineNumber) {
  owner_ = owner;
  line_ = line;
  lineNumber_ = lineNumber;
  return true;
}

bool CTypeParser::SetLineAndAgency(CSefDocumentLink* owner, const std::string& line, int32_t lineNumber,
                                   const std::string& agency) {
  SetLine(owner, line, lineNumber);
  agency_ = agency;
  return true;
}

// Copies the record's own text fields, line number and path parts; key, owner, table position and
// held objects stay as they are.
void CTypeParser::CopyFrom(const CTypeParser& other) {
  keyword_ = other.keyword_;
  line_ = other.line_;
  agency_ = other.agency_;
  lineNumber_ = other.lineNumber_;
  parts_ = other.parts_;
}

std::string CTypeParser::GetOrdinalPath() const {
  sef::COrdinalPath path(lineNumber_, GetEngine());
  return path.SetParts(parts_[0], parts_[1], parts_[2], parts_[3], parts_[4], parts_[5]);
}

std::string CTypeParser::GetOrdinalDescription() const {
  sef::COrdinalPath path(lineNumber_, GetEngine());
  path.SetParts(parts_[0], parts_[1], parts_[2], parts_[3], parts_[4], parts_[5]);
  return path.GetDescription();
}

int32_t ReturnZero() { return 0; }

// ---- CTypeSection ----

int32_t CTypeSection::WriteKeywordLine(CSefOutput& file) {
  return file.WriteLine(keyword_) ? 0 : file.FailureResult();
}

bool CTypeSection::AcceptsItem(CTypeParser*) { return true; }

int32_t CTypeSection::ProcessLine(const std::string&, int32_t, CTypeParser** made) {
  if (made) *made = nullptr;
  return 0;
}

int32_t CTypeSection::WriteSection(CSefOutput& file, int32_t, int32_t done, int32_t total) {
  int32_t result = WriteKeywordLine(file);
  if (result < 0) return result;
  CoSefEngine* engine = GetEngine();
  const int32_t option = engine ? engine->GetOption(kOptionCompact) : 0;
  std::string line;
  for (int32_t n = 1; result >= 0; ++n) {
    auto* item = static_cast<CTypeParser*>(GetItem(n));
    if (!item) break;
    if (AcceptsItem(item)) {
      result = item->PrepareForSave();
      if (result >= 0) {
        line.clear();
        result = item->FormatLine(line, option);
      }
      if (result >= 0 && !file.WriteLine(line)) result = file.FailureResult();
    }
    // A refused record still advances the count, so progress can reach the total: with 40 done,
    // the third position counts as 43.
    int32_t percent = 0;
    if (engine && IsPercentStep(done + n, total, percent)) engine->Notify(kNotifySavePercent, percent, 0, "");
  }
  return result;
}

int32_t CTypeSection::AddParsedRecord(std::unique_ptr<CTypeParser> record, const std::string& line,
                                      int32_t lineNumber, const std::string* agency, const std::string* key,
                                      const char* place, CTypeParser** made) {
  if (made) *made = nullptr;
  try {
    if (agency)
      record->SetLineAndAgency(GetOwner(), line, lineNumber, *agency);
    else
      record->SetLine(GetOwner(), line, lineNumber);
    if (key) record->SetKey(*key);
    int32_t result = record->ParseLine();
    if (result < 0) return result;
    bool added = false;
    CTypeParser* raw = record.release();
    // Until the release the unique_ptr frees the record when parsing fails or throws. Afterwards
    // the table decides, and raw may already be gone when Add returns, so it is used only if added
    // is true.
    result = Add(raw, added);  // a taken key deletes raw
    if (result >= 0 && added) {
      if (made) *made = raw;
      if (GetOwner()) result = GetOwner()->RegisterSection(this);
    }
    return result;
  } catch (const std::exception& e) {
    CoSefEngine* engine = GetEngine();
    return engine ? engine->ReportException(e, place, 0) : FailureOfCode(kMsgException);
  }
}

int32_t CTypeSection::SaveRecordLines(const std::string& path) {
  CSefOutput file;
  if (!file.Open(path)) return file.FailureResult();
  CoSefEngine* engine = GetEngine();
  const int32_t option = engine ? engine->GetOption(kOptionCompact) : 0;
  std::string line;
  for (int32_t n = 1; auto* item = static_cast<CTypeParser*>(GetItem(n)); ++n) {
    if (!AcceptsItem(item)) continue;
    line.clear();
    item->FormatLine(line, option);
    // A failed write ends the loop without storing a result, so the outcome depends on what Close
    // returns.
    if (!file.WriteLine(line)) break;
  }
  return file.Close() ? 0 : file.FailureResult();
}

}  // namespace tolvex::editor
