// The eight code tables without a UN/EDIFACT directory: their codes, string
// numbers and the texts the program carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/dictionaries/DictionaryStrings.h"
#include "editor/tests/dictionaries/dictionary_test_support.h"

namespace tolvex::editor::testing {
namespace {

// The expected extent of one table. The fields depend on each other: count is lastId - firstId + 1
// less the skipped numbers, so adding a code to a table means changing more than one of them.
struct TableShape {
  TableKind table;
  size_t count;
  const char* firstCode;
  uint32_t firstId;
  const char* lastCode;
  uint32_t lastId;
  // Numbers between firstId and lastId that no code takes. They must stand in rising order,
  // because the test compares them with a list gathered entry by entry.
  std::vector<uint32_t> skipped;
};

// Some tests below expect empty texts for EDIFACT codes, which holds only while no directory
// supplies names for them.
class EditorDictionariesTables : public WithoutDirectory {};

// The EDIFACT composites show the sum: 20321 - 20001 + 1 is 321 numbers, and without the skipped
// 20200 there remain 320 codes. The X12 elements skip two numbers, so 1429 becomes 1427.
const TableShape kShapes[] = {
    {kEdifactComposites, 320, "C002", 20001, "S307", 20321, {20200}},
    {kEdifactSegments, 168, "ADR", 15001, "UNO", 15168, {}},
    {kEdifactElements, 678, "0001", 10001, "9608", 10679, {10062}},
    {kEdifactMessages, 157, "APERAK", 25001, "WKGRRE", 25158, {25062}},
    {kX12Composites, 32, "C001", 40001, "C056", 40032, {}},
    {kX12Elements, 1427, "1", 30001, "I65", 31429, {30062, 30698}},
    {kX12Segments, 1050, "AAA", 35001, "USI", 36050, {}},
    {kX12TransactionSets, 290, "100", 45001, "998", 45291, {45062}},
};

// Walks the entries in table order and rebuilds the skipped numbers from the gaps between
// neighbours, so a code that is missing or renumbered in the middle shows up as well as one at the
// ends.
TEST_F(EditorDictionariesTables, CountFirstLastAndNumbering) {
  for (const TableShape& shape : kShapes) {
    SCOPED_TRACE(TableName(shape.table));
    const auto table = MakeTable(shape.table);
    const auto& entries = table->GetEntries();
    // Asserted rather than expected, since front() and back() below must not be called on an empty
    // list.
    ASSERT_EQ(table->GetCount(), shape.count);
    ASSERT_EQ(entries.size(), shape.count);
    EXPECT_EQ(entries.front().GetCode(), shape.firstCode);
    EXPECT_EQ(entries.front().GetStringId(), shape.firstId);
    EXPECT_EQ(entries.back().GetCode(), shape.lastCode);
    EXPECT_EQ(entries.back().GetStringId(), shape.lastId);
    // Each code takes the next number; only the skipped numbers are passed over.
    std::vector<uint32_t> passedOver;
    // insert() tells through second whether the code was new, so a code listed twice fails.
    std::set<std::string> codes;
    for (size_t i = 0; i < entries.size(); ++i) {
      const CStdDictionaryEntry& entry = entries[i];
      EXPECT_TRUE(codes.insert(entry.GetCode()).second) << entry.GetCode();
      // Compares addresses, not values: Find must return the very entry in the table's own list,
      // to which entries is a reference.
      EXPECT_EQ(table->Find(entry.GetCode()), &entry);
      // The first entry has no predecessor; its number was already compared with firstId.
      if (i == 0) continue;
      const uint32_t previous = entries[i - 1].GetStringId();
      // Without this stop a repeated or falling number would pass unseen, as the loop below would
      // simply not run for it.
      ASSERT_GT(entry.GetStringId(), previous);
      // Collects what lies strictly between two neighbours: 0304 has 10061 and 0306 has 10063, so
      // 10062 is added. Consecutive numbers add nothing.
      for (uint32_t id = previous + 1; id < entry.GetStringId(); ++id) passedOver.push_back(id);
    }
    EXPECT_EQ(passedOver, shape.skipped);
  }
}

// Codes at the places where the numbering or the order is telling.
struct NumberedCode {
  TableKind table;
  const char* code;
  uint32_t stringId;
};

// C974 with 20199 and C977 with 20201 are the two sides of the skipped 20200. Other rows show that
// the numbers follow the order of the table and not of the codes: S018 comes before S011, and the
// X12 element 1727 is followed directly by I01.
const NumberedCode kNumberedCodes[] = {
    {kEdifactComposites, "C974", 20199}, {kEdifactComposites, "C977", 20201}, {kEdifactComposites, "S018", 20310},
    {kEdifactComposites, "S011", 20311}, {kEdifactComposites, "S020", 20312}, {kEdifactSegments, "VLI", 15148},
    {kEdifactSegments, "UIB", 15149},    {kEdifactSegments, "UNP", 15159},    {kEdifactElements, "0004", 10003},
    {kEdifactElements, "0304", 10061},   {kEdifactElements, "0306", 10063},   {kEdifactMessages, "DOCAPP", 25061},
    {kEdifactMessages, "DOCARE", 25063}, {kX12Composites, "C007", 40007},     {kX12Composites, "C022", 40008},
    {kX12Elements, "80", 30061},         {kX12Elements, "81", 30063},         {kX12Elements, "809", 30697},
    {kX12Elements, "810", 30699},        {kX12Elements, "1727", 31364},       {kX12Elements, "I01", 31365},
    {kX12Segments, "ZT", 36000},         {kX12Segments, "A1", 36001},         {kX12Segments, "XG", 36027},
    {kX12Segments, "APE", 36028},        {kX12TransactionSets, "199", 45061}, {kX12TransactionSets, "200", 45063},
};

TEST_F(EditorDictionariesTables, TellingNumbers) {
  std::map<TableKind, std::unique_ptr<CStdDictionaryCodeTable>> tables;
  // Built once, up front. The entry pointers found below point into these tables, which the map
  // keeps alive until the test ends.
  for (TableKind kind : kAllTables) tables[kind] = MakeTable(kind);
  for (const NumberedCode& c : kNumberedCodes) {
    SCOPED_TRACE(std::string(TableName(c.table)) + " " + c.code);
    const CStdDictionaryEntry* entry = tables[c.table]->Find(c.code);
    // Ends the whole test at the first missing code, because entry is dereferenced next.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetCode(), c.code);
    EXPECT_EQ(entry->GetStringId(), c.stringId);
  }
}

// Reaches each quoted text by its code through both Find and Lookup, so a wrong number and a wrong
// text are reported separately.
TEST_F(EditorDictionariesTables, EveryQuotedText) {
  std::map<TableKind, std::unique_ptr<CStdDictionaryCodeTable>> tables;
  for (TableKind kind : kAllTables) tables[kind] = MakeTable(kind);
  std::map<TableKind, size_t> perTable;
  for (const QuotedText& q : kQuotedTexts) {
    SCOPED_TRACE(std::string(TableName(q.table)) + " " + q.code);
    const CStdDictionaryEntry* entry = tables[q.table]->Find(q.code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetStringId(), q.stringId);
    // Lookup must overwrite this value; if it returned true without writing, the comparison would
    // show "previous".
    std::string text = "previous";
    EXPECT_TRUE(tables[q.table]->Lookup(q.code, text));
    EXPECT_EQ(text, q.text);
    ++perTable[q.table];
  }
  // All 32 X12 composites are quoted.
  EXPECT_EQ(perTable[kX12Composites], 32u);
}

// Works in both directions: a stored row that is not quoted and a quoted text that is not stored
// both make the two sets differ.
TEST_F(EditorDictionariesTables, NoTextStoredBeyondTheQuotedOnes) {
  std::set<std::pair<uint32_t, std::string>> quoted;
  for (const QuotedText& q : kQuotedTexts) quoted.emplace(q.stringId, q.text);
  std::set<std::pair<uint32_t, std::string>> stored;
  for (const DictionaryString& row : BuiltInDictionaryStrings()) {
    EXPECT_FALSE(std::string(row.text).empty()) << row.id;
    stored.emplace(row.id, row.text);
  }
  EXPECT_EQ(stored, quoted);
  // The sets drop repeats, so a row stored twice would go unnoticed without comparing the plain
  // sizes.
  EXPECT_EQ(BuiltInDictionaryStrings().size(), std::size(kQuotedTexts));
}

// A known code without a text is still a hit: Lookup returns true and empties the string. An
// unknown code returns false and leaves the string as it was, so callers must look at the result
// and not at the text.
TEST_F(EditorDictionariesTables, CodesWithoutTextAreFoundWithAnEmptyText) {
  // Keyed by table as well as code, since one code can occur in two tables, as 143 does.
  std::set<std::pair<TableKind, std::string>> quoted;
  for (const QuotedText& q : kQuotedTexts) quoted.emplace(q.table, q.code);
  for (TableKind kind : kAllTables) {
    SCOPED_TRACE(TableName(kind));
    const auto table = MakeTable(kind);
    size_t empty = 0;
    size_t withText = 0;
    for (const CStdDictionaryEntry& entry : table->GetEntries()) {
      std::string text = "previous";
      ASSERT_TRUE(table->Lookup(entry.GetCode().c_str(), text)) << entry.GetCode();
      if (quoted.count({kind, entry.GetCode()})) {
        EXPECT_FALSE(text.empty()) << entry.GetCode();
        ++withText;
      } else {
        EXPECT_EQ(text, "") << entry.GetCode();
        ++empty;
      }
    }
    EXPECT_EQ(empty + withText, table->GetCount());
    // Holds both ways: the X12 composites have no empty text, and each of the other tables has at
    // least one.
    EXPECT_EQ(empty == 0, kind == kX12Composites);
  }
  // The numbers no code takes hold no text.
  for (uint32_t id : {10062u, 20200u, 25062u, 30062u, 30698u, 45062u}) EXPECT_EQ(LoadDictionaryString(id), "") << id;
}

// Codes that a table must not find: other case, other width, blanks, codes
// of the other tables and of the other standard.
struct Misses {
  TableKind table;
  std::vector<const char*> codes;
};

// Several are taken from gaps: C975 and C976 lie between the neighbours C974 and C977, 0305
// between 0304 and 0306, and 1728 is just past 1727. Zeros dropped or added, as in C02 and C0002,
// must not be evened out to C002.
const Misses kMisses[] = {
    {kEdifactComposites,
     {"c002", "C2", "C02", "C0002", " C002", "C002 ", "C001", "C975", "C976", "S304", "UNB", "UNH", "0001", "",
      "INVOIC"}},
    {kEdifactSegments, {"unh", "Unh", "UN", "UNHH", " UNH", "UNH ", "ISA", "C002", "0001", "ORDERS", ""}},
    {kEdifactElements, {"17", "017", " 0017", "0017 ", "00017", "0305", "C002", "UNB", "1", ""}},
    {kEdifactMessages, {"orders", "Orders", " ORDERS", "ORDERS ", "ORDER", "ORDERSX", "UNH", "850", ""}},
    {kX12Composites, {"c001", "C1", "C01", "C0001", " C001", "C008", "C021", "C057", "98", "I01", "ISA", "850", ""}},
    {kX12Elements,
     {"01", "001", "0001", "I1", "i01", "I00", "I66", "1728", "6", "10", "15", "1001", " 1", "1 ", "C001", "ISA", ""}},
    {kX12Segments, {"isa", "Isa", " ISA", "ISA ", "IS", "1", "C001", "850", "UNH", "BGM", "G02", ""}},
    {kX12TransactionSets, {"999", "099", "0850", "85", "850 ", " 850", "ST", "INVOIC", "C001", ""}},
};

TEST_F(EditorDictionariesTables, MissesLeaveTheTextAlone) {
  for (const Misses& m : kMisses) {
    SCOPED_TRACE(TableName(m.table));
    const auto table = MakeTable(m.table);
    for (const char* code : m.codes) {
      std::string text = "kept";
      EXPECT_FALSE(table->Lookup(code, text)) << '"' << code << '"';
      EXPECT_EQ(text, "kept") << '"' << code << '"';
    }
    // A null code is an ordinary miss and must not be dereferenced by the table.
    std::string text = "kept";
    EXPECT_FALSE(table->Lookup(nullptr, text));
    EXPECT_EQ(text, "kept");
  }
}

TEST_F(EditorDictionariesTables, HitReplacesTheTextAndLoadsItAgain) {
  const CX12TransactionSetTable table;
  // Longer than the result, so remains of the old value would show.
  std::string text = "something longer than the text";
  ASSERT_TRUE(table.Lookup("850", text));
  EXPECT_EQ(text, "Purchase Order ");
  // Starts from the first result and must give the same again, not a doubled text.
  ASSERT_TRUE(table.Lookup("850", text));
  EXPECT_EQ(text, "Purchase Order ");
  // A code without a text empties the caller's string.
  ASSERT_TRUE(table.Lookup("101", text));
  EXPECT_EQ(text, "");
}

// 143 is both a transaction set and an element, with different texts, so a code identifies an
// entry only together with its table.
TEST_F(EditorDictionariesTables, SameCodeInTwoTablesOfOneStandard) {
  std::string text;
  ASSERT_TRUE(CX12TransactionSetTable().Lookup("143", text));
  EXPECT_EQ(text, "Product Service Notification ");
  ASSERT_TRUE(CX12ElementTable().Lookup("143", text));
  EXPECT_EQ(text, "Transaction Set Identifier Code");
  ASSERT_TRUE(CX12ElementTable().Lookup("810", text));
  EXPECT_EQ(text, "Inner Pack");
  // No X12 element code is a composite code.
  const CX12CompositeTable composites;
  const CX12ElementTable elements;
  for (const CStdDictionaryEntry& entry : elements.GetEntries())
    EXPECT_EQ(composites.Find(entry.GetCode()), nullptr) << entry.GetCode();
}

TEST_F(EditorDictionariesTables, TransactionSetTrailingBlanks) {
  // The codes whose names end without the blank.
  const std::vector<std::string> withoutBlank = ExpandKeyList(
      "100-103, 105-110, 112, 120, 121, 124, 138, 149, 150, 153, 155, 157, 159-161, 163, 175, 176, 185, 188, 189, "
      "191, 194, 195, 197-203, 205, 206, 211, 212, 215, 216, 219, 220, 222-225, 242, 244, 248, 249, 252, 255, 256, "
      "261, 262, 265-268, 273, 275, 278, 280, 285, 286, 288, 362, 432-437, 440, 451-453, 455, 456, 460, 463, 470, "
      "475, 500, 501, 503, 504, 521, 540, 620, 625, 650, 715, 871, 877, 881, 883-887, 891");
  // A run counts in full, 100-103 as four codes. The vector is measured because the set built next
  // would hide a repeated code.
  ASSERT_EQ(withoutBlank.size(), 107u);
  const std::set<std::string> noBlank(withoutBlank.begin(), withoutBlank.end());
  const CX12TransactionSetTable table;
  // The comparison below reaches just the quoted codes, so a mistyped code elsewhere in the list
  // has to be caught here.
  for (const std::string& code : noBlank) EXPECT_NE(table.Find(code), nullptr) << code;
  size_t checked = 0;
  for (const QuotedText& q : kQuotedTexts) {
    if (q.table != kX12TransactionSets) continue;
    const std::string text = q.text;
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.front(), ' ') << q.code;
    // Both sides are bool: the text must end with a blank exactly when its code is not listed. 850
    // is not listed, and its text is "Purchase Order " with the blank.
    EXPECT_EQ(text.ends_with(' '), !noBlank.count(q.code)) << q.code;
    EXPECT_FALSE(text.ends_with("  ")) << q.code;
    ++checked;
  }
  // Keeps the loop from passing without having compared anything.
  EXPECT_EQ(checked, 20u);
}

TEST_F(EditorDictionariesTables, CutTextsAndLengthLimits) {
  struct Limit {
    TableKind table;
    // Upper bound for the quoted texts of the table, and the exact length of those in cut.
    size_t longest;
    std::vector<const char*> cut;  // codes whose text is cut at the limit
  };
  const Limit limits[] = {
      {kX12Elements, 62, {"1219", "1244", "1555"}},
      {kX12Segments, 63, {"B10", "TD4"}},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(TableName(limit.table));
    for (const QuotedText& q : kQuotedTexts) {
      if (q.table != limit.table) continue;
      EXPECT_LE(std::string(q.text).size(), limit.longest) << q.code;
    }
    const auto table = MakeTable(limit.table);
    for (const char* code : limit.cut) {
      std::string text;
      ASSERT_TRUE(table->Lookup(code, text));
      // Equality, not a bound: a text cut at the limit fills it completely, so 1219 must give 62
      // characters.
      EXPECT_EQ(text.size(), limit.longest) << code;
    }
  }
}

struct KeyListCase {
  const char* keys;
  std::vector<std::string> codes;
};

// The result keeps the written order, as S018 before S011 shows, and the leading zeros of a run,
// so 0331-0333 gives 0332 and not 332. An empty list is valid and gives no codes, but an empty
// item between or after commas is refused.
TEST_F(EditorDictionariesTables, KeyListRuns) {
  const KeyListCase cases[] = {
      {"C002", {"C002"}},
      {"C008-C012", {"C008", "C009", "C010", "C011", "C012"}},
      {"0331-0333, 0335", {"0331", "0332", "0333", "0335"}},
      {"998-999, 1000", {"998", "999", "1000"}},
      {"1-3", {"1", "2", "3"}},
      {"B9, B10-B12, B2A", {"B9", "B10", "B11", "B12", "B2A"}},
      {"W03-W05", {"W03", "W04", "W05"}},
      {"S018, S011, S020-S021", {"S018", "S011", "S020", "S021"}},
      {"", {}},
  };
  for (const KeyListCase& c : cases) EXPECT_EQ(ExpandKeyList(c.keys), c.codes) << c.keys;

  // A run needs the same prefix and width at both ends, and must rise.
  for (const char* bad : {"C9-C10", "C008-E012", "A1-B3", "C012-C008", "C008-C008", "ABC-ABD", "C001,, C002", "C001, "})
    EXPECT_THROW(ExpandKeyList(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace tolvex::editor::testing
