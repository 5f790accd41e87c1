/*
 * Finds the guide set that fits a file name, key, version or agency, or makes one, and hands it to
 * the interchange that asked; FindTransactionset then moves between sets until one defines the
 * wanted transaction set. The list guides_ owns the sets, while the three maps and the interchange
 * links hold plain pointers into it. Before a new set is made, ReleaseOlderGuides may give up
 * older sets of the same user: a SEF set is at most closed and can be reopened, a dictionary set
 * is destroyed with its last user. A SEF set can be found by version or agency once its import has
 * filled these in.
 */
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Tolvex/frame/Codes.h"

namespace tolvex::engine {

namespace {

// Changes the ASCII letters a to z and nothing else, whatever the locale; file keys that differ in
// the case of an accented letter therefore stay different.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool SameNoCase(const std::string& a, const std::string& b) { return NoCaseKey()(a, b); }

template <class Map>
void EraseValue(Map& map, const CImpGuideSet* set) {
  // The keys are gathered first so that the map is not changed while it is being walked; one set
  // may stand under several keys.
  std::vector<std::string> keys;
  for (const auto& [key, value] : map)
    if (value == set) keys.push_back(key);
  for (const std::string& key : keys) map.Erase(key);
}

}  // namespace

// ---------------------------------------------------------------- link

void CImpGuideLink::SelectFromGuideObject(CImpGuideObject* guide) {
  // A null guide leaves the present selection as it is.
  if (guide) current_ = guide->GetOwner();
}

// -1 cannot clash with a real handle, because RegisterGuide counts up from 1.
int32_t CImpGuideLink::GetCurrentHandle() const { return current_ ? current_->GetHandle() : -1; }

bool CImpGuideLink::IsCurrentVersion(const std::string& agency, const std::string& version) const {
  CImpGuideObject* guide = GetCurrentGuideObject();
  return guide && guide->MatchesVersion(agency, version);
}

void CImpGuideLink::AddGuideSet(CImpGuideSet* set) {
  // The order of these lists matters, since CollectReleaseCandidates counts from the end. A set
  // added again keeps its old place and does not become the newest.
  auto& list = set->GetKind() == kGuideDictionary ? dictSets_ : sefSets_;
  if (std::find(list.begin(), list.end(), set) == list.end()) list.push_back(set);
}

void CImpGuideLink::RemoveGuideSet(CImpGuideSet* set) {
  std::erase(sefSets_, set);
  std::erase(dictSets_, set);
  // The owner's steps were built from the selected guideline, so they go even when a SEF set stays
  // selected here after leaving the list.
  if (current_ == set) {
    if (owner_) owner_->ClearGuideSteps();
    // A dictionary set may be destroyed once it has no users: never keep a
    // pointer to it. SEF sets live as long as the manager.
    if (set->GetKind() == kGuideDictionary) current_ = nullptr;
  }
}

void CImpGuideLink::CollectReleaseCandidates(std::vector<CImpGuideSet*>* out) const {
  // With SEF sets A, B, C, D the index is 4 - 3 = 1, so B is the candidate and the two newest are
  // spared. The size test also keeps the unsigned subtraction from wrapping.
  if (sefSets_.size() >= 3) out->push_back(sefSets_[sefSets_.size() - 3]);
  if (!dictSets_.empty()) out->push_back(dictSets_.back());
}

// ---------------------------------------------------------------- manager

CImpGuideManager::CImpGuideManager(GuideHost* engine)
    : engine_(engine), versions_(std::make_unique<CImpGuideVersions>()) {}

CImpGuideManager::~CImpGuideManager() {
  // The sets go first, newest first, while the maps that UnregisterGuide edits still exist. An
  // exception must not leave a destructor, so it is passed to the host.
  try {
    while (!guides_.empty()) guides_.pop_back();
    versionKeys_.Clear();
    dictionaryKeys_.Clear();
    files_.Clear();
    versions_.reset();
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException("CImpGuideManager::~CImpGuideManager", e.what());
  }
}

void CImpGuideManager::Log(const char* where, const std::string& text) {
  if (engine_) engine_->LogGuide(kGuideLogInfo, where, text);
}

uint32_t CImpGuideManager::NormalizeSefFileName(const std::string& name, std::string* key, std::string* path) {
  try {
    namespace fs = std::filesystem;
    fs::path p(name);
    if (p.is_relative()) p = fs::current_path() / p;
    p = p.lexically_normal();
    std::error_code ec;
    // Resolves symbolic links in the part of the path that exists, so two routes to one file give
    // one key. If that fails, the purely lexical form is used. From /data, the name maps/../a.sef
    // gives the path /data/a.sef and the key /DATA/A.SEF, provided no links are involved.
    fs::path resolved = fs::weakly_canonical(p, ec);
    if (!ec) p = resolved;
    *path = p.string();
    *key = Upper(*path);
    return 0;
  } catch (const std::exception&) {
    return codes::kFrameworkException;
  }
}

CImpGuideSet* CImpGuideManager::FindByFile(const std::string& key) const {
  auto* v = files_.Find(key);
  return v ? *v : nullptr;
}
CImpGuideSet* CImpGuideManager::FindByVersionKey(const std::string& key) const {
  auto* v = versionKeys_.Find(key);
  return v ? *v : nullptr;
}
CImpGuideSet* CImpGuideManager::FindByDictionaryKey(const std::string& key) const {
  auto* v = dictionaryKeys_.Find(key);
  return v ? *v : nullptr;
}

CImpGuideSet* CImpGuideManager::RegisterGuide(std::unique_ptr<CImpGuideSet> set) {
  // Handles are never reused, even after a set is destroyed. The list holds the sets through
  // pointers, so the returned address stays valid until this very set is erased.
  set->SetHandle(++handleCounter_);
  guides_.push_back(std::move(set));
  return guides_.back().get();
}

CImpGuideSet* CImpGuideManager::NewSet(int32_t kind, const std::string& name, const std::string& path) {
  CImpGuideSet* set = RegisterGuide(std::make_unique<CImpGuideSet>(this, ++identityCounter_));
  set->Create(engine_, kind);  // reports its own failures; the set stays registered
  set->SetFileName(name, path);
  // Filters set on the manager earlier are passed on here, so a set made later starts with the
  // same ones as the existing sets.
  set->SetCodeFilter1(codeFilter1_);
  set->SetCodeFilter2(codeFilter2_);
  return set;
}

void CImpGuideManager::RegisterGuideKey(CImpGuideSet* set, bool* registered) {
  *registered = false;
  // SEF sets go into versionKeys_ alone. A dictionary set also claims its key in dictionaryKeys_,
  // where the first holder keeps it; a second set with that key is told through 'registered' that
  // it lost.
  const std::string key = set->VersionKey1();
  if (set->GetKind() != kGuideDictionary) {
    versionKeys_.Set(key, set);
    *registered = true;
    return;
  }
  CImpGuideSet** holder = dictionaryKeys_.Find(key);
  if (!holder) {
    dictionaryKeys_.Set(key, set);
    versionKeys_.Set(key, set);
    *registered = true;
  } else if (*holder != set) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "0x%x", static_cast<unsigned>(set->GetIdentity()));
    set->SetVersionKey1(prefix + key);
    dictionaryKeys_.Set(set->VersionKey1(), set);
  } else {
    versionKeys_.Set(key, set);
    *registered = true;
  }
}

