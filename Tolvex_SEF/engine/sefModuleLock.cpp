/*
 * Forwards each lock, unlock and count request to the OLE lock counter of the module ThisModule
 * returns.
 */
#include "Tolvex_SEF/engine/sefModuleLock.h"

#include "platform/module/module.h"
#include "platform/ole/classes.h"

namespace tolvex::sef {

void ModuleLock() { ole::LockModule(ThisModule()); }
void ModuleUnlock() { ole::UnlockModule(ThisModule()); }
int32_t ModuleLockCount() { return static_cast<int32_t>(ole::ModuleLockCount(ThisModule())); }

}  // namespace tolvex::sef
