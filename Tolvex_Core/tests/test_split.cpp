// Splitting: delimiters, releases, multi-character delimiters, and the
// element and component records.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Tolvex_Core/Manager.h"
#include "Tolvex_Core/SegmentRecord.h"

using namespace tolvex::core;

namespace {

TEST(SplitTest, FindsTheFirstDelimiterThatIsNotReleased) {
  // In "AB'\r'\r\nC" the match begun at 2 fails at 4, and the quote that breaks it starts the real
  // delimiter. In the last case the release before the quote at 2 voids the whole two-character
  // delimiter, so the one at 5 is found.
  struct Case {
    std::string text, delimiter, release;
    size_t pos;
  } cases[] = {
      {"NAD+A+B", "+", "", 3},
      {"A?+B+C", "+", "?", 4},    // ?+ is released
      {"A??+B", "+", "?", 3},     // ?? is an escaped ?, the + ends the token
      {"A???+B+C", "+", "?", 6},  // an odd run releases
      {"+A", "+", "?", 0},        // a delimiter at the start is never released
      {"?+", "+", "?", kNoDelimiter},
      {"ABC", "+", "?", kNoDelimiter},
      {"", "+", "", kNoDelimiter},
      {"A~\nB", "~\n", "", 1},
      {"A~B~\nC", "~\n", "", 3},  // a partial match is not a delimiter
      {"A~~\nB", "~\n", "", 2},   // a delimiter inside a failed partial match is found
      {"AB'\r'\r\nC", "'\r\n", "", 4},
      {"A?'\nB'\nC", "'\n", "?", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(FindDelimiter(c.text, c.delimiter, c.release), c.pos) << "'" << c.text << "'";
}

TEST(SplitTest, SplitTokenCutsAndCounts) {
  std::string_view token;
  size_t consumed = 0;
  EXPECT_EQ(SplitToken("A?+B+C", token, consumed, "+", "?"), 0);
  EXPECT_EQ(token, "A?+B");
  // The delimiter at 4 is not counted, and consumed is added to rather than set: the four bytes of
  // "tail" bring it to 8. Releases stay in the token; they are resolved later.
  EXPECT_EQ(consumed, 4u);
  EXPECT_EQ(SplitToken("tail", token, consumed, "+", "?"), kNeedMoreText);
  EXPECT_EQ(token, "tail");
  EXPECT_EQ(consumed, 8u);
}

TEST(SplitTest, ReleaseCharactersStandForTheCharacterAfterThem) {
  struct Case {
    std::string in, release, out;
  } cases[] = {
      {"A?+B", "?", "A+B"},    {"A??B", "?", "A?B"}, {"?:?'?*", "?", ":'*"}, {"END?", "?", "END?"},
      {"plain", "?", "plain"}, {"A?+B", "", "A?+B"}, {"a\\+b", "\\", "a+b"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendUnescaped(out, c.in, c.release);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

struct Element {
  std::string value;
  std::vector<std::string> components;
};

// Copies a record into plain values that two records can be compared by, and checks the record's
// bookkeeping on the way: stored lengths, position texts, and nullptr on either side of the valid
// range. Elements and components are counted from 1.
std::vector<Element> Elements(CSegmentRecord& r) {
  std::vector<Element> out;
  for (int32_t i = 1; i <= r.elementCount(); ++i) {
    CElementRecord* e = r.Element(i);
    Element x{r.Text(e->value), {}};
    EXPECT_EQ(static_cast<size_t>(e->valueLength), x.value.size());
    EXPECT_EQ(std::string(CSegmentRecord::PositionText(*e, static_cast<size_t>(i))), std::to_string(i));
    for (int32_t c = 1; c <= e->componentCount; ++c) {
      CElementRecord* comp = r.Component(*e, c);
      EXPECT_EQ(std::string(CSegmentRecord::PositionText(*comp, static_cast<size_t>(c))), std::to_string(c));
      // Nesting ends here: a component has no components of its own.
      EXPECT_EQ(comp->componentCount, 0);
      x.components.push_back(r.Text(comp->value));
    }
    // For a simple element the count is 0, so this asks for component 1 and must get nothing.
    EXPECT_EQ(r.Component(*e, e->componentCount + 1), nullptr);
    out.push_back(x);
  }
  EXPECT_EQ(r.Element(0), nullptr);
  EXPECT_EQ(r.Element(r.elementCount() + 1), nullptr);
  return out;
}

TEST(SplitTest, ElementsAndComposites) {
  CSegmentRecord r;
  r.Begin("NAD", "'", "+", "NAD+A+C:D+C?:D+E?+F+G??:H", 7);
  for (std::string_view t : {"A", "C:D", "C?:D", "E?+F", "G??:H"}) r.AddElement(t, ":", "?");
  // The raw text given to Begin has five elements. This sixth one is counted all the same, and raw
  // stays as given: the record does not derive one from the other.
  r.AddElement("", ":", "?");
  EXPECT_STREQ(r.tag(), "NAD");
  EXPECT_STREQ(r.terminator(), "'");
  EXPECT_STREQ(r.separator(), "+");
  EXPECT_STREQ(r.raw(), "NAD+A+C:D+C?:D+E?+F+G??:H");
  EXPECT_EQ(*r.ordinal(), 7);
  EXPECT_EQ(*r.elementCountScratch(), 6);
  auto e = Elements(r);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].value, "A");
  EXPECT_TRUE(e[0].components.empty());
  EXPECT_EQ(e[1].value, "C:D");
  EXPECT_EQ(e[1].components, (std::vector<std::string>{"C", "D"}));
  // A released composite separator still makes a composite, of one component.
  EXPECT_EQ(e[2].value, "C?:D");
  EXPECT_EQ(e[2].components, (std::vector<std::string>{"C:D"}));
  EXPECT_EQ(e[3].value, "E+F");
  EXPECT_EQ(e[4].value, "G??:H");
  EXPECT_EQ(e[4].components, (std::vector<std::string>{"G?", "H"}));
  EXPECT_EQ(e[5].value, "");
}

TEST(SplitTest, RecordsAreReusedWithoutStaleFields) {
  CSegmentRecord r;
  r.Begin("AAA", "~", "*", "AAA*1:2", 1);
  r.AddElement("1:2", ":", "");
  // A bare record keeps only the text and the status; tag, ordinal and elements of the segment
  // before must be gone.
  r.BeginBare("NOSEPARATOR", kStatusNoSeparator);
  EXPECT_STREQ(r.tag(), "");
  EXPECT_STREQ(r.raw(), "NOSEPARATOR");
  EXPECT_EQ(*r.status(), kStatusNoSeparator);
  EXPECT_EQ(*r.ordinal(), 0);
  EXPECT_EQ(r.elementCount(), 0);
  r.Begin("B", "~", "*", "B*x", 2);
  // The path holds a ':', which AddElement with that composite separator would cut into
  // components. A literal element is stored as it stands.
  r.AddLiteralElement("{EXPORTED:/tmp/a:b}");
  auto e = Elements(r);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].value, "{EXPORTED:/tmp/a:b}");
  EXPECT_TRUE(e[0].components.empty());
  // Begin has to clear the status that BeginBare set.
  EXPECT_EQ(*r.status(), 0);
}

// The one-pass splitter and the general path give the same records, for
// short and long segments, releases anywhere and components.
TEST(SplitTest, OnePassSplitterAgreesWithTheGeneralPath) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(2024);
  struct Delims {
    std::string sep, comp, rel;
  } sets[] = {{"*", ">", ""}, {"+", ":", "?"}, {"*", "", ""}, {"+", ":", "\\"}};
  for (const auto& d : sets) {
    DelimiterClasses classes = BuildClasses(d.sep, d.comp, d.rel, false);
    ASSERT_TRUE(classes.usable);
    // The separator is in twice to come up more often, which makes empty elements and empty tags
    // frequent. An empty delimiter adds nothing.
    const std::string alphabet = "ABC12 " + d.sep + d.sep + d.comp + d.rel;
    for (int round = 0; round < 3000; ++round) {
      size_t n = 1 + rng() % 60;
      std::string text;
      for (size_t i = 0; i < n; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
      CSegmentRecord fast, general;
      int32_t status = fast.Split(text, text, classes, "~", d.sep, 9, false);
      // The general path: tag and elements cut with FindDelimiter.
      size_t p = FindDelimiter(text, d.sep, d.rel);
      std::string tag;
      // The tag may hold releases as well, so it is unescaped like an element.
      if (p != kNoDelimiter) AppendUnescaped(tag, std::string_view(text).substr(0, p), d.rel);
      if (p == kNoDelimiter) {
        EXPECT_EQ(status, kStatusNoSeparator) << text;
        continue;
      }
      if (p == 0) {
        EXPECT_EQ(status, kStatusEmptyTag) << text;
        continue;
      }
      ASSERT_EQ(status, 0) << text;
      general.Begin(tag, "~", d.sep, text, 9);
      std::string_view rest = std::string_view(text).substr(p + d.sep.size());
      for (;;) {
        size_t q = FindDelimiter(rest, d.sep, d.rel);
        // The piece after the last separator is added even when it is empty, so n separators give
        // n elements after the tag: "A*B*" has "B" and "".
        general.AddElement(q == kNoDelimiter ? rest : rest.substr(0, q), d.comp, d.rel);
        if (q == kNoDelimiter) break;
        rest = rest.substr(q + d.sep.size());
      }
      EXPECT_STREQ(fast.tag(), general.tag()) << text;
      EXPECT_STREQ(fast.raw(), text.c_str());
      auto a = Elements(fast), b = Elements(general);
      ASSERT_EQ(a.size(), b.size()) << text;
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].value, b[i].value) << text;
        EXPECT_EQ(a[i].components, b[i].components) << text;
      }
    }
  }
}