void CImpGuideManager::UnregisterGuide(CImpGuideSet* set) {
  // Removal goes by value, not by the set's present key, because the key may have changed since it
  // was entered.
  EraseValue(versionKeys_, set);
  EraseValue(dictionaryKeys_, set);
  EraseValue(files_, set);
}

void CImpGuideManager::DestroySet(CImpGuideSet* set) {
  // Erasing the list entry destroys the set, so the caller's pointer is dead afterwards. A set
  // that is not in the list is ignored.
  auto it = std::find_if(guides_.begin(), guides_.end(), [&](const auto& p) { return p.get() == set; });
  if (it != guides_.end()) guides_.erase(it);
}

uint32_t CImpGuideManager::IncludeGuide(const std::string& name, int32_t kind, GuideUser* user, CImpGuideSet** out) {
  *out = nullptr;
  uint32_t r = 0;
  if (kind == kGuideSef) {
    r = GetImplementationByFile(name, user, out);
  } else if (kind == kGuideDictionary) {
    std::string agency, rest, version, release;
    size_t bar = name.find('|');
    agency = name.substr(0, bar);
    rest = bar == std::string::npos ? std::string() : name.substr(bar + 1);
    size_t slash = rest.find('\\');
    if (slash == std::string::npos) {
      version = rest;
    } else {
      version = rest.substr(0, slash);
      std::string tail = rest.substr(slash + 1);
      size_t next = tail.find('\\');
      release = next == std::string::npos ? tail : tail.substr(0, next);
    }
    r = GetImplementationByKey(agency + "|" + version + "\\" + release + "\\", user, out);
  } else {
    // An unknown kind is not an error: the result is 0 and *out stays null.
    return 0;
  }
  // A lookup that ends without a set and without an error is turned into a report. The host may
  // still answer 0, so callers have to test *out as well as the result.
  if (r == 0 && !*out && engine_) r = engine_->ReportGuideError(codes::kGuideIncludeFailed, kSeverityError, {name});
  if (*out && user) user->GuideLink().SetCurrentGuideSet(*out);
  return r;
}

