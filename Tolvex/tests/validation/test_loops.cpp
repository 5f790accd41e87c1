// The internal object base and the loop stack: facades detached when their
// object dies first, loop levels, popping, copying and restart marks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/validation/InternalLoops.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

// A loop facade of the test: its LoopId, empty once detached.
class LoopFacade : public CCmdTargetStub {
 public:
  LoopFacade() : CCmdTargetStub(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map = ole::DispatchMapBuilder<LoopFacade>({})
                                            .PropertyGet("LoopId",
                                                         [](LoopFacade& f) {
                                                           auto* loop = f.GetInternalAs<CInternalLoop>();
                                                           return loop ? loop->GetLoopId() : std::string();
                                                         })
                                            .Build();
    return map;
  }
};

const bool kMaker =
    RegisterClassMaker("CediLoop", [] { return ole::ComPtr<ole::Dispatch>(ole::MakeObject<LoopFacade>()); });

std::string LoopIdOf(const ole::ComPtr<ole::Dispatch>& facade) {
  ole::Variant result;
  EXPECT_EQ(ole::InvokeByName(facade.get(), "LoopId", ole::DISPATCH_PROPERTYGET, {}, &result), S_OK);
  return result.bstr();
}

LoopStep Step(const std::string& id, int32_t level, const std::string& ordinal = "10") {
  LoopStep s;
  s.area = 2;
  s.segmentId = id;
  s.ordinalNumberInStep = ordinal;
  s.loopLevel = level;
  s.maximumLoop = 200;
  s.requirement = "M";
  return s;
}

TEST(InternalLoops, PushReadsTheStepAndLevelsCountFromTheOutermost) {
  ASSERT_TRUE(kMaker);
  CInternalLoops loops;
  EXPECT_TRUE(loops.IsEmpty());
  EXPECT_EQ(loops.GetCurrentLoopId(), "");
  EXPECT_EQ(loops.PushLoop(Step("N1", 1, "0100"), 5), 1);
  EXPECT_EQ(loops.PushLoop(Step("LIN", 2, "x7"), 9), 1);
  EXPECT_EQ(loops.GetCount(), 2);
  EXPECT_EQ(loops.GetCurrentLoopId(), "LIN");
  CInternalLoop* n1 = loops.LoopAt(1);
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->loopId, "N1");
  EXPECT_EQ(n1->tableNumber, 2);
  EXPECT_EQ(n1->ordinalInStep, 100);
  EXPECT_EQ(n1->loopLevel, 1);
  EXPECT_EQ(n1->maximumLoop, 200);
  EXPECT_EQ(n1->requirement, "M");
  EXPECT_EQ(n1->stepPosition, 5);
  EXPECT_EQ(n1->repeatCount, 0);
  EXPECT_EQ(loops.LoopAt(2)->ordinalInStep, 0) << "an ordinal that is not a number reads as 0";

  for (int16_t level : {int16_t(0), int16_t(-1), int16_t(3)}) EXPECT_FALSE(loops.GetLoopLevel(level)) << level;
  EXPECT_EQ(LoopIdOf(loops.GetLoopLevel(1)), "N1");
  EXPECT_EQ(LoopIdOf(loops.GetLoopLevel(2)), "LIN");

  CInternalLoop* current = nullptr;
  CInternalLoop* parent = nullptr;
  EXPECT_TRUE(loops.GetCurrentLoop(&current));
  EXPECT_EQ(current->loopId, "LIN");
  EXPECT_TRUE(loops.GetParentLoop(&parent));
  EXPECT_EQ(parent->loopId, "N1");
}

TEST(InternalLoops, PopGivesACopyAndEmptiesTheStack) {
  CInternalLoops loops;
  std::unique_ptr<CInternalLoop> popped;
  EXPECT_FALSE(loops.PopLoop(&popped));
  EXPECT_EQ(popped, nullptr);
  CInternalLoop* parent = nullptr;
  loops.PushLoop(Step("N1", 1), 3);
  EXPECT_FALSE(loops.GetParentLoop(&parent));
  EXPECT_EQ(parent, nullptr);
  loops.LoopAt(1)->repeatCount = 4;
  // A facade over the popped record is detached; the copy keeps the data.
  ole::ComPtr<ole::Dispatch> facade = loops.GetLoopLevel(1);
  ASSERT_TRUE(loops.PopLoop(&popped));
  ASSERT_NE(popped, nullptr);
  EXPECT_EQ(popped->loopId, "N1");
  EXPECT_EQ(popped->repeatCount, 4);
  EXPECT_EQ(popped->stepPosition, 3);
  EXPECT_TRUE(loops.IsEmpty());
  EXPECT_EQ(LoopIdOf(facade), "");
  EXPECT_FALSE(loops.GetCurrentLoop(nullptr));
}

