#pragma once
// The .OBJVARS section: each line gives a variable name to a place of a
// transaction set ("850/2///02=PONumber"). The names of one place form a
// group, which is attached to the model object at that place; the section
// keeps the register of the names in use, so that a name is used at one
// place only.
#include <string>
#include <unordered_set>

#include "editor/SefCore_SEMREF/oSemRef.h"

namespace tolvex::editor {

class CoObjVars;

// One line: a place and a name.
class CoObjVar : public CTypeParser {
 public:
  CoObjVar(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".OBJVARS") {}
  int32_t PrepareForSave() override { return ReturnZero(); }
  // path "=" name
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;

  const std::string& GetName() const { return name_; }
  const std::string& GetPlace() const { return place_; }
  void Make(const std::string& name, const std::string& place, const CTypeParser& pathOf);

 private:
  std::string name_;
  std::string place_;
  std::string spare_;
};

// An object that can carry object variables.
class CTypeObjVarHolder : public CTypeSemRefHolder {
 public:
  using CTypeSemRefHolder::CTypeSemRefHolder;
  ~CTypeObjVarHolder() override;
  int32_t GetObjVars(CoObjVars** group) const {
    if (group) *group = objVars_;
    return 0;
  }
  CoObjVars* GetObjVars() const { return objVars_; }
  // Stores the group and becomes its owner.
  int32_t SetObjVars(CoObjVars* group);
  int32_t ClearObjVars() {
    objVars_ = nullptr;
    return 0;
  }
  // "Add Object Variable Name": to its group, or a new group at its path.
  int32_t AddObjVar(const std::string& name, CoObjVar** record);

 private:
  CoObjVars* objVars_ = nullptr;
};

// The variables of one place, keyed by name, in the order added.
class CoObjVars : public CTypeParser {
 public:
  CoObjVars(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".OBJVARS") {}
  ~CoObjVars() override { ReleaseOwner(); }
  int32_t PrepareForSave() override { return ReturnZero(); }
  // The records' lines, joined by CR LF.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override { return ReturnZero(); }

  int32_t AddObjVar(const std::string& name, CoObjVar** record);
  int32_t RemoveObjVar(const std::string& name);
  int32_t AttachToPlace();
  void ReleaseOwner();

  const std::string& GetPlaceKey() const { return placeKey_; }
  void SetPlaceKey(const std::string& place) { placeKey_ = key_ = place; }
  CTypeObjVarHolder* GetOwnerObject() const { return ownerObject_; }
  void SetLinkedElement(CTypeObjVarHolder* holder) { ownerObject_ = holder; }

 private:
  std::string placeKey_;
  CTypeObjVarHolder* ownerObject_ = nullptr;
};

class CoObjVarsTable : public CTypeSection {
 public:
  CoObjVarsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".OBJVARS") {}
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  // The record joins the group of its place (made when missing); a name in
  // use deletes it.
  int32_t AddToPlace(CoObjVar* record, CoObjVars** newGroup, bool& added);
  int32_t GetObjVars(const std::string& place, CoObjVars** group) const {
    if (group) *group = static_cast<CoObjVars*>(Lookup(place));
    return 0;
  }
  bool HasName(const std::string& name) const { return names_.count(name) != 0; }
  // Enters a name that a group took.
  void AddName(const std::string& name) { names_.insert(name); }
  int32_t RemoveName(const std::string& name) {
    names_.erase(name);
    return 0;
  }
  int32_t MatchElements();
  int32_t AddObjVar(const std::string& path, const std::string& name, CoObjVar** record);
  int32_t RemoveObjVars(CoObjVars* group);
  int32_t RemoveObjVarsByNum(int32_t n);

 private:
  std::unordered_set<std::string> names_;  // the names in use
};

}  // namespace tolvex::editor
