// The library's application object and exported entry points.
#include "crypt/CryptControl.h"
#include "crypt/CryptMessages.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/server.h"

using namespace tolvex;
using namespace tolvex::crypt;

namespace {

// Created when the library is loaded, destroyed when it is unloaded.
class CCryptApp {
 public:
  CCryptApp() {
    TheMessages();  // the message store lives as long as the library
    classes_ = ole::RegisterClassObjects(
        ThisModule(),
        {{kCryptClsid, kCryptProgId, [] { return ole::ComPtr<ole::Unknown>(ole::MakeObject<CCryptControl>()); }, ""}});
  }
  ~CCryptApp() { classes_.Revoke(); }

 private:
  ole::ClassRegistration classes_;
};

CCryptApp theApp;

ole::ServerKeys Keys() {
  ole::ServerKeys keys;
  keys.typeLib = ole::TypeLibInfo{};
  keys.typeLib->libid = kCryptTypeLibId;
  keys.typeLib->major = 1;
  keys.typeLib->minor = 0;
  keys.typeLib->fileName = kCryptTypeLibFile;
  return keys;
}

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()

// The class (ProgID, class id, module path) and the type library; there is
// no unregistration entry point.
TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return ole::RegisterServer(ThisModule(), Keys()); }
