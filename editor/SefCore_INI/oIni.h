#pragma once
// The .INI section: the guideline's name, functional group version, agency,
// standard implementation and description. The accessors read the first
// record; every record is written back.
#include <string>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

class CoINI : public CTypeParser {
 public:
  CoINI(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".INI") {}
  int32_t PrepareForSave() override { return ReturnZero(); }
  // name,,version,agency,implementation,description
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;

  std::string name, groupVersion, agency, implementation, description;
};

class CoIniSection : public CTypeSection {
 public:
  CoIniSection(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".INI") {}
  int32_t Save(const std::string& path) override { return WriteNothing(path); }
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;

  std::string GetName() const;
  void SetName(const std::string& v);
  std::string GetFunctionalGroupVersion() const;
  void SetFunctionalGroupVersion(const std::string& v);
  std::string GetAgency() const;
  void SetAgency(const std::string& v);
  std::string GetStandardImplementation() const;
  void SetStandardImplementation(const std::string& v);
  std::string GetDescription() const;
  void SetDescription(const std::string& v);

 private:
  CoINI* First() const;
};

}  // namespace tolvex::editor
