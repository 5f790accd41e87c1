/*
 * Turns lines of the form path=name into records and gathers them in one group per place, linked
 * to the model object there. ProcessLine parses a line and AddToPlace files it; MatchElements
 * attaches the groups once the model can be searched, while a group added later by path is
 * attached at once. Holder and group point at each other without owning each other, so whichever
 * goes first clears the other's pointer. The table's name register spans all groups, so most
 * changes have to keep it in step with them.
 */
#include "editor/SefCore_OBJVAR/oObjVar.h"

#include <memory>

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Global/SetPlaces.h"

namespace tolvex::editor {

namespace {
constexpr uint32_t kMsgEndsAfterPath = 0x400030E6u;     // "", line number
constexpr uint32_t kMsgNoEqualSign = 0x400030E7u;       // "", line number
constexpr uint32_t kMsgNameInUse = 0x8000312Fu;         // name
constexpr uint32_t kMsgNameMissing = 0x80003130u;       // name
constexpr uint32_t kMsgNeedsPathAndName = 0x80003139u;  // path
constexpr uint32_t kMsgNotTaken = 0x8000313Au;          // path
constexpr uint32_t kMsgSecondName = 0x80003145u;        // warning: name

int32_t Report(CoSefEngine* engine, const char* source, uint32_t code, const std::vector<std::string>& args) {
  // Without an engine nobody can be told, but the caller still gets a failure made from the same
  // code.
  return engine ? engine->ReportError(kSevError, source, 0, code, args) : FailureOfCode(code);
}

CoObjVarsTable* TableOf(CoSefEngine* engine) {
  return engine ? static_cast<CoObjVarsTable*>(engine->GetObjVarsTable()) : nullptr;
}
}  // namespace

// ---- records ----

int32_t CoObjVar::ParseLine() {
  // A record can be parsed more than once, so the path parts, except the last one, and the name
  // are emptied first.
  for (size_t n = 0; n < kPathParts - 1; ++n) parts_[n].clear();
  name_.clear();
  const int32_t result = ReadPathAndEquals("oObjVar", kMsgEndsAfterPath, kMsgNoEqualSign, name_, place_);
  // The name is the key within the group. It is set only after a good parse, so a failed line
  // leaves the old key.
  if (result >= 0) key_ = name_;
  return result;
}

int32_t CoObjVar::FormatLine(std::string& out, int32_t) {
  out = GetOrdinalPath() + "=" + name_;
  return 0;
}

void CoObjVar::Make(const std::string& name, const std::string& place, const CTypeParser& pathOf) {
  // Sets the same fields as ParseLine, key included, for a record that is made without a line.
  name_ = key_ = name;
  place_ = place;
  CopyPathParts(pathOf);
}

// ---- holder ----

CTypeObjVarHolder::~CTypeObjVarHolder() {
  // The group may have been linked to another holder since; only a link that still points here is
  // cleared.
  if (objVars_ && objVars_->GetOwnerObject() == this) objVars_->SetLinkedElement(nullptr);
}

int32_t CTypeObjVarHolder::SetObjVars(CoObjVars* group) {
  objVars_ = group;
  if (group) group->SetLinkedElement(this);
  return 0;
}

int32_t CTypeObjVarHolder::AddObjVar(const std::string& name, CoObjVar** record) {
  // With a group at hand the name goes straight into it. Otherwise the table is given this
  // object's path and finds or makes the group.
  if (objVars_) return objVars_->AddObjVar(name, record);
  CoObjVarsTable* table = TableOf(GetEngine());
  if (record) *record = nullptr;
  return table ? table->AddObjVar(GetOrdinalPath(), name, record) : 0;
}

// ---- groups ----

int32_t CoObjVars::FormatLine(std::string& out, int32_t flag) {
  out.clear();
  std::string line;
  for (int32_t n = 1; auto* record = static_cast<CoObjVar*>(GetItem(n)); ++n) {
    const int32_t result = record->FormatLine(line, flag);
    if (result < 0) return result;
    // The break goes before each line but the first, so the text has none at its end.
    if (n > 1) out += "\r\n";
    out += line;
  }
  return 0;
}

int32_t CoObjVars::AddObjVar(const std::string& name, CoObjVar** record) {
  CoObjVarsTable* table = TableOf(GetEngine());
  // The register covers all places, while Add below only notices a name within this group.
  if (table && table->HasName(name)) return Report(GetEngine(), "oObjVars", kMsgNameInUse, {name});
  auto* fresh = new CoObjVar(GetEngine(), GetOwner());
  // The new record takes its place and path parts from the group, so it formats with the same
  // path.
  fresh->Make(name, placeKey_, *this);
  bool added = false;
  const int32_t result = Add(fresh, added);  // a name the group has deletes fresh
  if (result >= 0 && added && record) *record = fresh;
  return result;
}

int32_t CoObjVars::RemoveObjVar(const std::string& name) {
  if (!Contains(name)) return Report(GetEngine(), "oObjVars", kMsgNameMissing, {name});
  bool removed = false;
  const int32_t result = Remove(name, removed);
  if (result < 0) return result;
  // The name is given free only after the group has dropped it; a failed removal keeps it
  // reserved.
  if (CoObjVarsTable* table = TableOf(GetEngine())) table->RemoveName(name);
  return 0;
}

int32_t CoObjVars::AttachToPlace() {
  if (parts_[0].empty() || !GetEngine()) return 0;
  // The set table is used only through the CSetPlaces interface. A table without it is no error:
  // the group just stays unattached.
  auto* sets = dynamic_cast<CSetPlaces*>(GetEngine()->GetTransactionsetTable());
  return sets ? sets->AttachObjectVariable(*this) : 0;
}

void CoObjVars::ReleaseOwner() {
  // The holder is cleared only if it still has this group. A second call does nothing, which
  // matters because the destructor calls this again after RemoveObjVars.
  if (ownerObject_ && ownerObject_->GetObjVars() == this) ownerObject_->ClearObjVars();
  ownerObject_ = nullptr;
}

// ---- table ----

int32_t CoObjVarsTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  if (made) *made = nullptr;
  try {
    auto record = std::make_unique<CoObjVar>(GetEngine(), GetOwner());
    record->SetLine(GetOwner(), line, lineNumber);
    int32_t result = record->ParseLine();
    if (result < 0) return result;
    const std::string name = record->GetName();
    // The test comes before release(), so the unique_ptr deletes the refused record on return.
    if (HasName(name)) {
      // The first place keeps the name; the loss is told.
      return GetEngine() ? GetEngine()->ReportError(kSevWarning, "oObjVarsTable", 0, kMsgSecondName, {name}) : 0;
    }
    CoObjVar* raw = record.release();
    bool added = false;
    result = AddToPlace(raw, nullptr, added);  // not taken: raw is deleted
    if (result >= 0 && added && made) *made = raw;
    if (result >= 0 && GetOwner()) result = GetOwner()->RegisterSection(this);
    return result;
  } catch (const std::exception& e) {
    return GetEngine() ? GetEngine()->ReportException(e, "oObjVarsTable", 0) : FailureOfCode(kMsgException);
  }
}

