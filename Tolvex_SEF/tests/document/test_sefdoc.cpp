// The SEF document: line kinds, private areas, section dispatch, the
// document's own records, kept sections and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "Tolvex_SEF/tests/support/test_temp_files.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// The last line gets its CR LF too, so a result can be compared with a saved file byte for byte.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::string ReadText(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

// Loads the lines and saves them again; returns the saved text.
std::string RoundTrip(TestDocument& d, const std::vector<std::string>& lines, const std::string& name = "rt.sef") {
  // Any result from 0 up counts as loaded. The save goes to a name with a prefix, so the input
  // file is not overwritten and the two can be told apart.
  EXPECT_GE(d.Load(WriteTemp(name, Crlf(lines))), 0);
  std::string out = JoinPath(TempFolder(), "out_" + name);
  EXPECT_EQ(d->SaveToFile(out), 0);
  return ReadText(out);
}

}  // namespace

// ---- line kinds and private areas ----

TEST(SefDocument, CommentsAreKeptAndLoggedNotParsed) {
  TestDocument d;
  std::vector<std::string> lines = {"* first", "* second"};
  EXPECT_EQ(RoundTrip(d, lines), Crlf(lines));
  EXPECT_EQ(std::count(d.host->logs.begin(), d.host->logs.end(), "Ignored: * first"), 1);
  // Both comments stand before any header, so they share one section, and its name is empty.
  ASSERT_EQ(d->GetSectionCount(), 1);
  EXPECT_EQ(d->GetSection(0)->GetName(), "");
  for (CoSectionTable* t : d->GetTables()) EXPECT_EQ(t->Count(), 0) << t->GetSectionName();
}

// A header in lower case or with more text behind the keyword does not open the table. Of the
// three records only 850 is counted, yet all six lines are written back as they were read.
TEST(SefDocument, OnlyExactKeywordsOpenTheirTables) {
  TestDocument d;
  std::vector<std::string> lines = {".SETS", "850=[ST,M]", ".sets", "810=[ST,M]", ".SETS extra", "856=[ST,M]"};
  EXPECT_EQ(RoundTrip(d, lines), Crlf(lines));
  EXPECT_EQ(d->GetTransactionsetTable()->Count(), 1);
}

TEST(SefDocument, APrivateAreaIsOneBlockOfFields) {
  TestDocument d;
  std::string saved =
      RoundTrip(d, {".PRIVATE VENDOR", ".XYZ", "body", ".XYZ second", ".PUBLIC", ".SETS", "850=[ST,M]"});
  ASSERT_EQ(d->GetPrivateCount(), 1);
  CoPrivate* p = nullptr;
  d->GetPrivateByNum(1, &p);
  ASSERT_NE(p, nullptr);
  // The two fields are PRIVATE, whose value is the block's name, and XYZ. Neither the .PUBLIC line
  // nor the repeated .XYZ adds one.
  EXPECT_EQ(p->GetCount(), 2);
  EXPECT_EQ(p->GetPrivateFieldByNum(1), "PRIVATE");
  EXPECT_EQ(p->GetPrivateValueByNum(1), "VENDOR");
  EXPECT_EQ(p->GetPrivateItem("XYZ"), "");  // the second header of the same field is dropped
  // The .PUBLIC line ended the private area, so the .SETS section after it was read as an ordinary
  // one.
  EXPECT_FALSE(d->IsPrivateMode());
  // The body line stays in a section named by its header line.
  bool found = false;
  for (int32_t n = 0; n < d->GetSectionCount(); ++n)
    if (d->GetSection(n)->GetName() == ".XYZ") found = true;
  EXPECT_TRUE(found);
  // Each header stays where it stood, the body line under its own header.
  EXPECT_EQ(saved, Crlf({".PRIVATE VENDOR", ".XYZ", "body", ".XYZ second", ".PUBLIC", ".SETS", "850=[ST,M]"}));
  // Starts from a valid pointer, because only then does the check show that asking for block 2 of
  // 1 does not write to the out parameter.
  CoPrivate* none = p;
  d->GetPrivateByNum(2, &none);
  EXPECT_EQ(none, p);  // left unchanged
}

TEST(SefDocument, PrivateHeadersKeepTheirPlacesAndChangesReachTheFile) {
  TestDocument d;
  std::vector<std::string> lines = {".PRIVATE V", ".A", "b1", ".B 2", "b2", ".PUBLIC"};
  // Saving without changes has to give the input back first; the edits below are then the only
  // reason for a difference.
  EXPECT_EQ(RoundTrip(d, lines), Crlf(lines));
  CoPrivate* p = nullptr;
  d->GetPrivateByNum(1, &p);
  ASSERT_NE(p, nullptr);
  p->SetPrivateItem("B", "3");
  p->SetPrivateItem("NEW", "n");
  std::string out = JoinPath(TempFolder(), "priv_out.sef");
  ASSERT_EQ(d->SaveToFile(out), 0);
  // B is rewritten where its header stood. NEW has no header line in the file, so it goes out
  // directly after the .PRIVATE line.
  EXPECT_EQ(ReadText(out), Crlf({".PRIVATE V", ".NEW n", ".A", "b1", ".B 3", "b2", ".PUBLIC"}));
  // Fields count from 1 and the PRIVATE field is the first, so A is number 2.
  p->RemovePrivateItemByNum(2);  // A
  ASSERT_EQ(d->SaveToFile(out), 0);
  // The header line of the removed field is written as an empty line and its body line b1 stays,
  // so the lines behind it keep their places.
  EXPECT_EQ(ReadText(out), Crlf({".PRIVATE V", ".NEW n", "", "b1", ".B 3", "b2", ".PUBLIC"}));
  // The whole block as one text, as a client sees it.
  std::string all;
  p->FormatLine(all, 0);
  // Here the fields come in the order of the block, with NEW last, without body lines and without
  // a line end after the last field. The saved file orders them by their header lines instead.
  EXPECT_EQ(all, ".PRIVATE V\r\n.B 3\r\n.NEW n");
}

