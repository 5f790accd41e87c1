#pragma once
// The ".STD ," line: loop sequence (LS), repeating elements (RE) and fixed
// length (FX) flags. The flags are written in that order whatever order they
// were read in; pieces of the line that are none of them are kept and follow
// the flags in the order read.
#include <string>
#include <vector>

#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoSTD : public CoObject {
 public:
  explicit CoSTD(CsefEngine* engine) : CoObject(engine, "") {}
  int32_t ParseLine() override;
  int32_t FormatLine(std::string& out, int32_t flag) override;

  int32_t GetLoopSequenceFlag() const { return loopSequence_ ? 1 : 0; }
  int32_t GetRepeatingElementsFlag() const { return repeatingElements_ ? 1 : 0; }
  int32_t GetFixedLengthFlag() const { return fixedLength_ ? 1 : 0; }
  // The flag becomes 1 when value > 0, else 0; returns the new flag.
  int32_t SetLoopSequenceFlag(int32_t value) { return (loopSequence_ = value > 0) ? 1 : 0; }
  int32_t SetRepeatingElementsFlag(int32_t value) { return (repeatingElements_ = value > 0) ? 1 : 0; }
  int32_t SetFixedLengthFlag(int32_t value) { return (fixedLength_ = value > 0) ? 1 : 0; }

  // The pieces of the line that are no flag, in the order read.
  const std::vector<std::string>& GetOtherPieces() const { return others_; }

 private:
  bool loopSequence_ = false;
  bool repeatingElements_ = false;
  bool fixedLength_ = false;
  std::vector<std::string> others_;
};

}  // namespace tolvex::sef
