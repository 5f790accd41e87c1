#pragma once
// A section whose lines are kept as they were read, one record per line, so
// that load and save work on whole files before the section has a parser of
// its own.
#include <string>

#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoRawLine : public CoObject {
 public:
  explicit CoRawLine(CsefEngine* engine) : CoObject(engine, "") {}
  // The key is the line's running number in its table.
  int32_t ParseLine() override { return 0; }
  int32_t FormatLine(std::string& out, int32_t /*flag*/) override {
    out = line_;
    return 0;
  }
};

class CoRawTable : public CoSectionTable {
 public:
  CoRawTable(CsefEngine* engine, CSefDocument* document, std::string sectionName, std::string className)
      : CoSectionTable(engine, document, std::move(sectionName)), className_(std::move(className)) {}
  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;

 protected:
  const char* ClassName() const override { return className_.c_str(); }

 private:
  std::string className_;
  int32_t next_ = 0;
};

}  // namespace tolvex::sef