TEST(SefDocument, ErrorsThatEndTheLoad) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    uint32_t number;
  };
  // Two of the inputs have a good 810 record after the bad line. If the load went on past the
  // error, that record would show up in the table count below.
  std::vector<Case> cases = {
      {"table line in a private area", {".PRIVATE X", ".SETS", "850=[ST,M]", ".PUBLIC", ".SETS", "810=[ST,M]"}, 12400},
      {"body line after .PUBLIC", {".PUBLIC", "stray", ".SETS", "810=[ST,M]"}, 12399},
      {"text line ends in its path", {".TEXT,SETS", "850"}, 12521},
      {"value list header without =", {".VALLISTS", "COLORS"}, 12520},
  };
  for (const Case& c : cases) {
    TestDocument d;
    EXPECT_LT(d.Load(WriteTemp("err.sef", Crlf(c.lines))), 0) << c.name;
    EXPECT_EQ(d.host->CountReports(c.number), 1) << c.name;
    EXPECT_EQ(d->GetTransactionsetTable()->Count(), 0) << c.name;  // the load stopped there
    // The completion event comes last even when the load fails, so a client waiting for it is not
    // left hanging.
    EXPECT_EQ(d.host->EventIds().back(), kNotifyImportComplete) << c.name;
  }
  // The .SETS header inside the private area became a field of the block.
  TestDocument d;
  d.Load(WriteTemp("err.sef", Crlf(cases[0].lines)));
  CoPrivate* p = nullptr;
  d->GetPrivateByNum(1, &p);
  ASSERT_NE(p, nullptr);
  // Field 1 is PRIVATE itself, so the header that followed it is field 2.
  EXPECT_EQ(p->GetPrivateFieldByNum(2), "SETS");
}

TEST(SefDocument, AMissingFileGivesTheEventsInOrder) {
  TestDocument d;
  std::string path = JoinPath(TempFolder(), "Missing-File.SEF");
  EXPECT_LT(d.Load(path), 0);
  ASSERT_EQ(d.host->reports.size(), 1u);
  EXPECT_EQ(d.host->reports[0].number, 5003u);
  // The report carries the path with its case as given, not the upper-cased name that GetFileName
  // returns.
  EXPECT_EQ(d.host->reports[0].args, std::vector<std::string>{path});
  ASSERT_EQ(d.host->events.size(), 3u);
  // The report reaches the client between the start and the completion event, which makes three
  // events for a load that opened nothing.
  EXPECT_EQ(d.host->events[0].id, kNotifyBeforeImport);
  EXPECT_EQ(d.host->events[1].id, kNotifyClient);  // the report
  EXPECT_EQ(d.host->events[2].id, kNotifyImportComplete);
}

TEST(SefDocument, AMixedCasePathIsOpenedAsGiven) {
  TestDocument d;
  std::string path = WriteTemp("MiXeD-Case.Sef", Crlf({".VER 1.6"}));
  EXPECT_EQ(d.Load(path), 0);
  EXPECT_EQ(d->GetSefVersion(), "1.6");
  EXPECT_EQ(d->GetFileName(), ToUpper(path));  // the upper-cased name is for logs
  EXPECT_NE(std::find(d.host->logs.begin(), d.host->logs.end(), "Importing SEF File = " + ToUpper(path)),
            d.host->logs.end());
}

TEST(SefDocument, PercentagesRunFromZeroToAHundredInSteps) {
  std::vector<std::string> lines = {".SETS"};
  // Two thousand records make the file long enough for percentages between the first and the last
  // to be reported.
  for (int i = 0; i < 2000; ++i) lines.push_back("S" + std::to_string(i) + "=[ST,M]");
  TestDocument d;
  ASSERT_EQ(d.Load(WriteTemp("big.sef", Crlf(lines))), 0);
  std::vector<int32_t> percents;
  for (const auto& e : d.host->events)
    if (e.id == kNotifyPercentImport) percents.push_back(e.a);
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  // Strictly rising values also rule out a percentage sent twice. The loop starts at 1 because
  // each value is compared with the one before it.
  for (size_t i = 1; i < percents.size(); ++i) {
    EXPECT_GT(percents[i], percents[i - 1]);
    EXPECT_EQ(percents[i] % 5, 0);
  }
  EXPECT_EQ(d.host->EventIds().front(), kNotifyBeforeImport);
  EXPECT_EQ(d.host->EventIds().back(), kNotifyImportComplete);
}

