// Code lists of .CODES: the range counter, the line's two state machines,
// implementations, partitions and values, and the writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeRange.h"
#include "Tolvex_SEF/tests/support/test_sefcodes_support.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

using Parsed = ParsedCode;

// Each line is parsed as line number 7, and that is the "7" the refused-line test expects as the
// first argument of a report.
Parsed Parse(TestDocument& d, const std::string& line) { return ParseCode(d, line, 7); }

// Codes come in the order the partition holds them. A null partition gives the same empty list as
// a partition without codes, so a caller that must tell the two apart has to check the partition
// count as well.
std::vector<std::string> Codes(const CoCodePart* part) {
  std::vector<std::string> out;
  if (!part) return out;
  for (const auto& v : part->Values()) out.push_back(v->GetCode());
  return out;
}

using V = std::vector<std::string>;

}  // namespace

// ---- the range counter ----

TEST(CodeRangeCounter, IncrementNumberPadsAndGrows) {
  // The width is a minimum: "9" at width 3 is padded to "010", while "99" at width 2 grows to
  // "100" and nothing is cut off.
  CCodeRangeCounter c;
  struct Case {
    std::string in;
    int32_t width;
    std::string out;
  } cases[] = {
      {"007", 3, "008"},
      {"99", 2, "100"},
      {"9", 3, "010"},
      {"0", 1, "1"},
      // Far past 64 bits: the text is counted, not a machine number.
      {"99999999999999999999999", 23, "100000000000000000000000"},
      {"00000000000000000000000000000041", 32, "00000000000000000000000000000042"},
  };
  for (const auto& k : cases) {
    // IncrementNumber works in place, so each case counts a copy and k.in stays intact for the
    // failure message.
    std::string v = k.in;
    EXPECT_EQ(c.IncrementNumber(v, k.width), 1);
    EXPECT_EQ(v, k.out) << k.in;
  }
}

// The range ends decide how far a carry goes. Within AA:BZ the step after AZ is BA, and within
// 1A:3C a letter that wraps carries into the digit, 1Z to 2A. In C01:C30 a digit carries into
// another digit, C09 to C10, but not into the letter before it.
TEST(CodeRangeCounter, IncrementSteps) {
  CCodeRangeCounter c;
  struct Case {
    std::string low, high, value, next;
    // A result of 0 does not mean the text is unchanged: a lone "Z" has no position left to carry
    // into and comes back longer, as "ZA", while "ab" comes back as it was.
    int32_t result;
  } cases[] = {
      {"AA", "BZ", "AY", "AZ", 1},
      {"AA", "BZ", "AZ", "BA", 1},
      {"AA", "BZ", "BA", "BB", 1},
      {"1A", "3C", "1Y", "1Z", 1},
      {"1A", "3C", "1Z", "2A", 1},
      {"A1", "C3", "A9", "A0", 1},  // the digit wraps, the letter stays
      {"C01", "C30", "C09", "C10", 1},
      {"IZ", "JD", "IZ", "JA", 1},
      {"", "", "Z", "ZA", 0},
      {"", "", "A9", "B0", 1},  // without range ends it carries like an odometer
      {"", "", "ab", "ab", 0},  // lower case is not stepped
      {"", "", "", "", 0},
  };
  for (const auto& k : cases) {
    std::string v = k.value;
    EXPECT_EQ(c.Increment(k.low, k.high, v), k.result) << k.value;
    EXPECT_EQ(v, k.next) << k.low << ":" << k.high << " after " << k.value;
  }
}