uint32_t CImpGuideManager::GetImplementationByFile(const std::string& fileName, GuideUser* user, CImpGuideSet** out) {
  *out = nullptr;
  if (fileName.empty()) return codes::kGuideEmptyFileName;
  std::string key, path;
  // The cache is searched by normalized key, so different spellings of one path share a set.
  if (uint32_t r = NormalizeSefFileName(fileName, &key, &path)) return r;
  if (CImpGuideSet* known = FindByFile(key)) {
    *out = known;
    Log("CImpGuideManager::GetImplementationByFile",
        "Previous implementation guideline used.  SEF File = '" + known->GetFileName() + "'");
    known->AddUser(user);  // the second interchange uses it too
    return 0;
  }
  // Runs before the new set joins the user, so the candidates come from the older sets: with A, B
  // and C in use, A is released and then D is added.
  ReleaseOlderGuides(user);
  CImpGuideSet* set = NewSet(kGuideSef, key, path);
  set->AddUser(user);
  // From here on a second request for the file finds this set. A result of 0 means that a set
  // exists, not that its file has been imported; ImportPendingGuides does that for sets without
  // keys.
  files_.Set(key, set);
  Log("CImpGuideManager::GetImplementationByFile",
      "Implementation guideline loaded.  SEF File = '" + set->GetFileName() + "'");
  *out = set;
  return 0;
}

uint32_t CImpGuideManager::GetImplementationByKey(const std::string& key, GuideUser* user, CImpGuideSet** out) {
  *out = nullptr;
  // Finds a set under the key it holds in dictionaryKeys_. That entry is made by RegisterGuideKey
  // and not by this method, so a set made below is not entered here.
  if (CImpGuideSet* known = FindByDictionaryKey(key)) {
    known->AddUser(user);
    *out = known;
    return 0;
  }
  // May destroy the user's last dictionary set if nobody else uses it, so pointers to it must not
  // be used after this call.
  ReleaseOlderGuides(user);
  CImpGuideSet* set = NewSet(kGuideDictionary, key, std::string());
  set->AddUser(user);
  *out = set;
  return 0;
}

CImpGuideSet* CImpGuideManager::MostRecentSef(const std::string& agency) const {
  // RegisterGuide appends, so walking backwards meets the latest registered set first; later use
  // of a set does not move it. The agency must match exactly, including case.
  for (auto it = guides_.rbegin(); it != guides_.rend(); ++it) {
    CImpGuideSet* set = it->get();
    if (set->GetKind() != kGuideSef) continue;
    CImpGuideObject* guide = set->GetKindObject();
    if (guide && guide->GetAgency() == agency) return set;
  }
  return nullptr;
}

