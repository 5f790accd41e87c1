// The facades' rules on a small guideline with every section: key types per
// table, writes seen by the model and by other facades, masks, relations,
// semantic references, object variables, value references and lists, texts,
// private blocks, table saves, removals, and facades that outlive Close or a
// new Import.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Tolvex_SEF/automation/sefAutoTable.h"
#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/engine/Manager.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeTable.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"
#include "Tolvex_SEF/model/sets/oSetsSegment.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/tests/support/test_sefauto_support.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/driver.h"
#include "platform/sys/sys.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;
using ole::ComPtr;
using ole::Variant;
using D = ole::DispatchDriver;

namespace {

// The fixture guideline, one array entry per file line. The tests below hard-code ids, positions
// and counts from it, so a line added or moved here changes their numbers. Positions run from 1
// through a set, loops included: in 850, ST is 1, BEG 2, N1 3, REF 4 and SE 5, which is why key 2
// finds BEG and key 3 finds N1 with its loop count of 10.
const char* const kFixture[] = {
    ".VER 1.5",
    ".INI",
    "FAC4010X,,004 010,X,X12-4010,Facade fixture",
    ".PRIVATE TEST",
    ".TDVER 585B",
    ".DATE 08/31/98",
    ".PUBLIC",
    ".STD ,LS,RE",
    ".SETS",
    "850=^[ST,M][BEG*1,M]{:10[N1][REF*2]}[SE,M]",
    "851=[ST,M][SE,M]",
    ".SEGS",
    "ST=[143,M][329,M]",
    "BEG=[353,M][!92,M][324][328;1:10][373,M],.#@M.[2:5].",
    "N1=[98,M][93,X][C040][67,X]+P0204",
    "REF=[128,M][127][352][C040],....,..#.*1",
    "SE=[96,M][329,M]",
    ".COMS",
    "C040=[128,M][127,M][128][127]+P0304,.#",
    ".ELMS",
    "143=ID,3,3",
    "329=AN,4,9",
    "353=ID,2,2",
    "92=ID,2,2",
    "324=AN,1,22",
    "328=AN,1,30",
    "373=DT,8,8",
    "98=ID,2,3",
    "93=AN,1,60",
    "67=AN,2,80",
    "128=ID,2,3",
    "127=AN,1,30",
    "352=AN,1,80",
    "96=N0,1,10",
    ".CODES",
    "353=00,01,05%[(1)00,01]+850/2///1",
    "98=BT,ST",
    "128=DP,IA",
    ".VALLISTS",
    "V1=\"Values\"",
    "'A",
    "'B",
    ".VALREFS",
    "///353/=V1",
    "850/2///4=V1",
    ".OBJVARS",
    "850/2///1=Purpose",
    "850/2///2=Kind",
    ".SEMREFS",
    "850/4///2=[A'Y'EQ:USAGE:1:]",
    "850/2///1=[B'1'EQ:EXIT:PROG.FUNC:][A'1'NE:APPVALUE:V1:]",
    ".TEXT,SETS",
    "850,0,Purchase order",
    "850~2,3,BEG name",
    "850~2~1,2,Purpose code name",
    "850~2~1~00~1,0,code note",
    ".TEXT,SEGS",
    "N1,0,Party",
    "N1~1~BT~1,0,Bill-to at N1",
    ".TEXT,COMS",
    "C040,0,Reference identifier",
    "C040~1~DP~1,0,Department in C040",
    ".TEXT,ELMS",
    "98,0,Entity identifier code",
    "98~BT~1~0,0,Bill-to party",
};

// Writes the fixture to the temp folder and returns its path; the caller removes the file. The
// checks here are EXPECT, so after a failed write the path still comes back and the Import in
// SetUp then fails as well.
std::string WriteFixture(const std::string& name) {
  std::string text;
  // The array holds bare text, so CR LF is added to each entry, the last one included.
  for (const char* line : kFixture) text += std::string(line) + "\r\n";
  // The process id in the name keeps test processes that run side by side from sharing a file.
  const std::string path = TempPath() + "tolvex_sefauto_" + std::to_string(ProcessId()) + "_" + name;
  File f;
  EXPECT_TRUE(f.Open(path, File::kWrite));
  EXPECT_TRUE(f.Write(text));
  EXPECT_TRUE(f.Close());
  return path;
}

// Loads the fixture into a fresh engine for each test. The members are public because the owner
// functions of KeyCase reach eng_ through a FacadeRules&, and a derived test class may not use
// protected members through a reference to its base.
class FacadeRules : public ::testing::Test {
 public:
  // The manager is installed before the engine is made, and TearDown withdraws it after the engine
  // is let go; keep that nesting. If an ASSERT fails here, gtest skips the test body but still
  // runs TearDown.
  void SetUp() override {
    manager_.SetInstance(ThisModule());
    SetTheManager(&manager_);
    // engine_ and eng_ are two ways to one engine: eng_ calls members by dispatch id as a client
    // does, while engine_ gives the C++ side, its document and its last error.
    engine_ = ole::MakeObject<CsefEngine>();
    eng_ = D(ComPtr<ole::Dispatch>(engine_));
    eng_.Put(13, int16_t(1), int16_t(1));
    file_ = WriteFixture("guide.sef");
    ASSERT_EQ(eng_.Call<int32_t>(12, file_), 1);
    // doc_ is a plain pointer into the engine's document and owns nothing. The tests use it to
    // compare what a facade answers with what the model holds.
    doc_ = dynamic_cast<CediStandardExchangeFormat*>(engine_->GetDocument());
    ASSERT_NE(doc_, nullptr);
  }
  // Both references to the engine have to go before the manager is taken away. Facades local to a
  // test body are already gone by now, since the body ends before TearDown starts.
  void TearDown() override {
    eng_.ReleaseDispatch();
    engine_.Reset();
    SetTheManager(nullptr);
    RemoveFile(file_);
  }
  // Checks that a caught exception carries the engine's last error. The exception holds just the
  // low 16 bits of the code, so a last error of 0x80041234 would have to arrive as 0x1234. Call it
  // straight from the catch block, before another engine call can set a new error.
  void ExpectLastError(const ole::DispatchException& e) {
    uint32_t code = 0;
    std::string text;
    engine_->GetLastErrorInfo(&code, &text);
    EXPECT_NE(code, 0u);
    EXPECT_EQ(e.code(), code & 0xFFFFu);
    EXPECT_EQ(e.description(), text);
    EXPECT_EQ(e.helpContext(), 0u);
  }

