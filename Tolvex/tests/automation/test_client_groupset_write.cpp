// Groups and transaction sets being written, as a client sees them through
// automation: their segments by standard, the checks of their members, and
// the close that releasing the last reference makes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Tolvex/tests/support/InterchangeMembers.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;

namespace {

// Writes X12 and EDIFACT groups through their automation members, checks the answers while the
// objects are open, then lets them go and, for X12, reads the finished file. GroupSession builds
// the chain from engine to interchange to group, and the sets are begun from the group. Registered
// has to succeed first, since the engine is created by its registered name. Releasing a set or a
// group closes it, and the interchange is closed last. The objects live in an inner block so that
// they are gone before FreeUnusedLibraries runs.
const std::string kBin = TOLVEX_BIN_DIR;
const std::string kOrderGuide = std::string(TOLVEX_CORPUS) + "/sef/eidx/apo4010x.sef";
const std::string kEdifactGuide = std::string(TOLVEX_TESTDATA) + "/../Tolvex/tests/read/fixtures/orders_d96a.sef";

enum : int32_t { kCreateInterchange = 3 };
using namespace clienttest;  // ediInterchange members (dispatch ids)
// ediFunctionalGroup.
enum : int32_t {
  // The ids count up from 1 in this order, for example kGroupOptions is 12 and
  // kGroupSetControlVersion 25. An entry added or removed in the middle shifts all that follow and
  // makes the tests call other members.
  kGroupCount = 1,
  kGS,
  kGE,
  kGroupBeginTransactionset,
  kGroupClose,
  kGroupSetHeader,
  kGroupSetTrailer,
  kGroupHeader,
  kGroupTrailer,
  kGroupSecurityHeader,
  kGroupSecurityTrailer,
  kGroupOptions,
  kGroupBeginSecureTransactionset,
  kPlainText,
  kCipherText,
  kGroupSetSecurityHeader,
  kGroupSetSecurityTrailer,
  kGroupCipherSize,
  kGroupPlainSize,
  kGroupPublicKey,
  kGroupAuthKey,
  kGroupEncKey,
  kGroupIvKey,
  kGroupBeginSecureTransactionset2,
  kGroupSetControlVersion
};
// ediTransactionset.
enum : int32_t {
  // Numbered like the group's list and just as dependent on order: kIsLoopLevelsValid is 22. The
  // same numbers mean other members on a group, so an id is valid only for its own kind of object.
  kSetCount = 1,
  kNextStep,
  kSetSegment,
  kGetTransactionStep,
  kSetClose,
  kStepBySegmentID,
  kStepBySegmentPos,
  kStepBySegmentIdInLoop,
  kSetSegmentElementInLoop,
  kSetSegmentElement,
  kSetSecurityHeader,
  kSetSecurityTrailer,
  kSetOptions,
  kPlainTextFile,
  kCipherTextFile,
  kSetSetHeader,
  kSetSetTrailer,
  kSetSetSecurityHeader,
  kSetSetSecurityTrailer,
  kAddLoopInstance,
  kSetCurrentLoopInstance,
  kIsLoopLevelsValid,
  kSetSegmentElementInLoopInstance,
  kSetCipherSize,
  kSetPlainSize,
  kSetPublicKey
};
// Holds for the segment objects that IdOf reads; a guideline step has its SegmentID at 10.
enum : int32_t { kSegmentId = 3 };

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

bool Registered() {
  // The static runs the registration once per process, and later calls get the stored result, a
  // failure included. The "&&" skips the second library when the first does not register, which
  // also gives false.
  static const bool done = std::system((kBin + "/tolvex-regsvr " + kBin + "/Tolvex_SEF.so /s && " + kBin +
                                        "/tolvex-regsvr " + kBin + "/Tolvex.so /s")
                                           .c_str()) == 0;
  return done;
}

// A file that cannot be opened gives an empty string, so a missing output shows up as failed
// searches and not as an error here.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name is appended directly, which relies on the directory ending in a separator.
std::string TempFile(const std::string& name) { return ::testing::TempDir() + name; }

// The raised code of a call, 0 when it raised nothing.
template <class F>
int64_t RaisedCode(F call) {
  // Only a dispatch exception is turned into a code; another kind passes through and fails the
  // test.
  try {
    call();
  } catch (const ole::DispatchException& e) {
    return e.code();
  }
  return 0;
}

std::string IdOf(const ComPtr<ole::Dispatch>& segment) {
  // A missing segment becomes a text that can be compared, so a failed check prints "(none)" and
  // no call is made on a null object.
  if (!segment) return "(none)";
  DispatchDriver s(segment);
  return s.Get<std::string>(kSegmentId);
}

// Returns an empty driver when no interchange was created, so the caller must test it. A failed
// include or import is recorded but still returns the session.
DispatchDriver Generate(DispatchDriver& engine, const std::string& file, const std::string& guide) {
  DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(1)));
  EXPECT_TRUE(ic);
  if (!ic) return ic;
  EXPECT_EQ(ic.Call<int32_t>(kInclude, guide, int16_t(0)), 1);
  EXPECT_EQ(ic.Call<int32_t>(kImport), 1);
  return ic;
}