uint32_t CImpGuideManager::ReloadIfNeeded(CImpGuideSet* set, bool onDemand) {
  // Without the on-demand option ReleaseGuideUser does not close SEF sets, so there is nothing to
  // reopen.
  if (!onDemand) return 0;
  uint32_t r = set->InitializeObject();
  if (r == 0) r = set->Import();
  return r;
}

void CImpGuideManager::Use(CImpGuideSet* set, GuideUser* user, bool lock) {
  ReloadIfNeeded(set, Option(user, kOptOnDemandGuides));
  set->AddUser(user);
  // The chosen set may itself be the release candidate: if the user holds A, B, C and A is chosen
  // again, A is still third from the end. The lock makes ReleaseOlderGuides skip it; otherwise the
  // set just reopened could be closed at once.
  if (lock) set->SetLocked(true);
  ReleaseOlderGuides(user);
  set->SetLocked(false);
}

uint32_t CImpGuideManager::GetImplementationByVersion(const std::string& agency, const std::string& version,
                                                      const std::string& release, GuideUser* user, CImpGuideSet** out) {
  *out = nullptr;
  // One pass over the SEF sets of the agency. An exact key match on either version key ends it;
  // until then the smallest distance is remembered. The comparison is strict, so of equal
  // distances the set registered first wins: distances 3, 1, 1 give the second set.
  auto search = [&](const std::string& rel, CImpGuideSet** exact, CImpGuideSet** nearest) {
    *exact = *nearest = nullptr;
    const std::string lookup = agency + "|" + version + "\\" + rel + "\\";
    int32_t best = CImpGuideVersions::NoDistance();
    for (const auto& p : guides_) {
      CImpGuideSet* set = p.get();
      if (set->GetKind() != kGuideSef) continue;
      CImpGuideObject* guide = set->GetKindObject();
      if (!guide || guide->GetAgency() != agency) continue;
      if (SameNoCase(lookup, set->VersionKey1()) || SameNoCase(lookup, set->VersionKey2())) {
        *exact = set;
        return;
      }
      // Starting from the "no distance" value means that a version whose distance cannot be worked
      // out is not smaller than 'best' and is passed over.
      int32_t distance = CImpGuideVersions::NoDistance();
      versions_->GetDistance(agency, version, guide->GetVersionRelease(), &distance);
      if (distance < best) {
        best = distance;
        *nearest = set;
      }
    }
  };
  const bool strict = Option(user, kOptStrictVersion), onDemand = Option(user, kOptOnDemandGuides),
             nextVersion = Option(user, kOptNextVersion);
  // The next version does not affect the searches below. It appears in the warnings and, in strict
  // mode with a release, in the dictionary key.
  std::string next = version;
  if (nextVersion) versions_->GetNextVersion(agency, version, &next);

  CImpGuideSet *exact = nullptr, *nearest = nullptr;
  search(release, &exact, &nearest);
  // Second try without the release: a request for 004 and 010 accepts a SEF set keyed X|004\\. Its
  // nearest match is discarded, so the fallback below still measures against the first search.
  if (!exact && !release.empty()) {
    CImpGuideSet *exact2 = nullptr, *nearest2 = nullptr;
    search(std::string(), &exact2, &nearest2);
    if (exact2) {
      exact = exact2;
      if (engine_) {
        // A nonzero answer means the engine is set to stop on warnings; it ends the call before
        // the set is taken into use.
        if (uint32_t r = engine_->ReportGuideError(codes::kGuideVersionWithoutRelease, kSeverityWarning,
                                                   {version + release, nextVersion ? next : version}))
          return r;
      }
    }
  }

  CImpGuideSet* chosen = nullptr;
  if (exact) {
    chosen = exact;
    Use(chosen, user, onDemand);
  } else if (!strict) {
    // Without strict mode some guideline of the agency is better than none: first the nearest
    // version, then the most recent SEF set.
    if (nearest) {
      chosen = nearest;
      Use(chosen, user, true);
    } else if ((chosen = MostRecentSef(agency))) {
      Use(chosen, user, onDemand);
    }
  } else {
    // Strict mode takes no neighbouring version and goes to the dictionary. A version 004010
    // without release gives X|004010\\, and 004 with 010 gives X|004\010\;
    // CImpGuideObjDict::SetKey reads both as version 004, release 010.
    std::string key, used;
    if (release.empty()) {
      key = agency + "|" + version + "\\\\";
      used = version;
    } else {
      used = nextVersion ? next : version;
      key = agency + "|" + used + "\\" + release + "\\";
    }
    if (engine_) {
      if (uint32_t r = engine_->ReportGuideError(codes::kGuideVersionFromDictionary, kSeverityWarning,
                                                 {version + release, used}))
        return r;
    }
    if (uint32_t r = GetImplementationByKey(key, user, &chosen)) return r;
  }
  if (!chosen) {
    if (engine_) engine_->ReportGuideError(codes::kGuideNoVersion, kSeverityError, {agency, version + release});
    // Returned whatever the report answers, so the caller cannot mistake a missing guideline for
    // success.
    return codes::MessageNumber(codes::kGuideNoVersion);
  }
  // The dictionary may settle on a version other than the one asked for, so the key is known for
  // certain after loading. If it was not registered for this set, the set is given up and the
  // request is repeated with the loaded version.
  if (chosen->GetKind() == kGuideDictionary && chosen->IsLoaded()) {
    bool registered = false;
    if (uint32_t r = chosen->GetDictObject()->LoadVersionByKey(&registered)) return r;
    if (!registered) {
      // Built before the release, which may destroy 'chosen' and its dictionary object.
      const std::string key = agency + "|" + chosen->GetDictObject()->GetVersionRelease() + "\\\\";
      ReleaseGuidesWithKey(chosen, user);
      chosen = nullptr;
      if (uint32_t r = GetImplementationByKey(key, user, &chosen)) return r;
    }
  }
  *out = chosen;
  return 0;
}

