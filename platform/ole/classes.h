#pragma once
// The process's class table, creation by ProgID, in-process server
// registration, module lock counts and apartment counts.
//
// A server module registers its classes when it is loaded (its application
// object, a static object of the module) and revokes them when it is
// unloaded:
//
//   struct EngineApp {
//     ole::ClassRegistration classes = ole::RegisterClassObjects(ThisModule(), {
//         {kEngineClsid, "Tolvex.sefEngine", [] { return ole::MakeObject<CsefEngine>(); }},
//         {kTableClsid, "Tolvex.sefCodeTable", [] { return ole::MakeObject<CsefCodeTable>(); }},
//     });
//   } theApp;
//
//   TOLVEX_OLE_CLASS_OBJECT_EXPORTS()        // DllGetClassObject, DllCanUnloadNow
//   TOLVEX_OLE_EXPORT HResult DllRegisterServer() {
//     return ole::RegisterServer(ThisModule(), &kTypeLib);
//   }
//   TOLVEX_OLE_EXPORT HResult DllUnregisterServer() {
//     return ole::UnregisterServer(ThisModule(), &kTypeLib);
//   }
//
// Every object that must keep the module loaded holds an ole::ModuleLock
// (ModuleLock lock_{ThisModule()}) for its lifetime; DllCanUnloadNow answers
// S_OK only while no lock is held.
//
// Registry entries written for each class (HKCR = HKLM\SOFTWARE\Classes):
//   <ProgID>                       @ = type name (the ProgID when none)
//   <ProgID>\CLSID                 @ = {CLSID}
//   CLSID\{CLSID}                  @ = type name
//   CLSID\{CLSID}\ProgID           @ = ProgID
//   CLSID\{CLSID}\InprocServer32   @ = full path of the module file
// and for a type library:
//   TypeLib\{LIBID}\<major>.<minor>          @ = file name
//   TypeLib\{LIBID}\<major>.<minor>\FLAGS    @ = "0"
//   TypeLib\{LIBID}\<major>.<minor>\HELPDIR  @ = help folder
//   TypeLib\{LIBID}\<major>.<minor>\<lcid>\linux  @ = full path of the file
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/module/module.h"
#include "platform/ole/dispatch.h"

#define TOLVEX_OLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace tolvex::ole {

class ClassFactory : public Unknown {
 public:
  // outer must be nullptr (CLASS_E_NOAGGREGATION otherwise).
  virtual HResult CreateInstance(Unknown* outer, const Guid& iid, void** out) = 0;
  virtual HResult LockServer(bool lock) = 0;
  HResult QueryInterface(const Guid& iid, void** out) override;
};

// Makes a new object whose one reference goes to the caller. May throw: the
// creation then fails (OleException: its code; DispatchException: its scode,
// else 0x8004xxxx with its 16-bit code; bad_alloc: E_OUTOFMEMORY; other:
// E_FAIL).
using CreateFunction = std::function<ComPtr<Unknown>()>;

struct ClassObjectRow {
  ClassObjectRow(Guid clsid_, std::string progId_, CreateFunction create_, std::string typeName_ = {})
      : clsid(clsid_), progId(std::move(progId_)), create(std::move(create_)), typeName(std::move(typeName_)) {}
  Guid clsid;
  std::string progId;  // "" = not creatable by ProgID, not registered under one
  CreateFunction create;
  std::string typeName;  // default value of the keys; the ProgID when empty
};

// Revokes its rows when destroyed (or at Revoke()).
class ClassRegistration {
 public:
  ClassRegistration() = default;
  ClassRegistration(ModuleHandle module, std::vector<Guid> clsids)
      : module_(module), clsids_(std::move(clsids)), active_(true) {}
  ClassRegistration(ClassRegistration&& o) noexcept;
  ClassRegistration& operator=(ClassRegistration&& o) noexcept;
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;
  ~ClassRegistration() { Revoke(); }
  void Revoke();

 private:
  ModuleHandle module_ = nullptr;
  std::vector<Guid> clsids_;
  bool active_ = false;
};

// Adds the rows to the process's class table under module (a CLSID already
// in the table keeps its first registration).
[[nodiscard]] ClassRegistration RegisterClassObjects(ModuleHandle module, std::vector<ClassObjectRow> rows);
// Removes every row of module.
void RevokeClassObjects(ModuleHandle module);
bool IsClassLoaded(const Guid& clsid);
// Rows in the table registered by module (nullptr: all rows).
size_t ClassObjectCount(ModuleHandle module = nullptr);

// "{…}" → Guid; CO_E_CLASSSTRING when malformed.
HResult CLSIDFromString(const std::string& text, Guid* clsid);
// HKCR <ProgID>\CLSID (ProgIDs compare case-insensitively), else a loaded
// class of that ProgID; CO_E_CLASSSTRING when neither knows it.
HResult CLSIDFromProgID(const std::string& progId, Guid* clsid);
HResult ProgIDFromCLSID(const Guid& clsid, std::string* progId);

