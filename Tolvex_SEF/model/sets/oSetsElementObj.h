#pragma once
// Element positions of a segment reference of a transaction set: one object
// per element position of the reference's segment (a simple element or a
// composite, which holds one object per component), with the lengths,
// requirement and user requirement that the reference's segment mask may
// override, the texts of .TEXT,SETS for that place and the code list seen
// from it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoCompositeTable;
class CoElement;
class CoElementTable;
class CoSegCodeObj;
class CoSegCodePartObj;
class CoSegCodeValueObj;
class CoSegEleObj;
class CoSegMask;
class CoSemRef;
class CoSetsComposite;
class CoSetsSegment;
class CoTextObj;
class CoTextTable;
class CoValList;

class CoSetsElementObj : public CoObject {
 public:
  // kind: 0 a simple element position, 1 a composite position.
  CoSetsElementObj(CsefEngine* engine, int32_t kind);
  ~CoSetsElementObj() override;

  void Init(CSefDocument* document, CoSetsSegment* parent);
  void Init(CSefDocument* document, CoSetsSegment* parent, CoSetsComposite* parentComposite);
  // Values from the element reference, then the overrides of the mask entry.
  void InitFromReference(CoSegEleObj* reference, CoSegMask* mask);
  // The views of code in partition n (made when needed). 0 also when no view
  // can be made; a code that partition n lacks is reported (0x40003102).
  int32_t MakeCodeViews(int32_t partition, const std::string& code, CoSegCodePartObj** partView,
                        CoSegCodeValueObj** valueView);

  // ---- from the element reference ----
  std::string GetElementId() const;
  std::string GetDataType() const;
  virtual std::string GetDescription() const;
  CoElement* GetElement() const;

  // ---- fields ----
  int32_t GetMinimumLength() const { return minimumLength_; }
  int32_t GetMaximumLength() const { return maximumLength_; }
  const std::string& GetElementPosition() const { return elementPosition_; }
  int32_t GetOrdinalNumber() const { return ordinalNumber_; }
  int32_t GetRepeatCount() const { return repeatCount_; }
  int32_t GetCompositeMask() const { return compositeMask_; }
  const std::string& GetUserRequirementMark() const { return userRequirementMark_; }
  const std::string& GetRequirementField() const { return requirement_; }
  CoSemRef* GetSemanticReference() const { return semanticReference_; }
  void SetSemanticReference(CoSemRef* reference) { semanticReference_ = reference; }
  CoSegCodeObj* GetCodeList() const { return codeList_.get(); }
  CoSegEleObj* GetElementReference() const { return elementReference_; }
  CoSetsSegment* GetParentSegment() const { return parentSegment_; }
  CoSetsComposite* GetParentComposite() const { return parentComposite_; }
  int32_t GetKindNumber() const { return kindNumber_; }

  // The requirement, or "O" ("C" for agency "UN") when empty and a document
  // is set.
  std::string GetRequirement() const;
  // "." reads the element reference's words; else the words of the mark.
  std::string GetUserRequirement() const;

  void SetRequirement(const std::string& v) { requirement_ = v; }
  void SetMinimumLength(int32_t n) { minimumLength_ = n; }
  void SetMaximumLength(int32_t n) { maximumLength_ = n; }
  void SetElementPosition(const std::string& v) { elementPosition_ = v; }
  void SetOrdinalNumber(int32_t n) { ordinalNumber_ = n; }
  void SetRepeatCount(int32_t n) { repeatCount_ = n; }
  void SetUserRequirementMark(const std::string& v) { userRequirementMark_ = v; }
  // "INHERIT" sets "."; other words the mark that has them; unknown words
  // are reported (0x80003128) and change nothing.
  int32_t SetUserRequirement(const std::string& words);

  // ---- texts ----
  int32_t AddText(CoTextObj* record);
  std::string GetText(const std::string& kind) const;
  int32_t SetText(const std::string& kind, const std::string& text);
  CoTextObj* GetTextByNum(int32_t n) const;
  int32_t GetTextCount() const;
  virtual std::string MakeTextKey(const std::string& kind) const = 0;
  CoTextTable* TextTable() const;

 protected:
  // The context row of this position's element-level texts.
  virtual int32_t TextRow() const = 0;
  // set id "~" ordinal of the reference, the start of every text key here.
  std::string KeyStart() const;

  int32_t minimumLength_ = 0;
  int32_t maximumLength_ = 0;
  std::string elementPosition_;
  std::string requirement_;
  int32_t ordinalNumber_ = 0;
  int32_t compositeMask_ = 0;
  std::string userRequirementMark_;
  int32_t repeatCount_ = 0;
  CoSegEleObj* elementReference_ = nullptr;  // definitions live as long as the document's tables
  CoSetsSegment* parentSegment_ = nullptr;
  CoSetsComposite* parentComposite_ = nullptr;
  CoSemRef* semanticReference_ = nullptr;
  std::unique_ptr<CoSegCodeObj> codeList_;
  CTextLinks texts_;
  int32_t kindNumber_;
};

class CoSetsSegElement : public CoSetsElementObj {
 public:
  explicit CoSetsSegElement(CsefEngine* engine);
  ~CoSetsSegElement() override;

  // Takes an element text (as a component: a sub-element text) or a code
  // text whose position part is this position's number.
  int32_t AttachText(CoTextObj* record, bool component, int32_t* taken);
  std::string MakeTextKey(const std::string& kind) const override;
  // "name or title" when the position has it, else the reference's.
  std::string GetDescription() const override;
  std::string GetCountDescription() const { return std::string(); }

  CoValList* GetValueList() const { return valueList_; }
  void SetValueList(CoValList* list) { valueList_ = list; }

 protected:
  int32_t TextRow() const override { return parentComposite_ ? 4 : 2; }

 private:
  CoValList* valueList_ = nullptr;
};

class CoSetsComposite : public CoSetsElementObj {
 public:
  explicit CoSetsComposite(CsefEngine* engine);
  ~CoSetsComposite() override;

  // Builds the components from the composite definition of the reference.
  int32_t MatchComponents(CoCompositeTable* composites, CoElementTable* elements, CoSegEleObj* reference,
                          CoElement* element);
  std::string MakeTextKey(const std::string& kind) const override;

  int32_t GetCount() const { return static_cast<int32_t>(components_.size()); }
  // Component n, or nullptr.
  CoSetsSegElement* GetElementByPosition(int32_t n) const;
  // Components in position order.
  std::vector<CoSetsSegElement*> GetComponents() const;

 protected:
  int32_t TextRow() const override { return 3; }

 private:
  std::map<int32_t, std::unique_ptr<CoSetsSegElement>> components_;
};

}  // namespace tolvex::sef
