// Round trips as a client makes them through automation: what the engine
// writes it reads back without a finding; every corpus interchange that it
// reads without an error is rebuilt segment by segment through the writing
// operations, written and read again with the same segments and values; and
// the written files are split again by a parser of their own (in this test,
// and for X12 also the packaged X12::Parser when perl has it).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvex/interface/EngineEvents.h"
#include "Tolvex/tests/support/InterchangeMembers.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"

extern char** environ;

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;
const std::string kModule = kBin + "/Tolvex.so";
const std::string kCorpus = TOLVEX_CORPUS;
using client::kEngineEventsIid;

// Dispatch ids: engine, ediInterchange, ediFunctionalGroup, ediTransactionset,
// ediDataSegment, ediDataElement, ediCompositeElement.
enum : int32_t { kEngineCreateInterchange = 3, kEngineOption = 9 };
using namespace clienttest;  // ediInterchange members (dispatch ids)
enum : int32_t { kGroupBeginTransactionset = 4, kGroupClose = 5, kGroupSetHeaderElement = 6 };
enum : int32_t {
  kSetClose = 5,
  kSetStepBySegmentPos = 7,
  kSetSegmentElementInLoop = 9,
  kSetSegmentElement = 10,
  kSetHeaderElementOfSet = 16,
  kAddLoopInstance = 20,
  kSetSegmentElementInLoopInstance = 23,
};
enum : int32_t {
  kSegCount = 1,
  kSegId = 3,
  kSegDataElement = 4,
  kSegArea = 6,
  kSegMaximumLoop = 10,
  kSegTag = 14,
  kSegLoopSection = 16,
  kSegPosition = 17,
  kSegBuffer = 22,
  kSegValue = 24,
};
enum : int32_t { kElemIsComposite = 6, kElemComposite = 8 };
enum : int32_t { kCompCount = 4, kCompValue = 6 };

// Segment kinds the read state machines give.
enum : int32_t {
  kKindData = 1,
  kKindSetTrailer = 9,
  kKindInterchangeHeader = 13,
  kKindAck = 14,
  kKindGroupHeader = 15,
  kKindSetHeader = 16,
  kKindGroupTrailer = 20,
  kKindInterchangeTrailer = 22,
  kKindIsb = 35,
  kKindIse = 36,
};

int Regsvr(const std::string& module, bool unregister) {
  std::string tool = kBin + "/tolvex-regsvr", m = module, u = "/u", s = "/s";
  std::vector<char*> argv = {tool.data(), m.data(), s.data()};
  if (unregister) argv.push_back(u.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command line through /bin/sh; its standard output in *out.
int Shell(const std::string& command, std::string* out) {
  const std::string file = std::string(getenv("TOLVEX_TEST_TMP")) + "/shell.out";
  const int rc = std::system((command + " >" + file + " 2>&1").c_str());
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  *out = text.str();
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

struct Finding {
  int32_t severity = 0;
  int32_t code = 0;
  std::string text;
};

// The engine's events: only the reports are kept.
class Sink : public client::EngineEvents {
 public:
  void EventNotify2(int32_t severity, int32_t code, const std::string& text) override {
    if (severity >= 1 && severity <= 3) findings.push_back({severity, code, text});
  }
  std::vector<Finding> findings;
};

// One segment: its values, element by element, each a list of components
// (one for a simple element), trailing empty ones left out.
using Values = std::vector<std::vector<std::string>>;

void Trim(Values& v) {
  for (auto& e : v)
    while (e.size() > 1 && e.back().empty()) e.pop_back();
  while (!v.empty() && v.back().size() <= 1 && (v.back().empty() || v.back()[0].empty())) v.pop_back();
}

struct ReadSegment {
  int32_t kind = 0;
  std::string tag;
  int32_t area = 0;
  int32_t position = 0;
  int32_t maximumLoop = 0;
  std::string loop;
  std::string loopId;  // the innermost loop's own id
  Values values;
  std::vector<bool> composite;  // per element, as the guideline has it
};

std::string Show(const std::string& tag, const Values& v) {
  std::string s = tag;
  for (const auto& e : v) {
    s += "|";
    for (size_t i = 0; i < e.size(); ++i) s += (i ? "^" : "") + e[i];
  }
  return s;
}

// Delimiters of an interchange as written in its own text.
struct Delimiters {
  bool edifact = false;
  char element = '*', segment = '~', composite = '>', release = 0;
};

std::string Trimmed(std::string s) {
  const size_t a = s.find_first_not_of(" \r\n\t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \r\n\t") - a + 1);
}

// The independent split: the delimiters from the ISA (its fixed layout) or
// from UNA (else the EDIFACT defaults), then segments, elements and
// components, with the EDIFACT release character.
bool Split(const std::string& text, Delimiters* d, std::vector<std::pair<std::string, Values>>* out) {
  out->clear();
  std::string body = text;
  const size_t start = body.find_first_not_of(" \r\n\t");
  if (start == std::string::npos) return false;
  body = body.substr(start);
  if (body.compare(0, 3, "ISA") == 0) {
    // ISA16 follows the sixteenth element separator, the segment terminator
    // follows ISA16; line breaks before them wrap the ISA.
    *d = Delimiters{};
    d->element = body[3];
    bool wrapped = false;
    size_t i = 3, separators = 0;
    for (; i < body.size() && separators < 16; ++i) {
      if (body[i] == '\n' || body[i] == '\r') wrapped = true;
      separators += body[i] == d->element;
    }
    while (i < body.size() && (body[i] == '\n' || body[i] == '\r')) ++i;
    if (i + 1 >= body.size()) return false;
    d->composite = body[i++];
    while (wrapped && i < body.size() && (body[i] == '\n' || body[i] == '\r')) ++i;
    if (i >= body.size()) return false;
    d->segment = body[i];
  } else if (body.compare(0, 3, "UNA") == 0 || body.compare(0, 3, "UNB") == 0) {
    *d = Delimiters{true, '+', '\'', ':', '?'};
    if (body.compare(0, 3, "UNA") == 0) {
      if (body.size() < 9) return false;
      d->composite = body[3];
      d->element = body[4];
      d->release = body[6];
      d->segment = body[8];
      body = body.substr(9);
    }
  } else {
    return false;
  }
  // Line breaks inside segments are not data (wrapped files), unless they
  // end the segments.
  if (d->segment != '\n' && d->segment != '\r') std::erase_if(body, [](char c) { return c == '\n' || c == '\r'; });
  std::vector<std::string> segments;
  std::string current;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (d->edifact && c == d->release && i + 1 < body.size()) {
      current += c;
      current += body[++i];
    } else if (c == d->segment) {
      segments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trimmed(current).empty()) segments.push_back(current);
  for (std::string s : segments) {
    s = Trimmed(s);
    if (s.empty()) continue;
    Values v;
    std::vector<std::string> element(1);
    bool isa = s.compare(0, 3, "ISA") == 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (d->edifact && c == d->release && i + 1 < s.size()) {
        element.back() += s[++i];
      } else if (c == d->element) {
        v.push_back(element);
        element.assign(1, "");
      } else if (c == d->composite && !isa) {
        element.emplace_back();
      } else {
        element.back() += c;
      }
    }
    v.push_back(element);
    const std::string tag = v.front().front();
    v.erase(v.begin());
    Trim(v);
    out->emplace_back(tag, v);
  }
  return true;
}

std::string Fixture(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "read" / "fixtures" / name).string();
}

