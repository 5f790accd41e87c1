// Every interchange of the shared corpus (real files made by others) reads to
// its last segment. The expected segments come from a separate whole-file
// splitter written for this test, and a few files are checked against values
// read off by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core_env.h"
#include "testutil.h"

using namespace core_test;

namespace {

using V = std::vector<std::string>;

// One segment as the reference splitter sees it. components runs parallel to values: entry k holds
// the parts of value k, and is empty when that value is a plain element. A bare segment has
// neither a tag nor values.
struct RefSeg {
  std::string tag;
  V values;
  std::vector<V> components;
  bool binary = false;
  std::string data;   // captured binary data
  bool bare = false;  // no element separator
};

bool IsGap(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// Takes the segment terminator out of the text that stands between a header and the next tag.
// Trailing blanks and line breaks are dropped, so "~\r\n" gives "~". When the text is nothing but
// gaps, its first line break is the terminator ("\r\n" gives "\r"), or its first character if it
// has no line break.
std::string Cut(const std::string& t) {
  size_t e = t.size();
  while (e > 0 && IsGap(t[e - 1])) --e;
  if (e > 0) return t.substr(0, e);
  size_t lb = t.find_first_of("\r\n");
  return t.substr(lb == std::string::npos ? 0 : lb, 1);
}

std::string NoBreaks(const std::string& s) {
  std::string o;
  for (char c : s)
    if (c != '\r' && c != '\n') o.push_back(c);
  return o;
}

// Splits text at sep; with a release character an odd run before sep keeps it.
V SplitAt(const std::string& text, const std::string& sep, char rel) {
  V out;
  std::string cur;
  size_t i = 0, run = 0;
  while (i < text.size()) {
    if (text.compare(i, sep.size(), sep) == 0 && (rel == 0 || run % 2 == 0)) {
      out.push_back(cur);
      cur.clear();
      i += sep.size();
      run = 0;
      continue;
    }
    run = (rel != 0 && text[i] == rel) ? run + 1 : 0;
    cur.push_back(text[i++]);
  }
  // The last piece is added even when it is empty, so a trailing separator yields an empty last
  // value and the result has at least one entry.
  out.push_back(cur);
  return out;
}

std::string Unescape(const std::string& s, char rel) {
  if (!rel) return s;
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == rel && i + 1 < s.size()) ++i;
    o.push_back(s[i]);
  }
  return o;
}

RefSeg Split(const std::string& text, const std::string& sep, const std::string& comp, char rel) {
  RefSeg s;
  // Line breaks go first, so a file wrapped at a fixed width gives the same values as an unwrapped
  // one.
  std::string t = NoBreaks(text);
  V parts = SplitAt(t, sep, rel);
  // Text without a separator, or with nothing before the first one, has no usable tag. The reader
  // is expected to answer such a segment with a nonzero status.
  if (parts.size() == 1 || parts[0].empty()) {
    s.bare = true;
    return s;
  }
  s.tag = Unescape(parts[0], rel);
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    // A value that contains the component separator is kept raw, release characters included, and
    // the unescaping happens in its components. With '=' as separator, "006?415160=1" stays as it
    // is in values, while its components are "006415160" and "1".
    if (!comp.empty() && p.find(comp) != std::string::npos) {
      s.values.push_back(p);
      V comps;
      for (const auto& c : SplitAt(p, comp, rel)) comps.push_back(Unescape(c, rel));
      s.components.push_back(comps);
    } else {
      s.values.push_back(Unescape(p, rel));
      s.components.push_back({});
    }
  }
  return s;
}

// Position of the first unreleased occurrence of what at or after from.
size_t FindFrom(const std::string& d, const std::string& what, size_t from, char rel) {
  // The release characters are counted backwards from the hit but not past from, so those of an
  // earlier segment have no influence. An odd count means that the hit is data, and the search
  // goes on.
  for (size_t i = from; i + what.size() <= d.size(); ++i) {
    if (d.compare(i, what.size(), what) != 0) continue;
    size_t run = 0;
    while (rel && i - run > from && d[i - run - 1] == rel) ++run;
    if (run % 2 == 0) return i;
  }
  return std::string::npos;
}

