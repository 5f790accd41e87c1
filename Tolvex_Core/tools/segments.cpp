// tolvex-segments <file>: reads an EDI interchange through the translation
// core's exports, in the engine library's call order, and prints the agency,
// the delimiters and every segment (tag and elements, one segment per line).
//
// The program stands in for the engine library: it exports LogExternalError
// and LogExternalString, which the core finds in the module handle given to
// InitDLL, and prints the problems the core reports on stderr.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "Tolvex_Core/TolvexCore.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"

extern "C" {
TOLVEX_CORE_EXPORT int32_t LogExternalError(int32_t context, int32_t severity, const char* text,
                                            const char* sourceFile, int32_t line, uint32_t code,
                                            const char* t1, const char* t2, const char* t3, const char* t4);
TOLVEX_CORE_EXPORT void LogExternalString(int32_t level, int32_t detail, const char* operation,
                                          const char* sourceFile, int32_t line, const char* text);
}

namespace {

bool gErrors = false;

std::string Escaped(const char* s) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; ++p) {
    switch (*p) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (*p < 0x20 || *p == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", *p);
          out += hex;
        } else {
          out += static_cast<char>(*p);
        }
    }
  }
  return out;
}

struct Core {
  void* module = nullptr;
  TolvexCore_InitDLL InitDLL = nullptr;
  TolvexCore_TermDLL TermDLL = nullptr;
  TolvexCore_EngineInstance EngineInstance = nullptr;
  TolvexCore_EngineTerminate EngineTerminate = nullptr;
  TolvexCore_Translate_Init Init = nullptr;
  TolvexCore_Translate_End End = nullptr;
  TolvexCore_Translate_StripCRLF StripCRLF = nullptr;
  TolvexCore_Translate_Open Open = nullptr;
  TolvexCore_Translate_SetProgressStep SetProgressStep = nullptr;
  TolvexCore_Translate_GetText GetAgencyCode = nullptr;
  TolvexCore_Translate_Setup Setup = nullptr;
  TolvexCore_Translate_Reset Reset = nullptr;
  TolvexCore_Translate_Flag NoMoreSegments = nullptr;
  TolvexCore_Translate_GetNextSegment GetNextSegment = nullptr;
  TolvexCore_SegmentInfo SegmentInfo = nullptr;
  TolvexCore_Translate_StandardVersion StandardVersion = nullptr;
  TolvexCore_Translate_GetText GetElementTerminator = nullptr, GetSegmentTerminator = nullptr,
                               GetCompositeTerminator = nullptr, GetReleaseIndicator = nullptr,
                               GetDecimalIndicator = nullptr;
  TolvexCore_Translate_AssignText AssignElement = nullptr, AssignSegment = nullptr, AssignComposite = nullptr,
                                  AssignRelease = nullptr, AssignDecimal = nullptr;
  TolvexCore_Translate_Flag IsProgressChanged = nullptr, GetProgress = nullptr, IsOpen = nullptr;

  template <class F>
  bool Bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(tolvex::GetProcAddress(module, name));
    if (!slot) std::fprintf(stderr, "tolvex-segments: the core lacks %s\n", name);
    return slot != nullptr;
  }

  bool Load() {
    module = tolvex::LoadLibrary("Tolvex_Core.DLL");
    if (!module) {
      std::fprintf(stderr, "tolvex-segments: cannot load Tolvex_Core: %s\n", tolvex::LastModuleError().c_str());
      return false;
    }
    return Bind(InitDLL, "InitDLL") && Bind(TermDLL, "TermDLL") && Bind(EngineInstance, "EngineInstance") &&
           Bind(EngineTerminate, "EngineTerminate") && Bind(Init, "Translate_Init") && Bind(End, "Translate_End") &&
           Bind(StripCRLF, "Translate_StripCRLF") && Bind(Open, "Translate_Open") &&
           Bind(SetProgressStep, "Translate_SetProgressStep") && Bind(GetAgencyCode, "Translate_GetAgencyCode") &&
           Bind(Setup, "Translate_Setup") && Bind(Reset, "Translate_Reset") &&
           Bind(NoMoreSegments, "Translate_NoMoreSegments") && Bind(GetNextSegment, "Translate_GetNextSegment") &&
           Bind(SegmentInfo, "SegmentInfo") && Bind(StandardVersion, "Translate_StandardVersion") &&
           Bind(GetElementTerminator, "Translate_GetElementTerminator") &&
           Bind(GetSegmentTerminator, "Translate_GetSegmentTerminator") &&
           Bind(GetCompositeTerminator, "Translate_GetCompositeTerminator") &&
           Bind(GetReleaseIndicator, "Translate_GetReleaseIndicator") &&
           Bind(GetDecimalIndicator, "Translate_GetDecimalIndicator") &&
           Bind(AssignElement, "Translate_AssignDataElementTerminator") &&
           Bind(AssignSegment, "Translate_AssignDataSegmentTerminator") &&
           Bind(AssignComposite, "Translate_AssignCompositeTerminator") &&
           Bind(AssignRelease, "Translate_AssignReleaseIndicator") &&
           Bind(AssignDecimal, "Translate_AssignDecimalNotation") &&
           Bind(IsProgressChanged, "Translate_IsProgressChanged") && Bind(GetProgress, "Translate_GetProgress") &&
           Bind(IsOpen, "Translate_IsOpen");
  }
};

