// tolvex-core-bench [--mb N] [--runs N] [--keep] [--engine-only] [--file interchange]:
// generates an X12 and an EDIFACT file of about N MB each (default 50) in a
// temporary folder and reads each through the core's exports exactly as the
// engine library does for every segment:
//   Translate_NoMoreSegments, Translate_GetNextSegment, SegmentInfo types
//   1 2 3 4 5 6 9 7, per element kinds 3 and 10, per component 11 with 3,
//   Translate_StandardVersion, the five delimiter getters, the Assign*
//   exports again (X12: element separator and segment terminator, the
//   composite separator ISA16 after an ISA; EDIFACT: all five),
//   Translate_IsProgressChanged, Translate_GetProgress, Translate_IsOpen;
// with strip CR LF on and every text copied out at once. It prints MB/s and
// segments/s per file (median and best run), the heap allocations per
// segment, a bare memchr scan of the file for scale and, for X12, the figure
// of a lighter reader (no per-segment Assign* calls, strip CR LF off);
// --engine-only measures the engine's order alone (for profiling).
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex_Core/CoreExports.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"

// Heap allocations of the whole process (the core included): counted while
// a read runs.
namespace {
std::atomic<uint64_t> gAllocations{0};
}
void* operator new(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
// Not inlined: GCC would pair the free inside with the new it cannot see.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

extern "C" TOLVEX_CORE_EXPORT int32_t LogExternalError(int32_t, int32_t severity, const char*, const char*, int32_t,
                                                       uint32_t code, const char*, const char*, const char*,
                                                       const char*) {
  std::fprintf(stderr, "report: severity %d code 0x%08" PRIX32 "\n", severity, code);
  return severity == 3 ? static_cast<int32_t>(code) : 0;
}
extern "C" TOLVEX_CORE_EXPORT void LogExternalString(int32_t, int32_t, const char*, const char*, int32_t, const char*) {
}

namespace {

using tolvex::core::CoreExports;

// Segments ended by terminator and a line feed: header, then messages from
// body(add, number) until the text holds about bytes, then trailer(number).
template <class Body, class Trailer>
std::string Generate(size_t bytes, const char* header, const char* terminator, Body&& body, Trailer&& trailer) {
  std::string out;
  out.reserve(bytes + 4096);
  out += header;
  unsigned number = 0;
  int segments = 0;
  auto add = [&](const char* s) {
    out += s;
    out += terminator;
    ++segments;
  };
  while (out.size() < bytes) {
    segments = 0;
    body(add, ++number, segments);
  }
  out += trailer(number);
  return out;
}

// An interchange of invoices, segments ended by "~" and a line feed.
std::string GenerateX12(size_t bytes) {
  const char* header =
      "ISA*00*          *00*          *ZZ*TOLVEXSUPPLIER *ZZ*TOLVEXBUYER    *240115*1030*U*00401*000000101*0*P*>~\n"
      "GS*IN*TOLVEXSUPPLIER*TOLVEXBUYER*20240115*1030*101*X*004010~\n";
  auto body = [](auto& add, unsigned set, const int& segments) {
    char buf[256];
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
      std::snprintf(buf, sizeof buf, "IT1*%u*%u*EA*%u.50**VP*HX-%03u*UP*0123456789%02u", line, line * 4, line + 2, line,
                    line);
      add(buf);
      add("PID*F****Hex key set, 9 pieces");
      add("SLN*1**I*10*EA*2.50*CT>CA*VP>ABC");
    }
    add("TDS*16050");
    add("CAD*M****UPSN*UPS Ground");
    add("CTT*6");
    std::snprintf(buf, sizeof buf, "SE*%d*%04u", segments + 1, set % 10000);
    add(buf);
  };
  return Generate(bytes, header, "~\n", body, [](unsigned) { return std::string("GE*1*101~\nIEA*1*000000101~\n"); });
}

// An interchange of orders with a service string advice, composites and
// released characters, segments ended by "'" and a line feed.
std::string GenerateEdifact(size_t bytes) {
  const char* header = "UNA:+.? '\nUNB+UNOC:3+5412345000013:14+8712345000017:14+240115:1030+100001'\n";
  auto body = [](auto& add, unsigned message, const int& segments) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "UNH+%u+ORDERS:D:96A:UN:EAN008", message);
    add(buf);
    std::snprintf(buf, sizeof buf, "BGM+220+PO%07u+9", message);
    add(buf);
    add("DTM+137:20240115:102");
    add("DTM+2:20240122:102");
    add("FTX+ZZZ+++Deliver to dock 4?+5, ring twice?: gate code 12?'34");
    add("NAD+BY+5412345000013::9++Harbour Hardware Ltd+12 Quay Street+Portsmouth++03801+US");
    add("RFF+API:BUYER01");
    add("NAD+SU+8712345000017::9");
    add("CUX+2:EUR:9");
    for (unsigned line = 1; line <= 6; ++line) {
      std::snprintf(buf, sizeof buf, "LIN+%u++40008621414%02u:SRS", line, line);
      add(buf);
      add("PIA+1+HX-001:SA");
      add("IMD+F++:::Hex key set, 9 pieces");
      std::snprintf(buf, sizeof buf, "QTY+21:%u", line * 4);
      add(buf);
      add("PRI+AAA:2.50:CT");
    }
    add("UNS+S");
    add("CNT+2:6");
    std::snprintf(buf, sizeof buf, "UNT+%d+%u", segments + 1, message);
    add(buf);
  };
  return Generate(bytes, header, "'\n", body,
                  [](unsigned messages) { return "UNZ+" + std::to_string(messages) + "+100001'\n"; });
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Run {
  double seconds = 0;
  double cpu = 0;  // CPU time of this thread: the figure for one core
  long segments = 0;
  uint64_t allocations = 0;
  uint64_t checksum = 0;
};

