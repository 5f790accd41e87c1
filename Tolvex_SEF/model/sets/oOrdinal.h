#pragma once
// The ordinal paths of the .SEMREFS, .OBJVARS and .VALREFS records (the
// reader and writer of a path text: Tolvex_SEF/shared/OrdinalPath.h).
#include <cstdint>
#include <string>

#include "Tolvex_SEF/shared/OrdinalPath.h"

namespace tolvex::sef {

class CsefEngine;
class CSefDocument;
class CoObject;

// The six parts of a path as the records of .SEMREFS, .OBJVARS and .VALREFS
// keep them.
struct COrdinalParts {
  std::string setId;
  std::string segmentOrdinal;
  std::string segmentId;
  std::string compositePart;
  std::string elementOrdinal;
  std::string dictionaryElementId;

  void From(const COrdinalPath& p) {
    setId = p.GetSetId();
    segmentOrdinal = p.GetSegmentOrdinal();
    segmentId = p.GetSegmentId();
    compositePart = p.GetCompositePart();
    elementOrdinal = p.GetElementOrdinal();
    dictionaryElementId = p.GetDictionaryElementId();
  }
  std::string Path() const {
    COrdinalPath p(0, nullptr);
    return p.SetParts(setId, segmentOrdinal, segmentId, compositePart, elementOrdinal, dictionaryElementId);
  }
  std::string Description() const {
    COrdinalPath p(0, nullptr);
    p.SetParts(setId, segmentOrdinal, segmentId, compositePart, elementOrdinal, dictionaryElementId);
    return p.GetDescription();
  }
};

// A line "path=rest" of .OBJVARS and .VALREFS: the path's parts and text, and
// the text after "=". noEqualSign is reported (an empty text and the line
// number) when "=" does not follow the path.
int32_t ReadPathLine(CoObject& record, const std::string& line, int32_t lineNumber, uint32_t noEqualSign,
                     COrdinalParts& parts, std::string& pathText, std::string& after);
// Parses text as a path into parts; a bad path is reported and leaves them.
int32_t SetPathParts(CoObject& record, const std::string& text, COrdinalParts& parts);

}  // namespace tolvex::sef
