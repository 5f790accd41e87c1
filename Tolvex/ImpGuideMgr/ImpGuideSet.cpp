/*
 * Holds one guide object, SEF or dictionary, with the keys, users, transaction set ids and code
 * filters that go with it. Create makes the object and initializes it, and a successful start
 * makes it current_, the object the filters are pushed to. SetFileName passes a path or key to an
 * object that exists, so it belongs after Create and before Import. Links to users run both ways:
 * the set's list and the user's own link change together.
 */
#include "Tolvex/ImpGuideMgr/ImpGuideSet.h"

#include <algorithm>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/frame/Codes.h"

namespace tolvex::engine {

CImpGuideSet::CImpGuideSet(CImpGuideManager* manager, uint32_t identity) : manager_(manager), identity_(identity) {}

CImpGuideSet::~CImpGuideSet() {
  try {
    if (manager_) manager_->UnregisterGuide(this);
    // Users are not called here: a set dies with its last user gone
    // (dictionary sets) or with the manager, after the interchanges.
    users_.clear();
    setIds_.clear();
    if (sef_) sef_->Close();
    if (dict_) dict_->Close();
    // current_ is a plain pointer into sef_ or dict_, so it is cleared before its owner lets the
    // object go.
    current_ = nullptr;
    sef_.reset();
    dict_.reset();
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException("CImpGuideSet::~CImpGuideSet", e.what());
  }
}

uint32_t CImpGuideSet::Create(GuideHost* engine, int32_t kind) {
  engine_ = engine;
  if (kind == kGuideSef) {
    kind_ = kind;
    sef_ = std::make_unique<CImpGuideObjSef>(this);
  } else if (kind == kGuideDictionary) {
    kind_ = kind;
    dict_ = std::make_unique<CImpGuideObjDict>(this);
  } else {
    // An unknown kind also returns 0, with no object made, so 0 alone does not prove that a guide
    // exists.
    return 0;
  }
  return InitializeObject();
}

CImpGuideObject* CImpGuideSet::GetKindObject() const {
  if (kind_ == kGuideSef) return sef_.get();
  if (kind_ == kGuideDictionary) return dict_.get();
  return nullptr;
}

uint32_t CImpGuideSet::InitializeObject() {
  CImpGuideObject* object = GetKindObject();
  if (!object) return 0;
  if (object->Initialize(engine_) == 0) {
    current_ = object;
    // Filters set before the object was ready were only stored in the set; they are handed over
    // here.
    current_->SetCodeFilter1(codeFilter1_);
    current_->SetCodeFilter2(codeFilter2_);
    return 0;
  }
  const uint32_t code = kind_ == kGuideSef ? codes::kGuideSefInitFailed : codes::kGuideDictionaryInitFailed;
  return engine_ ? engine_->ReportGuideError(code, kSeverityError, {}) : code;
}

uint32_t CImpGuideSet::LoadLatestVersion(const std::string& agency) {
  if (kind_ != kGuideDictionary || !dict_) return 0;
  if (dict_->LoadLatestVersion(agency) != 0)
    return engine_ ? engine_->ReportGuideError(codes::kGuideDictionaryInitFailed, kSeverityError, {})
                   : codes::kGuideDictionaryInitFailed;
  current_ = dict_.get();
  return 0;
}

void CImpGuideSet::SetFileName(const std::string& name, const std::string& path) {
  fileName_ = name;
  if (sef_) sef_->SetFileName(path.empty() ? name : path);
  if (dict_) dict_->SetKey(name);
}

uint32_t CImpGuideSet::Import() {
  if (sef_) return sef_->ImportGuide();
  if (dict_) return dict_->ReloadVersion();
  return 0;
}

void CImpGuideSet::Close() {
  // The loop runs over a copy, so it stays valid if RemoveGuideSet calls back and changes users_.
  for (GuideUser* user : std::vector<GuideUser*>(users_)) user->GuideLink().RemoveGuideSet(this);
  users_.clear();
  if (sef_) sef_->Close();
  if (dict_) dict_->Close();
}

uint32_t CImpGuideSet::SetGuideKeys(const std::string& agency, const std::string& versionRelease,
                                    const std::string& industry, bool* registered) {
  key1_ = agency + "|" + versionRelease + "\\" + industry + "\\";
  key2_ = agency + "|" + versionRelease + "\\\\";
  keysSet_ = true;
  bool done = false;
  if (manager_) manager_->RegisterGuideKey(this, &done);
  if (registered) *registered = done;
  return 0;
}

void CImpGuideSet::AddTransactionsetId(const std::string& id) {
  if (!HasTransactionsetId(id)) setIds_.push_back(id);
}

bool CImpGuideSet::HasTransactionsetId(const std::string& id) const {
  return std::find(setIds_.begin(), setIds_.end(), id) != setIds_.end();
}

bool CImpGuideSet::MatchesVersion(const std::string& agency, const std::string& version) const {
  CImpGuideObject* object = GetKindObject();
  return object && object->MatchesVersion(agency, version);
}

void CImpGuideSet::AddUser(GuideUser* user) {
  if (!user) return;
  if (!HasUser(user)) users_.push_back(user);
  user->GuideLink().AddGuideSet(this);
}

size_t CImpGuideSet::RemoveUser(GuideUser* user) {
  auto it = std::find(users_.begin(), users_.end(), user);
  if (it != users_.end()) {
    // The user is erased before its link is told, so a call back into RemoveUser for the same user
    // finds nothing and ends there.
    users_.erase(it);
    user->GuideLink().RemoveGuideSet(this);
  }
  return users_.size();
}

bool CImpGuideSet::HasUser(GuideUser* user) const {
  return std::find(users_.begin(), users_.end(), user) != users_.end();
}

void CImpGuideSet::SetCodeFilter1(const std::string& list) {
  codeFilter1_ = list;
  if (current_) current_->SetCodeFilter1(list);
}

void CImpGuideSet::SetCodeFilter2(const std::string& list) {
  codeFilter2_ = list;
  if (current_) current_->SetCodeFilter2(list);
}

}  // namespace tolvex::engine
