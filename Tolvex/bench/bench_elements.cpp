// tolvex-elements-bench: checks 10 million element values of mixed data
// types (X12 N0, N2, R, ID with a code list, AN, DT, TM; EDIFACT N, AN, A)
// the way the reader does — data type, length, code list — and prints the
// time per check and the allocations made while checking.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/validation/ElementToken.h"

namespace {
// Initialized at compile time, so it is ready even for allocations made by static constructors
// before main.
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the global operator for the whole program, so allocations inside the library and the
// standard containers are counted too. The default array form calls this one.
void* operator new(std::size_t n) {
  // Relaxed order is enough, since only the total matters and no other data depends on it.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory; asking for one byte avoids
  // that.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form needs replacing too, so that memory from malloc goes back through free whichever
// form the compiler picks.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace tolvex::engine;

namespace {

// A loaded guideline's code lists, looked up without building a key.
class Codes : public GuidelineLookup {
 public:
  // std::less<> allows find() with a string_view. With the default comparison each lookup would
  // have to build a std::string, which could show up in the allocation count.
  std::map<std::string, CodeList, std::less<>> lists;
  uint32_t LookupElement(std::string_view, const ElementDefinition*& out) override {
    out = nullptr;
    return 0;
  }
  uint32_t LookupCodes(std::string_view id, const CodeList*& out) override {
    auto it = lists.find(id);
    // An unknown element gives a null list and still returns 0, so absence is not an error. The
    // pointer stays valid while the entry exists, because map nodes do not move.
    out = it == lists.end() ? nullptr : &it->second;
    return 0;
  }
  uint32_t LookupComposite(std::string_view, const CompositeDefinition*& out) override {
    out = nullptr;
    return 0;
  }
  uint32_t LookupSegment(std::string_view, const SegmentDefinition*& out) override {
    out = nullptr;
    return 0;
  }
};

class Context : public InterchangeContext {
 public:
  Codes codes;
  long reports = 0;
  int32_t Standard() const override { return 1; }
  int32_t Option(int32_t) const override { return 0; }
  DelimiterView Delimiters() const override { return {"*", "~", ":", ".", ""}; }
  GuidelineLookup* Guideline() override { return &codes; }
  uint32_t ReportError(int32_t, const char*, const char*, int32_t, uint32_t, std::string_view, std::string_view,
                       std::string_view, std::string_view) override {
    ++reports;
    return 0;
  }
  void LastError(uint32_t& code, std::string& text) override {
    code = 0;
    text.clear();
  }
  void AckGroupError(std::string_view, uint32_t) override {}
  void AckTransactionSetError(std::string_view, uint32_t) override {}
  void AckSegmentError(std::string_view, int32_t, std::string_view, std::string_view, int32_t, uint32_t) override {}
  void AckElementError(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                       std::string_view, std::string_view, uint32_t) override {}
};

struct Sample {
  int32_t standard;
  const char* type;
  const char* id;
  int32_t min, max;
  std::vector<std::string> values;
};

}  // namespace

int main(int argc, char** argv) {
  const long total = argc > 1 ? std::atol(argv[1]) : 10000000L;
  Context ctx;
  // The key has to match the id of the "ID" sample below, or its code check would find no list.
  CodeList& units = ctx.codes.lists["355"];
  units.partitions.push_back(CodePartition{});
  // Adds U0 to U299; with EA and CA the list holds 302 values, including the four that the sample
  // uses.
  for (int i = 0; i < 300; ++i) units.partitions[0].values.push_back("U" + std::to_string(i));
  units.partitions[0].values.push_back("EA");
  units.partitions[0].values.push_back("CA");

  std::vector<Sample> samples = {
      {1, "N0", "380", 1, 15, {"12", "-125", "100000", "7"}},
      {1, "N2", "610", 1, 17, {"1995", "-250", "0", "123456"}},
      {1, "R", "212", 1, 17, {"1.5", "-0.25", "1.5E-3", "10000"}},
      {1, "ID", "355", 2, 4, {"EA", "CA", "U17", "U299"}},
      {1, "AN", "93", 1, 60, {"ACME INDUSTRIES", "123 MAIN ST", "SUITE #5 (REAR)", "N/A"}},
      {1, "DT", "373", 6, 8, {"20240229", "19991231", "20260101", "991231"}},
      {1, "TM", "337", 4, 8, {"2359", "0000", "235959", "12304599"}},
      {2, "N", "6060", 1, 15, {"12.5", "100", "-3", "0.001"}},
      {2, "AN", "3036", 1, 35, {"ACME", "GMBH & CO", "Str. 5", "x"}},
      {2, "A", "3164", 1, 35, {"HAMBURG", "PARIS", "New York", "Oslo"}},
  };
  std::vector<CElementToken*> tokens;
  for (const Sample& s : samples) {
    auto* t = new CElementToken(&ctx, nullptr);
    t->SetDataType(s.type);
    t->SetElementId(s.id);
    t->minLength = s.min;
    t->maxLength = s.max;
    t->SetValue(std::string(64, 'x'));  // capacity for every sample value
    tokens.push_back(t);
  }

  long failures = 0;
  // Read after the setup, so building the lists, samples and tokens is not counted.
  const long before = g_allocations.load();
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < total; ++i) {
    const size_t k = static_cast<size_t>(i) % samples.size();
    const Sample& s = samples[k];
    CElementToken& t = *tokens[k];
    // The sample changes on each pass and the value after each full round of ten. For i = 27, k is
    // 7 and the value index is 27 / 10 % 4 = 2, so the EDIFACT "N" token checks "-3".
    const std::string& v = s.values[static_cast<size_t>(i / static_cast<long>(samples.size())) % s.values.size()];
    t.SetValue(v);
    t.valueLength = static_cast<int32_t>(v.size());
    uint32_t rc = t.Verify(s.standard, true);
    // Each check runs only if the earlier ones passed, so a value adds at most one failure.
    if (rc == 0 && t.CheckLength() != 0) rc = 1;
    if (rc == 0) rc = t.VerifyCode(&ctx, s.standard, "");
    if (rc) ++failures;
  }
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Taken before printing, because printf may allocate.
  const long allocations = g_allocations.load() - before;
  const double checks = static_cast<double>(total);
  std::printf("element checks: %ld values, %.3f s, %.1f ns per check\n", total, elapsed, elapsed * 1e9 / checks);
  std::printf("allocations while checking: %ld (%.6f per check); failures %ld, reports %ld\n", allocations,
              static_cast<double>(allocations) / checks, failures, ctx.reports);
  for (CElementToken* t : tokens) delete t;
  // A single allocation inside the loop fails the run just as a failed value does; reports are
  // printed but do not affect the exit code.
  return failures == 0 && allocations == 0 ? 0 : 1;
}