// Find counts from 1, so 0 is free to mean that the character is in neither alphabet. Kind 0 is
// the letters and kind 1 the digits. NextIndex gives 0 after the last character of an alphabet,
// which is the sign to wrap.
TEST(CodeRangeCounter, FindAndNextIndex) {
  CCodeRangeCounter c;
  // 7 is neither of the two kinds, so the check after the failed lookup shows that the output was
  // left alone.
  int32_t kind = 7;
  EXPECT_EQ(c.Find('a', &kind), 0);
  EXPECT_EQ(kind, 7);  // unchanged
  EXPECT_EQ(c.Find('0', &kind), 1);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(c.Find('Z', &kind), 26);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(c.NextIndex('Z', &kind), 0);
  EXPECT_EQ(c.NextIndex('9', &kind), 0);
  EXPECT_EQ(c.NextIndex('A', &kind), 2);
  // CharAt counts from 0 here: index 3 of the digits is '3', although Find puts '0' at 1. An index
  // from one cannot be handed to the other without regard to this.
  EXPECT_EQ(c.CharAt(1, 3), '3');
  EXPECT_EQ(c.FirstChar(0), 'A');
  EXPECT_EQ(c.FirstChar(1), '0');
}

// A range that cannot reach its end still has to stop. Stepping on from A7 would give A8 again,
// the code it started with, so A8:B2 ends with kNoEnd after ten codes. "a" cannot be stepped at
// all and ends after one. A start beyond the end, as in 9:7, is complete with no codes and no
// error.
TEST(CodeRangeExpansion, EveryRangeEnds) {
  struct Case {
    std::string from, to;
    CodeRangeResult result;
    V codes;  // empty: not checked beyond the count
    size_t count;
  } cases[] = {
      {"01", "03", CodeRangeResult::kComplete, {"01", "02", "03"}, 3},
      {"9", "7", CodeRangeResult::kComplete, {}, 0},
      {"1", "10", CodeRangeResult::kLengthsDiffer, {}, 0},
      {"AY", "BB", CodeRangeResult::kComplete, {"AY", "AZ", "BA", "BB"}, 4},
      // A digit never carries into the letter: the range comes back to A8.
      {"A8", "B2", CodeRangeResult::kNoEnd, {"A8", "A9", "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"}, 10},
      {"a", "c", CodeRangeResult::kNoEnd, {"a"}, 1},
      {"1000000000000000000000000",
       "1000000000000000000000003",
       CodeRangeResult::kComplete,
       {"1000000000000000000000000", "1000000000000000000000001", "1000000000000000000000002",
        "1000000000000000000000003"},
       4},
  };
  for (const auto& k : cases) {
    V got;
    // Each case gets a fresh budget far above its count, so it is the range itself that ends the
    // expansion and not the limit.
    int32_t budget = 1000;
    // Codes reach the callback one by one, so a range that turns out to have no end has already
    // delivered the codes it passed.
    EXPECT_EQ(ExpandCodeRange(k.from, k.to, &budget, [&](const std::string& s) { got.push_back(s); }), k.result)
        << k.from << ":" << k.to;
    EXPECT_EQ(got.size(), k.count) << k.from << ":" << k.to;
    if (!k.codes.empty()) {
      EXPECT_EQ(got, k.codes);
    }
  }
  // The budget bounds a huge range.
  V got;
  // The budget is counted down in place, one for each code delivered. After 50 codes it stands at
  // 0, and a later expansion given the same variable would have nothing to draw on.
  int32_t budget = 50;
  EXPECT_EQ(ExpandCodeRange("000000", "999999", &budget, [&](const std::string& s) { got.push_back(s); }),
            CodeRangeResult::kLimit);
  EXPECT_EQ(got.size(), 50u);
  EXPECT_EQ(budget, 0);
}

// ---- reading a line ----