// The guidelines a corpus file is read with: by its sets' identifiers (the
// EIDX 4010 guidelines for 810, 850 and 997), else by the group's version
// among the HIPAA guidelines; EDIFACT invoices and orders with the reader's
// own guidelines. Empty when none fits.
std::vector<std::string> GuidelinesFor(const std::string& file) {
  Delimiters d;
  std::vector<std::pair<std::string, Values>> segments;
  if (!Split(ReadFile(file), &d, &segments)) return {};
  std::vector<std::string> sefs;
  auto add = [&](const std::string& path) {
    if (!path.empty() && std::filesystem::exists(path) && std::find(sefs.begin(), sefs.end(), path) == sefs.end())
      sefs.push_back(path);
  };
  std::string version;
  for (const auto& [tag, v] : segments) {
    if (tag == "GS" && v.size() >= 8) version = v[7][0];
    if (tag == "ST" && !v.empty()) {
      const std::string id = v[0][0];
      const std::map<std::string, std::string> eidx = {
          {"810", "ain4010x.sef"}, {"850", "apo4010x.sef"}, {"997", "afa4010x.sef"}};
      if (auto it = eidx.find(id); it != eidx.end()) {
        add(kCorpus + "/sef/eidx/" + it->second);
        continue;
      }
      // 005010X222A1 -> 837.5010.X222.A1.sef (999.5010X231.A1.sef): the
      // HIPAA guideline of the set and release whose name holds the guide.
      if (version.size() < 6) continue;
      const std::string release = version.substr(2, 4), guide = version.substr(6, 4);
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(kCorpus + "/sef/pyx12")) {
        const std::string n = entry.path().filename();
        if (n.rfind(id + "." + release, 0) == 0 && n.find(guide) != std::string::npos) names.push_back(entry.path());
      }
      std::sort(names.begin(), names.end());
      if (!names.empty()) add(names.front());
      continue;
    }
    if (tag == "UNH" && v.size() >= 2) {
      if (v[1][0] == "INVOIC") add(Fixture("invoic_d97b.sef"));
      if (v[1][0] == "ORDERS") add(Fixture("orders_d96b.sef"));
    }
  }
  // An interchange without sets (acknowledgements only): any X12 guideline.
  if (sefs.empty() && !d.edifact &&
      std::none_of(segments.begin(), segments.end(), [](const auto& s) { return s.first == "ST"; }))
    add(kCorpus + "/sef/eidx/afa4010x.sef");
  return sefs;
}

void ReadValues(DispatchDriver& segment, ReadSegment* s) {
  const int32_t count = segment.Get<int32_t>(kSegCount);
  for (int32_t i = 1; i <= count; ++i) {
    DispatchDriver element(segment.Call<ComPtr<ole::Dispatch>>(kSegDataElement, i));
    const bool composite = element && element.Get<int32_t>(kElemIsComposite);
    s->composite.push_back(composite);
    if (composite) {
      DispatchDriver components(element.Get<ComPtr<ole::Dispatch>>(kElemComposite));
      std::vector<std::string> values;
      const int32_t n = components ? components.Get<int32_t>(kCompCount) : 0;
      for (int32_t k = 1; k <= n; ++k) values.push_back(components.Get<Variant>(kCompValue, k).ToString());
      if (values.empty()) values.emplace_back();
      s->values.push_back(values);
    } else {
      s->values.push_back({segment.Get<Variant>(kSegValue, i, int16_t(-1)).ToString()});
    }
  }
  Trim(s->values);
}

class ClientRoundTrip : public ::testing::Test {
 protected:
  // The servers, registered once for all the suite's cases.
  static void SetUpTestSuite() {
    registered_ = Regsvr(kBin + "/Tolvex_SEF.so", false) == 0 && Regsvr(kModule, false) == 0;
  }
  static void TearDownTestSuite() { EXPECT_EQ(Regsvr(kModule, true), 0); }
  static inline bool registered_ = false;

  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    ASSERT_TRUE(registered_);
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
    sink = ole::MakeObject<Sink>();
    ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie), S_OK);
    // Every finding is reported; none stops the read.
    engine.Put(kEngineOption, int16_t(1), int16_t(0));
    engine.Put(kEngineOption, int16_t(2), int16_t(0));
  }
  void TearDown() override {
    ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie);
    engine.ReleaseDispatch();
    sink = nullptr;
    ole::FreeUnusedLibraries();
  }

  std::string Temp(const std::string& name) const { return std::string(getenv("TOLVEX_TEST_TMP")) + "/" + name; }

  // Reads a file through the engine: every segment handed out, and the
  // findings reported on the way.
  std::vector<ReadSegment> Read(const std::string& file, const std::vector<std::string>& sefs,
                                std::vector<Finding>* findings) {
    sink->findings.clear();
    std::vector<ReadSegment> out;
    try {
      ReadInto(file, sefs, &out);
    } catch (const ole::DispatchException& e) {  // a refusal that stops the read
      sink->findings.push_back({3, e.code(), e.description()});
    }
    *findings = sink->findings;
    return out;
  }
  void ReadInto(const std::string& file, const std::vector<std::string>& sefs, std::vector<ReadSegment>* result) {
    std::vector<ReadSegment>& out = *result;
    DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, file, int16_t(0)));
    if (!ic) return;
    for (const std::string& sef : sefs) ic.Call<int32_t>(kInclude, sef, int16_t(0));
    ic.Call<int32_t>(kImport);
    std::string lastText;
    int32_t lastKind = -1;
    // Import hands out the first segment; MoveNext the others.
    for (bool first = true; first || ic.Call<int32_t>(kMoveNext); first = false) {
      const int32_t kind = ic.Get<int32_t>(kSegmentType);
      if (first && (kind == 0 || kind == 2999)) continue;
      DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
      if (!segment) break;
      ReadSegment s;
      s.kind = kind;
      s.tag = segment.Get<std::string>(kSegId);
      s.area = segment.Get<int32_t>(kSegArea);
      s.position = segment.Get<int32_t>(kSegPosition);
      s.maximumLoop = segment.Get<int32_t>(kSegMaximumLoop);
      s.loop = segment.Get<std::string>(kSegLoopSection);
      s.loopId = segment.Get<std::string>(kSegTag);
      ReadValues(segment, &s);
      const std::string text = segment.Get<std::string>(kSegBuffer);
      // At the end the last segment may be handed out once more.
      if (ic.Get<int32_t>(kEOF) && text == lastText && kind == lastKind) break;
      lastText = text;
      lastKind = kind;
      out.push_back(std::move(s));
      if (ic.Get<int32_t>(kEOF)) break;
    }
    ic.Call<int32_t>(kClose);
  }

  static bool HasError(const std::vector<Finding>& findings) {
    for (const Finding& f : findings)
      if (f.severity >= 3) return true;
    return false;
  }
  static std::string List(const std::vector<Finding>& findings) {
    std::string s;
    for (const Finding& f : findings)
      s += std::to_string(f.severity) + " " + std::to_string(f.code) + " " + f.text + "\n";
    return s;
  }

  // A generating session with the delimiters and guidelines given.
  DispatchDriver Generate(const std::string& out, const Delimiters& d, const std::vector<std::string>& sefs) {
    DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, out, int16_t(1)));
    if (!ic) return ic;
    for (const std::string& sef : sefs) ic.Call<int32_t>(kInclude, sef, int16_t(0));
    ic.Call<int32_t>(kImport);
    ic.Put(kElementTerminator, std::string(1, d.element));
    ic.Put(kSegmentTerminator, std::string(1, d.segment));
    ic.Put(kCompositeTerminator, std::string(1, d.composite));
    if (d.edifact && d.release) ic.Put(kReleaseIndicator, std::string(1, d.release));
    return ic;
  }

  // Assigns a segment's values, element by element and component by
  // component, through a setter (element position, value, component or -1);
  // a value the setter refuses is blanked in *kept and named in *refused.
  using Setter = std::function<int32_t(const Variant&, const std::string&, int16_t)>;
  static void Assign(const Setter& set, ReadSegment* kept, std::vector<std::string>* refused) {
    for (size_t i = 0; i < kept->values.size(); ++i) {
      const bool composite = i < kept->composite.size() && kept->composite[i];
      const Variant key(static_cast<int32_t>(i + 1));
      for (size_t k = 0; k < kept->values[i].size(); ++k) {
        std::string& value = kept->values[i][k];
        if (value.empty()) continue;
        if (!set(key, value, composite ? static_cast<int16_t>(k + 1) : int16_t(-1))) {
          refused->push_back(kept->tag + std::to_string(i + 1) + (composite ? "-" + std::to_string(k + 1) : "") +
                             " \"" + value + "\"");
          value.clear();
        }
      }
    }
    Trim(kept->values);
  }
  // A simple element's component key: -1, or for the interchange's own
  // segments none (an open fault: with -1 an ISA13 or UNB 0020 does not
  // become the control number of the trailer).
  static Setter By(DispatchDriver& target, int32_t member, bool interchange = false) {
    return [&target, member, interchange](const Variant& element, const std::string& value, int16_t component) {
      return target.Call<int32_t>(member, element, Variant(value),
                                  component < 0 && interchange ? Variant() : Variant(component));
    };
  }

  // Rebuilds what was read, segment by segment, into a new interchange
  // file: envelope values as read (dates and control numbers included), the
  // body by guideline position, a new loop instance at each loop's first
  // segment. *expected is what was read less the values the engine refused.
  std::string Rebuild(const std::vector<ReadSegment>& read, const Delimiters& d, const std::vector<std::string>& sefs,
                      const std::string& out, std::vector<ReadSegment>* expected, std::vector<std::string>* refused) {
    *expected = read;
    refused->clear();
    try {
      DispatchDriver ic = Generate(out, d, sefs);
      if (!ic) return "no session";
      DispatchDriver group, set;
      std::map<std::string, int32_t> occurrences;  // "loop|area|position"
      for (ReadSegment& s : *expected) {
        switch (s.kind) {
          case kKindInterchangeHeader:
            ic.Call<int32_t>(kBeginInterchange);
            Assign(By(ic, kSetHeaderElement, true), &s, refused);
            break;
          case kKindAck:
            ic.Call<int32_t>(kCreateAcknowledgment);
            Assign(By(ic, kSetAcknowledgmentElement, true), &s, refused);
            break;
          case kKindIsb: Assign(By(ic, kSetGradeOfServiceRequest, true), &s, refused); break;
          case kKindIse: Assign(By(ic, kSetDeferredDeliveryRequest, true), &s, refused); break;
          case kKindGroupHeader:
            group = DispatchDriver(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, s.values.at(0).at(0)));
            if (!group) return "no group for " + Show(s.tag, s.values);
            Assign(By(group, kGroupSetHeaderElement), &s, refused);
            break;
          case kKindSetHeader: {
            const std::string id = d.edifact ? s.values.at(1).at(0) : s.values.at(0).at(0);
            set = group ? DispatchDriver(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, id))
                        : DispatchDriver(ic.Call<ComPtr<ole::Dispatch>>(kBeginTransactionset, id));
            if (!set) return "no transaction set for " + Show(s.tag, s.values);
            Assign(By(set, kSetHeaderElementOfSet), &s, refused);
            occurrences.clear();
            break;
          }
          case kKindData: {
            if (!set) return "a data segment outside a set: " + Show(s.tag, s.values);
            if (s.maximumLoop > 0 && !s.loop.empty()) {
              set.Call<ComPtr<ole::Dispatch>>(kAddLoopInstance, s.loop);
              // A new instance starts the counts of its steps and of the
              // loops inside it again.
              for (auto it = occurrences.begin(); it != occurrences.end();)
                it = it->first.compare(0, s.loop.size() + 1, s.loop + ";") == 0 ||
                             it->first.compare(0, s.loop.size() + 1, s.loop + "|") == 0
                         ? occurrences.erase(it)
                         : std::next(it);
            }
            const int32_t occurrence =
                ++occurrences[s.loop + "|" + std::to_string(s.area) + "|" + std::to_string(s.position)];
            const bool empty = s.values.empty();
            Assign(
                [&](const Variant& element, const std::string& value, int16_t component) {
                  return set.Call<int32_t>(kSetSegmentElement, static_cast<int16_t>(s.area), Variant(s.position),
                                           element, Variant(value), Variant(component), occurrence);
                },
                &s, refused);
            if (empty)  // an empty segment: the step itself makes it
              set.Call<ComPtr<ole::Dispatch>>(kSetStepBySegmentPos, s.position, static_cast<int16_t>(s.area),
                                              occurrence);
            break;
          }
          case kKindSetTrailer:
            if (set) set.Call<int32_t>(kSetClose);
            set.ReleaseDispatch();
            break;
          case kKindGroupTrailer:
            if (group) group.Call<int32_t>(kGroupClose);
            group.ReleaseDispatch();
            break;
          default: break;  // trailers of the interchange are the writer's
        }
      }
      ic.Call<int32_t>(kCommit);
      ic.Call<int32_t>(kClose);
    } catch (const ole::DispatchException& e) {
      return e.description() + " (" + std::to_string(e.code()) + ")";
    }
    return {};
  }

  DispatchDriver engine;
  ComPtr<Sink> sink;
  uint32_t cookie = 0;
};