// Taking a segment as its bytes are read gives what Scan and Cut give: the
// terminator's place or why the scan stopped, the status, the tag, the raw
// text and every element and component, with the text ending anywhere in a
// block of sixteen and a record that held a longer segment before.
TEST(SplitTest, TakingASegmentAgreesWithScanningAndCuttingIt) {
  std::mt19937 rng(2025);
  struct Delims {
    std::string sep, comp, rel;
    bool breaks;
  } sets[] = {{"*", ">", "", false}, {"+", ":", "?", true}, {"*", "", "", true}, {"+", ":", "\\", false}};
  for (const auto& d : sets) {
    DelimiterClasses classes = BuildClasses(d.sep, d.comp, d.rel, d.breaks, "~");
    ASSERT_TRUE(classes.terminator);
    const std::string alphabet = "AB1 " + d.sep + d.sep + d.comp + d.rel + d.rel + "~\n";
    // Both records live through all rounds of a set, so anything left over from a longer segment
    // would show in a shorter one.
    CSegmentRecord taken, cut;
    for (int round = 0; round < 4000; ++round) {
      // Lengths from 1 to 70 cover every remainder of sixteen several times over.
      const size_t n = 1 + rng() % 70;
      std::string text;
      for (size_t i = 0; i < n; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
      // Bytes past the text that Take may read are no part of it.
      const std::string padded = text + std::string(CSegmentRecord::kReadPast, '~');
      // The view ends before the padding. The padding consists of terminators, so a Take that
      // counted a byte past n as text would find an end where Scan finds none.
      const std::string_view view(padded.data(), n);
      // A starting value that Take has to replace; if it were left standing, the comparison with
      // the status from Cut would show it.
      int32_t status = -7;
      const int64_t end = taken.Take(view, classes, d.breaks, "~", d.sep, 5, 1, status);
      const int64_t scanned = cut.Scan(view, classes, d.breaks);
      ASSERT_EQ(end, scanned) << text;
      // A negative result is the reason the scan stopped. There is no complete segment then, so
      // only the reason is compared.
      if (end < 0) continue;
      const std::string_view segment = view.substr(0, static_cast<size_t>(end));
      // Cut gets the text before the terminator only, while Take had to find that end by itself.
      EXPECT_EQ(status, cut.Cut(segment, classes, "~", d.sep, 5, 1)) << text;
      EXPECT_STREQ(taken.tag(), cut.tag()) << text;
      EXPECT_EQ(taken.tagLength(), cut.tagLength()) << text;
      EXPECT_STREQ(taken.raw(), cut.raw()) << text;
      EXPECT_EQ(taken.rawLength(), cut.rawLength()) << text;
      EXPECT_STREQ(taken.terminator(), cut.terminator()) << text;
      EXPECT_STREQ(taken.separator(), cut.separator()) << text;
      EXPECT_EQ(*taken.ordinal(), *cut.ordinal()) << text;
      EXPECT_EQ(*taken.status(), *cut.status()) << text;
      auto a = Elements(taken), b = Elements(cut);
      ASSERT_EQ(a.size(), b.size()) << text;
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].value, b[i].value) << text;
        EXPECT_EQ(a[i].components, b[i].components) << text;
      }
    }
  }
}

