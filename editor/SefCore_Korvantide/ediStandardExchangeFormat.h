#pragma once
// The SEF document of one engine: one table per section, the reading of a
// guideline line by line, the matching passes after it, the writing in the
// order in which the sections first appeared, and the lines of no section
// (comments, unknown sections, ".PUBLIC") kept in their place.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/SefCore_Global/ModelBases.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/StdDictionary.h"
#include "platform/ole/driver.h"

namespace tolvex::editor {

class CoCommentSection;
class CoIniSection;
class CoPrivatesTable;
class CoStdSection;
class CoVersionSection;
class CProgressCounter;

void ForgetElementLinks(const CSefDocumentLink& document, const CTypeParser* element);

// How the document hands a section's data lines on.
enum class LineRule {
  kHeader,     // no data lines of its own (.VER, .STD, .PRIVATE)
  kIni,        // the .INI handler, then the dictionary
  kModel,      // refused inside a private area
  kReference,  // .VALREFS, .OBJVARS, .SEMREFS
  kValList,    // .VALLISTS
  kText,       // skipped with option 3
};

// One row of the document's section table (the wiring).
struct SectionRow {
  SectionId id;
  const char* keyword;
  LineRule rule;
  std::unique_ptr<CTypeSection> (*make)(CoSefEngine* engine, CSefDocumentLink* owner);
};

// One matching pass after a load: it visits the records of a table.
struct MatchingPass {
  const char* name;  // logged
  SectionId table;
  bool textPass;  // skipped with option 3
  void (*visit)(CTypeSection& table, CTypeParser& record);
};

class CediStandardExchangeFormat : public CSefDocumentLink {
 public:
  explicit CediStandardExchangeFormat(CoSefEngine* engine);
  ~CediStandardExchangeFormat() override;
  CediStandardExchangeFormat(const CediStandardExchangeFormat&) = delete;
  CediStandardExchangeFormat& operator=(const CediStandardExchangeFormat&) = delete;

  // Stores the path upper-cased (the original spelling is opened).
  int32_t SetFileName(const std::string& path) override;
  int32_t TaskOnLoadSEF() override;
  int32_t ProcessNextLine(const std::string& line, int32_t lineNumber);
  int32_t SaveToFile(const std::string& path) override;
  int32_t Close() override;
  void SetEngine(CoSefEngine* engine) override { engine_ = engine; }

  int32_t RegisterSection(CTypeSection* section) override;
  void ForgetElement(const CTypeParser* element) override { ForgetElementLinks(*this, element); }
  int32_t AddSectionInOrder(CTypeSection* section);
  int32_t AddCommentLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessCommentLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessValListLine(const std::string& line, int32_t lineNumber);
  int32_t LoadDirectory();
  void PostMessageLine(const std::string& text) override;
  int32_t CountAllItems() const;

  CTypeSection* GetSection(SectionId id) const override;
  std::string GetHeaderField(HeaderField field) const override;
  void SetHeaderField(HeaderField field, const std::string& value) override;
  int32_t GetStdFlag(StdFlag flag) const override;
  void SetStdFlag(StdFlag flag, int32_t value) override;

  std::string GetElementDescription(const std::string& id) const override;
  std::string GetSegmentDescription(const std::string& id) const override;
  std::string GetTransactionsetDescription(const std::string& id) const override;
  std::string GetCodeDescription(const std::string& elementId, const std::string& code) const override;

  const std::string& GetFileName() const { return fileName_; }
  CoIniSection* GetIniSection() const;
  CoStdSection* GetStdSection() const;
  CoVersionSection* GetVersionSection() const;
  CoPrivatesTable* GetPrivatesSection() const;
  // The save order: the registered sections, comments included.
  const std::vector<CTypeSection*>& GetSaveOrder() const { return saveOrder_; }
  bool InPrivateMode() const { return privateMode_; }
  const CStdDictionary* GetDictionary() const { return dictionary_.get(); }

 private:
  const SectionRow* RowOfKeyword(const std::string& keyword) const;
  const SectionRow* RowOfCurrentSection() const;
  int32_t ProcessHeaderLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessDataLine(const std::string& line, int32_t lineNumber);
  void RunMatchingPasses();
  // Writes the sections in their order; false with the file error cause.
  bool WriteAll(const std::string& path, int& cause);
  void ResetLoadingState();

  bool privateMode_ = false;
  CTypeParser* currentPrivate_ = nullptr;
  std::vector<std::unique_ptr<CTypeSection>> sections_;  // [id - 1], construction order
  std::vector<std::unique_ptr<CoCommentSection>> comments_;
  std::unordered_map<std::string, CTypeSection*> keywords_;
  std::vector<CTypeSection*> saveOrder_;
  ole::DispatchDriver directory_;
  std::string currentSection_;
  std::string currentValueList_;
  std::unique_ptr<CStdDictionary> dictionary_;
  std::string fileName_;
  std::string openName_;
  CoSefEngine* engine_;
  bool loaded_ = false;
};

// The wiring (KorvantideWiring.cpp): the 17 section tables in construction
// order and the matching passes in the order they run.
const std::vector<SectionRow>& DocumentSections();
const std::vector<MatchingPass>& DocumentMatchingPasses();
// Unlinks every segment and composite position from the element.
void ForgetElementLinks(const CSefDocumentLink& document, const CTypeParser* element);

}  // namespace tolvex::editor
