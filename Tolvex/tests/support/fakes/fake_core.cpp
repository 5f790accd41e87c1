// Fake translation core: every export records its name; EngineInstance hands
// out a handle, InitDLL notes whether the caller module offers the engine's
// report export.
#include "Tolvex/tests/support/fakes/FakeJournal.h"
#include "Tolvex_Core/TolvexCore.h"
#include "platform/module/module.h"

namespace {
fake::LoadRecorder recorder("core");
}

// The exports written by hand below are first generated under other names.
#define InitDLL InitDLL_generated
#define EngineInstance EngineInstance_generated
#define EngineTerminate EngineTerminate_generated
#ifdef FAKE_CORE_WITHOUT_CLOSE
#define Translate_Close Translate_Close_absent
#endif

extern "C" {
#define FAKE_EXPORT(name, ret, params) \
  TOLVEX_CORE_EXPORT ret name params { \
    fake::Record("core:" #name);       \
    return static_cast<ret>(0);        \
  }
TOLVEX_CORE_EXPORTS(FAKE_EXPORT)
#undef FAKE_EXPORT
}

#undef InitDLL
#undef EngineInstance
#undef EngineTerminate

extern "C" {

int InitDLL(void* callerModule) {
  const bool found = tolvex::GetProcAddress(callerModule, "LogExternalError") != nullptr;
  fake::Record(std::string("core:InitDLL") + (found ? " LogExternalError" : ""));
  return 1;
}

int EngineInstance(void** instance, int32_t context) {
  fake::Record("core:EngineInstance " + std::to_string(context));
  static char handles[16];
  *instance = &handles[context & 15];
  return 0;
}

int EngineTerminate(void* instance) {
  fake::Record(std::string("core:EngineTerminate") + (instance ? "" : " null"));
  return 0;
}

}  // extern "C"
