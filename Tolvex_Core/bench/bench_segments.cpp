// tolvex-core-bench [--mb N] [--runs N] [--keep]: generates an X12 file of
// about N MB (default 50) in a temporary folder, reads it through the core's
// exports in the engine library's call order and prints the throughput.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Tolvex_Core/TolvexCore.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"

extern "C" TOLVEX_CORE_EXPORT int32_t LogExternalError(int32_t, int32_t severity, const char*, const char*, int32_t,
                                                       uint32_t code, const char*, const char*, const char*,
                                                       const char*) {
  std::fprintf(stderr, "report: severity %d code 0x%08" PRIX32 "\n", severity, code);
  return severity == 3 ? static_cast<int32_t>(code) : 0;
}
extern "C" TOLVEX_CORE_EXPORT void LogExternalString(int32_t, int32_t, const char*, const char*, int32_t,
                                                     const char*) {}

namespace {

struct Api {
  TolvexCore_InitDLL InitDLL;
  TolvexCore_TermDLL TermDLL;
  TolvexCore_EngineInstance EngineInstance;
  TolvexCore_EngineTerminate EngineTerminate;
  TolvexCore_Translate_Init Init;
  TolvexCore_Translate_End End;
  TolvexCore_Translate_StripCRLF StripCRLF;
  TolvexCore_Translate_Open Open;
  TolvexCore_Translate_SetProgressStep SetProgressStep;
  TolvexCore_Translate_GetText GetAgencyCode, GetElementTerminator, GetSegmentTerminator;
  TolvexCore_Translate_Setup Setup;
  TolvexCore_Translate_Reset Reset;
  TolvexCore_Translate_Flag NoMoreSegments, IsProgressChanged, GetProgress;
  TolvexCore_Translate_GetNextSegment GetNextSegment;
  TolvexCore_SegmentInfo SegmentInfo;
  TolvexCore_Translate_StandardVersion StandardVersion;
  TolvexCore_Translate_AssignText AssignComposite;
};

template <class F>
void Bind(void* m, F& slot, const char* name) {
  slot = reinterpret_cast<F>(tolvex::GetProcAddress(m, name));
  if (!slot) {
    std::fprintf(stderr, "the core lacks %s\n", name);
    std::exit(1);
  }
}

// An interchange of invoices, segments ended by "~" and a line feed.
std::string Generate(size_t bytes) {
  std::string out;
  out.reserve(bytes + 4096);
  out += "ISA*00*          *00*          *ZZ*TOLVEXSUPPLIER *ZZ*TOLVEXBUYER    *240115*1030*U*00401*000000101*0*P*>~\n";
  out += "GS*IN*TOLVEXSUPPLIER*TOLVEXBUYER*20240115*1030*101*X*004010~\n";
  unsigned set = 0;
  while (out.size() < bytes) {
    ++set;
    char buf[256];
    size_t start = out.size();
    int segments = 0;
    auto add = [&](const char* s) {
      out += s;
      out += "~\n";
      ++segments;
    };
    std::snprintf(buf, sizeof buf, "ST*810*%04u", set % 10000);
    add(buf);
    std::snprintf(buf, sizeof buf, "BIG*20240115*INV-%06u*20240105*PO-%06u", set, set + 7);
    add(buf);
    add("REF*DP*042");
    add("N1*BT*Harbour Hardware Ltd*92*BUYER01");
    add("N3*12 Quay Street");
    add("N4*Portsmouth*NH*03801*US");
    add("ITD*01*3*2**30**60");
    for (unsigned line = 1; line <= 6; ++line) {
      std::snprintf(buf, sizeof buf, "IT1*%u*%u*EA*%u.50**VP*HX-%03u*UP*0123456789%02u", line, line * 4, line + 2,
                    line, line);
      add(buf);
      add("PID*F****Hex key set, 9 pieces");
      add("SLN*1**I*10*EA*2.50*CT>CA*VP>ABC");
    }
    add("TDS*16050");
    add("CAD*M****UPSN*UPS Ground");
    add("CTT*6");
    std::snprintf(buf, sizeof buf, "SE*%d*%04u", segments + 1, set % 10000);
    add(buf);
    (void)start;
  }
  out += "GE*1*101~\nIEA*1*000000101~\n";
  return out;
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Run {
  double seconds = 0;
  double cpu = 0;  // CPU time of this thread: the figure for one core
  long segments = 0;
  uint64_t checksum = 0;
};

Run ReadOnce(const Api& api, void* instance, const std::string& path) {
  Run run;
  void* h = nullptr;
  api.Init(instance, &h);
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  api.StripCRLF(h, 0);
  if (api.Open(h, path.c_str()) != 0) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  api.SetProgressStep(h, 5);
  const char* agency = nullptr;
  api.GetAgencyCode(h, &agency);
  api.Setup(h, 1, 102, 17, 1, 0);
  api.Reset(h);
  std::string version;
  char versionBuffer[30] = {};
  for (;;) {
    int32_t none = 1;
    api.NoMoreSegments(h, &none);
    if (none) break;
    int r = api.GetNextSegment(h, version.c_str());
    if (r == TOLVEX_CORE_VERSION_CHANGED) {
      api.StandardVersion(h, versionBuffer);
      version = versionBuffer;
      continue;
    }
    if (r != 0) {
      std::fprintf(stderr, "reading stopped: %d\n", r);
      std::exit(1);
    }
    void* p = nullptr;
    api.SegmentInfo(h, TOLVEX_SEGINFO_TAG, &p, 0, 0, 0, 0);
    if (!p) continue;
    const char* tag = static_cast<const char*>(p);
    run.checksum += static_cast<unsigned char>(tag[0]);
    for (int32_t type : {2, 3, 4, 5, 6, 9}) {
      api.SegmentInfo(h, type, &p, 0, 0, 0, 0);
      if (type == 3 || type == 4 || type == 5)
        run.checksum += static_cast<unsigned char>(*static_cast<const char*>(p));
      else
        run.checksum += static_cast<uint32_t>(*static_cast<int32_t*>(p));
    }
    api.SegmentInfo(h, TOLVEX_SEGINFO_COUNT, &p, 0, 0, 0, 0);
    int32_t count = *static_cast<int32_t*>(p);
    for (int32_t e = 1; e <= count; ++e) {
      api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_VALUE, 0, 0);
      run.checksum += static_cast<unsigned char>(*static_cast<const char*>(p));
      api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_COMPONENT_COUNT, 0, 0);
      int32_t components = *static_cast<int32_t*>(p);
      for (int32_t c = 1; c <= components; ++c) {
        api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_COMPONENT, c, TOLVEX_ELEMENT_VALUE);
        run.checksum += static_cast<unsigned char>(*static_cast<const char*>(p));
      }
    }
    api.StandardVersion(h, versionBuffer);
    const char* text = nullptr;
    api.GetElementTerminator(h, &text);
    api.GetSegmentTerminator(h, &text);
    if (tag[0] == 'I' && tag[1] == 'S' && tag[2] == 'A' && !tag[3]) api.AssignComposite(h, ">");
    int32_t changed = 0, progress = 0;
    api.IsProgressChanged(h, &changed);
    if (changed) api.GetProgress(h, &progress);
    ++run.segments;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = CpuSeconds() - cpuStart;
  api.End(instance, h);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 50;
  int runs = 3;
  bool keep = false;
  std::string given;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--mb") && i + 1 < argc) mb = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--keep")) keep = true;
    else if (!std::strcmp(argv[i], "--file") && i + 1 < argc) given = argv[++i];
    else {
      std::fprintf(stderr, "usage: tolvex-core-bench [--mb N] [--runs N] [--keep] [--file interchange]\n");
      return 2;
    }
  }
  void* core = tolvex::LoadLibrary("Tolvex_Core.DLL");
  if (!core) {
    std::fprintf(stderr, "cannot load Tolvex_Core: %s\n", tolvex::LastModuleError().c_str());
    return 1;
  }
  Api api{};
  Bind(core, api.InitDLL, "InitDLL");
  Bind(core, api.TermDLL, "TermDLL");
  Bind(core, api.EngineInstance, "EngineInstance");
  Bind(core, api.EngineTerminate, "EngineTerminate");
  Bind(core, api.Init, "Translate_Init");
  Bind(core, api.End, "Translate_End");
  Bind(core, api.StripCRLF, "Translate_StripCRLF");
  Bind(core, api.Open, "Translate_Open");
  Bind(core, api.SetProgressStep, "Translate_SetProgressStep");
  Bind(core, api.GetAgencyCode, "Translate_GetAgencyCode");
  Bind(core, api.GetElementTerminator, "Translate_GetElementTerminator");
  Bind(core, api.GetSegmentTerminator, "Translate_GetSegmentTerminator");
  Bind(core, api.Setup, "Translate_Setup");
  Bind(core, api.Reset, "Translate_Reset");
  Bind(core, api.NoMoreSegments, "Translate_NoMoreSegments");
  Bind(core, api.IsProgressChanged, "Translate_IsProgressChanged");
  Bind(core, api.GetProgress, "Translate_GetProgress");
  Bind(core, api.GetNextSegment, "Translate_GetNextSegment");
  Bind(core, api.SegmentInfo, "SegmentInfo");
  Bind(core, api.StandardVersion, "Translate_StandardVersion");
  Bind(core, api.AssignComposite, "Translate_AssignCompositeTerminator");

  api.InitDLL(dlopen(nullptr, RTLD_LAZY));
  void* instance = nullptr;
  api.EngineInstance(&instance, 1);

  std::string folder = tolvex::TempPath() + "tolvex-core-bench-" + std::to_string(getpid());
  std::string path = folder + "/bench.x12";
  std::string data;
  if (!given.empty()) {
    path = given;
    keep = true;
    if (!tolvex::ReadWholeFile(path, data)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
  } else {
    tolvex::CreateDirectories(folder);
    data = Generate(mb * 1000 * 1000);
    if (!tolvex::WriteWholeFile(path, data)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("file: %s (%.1f MB)\n", path.c_str(), data.size() / 1e6);
  Run best;
  const double megabytes = data.size() / 1e6;
  for (int i = 0; i < runs; ++i) {
    Run r = ReadOnce(api, instance, path);
    std::printf("run %d: %.3f s (%.3f s CPU), %.1f MB/s, %.2f M segments/s (%ld segments)\n", i + 1, r.seconds,
                r.cpu, megabytes / r.cpu, r.segments / 1e6 / r.cpu, r.segments);
    if (best.cpu == 0 || r.cpu < best.cpu) best = r;
  }
  std::printf("best on one core: %.1f MB/s, %.2f M segments/s; wall clock %.1f MB/s (checksum %" PRIu64 ")\n",
              megabytes / best.cpu, best.segments / 1e6 / best.cpu, megabytes / best.seconds, best.checksum);
  if (!keep) {
    tolvex::RemoveFile(path);
    rmdir(folder.c_str());
  }
  api.EngineTerminate(instance);
  api.TermDLL();
  return 0;
}