std::vector<RefSeg> ReferenceX12(const std::string& d) {
  std::vector<RefSeg> out;
  std::string sep, cut, comp;
  size_t i = 0;
  for (;;) {
    while (i < d.size() && IsGap(d[i])) ++i;
    if (i >= d.size()) break;
    if (d.compare(i, 3, "ISA") == 0) {
      // The header defines its own separator, which is the character right after "ISA". It is read
      // again for each ISA, since a later interchange may use other delimiters.
      sep = d.substr(i + 3, 1);
      size_t p = i + 3;
      // p starts at the separator before the first element, and fifteen more searches bring it to
      // the one before the sixteenth. That element is a single character, so the header ends two
      // positions further on. Counting separators instead of using a fixed length lets a wrapped
      // header pass.
      for (int k = 2; k <= 16; ++k) p = d.find(sep, p + 1);
      size_t end = p + 2;  // after ISA16
      size_t next = std::string::npos;
      // The nearest tag that may follow a header marks where the terminator and its line breaks
      // end. Tags that are not found give npos, which never wins the minimum.
      for (std::string tag : {"ISB", "TA3", "ISE", "TA1", "GS", "ST"}) next = std::min(next, d.find(tag + sep, end));
      cut = Cut(d.substr(end, next - end));
      // comp has not been updated yet. For the first header it is empty, so the sixteenth element,
      // which is the component separator itself, is stored as a plain value and not split by
      // itself. The next line then takes it over for the segments that follow.
      RefSeg s = Split(d.substr(i, end - i), sep, comp, 0);
      comp = s.values.at(15);
      out.push_back(s);
      i = end + cut.size();
      continue;
    }
    if (d.compare(i, 4, "BIN" + sep) == 0) {
      size_t q = d.find(sep, i + 4);
      std::string length = d.substr(i + 4, q - i - 4);
      // Only a length made of digits marks binary data. With any other length the segment falls
      // through and is split like ordinary text.
      if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos) {
        // The data is taken by its length and not searched for a terminator, since it may contain
        // one. In "BIN*3*abc~" the data starts after the second separator, is "abc", and the
        // terminator after it is skipped if present.
        size_t n = std::stoul(length), start = q + sep.size();
        RefSeg s;
        s.tag = "BIN";
        s.binary = true;
        s.data = d.substr(start, n);
        // The second value holds just the start of the marker, because the name of the exported
        // file is not known beforehand. The test compares this prefix and the content of the file.
        s.values = {length, "{EXPORTED:"};
        s.components = {{}, {}};
        out.push_back(s);
        i = start + n;
        if (d.compare(i, cut.size(), cut) == 0) i += cut.size();
        continue;
      }
    }
    size_t e = d.find(cut, i);
    if (e == std::string::npos) break;  // a last segment without terminator is not handed out
    out.push_back(Split(d.substr(i, e - i), sep, comp, 0));
    i = e + cut.size();
  }
  return out;
}

std::vector<RefSeg> ReferenceEdifact(const std::string& d) {
  std::vector<RefSeg> out;
  // These delimiters apply when the data does not start with a UNA string.
  std::string comp = ":", sep = "+", cut = "'";
  char rel = '?';
  size_t i = 0;
  if (d.compare(0, 3, "UNA") == 0) {
    size_t unb = d.find("UNB", 3);
    comp = d.substr(3, 1);
    sep = d.substr(4, 1);
    // A blank in the release position means that there is no release character. Zero stands for
    // that in SplitAt, Unescape and FindFrom.
    rel = d[6] == ' ' ? 0 : d[6];
    cut = Cut(d.substr(8, unb - 8));
    i = unb;
  }
  for (;;) {
    while (i < d.size() && IsGap(d[i])) ++i;
    if (i >= d.size()) break;
    size_t e = FindFrom(d, cut, i, rel);
    if (e == std::string::npos) break;
    // Two terminators in a row enclose nothing, and no segment is recorded for them.
    if (e > i) out.push_back(Split(d.substr(i, e - i), sep, comp, rel));
    i = e + cut.size();
  }
  return out;
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const char* sub : {"edi/x12", "edi/edifact"}) {
    std::filesystem::path dir = std::filesystem::path(TOLVEX_CORPUS) / sub;
    // A missing folder is skipped without an error, so callers must check the number of files
    // themselves.
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path().string());
  }
  // Directory order is unspecified; sorting gives the same order on each run.
  std::sort(files.begin(), files.end());
  return files;
}

