/*
 * Turns the flag list of a .STD line into three 0/1 fields and back again, and lets the section
 * read and set them through its first record. Without a record the getters give 0 and the setters
 * do nothing.
 */
#include "editor/SefCore_STD/oStd.h"

#include <memory>

namespace tolvex::editor {

namespace {
constexpr std::string_view kLead = ".STD ,";
}  // namespace

int32_t CoSTD::ParseLine() {
  loopSequence = repeatingElements = fixedLength = 0;
  // The lead is skipped by length, not compared: ".STD ,LS,FX" leaves "LS,FX", and a line of six
  // characters or fewer leaves no flags.
  std::string rest = line_.size() > kLead.size() ? line_.substr(kLead.size()) : std::string();
  size_t start = 0;
  for (;;) {
    const size_t comma = rest.find(',', start);
    const std::string part = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (part == "LS") loopSequence = 1;
    if (part == "RE") repeatingElements = 1;
    if (part == "FX") fixedLength = 1;
    // Must come before the step below: npos + 1 wraps to 0 and the loop would start over without
    // end.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return 0;
}

int32_t CoSTD::FormatLine(std::string& out, int32_t) {
  out.clear();
  if (!loopSequence && !repeatingElements && !fixedLength) return 0;
  out = std::string(kLead);
  if (loopSequence) out += "LS,";
  if (repeatingElements) out += "RE,";
  if (fixedLength) out += "FX";
  // "LS," and "RE," bring their own comma, so without FX one is left over. The lead's comma is not
  // at risk, as at least one flag is set here.
  if (out.back() == ',') out.pop_back();
  return 0;
}

int32_t CoStdSection::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  // The line number serves as the key, so .STD lines with different numbers do not collide.
  const std::string agencyNone, key = std::to_string(lineNumber);
  return AddParsedRecord(std::make_unique<CoSTD>(GetEngine(), GetOwner()), line, lineNumber, &agencyNone, &key,
                         __FILE__, made);
}

CoSTD* CoStdSection::First() const {
  int32_t position = 0;
  return static_cast<CoSTD*>(GetFirst(position));
}

#define TOLVEX_STD_FLAG(Getter, Setter, field)    \
  int32_t CoStdSection::Getter() const {          \
    const CoSTD* first = First();                 \
    return first ? first->field : 0;              \
  }                                               \
  void CoStdSection::Setter(int32_t v) {          \
    if (CoSTD* first = First()) first->field = v; \
  }
TOLVEX_STD_FLAG(GetLoopSequenceFlag, SetLoopSequenceFlag, loopSequence)
TOLVEX_STD_FLAG(GetRepeatingElementsFlag, SetRepeatingElementsFlag, repeatingElements)
TOLVEX_STD_FLAG(GetFixedLengthFlag, SetFixedLengthFlag, fixedLength)
#undef TOLVEX_STD_FLAG

}  // namespace tolvex::editor
