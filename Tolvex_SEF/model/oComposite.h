#pragma once
// The .COMS section: composite data elements ("C001=[355,M][1018]...") with
// their component positions, syntax rules and masks, and the composite table.
// Every composite also enters the element table as an "ID" element.
#include <cstdint>
#include <memory>
#include <string>

#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oDefinition.h"
#include "Tolvex_SEF/model/oSegEleObj.h"
#include "platform/ole/variant.h"

namespace tolvex::sef {

class CoElementTable;
class CoSemRef;
class CoValList;

// One component position of a composite.
class CoComElement : public CoSegEleObj {
 public:
  explicit CoComElement(CsefEngine* engine) : CoSegEleObj(engine) {}
  // A component text seen from a segment's composite position: found when
  // its second position number is this component's number or 0.
  int32_t MatchComponentText(CoTextObj* text, int32_t* found) const;
};

class CoComposite : public CComposite {
 public:
  explicit CoComposite(CsefEngine* engine) : CComposite(engine, ".COMS") {}

  int32_t CopyElement(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) override;
  int32_t CreateElement(std::unique_ptr<CoSegEleObj>* out) override;
  int32_t CopyElementForExpansion(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) override;
  // Links every component to its element; 12450 for a missing one.
  int32_t MatchElements() override;
  CoTextTable* TextTable() const override;

  const std::string& GetCompositeId() const { return id_; }
  std::string GetDescription() const;
  // The component of a VARIANT key (integer or text, padded to two digits).
  int32_t GetElements(const ole::Variant& key, CoSegEleObj** out, std::string* message);
  // Texts of this composite (and its components) from the work list; the
  // texts handled leave it.
  int32_t MatchText(std::vector<CoTextObj*>& work);
};

class CoCompositeTable : public CoSectionTable {
 public:
  CoCompositeTable(CsefEngine* engine, CSefDocument* document);

  // The line handler: the composite, and its entry in the element table.
  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CoElementTable* elementTable);

  // Matching passes.
  void PrepareComposites();
  int32_t MatchElements();
  int32_t MatchTexts(CoTextTable* textTable);

  CoComposite* GetComposite(const std::string& id) const;
  int32_t GetCompositeElements(const ole::Variant& key, CoComposite** out, std::string* message);
  // A semantic reference by its path parts: component elementOrdinal of the
  // composite, or the composite itself (elementOrdinal 0 or empty). 0.
  int32_t LinkSemanticReference(CoSemRef* reference, const std::string& compositePart,
                                const std::string& elementOrdinal);
  // Value lists are reached through elements only: nothing is recorded. 0.
  int32_t LinkValueList(const std::string& compositePart, CoValList* list);

 protected:
  const char* ClassName() const override { return "CoCompositeTable"; }
};

// The composite table of a document, or nullptr.
CoCompositeTable* CompositeTableOf(const CSefDocument* document);

}  // namespace tolvex::sef
