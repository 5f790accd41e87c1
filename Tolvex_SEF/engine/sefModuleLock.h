#pragma once
// The library's lock count: every engine and every facade holds one while it
// lives, so the library stays loaded.
#include <cstdint>

namespace tolvex::sef {

void ModuleLock();
void ModuleUnlock();
int32_t ModuleLockCount();

}  // namespace tolvex::sef
