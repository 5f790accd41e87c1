// tolvex-read-bench [837|850] [MB] [FILE]: generates an X12 interchange file
// of about MB megabytes (default 50) of 837P 005010X222A1 claims (837, the
// default) or EIDX 004010 purchase orders (850), then reads and verifies it
// through the engine's automation interface as a client does (Include,
// Import, a MoveNext loop with a connected event sink) and prints MB/s,
// segments/s and the peak resident memory. FILE keeps the generated file
// there (default: a temporary file, removed at the end). TOLVEX_CORPUS names
// the corpus with the guidelines. tolvex-read-bench --read FILE reads an
// 837P 005010X222A1 interchange FILE that is already there (and keeps it).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tolvex/interface/EngineEvents.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"

// Measures how fast an engine loaded from shared modules parses an X12 file, and how much memory
// that takes. The input is either written by Generate from Claim837 or Order850 bodies, or an
// existing file whose terminators main counts. Regsvr registers the two modules through a child
// process before main creates the engine and drives it by numeric dispatch ids, while Sink tallies
// the events that come back. The exit status is 0 for a completed read, 1 without a completion
// event and 2 when setup or reading failed.
extern char** environ;

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

using client::kEngineEventsIid;
enum : int32_t { kEngineCreateInterchange = 3, kEngineOption = 9 };
enum : int32_t { kEOF = 4, kSegmentType = 6, kInclude = 13, kMoveNext = 15, kImport = 16, kClose = 19 };

// Counts the engine's events.
class Sink : public client::EngineEvents {
 public:
  void TranslateComplete(int32_t, int32_t, const std::string&) override { complete = true; }
  void PercentTranslate(int32_t, int32_t) override { ++progress; }
  void EventNotify2(int32_t severity, int32_t code, const std::string& text) override {
    // The severity tests come before the increment, so only severities 2 and 3 are counted.
    // Counting goes on after printing stops: seven such events give findings = 7 but five lines on
    // stderr.
    if (severity >= 2 && severity <= 3 && ++findings <= 5) std::fprintf(stderr, "finding %d: %s\n", code, text.c_str());
  }
  int64_t findings = 0;
  int64_t progress = 0;
  bool complete = false;
};

