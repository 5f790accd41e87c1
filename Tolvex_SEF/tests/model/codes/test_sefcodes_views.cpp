// Code lists seen from a position: the views that the context texts of a
// segment, composite or transaction-set position make, and the code table's
// lookups, adding and removing (which never leaves a view or an element
// pointing at a removed code list).
#include <gtest/gtest.h>

#include <string>

#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeTable.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegEleObj.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/tests/support/test_sefcodes_support.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Each test loads a guideline file into a fresh TestDocument and checks either the code table or
// the views that positions make over its code lists. This text feeds them; one test first cuts out
// its .CODES section. Expected counts and report totals follow from its lines, so a changed line
// changes assertions: 98 has two code lines, 640 is an element without a code line, and one N1
// text names QQ, which 98 does not list. Tests that save load the result into a second document,
// so writing and reading are checked against each other.
const char* const kGuideline =
    ".VER 1.6\r\n"
    ".INI\r\n"
    "TEST,,004 010,X,X12-4010,Code views\r\n"
    ".PUBLIC\r\n"
    ".SEGS\r\n"
    "BEG=[353,M][92,M]\r\n"
    "N1=[98,M][C001]\r\n"
    ".COMS\r\n"
    "C001=[355,M][1018]\r\n"
    ".ELMS\r\n"
    "353=ID,2,2\r\n"
    "92=ID,2,2\r\n"
    "98=ID,2,3\r\n"
    "355=ID,2,2\r\n"
    "1018=R,1,15\r\n"
    "640=ID,2,2\r\n"
    ".CODES\r\n"
    "353=00,01,05\r\n"
    "98=BT,ST|ZZ\r\n"
    "355=01,02\r\n"
    "92=AA\r\n"
    "98=XX\r\n"
    ".TEXT,SEGS\r\n"
    "N1~1~ST~1~0,0,Ship to note\r\n"
    "N1~1~ST~1~0,1,Ship to level 2\r\n"
    "N1~1~ZZ~2~0,0,Mutually defined\r\n"
    "N1~1~QQ~1~0,0,No such code\r\n"
    ".TEXT,COMS\r\n"
    "C001~1~02~1~0,0,Component code note\r\n";

// Returns the path to hand to Load. A caller that changes the text passes its own file name, so
// the default file keeps the content the other tests expect. The checks are EXPECT and not ASSERT
// because gtest's ASSERT macros return without a value and do not compile in a function that
// returns a string.
std::string WriteGuideline(const std::string& text = kGuideline, const std::string& name = "sefcodes_views.sef") {
  const std::string path = TempPath() + name;
  File f;
  EXPECT_TRUE(f.Open(path, File::kWrite));
  EXPECT_TRUE(f.Write(text));
  EXPECT_TRUE(f.Close());
  return path;
}

// Gives null if the document's code table is of another class; the first test asserts on that, the
// others use the pointer directly.
CoCodeTable* Codes(TestDocument& d) { return dynamic_cast<CoCodeTable*>(d->GetCodeTable()); }

}  // namespace

TEST(CodeTable, LinesLookupsAndTheKeptSection) {
  TestDocument d;
  ASSERT_GE(d.Load(WriteGuideline()), 0);
  CoCodeTable* table = Codes(d);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Count(), 4);  // the second line of 98 is dropped
  EXPECT_EQ(d.host->CountSevere(), 0);
  CoCode* code = nullptr;
  std::string error;
  // A whole number is taken as an element id, so 98 and "98" reach the same object, which the
  // pointer comparison below checks.
  EXPECT_EQ(table->GetCodes(ole::Variant(int32_t{98}), &code, &error), 0);
  ASSERT_NE(code, nullptr);
  // "|" in a code line starts a new partition and "," separates values within one: BT,ST|ZZ
  // becomes (BT,ST)(ZZ).
  EXPECT_EQ(DescribeCode(*code), "id=98 partitioned=1 parts=(BT,ST)(ZZ)");
  CoCode* byText = nullptr;
  table->GetCodes(ole::Variant("98"), &byText, &error);
  EXPECT_EQ(byText, code);
  table->GetCodes(ole::Variant(int16_t{353}), &byText, &error);
  EXPECT_EQ(byText->GetElementId(), "353");
  table->GetCodes(ole::Variant(int32_t{2}), &byText, &error);  // an id, not a position
  EXPECT_EQ(byText, nullptr);
  // A fractional key is refused with a negative status, one report and a filled error text; it is
  // not rounded to an id.
  EXPECT_LT(table->GetCodes(ole::Variant(1.5), &byText, &error), 0);
  EXPECT_EQ(d.host->CountReports(12246), 1);
  EXPECT_FALSE(error.empty());
  // Unlike GetCodes, this goes by position, counted from 1: 353 is first and 98 second, as in the
  // guideline.
  table->GetCodesByNum(2, &byText);
  EXPECT_EQ(byText, code);
  // Linked both ways by the matching pass.
  auto* elements = dynamic_cast<CoElementTable*>(d->GetElementTable());
  ASSERT_NE(elements, nullptr);
  // The list and its element hold pointers to each other, so both directions are checked; removal
  // has to clear the element's side.
  EXPECT_EQ(code->GetElement(), elements->GetElement("98"));
  EXPECT_EQ(elements->GetElement("98")->GetCode(), code);

  // The section alone: the code list lines in position order with CR LF.
  const std::string path = TempPath() + "sefcodes_views.codes";
  EXPECT_EQ(table->Save(path), 0);
  std::string saved;
  ASSERT_TRUE(ReadWholeFile(path, saved));
  EXPECT_EQ(saved, "353=00,01,05\r\n98=BT,ST|ZZ\r\n355=01,02\r\n92=AA\r\n");
  RemoveFile(path);
}