  // After the document was cleared (closed: the document keeps its tables,
  // now empty, and its private blocks; imported anew: the tables hold the new
  // guideline), every facade over a record answers empty values.
  void ExpectEmptyAfterClear(std::vector<D>& held, bool closed) {
    // ExpectAllEmpty gets this path for members that take a file name. The check after the loop
    // then proves that no Save on an emptied facade produced a file.
    const std::string file = TempPath() + "tolvex_sefauto_" + std::to_string(ProcessId()) + "_closed.txt";
    for (D& d : held) {
      // The class name decides which rule applies to the facade. A facade that matches no class
      // ends this helper at the ASSERT, but the calling test goes on.
      const std::string name = ClassOf(d, blocks_);
      ASSERT_NE(name, "");
      SCOPED_TRACE(name);
      // A test for the ending "Table". The length check comes first because size() - 5 would wrap
      // round on a shorter name and compare would throw. For "CsefSegmentTable", 16 characters
      // long, the comparison starts at index 11.
      if (name.size() > 5 && name.compare(name.size() - 5, 5, "Table") == 0) {
        if (closed) {
          EXPECT_EQ(d.Get<int32_t>(1), 0);
          EXPECT_FALSE(CallObj(d, 3, int32_t(1)));  // every table's ...ByNum is its third member
        }
        // After a new Import the table facades are passed over without a check, since they show
        // the records of the new guideline.
        continue;
      }
      // The 3 is the count the block has right after loading. This exception holds for Close
      // alone: after a new Import an old block facade falls through to ExpectAllEmpty like a
      // record.
      if (name == "CsefPrivate" && closed) {
        EXPECT_EQ(d.Get<int32_t>(1), 3);
        continue;
      }
      ExpectAllEmpty(d, *FindBlock(blocks_, name), file);
    }
    EXPECT_FALSE(FileExists(file));
  }

