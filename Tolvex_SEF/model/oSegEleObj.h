#pragma once
// Element references: one element position of a composite (.COMS) or segment
// (.SEGS) definition, with its requirement, user requirement mark, repeat
// count and lengths; and the masks of a definition (CoSegMasks, one entry
// CoSegMask per position).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CComposite;
class CoElement;
class CoSegComposite;
class CoSemRef;
class CoTextObj;
class CoTextTable;
class CoSegEleObj;

// What the code model (.CODES) plugs in for positions: making a position's
// code views and handing a code-level text to them. Without it a position
// makes no views.
struct CodeViewHooks {
  // Makes the position's views for partition n and code when needed (they go
  // to the position's SetCodeViews); *partView / *valueView get the views of
  // that partition and code, or stay null.
  int32_t (*makeCodeViews)(CoSegEleObj* position, int32_t partition, const std::string& code,
                           CInternalObject** partView, CInternalObject** valueView) = nullptr;
  // The views' text matching (sets *found).
  int32_t (*matchText)(CInternalObject* codeViews, CoTextObj* text, int32_t* found) = nullptr;
};
void SetCodeViewHooks(const CodeViewHooks& hooks);
const CodeViewHooks& GetCodeViewHooks();

// Text kinds of positions (segment positions, composite components).
extern const TextKind kPositionTextKinds[5];

class CoSegEleObj : public CoObject {
 public:
  explicit CoSegEleObj(CsefEngine* engine);
  ~CoSegEleObj() override;

  void SetOwner(CSefDocument* document, CComposite* owner);
  void SetOwner(CSefDocument* document, CComposite* owner, CoSegComposite* ownerComposite);
  CComposite* GetOwner() const { return owner_; }
  CoSegComposite* GetOwnerComposite() const { return ownerComposite_; }

  // The parser's values; requirement and mark are also kept as the base.
  void Initialize(const std::string& elementId, const std::string& position, const std::string& requirement,
                  const std::string& mark, int32_t repeatCount, int32_t groupRepeat, int32_t groupDepth,
                  const std::string& ordinalText, int32_t ordinalNumber, int32_t minimum, int32_t maximum);
  // Copies the values and the element link (not the owner, texts, mask
  // number, semantic reference or code views).
  void CopyFrom(const CoSegEleObj& source);

  // The part between "[" and "]" of the definition line. With flag set the
  // mark, the lengths, O/C/X and a count of 1 are left out.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  // ---- fields ----
  const std::string& GetElementId() const { return elementId_; }
  const std::string& GetPositionKey() const { return position_; }
  void SetPositionKey(const std::string& key) { position_ = key; }
  // The decimal value of the position key.
  int32_t GetPositionNumber() const;
  int32_t GetRepeatCountField() const { return repeatCount_; }
  int32_t GetGroupRepeat() const { return groupRepeat_; }
  int32_t GetGroupDepth() const { return groupDepth_; }
  const std::string& GetOrdinalText() const { return ordinalText_; }
  int32_t GetOrdinalNumber() const { return ordinalNumber_; }
  void SetOrdinalNumber(int32_t n) { ordinalNumber_ = n < 0 ? 0 : n; }
  int32_t GetMinimumLengthField() const { return minimumLength_; }
  int32_t GetMaximumLengthField() const { return maximumLength_; }
  const std::string& GetRequirementField() const { return requirement_; }
  const std::string& GetBaseRequirement() const { return baseRequirement_; }
  const std::string& GetBaseUserRequirement() const { return baseUserRequirement_; }
  int32_t IsChanged() const { return changed_; }
  int32_t GetMaskNumber() const { return maskNumber_; }
  void SetMaskNumber(int32_t n) { maskNumber_ = n; }

  // The element of the position (cleared when the element goes).
  CoElement* GetElement() const;
  void SetElement(CoElement* element);

  // Mask changes undone: requirement and mark back to their base.
  void ResetMask();

  // ---- automation members ----
  // "" without a document; an empty requirement reads "O" ("C" for "UN").
  std::string GetRequirement() const;
  void SetRequirement(const std::string& text);
  const std::string& GetUserRequirement() const { return userRequirement_; }
  void SetUserRequirement(const std::string& text);
  std::string GetUserRequirementDesc() const;
  int32_t GetRepeatCount() const { return repeatCount_ == 0 ? 1 : repeatCount_; }
  void SetRepeatCount(int32_t n) { repeatCount_ = n; }
  std::string GetCountDesc() const;
  void SetCountDesc(const std::string& text);
  int32_t GetMinimumLength() const;
  void SetMinimumLength(int32_t n);
  int32_t GetMaximumLength() const;
  void SetMaximumLength(int32_t n);
  std::string GetDescription() const;
  std::string GetDataType() const;

