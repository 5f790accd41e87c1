// A small standard-dictionary server under the ProgID "Tolvex.StdDictionary":
// the SEF engine's members at the SEF engine's dispatch ids, over two X12
// versions (004010 "004 010 X098" and 003040 "003 040") whose transaction
// sets 810 and 850 are loaded one by one. LoadControl and LoadVersion fire
// BeforeImport and ImportComplete on the dictionary's event interface.
// FakeDictionaryCalls() lists the load calls made since the last ask.
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;

namespace {

constexpr ole::Guid kClsid = ole::MakeGuid("{7A3C1E55-2B19-4D0E-9C61-5E2F0B4D7701}");
constexpr ole::Guid kEventsIid = ole::MakeGuid("{C1BAC6AC-F9B1-447B-9353-64D8378F58CA}");

// Guards g_calls, which Called extends and FakeDictionaryCalls empties.
std::mutex g_mutex;
std::string g_calls;

// Appends one entry, with ";" between entries and none at the end, for example "LoadControl
// X|004010;LoadSet X|004010 810".
void Called(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_calls.empty()) g_calls += ";";
  g_calls += what;
}

// The key is the agency and version exactly as a caller passes them, joined by "|"; the value is
// the name FunctionalGroupVersion reports after loading. A pair without an entry cannot be loaded.
const std::map<std::string, std::string>& Versions() {
  static const std::map<std::string, std::string> v{{"X|004010", "004 010 X098"}, {"X|003040", "003 040"}};
  return v;
}

class FakeSet : public ole::AutoObject {
 public:
  explicit FakeSet(std::string id) : AutoObject(Map()), id_(std::move(id)) {}
  static const ole::DispatchMap& Map() {
    // No ids are given here, so the members are numbered by their order, as the trailing comments
    // show. A member added in between would shift the ids after it.
    static const ole::DispatchMap map = ole::DispatchMapBuilder<FakeSet>({})
                                            .PropertyGet("Count", [](FakeSet&) { return int32_t(3); })          // 1
                                            .PropertyGet("TransactionsetId", [](FakeSet& s) { return s.id_; })  // 2
                                            .Build();
    return map;
  }

 private:
  std::string id_;
  // As a member, the lock is held for as long as the object lives.
  ole::ModuleLock lock_{ThisModule()};
};

class FakeSets : public ole::AutoObject {
 public:
  // The ids are taken by value, so a table is a snapshot: a set loaded later appears in the next
  // table asked for, not in this one.
  explicit FakeSets(std::set<std::string> ids) : AutoObject(Map()), ids_(std::move(ids)) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<FakeSets>({})
            .PropertyGet("Count", [](FakeSets& s) { return static_cast<int32_t>(s.ids_.size()); })  // 1
            .Method("GetTransactionset",
                    [](FakeSets& s, const std::string& id) -> ole::ComPtr<ole::Dispatch> {
                      if (!s.ids_.count(id)) return nullptr;
                      return ole::MakeObject<FakeSet>(id);
                    })  // 2
            .Method("GetTransactionsetByNum",
                    [](FakeSets& s, int32_t n) -> ole::ComPtr<ole::Dispatch> {
                      // Numbers start at 1 and follow the sorted order of the ids, not the order
                      // of loading: with 850 loaded before 810, number 1 is still 810. Numbers
                      // outside the range give a null object.
                      if (n < 1 || n > static_cast<int32_t>(s.ids_.size())) return nullptr;
                      auto it = s.ids_.begin();
                      std::advance(it, n - 1);
                      return ole::MakeObject<FakeSet>(*it);
                    })  // 3
            .Build();
    return map;
  }

 private:
  std::set<std::string> ids_;
  ole::ModuleLock lock_{ThisModule()};
};