uint32_t CImpGuideManager::GetImplementationByAgency(const std::string& agency, GuideUser* user, CImpGuideSet** out) {
  *out = nullptr;
  // A SEF guideline is preferred. Failing that, an existing dictionary set is reused, keyed ones
  // first, and a new one is made when there is none.
  if (CImpGuideSet* recent = MostRecentSef(agency)) {
    Use(recent, user, Option(user, kOptOnDemandGuides));
    *out = recent;
    return 0;
  }
  CImpGuideSet* dictionary = nullptr;
  for (const auto& [key, set] : dictionaryKeys_) {
    dictionary = set;
    break;
  }
  if (!dictionary) {
    for (const auto& p : guides_)
      if (p->GetKind() == kGuideDictionary) {
        dictionary = p.get();
        break;
      }
  }
  if (!dictionary) {
    ReleaseOlderGuides(user);
    // Built by hand and not through NewSet, because no key can be named yet: the version is
    // learned from LoadLatestVersion. The set goes to the caller even when that load fails,
    // together with the error.
    CImpGuideSet* set = RegisterGuide(std::make_unique<CImpGuideSet>(this, ++identityCounter_));
    set->Create(engine_, kGuideDictionary);
    uint32_t r = set->LoadLatestVersion(agency);
    set->AddUser(user);
    set->SetCodeFilter1(codeFilter1_);
    set->SetCodeFilter2(codeFilter2_);
    *out = set;
    return r;
  }
  uint32_t r = dictionary->GetDictObject() ? dictionary->GetDictObject()->LoadVersionByKey(nullptr) : 0;
  dictionary->AddUser(user);
  *out = dictionary;
  return r;
}

