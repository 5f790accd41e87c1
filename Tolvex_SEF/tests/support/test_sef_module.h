#pragma once
// Test support for the built server module: its path and a call of one of
// its registration exports.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/types.h"
#include "platform/module/module.h"

namespace tolvex::sef::testing {

inline const std::string kModule = std::string(TOLVEX_BIN_DIR) + "/Tolvex_SEF.so";

// Loads the module, calls the export name (HResult name()) and frees it.
inline HResult CallExport(const char* name) {
  ModuleHandle h = LoadLibrary(kModule);
  EXPECT_NE(h, nullptr) << LastModuleError();
  if (!h) return E_FAIL;
  auto fn = reinterpret_cast<HResult (*)()>(GetProcAddress(h, name));
  EXPECT_NE(fn, nullptr) << name;
  HResult hr = fn ? fn() : E_FAIL;
  FreeLibrary(h);
  return hr;
}

}  // namespace tolvex::sef::testing