// A generate session over a guideline, its element, segment and composite
// terminators set, with one group begun.
struct GroupSession {
  // Each early return leaves the group empty, so a test needs to check only the group to know that
  // the engine and interchange exist too.
  GroupSession(const std::string& file, const std::string& guide, const std::string& terminators,
               const std::string& groupId) {
    if (!engine.CreateDispatch("Tolvex.ediEngine")) return;
    ic = Generate(engine, file, guide);
    if (!ic) return;
    // Three characters in fixed order: "*~>" gives "*" for elements, "~" for segments and ">" for
    // composites. They are set before the group begins.
    ic.Put(kElementTerminator, terminators.substr(0, 1));
    ic.Put(kSegmentTerminator, terminators.substr(1, 1));
    ic.Put(kCompositeTerminator, terminators.substr(2, 1));
    group = DispatchDriver(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, groupId));
  }
  // Members are destroyed in reverse order, so a group still held is released before its
  // interchange, and the interchange before the engine.
  DispatchDriver engine, ic, group;
};

TEST(ClientGroupSetWrite, AnX12GroupAndItsSet) {
  ASSERT_TRUE(kCoreHeld);
  ASSERT_TRUE(Registered());
  const std::string file = TempFile("groupset_order.x12");
  {
    GroupSession session(file, kOrderGuide, "*~>", "PO");
    // References, so that releasing the group below acts on the session's own driver and no copy
    // is made that could hold it open.
    DispatchDriver& ic = session.ic;
    DispatchDriver& group = session.group;
    ASSERT_TRUE(group);
    EXPECT_EQ(IdOf(group.Get<ComPtr<ole::Dispatch>>(kGS)), "GS");
    EXPECT_EQ(IdOf(group.Get<ComPtr<ole::Dispatch>>(kGE)), "GE");
    EXPECT_EQ(IdOf(group.Get<ComPtr<ole::Dispatch>>(kGroupHeader)), "GS");
    EXPECT_EQ(IdOf(group.Get<ComPtr<ole::Dispatch>>(kGroupTrailer)), "GE");
    EXPECT_FALSE(group.Get<ComPtr<ole::Dispatch>>(kGroupSecurityHeader));
    // The value is searched for as "*SENDER*" in the finished file.
    EXPECT_EQ(group.Call<int32_t>(kGroupSetHeader, Variant("142"), Variant("SENDER"), Variant::Missing()), 1);

    // Options: another index reads 0, another value leaves the option as it was.
    EXPECT_EQ(group.Get<int16_t>(kGroupOptions, int32_t{4}), 0);
    group.Put(kGroupOptions, int32_t{0}, int16_t{2});
    EXPECT_EQ(group.Get<int16_t>(kGroupOptions, int32_t{0}), 0);
    group.Put(kGroupOptions, int32_t{3}, int16_t{1});
    EXPECT_EQ(group.Get<int16_t>(kGroupOptions, int32_t{3}), 1);
    group.Put(kGroupPublicKey, std::string("KEY"));
    EXPECT_EQ(group.Get<std::string>(kGroupPublicKey), "KEY");
    // The group text is not prepared while the group is open.
    EXPECT_EQ(RaisedCode([&] { group.Put(kPlainText, std::string("/nonexistent")); }), 12338);
    // The refused path is not kept: the property still reads empty.
    EXPECT_EQ(group.Get<std::string>(kPlainText), "");
    // An unknown version under strict selection: the real outcome, FALSE.
    ic.Put(kOption, int16_t{11}, int16_t{1});
    EXPECT_EQ(group.Call<int32_t>(kGroupSetControlVersion, std::string("X"), std::string("009"), std::string("999")),
              0);
    // Strict selection is switched off again, so the accepted version below and the rest of the
    // test run without it.
    ic.Put(kOption, int16_t{11}, int16_t{0});
    EXPECT_EQ(group.Call<int32_t>(kGroupSetControlVersion, std::string("X"), std::string("004"), std::string("010")),
              1);
    // An identifier the task record cannot hold.
    EXPECT_NE(RaisedCode([&] { group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string(256, 'A')); }),
              0);

    DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
    ASSERT_TRUE(set);
    EXPECT_EQ(group.Get<int32_t>(kGroupCount), 1);
    EXPECT_FALSE(set.Get<ComPtr<ole::Dispatch>>(kNextStep));
    EXPECT_FALSE(set.Get<ComPtr<ole::Dispatch>>(kSetSecurityHeader));
    // The step object found by ID answers as a segment, so IdOf can read it.
    EXPECT_EQ(IdOf(set.Call<ComPtr<ole::Dispatch>>(kStepBySegmentID, std::string("ST"), int16_t{1}, int32_t{1})), "ST");
    // The guideline's own step objects by sequence (the SEF engine's segment
    // references, SegmentID their member 10); none past the last step.
    auto stepId = [&](int32_t position) {
      const ComPtr<ole::Dispatch> step = set.Call<ComPtr<ole::Dispatch>>(kGetTransactionStep, position);
      return step ? DispatchDriver(step).Get<std::string>(10) : std::string("(none)");
    };
    // Positions start at 1, with ST itself as the first step.
    EXPECT_EQ(stepId(1), "ST");
    EXPECT_EQ(stepId(2), "BEG");
    EXPECT_EQ(stepId(100000), "(none)");
    // The ninth argument omitted, and given as -1, reach the same N1.
    EXPECT_EQ(set.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t{1}, std::string("N1"), std::string("N1"),
                                Variant(int32_t{1}), Variant("BT"), Variant::Missing(), int32_t{1}, int32_t{0},
                                Variant::Missing()),
              1);
    // The setter leaves the segment it filled as the set's current one.
    const ComPtr<ole::Dispatch> first = set.Get<ComPtr<ole::Dispatch>>(kSetSegment);
    EXPECT_EQ(IdOf(first), "N1");
    // Element 2 has to land in the N1 that already holds "BT". The file check for "N1*BT*BILL CO~"
    // fails if this call starts another N1.
    EXPECT_EQ(set.Call<int32_t>(kSetSegmentElementInLoopInstance, int16_t{1}, std::string("N1"), std::string("N1"),
                                Variant(int32_t{2}), Variant("BILL CO"), Variant::Missing(), int32_t{1}, int32_t{0},
                                Variant(int32_t{-1})),
              1);
    EXPECT_EQ(set.Call<int32_t>(kIsLoopLevelsValid, std::string("N1")), 1);
    EXPECT_EQ(set.Call<int32_t>(kIsLoopLevelsValid, std::string("ZZZ")), 0);
    // The set refuses its text file with a code of its own, 12336, where the group raised 12338.
    EXPECT_EQ(RaisedCode([&] { set.Put(kPlainTextFile, std::string("/nonexistent")); }), 12336);
    // BEG is filled after N1 although it comes earlier in the set, so filling is not bound to the
    // order of the guideline.
    EXPECT_EQ(set.Call<int32_t>(kSetSegmentElement, int16_t{1}, Variant("BEG"), Variant(int32_t{1}), Variant("00"),
                                Variant::Missing(), int32_t{1}),
              1);

    // Releasing the last reference closes the set, then the group.
    set.ReleaseDispatch();
    // The count covers open sets only: it drops to 0 here, although the closed set still counts in
    // the GE segment.
    EXPECT_EQ(group.Get<int32_t>(kGroupCount), 0);
    // A set still held when its group goes is closed with the group: its
    // object then fronts nothing.
    DispatchDriver second(group.Call<ComPtr<ole::Dispatch>>(kGroupBeginTransactionset, std::string("850")));
    ASSERT_TRUE(second);
    // "01" marks this set apart from the first one's "00" in the finished text.
    EXPECT_EQ(second.Call<int32_t>(kSetSegmentElement, int16_t{1}, Variant("BEG"), Variant(int32_t{1}), Variant("01"),
                                   Variant::Missing(), int32_t{1}),
              1);
    // Shows that the set answers before the group goes, so the 0 after the release is a real
    // change.
    EXPECT_GT(second.Get<int32_t>(kSetCount), 0);
    // The session's driver gives up the group here while the second set is still held.
    group.ReleaseDispatch();
    EXPECT_EQ(second.Get<int32_t>(kSetCount), 0);
    EXPECT_FALSE(second.Get<ComPtr<ole::Dispatch>>(kSetSegment));
    // Closing a set that its group has already closed answers 0 and raises nothing.
    EXPECT_EQ(second.Call<int32_t>(kSetClose), 0);
    second.ReleaseDispatch();
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
  }
  ole::FreeUnusedLibraries();
  // Read only after the interchange is closed and the objects are released, when the text is
  // complete.
  const std::string text = Slurp(file);
  EXPECT_NE(text.find("*SENDER*"), std::string::npos) << text;
  EXPECT_NE(text.find("ST*850*"), std::string::npos) << text;
  // The terminator follows the one element that was set, so the unfilled elements after it leave
  // no trailing "*".
  EXPECT_NE(text.find("BEG*00~"), std::string::npos) << text;
  EXPECT_NE(text.find("N1*BT*BILL CO~"), std::string::npos) << text;
  EXPECT_NE(text.find("BEG*01~"), std::string::npos) << text;
  // Both sets count, the one closed by its own release and the one closed with the group.
  EXPECT_NE(text.find("~GE*2*"), std::string::npos) << text;
  std::remove(file.c_str());
}

TEST(ClientGroupSetWrite, AnEdifactGroupHasNoGsOrGe) {
  ASSERT_TRUE(Registered());
  const std::string file = TempFile("groupset_orders.edi");
  {
    // The same three places as in the X12 test: "+" for elements, "'" for segments and ":" for
    // composites.
    GroupSession session(file, kEdifactGuide, "+':", "ORDERS");
    DispatchDriver& group = session.group;
    ASSERT_TRUE(group);
    EXPECT_FALSE(group.Get<ComPtr<ole::Dispatch>>(kGS));
    EXPECT_FALSE(group.Get<ComPtr<ole::Dispatch>>(kGE));
    // The general header and trailer members work for both standards; GS and GE answer with no
    // object here.
    EXPECT_EQ(IdOf(group.Get<ComPtr<ole::Dispatch>>(kGroupHeader)), "UNG");
    EXPECT_EQ(IdOf(group.Get<ComPtr<ole::Dispatch>>(kGroupTrailer)), "UNE");
    // Released before the interchange is closed, so the group has ended by then.
    group.ReleaseDispatch();
    session.ic.Call<int32_t>(kClose);
  }
  ole::FreeUnusedLibraries();
  std::remove(file.c_str());
}

}  // namespace
