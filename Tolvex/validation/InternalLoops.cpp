/*
 * Keeps the stack of loops open in a transaction set and recycles the records that leave it. A
 * push takes a record from the spares, or makes one, and overwrites its fields; a drop detaches
 * the record's facades and puts it with the spares, while a pop with an out pointer gives the
 * record away. Whatever may change the stack renews its stamp, and CopyFrom takes over the other
 * stack's stamp, so a repeated copy between two unchanged stacks skips the records. A new method
 * that alters loops_ or hands out a writable record must therefore call Changed.
 */
#include "Tolvex/validation/InternalLoops.h"

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/validation/ElementToken.h"

namespace tolvex::engine {

namespace {

// Stops at the first character that is not a digit: "12A" gives 12, while "A12" and an empty text
// give 0. The sum is held in 64 bits and checked after each digit, so "2147483648" is cut to
// INT32_MAX before anything overflows.
int32_t LeadingDigits(std::string_view text) {
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

}  // namespace

int32_t LeadingNumber(const std::string& text) { return LeadingDigits(text); }

std::atomic<uint64_t> CInternalLoops::stamps_{0};

// Copies the data fields but not the facades. A new field must be added here and in Fill:
// otherwise stacks with equal stamps could differ, and a reused record would keep the field's old
// value.
void CInternalLoop::CopyFrom(const CInternalLoop& other) {
  AssignChanged(loopId, other.loopId);
  AssignChanged(requirement, other.requirement);
  tableNumber = other.tableNumber;
  ordinalInStep = other.ordinalInStep;
  loopLevel = other.loopLevel;
  maximumLoop = other.maximumLoop;
  restartFlag = other.restartFlag;
  repeatCount = other.repeatCount;
  stepPosition = other.stepPosition;
}

void CInternalLoop::DetachAll() {
  if (FacadeCount() == 0) return;
  try {
    DetachFacades();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalObject::~CInternalObject");
  }
}

CInternalLoops::~CInternalLoops() {
  try {
    RemoveAll();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalLoops::~CInternalLoops");
  }
}

// A spare still holds the fields of its former loop, so callers must overwrite them, as Fill and
// CInternalLoop::CopyFrom do.
std::unique_ptr<CInternalLoop> CInternalLoops::TakeRecord() {
  if (spare_.empty()) return std::make_unique<CInternalLoop>();
  std::unique_ptr<CInternalLoop> loop = std::move(spare_.back());
  spare_.pop_back();
  return loop;
}

// Needs a non-empty stack, which the callers check first.
void CInternalLoops::DropInnermost() {
  Changed();
  std::unique_ptr<CInternalLoop> loop = std::move(loops_.back());
  loops_.pop_back();
  loop->DetachAll();
  spare_.push_back(std::move(loop));
}

int32_t CInternalLoops::PushLoop(const LoopStep& step, int32_t stepPosition) {
  return PushLoop(LoopStepView{step.area, step.segmentId, LeadingDigits(step.ordinalNumberInStep), step.loopLevel,
                               step.maximumLoop,
                               step.requirement},
                  stepPosition);
}

void CInternalLoops::Fill(CInternalLoop& loop, const LoopStepView& step, int32_t stepPosition) {
  loop.tableNumber = step.area;
  // A record taken back often held the same loop: its texts are copied only when they differ.
  AssignChanged(loop.loopId, step.segmentId);
  loop.ordinalInStep = step.ordinalInStep;
  loop.loopLevel = step.loopLevel;
  loop.maximumLoop = step.maximumLoop;
  loop.restartFlag = 0;
  loop.repeatCount = 0;
  loop.stepPosition = stepPosition;
  AssignChanged(loop.requirement, step.requirement);
}

int32_t CInternalLoops::PushLoop(const LoopStepView& step, int32_t stepPosition) {
  Changed();
  std::unique_ptr<CInternalLoop> loop = TakeRecord();
  Fill(*loop, step, stepPosition);
  loops_.push_back(std::move(loop));
  return 1;
}

int32_t CInternalLoops::ReplaceInnermost(const LoopStepView& step, int32_t stepPosition) {
  if (loops_.empty()) return 0;
  Changed();
  // The record a drop would leave to the spares and the push take back.
  CInternalLoop& loop = *loops_.back();
  loop.DetachAll();
  Fill(loop, step, stepPosition);
  return 1;
}

int32_t CInternalLoops::PopLoop(std::unique_ptr<CInternalLoop>* out) {
  // Emptied first, so a record the caller still held there is destroyed even when no loop is open.
  if (out) out->reset();
  if (loops_.empty()) return 0;
  Changed();
  // The record itself leaves, detached: it is what a copy would be.
  std::unique_ptr<CInternalLoop> loop = std::move(loops_.back());
  loops_.pop_back();
  loop->DetachAll();
  if (out)
    *out = std::move(loop);
  else
    spare_.push_back(std::move(loop));
  return 1;
}

int32_t CInternalLoops::DropLoop() {
  if (loops_.empty()) return 0;
  DropInnermost();
  return 1;
}

int32_t CInternalLoops::GetCurrentLoop(CInternalLoop** out) const {
  if (out) *out = nullptr;
  if (loops_.empty()) return 0;
  if (out) {
    // The stamp is renewed when the pointer is handed out, not when the caller writes through it,
    // so the writes must be done before the next copy.
    Changed();
    *out = loops_.back().get();
  }
  return 1;
}

int32_t CInternalLoops::GetParentLoop(CInternalLoop** out) const {
  if (out) *out = nullptr;
  if (loops_.size() < 2) return 0;
  if (out) {
    Changed();
    *out = loops_[loops_.size() - 2].get();
  }
  return 1;
}

int32_t CInternalLoops::RemoveAll() {
  while (!loops_.empty()) DropInnermost();  // innermost first
  return 1;
}

int32_t CInternalLoops::MarkAllForRestart() {
  Changed();
  for (auto& loop : loops_) loop->restartFlag = 1;
  return 1;
}

int32_t CInternalLoops::CopyFrom(const CInternalLoops& other) {
  if (&other == this) return 1;
  // The records stay for the copies, their facades detached as if replaced.
  for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) (*it)->DetachAll();
  if (stamp_ == other.stamp_) return 1;  // the same records already
  while (loops_.size() > other.loops_.size()) DropInnermost();
  while (loops_.size() < other.loops_.size()) loops_.push_back(TakeRecord());
  for (size_t i = 0; i < loops_.size(); ++i) loops_[i]->CopyFrom(*other.loops_[i]);
  // Comes last because the drops above renew the stamp, and because equal stamps promise equal
  // records.
  stamp_ = other.stamp_;
  return 1;
}

std::string CInternalLoops::GetCurrentLoopId() const { return loops_.empty() ? std::string() : loops_.back()->loopId; }

CInternalLoop* CInternalLoops::LoopAt(int32_t level) const {
  if (level < 1 || level > GetCount()) return nullptr;
  Changed();
  return loops_[static_cast<size_t>(level - 1)].get();
}

ole::ComPtr<ole::Dispatch> CInternalLoops::GetLoopLevel(int16_t level) const {
  return HandOutFacade("CediLoop", LoopAt(level), 0);
}

}  // namespace tolvex::engine
