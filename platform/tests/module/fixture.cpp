// Test fixture: a module with resources.
#include "platform/module/module.h"

namespace {
// Taken while the module is being loaded.
const tolvex::ModuleHandle gHandleAtLoad = tolvex::ThisModule();
}  // namespace

extern "C" __attribute__((visibility("default"))) int TolvexFixtureValue() { return 42; }

extern "C" __attribute__((visibility("default"))) void* TolvexFixtureHandleAtLoad() { return gHandleAtLoad; }

extern "C" __attribute__((visibility("default"))) void* TolvexFixtureThisModule() { return tolvex::ThisModule(); }
