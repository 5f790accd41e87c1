// After edits through the model (references inserted in and after a loop,
// a loop repeat changed, a code added, element and component overrides
// changed) the saved file reads in the SEF engine, a client that never
// linked it, to the model's new facts.
#include <gtest/gtest.h>

#include "editor/SefCore_CODES/oCode.h"
#include "editor/SefCore_ELMS/oElement.h"
#include "editor/SefCore_SETS/oSetsTable.h"
#include "support/editor_engine.h"
#include "support/sef_client.h"
#include "support/set_overrides.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// The SEF engine's set and code members by dispatch id.
constexpr DispId kTableGetTransactionset = 2;
constexpr DispId kSetCount = 1;
constexpr DispId kSetGetSegmentReferences = 3;
constexpr DispId kRefArea = 1, kRefLoopLevel = 3, kRefMaximumLoop = 5, kRefOrdinal = 7, kRefRequirement = 9,
                 kRefSegmentId = 10, kRefPosition = 15, kRefSequence = 17;
constexpr DispId kRefGetElementByPosition = 30, kRefIsCompositeElement = 31;
constexpr DispId kElementRequirement = 2, kElementMinimum = 3, kElementMaximum = 4, kElementUserRequirement = 18;
constexpr DispId kCompositeGetElementByPosition = 11;
constexpr DispId kCodeTableGetCodes = 2;
constexpr DispId kCodePartitions = 3;
constexpr DispId kPartCount = 4, kPartGetValuesByNum = 5;
constexpr DispId kValueValue = 4;

using DispatchPtr = ole::ComPtr<ole::Dispatch>;

std::string SefFacts(ole::DispatchDriver& engine, const std::string& setId) {
  ole::DispatchDriver table(engine.Call<DispatchPtr>(testing::kSefGetTransactionsetTable));
  ole::DispatchDriver set(table.Call<DispatchPtr>(kTableGetTransactionset, setId));
  std::string out;
  const int32_t count = set.Get<int32_t>(kSetCount);
  for (int32_t n = 1; n <= count; ++n) {
    ole::DispatchDriver r(set.Call<DispatchPtr>(kSetGetSegmentReferences, n));
    if (n > 1) out += " | ";
    out += r.Get<std::string>(kRefSegmentId) + " s" + std::to_string(r.Get<int32_t>(kRefSequence)) + " p" +
           std::to_string(r.Get<int32_t>(kRefPosition)) + " o" + std::to_string(r.Get<int32_t>(kRefOrdinal)) + " a" +
           std::to_string(r.Get<int32_t>(kRefArea)) + " d" + std::to_string(r.Get<int32_t>(kRefLoopLevel)) + " r" +
           std::to_string(r.Get<int32_t>(kRefMaximumLoop)) + " " + r.Get<std::string>(kRefRequirement);
  }
  return out;
}

std::string ModelFacts(const CoSets& set) {
  std::string out;
  for (int32_t n = 1; const CoSetsSegment* r = set.GetReference(n); ++n) {
    if (n > 1) out += " | ";
    out += r->GetSegmentId() + " s" + std::to_string(r->GetSequenceNumber()) + " p" + std::to_string(r->GetPosition()) +
           " o" + std::to_string(r->GetOrdinal()) + " a" + std::to_string(r->GetArea()) + " d" +
           std::to_string(r->GetLoopLevel()) + " r" + std::to_string(r->GetMaximumLoop()) + " " + r->GetRequirement();
  }
  return out;
}

std::vector<std::string> SefCodes(ole::DispatchDriver& engine, const std::string& elementId) {
  ole::DispatchDriver codes(engine.Call<DispatchPtr>(testing::kSefGetCodeTable));
  ole::DispatchDriver list(codes.Call<DispatchPtr>(kCodeTableGetCodes, elementId));
  ole::DispatchDriver part(list.Call<DispatchPtr>(kCodePartitions, int16_t(1)));
  std::vector<std::string> out;
  const int32_t count = part.Get<int32_t>(kPartCount);
  for (int32_t n = 1; n <= count; ++n) {
    ole::DispatchDriver value(part.Call<DispatchPtr>(kPartGetValuesByNum, n));
    out.push_back(value.Get<std::string>(kValueValue));
  }
  return out;
}

TEST(SetEditsInTheSefEngine, TheSavedFileReadsToTheNewFacts) {
  ASSERT_TRUE(testing::RegisterSefEngine());
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI",        "T,,004 010,X,X12,Test",
                          ".SETS",       "850=^[ST,M][BEG,M]{N1:>1[N1][N3]}^[SE,M]",
                          ".SEGS",       "ST=[143,M]",
                          "BEG=[353,M]", "N1=[98,M]",
                          "N3=[166,M]",  "N4=[19]",
                          "SE=[96,M]",   ".ELMS",
                          "19=AN,2,30",  "96=N0,1,10",
                          "98=ID,2,3",   "143=ID,3,3",
                          "166=AN,1,55", "353=ID,2,2",
                          ".CODES",      "98=BT,ST"})),
            0);
  auto& sets = *static_cast<CoTransactionsetTable*>(f.engine.GetTransactionsetTable());
  CoSets& set = *sets.GetTransactionset("850");
  CoSetsSegment* made = nullptr;
  ASSERT_EQ(set.InsertSegmentReference(set.GetReference(4), "N4", false, &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetLoopPath(), "N1");
  ASSERT_EQ(set.InsertSegmentReferenceAfterLoop(set.GetReference(3), "N3", &made), 0);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(set.GetReference(3)->SetLoopRepeat("25"), 0);
  ASSERT_EQ(made->SetRequirement("M"), 0);
  auto& elements = *static_cast<CoElementTable*>(f.engine.GetElementTable());
  CoElement* element = nullptr;
  ASSERT_EQ(elements.GetElement("98", &element), 0);
  ASSERT_EQ(element->AddCodeToPart(1, "RE"), 0);
  const std::string saved = f.folder.File("edited.sef");
  ASSERT_GE(f.engine.SaveToFile(saved), 0);

  testing::SefEngineClient sef;
  ASSERT_TRUE(sef.Create());
  ASSERT_GE(sef.Import(saved), 0);
  EXPECT_EQ(SefFacts(sef.Engine(), "850"), ModelFacts(set));
  EXPECT_EQ(ModelFacts(set),
            "ST s1 p10 o1 a1 d0 r0 M | BEG s2 p20 o2 a1 d0 r0 M | N1 s3 p30 o3 a1 d1 r25 O | "
            "N3 s4 p40 o4 a1 d1 r0 O | N4 s5 p50 o6 a1 d1 r0 O | N3 s6 p60 o7 a1 d0 r0 M | SE s7 p10 o5 a2 d0 r0 M");
  EXPECT_EQ(SefCodes(sef.Engine(), "98"), (std::vector<std::string>{"BT", "RE", "ST"}));
  ole::FreeUnusedLibraries();
}

