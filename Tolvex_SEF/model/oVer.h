#pragma once
// The .VER line: the SEF format version of the file.
#include <string>

#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoVER : public CoObject {
 public:
  explicit CoVER(CsefEngine* engine) : CoObject(engine, "") {}
  // The rest of the line after ".VER", blanks and tabs trimmed; an empty line
  // changes nothing.
  int32_t ParseLine() override;
  // ".VER " + version.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  const std::string& GetVersion() const { return version_; }
  void SetVersion(const std::string& text) { version_ = text; }

 private:
  std::string version_ = "1.0";
};

}  // namespace tolvex::sef
