#pragma once
// The registration of an in-process automation server from one description
// of its classes: class table rows, and DllRegisterServer and
// DllUnregisterServer over the class keys, the interface keys and the type
// library.
//
//   constexpr ole::ServerClass kClasses[] = {
//       {"CsefEngine", "Tolvex.sefEngine", kEngineClsid, kEngineIid},
//       {"CsefINI", "", ole::Guid{}, kIniIid},  // an interface only
//   };
//   constexpr ole::ServerInterface kEvents[] = {{kEventsIid, "IsefEngineEvents"}};
//
//   ole::ServerKeys Keys() {
//     ole::ServerKeys keys;
//     keys.classes = kClasses;
//     keys.interfaces = kEvents;
//     keys.typeLib = kTypeLib;
//     return keys;
//   }
//   TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return ole::RegisterServer(ThisModule(), Keys()); }
//   TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return ole::UnregisterServer(ThisModule(), Keys()); }
//
// Registry entries written besides those of classes.h, with a type library:
//   Interface\{IID}            @ = interface name
//   Interface\{IID}\TypeLib    @ = {LIBID}
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/types.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/guid.h"

namespace tolvex::ole {

// One automation class of a server (a contract with its clients).
struct ServerClass {
  const char* className;  // "CsefEngine": its interface is "IsefEngine"
  const char* progId;     // "" for a class without a factory
  Guid clsid;             // null for a class without a factory
  Guid iid;               // the dispatch interface
};

// An interface of the type library that is no class's (an event interface).
struct ServerInterface {
  Guid iid;
  const char* name;
};

// Which keys of the server's own class ids the unregistration removes after
// the class table's.
enum class ClassKeyRemoval {
  kEvery,               // every class id of classes
  kServedByThisModule,  // those whose InprocServer32 names this module
};

// What a server writes into the registry and takes out again.
struct ServerKeys {
  std::span<const ServerClass> classes;
  // Its keys, and with them the interface keys, are written when given.
  std::optional<TypeLibInfo> typeLib;
  std::span<const ServerInterface> interfaces;  // written before the classes'
  // Names an earlier registration may have left: each is removed, with the
  // class key it names, while it names one of classes.
  std::span<const char* const> formerProgIds;
  // A ProgID of classes that names another registered server's class keeps
  // naming it; this server's class stays reachable by its class id.
  bool keepsSharedProgIds = false;
  ClassKeyRemoval classKeys = ClassKeyRemoval::kEvery;
};

// The creation of one class; an empty function: the class gets no row.
using ServerClassCreation = std::function<CreateFunction(const ServerClass&)>;

// The class table rows of the classes with a ProgID and a class id, in
// their order, for RegisterClassObjects.
std::vector<ClassObjectRow> ServerClassRows(std::span<const ServerClass> classes, const ServerClassCreation& creation);

// The class keys of the classes that module put in the class table, the
// ProgIDs kept, the interface keys and the type library, stopping at the
// first step that fails: S_OK, SELFREG_E_CLASS or SELFREG_E_TYPELIB.
HResult RegisterServer(ModuleHandle module, const ServerKeys& keys);
// The type library (SELFREG_E_TYPELIB when it is not registered, and nothing
// else is removed), the class table's classes (SELFREG_E_CLASS when one is
// not registered), then the keys of the server's class ids, its ProgIDs and
// former ProgIDs while they name its classes, and its interface keys: S_OK.
// Keys that name another server's class stay.
HResult UnregisterServer(ModuleHandle module, const ServerKeys& keys);

}  // namespace tolvex::ole
