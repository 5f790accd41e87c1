// tolvex-editor-bench FILE.sef [--runs N]: loads the guideline and saves it
// again N times (default 20) with the editor model and with the SEF engine,
// and prints the median and the best milliseconds of each and the heap its
// model holds after a load, one line per model.
#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tolvex_SEF/engine/sefEngine.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "platform/fs/file.h"
#include "platform/sys/sys.h"

using namespace tolvex;

namespace {

constexpr int kDefaultRuns = 20;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Times {
  std::vector<double> load, save;
  size_t heap = 0;  // bytes in use after the largest load
};

// Bytes of the heap in use.
size_t HeapInUse() { return mallinfo2().uordblks; }

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Best(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void Print(const char* model, const Times& times) {
  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf("%s load %.2f save %.2f (best load %.2f save %.2f) heap %.1f MiB\n", model, Median(times.load),
              Median(times.save), Best(times.load), Best(times.save), static_cast<double>(times.heap) / kMiB);
}

bool RunEditor(const std::string& file, const std::string& out, Times& times) {
  editor::CoSefEngine engine(nullptr);
  engine.SetOption(editor::kOptionOpened, 1);
  engine.SetOption(editor::kOptionNoDirectory, 0);
  const size_t heap = HeapInUse();
  const auto t0 = Clock::now();
  const int32_t loaded = engine.Import(file);
  const auto t1 = Clock::now();
  times.heap = std::max(times.heap, HeapInUse() - heap);
  const int32_t saved = engine.SaveToFile(out);
  const auto t2 = Clock::now();
  times.load.push_back(Ms(t1 - t0));
  times.save.push_back(Ms(t2 - t1));
  return loaded >= 0 && saved >= 0;
}

bool RunSef(const std::string& file, const std::string& out, Times& times) {
  ole::ComPtr<sef::CsefEngine> engine = ole::MakeObject<sef::CsefEngine>();
  engine->SetOptionProperty(1, 1);
  try {
    const size_t heap = HeapInUse();
    const auto t0 = Clock::now();
    engine->Import(file);
    const auto t1 = Clock::now();
    times.heap = std::max(times.heap, HeapInUse() - heap);
    engine->Save(out);
    const auto t2 = Clock::now();
    times.load.push_back(Ms(t1 - t0));
    times.save.push_back(Ms(t2 - t1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "SEF engine failed: %s\n", e.what());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  int runs = kDefaultRuns;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      file = argv[i];
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: tolvex-editor-bench FILE.sef [--runs N]\n");
    return 2;
  }
  const std::string out = TempPath() + "tolvex-editor-bench-" + std::to_string(ProcessId()) + ".sef";
  Times editorTimes, sefTimes;
  bool ok = true;
  // Alternating, so that both see the same state of the machine.
  for (int run = 0; run < runs && ok; ++run) ok = RunEditor(file, out, editorTimes) && RunSef(file, out, sefTimes);
  std::remove(out.c_str());
  if (!ok) {
    std::fprintf(stderr, "loading or saving %s failed\n", file.c_str());
    return 1;
  }
  Print("editor", editorTimes);
  Print("sef", sefTimes);
  return 0;
}
