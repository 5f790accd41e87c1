// The guideline tables over real guidelines (EIDX 4010 and the converted
// HIPAA guidelines) read by the SEF engine: what the tables answer is what
// the guideline file holds; the automation-facing lookups and the kept
// lookups agree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tests/support/GuideTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;

namespace {

// Loads guideline files and compares the answers of the tables with the lines of those files,
// which are quoted beside the checks. Lookups on the guide hand out pointers to kept definitions,
// while the table objects answer with dispatch objects that the Sef drivers read; both are asked
// about the same keys. Load has to succeed before anything else runs, and Close ends the life of
// what the lookups gave. The last test needs no guideline: it fills the GuideKept container
// directly and checks finding, kept undefined keys and clearing.
class GuideTablesTest : public ::testing::Test, public CorpusGuides {};

TEST_F(GuideTablesTest, EidxElementsCodesAndSegments) {
  CImpGuideObject* g = Load("eidx/apo4010x.sef");
  ASSERT_NE(g, nullptr);
  // .ELMS: 2=N0,1,6 ; 143=ID,3,3 ; 353=ID,2,2
  struct Element {
    const char *id, *type;
    int32_t min, max;
  } elements[] = {{"2", "N0", 1, 6}, {"143", "ID", 3, 3}, {"353", "ID", 2, 2}, {"3", "AN", 1, 60}};
  for (const Element& e : elements) {
    const ElementDefinition* def = nullptr;
    ASSERT_EQ(g->LookupElement(e.id, def), 0u);
    ASSERT_NE(def, nullptr) << e.id;
    EXPECT_EQ(def->id, e.id);
    EXPECT_EQ(def->dataType, e.type);
    EXPECT_EQ(def->minLength, e.min);
    EXPECT_EQ(def->maxLength, e.max);
    const ElementDefinition* again = nullptr;
    g->LookupElement(e.id, again);
    EXPECT_EQ(again, def);  // kept, not read again
  }
  const ElementDefinition* none = nullptr;
  // An unknown id still returns 0 and only the pointer stays null, so a caller has to test both
  // the return code and the pointer.
  EXPECT_EQ(g->LookupElement("99999", none), 0u) << (host.exceptions.empty() ? "" : host.exceptions.back());
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(host.serverErrors.empty());  // an unknown key is no error

  // .CODES: 8=E,R ; 353=00:08,10:22,...,5C,... with an implementation for 850.
  CInternalCodesTable* codes = g->CodesTable();
  // IsCode has three answers: 1 for a listed code, 0 for a value missing from the list, -1 when
  // the element has no list at all. Values are compared whole: "E" and "R" are codes of element 8,
  // "ER" is not.
  EXPECT_EQ(codes->IsCode("8", "E"), 1);
  EXPECT_EQ(codes->IsCode("8", "R"), 1);
  EXPECT_EQ(codes->IsCode("8", "X"), 0);
  EXPECT_EQ(codes->IsCode("8", "ER"), 0);
  EXPECT_EQ(codes->IsCode("353", "05"), 1);  // inside the range 00:08
  EXPECT_EQ(codes->IsCode("353", "09"), 0);
  EXPECT_EQ(codes->IsCode("353", "5C"), 1);
  EXPECT_EQ(codes->IsCode("2", "1"), -1);  // no code list
  const CodeList* list = nullptr;
  ASSERT_EQ(g->LookupCodes("353", list), 0u);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->partitions.size(), 1u);
  EXPECT_EQ(list->partitions[0].values.front(), "00");
  // "%[00,06{}][00,06{}]+850/2///1": two subsets, the second used in 850.
  ASSERT_EQ(list->implementations.size(), 2u);
  // The first bracket has no "+" part and so no uses. In "850/2///1" the slashes separate
  // positions: set 850, segment ordinal 2, two empty positions, then element ordinal 1.
  EXPECT_TRUE(list->implementations[0].uses.empty());
  ASSERT_EQ(list->implementations[1].uses.size(), 1u);
  EXPECT_EQ(list->implementations[1].uses[0].transactionSet, "850");
  EXPECT_EQ(list->implementations[1].uses[0].segmentOrdinal, "2");
  EXPECT_EQ(list->implementations[1].uses[0].elementOrdinal, "1");
  EXPECT_EQ(list->implementations[1].partitions.at(0).values, (std::vector<std::string>{"00", "06"}));

