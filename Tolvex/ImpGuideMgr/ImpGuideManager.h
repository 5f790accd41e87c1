#pragma once
// CImpGuideManager: an engine's cache of implementation guidelines (guide
// sets) by SEF file name, version key and dictionary key, with the users of
// each; CImpGuideLink: the guidelines one interchange uses and the one it
// has selected.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/ImpGuideMgr/ImpGuideSet.h"
#include "Tolvex/ImpGuideMgr/ImpGuideVersions.h"
#include "platform/base/ordered_map.h"

namespace tolvex::engine {

class CImpGuideLink {
 public:
  explicit CImpGuideLink(GuideUser* owner) : owner_(owner) {}
  CImpGuideLink(const CImpGuideLink&) = delete;
  CImpGuideLink& operator=(const CImpGuideLink&) = delete;

  CImpGuideObject* GetCurrentGuideObject() const { return current_ ? current_->GetGuideObject() : nullptr; }
  CImpGuideSet* GetCurrentGuideSet() const { return current_; }
  void SetCurrentGuideSet(CImpGuideSet* set) { current_ = set; }
  void SelectFromGuideObject(CImpGuideObject* guide);
  int32_t GetCurrentHandle() const;
  bool IsCurrentVersion(const std::string& agency, const std::string& version) const;
  void AddGuideSet(CImpGuideSet* set);
  void RemoveGuideSet(CImpGuideSet* set);
  // The SEF set third from the end (when there are three or more) and the
  // last dictionary set (when there is one).
  void CollectReleaseCandidates(std::vector<CImpGuideSet*>* out) const;
  const std::vector<CImpGuideSet*>& SefSets() const { return sefSets_; }
  const std::vector<CImpGuideSet*>& DictionarySets() const { return dictSets_; }

 private:
  GuideUser* owner_;
  std::vector<CImpGuideSet*> sefSets_;
  std::vector<CImpGuideSet*> dictSets_;
  CImpGuideSet* current_ = nullptr;
};

class CImpGuideManager {
 public:
  explicit CImpGuideManager(GuideHost* engine);
  virtual ~CImpGuideManager();
  CImpGuideManager(const CImpGuideManager&) = delete;
  CImpGuideManager& operator=(const CImpGuideManager&) = delete;

  // kind 0: a SEF file name; kind 1: a dictionary request agency|version\release.
  uint32_t IncludeGuide(const std::string& name, int32_t kind, GuideUser* user, CImpGuideSet** out);
  uint32_t GetImplementationByFile(const std::string& fileName, GuideUser* user, CImpGuideSet** out);
  uint32_t GetImplementationByKey(const std::string& key, GuideUser* user, CImpGuideSet** out);
  uint32_t GetImplementationByVersion(const std::string& agency, const std::string& version, const std::string& release,
                                      GuideUser* user, CImpGuideSet** out);
  uint32_t GetImplementationByAgency(const std::string& agency, GuideUser* user, CImpGuideSet** out);
  // Makes sure *guide holds the transaction set; may switch *guide.
  uint32_t FindTransactionset(const std::string& setId, const std::string& agency, const std::string& version,
                              GuideUser* user, CImpGuideObject** guide);
  uint32_t ImportPendingGuides(bool onDemand);
  bool IsStandardVersionLoaded(const std::string& agency, const std::string& version) const;
  void ReleaseInterchange(GuideUser* user);
  void SetCodeFilter1(const std::string& list);
  void SetCodeFilter2(const std::string& list);

  // Used by the guide sets.
  // Gives the set the next handle and appends it to the guide list (which
  // owns it).
  CImpGuideSet* RegisterGuide(std::unique_ptr<CImpGuideSet> set);
  void RegisterGuideKey(CImpGuideSet* set, bool* registered);
  void UnregisterGuide(CImpGuideSet* set);

  // Cache key of a SEF file: the absolute path with "." and ".." resolved
  // (no change of the current directory), upper-cased.
  static uint32_t NormalizeSefFileName(const std::string& name, std::string* key, std::string* path);

  GuideHost* GetEngine() const { return engine_; }
  const std::list<std::unique_ptr<CImpGuideSet>>& Guides() const { return guides_; }
  CImpGuideSet* FindByFile(const std::string& key) const;
  CImpGuideSet* FindByVersionKey(const std::string& key) const;
  CImpGuideSet* FindByDictionaryKey(const std::string& key) const;
  const CImpGuideVersions& Versions() const { return *versions_; }

 private:
  using SetMap = OrderedMap<std::string, CImpGuideSet*>;

  // A new set of the kind, created (its guide object initialized), given
  // its name and registered.
  CImpGuideSet* NewSet(int32_t kind, const std::string& name, const std::string& path);
  bool Option(GuideUser* user, int32_t index) const { return user && user->GuideOption(index); }
  void ReleaseOlderGuides(GuideUser* user);
  void ReleaseGuidesWithKey(CImpGuideSet* set, GuideUser* user);
  // removed: the dictionary set was destroyed (and left the guide list).
  void ReleaseGuideUser(GuideUser* user, CImpGuideSet* set, bool* removed);
  uint32_t ReloadIfNeeded(CImpGuideSet* set, bool onDemand);
  void DestroySet(CImpGuideSet* set);
  // Hands 'set' out to 'user': reload on demand, user added, older guides
  // released with the set locked when 'lock'.
  void Use(CImpGuideSet* set, GuideUser* user, bool lock);
  CImpGuideSet* MostRecentSef(const std::string& agency) const;
  void Log(const char* where, const std::string& text);

  GuideHost* engine_;
  int32_t handleCounter_ = 0;
  uint32_t identityCounter_ = 0;
  SetMap versionKeys_;
  SetMap dictionaryKeys_;
  SetMap files_;
  std::list<std::unique_ptr<CImpGuideSet>> guides_;
  std::string codeFilter1_, codeFilter2_;
  std::unique_ptr<CImpGuideVersions> versions_;
};

}  // namespace tolvex::engine
