/*
 * Converts the .INI line between its comma-separated text and six fields, where only the last may
 * contain commas.
 */
#include "Tolvex_SEF/model/oIni.h"

#include "platform/base/text.h"

namespace tolvex::sef {

int32_t CoINI::ParseLine() {
  std::string rest = line_;
  std::string* fields[5] = {&implementationName_, &secondField_, &functionalGroupVersion_, &iniAgencyCode_,
                            &standardImplementation_};
  for (int i = 0; i < 5; ++i) {
    size_t comma = rest.find(',');
    if (comma == std::string::npos) break;
    std::string field = rest.substr(0, comma);
    rest = rest.substr(comma + 1);
    if (field.empty()) continue;
    *fields[i] = i == 3 ? ToUpper(field) : field;
  }
  // Whatever follows the last comma consumed: "A,,V,x,S,D,E" gives agency "X" and description
  // "D,E", while "A,B" gives name "A" and description "B".
  description_ = rest;
  return 0;
}

int32_t CoINI::FormatLine(std::string& out, int32_t /*flag*/) {
  out = implementationName_ + "," + secondField_ + "," + functionalGroupVersion_ + "," + iniAgencyCode_ + "," +
        standardImplementation_ + "," + description_;
  return 0;
}

}  // namespace tolvex::sef