  // The automation lookups take short, long and text keys alike.
  int32_t count = codes->GetCount();
  EXPECT_GT(count, 100);
  SefCodeDriver byShort(codes->GetCodes(ole::Variant(int16_t(353))));
  SefCodeDriver byLong(codes->GetCodes(ole::Variant(int32_t(353))));
  SefCodeDriver byText(codes->GetCodes(ole::Variant("353")));
  ASSERT_TRUE(byShort && byLong && byText);
  EXPECT_EQ(byShort.PartitionCount(), 1);
  EXPECT_EQ(byLong.ImplementationCount(), byText.ImplementationCount());
  EXPECT_FALSE(codes->GetCodes(ole::Variant(int32_t(40000))));  // the full number, not defined
  // A key of a refused type is both thrown and reported to the host, with the same text. The count
  // of 1 below guards against one bad key being reported twice.
  try {
    codes->GetCodes(ole::Variant(2.5));
    ADD_FAILURE() << "a double key is refused";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), codes::kGuideKeyType);
    EXPECT_EQ(e.description(), host.lastError);
  }
  EXPECT_EQ(host.CountReports(codes::kGuideKeyType), 1u);

  SefElementDriver element(g->ElementsTable()->GetElements(ole::Variant(int16_t(143))));
  EXPECT_EQ(element.DataType(), "ID");
  ole::DispatchDriver found;
  // The call answers in three places: the return code says that the lookup ran, ok that the
  // element exists, and found holds the element.
  int32_t ok = 0;
  EXPECT_EQ(g->ElementsTable()->LookupElement("353", &found, &ok), 0u);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(SefElementDriver(found.Ptr()).MaximumLength(), 2);

  // .SEGS: BEG=[353,M][92,M][324,M][328][373,M][367][587][1019][1166]
  const SegmentDefinition* beg = nullptr;
  ASSERT_EQ(g->LookupSegment("BEG", beg), 0u);
  ASSERT_NE(beg, nullptr);
  ASSERT_GE(beg->elements.size(), 5u);
  EXPECT_EQ(beg->elements[0].elementId, "353");
  EXPECT_EQ(beg->elements[0].requirement, "M");
  // The segment line carries only the id and the requirement, "[353,M]". The data type "ID" comes
  // from the element's own definition, 353=ID,2,2.
  EXPECT_EQ(beg->elements[0].dataType, "ID");
  // Neither 0 nor 1, so the first answer must have been written. The call for "ZZZ" then has to
  // replace that 1 with 0 while still returning 0.
  int32_t exists = -1;
  EXPECT_EQ(g->SegmentsTable()->SegmentExists("BEG", &exists), 0u);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(g->SegmentsTable()->SegmentExists("ZZZ", &exists), 0u);
  EXPECT_EQ(exists, 0);
  SefSegmentDriver segment(g->SegmentsTable()->GetSegments("BEG"));
  EXPECT_EQ(segment.SegmentId(), "BEG");
  EXPECT_EQ(g->SegmentsTable()->GetCount(), SefTableDriver(g->Server().GetSegmentTable()).Count());
}

TEST_F(GuideTablesTest, HipaaImplementationCodesAndComposites) {
  CImpGuideObject* g = Load("pyx12/270.4010.X092.A1.sef");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetAgency(), "X");
  // ".INI" version "004 010 X092A1": version, release, industry.
  EXPECT_EQ(g->GetVersion(), "004");
  EXPECT_EQ(g->GetRelease(), "010");
  EXPECT_EQ(g->GetIndustry(), "X092A1");
  // .ELMS 66=ID,1,2 ; .CODES 66=24,34,46,FI,MI,NI,PI,PP,SV,XV,XX,ZZ%[24,46,FI,NI,PI,XV,XX]+270/4///8...
  const ElementDefinition* def = nullptr;
  ASSERT_EQ(g->LookupElement("66", def), 0u);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->dataType, "ID");
  EXPECT_EQ(def->maxLength, 2);
  const CodeList* list = nullptr;
  ASSERT_EQ(g->LookupCodes("66", list), 0u);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->partitions.at(0).values,
            (std::vector<std::string>{"24", "34", "46", "FI", "MI", "NI", "PI", "PP", "SV", "XV", "XX", "ZZ"}));
  ASSERT_GE(list->implementations.size(), 3u);
  const CodeImplementation& first = list->implementations[0];
  ASSERT_EQ(first.uses.size(), 1u);
  EXPECT_EQ(first.uses[0].transactionSet, "270");
  EXPECT_EQ(first.uses[0].segmentOrdinal, "4");
  EXPECT_EQ(first.uses[0].elementOrdinal, "8");
  // at(0) throws if no partition was read, where an index would read past the end of the vector.
  // The subset keeps the file's order and leaves out codes of the full list such as "34" and "ZZ".
  EXPECT_EQ(first.partitions.at(0).values, (std::vector<std::string>{"24", "46", "FI", "NI", "PI", "XV", "XX"}));
  EXPECT_EQ(g->CodesTable()->IsCode("66", "ZZ"), 1);
  EXPECT_EQ(g->CodesTable()->IsCode("66", "Z"), 0);
  // The checker's question on a list the guideline gave, answered from its index.
  EXPECT_EQ(g->IsListCode(*list, "ZZ"), 1);
  EXPECT_EQ(g->IsListCode(*list, "Z"), 0);
  // The copy holds the same codes, yet gets -1: IsListCode knows a list by its identity, not by
  // its content. Pass the list that LookupCodes gave, never a copy of it.
  CodeList copy = *list;
  EXPECT_EQ(g->IsListCode(copy, "ZZ"), -1);  // not one of its lists

  EXPECT_TRUE(manager.Guides().front()->HasTransactionsetId("270"));
  CImpGuideObject* found = g;
  // An empty version does not rule the guide out: set and agency are enough to find this 004010
  // guide.
  EXPECT_EQ(manager.FindTransactionset("270", "X", "", &user, &found), 0u);
  EXPECT_EQ(found, g);
}