// The engine's copy of a text it was handed: kept in a buffer that grows
// once. Most texts are a few characters: they are copied a byte at a time up
// to their zero byte; what is left of a longer one goes by its length.
struct Copy {
  static constexpr size_t kShort = 16;
  std::vector<char> buffer = std::vector<char>(64);
  size_t size = 0;
  void Take(const void* p) {
    const char* s = p ? static_cast<const char*>(p) : "";
    char* d = buffer.data();
    for (size_t i = 0; i < kShort; ++i)
      if ((d[i] = s[i]) == '\0') {
        size = i;
        return;
      }
    const size_t rest = std::strlen(s + kShort);
    size = kShort + rest;
    if (size + 1 > buffer.size()) {
      buffer.resize(2 * (size + 1));
      d = buffer.data();
      std::memcpy(d, s, kShort);
    }
    std::memcpy(d + kShort, s + kShort, rest + 1);
  }
  const char* c_str() const { return buffer.data(); }
  bool Is(std::string_view text) const {
    return size == text.size() && std::memcmp(buffer.data(), text.data(), size) == 0;
  }
};

struct Copies {
  Copy tag, terminator, separator, raw, value, component, version;
  Copy element, segment, composite, release, decimal;
};

int32_t Number(const void* p) { return p ? *static_cast<const int32_t*>(p) : 0; }

// Translate_Init to Translate_Reset as the engine does them for one interchange.
void* OpenInterchange(const CoreExports& c, void* instance, const std::string& path, int32_t strip) {
  void* h = nullptr;
  c.Translate_Init(instance, &h);
  c.Translate_StripCRLF(h, strip);
  if (c.Translate_Open(h, path.c_str()) != 0) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  c.Translate_SetProgressStep(h, 5);
  const char* agency = nullptr;
  c.Translate_GetAgencyCode(h, &agency);
  bool edifact = agency && std::strcmp(agency, "UN") == 0;
  c.Translate_Setup(h, 1, 102, 17, 1, strip);
  if (edifact) {
    c.Translate_AssignDataElementTerminator(h, "+");
    c.Translate_AssignDataSegmentTerminator(h, "'");
    c.Translate_AssignCompositeTerminator(h, ":");
    c.Translate_AssignReleaseIndicator(h, "?");
    c.Translate_AssignDecimalNotation(h, ".");
  }
  c.Translate_Reset(h);
  return h;
}

