// .OBJVARS and .VALREFS: lines, keys, writing back, refused lines, and
// changing a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/sets/oObjVar.h"
#include "Tolvex_SEF/model/sets/oValRef.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"

using namespace tolvex::sef;
using namespace tolvex::sef::testing;

// Lines go straight into each table's ProcessLine, without a guideline file, and are checked by
// lookup, by the parts of the path and by the text that FormatLine writes back. An object variable
// is found by the name after the equal sign, a value reference by the path before it. Both keys
// are settled when the line is read, so later setters change what an entry holds but not how it is
// found.
TEST(SefObjVar, LinesKeysAndWritingBack) {
  TestDocument d;
  auto* table = dynamic_cast<CoObjVarsTable*>(d->GetObjVarsTable());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->ProcessLine("850/010///02=PONumber", 5), 0);
  CoObjVar* var = nullptr;
  EXPECT_EQ(table->GetObjectVariable("PONumber", &var), 0);
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(var->GetParts().setId, "850");
  EXPECT_EQ(var->GetParts().segmentOrdinal, "010");
  EXPECT_EQ(var->GetParts().elementOrdinal, "02");
  EXPECT_EQ(var->GetOrdinalPath(), "Transaction Set 850 Ordinal 010, Element Ordinal 02");
  EXPECT_EQ(var->GetValue(), "");
  std::string out;
  var->FormatLine(out, 0);
  EXPECT_EQ(out, "850/010///02=PONumber");

  // Every path form, and a name that holds "=" and blanks.
  const char* lines[] = {"//N1//03-01=Name", "///C040/02=Comp", "///353/=Elem", "ORDERS/0020///03-01=A=B C",
                         "850/4///=Whole"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(table->ProcessLine(line, 6), 0);
    // An accepted line goes to the end, and positions count from 1, so Count() is the number of
    // the newest entry.
    CoObjVar* v = table->GetObjectVariableByNum(table->Count());
    // The string is reused on each pass, so the comparison also shows that FormatLine replaces its
    // content and does not append.
    v->FormatLine(out, 1);
    EXPECT_EQ(out, line);
  }
  // Only the first equal sign ends the path: 03-01=A=B C gives the name "A=B C".
  EXPECT_NE(table->GetObjectVariable("A=B C"), nullptr);

  // A second line of a name is dropped; the variable and value setters keep the key.
  EXPECT_EQ(table->ProcessLine("850/1///1=PONumber", 7), 0);
  EXPECT_EQ(table->GetObjectVariable("PONumber")->GetParts().segmentOrdinal, "010");
  var->SetVariable("Other");
  var->SetValue("X1");
  EXPECT_EQ(table->GetObjectVariable("PONumber"), var);
  EXPECT_EQ(var->GetValue(), "X1");
  EXPECT_EQ(var->SetOrdinalPath("ORDERS/0010///01"), 0);
  EXPECT_EQ(var->GetOrdinalPath(), "Message ORDERS Ordinal 0010, Element Ordinal 01");
  // A path that cannot be read leaves the old parts in place, so the set id is still ORDERS.
  EXPECT_LT(var->SetOrdinalPath("850/x"), 0);
  EXPECT_EQ(var->GetParts().setId, "ORDERS");
  // The host records the number without the top hex digit: 0x400030D9 becomes 0x30D9, which is
  // 12505.
  EXPECT_EQ(d.host->CountReports(0x400030D9u & 0x0FFFFFFF), 1);
}

TEST(SefValRef, LinesKeysAndWritingBack) {
  TestDocument d;
  auto* table = dynamic_cast<CoValRefsTable*>(d->GetValRefsTable());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->ProcessLine("///353/=V1", 3), 0);
  EXPECT_EQ(table->ProcessLine("850/010///03-01=V2", 4), 0);
  CoValRef* ref = nullptr;
  table->GetValRef("///353/", &ref);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetDictionaryElementId(), "353");
  EXPECT_EQ(ref->GetValue(), "V1");
  EXPECT_EQ(ref->GetOrdinalPath(), "Dictionary Element Id 353");
  std::string out;
  ref->FormatLine(out, 0);
  EXPECT_EQ(out, "///353/=V1");
  table->GetValRef("850/010///03-01", &ref);
  ASSERT_NE(ref, nullptr);
  ref->FormatLine(out, 0);
  EXPECT_EQ(out, "850/010///03-01=V2");

  // Setting the path changes the parts, not the key; setting the value makes no link.
  EXPECT_EQ(ref->SetOrdinalPath("ORDERS/0010///01"), 0);
  EXPECT_EQ(ref->GetSetId(), "ORDERS");
  // The new path replaces all the parts: the 03 of the old 03-01 is gone and not left over.
  EXPECT_EQ(ref->GetCompositePart(), "");
  CoValRef* again = nullptr;
  table->GetValRef("850/010///03-01", &again);
  EXPECT_EQ(again, ref);
  ref->SetValue("V9");
  EXPECT_EQ(ref->GetValue(), "V9");
  // The entry also keeps its position: it was the second line read and is still number 2.
  EXPECT_EQ(table->GetValRefByNum(2), ref);
  EXPECT_EQ(d.host->reports.size(), 0u);
}

TEST(SefObjVarValRef, LinesWithoutEqualSignAreRefused) {
  struct Case {
    const char* line;
    uint32_t valref;
    uint32_t objvar;
  };
  const Case cases[] = {
      {"850/010///02", 12517, 12519},
      {"850/010///02:V1", 12517, 12519},
      {"///353/", 12517, 12519},
      {"850/010//02=V1", 12512, 12512},
      {"", 12515, 12515},
      {"//BEG//02 =V", 12517, 12519},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new document for each case keeps the report indexes fixed: 0 comes from the value
    // reference table and 1 from the object variable table, in the order of the two calls.
    TestDocument d;
    auto* valrefs = dynamic_cast<CoValRefsTable*>(d->GetValRefsTable());
    auto* objvars = dynamic_cast<CoObjVarsTable*>(d->GetObjVarsTable());
    EXPECT_LT(valrefs->ProcessLine(c.line, 8), 0);
    EXPECT_LT(objvars->ProcessLine(c.line, 8), 0);
    EXPECT_EQ(valrefs->Count(), 0);
    EXPECT_EQ(objvars->Count(), 0);
    ASSERT_EQ(d.host->reports.size(), 2u);
    // A path that is itself bad gives both tables the same number, as with 12512; only the missing
    // equal sign has a number for each table.
    EXPECT_EQ(d.host->reports[0].number, c.valref);
    EXPECT_EQ(d.host->reports[1].number, c.objvar);
    if (c.valref == 12517) {
      // The second argument is the line number passed to ProcessLine.
      EXPECT_EQ(d.host->reports[0].args, (std::vector<std::string>{"", "8"}));
    }
  }
}