TEST(SefDocument, OptionThreeDropsTextsAndUnknownSections) {
  // The third flag turns on the option under test; the default document of the other tests leaves
  // it alone.
  TestDocument d(true, false, true);
  std::string saved = RoundTrip(d, {".TEXT,SETS", "850,0,Purchase order", ".ODD", "kept?", ".SETS", "850=[ST,M]"});
  EXPECT_EQ(d->GetTextSetsTable()->Count(), 0);
  // The headers stay while the lines under .TEXT,SETS and .ODD are gone. The .SETS record is kept,
  // so the option does not touch a table section of another kind.
  EXPECT_EQ(saved, Crlf({".TEXT,SETS", ".ODD", ".SETS", "850=[ST,M]"}));
  bool textPass = false;
  // The flag collects over all log lines, so a single matching line anywhere is enough to fail the
  // check below.
  for (const auto& l : d.host->logs) textPass |= l.rfind("Processing Text", 0) == 0;
  EXPECT_FALSE(textPass);
}

TEST(SefDocument, ImportClearsTheEarlierGuideline) {
  TestDocument d;
  ASSERT_EQ(d.Load(WriteTemp("one.sef", Crlf({".VER 1.3", ".INI", "ONE,,004010,X,S,first", ".PRIVATE A", ".PUBLIC",
                                              ".TEXT,SETS", "850,0,x", ".STD ,LS"}))),
            0);
  CoTextObj* text = d->GetTextSetsTable()->GetTextObjectByNum(1);
  // Makes sure that the first load really filled the table; otherwise the checks for clearing
  // would pass without proving anything.
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(d.Load(WriteTemp("two.sef", Crlf({".TEXT,SETS", "810,0,y"}))), 0);
  // A count of 2 would mean that the 850 text of the first file survived next to the 810 text of
  // the second.
  EXPECT_EQ(d->GetTextSetsTable()->Count(), 1);
  EXPECT_EQ(d->GetTextSetsTable()->GetTextObjectByNum(1)->GetOwnerId(), "810");
  EXPECT_EQ(d->GetPrivateCount(), 0);
  EXPECT_EQ(d->GetImplementationName(), "");
  // The second file has no .VER line, so the version falls back to 1.0 rather than staying at the
  // 1.3 of the first.
  EXPECT_EQ(d->GetSefVersion(), "1.0");
  EXPECT_EQ(d->GetStdFlag('L'), 0);
  EXPECT_EQ(d->GetSectionCount(), 1);
}

TEST(SefDocument, CloseEmptiesTablesButKeepsTheHeaderRecords) {
  TestDocument d;
  ASSERT_EQ(d.Load(WriteTemp("close.sef", Crlf({".VER 1.4", ".PRIVATE A", ".PUBLIC", ".TEXT,ELMS", "98,0,x"}))), 0);
  // Close does less than a new import: it empties the tables and the kept sections, but the
  // version and the private blocks can still be read afterwards. Code that needs a blank document
  // cannot rely on Close for that.
  d->Close();
  EXPECT_EQ(d->GetTextElmsTable()->Count(), 0);
  EXPECT_EQ(d->GetSectionCount(), 0);
  EXPECT_EQ(d->GetSefVersion(), "1.4");
  EXPECT_EQ(d->GetPrivateCount(), 1);
}

// ---- the document's own records ----

TEST(SefDocument, IniLines) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;  // name, second, version, agency, standard, description
  };
  // The last piece is the description, however few pieces there are: "N,D" gives a name and a
  // description, and a line without a comma is all description. From the sixth piece on commas
  // belong to the text, as in "D,more". The agency code is upper-cased, x to X.
  std::vector<Case> cases = {
      {"N,two,V,x,S,D,more", {"N", "two", "V", "X", "S", "D,more"}},
      {"no comma here", {"", "", "", "", "", "no comma here"}},
      {"N,D", {"N", "", "", "", "", "D"}},
      {"ACD4010X,,004 010,X,X12-4010,EIDX 812", {"ACD4010X", "", "004 010", "X", "X12-4010", "EIDX 812"}},
  };
  for (const Case& c : cases) {
    // The record works without a document or a table, so its parsing can be checked without
    // loading a file.
    CoINI ini(nullptr);
    ini.SetLine(nullptr, c.line, nullptr, "");
    EXPECT_EQ(ini.ParseLine(), 0);
    std::vector<std::string> got = {ini.GetImplementationName(), ini.GetSecondField(), ini.GetFunctionalGroupVersion(),
                                    ini.GetAgencyCode(),         ini.GetStandard(),    ini.GetDescription()};
    EXPECT_EQ(got, c.fields) << c.line;
  }
  CoINI ini(nullptr);
  ini.SetLine(nullptr, "N,2,V,X,S,D", nullptr, "");
  ini.ParseLine();
  std::string out;
  ini.FormatLine(out, 0);
  EXPECT_EQ(out, "N,2,V,X,S,D");
  // A second line overwrites only the fields it has.
  ini.SetLine(nullptr, ",,W,,,E", nullptr, "");
  ini.ParseLine();
  ini.FormatLine(out, 0);
  // Empty pieces leave the stored fields alone: N, 2, X and S come from the first line, W and E
  // from the second.
  EXPECT_EQ(out, "N,2,W,X,S,E");
}