uint32_t CImpGuideManager::FindTransactionset(const std::string& setId, const std::string& agency,
                                              const std::string& version, GuideUser* user, CImpGuideObject** guide) {
  // Cuts the version to the length that MatchesVersion compares. For agency X, 004010X098 becomes
  // 004010, which equals version 004 joined with release 010.
  const std::string wanted = version.substr(0, agency == "X" ? 6 : 5);
  CImpGuideObject* current = *guide;
  uint32_t missing = codes::MessageNumber(codes::kGuideNoSets);
  bool firstEmptyLook = true;
  try {
    // The first pass examines the caller's guide, the next two examine guides switched to. The
    // limit stops the search from going round when a set lists the id but its table turns out not
    // to hold it.
    for (int switches = 0;; ++switches) {
      // Ids confirmed earlier skip the calls to the server. ClearTableCaches forgets them, so they
      // are checked again after a reload.
      if (current && current->KnowsDefinedSet(setId)) {
        *guide = current;
        return 0;
      }
      if (current) {
        SefObject table;
        missing = current->GetDispTransactionsets(&table);
        if (missing == 0) {
          SefTableDriver sets(table);
          int32_t count = sets.Count();
          // A dictionary may have loaded its control data and no transaction sets yet. It is
          // reloaded and asked for this set, once per call, and the table is fetched anew because
          // the old one predates the load.
          if (count < 1 && firstEmptyLook && current->GetKind() == kGuideDictionary) {
            firstEmptyLook = false;
            auto* dict = static_cast<CImpGuideObjDict*>(current);
            dict->ReloadVersion();
            dict->LoadSet(setId);
            table = nullptr;
            missing = current->GetDispTransactionsets(&table);
            sets = SefTableDriver(table);
            count = missing ? 0 : sets.Count();
          }
          if (missing == 0) {
            if (count < 1) {
              missing = codes::MessageNumber(codes::kGuideNoSets);
            } else {
              // An id that is not in the table gives an empty driver here, not an exception, so
              // the search can go on to other guides.
              SefSetsDriver set(current->TableEntry(sets, ole::Variant(setId)));
              if (!set)
                missing = codes::MessageNumber(codes::kGuideSetNotFound);
              else if (set.Count() < 1)
                missing = codes::MessageNumber(codes::kGuideSetWithoutSegments);
              else {
                current->KeepDefinedSet(setId);
                *guide = current;
                return 0;
              }
            }
          }
        }
      }
      if (switches == 2) break;

      CImpGuideSet* candidate = nullptr;
      for (const auto& p : guides_) {
        CImpGuideSet* set = p.get();
        CImpGuideObject* other = set->GetKindObject();
        if (!other || other->GetAgency() != agency || !set->HasTransactionsetId(setId)) continue;
        // The first set that lists the id is a fallback. A version match replaces it, a later
        // match replaces an earlier one, and a match that is connected ends the search.
        if (!candidate) candidate = set;
        if (other->MatchesVersion(agency, wanted)) {
          candidate = set;
          if (other->IsConnected()) break;
        }
      }
      if (candidate) {
        // With on-demand guidelines the candidate may be closed, and its tables could not be read
        // on the next pass. Use reopens it and protects it from being released at once.
        if (Option(user, kOptOnDemandGuides) && candidate->GetKind() == kGuideSef) Use(candidate, user, true);
        current = candidate->GetKindObject();
        continue;
      }
      // Strict mode turns to the dictionary for the current guide's version once no cached set
      // lists the id. LoadSet then fetches the set, and the next pass checks that it really
      // arrived.
      if (Option(user, kOptStrictVersion) && current) {
        CImpGuideSet* dictionary = nullptr;
        GetImplementationByKey(agency + "|" + current->GetVersionRelease() + "\\\\", user, &dictionary);
        if (!dictionary || !dictionary->GetDictObject()) {
          // Reported here, with the version it looked for.
          if (engine_) engine_->ReportGuideError(codes::kGuideNoVersion, kSeverityError, {agency, current->GetVersionRelease()});
          return codes::MessageNumber(codes::kGuideNoVersion);
        }
        current = dictionary->GetDictObject();
        dictionary->GetDictObject()->LoadSet(setId);
        continue;
      }
      missing = codes::MessageNumber(codes::kGuideSetNotFound);
      break;
    }
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException("CImpGuideManager::FindTransactionset", e.what());
    missing = codes::kFrameworkException;
  }
  // The lookup failed: reported as an error naming the set; the caller
  // always learns of it, whatever the report answers.
  uint32_t r = engine_ ? engine_->ReportGuideError(missing | codes::kOneArgument, kSeverityError, {setId}) : 0;
  return r ? r : missing;
}