TEST(SplitTest, OnePassSplitterReportsLineBreaksWhenTheyAreDropped) {
  DelimiterClasses classes = BuildClasses("+", ":", "?", true);
  CSegmentRecord r;
  std::string longText = "UNH+1+INVOIC:D:97B:UN+REFERENCE\nNUMBER";
  // With the last argument true a line break makes Split give up with -1, wherever it is: far into
  // a long text, inside the tag, or right after a release.
  EXPECT_EQ(r.Split(longText, longText, classes, "'", "+", 1, true), -1);
  EXPECT_EQ(r.Split("BG\nM+1", "BG\nM+1", classes, "'", "+", 1, true), -1);
  EXPECT_EQ(r.Split("BGM+1?\n", "BGM+1?\n", classes, "'", "+", 1, true), -1);
  // The classes still know about line breaks, but with the last argument false the break is an
  // ordinary byte and stays in the tag.
  EXPECT_EQ(r.Split("BG\nM+1", "BG\nM+1", classes, "'", "+", 1, false), 0);
  EXPECT_STREQ(r.tag(), "BG\nM");
  // One pass gives each byte a single meaning, so the same character in two roles or a separator
  // of two characters makes the classes unusable.
  EXPECT_FALSE(BuildClasses("+", "+", "", false).usable);
  EXPECT_FALSE(BuildClasses("~\n", ":", "", false).usable);
}

}  // namespace
