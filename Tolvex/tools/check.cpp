// tolvex-check FILE [GUIDELINE.sef]: reads an interchange through the engine's
// automation interface, as any client does, verifies it against its
// guideline and prints every segment with the findings on it, then a summary.
// Exit status: 0 nothing found, 1 errors or warnings found, 2 the file or the
// guideline could not be read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tolvex/interface/EngineEvents.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

using client::kEngineEventsIid;

// Dispatch ids of ediEngine, ediInterchange and ediDataSegment.
enum : int32_t { kEngineCreateInterchange = 3, kEngineOption = 9 };
enum : int32_t {
  kEOF = 4,
  kSegment = 5,
  kSegmentType = 6,
  kInclude = 13,
  kMoveNext = 15,
  kImport = 16,
  kClose = 19,
  kOption = 21,
};
enum : int32_t { kSegmentId = 3, kLoopSection = 16, kSegmentBuffer = 22 };

struct Finding {
  int32_t severity = 0;
  int32_t code = 0;
  std::string text;
  std::string ack;  // the acknowledgement code of the finding, when one came with it
};

// The engine's events: reports and acknowledgement errors, kept until the
// segment they belong to is printed.
class Sink : public client::EngineEvents, public client::AckPairing<Finding> {
 public:
  void TranslateComplete(int32_t, int32_t, const std::string&) override { complete = true; }
  void EventNotify2(int32_t severity, int32_t code, const std::string& text) override {
    if (severity >= 1 && severity <= 3) {
      const std::string description = client::EventField(text, "DESCRIPTION");
      Report({severity, code, description.empty() ? text : description, {}});
    } else if (severity >= 11 && severity <= 15) {
      Acknowledgement(text);
    }
  }
  bool complete = false;
};

const char* KindName(int32_t kind) {
  switch (kind) {
    case 1: return "data";
    case 9: return "set trailer";
    case 13: return "interchange header";
    case 14: return "interchange ack";
    case 15: return "group header";
    case 16: return "set header";
    case 20: return "group trailer";
    case 22: return "interchange trailer";
    case 23: return "undefined";
    default: return "control";
  }
}

const char* SeverityWord(int32_t severity) {
  switch (severity) {
    case 1: return "notice";
    case 2: return "warning";
    default: return "error";
  }
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string DefaultGuideline(const char* program) {
  // The sample's guideline in the corpus: TOLVEX_CORPUS, else the corpus
  // beside the source tree (build/bin/../../../shared/corpus).
  std::string corpus;
  if (const char* env = std::getenv("TOLVEX_CORPUS")) {
    corpus = env;
  } else {
    std::string dir = program;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    corpus = dir + "/../../../shared/corpus";
  }
  return corpus + "/sef/eidx/ain4010x.sef";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tolvex-check FILE [GUIDELINE.sef]\n");
    return 2;
  }
  const std::string file = argv[1];
  const std::string guideline = argc == 3 ? argv[2] : DefaultGuideline(argv[0]);
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    std::fclose(f);
  } else {
    std::fprintf(stderr, "tolvex-check: cannot read %s\n", file.c_str());
    return 2;
  }
  ole::CoInitializeEx();
  int status = 0;
  {
    DispatchDriver engine;
    HResult hr = 0;
    if (!engine.CreateDispatch("Tolvex.ediEngine", &hr)) {
      std::fprintf(stderr, "tolvex-check: the engine Tolvex.ediEngine is not registered (0x%08x)\n",
                   static_cast<unsigned>(hr));
      return 2;
    }
    auto sink = ole::MakeObject<Sink>();
    uint32_t cookie = 0;
    ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie);
    int32_t segments = 0, sets = 0, groups = 0, errors = 0, warnings = 0;
    try {
      // Every finding is reported; none stops the read.
      engine.Put(kEngineOption, int16_t(1), int16_t(0));
      engine.Put(kEngineOption, int16_t(2), int16_t(0));
      DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, file, int16_t(0)));
      if (!ic) throw ole::DispatchException(2, "no interchange");
      ic.Put(kOption, int16_t(10), int16_t(1));  // code values too
      if (!ic.Call<int32_t>(kInclude, guideline, int16_t(0)) || !ic.Call<int32_t>(kImport)) {
        std::fprintf(stderr, "tolvex-check: cannot read the guideline %s\n", guideline.c_str());
        return 2;
      }
      auto print = [&](const std::vector<Finding>& list) {
        for (const Finding& f : list) {
          std::printf("    %s %d: %s", SeverityWord(f.severity), f.code, f.text.c_str());
          if (!f.ack.empty()) std::printf(" [ack %s]", f.ack.c_str());
          std::printf("\n");
          (f.severity >= 3 ? errors : warnings) += f.severity >= 2 ? 1 : 0;
        }
      };
      print(sink->findings);
      sink->findings.clear();
      std::string lastText;
      int32_t lastKind = -1;
      // Import hands out the first segment; MoveNext the others.
      for (bool first = true; first || ic.Call<int32_t>(kMoveNext); first = false) {
        const int32_t kind = ic.Get<int32_t>(kSegmentType);
        if (first && (kind == 0 || kind == 2999)) continue;
        DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
        ++segments;
        sets += kind == 16;
        groups += kind == 15;
        std::string tag, loop, text;
        if (segment) {
          tag = segment.Get<std::string>(kSegmentId);
          loop = segment.Get<std::string>(kLoopSection);
          text = Trimmed(segment.Get<std::string>(kSegmentBuffer));
        }
        // At the end the last segment may be handed out once more.
        if (ic.Get<int32_t>(kEOF) && text == lastText && kind == lastKind) {
          --segments;
          break;
        }
        lastText = text;
        lastKind = kind;
        std::printf("%5d %-19s %-4s %-8s %s\n", segments, KindName(kind), tag.c_str(),
                    loop.empty() ? "-" : loop.c_str(), text.c_str());
        print(sink->findings);
        sink->findings.clear();
        if (ic.Get<int32_t>(kEOF)) break;
      }
      print(sink->findings);
      ic.Call<int32_t>(kClose);
    } catch (const ole::DispatchException& e) {
      std::fprintf(stderr, "tolvex-check: %s (%d)\n", e.description().c_str(), e.code());
      status = 2;
    }
    std::printf("\n%d segments, %d transaction sets, %d groups: %d errors, %d warnings\n", segments, sets, groups,
                errors, warnings);
    if (status == 0 && (errors || warnings)) status = 1;
    ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie);
  }
  ole::CoUninitialize();
  return status;
}
