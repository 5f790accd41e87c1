// tolvex-regsvr <module.so> [/u] [/s]: calls the module's DllRegisterServer
// (or DllUnregisterServer with /u) and reports the outcome.
//   exit 0 success, 1 usage, 3 module not loaded, 4 entry point missing,
//   5 the call failed.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/base/types.h"
#include "platform/module/module.h"

namespace {

bool IsOption(const std::string& a, char letter) {
  return a.size() == 2 && (a[0] == '/' || a[0] == '-') && (a[1] == letter || a[1] == letter - 'a' + 'A');
}

void Usage() { std::fprintf(stderr, "usage: tolvex-regsvr <module.so> [/u] [/s]\n"); }

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  std::string module;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (IsOption(a, 'u')) {
      unregister = true;
    } else if (IsOption(a, 's')) {
      silent = true;
    } else if (!a.empty() && a[0] != '/' && a[0] != '-' && module.empty()) {
      module = a;
    } else if (!a.empty() && a[0] == '/' && a.size() > 2 && module.empty()) {
      module = a;  // an absolute path
    } else {
      Usage();
      return 1;
    }
  }
  if (module.empty()) {
    Usage();
    return 1;
  }

  // A file that exists as named is loaded as named, even without a folder;
  // other names go through the module search ("X.DLL" → X.so).
  std::string name = module;
  struct stat st;
  if (name.find('/') == std::string::npos && stat(name.c_str(), &st) == 0) name = "./" + name;

  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  tolvex::ModuleHandle h = tolvex::LoadLibrary(name);
  if (!h) {
    if (!silent)
      std::fprintf(stderr, "tolvex-regsvr: the module \"%s\" failed to load: %s\n", module.c_str(),
                   tolvex::LastModuleError().c_str());
    return 3;
  }
  using EntryPoint = tolvex::HResult (*)();
  auto fn = reinterpret_cast<EntryPoint>(tolvex::GetProcAddress(h, entry));
  if (!fn) {
    if (!silent)
      std::fprintf(stderr, "tolvex-regsvr: the module \"%s\" was loaded, but the entry point %s was not found\n",
                   module.c_str(), entry);
    tolvex::FreeLibrary(h);
    return 4;
  }
  tolvex::HResult hr = fn();
  tolvex::FreeLibrary(h);
  if (tolvex::Failed(hr)) {
    if (!silent)
      std::fprintf(stderr, "tolvex-regsvr: %s in \"%s\" failed with error code 0x%08X\n", entry, module.c_str(),
                   static_cast<unsigned>(hr));
    return 5;
  }
  if (!silent) std::printf("tolvex-regsvr: %s in \"%s\" succeeded\n", entry, module.c_str());
  return 0;
}
