// The group, transaction-set and loop objects as a client sees them through
// automation: the loop stack of a read, the plain collections, and objects
// that front nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;

enum : int32_t { kCreateInterchange = 3 };
enum : int32_t { kCurrentLoop = 2, kSegment = 5, kInclude = 13, kMoveNext = 15, kImport = 16 };
enum : int32_t { kSegmentId = 3 };
// ediLoops and ediLoop.
enum : int32_t { kLoopsCount = 1, kCurrentLoopId, kLoopLevel };
enum : int32_t { kLoopId = 1, kTableNumber };

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

bool Registered() {
  static const bool done = std::system((kBin + "/tolvex-regsvr " + kBin + "/Tolvex_SEF.so /s && " + kBin +
                                        "/tolvex-regsvr " + kBin + "/Tolvex.so /s")
                                           .c_str()) == 0;
  return done;
}

Variant Missing() { return Variant::Missing(); }

struct Level {
  int32_t count = 0;
  std::string current;
  std::vector<std::string> ids;  // level 1 first
  std::vector<int32_t> tables;
  bool belowOne = true, aboveCount = true;  // no object there
};

// The loop stack the interchange hands out at the current segment.
Level LoopsAt(DispatchDriver& ic) {
  Level l;
  DispatchDriver loops(ic.Get<ComPtr<ole::Dispatch>>(kCurrentLoop));
  if (!loops) return l;
  l.count = loops.Get<int32_t>(kLoopsCount);
  l.current = loops.Get<std::string>(kCurrentLoopId);
  l.belowOne = !loops.Call<ComPtr<ole::Dispatch>>(kLoopLevel, int16_t{0});
  l.aboveCount = !loops.Call<ComPtr<ole::Dispatch>>(kLoopLevel, static_cast<int16_t>(l.count + 1));
  for (int16_t level = 1; level <= l.count; ++level) {
    DispatchDriver loop(loops.Call<ComPtr<ole::Dispatch>>(kLoopLevel, level));
    if (!loop) break;
    l.ids.push_back(loop.Get<std::string>(kLoopId));
    l.tables.push_back(loop.Get<int32_t>(kTableNumber));
  }
  return l;
}

TEST(ClientGroupSet, TheLoopStackOfARead) {
  ASSERT_TRUE(kCoreHeld);
  ASSERT_TRUE(Registered());
  {
    DispatchDriver engine;
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
    DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(
        kCreateInterchange, std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", int16_t(0)));
    ASSERT_TRUE(ic);
    ASSERT_TRUE(ic.Call<int32_t>(kInclude, std::string(TOLVEX_CORPUS) + "/sef/eidx/ain4010x.sef", int16_t(0)));
    ASSERT_TRUE(ic.Call<int32_t>(kImport));
    Level atN3, atPid, atBig;
    for (int guard = 0; guard < 40 && ic.Call<int32_t>(kMoveNext); ++guard) {
      DispatchDriver s(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
      if (!s) continue;
      const std::string id = s.Get<std::string>(kSegmentId);
      if (id == "BIG") atBig = LoopsAt(ic);
      if (id == "N3") atN3 = LoopsAt(ic);
      if (id == "PID" && atPid.count == 0) atPid = LoopsAt(ic);
    }
    // Outside every loop: no loops object, or an empty one.
    EXPECT_EQ(atBig.count, 0);
    // N3 inside N1 of the heading.
    ASSERT_GE(atN3.count, 1);
    EXPECT_EQ(atN3.current, "N1");
    EXPECT_EQ(atN3.ids.front(), "N1");
    EXPECT_EQ(atN3.tables.front(), 1);
    // PID inside IT1 of the detail: level 1 is the outermost open loop.
    ASSERT_GE(atPid.count, 1);
    EXPECT_EQ(atPid.ids.front(), "IT1");
    EXPECT_EQ(atPid.tables.front(), 2);
    EXPECT_EQ(atPid.ids.back(), atPid.current);
    for (const Level* l : {&atN3, &atPid}) {
      EXPECT_EQ(l->ids.size(), static_cast<size_t>(l->count));
      EXPECT_TRUE(l->belowOne);
      EXPECT_TRUE(l->aboveCount);
    }
  }
  ole::FreeUnusedLibraries();
}

TEST(ClientGroupSet, CollectionsCountNothing) {
  ASSERT_TRUE(Registered());
  {
    for (const char* progId : {"Tolvex.ediFunctionalGroups", "Tolvex.ediTransactionsets"}) {
      DispatchDriver c;
      ASSERT_TRUE(c.CreateDispatch(progId)) << progId;
      EXPECT_EQ(c.Get<int32_t>(1), 0) << progId;
    }
  }
  ole::FreeUnusedLibraries();
}

// Objects a class factory makes front nothing: every member answers its
// empty result and raises nothing, also the final release's close.
TEST(ClientGroupSet, ObjectsWithoutAGroupOrSetAnswerEmpty) {
  ASSERT_TRUE(Registered());
  {
    DispatchDriver group;
    ASSERT_TRUE(group.CreateDispatch("Tolvex.ediFunctionalGroup"));
    EXPECT_EQ(group.Get<int32_t>(1), 0);  // Count
    for (int32_t id : {2, 3, 8, 9, 10, 11}) EXPECT_FALSE(group.Get<ComPtr<ole::Dispatch>>(id)) << id;
    EXPECT_FALSE(group.Call<ComPtr<ole::Dispatch>>(4, std::string("850")));  // BeginTransactionset
    EXPECT_EQ(group.Call<int32_t>(5), 0);                                    // Close
    EXPECT_EQ(group.Call<int32_t>(6, Variant("28"), Variant("1"), Missing()), 0);
    EXPECT_EQ(group.Get<int16_t>(12, int32_t{0}), 0);  // Options(0)
    EXPECT_EQ(group.Get<std::string>(20), "");         // PublicKey
    EXPECT_EQ(group.Call<int32_t>(25, std::string("X"), std::string("004"), std::string("010")), 0);

    DispatchDriver set;
    ASSERT_TRUE(set.CreateDispatch("Tolvex.ediTransactionset"));
    EXPECT_EQ(set.Get<int32_t>(1), 0);                // Count
    EXPECT_FALSE(set.Get<ComPtr<ole::Dispatch>>(2));  // NextStep
    EXPECT_FALSE(set.Get<ComPtr<ole::Dispatch>>(3));  // Segment
    EXPECT_EQ(set.Call<int32_t>(5), 0);               // Close
    // The ninth argument may be omitted.
    EXPECT_EQ(set.Call<int32_t>(23, int16_t{1}, std::string("N1"), std::string("N1"), Variant("98"), Variant("BT"),
                                Missing(), int32_t{1}, int32_t{0}, Missing()),
              0);
    EXPECT_EQ(set.Call<int32_t>(22, std::string("N1")), 0);  // IsLoopLevelsValid

    DispatchDriver loops;
    ASSERT_TRUE(loops.CreateDispatch("Tolvex.ediLoops"));
    EXPECT_EQ(loops.Get<int32_t>(kLoopsCount), 0);
    EXPECT_EQ(loops.Get<std::string>(kCurrentLoopId), "");
    EXPECT_FALSE(loops.Call<ComPtr<ole::Dispatch>>(kLoopLevel, int16_t{1}));
    DispatchDriver loop;
    ASSERT_TRUE(loop.CreateDispatch("Tolvex.ediLoop"));
    EXPECT_EQ(loop.Get<std::string>(kLoopId), "");
    EXPECT_EQ(loop.Get<int32_t>(kTableNumber), 0);
  }
  ole::FreeUnusedLibraries();
}

}  // namespace