TEST(CodeListLine, CodesPartitionsAndRanges) {
  // One document serves all the cases, so the severe count at the end covers every line: neither a
  // dropped duplicate nor a range that runs backwards is reported as severe.
  TestDocument d;
  struct Case {
    std::string line;
    std::vector<V> partitions;
    // The flag follows the "|" in the line and not the number of codes: a list without "|" has one
    // partition and a flag of 0, even when that partition is empty as for "9:7".
    int32_t partitioned;
  } cases[] = {
      {"100=01,05,09", {{"01", "05", "09"}}, 0},
      {"100=A|B", {{"A"}, {"B"}}, 1},
      {"100=A:C|D", {{"A", "B", "C"}, {"D"}}, 1},
      {"100=A,,B", {{"A", ",B"}}, 0},
      {"100=01:03", {{"01", "02", "03"}}, 0},
      {"100=9:7", {{}}, 0},
      {"100=A B, C", {{"A B", " C"}}, 0},  // blanks count before the "%"
      {"100=B,A,B", {{"B", "A"}}, 0},      // the second B is dropped
  };
  for (const auto& k : cases) {
    Parsed p = Parse(d, k.line);
    ASSERT_EQ(p.status, 0) << k.line;
    EXPECT_EQ(p.code->GetKey(), "100");
    // The count has to be checked before the codes, because Codes() turns a missing partition into
    // an empty list and a case that expects {} would pass without it.
    EXPECT_EQ(p.code->GetPartitionCount(), static_cast<int32_t>(k.partitions.size())) << k.line;
    for (size_t n = 0; n < k.partitions.size(); ++n)
      EXPECT_EQ(Codes(p.code->GetPartition(static_cast<int32_t>(n + 1))), k.partitions[n]);
    EXPECT_EQ(p.code->IsPartitioned(), k.partitioned) << k.line;
    EXPECT_EQ(p.code->GetImplementationCount(), 0);
  }
  EXPECT_EQ(d.host->CountSevere(), 0);
}

// Ordinals follow the order in the line and not the alphabet: in "B,A" the value A has ordinal 2.
// They start at 1 and count within one partition, so C is the first value of partition 2.
TEST(CodeListLine, ValuesKnowTheirPlace) {
  TestDocument d;
  Parsed p = Parse(d, "100=B,A|C");
  CoCodePart* one = p.code->GetPartition(1);
  CoCodeValue* a = nullptr;
  one->GetValueByOrdinal(2, &a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetCode(), "A");
  EXPECT_EQ(a->GetOrdinal(), 2);
  EXPECT_EQ(a->GetElementId(), "100");
  EXPECT_EQ(a->GetPartitionNumber(), 1);
  // Implementation number 0 marks a value of the code list itself; implementations are numbered
  // from 1.
  EXPECT_EQ(a->GetImplementationNumber(), 0);
  EXPECT_EQ(a->GetPartition(), one);
  CoCodeValue* c = nullptr;
  p.code->GetPartition(2)->GetValueByOrdinal(1, &c);
  EXPECT_EQ(c->GetPartitionNumber(), 2);
  // The two lookups search different places: code parts are the list's own partitions, code sets
  // are those of its implementations. This line has no implementation, so C is found only by the
  // first. Case counts, so "c" is not C.
  EXPECT_TRUE(p.code->IsCodeInCodeParts("C"));
  EXPECT_FALSE(p.code->IsCodeInCodeParts("c"));
  EXPECT_FALSE(p.code->IsCodeInCodeSets("C"));
}

// Most lines stop one step further than an earlier one, so the number shows where reading ended.
// "100=A%[A]+850/2" gives 12148, one more "/" gives 12149, and "3x" after that gives 12150. With a
// single partition "#1|" is refused like "#1]", as 12130; with A|B the reader goes on, and "#1|"
// fails only because the line ends there, as 12131.
TEST(CodeListLine, RefusedLinesReportOnce) {
  struct Case {
    std::string line;
    uint32_t number;
  } cases[] = {
      {"100", 12115},
      {"100=", 12121},
      {"100=A,", 12122},
      {"100=A:", 12123},
      {"100=[*]", 12124},
      {"100=A%[", 12125},
      {"100=A%[-", 12126},
      {"100=A%[-A", 12127},
      {"100=A%[#x]", 12128},
      {"100=A%[#1", 12128},
      {"100=A%[#", 12129},
      {"100=A%[#1|B]", 12130},
      {"100=A%[#1]", 12130},
      {"100=A|B%[#1|", 12131},
      {"100=A|B%[#1|A", 12132},
      {"100=A%[#1,A", 12134},
      {"100=A%[*", 12135},
      {"100=A%[*A]", 12136},
      {"100=A%[(", 12137},
      {"100=A%[(x)]", 12138},
      {"100=A%[(1)", 12139},
      {"100=A%[A", 12141},
      {"100=A%[{B", 12142},
      {"100=A%[A{B", 12142},
      {"100=A%[{B}", 12143},
      {"100=A%[{B}x]", 12145},
      {"100=A%[A]x", 12145},
      {"100=A%]", 12124},
      {"100=A%[A]+", 12146},
      {"100=A%[A]+850", 12146},
      {"100=A%[A]+/", 12147},
      {"100=A%[A]+850/2", 12148},
      {"100=A%[A]+850/2/", 12149},
      {"100=A%[A]+850/2/3x", 12150},
      {"100=A%[A]+850/2/3-", 12151},
      {"100=A%[A]+850/2/3-1x", 12152},
      {"100=A%[A]+850/2/3/1/", 12152},
  };
  for (const auto& k : cases) {
    // A new document for each line makes the report count exact: one refused line leaves exactly
    // one report and no follow-up messages.
    TestDocument d;
    Parsed p = Parse(d, k.line);
    EXPECT_LT(p.status, 0) << k.line;
    ASSERT_EQ(d.host->reports.size(), 1u) << k.line;
    EXPECT_EQ(d.host->reports[0].number, k.number) << k.line;
    EXPECT_EQ(d.host->reports[0].severity, 3);
    EXPECT_EQ(d.host->reports[0].args, (V{"7", k.line}));
    EXPECT_TRUE(p.code->GetKey().empty()) << "the key is set only for an accepted line";
  }
}

