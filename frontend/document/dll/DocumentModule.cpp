// The library's application object and exported entry points: the document
// and the folder component in the class table.
#include "frontend/document/DocumentIds.h"
#include "frontend/document/EdiDocument.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"

using namespace tolvex;
using namespace tolvex::document;

namespace {

// Created when the library is loaded, destroyed when it is unloaded.
class DocumentApp {
 public:
  DocumentApp() {
    classes_ = ole::RegisterClassObjects(ThisModule(), {
                                                           {kDocumentClsid, kDocumentProgId, MakeDocument, ""},
                                                           {kFolderClsid, "", MakeFolderComponent, "Vorpa folder"},
                                                       });
  }
  ~DocumentApp() { classes_.Revoke(); }
  DocumentApp(const DocumentApp&) = delete;
  DocumentApp& operator=(const DocumentApp&) = delete;

 private:
  ole::ClassRegistration classes_;
};

DocumentApp theApp;

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()

TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return ole::RegisterServer(ThisModule()); }

TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return ole::UnregisterServer(ThisModule()); }