  // ---- texts ----
  virtual int32_t AddText(CoTextObj* record, int32_t* found);
  std::string GetText(const std::string& kind) const;
  void SetText(const std::string& kind, const std::string& text);
  int32_t RemoveText(const std::string& kind);
  CoTextObj* GetTextByNum(int32_t n) const;
  int32_t GetTextCount() const;
  // The key of a text of this position: owner id "~" position number ","
  // kind number (so it reads back to this position); "" for another kind.
  std::string MakeTextKey(const std::string& kind) const;
  // Element-level and code-level texts of a segment or composite.
  virtual int32_t MatchText(CoTextObj* text, int32_t* found);

  // ---- semantic reference and code views ----
  CoSemRef* GetSemanticReference() const { return semanticReference_; }
  void SetSemanticReference(CoSemRef* reference) { semanticReference_ = reference; }
  CInternalObject* GetCodeViews() const { return codeViews_.get(); }
  void SetCodeViews(std::unique_ptr<CInternalObject> views) { codeViews_ = std::move(views); }
  int32_t MakeCodeViews(int32_t partition, const std::string& code, CInternalObject** partView,
                        CInternalObject** valueView);

 protected:
  // The text table of the position's texts (segment or composite texts).
  CoTextTable* TextTable() const;
  // The number the position key of a text is compared with.
  virtual int32_t TextPositionNumber() const { return GetPositionNumber(); }
  bool OwnerIsSegment() const;
  CTextLinks& Texts() { return texts_; }
  const CTextLinks& Texts() const { return texts_; }

  std::string elementId_;
  std::string position_;
  int32_t repeatCount_ = 0;
  int32_t groupRepeat_ = 0;
  int32_t maskNumber_ = 0;
  int32_t groupDepth_ = 0;
  int32_t ordinalNumber_ = 0;
  int32_t minimumLength_ = 0;
  int32_t maximumLength_ = 0;
  CLink<CoElement> element_;
  CComposite* owner_ = nullptr;
  CoSegComposite* ownerComposite_ = nullptr;
  int32_t changed_ = 0;
  std::string requirement_;
  std::string userRequirement_;
  std::string baseRequirement_;
  std::string baseUserRequirement_;
  std::string ordinalText_;
  CTextLinks texts_;
  CoSemRef* semanticReference_ = nullptr;
  std::unique_ptr<CInternalObject> codeViews_;
};

// The word of a user requirement mark: "." "NOT USED", "$" "RECOMMENDED",
// "-" "NOT RECOMMENDED", "!" "MUST USE", "&" "DEPENDENT"; nullptr otherwise.
const char* RequirementWord(const std::string& mark);

class CoSegMasks;

// One entry of a mask: what it does to one element position.
class CoSegMask : public CoObject {
 public:
  explicit CoSegMask(CsefEngine* engine) : CoObject(engine, "") {}

  // mark, requirement, "[min:max]" and "*n" as the mask parser reads them; an
  // entry with the mark "," writes nothing.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  std::string GetUserRequirementDesc() const;

  CoSegMasks* GetOwner() const { return owner_; }
  void SetOwner(CoSegMasks* owner) { owner_ = owner; }
  int32_t GetElementNumber() const { return elementNumber_; }
  void SetElementNumber(int32_t n) { elementNumber_ = n; }
  const std::string& GetRequirement() const { return requirement_; }
  void SetRequirement(const std::string& r) { requirement_ = r; }
  int32_t GetMinimumLength() const { return minimumLength_; }
  void SetMinimumLength(int32_t n) { minimumLength_ = n; }
  int32_t GetMaximumLength() const { return maximumLength_; }
  void SetMaximumLength(int32_t n) { maximumLength_ = n; }
  const std::string& GetMark() const { return mark_; }  // UseRequirement
  void SetMark(const std::string& m) { mark_ = m; }
  int32_t GetCompositeMask() const { return compositeMask_; }
  void SetCompositeMask(int32_t n) { compositeMask_ = n; }

 private:
  CoSegMasks* owner_ = nullptr;
  int32_t elementNumber_ = 0;
  std::string requirement_;
  int32_t minimumLength_ = 0;
  int32_t maximumLength_ = 0;
  std::string mark_;
  int32_t compositeMask_ = 0;
};

// One mask of a definition.
class CoSegMasks : public CoObject {
 public:
  CoSegMasks(CsefEngine* engine, CComposite* owner);
  ~CoSegMasks() override;

  // A new entry filed under count + 1; nullptr (logged) when that is taken.
  CoSegMask* AddMask(int32_t elementNumber, const std::string& mark);
  CoSegMask* GetMask(int32_t n) const;
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // The entries' texts one after the other.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  CComposite* GetOwner() const { return owner_; }
  int32_t GetMaskNumber() const { return maskNumber_; }
  void SetMaskNumber(int32_t n) { maskNumber_ = n; }
  const std::string& GetSegmentId() const { return segmentId_; }
  void SetSegmentId(const std::string& id) { segmentId_ = id; }

 private:
  CComposite* owner_;
  int32_t maskNumber_ = 0;
  std::string segmentId_;
  std::vector<std::unique_ptr<CoSegMask>> entries_;  // entry n at index n - 1
};

}  // namespace tolvex::sef
