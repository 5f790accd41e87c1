/*
 * Keeps value lists and the references that tie a place in the document to a list. References of
 * one place are gathered into a group, which looks up its lists by name and hands itself to the
 * element at that place. The links between list and reference, and between group and holder, are
 * plain pointers in both directions, so destructors and setters here clear the other side. Lists
 * and elements must be loaded before groups are linked and attached, since both steps look them up
 * in the engine's tables.
 */
#include "editor/SefCore_VALREF/oValRef.h"

#include <algorithm>
#include <memory>

#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {
constexpr uint32_t kMsgListEndsInName = 0x400030E8u;     // "", line number
constexpr uint32_t kMsgRefEndsAfterPath = 0x400030E4u;   // "", line number
constexpr uint32_t kMsgRefNoEqualSign = 0x400030E5u;     // "", line number
constexpr uint32_t kMsgPlaceHasList = 0x8000312Bu;       // list name
constexpr uint32_t kMsgValueExists = 0x8000312Du;        // value
constexpr uint32_t kMsgValueMissing = 0x8000312Eu;       // value
constexpr uint32_t kMsgListExists = 0x80003132u;         // list name
constexpr uint32_t kMsgRefNeedsPathAndName = 0x3135u;
constexpr uint32_t kMsgRefNotTaken = 0x80003136u;        // path
constexpr uint32_t kMsgElementUnknown = 0x80002FA4u;     // element id
// Counted from 1, as GetPathPart takes it; direct access to parts_ subtracts 1 and reads index 5.
constexpr size_t kPartElementId = 6;

// With an engine the result is what its error report returns; without one the code alone is turned
// into a failure, so callers can return this directly.
int32_t Report(CoSefEngine* engine, const char* source, uint32_t code, const std::vector<std::string>& args = {}) {
  return engine ? engine->ReportError(kSevError, source, 0, code, args) : FailureOfCode(code);
}

// The getter is passed as a member pointer. The cast is unchecked, so Table must be the class that
// getter really returns; without an engine the result is null, which callers test.
template <class Table>
Table* TableOf(CoSefEngine* engine, CTypeSection* (CoSefEngine::*get)() const) {
  return engine ? static_cast<Table*>((engine->*get)()) : nullptr;
}
}  // namespace

// ---- value lists ----

int32_t CoValList::ParseLine() {
  // The first character decides the kind of line. COLOR="Paint colors" runs through kName to the
  // description and ends in kDone, while 'RED ends in kValueText with value_ holding RED, and
  // &BLUE in kAddedText. Name and description are stored on the way; a value is added only after
  // the loop, from the state it ended in.
  enum class State { kStart, kName, kDescriptionStart, kDescription, kValue, kValueText, kAdded, kAddedText, kDone };
  State state = State::kStart;
  std::string name;
  for (char c : line_) {
    switch (state) {
      case State::kStart:
        if (c == '\'')
          state = State::kValue;
        else if (c == '&')
          state = State::kAdded;
        else {
          name = c;
          state = State::kName;
        }
        break;
      case State::kName:
        if (c == '=') {
          SetName(name);
          state = State::kDescriptionStart;
        } else {
          name += c;
        }
        break;
      case State::kDescriptionStart:
        if (c == '"') {
          description_.clear();
        } else {
          description_ = c;
        }
        state = State::kDescription;
        break;
      case State::kDescription:
        if (c == '"')
          state = State::kDone;
        else
          description_ += c;
        break;
      case State::kValue:
      case State::kAdded:
        // Assigning instead of appending drops the value of an earlier line. A line with the mark
        // alone never gets here, so it adds nothing and returns 0.
        value_ = c;
        state = state == State::kValue ? State::kValueText : State::kAddedText;
        break;
      case State::kValueText:
      case State::kAddedText: value_ += c; break;
      case State::kDone: break;
    }
    if (state == State::kDone) break;
  }
  // A name that never met its equals sign is an error and is not stored. An empty line stays in
  // kStart and passes without effect.
  if (state == State::kName)
    return Report(GetEngine(), "oValList", kMsgListEndsInName, {std::string(), std::to_string(lineNumber_)});
  if (state == State::kValueText) return AddValue(value_, CoValListItem::kPlain);
  if (state == State::kAddedText) return AddValue(value_, CoValListItem::kAdded);
  return 0;
}