// Reads every segment of path: the engine's loop around Translate_NoMoreSegments
// and Translate_GetNextSegment (retrying a version change); segment(h, tag,
// run) asks for the rest of each segment.
template <class Segment>
Run Drive(const CoreExports& c, void* instance, const std::string& path, int32_t strip, Segment&& segment) {
  Run run;
  std::string version;
  version.reserve(32);
  char versionBuffer[30] = {};
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  void* h = OpenInterchange(c, instance, path, strip);
  uint64_t allocationsBefore = gAllocations.load(std::memory_order_relaxed);
  for (;;) {
    int32_t none = 1;
    c.Translate_NoMoreSegments(h, &none);
    if (none) break;
    int r = c.Translate_GetNextSegment(h, version.c_str());
    if (r == TOLVEX_CORE_VERSION_CHANGED) {
      c.Translate_StandardVersion(h, versionBuffer);
      version.assign(versionBuffer);
      continue;
    }
    if (r != 0) {
      std::fprintf(stderr, "reading stopped: %d\n", r);
      std::exit(1);
    }
    void* p = nullptr;
    c.SegmentInfo(h, TOLVEX_SEGINFO_TAG, &p, 0, 0, 0, 0);
    if (!p) continue;
    segment(h, static_cast<const char*>(p), run);
    ++run.segments;
  }
  run.allocations = gAllocations.load(std::memory_order_relaxed) - allocationsBefore;
  c.Translate_End(instance, h);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = CpuSeconds() - cpuStart;
  return run;
}

bool IsEdifact(const CoreExports& c, void* instance, const std::string& path) {
  void* h = OpenInterchange(c, instance, path, 1);
  const char* agency = nullptr;
  c.Translate_GetAgencyCode(h, &agency);
  bool edifact = agency && std::strcmp(agency, "UN") == 0;
  c.Translate_End(instance, h);
  return edifact;
}

// Every segment in the engine library's call order.
Run ReadEngineOrder(const CoreExports& c, void* instance, const std::string& path) {
  const bool edifact = IsEdifact(c, instance, path);
  Copies k;
  char versionBuffer[30] = {};
  return Drive(c, instance, path, 1, [&](void* h, const char* tag, Run& run) {
    void* p = nullptr;
    k.tag.Take(tag);
    c.SegmentInfo(h, TOLVEX_SEGINFO_RESERVED, &p, 0, 0, 0, 0);
    run.checksum += static_cast<uint32_t>(Number(p));
    c.SegmentInfo(h, TOLVEX_SEGINFO_TERMINATOR, &p, 0, 0, 0, 0);
    k.terminator.Take(p);
    c.SegmentInfo(h, TOLVEX_SEGINFO_SEPARATOR, &p, 0, 0, 0, 0);
    k.separator.Take(p);
    c.SegmentInfo(h, TOLVEX_SEGINFO_RAW, &p, 0, 0, 0, 0);
    k.raw.Take(p);
    c.SegmentInfo(h, TOLVEX_SEGINFO_ORDINAL, &p, 0, 0, 0, 0);
    run.checksum += static_cast<uint32_t>(Number(p));
    c.SegmentInfo(h, TOLVEX_SEGINFO_STATUS, &p, 0, 0, 0, 0);
    run.checksum += static_cast<uint32_t>(Number(p));
    c.SegmentInfo(h, TOLVEX_SEGINFO_COUNT, &p, 0, 0, 0, 0);
    const int32_t count = Number(p);
    for (int32_t e = 1; e <= count; ++e) {
      c.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_VALUE, 0, 0);
      k.value.Take(p);
      run.checksum += k.value.size;
      c.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_COMPONENT_COUNT, 0, 0);
      const int32_t components = Number(p);
      for (int32_t n = 1; n <= components; ++n) {
        c.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_COMPONENT, n, TOLVEX_ELEMENT_VALUE);
        k.component.Take(p);
        run.checksum += k.component.size;
      }
    }
    c.Translate_StandardVersion(h, versionBuffer);
    k.version.Take(versionBuffer);
    const char* text = nullptr;
    c.Translate_GetElementTerminator(h, &text);
    k.element.Take(text);
    c.Translate_GetSegmentTerminator(h, &text);
    k.segment.Take(text);
    c.Translate_GetCompositeTerminator(h, &text);
    k.composite.Take(text);
    c.Translate_GetReleaseIndicator(h, &text);
    k.release.Take(text);
    c.Translate_GetDecimalIndicator(h, &text);
    k.decimal.Take(text);
    c.Translate_AssignDataElementTerminator(h, k.element.c_str());
    c.Translate_AssignDataSegmentTerminator(h, k.segment.c_str());
    if (edifact) {
      c.Translate_AssignCompositeTerminator(h, k.composite.c_str());
      c.Translate_AssignReleaseIndicator(h, k.release.c_str());
      c.Translate_AssignDecimalNotation(h, k.decimal.c_str());
    } else if (k.tag.Is("ISA") && count >= 16) {
      c.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, 16, TOLVEX_ELEMENT_VALUE, 0, 0);
      k.value.Take(p);
      c.Translate_AssignCompositeTerminator(h, k.value.c_str());
    }
    int32_t changed = 0, progress = 0, open = 0;
    c.Translate_IsProgressChanged(h, &changed);
    c.Translate_GetProgress(h, &progress);
    c.Translate_IsOpen(h, &open);
    run.checksum += static_cast<uint32_t>(progress + open) + k.raw.size + static_cast<unsigned char>(k.tag.c_str()[0]);
  });
}