TEST_F(GuideTablesTest, CachesGoWithTheServer) {
  CImpGuideObject* g = Load("eidx/apo4010x.sef");
  ASSERT_NE(g, nullptr);
  const ElementDefinition* def = nullptr;
  ASSERT_EQ(g->LookupElement("143", def), 0u);
  ASSERT_NE(def, nullptr);
  const SegmentDefinition* po1 = nullptr;
  ASSERT_EQ(g->LookupSegment("PO1", po1), 0u);
  ASSERT_NE(po1, nullptr);
  const std::string implementation = g->GetStandardImplementation();
  EXPECT_FALSE(implementation.empty());
  EXPECT_EQ(g->GetStandardImplementation(), implementation);
  CImpGuideObject* found = g;
  ASSERT_EQ(manager.FindTransactionset("850", "X", "004010", &user, &found), 0u);
  // The search for 850 comes first, and the guide then knows that set; 810 was not searched for
  // and stays unknown. The second search runs with this knowledge in place and must reach the same
  // guide.
  EXPECT_TRUE(g->KnowsDefinedSet("850"));
  EXPECT_FALSE(g->KnowsDefinedSet("810"));
  EXPECT_EQ(manager.FindTransactionset("850", "X", "004010", &user, &found), 0u);
  EXPECT_EQ(found, g);
  // Pointers from earlier lookups must not be used after this call. The lookups below get the old
  // def and po1 and have to set them to null along with returning the error, so no stale
  // definition is left in the caller's hands.
  g->Close();
  host.breakOnErrors = false;
  EXPECT_EQ(g->LookupElement("143", def), codes::kGuideNoTable);
  EXPECT_EQ(def, nullptr);
  EXPECT_EQ(g->LookupSegment("PO1", po1), codes::kGuideNoTable);
  EXPECT_EQ(po1, nullptr);
  EXPECT_EQ(g->GetStandardImplementation(), "");
  EXPECT_FALSE(g->KnowsDefinedSet("850"));
  EXPECT_NE(manager.FindTransactionset("850", "X", "004010", &user, &found), 0u);
  EXPECT_EQ(g->CodesTable()->GetCount(), 0);
  EXPECT_EQ(g->CodesTable()->IsCode("8", "E"), -1);
}

TEST(GuideKept, ShortAndLongKeysAndForgetting) {
  GuideKept<std::string> kept;
  const std::string* out = nullptr;
  EXPECT_FALSE(kept.Find("N1", &out));
  // More short keys than the index has places, so that keys share them.
  std::vector<std::string> keys;
  for (int i = 0; i < 600; ++i) keys.push_back("K" + std::to_string(i));
  // Lengths of 2, 7, 8, 19 and 0 characters: the step from seven to eight and the empty text are
  // where a compact form for short keys could go wrong.
  keys.insert(keys.end(), {"N1", "1234567", "12345678", "a longer element id", ""});
  for (const std::string& key : keys)
    kept.Keep(key, key == "N1" ? nullptr : std::make_unique<std::string>("of " + key));
  // The second pass shows that finding a key neither removes nor moves what is kept, also where
  // several keys share a place.
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& key : keys) {
      out = nullptr;
      ASSERT_TRUE(kept.Find(key, &out)) << key;
      if (key == "N1") {
        EXPECT_EQ(out, nullptr);  // kept as undefined
      } else {
        ASSERT_NE(out, nullptr) << key;
        EXPECT_EQ(*out, "of " + key);
      }
    }
  }
  EXPECT_FALSE(kept.Find("K600", &out));
  // Three characters, the last a zero byte. "K1" is kept, so a comparison that pads short keys
  // with zeros and ignores their length would wrongly find this one.
  EXPECT_FALSE(kept.Find(std::string_view("K1\0", 3), &out));
  kept.clear();
  // "N1" was kept as undefined, which Find answers with true and a null pointer. After clear it
  // must be false again, or a definition that has since appeared would stay hidden.
  for (const std::string& key : keys) EXPECT_FALSE(kept.Find(key, &out)) << key;
  EXPECT_EQ(kept.size(), 0u);
}

}  // namespace