std::string Values(ole::DispatchDriver& e) {
  return e.Get<std::string>(kElementRequirement) + " " + std::to_string(e.Get<int32_t>(kElementMinimum)) + "-" +
         std::to_string(e.Get<int32_t>(kElementMaximum)) + " " + e.Get<std::string>(kElementUserRequirement);
}

std::string Values(const CoSetsElementObj& e) {
  return e.GetRequirement() + " " + std::to_string(e.GetMinimumLength()) + "-" + std::to_string(e.GetMaximumLength()) +
         " " + e.GetUserRequirement();
}

// Each position of the reference, a composite's components in brackets.
std::string SefOverrides(ole::DispatchDriver& engine, const std::string& setId, int32_t index) {
  ole::DispatchDriver table(engine.Call<DispatchPtr>(testing::kSefGetTransactionsetTable));
  ole::DispatchDriver set(table.Call<DispatchPtr>(kTableGetTransactionset, setId));
  ole::DispatchDriver r(set.Call<DispatchPtr>(kSetGetSegmentReferences, index));
  std::string out;
  for (int32_t n = 1;; ++n) {
    ole::DispatchDriver e(r.Call<DispatchPtr>(kRefGetElementByPosition, n));
    if (!e) break;
    if (n > 1) out += " | ";
    if (!r.Call<bool>(kRefIsCompositeElement, n)) {
      out += Values(e);
      continue;
    }
    out += "(";
    for (int32_t c = 1;; ++c) {
      ole::DispatchDriver component(e.Call<DispatchPtr>(kCompositeGetElementByPosition, c));
      if (!component) break;
      out += (c > 1 ? "; " : "") + Values(component);
    }
    out += ")";
  }
  return out;
}

std::string ModelOverrides(const CoSetsSegment& r) {
  return testing::OverrideWalk(
      r, [](const CoSetsElementObj& e) { return Values(e); }, [](const CoSetsComposite&) { return std::string(); });
}

TEST(SetEditsInTheSefEngine, ChangedOverridesReadAsTheModelHasThem) {
  ASSERT_TRUE(testing::RegisterSefEngine());
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "T,,004 010,X,X12,Test", ".SETS", "850=[ST,M][N1*1][N1][C1]", ".SEGS", "ST=[143,M]",
                          "N1=[98,M][93;2:30,X][66],.@M[:10]#", "C1=[98][C040,M]", ".COMS", "C040=[128,M][127]",
                          ".ELMS", "66=ID,1,2", "93=AN,1,60", "98=ID,2,3", "127=AN,1,30", "128=ID,2,3", "143=ID,3,3"})),
            0);
  CoSets& set = *static_cast<CoTransactionsetTable*>(f.engine.GetTransactionsetTable())->GetTransactionset("850");
  CoSetsSegElement* element = nullptr;
  CoSetsComposite* composite = nullptr;
  set.GetReference(2)->GetElementByOrdinal(1, &element, &composite);
  ASSERT_NE(element, nullptr);
  element->SetMaximumLength(2);
  element->SetUserRequirement("RECOMMENDED");
  set.GetReference(3)->GetElementByOrdinal(2, &element, &composite);
  element->SetRequirement("M");
  element->SetMinimumLength(5);
  set.GetReference(4)->GetElementByOrdinal(2, &element, &composite);
  ASSERT_NE(composite, nullptr);
  composite->GetElementByOrdinal(2)->SetMaximumLength(12);
  composite->GetElementByOrdinal(2)->SetUserRequirement("NOT USED");
  const std::string saved = f.folder.File("edited.sef");
  ASSERT_GE(f.engine.SaveToFile(saved), 0);

  testing::SefEngineClient sef;
  ASSERT_TRUE(sef.Create());
  ASSERT_GE(sef.Import(saved), 0);
  for (int32_t index = 2; index <= 4; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(SefOverrides(sef.Engine(), "850", index), ModelOverrides(*set.GetReference(index)));
  }
  EXPECT_EQ(ModelOverrides(*set.GetReference(2)), "M 2-2 RECOMMENDED | M 2-10 MUST USE | O 1-2 NOT USED");
  EXPECT_EQ(ModelOverrides(*set.GetReference(4)), "O 2-3 USED | (M 2-3 USED; O 1-12 NOT USED)");
  ole::FreeUnusedLibraries();
}

}  // namespace
}  // namespace tolvex::editor
