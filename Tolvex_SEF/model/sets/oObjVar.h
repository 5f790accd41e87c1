#pragma once
// The .OBJVARS section: a variable name for one place of the guideline,
// named by an ordinal path ("850/010///02=PONumber"). A client keeps a value
// under the name at run time; semantic rules compare with it.
#include <cstdint>
#include <string>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oObject.h"
#include "Tolvex_SEF/model/sets/oOrdinal.h"

namespace tolvex::sef {

class CoObjVar : public CoObject {
 public:
  explicit CoObjVar(CsefEngine* engine) : CoObject(engine, "") {}

  int32_t ParseLine() override;
  // The path rebuilt from its parts, "=" and the variable name.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  // The readable description of the path.
  std::string GetOrdinalPath() const { return parts_.Description(); }
  // A bad path is reported and changes nothing; the key stays.
  int32_t SetOrdinalPath(const std::string& text);
  std::string GetPathText() const { return parts_.Path(); }
  const std::string& GetVariable() const { return variable_; }
  void SetVariable(const std::string& v) { variable_ = v; }
  const std::string& GetValue() const { return value_; }
  void SetValue(const std::string& v) { value_ = v; }
  const COrdinalParts& GetParts() const { return parts_; }

 private:
  COrdinalParts parts_;
  std::string variable_;
  std::string value_;
};

class CoObjVarsTable : public CoSectionTable {
 public:
  CoObjVarsTable(CsefEngine* engine, CSefDocument* document) : CoSectionTable(engine, document, ".OBJVARS") {}

  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;
  // *out := the variable of that name, or nullptr. 0.
  int32_t GetObjectVariable(const std::string& name, CoObjVar** out) const;
  CoObjVar* GetObjectVariable(const std::string& name) const;
  CoObjVar* GetObjectVariableByNum(int32_t n) const;

 protected:
  const char* ClassName() const override { return "CoObjVarsTable"; }
};

}  // namespace tolvex::sef