// A bad range costs codes but not the line: the status stays 0 and the report has severity 2,
// where a refusal has 3. Codes passed before the range failed are kept, ten for A8:B2 and none for
// 1:10.
TEST(CodeListLine, RangeWarningsKeepTheLine) {
  struct Case {
    std::string line;
    uint32_t warning;
    size_t codes;
  } cases[] = {
      {"100=1:10", 12609, 0},
      {"100=A8:B2", 12610, 10},
      {"100=a:c", 12610, 1},
      {"100=X%[A8:B2]", 12610, 10},
  };
  for (const auto& k : cases) {
    TestDocument d;
    Parsed p = Parse(d, k.line);
    EXPECT_EQ(p.status, 0) << k.line;
    ASSERT_EQ(d.host->reports.size(), 1u) << k.line;
    EXPECT_EQ(d.host->reports[0].number, k.warning);
    EXPECT_EQ(d.host->reports[0].severity, 2);
    CoCodePart* part = p.code->GetPartition(1);
    // In the last case the range stands in the implementation and the code list holds only X, so
    // the codes are counted where the range was read.
    if (p.code->GetImplementationCount()) part = p.code->GetCodeSetPart(1, 1);
    EXPECT_EQ(part->GetValueCount(), static_cast<int32_t>(k.codes)) << k.line;
  }
}

// 000000:999999 stands for a million codes. The limit belongs to the line and not to the range, so
// the range uses all of it and the line is still accepted with the codes it has.
TEST(CodeListLine, HugeRangesAndCopiesAreCapped) {
  TestDocument d;
  Parsed p = Parse(d, "100=000000:999999%[*][*]");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.code->GetPartition(1)->GetValueCount(), kMaxExpandedCodesPerLine);
  EXPECT_EQ(d.host->CountReports(12611), 1) << "reported once per line";
  // The copies of "*" draw on the same budget: nothing is left for them.
  EXPECT_EQ(p.code->GetCodeSetPart(1, 1)->GetValueCount(), 0);
  EXPECT_EQ(p.code->GetCodeSetPart(1, 2)->GetValueCount(), 0);
}