int32_t CoValList::FormatLine(std::string& out, int32_t) {
  out = name_ + "=";
  if (!description_.empty()) out += "\"" + description_ + "\"";
  // Positions count from 1, and the null past the last item ends the loop. A plain RED becomes
  // 'RED on its own line, the form ParseLine reads back.
  for (int32_t n = 1; const auto* item = static_cast<const CoValListItem*>(GetItem(n)); ++n)
    out += std::string("\r\n") + (item->kind == CoValListItem::kAdded ? "&" : "'") + item->value;
  return 0;
}

int32_t CoValList::AddValue(const std::string& value, int32_t kind) {
  // A value already in the list is passed over without a report, so a repeated line in the input
  // counts once; AddNewValue reports it instead.
  if (Contains(value)) return 0;
  bool added = false;
  return Add(new CoValListItem(GetEngine(), GetOwner(), value, kind), added);
}

int32_t CoValList::AddNewValue(const std::string& value) {
  if (Contains(value)) return Report(GetEngine(), "oValList", kMsgValueExists, {value});
  return AddValue(value, CoValListItem::kPlain);
}

int32_t CoValList::RemoveValue(const std::string& value) {
  bool removed = false;
  Remove(value, removed);
  return removed ? 0 : Report(GetEngine(), "oValList", kMsgValueMissing, {value});
}

std::string CoValList::GetValueByNum(int32_t n) const {
  const auto* item = static_cast<const CoValListItem*>(GetItem(n));
  return item ? item->value : std::string();
}

int32_t CoValList::GetValueKindByNum(int32_t n) const {
  const auto* item = static_cast<const CoValListItem*>(GetItem(n));
  return item ? item->kind : CoValListItem::kPlain;
}

void CoValList::ClearReferences() {
  // ClearValList only nulls the pointer. SetValList(nullptr) would call ForgetReference and erase
  // from references_ while this loop walks it.
  for (CoValRef* reference : references_) reference->ClearValList();
  references_.clear();
}

CoValList::~CoValList() { ClearReferences(); }

void CoValList::ForgetReference(CoValRef* reference) {
  references_.erase(std::remove(references_.begin(), references_.end(), reference), references_.end());
}

int32_t CoValListsTable::AddValList(const std::string& name, const std::string& description, CoValList** list) {
  if (list) *list = nullptr;
  if (Contains(name)) return Report(GetEngine(), "oValListsTable", kMsgListExists, {name});
  auto* fresh = new CoValList(GetEngine(), GetOwner());
  fresh->SetName(name);
  fresh->SetDescription(description);
  bool added = false;
  Add(fresh, added);  // a taken name deletes fresh
  if (!added) return 0;
  if (GetOwner()) GetOwner()->RegisterSection(this);
  if (list) *list = fresh;
  return 0;
}

int32_t CoValListsTable::RemoveValList(CoValList* list) {
  if (!list) return 0;
  list->ClearReferences();
  bool removed = false;
  return RemoveAt(GetPosition(list), removed);
}

int32_t CoValListsTable::RemoveValListByNum(int32_t n) {
  return n < 1 ? 0 : RemoveValList(static_cast<CoValList*>(GetItem(n)));
}

// ---- references ----

CoValRef::~CoValRef() {
  // Otherwise the list would later call ClearValList on a deleted reference.
  if (valList_) valList_->ForgetReference(this);
}

void CoValRef::SetValList(CoValList* list) {
  // Leaving the old list first also covers setting the same list again: the entry is erased and
  // added back, so the list holds it once.
  if (valList_) valList_->ForgetReference(this);
  valList_ = list;
  if (list) list->AddReference(this);
}

int32_t CoValRef::ParseLine() {
  const int32_t result = ReadPathAndEquals("oValRef", kMsgRefEndsAfterPath, kMsgRefNoEqualSign, listName_, place_);
  // The list name is the key, so within a group, which stands for one place, a list can appear
  // only once.
  if (result >= 0) key_ = listName_;
  return result;
}

