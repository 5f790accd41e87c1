#pragma once
// The .SEGS section: segments ("N1=[98,M][93,X][66,X][67,X]+P0304") with their
// element positions, syntax rules and masks, and the segment table. A
// position whose id names a composite is a CoSegComposite, which carries
// copies of the composite's components.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oDefinition.h"
#include "Tolvex_SEF/model/oSegEleObj.h"
#include "platform/ole/variant.h"

namespace tolvex::sef {

class CoSemRef;
class CoValList;

// A simple element position of a segment; also a component copy of a
// composite position.
class CoSegElement : public CoSegEleObj {
 public:
  explicit CoSegElement(CsefEngine* engine) : CoSegEleObj(engine) {}
};

// A composite position of a segment.
class CoSegComposite : public CoSegEleObj {
 public:
  explicit CoSegComposite(CsefEngine* engine) : CoSegEleObj(engine) {}
  ~CoSegComposite() override;

  // One copy per position of the composite, each linked to its element;
  // 12196 for a component whose element is missing.
  void ExpandComponents();
  // Entered only with a kind name.
  int32_t AddText(CoTextObj* record, int32_t* found) override;
  int32_t MatchText(CoTextObj* text, int32_t* found) override;
  int32_t LinkSemanticReference(CoSemRef* reference);

  int32_t GetCount() const { return static_cast<int32_t>(components_.size()); }
  // The copy of a position text ("1", "01"), or nullptr.
  CoSegElement* GetComponent(const std::string& position) const;
  // The copy n in position order (from 1), or nullptr.
  CoSegElement* GetComponentByNum(int32_t n) const;
  int32_t GetElements(const ole::Variant& key, CoSegEleObj** out, std::string* message);

 protected:
  int32_t TextPositionNumber() const override { return ordinalNumber_; }

 private:
  std::map<int32_t, std::unique_ptr<CoSegElement>> components_;  // by position number
};

class CoSegment : public CComposite {
 public:
  explicit CoSegment(CsefEngine* engine) : CComposite(engine, ".SEGS") {}

  int32_t CopyElement(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) override;
  int32_t CreateElement(std::unique_ptr<CoSegEleObj>* out) override;
  // A composite position when the composite table holds the id.
  int32_t CopyElementForExpansion(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) override;
  // Links every position to its element and expands composite positions;
  // 12450 for a missing element.
  int32_t MatchElements() override;
  CoTextTable* TextTable() const override;

  const std::string& GetSegmentId() const { return id_; }
  std::string GetDescription() const;
  int32_t GetElements(const ole::Variant& key, CoSegEleObj** out, std::string* message);
  int32_t IsCompositeElement(int32_t n) const;
  int32_t MatchText(CoTextObj* text, int32_t* found);
  // By the path parts: a component (compositePart above 0: recorded nowhere),
  // a position (elementOrdinal above 0) or the segment itself. 0.
  int32_t LinkSemanticReference(CoSemRef* reference, const std::string& compositePart,
                                const std::string& elementOrdinal);
  // Value lists are reached through elements only: nothing is recorded. 0.
  int32_t LinkValueList(const std::string& compositePart, const std::string& elementOrdinal, CoValList* list);
};

class CoSegmentTable : public CoSectionTable {
 public:
  CoSegmentTable(CsefEngine* engine, CSefDocument* document);

  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;

  // Matching passes (after the composites are prepared).
  void PrepareSegments();
  int32_t MatchElements();
  int32_t MatchTexts(CoTextTable* textTable);

  CoSegment* GetSegment(const std::string& id) const;
  int32_t LinkSemanticReference(CoSemRef* reference, const std::string& segmentId, const std::string& compositePart,
                                const std::string& elementOrdinal);
  int32_t LinkValueList(const std::string& segmentId, const std::string& compositePart,
                        const std::string& elementOrdinal, CoValList* list);

 protected:
  const char* ClassName() const override { return "CoSegmentTable"; }
};

// The segment table of a document, or nullptr.
CoSegmentTable* SegmentTableOf(const CSefDocument* document);

}  // namespace tolvex::sef