  // Declared first and so destroyed last, after the members that refer to the engine.
  CManager manager_;
  ComPtr<CsefEngine> engine_;
  D eng_;
  std::string file_;
  CediStandardExchangeFormat* doc_ = nullptr;
  // Read anew for each test, because gtest builds a new fixture object every time. ClassOf and
  // FindBlock work on this list.
  std::vector<ClassBlock> blocks_ = ReadDescription();
};

// ---- keys ----

// A lookup by VARIANT key on a facade the fixture reaches.
struct KeyCase {
  const char* what;
  // A function and not a ready facade, so that the owner is fetched from the running test's engine
  // when its case comes up.
  std::function<D(FacadeRules&)> owner;
  DispId lookup;
  // Picks the invoke flag: true sends the lookup as a property get, false as a method call.
  bool isProperty;
  std::vector<Variant> found;  // keys that find the item
  DispId idMember;             // what the item answers ...
  const char* id;              // ... for them
  // An empty Variant here switches the check off, as the element table case does.
  Variant missing;             // a key of an item that is not there: nothing
};

// Runs each lookup with number and text keys that must lead to the same item, then with a key that
// finds nothing, then with key types that are refused. A miss is an empty result; a wrong key type
// is an exception.
TEST_F(FacadeRules, VariantKeysPerTable) {
  auto segs = [](FacadeRules& t) { return CallObj(t.eng_, 5); };
  // Captures segs by copy, so the functions stored in the cases do not depend on the other lambda.
  auto n1 = [segs](FacadeRules& t) { return CallObj(segs(t), 2, std::string("N1")); };
  auto part353 = [](FacadeRules& t) {
    return CallObj(CallObj(CallObj(t.eng_, 9), 2, std::string("353")), 3, int16_t(1));
  };
  // What a number means depends on the owner. In the code and element tables it is the id: 353
  // finds "353". In a composite, segment or set it is the position from 1, with or without a
  // leading zero as text: 2 and "02" in C040 both give 127. In a code part a number is a position
  // but a text is the code value: in 00,01,05 both 2 and "01" give the second value.
  const std::vector<KeyCase> cases = {
      {"code table",
       [](FacadeRules& t) { return CallObj(t.eng_, 9); },
       2,
       false,
       {Variant(int32_t(353)), Variant(int16_t(353)), Variant("353")},
       1,
       "353",
       Variant("777")},
      {"element table",
       [](FacadeRules& t) { return CallObj(t.eng_, 6); },
       2,
       false,
       {Variant(int32_t(98)), Variant(int16_t(98)), Variant("98")},
       1,
       "98",
       Variant()},
      {"composite table",
       [](FacadeRules& t) { return CallObj(t.eng_, 7); },
       2,
       false,
       {Variant("C040")},
       1,
       "C040",
       Variant("C999")},
      {"composite",
       [](FacadeRules& t) { return CallObj(CallObj(t.eng_, 7), 2, std::string("C040")); },
       4,
       false,
       {Variant(int32_t(2)), Variant(int16_t(2)), Variant("02"), Variant("2")},
       1,
       "127",
       Variant(int32_t(9))},
      {"segment",
       n1,
       6,
       false,
       {Variant(int32_t(3)), Variant(int16_t(3)), Variant("03")},
       1,
       "C040",
       Variant(int32_t(99))},
      {"segment composite position",
       [n1](FacadeRules& t) { return CallObj(n1(t), 6, Variant(int32_t(3))); },
       17,
       false,
       {Variant(int32_t(2)), Variant("02")},
       1,
       "127",
       Variant(int32_t(9))},
      {"transaction set",
       [](FacadeRules& t) { return CallObj(CallObj(t.eng_, 8), 2, std::string("850")); },
       3,
       false,
       {Variant(int32_t(2)), Variant(int16_t(2)), Variant("2")},
       10,
       "BEG",
       Variant(int32_t(99))},
      {"code part",
       part353,
       3,
       true,
       {Variant(int32_t(2)), Variant(int16_t(2)), Variant("01")},
       4,
       "01",
       Variant("ZZ")},
      {"code part seen from a segment position",
       [n1](FacadeRules& t) { return CallObj(GetObj(CallObj(n1(t), 6, Variant(int32_t(1))), 15), 6, int32_t(1)); },
       4,
       true,
       {Variant(int32_t(1)), Variant(int16_t(1)), Variant("BT")},
       4,
       "BT",
       Variant("ZZ")},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    D owner = c.owner(*this);
    ASSERT_TRUE(owner);
    // Calls InvokeHelper directly because the flag varies from case to case. A lookup that finds
    // nothing yields a driver that tests false, and a refused key leaves through the exception.
    auto lookup = [&](const Variant& key) {
      Variant v = owner.InvokeHelper(c.lookup, c.isProperty ? ole::DISPATCH_PROPERTYGET : ole::DISPATCH_METHOD,
                                     ole::VT_DISPATCH, {key});
      return D(ComPtr<ole::Dispatch>(v.dispatch()));
    };
    for (const Variant& key : c.found) {
      D item = lookup(key);
      ASSERT_TRUE(item) << key.ToString();
      EXPECT_EQ(item.Get<std::string>(c.idMember), c.id) << key.ToString();
    }
    if (!c.missing.IsEmpty()) {
      EXPECT_FALSE(lookup(c.missing)) << "nothing, and no exception";
    }
    // A floating-point key (and a null one) is refused with the engine's last error.
    for (const Variant& bad : {Variant(2.0), Variant::Null()}) {
      // Written out in place of EXPECT_THROW because the content of the exception is compared with
      // the engine's last error.
      try {
        lookup(bad);
        ADD_FAILURE() << "no exception for " << ole::VarTypeName(bad.vt());
      } catch (const ole::DispatchException& e) {
        ExpectLastError(e);
      }
    }
  }
}

TEST_F(FacadeRules, SetContextCodePartsLookUpByKeyToo) {
  // CsefSetsCodePart is handed out by nothing the model fills; its lookup is
  // the model's all the same.
  CoSets* set = TransactionsetTableOf(doc_)->GetTransactionset("850");
  // Segment reference 2 of set 850 is BEG and its element position 1 is 353, so this is the code
  // list of 353 as seen from that one place.
  CoSegCodeObj* view = set->GetSegmentReferenceByNum(2)->GetElementPosition(1)->GetCodeList();
  ASSERT_NE(view, nullptr);
  D part(FindSefFacadeClass("CsefSetsCodePart")->maker(nullptr, view->GetPartitionByPosition(1)));
  // From this place the part holds one value, 00. Key 1 and key "00" therefore meet in the same
  // item, and "05" finds nothing although the .CODES line of 353 lists it.
  EXPECT_EQ(part.Get<int32_t>(3), 1);
  EXPECT_EQ(CallObj(part, 4, Variant(int32_t(1))).Get<std::string>(4), "00");
  EXPECT_EQ(CallObj(part, 4, Variant("00")).Get<std::string>(4), "00");
  D value = CallObj(part, 5, int32_t(1));
  EXPECT_EQ(CallObj(value, 8, int32_t(1)).Get<std::string>(10), "code note");
  EXPECT_FALSE(CallObj(part, 4, Variant("05")));
  EXPECT_THROW(CallObj(part, 4, Variant(1.5)), ole::DispatchException);
  // From the set position the same code list is a CsefSetsCode whose parts
  // are CsefSegCodePart.
  D ref = CallObj(CallObj(CallObj(eng_, 8), 2, std::string("850")), 3, Variant(int32_t(2)));
  D code = GetObj(CallObj(ref, 30, int32_t(1)), 10);
  ASSERT_TRUE(code);
  EXPECT_EQ(code.Get<std::string>(1), "353");
  // Members 3, 4 and 6 answer empty on this class even though the list has values. The values are
  // reached through a part, taken here from member 5 and in HoldOneOfEach from member 7.
  EXPECT_EQ(code.Get<int32_t>(3), 0);
  EXPECT_FALSE(GetObj(code, 4, int32_t(1)));
  EXPECT_FALSE(CallObj(code, 6, int32_t(1)));
  D segPart = GetObj(code, 5, int16_t(1));
  ASSERT_TRUE(segPart);
  EXPECT_EQ(GetObj(segPart, 4, Variant("00")).Get<std::string>(4), "00");
}

// ---- writes ----

TEST_F(FacadeRules, WritesReachTheModelAndEveryFacadeOverIt) {
  D segs = CallObj(eng_, 5);
  D a = CallObj(segs, 2, std::string("N1"));
  D b = CallObj(segs, 2, std::string("N1"));
  // Two lookups of N1 give two separate objects. What is put through pa and read through pb must
  // therefore have gone through the shared record, not through a shared facade.
  EXPECT_NE(a.get(), b.get());
  D pa = CallObj(a, 6, Variant(int32_t(1)));
  D pb = CallObj(b, 6, Variant(int32_t(1)));
  // The model's own record for position 1 of N1, a third witness beside the two facades.
  CoSegEleObj* model = SegmentTableOf(doc_)->GetSegment("N1")->GetExpandedByNum(1);

  // RepeatCounts: "1" without a count; atol of the text.
  EXPECT_EQ(pa.Get<std::string>(5), "1");
  pa.Put(5, std::string("5"));
  EXPECT_EQ(pb.Get<std::string>(5), "5");
  EXPECT_EQ(model->GetRepeatCount(), 5);
  // Text without a leading number converts to 0, and a stored 0 reads back as "1".
  pa.Put(5, std::string("abc"));
  EXPECT_EQ(pb.Get<std::string>(5), "1");
  // Mask number as text.
  pa.Put(6, std::string("3"));
  EXPECT_EQ(pb.Get<std::string>(6), "3");
  EXPECT_EQ(model->GetMaskNumber(), 3);
  // A negative ordinal number is stored as 0.
  pa.Put(7, int32_t(-4));
  EXPECT_EQ(pb.Get<int32_t>(7), 0);
  // CountDesc takes digits and "+" only; "" sets 0, which reads as 1.
  pa.Put(8, std::string("12"));
  EXPECT_EQ(pb.Get<std::string>(5), "12");
  // One wrong character drops the whole put: the count stays 12, and the leading 1 is not taken.
  pa.Put(8, std::string("1a"));
  EXPECT_EQ(pb.Get<std::string>(5), "12");
  pa.Put(8, std::string(""));
  EXPECT_EQ(pb.Get<std::string>(5), "1");
  // Requirement and lengths through the model's setters.
  pa.Put(3, std::string("O"));
  // Compared with the model and not with the text that was put, so the check holds in whatever
  // form the setter keeps the value. The length below is treated the same way.
  EXPECT_EQ(pb.Get<std::string>(3), model->GetRequirement());
  pa.Put(11, int32_t(7));
  EXPECT_EQ(pb.Get<int32_t>(11), model->GetMaximumLength());
  // A put on a read-only member is refused by the framework.
  EXPECT_THROW(pa.Put(1, std::string("99")), ole::OleException);

  // Components: RepeatCount 1 when never set, and after a put of 0.
  D comp = CallObj(CallObj(CallObj(eng_, 7), 2, std::string("C040")), 4, Variant(int32_t(1)));
  EXPECT_EQ(comp.Get<int32_t>(5), 1);
  comp.Put(5, int32_t(0));
  EXPECT_EQ(comp.Get<int32_t>(5), 1);
  // Member 8 takes the count as text and writes the same field that member 5 reads as a number.
  comp.Put(8, std::string("12"));
  EXPECT_EQ(comp.Get<int32_t>(5), 12);
  // A component's code list as seen from it, with the .TEXT,COMS code text.
  D comCode = CallObj(comp, 15);
  ASSERT_TRUE(comCode);
  EXPECT_EQ(ClassOf(comCode, blocks_), "CsefSegCode");
  EXPECT_EQ(comCode.Get<std::string>(1), "128");
  D dp = GetObj(CallObj(comCode, 6, int32_t(1)), 4, std::string("DP"));
  ASSERT_TRUE(dp);
  EXPECT_EQ(CallObj(dp, 8, int32_t(1)).Get<std::string>(9), "Department in C040");
  // Position 2 of C040 is element 127, which has no line in .CODES, so there is no code list to
  // hand out.
  EXPECT_FALSE(CallObj(CallObj(CallObj(CallObj(eng_, 7), 2, std::string("C040")), 4, Variant(int32_t(2))), 15));

  // Segment reference: MaximumLoop and LoopRepeat are one field.
  D ref = CallObj(CallObj(CallObj(eng_, 8), 2, std::string("850")), 3, Variant(int32_t(3)));
  EXPECT_EQ(ref.Get<std::string>(10), "N1");
  EXPECT_EQ(ref.Get<int32_t>(5), 10);
  // Written through one member and read through the other, then the reverse, and at the end read
  // from the model. One direction alone would not show that both names share a field.
  ref.Put(20, int32_t(5));
  EXPECT_EQ(ref.Get<int32_t>(5), 5);
  ref.Put(5, int32_t(6));
  EXPECT_EQ(ref.Get<int32_t>(20), 6);
  EXPECT_EQ(TransactionsetTableOf(doc_)->GetTransactionset("850")->GetSegmentReferenceByNum(3)->GetLoopRepeat(), 6);

  // Elements: the held value and its checks; the value list.
  D elms = CallObj(eng_, 6);
  D e98 = CallObj(elms, 2, std::string("98"));
  e98.Put(6, std::string("BT"));
  EXPECT_EQ(e98.Get<std::string>(6), "BT");
  EXPECT_TRUE(e98.Get<bool>(9, int32_t(2)));
  EXPECT_FALSE(e98.Get<bool>(9, int32_t(4)));
  EXPECT_EQ(e98.Get<int32_t>(16), 0);
  EXPECT_EQ(e98.Get<std::string>(17, int32_t(1)), "");
  // Element 98 is named by no line of .VALREFS, so there is no list that could take the value.
  e98.Put(17, int32_t(1), std::string("'X"));
  EXPECT_EQ(e98.Get<int32_t>(16), 0);  // no value list: ignored
  D e353 = CallObj(elms, 2, std::string("353"));
  // The line ///353/=V1 ties element 353 to list V1, which holds A and B, hence a count of 2. The
  // element has no copy: the put below changes the second value of V1 itself. Values are put with
  // a leading apostrophe and read back without it.
  EXPECT_EQ(e353.Get<int32_t>(16), 2);
  EXPECT_EQ(e353.Get<std::string>(17, int32_t(1)), "A");
  e353.Put(17, int32_t(2), std::string("'C"));
  D list = CallObj(CallObj(eng_, 30), 2, std::string("V1"));
  EXPECT_EQ(list.Get<std::string>(4, int32_t(2)), "C");

  // Texts of a record by kind, and a text record's own text.
  D n1 = CallObj(segs, 2, std::string("N1"));
  // The kind is read from the segment's first text, so the test does not fix how the model spells
  // it.
  const std::string kind = CallObj(n1, 16, int32_t(1)).Get<std::string>(2);
  EXPECT_EQ(n1.Get<std::string>(12, kind), "Party");
  n1.Put(12, kind, std::string("Any party"));
  EXPECT_EQ(n1.Get<std::string>(12, kind), "Any party");
  D text = CallObj(CallObj(eng_, 29), 2, std::string("N1,0"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.Get<std::string>(9), "Any party");
  text.Put(9, std::string("Party again"));
  EXPECT_EQ(n1.Get<std::string>(12, kind), "Party again");
}

// ---- masks, relations, semantic references ----

TEST_F(FacadeRules, MasksAndRelations) {
  D beg = CallObj(CallObj(eng_, 5), 2, std::string("BEG"));
  EXPECT_EQ(beg.Get<int32_t>(5), 1);
  // BEG carries a single mask, so asking for number 2 gives nothing.
  EXPECT_FALSE(CallObj(beg, 7, std::string("2")));
  D masks = CallObj(beg, 7, std::string("1"));
  ASSERT_TRUE(masks);
  CoSegMasks* mm = SegmentTableOf(doc_)->GetSegment("BEG")->GetMasks("1");
  EXPECT_EQ(masks.Get<std::string>(1), "1");
  EXPECT_EQ(masks.Get<std::string>(2), mm->GetSegmentId());
  // ASSERT, because the loop below asks the facade for as many masks as the model counts.
  ASSERT_EQ(masks.Get<int32_t>(3), mm->GetCount());
  for (int32_t k = 1; k <= mm->GetCount(); ++k) {
    D mask = GetObj(masks, 4, k);
    CoSegMask* me = mm->GetMask(k);
    EXPECT_EQ(mask.Get<std::string>(1), std::to_string(me->GetElementNumber()));
    EXPECT_EQ(mask.Get<std::string>(2), me->GetRequirement());
    EXPECT_EQ(mask.Get<std::string>(3), std::to_string(me->GetMinimumLength()));
    EXPECT_EQ(mask.Get<std::string>(4), std::to_string(me->GetMaximumLength()));
    EXPECT_EQ(mask.Get<std::string>(5), me->GetMark());
    EXPECT_EQ(mask.Get<std::string>(6), "0");  // no composite mask
    EXPECT_EQ(mask.Get<std::string>(7), me->GetUserRequirementDesc());
  }
  // Follows from the mask text .#@M.[2:5]. of BEG, which gives one mark to each of the five
  // positions. The second mark is #, and [2:5] belongs to position 4, whose mask reads 2 and 5 and
  // not the 1:10 written for the element itself.
  EXPECT_EQ(GetObj(masks, 4, int32_t(2)).Get<std::string>(5), "#");
  EXPECT_EQ(GetObj(masks, 4, int32_t(4)).Get<std::string>(3), "2");
  EXPECT_EQ(GetObj(masks, 4, int32_t(4)).Get<std::string>(4), "5");
  EXPECT_FALSE(GetObj(masks, 4, int32_t(99)));
  EXPECT_EQ(beg.Call<ole::SCode>(10).value, 0);  // Reset

  D n1 = CallObj(CallObj(eng_, 5), 2, std::string("N1"));
  D rules = CallObj(n1, 18);
  ASSERT_EQ(rules.Get<int32_t>(1), 1);
  D rule = GetObj(rules, 2, int32_t(1));
  EXPECT_EQ(rule.Get<std::string>(3), "P");
  // +P0204 is read as the type P and then two digits per position: 02 and 04. Asking for a third
  // position gives "".
  EXPECT_EQ(rule.Get<int32_t>(4), 2);
  EXPECT_EQ(rule.Get<std::string>(5, int32_t(1)), "02");
  EXPECT_EQ(rule.Get<std::string>(5, int32_t(2)), "04");
  EXPECT_EQ(rule.Get<std::string>(5, int32_t(3)), "");
  EXPECT_NE(rules.Call<std::string>(3, int32_t(1)), "");
  EXPECT_EQ(rules.Call<std::string>(3, int32_t(2)), "");
  // Paired 02 and 04: both or neither.
  EXPECT_EQ(n1.Call<ole::SCode>(9, std::string("[01][02][04]")).value, 0);
  // 02 is there without 04, which breaks the pair, so the result is a failure code below zero.
  EXPECT_LT(n1.Call<ole::SCode>(9, std::string("[01][02]")).value, 0);
  // The first argument counts inside the relation, not in the segment: entry 2, which was 04,
  // becomes 03.
  rule.Put(5, int32_t(2), std::string("03"));
  EXPECT_EQ(SegmentTableOf(doc_)->GetSegment("N1")->GetDependencies()->GetRelation(1)->GetRelationPosition(2), "03");
  rule.Put(3, std::string("C"));
  EXPECT_EQ(rule.Get<std::string>(3), "C");

  D c040 = CallObj(CallObj(eng_, 7), 2, std::string("C040"));
  // A composite has masks, relations and a reset as a segment does, but under other ids: 3, 5, 14
  // and 7 where the segment has 5, 7, 18 and 10.
  EXPECT_EQ(c040.Get<int32_t>(3), 1);
  EXPECT_TRUE(CallObj(c040, 5, std::string("1")));
  EXPECT_EQ(CallObj(c040, 14).Get<int32_t>(1), 1);
  EXPECT_EQ(c040.Call<ole::SCode>(7).value, 0);
}

TEST_F(FacadeRules, SemanticReferencesVariablesAndValueReferences) {
  D semrefs = CallObj(eng_, 32);
  ASSERT_EQ(semrefs.Get<int32_t>(1), 2);
  // The key is the place with commas for slashes and one more comma at the end: 850/4///2 becomes
  // 850,4,,,2, in this table.
  D onUsage = CallObj(semrefs, 2, std::string("850,4,,,2,"));
  ASSERT_TRUE(onUsage);
  EXPECT_EQ(onUsage.Get<std::string>(1), CallObj(semrefs, 3, int32_t(1)).Get<std::string>(1));
  EXPECT_FALSE(CallObj(semrefs, 2, std::string("no such key")));
  EXPECT_FALSE(CallObj(semrefs, 3, int32_t(3)));
  D rule = CallObj(onUsage, 3, int32_t(1));
  // The rule [A'Y'EQ:USAGE:1:] is cut at its colons, and members 1 to 3 give the parts in that
  // order.
  EXPECT_EQ(rule.Get<std::string>(1), "A'Y'EQ");
  EXPECT_EQ(rule.Get<std::string>(2), "USAGE");
  EXPECT_EQ(rule.Get<std::string>(3), "1");
  rule.Put(3, std::string("2"));
  EXPECT_EQ(dynamic_cast<CoSemRefsTable*>(doc_->GetSemRefsTable())
                ->GetSemanticReferenceByNum(1)
                ->GetSemanticRuleByNum(1)
                ->Setting,
            "2");
  D exitRef = CallObj(semrefs, 3, int32_t(2));
  // The second line has two bracketed rules. Its place, 850/2///1, is position 1 of BEG, which is
  // why the position fetched below hands out this same reference.
  EXPECT_EQ(exitRef.Get<int32_t>(2), 2);
  EXPECT_EQ(CallObj(exitRef, 3, int32_t(2)).Get<std::string>(2), "APPVALUE");
  // The place the reference names hands it out.
  D beg01 = CallObj(CallObj(CallObj(CallObj(eng_, 8), 2, std::string("850")), 3, Variant(int32_t(2))), 30, int32_t(1));
  D attached = GetObj(beg01, 15);
  ASSERT_TRUE(attached);
  EXPECT_EQ(attached.Get<std::string>(1), exitRef.Get<std::string>(1));

  D vars = CallObj(eng_, 25);
  ASSERT_EQ(vars.Get<int32_t>(1), 2);
  D purpose = CallObj(vars, 2, std::string("Purpose"));
  ASSERT_TRUE(purpose);
  EXPECT_EQ(purpose.Get<std::string>(2), "Purpose");
  const std::string place = purpose.Get<std::string>(1);
  EXPECT_NE(place, "");
  purpose.Put(3, std::string("00"));
  EXPECT_EQ(purpose.Get<std::string>(3), "00");
  purpose.Put(1, std::string("850/2///3"));
  // Checks just that the place changed, without fixing the form in which it reads back.
  EXPECT_NE(purpose.Get<std::string>(1), place);
  EXPECT_FALSE(CallObj(vars, 2, std::string("Nobody")));

  D refs = CallObj(eng_, 31);
  ASSERT_EQ(refs.Get<int32_t>(1), 2);
  // The key is the whole left side of the line, slashes included.
  D ref = CallObj(refs, 2, std::string("///353/"));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.Get<std::string>(2), "V1");
  const std::string path = ref.Get<std::string>(1);
  // The fixture has no list V2, yet the put is kept: the name is not checked against .VALLISTS.
  // The second reference must still say V1 afterwards.
  ref.Put(2, std::string("V2"));
  EXPECT_EQ(ref.Get<std::string>(2), "V2");
  EXPECT_EQ(ref.Get<std::string>(1), path);
  EXPECT_EQ(CallObj(refs, 3, int32_t(2)).Get<std::string>(2), "V1");
}

// ---- value lists, texts, private blocks ----

TEST_F(FacadeRules, ValueListsTextTablesAndPrivateBlocks) {
  D lists = CallObj(eng_, 30);
  ASSERT_EQ(lists.Get<int32_t>(1), 1);
  D v1 = CallObj(lists, 3, int32_t(1));
  EXPECT_EQ(v1.Get<std::string>(1), "V1");
  EXPECT_EQ(v1.Get<std::string>(2), "Values");
  EXPECT_EQ(v1.Get<int32_t>(3), 2);
  v1.Put(4, int32_t(7), std::string("'C"));  // beyond the count: the next value
  EXPECT_EQ(v1.Get<int32_t>(3), 3);
  EXPECT_EQ(v1.Get<std::string>(4, int32_t(3)), "C");
  EXPECT_FALSE(CallObj(lists, 2, std::string("V9")));

  struct TextTable {
    DispId getter;
    const char* keyword;
    const char* key;
    // The four text classes keep the owner's id and the text under different ids, so the table
    // carries both: 1 and 10 for sets, but 2 and 6 for composites.
    DispId ownerMember, textMember;
    const char* owner;
    const char* text;
  };
  const TextTable tables[] = {
      {27, ".TEXT,SETS", "850,0", 1, 10, "850", "Purchase order"},
      {29, ".TEXT,SEGS", "N1,0", 1, 9, "N1", "Party"},
      {28, ".TEXT,COMS", "C040,0", 2, 6, "C040", "Reference identifier"},
      {26, ".TEXT,ELMS", "98,0", 1, 5, "98", "Entity identifier code"},
  };
  for (const TextTable& t : tables) {
    SCOPED_TRACE(t.key);
    D table = CallObj(eng_, t.getter);
    EXPECT_EQ(table.Get<int32_t>(1), doc_->GetTable(t.keyword)->Count());
    // The key is the line up to its second comma: 850,0,Purchase order is found as "850,0".
    D text = CallObj(table, 2, std::string(t.key));
    ASSERT_TRUE(text);
    EXPECT_EQ(text.Get<std::string>(t.ownerMember), t.owner);
    EXPECT_EQ(text.Get<std::string>(t.textMember), t.text);
    EXPECT_EQ(CallObj(table, 3, int32_t(1)).Get<std::string>(t.textMember), t.text);
    EXPECT_FALSE(CallObj(table, 2, std::string("nothing,9")));
    EXPECT_FALSE(CallObj(table, 3, int32_t(99)));
  }
  // The kind flags as the model set them.
  D setText = CallObj(CallObj(eng_, 27), 2, std::string("850,0"));
  EXPECT_TRUE(setText.Get<bool>(3));
  EXPECT_FALSE(setText.Get<bool>(4));
  D segText = CallObj(CallObj(eng_, 29), 2, std::string("N1,0"));
  EXPECT_TRUE(segText.Get<bool>(3));
  D comText = CallObj(CallObj(eng_, 28), 2, std::string("C040,0"));
  EXPECT_TRUE(comText.Get<bool>(3));
  D elmText = CallObj(CallObj(eng_, 26), 2, std::string("98,0"));
  EXPECT_TRUE(elmText.Get<bool>(3));
  CoTextObj* codeText = doc_->GetTextElmsTable()->GetTextObject("98~BT~1~0,0");
  ASSERT_NE(codeText, nullptr);
  D codeTextFacade = CallObj(CallObj(eng_, 26), 2, std::string("98~BT~1~0,0"));
  EXPECT_EQ(codeTextFacade.Get<bool>(4), codeText->IsCodeInSubElementText() != 0);

  // Private blocks.
  EXPECT_EQ(eng_.Get<int32_t>(36), 1);
  EXPECT_FALSE(CallObj(eng_, 37, int32_t(2)));
  D block = CallObj(eng_, 37, int32_t(1));
  ASSERT_TRUE(block);
  const int32_t count = block.Get<int32_t>(1);
  // ASSERT, because the numbers 2 and 3 below depend on it. Member 3 gives the name for a number,
  // member 2 the value for a number, and member 4 reads or writes the value by name.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(block.Call<std::string>(3, int32_t(2)), "TDVER");
  EXPECT_EQ(block.Call<std::string>(2, int32_t(2)), "585B");
  EXPECT_EQ(block.Get<std::string>(4, std::string("DATE")), "08/31/98");
  block.Put(4, std::string("DATE"), std::string("01/01/99"));
  EXPECT_EQ(block.Call<std::string>(2, int32_t(3)), "01/01/99");
  EXPECT_EQ(block.Call<std::string>(3, int32_t(count + 1)), "");
  // Removes DATE, the third variable, so it has to come after the checks that read or write it.
  EXPECT_EQ(block.Call<ole::SCode>(5, int32_t(3)).value, 0);
  EXPECT_EQ(block.Get<int32_t>(1), 2);
}

// ---- saves ----

TEST_F(FacadeRules, TablesSaveTheirSectionAlone) {
  const std::string out = TempPath() + "tolvex_sefauto_" + std::to_string(ProcessId()) + "_section.txt";
  struct Save {
    DispId getter;
    const char* firstLine;
    // The code table answers 0 where the others answer 1, although its file is written too and
    // passes the same checks.
    int32_t result;
  };
  const Save saves[] = {
      {5, "ST=[143,M][329,M]", 1},
      {6, "143=ID,3,3", 1},
      {7, "C040=", 1},
      {8, "850=", 1},
      {9, "353=00,01,05", 0},
      {25, "850/2///1=Purpose", 1},
      {26, "98,0,", 1},
      {27, "850,0,", 1},
      {28, "C040,0,", 1},
      {29, "N1,0,", 1},
      {30, "V1=", 1},
      {31, "///353/=V1", 1},
      {32, "850/4///2=", 1},
  };
  for (const Save& s : saves) {
    SCOPED_TRACE(s.firstLine);
    // Without this, a file left by the table before could pass for the output of a Save that wrote
    // nothing.
    RemoveFile(out);
    D table = CallObj(eng_, s.getter);
    DispId save = s.getter == 6 ? 6 : 4;  // the element table's Save is its sixth member
    EXPECT_EQ(table.Call<int32_t>(save, out), s.result);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(out, bytes));
    // rfind with start 0 can match at the very beginning alone, so this asks whether the file
    // starts with the record, with no section line before it.
    EXPECT_EQ(bytes.rfind(s.firstLine, 0), 0u) << bytes.substr(0, 80);
    EXPECT_EQ(bytes.find(".SEGS"), std::string::npos);
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  }
  RemoveFile(out);
  // A file that cannot be made is a failure the client sees.
  D segs = CallObj(eng_, 5);
  try {
    // A path in a folder that does not exist. The failure has to arrive as an exception, not as a
    // return value.
    segs.Call<int32_t>(4, std::string("/nonexistent-folder/x.txt"));
    ADD_FAILURE() << "no exception";
  } catch (const ole::DispatchException& e) {
    ExpectLastError(e);
  }
}

