// The segment and element objects of a read, as a client sees them through
// automation: the registered engine reads the sample invoice against its
// guideline and hands out each segment with its step and its elements.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;

namespace {

// Drives the registered engine through late-bound calls by dispatch id. Each test creates an
// interchange over an X12 file, includes the guideline, imports it, then moves segment by segment
// until the wanted id appears. From that segment it descends to elements and, in the second test,
// to a composite's components. The objects live in an inner block so that they are released before
// unused servers are unloaded.
const std::string kBin = TOLVEX_BIN_DIR;

enum : int32_t { kCreateInterchange = 3 };
enum : int32_t { kEOF = 4, kSegment = 5, kSegmentType = 6, kInclude = 13, kMoveNext = 15, kImport = 16 };
// ediDataSegment and ediDataElement members.
enum : int32_t { kCount = 1, kIsElementComposite, kSegmentId, kDataElement, kDescription, kArea, kRequirement };
enum : int32_t { kLoopSection = 16, kPosition = 17, kSegmentBuffer = 22, kDataElementValue = 24 };
// Ids without a value continue from the one before, so kMaximumLength is 4; inserting a name in
// the middle would shift the ids after it.
enum : int32_t { kElement = 1, kDataType, kMinimumLength, kMaximumLength, kElementValue = 7, kElementRequirement = 9 };

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

bool Registered() {
  // The function-local static runs the command once per process and keeps its result for both
  // tests. With && the exit status is 0 only when both modules registered.
  static const bool done = std::system((kBin + "/tolvex-regsvr " + kBin + "/Tolvex_SEF.so /s && " + kBin +
                                        "/tolvex-regsvr " + kBin + "/Tolvex.so /s")
                                           .c_str()) == 0;
  return done;
}

TEST(ClientSegments, ASegmentReadHandsOutItsStepAndElements) {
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
    DispatchDriver big;
    // Testing !big before MoveNext stops the reader on the BIG segment itself, so the interchange
    // properties read below still describe it. The guard limits the search to ten moves.
    for (int guard = 0; !big && guard < 10 && ic.Call<int32_t>(kMoveNext); ++guard) {
      DispatchDriver s(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
      if (s && s.Get<std::string>(kSegmentId) == "BIG") big = s;
    }
    ASSERT_TRUE(big);
    EXPECT_EQ(ic.Get<int32_t>(kSegmentType), 1);
    // Nineteen characters end inside the invoice number, after "INV-10"; the full value is checked
    // through the element below.
    EXPECT_EQ(big.Get<std::string>(kSegmentBuffer).substr(0, 19), "BIG*20240115*INV-10");
    EXPECT_EQ(big.Get<int32_t>(kCount), 4);
    EXPECT_EQ(big.Get<std::string>(kRequirement), "M");  // the step's
    EXPECT_EQ(big.Get<int32_t>(kPosition), 20);
    // Positions count from 1 after the segment id: 20240115 is element 1 and INV-1001 is element
    // 2.
    EXPECT_EQ(big.Get<ole::Variant>(kDataElementValue, int32_t{2}, int16_t{-1}).ToString(), "INV-1001");
    EXPECT_EQ(big.Get<int32_t>(kIsElementComposite), 0);
    DispatchDriver element(big.Call<ComPtr<ole::Dispatch>>(kDataElement, int32_t{2}));
    ASSERT_TRUE(element);
    EXPECT_EQ(element.Get<std::string>(kElement), "76");
    EXPECT_EQ(element.Get<std::string>(kDataType), "AN");
    EXPECT_EQ(element.Get<int32_t>(kMaximumLength), 22);
    EXPECT_EQ(element.Get<ole::Variant>(kElementValue).ToString(), "INV-1001");
    EXPECT_EQ(element.Get<std::string>(kElementRequirement), "M");
    // A key that names no element gives no object.
    EXPECT_FALSE(big.Call<ComPtr<ole::Dispatch>>(kDataElement, int32_t{40}));
  }
  // Runs after the block has released its drivers, since a server with live objects is still in
  // use.
  ole::FreeUnusedLibraries();
}

TEST(ClientSegments, ACompositeHandsOutItsComponents) {
  ASSERT_TRUE(Registered());
  std::ifstream in(std::string(TOLVEX_TESTDATA) + "/edi/sample_810.x12", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string edi = text.str();
  const size_t at = edi.find("REF*DP*042~");
  ASSERT_NE(at, std::string::npos);
  // Replaces exactly the 11 characters found. The empty third element puts ZZ>ABC at position 4,
  // and the number of segments stays the same.
  edi.replace(at, 11, "REF*DP*042**ZZ>ABC~");  // the sample's component separator is ">"
  const std::string file = ::testing::TempDir() + "composite_810.x12";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the engine opens it.
  std::ofstream(file, std::ios::binary) << edi;
  {
    DispatchDriver engine;
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
    DispatchDriver ic(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(0)));
    ASSERT_TRUE(ic);
    ASSERT_TRUE(ic.Call<int32_t>(kInclude, std::string(TOLVEX_CORPUS) + "/sef/eidx/ain4010x.sef", int16_t(0)));
    ASSERT_TRUE(ic.Call<int32_t>(kImport));
    DispatchDriver ref;
    // Stops at the first REF read, so the edited segment has to be the first one in the file.
    for (int guard = 0; !ref && guard < 10 && ic.Call<int32_t>(kMoveNext); ++guard) {
      DispatchDriver s(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
      if (s && s.Get<std::string>(kSegmentId) == "REF") ref = s;
    }
    ASSERT_TRUE(ref);
    DispatchDriver element(ref.Call<ComPtr<ole::Dispatch>>(kDataElement, int32_t{4}));
    ASSERT_TRUE(element);
    EXPECT_EQ(ref.Get<int32_t>(kIsElementComposite), 1);
    EXPECT_EQ(element.Get<int32_t>(6), 1);  // IsComposite
    DispatchDriver composite(element.Get<ComPtr<ole::Dispatch>>(8));
    ASSERT_TRUE(composite);
    EXPECT_EQ(composite.Get<std::string>(2), "C040");
    // ZZ and ABC, the two parts of the fourth element.
    EXPECT_EQ(composite.Get<int32_t>(4), 2);
    // Components also count from 1, so 2 is ABC and 1, fetched as an object below, is ZZ.
    EXPECT_EQ(composite.Get<ole::Variant>(6, int32_t{2}).ToString(), "ABC");
    DispatchDriver component(composite.Call<ComPtr<ole::Dispatch>>(5, int32_t{1}));
    ASSERT_TRUE(component);
    EXPECT_EQ(component.Get<ole::Variant>(kElementValue).ToString(), "ZZ");
  }
  ole::FreeUnusedLibraries();
  // Deleted last, once the interchange reading it has been released.
  std::remove(file.c_str());
}

}  // namespace
