// Code lists: each form of a .CODES line read, written and read again to
// the same codes; the reader's reports; the edits of lists, partitions and
// implementations.
#include <gtest/gtest.h>

#include "editor/SefCore_CODES/oCode.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "support/code_facts.h"
#include "support/edit_cases.h"

namespace tolvex::editor {
namespace {

using testing::CodeListFacts;
using testing::CodeLineFacts;

// Keeps the parse result beside the list, because a refused line still leaves a list object. The
// list is owned here, so parts, values and code sets taken from it are good only while the Read
// lives.
struct Read {
  std::unique_ptr<CoCode> list;
  int32_t result = 0;
};

// SetLine stores the text that ParseLine then reads, so their order matters. The list goes on
// reporting later edits to the engine, which must therefore outlive the Read; the tests declare
// the engine first. A null engine is allowed where no message is checked.
Read ReadLine(CoSefEngine* engine, const std::string& line) {
  Read read{std::make_unique<CoCode>(engine, nullptr)};
  read.list->SetLine(nullptr, line, 1);
  read.result = read.list->ParseLine();
  return read;
}

std::string Written(CoCode& list) {
  std::string out;
  list.FormatLine(out, 0);
  return out;
}

// The facts spell out what was understood: one pair of braces for each partition, then for each
// implementation its number in brackets and its codes, with + after a code the list itself lacks,
// and @ before each place. So 98=A,B%[{C}] becomes 98={A;B;} [0]{C+;}.
struct FormCase {
  const char* line;
  const char* written;
  const char* facts;
};

TEST(CodeLines, EachFormReadsWritesAndReadsAgainToTheSameCodes) {
  // The second column is the writer's normal form. Three codes in a row become a range (A,B,C to
  // A:C), two stay apart, and A8,A9,B0 stays a list because A8:B0 is a range the reader could not
  // walk. A block that names all codes of a partition becomes *. Blanks count as part of a code in
  // the list but are dropped inside a block. Over A:C,E the blocks [A:C] and [-E] hold the same
  // codes, yet each is written back in the form it was read.
  const FormCase cases[] = {
      {"98=A,B,C", "98=A:C", "98={A;B;C;}"},
      {"98=A,B", "98=A,B", "98={A;B;}"},
      {"98=C,A,B", "98=A:C", "98={A;B;C;}"},
      {"98=01|A,B", "98=01|A,B", "98={01;}{A;B;}"},
      {"98=", "98=", "98={}"},
      {"98=A, B", "98= B,A", "98={ B;A;}"},
      {"98=,A", "98=,A", "98={,A;}"},
      {"98=A:D,G", "98=A:D,G", "98={A;B;C;D;G;}"},
      {"98=01:03,10,2", "98=2,01:03,10", "98={01;02;03;10;2;}"},  // digit codes by number
      {"98=1:9,10:12", "98=1:9,10:12", "98={1;10;11;12;2;3;4;5;6;7;8;9;}"},
      {"98=A8,A9,B0", "98=A8,A9,B0", "98={A8;A9;B0;}"},
      {"11=A,B,C,D,E,F,G,H,J,M", "11=A:H,J,M", "11={A;B;C;D;E;F;G;H;J;M;}"},
      {"98=A,B[-B]+850/2///03", "98=A,B%[-B]+850/2///03", "98={A;B;} [0]{A;} @850/2/03/"},
      {"98=A,B%[*{C}]", "98=A,B%[*{C}]", "98={A;B;} [0]{A;B;C+;}"},
      {"98=A,B%[{C}]", "98=A,B%[{C}]", "98={A;B;} [0]{C+;}"},
      {"98=A,B%[X]", "98=A,B%[X]", "98={A;B;} [0]{X;}"},
      {"98=A,B%[A]", "98=A,B%[A]", "98={A;B;} [0]{A;}"},
      {"98=A,B%[*][#1]", "98=A,B%[*][#1]", "98={A;B;} [0]{A;B;} [0]{A;B;}"},
      {"98=A,B%[*][#1,X]", "98=A,B%[*][#1,X]", "98={A;B;} [0]{A;B;} [0]{A;B;X;}"},
      {"98=A,B%[(4)A,B]", "98=A,B%[(4)*]", "98={A;B;} [4]{A;B;}"},
      {"98=A,B%[A]+///03", "98=A,B%[A]+///03", "98={A;B;} [0]{A;} @//03/"},
      {"98=A,B%[A]+///03/2", "98=A,B%[A]+///03/2", "98={A;B;} [0]{A;} @//03/2"},
      {"98=A,B%[A]+//N1//03-2", "98=A,B%[A]+//N1//03-2", "98={A;B;} [0]{A;} @/N1/03/2"},
      {"98=A,B%[A]+850/2///03-12+810/4///01", "98=A,B%[A]+850/2///03-12+810/4///01",
       "98={A;B;} [0]{A;} @850/2/03/12 @810/4/01/"},
      {"98=A,B%[ A , B ]", "98=A,B%[*]", "98={A;B;} [0]{A;B;}"},
      {"98=A,B%[DB{}]", "98=A,B%[DB]", "98={A;B;} [0]{DB;}"},
      {"98=A,B|C%[A|C]", "98=A,B|C%[A|*]", "98={A;B;}{C;} [0]{A;}{C;}"},
      {"98=A,B|C%[*{Z}|C{D}]", "98=A,B|C%[*{Z}|*{D}]", "98={A;B;}{C;} [0]{A;B;Z+;}{C;D+;}"},
      {"98=A|B%[|B]", "98=A|B%[|*]", "98={A;}{B;} [0]{}{B;}"},
      {"98=A|B%[*|-B]", "98=A|B%[*|-B]", "98={A;}{B;} [0]{A;}{}"},
      {"98=A:C,E%[A:C]", "98=A:C,E%[A:C]", "98={A;B;C;E;} [0]{A;B;C;}"},
      {"98=A:C,E%[-E]", "98=A:C,E%[-E]", "98={A;B;C;E;} [0]{A;B;C;}"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.line);
    Read first = ReadLine(nullptr, c.line);
    ASSERT_GE(first.result, 0);
    EXPECT_EQ(CodeListFacts(*first.list), c.facts);
    const std::string written = Written(*first.list);
    EXPECT_EQ(written, c.written);
    // The second reading is compared by facts and not by text, since the written line may differ
    // from the one read, as 98=C,A,B does from 98=A:C.
    EXPECT_EQ(CodeLineFacts(written), c.facts);
  }
}

// "#n" forms that the relative writing would not restore are written with
// their codes.
TEST(CodeLines, ReferencesThatTheReaderWouldNotRestoreAreWrittenOut) {
  Read read = ReadLine(nullptr, "98=A,B,C%[*][#1]");
  ASSERT_GE(read.result, 0);
  CoCodeImplement* second = read.list->GetCodeSet(2);
  // Makes sure that the reference was really kept by the reader; otherwise the edit below would
  // test nothing.
  ASSERT_EQ(second->GetReferencedImplementation(), 1);
  second->ExcludeCode("B");  // fewer codes than implementation 1
  const std::string written = Written(*read.list);
  // Written as #1, the second block would be read back with A, B and C. The writer gives up the
  // reference and writes -B, which restores A and C.
  EXPECT_EQ(written, "98=A:C%[*][-B]");
  EXPECT_EQ(CodeLineFacts(written), CodeListFacts(*read.list));
}

// A report need not refuse the line: 98= and the block with one bar too many give their message
// and still yield a list, so refused is kept apart from the code.
struct ReportCase {
  const char* line;
  uint32_t code;
  bool refused;
};

TEST(CodeLines, ReaderReports) {
  // Many lines are the same text cut off one step later, so that each stop has its own number:
  // 98=A%[ then 98=A%[- then 98=A%[-A. Changing how far the reader gets before it reports will
  // shift these numbers.
  const ReportCase cases[] = {
      {"98A,B", 0x40002F53u, true},        {"98=", 0x40002F59u, false},      {"98=A,", 0x40002F5Au, true},
      {"98=A:", 0x40002F5Bu, true},        {"98=A%A", 0x40002F5Cu, true},    {"98=A%[", 0x40002F5Du, true},
      {"98=A%[-", 0x40002F5Eu, true},      {"98=A%[-A", 0x40002F5Fu, true},  {"98=A%[#X]", 0x40002F60u, true},
      {"98=A%[#", 0x40002F61u, true},      {"98=A,B%[A|C]", 0x40002F62u, false}, {"98=A%[*", 0x40002F67u, true},
      {"98=A%[*A]", 0x40002F68u, true},    {"98=A%[(2", 0x40002F69u, true},  {"98=A%[(X)]", 0x40002F6Au, true},
      {"98=A%[A", 0x40002F6Du, true},      {"98=A%[{A", 0x40002F6Eu, true},  {"98=A%[{A}", 0x40002F6Fu, true},
      {"98=A%[A]X", 0x40002F71u, true},    {"98=A%[A]+", 0x40002F72u, true}, {"98=A%[A]+//", 0x40002F74u, true},
      {"98=A%[A]+850/2/", 0x40002F75u, true}, {"98=A%[A]+///03X", 0x40002F76u, true},
      {"98=A%[A]+///03-", 0x40002F77u, true}, {"98=A%[A]+///03-1X", 0x40002F78u, true},
      {"98=A0:B5", kMsgCodeRangeInvalid, true},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A new engine for each line, so that a code left by the line before cannot satisfy the check.
    CoSefEngine engine(nullptr);
    Read read = ReadLine(&engine, c.line);
    // MessageNumber reduces the full code to the number the engine keeps: 0x40003143 is compared
    // as 0x3143, which is 12611. Only the last message is seen, so a line that gave two would be
    // judged by the second.
    EXPECT_EQ(engine.GetLastCode(), sef::MessageNumber(c.code));
    EXPECT_EQ(read.result < 0, c.refused);
  }
}

TEST(CodeLines, ABarInABlockOfAListWithoutPartitionsKeepsTheCodeBeforeIt) {
  CoSefEngine engine(nullptr);
  Read read = ReadLine(&engine, "98=A,B%[A|C]");
  ASSERT_GE(read.result, 0);
  // The list has one partition, so the C after the bar has nowhere to go and is dropped, while A
  // stays and the line is still accepted.
  EXPECT_EQ(CodeListFacts(*read.list), "98={A;B;} [0]{A;}");
}

TEST(CodeEdits, PartitionsRenumberAndTheOnlyOneStays) {
  CoSefEngine engine(nullptr);
  Read read = ReadLine(&engine, "98=A|B|C");
  ASSERT_GE(read.result, 0);
  EXPECT_EQ(read.list->RemoveCodePart(2), 0);
  EXPECT_EQ(CodeListFacts(*read.list), "98={A;}{C;}");
  // Each value holds its own partition number, so removing partition 2 must also reach the values
  // behind it: C goes from 3 to 2.
  EXPECT_EQ(read.list->GetCodePart(2)->GetValueByNum(1)->GetPartitionNumber(), 2);
  read.list->RemoveCodePart(1);
  // The refusal returns 0 like a removal that worked. A caller learns of it from the message, or
  // from the list being unchanged.
  EXPECT_EQ(read.list->RemoveCodePart(1), 0);
  EXPECT_EQ(engine.GetLastCode(), sef::MessageNumber(0x313Fu));
  EXPECT_EQ(CodeListFacts(*read.list), "98={C;}");
}

TEST(CodeEdits, RemovingAValueMovesItsFollowersDown) {
  Read read = ReadLine(nullptr, "98=A,X,B");
  CoCodePart* part = read.list->GetCodePart(1);
  EXPECT_EQ(part->RemoveValue("X"), 0);
  ASSERT_EQ(part->GetValueCount(), 2);
  EXPECT_EQ(part->GetValueByNum(2)->GetValue(), "B");
  // The ordinal is stored in the value and must follow its position: B was third and becomes
  // second once X is gone.
  EXPECT_EQ(part->GetValueByNum(2)->GetOrdinal(), 2);
  // Removing a code that is not there counts as success and changes nothing.
  EXPECT_EQ(part->RemoveValue("Q"), 0);
  EXPECT_EQ(part->GetValueCount(), 2);
}

TEST(CodeEdits, AddsToListsAndImplementations) {
  CoSefEngine engine(nullptr);
  Read read = ReadLine(&engine, "98=A,B");
  CoCode& list = *read.list;
  CoCodeValue* value = nullptr;
  // A partition number one above the last creates that partition; anything higher is ignored. With
  // one partition 2 works, and with the two that follow from it 4 does not.
  list.AddCodeToPart(2, "01", &value);  // one more: a new partition
  ASSERT_NE(value, nullptr);
  list.AddCodeToPart(4, "02", &value);  // beyond: nothing
  // The pointer still held the value for 01 before this call, so null shows that the call clears
  // it when nothing is added. A duplicate below behaves the same way.
  EXPECT_EQ(value, nullptr);
  list.AddCodeToPart(1, "A", &value);  // there already
  EXPECT_EQ(value, nullptr);
  CoCodeImplement* set = list.AddCodeSet();
  EXPECT_EQ(set->GetReference(), 1);
  // Z is not in the list's partition 1, so the set takes it as an added code, while A below is one
  // of the list's own and is not marked.
  set->AddCodeToPart(1, "Z", &value);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->IsAdded());
  set->AddCodeToPart(1, "A", &value);
  EXPECT_FALSE(value->IsAdded());
  // The set's range call is the strict one: a start after its end is an error here, though
  // AddCodesInRange merely yields nothing for it.
  EXPECT_LT(set->AddCodesByRange(2, "B", "A"), 0);
  EXPECT_EQ(engine.GetLastCode(), sef::MessageNumber(kMsgCodeRangeInvalid));
  // The list's partition 2 holds only 01, so 02, 03 and 04 all enter the set as added codes. The
  // list itself is not extended.
  EXPECT_EQ(set->AddCodesByRange(2, "02", "04"), 0);
  EXPECT_EQ(CodeListFacts(list), "98={A;B;}{01;} [0]{A;Z+;}{02+;03+;04+;}");
  // Taking all codes fills in those of the list that the set lacked, B and 01, and keeps the added
  // ones.
  set->TakeAllCodes();
  EXPECT_EQ(CodeListFacts(list), "98={A;B;}{01;} [0]{A;B;Z+;}{01;02+;03+;04+;}");
  EXPECT_EQ(CodeLineFacts(Written(list)), CodeListFacts(list));
  set->ClearPartition(2);
  list.RemoveCodeSet(1);
  EXPECT_EQ(list.GetCodeSetCount(), 0);
  // The added codes went with their set; the list still has what was put into it directly,
  // including the partition made for 01.
  EXPECT_EQ(Written(list), "98=A,B|01");
}

TEST(CodeValues, TextKeysNameTheirPartitionAndImplementation) {
  Read read = ReadLine(nullptr, "98=ZZ%[ZZ]");
  // The key runs list, code, partition, implementation, then a number that changes with the kind
  // of text. Implementation 0 stands for the list's own value, so the same code ZZ has separate
  // texts in the list and in its set.
  EXPECT_EQ(read.list->GetCodePart(1)->GetValueByNum(1)->GetTextKey(kKindLevel2Note), "98~ZZ~1~0,3");
  EXPECT_EQ(read.list->GetCodeSetPart(1, 1)->GetValueByNum(1)->GetTextKey(kKindDefinition), "98~ZZ~1~1,0");
  // A kind that has no key gives an empty string.
  EXPECT_EQ(read.list->GetCodePart(1)->GetValueByNum(1)->GetTextKey(kKindComment), "");
}

// A code use at element ordinal "03" of segment "N1".
class PlaceUse : public CoCodeUse {
 public:
  // Takes a plain pointer to a list that the caller goes on owning, so the list has to outlive the
  // use.
  PlaceUse(CoSefEngine* engine, CoCode* code) : CoCodeUse(engine, nullptr, code) {}
  std::unique_ptr<CoCodeValue> CreateValue(const std::string& code) override {
    return std::make_unique<CoCodeValue>(GetEngine(), nullptr, nullptr, code, false);
  }
  // Only segment and element decide; set and component are ignored, so a place written without a
  // set, as in +//N1//03, is matched.
  bool MatchesLocation(const std::string&, const std::string& segment, const std::string& element,
                       const std::string&) const override {
    return segment == "N1" && element == "03";
  }
  // Has to name a place that MatchesLocation accepts, or an implementation made from it would not
  // be found again. The cleared set and component are why a new one is written as +//N1//03.
  void GetLocation(std::string& set, std::string& segment, std::string& element,
                   std::string& component) const override {
    set.clear(), segment = "N1", element = "03", component.clear();
  }
};

std::vector<std::string> WorkingCodes(const CoCodeUse& use) {
  std::vector<std::string> codes;
  // Values are numbered from 1, so the loop includes the count itself.
  for (int32_t n = 1; n <= use.GetValueCount(); ++n) codes.push_back(use.GetValueByNum(n)->GetValue());
  return codes;
}

TEST(CodeUse, FindsTheImplementationOfItsPlaceOrMakesOne) {
  Read read = ReadLine(nullptr, "98=A,B,C%[A]+//N2//03[B]+//N1//03");
  PlaceUse use(nullptr, read.list.get());
  // Picks the implementation whose place matches, here the second, since the first is for N2. It
  // has to run before LoadValues, which then loads the B of that block and not the whole list.
  use.FindImplementation();
  ASSERT_EQ(use.GetReference(), 2);
  use.LoadValues();
  EXPECT_EQ(WorkingCodes(use), std::vector<std::string>{"B"});
  Read other = ReadLine(nullptr, "98=A,B,C");
  PlaceUse fresh(nullptr, other.list.get());
  // Finding nothing creates nothing: the use stays without an implementation, and the list is only
  // changed by the first code added below.
  fresh.FindImplementation();
  EXPECT_EQ(fresh.GetImplementation(), nullptr);
  // The first code makes the implementation and gives it the place from GetLocation, which then
  // appears after the plus sign.
  fresh.AddCodeToPart(1, "C");
  EXPECT_EQ(Written(*other.list), "98=A:C%[C]+//N1//03");
  fresh.UseAllCodes();
  EXPECT_EQ(Written(*other.list), "98=A:C%[*]+//N1//03");
  // Taking no codes leaves an empty block with its place. That differs from having no block, so
  // the implementation is not removed.
  fresh.UseNoCodes();
  EXPECT_EQ(Written(*other.list), "98=A:C%[]+//N1//03");
}

TEST(CodeUse, WorkingValuesCombineThePartitions) {
  CoSefEngine engine(nullptr);
  Read read = ReadLine(&engine, "98=A,B|1,2");
  PlaceUse use(&engine, read.list.get());
  use.LoadValues();
  // The codes of the first partition come first by themselves, then each one joined to every code
  // of the second: 2 + 2 x 2 = 6 values.
  EXPECT_EQ(WorkingCodes(use), (std::vector<std::string>{"A", "B", "A1", "A2", "B1", "B2"}));
  EXPECT_EQ(engine.GetLastCode(), 0u);
}

// Six partitions of ten codes ask for a million combinations.
TEST(CodeUse, WorkingValuesAreCappedAndTheCapIsReported) {
  CoSefEngine engine(nullptr);
  Read read = ReadLine(&engine, "98=0:9|0:9|0:9|0:9|0:9|0:9");
  ASSERT_GE(read.result, 0);
  PlaceUse use(&engine, read.list.get());
  // Reaching the cap is not a failure: the call returns 0 with the values made so far, and only
  // the message says that some were left out.
  EXPECT_EQ(use.LoadValues(), 0);
  EXPECT_EQ(use.GetValueCount(), CoCodeUse::kMaxWorkingValues);
  EXPECT_EQ(engine.GetLastCode(), sef::MessageNumber(0x40003143u));
}

// The edits of code lists, partitions, implementations and uses in a loaded
// document: the rows each one gives the message list, and the .CODES
// section it leaves.
CoCodeTable& Codes(testing::EditorFixture& f) { return *static_cast<CoCodeTable*>(f.engine.GetCodeTable()); }
// Dereferences the list without a test, so each case that uses it needs a line for element 98
// among its codes.
CoCode& List98(testing::EditorFixture& f) { return *Codes(f).GetCode("98"); }

// Returns all that follows the heading, whose 8 characters include the line end, so .CODES must be
// the last section saved. Without the heading the result is empty, which is what the case that
// removes the only list expects.
std::string CodesSection(const std::string& saved) {
  const size_t at = saved.find(".CODES\r\n");
  return at == std::string::npos ? std::string() : saved.substr(at + 8);
}

TEST(CodeEdits, EachEditAndTheMessagesItGives) {
  struct Case {
    const char* name;
    const char* codes;  // the .CODES line of element 98
    // A plain function pointer, so the lambdas cannot capture and reach the document only through
    // the fixture they are given.
    int32_t (*edit)(testing::EditorFixture& f);
    // Kept apart from the rows because a message does not imply failure: in these cases the rows
    // with message 3 go with a failing edit, those with message 2 with an edit that returns
    // success.
    bool fails;
    std::vector<std::string> rows;
    std::string after;  // the .CODES section saved
  };
  using F = testing::EditorFixture&;
  // clang-format off
  const Case cases[] = {
      {"a list for an element without one", "98=A,B", [](F f) { return Codes(f).AddCode("77", nullptr); }, false,
       {}, testing::Lines({"98=A,B", "77="})},
      {"a second list", "98=A,B", [](F f) { return Codes(f).AddCode("98", nullptr); }, false,
       {"message 2 13223: The data element 98 already has a code list."}, testing::Lines({"98=A,B"})},
      {"a list for no element", "98=A,B", [](F f) { return Codes(f).AddCode("55", nullptr); }, false,
       {"message 2 13224: The data element 55 is not in the element table, so it cannot have a code list."},
       testing::Lines({"98=A,B"})},
      {"a list removed", "98=A,B", [](F f) { return Codes(f).RemoveCode("98"); }, false, {}, ""},
      {"a partition removed", "98=A,B|01|X", [](F f) { return List98(f).RemoveCodePart(2); }, false, {},
       testing::Lines({"98=A,B|X"})},
      {"a partition the list lacks", "98=A,B|01", [](F f) { return List98(f).RemoveCodePart(3); }, false, {},
       testing::Lines({"98=A,B|01"})},
      {"the only partition", "98=A,B", [](F f) { return List98(f).RemoveCodePart(1); }, false,
       {"message 2 12607: The only partition of a code list is not removed."},
       testing::Lines({"98=A,B"})},
      {"a code", "98=A,B", [](F f) { return List98(f).AddCodeToPart(1, "C"); }, false, {}, testing::Lines({"98=A:C"})},
      {"a code in a new partition", "98=A,B", [](F f) { return List98(f).AddCodeToPart(2, "01"); }, false, {},
       testing::Lines({"98=A,B|01"})},
      {"a code two partitions on", "98=A,B", [](F f) { return List98(f).AddCodeToPart(3, "01"); }, false, {},
       testing::Lines({"98=A,B"})},
      {"a code there already", "98=A,B", [](F f) { return List98(f).AddCodeToPart(1, "A"); }, false, {},
       testing::Lines({"98=A,B"})},
      {"a range", "98=A,B", [](F f) { return List98(f).GetCodePart(1)->AddCodesByRange("C", "E"); }, false, {},
       testing::Lines({"98=A:E"})},
      {"a range backwards", "98=A,B", [](F f) { return List98(f).GetCodePart(1)->AddCodesByRange("E", "C"); }, true,
       {"message 3 13268: The code range is not valid: its start lies after its end, or its codes cannot be counted "
        "from the start to the end."},
       testing::Lines({"98=A,B"})},
      {"a range of two lengths", "98=A,B", [](F f) { return List98(f).GetCodePart(1)->AddCodesByRange("8", "10"); },
       false, {"message 2 12609: The code range 8 to 10 has ends of different lengths."}, testing::Lines({"98=A,B"})},
      {"a range that never ends", "98=A,B", [](F f) { return List98(f).GetCodePart(1)->AddCodesByRange("A0", "B5"); },
       true,
       {"message 3 13268: The code range is not valid: its start lies after its end, or its codes cannot be counted "
        "from the start to the end."},
       testing::Lines({"98=A,B"})},
      {"a code removed", "98=A,X,B", [](F f) { return List98(f).GetCodePart(1)->RemoveValue("X"); }, false, {},
       testing::Lines({"98=A,B"})},
      {"a code the partition lacks", "98=A,B", [](F f) { return List98(f).GetCodePart(1)->RemoveValue("Q"); }, false,
       {}, testing::Lines({"98=A,B"})},
      {"every code removed", "98=A,B|01", [](F f) { return List98(f).GetCodePart(2)->RemoveAllValues(); }, false, {},
       testing::Lines({"98=A,B|"})},
      {"a code set", "98=A,B", [](F f) { return List98(f).AddCodeSet() ? 0 : -1; }, false, {},
       testing::Lines({"98=A,B%[]"})},
      {"a code set removed", "98=A,B%[A][B]", [](F f) { return List98(f).RemoveCodeSet(1); }, false, {},
       testing::Lines({"98=A,B%[B]"})},
      {"a code set takes every code", "98=A,B%[A]", [](F f) { return List98(f).GetCodeSet(1)->TakeAllCodes(); },
       false, {}, testing::Lines({"98=A,B%[*]"})},
      {"a code set's partition cleared", "98=A,B%[A]", [](F f) { return List98(f).GetCodeSet(1)->ClearPartition(1); },
       false, {}, testing::Lines({"98=A,B%[]"})},
      {"an added code in a code set", "98=A,B%[A]",
       [](F f) { return List98(f).GetCodeSet(1)->AddCodeToPart(1, "Z"); }, false, {},
       testing::Lines({"98=A,B%[A{Z}]"})},
      {"a code set's range that never ends", "98=A,B%[A]",
       [](F f) { return List98(f).GetCodeSet(1)->AddCodesByRange(1, "ab", "ad"); }, true,
       {"message 3 13268: The code range is not valid: its start lies after its end, or its codes cannot be counted "
        "from the start to the end."},
       testing::Lines({"98=A,B%[A]"})},
      {"a place's first code", "98=A,B,C",
       [](F f) { return PlaceUse(&f.engine, &List98(f)).AddCodeToPart(1, "B"); }, false, {},
       testing::Lines({"98=A:C%[B]+//N1//03"})},
      {"a place takes no code", "98=A,B%[A]+//N1//03",
       [](F f) {
         PlaceUse use(&f.engine, &List98(f));
         // Ties the use to the block already there for N1, so that this block is emptied and no
         // second one is made for the same place.
         use.FindImplementation();
         return use.UseNoCodes();
       },
       false, {}, testing::Lines({"98=A,B%[]+//N1//03"})},
      {"a place's working values", "98=A,B%[A]+//N1//03",
       [](F f) {
         PlaceUse use(&f.engine, &List98(f));
         use.FindImplementation();
         // Loading only reads: it gives the start and complete rows but leaves the .CODES section
         // as it was.
         return use.LoadValues();
       },
       // Fewer than 100 values count no percent.
       false, {"start 4", "complete 4"}, testing::Lines({"98=A,B%[A]+//N1//03"})},
      {"a place's working values beyond the cap", "98=0:9|0:9|0:9|0:9|0:9|0:9",
       [](F f) { return PlaceUse(&f.engine, &List98(f)).LoadValues(); }, false,
       {"start 4", "steps 4 x100",
        "message 2 12611: The code list of element 98 makes more than 100000 codes from ranges and code sets; the "
        "rest were left out.",
        "complete 4"},
       testing::Lines({"98=0:9|0:9|0:9|0:9|0:9|0:9"})},
  };
  // clang-format on
  std::vector<testing::EditCase> edits;
  // The codes line goes last here although it stands third in Case, so the order must follow the
  // fields of EditCase.
  for (const Case& c : cases) edits.push_back({c.name, c.edit, c.fails, c.rows, c.after, c.codes});
  // The element table is part of the test: 77 is declared without a list so that one can be added,
  // and 55 is left out so that adding its list is refused.
  testing::RunEditCases(testing::Lines({".ELMS", "98=ID,1,2", "77=ID,1,2", ".CODES"}), edits, &CodesSection);
}

}  // namespace
}  // namespace tolvex::editor
