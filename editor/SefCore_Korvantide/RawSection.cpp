#include "editor/SefCore_Korvantide/RawSection.h"

#include <memory>

#include "editor/SefCore_Global/SefOutput.h"

namespace tolvex::editor {

int32_t CoRawSection::Save(const std::string& path) { return SaveRecordLines(path); }

int32_t CoRawSection::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  const std::string key = std::to_string(++lines_);
  return AddParsedRecord(std::make_unique<CoRawLine>(GetEngine(), GetOwner(), GetKeyword()), line, lineNumber, nullptr,
                         &key, __FILE__, made);
}

}  // namespace tolvex::editor
