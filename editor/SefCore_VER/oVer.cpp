/*
 * Reads and writes the version line of a document. ProcessLine stores a record for the line, and
 * the section's getter and setter work on the first record only.
 */
#include "editor/SefCore_VER/oVer.h"

#include <memory>

#include "platform/base/text.h"

namespace tolvex::editor {

namespace {
constexpr size_t kKeywordLength = 4;  // ".VER"
}  // namespace

int32_t CoVER::ParseLine() {
  if (!line_.empty()) {
    // The line ".VER 4.0" gives "4.0". The length test keeps substr from throwing on a line
    // shorter than the keyword.
    version = TrimBlanks(line_.size() > kKeywordLength ? line_.substr(kKeywordLength) : std::string());
    key_ = version;
  }
  return 0;
}

int32_t CoVER::FormatLine(std::string& out, int32_t) {
  out = ".VER " + version;
  return 0;
}

int32_t CoVersionSection::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  const std::string agencyNone, key = std::to_string(lineNumber);
  return AddParsedRecord(std::make_unique<CoVER>(GetEngine(), GetOwner()), line, lineNumber, &agencyNone, &key,
                         __FILE__, made);
}

std::string CoVersionSection::GetVersion() const {
  int32_t position = 0;
  const auto* first = static_cast<const CoVER*>(GetFirst(position));
  return first ? first->version : std::string();
}

void CoVersionSection::SetVersion(const std::string& v) {
  int32_t position = 0;
  // With no record yet, nothing is stored and none is made.
  if (auto* first = static_cast<CoVER*>(GetFirst(position))) first->version = v;
}

}  // namespace tolvex::editor
