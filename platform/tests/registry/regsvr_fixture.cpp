// A self-registering module: HKCR\Tolvex.RegsvrFixture\CLSID = its class id.
// TOLVEX_REGSVR_FIXTURE_FAIL set: both entry points fail with E_FAIL.
#include <stdlib.h>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

using namespace tolvex;

namespace {
const char kProgId[] = "Tolvex.RegsvrFixture";
const char kClsid[] = "{6B0E9C51-7A2D-4E8F-9C1B-3D5A7F2E8B40}";
}  // namespace

extern "C" __attribute__((visibility("default"))) HResult DllRegisterServer() {
  if (getenv("TOLVEX_REGSVR_FIXTURE_FAIL")) return E_FAIL;
  RegKey key;
  // The value is written only if the key could be created; the first error is the one returned.
  Win32Error e = key.Create(RegRoot::HKCR, std::string(kProgId) + "\\CLSID");
  if (e == ERROR_SUCCESS) e = key.SetString("", kClsid);
  return HResultFromWin32(e);
}

extern "C" __attribute__((visibility("default"))) HResult DllUnregisterServer() {
  if (getenv("TOLVEX_REGSVR_FIXTURE_FAIL")) return E_FAIL;
  // The subkey goes first, then its parent. A subkey that is already missing does not stop the
  // parent's removal, but another error does and is returned. A missing parent counts as success,
  // so unregistering twice succeeds.
  Win32Error e = RegDeleteKey(RegRoot::HKCR, std::string(kProgId) + "\\CLSID");
  if (e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND) e = RegDeleteKey(RegRoot::HKCR, kProgId);
  if (e == ERROR_FILE_NOT_FOUND) e = ERROR_SUCCESS;
  return HResultFromWin32(e);
}