// In the expected text "ord" is the number in parentheses, each pair of parentheses under "parts"
// is one partition, and "+" marks a code that was given in braces. A use shows four fields:
// transaction set, segment position, element position and the number after "-" or the last "/".
// "+///6/2" fills only the last two and reads as {//6/2}.
TEST(CodeListLine, Implementations) {
  TestDocument d;
  struct Case {
    // Some rules show only here. A doubled comma in braces gives an empty code, while outside them
    // the second comma begins the next code, ",B". "[A:C" may end the line without "]", though
    // "[A" may not. In "[#1|C|D]" implementation 1 has one partition, so C joins it and D is
    // dropped.
    std::string line;
    std::string model;
  } cases[] = {
      {"100=A,B%[*]", "id=100 partitioned=0 parts=(A,B) impl1[ord= parts=(A,B) uses=]"},
      {"100=%[*]", "id=100 partitioned=0 parts=() impl1[ord= parts=() uses=]"},
      {"100=[[*]", "id=100 partitioned=0 parts=() impl1[ord= parts=() uses=]"},
      {"100=A,B%[ - A ]", "id=100 partitioned=0 parts=(A,B) impl1[ord= parts=(B) uses=]"},
      {"100=A%[*]+850/2/3-1", "id=100 partitioned=0 parts=(A) impl1[ord= parts=(A) uses={850/2/3/1}]"},
      {"100=A%[*]+850/2/3-12", "id=100 partitioned=0 parts=(A) impl1[ord= parts=(A) uses={850/2/3/12}]"},
      {"100=A%[A:C", "id=100 partitioned=0 parts=(A) impl1[ord= parts=(A,B,C) uses=]"},
      {"100=A,B%[(7)A|B{X}]+850/2///3+//4//5+///6/2",
       "id=100 partitioned=0 parts=(A,B) impl1[ord=7 parts=(A)(B,X+) uses={850/2/3/}{/4/5/}{//6/2}]"},
      {"100=A,B%[*{X,,Y}]", "id=100 partitioned=0 parts=(A,B) impl1[ord= parts=(A,B,X+,+,Y+) uses=]"},
      {"100=A|B%[A][#1|C|D]",
       "id=100 partitioned=1 parts=(A)(B) impl1[ord= parts=(A) uses=] impl2[ord= parts=(A,C) uses=]"},
      {"100=A,B,C%[B][#1,C]",
       "id=100 partitioned=0 parts=(A,B,C) impl1[ord= parts=(B) uses=] impl2[ord= parts=(B,C) uses=]"},
      // "*" of a partition the code list lacks appends an empty one to the code list.
      {"100=A%[A|*]", "id=100 partitioned=0 parts=(A)() impl1[ord= parts=(A)() uses=]"},
      {"100=A%[*]", "id=100 partitioned=0 parts=(A) impl1[ord= parts=(A) uses=]"},
  };
  for (const auto& k : cases) {
    Parsed p = Parse(d, k.line);
    ASSERT_EQ(p.status, 0) << k.line;
    EXPECT_EQ(DescribeCode(*p.code), k.model) << k.line;
  }
  EXPECT_EQ(d.host->CountSevere(), 0);
}

// Implementations, their partitions and their uses are all numbered from 1. A number that does not
// exist gives a null pointer or a count of 0 and no error.
TEST(CodeListLine, ImplementationLookups) {
  TestDocument d;
  Parsed p = Parse(d, "100=A|B%[A|B{X}]+850/1///2");
  CoCodeImplement* impl = nullptr;
  p.code->GetImplements(1, &impl);
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->GetNumber(), 1);
  EXPECT_EQ(impl->GetElementId(), "100");
  EXPECT_EQ(p.code->GetCodeSetPartCount(1), 2);
  EXPECT_EQ(p.code->GetCodeSetPartCount(2), 0);
  // The partition comes first and the implementation second. Swapped arguments still compile, and
  // for this line (1, 2) gives null, since there is no implementation 2.
  EXPECT_EQ(p.code->GetCodeSetPart(2, 1), impl->GetPartition(2));
  EXPECT_EQ(p.code->GetCodeSetPart(1, 2), nullptr);
  EXPECT_TRUE(p.code->IsCodeInCodeSets("X"));
  EXPECT_FALSE(p.code->IsCodeInCodeParts("X"));
  // The pointer starts as a value that is not null, so a null afterwards proves that the failed
  // lookup clears its output instead of leaving it.
  CoCodeImplement* none = reinterpret_cast<CoCodeImplement*>(1);
  p.code->GetImplements(2, &none);
  EXPECT_EQ(none, nullptr);
  CoCodePart* part = nullptr;
  p.code->GetPartitions(2, &part);
  EXPECT_EQ(Codes(part), V{"B"});
  // GetCodePartOrAppend appends (count + 1) for a missing number.
  CoCodePart* appended = p.code->GetCodePartOrAppend(9);
  EXPECT_EQ(appended->GetNumber(), 3);
  EXPECT_EQ(p.code->GetPartitionCount(), 3);
  CoCodeImpUse* use = impl->GetUse(1);
  ASSERT_NE(use, nullptr);
  // In "850/1///2" the empty fields between the slashes are skipped over: 1 is the segment
  // position and 2 the element position.
  EXPECT_EQ(use->GetTransactionSet(), "850");
  EXPECT_EQ(use->GetSegmentPosition(), "1");
  EXPECT_EQ(use->GetElementPosition(), "2");
  EXPECT_EQ(use->GetElementId(), "100");
}

