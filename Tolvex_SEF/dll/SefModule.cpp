// The library's application object and exported entry points.
#include "Tolvex_SEF/automation/sefAutoTable.h"
#include "Tolvex_SEF/engine/Manager.h"
#include "Tolvex_SEF/engine/sefClasses.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"

using namespace tolvex;
using namespace tolvex::sef;

namespace {

// Created when the library is loaded, destroyed when it is unloaded.
class CsefApp {
 public:
  CsefApp() {
    manager_ = new CManager;
    manager_->SetInstance(ThisModule());
    SetTheManager(manager_);
    std::vector<ole::ClassObjectRow> rows = {
        {kEngineClsid, kEngineProgId, [] { return ole::ComPtr<ole::Unknown>(ole::MakeObject<CsefEngine>()); }, ""}};
    for (ole::ClassObjectRow& row : SefFacadeClassRows()) rows.push_back(std::move(row));  // the facade classes
    classes_ = ole::RegisterClassObjects(ThisModule(), std::move(rows));
  }
  ~CsefApp() {
    classes_.Revoke();
    SetTheManager(nullptr);
    delete manager_;  // stops and joins the log writer
  }

 private:
  CManager* manager_ = nullptr;
  ole::ClassRegistration classes_;
};

CsefApp theApp;

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()

TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return ole::RegisterServer(ThisModule(), SefServerKeys()); }

TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return ole::UnregisterServer(ThisModule(), SefServerKeys()); }
