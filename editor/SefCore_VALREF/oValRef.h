#pragma once
// Value lists (".VALLISTS": a named list of allowed values) and value
// references (".VALREFS": an ordinal path "=" a list name). After a load
// each reference is linked to its list and the references of a place, as
// one group, to the model object at that place.
#include <string>
#include <vector>

#include "editor/SefCore_TEXTS/oText.h"

namespace tolvex::editor {

class CoValRef;
class CoValRefs;

class CoValListItem : public CoObject {
 public:
  enum Kind : int32_t { kPlain = 0, kAdded = 1 };  // after an apostrophe / after "&"
  CoValListItem(CoSefEngine* engine, CSefDocumentLink* owner, const std::string& itemValue, int32_t itemKind)
      : CoObject(engine, owner), value(itemValue), kind(itemKind) {
    key_ = itemValue;
  }
  std::string value;
  int32_t kind;
};

class CoValList : public CTypeParser {
 public:
  CoValList(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".VALLISTS") {}
  // Its references then point at no list.
  ~CoValList() override;
  int32_t PrepareForSave() override { return ReturnZero(); }
  // name="description", then one value a line.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  // A header line names the list; a value line adds its value.
  int32_t ParseLine() override;

  int32_t AddValue(const std::string& value, int32_t kind);
  int32_t AddNewValue(const std::string& value);
  int32_t RemoveValue(const std::string& value);
  std::string GetValueByNum(int32_t n) const;
  int32_t GetValueKindByNum(int32_t n) const;
  void SetName(const std::string& name) { name_ = key_ = name; }
  const std::string& GetName() const { return name_; }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(const std::string& text) { description_ = text; }
  void AddReference(CoValRef* reference) { references_.push_back(reference); }
  void ForgetReference(CoValRef* reference);
  void ClearReferences();

 private:
  std::string name_;
  std::string description_;
  std::string value_;
  std::vector<CoValRef*> references_;
};

class CoValListsTable : public CTypeSection {
 public:
  CoValListsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".VALLISTS") {}
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  int32_t AddValList(const std::string& name, const std::string& description, CoValList** list);
  int32_t RemoveValList(CoValList* list);
  int32_t RemoveValListByNum(int32_t n);
};

class CoValRef : public CTypeParser {
 public:
  CoValRef(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".VALREFS") {}
  ~CoValRef() override;
  int32_t PrepareForSave() override { return ReturnZero(); }
  // path=list name
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;

  const std::string& GetListName() const { return listName_; }
  const std::string& GetPlace() const { return place_; }
  CoValList* GetValList() const { return valList_; }
  // Points at list, which records the reference.
  void SetValList(CoValList* list);
  void ClearValList() { valList_ = nullptr; }
  // A reference the editor makes: name, place and path parts given.
  void Make(const std::string& listName, const std::string& place, const CTypeParser& pathOf);

 private:
  std::string listName_;
  std::string place_;
  CoValList* valList_ = nullptr;
};

// The value-reference holder: every object that can carry references.
class CTypeValRefHolder : public CTypeTextHolder {
 public:
  using CTypeTextHolder::CTypeTextHolder;
  ~CTypeValRefHolder() override;
  CoValRefs* GetValRef() const { return valRefs_; }
  int32_t SetValRefs(CoValRefs* group);
  int32_t ClearValRefs() {
    valRefs_ = nullptr;
    return 0;
  }
  // A composite's element passes its references on to the composite.
  virtual bool IsCompositeElement() const { return false; }
  int32_t GetOrAddValRef(const std::string& listName, CoValRef** reference);

 private:
  CoValRefs* valRefs_ = nullptr;
};

// All references of one place, keyed by list name.
class CoValRefs : public CTypeParser {
 public:
  CoValRefs(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".VALREFS") {}
  ~CoValRefs() override;
  int32_t PrepareForSave() override { return ReturnZero(); }
  // The references' lines, joined by CR LF.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override { return 0; }

  int32_t AddValRef(const std::string& listName, CoValRef** reference);
  int32_t LinkValLists();
  int32_t AttachToPlace();
  const std::string& GetPlaceKey() const { return placeKey_; }
  void SetPlaceKey(const std::string& place) { placeKey_ = key_ = place; }
  CTypeValRefHolder* GetOwnerObject() const { return ownerObject_; }
  void SetLinkedElement(CTypeValRefHolder* object) { ownerObject_ = object; }

 private:
  std::string placeKey_;
  CTypeValRefHolder* ownerObject_ = nullptr;
};

class CoValRefsTable : public CTypeSection {
 public:
  CoValRefsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".VALREFS") {}
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;

  CoValRefs* GetValRefs(const std::string& place) const { return static_cast<CoValRefs*>(Lookup(place)); }
  // The reference joins the group of its place (made when missing); a
  // reference whose list name the group has is deleted.
  int32_t AddToPlace(CoValRef* reference, CoValRefs** newGroup, bool& added);
  int32_t AddValRef(const std::string& path, const std::string& listName, CoValRef** reference);
  // The loading pass over one group: its lists, then its place.
  int32_t MatchGroup(CoValRefs& group);
  // The first group whose element part is the element's id.
  int32_t MatchElement(CTypeValRefHolder& element, const std::string& elementId);
  int32_t RemoveValRefs(CoValRefs* group);
  int32_t RemoveValRefByNum(int32_t n);
};

}  // namespace tolvex::editor
