// tolvex-segments <file>: reads an EDI interchange through the translation
// core's exports, in the engine library's call order, and prints the agency,
// the delimiters and every segment (tag and elements, one segment per line).
//
// The program stands in for the engine library: it exports LogExternalError
// and LogExternalString, which the core finds in the module handle given to
// InitDLL, and prints the problems the core reports on stderr, each with its
// severity, its text from the message library TOLVEX_SEC and its number.
// Exit status 0 when the file was read as an interchange, 1 when it cannot
// be read, is no interchange or reading stopped on an error, 2 for usage.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tolvex_Core/CoreExports.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"

extern "C" {
TOLVEX_CORE_EXPORT int32_t LogExternalError(int32_t context, int32_t severity, const char* text, const char* sourceFile,
                                            int32_t line, uint32_t code, const char* t1, const char* t2, const char* t3,
                                            const char* t4);
TOLVEX_CORE_EXPORT void LogExternalString(int32_t level, int32_t detail, const char* operation, const char* sourceFile,
                                          int32_t line, const char* text);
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

struct Core : tolvex::core::CoreExports {
  void* module = nullptr;

  bool Load() {
    module = tolvex::LoadLibrary("Tolvex_Core.DLL");
    if (!module) {
      std::fprintf(stderr, "tolvex-segments: cannot load Tolvex_Core: %s\n", tolvex::LastModuleError().c_str());
      return false;
    }
    return Bind(module, [](const char* name) { std::fprintf(stderr, "tolvex-segments: the core lacks %s\n", name); });
  }
};

// The message library; null when it cannot be loaded (reports then show
// their numbers alone).
void* Messages() {
  static void* library = tolvex::LoadLibrary("TOLVEX_SEC.DLL");
  return library;
}

// The number of a reported code: the code without its argument-count bits.
uint32_t MessageNumber(uint32_t code) {
  for (uint32_t bit : {0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u})
    if (code & bit) return code & ~bit;
  return code;
}

// How many detail texts the code's bits give its text (bit 31 one ... bit 28 four).
size_t ArgumentCount(uint32_t code) {
  if (code & 0x80000000u) return 1;
  if (code & 0x40000000u) return 2;
  if (code & 0x20000000u) return 3;
  if (code & 0x10000000u) return 4;
  return 0;
}

// The report as a line: the message text with as many detail texts as the
// code says in its places (empty for missing ones), the other details after
// it in parentheses, then the number.
std::string ReportText(uint32_t code, const std::vector<std::string>& details) {
  const uint32_t number = MessageNumber(code);
  const size_t count = std::min(ArgumentCount(code), details.size());
  std::optional<std::string> text;
  if (void* lib = Messages()) text = tolvex::LoadString(lib, number);
  std::vector<std::string> args(details.begin(), details.begin() + static_cast<std::ptrdiff_t>(count));
  std::string line = text ? tolvex::SubstituteArgs(*text, args) : "message " + std::to_string(number);
  for (size_t i = text ? count : 0; i < details.size(); ++i)
    if (!details[i].empty()) line += " (" + details[i] + ")";
  return line + " [" + std::to_string(number) + "]";
}

std::string GetText(int (*get)(void*, const char**), void* h) {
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
  std::printf("Element separator: \"%s\"\n", Escaped(GetText(core.Translate_GetElementTerminator, h).c_str()).c_str());
  std::printf("Segment terminator: \"%s\"\n", Escaped(GetText(core.Translate_GetSegmentTerminator, h).c_str()).c_str());
  std::printf("Composite separator: \"%s\"\n",
              Escaped(GetText(core.Translate_GetCompositeTerminator, h).c_str()).c_str());
  std::printf("Release indicator: \"%s\"\n", Escaped(GetText(core.Translate_GetReleaseIndicator, h).c_str()).c_str());
  std::printf("Decimal notation: \"%s\"\n", Escaped(GetText(core.Translate_GetDecimalIndicator, h).c_str()).c_str());
}

}  // namespace

extern "C" int32_t LogExternalError(int32_t, int32_t severity, const char*, const char*, int32_t, uint32_t code,
                                    const char* t1, const char* t2, const char* t3, const char* t4) {
  const char* level = severity == 3 ? "error" : severity == 2 ? "warning" : "notice";
  std::vector<std::string> details;
  for (const char* t : {t1, t2, t3, t4}) details.push_back(Escaped(t));
  while (!details.empty() && details.back().empty()) details.pop_back();
  std::fprintf(stderr, "tolvex-segments: %s: %s\n", level, ReportText(code, details).c_str());
  // Findings do not stop the listing; failures of the input still end it.
  if (severity == 3) gErrors = true;
  return 0;
}

extern "C" void LogExternalString(int32_t, int32_t, const char*, const char*, int32_t, const char* text) {
  if (std::getenv("TOLVEX_SEGMENTS_LOG")) std::fprintf(stderr, "log: %s\n", text ? text : "");
}

