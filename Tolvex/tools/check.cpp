// tolvex-check [--all] FILE [GUIDELINE.sef]: reads an interchange through the
// engine's automation interface, as any client does, verifies it against its
// guideline and prints each finding under the segment it belongs to (every
// segment with --all), then a summary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/interface/EngineEvents.h"
#include "Tolvex/tools/CheckInputs.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

using client::kEngineEventsIid;

// These are the exit statuses promised in kUsage, so the two must change together.
enum Status : int { kNothingFound = 0, kFindings = 1, kCannotCheck = 2 };

// Dispatch ids of ediEngine, ediInterchange and ediDataSegment.
enum : int32_t { kEngineCreateInterchange = 3, kEngineVersion = 6, kEngineOption = 9 };
enum : int32_t {
  kEOF = 4,
  kSegment = 5,
  kSegmentType = 6,
  kInclude = 13,
  kMoveNext = 15,
  kImport = 16,
  kClose = 19,
  kOption = 21,
  kLastErrorMessage = 40,
};
enum : int32_t { kSegmentId = 3, kLoopSection = 16, kSegmentBuffer = 22 };
// Engine options 1 and 2 off: no finding stops the read; interchange
// option 10 on: code values are checked too.
enum : int16_t { kStopOnError = 1, kStopOnWarning = 2, kCheckCodeValues = 10 };

// Segment kinds as SegmentType answers them.
enum : int32_t {
  kKindNone = 0,
  kKindData = 1,
  kKindSetTrailer = 9,
  kKindInterchangeHeader = 13,
  kKindInterchangeAck = 14,
  kKindGroupHeader = 15,
  kKindSetHeader = 16,
  kKindGroupTrailer = 20,
  kKindInterchangeTrailer = 22,
  kKindUndefined = 23,
  kKindStopped = 2999,
};

// Severities of the engine's events: reports, then acknowledgement errors.
enum : int32_t { kNotice = 1, kWarning = 2, kError = 3, kFirstAck = 11, kLastAck = 15 };

// Engine messages that mean the guideline does not fit the interchange.
enum : int32_t { kBadStandard = 12251, kSetNotInGuideline = 12368, kNoGuidelineForVersion = 12478 };

constexpr const char* kUsage =
    "usage: tolvex-check [--all] FILE [GUIDELINE.sef]\n"
    "       tolvex-check --help | --version\n"
    "\n"
    "Reads the X12 or EDIFACT interchange FILE through the engine Tolvex.ediEngine, verifies it against\n"
    "its implementation guideline GUIDELINE.sef (default: the sample's EIDX 810 guideline in the corpus)\n"
    "and prints each finding under the segment it belongs to, then a summary.\n"
    "\n"
    "options:\n"
    "  --all       print every segment, with or without findings\n"
    "  --version   print the engine's version\n"
    "  -h, --help  print this text\n"
    "\n"
    "exit status:\n"
    "  0  nothing found\n"
    "  1  errors or warnings found\n"
    "  2  the file or the guideline cannot be read or is not what it must be\n";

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
  // Severities 1 to 3 become findings, and 11 to 15 are handed on as acknowledgements to be paired
  // with them; other values are ignored. When the event has no DESCRIPTION field, its whole text
  // is used, so that the finding is not printed blank.
  void EventNotify2(int32_t severity, int32_t code, const std::string& text) override {
    if (severity >= kNotice && severity <= kError) {
      const std::string description = client::EventField(text, "DESCRIPTION");
      Report({severity, code, check::Unwrapped(description.empty() ? text : description), {}});
    } else if (severity >= kFirstAck && severity <= kLastAck) {
      Acknowledgement(text);
    }
  }
};

// Standard output through one buffer.
class Output {
 public:
  // Whatever is still buffered is written when the owner goes away, so the summary needs no flush
  // of its own.
  ~Output() { Flush(); }
  Output& operator<<(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= kFlushAt) Flush();
    return *this;
  }
  Output& operator<<(int32_t n) {
    // Sixteen bytes hold the longest value, "-2147483648", with its end mark.
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", n);
    return *this << std::string_view(digits, static_cast<size_t>(length));
  }
  // s right-aligned (width > 0) or left-aligned (width < 0) in |width| columns.
  Output& Padded(std::string_view s, int width) {
    // Padded("7", 5) gives four spaces and "7", while Padded("BEG", -4) gives "BEG" and one space.
    // Text wider than the column is kept whole and pushes the rest of the line to the right.
    const size_t columns = static_cast<size_t>(width < 0 ? -width : width);
    const size_t fill = s.size() < columns ? columns - s.size() : 0;
    if (width > 0) buffer_.append(fill, ' ');
    buffer_.append(s);
    if (width < 0) buffer_.append(fill, ' ');
    return *this;
  }
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }

 private:
  static constexpr size_t kFlushAt = 64 * 1024;
  std::string buffer_;
};