// Deletes the files that the reader wrote for binary segments. A marker is "{EXPORTED:", ten
// characters, then the path and a closing brace, so the path is eleven characters shorter than the
// marker. An empty path is left alone.
void RemoveCaptured(const ReadResult& r) {
  for (const auto& s : r.segments)
    for (const auto& v : s.values)
      if (v.rfind("{EXPORTED:", 0) == 0 && v.size() > 11) std::filesystem::remove(v.substr(10, v.size() - 11));
}

using Corpus = CoreTest;

TEST_F(Corpus, EveryFileReadsToItsLastSegmentAsTheReferenceSplitsIt) {
  std::vector<std::string> files = CorpusFiles();
  // Without this minimum an absent corpus would let the loop run zero times and the test pass.
  ASSERT_GE(files.size(), 45u) << "corpus not found under " << TOLVEX_CORPUS;
  AnswerZero();  // findings in the data do not stop the reading
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::string data = ReadFile(path);
    ReadResult r = Read(path);
    ASSERT_EQ(r.open, 0);
    EXPECT_EQ(r.last, 0);
    // The agency reported by the reader picks the reference splitter, so a wrong agency shows up
    // as differing segments.
    std::vector<RefSeg> ref = r.agency == "X" ? ReferenceX12(data) : ReferenceEdifact(data);
    ASSERT_EQ(r.segments.size(), ref.size());
    for (size_t k = 0; k < ref.size(); ++k) {
      SCOPED_TRACE("segment " + std::to_string(k + 1));
      const Seg& got = r.segments[k];
      const RefSeg& want = ref[k];
      EXPECT_EQ(got.status != 0, want.bare);
      // A bare segment is compared by its status alone, since the reference holds no tag or values
      // for it.
      if (want.bare) continue;
      EXPECT_EQ(got.tag, want.tag);
      ASSERT_EQ(got.values.size(), want.values.size());
      if (want.binary) {
        EXPECT_EQ(got.values[0], want.values[0]);
        ASSERT_EQ(got.values[1].rfind("{EXPORTED:", 0), 0u);
        EXPECT_EQ(ReadFile(got.values[1].substr(10, got.values[1].size() - 11)), want.data);
        continue;
      }
      EXPECT_EQ(got.values, want.values);
      EXPECT_EQ(got.components, want.components);
    }
    RemoveCaptured(r);
  }
}

// Runs with the default answer, under which a reported error counts as a failure. Files outside
// the map must give no report at all and read to the end, while those in the map must give exactly
// one report with the listed code.
TEST_F(Corpus, FilesWithoutFaultsReadWithoutReports) {
  const std::map<std::string, uint32_t> expected = {
      {"ts210_80char.edi", TOLVEX_CORE_HEADER_LENGTH_DIFFERS},  // its ISA is wrapped
      {"nonnumeric_BIN01.edi", TOLVEX_CORE_BINARY_SEGMENT_MALFORMED},
      {"sample275_with_HL7_invalid_BIN01.edi", TOLVEX_CORE_TERMINATOR_MISMATCH},
  };
  for (const std::string& path : CorpusFiles()) {
    SCOPED_TRACE(path);
    ClearHost();
    ReadResult r = Read(path);
    auto it = expected.find(std::filesystem::path(path).filename().string());
    std::vector<HostReport> reports = Reports();
    if (it == expected.end()) {
      // The message after << is evaluated only if the check fails, and then the list has a first
      // report to show.
      EXPECT_TRUE(reports.empty()) << std::hex << reports.front().code;
      EXPECT_EQ(r.last, 0);
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].code, it->second);
    }
    RemoveCaptured(r);
  }
}

struct Spot {
  size_t segment;  // from 0
  std::string tag;
  V values;
};

// count is the number of segments in the whole file, and the spots pick out some of them by
// position.
struct HandChecked {
  std::string file;
  size_t count;
  std::vector<Spot> spots;
};

