// tolvex-guidecodes-bench [file.sef] [--lookups N]: loads an SEF guideline
// (default: the EIDX 850 guideline of the corpus) once through the guideline
// manager and the SEF engine, then makes N code-list lookups (default 1
// million) the way the reader does for every ID element: the element's code
// list by element id, then membership of the value. Prints the load time,
// the time of the first lookup of each element (read through automation)
// and the time per lookup of the kept lists; for comparison, the time of one
// lookup through the SEF engine's code table objects.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "platform/module/module.h"

using namespace tolvex;
using namespace tolvex::engine;
namespace fs = std::filesystem;

namespace {

class Host : public GuideHost {
 public:
  uint32_t ReportGuideError(uint32_t code, int32_t severity, const std::vector<std::string>&) override {
    std::fprintf(stderr, "report %u (severity %d)\n", code, severity);
    return severity >= 3 ? code : 0;
  }
  void AddServerError(int32_t, int32_t, const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  void NotifyGuideEvent(int32_t, int32_t, int32_t, const std::string&) override {}
  void LogGuide(int32_t, const char*, const std::string&) override {}
  void GuideException(const char* where, const char* what) override { std::fprintf(stderr, "%s: %s\n", where, what); }
  std::string GuideResourceString(uint32_t id) override { return id == 12309 ? "Tolvex.sefEngine" : ""; }
  std::string LastGuideErrorText() override { return std::string(); }
};

class User : public GuideUser {
 public:
  CImpGuideLink link{this};
  CImpGuideLink& GuideLink() override { return link; }
  bool GuideOption(int32_t) const override { return false; }
  void ClearGuideSteps() override {}
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::string file = std::string(TOLVEX_CORPUS) + "/sef/eidx/apo4010x.sef";
  long lookups = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lookups") && i + 1 < argc)
      lookups = std::atol(argv[++i]);
    else
      file = argv[i];
  }
  // A registry of its own, with the SEF engine registered in it.
  char folder[] = "/tmp/tolvex-guidecodes-XXXXXX";
  if (!getenv("TOLVEX_REGISTRY")) {
    if (!mkdtemp(folder)) return 1;
    setenv("TOLVEX_REGISTRY", (std::string(folder) + "/registry").c_str(), 1);
  }
  const std::string sefModule = fs::path(GetModuleFileName(nullptr)).parent_path().string() + "/Tolvex_SEF.so";
  ModuleHandle h = LoadLibrary(sefModule);
  auto reg = h ? reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
  if (!reg || reg() != S_OK) {
    std::fprintf(stderr, "cannot register %s\n", sefModule.c_str());
    return 1;
  }

  Host host;
  User user;
  auto t0 = std::chrono::steady_clock::now();
  CImpGuideManager manager(&host);
  CImpGuideSet* set = nullptr;
  if (manager.IncludeGuide(file, 0, &user, &set) || !set || manager.ImportPendingGuides(false)) return 1;
  CImpGuideObject* guide = set->GetGuideObject();
  auto t1 = std::chrono::steady_clock::now();

  // The ID elements of the guideline's code table with a code list, and for
  // each a value in the list and one that is not.
  struct Probe {
    std::string element, value;
  };
  std::vector<Probe> probes;
  const char* ids[] = {"353", "98", "66", "128", "355", "235", "374", "236", "8", "143", "100", "91", "309", "640"};
  auto t2 = std::chrono::steady_clock::now();
  for (const char* id : ids) {
    const CodeList* list = nullptr;
    if (guide->LookupCodes(id, list) || !list || list->partitions.empty() || list->partitions[0].values.empty())
      continue;
    probes.push_back({id, list->partitions[0].values.back()});
    probes.push_back({id, "#?"});
  }
  auto t3 = std::chrono::steady_clock::now();
  if (probes.empty()) return 1;

  CInternalCodesTable* codes = guide->CodesTable();
  long found = 0;
  auto t4 = std::chrono::steady_clock::now();
  for (long i = 0; i < lookups; ++i) {
    const Probe& p = probes[static_cast<size_t>(i) % probes.size()];
    found += codes->IsCode(p.element, p.value) == 1;
  }
  auto t5 = std::chrono::steady_clock::now();

  // One lookup through the server's objects (what each would cost uncached).
  const int direct = 200;
  auto t6 = std::chrono::steady_clock::now();
  for (int i = 0; i < direct; ++i) {
    SefCodeDriver list(codes->GetCodes(ole::Variant(probes[0].element)));
    SefCodePartDriver part(list.Partitions(1));
    const int32_t n = part.Count();
    for (int32_t k = 1; k <= n; ++k)
      if (SefCodeValueDriver(part.Values(k)).Value() == probes[0].value) break;
  }
  auto t7 = std::chrono::steady_clock::now();

  std::printf("guideline %s\n", file.c_str());
  std::printf("load and import          %10.2f ms\n", Ms(t1 - t0));
  std::printf("first lookups (%2zu lists) %10.2f ms (read through automation once)\n", probes.size() / 2, Ms(t3 - t2));
  std::printf("%ld kept lookups     %10.2f ms  (%.1f ns each, %ld found)\n", lookups, Ms(t5 - t4),
              Ms(t5 - t4) * 1e6 / static_cast<double>(lookups), found);
  std::printf("through the SEF objects  %10.3f ms per lookup (%d runs)\n", Ms(t7 - t6) / direct, direct);
  manager.ReleaseInterchange(&user);
  return 0;
}