// Left-pads with zeros and never cuts: Pad(42, 9) gives "000000042", while a number wider than
// width comes back whole. Callers that need a fixed width reduce the number with % first.
std::string Pad(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

// One 837P transaction set of one claim with `lines` service lines.
std::string Claim837(int64_t n, int lines) {
  const std::string id = Pad(n % 1000000000, 9);
  std::vector<std::string> s = {
      "ST*837*" + id + "*005010X222A1",
      "BHT*0019*00*" + id + "*20260101*1200*CH",
      "NM1*41*2*SUBMITTER CLINIC*****46*123456789",
      "PER*IC*JANE CLERK*TE*5555551234",
      "NM1*40*2*RECEIVER PAYER*****46*987654321",
      "HL*1**20*1",
      "NM1*85*2*BILLING PROVIDER GROUP*****XX*1234567893",
      "N3*123 MAIN STREET",
      "N4*SPRINGFIELD*IL*627011234",
      "REF*EI*123456789",
      "HL*2*1*22*0",
      "SBR*P*18*GROUP" + Pad(n % 10000, 4) + "******CI",
      "NM1*IL*1*DOE*JOHN****MI*M" + id,
      "N3*1 ELM STREET",
      "N4*SPRINGFIELD*IL*627011234",
      "DMG*D8*19700101*M",
      "NM1*PR*2*INSURANCE PAYER*****PI*12345",
      "CLM*C" + id + "*" + std::to_string(100 * lines) + "***11:B:1*Y*A*Y*Y",
      "HI*ABK:J020*ABF:R509",
  };
  // Each line charges 100, which keeps the sum equal to the CLM total of 100 * lines.
  for (int l = 1; l <= lines; ++l) {
    s.push_back("LX*" + std::to_string(l));
    s.push_back("SV1*HC:99213*100*UN*1***1");
    s.push_back("DTP*472*D8*20260101");
  }
  std::string out;
  for (const std::string& seg : s) out += seg + "~\n";
  // SE counts the segments from ST through SE itself, and s lacks only SE. One service line gives
  // 19 + 3 = 22 entries, so SE carries 23.
  out += "SE*" + std::to_string(s.size() + 1) + "*" + id + "~\n";
  return out;
}

// One EIDX purchase order with `lines` line items.
std::string Order850(int64_t n, int lines) {
  const std::string id = Pad(n % 1000000000, 9);
  std::vector<std::string> s = {
      "ST*850*" + id, "BEG*00*SA*PO" + id + "**20260101",
      "REF*DP*038",   "N1*ST*ACME WAREHOUSE*92*1234",
      "N3*1 MAIN ST", "N1*BT*ACME ACCOUNTS",
  };
  for (int l = 1; l <= lines; ++l) s.push_back("PO1*" + std::to_string(l) + "*10*EA*9.5**VN*X" + std::to_string(l));
  s.push_back("CTT*" + std::to_string(lines));
  std::string out;
  for (const std::string& seg : s) out += seg + "~\n";
  out += "SE*" + std::to_string(s.size() + 1) + "*" + id + "~\n";
  return out;
}

// Interchanges of 100 sets each, until the file has about `bytes` bytes.
bool Generate(const std::string& path, bool x837, int64_t bytes, int64_t* segments) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  int64_t written = 0, set = 0;
  *segments = 0;
  const std::string version = x837 ? "00501" : "00401";
  const std::string gsVersion = x837 ? "005010X222A1" : "004010";
  const std::string functional = x837 ? "HC" : "PO";
  // The size is tested only between interchanges, so the file always ends with a whole one and
  // passes the target by less than one interchange. A target of 0 leaves an empty file.
  for (int64_t ic = 1; written < bytes; ++ic) {
    const std::string icn = Pad(ic % 1000000000, 9);
    std::string text = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *260101*1200*" +
                       std::string(x837 ? "^" : "U") + "*" + version + "*" + icn + "*0*P*:~\n";
    text += "GS*" + functional + "*SENDER*RECEIVER*20260101*1200*" + std::to_string(ic) + "*X*" + gsVersion + "~\n";
    *segments += 2;
    for (int k = 0; k < 100; ++k) {
      ++set;
      // The running set number varies the size: claims get 1 to 3 service lines (set 4 gets 2),
      // orders 5 to 14 items (set 17 gets 12).
      const std::string body =
          x837 ? Claim837(set, 1 + static_cast<int>(set % 3)) : Order850(set, 5 + static_cast<int>(set % 10));
      for (char c : body) *segments += c == '~';
      text += body;
    }
    // The 100 must match the loop bound above, and both trailers repeat the control numbers of
    // their headers.
    text += "GE*100*" + std::to_string(ic) + "~\nIEA*1*" + icn + "~\n";
    *segments += 2;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      std::fclose(f);
      return false;
    }
    written += static_cast<int64_t>(text.size());
  }
  // fclose writes out the last buffered bytes, so its result counts towards success too.
  return std::fclose(f) == 0;
}

