/*
 * Turns a version line into a trimmed version text and back again.
 */
#include "Tolvex_SEF/model/oVer.h"

namespace tolvex::sef {

namespace {
std::string TrimBlanksAndTabs(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}
}  // namespace

int32_t CoVER::ParseLine() {
  if (line_.empty()) return 0;
  // ".VER 1.0" gives "1.0"; a line of one to four characters gives an empty version.
  version_ = TrimBlanksAndTabs(line_.size() > 4 ? line_.substr(4) : std::string());
  return 0;
}

int32_t CoVER::FormatLine(std::string& out, int32_t /*flag*/) {
  out = ".VER " + version_;
  return 0;
}

}  // namespace tolvex::sef
