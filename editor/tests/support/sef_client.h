#pragma once
// The SEF engine as an outside client uses it: registered from its module,
// created by its ProgID and called by dispatch id; never linked.
#include <string>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

namespace tolvex::editor::testing {

inline constexpr DispId kSefGetTransactionsetTable = 8;
inline constexpr DispId kSefGetCodeTable = 9;
inline constexpr DispId kSefImport = 12;
inline constexpr DispId kSefOption = 13;
inline constexpr DispId kSefSave = 19;

inline bool RegisterSefEngine() {
  ModuleHandle h = LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/Tolvex_SEF.so");
  if (!h) return false;
  auto registerServer = reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer"));
  const bool ok = registerServer && registerServer() == S_OK;
  FreeLibrary(h);
  return ok;
}

// One engine for many files: each import clears what the last one read.
class SefEngineClient {
 public:
  bool Create() {
    if (!engine_.CreateDispatch("Tolvex.sefEngine")) return false;
    engine_.Put(kSefOption, int32_t(1), int16_t(1));  // keeps what it reads, for saving
    return true;
  }
  int32_t Import(const std::string& path) {
    return engine_.InvokeHelper(kSefImport, ole::DISPATCH_METHOD, ole::VT_I4, {path}).i4();
  }
  ole::DispatchDriver& Engine() { return engine_; }

 private:
  ole::DispatchDriver engine_;
};

}  // namespace tolvex::editor::testing