// ---- removals ----

TEST_F(FacadeRules, RemovedRecordsLeaveNoDanglingFacadeOrLink) {
  // Facades over the code list, one of its values, element 98 and a position that uses it are all
  // taken before anything is removed, so that the later reads go through facades older than the
  // removal.
  D elms = CallObj(eng_, 6);
  D codes = CallObj(eng_, 9);
  D e98 = CallObj(elms, 2, std::string("98"));
  D code98 = CallObj(e98, 14);
  D bt = GetObj(CallObj(code98, 3, int16_t(1)), 3, std::string("BT"));
  D n1pos1 = CallObj(CallObj(CallObj(eng_, 5), 2, std::string("N1")), 6, Variant(int32_t(1)));
  D view = GetObj(n1pos1, 15);
  ASSERT_TRUE(view);
  ASSERT_EQ(bt.Get<std::string>(4), "BT");

  // The code list of 98 goes: its facades empty, nothing points at it.
  CoCode* list98 = nullptr;
  // Removal works by position, not by id, so the position is asked from the model's record.
  dynamic_cast<CoCodeTable*>(doc_->GetCodeTable())->GetCode("98", &list98);
  ASSERT_NE(list98, nullptr);
  const int32_t codeCount = codes.Get<int32_t>(1);
  EXPECT_GE(codes.Call<ole::SCode>(6, list98->GetPosition()).value, 0);
  EXPECT_EQ(codes.Get<int32_t>(1), codeCount - 1);
  // The numbers must close up after the removal: with n lists before, 1 to n - 1 still have to
  // find one.
  for (int32_t n = 1; n < codeCount; ++n) EXPECT_TRUE(CallObj(codes, 3, n)) << "no gap at " << n;
  EXPECT_EQ(code98.Get<std::string>(1), "");
  EXPECT_EQ(bt.Get<std::string>(4), "");
  EXPECT_FALSE(CallObj(e98, 14));
  EXPECT_EQ(GetObj(view, 5, int32_t(1)).Get<int32_t>(3), 0);  // the view is empty or gone
  EXPECT_FALSE(CallObj(codes, 2, std::string("98")));
  // A new empty code list for it; one for an element that does not exist is refused.
  EXPECT_EQ(codes.Call<ole::SCode>(5, std::string("98")).value, 0);
  D again = CallObj(codes, 2, std::string("98"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Get<int32_t>(5), 1);
  // A second list for the same element is refused. This part has to run while element 98 still
  // exists, because an id without an element is refused as well.
  EXPECT_LT(codes.Call<ole::SCode>(5, std::string("98")).value, 0);
  EXPECT_LT(codes.Call<ole::SCode>(5, std::string("no element")).value, 0);

  // Element 98 goes: the positions that used it read nothing from it.
  const int32_t elementCount = elms.Get<int32_t>(1);
  CoElement* model98 = ElementTableOf(doc_)->GetElement("98");
  EXPECT_GE(elms.Call<ole::SCode>(5, model98->GetPosition()).value, 0);
  EXPECT_EQ(elms.Get<int32_t>(1), elementCount - 1);
  for (int32_t n = 1; n < elementCount; ++n) EXPECT_TRUE(CallObj(elms, 3, n)) << "no gap at " << n;
  // The old count is now one past the end.
  EXPECT_FALSE(CallObj(elms, 3, elementCount));
  EXPECT_EQ(e98.Get<std::string>(1), "");
  EXPECT_EQ(n1pos1.Get<std::string>(18), "");  // data type of a missing element
  // The position keeps the id it was written with; what it reads from the element itself, such as
  // the data type, is empty.
  EXPECT_EQ(n1pos1.Get<std::string>(1), "98");
  D set98 = CallObj(CallObj(CallObj(CallObj(eng_, 8), 2, std::string("850")), 3, Variant(int32_t(3))), 30, int32_t(1));
  EXPECT_EQ(set98.Get<std::string>(5), "");
  // Adding one: by its id, with its lengths; a second time refused.
  EXPECT_EQ(elms.Call<ole::SCode>(4, std::string("9999"), std::string("AN"), 1.0, 10.0).value, 0);
  D e9999 = CallObj(elms, 2, std::string("9999"));
  ASSERT_TRUE(e9999);
  // The lengths go in as the doubles 1.0 and 10.0 and are read back as whole numbers.
  EXPECT_EQ(e9999.Get<int32_t>(3), 1);
  EXPECT_EQ(e9999.Get<int32_t>(4), 10);
  EXPECT_LT(elms.Call<ole::SCode>(4, std::string("9999"), std::string("AN"), 1.0, 10.0).value, 0);
}

// ---- facades that outlive their guideline ----

// One facade of every kind the fixture hands out.
std::vector<D> HoldOneOfEach(D& eng) {
  std::vector<D> held;
  // Records a facade and hands it back, so calls can be chained. A missing object is reported but
  // still stored, which keeps the indexes of the later entries in place.
  auto keep = [&](D d) {
    EXPECT_TRUE(d);
    held.push_back(d);
    return d;
  };
  D sets = keep(CallObj(eng, 8));
  // Has to stay the second entry: the test below reads held[1] and fresh[1] as set 850.
  D set = keep(CallObj(sets, 2, std::string("850")));
  D beg = keep(CallObj(set, 3, Variant(int32_t(2))));
  D beg01 = keep(CallObj(beg, 30, int32_t(1)));
  D setsCode = keep(GetObj(beg01, 10));
  D setsPart = keep(CallObj(setsCode, 7, int32_t(1)));
  D setsValue = keep(CallObj(setsPart, 5, int32_t(1)));
  keep(CallObj(setsValue, 8, int32_t(1)));
  keep(GetObj(beg01, 15));
  // Position 4 is REF, whose fourth element is the composite C040. It is needed to reach a
  // composite position in a set and a component below it.
  D ref = keep(CallObj(set, 3, Variant(int32_t(4))));
  D composite = keep(CallObj(ref, 30, int32_t(4)));
  keep(CallObj(composite, 11, int32_t(1)));
  keep(CallObj(set, 10, int32_t(1)));
  keep(GetObj(beg, 19));
  D codes = keep(CallObj(eng, 9));
  D code = keep(CallObj(codes, 2, std::string("98")));
  D part = keep(CallObj(code, 3, int16_t(1)));
  // Taken from 353, whose .CODES line has a bracketed code set; the line of 98 has none.
  D codeSet = keep(CallObj(CallObj(codes, 2, std::string("353")), 2, int32_t(1)));
  keep(GetObj(codeSet, 4, int32_t(1)));
  D value = keep(GetObj(part, 3, std::string("BT")));
  keep(CallObj(value, 9, int32_t(1)));
  D elms = keep(CallObj(eng, 6));
  keep(CallObj(elms, 2, std::string("98")));
  D coms = keep(CallObj(eng, 7));
  D c040 = keep(CallObj(coms, 2, std::string("C040")));
  keep(CallObj(c040, 4, Variant(int32_t(1))));
  keep(CallObj(c040, 14));
  keep(CallObj(c040, 12, int32_t(1)));
  D segs = keep(CallObj(eng, 5));
  D n1 = keep(CallObj(segs, 2, std::string("N1")));
  D n1pos1 = keep(CallObj(n1, 6, Variant(int32_t(1))));
  D segCode = keep(GetObj(n1pos1, 15));
  D segPart = keep(CallObj(segCode, 6, int32_t(1)));
  D segValue = keep(CallObj(segPart, 5, int32_t(1)));
  keep(CallObj(segValue, 8, int32_t(1)));
  D n1pos3 = keep(CallObj(n1, 6, Variant(int32_t(3))));
  keep(CallObj(n1pos3, 17, Variant(int32_t(1))));
  D rules = keep(CallObj(n1, 18));
  keep(GetObj(rules, 2, int32_t(1)));
  keep(CallObj(n1, 16, int32_t(1)));
  // BEG and not N1, because BEG is the segment with a mask.
  D begDef = keep(CallObj(segs, 2, std::string("BEG")));
  D masks = keep(CallObj(begDef, 7, std::string("1")));
  keep(GetObj(masks, 4, int32_t(1)));
  D semrefs = keep(CallObj(eng, 32));
  D semref = keep(CallObj(semrefs, 3, int32_t(1)));
  keep(CallObj(semref, 3, int32_t(1)));
  D vars = keep(CallObj(eng, 25));
  keep(CallObj(vars, 3, int32_t(1)));
  D refs = keep(CallObj(eng, 31));
  keep(CallObj(refs, 3, int32_t(1)));
  D lists = keep(CallObj(eng, 30));
  keep(CallObj(lists, 3, int32_t(1)));
  for (DispId t : {26, 27, 28, 29}) {
    D table = keep(CallObj(eng, t));
    keep(CallObj(table, 3, int32_t(1)));
  }
  keep(CallObj(eng, 37, int32_t(1)));
  return held;
}

TEST_F(FacadeRules, FacadesAfterCloseOrANewImportAnswerEmpty) {
  std::vector<D> held = HoldOneOfEach(eng_);
  // A set, because some classes are held more than once, such as the references to BEG and REF. A
  // class newly handed out by the engine needs an entry in HoldOneOfEach and a new count here.
  std::set<std::string> kinds;
  for (D& d : held) kinds.insert(ClassOf(d, blocks_));
  // Every class but the four nothing hands out and the code set, part and
  // value classes seen from a position, which the model never fills.
  EXPECT_EQ(kinds.size(), 46u);
  EXPECT_EQ(eng_.Call<int32_t>(17), 1);  // Close
  ExpectEmptyAfterClear(held, true);
  // The table getters still hand out facades over the (empty) tables.
  EXPECT_EQ(CallObj(eng_, 5).Get<int32_t>(1), 0);

  // Loaded again: new facades see the guideline, the old ones stay empty.
  ASSERT_EQ(eng_.Call<int32_t>(12, file_), 1);
  std::vector<D> fresh = HoldOneOfEach(eng_);
  EXPECT_EQ(fresh[1].Get<std::string>(2), "850");
  // The document again has a set 850, but the old facade does not find its way to it: it belongs
  // to the record that was cleared, not to the id.
  EXPECT_EQ(held[1].Get<std::string>(2), "");
  // A new Import without Close clears the document first.
  ASSERT_EQ(eng_.Call<int32_t>(12, file_), 1);
  // fresh was taken from the second load and held from the first, so facades one and two loads old
  // are both checked. With false, the private block has to be empty too.
  ExpectEmptyAfterClear(fresh, false);
  ExpectEmptyAfterClear(held, false);
  EXPECT_EQ(HoldOneOfEach(eng_)[1].Get<std::string>(2), "850");
}

}  // namespace