TEST(SefDocument, TwoIniLinesAreBothReadAndOneIsWritten) {
  TestDocument d;
  std::string saved = RoundTrip(d, {".INI", "A,,004010,X,S,first", "B,,,,,second", ".SETS", "850=[ST,M]"});
  EXPECT_EQ(d->GetImplementationName(), "B");
  // The second line has an empty agency piece, so the X of the first line remains while name and
  // description are replaced.
  EXPECT_EQ(d->GetAgencyCode(), "X");
  // The merged record is written once in place of the two lines.
  EXPECT_EQ(saved, Crlf({".INI", "B,,004010,X,S,second", ".SETS", "850=[ST,M]"}));
  // The message is logged once for each .INI line parsed, so a count of 2 shows that the first
  // line was not skipped. The comparison adds 1 for a match and 0 otherwise.
  int binds = 0;
  for (const auto& l : d.host->logs) binds += l == "DadeveveDovo failed to create dispatch. TOLVEX_X12DED.DadeveveDovo";
  EXPECT_EQ(binds, 2);
}

TEST(SefDocument, VersionAndStdLines) {
  struct Case {
    std::string line;
    std::string version;
  };
  // Blanks and tabs around the version are cut. A bare .VER gives an empty version, which differs
  // from a file without the line, where 1.0 applies.
  for (const Case& c : std::vector<Case>{{".VER 1.6", "1.6"}, {".VER", ""}, {".VER \t 1.7 \t", "1.7"}}) {
    TestDocument d;
    ASSERT_EQ(d.Load(WriteTemp("ver.sef", Crlf({c.line}))), 0);
    EXPECT_EQ(d->GetSefVersion(), c.version) << c.line;
  }
  TestDocument none;
  ASSERT_EQ(none.Load(WriteTemp("nover.sef", Crlf({".SETS"}))), 0);
  EXPECT_EQ(none->GetSefVersion(), "1.0");

  struct Std {
    std::string line;
    int ls, re, fx;
    std::string saved;
  };
  // Flags match exactly: "ls" and " LS" set nothing and are written back as other pieces. In ".STD
  // ,XY,LS,,QQ," the empty pieces disappear, LS moves to the front, and XY and QQ follow in the
  // order read.
  std::vector<Std> stds = {
      {".STD ,RE,FX", 0, 1, 1, ".STD ,RE,FX"},
      {".STD ,ls", 0, 0, 0, ".STD ,ls"},
      {".STD , LS", 0, 0, 0, ".STD , LS"},
      {".STD ,LS", 1, 0, 0, ".STD ,LS"},
      {".STD ,", 0, 0, 0, ".STD ,"},
      {".STD ,XY,LS,,QQ,", 1, 0, 0, ".STD ,LS,XY,QQ"},
      // The flags go out as LS, RE, FX whatever the order read; a repeated
      // flag once; other pieces follow them.
      {".STD ,FX,RE", 0, 1, 1, ".STD ,RE,FX"},
      {".STD ,FX,Q,LS,RE,LS", 1, 1, 1, ".STD ,LS,RE,FX,Q"},
  };
  for (const Std& s : stds) {
    TestDocument d;
    std::string saved = RoundTrip(d, {s.line});
    EXPECT_EQ(d->GetStdFlag('L'), s.ls) << s.line;
    EXPECT_EQ(d->GetStdFlag('R'), s.re) << s.line;
    EXPECT_EQ(d->GetStdFlag('F'), s.fx) << s.line;
    EXPECT_EQ(saved, Crlf({s.saved})) << s.line;
  }
  CoSTD std(nullptr);
  std.SetLine(nullptr, ".STD ,XY,LS", nullptr, "");
  std.ParseLine();
  // The setters return the flag as stored, brought down to 0 or 1: -1 gives 0 and 5 gives 1.
  EXPECT_EQ(std.SetLoopSequenceFlag(-1), 0);
  EXPECT_EQ(std.SetFixedLengthFlag(5), 1);
  std::string out;
  std.FormatLine(out, 0);
  // The line is built from the current flags, not from the text read: LS is gone, FX has come in,
  // and the unknown piece XY is kept behind the flags.
  EXPECT_EQ(out, ".STD ,FX,XY");
}