// Why path cannot be read as a file, in words; "" when it can.
std::string Unreadable(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) {
    if (errno == ENOENT) return "there is no such file";
    if (errno == EACCES) return "no permission to reach it";
    return std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
  if (::access(path, R_OK) != 0) return "no permission to read it";
  return "";
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvex-segments <file>\n");
    return 2;
  }
  const char* path = argv[1];
  std::string why = Unreadable(path);
  if (!why.empty()) {
    std::fprintf(stderr, "tolvex-segments: cannot read %s: %s\n", path, why.c_str());
    return 1;
  }
  Core core;
  if (!core.Load()) return 1;
  void* self = dlopen(nullptr, RTLD_LAZY);
  core.InitDLL(self);

  void* instance = nullptr;
  void* h = nullptr;
  core.EngineInstance(&instance, 1);
  if (!instance || core.Translate_Init(instance, &h) != 0) {
    std::fprintf(stderr, "tolvex-segments: cannot make a translator\n");
    return 1;
  }
  int status = 0;
  core.Translate_StripCRLF(h, 0);
  int r = core.Translate_Open(h, path);
  if (r != 0) {
    std::fprintf(stderr, "tolvex-segments: cannot open %s: %s\n", path,
                 ReportText(static_cast<uint32_t>(r), {path}).c_str());
    status = 1;
  } else {
    core.Translate_SetProgressStep(h, 5);
    std::string agency = GetText(core.Translate_GetAgencyCode, h);
    // The usual interchange header: ISA01 to ISA16, 102 characters after "ISA".
    core.Translate_Setup(h, 1, 102, 17, 1, 0);
    if (agency == "UN") {
      // EDIFACT delimiters until a service string advice says otherwise.
      core.Translate_AssignDataElementTerminator(h, "+");
      core.Translate_AssignDataSegmentTerminator(h, "'");
      core.Translate_AssignCompositeTerminator(h, ":");
      core.Translate_AssignReleaseIndicator(h, "?");
      core.Translate_AssignDecimalNotation(h, ".");
    }
    core.Translate_Reset(h);
    std::string version;
    bool headerPrinted = false;
    long segments = 0;
    std::string firstTag;
    int32_t progress = 0;
    for (;;) {
      int32_t none = 1;
      if (core.Translate_NoMoreSegments(h, &none) != 0 || none) break;
      r = core.Translate_GetNextSegment(h, version.c_str());
      if (r == TOLVEX_CORE_VERSION_CHANGED) {
        char v[30] = {};
        core.Translate_StandardVersion(h, v);
        version = v;
        continue;
      }
      if (r != 0 && r != TOLVEX_CORE_SECURITY_SEGMENT) {
        std::fprintf(stderr, "tolvex-segments: reading stopped: %s\n",
                     ReportText(static_cast<uint32_t>(r), {}).c_str());
        status = 1;
        break;
      }
      void* p = nullptr;
      core.SegmentInfo(h, TOLVEX_SEGINFO_TAG, &p, 0, 0, 0, 0);
      if (!p) continue;  // the input ended
      std::string tag = InfoText(core, h, TOLVEX_SEGINFO_TAG);
      if (segments == 0) firstTag = tag;
      int32_t ordinal = InfoNumber(core, h, TOLVEX_SEGINFO_ORDINAL);
      int32_t segStatus = InfoNumber(core, h, TOLVEX_SEGINFO_STATUS);
      int32_t count = InfoNumber(core, h, TOLVEX_SEGINFO_COUNT);
      std::string line =
          std::to_string(ordinal) + " " +
          (segStatus ? "(" + std::to_string(segStatus) + ") " + Escaped(InfoText(core, h, TOLVEX_SEGINFO_RAW))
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
            line += Escaped(
                InfoText(core, h, TOLVEX_SEGINFO_ELEMENT, e, TOLVEX_ELEMENT_COMPONENT, c, TOLVEX_ELEMENT_VALUE));
          }
          line += "}";
        }
      }
      if (tag == "ISA" && !isa16.empty()) core.Translate_AssignCompositeTerminator(h, isa16.c_str());
      if (!headerPrinted) {
        PrintDelimiters(core, h, agency);
        headerPrinted = true;
      }
      std::printf("%s\n", line.c_str());
      ++segments;
      int32_t changed = 0;
      core.Translate_IsProgressChanged(h, &changed);
      if (changed) core.Translate_GetProgress(h, &progress);
    }
    if (!headerPrinted) PrintDelimiters(core, h, agency);
    std::printf("%ld segments\n", segments);
    // An X12 file begins with its header (that is how it was told apart); an
    // EDIFACT one must begin with UNA or UNB.
    if (segments == 0) {
      std::fprintf(stderr, "tolvex-segments: %s is no interchange: no segment could be read\n", path);
      status = 1;
    } else if (agency == "UN" && firstTag != "UNB") {
      std::fprintf(stderr, "tolvex-segments: %s is no interchange: no ISA, UNA or UNB header found\n", path);
      status = 1;
    }
  }
  core.Translate_End(instance, h);
  core.EngineTerminate(instance);
  core.TermDLL();
  return status != 0 || gErrors ? 1 : 0;
}