// A file's segments as lines to compare, without trailing blanks (the writer
// pads mandatory elements to their minimum length) but in the ISA.
std::vector<std::string> Lines(std::vector<std::pair<std::string, Values>> segments) {
  std::vector<std::string> lines;
  for (auto& [tag, v] : segments) {
    if (tag != "ISA") {
      for (auto& e : v)
        for (std::string& c : e) c.erase(c.find_last_not_of(' ') + 1);
      Trim(v);
    }
    lines.push_back(Show(tag, v));
  }
  return lines;
}
std::vector<std::pair<std::string, Values>> Pairs(const std::vector<ReadSegment>& read) {
  std::vector<std::pair<std::string, Values>> out;
  for (const ReadSegment& s : read) out.emplace_back(s.tag, s.values);
  return out;
}

void ExpectSameSegments(const std::vector<std::pair<std::string, Values>>& expected,
                        const std::vector<std::pair<std::string, Values>>& written, const std::string& what) {
  SCOPED_TRACE(what);
  const std::vector<std::string> want = Lines(expected), got = Lines(written);
  EXPECT_EQ(got.size(), want.size());
  for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) EXPECT_EQ(got[i], want[i]) << "segment " << i + 1;
}

// The split of a written file as the engine's reading of it must look: an
// X12 element the guideline has as simple keeps the component separator in
// its value (X12 has no release character).
std::vector<std::pair<std::string, Values>> AsRead(std::vector<std::pair<std::string, Values>> split,
                                                   const std::vector<ReadSegment>& read, const Delimiters& d) {
  for (size_t n = 0; n < split.size(); ++n) {
    auto& [tag, v] = split[n];
    if (tag == "ISA") continue;
    for (size_t i = 0; i < v.size(); ++i) {
      const bool composite = n < read.size() && i < read[n].composite.size() && read[n].composite[i];
      if (!d.edifact && !composite && v[i].size() > 1) {
        std::string joined = v[i][0];
        for (size_t k = 1; k < v[i].size(); ++k) joined += std::string(1, d.composite) + v[i][k];
        v[i].assign(1, joined);
      }
    }
  }
  return split;
}

// More instances of a loop (within one instance of its parent) than the
// loop's repeat: sibling loops that begin with the same segment at the same
// position (the HIPAA 1000A and 1000B N1 loops), which a client addresses
// with the same loop path and position.
bool LoopsBeyondRepeat(const std::vector<ReadSegment>& read) {
  std::map<std::string, int32_t> instances;
  for (const ReadSegment& s : read) {
    if (s.kind == kKindSetHeader) instances.clear();
    if (s.kind != kKindData || s.maximumLoop <= 0 || s.loop.empty()) continue;
    std::erase_if(instances, [&](const auto& e) { return e.first.rfind(s.loop + ";", 0) == 0; });
    if (++instances[s.loop] > s.maximumLoop) return true;
  }
  return false;
}

// The X12::Parser check: the segments of a written X12 file as that parser
// splits them, one per line.
const char* const kX12ParserScript =
    "use strict; use warnings; use X12::Parser;\n"
    "my $p = X12::Parser->new;\n"
    "$p->parsefile(file => $ARGV[0], conf => $ARGV[1]);\n"
    "while (my $loop = $p->get_next_loop) { print \"$_\\n\" for $p->get_loop_segments; }\n"
    "print 'ELEMENT ', $p->get_element_separator, \"\\n\";\n"
    "print 'COMPONENT ', $p->get_subelement_separator, \"\\n\";\n";
const char* const kEnvelopeOnlyConf =
    "[LOOPS]\nISA\nGS\nST\nSE\nGE\nIEA\n\n[ISA]\nsegment=ISA:::ISA:R:1\n[GS]\nsegment=GS:::GS:R:1\n"
    "[ST]\nsegment=ST:::ST:R:1\n[SE]\nsegment=SE:::SE:R:1\n[GE]\nsegment=GE:::GE:R:1\n[IEA]\nsegment=IEA:::IEA:R:1\n";