int32_t CoObjVarsTable::AddToPlace(CoObjVar* record, CoObjVars** newGroup, bool& added) {
  if (newGroup) *newGroup = nullptr;
  added = false;
  // A copy, because Add may delete the record before the name is entered in the register.
  const std::string name = record->GetName();
  if (HasName(name)) {
    delete record;
    return 0;
  }
  if (auto* group = static_cast<CoObjVars*>(Lookup(record->GetPlace()))) {
    const int32_t result = group->Add(record, added);
    if (added) AddName(name);
    return result;
  }
  auto group = std::make_unique<CoObjVars>(GetEngine(), GetOwner());
  // A new group takes its key and path from its first record; later records find it by that place.
  group->SetPlaceKey(record->GetPlace());
  group->CopyPathParts(*record);
  bool taken = false;
  const int32_t result = group->Add(record, taken);
  // The record was not taken, so the new group is dropped with its unique_ptr and never reaches
  // the table.
  if (result < 0 || !taken) return result;
  CoObjVars* raw = group.release();
  const int32_t tableResult = Add(raw, added);  // not taken: raw is deleted
  if (added) {
    // The name is entered only once the table has the group, so a refused group leaves no name
    // behind.
    AddName(name);
    if (newGroup) *newGroup = raw;
  }
  return tableResult;
}

int32_t CoObjVarsTable::MatchElements() {
  LogFormat(kSevNotify, 0, "CoObjVarsTable::MatchElements", __FILE__, __LINE__,
            "Number of Value References in table = %d", GetCount());
  // The results are ignored, so a group that cannot be attached does not keep the later ones from
  // being tried.
  for (int32_t n = 1; auto* group = static_cast<CoObjVars*>(GetItem(n)); ++n) group->AttachToPlace();
  return 0;
}

int32_t CoObjVarsTable::AddObjVar(const std::string& path, const std::string& name, CoObjVar** record) {
  if (record) *record = nullptr;
  if (path.empty() || name.empty()) return Report(GetEngine(), "oObjVarsTable", kMsgNeedsPathAndName, {path});
  auto fresh = std::make_unique<CoObjVar>(GetEngine(), GetOwner());
  // The parts are joined into a line and parsed like one from a file, so both ways follow the same
  // rules: "850/2///02" and "PONumber" give "850/2///02=PONumber".
  fresh->SetLine(GetOwner(), path + "=" + name, 0);
  int32_t result = fresh->ParseLine();
  if (result < 0) return result;
  if (GetOwner()) GetOwner()->RegisterSection(this);
  CoObjVar* raw = fresh.release();
  CoObjVars* group = nullptr;
  bool added = false;
  result = AddToPlace(raw, &group, added);
  if (result < 0) return result;
  // AddToPlace returns 0 for a name in use and only leaves added false, so that case is turned
  // into an error here. The record is deleted by then and raw must not be used.
  if (!added) return Report(GetEngine(), "oObjVarsTable", kMsgNotTaken, {path});
  if (!group) return result;  // it joined a group that is attached already
  result = group->AttachToPlace();
  if (result >= 0 && record) *record = raw;
  return result;
}

int32_t CoObjVarsTable::RemoveObjVars(CoObjVars* group) {
  if (!group) return 0;
  // The holder is unlinked while the group still exists, before it is taken out of the table.
  group->ReleaseOwner();
  bool removed = false;
  return RemoveAt(GetPosition(group), removed);
}

int32_t CoObjVarsTable::RemoveObjVarsByNum(int32_t n) {
  // Numbers start at 1; if no group is found for n, RemoveObjVars accepts the null.
  if (n < 1) return 0;
  return RemoveObjVars(static_cast<CoObjVars*>(GetItemByNumNoError(n)));
}

}  // namespace tolvex::editor