// The lighter reader: no per-segment Assign* calls, strip CR LF off and
// nothing copied.
Run ReadLight(const CoreExports& c, void* instance, const std::string& path) {
  char versionBuffer[30] = {};
  return Drive(c, instance, path, 0, [&](void* h, const char* tag, Run& run) {
    void* p = nullptr;
    run.checksum += static_cast<unsigned char>(tag[0]);
    for (int32_t type : {2, 3, 4, 5, 6, 9}) {
      c.SegmentInfo(h, type, &p, 0, 0, 0, 0);
      if (type == 3 || type == 4 || type == 5)
        run.checksum += static_cast<unsigned char>(*static_cast<const char*>(p));
      else
        run.checksum += static_cast<uint32_t>(*static_cast<int32_t*>(p));
    }
    c.SegmentInfo(h, TOLVEX_SEGINFO_COUNT, &p, 0, 0, 0, 0);
    int32_t count = *static_cast<int32_t*>(p);
    for (int32_t e = 1; e <= count; ++e) {
      c.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_VALUE, 0, 0);
      run.checksum += static_cast<unsigned char>(*static_cast<const char*>(p));
      c.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_COMPONENT_COUNT, 0, 0);
      int32_t components = *static_cast<int32_t*>(p);
      for (int32_t n = 1; n <= components; ++n) {
        c.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_COMPONENT, n, TOLVEX_ELEMENT_VALUE);
        run.checksum += static_cast<unsigned char>(*static_cast<const char*>(p));
      }
    }
    c.Translate_StandardVersion(h, versionBuffer);
    const char* text = nullptr;
    c.Translate_GetElementTerminator(h, &text);
    c.Translate_GetSegmentTerminator(h, &text);
    if (tag[0] == 'I' && tag[1] == 'S' && tag[2] == 'A' && !tag[3]) c.Translate_AssignCompositeTerminator(h, ">");
    int32_t changed = 0, progress = 0;
    c.Translate_IsProgressChanged(h, &changed);
    if (changed) c.Translate_GetProgress(h, &progress);
  });
}

// For scale: the file read in 64 KB pieces and every terminator found with memchr.
Run ScanWithMemchr(const std::string& path, char terminator) {
  Run run;
  static char buffer[64 * 1024];
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return run;
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    const char* p = buffer;
    const char* end = buffer + n;
    while (const void* hit = std::memchr(p, terminator, static_cast<size_t>(end - p))) {
      ++run.segments;
      p = static_cast<const char*>(hit) + 1;
    }
  }
  std::fclose(f);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = CpuSeconds() - cpuStart;
  return run;
}

template <class Read>
Run Best(int runs, Read&& read) {
  Run best;
  for (int i = 0; i < runs; ++i) {
    Run r = read();
    if (best.cpu == 0 || r.cpu < best.cpu) best = r;
  }
  return best;
}

void Print(const char* what, const Run& r, double megabytes) {
  std::printf("%-34s %8.1f MB/s %7.2f M segments/s  (CPU %.3f s, wall %.1f MB/s, %.3f allocations/segment)\n", what,
              megabytes / r.cpu, static_cast<double>(r.segments) / 1e6 / r.cpu, r.cpu, megabytes / r.seconds,
              r.segments ? static_cast<double>(r.allocations) / static_cast<double>(r.segments) : 0.0);
}

