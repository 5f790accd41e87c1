#pragma once
// What the engine object and the records and tables ask of the SEF document:
// the one way they reach it. The SEF document class
// (document/ediStandardExchangeFormat.h) derives from CSefDocument; the
// engine makes one through MakeSefDocument (document/sefDocument.h).
#include <cstdint>
#include <memory>
#include <string>

#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CSefHost;
class CoSectionTable;
class CoTextComsTable;
class CoTextElmsTable;
class CoTextSegsTable;
class CoTextSetsTable;
class CoValListsTable;

class CSefDocument : public CInternalObject {
 public:
  explicit CSefDocument(CsefEngine* engine) : CInternalObject(engine) {}
  ~CSefDocument() override = default;

  // Import / Save / Close of the engine.
  virtual int32_t SetFileName(const std::string& name) = 0;
  virtual int32_t TaskOnLoadSEF() = 0;
  virtual int32_t SaveToFile(const std::string& name) = 0;
  virtual int32_t Close() = 0;

  // .INI fields (empty without a record) and their setters.
  virtual std::string GetAgencyCode() const = 0;
  virtual std::string GetFunctionalGroupVersion() const = 0;
  virtual std::string GetStandardImplementation() const = 0;
  virtual std::string GetDescription() const = 0;
  virtual std::string GetImplementationName() const = 0;
  virtual void SetAgencyCode(const std::string& value) = 0;
  virtual void SetFunctionalGroupVersion(const std::string& value) = 0;
  virtual void SetStandardImplementation(const std::string& value) = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual void SetImplementationName(const std::string& value) = 0;

  // .VER text as stored (the engine trims it) and its setter.
  virtual std::string GetSefVersion() const = 0;
  virtual void SetSefVersion(const std::string& value) = 0;

  // .STD flags: 'L' loop sequence (LS), 'R' repeating element (RE), 'F' fixed
  // length (FX). Get gives 1 or 0.
  virtual int32_t GetStdFlag(char which) const = 0;
  virtual void SetStdFlag(char which, bool on) = 0;

  // Private blocks: count and the block with running number n (nullptr when
  // there is none).
  virtual int32_t GetPrivateCount() const = 0;
  virtual CInternalObject* GetPrivateByNum(int32_t n) = 0;

  // The section table of a keyword (".SEGS", ".ELMS", ".TEXT,COMS", ...), or
  // nullptr.
  virtual CoObjectTable* GetTable(const std::string& keyword) = 0;

  // ---- what the records and tables ask of their document ----
  // Options, reports, events and the debug log.
  virtual CSefHost* Host() const = 0;
  // The section tables.
  virtual CoSectionTable* GetElementTable() const = 0;
  virtual CoSectionTable* GetSegmentTable() const = 0;
  virtual CoSectionTable* GetCompositeTable() const = 0;
  virtual CoSectionTable* GetTransactionsetTable() const = 0;
  virtual CoSectionTable* GetCodeTable() const = 0;
  virtual CoSectionTable* GetObjVarsTable() const = 0;
  virtual CoTextComsTable* GetTextComsTable() const = 0;
  virtual CoTextElmsTable* GetTextElmsTable() const = 0;
  virtual CoTextSegsTable* GetTextSegsTable() const = 0;
  virtual CoTextSetsTable* GetTextSetsTable() const = 0;
  virtual CoValListsTable* GetValListsTable() const = 0;
  virtual CoSectionTable* GetValRefsTable() const = 0;
  virtual CoSectionTable* GetSemRefsTable() const = 0;
  // A .VALLISTS line (the table hands its lines back to the document).
  virtual int32_t ProcessValueListLine(const std::string& line, int32_t lineNumber) = 0;
  // Engine notification 3028 (severity 1) with the text.
  virtual void NotifyClient(const std::string& text) = 0;
  // Kept sections, for saving.
  virtual bool KeepsSections() const = 0;
  virtual int32_t KeepSectionLine(const std::string& sectionName, CoObject* record) = 0;
  virtual int32_t RemoveSectionLine(const std::string& sectionName, int32_t n) = 0;
  virtual int32_t RemoveRecordLine(const CoObject* record) = 0;
  // Descriptions from the dictionary server ("" without one).
  virtual std::string GetElementDescription(const std::string& code) = 0;
  virtual std::string GetSegmentDescription(const std::string& code) = 0;
  virtual std::string GetTransactionsetDescription(const std::string& code) = 0;
  virtual std::string GetCodeDescription(const std::string& element, const std::string& code) = 0;
};

}  // namespace tolvex::sef
