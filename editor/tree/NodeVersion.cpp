#include "editor/tree/NodeVersion.h"

namespace tolvex::korvantide {

const std::string& CNodeVersion::GetLabel() {
  label_ = "Version (.VER " + version_ + ")";
  return label_;
}

const std::string& CNodeStds::GetLabel() {
  label_ = "Standard Specific (.STD)";
  return label_;
}

void CNodeStds::SetFlags(bool loopSequence, bool repeatingElements, bool fixedLength) {
  loopSequence_ = loopSequence;
  repeatingElements_ = repeatingElements;
  fixedLength_ = fixedLength;
}

}  // namespace tolvex::korvantide
