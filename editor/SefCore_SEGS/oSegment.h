#pragma once
// The .SEGS section: one segment definition a line ("N1=[98,M][93,X]+R0203"),
// keyed by segment id. A segment's components are data elements
// (CoSegElement) and composite references (CoSegComposite), which carry
// their own copies of the composite's components as sub-elements.
#include <map>
#include <memory>
#include <string>

#include "editor/SefCore_CODES/CodeUseOf.h"
#include "editor/SefCore_SEGS/Composite.h"

namespace tolvex::editor {

class CoSegComposite;
class CoSegment;
class CoValRefs;

// Path parts of a component (CTypeParser's six).
enum PathPart : size_t {
  kPathSetId = 1,
  kPathSegmentOrdinal = 2,
  kPathSegmentId = 3,
  kPathComposite = 4,
  kPathElementOrdinal = 5,
  kPathElementId = 6,
};

class CoSegElement : public CTypeComponentElement {
 public:
  CoSegElement(CoSefEngine* engine, CSefDocumentLink* owner, CoSegment* segment);

  // A sub-element's texts are keyed by the segment, the composite's and
  // its own ordinal ("N1~2~1,5").
  std::string GetTextKey(int32_t kind) const override;
  // A .TEXT,SEGS record for this position (or every position: ordinal 0).
  int32_t AttachText(CoTextObj* record, bool subElement, bool& taken);

  CoSegment* GetSegment() const { return segment_; }
  // The composite reference of a sub-element, else nullptr.
  CoSegComposite* GetParentComposite() const { return parent_; }
  void SetParentComposite(CoSegComposite* parent) {
    parent_ = parent;
    SetSubElementLink(parent ? 1 : 0);
  }

 protected:
  std::unique_ptr<CoCodeUse> CreateCodeUse(CoCode& list) override;

 private:
  CoSegment* segment_;
  CoSegComposite* parent_ = nullptr;
};

class CoSegComposite final : public CTypeElement {
 public:
  CoSegComposite(CoSefEngine* engine, CSefDocumentLink* owner, CoSegment* segment);

  // segment~ordinal,digit
  std::string GetTextKey(int32_t kind) const override;
  // The sub-elements from the composite's components, linked to their
  // elements.
  int32_t BuildSubElements();
  void ClearSubElements() { subElements_.clear(); }
  void ForgetElement(const CTypeParser* element) override;
  int32_t AttachText(CoTextObj* record, bool& taken);
  int32_t GetComponentCount() const { return static_cast<int32_t>(subElements_.size()); }
  CoSegElement* GetComponentByOrdinal(int32_t ordinal) const;
  int32_t GetComponentByOrdinal(int32_t ordinal, CoSegElement** element) const;
  CoSegment* GetSegment() const { return segment_; }

 private:
  CoSegment* segment_;
  std::map<int32_t, std::unique_ptr<CoSegElement>> subElements_;  // by position
};

// The code list as one element position of a segment sees it.
class CoSegElementCodeUse : public CoCodeUseOf<CoSegElement> {
 public:
  using CoCodeUseOf::CoCodeUseOf;
  std::unique_ptr<CoCodeValue> CreateValue(const std::string& code) override;
  bool MatchesLocation(const std::string& set, const std::string& segment, const std::string& element,
                       const std::string& component) const override;
  void GetLocation(std::string& set, std::string& segment, std::string& element, std::string& component) const override;
};

// A working code value of a segment position; its notes are .TEXT,SEGS texts.
class CoSegElementCodeValue : public CoCodeValueOf<CoSegElementCodeUse> {
 public:
  using CoCodeValueOf::CoCodeValueOf;
  std::string GetTextKey(int32_t kind) const override;
};

class CoSegment : public CComposite {
 public:
  CoSegment(CoSefEngine* engine, CSefDocumentLink* owner);

  // "0" name, "1" purpose, "2" to "4" level 1 to 3 notes.
  std::string GetTextKey(int32_t kind) const override;
  std::unique_ptr<CTypeElement> NewElementRef() override;
  std::unique_ptr<CTypeElement> NewExpandedComponent(const CTypeElement& reference) override;
  std::unique_ptr<CTypeElement> NewComponentCopy(const CTypeElement& reference) override;
  std::unique_ptr<CTypeElement> NewComponentFromElement(CoElement& element, const std::string& sequenceKey,
                                                        const std::string& explicitOrdinal, int32_t ordinal) override;
  // Links each component; 0x400030A2 for an id that .ELMS lacks.
  int32_t MatchElements() override;

  int32_t AttachText(CoTextObj* record, bool& taken);
  int32_t AttachValueRef(CoValRefs& references);
  // Exactly one of the outs is set; negative when the position is empty.
  int32_t GetElementByOrdinal(const std::string& ordinal, CoSegElement** element, CoSegComposite** composite) const;
  int32_t GetElementByOrdinal(int32_t n, CoSegElement** element, CoSegComposite** composite) const {
    return GetElementByOrdinal(std::to_string(n), element, composite);
  }
  bool IsCompositeElement(const std::string& ordinal) const;
  bool IsCompositeElement(int32_t n) const { return IsCompositeElement(std::to_string(n)); }
  // Composite references to the composite id lose their link.
  void ForgetComposite(const std::string& compositeId);

 protected:
  std::string DictionaryName() const override;

 private:
  int32_t AttachTextToComponent(CoTextObj* record, CTypeElement& component, bool& taken);
  void LinkComponent(CTypeElement& component, CoElement& element);
};

class CoSegmentTable : public CBodySection {
 public:
  CoSegmentTable(CoSefEngine* engine, CSefDocumentLink* owner) : CBodySection(engine, owner, ".SEGS") {}

  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  int32_t MatchElements() {
    return MatchAllElements("CoSegmentTable::MatchElements", "Number of Segments in table = %d");
  }
  // A .TEXT,SEGS record goes to its segment; 0x800030D2 when it takes none.
  int32_t MatchText(CoTextObj& record);
  int32_t MatchTexts();
  CoSegment* FindSegment(const std::string& id) const { return static_cast<CoSegment*>(Lookup(id)); }
  int32_t GetSegment(const std::string& id, CoSegment** segment) const;
  int32_t AttachValueRef(CoValRefs& references);
  // 0x80003124 (a warning) when the id exists; no segment then.
  int32_t AddSegment(const std::string& id, CoSegment** segment);
  int32_t RemoveSegment(const std::string& id);
};

}  // namespace tolvex::editor
