/*
 * Keeps one process-wide table from CLSID to the module and function that create its objects, and
 * turns a CLSID or ProgID into an object through it. A request tries the table, then the server
 * path in the registry; loading that module can add rows, so the table is asked again before the
 * module's own export. Rows, loaded servers and overflow lock counts share one non-recursive
 * mutex, which is not held while a module is loaded, unloaded or creating an object. Module lock
 * counts help decide when a loaded server may go, and the last thread leaving its apartment starts
 * that sweep.
 */
#include "platform/ole/classes.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace tolvex::ole {

namespace {

struct ClassEntry {
  ModuleHandle module = nullptr;
  ClassObjectRow row;
};

struct LoadedServer {
  ModuleHandle handle = nullptr;
  std::string path;
};

struct State {
  std::mutex mutex;
  std::vector<ClassEntry> classes;  // registration order
  // Holds only counts above zero, since UnlockModule erases an entry that reaches zero. The null
  // module is counted here too, because it never gets a slot.
  std::map<ModuleHandle, long> locks;
  // Each entry owns one load reference, taken in GetClassObject and given back in
  // FreeUnusedLibraries.
  std::vector<LoadedServer> loaded;
  // Rows of modules that went without revoking them: their code is gone, so
  // they are kept, never called and never destroyed.
  std::vector<ClassEntry> orphans;
};

State& S() {
  static State* s = new State;  // outlives every module's static destructors
  return *s;
}

// The lock counts of the first modules locked, one slot each, counted
// without the mutex (the others are in State::locks). A slot is given under
// the mutex, in order, and stays its module's.
struct LockSlot {
  std::atomic<ModuleHandle> module{nullptr};
  std::atomic<long> count{0};
};
constexpr size_t kLockSlots = 16;
LockSlot g_lockSlots[kLockSlots];

// Slots fill from the front and are never emptied, so the first empty one ends the search. A null
// result means the module is null or has no slot yet, and the caller must go on under the mutex.
LockSlot* FindLockSlot(ModuleHandle module) {
  if (!module) return nullptr;
  for (LockSlot& slot : g_lockSlots) {
    const ModuleHandle m = slot.module.load(std::memory_order_acquire);
    if (m == module) return &slot;
    if (!m) return nullptr;
  }
  return nullptr;
}

// Counts threads with at least one open CoInitializeEx, not the calls themselves. Nested calls
// only raise the thread's own t_initCount.
std::atomic<long> g_initializedThreads{0};
thread_local uint32_t t_initCount = 0;
thread_local uint32_t t_initMode = 0;

// The caller must hold the mutex, and may use the returned pointer only while holding it, because
// adding or erasing rows moves the entries.
const ClassEntry* FindLocked(State& s, const Guid& clsid) {
  for (const auto& e : s.classes)
    if (e.row.clsid == clsid) return &e;
  return nullptr;
}

// Maps an exception thrown while creating an object to a creation result.
HResult CreationFailure() {
  try {
    throw;
  } catch (const OleException& e) {
    // An exception that carries a success code still becomes a failure, or the caller would see
    // success with no object.
    return Failed(e.scode()) ? e.scode() : E_FAIL;
  } catch (const DispatchException& e) {
    if (Failed(e.scode())) return e.scode();
    // Places the 16-bit code in the low half of the result: code 1001 is 0x3E9 and gives
    // 0x800403E9.
    return static_cast<HResult>(0x80040000u | e.code());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Class object built on demand from a table row. It holds its own copy of the create function, so
// the creation runs without the table mutex and the create function may itself use the class
// table.
class RowFactory : public ClassFactory {
 public:
  RowFactory(ModuleHandle module, CreateFunction create) : module_(module), create_(std::move(create)) {}

  HResult CreateInstance(Unknown* outer, const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<Unknown> obj;
    try {
      obj = create_();
    } catch (...) {
      return CreationFailure();
    }
    if (!obj) return E_OUTOFMEMORY;
    // QueryInterface adds the caller's reference and obj drops its own on return. If the interface
    // is refused, that drop releases the only reference the factory was given.
    return obj->QueryInterface(iid, out);
  }
  HResult LockServer(bool lock) override {
    if (lock)
      LockModule(module_);
    else
      UnlockModule(module_);
    return S_OK;
  }

 private:
  ModuleHandle module_;
  CreateFunction create_;
};

HResult FactoryFromTable(const Guid& clsid, ComPtr<ClassFactory>* out) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const ClassEntry* e = FindLocked(s, clsid);
  // A row without a create function is reported like a missing class, so RowFactory never gets an
  // empty function from here.
  if (!e || !e->row.create) return REGDB_E_CLASSNOTREG;
  *out = MakeObject<RowFactory>(e->module, e->row.create);
  return S_OK;
}

std::string ClsidKey(const Guid& clsid) { return "CLSID\\" + clsid.ToString(); }

Win32Error ReadDefault(const std::string& subKey, std::string* value) {
  RegKey key;
  Win32Error err = key.Open(RegRoot::HKCR, subKey, KEY_READ);
  if (err != ERROR_SUCCESS) return err;
  return key.GetString("", value);
}

Win32Error WriteDefault(const std::string& subKey, const std::string& value) {
  RegKey key;
  Win32Error err = key.Create(RegRoot::HKCR, subKey);
  if (err != ERROR_SUCCESS) return err;
  return key.SetString("", value);
}

// A key that exists but cannot be opened for reading counts as missing.
bool KeyExists(const std::string& subKey) {
  RegKey key;
  return key.Open(RegRoot::HKCR, subKey, KEY_READ) == ERROR_SUCCESS;
}

// The version is written in decimal and the locale, through LcidText, in lower-case hex without
// leading zeros: version 1.0 with locale 1033 gives TypeLib\{LIBID}\1.0 and the subkey 409.
std::string TypeLibVersionKey(const Guid& libid, uint16_t major, uint16_t minor) {
  return "TypeLib\\" + libid.ToString() + "\\" + std::to_string(major) + "." + std::to_string(minor);
}

std::string LcidText(uint32_t lcid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", lcid);
  return buf;
}

bool StillLoaded(const std::string& path) {
  if (path.empty()) return false;
  // RTLD_NOLOAD returns a handle only if the module is already resident, but it still raises the
  // reference count, so the dlclose below must balance it.
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- table

HResult ClassFactory::QueryInterface(const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    // The pointer is stored as a ClassFactory, for IUnknown as well; GetClassObject casts the void
    // pointer back to exactly that type.
    AddRef();
    *out = static_cast<ClassFactory*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Clearing active_ in the source makes its destructor do nothing, so the rows are revoked once, by
// the new owner.
ClassRegistration::ClassRegistration(ClassRegistration&& o) noexcept
    : module_(o.module_), clsids_(std::move(o.clsids_)), active_(std::exchange(o.active_, false)) {}

ClassRegistration& ClassRegistration::operator=(ClassRegistration&& o) noexcept {
  if (this != &o) {
    // The rows held so far must go first, because overwriting module_ and clsids_ would lose the
    // only record of them.
    Revoke();
    module_ = o.module_;
    clsids_ = std::move(o.clsids_);
    active_ = std::exchange(o.active_, false);
  }
  return *this;
}

void ClassRegistration::Revoke() {
  if (!active_) return;
  active_ = false;
  State& s = S();
  // Destroying a row destroys its create function, which can run code of the module. If that code
  // called back into the table while the mutex was held, it would deadlock.
  std::vector<ClassEntry> gone;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.classes.begin(); it != s.classes.end();) {
      // Both must match: the module may hold other rows from a separate registration, and those
      // stay.
      bool mine = it->module == module_ && std::find(clsids_.begin(), clsids_.end(), it->row.clsid) != clsids_.end();
      if (mine) {
        gone.push_back(std::move(*it));
        it = s.classes.erase(it);
      } else {
        ++it;
      }
    }
  }
  clsids_.clear();
}

ClassRegistration RegisterClassObjects(ModuleHandle module, std::vector<ClassObjectRow> rows) {
  State& s = S();
  std::vector<Guid> added;
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& r : rows) {
    // A refused CLSID is also left out of the returned registration, so revoking the later
    // registration does not remove the row of the first.
    if (FindLocked(s, r.clsid)) continue;
    added.push_back(r.clsid);
    s.classes.push_back(ClassEntry{module, std::move(r)});
  }
  return ClassRegistration(module, std::move(added));
}

void RevokeClassObjects(ModuleHandle module) {
  State& s = S();
  // Declared before the lock so that it is destroyed after the mutex is released, for the same
  // reason as in ClassRegistration::Revoke.
  std::vector<ClassEntry> gone;
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto it = s.classes.begin(); it != s.classes.end();) {
    if (it->module == module) {
      gone.push_back(std::move(*it));
      it = s.classes.erase(it);
    } else {
      ++it;
    }
  }
}

