#pragma once
// The open loops of a transaction set: CInternalLoop is one loop opened at a
// guideline step, CInternalLoops the stack of loops open at the current step
// (outermost at the head, innermost at the tail). The reading side's step
// table and the set writer each own one stack; ediLoop and ediLoops front
// its records.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/frame/InternalObject.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

// What a loop takes from the guideline step that opens it (the step's
// Area, SegmentID, OrdinalNumberInStep, LoopLevel, MaximumLoop and
// Requirement, as the guideline's sets segment gives them).
struct LoopStep {
  int32_t area = 0;
  std::string segmentId;
  std::string ordinalNumberInStep;  // read as a decimal number (leading digits)
  int32_t loopLevel = 0;
  int32_t maximumLoop = 0;
  std::string requirement;
};

// The same fields as views, for a push that copies the texts only once
// (the ordinal as its leading number).
struct LoopStepView {
  int32_t area = 0;
  std::string_view segmentId;
  int32_t ordinalInStep = 0;
  int32_t loopLevel = 0;
  int32_t maximumLoop = 0;
  std::string_view requirement;
};

class CInternalLoop : public CInternalObject {
 public:
  CInternalLoop() = default;
  void CopyFrom(const CInternalLoop& other);

  const std::string& GetLoopId() const { return loopId; }
  int32_t GetTableNumber() const { return tableNumber; }
  // Detaches the facades over this record, as its destruction would.
  void DetachAll();

  std::string loopId;
  std::string requirement;
  int32_t tableNumber = 0;
  int32_t ordinalInStep = 0;
  int32_t loopLevel = 0;
  int32_t maximumLoop = 0;
  int32_t restartFlag = 0;
  int32_t repeatCount = 0;
  int32_t stepPosition = 0;
};

class CInternalLoops : public CInternalObject {
 public:
  CInternalLoops() = default;
  ~CInternalLoops() override;

  // A new loop record from the step at the tail. TRUE.
  int32_t PushLoop(const LoopStep& step, int32_t stepPosition);
  int32_t PushLoop(const LoopStepView& step, int32_t stepPosition);
  // The innermost loop leaves the stack and a new one from step takes its
  // place, as DropLoop and PushLoop would (its record is reused). FALSE
  // when no loop is open.
  int32_t ReplaceInnermost(const LoopStepView& step, int32_t stepPosition);
  // FALSE and null when no loop is open; else the caller gets a copy of the
  // innermost loop (and owns it) and the record leaves the stack.
  int32_t PopLoop(std::unique_ptr<CInternalLoop>* out);
  // The innermost loop leaves the stack (its facades detached); FALSE when none.
  int32_t DropLoop();
  // The innermost loop (still owned by the stack); FALSE when none. The
  // caller may change the record: the stack counts as changed.
  int32_t GetCurrentLoop(CInternalLoop** out) const;
  // The loop that encloses the innermost one; FALSE with fewer than two.
  // The stack counts as changed, as above.
  int32_t GetParentLoop(CInternalLoop** out) const;
  int32_t RemoveAll();
  int32_t MarkAllForRestart();
  // Replaces this stack by copies of other's records. TRUE. The facades
  // over this stack's records are detached even when it holds other's
  // records already (neither changed since one was copied from the other):
  // then nothing is copied.
  int32_t CopyFrom(const CInternalLoops& other);
  int32_t IsEmpty() const { return loops_.empty() ? 1 : 0; }
  int32_t GetCount() const { return static_cast<int32_t>(loops_.size()); }
  std::string GetCurrentLoopId() const;
  // The loop at level (1 = outermost) as a new ediLoop that does not own it;
  // null for a level outside 1..count.
  ole::ComPtr<ole::Dispatch> GetLoopLevel(int16_t level) const;
  // The record at level (1 = outermost), or null; the stack counts as changed.
  CInternalLoop* LoopAt(int32_t level) const;

 private:
  // A record for the next push: one left by an earlier pop, or a new one.
  std::unique_ptr<CInternalLoop> TakeRecord();
  // The innermost record leaves the stack, detached, into the spares.
  void DropInnermost();
  // A record takes a loop from step, as a push makes it.
  static void Fill(CInternalLoop& loop, const LoopStepView& step, int32_t stepPosition);

  std::vector<std::unique_ptr<CInternalLoop>> loops_;
  // Records off the stack, reused by later pushes and copies.
  std::vector<std::unique_ptr<CInternalLoop>> spare_;

 public:
  // The records to read only: the stack does not count as changed.
  const CInternalLoop* Innermost() const { return loops_.empty() ? nullptr : loops_.back().get(); }
  const CInternalLoop* Parent() const { return loops_.size() < 2 ? nullptr : loops_[loops_.size() - 2].get(); }
  const CInternalLoop* At(int32_t level) const {
    return level >= 1 && level <= GetCount() ? loops_[static_cast<size_t>(level - 1)].get() : nullptr;
  }

 private:
  // A stamp no stack had before, for a stack that changed (or may have: a
  // record was handed out to change).
  static uint64_t NewStamp() { return stamps_.fetch_add(1, std::memory_order_relaxed) + 1; }
  void Changed() const { stamp_ = NewStamp(); }

  static std::atomic<uint64_t> stamps_;
  // Two stacks with one stamp hold equal records: one is a copy of the
  // other, and neither changed since.
  mutable uint64_t stamp_ = NewStamp();
};

// Leading decimal digits of text as a number (0 when it begins otherwise).
int32_t LeadingNumber(const std::string& text);

}  // namespace tolvex::engine
