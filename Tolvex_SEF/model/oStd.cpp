/*
 * Converts the .STD line to flags and leftover pieces and back, so that reading and writing may
 * reorder the flags but keep unknown pieces.
 */
#include "Tolvex_SEF/model/oStd.h"

namespace tolvex::sef {

namespace {
constexpr size_t kKeywordLength = 6;  // ".STD ,"
}

int32_t CoSTD::ParseLine() {
  // Cleared first, so parsing again keeps nothing from an earlier line.
  loopSequence_ = repeatingElements_ = fixedLength_ = false;
  others_.clear();
  // The keyword is skipped by length without being compared; a line of six characters or fewer
  // leaves no pieces.
  std::string rest = line_.size() > kKeywordLength ? line_.substr(kKeywordLength) : std::string();
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    // ".STD ,RE,,LS,X" yields RE, an empty piece, LS and X, and is written back as ".STD
    // ,LS,RE,X".
    std::string piece = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    if (piece == "LS")
      loopSequence_ = true;
    else if (piece == "RE")
      repeatingElements_ = true;
    else if (piece == "FX")
      fixedLength_ = true;
    else if (!piece.empty())  // an empty piece means nothing and would not read back the same
      others_.push_back(piece);
  }
  return 0;
}

int32_t CoSTD::FormatLine(std::string& out, int32_t /*flag*/) {
  std::vector<std::string> pieces;
  if (loopSequence_) pieces.push_back("LS");
  if (repeatingElements_) pieces.push_back("RE");
  if (fixedLength_) pieces.push_back("FX");
  pieces.insert(pieces.end(), others_.begin(), others_.end());
  out = ".STD ,";
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ',';
    out += pieces[i];
  }
  return 0;
}

}  // namespace tolvex::sef