TEST(CodeTable, AddCodeAndRemoveCodeByNum) {
  TestDocument d;
  ASSERT_GE(d.Load(WriteGuideline()), 0);
  CoCodeTable* table = Codes(d);
  // Two refusals with different reports: 9999 is not among the .ELMS lines, and 98 already has a
  // code list. 640 is accepted because it is a known element without one.
  EXPECT_LT(table->AddCode("9999"), 0);
  EXPECT_EQ(d.host->CountReports(13224), 1);
  EXPECT_LT(table->AddCode("98"), 0);
  EXPECT_EQ(d.host->CountReports(13223), 1);
  EXPECT_EQ(table->AddCode("640"), 0);
  ASSERT_EQ(table->Count(), 5);
  CoCode* added = nullptr;
  table->GetCode("640", &added);
  ASSERT_NE(added, nullptr);
  // A new list starts with one partition that holds no values, so code that asks for partition 1
  // finds it at once.
  EXPECT_EQ(added->GetPartitionCount(), 1);
  EXPECT_EQ(added->GetPartition(1)->GetValueCount(), 0);

  // Saved with the guideline and read back.
  const std::string saved = TempPath() + "sefcodes_views_saved.sef";
  ASSERT_GE(d->SaveToFile(saved), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(saved, text));
  // The empty list is written as "%" after the equal sign. The reload at the end of this test
  // shows that such a line is also read back as a code list.
  EXPECT_NE(text.find("\r\n640=%\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\r\n98=XX"), std::string::npos) << "the dropped line is not written";

  // Removing position 1 (353): 98 moves up and 353's line leaves the file.
  auto* elements = dynamic_cast<CoElementTable*>(d->GetElementTable());
  // Positions are not stable: after this call every later list is one lower, so 98 goes from 2 to
  // 1. Fetch positions again after a removal.
  EXPECT_EQ(table->RemoveCodeByNum(1), 0);
  EXPECT_EQ(table->Count(), 4);
  CoCode* first = nullptr;
  table->GetCodesByNum(1, &first);
  EXPECT_EQ(first->GetElementId(), "98");
  EXPECT_EQ(elements->GetElement("353")->GetCode(), nullptr) << "the element forgets a removed code list";
  ASSERT_GE(d->SaveToFile(saved), 0);
  ASSERT_TRUE(ReadWholeFile(saved, text));
  EXPECT_EQ(text.find("353=00"), std::string::npos);
  EXPECT_NE(text.find("\r\n98=BT,ST|ZZ\r\n"), std::string::npos);
  // Only four lists are left, so position 9 names nothing; the call still returns 0 and changes
  // nothing.
  EXPECT_EQ(table->RemoveCodeByNum(9), 0);
  EXPECT_EQ(table->Count(), 4);

  // The four lists expected here are 98, 355, 92 and the added 640. No severe report may come from
  // the "%" line or from the gap 353 left.
  TestDocument again;
  ASSERT_GE(again.Load(saved), 0);
  EXPECT_EQ(again.host->CountSevere(), 0);
  EXPECT_EQ(Codes(again)->Count(), 4);
  RemoveFile(saved);
}