bool X12ParserInstalled() {
  std::string out;
  return Shell("perl -MX12::Parser -e 1", &out) == 0;
}

// The segments X12::Parser finds in a file, split by the separators it
// reports.
std::vector<std::pair<std::string, Values>> X12ParserSegments(const std::string& file, const std::string& dir) {
  std::ofstream(dir + "/x12segments.pl") << kX12ParserScript;
  std::ofstream(dir + "/envelope.cf") << kEnvelopeOnlyConf;
  std::string out;
  if (Shell("perl " + dir + "/x12segments.pl " + file + " " + dir + "/envelope.cf", &out) != 0) return {};
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 2 || lines[lines.size() - 2].rfind("ELEMENT ", 0) != 0) return {};
  const char element = lines[lines.size() - 2].at(8), component = lines.back().at(10);
  lines.resize(lines.size() - 2);
  std::vector<std::pair<std::string, Values>> segments;
  for (const std::string& line : lines) {
    Values v;
    std::vector<std::string> e(1);
    const bool isa = line.compare(0, 3, "ISA") == 0;
    for (char c : Trimmed(line)) {
      if (c == element) {
        v.push_back(e);
        e.assign(1, "");
      } else if (c == component && !isa) {
        e.emplace_back();
      } else {
        e.back() += c;
      }
    }
    v.push_back(e);
    const std::string tag = v.front().front();
    v.erase(v.begin());
    Trim(v);
    segments.emplace_back(tag, v);
  }
  return segments;
}

}  // namespace

// A purchase order written from scratch: header values by identifier and
// position, the body assigned out of order, by segment identifier, in loops
// and in loop instances; the engine assigns dates and control numbers.
TEST_F(ClientRoundTrip, AnInterchangeTheEngineWritesReadsBackWithoutAFinding) {
  const std::string sef = kCorpus + "/sef/eidx/apo4010x.sef";
  const std::string out = Temp("order.x12");
  {
    DispatchDriver ic = Generate(out, Delimiters{}, {sef});
    ASSERT_TRUE(ic);
    ASSERT_EQ(ic.Call<int32_t>(kBeginInterchange), 1);
    for (auto [key, value] : {std::pair<int32_t, const char*>{5, "ZZ"}, {6, "SENDERID"}, {7, "ZZ"}, {8, "RECEIVERID"}})
      ic.Call<int32_t>(kSetHeaderElement, Variant(key), Variant(value), Variant(int16_t(-1)));
    DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
    ASSERT_TRUE(group);
    for (auto [key, value] :
         {std::pair<const char*, const char*>{"479", "PO"}, {"142", "SENDER"}, {"124", "RECEIVER"}})
      group.Call<int32_t>(kGroupSetHeaderElement, Variant(key), Variant(value), Variant(int16_t(-1)));
    DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
    ASSERT_TRUE(set);
    const Variant none(int16_t(-1));
    // Summary first, heading later: the writer puts them in guideline order
    // (the CTT loop gets its first instance without being asked).
    ASSERT_EQ(set.Call<int32_t>(kSetSegmentElementInLoop, int16_t(3), std::string("CTT"), std::string("ctt"),
                                Variant(int32_t(1)), Variant("2"), none, int32_t(1)),
              1);
    for (auto [position, value] : {std::pair<int32_t, const char*>{1, "00"}, {2, "SA"}, {3, "PO-77"}, {5, "20261201"}})
      EXPECT_EQ(set.Call<int32_t>(kSetSegmentElement, int16_t(1), Variant("BEG"), Variant(position), Variant(value),
                                  none, int32_t(1)),
                1);
    // Two N1 loop instances, the second filled before the first's N3.
    set.Call<ComPtr<ole::Dispatch>>(kAddLoopInstance, std::string("N1"));
    ASSERT_EQ(set.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t(1), std::string("N1"), std::string("N1"),
                                Variant(int32_t(1)), Variant("BT"), none, int32_t(1), int32_t(0), Variant()),
              1);
    set.Call<ComPtr<ole::Dispatch>>(kAddLoopInstance, std::string("N1"));
    for (auto [position, value] : {std::pair<int32_t, const char*>{1, "ST"}, {2, "SHIP CO"}})
      ASSERT_EQ(set.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t(1), std::string("N1"), std::string("N1"),
                                  Variant(position), Variant(value), none, int32_t(1), int32_t(1), Variant()),
                1);
    ASSERT_EQ(set.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t(1), std::string("N1"), std::string("N1"),
                                Variant(int32_t(2)), Variant("BILL CO"), none, int32_t(1), int32_t(0), Variant()),
              1);
    // Two PO1 lines in their loop, by loop path.
    for (const char* line : {"1", "2"}) {
      set.Call<ComPtr<ole::Dispatch>>(kAddLoopInstance, std::string("PO1"));
      for (auto [position, value] :
           {std::pair<int32_t, const char*>{1, line}, {2, "10"}, {3, "EA"}, {4, "9.5"}, {6, "VP"}, {7, "P1"}})
        ASSERT_EQ(set.Call<int32_t>(kSetSegmentElementInLoop, int16_t(2), std::string("PO1"), std::string("PO1;"),
                                    Variant(position), Variant(value), none, int32_t(1)),
                  1);
    }
    set.Call<int32_t>(kSetClose);
    group.Call<int32_t>(kGroupClose);
    ASSERT_EQ(ic.Call<int32_t>(kCommit), 1);
    ASSERT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  Delimiters d;
  std::vector<std::pair<std::string, Values>> split;
  ASSERT_TRUE(Split(ReadFile(out), &d, &split)) << ReadFile(out);
  std::vector<std::string> tags;
  for (const auto& [tag, v] : split) tags.push_back(tag);
  EXPECT_EQ(tags,
            (std::vector<std::string>{"ISA", "GS", "ST", "BEG", "N1", "N1", "PO1", "PO1", "CTT", "SE", "GE", "IEA"}))
      << ReadFile(out);
  ASSERT_EQ(split.size(), 12u);
  // The envelope the engine filled in: trailers agree with their headers.
  EXPECT_EQ(split[0].second.at(12).at(0), split[11].second.at(1).at(0)) << "ISA13 and IEA02";
  EXPECT_EQ(split[11].second.at(0).at(0), "1");
  EXPECT_EQ(split[1].second.at(5).at(0), split[10].second.at(1).at(0)) << "GS06 and GE02";
  EXPECT_EQ(split[10].second.at(0).at(0), "1");
  EXPECT_EQ(split[2].second.at(1).at(0), split[9].second.at(1).at(0)) << "ST02 and SE02";
  EXPECT_EQ(split[9].second.at(0).at(0), "8") << "ST through SE";
  EXPECT_EQ(Show(split[4].first, split[4].second), "N1|BT|BILL CO");
  EXPECT_EQ(Show(split[5].first, split[5].second), "N1|ST|SHIP CO");
  EXPECT_EQ(split[0].second.at(5).at(0), "SENDERID       ");

  std::vector<Finding> findings;
  std::vector<ReadSegment> back = Read(out, {sef}, &findings);
  EXPECT_TRUE(findings.empty()) << List(findings);
  ASSERT_EQ(back.size(), split.size());
  for (size_t i = 0; i < back.size(); ++i)
    EXPECT_EQ(Show(back[i].tag, back[i].values), Show(split[i].first, split[i].second)) << i;
}

// Findings on which guideline reads a file, not on its content.
constexpr int32_t kOtherVersion = 12389;  // ISA12 against the guideline's version texts
constexpr int32_t kOtherRelease = 12563;  // no guideline of GS08's release; its version's is used
// Segments read out of place, outside their loop or where the guideline
// marks them not used: a guideline-order writer puts them elsewhere.
bool Placed(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.code == 12496 || f.code == 12463 || f.code == 12567; });
}
std::string Tags(const std::vector<ReadSegment>& read) {
  std::string tags;
  for (const ReadSegment& s : read) tags += s.tag + " ";
  return tags;
}
bool OnlyVersionWarnings(const std::vector<Finding>& findings) {
  return std::all_of(findings.begin(), findings.end(), [](const Finding& f) {
    return f.severity < 2 || f.code == kOtherVersion || f.code == kOtherRelease;
  });
}