int32_t CoValRef::FormatLine(std::string& out, int32_t) {
  out = GetOrdinalPath() + "=" + listName_;
  return 0;
}

void CoValRef::Make(const std::string& listName, const std::string& place, const CTypeParser& pathOf) {
  listName_ = key_ = line_ = listName;
  place_ = place;
  CopyPathParts(pathOf);
}

// ---- holder ----

CTypeValRefHolder::~CTypeValRefHolder() {
  // The group may meanwhile belong to another holder: if A and then B took it, its owner is B, and
  // deleting A must not cut that link.
  if (valRefs_ && valRefs_->GetOwnerObject() == this) valRefs_->SetLinkedElement(nullptr);
}

int32_t CTypeValRefHolder::SetValRefs(CoValRefs* group) {
  if (valRefs_ && valRefs_ != group && valRefs_->GetOwnerObject() == this) valRefs_->SetLinkedElement(nullptr);
  valRefs_ = group;
  if (group) group->SetLinkedElement(this);
  return 0;
}

int32_t CTypeValRefHolder::GetOrAddValRef(const std::string& listName, CoValRef** reference) {
  if (reference) *reference = nullptr;
  if (valRefs_) return valRefs_->AddValRef(listName, reference);
  auto* table = TableOf<CoValRefsTable>(GetEngine(), &CoSefEngine::GetValRefsTable);
  if (!table) return 0;
  const int32_t result = table->AddValRef(GetOrdinalPath(), listName, reference);
  if (result >= 0 && reference && *reference)
    if (CoValRefs* group = table->GetValRefs((*reference)->GetPlace())) group->LinkValLists();
  return result;
}

// ---- the references of a place ----

CoValRefs::~CoValRefs() {
  // ClearValRefs empties the holder's side alone, so ownerObject_ can outlast the link. The test
  // keeps a holder that has since taken another group from losing it.
  if (ownerObject_ && ownerObject_->GetValRef() == this) ownerObject_->ClearValRefs();
}

int32_t CoValRefs::FormatLine(std::string& out, int32_t flag) {
  out.clear();
  std::string line;
  for (int32_t n = 1; auto* reference = static_cast<CoValRef*>(GetItem(n)); ++n) {
    reference->FormatLine(line, flag);
    if (n > 1) out += "\r\n";
    out += line;
  }
  return 0;
}

int32_t CoValRefs::AddValRef(const std::string& listName, CoValRef** reference) {
  if (reference) *reference = nullptr;
  // Upper case makes the test and the key agree: asking for color where COLOR is present is
  // reported as a duplicate.
  const std::string name = ToUpper(listName);
  if (Contains(name)) return Report(GetEngine(), "oValRefs", kMsgPlaceHasList, {name});
  auto* fresh = new CoValRef(GetEngine(), GetOwner());
  fresh->Make(name, placeKey_, *this);
  bool added = false;
  Add(fresh, added);  // a taken name deletes fresh
  if (added && reference) *reference = fresh;
  return 0;
}

int32_t CoValRefs::LinkValLists() {
  auto* lists = TableOf<CoValListsTable>(GetEngine(), &CoSefEngine::GetValListsTable);
  // A name without a list is not an error: that reference keeps the link it had, and the others
  // are still handled.
  for (int32_t n = 1; auto* reference = static_cast<CoValRef*>(GetItem(n)); ++n)
    if (auto* list = lists ? static_cast<CoValList*>(lists->Lookup(reference->GetListName())) : nullptr)
      reference->SetValList(list);
  return 0;
}

int32_t CoValRefs::AttachToPlace() {
  // Places in sets, segments and composites are attached by their sections.
  if (!parts_[0].empty() || !parts_[2].empty() || !parts_[3].empty()) return 0;
  const std::string& elementId = parts_[kPartElementId - 1];
  if (elementId.empty() || !GetEngine()) return 0;
  CTypeSection* elements = GetEngine()->GetElementTable();
  // A missing element and one that cannot carry references both give null here and are reported
  // the same way.
  auto* element = elements ? dynamic_cast<CTypeValRefHolder*>(elements->Lookup(elementId)) : nullptr;
  if (!element) return Report(GetEngine(), "oValRefs", kMsgElementUnknown, {elementId});
  if (!element->IsCompositeElement()) element->SetValRefs(this);
  return 0;
}

