#pragma once
// CImpGuideObject: the engine's client of one guideline server, either a SEF
// engine that reads one SEF file (CImpGuideObjSef) or the standard
// dictionary (CImpGuideObjDict). It owns the four guideline tables and the
// event sink, and reaches the server through SefEngineDriver.
#include <cstdint>
#include <memory>
#include <string>

#include "Tolvex/ImpGuideMgr/InternalTables.h"
#include "Tolvex/ImpGuideMgr/SefDrivers.h"
#include "Tolvex/ImpGuideMgr/SinkSEF.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "platform/ole/guid.h"

namespace tolvex::engine {

class CImpGuideSet;
class GuideHost;

inline constexpr ole::Guid kSefEngineEventsIid = ole::MakeGuid("{3DFD02C1-DC8C-11D3-A1FC-821155F9D544}");
inline constexpr ole::Guid kDictionaryEventsIid = ole::MakeGuid("{C1BAC6AC-F9B1-447B-9353-64D8378F58CA}");
// String resources of the engine library that name the servers.
inline constexpr uint32_t kSefEngineProgIdResource = 12309;   // "Tolvex.sefEngine"
inline constexpr uint32_t kDictionaryProgIdResource = 12316;  // "Tolvex.StdDictionary"

enum GuideKind : int32_t { kGuideNone = -1, kGuideSef = 0, kGuideDictionary = 1 };

class CImpGuideObject : public GuidelineLookup {
 public:
  CImpGuideObject(GuideKind kind, CImpGuideSet* owner, const ole::Guid& eventsIid);
  ~CImpGuideObject() override;
  CImpGuideObject(const CImpGuideObject&) = delete;
  CImpGuideObject& operator=(const CImpGuideObject&) = delete;

  virtual uint32_t Initialize(GuideHost* engine) = 0;
  uint32_t ConnectEngine();
  bool IsConnected() const { return static_cast<bool>(server_); }
  uint32_t Close();

  void InitializeInternalTables();

  // The server's tables (a new reference; 12367 at severity 3 when not
  // connected or the server has none).
  uint32_t GetDispTransactionsets(SefObject* out);
  uint32_t GetDispSegments(SefObject* out);
  uint32_t GetDispCodes(SefObject* out);
  uint32_t GetDispCompElements(SefObject* out);
  uint32_t GetDispElements(SefObject* out);

  const std::string& GetAgency() const { return agency_; }
  const std::string& GetVersion() const { return version_; }
  const std::string& GetRelease() const { return release_; }
  const std::string& GetIndustry() const { return industry_; }
  std::string GetVersionRelease() const { return version_ + release_; }
  std::string GetStandardImplementation();
  // Agency and version (version and release joined), compared exactly.
  bool MatchesVersion(const std::string& agency, const std::string& version) const;
  void SetCodeFilter1(const std::string& list);
  void SetCodeFilter2(const std::string& list);
  void SplitFunctionalGroupVersion(const std::string& text);

  GuideKind GetKind() const { return kind_; }
  bool IsImported() const { return imported_; }
  CImpGuideSet* GetOwner() const { return owner_; }
  GuideHost* GetEngine() const { return engine_; }
  const std::string& GetProgId() const { return progId_; }
  SefEngineDriver& Server() { return server_; }
  // The entry of a server table by key, or none: a server that refuses an
  // unknown key (a dispatch exception) answers none, and its report of it
  // is not filed.
  SefObject TableEntry(SefTableDriver& table, const ole::Variant& key);

  // Transaction sets a SEF guideline was found to define (with segments),
  // kept with the table caches: FindTransactionset asks the server once.
  bool KnowsDefinedSet(std::string_view setId) const { return definedSets_.count(setId) != 0; }
  void KeepDefinedSet(std::string_view setId) {
    if (kind_ == kGuideSef) definedSets_.emplace(setId);
  }