TEST_F(Corpus, HandCheckedValues) {
  // Positions start at 0, so the last segment of a file with 58 is number 57. An empty tag with no
  // values stands for a segment that has no element separator. Composite values are written raw,
  // with their separators and release characters.
  const HandChecked cases[] = {
      {"x12/simple810.edi", 58, {{2, "ST", {"810", "000000001"}}, {57, "IEA", {"1", "000000020"}}}},
      {"x12/ts214_ellipses_segterm.edi",
       24,
       {{1, "GS", {"QM", "XXXX", "DDDDDD", "20200910", "1930", "75776", "X", "004010"}},
        {23, "IEA", {"1", "000075776"}}}},
      {"x12/sample837-HL-nested.edi",
       40,
       {{9, "HL", {"2", "1", "22", "1"}}, {6, "", {}}, {39, "IEA", {"1", "000000001"}}}},
      {"x12/ts210_80char.edi", 35, {{2, "ST", {"210", "1305"}}, {34, "IEA", {"1", "000026003"}}}},
      {"x12/pyx12_example834_5010.txt",
       24,
       {{3, "BGN", {"00", "88880070301  00", "20150305", "181245", "", "", "", "4"}},
        {4, "DTP", {"007", "D8", "20150301"}}}},
      {"x12/sample837-original.edi",
       43,
       {{1, "GS", {"HC", "99999999999", "888888888888", "20111219", "1340", "1377", "X", "005010X222"}}}},
      {"x12/extraDelimiter997.edi",
       12,
       {{5, "AK3", {"NM1", "AK302-R1^AK302-R2^AK302-R3-COMP1:AK302-R3-COMP2", "", "AK304-R1^AK304-R2^AK304-R3"}}}},
      {"edifact/invoic_d97b_una.edi",
       26,
       {{0, "UNB", {"UNOA=3", "005435656=1", "006?415160=1", "060515=1434", "00000000000778"}}}},
      {"edifact/wrapped_invoic_d97b.edi",
       26,
       {{1, "UNH", {"00000000000117", "INVOIC:D:97B:UN"}}, {2, "BGM", {"380", "342459", "9"}}}},
      {"edifact/pnrgov.edi", 87, {{2, "MSG", {":22"}}, {86, "UNZ", {"1", "0003"}}}},
      {"edifact/empty-segment-example.edi", 7, {{3, "", {}}, {4, "FOO", {"BAR"}}}},
      {"edifact/invoic_d93a_una.edi", 30, {{2, "BGM", {"380", "9908001", "9"}}}},
  };
  AnswerZero();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ReadResult r = Read(std::string(TOLVEX_CORPUS) + "/edi/" + c.file);
    // The count is asserted before the spots are looked up, which keeps their indexes within the
    // list.
    ASSERT_EQ(r.segments.size(), c.count);
    for (const auto& s : c.spots) {
      EXPECT_EQ(r.segments[s.segment].tag, s.tag) << s.segment;
      EXPECT_EQ(r.segments[s.segment].values, s.values) << s.segment;
    }
  }
}

TEST_F(Corpus, ReleasedAndCompositeValuesByHand) {
  AnswerZero();
  ReadResult una = Read(std::string(TOLVEX_CORPUS) + "/edi/edifact/invoic_d97b_una.edi");
  ASSERT_FALSE(una.segments.empty());
  EXPECT_EQ(una.segments[0].components[2], (V{"006415160", "1"}));  // "?4" is an escaped 4
  ReadResult ext = Read(std::string(TOLVEX_CORPUS) + "/edi/x12/extraDelimiter997.edi");
  ASSERT_GT(ext.segments.size(), 6u);
  // The '^' is not treated as a separator here, so it stays inside the third component and the
  // value has four components, not five.
  EXPECT_EQ(ext.segments[6].components[3],
            (V{"AK404-R1-COMP1", "AK404-R1-COMP2", "AK404-R1-COMP3^AK404-R2-COMP1", "AK404-R2-COMP2"}));
  ReadResult bin = Read(std::string(TOLVEX_CORPUS) + "/edi/x12/simple_with_binary_segment.edi");
  ASSERT_EQ(bin.segments.size(), 9u);
  // Each block is 25 bytes long, counting its line breaks. Unlike in text segments, these breaks
  // belong to the data and must survive in the exported file.
  const char* data[] = {"1234567890123456789012345", "12345678901234567890\n1234", "1234567890\n1234567890\n12\n"};
  for (int k = 0; k < 3; ++k) {
    const std::string& marker = bin.segments[3 + k].values.at(1);
    EXPECT_EQ(ReadFile(marker.substr(10, marker.size() - 11)), data[k]);
  }
  RemoveCaptured(bin);
}

}  // namespace
