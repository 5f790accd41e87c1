#pragma once
// The SEF document: one loaded implementation guideline. It reads an SEF file
// line by line, hands the lines to their sections, links the sections after
// reading and writes the guideline back in the order it was read.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Tolvex_SEF/document/SefSection.h"
#include "Tolvex_SEF/document/dictionary.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oIni.h"
#include "Tolvex_SEF/model/oPrivate.h"
#include "Tolvex_SEF/model/oStd.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/oValList.h"
#include "Tolvex_SEF/model/oVer.h"

namespace tolvex::sef {

class CediStandardExchangeFormat : public CSefDocument {
 public:
  // Reports, events and options go to the engine.
  explicit CediStandardExchangeFormat(CsefEngine* engine);
  // The same with a host of the caller's (tests).
  CediStandardExchangeFormat(CsefEngine* engine, std::unique_ptr<CSefHost> host);
  ~CediStandardExchangeFormat() override;

  // ---- the engine's entry points ----
  // The name is opened as given; its upper-cased form names the file in logs.
  int32_t SetFileName(const std::string& name) override;
  // Loads the file; 0 or more: loaded, negative: a reported error.
  int32_t TaskOnLoadSEF() override;
  // Writes the kept sections; negative: a reported error.
  int32_t SaveToFile(const std::string& name) override;
  // Empties the section tables and the kept sections, releases the dictionary.
  int32_t Close() override;

  // ---- .INI, .VER, .STD ----
  std::string GetAgencyCode() const override;
  std::string GetFunctionalGroupVersion() const override;
  std::string GetStandardImplementation() const override;
  std::string GetDescription() const override;
  std::string GetImplementationName() const override;
  void SetAgencyCode(const std::string& value) override;
  void SetFunctionalGroupVersion(const std::string& value) override;
  void SetStandardImplementation(const std::string& value) override;
  void SetDescription(const std::string& value) override;
  void SetImplementationName(const std::string& value) override;
  std::string GetSefVersion() const override;
  void SetSefVersion(const std::string& value) override;
  int32_t GetStdFlag(char which) const override;
  void SetStdFlag(char which, bool on) override;
  CoVER* GetVer() const { return ver_.get(); }
  CoSTD* GetStd() const { return std_.get(); }
  CoINI* GetIni() const { return ini_.get(); }

  // ---- private blocks ----
  int32_t GetPrivateCount() const override { return static_cast<int32_t>(privates_.size()); }
  CInternalObject* GetPrivateByNum(int32_t n) override;
  // *out := block n; left unchanged when there is none. Returns 0.
  int32_t GetPrivateByNum(int32_t n, CoPrivate** out);

  // ---- tables ----
  CoObjectTable* GetTable(const std::string& keyword) override;
  CoSectionTable* GetElementTable() const override { return elements_.get(); }
  CoSectionTable* GetSegmentTable() const override { return segments_.get(); }
  CoSectionTable* GetCompositeTable() const override { return composites_.get(); }
  CoSectionTable* GetTransactionsetTable() const override { return sets_.get(); }
  CoSectionTable* GetCodeTable() const override { return codes_.get(); }
  CoSectionTable* GetObjVarsTable() const override { return objVars_.get(); }
  CoTextComsTable* GetTextComsTable() const override { return textComs_.get(); }
  CoTextElmsTable* GetTextElmsTable() const override { return textElms_.get(); }
  CoTextSegsTable* GetTextSegsTable() const override { return textSegs_.get(); }
  CoTextSetsTable* GetTextSetsTable() const override { return textSets_.get(); }
  CoValListsTable* GetValListsTable() const override { return valLists_.get(); }
  CoSectionTable* GetValRefsTable() const override { return valRefs_.get(); }
  CoSectionTable* GetSemRefsTable() const override { return semRefs_.get(); }
  // The thirteen tables in the document's order.
  std::vector<CoSectionTable*> GetTables() const;

  // ---- loading ----
  int32_t ProcessNextLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessValueListLine(const std::string& line, int32_t lineNumber) override;
  // Engine notification 3028 (severity 1) with the text.
  void NotifyClient(const std::string& text) override;