TEST(InternalLoops, CopiesShareNoRecordAndRestartMarksEveryLoop) {
  CInternalLoops a, b;
  a.MarkAllForRestart();  // empty: nothing happens
  a.PushLoop(Step("N1", 1), 1);
  a.PushLoop(Step("N3", 2), 2);
  b.PushLoop(Step("PO1", 1), 7);
  EXPECT_EQ(b.CopyFrom(a), 1);
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_EQ(b.LoopAt(1)->loopId, "N1");
  EXPECT_NE(b.LoopAt(1), a.LoopAt(1));
  std::unique_ptr<CInternalLoop> popped;
  a.PopLoop(&popped);
  a.MarkAllForRestart();
  EXPECT_EQ(a.LoopAt(1)->restartFlag, 1);
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_EQ(b.LoopAt(1)->restartFlag, 0);
  EXPECT_EQ(b.GetCurrentLoopId(), "N3");
  b.CopyFrom(b);
  EXPECT_EQ(b.GetCount(), 2) << "a stack copied onto itself keeps its loops";
  EXPECT_EQ(b.RemoveAll(), 1);
  EXPECT_TRUE(b.IsEmpty());
}

// A record that leaves the stack is kept for a later push or copy: a facade
// over it stays detached and never sees the loop the record holds next.
TEST(InternalLoops, ReusedRecordsKeepTheirOldFacadesDetached) {
  CInternalLoops loops, other;
  loops.PushLoop(Step("N1", 1), 3);
  ole::ComPtr<ole::Dispatch> dropped = loops.GetLoopLevel(1);
  EXPECT_EQ(loops.DropLoop(), 1);
  EXPECT_EQ(loops.DropLoop(), 0) << "nothing left to drop";
  loops.PushLoop(Step("LIN", 2, "x7"), 9);  // takes the dropped record
  EXPECT_EQ(LoopIdOf(dropped), "");
  CInternalLoop* reused = loops.LoopAt(1);
  EXPECT_EQ(reused->loopId, "LIN");
  EXPECT_EQ(reused->ordinalInStep, 0);
  EXPECT_EQ(reused->restartFlag, 0);
  EXPECT_EQ(reused->repeatCount, 0);
  EXPECT_EQ(LoopIdOf(loops.GetLoopLevel(1)), "LIN");
  // A copy over the stack detaches the facades over the records it fills.
  ole::ComPtr<ole::Dispatch> replaced = loops.GetLoopLevel(1);
  other.PushLoop(Step("PO1", 1), 7);
  other.PushLoop(Step("SLN", 2), 8);
  loops.CopyFrom(other);
  EXPECT_EQ(LoopIdOf(replaced), "");
  EXPECT_EQ(loops.GetCount(), 2);
  EXPECT_EQ(loops.GetCurrentLoopId(), "SLN");
  other.RemoveAll();
  loops.CopyFrom(other);
  EXPECT_TRUE(loops.IsEmpty());
}

// Every field of every record, outermost first.
using LoopFields = std::tuple<std::string, std::string, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
std::vector<LoopFields> FieldsOf(const CInternalLoops& loops) {
  std::vector<LoopFields> out;
  for (int32_t level = 1; level <= loops.GetCount(); ++level) {
    const CInternalLoop& l = *loops.At(level);
    out.emplace_back(l.loopId, l.requirement, l.tableNumber, l.ordinalInStep, l.loopLevel, l.maximumLoop, l.restartFlag,
                     l.repeatCount, l.stepPosition);
  }
  return out;
}

LoopStepView View(const LoopStep& s) {
  return {s.area, s.segmentId, LeadingNumber(s.ordinalNumberInStep), s.loopLevel, s.maximumLoop, s.requirement};
}

// The innermost loop replaced in place is what a drop and a push would
// leave: the same record, its old facades detached, its counts anew.
TEST(InternalLoops, ReplacingTheInnermostLoopIsADropAndAPush) {
  EXPECT_EQ(CInternalLoops().ReplaceInnermost(View(Step("N1", 1)), 3), 0) << "no loop open";
  CInternalLoops replaced, pushed;
  for (CInternalLoops* l : {&replaced, &pushed}) {
    l->PushLoop(Step("N1", 1), 3);
    l->PushLoop(Step("LIN", 2), 9);
    l->LoopAt(2)->repeatCount = 5;
    l->LoopAt(2)->restartFlag = 1;
  }
  const CInternalLoop* record = replaced.At(2);
  ole::ComPtr<ole::Dispatch> facade = replaced.GetLoopLevel(2);
  EXPECT_EQ(replaced.ReplaceInnermost(View(Step("SLN", 2, "0300")), 12), 1);
  pushed.DropLoop();
  pushed.PushLoop(Step("SLN", 2, "0300"), 12);
  EXPECT_EQ(replaced.At(2), record);
  EXPECT_EQ(LoopIdOf(facade), "");
  EXPECT_EQ(LoopIdOf(replaced.GetLoopLevel(2)), "SLN");
  EXPECT_EQ(FieldsOf(replaced), FieldsOf(pushed));
}

