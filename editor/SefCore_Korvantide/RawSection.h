#pragma once
// A section whose record classes come later: its lines are kept as read and
// written back unchanged, one record a line.
#include <string>
#include <unordered_set>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

class CoRawLine : public CTypeParser {
 public:
  CoRawLine(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword)
      : CTypeParser(engine, owner, std::move(keyword)) {}
  int32_t PrepareForSave() override { return ReturnZero(); }
  int32_t FormatLine(std::string& out, int32_t) override {
    out = line_;
    return 0;
  }
  int32_t ParseLine() override { return 0; }
};

class CoRawSection : public CTypeSection {
 public:
  using CTypeSection::CTypeSection;
  int32_t Save(const std::string& path) override;
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  // The ids of its lines: the text before "=".
  bool HasRecord(const std::string& id) const override { return ids_.count(id) != 0; }

 private:
  std::unordered_set<std::string> ids_;
  int32_t lines_ = 0;  // every line gets a key of its own
};

}  // namespace tolvex::editor
