// Fuzz target: an input is one byte of reading options followed by the
// content of an EDI file, read through the exports in the engine's call order.
// Every SegmentInfo selector is queried; security segments export a block and
// push it back as a decrypted input. A read that does not end within a bound
// proportional to the input is a hang and aborts.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tolvex_Core/TolvexCore.h"
#include "platform/fs/file.h"

namespace {

bool gAnswerZero = false;

struct Setup {
  void* instance = nullptr;
  std::string path;
  Setup() {
    std::string dir = tolvex::TempPath();
    path = dir + "tolvex-core-fuzz-" + std::to_string(getpid()) + ".edi";
    InitDLL(dlopen(nullptr, RTLD_LAZY));
    EngineInstance(&instance, 77);
  }
};

Setup& Once() {
  static Setup* s = new Setup;
  return *s;
}

void RemoveMarkers(const std::string& value) {
  if (value.rfind("{EXPORTED:", 0) == 0 && value.size() > 11 && value.back() == '}')
    tolvex::RemoveFile(value.substr(10, value.size() - 11));
}

// Every byte the layout of the current segment points to (the sanitizers
// see a read out of bounds); the sum keeps the reads.
size_t ReadLayout(void* h) {
  const TolvexSegmentLayout* layout = nullptr;
  if (Translate_GetSegmentLayout(h, &layout) != 0 || !layout) return 0;
  size_t sum = std::strlen(layout->tag) + std::strlen(layout->terminator) + std::strlen(layout->separator);
  auto bytes = [&sum](const char* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(p[i]);
  };
  bytes(layout->raw, layout->rawLength);
  for (int32_t e = 0; e < layout->elementCount; ++e) {
    const TolvexItemView& element = layout->elements[e];
    bytes(element.value, element.valueLength);
    for (int32_t c = 0; c < element.componentCount; ++c)
      bytes(element.components[c].value, element.components[c].valueLength);
  }
  return sum;
}

// Reads every field of the current segment, as the engine and worse callers do.
void Inspect(void* h) {
  static volatile size_t kept = 0;
  kept = kept + ReadLayout(h);
  void* p = nullptr;
  for (int32_t type = 0; type <= 10; ++type) SegmentInfo(h, type, &p, 0, 0, 0, 0);
  if (SegmentInfo(h, TOLVEX_SEGINFO_COUNT, &p, 0, 0, 0, 0) != 0 || !p) return;
  int32_t count = *static_cast<int32_t*>(p);
  for (int32_t e = 0; e <= count + 1; ++e) {
    for (int32_t kind = 0; kind <= 12; ++kind) SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, kind, 1, 3);
    if (SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_VALUE, 0, 0) == 0 && p)
      RemoveMarkers(static_cast<const char*>(p));
    if (SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, TOLVEX_ELEMENT_COMPONENT_COUNT, 0, 0) != 0 || !p) continue;
    int32_t components = *static_cast<int32_t*>(p);
    for (int32_t c = 0; c <= components + 1; ++c)
      for (int32_t kind = 0; kind <= 11; ++kind) SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &p, e, 11, c, kind);
  }
}

}  // namespace

extern "C" TOLVEX_CORE_EXPORT int32_t LogExternalError(int32_t, int32_t severity, const char*, const char*, int32_t,
                                                       uint32_t code, const char*, const char*, const char*,
                                                       const char*) {
  if (gAnswerZero) return 0;
  return severity == 3 ? static_cast<int32_t>(code) : 0;
}

extern "C" TOLVEX_CORE_EXPORT void LogExternalString(int32_t, int32_t, const char*, const char*, int32_t, const char*) {
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Setup& s = Once();
  const uint8_t options = data[0];
  if (!tolvex::WriteWholeFile(s.path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1))) return 0;
  gAnswerZero = options & 2;

  void* h = nullptr;
  if (Translate_Init(s.instance, &h) != 0) return 0;
  int32_t strip = options & 1;
  Translate_StripCRLF(h, strip);
  if (Translate_Open(h, s.path.c_str()) == 0) {
    Translate_SetProgressStep(h, (options >> 4) & 7);
    const char* agency = nullptr;
    Translate_GetAgencyCode(h, &agency);
    Translate_Setup(h, (options & 4) ? 0 : 1, 102, 17, 1, strip);
    if (agency && std::strcmp(agency, "UN") == 0 && (options & 8)) {
      Translate_AssignDataElementTerminator(h, "+");
      Translate_AssignDataSegmentTerminator(h, "'");
      Translate_AssignCompositeTerminator(h, ":");
      Translate_AssignReleaseIndicator(h, "?");
      Translate_AssignDecimalNotation(h, ".");
    }
    Translate_Reset(h);
    std::string version;
    const size_t bound = 4 * size + 256;
    size_t calls = 0;
    int pushes = 0;
    for (;;) {
      int32_t none = 1;
      Translate_NoMoreSegments(h, &none);
      if (none) break;
      if (++calls > bound) {
        std::fprintf(stderr, "the read did not end after %zu calls\n", calls);
        std::abort();
      }
      int32_t r = Translate_GetNextSegment(h, version.c_str());
      if (r == TOLVEX_CORE_VERSION_CHANGED) {
        char v[30] = {};
        Translate_StandardVersion(h, v);
        version = v;
        continue;
      }
      if (r != 0 && r != TOLVEX_CORE_SECURITY_SEGMENT) break;
      Inspect(h);
      const char* text = nullptr;
      Translate_GetElementTerminator(h, &text);
      Translate_GetSegmentTerminator(h, &text);
      int32_t flag = 0;
      Translate_IsProgressChanged(h, &flag);
      Translate_GetProgress(h, &flag);
      Translate_IsOpen(h, &flag);
      if (r == TOLVEX_CORE_SECURITY_SEGMENT && pushes < 3) {
        // The engine's security path: export the protected data, push it back.
        char name[260];
        if (Translate_ExportCurrentBlock(h, static_cast<int32_t>(options >> 5) * 7, name) == 0 && name[0]) {
          ++pushes;
          if (Translate_SetText(h, name) != 0) tolvex::RemoveFile(name);
        } else if (name[0]) {
          tolvex::RemoveFile(name);
        }
      }
    }
  }
  Translate_End(s.instance, h);
  return 0;
}
