/*
 * Writes and removes the registry keys of an automation server and builds the rows for its class
 * objects. Registration runs the module's own entries first, then puts back ProgIDs that belong to
 * other servers, then writes the interface keys and the type library. Unregistration starts with
 * the type library, then the module's entries, and finally sweeps the class, ProgID and interface
 * keys from the tables in ServerKeys. A failing stage ends either run with its own SELFREG code,
 * and earlier stages are not rolled back.
 */
#include "platform/ole/server.h"

#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace tolvex::ole {

namespace {

// Keeps the slash so that a file name can be appended: "a/b/x.dll" gives "a/b/". A path without a
// slash gives an empty folder.
std::string FolderOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ClassKey(const Guid& clsid) { return "CLSID\\" + clsid.ToString(); }
std::string InterfaceKey(const Guid& iid) { return "Interface\\" + iid.ToString(); }
// The first letter of the class name is replaced by I: "CsefText" gives "IsefText". The name must
// have at least one character.
std::string InterfaceName(const ServerClass& c) { return std::string("I") + (c.className + 1); }

bool IsServerClass(const ServerKeys& keys, const Guid& clsid) {
  // A null id marks a table row without a class, so it must not match one.
  if (clsid.IsNull()) return false;
  for (const ServerClass& c : keys.classes)
    if (c.clsid == clsid) return true;
  return false;
}

// The class id that HKCR <progId>\CLSID names; false when there is none.
bool NamedClass(const std::string& progId, Guid* named, std::string* text) {
  RegKey key;
  if (key.Open(RegRoot::HKCR, progId + "\\CLSID", KEY_READ) != ERROR_SUCCESS) return false;
  // The text is handed back as well as the parsed id, so that SharedProgIds can keep the exact
  // spelling. Text that is not a class id counts as no class.
  return key.GetString("", text) == ERROR_SUCCESS && Succeeded(CLSIDFromString(*text, named));
}

// The interface keys a type library registration gives: name and library.
bool WriteInterfaceKey(const Guid& iid, const std::string& name, const Guid& libid) {
  RegKey key;
  if (key.Create(RegRoot::HKCR, InterfaceKey(iid)) != ERROR_SUCCESS) return false;
  if (key.SetString("", name) != ERROR_SUCCESS) return false;
  RegKey lib;
  if (lib.Create(RegRoot::HKCR, InterfaceKey(iid) + "\\TypeLib") != ERROR_SUCCESS) return false;
  return lib.SetString("", libid.ToString()) == ERROR_SUCCESS;
}

// A ProgID of this server that names another registered server's class:
// the keys to put back after the class registration.
struct SharedProgId {
  std::string progId;
  std::string name;   // the ProgID key's default value
  std::string clsid;  // <ProgID>\CLSID as it was written
};

// Has to run before the class registration, which may overwrite the values read here.
std::vector<SharedProgId> SharedProgIds(const ServerKeys& keys) {
  std::vector<SharedProgId> shared;
  for (const ServerClass& c : keys.classes) {
    if (!*c.progId) continue;
    SharedProgId s{c.progId, {}, {}};
    Guid named;
    if (!NamedClass(s.progId, &named, &s.clsid) || IsServerClass(keys, named)) continue;
    RegKey server;
    // A ProgID is kept only if the class it names has a server key; a stale one is left to the new
    // registration.
    if (server.Open(RegRoot::HKCR, ClassKey(named) + "\\InprocServer32", KEY_READ) != ERROR_SUCCESS) continue;
    RegKey progKey;
    // The name is optional: if it cannot be read, it stays empty and the ProgID is still kept.
    if (progKey.Open(RegRoot::HKCR, s.progId, KEY_READ) == ERROR_SUCCESS) progKey.GetString("", &s.name);
    shared.push_back(std::move(s));
  }
  return shared;
}

bool RestoreProgId(const SharedProgId& s) {
  RegKey key, clsid;
  return key.Create(RegRoot::HKCR, s.progId) == ERROR_SUCCESS && key.SetString("", s.name) == ERROR_SUCCESS &&
         clsid.Create(RegRoot::HKCR, s.progId + "\\CLSID") == ERROR_SUCCESS &&
         clsid.SetString("", s.clsid) == ERROR_SUCCESS;
}

// Removes a ProgID's keys and the class key it names while ours(that class).
template <typename Ours>
void RemoveProgIdNaming(const std::string& progId, Ours ours) {
  Guid named;
  std::string text;
  // The class id is read before anything is deleted, since it comes from a key below the ProgID. A
  // ProgID that names a class ours rejects is left alone.
  if (!NamedClass(progId, &named, &text) || !ours(named)) return;
  DeleteClassesKeyTree(ClassKey(named));
  DeleteClassesKeyTree(progId);
}

bool ServedBy(const std::string& classKey, const std::string& modulePath) {
  RegKey key;
  if (key.Open(RegRoot::HKCR, classKey + "\\InprocServer32", KEY_READ) != ERROR_SUCCESS) return false;
  std::string path;
  // The paths are compared character by character, so another spelling of the same file does not
  // match.
  return key.GetString("", &path) == ERROR_SUCCESS && path == modulePath;
}

}  // namespace

