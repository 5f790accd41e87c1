#pragma once
// CImpGuideSet: the unit the guideline manager caches, keys and counts users
// of; it wraps one guide object (a SEF guide or a dictionary guide).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"

namespace tolvex::engine {

class CImpGuideManager;
class GuideHost;
class GuideUser;

class CImpGuideSet {
 public:
  // identity: a number unique among the manager's live sets.
  CImpGuideSet(CImpGuideManager* manager, uint32_t identity);
  virtual ~CImpGuideSet();
  CImpGuideSet(const CImpGuideSet&) = delete;
  CImpGuideSet& operator=(const CImpGuideSet&) = delete;

  // kind 0 makes a SEF guide object, kind 1 a dictionary guide object.
  uint32_t Create(GuideHost* engine, int32_t kind);
  uint32_t InitializeObject();
  uint32_t LoadLatestVersion(const std::string& agency);
  // SEF guides: name is the cache key, path the file the server opens.
  // Dictionary guides: name is the request key (path unused).
  void SetFileName(const std::string& name, const std::string& path = std::string());
  uint32_t Import();
  void Close();
  uint32_t SetGuideKeys(const std::string& agency, const std::string& versionRelease, const std::string& industry,
                        bool* registered = nullptr);
  void AddTransactionsetId(const std::string& id);
  bool HasTransactionsetId(const std::string& id) const;
  const std::vector<std::string>& TransactionsetIds() const { return setIds_; }
  bool MatchesVersion(const std::string& agency, const std::string& version) const;

  void AddUser(GuideUser* user);
  size_t RemoveUser(GuideUser* user);
  bool HasUser(GuideUser* user) const;
  size_t UserCount() const { return users_.size(); }

  void SetCodeFilter1(const std::string& list);
  void SetCodeFilter2(const std::string& list);

  CImpGuideObject* GetGuideObject() const { return current_; }
  // The guide object of the set's kind, initialized or not.
  CImpGuideObject* GetKindObject() const;
  CImpGuideObjSef* GetSefObject() const { return sef_.get(); }
  CImpGuideObjDict* GetDictObject() const { return dict_.get(); }
  const std::string& GetFileName() const { return fileName_; }
  bool IsLoaded() const { return current_ && current_->IsConnected(); }

  int32_t GetKind() const { return kind_; }
  int32_t GetHandle() const { return handle_; }
  void SetHandle(int32_t handle) { handle_ = handle; }
  uint32_t GetIdentity() const { return identity_; }
  bool KeysSet() const { return keysSet_; }
  bool IsLocked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }
  const std::string& VersionKey1() const { return key1_; }
  const std::string& VersionKey2() const { return key2_; }
  void SetVersionKey1(const std::string& key) { key1_ = key; }
  CImpGuideManager* GetManager() const { return manager_; }
  GuideHost* GetEngine() const { return engine_; }

 private:
  GuideHost* engine_ = nullptr;
  int32_t kind_ = kGuideNone;
  std::string fileName_;
  int32_t handle_ = 0;
  bool keysSet_ = false;
  bool locked_ = false;
  std::string codeFilter1_, codeFilter2_;
  std::unique_ptr<CImpGuideObjSef> sef_;
  std::unique_ptr<CImpGuideObjDict> dict_;
  CImpGuideObject* current_ = nullptr;
  CImpGuideManager* manager_;
  std::string key1_, key2_;
  std::vector<GuideUser*> users_;
  std::vector<std::string> setIds_;
  uint32_t identity_;
};

}  // namespace tolvex::engine
