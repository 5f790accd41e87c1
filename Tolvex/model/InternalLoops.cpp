/*
 * Keeps the stack of open loops while a guideline is being walked. PushLoop fills a record from a
 * LoopStep and puts it on top, and PopLoop takes the innermost one off. The current loop is the
 * last element, its parent the one before it, and levels count from 1 at the outermost. Most
 * methods return 1 for success and 0 when the loop asked for does not exist.
 */
#include "Tolvex/model/InternalLoops.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"

namespace tolvex::engine {

// Stops at the first character that is not a digit: "12A" gives 12, "A1" and empty text give 0.
// Leading blanks also give 0, unlike the string_view overload, which skips them. Values past
// INT32_MAX are held at that limit.
int32_t LeadingNumber(const std::string& text) {
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

// Copies field by field, so a new field has to be added here or PopLoop and the list copy will
// lose it.
void CInternalLoop::CopyFrom(const CInternalLoop& other) {
  loopId = other.loopId;
  requirement = other.requirement;
  tableNumber = other.tableNumber;
  ordinalInStep = other.ordinalInStep;
  loopLevel = other.loopLevel;
  maximumLoop = other.maximumLoop;
  restartFlag = other.restartFlag;
  repeatCount = other.repeatCount;
  stepPosition = other.stepPosition;
}

CInternalLoops::~CInternalLoops() {
  // An exception leaving a destructor would end the process, so it is logged here.
  try {
    RemoveAll();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalLoops::~CInternalLoops");
  }
}

int32_t CInternalLoops::PushLoop(const LoopStep& step, int32_t stepPosition) {
  auto loop = std::make_unique<CInternalLoop>();
  loop->tableNumber = step.area;
  loop->loopId = step.segmentId;
  loop->ordinalInStep = LeadingNumber(step.ordinalNumberInStep);
  loop->loopLevel = step.loopLevel;
  loop->maximumLoop = step.maximumLoop;
  loop->restartFlag = 0;
  loop->repeatCount = 0;
  loop->stepPosition = stepPosition;
  loop->requirement = step.requirement;
  loops_.push_back(std::move(loop));
  return 1;
}

// The caller gets a copy and owns it, while the record itself is destroyed. On an empty stack the
// result is null and 0 is returned.
int32_t CInternalLoops::PopLoop(std::unique_ptr<CInternalLoop>* out) {
  if (out) out->reset();
  if (loops_.empty()) return 0;
  auto copy = std::make_unique<CInternalLoop>();
  copy->CopyFrom(*loops_.back());
  loops_.pop_back();  // detaches the facades over the removed record
  if (out) *out = std::move(copy);
  return 1;
}

int32_t CInternalLoops::GetCurrentLoop(CInternalLoop** out) const {
  if (out) *out = nullptr;
  if (loops_.empty()) return 0;
  if (out) *out = loops_.back().get();
  return 1;
}

int32_t CInternalLoops::GetParentLoop(CInternalLoop** out) const {
  if (out) *out = nullptr;
  if (loops_.size() < 2) return 0;
  if (out) *out = loops_[loops_.size() - 2].get();
  return 1;
}

int32_t CInternalLoops::RemoveAll() {
  while (!loops_.empty()) loops_.pop_back();  // innermost first
  return 1;
}

int32_t CInternalLoops::MarkAllForRestart() {
  for (auto& loop : loops_) loop->restartFlag = 1;
  return 1;
}

int32_t CInternalLoops::CopyFrom(const CInternalLoops& other) {
  // Without this test, copying a list onto itself would empty it in RemoveAll before the loop
  // reads it.
  if (&other == this) return 1;
  RemoveAll();
  for (const auto& loop : other.loops_) {
    auto copy = std::make_unique<CInternalLoop>();
    copy->CopyFrom(*loop);
    loops_.push_back(std::move(copy));
  }
  return 1;
}

std::string CInternalLoops::GetCurrentLoopId() const { return loops_.empty() ? std::string() : loops_.back()->loopId; }

CInternalLoop* CInternalLoops::LoopAt(int32_t level) const {
  // With three loops open, levels 1 to 3 are valid and level 3 is the current loop; others give
  // null.
  if (level < 1 || level > GetCount()) return nullptr;
  return loops_[static_cast<size_t>(level - 1)].get();
}

ole::ComPtr<ole::Dispatch> CInternalLoops::GetLoopLevel(int16_t level) const {
  return HandOutFacade("CediLoop", LoopAt(level), 0);
}

}  // namespace tolvex::engine
