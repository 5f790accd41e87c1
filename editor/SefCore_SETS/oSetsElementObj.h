#pragma once
// The element and composite overrides of a segment reference: what one place
// of a set uses for each element position of its segment (requirement,
// lengths, repeat count, user requirement), starting from the segment's body
// as the reference's mask narrows it. Before a save the changed values
// become a mask of the segment or composite again. The overrides also carry
// the texts, semantic references, value references, object variables and
// code uses of their place.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "editor/SefCore_CODES/CodeUseOf.h"
#include "editor/SefCore_OBJVAR/oObjVar.h"

namespace tolvex::editor {

class CTypeElement;
class CoMask;
class CoMasks;
class CoSetsComposite;
class CoSetsElementCodeUse;
class CoSetsSegment;

// The user-requirement word that takes the definition's own.
inline constexpr const char* kInheritWord = "INHERIT";
// The mark of an override that takes its definition's user requirement.
inline constexpr const char* kInheritMark = ".";

// The map key of a position: its ordinal in (at least) two digits.
std::string OrdinalKey(int32_t ordinal);

// Every override can carry object variables; a composite override hands
// them to its components and never keeps any itself.
class CoSetsElementObj : public CTypeObjVarHolder {
 public:
  CoSetsElementObj(CoSefEngine* engine, CSefDocumentLink* owner, CoSetsSegment* reference, CoSetsComposite* composite,
                   bool isComposite);

  // An override is never read from or written to a line of its own.
  int32_t PrepareForSave() override { return ReturnZero(); }
  int32_t FormatLine(std::string&, int32_t) override { return ReturnZero(); }
  int32_t ParseLine() override { return ReturnZero(); }
  // set~ordinal~[composite position~]position,code
  std::string GetTextKey(int32_t kind) const override;

  // The values of the definition, narrowed by the mask entry (or none).
  void InitFromDefinition(CTypeElement& definition, const CoMask* entry);
  // The other's values (a composite's with its components'); what this one
  // was linked with stays.
  virtual void CopyFrom(const CoSetsElementObj& other);

  const std::string& GetElementId() const { return elementId_; }
  std::string GetName() const;
  std::string GetDataType() const;
  // Empty: "C" on an EDIFACT guideline, "O" otherwise.
  std::string GetRequirement() const;
  const std::string& GetStoredRequirement() const { return values_.requirement; }
  int32_t GetMinimumLength() const { return values_.minimum; }
  int32_t GetMaximumLength() const { return values_.maximum; }
  int32_t GetRepeatCount() const { return repeatCount_; }
  const std::string& GetUserRequirementMark() const { return values_.mark; }
  std::string GetUserRequirement() const;
  int32_t GetPosition() const { return position_; }
  int32_t GetCompositeMaskNumber() const { return values_.compositeMask; }
  CTypeElement* GetDefinition() const { return definition_; }
  CoSetsSegment* GetReference() const { return reference_; }
  CoSetsComposite* GetComposite() const { return composite_; }
  bool IsComposite() const { return isComposite_; }

  void SetRequirement(const std::string& requirement) { values_.requirement = requirement; }
  void SetMinimumLength(int32_t n) { values_.minimum = n; }
  void SetMaximumLength(int32_t n) { values_.maximum = n; }
  void SetRepeatCount(int32_t n) { repeatCount_ = n; }
  // "INHERIT" or a word of the table; another word is reported (0x80003128).
  int32_t SetUserRequirement(const std::string& word);

  // Whether a value differs from what linking gave.
  bool IsChanged() const { return !(values_ == linked_); }
  // The changed values into the mask entry of the position: a value that
  // differs from the definition's, or none when it equals it.
  void ApplyChanges(CoMask& entry) const;
  // The values as saved are what the next changes are told from.
  void MarkSaved() { linked_ = values_; }

 protected:
  struct Values {
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::string requirement;
    std::string mark;
    int32_t compositeMask = 0;
    bool operator==(const Values&) const = default;
  };

