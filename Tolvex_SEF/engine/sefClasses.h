#pragma once
// The automation classes of the SEF engine server: ProgIDs, class ids and
// dispatch interface ids (a contract with the clients), and the server's
// self-registration.
#include <cstddef>
#include <span>
#include <string>

#include "platform/base/types.h"
#include "platform/module/module.h"
#include "platform/ole/guid.h"

namespace tolvex::sef {

struct SefClassInfo {
  const char* className;
  const char* progId;  // "" for the classes without a factory
  ole::Guid clsid;     // null for the classes without a factory
  ole::Guid iid;       // the dispatch interface
};

// The engine first, then the facade classes in the order of their Parts.
std::span<const SefClassInfo> SefClasses();
const SefClassInfo* FindSefClass(const std::string& className);

inline constexpr ole::Guid kSefTypeLibId = ole::MakeGuid("{DA766C41-DC1E-11D3-A1FC-DB03111ADF44}");
inline constexpr const char* kSefTypeLibFile = "TOLVEX_SEF.TLB";

// DllRegisterServer: the classes registered by module, the interface keys of
// this server and the type library. S_OK, SELFREG_E_CLASS or SELFREG_E_TYPELIB.
HResult SefRegisterServer(ModuleHandle module);
// DllUnregisterServer: type library (SELFREG_E_TYPELIB when not registered),
// the classes (SELFREG_E_CLASS), then every key of this server's own classes
// and interfaces that is still there; keys that name another server's class
// are left alone.
HResult SefUnregisterServer(ModuleHandle module);

}  // namespace tolvex::sef
