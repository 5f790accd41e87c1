// Random code lists with implementations and uses: what the writer makes of
// a parsed line reads back to the same partitions, values, added flags and
// uses, and writes the same again; every expansion ends. Random bytes never
// crash the reader.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeRange.h"
#include "Tolvex_SEF/tests/support/test_sefcodes_support.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Builds lines from the grammar downwards: Line joins lists and implementations, these are made of
// items, and items are codes or ranges. All choices come from one seeded engine, so adding or
// moving a Pick call changes every line after it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Gives 0 to n - 1. n must be above 0, since the remainder by zero is undefined.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // Length 0 asks for a random length of 1 to 3. In 40 of 100 cases the code is all digits, which
  // makes numeric codes far more common than an even draw would.
  std::string Code(int length = 0) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (length == 0) length = 1 + Pick(3);
    std::string s;
    bool digits = Chance(40);
    for (int i = 0; i < length; ++i) s += digits ? static_cast<char>('0' + Pick(10)) : kChars[Pick(36)];
    return s;
  }

  std::string Range() {
    CCodeRangeCounter counter;
    switch (Pick(4)) {
      case 0: {  // numeric, equal widths
        int width = 1 + Pick(3);
        std::string from = Code(width);
        // Only the length of Code() is used; every character is replaced so that the start is
        // surely numeric.
        for (char& c : from) c = static_cast<char>('0' + Pick(10));
        std::string to = from;
        for (int k = Pick(12); k > 0; --k) counter.IncrementNumber(to, width);
        // Counting past the width, 98 to 99 to 100, would make ends of different length, which is
        // the default case's job. The range then shrinks to its start alone.
        if (to.size() != from.size()) to = from;
        return from + ":" + to;
      }
      case 1: {  // a few odometer steps (some never reach their end)
        std::string from = Code(1 + Pick(3));
        std::string to = from;
        // Without range ends the counter carries from digit to letter, A9 to B0, and the reader
        // does not. Such a range ends with a warning instead of reaching its end.
        for (int k = Pick(15); k > 0; --k) counter.Increment("", "", to);
        if (to.size() != from.size()) to = from;
        return from + ":" + to;
      }
      case 2: {  // any two codes of one length
        int width = 1 + Pick(2);
        return Code(width) + ":" + Code(width);
      }
      default:  // ends of different widths
        // This costs the range its codes and gives a warning, but the line is still accepted.
        return Code(1) + ":" + Code(2);
    }
  }

  std::string Item() { return Chance(25) ? Range() : Code(); }

  // There is always at least one item, since an empty list would often make the line a refused
  // one.
  std::string List(int maxItems, bool ranges = true) {
    std::string s;
    for (int i = 0, n = 1 + Pick(maxItems); i < n; ++i) s += (i ? "," : "") + (ranges ? Item() : Code());
    return s;
  }

  std::string Use() {
    auto digits = [&] { return std::to_string(1 + Pick(120)); };
    switch (Pick(7)) {
      case 0: return "+" + std::to_string(800 + Pick(70)) + "/" + digits() + "///" + digits();
      case 1: return "+" + std::to_string(800 + Pick(70)) + "/" + digits() + "/" + digits() + "-" + digits();
      case 2: return "+//" + digits() + "//" + digits();
      case 3: return "+///" + digits();
      case 4: return "+///" + digits() + "/" + digits();
      case 5: return "+" + std::to_string(800 + Pick(70)) + "//" + digits();
      default: return "+ 8" + std::to_string(Pick(10)) + "0 / " + digits() + " // / " + digits() + " - " + digits();
    }
  }

  // The first argument is the number of partitions in the code list, the second how many
  // implementations stand before this one. A reference "#n" therefore goes up to this
  // implementation's own number; for the first one it is always #1, itself.
  std::string Implementation(int partitions, int implementations) {
    std::string s = "[";
    if (Chance(20)) s += "(" + std::to_string(Pick(30)) + ")";
    switch (Pick(8)) {
      case 0: break;  // empty
      case 1:
        s += "*";
        if (Chance(40)) s += "{" + List(3) + "}";
        break;
      case 2: s += "-" + List(3); break;
      case 3:
        s += "#" + std::to_string(1 + Pick(implementations + 1)) + ",";
        s += List(3);
        break;
      case 4:
        // With a single partition the reader refuses "#n|", so that form is made only when the
        // list has several.
        if (partitions > 1) {
          // Codes after "#n|" are taken as written (":" is no range there).
          s += "#" + std::to_string(1 + Pick(implementations + 1)) + "|";
          s += List(2, false);
          for (int i = Pick(partitions); i > 0; --i) s += "|" + List(2, false);
        } else {
          s += List(4);
        }
        break;
      default: {
        int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) {
          if (i) s += "|";
          if (i + 1 == n && Chance(25)) {
            s += "*";
          } else {
            s += List(4);
          }
        }
        // Braces come after the last partition because nothing but "]" may follow them. For the
        // same reason no "|" is added after "}".
        if (s.back() != '*' && Chance(30)) s += "{" + List(2) + "}";
        if (s.back() != '}' && s.back() != '*' && Chance(10)) s += "|";
        break;
      }
    }
    s += "]";
    for (int u = Pick(3); u > 0; --u) s += Use();
    // Blanks stand anywhere after the "%".
    if (Chance(15)) s.insert(static_cast<size_t>(Pick(static_cast<int>(s.size()))), " ");
    return s;
  }

  std::string Line() {
    std::string s = std::to_string(1 + Pick(2000)) + "=";
    // 70 in 100 lists have one partition, the others two or three.
    int partitions = Chance(70) ? 1 : 2 + Pick(2);
    bool emptyList = Chance(5);
    if (!emptyList)
      for (int p = 0; p < partitions; ++p) s += (p ? "|" : "") + List(6);
    int implementations = Chance(25) ? 0 : 1 + Pick(3);
    // A list without codes needs the "%" even without an implementation, because the reader
    // refuses a line that ends at "=".
    if (implementations || emptyList) {
      s += "%";
      for (int i = 0; i < implementations; ++i) s += Implementation(partitions, i);
    }
    return s;
  }

  // The fixed start "100=" gets the reader past the key, so the random characters reach the states
  // behind it. The terminating zero of kChars is left out of the choice.
  std::string Garbage() {
    static const char kChars[] = "AB01,|:%[]{}()#*-+/ ";
    std::string s = "100=";
    for (int i = 0, n = Pick(30); i < n; ++i) s += kChars[Pick(static_cast<int>(sizeof(kChars) - 1))];
    return s;
  }

 private:
  std::mt19937 rng_;
};

