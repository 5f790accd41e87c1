#pragma once
// The .ELMS section: data elements ("0116=ID,2,3": id, data type, minimum and
// maximum length) and the element table. Every composite of .COMS also stands
// in the element table, as an element of type "ID" with IsComposite set, so
// that definitions find composites and simple elements in one table.
#include <cstdint>
#include <string>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oObject.h"
#include "platform/ole/variant.h"

namespace tolvex::sef {

class CoElement;
class CoSemRef;
class CoTextObj;
class CoTextTable;
class CoValList;

// What the code model (.CODES) plugs in for elements. Without it no element
// gets a code list.
struct ElementCodeHooks {
  // Whether a record of the .CODES table is a code list.
  bool (*isCodeList)(CoObject* record) = nullptr;
  // Tells the code list its element.
  void (*linkElement)(CoObject* codeList, CoElement* element) = nullptr;
  // The code list's matching of a code text (sets *found).
  int32_t (*matchText)(CoObject* codeList, CoTextObj* text, int32_t* found) = nullptr;
};
void SetElementCodeHooks(const ElementCodeHooks& hooks);
const ElementCodeHooks& GetElementCodeHooks();

// Text kinds of elements.
extern const TextKind kElementTextKinds[4];

class CoElement : public CoObject, public CLinkTarget {
 public:
  explicit CoElement(CsefEngine* engine);
  ~CoElement() override;

  int32_t SetLine(CSefDocument* document, const std::string& line, int32_t lineNumber, const std::string& agencyCode);
  // 0, or the negative result of report 12117 (no "=").
  int32_t ParseLine() override;
  // id "=" type "," minimum "," maximum. The flag is not used.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  // The test value against the data type (X12 for agency "X", else EDIFACT).
  // Trailing blanks of the data type are removed first.
  int32_t IsCorrectDataType();
  // Any length when the maximum is 0; else minimum <= n <= maximum, unsigned.
  int32_t IsCorrectDataLength(int32_t n) const;

  // Links the element's code list from the code table.
  void LinkCode(CoObjectTable* codeTable);
  int32_t MatchText(CoTextObj* text, int32_t* found);
  int32_t AddText(CoTextObj* text, int32_t* found);

  // The entry of a composite in the element table.
  void MakeCompositeEntry(const std::string& compositeId);

  // ---- fields and automation members ----
  const std::string& GetElementId() const { return elementId_; }
  const std::string& GetDataType() const { return dataType_; }
  int32_t GetMinimumLength() const { return minimumLength_; }
  int32_t GetMaximumLength() const { return maximumLength_; }
  const std::string& GetCompositeId() const { return compositeId_; }
  int32_t IsComposite() const { return isComposite_; }
  std::string GetDescription() const;
  const std::string& GetValue() const { return value_; }
  void SetValue(const std::string& v) { value_ = v; }

  // The code list (a record of the .CODES table), or nullptr. The code model
  // clears it when it removes the code list.
  CoObject* GetCode() const { return codeList_; }
  void SetCodeList(CoObject* codeList) { codeList_ = codeList; }
  CoValList* GetValueList() const { return valueList_; }
  void SetValueList(CoValList* list) { valueList_ = list; }
  int32_t GetValueListCount() const;
  std::string GetValueListItem(int32_t n) const;
  void SetValueListItem(int32_t n, const std::string& text);
  CoSemRef* GetSemanticReference() const { return semanticReference_; }
  void SetSemanticReference(CoSemRef* reference) { semanticReference_ = reference; }

  // ---- texts ----
  std::string GetText(const std::string& kind) const;
  void SetText(const std::string& kind, const std::string& text);
  int32_t RemoveText(const std::string& kind);
  CoTextObj* GetTextByNum(int32_t n) const;
  int32_t GetTextCount() const;
  // elementId "," the kind's number; "" for another kind.
  std::string MakeTextKey(const std::string& kind) const;

 private:
  CoTextTable* TextTable() const;

  int32_t isComposite_ = 0;
  CTextLinks texts_;
  std::string elementId_;
  std::string dataType_;
  int32_t minimumLength_ = 0;
  int32_t maximumLength_ = 0;
  std::string compositeId_;
  CoObject* codeList_ = nullptr;
  CoValList* valueList_ = nullptr;
  CoSemRef* semanticReference_ = nullptr;
  std::string value_;
};

class CoElementTable : public CoSectionTable {
 public:
  CoElementTable(CsefEngine* engine, CSefDocument* document);

  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;

  // Matching passes.
  void MatchCodes(CoObjectTable* codeTable);
  int32_t MatchTexts(CoTextTable* textTable);

  CoElement* GetElement(const std::string& id) const;
  // By a VARIANT key: 16- or 32-bit integer (decimal text) or text.
  int32_t GetElements(const ole::Variant& key, CoElement** out, std::string* message);
  // Adds an element through the line handler; its status is returned. An id
  // already present (12493) and a negative or absurd length are refused.
  int32_t AddElement(const std::string& id, const std::string& type, double minimum, double maximum);
  // Removes element n and its kept line; links to it are cleared. 0.
  int32_t RemoveElementByNum(int32_t n);

 protected:
  const char* ClassName() const override { return "CoElementTable"; }
  // The section holds the elements read from .ELMS (not the composite entries).
  bool WritesRecord(const CoObject* record) const override;
};

// The element table of a document, or nullptr.
CoElementTable* ElementTableOf(const CSefDocument* document);

}  // namespace tolvex::sef
