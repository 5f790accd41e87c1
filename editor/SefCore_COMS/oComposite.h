#pragma once
// The .COMS section: one composite definition a line ("C040=[128,M][127,M]"),
// keyed by composite id. Each composite has a twin in .ELMS (data type "ID",
// the composite flag set) so that segments name composites like elements.
#include <memory>
#include <string>

#include "editor/SefCore_CODES/CodeUseOf.h"
#include "editor/SefCore_SEGS/Composite.h"

namespace tolvex::editor {

class CoComposite;
class CoValRefs;

class CoComElement : public CTypeComponentElement {
 public:
  CoComElement(CoSefEngine* engine, CSefDocumentLink* owner, CoComposite* composite);

  // A .TEXT,COMS record for this component (or every one: ordinal 0).
  int32_t AttachText(CoTextObj* record, int32_t flag, bool& taken);
  CoComposite* GetComposite() const { return composite_; }

 protected:
  std::unique_ptr<CoCodeUse> CreateCodeUse(CoCode& list) override;

 private:
  CoComposite* composite_;
};

// The code list as one component of a composite sees it.
class CoComCodeUse : public CoCodeUseOf<CoComElement> {
 public:
  using CoCodeUseOf::CoCodeUseOf;
  std::unique_ptr<CoCodeValue> CreateValue(const std::string& code) override;
  // The element ordinal names the composite, the component its position.
  bool MatchesLocation(const std::string& set, const std::string& segment, const std::string& element,
                       const std::string& component) const override;
  void GetLocation(std::string& set, std::string& segment, std::string& element, std::string& component) const override;
};

// A working code value of a component; its texts are .TEXT,COMS texts.
class CoComCodeValue : public CoCodeValueOf<CoComCodeUse> {
 public:
  using CoCodeValueOf::CoCodeValueOf;
  // composite~position~code~partition~reference,digit
  std::string GetTextKey(int32_t kind) const override;
};

class CoComposite : public CComposite {
 public:
  CoComposite(CoSefEngine* engine, CSefDocumentLink* owner);

  // "0" name, "1" purpose, "2" to "4" level 1 to 3 notes.
  std::string GetTextKey(int32_t kind) const override;
  std::unique_ptr<CTypeElement> NewElementRef() override;
  std::unique_ptr<CTypeElement> NewExpandedComponent(const CTypeElement& reference) override;
  std::unique_ptr<CTypeElement> NewComponentCopy(const CTypeElement& reference) override;
  std::unique_ptr<CTypeElement> NewComponentFromElement(CoElement& element, const std::string& sequenceKey,
                                                        const std::string& explicitOrdinal, int32_t ordinal) override;
  // Links each component; 0x400030A2 for an id that .ELMS lacks.
  int32_t MatchElements() override;

  // A record of this composite: its own text, or a component's (0x800030D4
  // when none takes it).
  int32_t MatchText(CoTextObj& record);
  int32_t AttachText(CoTextObj* record, bool& taken);
  int32_t GetElementByOrdinal(int32_t n, CTypeElement** component) const;
  CoMasks* GetMask(int32_t n) const { return GetMaskByNum(n); }
};

class CoCompositeTable : public CBodySection {
 public:
  CoCompositeTable(CoSefEngine* engine, CSefDocumentLink* owner) : CBodySection(engine, owner, ".COMS") {}

  // The composite, and its twin in .ELMS when it is new.
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  int32_t MatchElements() {
    return MatchAllElements("CoCompositeTable::MatchElements", "Number of Composites in table = %d");
  }
  int32_t MatchText(CoTextObj& record);
  int32_t MatchTexts();
  CoComposite* FindComposite(const std::string& id) const { return static_cast<CoComposite*>(Lookup(id)); }
  int32_t GetComposite(const std::string& id, CoComposite** composite) const;
  int32_t AttachValueRef(CoValRefs& references);
  // 0x80003125 (a warning) when the id exists; no composite then.
  int32_t AddComposite(const std::string& id, CoComposite** composite);
  // The .ELMS twin first; then the composite, whose segment references
  // lose their link.
  int32_t RemoveComposite(const std::string& id);

 private:
  // The .ELMS entry of the composite id; false when .ELMS holds the id.
  bool AddTwin(const std::string& id);
};

}  // namespace tolvex::editor
