// A fill that runs out of memory part-way: the exception leaves the
// constructor and what was built so far is released (the leak checker and
// the address checker see to the rest).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "editor/dictionaries/Dictionaries.h"
#include "editor/dictionaries/UntdidDirectory.h"
#include "editor/tests/dictionaries/dictionary_test_support.h"

namespace {

// Counts allocations; when armed, the allocation at the countdown's end fails.
std::atomic<bool> g_armed{false};
std::atomic<long> g_countdown{0};
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_armed.load(std::memory_order_relaxed) && g_countdown.fetch_sub(1, std::memory_order_relaxed) == 0) {
    g_armed = false;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Not inlined: GCC would pair the free inside with the new it cannot see.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tolvex::editor::testing {
namespace {

// The allocations that make takes.
template <typename Make>
long CountAllocations(Make make) {
  const long before = g_allocations.load();
  make();
  return g_allocations.load() - before;
}

// Fails the allocation number failAt of make; true when bad_alloc left it.
template <typename Make>
bool FailsAt(Make make, long failAt) {
  g_countdown = failAt;
  g_armed = true;
  bool thrown = false;
  try {
    make();
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  g_armed = false;
  return thrown;
}

class EditorDictionariesFillFailure : public WithoutDirectory {};

TEST_F(EditorDictionariesFillFailure, EveryTable) {
  for (TableKind kind : kAllTables) {
    SCOPED_TRACE(TableName(kind));
    const auto make = [kind] { MakeTable(kind); };
    const long needed = CountAllocations(make);
    ASSERT_GT(needed, 2);
    for (long failAt : {0L, 1L, needed / 3, needed / 2, needed - 1}) EXPECT_TRUE(FailsAt(make, failAt)) << failAt;
    // Afterwards a table fills as ever.
    EXPECT_GT(MakeTable(kind)->GetCount(), 0u);
  }
}

TEST_F(EditorDictionariesFillFailure, DictionaryWithSomeTablesBuilt) {
  const auto edifact = [] { CEdifactDictionary d; };
  const auto x12 = [] { CX12Dictionary d; };
  InstalledUntdidNames();  // read once beforehand, as the first dictionary does
  for (const auto& make : {std::function<void()>(edifact), std::function<void()>(x12)}) {
    const long needed = CountAllocations(make);
    for (long failAt : {needed / 4, needed / 2, needed * 3 / 4, needed - 1})
      EXPECT_TRUE(FailsAt(make, failAt)) << failAt;
  }
}

}  // namespace
}  // namespace tolvex::editor::testing