bool IsClassLoaded(const Guid& clsid) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return FindLocked(s, clsid) != nullptr;
}

size_t ClassObjectCount(ModuleHandle module) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!module) return s.classes.size();
  return static_cast<size_t>(
      std::count_if(s.classes.begin(), s.classes.end(), [&](const ClassEntry& e) { return e.module == module; }));
}

HResult CLSIDFromString(const std::string& text, Guid* clsid) {
  if (!clsid) return E_POINTER;
  auto g = Guid::Parse(text);
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

HResult CLSIDFromProgID(const std::string& progId, Guid* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  if (progId.empty()) return CO_E_CLASSSTRING;
  std::string text;
  // A backslash would make the ProgID address a nested key, so such a name is looked up only in
  // the table.
  if (progId.find('\\') == std::string::npos && ReadDefault(progId + "\\CLSID", &text) == ERROR_SUCCESS) {
    auto g = Guid::Parse(text);
    if (g) {
      *clsid = *g;
      return S_OK;
    }
    // A registry entry that exists but does not parse ends the search; the table is not tried as a
    // fallback.
    return CO_E_CLASSSTRING;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& e : s.classes) {
    if (!e.row.progId.empty() && EqualsNoCase(e.row.progId, progId)) {
      *clsid = e.row.clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

HResult ProgIDFromCLSID(const Guid& clsid, std::string* progId) {
  if (!progId) return E_POINTER;
  progId->clear();
  if (ReadDefault(ClsidKey(clsid) + "\\ProgID", progId) == ERROR_SUCCESS && !progId->empty()) return S_OK;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const ClassEntry* e = FindLocked(s, clsid);
  if (e && !e->row.progId.empty()) {
    *progId = e->row.progId;
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}

HResult GetClassObject(const Guid& clsid, ComPtr<ClassFactory>* out) {
  if (!out) return E_POINTER;
  out->Reset();
  if (Succeeded(FactoryFromTable(clsid, out))) return S_OK;

  std::string path;
  // An empty path is treated like a missing key, so LoadLibrary is never called with one.
  if (ReadDefault(ClsidKey(clsid) + "\\InprocServer32", &path) != ERROR_SUCCESS || path.empty())
    return REGDB_E_CLASSNOTREG;
  // No lock while loading: the module's static objects register classes.
  ModuleHandle h = LoadLibrary(path);
  if (!h) return CO_E_DLLNOTFOUND;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    bool known = false;
    for (const auto& l : s.loaded)
      if (l.handle == h) known = true;
    if (known) {
      // Cannot unload the module, as the entry in loaded still holds its reference. That is why it
      // may run under the mutex.
      FreeLibrary(h);  // one load reference per module is enough
    } else {
      s.loaded.push_back(LoadedServer{h, path});
    }
  }
  // Static objects of the module have run by now, so a class they registered is found here. The
  // export is asked only when this fails.
  if (Succeeded(FactoryFromTable(clsid, out))) return S_OK;
  auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(h, "DllGetClassObject"));
  if (get) {
    void* p = nullptr;
    HResult hr = get(&clsid, &IID_IClassFactory, &p);
    if (Succeeded(hr) && p) {
      // Attach takes over the reference that the export returned, without adding another.
      out->Attach(static_cast<ClassFactory*>(p));
      return S_OK;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

HResult CreateInstance(const Guid& clsid, Unknown* outer, const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Refused before the lookup, so a request for aggregation does not load a module.
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<ClassFactory> factory;
  HResult hr = GetClassObject(clsid, &factory);
  if (Failed(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, out);
}

HResult CreateInstance(const Guid& clsid, ComPtr<Dispatch>* out) {
  if (!out) return E_POINTER;
  out->Reset();
  void* p = nullptr;
  HResult hr = CreateInstance(clsid, nullptr, IID_IDispatch, &p);
  if (Succeeded(hr)) out->Attach(static_cast<Dispatch*>(p));
  return hr;
}

HResult CreateByProgID(const std::string& progId, ComPtr<Dispatch>* out) {
  if (!out) return E_POINTER;
  out->Reset();
  Guid clsid;
  HResult hr = CLSIDFromProgID(progId, &clsid);
  if (Failed(hr)) return hr;
  return CreateInstance(clsid, out);
}

HResult OleRun(Unknown* object) { return object ? S_OK : E_POINTER; }

void FreeUnusedLibraries() {
  std::vector<LoadedServer> candidates;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Works on a copy because the answers below come from module code, which may need the mutex
    // itself.
    candidates = s.loaded;
  }
  for (const auto& l : candidates) {
    auto can = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(l.handle, "DllCanUnloadNow"));
    HResult answer = can ? can() : CanUnloadNow(l.handle);
    if (answer != S_OK) continue;
    {
      State& s = S();
      std::lock_guard<std::mutex> lock(s.mutex);
      auto it =
          std::find_if(s.loaded.begin(), s.loaded.end(), [&](const LoadedServer& x) { return x.handle == l.handle; });
      // Another sweep has already removed the entry and owns its reference, so this one must not
      // free it again.
      if (it == s.loaded.end()) continue;
      s.loaded.erase(it);
    }
    // Runs without the mutex: unloading runs the module's static destructors, and a
    // ClassRegistration among them locks it in Revoke.
    FreeLibrary(l.handle);
    // A module that did not revoke its classes when it went: drop its rows,
    // whose code is gone.
    if (!StillLoaded(l.path)) {
      State& s = S();
      std::lock_guard<std::mutex> lock(s.mutex);
      for (auto it = s.classes.begin(); it != s.classes.end();) {
        if (it->module == l.handle) {
          s.orphans.push_back(std::move(*it));
          it = s.classes.erase(it);
        } else {
          ++it;
        }
      }
      s.locks.erase(l.handle);
      // The slot stays assigned to this handle and only its count is cleared, so a module later
      // loaded at the same handle starts from zero.
      if (LockSlot* slot = FindLockSlot(l.handle)) slot->count.store(0, std::memory_order_relaxed);
    }
  }
}

size_t LoadedServerCount() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.loaded.size();
}

// ---------------------------------------------------------------- apartments

HResult CoInitializeEx(void*, uint32_t coinit) {
  // Only the apartment bit counts; other flags are ignored and cannot cause a mode mismatch.
  uint32_t mode = (coinit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  if (t_initCount > 0) {
    // The count is not raised here, so a refused call must not be paired with CoUninitialize.
    if (mode != t_initMode) return RPC_E_CHANGED_MODE;
    ++t_initCount;
    return S_FALSE;
  }
  t_initCount = 1;
  t_initMode = mode;
  g_initializedThreads.fetch_add(1);
  return S_OK;
}

void CoUninitialize() {
  if (t_initCount == 0) return;
  if (--t_initCount == 0) {
    // fetch_sub returns the value before the subtraction, so 1 means this was the last initialized
    // thread.
    if (g_initializedThreads.fetch_sub(1) == 1) FreeUnusedLibraries();
  }
}

uint32_t CoInitializeCount() { return t_initCount; }

// ---------------------------------------------------------------- locks

void LockModule(ModuleHandle module) {
  if (LockSlot* slot = FindLockSlot(module)) {
    slot->count.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (module && !s.locks.count(module)) {
    // The search is repeated under the mutex because another thread may have given this module a
    // slot since the lookup above. It takes the module's own slot or the first empty one; with all
    // 16 taken by others, a 17th module is counted in the map.
    for (LockSlot& slot : g_lockSlots) {
      const ModuleHandle m = slot.module.load(std::memory_order_acquire);
      if (m && m != module) continue;
      if (!m) slot.module.store(module, std::memory_order_release);
      slot.count.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  ++s.locks[module];
}

void UnlockModule(ModuleHandle module) {
  if (LockSlot* slot = FindLockSlot(module)) {
    long count = slot->count.load(std::memory_order_relaxed);
    // Lowers the count only while it is above zero, so a surplus unlock leaves 0 instead of a
    // negative count. A failed exchange reloads count and the test runs again.
    while (count > 0 && !slot->count.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
    return;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.locks.find(module);
  if (it == s.locks.end()) return;
  if (--it->second <= 0) s.locks.erase(it);
}

long ModuleLockCount(ModuleHandle module) {
  if (LockSlot* slot = FindLockSlot(module)) return slot->count.load(std::memory_order_relaxed);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.locks.find(module);
  return it == s.locks.end() ? 0 : it->second;
}

HResult CanUnloadNow(ModuleHandle module) { return ModuleLockCount(module) == 0 ? S_OK : S_FALSE; }

HResult GetModuleClassObject(ModuleHandle module, const Guid* clsid, const Guid* iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!clsid || !iid) return E_INVALIDARG;
  ComPtr<ClassFactory> factory;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const ClassEntry* e = FindLocked(s, *clsid);
    // The row must belong to this module. If another module registered the CLSID first, this one
    // does not serve it.
    if (!e || e->module != module || !e->row.create) return CLASS_E_CLASSNOTAVAILABLE;
    factory = MakeObject<RowFactory>(e->module, e->row.create);
  }
  return factory->QueryInterface(*iid, out);
}

// ---------------------------------------------------------------- registration

Win32Error DeleteClassesKeyTree(const std::string& subKey) {
  // An empty name would address the root of the classes tree instead of a key in it.
  if (subKey.empty()) return ERROR_BADKEY;
  {
    RegKey key;
    Win32Error err = key.Open(RegRoot::HKCR, subKey, KEY_ALL_ACCESS);
    if (err != ERROR_SUCCESS) return err;
    // Index 0 is read each time because deleting a child moves the next one down: of a, b and c,
    // index 0 yields each in turn, while a rising index would skip b. The bound keeps the loop
    // finite.
    for (int guard = 0; guard < 100000; ++guard) {
      std::string child;
      err = RegEnumKey(key.get(), 0, &child);
      if (err == ERROR_NO_MORE_ITEMS) break;
      if (err != ERROR_SUCCESS) return err;
      err = DeleteClassesKeyTree(subKey + "\\" + child);
      if (err != ERROR_SUCCESS) return err;
    }
  }
  // The block above has closed the key by now, and its children are gone.
  return RegDeleteKey(RegRoot::HKCR, subKey);
}

bool UpdateRegistryAll(ModuleHandle module, bool registerClasses) {
  std::vector<ClassObjectRow> rows;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Copies the rows without their create functions, so the registry work below needs neither the
    // mutex nor code of the module.
    for (const auto& e : s.classes)
      if (e.module == module) rows.push_back(ClassObjectRow{e.row.clsid, e.row.progId, nullptr, e.row.typeName});
  }
  bool ok = true;
  if (registerClasses) {
    const std::string path = GetModuleFileName(module);
    if (path.empty()) return false;
    for (const auto& r : rows) {
      const std::string clsid = r.clsid.ToString();
      const std::string name = r.typeName.empty() ? r.progId : r.typeName;
      const std::string key = ClsidKey(r.clsid);
      // The write stands left of && so that it runs even after an earlier failure; one failed key
      // does not keep the others from being written.
      ok = WriteDefault(key, name) == ERROR_SUCCESS && ok;
      ok = WriteDefault(key + "\\InprocServer32", path) == ERROR_SUCCESS && ok;
      if (!r.progId.empty()) {
        ok = WriteDefault(key + "\\ProgID", r.progId) == ERROR_SUCCESS && ok;
        ok = WriteDefault(r.progId, name) == ERROR_SUCCESS && ok;
        ok = WriteDefault(r.progId + "\\CLSID", clsid) == ERROR_SUCCESS && ok;
      }
    }
    return ok;
  }
  for (const auto& r : rows) {
    const std::string key = ClsidKey(r.clsid);
    if (!KeyExists(key)) {
      ok = false;
    } else if (DeleteClassesKeyTree(key) != ERROR_SUCCESS) {
      ok = false;
    }
    // A ProgID key that is missing, does not parse or names another CLSID is left alone and does
    // not make the result false.
    if (!r.progId.empty()) {
      std::string named;
      if (ReadDefault(r.progId + "\\CLSID", &named) == ERROR_SUCCESS) {
        auto g = Guid::Parse(named);
        if (g && *g == r.clsid && DeleteClassesKeyTree(r.progId) != ERROR_SUCCESS) ok = false;
      }
    }
  }
  return ok;
}

HResult RegisterTypeLib(const TypeLibInfo& info, const std::string& path) {
  const std::string key = TypeLibVersionKey(info.libid, info.major, info.minor);
  // The version key gets only the file name: /opt/app/A.TLB gives A.TLB, and a path without a
  // slash is used whole.
  size_t slash = path.find_last_of('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  bool ok = WriteDefault(key, file) == ERROR_SUCCESS;
  ok = WriteDefault(key + "\\FLAGS", "0") == ERROR_SUCCESS && ok;
  ok = WriteDefault(key + "\\HELPDIR", info.helpDir) == ERROR_SUCCESS && ok;
  ok = WriteDefault(key + "\\" + LcidText(info.lcid) + "\\linux", path) == ERROR_SUCCESS && ok;
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HResult UnRegisterTypeLib(const Guid& libid, uint16_t major, uint16_t minor, uint32_t lcid) {
  const std::string key = TypeLibVersionKey(libid, major, minor);
  // The locale only decides whether the library counts as registered; what is deleted next is the
  // whole version key with everything below it.
  if (!KeyExists(key + "\\" + LcidText(lcid))) return TYPE_E_LIBNOTREGISTERED;
  if (DeleteClassesKeyTree(key) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  const std::string libKey = "TypeLib\\" + libid.ToString();
  RegKey lib;
  if (lib.Open(RegRoot::HKCR, libKey, KEY_READ) == ERROR_SUCCESS) {
    std::string child;
    // Only the explicit end of the enumeration counts as empty; after another error the library
    // key is kept.
    bool empty = RegEnumKey(lib.get(), 0, &child) == ERROR_NO_MORE_ITEMS;
    lib.Close();
    if (empty) RegDeleteKey(RegRoot::HKCR, libKey);
  }
  return S_OK;
}

}  // namespace tolvex::ole