uint32_t CImpGuideManager::ImportPendingGuides(bool onDemand) {
  for (const auto& p : guides_) {
    CImpGuideSet* set = p.get();
    // Dictionary sets load their control data on every call, SEF sets are imported while they lack
    // keys. The first failure ends the loop and leaves the later sets for another call.
    if (set->GetKind() == kGuideDictionary) {
      if (set->GetDictObject())
        if (uint32_t r = set->GetDictObject()->LoadVersionByKey(nullptr)) return r;
    } else if (set->GetKind() == kGuideSef && !set->KeysSet()) {
      if (uint32_t r = set->Import()) return r;
      // The keys and set ids stay with the guide set after closing, so it can still be found; Use
      // reopens it when it is needed.
      if (onDemand && set->KeysSet() && set->GetSefObject()) set->GetSefObject()->Close();
    }
  }
  return 0;
}

bool CImpGuideManager::IsStandardVersionLoaded(const std::string& agency, const std::string& version) const {
  for (const auto& p : guides_)
    if (p->KeysSet() && p->MatchesVersion(agency, version)) return true;
  return false;
}

void CImpGuideManager::ReleaseGuideUser(GuideUser* user, CImpGuideSet* set, bool* removed) {
  *removed = false;
  if (!set) return;
  // A SEF set is closed when its last user leaves and on-demand is on, but it stays in the list.
  // With a null user nothing is released, since the option then reads as off.
  if (set->GetKind() == kGuideSef) {
    size_t left = user ? set->RemoveUser(user) : set->UserCount();
    if (left == 0 && Option(user, kOptOnDemandGuides)) set->Close();
  } else if (set->GetKind() == kGuideDictionary) {
    // The HasUser test protects a dictionary set that this user does not hold from being destroyed
    // on his account.
    if (user && set->HasUser(user) && set->RemoveUser(user) == 0) {
      DestroySet(set);
      *removed = true;
    }
  }
}

void CImpGuideManager::ReleaseOlderGuides(GuideUser* user) {
  if (!user) return;
  std::vector<CImpGuideSet*> candidates;
  user->GuideLink().CollectReleaseCandidates(&candidates);
  for (CImpGuideSet* set : candidates) {
    // Locked sets keep their user; Use relies on this.
    if (set->IsLocked()) continue;
    bool removed = false;
    ReleaseGuideUser(user, set, &removed);
  }
}

void CImpGuideManager::ReleaseGuidesWithKey(CImpGuideSet* set, GuideUser* user) {
  // The key is copied because 'set' itself may be destroyed in the loop. The matching sets are
  // gathered first because DestroySet erases from guides_ and would upset a walk over it.
  const std::string key = set->VersionKey1();
  std::vector<CImpGuideSet*> matching;
  for (const auto& p : guides_)
    if (p->VersionKey1() == key) matching.push_back(p.get());
  for (CImpGuideSet* s : matching) {
    bool removed = false;
    ReleaseGuideUser(user, s, &removed);
  }
}

void CImpGuideManager::ReleaseInterchange(GuideUser* user) {
  std::vector<CImpGuideSet*> sets;
  // Collected beforehand for the same reason: releasing may erase dictionary sets from guides_.
  for (const auto& p : guides_)
    if (!p->IsLocked()) sets.push_back(p.get());
  for (CImpGuideSet* set : sets) {
    bool removed = false;
    ReleaseGuideUser(user, set, &removed);
  }
}

void CImpGuideManager::SetCodeFilter1(const std::string& list) {
  // Kept for sets made later, then passed to the existing ones.
  codeFilter1_ = list;
  for (const auto& p : guides_) p->SetCodeFilter1(list);
}

void CImpGuideManager::SetCodeFilter2(const std::string& list) {
  codeFilter2_ = list;
  for (const auto& p : guides_) p->SetCodeFilter2(list);
}

}  // namespace tolvex::engine