// ---- partitions and values ----

TEST(CodePart, AddRemoveAndOrdinals) {
  TestDocument d;
  CoCode owner(nullptr);
  CoCodePart part(nullptr, &owner);
  part.SetContext(d.doc.get(), static_cast<CoElement*>(nullptr), &owner);
  for (const char* c : {"B", "A", "B"}) {
    auto v = std::make_unique<CoCodeValue>(nullptr);
    v->SetCode(c);
    // AddValue takes ownership and returns 1 for the second B too, although that value is dropped.
    // The result therefore does not show a duplicate; the value count and the log line do.
    EXPECT_EQ(part.AddValue(c, std::move(v)), 1);
  }
  EXPECT_EQ(Codes(&part), (V{"B", "A"}));
  EXPECT_EQ(part.FindValue("B")->GetOrdinal(), 1);
  EXPECT_EQ(part.FindValue("A")->GetOrdinal(), 2);
  bool logged = false;
  for (const auto& l : d.host->logs) logged |= l == "Duplicate key in code. Key = B";
  EXPECT_TRUE(logged);

  for (const char* c : {"C", "D"}) {
    auto v = std::make_unique<CoCodeValue>(nullptr);
    v->SetCode(c);
    part.AddValue(c, std::move(v));
  }
  // Removing from the middle closes the gap: B, A, C, D becomes B, C, D and C moves from ordinal 3
  // to 2. An ordinal kept from before a removal may thus point to another value.
  part.RemoveValue("A");  // B, C, D
  EXPECT_EQ(Codes(&part), (V{"B", "C", "D"}));
  EXPECT_EQ(part.FindValue("C")->GetOrdinal(), 2);
  part.RemoveValue("D");
  CoCodeValue* out = nullptr;
  part.GetValueByOrdinal(3, &out);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(part.GetValueCount(), 2);
  // An unknown code is ignored and the count stays the same.
  part.RemoveValue("nothing");
  EXPECT_EQ(part.GetValueCount(), 2);
  int32_t ordinal = 2;
  // The value returned is the one at the given ordinal and not the one after it: the partition is
  // now B, C, and ordinal 2 gives C.
  part.GetNextValue(&ordinal, &out);
  EXPECT_EQ(out->GetCode(), "C");
}

