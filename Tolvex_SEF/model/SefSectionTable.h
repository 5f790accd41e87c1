#pragma once
// The common face of the document's section tables: each takes the body lines
// of its section while loading and can write its records alone.
#include <cstdint>
#include <memory>
#include <string>

#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CSefHost;

class CoSectionTable : public CoObjectTable {
 public:
  CoSectionTable(CsefEngine* engine, CSefDocument* document, std::string sectionName);
  ~CoSectionTable() override;

  // One body line of the section (without CR LF, not trimmed). Negative: a
  // reported error that ends the load.
  virtual int32_t ProcessLine(const std::string& line, int32_t lineNumber) = 0;
  // Writes the records alone, one line each with CR LF, no keyword line.
  // Negative: the file could not be written (reported).
  virtual int32_t WriteSection(const std::string& fileName);
  // The automation-level save: 1, or the dispatch exception of the last report.
  int32_t Save(const std::string& fileName);

  CSefDocument* Document() const { return document_; }
  CSefHost* Host() const;

 protected:
  // The class name for log lines ("CoTextSetsTable").
  virtual const char* ClassName() const = 0;
  // Whether WriteSection writes the record; every record by default.
  virtual bool WritesRecord(const CoObject* /*record*/) const { return true; }
  // The usual handler: give the record its line, parse it, add it and keep it
  // for saving. A record that fails (or raises) is destroyed.
  int32_t ProcessRecordLine(std::unique_ptr<CoObject> record, const std::string& line, int32_t lineNumber,
                            const std::string& agencyCode);

 private:
  CSefDocument* document_;
};

// The section tables and matching passes are listed in one place
// (engine/SefWiring.cpp). The document makes the table of a keyword that has
// one in place of the raw table of that keyword.
using SectionTableMaker = std::unique_ptr<CoSectionTable> (*)(CsefEngine* engine, CSefDocument* document);
SectionTableMaker FindSectionTable(const std::string& keyword);

// The matching passes after a load, in this order; the pass of a step runs
// after the step's log line. The four text steps are skipped
// under option 3.
enum class MatchingStep : int {
  kPrepareComposites,
  kPrepareSegments,
  kCodesToElements,
  kSegmentsToElements,
  kCompositesToElements,
  kSegmentReferencesToSegments,
  kElementsToTexts,
  kSegmentsToTexts,
  kCompositesToTexts,
  kSetsToTexts,
  kValueListsToElements,
  kSemanticReferencesToElements,
  kCount
};
using MatchingPass = void (*)(CSefDocument& document);
MatchingPass FindMatchingPass(MatchingStep step);

}  // namespace tolvex::sef
