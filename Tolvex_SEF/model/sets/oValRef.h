#pragma once
// The .VALREFS section: ties one place of the guideline, named by an ordinal
// path, to a value list of .VALLISTS ("///353/=V1"). After loading, the
// value-list pass links each list to the element or element position named.
#include <cstdint>
#include <string>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oObject.h"
#include "Tolvex_SEF/model/sets/oOrdinal.h"

namespace tolvex::sef {

class CoValList;

class CoValRef : public CoObject {
 public:
  explicit CoValRef(CsefEngine* engine) : CoObject(engine, "") {}

  int32_t ParseLine() override;
  // The path rebuilt from its parts, "=" and the value list id.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  std::string GetOrdinalPath() const { return parts_.Description(); }
  // A bad path is reported and changes nothing; the key stays.
  int32_t SetOrdinalPath(const std::string& text);
  std::string GetPathText() const { return parts_.Path(); }
  // The value list id as stored; setting it makes no new link.
  const std::string& GetValue() const { return valueListId_; }
  void SetValue(const std::string& v) { valueListId_ = v; }
  // Attaches the list to the place the path names.
  int32_t Link(CoValList* list);

  const COrdinalParts& GetParts() const { return parts_; }
  const std::string& GetSetId() const { return parts_.setId; }
  const std::string& GetSegmentOrdinal() const { return parts_.segmentOrdinal; }
  const std::string& GetSegmentId() const { return parts_.segmentId; }
  const std::string& GetCompositePart() const { return parts_.compositePart; }
  const std::string& GetElementOrdinal() const { return parts_.elementOrdinal; }
  const std::string& GetDictionaryElementId() const { return parts_.dictionaryElementId; }

 private:
  COrdinalParts parts_;
  std::string valueListId_;
};

class CoValRefsTable : public CoSectionTable {
 public:
  CoValRefsTable(CsefEngine* engine, CSefDocument* document) : CoSectionTable(engine, document, ".VALREFS") {}

  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;
  // *out := the reference whose key is that path text, or nullptr. 0.
  int32_t GetValRef(const std::string& path, CoValRef** out) const;
  CoValRef* GetValRefByNum(int32_t n) const;
  // The value-list pass.
  int32_t MatchElements();

 protected:
  const char* ClassName() const override { return "CoValRefsTable"; }
};

}  // namespace tolvex::sef