// The type of the key chooses the lookup: integers of either size are ordinals, text is a code.
// The number 3 therefore finds A, the third value, although no code is "3".
TEST(CodePart, GetValuesByKeyType) {
  TestDocument d;
  Parsed p = Parse(d, "100=1,2,A");
  CoCodePart* part = p.code->GetPartition(1);
  CoCodeValue* out = nullptr;
  std::string error;
  EXPECT_EQ(part->GetValues(ole::Variant(int32_t{2}), &out, &error), 0);
  EXPECT_EQ(out->GetCode(), "2");
  EXPECT_EQ(part->GetValues(ole::Variant(int16_t{3}), &out, &error), 0);
  EXPECT_EQ(out->GetCode(), "A");
  EXPECT_EQ(part->GetValues(ole::Variant("2"), &out, &error), 0);
  EXPECT_EQ(out->GetOrdinal(), 2);
  // A code that is not there is no error: the status is 0 and the output null. Only a key of an
  // unusable type, such as 2.5, gives a negative status, a report and an error text.
  EXPECT_EQ(part->GetValues(ole::Variant("9"), &out, &error), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_LT(part->GetValues(ole::Variant(2.5), &out, &error), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(d.host->CountReports(12243), 1);
  EXPECT_FALSE(error.empty());
}

// The key is built from element id, code, partition number, the implementation's ordinal and the
// digit of the text kind. The value from "[(7)A|B]" carries 7, the number in parentheses and not
// its place as implementation 1. A value of the code list itself has 0 there.
TEST(CodePart, TextKeysAndDigits) {
  TestDocument d;
  Parsed p = Parse(d, "100=A|B%[(7)A|B]");
  CoCodeValue* b = p.code->GetPartition(2)->FindValue("B");
  std::string key;
  b->GetTextKey(&key, "Explanation");
  EXPECT_EQ(key, "100~B~2~0,1");
  // A kind of text that is not known empties the key, so the one from the call before does not
  // linger.
  b->GetTextKey(&key, "purpose");
  EXPECT_EQ(key, "");
  CoCodeValue* implB = p.code->GetCodeSetPart(2, 1)->FindValue("B");
  implB->GetTextKey(&key, "level 2 note");
  EXPECT_EQ(key, "100~B~2~7,3");
  EXPECT_EQ(CoCodeValue::GetKindDigit("DEFINITION"), "0");
  EXPECT_EQ(CoCodeValue::GetKindDigit("level 1 note"), "2");
}

// ---- writing ----

TEST(CodeListWriter, Cases) {
  TestDocument d;
  struct Case {
    // An implementation is written from the codes it ended up with and not from its old text. Over
    // A,B,C the set B plus C lacks only A, so "[#1,C]" comes back as "[-A]".
    std::string line, written;
  } cases[] = {
      {"100=01,05,09", "100=01,05,09"},
      {"100=A,B,C", "100=A:C"},
      {"100=01,02,03,05", "100=01:03,05"},
      {"100=A,B,D", "100=A,B,D"},
      {"100=AA,AB,AC", "100=AA:AC"},
      {"100=C09,C10,C11", "100=C09:C11"},
      // A9 B0 runs for the odometer but the reader does not carry: kept apart.
      {"100=A8,A9,B0,B1,B2", "100=A8,A9,B0:B2"},
      {"100=A8:B2", "100=A8,A9,A0:A7"},
      {"100=A|B", "100=A|B"},
      {"100=A%[*]", "100=A%[*]"},
      {"100=A,B%[-A]", "100=A,B%[-A]"},
      {"100=A,B%[*{X}]", "100=A,B%[*{X}]"},
      {"100=A,B,C%[A,B{X}]", "100=A:C%[A,B{X}]"},
      {"100=A,B%[A,B]", "100=A,B%[A,B]"},  // listed one by one: stays a list
      {"100=A|B%[(7)A|B]+850/2///3", "100=A|B%[(7)A|B]+850/2///3"},
      {"100=A%[*]+///4", "100=A%[*]+///4"},
      {"100=A%[*]+///4/2", "100=A%[*]+///4/2"},
      {"100=A%[*]+850//3", "100=A%[*]+850////3"},  // the set is kept
      {"100=A%[*]+//2//3-1", "100=A%[*]+//2//3-1"},
      {"100=A%[A|]", "100=A%[A|]"},
      {"100=A%[A|*]", "100=A%[A|*]"},
      {"100=A,B%[(1){X,Y}]", "100=A,B%[(1){X,Y}]"},
      {"100=A,B%[(3)-A]", "100=A,B%[(3)A]"},  // "-" after "(3)" is ignored: a list
      {"100=A,B,C%[B][#1,C]", "100=A:C%[B][-A]"},
      {"100=A|B%[A][#1|C|D]", "100=A|B%[A][A,C]"},
      {"100=A,|", "100=A,|"},  // a code "|" at the end
      {"100=%[A]", "100=%[A]"},
  };
  for (const auto& k : cases) {
    Parsed p = Parse(d, k.line);
    ASSERT_EQ(p.status, 0) << k.line;
    const std::string written = CodeLine(*p.code);
    EXPECT_EQ(written, k.written) << k.line;
    // What is written reads back to the same codes and writes the same.
    Parsed again = Parse(d, written);
    ASSERT_EQ(again.status, 0) << written;
    EXPECT_EQ(DescribeCode(*again.code, true), DescribeCode(*p.code, true)) << k.line;
    // Writing the line read back must give the same text, otherwise a file would change with every
    // load and save.
    EXPECT_EQ(CodeLine(*again.code), written);
  }
}

// "100=" alone is refused with 12121, so a list without codes needs the "%" to be read again.
// InitForElement takes over the record's key and sets up one empty partition, which is also what
// the reader makes of "100=%".
TEST(CodeListWriter, EmptyCodeListStaysReadable) {
  TestDocument d;
  CoCode code(nullptr);
  CoCodeValue element(nullptr);  // any record with a key stands in for the element here
  element.SetKey("100");
  code.InitForElement(d.doc.get(), &element);
  EXPECT_EQ(code.GetKey(), "100");
  EXPECT_EQ(code.GetPartitionCount(), 1);
  const std::string written = CodeLine(code);
  EXPECT_EQ(written, "100=%");
  Parsed again = Parse(d, written);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(DescribeCode(*again.code), DescribeCode(code));
}

// Braces can stand only at the end of an implementation, and other text after "}" is refused with
// 12145. An added code in partition 1 of 2 is therefore written as a plain code, which keeps the
// line readable but drops its added mark.
TEST(CodeListWriter, AddedCodesOutsideTheLastPartitionStayLoadable) {
  TestDocument d;
  Parsed p = Parse(d, "100=A|B%[A|B]");
  CoCodeImplement* impl = nullptr;
  p.code->GetImplements(1, &impl);
  auto v = std::make_unique<CoCodeValue>(nullptr);
  v->SetCode("X");
  v->SetAdded(1);
  impl->GetPartition(1)->AddValue("X", std::move(v));
  const std::string written = CodeLine(*p.code);
  EXPECT_EQ(written, "100=A|B%[A,X|B]");
  EXPECT_EQ(Parse(d, written).status, 0);
}

// FormatLine replaces the text in its output and does not append: the same string holds "A:C" and
// then only "-B". The implementation's partition stores A and C; that B is excluded is worked out
// by comparing it with the code list.
TEST(CodeListWriter, PartitionAloneAndImplementationAlone) {
  TestDocument d;
  Parsed p = Parse(d, "100=A,B,C%[-B]");
  std::string out;
  p.code->GetPartition(1)->FormatLine(out, 0);
  EXPECT_EQ(out, "A:C");
  CoCodeImplement* impl = nullptr;
  p.code->GetImplements(1, &impl);
  CoCodePart* part = impl->GetPartition(1);
  part->FormatLine(out, 0);
  EXPECT_EQ(out, "-B");
  std::string excluded;
  EXPECT_EQ(part->GetExcludedCodes(&excluded), 1);
  EXPECT_EQ(excluded, "B");
  EXPECT_EQ(part->IsAllCodes(), 0);
  // After an ordinal "-" is not read: the codes are listed.
  impl->SetOrdinal("2");
  part->FormatLine(out, 0);
  EXPECT_EQ(out, "A,C");
  // The partition gives only its codes; the brackets and the ordinal come from the implementation
  // around it.
  impl->FormatLine(out, 0);
  EXPECT_EQ(out, "[(2)A,C]");
}

TEST(CodeListWriter, MoreCodesThanTheDictionaryAreNotLost) {
  TestDocument d;
  // Implementation 2 copies implementation 1's codes and adds Z: more than
  // the code list's partition, which still must not be written as "*".
  Parsed p = Parse(d, "100=A,B%[*][#1,Z]");
  // The reference "#1" is not kept after reading: the second implementation holds its own copies
  // of A and B and is written with all its codes.
  const std::string written = CodeLine(*p.code);
  EXPECT_EQ(written, "100=A,B%[*][A,B,Z]");
  EXPECT_EQ(d.host->CountReports(12477), 1);  // the more-codes warning of the comparison
  Parsed again = Parse(d, written);
  EXPECT_EQ(DescribeCode(*again.code), DescribeCode(*p.code));
}
