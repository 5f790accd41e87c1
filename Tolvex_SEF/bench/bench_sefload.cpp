// tolvex-sef-bench [file.sef] [--runs N]: imports an SEF guideline (default:
// the largest one of the corpus) and saves it again, N times each (default
// 20), and prints the best and the median time of Import and of Save.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Tolvex_SEF/engine/sefEngine.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/ole/dispatch.h"
#include "platform/sys/sys.h"

using namespace tolvex;
using namespace tolvex::sef;
namespace fs = std::filesystem;

namespace {

// Walks the corpus tree with error codes instead of exceptions: a missing root gives an iterator
// equal to the end, so the loop body is skipped and the empty result tells main that nothing was
// found.
std::string LargestCorpusGuideline() {
  std::string best;
  uintmax_t bestSize = 0;
  std::error_code ec;
  const fs::path root = fs::path(TOLVEX_CORPUS) / "sef";
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || !EqualsNoCase(it->path().extension().string(), ".sef")) continue;
    const uintmax_t size = it->file_size(ec);
    // The strict comparison keeps the first file met among equals and leaves out empty files,
    // since bestSize starts at 0.
    if (size > bestSize) bestSize = size, best = it->path().string();
  }
  return best;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy, so sorting leaves the caller's run order alone. The list must not be empty;
// with 20 runs the median is times[10], the eleventh smallest.
void Print(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-7s best %8.2f ms   median %8.2f ms   (%zu runs)\n", what, times.front(), times[times.size() / 2],
              times.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  int runs = 20;
  for (int i = 1; i < argc; ++i) {
    // At least one run is forced: atoi gives 0 for text without a number, and Print needs one time
    // to show.
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      file = argv[i];
  }
  if (file.empty()) file = LargestCorpusGuideline();
  if (file.empty()) {
    std::fprintf(stderr, "no guideline given and none found under %s/sef\n", TOLVEX_CORPUS);
    return 2;
  }
  // The process id keeps two benchmarks running at once from writing the same output file.
  const std::string out = TempPath() + "tolvex-sef-bench-" + std::to_string(ProcessId()) + ".sef";
  std::printf("guideline %s\n", file.c_str());
  std::vector<double> imports, saves;
  for (int run = 0; run < runs; ++run) {
    ole::ComPtr<CsefEngine> engine = ole::MakeObject<CsefEngine>();
    // Option 1 makes the document keep its sections; without it or option 2, the document's
    // SaveToFile reports an error instead of writing.
    engine->SetOptionProperty(1, 1);
    try {
      auto t0 = std::chrono::steady_clock::now();
      engine->Import(file);
      auto t1 = std::chrono::steady_clock::now();
      engine->Save(out);
      auto t2 = std::chrono::steady_clock::now();
      imports.push_back(Ms(t1 - t0));
      saves.push_back(Ms(t2 - t1));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
      std::remove(out.c_str());
      return 1;
    }
  }
  std::remove(out.c_str());
  Print("Import", imports);
  Print("Save", saves);
  return 0;
}
