#pragma once
// CInternalDataElement: one data element of a segment or composite: its
// guideline definition, its value, the checks of an assigned value, and its
// piece of segment text or XML. A composite element owns its components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/frame/TextFile.h"
#include "Tolvex/validation/ElementToken.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class CElementToken;
class ElementRecord;
class CInternalComposite;
class CInternalCompositeElement;
struct ElementPrototype;

class CInternalDataElement : public CInternalObject {
 public:
  // engine: where reports go when the element has no interchange yet.
  explicit CInternalDataElement(InterchangeContext* engine);
  ~CInternalDataElement() override;
  // As the constructor leaves an element without an engine: what it owns
  // (its composite, its binary file) goes, its texts keep their room.
  void Recycle();

  uint32_t Initialize(CInternalComposite* owner, InterchangeContext* interchange, InterchangeContext* engine,
                      std::string_view countText, std::string_view requirement);
  uint32_t CopyFromDefElement(const ElementReference& reference);
  // The same from the element's definition already looked up.
  uint32_t CopyFromDefinition(const ElementDefinition& definition);
  // Builds the composite from the component records of a read segment; 1 on
  // success, 0 after an exception.
  int32_t SetComposite(const ElementRecord* components, std::string_view requirement, std::string_view description);
  // Takes a composite populated from the guideline (a segment's population).
  void AdoptComposite(std::unique_ptr<CInternalCompositeElement> composite);

  // length -1: trailing blanks off, then the text's length.
  // kRefuseUnescapable: a text holding a terminator the commit could not
  // escape is refused here (a client's value) instead of failing the commit.
  enum class Terminators : uint8_t { kCommitDecides, kRefuseUnescapable };
  uint32_t AssignNewValue(const ole::Variant& value, int32_t length,
                          Terminators terminators = Terminators::kCommitDecides);
  // The automation property Value: throws a dispatch exception on failure.
  void SetValue(const ole::Variant& value);
  uint32_t ConvertToEdiType(std::string* text, uint32_t* length, const CElementToken& checker);
  bool IsBinary() const;
  // name="escaped value" followed by after (the XML forms of elements and composites).
  static void AppendXmlAttribute(std::string* out, std::string_view name, std::string_view value,
                                 std::string_view after);

  uint32_t Commit(std::string* text, uint32_t* length, std::string_view ownerRequirement);
  uint32_t CommitXml(std::string_view position, std::string* text, uint32_t* length, std::string_view ownerRequirement);
  uint32_t ApplyReleaseIndicator(std::string* text, uint32_t* length);
  uint32_t VerifyReleaseIndicator();
  std::string GetBinaryFileName() const;
  uint32_t CloseBinaryFile();

  const std::string& GetElementId() const { return elementId_; }
  void SetElementId(std::string_view v) { elementId_ = v; }
  const std::string& GetDataType() const { return dataType_; }
  void SetDataType(std::string_view v) { dataType_ = v; }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(std::string_view v) { description_.assign(v); }
  const std::string& GetDictionaryDescription() const { return dictionaryDescription_; }
  uint32_t GetMinimumLength() const { return minimumLength_; }
  void SetMinimumLength(uint32_t v) { minimumLength_ = v; }
  uint32_t GetMaximumLength() const { return maximumLength_; }
  void SetMaximumLength(uint32_t v) { maximumLength_ = v; }
  const std::string& GetRequirement() const { return requirement_; }
  void SetRequirement(std::string_view v) { requirement_ = v; }
  const std::string& GetCountText() const { return countText_; }
  const std::string& GetValue() const { return value_; }
  // A value as read (no checks; the status stays as it is).
  void SetRawValue(std::string_view v) { value_.assign(v); }
  int32_t IsComposite() const { return isComposite_; }
  void SetCompositeFlag() { isComposite_ = 1; }
  uint32_t GetValueLength() const { return valueLength_; }
  int32_t GetStatus() const { return status_; }
  CInternalCompositeElement* GetComposite() const { return composite_.get(); }
  CInternalComposite* GetOwner() const { return owner_; }

