#pragma once
// Ordinal paths: one text that names a place of a guideline. Forms:
//   850/010///02          element 02 of the reference with ordinal 010 of set 850
//   850/010///03-01       component 01 of the composite at position 03
//   //BEG//02, //BEG//03-01   position of a dictionary segment
//   ///C001/02            component of a dictionary composite
//   ///353/               dictionary element
#include <cstdint>
#include <string>

#include "Tolvex_SEF/shared/ModelReporter.h"

namespace tolvex::sef {

class COrdinalPath {
 public:
  // Reports go to reporter (none: a malformed path only fails).
  explicit COrdinalPath(int32_t lineNumber, CModelReporter* reporter = nullptr);

  // current holds the first character of the text, rest what follows it. On
  // success current is the first character after the path and rest what
  // follows that; when the path runs to the end of the text, current is its
  // last character and rest is empty. 0, or negative after a report.
  int32_t Parse(char& current, std::string& rest);
  // The same over text from index pos (text[pos] is the current character);
  // on return pos indexes the current character.
  int32_t Parse(const std::string& text, size_t& pos);

  // The path text of the parts; empty when no part is set. Every form it
  // writes reads back to the same parts.
  int32_t BuildPath(std::string& out) const;
  std::string SetParts(const std::string& setId, const std::string& segmentOrdinal, const std::string& segmentId,
                       const std::string& compositePart, const std::string& elementOrdinal,
                       const std::string& dictionaryElementId);
  // "Transaction Set 850 Ordinal 010, Element Ordinal 02" and its kin.
  std::string GetDescription() const;

  const std::string& GetSetId() const { return setId_; }
  const std::string& GetSegmentOrdinal() const { return segmentOrdinal_; }
  const std::string& GetSegmentId() const { return segmentId_; }
  const std::string& GetCompositePart() const { return compositePart_; }
  const std::string& GetElementOrdinal() const { return elementOrdinal_; }
  const std::string& GetDictionaryElementId() const { return dictionaryElementId_; }
  const std::string& GetPathText() const { return pathText_; }
  // The last parse ended because the text ended (its last character is the
  // current one and belongs to the path).
  bool AtEnd() const { return atEnd_; }

  static int IsCapitalLetter(char c) { return c >= 'A' && c <= 'Z'; }
  static int IsSlash(char c) { return c == '/'; }
  static int IsDash(char c) { return c == '-'; }

 private:
  CModelReporter* reporter_;
  int32_t lineNumber_;
  std::string setId_;
  std::string segmentOrdinal_;
  std::string segmentId_;
  std::string compositePart_;
  std::string elementOrdinal_;
  std::string dictionaryElementId_;
  std::string pathText_;
  bool atEnd_ = false;
};

}  // namespace tolvex::sef