const char* KindName(int32_t kind) {
  switch (kind) {
    case kKindData: return "data";
    case kKindSetTrailer: return "set trailer";
    case kKindInterchangeHeader: return "interchange header";
    case kKindInterchangeAck: return "interchange ack";
    case kKindGroupHeader: return "group header";
    case kKindSetHeader: return "set header";
    case kKindGroupTrailer: return "group trailer";
    case kKindInterchangeTrailer: return "interchange trailer";
    case kKindUndefined: return "undefined";
    default: return "control";
  }
}

const char* SeverityWord(int32_t severity) {
  switch (severity) {
    case kNotice: return "notice";
    case kWarning: return "warning";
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
    // For /work/tree/build/bin/tolvex-check the three steps up lead to /work, hence
    // /work/shared/corpus. A program name without a slash gives ".", the working directory.
    std::string dir = program;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    corpus = dir + "/../../../shared/corpus";
  }
  return corpus + "/sef/eidx/ain4010x.sef";
}

int Refuse(const std::string& reason) {
  // Output already handed to stdout goes out before the reason, which keeps the two in order on a
  // terminal. Text still held by an Output must be flushed by the caller first, as Checker::Run
  // does.
  std::fflush(stdout);
  std::fprintf(stderr, "tolvex-check: %s\n", reason.c_str());
  return kCannotCheck;
}

struct Options {
  bool all = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  std::string unknown;  // an option it does not know
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" and an empty argument count as file names, and so does everything after "--",
    // which lets a file name begin with a dash.
    if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (o.unknown.empty()) {
      o.unknown = a;
    }
  }
  return o;
}

// The segment being read, its texts asked of the engine only when printed.
struct Current {
  int32_t number = 0;
  int32_t kind = kKindNone;
  bool fetched = false;
  std::string tag, loop, text;

  // As new, its texts' room kept.
  void Reset(int32_t segmentKind) {
    number = 0;
    kind = segmentKind;
    fetched = false;
    tag.clear();
    loop.clear();
    text.clear();
  }
};

// The texts are asked for at most once per segment. The flag is set before the engine is asked, so
// a segment it does not hand out keeps empty texts and is not asked for again.
void Fetch(DispatchDriver& ic, Current& s) {
  if (s.fetched) return;
  s.fetched = true;
  DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
  if (!segment) return;
  s.tag = segment.Get<std::string>(kSegmentId);
  s.loop = segment.Get<std::string>(kLoopSection);
  s.text = Trimmed(segment.Get<std::string>(kSegmentBuffer));
}

class Checker {
 public:
  Checker(DispatchDriver& engine, Sink& sink, bool all) : engine_(engine), sink_(sink), all_(all) {}

