// libFuzzer target of the engine's reading, driven as a client drives it:
// the input is opened as an interchange, read with MoveNext to its end
// against a fixed X12 guideline, then read again against an EDIFACT one. It
// aborts when a read does not end within a bound proportional to the input,
// or when a file is left in the engine's temporary folder.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/types.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

// Dispatch ids of ediEngine and ediInterchange.
enum : int32_t { kEngineCreateInterchange = 3, kEngineOption = 9 };
enum : int32_t { kSegment = 5, kSegmentType = 6, kInclude = 13, kMoveNext = 15, kImport = 16, kClose = 19 };
enum : int32_t { kOption = 21 };
enum : int16_t { kOptionBreakOnErrors = 1, kOptionBreakOnWarnings = 2, kOptionCodeValues = 10 };
enum : int16_t { kTranslate = 0 };

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Registers a module in the run's registry; the module stays loaded for the
// engine made from it.
bool Register(const std::string& module) {
  ModuleHandle h = LoadLibrary(module);
  if (!h) return false;
  auto reg = reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer"));
  return reg && reg() == S_OK;
}

struct Setup {
  std::string input, temporary;
  std::string guides[2];
  DispatchDriver* engine = nullptr;
  Setup() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Register), &info);
    const std::string bin = Folder(info.dli_fname ? info.dli_fname : "./x");
    const std::string repo = bin + "/../..";
    guides[0] = repo + "/../shared/corpus/sef/eidx/ain4010x.sef";
    guides[1] = repo + "/Tolvex/tests/read/fixtures/invoic_d97b.sef";
    // A temporary folder of this process's own: parallel fuzzing jobs share
    // the run's folder, and one job's live files are not another's leftovers.
    std::string folder = TempPath() + "job-" + std::to_string(getpid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "cannot make %s\n", folder.c_str());
      std::abort();
    }
    setenv("TMPDIR", folder.c_str(), 1);
    folder += "/";
    input = folder + "tolvex-read-fuzz.edi";
    temporary = folder + "TOLVEX";
    ole::CoInitializeEx();
    if (!Register(bin + "/Tolvex_SEF.so") || !Register(bin + "/Tolvex.so")) {
      std::fprintf(stderr, "the engine's modules in %s do not register\n", bin.c_str());
      std::abort();
    }
    engine = new DispatchDriver;
    if (!engine->CreateDispatch("Tolvex.ediEngine")) {
      std::fprintf(stderr, "Tolvex.ediEngine cannot be created\n");
      std::abort();
    }
    // Every finding is reported; none stops the read.
    engine->Put(kEngineOption, kOptionBreakOnErrors, int16_t(0));
    engine->Put(kEngineOption, kOptionBreakOnWarnings, int16_t(0));
  }
};

Setup& Once() {
  static Setup* s = new Setup;
  return *s;
}

void Read(Setup& s, const std::string& guide, size_t size) {
  DispatchDriver ic;
  try {
    ic = DispatchDriver(s.engine->Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, s.input, int16_t(kTranslate)));
    if (!ic) return;
    ic.Put(kOption, kOptionCodeValues, int16_t(1));
    if (ic.Call<int32_t>(kInclude, guide, int16_t(0)) && ic.Call<int32_t>(kImport)) {
      const size_t bound = 4 * size + 256;
      size_t calls = 0;
      do {
        if (++calls > bound) {
          std::fprintf(stderr, "MoveNext did not end after %zu calls\n", calls);
          std::abort();
        }
        ic.Get<int32_t>(kSegmentType);
        DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
      } while (ic.Call<int32_t>(kMoveNext));
    }
    ic.Call<int32_t>(kClose);
  } catch (const ole::DispatchException&) {
    // A refusal raised to the client ends the read; the interchange is still
    // closed, as a client closes it, so what it holds goes with it.
    try {
      if (ic) ic.Call<int32_t>(kClose);
    } catch (const ole::DispatchException&) {
    }
  }
}

// The first file left in the engine's temporary folder, or "".
std::string LeftFile(const std::string& folder) {
  std::string left;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") {
        left = folder + "/" + name;
        break;
      }
    }
    closedir(d);
  }
  return left;
}

}  // namespace

// The engine and both guidelines are loaded before the first input (a
// guideline takes seconds; the engine keeps it for the next reads).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Setup& s = Once();
  if (WriteWholeFile(s.input, "ISA*00*"))
    for (const std::string& guide : s.guides) Read(s, guide, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& s = Once();
  if (!WriteWholeFile(s.input, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  for (const std::string& guide : s.guides) {
    Read(s, guide, size);
    const std::string left = LeftFile(s.temporary);
    if (!left.empty()) {
      std::string head;
      ReadWholeFile(left, head);
      std::fprintf(stderr, "the read left %s behind (%zu bytes: %.60s)\n", left.c_str(), head.size(), head.c_str());
      std::abort();
    }
  }
  return 0;
}