// Every corpus interchange that reads without an error finding is rebuilt,
// written and read back without an error; the engine reads the written file
// as its own text splits by the written delimiters. Where the original read
// without a finding (bar the version texts) and its loops can be addressed,
// the written file holds the original's segments and values; where it read
// with findings but every segment in its place, the original's segments.
TEST_F(ClientRoundTrip, CorpusInterchangesAreRebuiltSegmentBySegment) {
  std::vector<std::string> files;
  for (const char* dir : {"/edi/x12", "/edi/edifact"})
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus + dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  int x12 = 0, edifact = 0, same = 0, sameSegments = 0;
  std::string skipped, refusals;
  for (const std::string& file : files) {
    const std::string name = std::filesystem::path(file).filename();
    SCOPED_TRACE(name);
    const std::vector<std::string> sefs = GuidelinesFor(file);
    if (sefs.empty()) {
      skipped += name + " (no guideline)\n";
      continue;
    }
    std::vector<Finding> findings;
    const std::vector<ReadSegment> original = Read(file, sefs, &findings);
    if (HasError(findings) || original.empty()) {
      skipped += name + " (read with errors)\n";
      continue;
    }
    Delimiters d;
    std::vector<std::pair<std::string, Values>> split;
    ASSERT_TRUE(Split(ReadFile(file), &d, &split));
    const std::string out = Temp("rebuilt_" + name);
    std::vector<ReadSegment> expected;
    std::vector<std::string> refused;
    EXPECT_EQ(Rebuild(original, d, sefs, out, &expected, &refused), "");
    for (const std::string& r : refused) refusals += name + ": " + r + "\n";
    (d.edifact ? edifact : x12) += 1;
    std::vector<Finding> again;
    const std::vector<ReadSegment> back = Read(out, sefs, &again);
    EXPECT_FALSE(HasError(again)) << List(again) << ReadFile(out);
    Delimiters written;
    std::vector<std::pair<std::string, Values>> splitBack;
    ASSERT_TRUE(Split(ReadFile(out), &written, &splitBack)) << ReadFile(out);
    std::erase_if(splitBack, [](const auto& s) { return s.first == "UNA"; });
    EXPECT_EQ(written.element, d.element);
    EXPECT_EQ(written.segment, d.segment);
    EXPECT_EQ(written.composite, d.composite);
    std::vector<std::pair<std::string, Values>> readBack = Pairs(back);
    ExpectSameSegments(AsRead(splitBack, back, d), readBack,
                       "the engine's reading of the written file against its split");
    if (LoopsBeyondRepeat(original)) continue;
    if (OnlyVersionWarnings(findings)) {
      EXPECT_TRUE(refused.empty()) << refusals;
      ExpectSameSegments(Pairs(expected), Pairs(back), "the original against the written file");
      ++same;
    } else if (!Placed(findings)) {
      // Values may be cut to the guideline's lengths; the segments stay.
      EXPECT_EQ(Tags(back), Tags(original)) << "the segments of the original against the written file";
      ++sameSegments;
    }
  }
  std::cout << x12 << " X12 and " << edifact << " EDIFACT interchanges rebuilt, " << same
            << " compared value for value, " << sameSegments << " segment for segment; values refused:\n"
            << refusals << "not rebuilt:\n"
            << skipped;
  EXPECT_GE(x12, 20);
  EXPECT_GE(edifact, 5);
  EXPECT_GE(same, 5);
  EXPECT_GE(sameSegments, 5);
}

// The packaged X12 parser splits the files the engine wrote into the
// segments and values the engine reads from them.
TEST_F(ClientRoundTrip, WrittenX12FilesSplitTheSameWithX12Parser) {
  if (!X12ParserInstalled()) GTEST_SKIP() << "perl's X12::Parser (Debian libx12-parser-perl) is not installed";
  for (const char* name : {"simple810.edi", "invoice810_po850_dual.edi", "pyx12_835_mult_loops.txt",
                           "sample837-small.edi", "simple997-multiple-interchanges.edi"}) {
    SCOPED_TRACE(name);
    const std::string file = kCorpus + "/edi/x12/" + name;
    const std::vector<std::string> sefs = GuidelinesFor(file);
    std::vector<Finding> findings;
    const std::vector<ReadSegment> original = Read(file, sefs, &findings);
    ASSERT_FALSE(HasError(findings)) << List(findings);
    Delimiters d;
    std::vector<std::pair<std::string, Values>> split;
    ASSERT_TRUE(Split(ReadFile(file), &d, &split));
    const std::string out = Temp(std::string("parser_") + name);
    std::vector<ReadSegment> expected;
    std::vector<std::string> refused;
    ASSERT_EQ(Rebuild(original, d, sefs, out, &expected, &refused), "");
    const std::vector<ReadSegment> back = Read(out, sefs, &findings);
    ASSERT_FALSE(back.empty());
    ExpectSameSegments(AsRead(X12ParserSegments(out, getenv("TOLVEX_TEST_TMP")), back, d), Pairs(back), "X12::Parser");
  }
}

namespace {

// One segment a client writes in a loop: its loop path, whether it opens a
// new instance of that loop, its table, and its text ("*" between elements,
// ":" between components); where given, the loops it stands in by their own
// ids (else its loop path).
struct LoopRow {
  const char* loop;
  bool opens;
  int16_t area;
  const char* text;
  const char* loopIds = nullptr;
};

// The loops each segment read stands in by their own ids, outermost first:
// a loop's first segment tells the id of its level.
std::vector<std::string> ReadLoopIds(const std::vector<ReadSegment>& segments) {
  std::vector<std::string> open, paths;
  for (const ReadSegment& s : segments) {
    const size_t depth = s.loop.empty() ? 0 : static_cast<size_t>(std::count(s.loop.begin(), s.loop.end(), ';')) + 1;
    if (s.maximumLoop > 0 && depth > 0) {
      open.resize(depth - 1);
      open.push_back(s.loopId);
    }
    std::string path;
    for (size_t level = 0; level < depth; ++level)
      path += (level ? ";" : "") + (level < open.size() ? open[level] : std::string("?"));
    paths.push_back(path);
  }
  return paths;
}

std::pair<std::string, Values> SplitRow(const std::string& text) {
  Values v;
  std::vector<std::string> element(1);
  for (char c : text) {
    if (c == '*') {
      v.push_back(element);
      element.assign(1, "");
    } else if (c == ':') {
      element.emplace_back();
    } else {
      element.back() += c;
    }
  }
  v.push_back(element);
  const std::string tag = v.front().front();
  v.erase(v.begin());
  Trim(v);
  return {tag, v};
}

}  // namespace