using Parsed = ParsedCode;

Parsed Parse(TestDocument& d, const std::string& line) { return ParseCode(d, line, 1); }

}  // namespace

TEST(CodeListProperty, WrittenLinesReadBackToTheSameCodeSets) {
  Generator gen(20240611);
  int accepted = 0, withImplementations = 0;
  TestDocument d;
  for (int i = 0; i < 3000; ++i) {
    // The document is shared by all rounds, so its reports and logs are emptied to keep them from
    // piling up and to let the checks see only this line.
    d.host->reports.clear();
    d.host->logs.clear();
    const std::string line = gen.Line();
    Parsed first = Parse(d, line);
    if (first.status < 0) continue;
    ++accepted;
    withImplementations += first.code->GetImplementationCount() > 0;
    const std::string written = CodeLine(*first.code);
    // Reports from reading the first line and from writing it lie before this index. Only what the
    // written line causes is judged, and there warnings may occur but no refusal.
    const size_t before = d.host->reports.size();
    Parsed second = Parse(d, written);
    ASSERT_GE(second.status, 0) << "input:   " << line << "\nwritten: " << written;
    for (size_t r = before; r < d.host->reports.size(); ++r) EXPECT_LT(d.host->reports[r].severity, 3) << written;
    // The empty partitions that implementations append to a code list
    // without "|" are made again (or not) by the implementations as read.
    const bool trailing = !first.code->IsPartitioned();
    ASSERT_EQ(DescribeCode(*second.code, trailing), DescribeCode(*first.code, trailing))
        << "input:   " << line << "\nwritten: " << written;
    ASSERT_EQ(CodeLine(*second.code), written) << "input: " << line;
  }
  // The generator mostly makes lines the reader takes.
  EXPECT_GT(accepted, 2200);
  EXPECT_GT(withImplementations, 1500);
}

TEST(CodeListProperty, RandomBytesNeverCrashOrHang) {
  Generator gen(77);
  TestDocument d;
  for (int i = 0; i < 2500; ++i) {
    d.host->reports.clear();
    d.host->logs.clear();
    const std::string line = gen.Garbage();
    Parsed first = Parse(d, line);
    if (first.status < 0) {
      // A refused line gives exactly one severe report, however broken it is.
      EXPECT_EQ(d.host->CountSevere(), 1) << line;
      continue;
    }
    const std::string written = CodeLine(*first.code);
    // Only that the call returns is checked. Unlike the lines of the test above, what is written
    // for random input is not required to be accepted.
    Parsed second = Parse(d, written);
    (void)second;
  }
}
