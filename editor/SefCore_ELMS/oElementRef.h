#pragma once
// Element references: a position of a composite or segment body that names
// a data element, with its requirement, repeat count, lengths, user
// requirement and explicit ordinal ("!66@3;2:10,M,1" in a body line).
#include <memory>
#include <string>

#include "editor/SefCore_ELMS/oElement.h"

namespace tolvex::editor {

// What a reference asks of the body that holds it.
class CElementBodyLink {
 public:
  virtual std::string GetBodyId() const = 0;
  virtual void SetChanged() = 0;

 protected:
  ~CElementBodyLink() = default;
};

class CTypeElement : public CTypeValRefHolder {
 public:
  CTypeElement(CoSefEngine* engine, CSefDocumentLink* owner, CElementBodyLink* body);
  // The same with the text section of its body (.TEXT,SEGS by default).
  CTypeElement(CoSefEngine* engine, CSefDocumentLink* owner, CElementBodyLink* body, CoTextObjTable* texts);

  int32_t PrepareForSave() override { return ReturnZero(); }
  // mark id [@ordinal] [;min:max] [,requirement [,repeat]]
  int32_t FormatLine(std::string& out, int32_t compact) override;
  int32_t ParseLine() override { return ReturnZero(); }

  void Init(const std::string& elementId, const std::string& sequenceKey, const std::string& requirement,
            const std::string& mark, int32_t repeat, int32_t groupRepeat, int32_t groupDepth,
            const std::string& explicitOrdinal, int32_t ordinalNumber, int32_t minimum, int32_t maximum);
  int32_t SetSequence(const std::string& sequenceKey, const std::string& explicitOrdinal, int32_t ordinalNumber);
  void SetOrdinalNumber(int32_t n) { ordinalNumber_ = n; }
  void SetSubElementLink(int32_t value) { subElementLink_ = value; }
  int32_t CopyFrom(const CTypeElement& other);
  void SetElement(CoElement* element);
  // The element leaves its table: the link goes (its own and its parts').
  virtual void ForgetElement(const CTypeParser* element) {
    if (element_ == element) element_ = nullptr;
  }

  const std::string& GetElementId() const { return elementId_; }
  const std::string& GetSequenceKey() const { return sequenceKey_; }
  const std::string& GetExplicitOrdinal() const { return explicitOrdinal_; }
  int32_t GetGroupRepeat() const { return groupRepeat_; }
  int32_t GetGroupDepth() const { return groupDepth_; }
  // Relation codes and item positions ("P01C02") of the body's rules.
  const std::string& GetRelationMarks() const { return relationMarks_; }
  void AppendRelationMark(const std::string& mark) { relationMarks_ += mark; }
  void ClearRelationMarks() { relationMarks_.clear(); }
  // The repeat count as written (0: none).
  int32_t GetRepeatCountAsRead() const { return repeat_; }
  int32_t GetOrdinalNumber() const { return ordinalNumber_; }
  const std::string& GetUserRequirementMark() const { return mark_; }
  int32_t GetRepeatCount() const { return repeat_ == 0 ? 1 : repeat_; }
  std::string GetRepeatCountText() const { return std::to_string(GetRepeatCount()); }
  int32_t GetMinimumLength() const;
  int32_t GetMaximumLength() const;
  std::string GetDataType() const { return element_ ? element_->GetDataType() : std::string(); }
  // Empty: "C" in an EDIFACT document, "O" otherwise.
  std::string GetRequirement() const;
  // The word of the mark; "USED" for none.
  std::string GetUserRequirement() const;
  std::string GetName() const;
  bool IsMandatory() const { return requirement_.rfind('M', 0) == 0; }
  bool IsChanged() const { return changed_; }
  CoElement* GetElement() const { return element_; }
  CElementBodyLink* GetBody() const { return body_; }

  int32_t SetRequirement(const std::string& designator);
  // A mark of the table, or "" for none (used).
  int32_t SetUserRequirementMark(const std::string& mark);
  int32_t SetUserRequirement(const std::string& word);
  void SetMinimumLength(int32_t n);
  void SetMaximumLength(int32_t n);
  int32_t SetName(const std::string& text);

 protected:
  std::string elementId_;
  std::string sequenceKey_;
  int32_t repeat_ = 0;
  int32_t groupRepeat_ = 0;
  int32_t groupDepth_ = 0;
  int32_t ordinalNumber_ = 0;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  CoElement* element_ = nullptr;
  CElementBodyLink* body_;
  int32_t subElementLink_ = 0;
  bool changed_ = false;
  std::string requirement_;
  std::string mark_;
  std::string requirementRead_;
  std::string markRead_;
  std::string explicitOrdinal_;
  std::string relationMarks_;

 private:
  void MarkChanged();
};

// A reference that can carry a code use; its texts are keyed by the body's
// id and the position ("N1~2,5").
class CTypeComponentElement : public CTypeElement {
 public:
  using CTypeElement::CTypeElement;
  std::string GetTextKey(int32_t kind) const override;

  // The linked element's list in .CODES, or nullptr.
  CoCode* FindCodeList() const;
  // Links the element and, when it has a list, makes the code use.
  int32_t AttachElement(CoElement* element);
  // The code use, with a list made for the element when it has none.
  int32_t PrepareCodeUse();
  int32_t AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** value = nullptr);
  int32_t AddCodesByRange(int32_t n, const std::string& from, const std::string& to);
  int32_t UseNoCodes();
  int32_t UseAllCodes();
  // nullptr once its code list is gone.
  CoCodeUse* GetCodeUse() const { return codeUse_ && codeUse_->GetCodeList() ? codeUse_.get() : nullptr; }
  int32_t GetCodeUseReference() const { return GetCodeUse() ? codeUse_->GetReference() : 0; }

 protected:
  // This position's code use; none here (the references of segment and
  // composite bodies make theirs).
  virtual std::unique_ptr<CoCodeUse> CreateCodeUse(CoCode&) { return nullptr; }

 private:
  int32_t MakeCodeUse(CoCode& list);

  std::unique_ptr<CoCodeUse> codeUse_;
};

}  // namespace tolvex::editor