// A client writes the body of a set by loop paths: a new instance where a
// loop begins (nested ones by their whole path), then each value by segment
// identifier and loop path. Read back, every segment stands in its loop with
// the values assigned to it.
class ClientLoopWrite : public ClientRoundTrip {
 protected:
  // A generating session with an interchange begun, and its first group.
  void Begin(const std::string& out, const std::string& sef, const char* functionalId, DispatchDriver* ic,
             DispatchDriver* group) {
    *ic = Generate(out, Delimiters{}, {sef});
    ASSERT_TRUE(*ic);
    ASSERT_EQ(ic->Call<int32_t>(kBeginInterchange), 1);
    *group = DispatchDriver(ic->Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string(functionalId)));
    ASSERT_TRUE(*group);
  }

  void Write(const std::string& out, const std::string& sef, const char* functionalId, const char* version,
             const char* setId, const std::vector<LoopRow>& rows) {
    DispatchDriver ic = Generate(out, Delimiters{}, {sef});
    ASSERT_TRUE(ic);
    ASSERT_EQ(ic.Call<int32_t>(kBeginInterchange), 1);
    for (auto [key, value] :
         {std::pair<int32_t, const char*>{5, "ZZ"}, {6, "SENDERID"}, {7, "ZZ"}, {8, "RECEIVERID"}, {12, "00501"}})
      ic.Call<int32_t>(kSetHeaderElement, Variant(key), Variant(value), Variant());
    DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string(functionalId)));
    ASSERT_TRUE(group);
    for (auto [key, value] : {std::pair<int32_t, const char*>{2, "SENDER"}, {3, "RECEIVER"}, {8, version}})
      group.Call<int32_t>(kGroupSetHeaderElement, Variant(key), Variant(value), Variant(int16_t(-1)));
    DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string(setId)));
    ASSERT_TRUE(set);
    for (const LoopRow& row : rows) {
      if (row.opens) {
        ASSERT_TRUE(set.Call<ComPtr<ole::Dispatch>>(kAddLoopInstance, std::string(row.loop))) << row.text;
      }
      const auto [tag, values] = SplitRow(row.text);
      for (size_t i = 0; i < values.size(); ++i)
        for (size_t k = 0; k < values[i].size(); ++k) {
          if (values[i][k].empty()) continue;
          const Variant component(values[i].size() > 1 ? int16_t(k + 1) : int16_t(-1));
          ASSERT_EQ(set.Call<int32_t>(kSetSegmentElementInLoop, row.area, tag, std::string(row.loop),
                                      Variant(int32_t(i + 1)), Variant(values[i][k]), component, int32_t(1)),
                    1)
              << row.text;
        }
    }
    EXPECT_EQ(set.Call<int32_t>(kSetClose), 1);
    EXPECT_EQ(group.Call<int32_t>(kGroupClose), 1);
    ASSERT_EQ(ic.Call<int32_t>(kCommit), 1);
    ASSERT_EQ(ic.Call<int32_t>(kClose), 1);
  }

  // The body read back against the rows: segment for segment, loop and values.
  // Loops are compared for the first rows only (all: SIZE_MAX); byLoopIds:
  // by the loops' own ids (LoopRow::loopIds), else by their first segments.
  void ExpectBody(const std::string& out, const std::string& sef, const std::vector<LoopRow>& rows,
                  size_t loopRows = SIZE_MAX, bool byLoopIds = false) {
    std::vector<Finding> findings;
    const std::vector<ReadSegment> back = Read(out, {sef}, &findings);
    EXPECT_FALSE(HasError(findings)) << List(findings) << ReadFile(out);
    std::vector<std::string> want, got;
    for (const LoopRow& row : rows) {
      const auto [tag, values] = SplitRow(row.text);
      const std::string loop = byLoopIds && row.loopIds ? row.loopIds : row.loop;
      want.push_back((want.size() < loopRows ? loop + " " : std::string()) + Show(tag, values));
    }
    const std::vector<std::string> readLoopIds = ReadLoopIds(back);
    int32_t segments = 0;
    for (size_t at = 0; at < back.size(); ++at) {
      const ReadSegment& s = back[at];
      if (s.kind == kKindSetHeader || s.kind == kKindSetTrailer) ++segments;
      if (s.kind != kKindData) continue;
      ++segments;
      const std::string& loop = byLoopIds ? readLoopIds[at] : s.loop;
      // Without the blanks a missing mandatory value is written as.
      Values values = s.values;
      for (auto& e : values)
        for (std::string& c : e) c.erase(c.find_last_not_of(' ') + 1);
      Trim(values);
      got.push_back((got.size() < loopRows ? loop + " " : std::string()) + Show(s.tag, values));
    }
    EXPECT_EQ(got, want) << ReadFile(out);
    // SE01 counts what was written.
    for (const ReadSegment& s : back) {
      if (s.kind == kKindSetTrailer) {
        EXPECT_EQ(s.values.at(0).at(0), std::to_string(segments)) << ReadFile(out);
      }
    }
    if (X12ParserInstalled()) {
      Delimiters d;
      std::vector<std::pair<std::string, Values>> split;
      ASSERT_TRUE(Split(ReadFile(out), &d, &split));
      ExpectSameSegments(AsRead(X12ParserSegments(out, getenv("TOLVEX_TEST_TMP")), back, d), Pairs(back),
                         "X12::Parser");
    }
  }
};

TEST_F(ClientLoopWrite, NestedLoopInstancesOfAnOrderKeepTheirSegments) {
  const std::string sef = kCorpus + "/sef/eidx/apo4010x.sef";
  const std::string out = Temp("order_sac.x12");
  // Two SAC loops under one PO1 line, and one in the heading before them.
  const std::vector<LoopRow> rows = {
      {"", false, 1, "BEG*00*SA*PO-1**20261201"},
      {"SAC", true, 1, "SAC*C*D240***500"},
      {"PO1", true, 2, "PO1*1*10*EA*9.5**VP*P1"},
      {"PO1;SAC", true, 2, "SAC*A*B720***100"},
      {"PO1;SAC", true, 2, "SAC*C*H850***200"},
      {"PO1", true, 2, "PO1*2*5*EA*3**VP*P2"},
      {"PO1;SAC", true, 2, "SAC*A*C310***300"},
      {"CTT", true, 3, "CTT*2"},
  };
  Write(out, sef, "PO", "004010", "850", rows);
  ExpectBody(out, sef, rows);
}

TEST_F(ClientLoopWrite, AProfessionalClaimKeepsEveryLoopApart) {
  const std::string sef = kCorpus + "/sef/pyx12/837.5010.X222.A1.sef";
  const std::string out = Temp("claim_837p.x12");
  const std::vector<LoopRow> rows = {
      {"", false, 1, "BHT*0019*00*0123*20261201*1023*CH"},
      {"NM1", true, 1, "NM1*41*2*PREMIER BILLING*****46*TGJ23"},
      {"NM1", false, 1, "PER*IC*JERRY*TE*3055552222"},
      {"HL", true, 2, "HL*1**20*1"},
      {"HL;NM1", true, 2, "NM1*85*2*BEN KILDARE SERVICE*****XX*9876543210"},
      {"HL;NM1", false, 2, "N3*234 SEAWAY ST"},
      {"HL;NM1", false, 2, "N4*MIAMI*FL*331110000"},
      {"HL;NM1", false, 2, "REF*EI*587654321"},
      {"HL;HL", true, 2, "HL*2*1*22*0"},
      {"HL;HL", false, 2, "SBR*P*18*******CI"},
      {"HL;HL;NM1", true, 2, "NM1*IL*1*SMITH*TED****MI*000221111A"},
      {"HL;HL;NM1", false, 2, "N3*236 N MAIN ST"},
      {"HL;HL;NM1", false, 2, "N4*MIAMI*FL*334130000"},
      {"HL;HL;NM1", false, 2, "DMG*D8*19430501*M"},
      {"HL;HL;CLM", true, 2, "CLM*26463774*100***11:B:1*Y*A*Y*Y"},
      {"HL;HL;CLM", false, 2, "HI*ABK:J0300*ABF:Z1159"},
      {"HL;HL;CLM;LX", true, 2, "LX*1"},
      {"HL;HL;CLM;LX", false, 2, "SV1*HC:99213*40*UN*1***1:2"},
      {"HL;HL;CLM;LX", false, 2, "DTP*472*D8*20261003"},
      {"HL;HL;CLM;LX", true, 2, "LX*2"},
      {"HL;HL;CLM;LX", false, 2, "SV1*HC:87070*15*UN*1"},
      {"HL;HL;CLM;LX", false, 2, "DTP*472*D8*20261003"},
      {"HL;HL", true, 2, "HL*3*1*22*0"},
      {"HL;HL", false, 2, "SBR*S*18*******CI"},
      {"HL;HL;NM1", true, 2, "NM1*IL*1*JONES*ANN****MI*000331111B"},
      {"HL;HL;NM1", false, 2, "N3*12 ELM ST"},
      {"HL;HL;NM1", false, 2, "N4*TAMPA*FL*336010000"},
      {"HL;HL;NM1", false, 2, "DMG*D8*19600704*F"},
      {"HL;HL;CLM", true, 2, "CLM*26463999*75***11:B:1*Y*A*Y*Y"},
      {"HL;HL;CLM", false, 2, "HI*ABK:R05"},
      {"HL;HL;CLM;LX", true, 2, "LX*1"},
      {"HL;HL;CLM;LX", false, 2, "SV1*HC:99212*75*UN*1***3"},
      {"HL;HL;CLM;LX", false, 2, "DTP*472*D8*20261104"},
  };
  // SV107 (C004, a composite with a repeat group) is assigned by its
  // components in the first line and as a whole in the last.
  Write(out, sef, "HC", "005010X222A1", "837", rows);
  // The second subscriber's HL reads as a patient's (2000C begins with the
  // same segment under the subscriber): its loops are not compared.
  const size_t secondSubscriber = 22;
  ASSERT_EQ(std::string(rows[secondSubscriber].text).rfind("HL*3", 0), 0u);
  ExpectBody(out, sef, rows, secondSubscriber);
}