// ---- table ----

int32_t CoValRefsTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  if (made) *made = nullptr;
  try {
    auto reference = std::make_unique<CoValRef>(GetEngine(), GetOwner());
    reference->SetLine(GetOwner(), line, lineNumber);
    int32_t result = reference->ParseLine();
    if (result < 0) return result;
    CoValRefs* group = nullptr;
    bool added = false;
    // From here the group owns the reference or has already deleted it, so raw may be used only
    // when added is true.
    CoValRef* raw = reference.release();
    result = AddToPlace(raw, &group, added);  // a taken list name deletes raw
    if (result >= 0 && added && made) *made = raw;
    if (result >= 0 && GetOwner()) result = GetOwner()->RegisterSection(this);
    return result;
  } catch (const std::exception& e) {
    return GetEngine() ? GetEngine()->ReportException(e, "oValRefsTable", 0) : FailureOfCode(kMsgException);
  }
}

int32_t CoValRefsTable::AddToPlace(CoValRef* reference, CoValRefs** newGroup, bool& added) {
  if (newGroup) *newGroup = nullptr;
  added = false;
  // newGroup stays null here; AddValRef takes that as the sign that no new group needs attaching.
  if (CoValRefs* group = GetValRefs(reference->GetPlace())) return group->Add(reference, added);
  auto group = std::make_unique<CoValRefs>(GetEngine(), GetOwner());
  group->SetPlaceKey(reference->GetPlace());
  group->CopyPathParts(*reference);
  bool taken = false;
  // The reference goes in before the group enters the table, so a refused one leaves no empty
  // group behind: the smart pointer deletes it.
  group->Add(reference, taken);
  if (!taken) return 0;
  CoValRefs* raw = group.release();
  Add(raw, added);
  if (added && newGroup) *newGroup = raw;
  return 0;
}

int32_t CoValRefsTable::AddValRef(const std::string& path, const std::string& listName, CoValRef** reference) {
  if (reference) *reference = nullptr;
  if (path.empty() || listName.empty()) return Report(GetEngine(), "oValRefsTable", kMsgRefNeedsPathAndName);
  auto fresh = std::make_unique<CoValRef>(GetEngine(), GetOwner());
  // Building a line and parsing it puts an edited path through the same checks as a loaded one.
  fresh->SetLine(GetOwner(), path + "=" + listName, 0);
  int32_t result = fresh->ParseLine();
  if (result < 0) return result;
  if (GetOwner()) GetOwner()->RegisterSection(this);
  CoValRefs* group = nullptr;
  bool added = false;
  CoValRef* raw = fresh.release();
  result = AddToPlace(raw, &group, added);
  if (result < 0) return result;
  if (!added) return Report(GetEngine(), "oValRefsTable", kMsgRefNotTaken, {path});
  if (!group) return 0;  // it joined a group that is attached already
  result = group->AttachToPlace();
  if (reference) *reference = raw;
  return result;
}

int32_t CoValRefsTable::MatchGroup(CoValRefs& group) {
  const int32_t result = group.LinkValLists();
  return result < 0 ? result : group.AttachToPlace();
}

int32_t CoValRefsTable::MatchElement(CTypeValRefHolder& element, const std::string& elementId) {
  for (int32_t n = 1; auto* group = static_cast<CoValRefs*>(GetItem(n)); ++n)
    if (group->GetPathPart(kPartElementId) == elementId) {
      element.SetValRefs(group);
      break;
    }
  return 0;
}

int32_t CoValRefsTable::RemoveValRefs(CoValRefs* group) {
  if (!group) return 0;
  // Cut first, so the holder does not point at a group that has left the table.
  if (CTypeValRefHolder* owner = group->GetOwnerObject()) owner->ClearValRefs();
  bool removed = false;
  return RemoveAt(GetPosition(group), removed);
}

int32_t CoValRefsTable::RemoveValRefByNum(int32_t n) {
  return n < 1 ? 0 : RemoveValRefs(static_cast<CoValRefs*>(GetItem(n)));
}

}  // namespace tolvex::editor