TEST(SefDocument, PrivateBlockFields) {
  CoPrivate p(nullptr);
  // Three of the six lines add a field. The second .XYZ is a repeat, "not a field" has no leading
  // dot and "." has no name; these are passed over without an error.
  for (const char* line : {".PRIVATE VENDOR", ".XYZ", ".DATE 12/31/102:03:10:15", ".XYZ again", "not a field", "."}) {
    p.SetLine(nullptr, line, nullptr, "");
    EXPECT_EQ(p.ParseLine(), 0);
  }
  ASSERT_EQ(p.GetCount(), 3);
  std::string out;
  p.FormatLine(out, 0);
  // A field without a value keeps the blank after its name.
  EXPECT_EQ(out, ".PRIVATE VENDOR\r\n.XYZ \r\n.DATE 12/31/102:03:10:15");
  p.SetPrivateItem("XYZ", "set");
  p.SetPrivateItem("NEW", "n");
  EXPECT_EQ(p.GetPrivateItem("XYZ"), "set");
  // Setting XYZ changed the existing field and only NEW was added, so the count goes from 3 to 4.
  EXPECT_EQ(p.GetCount(), 4);
  // Removing number 2, which is XYZ, moves the later fields up: DATE becomes 2 and NEW becomes 3.
  // Numbers held from before a removal are no longer valid.
  EXPECT_EQ(p.RemovePrivateItemByNum(2), 0);
  EXPECT_EQ(p.GetCount(), 3);
  EXPECT_EQ(p.GetPrivateFieldByNum(2), "DATE");
  EXPECT_EQ(p.GetPrivateFieldByNum(3), "NEW");
  EXPECT_EQ(p.GetPrivateItem("XYZ"), "");
  // A number past the end removes nothing, and number 0 below gives an empty value because
  // counting starts at 1.
  p.RemovePrivateItemByNum(9);
  EXPECT_EQ(p.GetCount(), 3);
  EXPECT_EQ(p.GetPrivateValueByNum(0), "");
}

// ---- .TEXT ----

TEST(SefDocument, TextLines) {
  struct Case {
    const char* table;
    std::string line;
    std::string key, owner, seg, elm, sub, code, x1, x2;
    CoTextObj::Level level;
    std::string text;
  };
  using L = CoTextObj;
  // What a part means depends on the section and on how many parts there are. Under .TEXT,SETS the
  // 4 in "850~2~3~4" is the sub-element, but in "850~2~3~4~5" it is the code and 5 an extra part.
  // Under .TEXT,ELMS the part after the owner is already the code. A leading tilde belongs to the
  // owner, and everything after the second comma is text, further commas included.
  std::vector<Case> cases = {
      {".TEXT,SETS", "850~2~3,1,note", "850~2~3,1", "850", "2", "3", "", "", "", "", L::kElement, "note"},
      {".TEXT,SETS", "850~2~3~4,0,t", "850~2~3~4,0", "850", "2", "3", "4", "", "", "", L::kSubElement, "t"},
      {".TEXT,SETS", "850~2~3~4~5,0,t", "850~2~3~4~5,0", "850", "2", "3", "", "4", "5", "", L::kCode, "t"},
      {".TEXT,SETS", "850,5,a, b, c", "850,5", "850", "", "", "", "", "", "", L::kTransactionSet, "a, b, c"},
      {".TEXT,SETS", "~850,1,x", "~850,1", "~850", "", "", "", "", "", "", L::kTransactionSet, "x"},
      {".TEXT,SEGS", "N1~2,0,x", "N1~2,0", "N1", "", "2", "", "", "", "", L::kElement, "x"},
      {".TEXT,SEGS", "N1~2~3~4,0,x", "N1~2~3~4,0", "N1", "", "2", "", "3", "4", "", L::kCode, "x"},
      {".TEXT,COMS", "C001~1~EA,0,x", "C001~1~EA,0", "C001", "", "1", "", "EA", "", "", L::kCode, "x"},
      {".TEXT,ELMS", "352~CFNR~1~1,0,Cancelable", "352~CFNR~1~1,0", "352", "", "", "", "CFNR", "1", "1", L::kCode,
       "Cancelable"},
      {".TEXT,ELMS", "98,0,", "98,0", "98", "", "", "", "", "", "", L::kElement, ""},
  };
  for (const Case& c : cases) {
    TestDocument d;
    std::string saved = RoundTrip(d, {c.table, c.line});
    EXPECT_EQ(saved, Crlf({c.table, c.line})) << c.line;
    auto* table = static_cast<CoTextTable*>(d->GetTable(c.table));
    ASSERT_NE(table, nullptr);
    // The key is the path and the number behind it joined by a comma, as in "850~2~3,1"; the text
    // is not part of it.
    CoTextObj* t = table->GetTextObject(c.key);
    ASSERT_NE(t, nullptr) << c.line;
    EXPECT_EQ(t->GetOwnerId(), c.owner) << c.line;
    EXPECT_EQ(t->GetSegmentPart(), c.seg) << c.line;
    EXPECT_EQ(t->GetElementPart(), c.elm) << c.line;
    EXPECT_EQ(t->GetSubElementPart(), c.sub) << c.line;
    EXPECT_EQ(t->GetCodePart(), c.code) << c.line;
    EXPECT_EQ(t->GetExtraPart1(), c.x1) << c.line;
    EXPECT_EQ(t->GetExtraPart2(), c.x2) << c.line;
    EXPECT_EQ(t->GetLevel(), c.level) << c.line;
    EXPECT_EQ(t->GetText(), c.text) << c.line;
  }
}