// Sibling loops that begin with the same segment (submitter and receiver,
// billing provider and pay-to provider, subscriber and payer) are named by
// their own loop ids, whole or level by level beside first segment ids: each
// segment is written in its own loop with the values assigned to it.
TEST_F(ClientLoopWrite, SiblingLoopsOfAClaimAreNamedByTheirLoopIds) {
  const std::string sef = kCorpus + "/sef/pyx12/837.5010.X222.A1.sef";
  const std::string out = Temp("claim_837p_ids.x12");
  const std::vector<LoopRow> rows = {
      {"", false, 1, "BHT*0019*00*0123*20261201*1023*CH"},
      {"1000A", true, 1, "NM1*41*2*PREMIER BILLING*****46*TGJ23"},
      {"1000A", false, 1, "PER*IC*JERRY*TE*3055552222"},
      {"1000B", true, 1, "NM1*40*2*KEY INSURANCE COMPANY*****46*66783JJT"},
      {"2000A", true, 2, "HL*1**20*1"},
      {"2000A;2010AA", true, 2, "NM1*85*2*BEN KILDARE SERVICE*****XX*9876543210"},
      {"2000A;2010AA", false, 2, "N3*234 SEAWAY ST"},
      {"2000A;2010AA", false, 2, "N4*MIAMI*FL*331110000"},
      {"2000A;2010AA", false, 2, "REF*EI*587654321"},
      {"HL;2010AB", true, 2, "NM1*87*2", "2000A;2010AB"},
      {"2000A;2010AB", false, 2, "N3*2345 OCEAN BLVD"},
      {"2000A;2010AB", false, 2, "N4*MIAMI*FL*331110000"},
      {"2000A;2000B", true, 2, "HL*2*1*22*0"},
      {"2000A;2000B", false, 2, "SBR*P*18*******CI"},
      {"2000A;2000B;2010BA", true, 2, "NM1*IL*1*SMITH*TED****MI*000221111A"},
      {"2000A;2000B;2010BA", false, 2, "N3*236 N MAIN ST"},
      {"2000A;2000B;2010BA", false, 2, "N4*MIAMI*FL*334130000"},
      {"2000A;2000B;2010BA", false, 2, "DMG*D8*19430501*M"},
      {"2000A;2000B;2010BB", true, 2, "NM1*PR*2*KEY INSURANCE COMPANY*****PI*999996666"},
      {"HL;HL;2010BB", false, 2, "N3*PO BOX 1000", "2000A;2000B;2010BB"},
      {"2000A;2000B;2010BB", false, 2, "N4*TAMPA*FL*336010000"},
      {"2000A;2000B;2300", true, 2, "CLM*26463774*100***11:B:1*Y*A*Y*Y"},
      {"2000A;2000B;2300", false, 2, "HI*ABK:J0300*ABF:Z1159"},
      {"2000A;2000B;2300;2400", true, 2, "LX*1"},
      {"2000A;2000B;2300;2400", false, 2, "SV1*HC:99213*40*UN*1***1:2"},
      {"2000A;2000B;2300;2400", false, 2, "DTP*472*D8*20261003"},
      {"HL;HL;CLM;2400", true, 2, "LX*2", "2000A;2000B;2300;2400"},
      {"2000A;2000B;2300;2400", false, 2, "SV1*HC:87070*15*UN*1"},
      {"2000A;2000B;2300;2400", false, 2, "DTP*472*D8*20261003"},
      {"2000A;2000B", true, 2, "HL*3*1*22*0"},
      {"2000A;2000B", false, 2, "SBR*S*18*******CI"},
      {"HL;2000B;2010BA", true, 2, "NM1*IL*1*JONES*ANN****MI*000331111B"},
      {"2000A;2000B;2010BA", false, 2, "N3*12 ELM ST"},
      {"2000A;2000B;2010BA", false, 2, "N4*TAMPA*FL*336010000"},
      {"2000A;2000B;2010BA", false, 2, "DMG*D8*19600704*F"},
      {"2000A;2000B;2010BB", true, 2, "NM1*PR*2*SUNSHINE HEALTH*****PI*888887777"},
      {"2000A;2000B;2010BB", false, 2, "N3*PO BOX 2000"},
      {"2000A;2000B;2010BB", false, 2, "N4*ORLANDO*FL*328010000"},
      {"2000A;2000B;2300", true, 2, "CLM*26463999*75***11:B:1*Y*A*Y*Y"},
      {"2000A;2000B;2300", false, 2, "HI*ABK:R05"},
      {"2000A;2000B;2300;2400", true, 2, "LX*1"},
      {"2000A;2000B;2300;2400", false, 2, "SV1*HC:99212*75*UN*1***3"},
      {"2000A;2000B;2300;2400", false, 2, "DTP*472*D8*20261104"},
  };
  Write(out, sef, "HC", "005010X222A1", "837", rows);
  // As in the claim above, the second subscriber reads as a patient.
  const size_t secondSubscriber = 29;
  ASSERT_EQ(std::string(rows[secondSubscriber].text).rfind("HL*3", 0), 0u);
  ExpectBody(out, sef, rows, secondSubscriber, true);
}

// An instance beyond a loop's repeat is dropped with a warning, and the
// trailer counts only the segments written.
TEST_F(ClientLoopWrite, AnInstanceBeyondTheRepeatIsNotCounted) {
  const std::string sef = kCorpus + "/sef/eidx/apo4010x.sef";
  const std::string out = Temp("order_ctt.x12");
  const std::vector<LoopRow> rows = {
      {"", false, 1, "BEG*00*SA*PO-2**20261201"},
      {"PO1", true, 2, "PO1*1*10*EA*9.5**VP*P1"},
      {"CTT", true, 3, "CTT*1"},
      {"CTT", true, 3, "CTT*9"},
  };
  Write(out, sef, "PO", "004010", "850", rows);
  constexpr int32_t kLoopRepeats = 12812;
  EXPECT_TRUE(std::any_of(sink->findings.begin(), sink->findings.end(),
                          [](const Finding& f) { return f.code == kLoopRepeats; }))
      << List(sink->findings);
  ExpectBody(out, sef, {rows.begin(), rows.end() - 1});
}

// X12 has no release character: a value holding a terminator of the
// interchange is refused when it is assigned, and the set is written
// without it.
TEST_F(ClientLoopWrite, AValueHoldingATerminatorIsRefusedWhenAssigned) {
  const std::string sef = kCorpus + "/sef/eidx/apo4010x.sef";
  const std::string out = Temp("order_terminator.x12");
  DispatchDriver ic, group;
  ASSERT_NO_FATAL_FAILURE(Begin(out, sef, "PO", &ic, &group));
  DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
  ASSERT_TRUE(set);
  const Variant none(int16_t(-1));
  constexpr int32_t kValueHoldsTerminator = 12841;
  for (const char* value : {"A*B", "A~B", "PO*~"}) {
    sink->findings.clear();
    EXPECT_EQ(set.Call<int32_t>(kSetSegmentElement, int16_t(1), Variant("BEG"), Variant(int32_t(3)), Variant(value),
                                none, int32_t(1)),
              0)
        << value;
    ASSERT_EQ(sink->findings.size(), 1u) << value << List(sink->findings);
    EXPECT_EQ(sink->findings[0].code, kValueHoldsTerminator);
    EXPECT_NE(sink->findings[0].text.find(value), std::string::npos) << sink->findings[0].text;
  }
  // A simple X12 element keeps the component separator as it is.
  for (auto [position, value] : {std::pair<int32_t, const char*>{1, "00"}, {2, "SA"}, {3, "PO>7"}, {5, "20261201"}})
    ASSERT_EQ(set.Call<int32_t>(kSetSegmentElement, int16_t(1), Variant("BEG"), Variant(position), Variant(value),
                                none, int32_t(1)),
              1);
  EXPECT_EQ(set.Call<int32_t>(kSetClose), 1);
  EXPECT_EQ(group.Call<int32_t>(kGroupClose), 1);
  ASSERT_EQ(ic.Call<int32_t>(kCommit), 1);
  ASSERT_EQ(ic.Call<int32_t>(kClose), 1);
  const std::string text = ReadFile(out);
  EXPECT_NE(text.find("~BEG*00*SA*PO>7**20261201~"), std::string::npos) << text;
  EXPECT_NE(text.find("~GE*1*"), std::string::npos) << text;
}

