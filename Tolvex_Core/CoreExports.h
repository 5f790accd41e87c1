#pragma once
// The translation core's exports bound by name from a loaded Tolvex_Core
// module, one pointer per entry of the export list in TolvexCore.h.
#include "Tolvex_Core/TolvexCore.h"
#include "platform/module/module.h"

namespace tolvex::core {

struct CoreExports {
#define TOLVEX_CORE_SLOT(name, ret, params) TolvexCoreFn_##name name = nullptr;
  TOLVEX_CORE_EXPORTS(TOLVEX_CORE_SLOT)
#undef TOLVEX_CORE_SLOT

  // Binds every export of module; missing(name) is called for each one the
  // module lacks. True when all were found.
  template <class Missing>
  bool Bind(void* module, Missing&& missing) {
    bool all = true;
#define TOLVEX_CORE_BIND(name, ret, params)                                            \
  name = reinterpret_cast<TolvexCoreFn_##name>(tolvex::GetProcAddress(module, #name)); \
  if (!name) {                                                                         \
    all = false;                                                                       \
    missing(#name);                                                                    \
  }
    TOLVEX_CORE_EXPORTS(TOLVEX_CORE_BIND)
#undef TOLVEX_CORE_BIND
    return all;
  }
};

}  // namespace tolvex::core
