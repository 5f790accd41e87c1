#pragma once
// The .VER section: the SEF version, read from and written on the header
// line (".VER 1.6"). A record's key is its version.
#include <string>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

class CoVER : public CTypeParser {
 public:
  CoVER(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".VER") {}
  int32_t PrepareForSave() override { return ReturnZero(); }
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;

  std::string version = "1.0";
};

class CoVersionSection : public CTypeSection {
 public:
  CoVersionSection(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".VER") {}
  int32_t WriteKeywordLine(CSefOutput&) override { return 0; }
  int32_t Save(const std::string& path) override { return WriteNothing(path); }
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;

  std::string GetVersion() const;
  void SetVersion(const std::string& v);
};

}  // namespace tolvex::editor