TEST(SefDocument, TextLineErrorsAndKinds) {
  struct Case {
    std::string line;
    uint32_t number;
  };
  // One error for each stage of reading: no comma after the path gives 12521, no second comma
  // gives 12522, and an empty part after a tilde gives 12532.
  for (const Case& c : std::vector<Case>{{"850", 12521}, {"850,", 12522}, {"850,1", 12522}, {"850~,1,x", 12532}}) {
    TestDocument d;
    EXPECT_LT(d.Load(WriteTemp("t.sef", Crlf({".TEXT,SETS", c.line}))), 0) << c.line;
    ASSERT_EQ(d.host->reports.size(), 1u) << c.line;
    EXPECT_EQ(d.host->reports[0].number, c.number) << c.line;
    EXPECT_EQ(d.host->reports[0].args, (std::vector<std::string>{"", "2"})) << c.line;
    EXPECT_EQ(d->GetTextSetsTable()->Count(), 0);
  }
  // An empty line: empty fields, no parts, key ",".
  CoTextSets empty(nullptr);
  empty.SetLine(nullptr, "", nullptr, "");
  EXPECT_EQ(empty.ParseLine(), 0);
  // The comma that joins path and number is written even when both are empty.
  EXPECT_EQ(empty.GetKey(), ",");
  EXPECT_EQ(empty.GetPartCount(), 0);
  EXPECT_EQ(empty.GetLevel(), CoTextObj::kNoLevel);

  TestDocument d;
  // The three records differ only in the number after the path, so each has a key of its own and
  // none is dropped as a repeat.
  ASSERT_EQ(d.Load(WriteTemp("k.sef", Crlf({".TEXT,SEGS", "N1,0,x", "N1,14,y", "N1,1,z"}))), 0);
  auto* table = d->GetTextSegsTable();
  CoTextObj* k0 = table->GetTextObject("N1,0");
  // The argument picks a row of captions and the record's own number picks the entry in it. The
  // same record fails for row 8 here and succeeds for row 7 further down.
  EXPECT_LT(k0->DescribeKind(8), 0);  // no caption for kind 0 in row 8
  ASSERT_EQ(d.host->reports.size(), 1u);
  EXPECT_EQ(d.host->reports[0].number, 12497u);
  EXPECT_EQ(d.host->reports[0].severity, 2);
  EXPECT_EQ(d.host->reports[0].args, std::vector<std::string>{"0"});
  // Number 14 has an empty caption in this row, which is not an error: the call returns 0 and adds
  // no report.
  EXPECT_EQ(table->GetTextObject("N1,14")->DescribeKind(8), 0);
  EXPECT_EQ(table->GetTextObject("N1,14")->GetDescriptionType(), "");
  EXPECT_EQ(d.host->reports.size(), 1u);
  EXPECT_EQ(k0->DescribeKind(7), 0);
  EXPECT_EQ(k0->GetDescriptionType(), "name or title");
  CoTextObj* k1 = table->GetTextObject("N1,1");
  EXPECT_EQ(k1->DescribeKind(8), 0);
  EXPECT_EQ(k1->GetDescriptionType(), "semantic note");
}

// ---- .VALLISTS ----

TEST(SefDocument, ValueLists) {
  TestDocument d;
  // A value before the first header is dropped without a report, and so is the lone quote mark,
  // which has no value behind it.
  std::string saved = RoundTrip(d, {".VALLISTS", "'orphan", "COLORS=\"Basic colors\"", "'RED", "'BLUE", "'",
                                    "SIZES=big \"and\" small", "&REF", "EMPTY=", "COLORS=\"again\"", "'GREEN"});
  EXPECT_EQ(d.host->reports.size(), 0u);
  auto* table = d->GetValListsTable();
  ASSERT_EQ(table->Count(), 3);
  CoValList* colors = table->GetValList("COLORS");
  ASSERT_NE(colors, nullptr);
  // The repeated header adds its values to the first list but does not replace the description
  // with "again".
  EXPECT_EQ(colors->GetDescription(), "Basic colors");
  ASSERT_EQ(colors->GetValueCount(), 3);  // GREEN came under a repeated COLORS header
  EXPECT_EQ(colors->GetValueByNum(1), "RED");
  // The stored form keeps the mark in front of the value, while GetValueByNum cuts it off. Both '
  // and & are such marks, as REF below shows.
  EXPECT_EQ(colors->GetStoredValueByNum(2), "'BLUE");
  EXPECT_EQ(colors->GetValueByNum(3), "GREEN");
  CoValList* sizes = table->GetValList("SIZES");
  // An unquoted description ends at the first quote mark, so only "big " with its blank is left of
  // the text.
  EXPECT_EQ(sizes->GetDescription(), "big ");
  EXPECT_EQ(sizes->GetValueByNum(1), "REF");
  EXPECT_EQ(sizes->GetStoredValueByNum(1), "&REF");
  EXPECT_EQ(table->GetValListByNum(3)->GetName(), "EMPTY");
  // Each list is written once: GREEN moves up under the first COLORS header, the description of
  // SIZES gets its quotes, and an empty description gets none.
  EXPECT_EQ(saved, Crlf({".VALLISTS", "COLORS=\"Basic colors\"", "'RED", "'BLUE", "'GREEN", "SIZES=\"big \"", "&REF",
                         "EMPTY="}));
  // A number past the end appends, so 7 in a list of three values makes a fourth one rather than
  // leaving a gap. A number in range, as below, replaces the value.
  colors->SetValueByNum(7, "'NEW");
  EXPECT_EQ(colors->GetValueCount(), 4);
  EXPECT_EQ(colors->GetValueByNum(4), "NEW");
  colors->SetValueByNum(1, "'ROT");
  EXPECT_EQ(colors->GetValueByNum(1), "ROT");
}

