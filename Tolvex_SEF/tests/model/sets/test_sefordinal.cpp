// Ordinal paths: every form, what is left after the path, the path text,
// descriptions, building from parts (which must read back the same), and
// the reports of bad paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/sets/oOrdinal.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"

using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {
// COrdinalPath::Parse takes the parts out of a path and SetParts makes a path from parts. The
// first test runs them in a circle, text to parts to text to parts, so neither can change alone;
// the second checks that each bad path fails with a single report. This helper joins the six parts
// with "|" so that one comparison also covers the empty ones: //N1//03-01 gives "||N1|03|01|".
std::string Parts(const COrdinalPath& p) {
  return p.GetSetId() + "|" + p.GetSegmentOrdinal() + "|" + p.GetSegmentId() + "|" + p.GetCompositePart() + "|" +
         p.GetElementOrdinal() + "|" + p.GetDictionaryElementId();
}
}  // namespace

TEST(SefOrdinalPath, FormsPartsRestAndDescriptions) {
  struct Case {
    const char* text;
    const char* parts;
    char current;
    const char* rest;
    const char* pathText;
    const char* description;
    const char* built;
  };
  const Case cases[] = {
      {"850/010///02=X", "850|010|||02|", '=', "X", "850/010///02",
       "Transaction Set 850 Ordinal 010, Element Ordinal 02", "850/010///02"},
      {"ORDERS/0020///03-01=", "ORDERS|0020||03|01|", '=', "", "ORDERS/0020///03-01",
       "Message ORDERS Ordinal 0020, Element Ordinal 03, Sub-Element Ordinal 01", "ORDERS/0020///03-01"},
      {"//BEG//02=", "||BEG||02|", '=', "", "//BEG//02", "Dictionary Segment Id BEG, Element Ordinal 02", "//BEG//02"},
      // segment ids may hold digits after their first letter
      {"//N1//03-01=A", "||N1|03|01|", '=', "A", "//N1//03-01",
       "Dictionary Segment Id N1, Element Ordinal 03, Sub-Element Ordinal 01", "//N1//03-01"},
      {"//BEG//=", "||BEG|||", '=', "", "//BEG//", "Dictionary Segment Id BEG", "//BEG//"},
      {"///C001/02=", "|||C001|02|", '=', "", "///C001/02", "Dictionary Composite Id C001, Sub-Element Ordinal 02",
       "///C001/02"},
      {"///C001/=", "|||C001||", '=', "", "///C001/", "Dictionary Composite Id C001", "///C001/"},
      {"///353/=", "|||||353", '=', "", "///353/", "Dictionary Element Id 353", "///353/"},
      {"850/010///=", "850|010||||", '=', "", "850/010///", "Transaction Set 850 Ordinal 010", "850/010///"},
      // a composite position without a component, and a set path ending in "/"
      {"850/010///03-=", "850|010||03||", '=', "", "850/010///03-", "Transaction Set 850 Ordinal 010", "850/010///03-"},
      {"850/010///03/=", "850|010||||03", '=', "", "850/010///03/", "Transaction Set 850 Ordinal 010", "850/010///03/"},
      {"//BEG//03-=", "||BEG|03||", '=', "", "//BEG//03-", "Dictionary Segment Id BEG", "//BEG//03-"},
      {"850/4///2", "850|4|||2|", '2', "", "850/4///", "Transaction Set 850 Ordinal 4, Element Ordinal 2", "850/4///2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestDocument d;
    CSetsReporter pathReporter(nullptr, d.doc.get());
    COrdinalPath path(3, &pathReporter);
    std::string text = c.text;
    // This form of Parse takes the current character apart from the rest of the text and updates
    // both, so the caller can go on reading where the path ended.
    char current = text[0];
    std::string rest = text.substr(1);
    ASSERT_EQ(path.Parse(current, rest), 0);
    EXPECT_EQ(Parts(path), c.parts);
    // After a path that ends in "=", that character is current and only what follows it is left,
    // such as "X". When the text runs out first, as in 850/4///2, the last character stays current
    // and the rest is empty.
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(path.GetPathText(), c.pathText);
    EXPECT_EQ(path.GetDescription(), c.description);

    // Built from the parts, the path reads back to the same parts.
    COrdinalPath built(0, nullptr);
    const std::string out =
        built.SetParts(path.GetSetId(), path.GetSegmentOrdinal(), path.GetSegmentId(), path.GetCompositePart(),
                       path.GetElementOrdinal(), path.GetDictionaryElementId());
    EXPECT_EQ(out, c.built);
    CSetsReporter againReporter(nullptr, d.doc.get());
    COrdinalPath again(0, &againReporter);
    size_t pos = 0;
    // The equal sign is needed for the reading back: ///C001/ alone is refused as ending too
    // early, while ///C001/= is accepted.
    const std::string withTail = out + "=";
    ASSERT_EQ(again.Parse(withTail, pos), 0);
    // Comparing parts and not text shows that SetParts lost nothing, such as the "-" in 03- that
    // marks a composite position without a component.
    EXPECT_EQ(Parts(again), Parts(path));
    EXPECT_EQ(d.host->reports.size(), 0u);
  }
  COrdinalPath none(0, nullptr);
  // With all parts empty there is no path form to choose, and both the path and its description
  // are empty.
  EXPECT_EQ(none.SetParts("", "", "", "", "", ""), "");
  EXPECT_EQ(none.GetDescription(), "");
}

TEST(SefOrdinalPath, BadPathsAreReported) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  const Case cases[] = {
      {"850/010//02", 0x400030E0}, {"850/01A", 0x400030D9},
      {"850", 0x400030D6},         {"850/010///02-03-04", 0x400030E2},
      {"a50/", 0x400030E3},        {"85x/", 0x400030D7},
      {"850/", 0x400030D8},        {"850/x", 0x400030D9},
      {"/", 0x400030DA},           {"/x", 0x400030D7},
      {"//", 0x400030DB},          {"//1", 0x400030DC},
      {"//BEG", 0x400030D8},       {"//BE-", 0x400030D9},
      {"//1N", 0x400030DC},        {"///", 0x400030DE},
      {"///-", 0x400030DD},        {"///C001", 0x400030DE},
      {"850/010/", 0x400030DF},    {"//BEG/", 0x400030DF},
      {"//BEG/x", 0x400030E0},     {"///C001/", 0x400030E1},
      {"ORDERS", 0x400030D6},      {"OR1", 0x400030D7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new document for each case, so that exactly one report can be demanded: a bad path must
    // not set off further ones.
    TestDocument d;
    CSetsReporter pathReporter(nullptr, d.doc.get());
    COrdinalPath path(12, &pathReporter);
    const std::string text = c.text;
    // This form of Parse reads from a position in the whole string, unlike the one that takes a
    // current character and a rest.
    size_t pos = 0;
    EXPECT_LT(path.Parse(text, pos), 0);
    ASSERT_EQ(d.host->reports.size(), 1u);
    // Reports carry the status without its top hex digit, so 0x400030E0 is expected as 0x30E0,
    // which is 12512.
    EXPECT_EQ(d.host->reports[0].number, c.code & 0x0FFFFFFFu);
    EXPECT_EQ(d.host->reports[0].severity, 3);
    // The report quotes the text without its first character, then the line number given to the
    // constructor: a50/ is reported as "50/" and "12".
    EXPECT_EQ(d.host->reports[0].args, (std::vector<std::string>{text.substr(1), "12"}));
  }
  // Nothing to read at all.
  TestDocument d;
  CSetsReporter pathReporter(nullptr, d.doc.get());
    COrdinalPath path(1, &pathReporter);
  size_t pos = 0;
  // An empty string has no first character to look at; Parse has to fail here and not read past
  // the end.
  EXPECT_LT(path.Parse(std::string(), pos), 0);
}
