// Test fixture: loads a library by its Windows name, as the system's modules do.
#include "platform/module/module.h"

extern "C" __attribute__((visibility("default"))) void* TolvexLoaderLoad(const char* name) {
  return tolvex::LoadLibrary(name, tolvex::ThisModule());
}
