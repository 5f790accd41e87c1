// The library's application object and its server exports.
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/Manager.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

// Created when the library is loaded, destroyed when it is unloaded.
class EngineApp {
 public:
  EngineApp() {
    manager_ = new CManager;
    SetTheManager(manager_);
    manager_->SetModuleHandle(ThisModule());
    WireEngine();
    classes_ = ole::RegisterClassObjects(ThisModule(), EngineClassRows());
  }
  ~EngineApp() {
    classes_.Revoke();
    SetTheManager(nullptr);
    delete manager_;  // deletes the facades and engines still alive
  }
  EngineApp(const EngineApp&) = delete;
  EngineApp& operator=(const EngineApp&) = delete;

 private:
  CManager* manager_ = nullptr;
  ole::ClassRegistration classes_;
};

EngineApp theApp;

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()

TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return ole::RegisterServer(ThisModule(), EngineServerKeys()); }

TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return ole::UnregisterServer(ThisModule(), EngineServerKeys()); }
