// Writes many 850 purchase orders through the engine's automation interface,
// as a client does: one interchange, one group, SETS transaction sets, each
// with three N1 loops (N1, N3, N4), five PO1 lines and CTT, against the EIDX
// 850 guideline. Prints the output's size and rate and the peak resident
// memory; keeps the file, which `run.sh OUTPUT apo4010x.sef` reads back.
//
//   tolvex-write-bench OUTPUT [SETS]      (SETS default 100,000)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

// Times the engine as it builds and writes one large X12 interchange. Main registers the modules,
// opens the interchange, loads the guideline and begins the group, then for each order begins a
// set, lets WriteOrder fill it and closes it. Closing runs from the inside out: set, group,
// commit, interchange. A refused element throws a DispatchException that ends the run in main's
// handler with status 1, so sizes and rates are printed only for a run without such a refusal.
extern char** environ;

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;

namespace {

// Dispatch ids of ediEngine, ediInterchange, ediFunctionalGroup and
// ediTransactionset.
enum : int32_t { kEngineCreateInterchange = 3, kEngineOption = 9 };
enum : int32_t {
  kElementTerminator = 8,
  kSegmentTerminator = 9,
  kCompositeTerminator = 12,
  kInclude = 13,
  kImport = 16,
  kBeginFunctionalGroup = 17,
  kClose = 19,
  kCommit = 20,
  kSetHeaderElement = 22,
  kBeginInterchange = 39,
};
enum : int32_t { kGroupBeginTransactionset = 4, kGroupClose = 5, kGroupSetHeaderElement = 6 };
enum : int32_t { kSetClose = 5, kSetSegmentElementInLoop = 9, kSetSegmentElement = 10, kAddLoopInstance = 20 };

long PeakResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Current resident size, unlike the peak above. The second number in statm counts pages, taken
// here as 4 KB each: 2500 pages give 10000. The result is 0 if the file cannot be opened or
// parsed.
long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

// Returns the tool's exit code, or -1 if it could not be started or did not exit normally; main
// goes on only with 0.
int Register(const std::string& bin, const std::string& module) {
  std::string tool = bin + "/tolvex-regsvr", m = bin + "/" + module, s = "/s";
  std::vector<char*> argv = {tool.data(), m.data(), s.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment variable wins over the folder compiled in, and the path relative to the program
// serves only builds without that macro.
std::string Corpus(const std::string& bin) {
  if (const char* env = std::getenv("TOLVEX_CORPUS")) return env;
#ifdef TOLVEX_CORPUS
  (void)bin;
  return TOLVEX_CORPUS;
#else
  return bin + "/../../../shared/corpus";
#endif
}

std::string Number(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

// Built once and shared by the header and element calls, so the same value is not made anew for
// each element.
const Variant kNoComponent(int16_t(-1));

// One purchase order: its body assigned through the transaction set.
void WriteOrder(DispatchDriver& set, int64_t n) {
  // Each argument is made a Variant once, in the call's parameters.
  auto element = [&](int16_t table, const char* segment, int32_t position, std::string&& value) {
    // A zero result means that the element was refused. Throwing here stops the run, since later
    // orders would otherwise be timed with data left out.
    if (!set.Call<int32_t>(kSetSegmentElement, table, segment, position, std::move(value), kNoComponent, int32_t(1)))
      throw ole::DispatchException(1, std::string("SetSegmentElement refused ") + segment);
  };
  auto inLoop = [&](int16_t table, const char* segment, const char* loop, int32_t position, std::string&& value) {
    if (!set.Call<int32_t>(kSetSegmentElementInLoop, table, segment, loop, position, std::move(value), kNoComponent,
                           int32_t(1)))
      throw ole::DispatchException(1, std::string("SetSegmentElementInLoop refused ") + segment);
  };
  element(1, "BEG", 1, "00");
  element(1, "BEG", 2, "SA");
  element(1, "BEG", 3, "PO" + Number(n, 9));
  element(1, "BEG", 5, "20261217");
  static const char* const kParties[3][5] = {{"ST", "SHIP TO WAREHOUSE", "100 DOCK ROAD", "ATHENS", "30603"},
                                             {"BT", "ACCOUNTS PAYABLE", "PO BOX 4000", "TEMPLE", "76503"},
                                             {"SE", "FOODSELLER SUPPLY", "2 MARKET SQUARE", "DALLAS", "75201"}};
  for (const auto& party : kParties) {
    // The returned loop object is dropped at once: the assignments below go through the set itself
    // and name the loop by its id.
    set.Call<ComPtr<ole::Dispatch>>(kAddLoopInstance, std::string("N1"));
    inLoop(1, "N1", "N1", 1, party[0]);
    inLoop(1, "N1", "N1", 2, party[1]);
    inLoop(1, "N1", "N1", 3, "92");
    // The code changes from order to order but is the same for the three parties of one order:
    // order 10000 gives 27, written as "000027".
    inLoop(1, "N1", "N1", 4, Number(n % 9973, 6));
    inLoop(1, "N3", "N1", 1, party[2]);
    inLoop(1, "N4", "N1", 1, party[3]);
    inLoop(1, "N4", "N1", 2, "TX");
    inLoop(1, "N4", "N1", 3, party[4]);
  }
  for (int line = 1; line <= 5; ++line) {
    set.Call<ComPtr<ole::Dispatch>>(kAddLoopInstance, std::string("PO1"));
    inLoop(2, "PO1", "PO1", 1, std::to_string(line));
    inLoop(2, "PO1", "PO1", 2, std::to_string(line * 12));
    inLoop(2, "PO1", "PO1", 3, "EA");
    inLoop(2, "PO1", "PO1", 4, std::to_string(line) + ".25");
    inLoop(2, "PO1", "PO1", 6, "VP");
    inLoop(2, "PO1", "PO1", 7, "PART-" + Number(n % 100000, 5) + "-" + std::to_string(line));
  }
  // This total is fixed text and must change together with the bound of the PO1 loop.
  inLoop(3, "CTT", "CTT", 1, "5");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tolvex-write-bench OUTPUT [SETS]\n");
    return 2;
  }
  const std::string output = argv[1];
  // Text that is not a number parses as 0 and is turned away by the check below.
  const int64_t sets = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 100000;
  if (sets < 1) {
    std::fprintf(stderr, "tolvex-write-bench: SETS must be at least 1\n");
    return 2;
  }
  std::string bin = argv[0];
  const size_t slash = bin.rfind('/');
  bin = slash == std::string::npos ? std::string(".") : bin.substr(0, slash);
  const std::string guideline = Corpus(bin) + "/sef/eidx/apo4010x.sef";
  if (Register(bin, "Tolvex_SEF.so") != 0 || Register(bin, "Tolvex.so") != 0) {
    std::fprintf(stderr, "tolvex-write-bench: cannot register the engine beside %s\n", bin.c_str());
    return 2;
  }
  // Removes an earlier output, so that the size measured at the end cannot come from a previous
  // run.
  std::remove(output.c_str());

  ole::CoInitializeEx();
  int status = 0;
  double seconds = 0;
  long residentAtTenth = 0;
  {
    DispatchDriver engine;
    if (!engine.CreateDispatch("Tolvex.ediEngine")) {
      std::fprintf(stderr, "tolvex-write-bench: the engine Tolvex.ediEngine is not registered\n");
      return 2;
    }
    try {
      const auto start = std::chrono::steady_clock::now();
      DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kEngineCreateInterchange, output, int16_t(1)));
      if (!ic) throw ole::DispatchException(2, "no interchange");
      // Import runs only if Include succeeded; either failure ends in the handler below, where the
      // exception's code 2 is printed but the exit status is 1.
      if (!ic.Call<int32_t>(kInclude, guideline, int16_t(0)) || !ic.Call<int32_t>(kImport))
        throw ole::DispatchException(2, "cannot load " + guideline);
      // An X12 interchange header itself shows the separators, so they are set before
      // BeginInterchange.
      ic.Put(kElementTerminator, std::string("*"));
      ic.Put(kSegmentTerminator, std::string("~"));
      ic.Put(kCompositeTerminator, std::string(">"));
      ic.Call<int32_t>(kBeginInterchange);
      for (auto [position, value] :
           {std::pair<int32_t, const char*>{5, "ZZ"}, {6, "BENCHSENDER"}, {7, "ZZ"}, {8, "BENCHRECEIVER"}})
        ic.Call<int32_t>(kSetHeaderElement, Variant(position), Variant(value), kNoComponent);
      DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
      if (!group) throw ole::DispatchException(2, "no group");
      // The group header is addressed by X12 data element numbers given as text, whereas the
      // interchange header above takes positions.
      group.Call<int32_t>(kGroupSetHeaderElement, Variant("479"), Variant("PO"), kNoComponent);
      group.Call<int32_t>(kGroupSetHeaderElement, Variant("142"), Variant("BENCHSENDER"), kNoComponent);
      group.Call<int32_t>(kGroupSetHeaderElement, Variant("124"), Variant("BENCHRECEIVER"), kNoComponent);
      for (int64_t n = 1; n <= sets; ++n) {
        DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
        if (!set) throw ole::DispatchException(2, "no transaction set");
        WriteOrder(set, n);
        set.Call<int32_t>(kSetClose);
        // Sampled once, after the set is closed, to compare with the final peak: 100,000 sets
        // sample at order 10,000. Below ten sets the division gives 0, so max picks the first
        // order.
        if (n == std::max<int64_t>(1, sets / 10)) residentAtTenth = ResidentKb();
      }
      group.Call<int32_t>(kGroupClose);
      group.ReleaseDispatch();
      ic.Call<int32_t>(kCommit);
      ic.Call<int32_t>(kClose);
      // The clock stops after Commit and Close, so the rate includes finishing the output as well
      // as loading the guideline.
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const ole::DispatchException& e) {
      std::fprintf(stderr, "tolvex-write-bench: %s (%d)\n", e.description().c_str(), e.code());
      status = 1;
    }
  }
  // Comes after the block above has released the engine and its objects, and before COM is shut
  // down.
  ole::FreeUnusedLibraries();
  ole::CoUninitialize();
  if (status) return status;

  long long bytes = 0;
  if (FILE* f = std::fopen(output.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  // Catches a file that could not be opened, an empty one and a failed ftell, which returns -1.
  if (bytes <= 0) {
    std::fprintf(stderr, "tolvex-write-bench: nothing written to %s\n", output.c_str());
    return 1;
  }
  const double mb = static_cast<double>(bytes) / (1 << 20);
  std::printf("%lld transaction sets, %lld bytes (%.1f MB) in %.2f s: %.2f MB/s of output\n",
              static_cast<long long>(sets), bytes, mb, seconds, seconds > 0 ? mb / seconds : 0.0);
  std::printf("peak resident memory %.1f MB (resident after a tenth of the sets %.1f MB)\n",
              static_cast<double>(PeakResidentKb()) / 1024, static_cast<double>(residentAtTenth) / 1024);
  std::printf("kept %s\n", output.c_str());
  return 0;
}