std::string GetText(TolvexCore_Translate_GetText get, void* h) {
  const char* text = nullptr;
  return get(h, &text) == 0 && text ? std::string(text) : std::string();
}

const char* InfoText(Core& core, void* h, int32_t type, int32_t pos = 0, int32_t kind = 0, int32_t cpos = 0,
                     int32_t ckind = 0) {
  void* p = nullptr;
  if (core.SegmentInfo(h, type, &p, pos, kind, cpos, ckind) != 0 || !p) return "";
  return static_cast<const char*>(p);
}

int32_t InfoNumber(Core& core, void* h, int32_t type, int32_t pos = 0, int32_t kind = 0) {
  void* p = nullptr;
  if (core.SegmentInfo(h, type, &p, pos, kind, 0, 0) != 0 || !p) return 0;
  return *static_cast<int32_t*>(p);
}

void PrintDelimiters(Core& core, void* h, const std::string& agency) {
  std::printf("Agency: %s\n", agency.c_str());
  std::printf("Element separator: \"%s\"\n", Escaped(GetText(core.GetElementTerminator, h).c_str()).c_str());
  std::printf("Segment terminator: \"%s\"\n", Escaped(GetText(core.GetSegmentTerminator, h).c_str()).c_str());
  std::printf("Composite separator: \"%s\"\n", Escaped(GetText(core.GetCompositeTerminator, h).c_str()).c_str());
  std::printf("Release indicator: \"%s\"\n", Escaped(GetText(core.GetReleaseIndicator, h).c_str()).c_str());
  std::printf("Decimal notation: \"%s\"\n", Escaped(GetText(core.GetDecimalIndicator, h).c_str()).c_str());
}

}  // namespace

extern "C" int32_t LogExternalError(int32_t, int32_t severity, const char*, const char*, int32_t, uint32_t code,
                                    const char* t1, const char* t2, const char* t3, const char* t4) {
  const char* level = severity == 3 ? "error" : severity == 2 ? "warning" : "notice";
  std::fprintf(stderr, "tolvex-segments: %s 0x%08" PRIX32, level, code);
  for (const char* t : {t1, t2, t3, t4})
    if (t && *t) std::fprintf(stderr, " [%s]", Escaped(t).c_str());
  std::fprintf(stderr, "\n");
  // Findings do not stop the listing; failures of the input still end it.
  if (severity == 3) gErrors = true;
  return 0;
}