// ---- kept sections and saving ----

TEST(SefDocument, SavingWritesTheFileBackInItsOrder) {
  TestDocument d;
  std::vector<std::string> lines = {"* lines before the first header",
                                    ".VER 1.5",
                                    ".INI",
                                    "N,,004010,X,X12-4010,Desc",
                                    ".PRIVATE FORESIGHT",
                                    ".TDVER 4H60",
                                    ".PUBLIC",
                                    ".SETS",
                                    "850=[ST,M]",
                                    ".SEGS",
                                    "N1=[98,M]",
                                    "* comment",
                                    ".CODES",
                                    "98=AA",
                                    ".UNKNOWN,SECTION",
                                    "anything",
                                    ".PUBLIC",
                                    ".ELMS",
                                    "98=ID,2,3"};
  std::string withEmpty = Crlf(lines);
  // Puts two empty lines in front of the .SETS header; the comparison below uses the lines without
  // them.
  withEmpty.insert(withEmpty.find(".SETS"), "\r\n\r\n");
  std::string path = WriteTemp("order.sef", withEmpty);
  ASSERT_EQ(d.Load(path), 0);
  std::string out = JoinPath(TempFolder(), "order_out.sef");
  ASSERT_EQ(d->SaveToFile(out), 0);
  EXPECT_EQ(ReadText(out), Crlf(lines));  // empty lines gone; a second .PUBLIC stays
  // Only the last two events belong to the save; the ones before them come from the load.
  auto ids = d.host->EventIds();
  EXPECT_EQ(std::vector<int32_t>(ids.end() - 2, ids.end()),
            (std::vector<int32_t>{kNotifyBeforeSave, kNotifySaveComplete}));
  EXPECT_EQ(d->GetSection(0)->GetName(), "");
}

TEST(SefDocument, RepeatedSectionsKeepTheirPlaces) {
  TestDocument d;
  std::vector<std::string> lines = {".PRIVATE A", ".PUBLIC",    ".TEXT,SETS", "850,0,a", ".SETS",
                                    "850=[ST,M]", ".PRIVATE B", ".X 1",       ".PUBLIC", ".TEXT,SETS",
                                    "810,0,b",    ".INI",       "N,,V,X,S,D", ".INI",    "N,,V,X,S,D"};
  // The two .INI sections hold the same line on purpose. There is one record, written at both
  // places, so different lines would not come back as read.
  EXPECT_EQ(RoundTrip(d, lines), Crlf(lines));
  EXPECT_EQ(d->GetPrivateCount(), 2);
  // Both .TEXT,SETS sections feed one table, although each record is written under the header it
  // came from.
  EXPECT_EQ(d->GetTextSetsTable()->Count(), 2);
}

TEST(SefDocument, SaveFailuresAreReported) {
  {
    // With both flags off the save is refused with a report, and no file may be left behind at the
    // target path.
    TestDocument d(false, false);
    ASSERT_EQ(d.Load(WriteTemp("s.sef", Crlf({".SETS", "850=[ST,M]"}))), 0);
    std::string out = JoinPath(TempFolder(), "never.sef");
    EXPECT_LT(d->SaveToFile(out), 0);
    EXPECT_EQ(d.host->CountReports(12457), 1);
    EXPECT_FALSE(FileExists(out));
  }
  struct Case {
    std::string path;
    uint32_t number;
  };
  // Three different stages fail: the file cannot be created in a folder that does not exist, the
  // target is itself a folder, and /dev/full, a Linux device, opens but refuses every write for
  // lack of space.
  std::vector<Case> cases = {
      {JoinPath(TempFolder(), "no/such/folder/x.sef"), 5004}, {TempFolder(), 5006}, {"/dev/full", 5014}};
  for (const Case& c : cases) {
    TestDocument d(false, true);
    ASSERT_EQ(d.Load(WriteTemp("s.sef", Crlf({".SETS", "850=[ST,M]"}))), 0);
    // Drops the events of the load, so that the loop below sees those of the save alone.
    d.host->events.clear();
    EXPECT_LT(d->SaveToFile(c.path), 0) << c.path;
    EXPECT_EQ(d.host->CountReports(c.number), 1)
        << c.path << " " << (d.host->reports.empty() ? 0u : d.host->reports[0].number);
    for (const auto& e : d.host->events) EXPECT_NE(e.id, kNotifySaveComplete) << c.path;
  }
}

TEST(SefDocument, ATableSavesItsSectionAlone) {
  TestDocument d;
  ASSERT_EQ(d.Load(WriteTemp("ts.sef", Crlf({".TEXT,SETS", "850,0,a", "810,1,b", ".VALLISTS", "C=\"d\"", "'1", "E="}))),
            0);
  std::string out = JoinPath(TempFolder(), "texts.txt");
  // A table reports success as 1, unlike SaveToFile with its 0, and writes only its records,
  // without the section header.
  EXPECT_EQ(d->GetTextSetsTable()->Save(out), 1);
  EXPECT_EQ(ReadText(out), Crlf({"850,0,a", "810,1,b"}));
  // Uses the same path again, which also shows that the earlier content is replaced and not added
  // to.
  EXPECT_EQ(d->GetValListsTable()->Save(out), 1);
  EXPECT_EQ(ReadText(out), Crlf({"C=\"d\"", "'1", "E="}));
  // A failed write throws from a table's Save, whereas SaveToFile returns a negative result for
  // it. The report is made in both cases.
  EXPECT_THROW(d->GetTextSetsTable()->Save("/dev/full"), ole::DispatchException);
  EXPECT_EQ(d.host->CountReports(5014), 1);
}