TEST(CodeTable, AddCodeToAGuidelineWithoutCodes) {
  std::string text = kGuideline;
  // The cut runs from the .CODES header up to, but not including, .TEXT,SEGS, so the header goes
  // too and the text sections stay whole.
  const size_t from = text.find(".CODES\r\n"), to = text.find(".TEXT,SEGS");
  text.erase(from, to - from);
  TestDocument d;
  ASSERT_GE(d.Load(WriteGuideline(text, "sefcodes_nocodes.sef")), 0);
  // The table exists, with no entries, even when the guideline has no .CODES section, so AddCode
  // can be called on it directly.
  ASSERT_EQ(Codes(d)->Count(), 0);
  EXPECT_EQ(Codes(d)->AddCode("92"), 0);
  const std::string saved = TempPath() + "sefcodes_nocodes_saved.sef";
  ASSERT_GE(d->SaveToFile(saved), 0);
  std::string written;
  ASSERT_TRUE(ReadWholeFile(saved, written));
  // With no section to extend, saving has to write the .CODES header itself, with the new line
  // directly under it.
  EXPECT_NE(written.find("\r\n.CODES\r\n92=%\r\n"), std::string::npos) << written;
  TestDocument again;
  ASSERT_GE(again.Load(saved), 0);
  EXPECT_EQ(again.host->CountSevere(), 0);
  EXPECT_EQ(Codes(again)->Count(), 1);
  RemoveFile(saved);
}

TEST(CodeViews, SegmentAndCompositePositions) {
  TestDocument d;
  ASSERT_GE(d.Load(WriteGuideline()), 0);
  auto* segments = dynamic_cast<CoSegmentTable*>(d->GetSegmentTable());
  ASSERT_NE(segments, nullptr);
  CoSegment* n1 = segments->GetSegment("N1");
  ASSERT_NE(n1, nullptr);
  CoSegEleObj* position = n1->GetElementByOrdinal("1");
  ASSERT_NE(position, nullptr);
  // The views come from the context texts: N1~1~ST~1~0,0 belongs to segment N1, element 1, code
  // ST, partition 1. The position hands out a base pointer, hence the cast.
  auto* views = dynamic_cast<CoSegCodeObj*>(position->GetCodeViews());
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(views->GetElementId(), "98");
  EXPECT_FALSE(views->IsSetContext());
  EXPECT_EQ(views->GetImplementationCount(), 0);
  EXPECT_EQ(views->GetImplementationByNumber(1), nullptr);
  // Both partitions of BT,ST|ZZ have a view here, since ST has texts in partition 1 and ZZ has one
  // in partition 2.
  EXPECT_EQ(views->GetPartitionCount(), 2);
  CoSegCodePartObj* one = views->GetPartition(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetNumber(), 1);
  EXPECT_EQ(one->GetElementId(), "98");
  // Partition 1 of the code list holds BT and ST, but only ST has texts at this position, so the
  // view counts one value.
  EXPECT_EQ(one->GetValueCount(), 1);
  CoSegCodeValueObj* st = one->GetValues(ole::Variant("ST"));
  ASSERT_NE(st, nullptr);
  // Text looks a value up by its code, a whole number by its position among the viewed values. ST
  // is therefore number 1 here and number 2 finds nothing.
  EXPECT_EQ(one->GetValues(ole::Variant(int32_t{1})), st);
  EXPECT_EQ(one->GetValues(ole::Variant(int16_t{2})), nullptr);
  EXPECT_EQ(st->GetCode(), "ST");
  // The ordinal is the place in the code list, where ST follows BT, and not the place in the view,
  // where ST comes first.
  EXPECT_EQ(st->GetOrdinal(), 2);
  EXPECT_EQ(st->GetElementId(), "98");
  EXPECT_EQ(st->GetPartitionNumber(), 1);
  // The two texts end in 0,0 and 0,1, which read as the level 1 and level 2 notes.
  EXPECT_EQ(st->GetTextCount(), 2);
  EXPECT_EQ(st->GetText("level 1 note"), "Ship to note");
  EXPECT_EQ(st->GetText("level 2 note"), "Ship to level 2");
  EXPECT_EQ(st->GetTextByNum(1)->GetText(), "Ship to note");
  // A text of the position changes through the view.
  st->SetText("level 1 note", "Changed");
  EXPECT_EQ(st->GetText("level 1 note"), "Changed");
  // This value view takes no text of the kind "purpose"; the call gives no status, so the refusal
  // shows only in the empty text read back.
  st->SetText("purpose", "Refused");
  EXPECT_EQ(st->GetText("purpose"), "");
  EXPECT_EQ(views->GetPartition(2)->GetValues(ole::Variant("ZZ"))->GetText("level 1 note"), "Mutually defined");
  // The code of the last text is not in the list: reported, nothing made.
  EXPECT_EQ(d.host->CountReports(12498), 1);
  EXPECT_EQ(d.host->CountReports(12546), 0) << "segment positions do not report the code itself";
  // Here a fractional key throws besides being reported, whereas the code table's GetCodes answers
  // the same kind of key with a negative status.
  EXPECT_THROW(one->GetValues(ole::Variant(2.5)), ole::DispatchException);
  EXPECT_EQ(d.host->CountReports(12243), 1);

  auto* composites = dynamic_cast<CoCompositeTable*>(d->GetCompositeTable());
  ASSERT_NE(composites, nullptr);
  CoSegEleObj* component = composites->GetComposite("C001")->GetElementByOrdinal("1");
  auto* componentViews = dynamic_cast<CoSegCodeObj*>(component->GetCodeViews());
  ASSERT_NE(componentViews, nullptr);
  // The ending 0,0 means "definition" on a composite's component but "level 1 note" on a segment's
  // element, so the kind name depends on the position.
  EXPECT_EQ(componentViews->GetPartition(1)->GetValues(ole::Variant("02"))->GetText("definition"),
            "Component code note");
  // Positions without code texts have no views.
  EXPECT_EQ(n1->GetElementByOrdinal("2")->GetCodeViews(), nullptr);

  // Removing the code list empties the views over it.
  CoCodeTable* table = Codes(d);
  // Removal goes by position, so the list of 98 is searched for by its id first. The break
  // matters: removing shifts the later lists and lowers Count().
  for (int32_t n = 1; n <= table->Count(); ++n) {
    CoCode* c = nullptr;
    table->GetCodesByNum(n, &c);
    if (c->GetElementId() == "98") {
      EXPECT_EQ(table->RemoveCodeByNum(n), 0);
      break;
    }
  }
  // The view object outlives its code list and answers as empty: no list, no id, no partitions.
  // Callers that keep a view must expect this after a removal.
  EXPECT_EQ(views->GetCodeList(), nullptr);
  EXPECT_EQ(views->GetElementId(), "");
  EXPECT_EQ(views->GetPartitionCount(), 0);
  EXPECT_EQ(views->GetPartition(1), nullptr);
}