// A set whose commit fails anyway (the terminator changed after the value
// was assigned) is not written, the failure reaches the caller, and the
// group counts only the sets written.
TEST_F(ClientLoopWrite, ASetThatFailsToCommitIsNotCounted) {
  const std::string sef = kCorpus + "/sef/eidx/apo4010x.sef";
  const std::string out = Temp("order_failed.x12");
  DispatchDriver ic, group;
  ASSERT_NO_FATAL_FAILURE(Begin(out, sef, "PO", &ic, &group));
  const Variant none(int16_t(-1));
  bool failed = false;
  for (const char* value : {"GOOD", "A|B"}) {
    DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
    ASSERT_TRUE(set);
    for (auto [position, v] : {std::pair<int32_t, const char*>{1, "00"}, {2, "SA"}, {3, value}, {5, "20261201"}})
      ASSERT_EQ(set.Call<int32_t>(kSetSegmentElement, int16_t(1), Variant("BEG"), Variant(position), Variant(v), none,
                                  int32_t(1)),
                1);
    if (std::string(value) == "A|B") ic.Put(kElementTerminator, std::string("|"));
    try {
      failed = set.Call<int32_t>(kSetClose) != 1;
    } catch (const ole::DispatchException&) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed) << List(sink->findings);
  try {
    group.Call<int32_t>(kGroupClose);
    ic.Call<int32_t>(kCommit);
    ic.Call<int32_t>(kClose);
  } catch (const ole::DispatchException&) {
  }
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.find("A|B"), std::string::npos) << text;
  EXPECT_NE(text.find("GOOD"), std::string::npos) << text;
  EXPECT_NE(text.find("~GE|1|"), std::string::npos) << text;
}

// Control numbers a client sets reach the trailers, whatever form of "no
// component" the header members are given.
TEST_F(ClientLoopWrite, ControlNumbersSetByTheClientReachTheTrailers) {
  const std::string sef = kCorpus + "/sef/eidx/apo4010x.sef";
  constexpr int32_t kNotANumber = 12241;
  const struct {
    const char* name;
    Variant none;
  } forms[] = {{"empty", Variant()}, {"-1", Variant(int16_t(-1))}, {"\"\"", Variant("")}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string out = Temp("order_numbers.x12");
    sink->findings.clear();
    {
      DispatchDriver ic = Generate(out, Delimiters{}, {sef});
      ASSERT_TRUE(ic);
      ASSERT_EQ(ic.Call<int32_t>(kBeginInterchange), 1);
      EXPECT_EQ(ic.Call<int32_t>(kSetHeaderElement, Variant(int32_t(13)), Variant("000000456"), form.none), 1);
      DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
      ASSERT_TRUE(group);
      EXPECT_EQ(group.Call<int32_t>(kGroupSetHeaderElement, Variant(int32_t(6)), Variant("71"), form.none), 1);
      DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
      ASSERT_TRUE(set);
      EXPECT_EQ(set.Call<int32_t>(kSetHeaderElementOfSet, Variant(int32_t(2)), Variant("9101"), form.none), 1);
      for (auto [position, value] : {std::pair<int32_t, const char*>{1, "00"}, {2, "SA"}, {3, "PO"}, {5, "20261201"}})
        ASSERT_EQ(set.Call<int32_t>(kSetSegmentElement, int16_t(1), Variant("BEG"), Variant(position), Variant(value),
                                    Variant(int16_t(-1)), int32_t(1)),
                  1);
      EXPECT_EQ(set.Call<int32_t>(kSetClose), 1);
      EXPECT_EQ(group.Call<int32_t>(kGroupClose), 1);
      ASSERT_EQ(ic.Call<int32_t>(kCommit), 1);
      ASSERT_EQ(ic.Call<int32_t>(kClose), 1);
    }
    EXPECT_TRUE(std::none_of(sink->findings.begin(), sink->findings.end(),
                             [](const Finding& f) { return f.code == kNotANumber; }))
        << List(sink->findings);
    Delimiters d;
    std::vector<std::pair<std::string, Values>> split;
    ASSERT_TRUE(Split(ReadFile(out), &d, &split));
    std::map<std::string, Values> by;
    for (const auto& [tag, v] : split) by[tag] = v;
    EXPECT_EQ(by["ISA"].at(12).at(0), "000000456");
    EXPECT_EQ(by["IEA"].at(1).at(0), "000000456");
    EXPECT_EQ(by["GS"].at(5).at(0), "71");
    EXPECT_EQ(by["GE"].at(1).at(0), "71");
    EXPECT_EQ(by["ST"].at(1).at(0), "9101");
    EXPECT_EQ(by["SE"].at(1).at(0), "9101");
  }
}

// A mandatory element of a set's segment never assigned is reported, as an
// assigned blank one is.
TEST_F(ClientLoopWrite, AMissingMandatoryElementIsReported) {
  const std::string sef = kCorpus + "/sef/eidx/apo4010x.sef";
  const std::string out = Temp("order_missing.x12");
  sink->findings.clear();
  const std::vector<LoopRow> rows = {{"", false, 1, "BEG*00**PO-3**20261201"}, {"PO1", true, 2, "PO1*1*1*EA"}};
  Write(out, sef, "PO", "004010", "850", rows);
  constexpr int32_t kMandatoryWithoutValue = 12084, kMandatoryBlank = 12085;
  auto count = [&](int32_t code, const char* text) {
    return std::count_if(sink->findings.begin(), sink->findings.end(), [&](const Finding& f) {
      return f.code == code && f.text.find(text) != std::string::npos;
    });
  };
  EXPECT_EQ(count(kMandatoryWithoutValue, "BEG"), 1) << List(sink->findings);
  EXPECT_EQ(count(kMandatoryBlank, "BEG"), 0) << List(sink->findings);
  // An assigned blank value keeps its own report.
  sink->findings.clear();
  DispatchDriver ic, group;
  ASSERT_NO_FATAL_FAILURE(Begin(out, sef, "PO", &ic, &group));
  DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
  ASSERT_TRUE(set);
  for (auto [position, value] : {std::pair<int32_t, const char*>{1, "00"}, {2, "  "}, {3, "PO"}, {5, "20261201"}})
    set.Call<int32_t>(kSetSegmentElement, int16_t(1), Variant("BEG"), Variant(position), Variant(value),
                      Variant(int16_t(-1)), int32_t(1));
  set.Call<int32_t>(kSetClose);
  group.Call<int32_t>(kGroupClose);
  ic.Call<int32_t>(kCommit);
  ic.Call<int32_t>(kClose);
  EXPECT_EQ(count(kMandatoryBlank, "BEG"), 1) << List(sink->findings);
  EXPECT_EQ(count(kMandatoryWithoutValue, "BEG"), 0) << List(sink->findings);
}

// An EDIFACT interchange cannot be begun without a guideline; what the
// engine says names what is missing, never an empty agency.
TEST_F(ClientLoopWrite, AnEdifactInterchangeWithoutAGuidelineSaysWhatIsMissing) {
  DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, Temp("no_guide.edi"), int16_t(1)));
  ASSERT_TRUE(ic);
  std::vector<std::string> texts;
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { ic.Call<int32_t>(kSetControlVersion, std::string("UN"), std::string("D96A")); },
           [&] { ic.Call<int32_t>(kBeginInterchange); }}) {
    sink->findings.clear();
    try {
      call();
    } catch (const ole::DispatchException& e) {
      texts.push_back(e.description());
    }
    for (const Finding& f : sink->findings) texts.push_back(f.text);
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(std::all_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("guideline") != std::string::npos; }))
      << ::testing::PrintToString(texts);
  // The agency that was given is named.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("agency UN") != std::string::npos; }))
      << ::testing::PrintToString(texts);
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("[DESCRIPTION: is not"), std::string::npos) << text;
    EXPECT_EQ(text.rfind(" is not", 0), std::string::npos) << text;
  }
}
