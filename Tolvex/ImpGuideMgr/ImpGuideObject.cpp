/*
 * Connects one guide set to its server, the SEF engine or the dictionary, and turns what the
 * server loads into agency, version and release, which it reports to the owning set as keys.
 * InitializeServer finds the ProgID, ConnectEngine creates the server, attaches the event sink and
 * binds the four internal tables; the import and load methods need that connection and do nothing
 * without it. Lookups of segments, elements, codes and composites go through those tables, whose
 * caches must be cleared when the server's content changes. Close drops the connection but keeps
 * the version data.
 */
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"

#include <new>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/ImpGuideMgr/ImpGuideSet.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/Manager.h"

namespace tolvex::engine {

CImpGuideObject::CImpGuideObject(GuideKind kind, CImpGuideSet* owner, const ole::Guid& eventsIid)
    : owner_(owner), kind_(kind), eventsIid_(eventsIid) {
  // The tables exist from the start but cannot serve lookups until InitializeInternalTables has
  // bound them to the engine and this object.
  CreateInternalTables();
}

CImpGuideObject::~CImpGuideObject() {
  try {
    Log("CImpGuideObject::~CImpGuideObject", "CImpGuideObject destroyed. " + sefFileName_);
    DestroyInternalTables();
    if (server_) {
      // The sink is disconnected while the server pointer is still held, because it is a member
      // and ends with this object. After Close there is no server and this block is skipped.
      if (cookie_) ole::ConnectionUnadvise(server_.get(), eventsIid_, &sink_, true, cookie_);
      cookie_ = 0;
      server_.ReleaseDispatch();
    }
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException("CImpGuideObject::~CImpGuideObject", e.what());
  }
}

void CImpGuideObject::Log(const char* where, const std::string& text) {
  if (engine_) engine_->LogGuide(kGuideLogInfo, where, text);
}

void CImpGuideObject::CreateInternalTables() {
  segments_ = std::make_unique<CInternalSegmentsTable>();
  elements_ = std::make_unique<CInternalElementsTable>();
  codes_ = std::make_unique<CInternalCodesTable>();
  composites_ = std::make_unique<CInternalCompositesTable>();
  Log("CImpGuideObject::CreateInternalTables", "Internal tables created");
}

void CImpGuideObject::DestroyInternalTables() {
  segments_.reset();
  elements_.reset();
  codes_.reset();
  composites_.reset();
  Log("CImpGuideObject::DestroyInternalTables", "Internal tables destroyed");
}

void CImpGuideObject::ClearTableCaches() {
  for (CInternalGuideTable* t :
       {static_cast<CInternalGuideTable*>(segments_.get()), static_cast<CInternalGuideTable*>(elements_.get()),
        static_cast<CInternalGuideTable*>(codes_.get()), static_cast<CInternalGuideTable*>(composites_.get())})
    if (t) t->ClearCache();
  // The confirmed set ids and the kept text describe the old content too, so they go together with
  // the table caches.
  definedSets_.clear();
  standardImplementationKept_ = false;
  standardImplementation_.clear();
}

void CImpGuideObject::InitializeInternalTables() {
  Log("CImpGuideObject::InitializeInternalTables", "Interchange: Initialize agents");
  segments_->Bind(engine_, this);
  elements_->Bind(engine_, this);
  codes_->Bind(engine_, this);
  composites_->Bind(engine_, this);
  Log("CImpGuideObject::InitializeInternalTables", "Interchange: Initialized Agents");
}

uint32_t CImpGuideObject::InitializeServer(GuideHost* engine, uint32_t resource) {
  engine_ = engine;
  // The ProgID is kept in a member, so ConnectEngine can create the server again after Close
  // without reading the resource.
  progId_ = engine_ ? engine_->GuideResourceString(resource) : std::string();
  if (progId_.empty()) {
    if (!engine_) return codes::MessageNumber(codes::kGuideResourceMissing);
    return engine_->ReportGuideError(codes::kGuideResourceMissing, kSeverityError, {std::to_string(resource)});
  }
  return ConnectEngine();
}

uint32_t CImpGuideObject::ConnectEngine() {
  // An existing connection is kept, so repeated calls do no harm.
  if (server_) return 0;
  if (!engine_) return codes::MessageNumber(codes::kGuideServerNotCreated);
  HResult hr = S_OK;
  if (!server_.CreateDispatch(progId_, &hr)) {
    server_.ReleaseDispatch();
    // The host may answer 0 even though no server was created. Callers that go on to use the
    // server must test server_ as well, as CImpGuideObjSef::Initialize does.
    return engine_->ReportGuideError(codes::kGuideServerNotCreated, kSeverityError, {progId_});
  }
  // The sink is prepared before it is attached, since events may arrive as soon as the connection
  // stands.
  sink_.SetEngine(engine_);
  sink_.SetEventInterface(eventsIid_);
  cookie_ = 0;
  // Without events the guide can still be read, so a refusal is a warning; it ends the call if the
  // engine stops on warnings. A cookie of 0 stands for "not connected" in the later disconnect.
  if (Failed(ole::ConnectionAdvise(server_.get(), eventsIid_, &sink_, true, &cookie_))) {
    cookie_ = 0;
    uint32_t r = engine_->ReportGuideError(codes::kGuideEventsRefused, kSeverityWarning, {progId_});
    if (r) return r;
  }
  InitializeInternalTables();
  return 0;
}

uint32_t CImpGuideObject::Close() {
  Log("CImpGuideObject::Close", "closing SEF.");
  if (server_ && ManagerTearingDown()) {
    // The SEF engine's module may have ended before ours: it is not called.
    cookie_ = 0;
    imported_ = false;
    // Detaching takes the pointer out of server_, so the normal shutdown below is skipped and no
    // Close is sent to the server.
    Abandon(server_.DetachDispatch());
  }
  if (server_) {
    // Events are disconnected first, so that closing the server does not call back into the sink.
    // A failure here is logged and does not stop the shutdown.
    if (cookie_ && Failed(ole::ConnectionUnadvise(server_.get(), eventsIid_, &sink_, true, cookie_)))
      Log("CImpGuideObject::Close", "Failed to disconnect source and sink with SEF Engine");
    cookie_ = 0;
    imported_ = false;
    // An exception from the server's Close is reported and swallowed so that ReleaseDispatch and
    // the clearing of the caches still happen.
    try {
      server_.Close();
    } catch (const std::exception& e) {
      if (engine_) engine_->GuideException("CImpGuideObject::Close", e.what());
    }
    server_.ReleaseDispatch();
  }
  // Agency, version, release and the owner's keys are left alone, so a closed guide can still be
  // matched and reopened.
  ClearTableCaches();
  return 0;
}

uint32_t CImpGuideObject::TableOf(SefObject (SefEngineDriver::*getter)(), const char*, SefObject* out) {
  *out = nullptr;
  // The getter is passed as a member pointer so that the five table methods share one error path.
  // A missing server and a missing table both end as kGuideNoTable, which is returned whatever the
  // report answers.
  if (server_) *out = (server_.*getter)();
  if (*out) return 0;
  if (engine_) engine_->ReportGuideError(codes::kGuideNoTable, kSeverityError, {});
  return codes::kGuideNoTable;
}

uint32_t CImpGuideObject::GetDispTransactionsets(SefObject* out) {
  return TableOf(&SefEngineDriver::GetTransactionsetTable, "CImpGuideObject::GetDispTransactionsets", out);
}
uint32_t CImpGuideObject::GetDispSegments(SefObject* out) {
  return TableOf(&SefEngineDriver::GetSegmentTable, "CImpGuideObject::GetDispSegments", out);
}
uint32_t CImpGuideObject::GetDispCodes(SefObject* out) {
  return TableOf(&SefEngineDriver::GetCodeTable, "CImpGuideObject::GetDispCodes", out);
}
uint32_t CImpGuideObject::GetDispCompElements(SefObject* out) {
  return TableOf(&SefEngineDriver::GetCompositeTable, "CImpGuideObject::GetDispCompElements", out);
}
uint32_t CImpGuideObject::GetDispElements(SefObject* out) {
  return TableOf(&SefEngineDriver::GetElementTable, "CImpGuideObject::GetDispElements", out);
}

SefObject CImpGuideObject::TableEntry(SefTableDriver& table, const ole::Variant& key) {
  // Asking for a key that is not there is an ordinary question here, so the sink is muted during
  // the call. Each way out must unmute it, or later genuine events would be lost. A dispatch
  // exception counts as "no entry"; other exceptions are passed on.
  sink_.Mute(true);
  try {
    SefObject entry = table.GetByKey(key);
    sink_.Mute(false);
    return entry;
  } catch (const ole::DispatchException&) {
    sink_.Mute(false);
    return nullptr;
  } catch (...) {
    sink_.Mute(false);
    throw;
  }
}

std::string CImpGuideObject::GetStandardImplementation() {
  // A separate flag marks the text as kept, so an empty text is not fetched again either.
  if (standardImplementationKept_) return standardImplementation_;
  try {
    if (!server_) return std::string();
    std::string text = server_.StandardImplementation();
    // An imported SEF file keeps its text until the object closes.
    if (kind_ == kGuideSef && imported_) {
      standardImplementation_ = text;
      standardImplementationKept_ = true;
    }
    return text;
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException("CImpGuideObject::GetStandardImplementation", e.what());
    return std::string();
  }
}

bool CImpGuideObject::MatchesVersion(const std::string& agency, const std::string& version) const {
  // The version is compared in joined form: 004 and 010 match 004010 but not 004 alone. Case
  // counts.
  return agency == agency_ && version == version_ + release_;
}

void CImpGuideObject::SetCodeFilter1(const std::string& list) {
  // The list is stored even without a server; when one is connected it gets the list as a
  // property, and a failure there is reported but not thrown.
  codeFilter1_ = list;
  try {
    if (server_) server_.SetProperty(kSefPropPromotion, list);
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException("CImpGuideObject::SetCodeFilter1", e.what());
  }
}

void CImpGuideObject::SetCodeFilter2(const std::string& list) {
  codeFilter2_ = list;
  try {
    if (server_) server_.SetProperty(kSefPropSuppression, list);
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException("CImpGuideObject::SetCodeFilter2", e.what());
  }
}

void CImpGuideObject::SplitFunctionalGroupVersion(const std::string& text) {
  // Splits at the first two blanks: 004 010 VICS gives version 004, release 010 and industry VICS,
  // while D 96A leaves the industry empty. Text without a blank leaves all three empty, so old
  // values do not survive.
  version_.clear();
  release_.clear();
  industry_.clear();
  size_t blank = text.find(' ');
  if (blank == std::string::npos) return;
  version_ = text.substr(0, blank);
  std::string rest = text.substr(blank + 1);
  size_t second = rest.find(' ');
  if (second == std::string::npos) {
    release_ = rest;
  } else {
    release_ = rest.substr(0, second);
    industry_ = rest.substr(second + 1);
  }
}

uint32_t CImpGuideObject::LookupElement(std::string_view elementId, const ElementDefinition*& out) {
  out = nullptr;
  return elements_->FindElement(elementId, &out);
}

uint32_t CImpGuideObject::LookupCodes(std::string_view elementId, const CodeList*& out) {
  out = nullptr;
  const CodeListEntry* entry = nullptr;
  uint32_t r = codes_->FindCodeList(elementId, &entry);
  // The list lies inside the table's entry and is not copied, so it must not be used after the
  // caches are cleared.
  if (entry) out = &entry->list;
  // Remembered for IsListCode, which usually follows with the same list. The generation stored
  // with it shows whether the entry still belongs to the present content.
  lastCodes_ = entry;
  lastCodesGeneration_ = Generation();
  return r;
}

int32_t CImpGuideObject::IsListCode(const CodeList& list, std::string_view value) {
  // Asked right after LookupCodes gave the list: its entry is known.
  const CodeListEntry* entry =
      lastCodes_ && lastCodesGeneration_ == Generation() && &lastCodes_->list == &list ? lastCodes_ : nullptr;
  // The slower way looks the entry up again by element id. The addresses must agree, so a copy or
  // a list from another load gives -1, "unknown", as opposed to 0 for a code that is not in the
  // list.
  if (!entry && (codes_->FindCodeList(list.elementId, &entry) != 0 || !entry || &entry->list != &list)) return -1;
  return entry->Contains(value) ? 1 : 0;
}

uint32_t CImpGuideObject::LookupComposite(std::string_view compositeId, const CompositeDefinition*& out) {
  out = nullptr;
  return composites_->FindComposite(compositeId, &out);
}

uint32_t CImpGuideObject::LookupSegment(std::string_view segmentId, const SegmentDefinition*& out) {
  out = nullptr;
  return segments_->FindSegment(segmentId, &out);
}

// ---------------------------------------------------------------- SEF guide

uint32_t CImpGuideObjSef::Initialize(GuideHost* engine) {
  uint32_t r = InitializeServer(engine, kSefEngineProgIdResource);
  // A zero result does not prove a connection, since the host may pass over the error, hence the
  // second test.
  if (r == 0 && server_) server_.SetOption(kSefOptEngineClient, 1);
  return r;
}

uint32_t CImpGuideObjSef::ImportGuide() {
  // An imported file is not read again until Close resets the flag.
  if (imported_ || !server_) return 0;
  std::string failure;
  try {
    // A plain refusal also gives 0, but the owner gets no keys; ImportPendingGuides looks at the
    // keys to see what is still to be done.
    if (!server_.Import(sefFileName_)) return 0;
    imported_ = true;
    SplitFunctionalGroupVersion(server_.FunctionalGroupVersion());
    agency_ = server_.AgencyCode();
    // The owner gets version and release joined, such as 004010, because the sets are compared in
    // that form.
    owner_->SetGuideKeys(agency_, version_ + release_, industry_);
    SefTableDriver sets(server_.GetTransactionsetTable());
    const int32_t count = sets.Count();
    // The server numbers the sets from 1. Their ids are handed to the owner, which lets
    // FindTransactionset pick a guide even while this one is closed.
    for (int32_t i = 1; i <= count; ++i) {
      SefSetsDriver set(sets.GetTransactionsetByNum(i));
      if (set) owner_->AddTransactionsetId(set.TransactionsetId());
    }
    return 0;
  } catch (const ole::DispatchException& e) {
    failure = e.description();
  } catch (const std::bad_alloc&) {
    failure = "Memory Exception.";
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "General Exception.";
  }
  // The handlers above just collect the text, so that one report serves all kinds of failure.
  return engine_ ? engine_->ReportGuideError(codes::kGuideImportFailed, kSeverityError, {failure})
                 : codes::MessageNumber(codes::kGuideImportFailed);
}

// ---------------------------------------------------------------- dictionary guide

uint32_t CImpGuideObjDict::Initialize(GuideHost* engine) { return InitializeServer(engine, kDictionaryProgIdResource); }

void CImpGuideObjDict::SetKey(const std::string& key) {
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  size_t bar = key.find('|');
  // Without a bar the whole key is taken as the agency and the version stays empty.
  agency_ = upper(key.substr(0, bar));
  std::string rest = bar == std::string::npos ? std::string() : key.substr(bar + 1);
  size_t twin = rest.find("\\\\");
  if (twin != std::string::npos) {
    rest = upper(rest.substr(0, twin));
  } else if (size_t one = rest.find('\\'); one != std::string::npos) {
    // agency|version\release\ : a version of up to three characters with
    // its release, or the joined version and release with an industry
    // word after it (the reader's requests).
    std::string first = upper(rest.substr(0, one));
    if (first.size() <= 3) {
      std::string release = rest.substr(one + 1);
      version_ = first;
      release_ = upper(release.substr(0, release.find('\\')));
      return;
    }
    rest = first;
  } else {
    rest = upper(rest);
  }
  // A joined version is cut after three characters: 004010 gives 004 and 010. Up to three
  // characters are a version without a release.
  if (rest.size() < 4) {
    version_ = rest;
    release_.clear();
  } else {
    version_ = rest.substr(0, 3);
    release_ = rest.substr(3);
  }
}

uint32_t CImpGuideObjDict::LoadVersion(const std::string& agency, const std::string& versionRelease) {
  if (!server_) return 0;
  // A refusal is returned without a report and leaves the present version in place.
  if (!server_.LoadVersion(agency, versionRelease)) return codes::kGuideDictionaryRefused;
  // The server's answer replaces the requested version, so the fields describe what was really
  // loaded.
  SplitFunctionalGroupVersion(server_.FunctionalGroupVersion());
  return 0;
}

uint32_t CImpGuideObjDict::ReloadVersion() {
  if (!server_) return 0;
  // Tables are bound and caches cleared even if the load is refused, so that no lookup is answered
  // from the earlier content.
  uint32_t r = LoadVersion(agency_, version_ + release_);
  InitializeInternalTables();
  ClearTableCaches();
  return r;
}

uint32_t CImpGuideObjDict::LoadVersionByKey(bool* registered) {
  if (registered) *registered = false;
  if (!server_) return 0;
  // The request is copied because the split below overwrites version_ and release_. The agency is
  // put back afterwards, as the server's version text does not carry it.
  const std::string agency = agency_;
  const std::string versionRelease = version_ + release_;
  if (!server_.LoadControl(agency, versionRelease)) return codes::kGuideDictionaryRefused;
  SplitFunctionalGroupVersion(server_.FunctionalGroupVersion());
  agency_ = agency;
  // The keys come from the loaded version, not the requested one. 'registered' goes back to
  // GetImplementationByVersion, which gives the set up if it stays false.
  owner_->SetGuideKeys(agency_, version_ + release_, industry_, registered);
  InitializeInternalTables();
  ClearTableCaches();
  return 0;
}

uint32_t CImpGuideObjDict::LoadSet(const std::string& setId) {
  if (!server_) return 0;
  if (!server_.LoadSet(agency_, version_ + release_, setId)) return codes::kGuideDictionaryRefused;
  SplitFunctionalGroupVersion(server_.FunctionalGroupVersion());
  // The keys are set again because loading a set may change the version; the industry is left
  // empty here. The id is then recorded so that the owner answers for this set.
  owner_->SetGuideKeys(agency_, version_ + release_, std::string());
  owner_->AddTransactionsetId(setId);
  // Entries cached before this load may lack what the new set brought in.
  ClearTableCaches();
  return 0;
}

uint32_t CImpGuideObjDict::LoadLatestVersion(const std::string& agency) {
  if (!server_) return 0;
  agency_ = agency;
  // The answer is split into the version fields because LoadVersionByKey takes its request from
  // them; it then loads that version and registers the keys.
  SplitFunctionalGroupVersion(server_.QueryLastVersion(agency));
  return LoadVersionByKey(nullptr);
}

}  // namespace tolvex::engine