// The class object of clsid: a loaded class, else the module named by
// HKCR CLSID\{…}\InprocServer32 is loaded (its classes register themselves,
// or it exports DllGetClassObject) and asked again. REGDB_E_CLASSNOTREG when
// the class is not registered or the module does not serve it;
// CO_E_DLLNOTFOUND when the module file cannot be loaded.
HResult GetClassObject(const Guid& clsid, ComPtr<ClassFactory>* out);
// CoCreateInstance (in-process only).
HResult CreateInstance(const Guid& clsid, Unknown* outer, const Guid& iid, void** out);
HResult CreateInstance(const Guid& clsid, ComPtr<Dispatch>* out);
// CLSIDFromProgID + CreateInstance for IID_IDispatch.
HResult CreateByProgID(const std::string& progId, ComPtr<Dispatch>* out);
// Objects of in-process servers are always running: S_OK (E_POINTER for null).
HResult OleRun(Unknown* object);

// Unloads the modules that GetClassObject loaded and that answer
// DllCanUnloadNow with S_OK (their export, else CanUnloadNow).
void FreeUnusedLibraries();
// Modules loaded by GetClassObject and not freed yet.
size_t LoadedServerCount();

// Per-thread apartment count. S_OK for the first call on a thread, S_FALSE
// for later ones, RPC_E_CHANGED_MODE when the model differs. Calls into the
// layer do not require it. The last CoUninitialize of the process runs
// FreeUnusedLibraries.
inline constexpr uint32_t COINIT_MULTITHREADED = 0;
inline constexpr uint32_t COINIT_APARTMENTTHREADED = 2;
HResult CoInitializeEx(void* reserved = nullptr, uint32_t coinit = COINIT_APARTMENTTHREADED);
void CoUninitialize();
uint32_t CoInitializeCount();  // this thread

// Module lock counts (the framework's counted application lock).
void LockModule(ModuleHandle module);
void UnlockModule(ModuleHandle module);
long ModuleLockCount(ModuleHandle module);
// S_OK when no lock is held on module, else S_FALSE.
HResult CanUnloadNow(ModuleHandle module);

class ModuleLock {
 public:
  explicit ModuleLock(ModuleHandle module) : module_(module) { LockModule(module_); }
  ~ModuleLock() { UnlockModule(module_); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

 private:
  ModuleHandle module_;
};

// ---- self-registration ----
struct TypeLibInfo {
  Guid libid;
  uint16_t major = 1;
  uint16_t minor = 0;
  uint32_t lcid = 0;
  std::string fileName;  // beside the module, e.g. "TOLVEX_SEF.TLB"
  std::string helpDir;   // "" = none
};

// The framework's update-all: writes (true) or removes (false) the keys of
// every class that module registered. Removing fails (false) when a class of
// the module is not registered; what is registered is still removed. A
// ProgID key is removed only while it names this class's CLSID.
bool UpdateRegistryAll(ModuleHandle module, bool registerClasses);
// Writes the type library keys (path is the full file path). The file
// itself is not read.
HResult RegisterTypeLib(const TypeLibInfo& info, const std::string& path);
// TYPE_E_LIBNOTREGISTERED when that version and locale are not registered.
// Removes TypeLib\{LIBID} too when no version is left.
HResult UnRegisterTypeLib(const Guid& libid, uint16_t major, uint16_t minor, uint32_t lcid);
// UpdateRegistryAll(true) and, when given, the type library beside the module
// (server.h registers a server with interface keys and ProgIDs of its own).
// S_OK, SELFREG_E_CLASS or SELFREG_E_TYPELIB.
HResult RegisterServer(ModuleHandle module, const TypeLibInfo* typeLib = nullptr);
// Type library first (SELFREG_E_TYPELIB when it is not registered, and
// nothing else is removed), then the classes (SELFREG_E_CLASS when one is not
// registered); S_OK.
HResult UnregisterServer(ModuleHandle module, const TypeLibInfo* typeLib = nullptr);

// Class object of a module's own class, for its DllGetClassObject export.
HResult GetModuleClassObject(ModuleHandle module, const Guid* clsid, const Guid* iid, void** out);

// Deletes HKCR subKey with all its subkeys; ERROR_SUCCESS, 2 when missing.
Win32Error DeleteClassesKeyTree(const std::string& subKey);

// The entry points an in-process server module exports.
using DllGetClassObjectFn = HResult (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = HResult (*)();
using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();

}  // namespace tolvex::ole

// DllGetClassObject and DllCanUnloadNow of a server module, answered from
// the classes it registered and its lock count.
#define TOLVEX_OLE_CLASS_OBJECT_EXPORTS()                                                             \
  TOLVEX_OLE_EXPORT ::tolvex::HResult DllGetClassObject(const ::tolvex::ole::Guid* clsid,             \
                                                        const ::tolvex::ole::Guid* iid, void** out) { \
    return ::tolvex::ole::GetModuleClassObject(::tolvex::ThisModule(), clsid, iid, out);              \
  }                                                                                                   \
  TOLVEX_OLE_EXPORT ::tolvex::HResult DllCanUnloadNow() { return ::tolvex::ole::CanUnloadNow(::tolvex::ThisModule()); }