  Values values_;
  Values linked_;  // as linking (or the last save) left them
  std::string elementId_;
  int32_t position_ = 0;
  int32_t repeatCount_ = 1;
  CTypeElement* definition_ = nullptr;
  CoSetsSegment* reference_;
  CoSetsComposite* composite_;
  bool isComposite_;
};

// A simple element of a reference, or a component of a composite override.
class CoSetsSegElement : public CoSetsElementObj {
 public:
  CoSetsSegElement(CoSefEngine* engine, CSefDocumentLink* owner, CoSetsSegment* reference, CoSetsComposite* composite);
  ~CoSetsSegElement() override;

  // The code use of the place, when .CODES has a list for the element.
  int32_t CreateCodeUse();
  // nullptr without one (or once its list is gone).
  CoSetsElementCodeUse* GetCodeUse() const;
  // The code use's implementation (partitioned code set), or nullptr.
  CoCodeImplement* GetCodeUseReference() const;
  int32_t GetCodeUse(CoSetsElementCodeUse** use) const {
    if (use) *use = GetCodeUse();
    return 0;
  }
  // A .TEXT,SETS record of this place (its own, or one of its codes).
  bool AttachText(CoTextObj* record);

  // The "name or title" text, else the definition's name.
  std::string GetName() const;
  int32_t SetName(const std::string& text);

 private:
  std::unique_ptr<CoSetsElementCodeUse> codeUse_;
};

// A composite of a reference, with an override per component position.
class CoSetsComposite : public CoSetsElementObj {
 public:
  CoSetsComposite(CoSefEngine* engine, CSefDocumentLink* owner, CoSetsSegment* reference);
  ~CoSetsComposite() override;

  // The component overrides from the .COMS composite and its mask.
  int32_t BuildComponents();
  // The changed components become a mask of the composite.
  int32_t PrepareForSave() override;
  int32_t GetElementCount() const { return static_cast<int32_t>(components_.size()); }
  CoSetsSegElement* GetElementByOrdinal(int32_t ordinal) const;
  int32_t GetElementByOrdinal(int32_t ordinal, CoSetsSegElement** element) const {
    if (element) *element = GetElementByOrdinal(ordinal);
    return 0;
  }
  // Whether it or a component differs from what linking gave.
  bool HasChanges() const;
  void MarkSaved();
  void CopyFrom(const CoSetsElementObj& other) override;

  // A .TEXT,SETS record of the composite or of a component.
  int32_t AttachText(CoTextObj* record);
  // A semantic reference at its path (its own, or a component's).
  int32_t AttachSemanticReference(CoSemRef& reference);
  // Object variables and value references go to a component only.
  CoSetsSegElement* ComponentOfPath(const CTypeParser& object) const;

  int32_t SetName(const std::string& text);

 private:
  std::map<std::string, std::unique_ptr<CoSetsSegElement>> components_;  // by ordinal key
};

// The code list as one place of a set sees it: set id, reference ordinal,
// position and (for a component) component position.
class CoSetsElementCodeUse : public CoCodeUseOf<CoSetsSegElement> {
 public:
  using CoCodeUseOf::CoCodeUseOf;
  std::unique_ptr<CoCodeValue> CreateValue(const std::string& code) override;
  bool MatchesLocation(const std::string& set, const std::string& segment, const std::string& element,
                       const std::string& component) const override;
  void GetLocation(std::string& set, std::string& segment, std::string& element, std::string& component) const override;
};

// A working code value of a place of a set; its notes are .TEXT,SETS texts.
class CoSetsElementCodeValue : public CoCodeValueOf<CoSetsElementCodeUse> {
 public:
  using CoCodeValueOf::CoCodeValueOf;
  // set~ordinal~[composite position~]position~code~partition~reference,digit
  std::string GetTextKey(int32_t kind) const override;
};

}  // namespace tolvex::editor
