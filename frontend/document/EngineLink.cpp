/*
 * Drives a load from two sides at once: Load pulls segments out of a reading session one by one,
 * while the engine pushes its findings into Sink, whose handlers exist only for the length of that
 * call. Both sides meet in Load's local state, where a handler can set the flag that ends the
 * loop. Ready must succeed before the engine is used, and it connects the sink once for the life
 * of the link. The reading session outlives the load so that IsValidValue can still ask it about
 * data types.
 */
#include "frontend/document/EngineLink.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Tolvex/interface/EngineEvents.h"
#include "frontend/document/DocumentIds.h"
#include "frontend/document/EngineIds.h"
#include "platform/ole/classes.h"

namespace tolvex::document {

using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;

// The engine's events, handed to the listener of the load that runs.
class EngineLink::Sink : public client::EngineEvents {
 public:
  // Outside a load the handler is empty, so events the engine raises while writing, sending or
  // checking a value are dropped here.
  void EventNotify2(int32_t severity, int32_t code, const std::string& text) override {
    if (handler) handler(severity, code, text);
  }
  void PercentTranslate(int32_t, int32_t percent) override {
    if (progress) progress(percent);
  }
  std::function<void(int32_t, int32_t, const std::string&)> handler;
  std::function<void(int32_t)> progress;
};

std::string EngineFailureText(HResult code) {
  char text[64];
  // The cast keeps a negative code at eight hex digits: 0x80004005 ends the text as
  // "(0x80004005)".
  std::snprintf(text, sizeof text, "The EDI engine failed (0x%08x).", static_cast<unsigned>(code));
  return text;
}

EngineLink::EngineLink() = default;

// The session goes first, then the event connection, which still needs the engine pointer and the
// cookie, and the engine itself last.
EngineLink::~EngineLink() {
  reading_.ReleaseDispatch();
  if (engine_ && sink_) ole::ConnectionUnadvise(engine_.get(), client::kEngineEventsIid, sink_.get(), true, cookie_);
  engine_.ReleaseDispatch();
}

// Creates the engine on first use; later calls return at once, so one engine and one sink
// connection serve every load, write and send. On failure why is filled and no sink is made.
bool EngineLink::Ready(std::string* why) {
  if (engine_) return true;
  HResult hr = 0;
  if (!engine_.CreateDispatch(engine::kEngineProgId, &hr)) {
    char text[96];
    std::snprintf(text, sizeof text, "The EDI engine %s could not be created (0x%08x).", engine::kEngineProgId,
                  static_cast<unsigned>(hr));
    *why = text;
    return false;
  }
  sink_ = ole::MakeObject<Sink>();
  ole::ConnectionAdvise(engine_.get(), client::kEngineEventsIid, sink_.get(), true, &cookie_);
  return true;
}

// Callers append this to a failure text they already have, so an error while asking gives an empty
// string rather than hiding the first failure.
std::string EngineLink::LastError() {
  try {
    DispatchDriver errors(engine_.Get<ComPtr<ole::Dispatch>>(engine::kErrors));
    return errors ? errors.Get<std::string>(engine::kLastError) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

// An index that is negative or past the end of the options gives the fallback, so a short or empty
// vector is valid input.
int16_t OptionOf(const LoadSettings& s, int16_t index, int16_t fallback) {
  return index >= 0 && static_cast<size_t>(index) < s.options.size() ? s.options[static_cast<size_t>(index)] : fallback;
}

// Binary mode keeps the line breaks exactly as stored for FindLines. A file that can't be opened
// gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An element's values as the engine's element object has them.
ElementData ReadElement(DispatchDriver& element) {
  ElementData e;
  e.id = element.Get<std::string>(engine::kElemElement);
  e.dataType = element.Get<std::string>(engine::kElemDataType);
  e.description = element.Get<std::string>(engine::kElemDescription);
  e.composite = element.Get<int32_t>(engine::kElemIsComposite) != 0;
  // A composite's own value stays empty; its content is only in the components, each read by the
  // same function.
  if (!e.composite) {
    e.value = element.Get<Variant>(engine::kElemValue).ToString();
    return e;
  }
  DispatchDriver composite(element.Get<ComPtr<ole::Dispatch>>(engine::kElemComposite));
  const int32_t count = composite ? composite.Get<int32_t>(engine::kCompCount) : 0;
  for (int32_t k = 1; k <= count; ++k) {
    DispatchDriver component(composite.Call<ComPtr<ole::Dispatch>>(engine::kCompDataElement, k));
    ElementData c;
    if (component) c = ReadElement(component);
    // A component the engine doesn't return is still added as a blank, so that index k - 1 keeps
    // standing for position k. Write derives its positions from these indexes.
    e.components.push_back(std::move(c));
  }
  return e;
}

SegmentData ReadSegment(DispatchDriver& segment, int32_t type) {
  SegmentData s;
  s.type = type;
  s.tag = segment.Get<std::string>(engine::kSegId);
  s.name = segment.Get<std::string>(engine::kSegDescription);
  s.table = segment.Get<int32_t>(engine::kSegArea);
  s.requirement = segment.Get<std::string>(engine::kSegRequirement);
  s.loopLevel = segment.Get<int32_t>(engine::kSegLoopLevel);
  s.loopPath = segment.Get<std::string>(engine::kSegLoopSection);
  s.position = segment.Get<int32_t>(engine::kSegPosition);
  s.maximumUse = segment.Get<std::string>(engine::kSegMaximumUseDesc);
  s.loopRepeat = segment.Get<std::string>(engine::kSegLoopRepeatDesc);
  // Line breaks at the end of the buffer are cut off, so Load compares repeated segments without
  // them.
  s.text = segment.Get<std::string>(engine::kSegBuffer);
  while (!s.text.empty() && (s.text.back() == '\n' || s.text.back() == '\r')) s.text.pop_back();
  // The engine gives a loop's repeat on its first segment only.
  s.startsLoop = s.loopPath.empty() ? 0 : segment.Get<int32_t>(engine::kSegMaximumLoop);
  const int32_t count = segment.Get<int32_t>(engine::kSegCount);
  for (int32_t i = 1; i <= count; ++i) {
    DispatchDriver element(segment.Call<ComPtr<ole::Dispatch>>(engine::kSegDataElement, i));
    s.elements.push_back(element ? ReadElement(element) : ElementData{});
  }
  return s;
}

bool HasField(const std::string& text, const char* name) {
  return text.find(std::string("[") + name + ":") != std::string::npos;
}

}  // namespace

// Appends to model->segments without clearing it, so the caller passes an empty model if numbering
// is to start at 1. When the engine is missing, the model isn't touched; after a later failure it
// keeps the segments read so far, and out.read stays false.
LoadOutcome EngineLink::Load(const std::string& path, const LoadSettings& settings, DocumentModel* model,
                             LoadListener* listener) {
  LoadOutcome out;
  reading_.ReleaseDispatch();
  std::string why;
  if (!Ready(&why)) {
    listener->Event(kSevere, 0, why);
    ++out.severe;
    return out;
  }
  bool stop = false;
  const bool stopOnWarnings = OptionOf(settings, kOptStopOnWarnings, 0) != 0;
  // The segment being read isn't in the model yet, hence the plus one: with four segments stored,
  // an event is reported for segment 5.
  auto index = [&] { return static_cast<int32_t>(model->segments.size()) + 1; };
  sink_->handler = [&](int32_t severity, int32_t code, const std::string& text) {
    if (severity >= kNotify && severity <= kSevere) {
      // This comes before the counting and the stop test, so a suppressed code is neither reported
      // nor counted and can't stop the load.
      if (settings.suppressedCodes.count(code)) return;
      std::string message = text;
      // Code 7 with the text "Bad value" becomes "Bad value[CODE:7]"; a text that already has the
      // field is left alone.
      if (code != 0 && !HasField(text, "CODE")) message += "[CODE:" + std::to_string(code) + "]";
      listener->Event(severity, code, message);
      listener->Info(kInfoSegmentIndex, index(), {});
      out.severe += severity == kSevere;
      out.warnings += severity == kWarning;
      // The flag is tested before each MoveNext. If it is set during MoveNext, that segment is
      // still added and the loop ends after it; if it is set during Import, no segment is read.
      if (settings.stopCodes.count(code) || (stopOnWarnings && severity == kWarning)) stop = true;
    } else if (severity >= kTransactionSetStart && severity <= kAckErrorInterchange) {
      // Acknowledgment events pass through unfiltered: the suppressed and stop codes don't apply,
      // and they don't change the counts. A severity outside both ranges is ignored.
      listener->Event(severity, code, text);
      listener->Info(kInfoSegmentIndex, index(), {});
      if (severity == kAckErrorElement) {
        const std::string element = client::EventField(text, "ELEPOS");
        const std::string component = client::EventField(text, "COMPONENTPOS");
        // The position goes out both as a number and as text, because atoi turns an empty field
        // into 0.
        listener->Info(kInfoElementPosition, std::atoi(element.c_str()), element);
        listener->Info(kInfoCompositePosition, std::atoi(component.c_str()), component);
      }
    }
  };
  sink_->progress = [&](int32_t percent) { listener->Progress(percent); };
  // The handlers refer to this call's state: gone with it on every path.
  struct Detach {
    Sink* sink;
    ~Detach() {
      sink->handler = nullptr;
      sink->progress = nullptr;
    }
  } detach{sink_.get()};
  // For failures that reach Load as a null object or an exception instead of an engine event. They
  // are reported and counted like a severe event, but the suppressed codes don't apply.
  auto severe = [&](int32_t code, const std::string& text) {
    listener->Event(kSevere, code, text);
    listener->Info(kInfoSegmentIndex, index(), {});
    ++out.severe;
  };
  try {
    // Every finding is reported; the document decides what stops a load.
    engine_.Put(engine::kOption, int16_t(engine::kBreakOnErrors), int16_t(0));
    engine_.Put(engine::kOption, int16_t(engine::kBreakOnWarnings), int16_t(0));
    DispatchDriver ic(engine_.Call<ComPtr<ole::Dispatch>>(engine::kCreateInterchange, path, int16_t(engine::kRead)));
    if (!ic) {
      severe(0, "The EDI file " + path + " could not be opened. " + LastError());
    } else {
      // The document's options the engine's interchange has.
      for (int16_t o : {kOptStripCrLf, kOptUndefinedSetsStop, kOptDetectX12Delimiters, kOptNoRelationalConditions,
                        kOptVerifyCodes}) {
        const int16_t fallback = o == kOptDetectX12Delimiters ? 1 : 0;
        ic.Put(engine::kInterchangeOption, o, OptionOf(settings, o, fallback));
      }
      if (!settings.element.empty()) ic.Put(engine::kElementTerminator, settings.element);
      if (!settings.segment.empty()) ic.Put(engine::kSegmentTerminator, settings.segment);
      if (!settings.component.empty()) ic.Put(engine::kCompositeTerminator, settings.component);
      if (!settings.release.empty()) ic.Put(engine::kReleaseIndicator, settings.release);
      for (const std::string& sef : settings.guidelines) ic.Call<int32_t>(engine::kInclude, sef, int16_t(0));
      // Stored before the import, so values can still be checked when reading throws part way.
      reading_ = ic;
      ic.Call<int32_t>(engine::kImport);
      std::string lastText;
      int32_t lastKind = -1;
      // Import hands out the first segment; MoveNext the others.
      for (bool first = true; !stop && (first || ic.Call<int32_t>(engine::kMoveNext)); first = false) {
        const int32_t kind = ic.Get<int32_t>(engine::kSegmentType);
        // When Import leaves no usable segment, continue clears first and the loop condition then
        // calls MoveNext.
        if (first && (kind == engine::kKindNone || kind == engine::kKindStopped)) continue;
        DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(engine::kSegment));
        if (!segment) break;
        SegmentData s = ReadSegment(segment, kind);
        const bool eof = ic.Get<int32_t>(engine::kEOF) != 0;
        // At the end the last segment may be handed out once more.
        if (eof && s.text == lastText && kind == lastKind) break;
        lastText = s.text;
        lastKind = kind;
        model->segments.push_back(std::move(s));
        // A final segment first seen together with the end flag differs from the one before it, so
        // it is stored and the loop ends here.
        if (eof) break;
      }
      out.read = true;
      // Asks the session for the delimiters after reading. If an exception skips this, they stay
      // empty in the model, and Write then puts none.
      out.element = ic.Get<std::string>(engine::kElementTerminator);
      out.segment = ic.Get<std::string>(engine::kSegmentTerminator);
      out.component = ic.Get<std::string>(engine::kCompositeTerminator);
      out.release = ic.Get<std::string>(engine::kReleaseIndicator);
    }
  } catch (const ole::DispatchException& e) {
    severe(e.code(), e.description());
  } catch (const ole::OleException& e) {
    severe(0, EngineFailureText(e.scode()));
  }
  model->path = path;
  model->element = out.element;
  model->segment = out.segment;
  model->component = out.component;
  model->release = out.release;
  if (!model->segments.empty())
    model->standard = model->segments.front().tag == "ISA" ? kStandardX12 : kStandardEdifact;
  model->BuildLevels();
  model->FindLines(Slurp(path));
  return out;
}

// Only an explicit zero from the engine refuses a value. No session, no data type or a failed call
// all count as valid.
bool EngineLink::IsValidValue(const std::string& value, const std::string& dataType) {
  if (!reading_ || dataType.empty()) return true;
  try {
    return reading_.Call<int32_t>(engine::kIsValidDataType, value, dataType) != 0;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace tolvex::document
