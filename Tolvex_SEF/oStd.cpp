#include "Tolvex_SEF/oStd.h"

namespace tolvex::sef {

namespace {
constexpr size_t kKeywordLength = 6;  // ".STD ,"
}

int32_t CoSTD::ParseLine() {
  loopSequence_ = repeatingElements_ = fixedLength_ = false;
  pieces_.clear();
  std::string rest = line_.size() > kKeywordLength ? line_.substr(kKeywordLength) : std::string();
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string piece = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    if (piece == "LS")
      loopSequence_ = true;
    else if (piece == "RE")
      repeatingElements_ = true;
    else if (piece == "FX")
      fixedLength_ = true;
    // An empty piece means nothing and would not read back the same.
    if (!piece.empty()) pieces_.push_back(piece);
  }
  return 0;
}

int32_t CoSTD::FormatLine(std::string& out, int32_t /*flag*/) {
  // The pieces as read (a flag cleared since drops out), then the flags set
  // since, in the order LS, RE, FX.
  std::vector<std::string> pieces;
  bool ls = false, re = false, fx = false;
  for (const std::string& piece : pieces_) {
    if (piece == "LS") {
      if (!loopSequence_) continue;
      ls = true;
    } else if (piece == "RE") {
      if (!repeatingElements_) continue;
      re = true;
    } else if (piece == "FX") {
      if (!fixedLength_) continue;
      fx = true;
    }
    pieces.push_back(piece);
  }
  if (loopSequence_ && !ls) pieces.push_back("LS");
  if (repeatingElements_ && !re) pieces.push_back("RE");
  if (fixedLength_ && !fx) pieces.push_back("FX");
  out = ".STD ,";
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ',';
    out += pieces[i];
  }
  return 0;
}

}  // namespace tolvex::sef