  CInternalSegmentsTable* SegmentsTable() { return segments_.get(); }
  CInternalElementsTable* ElementsTable() { return elements_.get(); }
  CInternalCodesTable* CodesTable() { return codes_.get(); }
  CInternalCompositesTable* CompositesTable() { return composites_.get(); }

  // The reader's lookups, kept in the tables once read.
  uint32_t LookupElement(std::string_view elementId, const ElementDefinition*& out) override;
  uint32_t LookupCodes(std::string_view elementId, const CodeList*& out) override;
  uint32_t LookupComposite(std::string_view compositeId, const CompositeDefinition*& out) override;
  uint32_t LookupSegment(std::string_view segmentId, const SegmentDefinition*& out) override;
  // Membership in a list this object's LookupCodes gave, from the kept index;
  // -1 for any other list.
  int32_t IsListCode(const CodeList& list, std::string_view value) override;
  // The count of kept records dropped: the lookups' records stay while it stays.
  uint64_t Generation() const override { return g_guideRecordDrops.load(std::memory_order_relaxed); }

 protected:
  // Reads the ProgID resource and connects; 0x80003054 when missing.
  uint32_t InitializeServer(GuideHost* engine, uint32_t resource);
  void Log(const char* where, const std::string& text);
  uint32_t TableOf(SefObject (SefEngineDriver::*getter)(), const char* where, SefObject* out);
  void CreateInternalTables();
  void DestroyInternalTables();
  void ClearTableCaches();

  CImpGuideSet* owner_;
  GuideHost* engine_ = nullptr;
  bool imported_ = false;
  std::string agency_, version_, release_, industry_;
  std::string codeFilter1_, codeFilter2_;
  std::string progId_;
  GuideKind kind_;
  std::unique_ptr<CInternalSegmentsTable> segments_;
  std::unique_ptr<CInternalElementsTable> elements_;
  std::unique_ptr<CInternalCodesTable> codes_;
  std::unique_ptr<CInternalCompositesTable> composites_;
  GuideTextSet definedSets_;
  std::string standardImplementation_;  // SEF guides: read once per import
  bool standardImplementationKept_ = false;
  // The entry LookupCodes found last, for IsListCode on its list: valid
  // while the kept records' generation stays.
  const CodeListEntry* lastCodes_ = nullptr;
  uint64_t lastCodesGeneration_ = 0;
  ole::Guid eventsIid_;
  CSinkSEF sink_;
  std::string sefFileName_;  // SEF guides: the file the server imports
  SefEngineDriver server_;
  uint32_t cookie_ = 0;
};

class CImpGuideObjSef : public CImpGuideObject {
 public:
  explicit CImpGuideObjSef(CImpGuideSet* owner) : CImpGuideObject(kGuideSef, owner, kSefEngineEventsIid) {}
  // Connects a new SEF engine and sets its option 3 to 1.
  uint32_t Initialize(GuideHost* engine) override;
  // The path the server opens, as the caller spelt it (made absolute).
  void SetFileName(const std::string& path) { sefFileName_ = path; }
  const std::string& GetFileName() const { return sefFileName_; }
  // Imports the file once per connection; reads agency, version keys and
  // the transaction sets into the guide set.
  uint32_t ImportGuide();
};

class CImpGuideObjDict : public CImpGuideObject {
 public:
  explicit CImpGuideObjDict(CImpGuideSet* owner) : CImpGuideObject(kGuideDictionary, owner, kDictionaryEventsIid) {}
  uint32_t Initialize(GuideHost* engine) override;
  // "X|004010\\" or "X|004\010\": agency, version and release.
  void SetKey(const std::string& key);
  uint32_t LoadVersion(const std::string& agency, const std::string& versionRelease);
  uint32_t ReloadVersion();
  uint32_t LoadVersionByKey(bool* registered);
  uint32_t LoadSet(const std::string& setId);
  uint32_t LoadLatestVersion(const std::string& agency);
};

}  // namespace tolvex::engine