  // Sets the options, loads the guideline, imports the interchange and reads it to its end, in
  // that order. It returns the exit status. A failure before the import succeeded ends without a
  // summary; a later one still gets the summary of what was read, but keeps status 2.
  int Run(const std::string& file, const std::string& guideline, const check::InterchangeHeader& interchange,
          const check::GuidelineHeader& guide) {
    int status = kNothingFound;
    bool read = false;
    try {
      // Both stops are turned off before the interchange is created, so they are off for the whole
      // read.
      engine_.Put(kEngineOption, int16_t(kStopOnError), int16_t(0));
      engine_.Put(kEngineOption, int16_t(kStopOnWarning), int16_t(0));
      DispatchDriver ic(engine_.Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, file, int16_t(0)));
      if (!ic) throw ole::DispatchException(kCannotCheck, "the engine opened no interchange for " + file);
      ic.Put(kOption, int16_t(kCheckCodeValues), int16_t(1));
      // The guideline is loaded before the import because Import already hands out the first
      // segment.
      if (!ic.Call<int32_t>(kInclude, guideline, int16_t(0))) {
        // Findings that came with the failure are shown first, then flushed, so that they stand
        // above the refusal on stderr.
        PrintFindings();
        out_.Flush();
        return Refuse("the guideline " + guideline + " cannot be loaded" + LastError(ic));
      }
      if (!ic.Call<int32_t>(kImport)) {
        PrintFindings();
        out_.Flush();
        return Refuse("the interchange " + file + " cannot be read" + LastError(ic));
      }
      // From here on, an exception means a broken read and not a failed start, and the summary is
      // worth printing.
      read = true;
      ReadAll(ic);
      ic.Call<int32_t>(kClose);
    } catch (const ole::DispatchException& e) {
      PrintFindings();
      out_.Flush();
      std::string reason = check::Unwrapped(e.description());
      // Unwrapped already shows a number that came as "[CODE:n]"; this flag keeps it from being
      // added a second time below.
      const bool coded = e.description().find("[CODE:") != std::string::npos;
      const std::string guideIs = check::Named(guide.standard, guide.version);
      const std::string fileIs = check::Named(interchange.standard, interchange.version);
      // For these codes the two versions explain the failure better than the number does, provided
      // they differ in what is printed.
      const bool aboutVersion =
          e.code() == kBadStandard || e.code() == kSetNotInGuideline || e.code() == kNoGuidelineForVersion;
      if (aboutVersion && guideIs != fileIs)
        reason += " (the guideline " + guideline + " is for " + guideIs + ", the interchange " + file + " is " +
                  fileIs + ")";
      else if (!coded)
        reason += " (" + std::to_string(e.code()) + ")";
      Refuse(reason);
      status = kCannotCheck;
      // Nothing was read, so a summary would only show zeros.
      if (!read) return status;
    }
    out_ << "\n"
         << segments_ << " segments, " << sets_ << " transaction sets, " << groups_ << " groups: " << errors_
         << " errors, " << warnings_ << " warnings\n";
    // Notices do not change the exit status, and an earlier kCannotCheck is not lowered to
    // kFindings.
    if (status == kNothingFound && (errors_ || warnings_)) status = kFindings;
    return status;
  }

 private:
  // The engine's last error as ": text", or nothing.
  static std::string LastError(DispatchDriver& ic) {
    // A failure while asking for the error text is swallowed, because the refusal being built must
    // still reach the user.
    std::string text;
    try {
      text = check::Unwrapped(ic.Call<std::string>(kLastErrorMessage));
    } catch (const ole::DispatchException&) {
    }
    return text.empty() ? std::string() : ": " + text;
  }

  void PrintFindings() {
    // Errors and warnings are counted as they are printed, and the list is then emptied. Each
    // finding is thus counted once, and the totals are right only after the last call.
    for (const Finding& f : sink_.findings) {
      out_ << "    " << SeverityWord(f.severity) << " " << f.code << ": " << f.text;
      if (!f.ack.empty()) out_ << " [ack " << f.ack << "]";
      out_ << "\n";
      if (f.severity == kError) ++errors_;
      if (f.severity == kWarning) ++warnings_;
    }
    sink_.findings.clear();
  }

  void PrintSegment(DispatchDriver& ic, Current& s) {
    // Fetching here, and not when the segment is read, spares the engine calls for segments that
    // are not printed.
    Fetch(ic, s);
    out_.Padded(std::to_string(s.number), 5) << " ";
    out_.Padded(KindName(s.kind), -19) << " ";
    out_.Padded(s.tag, -4) << " ";
    out_.Padded(s.loop.empty() ? "-" : s.loop, -8) << " " << s.text << "\n";
  }

  // The next segment; a read that stops at the header of a set the
  // guideline lacks shows that header with its findings before it ends.
  bool MoveNext(DispatchDriver& ic) {
    try {
      return ic.Call<int32_t>(kMoveNext) != 0;
    } catch (const ole::DispatchException& e) {
      // The header is counted as a segment and as a set, since ReadAll never gets to see it. A
      // fresh Current is used because the slots there still hold earlier segments. The exception
      // is then passed on, so that Run can report the reason.
      if (e.code() == kSetNotInGuideline && ic.Get<int32_t>(kSegmentType) == kKindSetHeader) {
        Current s;
        s.kind = kKindSetHeader;
        s.number = ++segments_;
        ++sets_;
        PrintSegment(ic, s);
        PrintFindings();
      }
      throw;
    }
  }

  void ReadAll(DispatchDriver& ic) {
    // Findings raised while the guideline and the interchange were being opened are printed ahead
    // of the first segment.
    PrintFindings();
    // The segment read and the one before it, in turns.
    Current slots[2];
    size_t at = 0;
    // Import hands out the first segment; MoveNext the others.
    for (bool first = true; first || MoveNext(ic); first = false) {
      Current& s = slots[at];
      const Current& last = slots[at ^ 1];
      s.Reset(ic.Get<int32_t>(kSegmentType));
      // Import may leave no usable segment; the loop then goes on to MoveNext without counting
      // anything or changing slots.
      if (first && (s.kind == kKindNone || s.kind == kKindStopped)) continue;
      const bool eof = ic.Get<int32_t>(kEOF) != 0;
      // At the end the last segment may be handed out once more: same kind,
      // same text, nothing new found.
      // (The last segment's texts are known only when it was printed.)
      if (eof && s.kind == last.kind && sink_.findings.empty()) {
        // An unprinted predecessor has no text to compare with, so at the end the same kind alone
        // is enough to stop.
        if (!last.fetched) break;
        Fetch(ic, s);
        if (s.text == last.text) break;
      }
      s.number = ++segments_;
      sets_ += s.kind == kKindSetHeader;
      groups_ += s.kind == kKindGroupHeader;
      if (all_ || !sink_.findings.empty()) PrintSegment(ic, s);
      PrintFindings();
      if (eof) break;
      // The slots change places after each counted segment, so `last` is the one just handled.
      // Reset clears the older one on the next turn and reuses its string storage.
      at ^= 1;
    }
    PrintFindings();
  }

  DispatchDriver& engine_;
  Sink& sink_;
  const bool all_;
  Output out_;
  int32_t segments_ = 0, sets_ = 0, groups_ = 0, errors_ = 0, warnings_ = 0;
};

