#pragma once
// SpareKeeper: objects their owners let go, kept (a bounded number) to be
// handed out again instead of new ones. A call that finds the keeper busy
// (one nested in a release, or on another thread) gets none, and what it
// gives is deleted. *gone is set once the keeper goes (unloading).
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tolvex::engine {

template <class T, size_t Most>
class SpareKeeper {
 public:
  explicit SpareKeeper(bool* gone) : gone_(gone) { kept_.reserve(Most); }
  ~SpareKeeper() { *gone_ = true; }
  SpareKeeper(const SpareKeeper&) = delete;
  SpareKeeper& operator=(const SpareKeeper&) = delete;

  // The last one kept, or none.
  std::unique_ptr<T> Take() {
    std::unique_ptr<T> object;
    if (busy_.exchange(true, std::memory_order_acquire)) return object;
    if (!kept_.empty()) {
      object = std::move(kept_.back());
      kept_.pop_back();
    }
    busy_.store(false, std::memory_order_release);
    return object;
  }
  // Kept unless the keeper is full or busy (then deleted here).
  void Keep(std::unique_ptr<T> object) {
    if (!object || busy_.exchange(true, std::memory_order_acquire)) return;
    if (kept_.size() < Most) kept_.push_back(std::move(object));
    busy_.store(false, std::memory_order_release);
  }

 private:
  bool* gone_;
  std::atomic<bool> busy_{false};
  std::vector<std::unique_ptr<T>> kept_;
};

}  // namespace tolvex::engine
