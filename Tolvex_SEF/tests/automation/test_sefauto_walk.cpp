// A client that knows only dispatch ids walks real guidelines: engine ->
// tables -> transaction sets -> segment references -> element positions ->
// code lists seen from positions -> partitions -> values -> texts, and the
// code, element, composite and segment tables; every answer is compared with
// the model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/engine/Manager.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeTable.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"
#include "Tolvex_SEF/model/sets/oSetsSegment.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/tests/support/test_sefauto_support.h"
#include "platform/module/module.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;
using ole::ComPtr;
using ole::Variant;
using D = ole::DispatchDriver;

namespace {

// Texts of codes at set positions (.TEXT,SETS) and of code sets (.TEXT,ELMS).
const std::string kGuideline = std::string(TOLVEX_CORPUS) + "/sef/eidx/Rps4010x.sef";
// Only the code table test loads this file, on top of the guideline that SetUp has already loaded.
// Its last checks depend on the contents: element 352 with a code set, the code CFNR in it and the
// text of that code.
const std::string kCodeTexts = std::string(TOLVEX_CORPUS) + "/sef/eidx/ARR4010X.SEF";

// Holds one engine seen in two ways. eng_ reaches it through dispatch ids alone, while doc_ points
// at the document inside the same engine, so a test can read one set of loaded data along both
// paths and compare. gtest builds a new fixture for each test, so no test sees what another one
// loaded.
class FacadeWalk : public ::testing::Test {
 protected:
  // The manager is installed before the engine is made, and TearDown removes it only after the
  // engine has been released, so the engine has a manager from its creation on.
  void SetUp() override {
    manager_.SetInstance(ThisModule());
    SetTheManager(&manager_);
    engine_ = ole::MakeObject<CsefEngine>();
    eng_ = D(ComPtr<ole::Dispatch>(engine_));
    eng_.Put(13, int16_t(1), int16_t(1));  // Option(1): keep lines for Save
    // The cast gives null when the document has another type, and the assertion below then ends
    // SetUp. gtest does not run a test body after a fatal failure in SetUp, so the tests can use
    // doc_ without checking it. The pointer holds no reference and is of use only while engine_ is
    // held.
    doc_ = dynamic_cast<CediStandardExchangeFormat*>(engine_->GetDocument());
    ASSERT_NE(doc_, nullptr);
    Load(kGuideline);
  }
  // Member 12 takes the path and must answer 1. ASSERT_EQ leaves its function with a plain return,
  // so a helper that uses it must return void.
  void Load(const std::string& file) { ASSERT_EQ(eng_.Call<int32_t>(12, file), 1); }
  // Both references to the engine, the driver's and then the fixture's, are dropped before the
  // manager pointer is cleared. Drivers that a test body made are locals and are already gone by
  // now.
  void TearDown() override {
    eng_.ReleaseDispatch();
    engine_.Reset();
    SetTheManager(nullptr);
  }
  // Declared before engine_ because members are destroyed in reverse order, so the manager would
  // outlive an engine still held at that point.
  CManager manager_;
  ComPtr<CsefEngine> engine_;
  D eng_;
  CediStandardExchangeFormat* doc_ = nullptr;
  // Read once for each fixture object and handed to ClassOf, which needs it to name the class
  // behind a driver that itself knows only ids.
  std::vector<ClassBlock> blocks_ = ReadDescription();
};

// ---- sets -> references -> positions -> codes -> partitions -> values -> texts ----

struct Counts {
  // The loops compare nothing when a list is empty and would then pass. These counters are raised
  // on the way, and the test checks them at its end to show that each level was really reached.
  int references = 0, positions = 0, components = 0, codeLists = 0, values = 0, texts = 0;
};

// A code list seen from a set position (CsefSetsCode) against its model.
void WalkSetsCode(D& code, CoSegCodeObj* model, const std::vector<ClassBlock>& blocks, Counts& n) {
  ++n.codeLists;
  EXPECT_EQ(ClassOf(code, blocks), "CsefSetsCode");
  EXPECT_EQ(code.Get<std::string>(1), model->GetElementId());
  EXPECT_EQ(code.Get<int32_t>(2), model->GetPartitionCount());
  EXPECT_EQ(code.Get<int32_t>(3), 0);          // no code sets seen from a position
  EXPECT_FALSE(GetObj(code, 4, int32_t(1)));   // Implements
  EXPECT_FALSE(CallObj(code, 6, int32_t(1)));  // GetImplementsByNum
  // A partition has a position in the list and a number of its own, and the two need not agree, so
  // it is fetched both ways. If the partition at position 1 had the number 3, member 7 would be
  // asked for 1 and member 5 for 3, and both objects would have to report 3.
  for (int32_t p = 1; p <= model->GetPartitionCount(); ++p) {
    CoSegCodePartObj* mp = model->GetPartitionByPosition(p);
    D part = CallObj(code, 7, p);  // GetPartitionsByNum
    ASSERT_TRUE(part);
    EXPECT_EQ(ClassOf(part, blocks), "CsefSegCodePart");
    EXPECT_EQ(part.Get<int32_t>(2), mp->GetNumber());
    D byNumber = GetObj(code, 5, int16_t(mp->GetNumber()));  // Partitions (I2)
    ASSERT_TRUE(byNumber);
    EXPECT_EQ(byNumber.Get<int32_t>(2), mp->GetNumber());
    EXPECT_EQ(part.Get<std::string>(1), mp->GetElementId());
    EXPECT_EQ(part.Get<int32_t>(3), mp->GetValueCount());
    // The running number v starts at 1 on both sides. It stays within the model's count, which the
    // facade's own count has just been compared with.
    for (int32_t v = 1; v <= mp->GetValueCount(); ++v) {
      ++n.values;
      CoSegCodeValueObj* mv = mp->GetValueByPosition(v);
      D value = CallObj(part, 5, v);  // GetValuesByNum
      ASSERT_TRUE(value);
      EXPECT_EQ(ClassOf(value, blocks), "CsefSegCodeValue");
      EXPECT_EQ(value.Get<std::string>(4), mv->GetCode());
      EXPECT_EQ(value.Get<std::string>(1), mv->GetElementId());
      EXPECT_EQ(value.Get<int32_t>(2), mv->GetPartitionNumber());
      EXPECT_EQ(value.Get<int32_t>(5), mv->GetOrdinal());
      // By key: a number is the running number, a text the code.
      EXPECT_EQ(GetObj(part, 4, int32_t(v)).Get<std::string>(4), mv->GetCode());
      // The type of the argument alone picks the kind of lookup. A code made of digits, say 12,
      // must when passed as text find the value whose code is 12, even if it is not the twelfth in
      // the list.
      EXPECT_EQ(GetObj(part, 4, mv->GetCode()).Get<std::string>(4), mv->GetCode());
      EXPECT_EQ(value.Get<int32_t>(6), mv->GetTextCount());
      for (int32_t t = 1; t <= mv->GetTextCount(); ++t) {
        ++n.texts;
        D text = CallObj(value, 8, t);
        ASSERT_TRUE(text);
        EXPECT_EQ(ClassOf(text, blocks), "CsefTextSegs");
        EXPECT_EQ(text.Get<std::string>(9), mv->GetTextByNum(t)->GetText());
        // A round trip: the key that the text object reports in member 2 goes back to the value's
        // member 7, which must give the same string as the lookup by number.
        EXPECT_EQ(value.Get<std::string>(7, text.Get<std::string>(2)), mv->GetTextByNum(t)->GetText());
      }
    }
  }
}

// Serves composites, simple positions and the components inside a composite, because members 1 to
// 8 have the same ids in both facade classes. What differs between them is left to the caller,
// except for the texts by number.
void WalkSetsPosition(D& pos, CoSetsElementObj* model, Counts& n) {
  EXPECT_EQ(pos.Get<std::string>(1), model->GetElementId());
  EXPECT_EQ(pos.Get<std::string>(2), model->GetRequirement());
  EXPECT_EQ(pos.Get<int32_t>(3), model->GetMinimumLength());
  EXPECT_EQ(pos.Get<int32_t>(4), model->GetMaximumLength());
  EXPECT_EQ(pos.Get<std::string>(5), model->GetDataType());
  EXPECT_EQ(pos.Get<std::string>(6), model->GetElementPosition());
  // The loop below runs to the model's count, so a different count on the facade side ends the
  // comparison of this position here instead of asking for texts that may not exist.
  ASSERT_EQ(pos.Get<int32_t>(7), model->GetTextCount());
  // The id of the text by number depends on the class: 12 for a composite, whose kind number is 1,
  // and 14 for a simple position. Asking the wrong id would reach another member.
  DispId textByNum = model->GetKindNumber() == 1 ? 12 : 14;
  for (int32_t t = 1; t <= model->GetTextCount(); ++t) {
    ++n.texts;
    D text = CallObj(pos, textByNum, t);
    EXPECT_EQ(text.Get<std::string>(10), model->GetTextByNum(t)->GetText());
    EXPECT_EQ(pos.Get<std::string>(8, text.Get<std::string>(2)), model->GetTextByNum(t)->GetText());
  }
}

// Walks down from the table by number and hands each position to WalkSetsPosition and each code
// list to WalkSetsCode. One Counts object is passed along through all sets, so the minimums at the
// end apply to the whole guideline and not to a single set.
TEST_F(FacadeWalk, SetsReferencesPositionsCodesAndTexts) {
  CoTransactionsetTable* table = TransactionsetTableOf(doc_);
  ASSERT_NE(table, nullptr);
  D sets = CallObj(eng_, 8);  // GetTransactionsetTable
  EXPECT_EQ(ClassOf(sets, blocks_), "CsefTransactionsetTable");
  ASSERT_EQ(sets.Get<int32_t>(1), table->Count());
  ASSERT_GE(table->Count(), 1);
  Counts n;
  for (int32_t s = 1; s <= table->Count(); ++s) {
    CoSets* ms = table->GetTransactionsetByNum(s);
    // Member 3 takes the running number and member 2, used below, the set id. Both must lead to
    // the same set.
    D set = CallObj(sets, 3, s);
    ASSERT_TRUE(set);
    EXPECT_EQ(ClassOf(set, blocks_), "CSefSets");
    EXPECT_EQ(set.Get<std::string>(2), ms->GetTransactionSetId());
    EXPECT_EQ(CallObj(sets, 2, ms->GetTransactionSetId()).Get<std::string>(2), ms->GetTransactionSetId());
    EXPECT_EQ(set.Get<std::string>(4), ms->GetDescription());
    EXPECT_EQ(set.Get<int32_t>(5), ms->GetLineNumber());
    EXPECT_EQ(set.Get<int32_t>(9), ms->GetTextCount());
    for (int32_t t = 1; t <= ms->GetTextCount(); ++t) {
      D text = CallObj(set, 10, t);
      EXPECT_EQ(ClassOf(text, blocks_), "CsefTextSets");
      EXPECT_EQ(text.Get<std::string>(10), ms->GetTextByNum(t)->GetText());
      EXPECT_EQ(text.Get<std::string>(1), ms->GetTransactionSetId());
      EXPECT_TRUE(text.Get<bool>(3));  // a transaction-set text
      ++n.texts;
    }
    // An assertion and not an expectation, since the loop indexes both sides up to this count.
    ASSERT_EQ(set.Get<int32_t>(1), ms->GetSegmentReferenceCount());
    for (int32_t q = 1; q <= ms->GetSegmentReferenceCount(); ++q) {
      ++n.references;
      CoSetsSegment* mr = ms->GetSegmentReferenceByNum(q);
      D ref = CallObj(set, 3, Variant(q));
      ASSERT_TRUE(ref);
      EXPECT_EQ(ClassOf(ref, blocks_), "CsefSetsSegment");
      EXPECT_EQ(ref.Get<std::string>(10), mr->GetSegmentId());
      EXPECT_EQ(ref.Get<int32_t>(1), mr->GetArea());
      EXPECT_EQ(ref.Get<int32_t>(15), mr->GetPosition());
      EXPECT_EQ(ref.Get<int32_t>(7), mr->GetOrdinal());
      EXPECT_EQ(ref.Get<std::string>(9), mr->GetRequirement());
      EXPECT_EQ(ref.Get<int32_t>(6), mr->GetMaximumUse());
      EXPECT_EQ(ref.Get<int32_t>(5), mr->GetLoopRepeat());
      // Some values can be read under two ids. Members 5 and 20 both give the loop repeat, and 24
      // and 25 below both give the id of the set, so each pair is held to one model value.
      EXPECT_EQ(ref.Get<int32_t>(20), mr->GetLoopRepeat());
      EXPECT_EQ(ref.Get<std::string>(8), mr->GetReference());
      EXPECT_EQ(ref.Get<std::string>(24), ms->GetTransactionSetId());
      EXPECT_EQ(ref.Get<std::string>(25), ms->GetTransactionSetId());
      EXPECT_EQ(ref.Get<std::string>(12), mr->GetUserRequirement());
      EXPECT_EQ(ref.Get<std::string>(22), mr->GetOrdinalText());
      // A reference may have no segment definition in the model. Member 19 is asked only when
      // there is one, because the id is read from the object it returns.
      if (mr->GetDefinition()) {
        EXPECT_EQ(GetObj(ref, 19).Get<std::string>(1), mr->GetSegmentId());
      }
      EXPECT_EQ(ref.Get<int32_t>(28), mr->GetTextCount());
      for (int32_t t = 1; t <= mr->GetTextCount(); ++t) {
        ++n.texts;
        EXPECT_EQ(CallObj(ref, 32, t).Get<std::string>(10), mr->GetTextByNum(t)->GetText());
      }
      ASSERT_EQ(ref.Get<int32_t>(29), mr->GetElementCount());
      // Goes one past the last position on purpose. With 5 elements p runs to 6, and there too the
      // facade has to answer as the model does. A null inside the range is also accepted, as long
      // as both sides have it.
      for (int32_t p = 1; p <= mr->GetElementCount() + 1; ++p) {
        CoSetsElementObj* mp = mr->GetElementPosition(p);
        D pos = CallObj(ref, 30, p);  // GetElementByPosition
        ASSERT_EQ(static_cast<bool>(pos), mp != nullptr) << p;
        if (!mp) continue;
        ++n.positions;
        bool composite = mp->GetKindNumber() == 1;
        EXPECT_EQ(ref.Call<bool>(31, p), composite);
        EXPECT_EQ(ClassOf(pos, blocks_), composite ? "CsefSetsComposite" : "CsefSetsSegElement");
        WalkSetsPosition(pos, mp, n);
        if (composite) {
          // The cast checks nothing at run time. It rests on the kind number 1 that led into this
          // branch.
          auto* mc = static_cast<CoSetsComposite*>(mp);
          EXPECT_EQ(pos.Get<int32_t>(9), mc->GetCount());
          // The components come from the model's own list, and each is then asked for by the
          // position it carries, not by its place in the list. A component with the position text
          // 02 gives k = 2, so gaps in the numbering do no harm.
          for (CoSetsSegElement* component : mc->GetComponents()) {
            ++n.components;
            int32_t k = std::atoi(component->GetElementPosition().c_str());
            D c = CallObj(pos, 11, k);
            ASSERT_TRUE(c) << k;
            EXPECT_EQ(ClassOf(c, blocks_), "CsefSetsSegElement");
            WalkSetsPosition(c, component, n);
            // Member 9 is the count that a composite gives for its components. A component has
            // none below it and must answer 0.
            EXPECT_EQ(c.Get<int32_t>(9), 0);
          }
        } else {
          EXPECT_EQ(pos.Get<int32_t>(9), 0);  // Count of a simple position
          EXPECT_EQ(pos.Get<std::string>(17), mp->GetUserRequirementMark());
          EXPECT_EQ(pos.Get<std::string>(18), mp->GetUserRequirement());
          D code = GetObj(pos, 10);
          // A simple position may be without a code list. Both sides have to agree on that before
          // the walk goes deeper, and the walk then needs no null check of its own.
          ASSERT_EQ(static_cast<bool>(code), mp->GetCodeList() != nullptr);
          if (code) WalkSetsCode(code, mp->GetCodeList(), blocks_, n);
        }
      }
    }
  }
  // The guideline has all of these (its .TEXT,SETS names codes at positions).
  EXPECT_GT(n.references, 50);
  // These are lower bounds and not exact counts. They make the test fail if a level of the walk is
  // reached too rarely, and they have to be looked at again when the sample guideline changes.
  EXPECT_GT(n.positions, 200);
  EXPECT_GT(n.components, 0);
  EXPECT_GE(n.codeLists, 3);
  EXPECT_GE(n.values, 2);
  EXPECT_GT(n.texts, 30);
}

// ---- the code table: code lists -> code sets, code parts -> values -> texts ----

// The values of a code part (of a code list or of a code set) against the model.
void WalkCodePart(D& part, CoCodePart* mp, int& values, int& texts) {
  EXPECT_EQ(part.Get<int32_t>(2), mp->GetNumber());
  EXPECT_EQ(part.Get<std::string>(1), mp->GetElementId());
  // The ids are not those of a part seen from a set position. The value count is member 4 here and
  // 3 there, and the value by key is member 3 here and 4 there. Only the value by number, 5, is
  // the same, which is why the two walks cannot share their code.
  ASSERT_EQ(part.Get<int32_t>(4), mp->GetValueCount());
  for (int32_t v = 1; v <= mp->GetValueCount(); ++v) {
    ++values;
    // The model hands the value back through an out pointer. It is used without a check because v
    // stays between 1 and the model's own value count.
    CoCodeValue* mv = nullptr;
    mp->GetValueByOrdinal(v, &mv);
    D value = CallObj(part, 5, v);
    ASSERT_TRUE(value);
    EXPECT_EQ(value.Get<std::string>(4), mv->GetCode());
    EXPECT_EQ(value.Get<std::string>(1), mv->GetElementId());
    EXPECT_EQ(value.Get<int32_t>(2), mv->GetPartitionNumber());
    EXPECT_EQ(value.Get<int32_t>(5), mv->GetOrdinal());
    // The model keeps this as a number, so it is turned into a bool before it is compared with the
    // bool from the facade.
    EXPECT_EQ(value.Get<bool>(6), mv->IsAdded() != 0);
    EXPECT_EQ(value.Get<std::string>(10), mv->GetDescription());
    // By key: a number is the running number, a text the code.
    EXPECT_EQ(GetObj(part, 3, Variant(v)).Get<std::string>(4), mv->GetCode());
    EXPECT_EQ(GetObj(part, 3, mv->GetCode()).Get<std::string>(4), mv->GetCode());
    ASSERT_EQ(value.Get<int32_t>(8), mv->GetTextCount());
    for (int32_t t = 1; t <= mv->GetTextCount(); ++t) {
      ++texts;
      CoTextObj* mt = nullptr;
      mv->GetTextByNum(t, &mt);
      D text = CallObj(value, 9, t);
      EXPECT_EQ(text.Get<std::string>(5), mt->GetText());
      EXPECT_EQ(text.Get<std::string>(1), mt->GetOwnerId());
      // The key of a text is its description type, taken here from the model, so this lookup does
      // not depend on what the text object reports about itself.
      EXPECT_EQ(value.Get<std::string>(7, mt->GetDescriptionType()), mt->GetText());
    }
  }
}

TEST_F(FacadeWalk, CodeTableListsSetsPartsValuesAndTexts) {
  // The file goes into the engine that already holds the guideline. doc_ is not fetched again, so
  // the test relies on the engine keeping the same document object, and the code table is taken
  // from it only after this load.
  Load(kCodeTexts);
  auto* table = dynamic_cast<CoCodeTable*>(doc_->GetCodeTable());
  ASSERT_NE(table, nullptr);
  D codes = CallObj(eng_, 9);
  EXPECT_EQ(ClassOf(codes, blocks_), "CsefCodeTable");
  ASSERT_EQ(codes.Get<int32_t>(1), table->Count());
  ASSERT_GT(table->Count(), 100);
  int values = 0, texts = 0, uses = 0;
  for (int32_t c = 1; c <= table->Count(); ++c) {
    CoCode* mc = nullptr;
    table->GetCodesByNum(c, &mc);
    D code = CallObj(codes, 3, c);
    ASSERT_TRUE(code);
    EXPECT_EQ(code.Get<std::string>(1), mc->GetElementId());
    EXPECT_EQ(code.Get<int32_t>(4), mc->GetLineNumber());
    ASSERT_EQ(code.Get<int32_t>(5), mc->GetPartitionCount());
    ASSERT_EQ(code.Get<int32_t>(6), mc->GetImplementationCount());
    // The counter is 16 bits wide because the Partitions member takes that type. The model may
    // have no partition under a number, and then the facade must return nothing too.
    for (int16_t p = 1; p <= mc->GetPartitionCount(); ++p) {
      CoCodePart* mp = mc->GetPartition(p);
      D part = CallObj(code, 3, p);  // Partitions (I2)
      ASSERT_EQ(static_cast<bool>(part), mp != nullptr);
      if (mp) WalkCodePart(part, mp, values, texts);
    }
    // A code set knows the places that use it and has parts of its own. Those go through the same
    // WalkCodePart as the parts of the code list, so values and texts add up over both.
    for (int32_t i = 1; i <= mc->GetImplementationCount(); ++i) {
      CoCodeImplement* mi = nullptr;
      mc->GetImplements(i, &mi);
      D impl = CallObj(code, 2, i);
      ASSERT_TRUE(impl);
      EXPECT_EQ(impl.Get<std::string>(1), mi->GetElementId());
      EXPECT_EQ(impl.Get<std::string>(2), mi->GetOrdinal());
      EXPECT_EQ(impl.Get<int32_t>(3), mi->GetNumber());
      ASSERT_EQ(impl.Get<int32_t>(6), mi->GetUseCount());
      ASSERT_EQ(impl.Get<int32_t>(7), mi->GetPartitionCount());
      for (int32_t u = 1; u <= mi->GetUseCount(); ++u) {
        ++uses;
        D use = GetObj(impl, 4, u);
        ASSERT_TRUE(use);
        EXPECT_EQ(use.Get<std::string>(1), mi->GetUse(u)->GetElementId());
        EXPECT_EQ(use.Get<std::string>(2), mi->GetUse(u)->GetTransactionSet());
        EXPECT_EQ(use.Get<std::string>(3), mi->GetUse(u)->GetSegmentPosition());
        EXPECT_EQ(use.Get<std::string>(4), mi->GetUse(u)->GetElementPosition());
        EXPECT_EQ(use.Get<std::string>(5), mi->GetUse(u)->GetComponent());
      }
      for (int32_t p = 1; p <= mi->GetPartitionCount(); ++p) {
        D part = GetObj(impl, 5, p);
        // Unlike a part of the code list above, which may be absent on both sides, each part of a
        // code set up to the count must exist.
        ASSERT_TRUE(part);
        WalkCodePart(part, mi->GetPartition(p), values, texts);
      }
    }
  }
  // Lower bounds again, so that a file read only in part cannot pass through loops that had little
  // to compare.
  EXPECT_GT(values, 1000);
  EXPECT_GT(uses, 10);
  EXPECT_GE(texts, 5);  // the texts of 352's code set

  // The integer 352 stands for the element id, not the 352nd list.
  D code352 = CallObj(codes, 2, Variant(int32_t(352)));
  ASSERT_TRUE(code352);
  EXPECT_EQ(code352.Get<std::string>(1), "352");
  // A 16-bit number, a 32-bit number and a text must all lead to the same element, since an
  // automation client may send any of the three.
  EXPECT_EQ(CallObj(codes, 2, Variant(int16_t(352))).Get<std::string>(1), "352");
  EXPECT_EQ(CallObj(codes, 2, std::string("352")).Get<std::string>(1), "352");
  EXPECT_FALSE(CallObj(codes, 2, std::string("no such element")));
  EXPECT_FALSE(CallObj(codes, 3, int32_t(100000)));  // nothing, no exception
  // From here one known value is followed by hand: code list 352, its first code set, the first
  // part of that, the value under the key CFNR and its first text. This checks literal results,
  // where the loops above only compare two views of the same data.
  D set1 = CallObj(code352, 2, int32_t(1));
  D part = GetObj(set1, 5, int32_t(1));
  D cfnr = GetObj(part, 3, std::string("CFNR"));
  ASSERT_TRUE(cfnr);
  EXPECT_EQ(ClassOf(cfnr, blocks_), "CSefCodeValue");
  D text = CallObj(cfnr, 9, int32_t(1));
  EXPECT_EQ(ClassOf(text, blocks_), "CsefTextElms");
  EXPECT_EQ(text.Get<std::string>(5), "Cancelable (with fees); non-returnable");
  // The owner of a code's text is the element id, 352, and not the code CFNR.
  EXPECT_EQ(text.Get<std::string>(1), "352");
}

// ---- element, composite and segment tables ----

// An element reference of a definition (CsefComElement, CSefSegElement or
// CsefSegComposite: the members 3 to 14 are the same) against the model.
void CheckReference(D& d, CoSegEleObj* m) {
  // The data type is not compared here, because member 18 is read only for simple elements and
  // components. The repeat count, member 5, is likewise left to the segment walk.
  EXPECT_EQ(d.Get<std::string>(1), m->GetElementId());
  EXPECT_EQ(d.Get<std::string>(2), m->GetPositionKey());
  EXPECT_EQ(d.Get<std::string>(3), m->GetRequirement());
  EXPECT_EQ(d.Get<std::string>(4), m->GetUserRequirement());
  EXPECT_EQ(d.Get<std::string>(9), m->GetDescription());
  EXPECT_EQ(d.Get<int32_t>(10), m->GetMinimumLength());
  EXPECT_EQ(d.Get<int32_t>(11), m->GetMaximumLength());
  EXPECT_EQ(d.Get<std::string>(12), m->GetUserRequirementDesc());
  EXPECT_EQ(d.Get<int32_t>(13), m->GetTextCount());
}

// Walks three tables of one document, reached from the engine through members 6, 7 and 5. In each
// of them member 1 is the count, 2 the lookup by key and 3 the lookup by number, so the three
// loops are built alike.
TEST_F(FacadeWalk, ElementCompositeAndSegmentTables) {
  CoElementTable* elements = ElementTableOf(doc_);
  CoCompositeTable* composites = CompositeTableOf(doc_);
  CoSegmentTable* segments = SegmentTableOf(doc_);
  ASSERT_TRUE(elements && composites && segments);

  D elms = CallObj(eng_, 6);
  EXPECT_EQ(ClassOf(elms, blocks_), "CsefElementTable");
  ASSERT_EQ(elms.Get<int32_t>(1), elements->Count());
  int withCode = 0;
  for (int32_t e = 1; e <= elements->Count(); ++e) {
    CoObject* record = nullptr;
    elements->GetByNum(e, &record);
    // The table hands out records as the common base type. The cast gives null for a missing
    // record as well as for one of the wrong type, so the one assertion below covers both.
    auto* me = dynamic_cast<CoElement*>(record);
    ASSERT_NE(me, nullptr);
    D el = CallObj(elms, 3, e);
    ASSERT_TRUE(el);
    EXPECT_EQ(el.Get<std::string>(1), me->GetElementId());
    EXPECT_EQ(el.Get<std::string>(2), me->GetDataType());
    EXPECT_EQ(el.Get<int32_t>(3), me->GetMinimumLength());
    EXPECT_EQ(el.Get<int32_t>(4), me->GetMaximumLength());
    EXPECT_EQ(el.Get<bool>(8), me->IsComposite() != 0);
    EXPECT_EQ(el.Get<int32_t>(10), me->GetLineNumber());
    EXPECT_EQ(el.Get<int32_t>(13), me->GetTextCount());
    D code = CallObj(el, 14);
    EXPECT_EQ(static_cast<bool>(code), me->GetCode() != nullptr);
    if (code) {
      ++withCode;
      EXPECT_EQ(code.Get<std::string>(1), me->GetElementId());
    }
    // By key, as text and (for ids in digits) as a number.
    EXPECT_EQ(CallObj(elms, 2, me->GetElementId()).Get<std::string>(1), me->GetElementId());
    // A number cannot carry a leading zero. An id such as 0022 would become 22 and ask for a
    // different element, so those ids are looked up as text only, while 352 is tried both ways.
    if (IsAllDigits(me->GetElementId()) && me->GetElementId()[0] != '0') {
      EXPECT_EQ(CallObj(elms, 2, Variant(std::atoi(me->GetElementId().c_str()))).Get<std::string>(1),
                me->GetElementId());
    }
  }
  // Shows that the comparison of code lists above did not merely find both sides empty.
  EXPECT_GT(withCode, 100);

  D coms = CallObj(eng_, 7);
  ASSERT_EQ(coms.Get<int32_t>(1), composites->Count());
  ASSERT_GT(composites->Count(), 5);
  for (int32_t c = 1; c <= composites->Count(); ++c) {
    CoObject* record = nullptr;
    composites->GetByNum(c, &record);
    auto* mc = dynamic_cast<CoComposite*>(record);
    ASSERT_NE(mc, nullptr);
    D com = CallObj(coms, 3, c);
    ASSERT_TRUE(com);
    EXPECT_EQ(com.Get<std::string>(1), mc->GetCompositeId());
    EXPECT_EQ(CallObj(coms, 2, mc->GetCompositeId()).Get<std::string>(1), mc->GetCompositeId());
    ASSERT_EQ(com.Get<int32_t>(2), mc->GetElementsCount());
    // Members 2 and 11 give the same count and are both held to the model.
    EXPECT_EQ(com.Get<int32_t>(11), mc->GetElementsCount());
    EXPECT_EQ(com.Get<int32_t>(3), mc->GetMasksCount());
    EXPECT_EQ(com.Get<std::string>(16), mc->GetSyntaxRule());
    EXPECT_EQ(com.Get<std::string>(6), mc->GetDescription());
    for (int32_t k = 1; k <= mc->GetElementsCount(); ++k) {
      D component = CallObj(com, 4, Variant(k));
      ASSERT_TRUE(component) << k;
      EXPECT_EQ(ClassOf(component, blocks_), "CsefComElement");
      CheckReference(component, mc->GetExpandedByNum(k));
      EXPECT_EQ(component.Get<std::string>(18), mc->GetExpandedByNum(k)->GetDataType());
    }
    // A composite may have no rules object, and then the facade must return nothing. A segment,
    // further down, must return one in each case.
    D rules = CallObj(com, 14);
    ASSERT_EQ(static_cast<bool>(rules), mc->GetDependencies() != nullptr);
    if (rules) {
      EXPECT_EQ(rules.Get<int32_t>(1), mc->GetDependencies()->GetCount());
    }
  }

  D segs = CallObj(eng_, 5);
  ASSERT_EQ(segs.Get<int32_t>(1), segments->Count());
  int relations = 0, compositePositions = 0;
  for (int32_t g = 1; g <= segments->Count(); ++g) {
    CoObject* record = nullptr;
    segments->GetByNum(g, &record);
    auto* ms = dynamic_cast<CoSegment*>(record);
    ASSERT_NE(ms, nullptr);
    D seg = CallObj(segs, 3, g);
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg.Get<std::string>(1), ms->GetSegmentId());
    EXPECT_EQ(CallObj(segs, 2, ms->GetSegmentId()).Get<std::string>(1), ms->GetSegmentId());
    EXPECT_EQ(seg.Get<std::string>(2), ms->GetSyntaxRule());
    EXPECT_EQ(seg.Get<std::string>(3), "0");
    ASSERT_EQ(seg.Get<int32_t>(4), ms->GetElementsCount());
    // Members 4 and 14 both give the element count, like 2 and 11 of a composite.
    EXPECT_EQ(seg.Get<int32_t>(14), ms->GetElementsCount());
    EXPECT_EQ(seg.Get<int32_t>(11), ms->GetLineNumber());
    for (int32_t k = 1; k <= ms->GetElementsCount(); ++k) {
      CoSegEleObj* mp = ms->GetExpandedByNum(k);
      D pos = CallObj(seg, 6, Variant(k));
      ASSERT_TRUE(pos) << ms->GetSegmentId() << k;
      // The kind is told by the type of the model object here, where the set walk uses the kind
      // number. The result also picks the expected class name and makes the static cast below
      // valid.
      bool composite = dynamic_cast<CoSegComposite*>(mp) != nullptr;
      EXPECT_EQ(seg.Call<bool>(15, k), composite);
      EXPECT_EQ(ClassOf(pos, blocks_), composite ? "CsefSegComposite" : "CSefSegElement");
      CheckReference(pos, mp);
      // The repeat count is a number in the model but a text in the facade, so a count of 1 has to
      // arrive as the string 1.
      EXPECT_EQ(pos.Get<std::string>(5), std::to_string(mp->GetRepeatCount()));
      if (composite) {
        ++compositePositions;
        auto* mc = static_cast<CoSegComposite*>(mp);
        ASSERT_EQ(pos.Get<int32_t>(16), mc->GetCount());
        // Components of a definition are asked for by running number from 1 to the count, not by a
        // position they carry as in the set walk.
        for (int32_t j = 1; j <= mc->GetCount(); ++j) {
          D component = CallObj(pos, 17, Variant(j));
          ASSERT_TRUE(component) << j;
          EXPECT_EQ(ClassOf(component, blocks_), "CsefComElement");
          CheckReference(component, mc->GetComponentByNum(j));
        }
      } else {
        EXPECT_EQ(pos.Get<std::string>(18), mp->GetDataType());
      }
    }
    D rules = CallObj(seg, 18);
    ASSERT_TRUE(rules);
    CoSegRelations* mr = ms->GetDependencies();
    // For a segment without rules this count is 0 and the loop does nothing, but the object itself
    // must still be there.
    ASSERT_EQ(rules.Get<int32_t>(1), mr->GetCount());
    for (int32_t r = 1; r <= mr->GetCount(); ++r) {
      ++relations;
      D rule = GetObj(rules, 2, r);
      ASSERT_TRUE(rule);
      EXPECT_EQ(rule.Get<std::string>(1), mr->GetRelation(r)->GetRelationId());
      EXPECT_EQ(rule.Get<std::string>(3), mr->GetRelation(r)->GetRelationCode());
      ASSERT_EQ(rule.Get<int32_t>(4), mr->GetRelation(r)->GetCount());
      for (int32_t p = 1; p <= mr->GetRelation(r)->GetCount(); ++p)
        EXPECT_EQ(rule.Get<std::string>(5, p), mr->GetRelation(r)->GetRelationPosition(p));
      // The readable description is asked of the collection with the number of the rule, not of
      // the rule object.
      EXPECT_EQ(rules.Call<std::string>(3, r), mr->GetFriendlyDescription(r));
    }
  }
  // Many segments may have no rules or composites, so these totals over the whole table show that
  // both inner loops did run.
  EXPECT_GT(relations, 100);
  EXPECT_GT(compositePositions, 0);
}

}  // namespace
