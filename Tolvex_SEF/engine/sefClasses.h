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
#include "platform/ole/server.h"

namespace tolvex::sef {

// The classes without a factory have no ProgID and a null class id.
using SefClassInfo = ole::ServerClass;

// The engine first, then the facade classes in the order of their Parts.
std::span<const SefClassInfo> SefClasses();
const SefClassInfo* FindSefClass(const std::string& className);

inline constexpr ole::Guid kSefTypeLibId = ole::MakeGuid("{DA766C41-DC1E-11D3-A1FC-DB03111ADF44}");
inline constexpr const char* kSefTypeLibFile = "TOLVEX_SEF.TLB";

// DllRegisterServer and DllUnregisterServer: the classes registered by the
// module, the interface keys of this server and the type library; the
// unregistration takes every key of this server's own classes and interfaces
// that is still there and leaves keys that name another server's class.
ole::ServerKeys SefServerKeys();

}  // namespace tolvex::sef