extern "C" void LogExternalString(int32_t, int32_t, const char*, const char*, int32_t, const char* text) {
  if (std::getenv("TOLVEX_SEGMENTS_LOG")) std::fprintf(stderr, "log: %s\n", text ? text : "");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvex-segments <file>\n");
    return 2;
  }
  Core core;
  if (!core.Load()) return 1;
  void* self = dlopen(nullptr, RTLD_LAZY);
  core.InitDLL(self);

  void* instance = nullptr;
  void* h = nullptr;
  core.EngineInstance(&instance, 1);
  if (!instance || core.Init(instance, &h) != 0) {
    std::fprintf(stderr, "tolvex-segments: cannot make a translator\n");
    return 1;
  }
  int status = 0;
  core.StripCRLF(h, 0);
  int r = core.Open(h, argv[1]);
  if (r != 0) {
    std::fprintf(stderr, "tolvex-segments: cannot open %s (result %d)\n", argv[1], r);
    status = 1;
  } else {
    core.SetProgressStep(h, 5);
    std::string agency = GetText(core.GetAgencyCode, h);
    // The usual interchange header: ISA01 to ISA16, 102 characters after "ISA".
    core.Setup(h, 1, 102, 17, 1, 0);
    if (agency == "UN") {
      // EDIFACT delimiters until a service string advice says otherwise.
      core.AssignElement(h, "+");
      core.AssignSegment(h, "'");
      core.AssignComposite(h, ":");
      core.AssignRelease(h, "?");
      core.AssignDecimal(h, ".");
    }
    core.Reset(h);
    std::string version;
    bool headerPrinted = false;
    long segments = 0;
    int32_t progress = 0;
    for (;;) {
      int32_t none = 1;
      if (core.NoMoreSegments(h, &none) != 0 || none) break;
      r = core.GetNextSegment(h, version.c_str());
      if (r == TOLVEX_CORE_VERSION_CHANGED) {
        char v[30] = {};
        core.StandardVersion(h, v);
        version = v;
        continue;
      }
      if (r != 0 && r != TOLVEX_CORE_SECURITY_SEGMENT) {
        std::fprintf(stderr, "tolvex-segments: reading stopped (result %d)\n", r);
        status = 1;
        break;
      }
      void* p = nullptr;
      core.SegmentInfo(h, TOLVEX_SEGINFO_TAG, &p, 0, 0, 0, 0);
      if (!p) continue;  // the input ended
      std::string tag = InfoText(core, h, TOLVEX_SEGINFO_TAG);
      int32_t ordinal = InfoNumber(core, h, TOLVEX_SEGINFO_ORDINAL);
      int32_t segStatus = InfoNumber(core, h, TOLVEX_SEGINFO_STATUS);
      int32_t count = InfoNumber(core, h, TOLVEX_SEGINFO_COUNT);
      std::string line = std::to_string(ordinal) + " " + (segStatus ? "(" + std::to_string(segStatus) + ") " +
                                                                           Escaped(InfoText(core, h, TOLVEX_SEGINFO_RAW))
                                                                     : Escaped(tag.c_str()));
      std::string isa16;
      for (int32_t e = 1; e <= count; ++e) {
        std::string value = InfoText(core, h, TOLVEX_SEGINFO_ELEMENT, e, TOLVEX_ELEMENT_VALUE);
        int32_t components = InfoNumber(core, h, TOLVEX_SEGINFO_ELEMENT, e, TOLVEX_ELEMENT_COMPONENT_COUNT);
        if (e == 16) isa16 = value;
        if (components == 0) {
          line += " [" + Escaped(value.c_str()) + "]";
          // Captured binary data: tell its size; the file is ours to remove.
          if (value.rfind("{EXPORTED:", 0) == 0 && value.size() > 11 && value.back() == '}') {
            std::string file = value.substr(10, value.size() - 11);
            line += " (" + std::to_string(tolvex::FileSize(file)) + " bytes)";
            tolvex::RemoveFile(file);
          }
        } else {
          line += " {";
          for (int32_t c = 1; c <= components; ++c) {
            if (c > 1) line += "|";
            line += Escaped(InfoText(core, h, TOLVEX_SEGINFO_ELEMENT, e, TOLVEX_ELEMENT_COMPONENT, c,
                                     TOLVEX_ELEMENT_VALUE));
          }
          line += "}";
        }
      }
      if (tag == "ISA" && !isa16.empty()) core.AssignComposite(h, isa16.c_str());
      if (!headerPrinted) {
        PrintDelimiters(core, h, agency);
        headerPrinted = true;
      }
      std::printf("%s\n", line.c_str());
      ++segments;
      int32_t changed = 0;
      core.IsProgressChanged(h, &changed);
      if (changed) core.GetProgress(h, &progress);
    }
    if (!headerPrinted) PrintDelimiters(core, h, agency);
    std::printf("%ld segments\n", segments);
  }
  core.End(instance, h);
  core.EngineTerminate(instance);
  core.TermDLL();
  return status != 0 || gErrors ? 1 : 0;
}
