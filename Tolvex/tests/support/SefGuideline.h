#pragma once
// A real SEF guideline read by the built SEF engine, reached only through
// automation: the module is registered, the engine created by its ProgID and
// the file imported.
#include <gtest/gtest.h>

#include <string>

#include "Tolvex/ImpGuideMgr/SefDrivers.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"

namespace tolvex::engine::testing {

inline const std::string kSefModule = std::string(TOLVEX_BIN_DIR) + "/Tolvex_SEF.so";
inline const std::string kSefCorpus = std::string(TOLVEX_CORPUS) + "/sef/";

// Registers the SEF engine module once per process.
inline void RegisterSefEngine() {
  static const bool done = [] {
    ModuleHandle h = LoadLibrary(kSefModule);
    EXPECT_NE(h, nullptr) << LastModuleError();
    if (!h) return false;
    auto reg = reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer"));
    HResult hr = reg ? reg() : E_FAIL;
    EXPECT_EQ(hr, S_OK);
    FreeLibrary(h);
    return hr == S_OK;
  }();
  ASSERT_TRUE(done);
}

struct SefGuideline {
  SefEngineDriver engine;

  // relative: a path under the corpus's sef folder.
  explicit SefGuideline(const std::string& relative) {
    RegisterSefEngine();
    HResult hr = 0;
    EXPECT_TRUE(engine.CreateDispatch("Tolvex.sefEngine", &hr)) << std::hex << hr;
    if (engine) {
      EXPECT_EQ(engine.Import(kSefCorpus + relative), 1);
    }
  }
  ~SefGuideline() {
    if (engine) engine.Close();
  }
  SefObject Set(const std::string& id) {
    SefTableDriver sets(engine.GetTransactionsetTable());
    return sets.GetByKey(id);
  }
};

}  // namespace tolvex::engine::testing