// Runs tolvex-regsvr from the folder bin on one module and waits for it. The result is the tool's
// exit code, or -1 if it could not be started or was ended by a signal.
int Regsvr(const std::string& bin, const std::string& module) {
  std::string tool = bin + "/tolvex-regsvr", m = bin + "/" + module, s = "/s";
  std::vector<char*> argv = {tool.data(), m.data(), s.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ru_maxrss is a high-water mark, so a later reading shows growth of the peak, not current use.
// RUSAGE_SELF leaves out the registration child processes.
double PeakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const bool given = argc == 3 && std::string(argv[1]) == "--read";
  const bool x837 = given || argc < 2 || std::string(argv[1]) != "850";
  const int64_t mb = !given && argc >= 3 ? std::atoll(argv[2]) : 50;
  const bool keep = given || argc >= 4;
  std::string program = argv[0];
  const std::string bin = program.rfind('/') == std::string::npos ? "." : program.substr(0, program.rfind('/'));
  const char* corpusEnv = std::getenv("TOLVEX_CORPUS");
  const std::string corpus = corpusEnv ? corpusEnv : std::string(TOLVEX_CORPUS);
  const std::string guideline = corpus + (x837 ? "/sef/pyx12/837.5010.X222.A1.sef" : "/sef/eidx/apo4010x.sef");
  const std::string file = given  ? argv[2]
                           : keep ? argv[3]
                                  : "/tmp/tolvex-read-bench-" + std::to_string(getpid()) + (x837 ? ".837" : ".850");

  int64_t segments = 0;
  if (given) {
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 2;
    }
    std::vector<char> chunk(1 << 16);
    // Counting ~ bytes presumes that the given file ends its segments with ~. A short last chunk
    // is handled by counting only the n bytes just read.
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;)
      segments += std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), '~');
    std::fclose(in);
  } else if (!Generate(file, x837, mb * 1000000, &segments)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 2;
  }
  FILE* f = std::fopen(file.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const double bytes = static_cast<double>(std::ftell(f));
  std::fclose(f);
  if (Regsvr(bin, "Tolvex_SEF.so") != 0 || Regsvr(bin, "Tolvex.so") != 0) {
    std::fprintf(stderr, "cannot register the engines in %s\n", bin.c_str());
    return 2;
  }
  // Taken after generation and registration, so the baseline already includes the buffers used to
  // build the file.
  const double before = PeakResidentMB();

  ole::CoInitializeEx();
  int status = 0;
  {
    // The end of this block destroys the engine and the sink, so their references are gone before
    // CoUninitialize runs.
    DispatchDriver engine;
    if (!engine.CreateDispatch("Tolvex.ediEngine")) {
      std::fprintf(stderr, "Tolvex.ediEngine is not registered\n");
      return 2;
    }
    auto sink = ole::MakeObject<Sink>();
    uint32_t cookie = 0;
    ole::ConnectionAdvise(engine.get(), kEngineEventsIid, sink.get(), true, &cookie);
    engine.Put(kEngineOption, int16_t(1), int16_t(0));  // no finding stops the read
    engine.Put(kEngineOption, int16_t(2), int16_t(0));
    try {
      // The load time covers creating the interchange, Include and Import; the read time starts
      // only after Import has returned.
      const auto start = std::chrono::steady_clock::now();
      DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, file, int16_t(0)));
      ic.Call<int32_t>(kInclude, guideline, int16_t(0));
      ic.Call<int32_t>(kImport);
      const auto loaded = std::chrono::steady_clock::now();
      int64_t handed = 1;  // Import hands out the first segment
      // Each segment costs three dispatch calls, and the unused segment type is fetched to include
      // that cost. The move that reaches the end of the file fails the second test and is not
      // counted in handed.
      while (ic.Call<int32_t>(kMoveNext) && !ic.Get<int32_t>(kEOF)) {
        ic.Get<int32_t>(kSegmentType);
        ++handed;
      }
      const auto end = std::chrono::steady_clock::now();
      // Closing comes after the end time was taken, so it adds nothing to the read time.
      ic.Call<int32_t>(kClose);
      const double load = std::chrono::duration<double>(loaded - start).count();
      const double read = std::chrono::duration<double>(end - loaded).count();
      std::printf("%s: %.1f MB, %lld segments (%lld handed out), %lld findings, %lld progress events%s\n",
                  x837 ? "837P 005010X222A1" : "EIDX 850 004010", bytes / 1e6, static_cast<long long>(segments),
                  static_cast<long long>(handed), static_cast<long long>(sink->findings),
                  static_cast<long long>(sink->progress), sink->complete ? ", complete" : ", NOT complete");
      // Megabytes are decimal and the rates use the file's own totals, not handed: 50,000,000
      // bytes read in 2 s print as 25.0 MB/s.
      std::printf("guideline loaded in %.2f s; read in %.2f s: %.1f MB/s, %.0f segments/s\n", load, read,
                  bytes / 1e6 / read, static_cast<double>(segments) / read);
      std::printf("peak resident memory: %.1f MB (%.1f MB before the engine)\n", PeakResidentMB(), before);
      if (!sink->complete) status = 1;
    } catch (const ole::DispatchException& e) {
      std::fprintf(stderr, "read failed: %s (%d)\n", e.description().c_str(), e.code());
      status = 2;
    }
    // Also reached after a failed read, because the catch above only sets status; the cookie is
    // the one that ConnectionAdvise filled in.
    ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, sink.get(), true, cookie);
  }
  ole::CoUninitialize();
  if (!keep) std::remove(file.c_str());
  return status;
}
