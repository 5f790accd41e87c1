// Writes a large temporary stream the way the set writer does (one segment
// at a time), appends it to a second stream as a group is appended to its
// interchange, and copies that out to a file. Prints the rate of each step
// and the peak resident memory of the process.
//
//   tolvex-tempstream-bench [megabytes] [output folder]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tolvex/TempStorage/TempStorage.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
  const std::string folder = EnsureTrailingSlash(argc > 2 ? argv[2] : TempPath());
  const uint64_t total = megabytes << 20;

  // Segment texts of 20 to 140 bytes.
  std::vector<std::string> segments;
  for (int i = 0; i < 64; ++i) {
    std::string s = "N1*ST*" + std::string(static_cast<size_t>(14 + (i * 37) % 120), static_cast<char>('A' + i % 26));
    s += "~";
    segments.push_back(s);
  }

  CTempStorage storage(nullptr);
  CTempStream* set = nullptr;
  CTempStream* interchange = nullptr;
  storage.CreateStream("t", set);
  storage.CreateStream("m", interchange);

  auto start = std::chrono::steady_clock::now();
  uint64_t written = 0;
  uint64_t pieces = 0;
  while (written < total) {
    const std::string& s = segments[pieces++ % segments.size()];
    if (set->WriteString(s) != 0) {
      std::fprintf(stderr, "write failed after %llu bytes\n", static_cast<unsigned long long>(written));
      return 1;
    }
    written += s.size();
  }
  const double writeTime = Seconds(start);

  start = std::chrono::steady_clock::now();
  interchange->WriteString("ISA*00~");
  if (interchange->AppendFile(*set) != 0) return 1;
  const double appendTime = Seconds(start);
  storage.DeleteStream(set);

  const std::string out = folder + "tolvex-tempstream-bench.out";
  start = std::chrono::steady_clock::now();
  const uint32_t rc = interchange->CopyStreamToFile(out);
  const double copyTime = Seconds(start);
  const int64_t size = FileSize(out);
  RemoveFile(out);
  if (rc != 0 || size != static_cast<int64_t>(written + 7)) {
    std::fprintf(stderr, "copy failed: %u (file size %lld)\n", rc, static_cast<long long>(size));
    return 1;
  }

  const double mb = static_cast<double>(written) / (1 << 20);
  std::printf("stream: %.0f MB in %llu pieces (spilled: %s)\n", mb, static_cast<unsigned long long>(pieces),
              interchange->SpillPath().empty() ? "no" : "yes");
  std::printf("write:  %8.1f MB/s  (%.2f s)\n", mb / writeTime, writeTime);
  std::printf("append: %8.1f MB/s  (%.2f s)\n", mb / appendTime, appendTime);
  std::printf("copy:   %8.1f MB/s  (%.2f s)\n", mb / copyTime, copyTime);
  std::printf("peak resident memory: %.1f MB\n", static_cast<double>(PeakResidentKb()) / 1024);
  return 0;
}