TEST(SefDocument, RemovingKeptLinesRenumbersTheRest) {
  TestDocument d;
  ASSERT_EQ(d.Load(WriteTemp("rm.sef", Crlf({".TEXT,ELMS", "1,0,A", "2,0,B", "3,0,C"}))), 0);
  auto* table = d->GetTextElmsTable();
  CoTextObj* c = table->GetTextObject("3,0");
  EXPECT_EQ(c->GetLineNumber(), 4);  // after the header line
  EXPECT_EQ(d->RemoveRecordLine(table->GetTextObject("2,0")), 0);
  EXPECT_EQ(c->GetLineNumber(), 3);
  int32_t removed = 0, line = 0;
  // Gives back through its out parameters how many records were removed and a line number; the
  // table and the kept lines are changed by separate calls.
  table->RemoveByNum(2, &removed, &line);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(d->RemoveSectionLine(".TEXT,ELMS", 3), 0);  // C's line
  table->RemoveByNum(2, &removed, &line);               // B, whose line went first
  std::string out = JoinPath(TempFolder(), "rm_out.sef");
  ASSERT_EQ(d->SaveToFile(out), 0);
  EXPECT_EQ(ReadText(out), Crlf({".TEXT,ELMS", "1,0,A"}));
}

// ---- bad input ----

TEST(SefDocument, BadInputNeverCrashesOrHangs) {
  // The fixed seed gives the same inputs on every run, so the index printed with a failure leads
  // back to its input.
  std::mt19937 rng(42);
  std::vector<std::string> inputs;
  for (int i = 0; i < 30; ++i) {
    // Lengths run from 0 to 2999 bytes and every byte value can occur, zero bytes included.
    std::string s(static_cast<size_t>(rng() % 3000), '\0');
    for (char& ch : s) ch = static_cast<char>(rng() % 256);
    inputs.push_back(s);
  }
  // Random lines made of the characters that matter.
  const std::string alphabet = ".*,~'&=\"\r\nSETXVLI ";
  for (int i = 0; i < 30; ++i) {
    std::string s;
    for (int k = 0; k < 2000; ++k) s += alphabet[rng() % alphabet.size()];
    // Each random text is used three times: as text lines, as value lists, and bare, where it has
    // to supply its own headers.
    inputs.push_back(".TEXT,SETS\r\n" + s);
    inputs.push_back(".VALLISTS\r\n" + s);
    inputs.push_back(s);
  }
  inputs.push_back(std::string(".TEXT,SETS\r\n") + std::string(300000, 'x') + ",1,");  // very long line
  inputs.push_back(".VER 1.3\n.INI\nN,,V,X,S,D\n.SETS\n850=[ST,M]\n");                 // LF only: one line
  inputs.push_back(".VALLISTS\r\nA=\"x");                                              // truncated
  for (size_t i = 0; i < inputs.size(); ++i) {
    TestDocument d(true, true);
    std::string path = WriteTemp("bad.sef", inputs[i]);
    int32_t r = d.Load(path);
    // Refusing the input is a valid outcome. What does load must also save, load again without an
    // error and save once more.
    if (r >= 0) {
      std::string a = JoinPath(TempFolder(), "bad_a.sef"), b = JoinPath(TempFolder(), "bad_b.sef");
      ASSERT_EQ(d->SaveToFile(a), 0) << i;
      TestDocument again(true, true);
      ASSERT_GE(again.Load(a), 0) << i;
      ASSERT_EQ(again->SaveToFile(b), 0) << i;
      // The two saves are compared with each other and not with the input, since a first load may
      // drop lines. After that one pass neither the text nor the model may change any further.
      EXPECT_EQ(ReadText(a), ReadText(b)) << i;
      EXPECT_EQ(DumpModel(*again.doc), DumpModel(*d.doc)) << i;
    }
  }
  TestDocument lf;
  // Picks the input with bare line feeds by its place, second from the end, so a new input has to
  // be added before the last two.
  ASSERT_EQ(lf.Load(WriteTemp("lf.sef", inputs[inputs.size() - 2])), 0);
  // Lines are cut only at CR LF, so the whole rest of the file becomes the version, inner and
  // final line feeds included, and no .SETS section is seen.
  EXPECT_EQ(lf->GetSefVersion(), "1.3\n.INI\nN,,V,X,S,D\n.SETS\n850=[ST,M]\n");
  EXPECT_EQ(lf->GetTransactionsetTable()->Count(), 0);
  TestDocument dir;
  // A folder given as the input is refused with the same report number as a folder given as the
  // target of a save.
  EXPECT_LT(dir.Load(TempFolder()), 0);
  EXPECT_EQ(dir.host->CountReports(5006), 1);
}