struct Input {
  std::string path;
  double megabytes = 0;
  char terminator = '~';
  bool edifact = false;
};

void Measure(const CoreExports& c, void* instance, const Input& in, int runs, bool engineOnly) {
  std::printf("%s (%.1f MB)\n", in.path.c_str(), in.megabytes);
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    Run r = ReadEngineOrder(c, instance, in.path);
    std::printf("  run %d: %.1f MB/s (%ld segments, checksum %" PRIu64 ")\n", i + 1, in.megabytes / r.cpu, r.segments,
                r.checksum);
    all.push_back(r);
  }
  // The median run (by CPU time) and the best one: on a busy machine the
  // best is the figure least disturbed by others.
  std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.cpu < b.cpu; });
  const Run& median = all[all.size() / 2];
  Print(in.edifact ? "EDIFACT, engine order (median):" : "X12, engine order (median):", median, in.megabytes);
  Print(in.edifact ? "EDIFACT, engine order (best):" : "X12, engine order (best):", all.front(), in.megabytes);
  if (engineOnly) return;
  if (!in.edifact)
    Print("X12, lighter reader:", Best(runs, [&] { return ReadLight(c, instance, in.path); }), in.megabytes);
  Run scan = Best(runs, [&] { return ScanWithMemchr(in.path, in.terminator); });
  Print("bare memchr scan of the file:", scan, in.megabytes);
  std::printf("%-34s %8.1f x\n", "engine order (best) / memchr scan:", all.front().cpu / scan.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 50;
  int runs = 5;
  bool keep = false;
  bool engineOnly = false;
  std::string given;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--mb") && i + 1 < argc)
      mb = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--keep"))
      keep = true;
    else if (!std::strcmp(argv[i], "--engine-only"))
      engineOnly = true;
    else if (!std::strcmp(argv[i], "--file") && i + 1 < argc)
      given = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: tolvex-core-bench [--mb N] [--runs N] [--keep] [--engine-only] [--file interchange]\n");
      return 2;
    }
  }
  if (runs < 1) runs = 1;
  void* core = tolvex::LoadLibrary("Tolvex_Core.DLL");
  if (!core) {
    std::fprintf(stderr, "cannot load Tolvex_Core: %s\n", tolvex::LastModuleError().c_str());
    return 1;
  }
  CoreExports c;
  if (!c.Bind(core, [](const char* name) { std::fprintf(stderr, "the core lacks %s\n", name); })) return 1;

  c.InitDLL(dlopen(nullptr, RTLD_LAZY));
  void* instance = nullptr;
  c.EngineInstance(&instance, 1);

  std::string folder = tolvex::TempPath() + "tolvex-core-bench-" + std::to_string(getpid());
  std::vector<Input> inputs;
  if (!given.empty()) {
    Input in;
    in.path = given;
    in.megabytes = static_cast<double>(tolvex::FileSize(given)) / 1e6;
    char head[128] = {};
    if (FILE* f = std::fopen(given.c_str(), "rb")) {
      size_t n = std::fread(head, 1, sizeof head - 1, f);
      head[n] = '\0';
      std::fclose(f);
    }
    in.edifact = head[0] == 'U' && head[1] == 'N';
    in.terminator = in.edifact ? '\'' : (std::strlen(head) > 105 ? head[105] : '~');
    inputs.push_back(in);
    keep = true;
  } else {
    tolvex::CreateDirectories(folder);
    for (bool edifact : {false, true}) {
      Input in;
      in.edifact = edifact;
      in.terminator = edifact ? '\'' : '~';
      in.path = folder + (edifact ? "/bench.edi" : "/bench.x12");
      std::string data = edifact ? GenerateEdifact(mb * 1000 * 1000) : GenerateX12(mb * 1000 * 1000);
      in.megabytes = static_cast<double>(data.size()) / 1e6;
      if (!tolvex::WriteWholeFile(in.path, data)) {
        std::fprintf(stderr, "cannot write %s\n", in.path.c_str());
        return 1;
      }
      inputs.push_back(in);
    }
  }
  for (const Input& in : inputs) Measure(c, instance, in, runs, engineOnly);
  if (!keep) {
    for (const Input& in : inputs) tolvex::RemoveFile(in.path);
    rmdir(folder.c_str());
  }
  c.EngineTerminate(instance);
  c.TermDLL();
  return 0;
}