// A copy of a stack that neither changed since is skipped: every way of
// changing a stack (its members, a record changed through a handed-out
// pointer) makes the next copy in either direction copy again.
TEST(InternalLoops, ACopyAfterAnyChangeHoldsTheChangedRecords) {
  CInternalLoops other;
  other.PushLoop(Step("PO1", 1), 7);
  const std::vector<std::pair<const char*, void (*)(CInternalLoops&, CInternalLoops&)>> changes = {
      {"push", [](CInternalLoops& l, CInternalLoops&) { l.PushLoop(Step("SLN", 3), 12); }},
      {"drop", [](CInternalLoops& l, CInternalLoops&) { l.DropLoop(); }},
      {"replace innermost", [](CInternalLoops& l, CInternalLoops&) { l.ReplaceInnermost(View(Step("PO1", 2)), 14); }},
      {"pop",
       [](CInternalLoops& l, CInternalLoops&) {
         std::unique_ptr<CInternalLoop> popped;
         l.PopLoop(&popped);
       }},
      {"restart marks", [](CInternalLoops& l, CInternalLoops&) { l.MarkAllForRestart(); }},
      {"innermost record",
       [](CInternalLoops& l, CInternalLoops&) {
         CInternalLoop* inner = nullptr;
         l.GetCurrentLoop(&inner);
         ++inner->repeatCount;
       }},
      {"parent record",
       [](CInternalLoops& l, CInternalLoops&) {
         CInternalLoop* parent = nullptr;
         l.GetParentLoop(&parent);
         parent->restartFlag = 1;
       }},
      {"record by level", [](CInternalLoops& l, CInternalLoops&) { l.LoopAt(1)->requirement = "O"; }},
      {"remove all", [](CInternalLoops& l, CInternalLoops&) { l.RemoveAll(); }},
      {"copy of another", [](CInternalLoops& l, CInternalLoops& o) { l.CopyFrom(o); }},
  };
  for (const auto& [name, change] : changes) {
    CInternalLoops loops, saved;
    loops.PushLoop(Step("N1", 1), 3);
    loops.PushLoop(Step("LIN", 2), 9);
    saved.CopyFrom(loops);
    const std::vector<LoopFields> before = FieldsOf(loops);
    // A copy with nothing changed still detaches the facades it would fill.
    ole::ComPtr<ole::Dispatch> facade = saved.GetLoopLevel(1);
    saved.CopyFrom(loops);
    EXPECT_EQ(LoopIdOf(facade), "") << name;
    EXPECT_EQ(FieldsOf(saved), before) << name;

    change(loops, other);
    ASSERT_NE(FieldsOf(loops), before) << name << ": the change changes nothing";
    loops.CopyFrom(saved);  // back to the saved records
    EXPECT_EQ(FieldsOf(loops), before) << name;
    change(loops, other);
    const std::vector<LoopFields> after = FieldsOf(loops);
    saved.CopyFrom(loops);  // the changed records saved
    EXPECT_EQ(FieldsOf(saved), after) << name;
    loops.CopyFrom(saved);
    EXPECT_EQ(FieldsOf(loops), after) << name;
  }
}

TEST(InternalObject, DyingFirstDetachesEveryFacade) {
  auto loop = std::make_unique<CInternalLoop>();
  loop->loopId = "N1";
  ole::ComPtr<ole::Dispatch> first = HandOutFacade("CediLoop", loop.get(), 0);
  ole::ComPtr<ole::Dispatch> second = HandOutFacade("CediLoop", loop.get(), 0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get()) << "a new facade per call";
  EXPECT_EQ(loop->FacadeCount(), 2u);
  second = nullptr;  // releasing one leaves the other usable
  EXPECT_EQ(loop->FacadeCount(), 1u);
  EXPECT_EQ(LoopIdOf(first), "N1");
  loop.reset();
  EXPECT_EQ(LoopIdOf(first), "");
  first = nullptr;  // touches nothing of the deleted loop

  // An owning facade deletes its object; the other facade is detached.
  auto* owned = new CInternalLoop;
  owned->loopId = "LIN";
  ole::ComPtr<ole::Dispatch> owner = HandOutFacade("CediLoop", owned, 1);
  ole::ComPtr<ole::Dispatch> other = HandOutFacade("CediLoop", owned, 0);
  owner = nullptr;
  EXPECT_EQ(LoopIdOf(other), "");
  EXPECT_FALSE(HandOutFacade("CediLoop", nullptr, 0));
  CInternalLoop plain;
  EXPECT_FALSE(HandOutFacade("NoSuchClass", &plain, 0));
}

}  // namespace