class Dictionary : public ole::AutoObject {
 public:
  // The connection point is added on construction, so a client can subscribe before the first load
  // fires its events.
  Dictionary() : AutoObject(Map()) { AddConnectionPoint(kEventsIid); }
  static const ole::DispatchMap& Map() {
    using D = Dictionary;
    using Obj = ole::ComPtr<ole::Dispatch>;
    // The ids are explicit and have gaps, because clients call these members by number. The
    // segment, element, composite and code tables are null, and values put to Option and Property
    // are accepted and dropped.
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<D>({})
            .Method(5, "GetSegmentTable", [](D&) -> Obj { return nullptr; })
            .Method(6, "GetElementTable", [](D&) -> Obj { return nullptr; })
            .Method(7, "GetCompositeTable", [](D&) -> Obj { return nullptr; })
            .Method(8, "GetTransactionsetTable", [](D& d) -> Obj { return ole::MakeObject<FakeSets>(d.sets_); })
            .Method(9, "GetCodeTable", [](D&) -> Obj { return nullptr; })
            .PropertyGet(10, "AgencyCode", [](D& d) { return d.agency_; })
            .PropertyGet(11, "FunctionalGroupVersion", [](D& d) { return d.fgv_; })
            .PropertyPut(13, "Option", [](D&, int16_t, int16_t) {})
            .PropertyPut(14, "Property", [](D&, int16_t, const ole::Variant&) {})
            .PropertyGet(15, "StandardImplementation", [](D&) { return std::string("fake dictionary"); })
            .Method(17, "Close", [](D&) { return int32_t(1); })
            .Method(22, "LoadSet", &D::LoadSet)
            .Method(23, "LoadControl", &D::LoadControl)
            .Method(24, "LoadVersion", &D::LoadVersion)
            .Method(38, "QueryLastVersion",
                    [](D&, const std::string& agency) { return std::string(agency == "X" ? "004 010 X098" : ""); })
            .Build();
    return map;
  }

  // The call is recorded before it is checked, so refused loads are listed too. The version is
  // selected before the set number is tested: asking for set 997 of X 003040 returns 0 but still
  // makes 003040 the current version.
  int32_t LoadSet(const std::string& agency, const std::string& version, const std::string& set) {
    Called("LoadSet " + agency + "|" + version + " " + set);
    if (!Select(agency, version) || (set != "810" && set != "850")) return 0;
    sets_.insert(set);
    return 1;
  }
  int32_t LoadControl(const std::string& agency, const std::string& version) {
    Called("LoadControl " + agency + "|" + version);
    return Load(agency, version);
  }
  int32_t LoadVersion(const std::string& agency, const std::string& version) {
    Called("LoadVersion " + agency + "|" + version);
    return Load(agency, version);
  }

 private:
  // An unknown pair returns false and leaves the current version and its sets as they were.
  bool Select(const std::string& agency, const std::string& version) {
    auto it = Versions().find(agency + "|" + version);
    if (it == Versions().end()) return false;
    // The sets belong to one version. Loading 810 and then 850 of 004010 keeps both, while moving
    // to 003040 drops them. The comparison must come before fgv_ is overwritten below.
    if (fgv_ != it->second) sets_.clear();
    agency_ = agency;
    fgv_ = it->second;
    return true;
  }
  // Event 2 is fired before the version changes and event 1 after it, so a listener that reads the
  // dictionary on event 1 sees the new state. Both are fired for an unknown version as well; the
  // failure shows in the return value 0. No set is loaded here, that is left to LoadSet.
  int32_t Load(const std::string& agency, const std::string& version) {
    FireEvent(2, int32_t(0));
    bool ok = Select(agency, version);
    FireEvent(1, int32_t(0), int32_t(0), std::string());
    return ok ? 1 : 0;
  }

  std::string agency_, fgv_;
  std::set<std::string> sets_;
  ole::ModuleLock lock_{ThisModule()};
};

// The class is registered by the construction of this global, when the module is loaded, and stays
// registered for as long as the object exists.
struct App {
  ole::ClassRegistration classes = ole::RegisterClassObjects(
      ThisModule(), {{kClsid, "Tolvex.StdDictionary", [] { return ole::MakeObject<Dictionary>(); }}});
} theApp;

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()
TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return ole::RegisterServer(ThisModule()); }
TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return ole::UnregisterServer(ThisModule()); }

// Returns the list and empties it in one locked step, so no call is lost or listed twice. The text
// is copied to a static string because g_calls keeps changing; the pointer is good until the next
// call of this function.
TOLVEX_OLE_EXPORT const char* FakeDictionaryCalls() {
  static std::string last;
  std::lock_guard<std::mutex> lock(g_mutex);
  last = g_calls;
  g_calls.clear();
  return last.c_str();
}
