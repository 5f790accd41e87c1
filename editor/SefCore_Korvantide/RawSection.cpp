/*
 * Keeps each line as its own record and collects the ids that HasRecord looks up.
 */
#include "editor/SefCore_Korvantide/RawSection.h"

#include <memory>

#include "editor/SefCore_Global/SefOutput.h"

namespace tolvex::editor {

int32_t CoRawSection::Save(const std::string& path) { return SaveRecordLines(path); }

int32_t CoRawSection::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  // Counting from "1" gives identical lines different keys.
  const std::string key = std::to_string(++lines_);
  // A line "A1=x" enters the id "A1"; one without "=" is kept but enters no id.
  if (const size_t equals = line.find('='); equals != std::string::npos) ids_.insert(line.substr(0, equals));
  return AddParsedRecord(std::make_unique<CoRawLine>(GetEngine(), GetOwner(), GetKeyword()), line, lineNumber,
                         nullptr, &key, __FILE__, made);
}

}  // namespace tolvex::editor