 private:
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {}, std::string_view t3 = {}, std::string_view t4 = {});
  InterchangeContext* Reporter() const { return engine_ ? engine_ : interchange_; }
  // The zeros a numeric value of data type type lacks before its minimum
  // length under standard (0: none to add).
  int64_t MissingZeros(int32_t standard, std::string_view type, int32_t minLength) const;
  std::string OwnerId() const;
  // Steps shared by both output forms: requirement rules and lengths. 0 to go
  // on; *done set when the result is final.
  uint32_t RequirementAndLength(std::string* text, uint32_t* length, std::string_view ownerRequirement, bool* done,
                                const char* method);
  uint32_t EscapePass(std::string* text, uint32_t* length, std::string_view target, uint32_t notice);
  // The name of a terminator the text holds that the commit would have to
  // escape without a usable release indicator; none: nullptr.
  const char* UnescapableTerminator(std::string_view text) const;

  std::unique_ptr<CTextFile> binaryFile_;
  // The texts a prototype gives are referred to (see MakeFrom); a change
  // takes a copy of the element's own.
  TokenText elementId_;
  std::string value_;
  TokenText dataType_;
  std::string description_;
  int32_t isComposite_ = 0;
  TokenText countText_;
  TokenText dictionaryDescription_;
  TokenText requirement_;
  uint32_t maximumLength_ = 0;
  uint32_t minimumLength_ = 0;
  uint32_t valueLength_ = 0;
  int32_t status_;
  uint32_t textLength_ = 0;
  InterchangeContext* engine_;
  InterchangeContext* interchange_ = nullptr;
  CInternalComposite* owner_ = nullptr;
  std::unique_ptr<CInternalCompositeElement> composite_;

 public:
  // Appends the piece Commit would make when the value goes out as it is (a
  // simple element with a value that is not blank and not binary, none of
  // the delimiters' first characters in it, nothing to pad or cut) and
  // answers true; false, text as it was, when the piece takes Commit.
  // escapes: the bits of those characters for interchange's delimiters;
  // an element of another interchange (or none) takes Commit.
  bool AppendPlainPiece(std::string& text, const InterchangeContext* interchange, const uint64_t (&escapes)[4]) const {
    if (isComposite_ || status_ != 0 || !interchange || interchange_ != interchange) return false;
    const std::string& type = dataType_.str();
    if (type.size() == 1 && (type[0] == 'B' || type[0] == 'b')) return false;
    if (maximumLength_ > 0 && valueLength_ > maximumLength_) return false;
    const std::string& requirement = requirement_.str();
    if (valueLength_ < minimumLength_ && requirement.size() == 1 && requirement[0] == 'M') return false;
    // Empty or blank values take the full commit.
    if (value_.empty() || (value_[0] == ' ' && value_.find_first_not_of(' ') == std::string::npos)) return false;
    for (const char ch : value_) {
      const auto c = static_cast<unsigned char>(ch);
      if ((escapes[c >> 6] >> (c & 63)) & 1) return false;
    }
    text.append(value_);
    return true;
  }
  // The definition the guideline gives for the element's id, known to stay
  // its answer while guide's generation (nonzero) stays the same; an
  // assignment then takes it without the lookup.
  void KnowDefinition(const ElementDefinition* definition, const GuidelineLookup* guide, uint64_t generation) {
    known_ = definition;
    knownGuide_ = guide;
    knownGeneration_ = generation;
  }

 private:
  // The known definition when it still holds for guide, else null.
  const ElementDefinition* KnownDefinition(const GuidelineLookup* guide) const;

  const ElementDefinition* known_ = nullptr;
  const GuidelineLookup* knownGuide_ = nullptr;
  uint64_t knownGeneration_ = 0;

 public:
  // Initialize and CopyFromDefinition from a prototype in one, the texts
  // referred to instead of copied: the prototype outlives the element's
  // reads until it is recycled (its owner holds the prototype meanwhile).
  void MakeFrom(CInternalComposite* owner, InterchangeContext* interchange, InterchangeContext* engine,
                const ElementPrototype& prototype);
  // Recycle and MakeFrom in one.
  void MakeAnewFrom(CInternalComposite* owner, InterchangeContext* interchange, InterchangeContext* engine,
                    const ElementPrototype& prototype);
};

}  // namespace tolvex::engine