TEST(CodeViews, SetPositionContext) {
  TestDocument d;
  ASSERT_GE(d.Load(WriteGuideline()), 0);
  CoCode* code = nullptr;
  Codes(d)->GetCode("353", &code);
  ASSERT_NE(code, nullptr);
  CoTextSetsTable* texts = d->GetTextSetsTable();
  // Four cases for element 353 (00,01,05): two notes on 01 whose endings 0,0 and 00,0 differ only
  // as text, a code 77 the list lacks, and a text whose ending 3,0 points into a code set.
  ASSERT_GE(texts->ProcessLine("850~1~1~01~1~0,0,Set note on 01", 90), 0);
  ASSERT_GE(texts->ProcessLine("850~1~1~01~1~00,0,Second set note", 91), 0);
  ASSERT_GE(texts->ProcessLine("850~1~1~77~1~0,0,Missing code", 92), 0);
  ASSERT_GE(texts->ProcessLine("850~1~1~05~1~3,0,In a code set", 93), 0);

  // A bare object takes the place of a real set position, so ForPosition is tested without loading
  // a transaction set.
  CInternalObject position(nullptr);
  // The slot owns the view. The first call fills it and a repeated call returns the same object,
  // so pointers handed out earlier stay good while the slot lives.
  std::unique_ptr<CoSegCodeObj> slot;
  CoSegCodeObj* views = CoSegCodeObj::ForPosition(slot, nullptr, d.doc.get(), &position, true, code, texts);
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(CoSegCodeObj::ForPosition(slot, nullptr, d.doc.get(), &position, true, code, texts), views);
  EXPECT_TRUE(views->IsSetContext());
  std::unique_ptr<CoSegCodeObj> none;
  // Without a code list there is nothing to view, so the result is null.
  EXPECT_EQ(CoSegCodeObj::ForPosition(none, nullptr, d.doc.get(), &position, true, nullptr, texts), nullptr);

  // A code that partition 1 lacks, before any code of it matched: both
  // warnings, and no partition view.
  int32_t found = 0;
  CoTextObj* missing = texts->GetTextObject("850~1~1~77~1~0,0");
  ASSERT_NE(missing, nullptr);
  missing->DescribeKind(1);
  EXPECT_LT(views->MatchText(missing, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(d.host->CountReports(12546), 1);
  EXPECT_EQ(d.host->CountReports(12501), 1);
  EXPECT_EQ(views->GetPartition(1), nullptr);

  // Both keys exist in the text table because they differ as strings, yet they name the same kind.
  // Matching the second returns 0 all the same, so the status does not tell whether a text was
  // attached.
  for (const char* key : {"850~1~1~01~1~0,0", "850~1~1~01~1~00,0"}) {
    CoTextObj* t = texts->GetTextObject(key);
    ASSERT_NE(t, nullptr) << key;
    t->DescribeKind(1);
    EXPECT_EQ(views->MatchText(t, &found), 0);
  }
  CoSegCodeValueObj* v = views->GetPartition(1)->GetValues(ole::Variant("01"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetTextCount(), 1) << "the first text of a kind wins";
  EXPECT_EQ(v->GetText("set note"), "Set note on 01");

  // Now partition 1's view stands: the missing code is looked for there.
  EXPECT_EQ(views->MatchText(missing, &found), 0);
  EXPECT_EQ(d.host->CountReports(12546), 2);
  EXPECT_EQ(d.host->CountReports(12501), 1);
  // A text for a code set finds no view there (positions show no code sets).
  CoTextObj* inSet = texts->GetTextObject("850~1~1~05~1~3,0");
  ASSERT_NE(inSet, nullptr);
  EXPECT_EQ(views->MatchText(inSet, &found), 0);
  EXPECT_EQ(found, 0);
  // Still only 01 has a view: neither 77 nor the code set text for 05 added one, although 05 is in
  // the code list.
  EXPECT_EQ(views->GetPartition(1)->GetValueCount(), 1);
  EXPECT_EQ(CoSegCodeValueObj::GetKindDigit("Purpose"), "6");
  EXPECT_EQ(CoSegCodeValueObj::GetKindDigit("set comment"), "2");
  // An unknown kind gives an empty string and not an error, so callers have to test for it.
  EXPECT_EQ(CoSegCodeValueObj::GetKindDigit("other"), "");

  // A partition the code list lacks is not added to it by a text.
  CoSegCodePartObj* part = nullptr;
  CoSegCodeValueObj* value = nullptr;
  // List 353 has a single partition. Asking for number 5 leaves value null, and the count below
  // shows that looking did not create one.
  views->MakeValueView(5, "00", &part, &value);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(code->GetPartitionCount(), 1);
}

TEST(CodeValue, TextsFromTheElementTextSection) {
  TestDocument d;
  ASSERT_GE(d.Load(WriteGuideline()), 0);
  CoCode* code = nullptr;
  Codes(d)->GetCode("355", &code);
  CoCodeValue* v = code->GetPartition(1)->FindValue("01");
  ASSERT_NE(v, nullptr);
  // The guideline has no .TEXT,ELMS section, so the value starts without texts; what the component
  // note says about 02 belongs to C001's position.
  EXPECT_EQ(v->GetTextCount(), 0);
  // A new text becomes a .TEXT,ELMS record under the value's key.
  EXPECT_EQ(v->SetText("definition", "Mutual code"), 0);
  EXPECT_EQ(v->GetText("definition"), "Mutual code");
  EXPECT_EQ(v->GetTextCount(), 1);
  // The key is made of element id, code value, partition number and text ending: 355, 01, 1 and
  // 0,0.
  ASSERT_NE(d->GetTextElmsTable()->GetTextObject("355~01~1~0,0"), nullptr);
  // A second text of the same kind replaces the first under the same key and adds no second
  // record.
  EXPECT_EQ(v->SetText("definition", "Changed"), 0);
  EXPECT_EQ(d->GetTextElmsTable()->GetTextObject("355~01~1~0,0")->GetText(), "Changed");
  // The status is 0 although nothing is stored, so the count below is what shows the refusal.
  EXPECT_EQ(v->SetText("name or title", "No digit"), 0);
  EXPECT_EQ(v->GetTextCount(), 1) << "a kind without a digit is not stored";
  CoTextObj* t = nullptr;
  v->GetTextByNum(1, &t);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetText(), "Changed");
  EXPECT_EQ(v->GetDescription(), "");  // no name or title, no dictionary

  // The new text is saved with the guideline and attached again on loading.
  const std::string saved = TempPath() + "sefcodes_texts_saved.sef";
  ASSERT_GE(d->SaveToFile(saved), 0);
  TestDocument again;
  ASSERT_GE(again.Load(saved), 0);
  EXPECT_EQ(again.host->CountSevere(), 0);
  CoCode* reread = nullptr;
  Codes(again)->GetCode("355", &reread);
  ASSERT_NE(reread, nullptr);
  // The value is found again through the key alone, so this fails if either the saved record or
  // the attaching on load goes wrong.
  EXPECT_EQ(reread->GetPartition(1)->FindValue("01")->GetText("definition"), "Changed");
  RemoveFile(saved);
}
