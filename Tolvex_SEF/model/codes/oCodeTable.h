#pragma once
// The .CODES section table: one code list per element, by element id and by
// position.
#include <cstdint>
#include <string>

#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "platform/ole/variant.h"

namespace tolvex::sef {

class CoCodeTable : public CoSectionTable {
 public:
  CoCodeTable(CsefEngine* engine, CSefDocument* document);
  ~CoCodeTable() override;

  // One .CODES line: the first line of an element id wins.
  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;

  int32_t GetCode(const std::string& elementId, CoCode** out) const;
  // An I2 or I4 key stands for the element id in digits, a text is the id;
  // another type is reported (0x2FD6) and its status returned with the text.
  int32_t GetCodes(const ole::Variant& key, CoCode** out, std::string* errorText) const;
  int32_t GetCodesByNum(int32_t n, CoCode** out) const;
  // The section alone; 0 (a failed write raises the last error).
  int32_t Save(const std::string& path);
  // An empty code list for an element that has none.
  int32_t AddCode(const std::string& elementId);
  // Removes the code list at position n and its kept line; whatever pointed
  // at it (views, registered links) forgets it.
  int32_t RemoveCodeByNum(int32_t n);

 protected:
  const char* ClassName() const override { return "CoCodeTable"; }
};

}  // namespace tolvex::sef
