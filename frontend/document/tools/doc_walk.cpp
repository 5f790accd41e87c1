// tolvex-doc-walk FILE [GUIDELINE]: loads an EDI file into the document
// object Vorpa.ediDocument (created by ProgID, as the front ends create it)
// and prints its segments in file order, one line each, tab-separated: line
// number, segment type, tag, loop id, element count; then
// "segments N, events: warnings W, severe S". The texts of severe events go
// to standard error.
// Exit status: 0 loaded, 1 the load reported severe events, 2 it could not run.
#include <cstdio>
#include <string>

#include "frontend/document/DocumentIds.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using namespace tolvex::document;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

// The document's events: only the reports are counted.
class Sink : public ole::AutoObject {
 public:
  Sink() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<Sink>({kDocumentEventsIid})
            .Method(kEventNotify, "EventNotify", &Sink::EventNotify)
            .Method(kEventProgressStart, "ProgressStart", [](Sink&, int32_t) {})
            .Method(kEventProgressUpdate, "ProgressUpdate", [](Sink&, int32_t, int32_t) {})
            .Method(kEventProgressComplete, "ProgressComplete", [](Sink&, int32_t) {})
            .Method(kEventNotifyInfo, "EventNotify_Info", [](Sink&, int32_t, int32_t, const std::string&) {})
            .Build();
    return map;
  }
  void EventNotify(int32_t type, int32_t, const std::string& text) {
    if (type == kWarning) ++warnings;
    if (type == kSevere) {
      ++severe;
      std::fprintf(stderr, "tolvex-doc-walk: severe: %s\n", text.c_str());
    }
  }
  int32_t warnings = 0, severe = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tolvex-doc-walk FILE [GUIDELINE]\n");
    return 2;
  }
  if (FILE* f = std::fopen(argv[1], "rb")) {
    std::fclose(f);
  } else {
    std::fprintf(stderr, "tolvex-doc-walk: cannot read %s\n", argv[1]);
    return 2;
  }
  ole::CoInitializeEx();
  int status = 0;
  {
    DispatchDriver document;
    HResult hr = 0;
    if (!document.CreateDispatch(kDocumentProgId, &hr)) {
      std::fprintf(stderr, "tolvex-doc-walk: the document object %s is not registered (0x%08x)\n", kDocumentProgId,
                   static_cast<unsigned>(hr));
      ole::CoUninitialize();
      return 2;
    }
    auto sink = ole::MakeObject<Sink>();
    uint32_t cookie = 0;
    ole::ConnectionAdvise(document.get(), kDocumentEventsIid, sink.get(), true, &cookie);
    int32_t segments = 0;
    try {
      document.Call<int32_t>(kDocBeforeLoad);
      if (argc == 3) DispatchDriver(document.Call<ComPtr<ole::Dispatch>>(kDocUseGuideline, std::string(argv[2]), 0));
      if (!document.Call<int32_t>(kDocLoad, std::string(argv[1]))) status = 2;
      for (DispatchDriver s(document.Get<ComPtr<ole::Dispatch>>(kDocFirstSegment)); s;
           s = DispatchDriver(document.Get<ComPtr<ole::Dispatch>>(kDocNextSegment))) {
        ++segments;
        std::printf("%d\t%d\t%s\t%s\t%d\n", s.Get<int32_t>(kSegLineNumber), s.Get<int32_t>(kSegType),
                    s.Get<std::string>(kSegTag).c_str(), s.Get<std::string>(kSegLoopId).c_str(),
                    s.Get<int32_t>(kSegElementCount));
      }
    } catch (const ole::DispatchException& e) {
      std::fprintf(stderr, "tolvex-doc-walk: %s (%d)\n", e.description().c_str(), e.code());
      status = 2;
    } catch (const ole::OleException& e) {
      std::fprintf(stderr, "tolvex-doc-walk: a call failed (0x%08x)\n", static_cast<unsigned>(e.scode()));
      status = 2;
    }
    std::printf("segments %d, events: warnings %d, severe %d\n", segments, sink->warnings, sink->severe);
    if (status == 0 && sink->severe > 0) status = 1;
    ole::ConnectionUnadvise(document.get(), kDocumentEventsIid, sink.get(), true, cookie);
  }
  ole::CoUninitialize();
  return status;
}