std::vector<ClassObjectRow> ServerClassRows(std::span<const ServerClass> classes, const ServerClassCreation& creation) {
  std::vector<ClassObjectRow> rows;
  for (const ServerClass& c : classes) {
    if (!*c.progId || c.clsid.IsNull()) continue;
    CreateFunction create = creation(c);
    // An empty function from creation leaves the class out of the rows.
    if (create) rows.emplace_back(c.clsid, c.progId, std::move(create));
  }
  return rows;
}

HResult RegisterServer(ModuleHandle module, const ServerKeys& keys) {
  std::vector<SharedProgId> shared;
  if (keys.keepsSharedProgIds) shared = SharedProgIds(keys);
  bool classes = UpdateRegistryAll(module, true);
  // The restore stands left of &&, so it runs even after an earlier failure: if the first of three
  // fails, the other two are still written and the result stays false. The interface loops below
  // work the same way.
  for (const SharedProgId& s : shared) classes = RestoreProgId(s) && classes;
  if (!classes) return SELFREG_E_CLASS;
  if (!keys.typeLib) return S_OK;
  const TypeLibInfo& lib = *keys.typeLib;
  bool interfaces = true;
  for (const ServerInterface& i : keys.interfaces)
    interfaces = WriteInterfaceKey(i.iid, i.name, lib.libid) && interfaces;
  for (const ServerClass& c : keys.classes)
    interfaces = WriteInterfaceKey(c.iid, InterfaceName(c), lib.libid) && interfaces;
  if (!interfaces) return SELFREG_E_CLASS;
  if (Failed(RegisterTypeLib(lib, FolderOfPath(GetModuleFileName(module)) + lib.fileName))) return SELFREG_E_TYPELIB;
  return S_OK;
}

HResult UnregisterServer(ModuleHandle module, const ServerKeys& keys) {
  if (keys.typeLib) {
    const TypeLibInfo& lib = *keys.typeLib;
    // Failing here returns before any class key is touched.
    if (Failed(UnRegisterTypeLib(lib.libid, lib.major, lib.minor, lib.lcid))) return SELFREG_E_TYPELIB;
  }
  if (!UpdateRegistryAll(module, false)) return SELFREG_E_CLASS;
  const std::string modulePath = GetModuleFileName(module);
  for (const ServerClass& c : keys.classes) {
    if (c.clsid.IsNull()) continue;
    const std::string classKey = ClassKey(c.clsid);
    // With kEvery the key goes without a look at its server; otherwise this step needs it to name
    // this module's path.
    if (keys.classKeys == ClassKeyRemoval::kEvery || ServedBy(classKey, modulePath)) DeleteClassesKeyTree(classKey);
    if (*c.progId) RemoveProgIdNaming(c.progId, [&](const Guid& named) { return named == c.clsid; });
  }
  // A former ProgID is not tied to one row, so it may name any class in the table.
  for (const char* progId : keys.formerProgIds)
    RemoveProgIdNaming(progId, [&](const Guid& named) { return IsServerClass(keys, named); });
  for (const ServerInterface& i : keys.interfaces) DeleteClassesKeyTree(InterfaceKey(i.iid));
  for (const ServerClass& c : keys.classes) DeleteClassesKeyTree(InterfaceKey(c.iid));
  return S_OK;
}

// Sets nothing but the type library; with null that stays unset too, and the steps depending on it
// are skipped.
HResult RegisterServer(ModuleHandle module, const TypeLibInfo* typeLib) {
  ServerKeys keys;
  if (typeLib) keys.typeLib = *typeLib;
  return RegisterServer(module, keys);
}

HResult UnregisterServer(ModuleHandle module, const TypeLibInfo* typeLib) {
  ServerKeys keys;
  if (typeLib) keys.typeLib = *typeLib;
  return UnregisterServer(module, keys);
}

}  // namespace tolvex::ole