  // ---- kept sections ----
  bool KeepsSections() const override;
  int32_t KeepRawLine(const std::string& text);
  int32_t KeepSectionLine(const std::string& sectionName, CoObject* record) override;
  // Removes line n of the section of that name (the first such section that
  // has a record line n).
  int32_t RemoveSectionLine(const std::string& sectionName, int32_t n) override;
  // Removes the kept line of a record that is still alive.
  int32_t RemoveRecordLine(const CoObject* record) override;
  void ClearTables();
  int32_t GetSectionCount() const { return static_cast<int32_t>(sections_.size()); }
  // Kept section n, from 0 in save order, or nullptr.
  const CSefSection* GetSection(int32_t n) const;

  // ---- dictionary server ----
  void LoadDirectory();
  void UnloadDirectory();
  std::string GetElementDescription(const std::string& code) override;
  std::string GetSegmentDescription(const std::string& code) override;
  std::string GetTransactionsetDescription(const std::string& code) override;
  std::string GetCodeDescription(const std::string& element, const std::string& code) override;
  CSefDictionary& Dictionary() { return dictionary_; }

  CSefHost* Host() const override { return host_.get(); }
  const std::string& GetFileName() const { return fileNameUpper_; }
  const std::string& GetOpenName() const { return fileName_; }
  bool IsPrivateMode() const { return privateMode_; }
  const std::string& GetCurrentSection() const { return currentSection_; }

 private:
  void MakeTables();
  void MakeRecords();
  // Everything of an earlier guideline goes before a new one is read.
  void Reset();
  int32_t DispatchLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessVersionLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessIniLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessStdLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessPrivateLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessPublicLine(const std::string& line, int32_t lineNumber);
  int32_t ProcessBodyLine(const std::string& line, int32_t lineNumber);
  void RunMatchingPasses();
  void SetRecordLine(CoObject* record, const std::string& line, int32_t lineNumber, const std::string& agencyCode);
  CSefSection* SectionFor(const std::string& name);
  bool KeepRecord(const std::string& sectionName, CoObject* record);
  int32_t ProcessPrivateHeader(const std::string& line, int32_t lineNumber, bool head);
  void Log(const std::string& method, int32_t line, const std::string& text, int32_t flag = 0);
  void LogF(const std::string& method, int32_t line, const std::string& format, const std::string& arg,
            int32_t flag = 0);

  std::unique_ptr<CSefHost> host_;
  bool privateMode_ = false;
  std::unique_ptr<CoVER> ver_;
  std::unique_ptr<CoSTD> std_;
  std::unique_ptr<CoINI> ini_;
  CoPrivate* currentPrivate_ = nullptr;
  std::vector<std::unique_ptr<CoPrivate>> privates_;  // block n at index n - 1
  std::string currentSection_;
  std::string currentValueList_;
  CSefDictionary dictionary_;
  std::vector<std::unique_ptr<CSefSection>> sections_;   // section n at index n
  bool newArea_ = false;                                 // a header was read since the last kept line
  std::unordered_set<const CoObject*> keptRecords_;      // records with a kept line
  std::vector<std::unique_ptr<CoObject>> privateLines_;  // kept lines of private areas

  std::unique_ptr<CoSectionTable> elements_;
  std::unique_ptr<CoSectionTable> segments_;
  std::unique_ptr<CoSectionTable> composites_;
  std::unique_ptr<CoSectionTable> sets_;
  std::unique_ptr<CoSectionTable> codes_;
  std::unique_ptr<CoSectionTable> objVars_;
  std::unique_ptr<CoTextComsTable> textComs_;
  std::unique_ptr<CoTextElmsTable> textElms_;
  std::unique_ptr<CoTextSegsTable> textSegs_;
  std::unique_ptr<CoTextSetsTable> textSets_;
  std::unique_ptr<CoValListsTable> valLists_;
  std::unique_ptr<CoSectionTable> valRefs_;
  std::unique_ptr<CoSectionTable> semRefs_;

  std::string fileName_;       // as given: the name that is opened
  std::string fileNameUpper_;  // upper case: the name in logs
  bool used_ = false;          // a load has run
  int32_t id_ = 0;             // names the document in the close log line
};

}  // namespace tolvex::sef