// The engine, created by its ProgID; empty with the reason in *why.
DispatchDriver CreateEngine(std::string* why) {
  DispatchDriver engine;
  HResult hr = 0;
  // The HRESULT is shown as eight hexadecimal digits, the usual way to write and look up such
  // codes.
  if (!engine.CreateDispatch("Tolvex.ediEngine", &hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
    *why = std::string("the engine Tolvex.ediEngine is not registered (") + code +
           "; register it with tolvex-regsvr Tolvex.so)";
  }
  return engine;
}

int Version() {
  std::string why;
  // The engine is a local, so it is released when this function returns, before main calls
  // CoUninitialize.
  DispatchDriver engine = CreateEngine(&why);
  if (!engine) return Refuse(why);
  std::printf("tolvex-check, engine Tolvex.ediEngine %s\n", engine.Get<std::string>(kEngineVersion).c_str());
  return kNothingFound;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // Help is answered even beside an unknown option, while an unknown option is refused before
  // --version is looked at.
  if (options.help) {
    std::fputs(kUsage, stdout);
    return kNothingFound;
  }
  if (!options.unknown.empty()) {
    std::fprintf(stderr, "tolvex-check: unknown option %s\n%s", options.unknown.c_str(), kUsage);
    return kCannotCheck;
  }
  if (options.version) {
    ole::CoInitializeEx();
    const int status = Version();
    ole::CoUninitialize();
    return status;
  }
  if (options.files.empty() || options.files.size() > 2) {
    // Usage goes to stderr here because it reports a wrong call; with --help it is the requested
    // output and goes to stdout.
    std::fputs(kUsage, stderr);
    return kCannotCheck;
  }
  const std::string file = options.files[0];
  const std::string guideline = options.files.size() == 2 ? options.files[1] : DefaultGuideline(argv[0]);
  check::InterchangeHeader interchange;
  // Both files are inspected before COM is started, so these refusals do not depend on the engine
  // being registered.
  if (std::string problem = check::InspectInterchange(file, &interchange); !problem.empty()) return Refuse(problem);
  check::GuidelineHeader guide;
  if (std::string problem = check::InspectGuideline(guideline, &guide); !problem.empty()) {
    if (options.files.size() == 1) problem += " (no guideline was named: tolvex-check FILE GUIDELINE.sef)";
    return Refuse(problem);
  }
  // A guideline in which no usable .INI line was found has no standard. Comparing it would always
  // give a mismatch, so the engine decides instead.
  if (!guide.standard.empty() && !check::SameVersion(interchange, guide))
    return Refuse("the guideline " + guideline + " is for " + check::Named(guide.standard, guide.version) +
                  ", the interchange " + file + " is " + check::Named(interchange.standard, interchange.version) +
                  (options.files.size() == 1 ? " (no guideline was named: tolvex-check FILE GUIDELINE.sef)" : ""));
  ole::CoInitializeEx();
  int status = kCannotCheck;
  {
    std::string why;
    // The engine and the sink live inside this block so that both are released before
    // CoUninitialize below.
    DispatchDriver engine = CreateEngine(&why);
    if (!engine) {
      ole::CoUninitialize();
      return Refuse(why);
    }
    auto sink = ole::MakeObject<Sink>();
    uint32_t cookie = 0;
    // The sink is connected before the checker runs, so that findings raised while the files are
    // opened are not missed.
    ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie);
    {
      // The inner block ends the checker, and with it flushes its output, while the sink it refers
      // to is still alive.
      Checker checker(engine, *sink, options.all);
      status = checker.Run(file, guideline, interchange, guide);
    }
    // Takes the same sink and the cookie from ConnectionAdvise, and must run before either the
    // engine or the sink is released.
    ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie);
  }
  ole::CoUninitialize();
  return status;
}
