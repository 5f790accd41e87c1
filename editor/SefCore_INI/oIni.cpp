/*
 * Converts .INI lines to records and back, and serves the header fields from the first record.
 * ParseLine eats the line from the left with CutField, and FormatLine writes the same comma
 * layout, so a saved line reads back into the same fields.
 */
#include "editor/SefCore_INI/oIni.h"

#include <memory>

#include "editor/SefCore_Global/SefEngine.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {
// Cuts rest at its first comma: the text before it, or nothing (rest stays)
// when there is no comma.
bool CutField(std::string& rest, std::string& field) {
  const size_t comma = rest.find(',');
  if (comma == std::string::npos) return false;
  field = rest.substr(0, comma);
  rest.erase(0, comma + 1);
  return true;
}
}  // namespace

// An empty field leaves its member unchanged. The description takes all that remains after the
// fifth comma, so it may hold commas itself: "G1,,V1,x,I1,Parts, new" gives agency "X" and
// description "Parts, new". With fewer commas, the uncut remainder becomes the description.
int32_t CoINI::ParseLine() {
  try {
    std::string rest = line_, field;
    if (CutField(rest, field) && !field.empty()) name = field;
    CutField(rest, field);  // always empty in this writer's files
    if (CutField(rest, field) && !field.empty()) groupVersion = field;
    if (CutField(rest, field) && !field.empty()) agency = ToUpper(field);
    if (CutField(rest, field) && !field.empty()) implementation = field;
    description = rest;
    return 0;
  } catch (const std::exception& e) {
    return GetEngine() ? GetEngine()->ReportException(e, __FILE__, __LINE__) : FailureOfCode(kMsgException);
  }
}

// The doubled comma writes the empty second field that ParseLine skips; without it every later
// field would move one place.
int32_t CoINI::FormatLine(std::string& out, int32_t) {
  out = name + "," + "," + groupVersion + "," + agency + "," + implementation + "," + description;
  return 0;
}

// The line number serves as the record's key, and the new record is handed over to the section.
int32_t CoIniSection::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  const std::string agencyNone, key = std::to_string(lineNumber);
  return AddParsedRecord(std::make_unique<CoINI>(GetEngine(), GetOwner()), line, lineNumber, &agencyNone, &key,
                         __FILE__, made);
}

// The cast holds because ProcessLine adds only CoINI records to this section.
CoINI* CoIniSection::First() const {
  int32_t position = 0;
  return static_cast<CoINI*>(GetFirst(position));
}

// Without a record a getter returns an empty string and a setter drops the value; no record is
// created.
#define TOLVEX_INI_FIELD(Getter, Setter, field)          \
  std::string CoIniSection::Getter() const {             \
    const CoINI* first = First();                        \
    return first ? first->field : std::string();         \
  }                                                      \
  void CoIniSection::Setter(const std::string& v) {      \
    if (CoINI* first = First()) first->field = v;        \
  }
TOLVEX_INI_FIELD(GetName, SetName, name)
TOLVEX_INI_FIELD(GetFunctionalGroupVersion, SetFunctionalGroupVersion, groupVersion)
TOLVEX_INI_FIELD(GetAgency, SetAgency, agency)
TOLVEX_INI_FIELD(GetStandardImplementation, SetStandardImplementation, implementation)
TOLVEX_INI_FIELD(GetDescription, SetDescription, description)
#undef TOLVEX_INI_FIELD

}  // namespace tolvex::editor
