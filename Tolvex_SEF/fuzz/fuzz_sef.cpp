// libFuzzer target of the SEF reader and writer: the input is imported as a
// guideline and saved (A); A is imported and saved again (B). It aborts when
// the import of A reports an error the import of the input did not, or when
// A and B differ.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Tolvex_SEF/engine/sefClasses.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "platform/fs/file.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::sef;

namespace {

// Keeps the codes of the error reports (EventNotify2, severity 3 and up).
class ErrorSink : public ole::AutoObject {
 public:
  ErrorSink() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map = ole::DispatchMapBuilder<ErrorSink>({kEngineEventsIid})
                                            .Method(8, "EventNotify2",
                                                    [](ErrorSink& s, int32_t severity, int32_t code, std::string) {
                                                      if (severity >= 3) s.codes.insert(code);
                                                    })
                                            .Build();
    return map;
  }
  std::set<int32_t> codes;
};

struct Pass {
  std::set<int32_t> errors;
  bool imported = false;
  bool saved = false;
  std::string text;  // the saved file
};

Pass ImportAndSave(const std::string& input, const std::string& output) {
  Pass pass;
  auto engine = ole::MakeObject<CsefEngine>();
  auto sink = ole::MakeObject<ErrorSink>();
  ole::ConnectionPoint* cp = nullptr;
  uint32_t cookie = 0;
  if (engine->FindConnectionPoint(kEngineEventsIid, &cp) == S_OK && cp) cp->Advise(sink.get(), &cookie);
  engine->SetOptionProperty(1, 1);  // keep the sections for saving
  try {
    pass.imported = engine->Import(input) >= 0;
  } catch (...) {
  }
  if (pass.imported) {
    try {
      engine->Save(output);
      pass.saved = ReadWholeFile(output, pass.text);
    } catch (...) {
    }
  }
  pass.errors = sink->codes;
  if (cp) cp->Unadvise(cookie);
  return pass;
}

std::string Folder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? std::string(t) : std::string("/tmp");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  const std::string input = folder + "/fuzz_in.sef", a = folder + "/fuzz_a.sef", b = folder + "/fuzz_b.sef";
  if (!WriteWholeFile(input, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  Pass first = ImportAndSave(input, a);
  if (!first.saved) return 0;
  Pass second = ImportAndSave(a, b);
  for (int32_t code : second.errors) {
    if (!first.errors.count(code)) {
      std::fprintf(stderr, "the saved guideline reports error %d that the input did not\n", static_cast<int>(code));
      std::abort();
    }
  }
  if (!second.saved || second.text != first.text) {
    std::fprintf(stderr, "saving the saved guideline again gives another file\n");
    std::abort();
  }
  return 0;
}
