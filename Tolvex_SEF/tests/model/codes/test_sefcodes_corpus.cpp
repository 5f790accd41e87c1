// The code lists of every corpus guideline: the codes per element, the
// implementations and their uses match a count taken independently from the
// files' .CODES lines; every code list knows its element; the section saved
// alone reads back to the same code lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeTable.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/tests/support/test_sef_corpus.h"
#include "Tolvex_SEF/tests/support/test_sefcodes_support.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusFiles() { return SefFiles(fs::path(TOLVEX_CORPUS) / "sef" / "eidx", false); }

// Empty pieces are kept and there is always at least one piece, so "a,,b" gives three and "x\n"
// gives "x" and "". The check of the saved section relies on that last empty piece to prove that
// the final line was ended.
std::vector<std::string> SplitAny(const std::string& s, const std::string& separators) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (separators.find(c) != std::string::npos) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// Every code from "from" to "to": each position counts over the digits or the
// letters, as the characters of the ends are.
std::vector<std::string> MixedRadixRange(const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  // Ends of different length give no codes, as they do in the reader.
  if (from.size() != to.size()) return out;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < from.size(); ++i)
    if (digit(from[i]) != digit(to[i])) {
      ADD_FAILURE() << "range of mixed kinds " << from << ":" << to;
      return out;
    }
  std::string cur = from;
  // Comparing as text is enough here because both ends have the same length and the same kind of
  // character at each position. A start beyond the end gives an empty list.
  while (cur <= to) {
    out.push_back(cur);
    size_t i = cur.size();
    // The carry runs from the right: AZ becomes BA. It also crosses from digit to letter, A9 to
    // B0, where the reader wraps to A0, so a corpus range that crosses this way would show up as a
    // mismatch.
    while (i > 0) {
      --i;
      char last = digit(cur[i]) ? '9' : 'Z';
      if (cur[i] != last) {
        ++cur[i];
        break;
      }
      cur[i] = digit(cur[i]) ? '0' : 'A';
      // Every position has wrapped, as from 99 to 00. Without this return the text would be below
      // the end again and the loop would not finish.
      if (i == 0) return out;
    }
  }
  return out;
}

struct Expected {
  // A set, so a code listed twice in a line counts once, as the reader drops the second one within
  // a partition.
  std::set<std::string> codes;
  int implementations = 0;
  int uses = 0;
};

// The lines as the document reads them: cut at CR LF (a file with bare LF
// ends is one line to it).
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without CR LF is taken up to the end of the text. When the text does end in CR
    // LF, no empty line follows it.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The .CODES lines of the file, first line of an element id wins.
std::map<std::string, Expected> CountFromLines(const std::string& text) {
  std::map<std::string, Expected> result;
  bool inCodes = false;
  for (const std::string& line : CrLfLines(text)) {
    if (line.empty()) continue;
    if (line[0] == '.') {
      // Any line that begins with "." ends the section; only one that is exactly ".CODES" opens
      // it.
      inCodes = line == ".CODES";
      continue;
    }
    if (!inCodes) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string id = line.substr(0, eq);
    if (result.count(id)) continue;
    Expected& e = result[id];
    std::string body = line.substr(eq + 1);
    std::string own = body, sets;
    // A "[" right after "=" stands in for the "%": the list has no codes of its own. It is cut off
    // before the brackets are counted, so "[[*]" has one implementation and not two.
    if (!body.empty() && body[0] == '[') {
      own.clear();
      sets = body.substr(1);
    } else if (size_t pct = body.find('%'); pct != std::string::npos) {
      own = body.substr(0, pct);
      sets = body.substr(pct + 1);
    }
    for (const std::string& item : SplitAny(own, ",|")) {
      if (item.empty()) continue;
      size_t colon = item.find(':');
      if (colon == std::string::npos) {
        e.codes.insert(item);
      } else {
        for (const std::string& code : MixedRadixRange(item.substr(0, colon), item.substr(colon + 1)))
          e.codes.insert(code);
      }
    }
    // Counting characters instead of parsing keeps this independent of the reader. It holds as
    // long as no code after the "%" contains "[" or "+" itself.
    e.implementations = static_cast<int>(std::count(sets.begin(), sets.end(), '['));
    e.uses = static_cast<int>(std::count(sets.begin(), sets.end(), '+'));
  }
  return result;
}

// The first span holds the refusals of a code line, the second the warnings about ranges. Messages
// outside them may occur while a corpus file loads and do not fail the test.
bool IsCodeMessage(uint32_t number) {
  return (number >= 12115 && number <= 12152) || (number >= 12609 && number <= 12611);
}

// The section saved alone: one line per code list with CR LF, which reads
// back to the same code lists.
void CheckSectionSavedAlone(CoCodeTable* table, const std::string& path) {
  EXPECT_EQ(table->Save(path), 0);
  std::string saved;
  ASSERT_TRUE(ReadWholeFile(path, saved));
  RemoveFile(path);
  // Cutting at LF alone leaves the CR at the end of each piece, where the loop can check it and
  // then take it off before parsing.
  std::vector<std::string> lines = SplitAny(saved, "\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().empty()) << "every line ends in CR LF";
  lines.pop_back();
  ASSERT_EQ(static_cast<int32_t>(lines.size()), table->Count());
  TestDocument other;
  for (size_t n = 0; n < lines.size(); ++n) {
    ASSERT_FALSE(lines[n].empty());
    ASSERT_EQ(lines[n].back(), '\r');
    const std::string line = lines[n].substr(0, lines[n].size() - 1);
    CoCode again(nullptr);
    int32_t number = static_cast<int32_t>(n) + 1;
    again.SetLine(other.doc.get(), line, &number);
    ASSERT_EQ(again.ParseLine(), 0) << line;
    CoCode* original = nullptr;
    // Line n is compared with code list n, so this also checks that the table is saved in the
    // order of its numbers.
    table->GetCodesByNum(static_cast<int32_t>(n) + 1, &original);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(DescribeCode(again), DescribeCode(*original)) << line;
  }
  // Not even a warning is accepted: a range the writer made must be one the reader can expand
  // fully.
  EXPECT_EQ(other.host->reports.size(), 0u);
}

}  // namespace

TEST(CodeListCorpus, CodesPerElementMatchTheLinesAndSaveAlone) {
  const std::string dir = TempPath() + "sefcodes_corpus";
  CreateDirectories(dir);
  const std::vector<fs::path> files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  size_t codeLists = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    std::string text;
    ASSERT_TRUE(ReadWholeFile(file.string(), text));
    const std::map<std::string, Expected> expected = CountFromLines(text);

    TestDocument d;
    // Only a negative result is a failed load.
    ASSERT_GE(d.Load(file.string()), 0);
    for (const Report& r : d.host->reports) EXPECT_FALSE(IsCodeMessage(r.number)) << r.number;
    auto* table = dynamic_cast<CoCodeTable*>(d->GetCodeTable());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Count(), static_cast<int32_t>(expected.size()));
    codeLists += expected.size();
    auto* elements = dynamic_cast<CoElementTable*>(d->GetElementTable());
    int mismatches = 0;
    for (const auto& [id, e] : expected) {
      CoCode* code = nullptr;
      table->GetCode(id, &code);
      ASSERT_NE(code, nullptr) << id;
      std::set<std::string> got;
      for (int32_t n = 1; n <= code->GetPartitionCount(); ++n)
        for (const auto& v : code->GetPartition(n)->Values()) got.insert(v->GetCode());
      // Both comparisons are needed. The set shows wrong or missing codes but hides a code held
      // twice, which only the count reveals.
      if (got != e.codes || code->GetCodeCount() != static_cast<int32_t>(e.codes.size())) {
        // At most five elements per file are described, so one systematic error does not flood the
        // output; the total is still checked after the loop.
        if (++mismatches <= 5)
          ADD_FAILURE() << "element " << id << ": " << code->GetCodeCount() << " codes, the line has "
                        << e.codes.size();
      }
      EXPECT_EQ(code->GetImplementationCount(), e.implementations) << id;
      int uses = 0;
      for (int32_t i = 1; i <= code->GetImplementationCount(); ++i) {
        CoCodeImplement* impl = nullptr;
        code->GetImplements(i, &impl);
        uses += impl->GetUseCount();
      }
      EXPECT_EQ(uses, e.uses) << id;
      // Linked to its element by the matching pass.
      if (elements && elements->GetElement(id)) {
        EXPECT_EQ(code->GetElement(), elements->GetElement(id)) << id;
        EXPECT_EQ(elements->GetElement(id)->GetCode(), code) << id;
      }
    }
    EXPECT_EQ(mismatches, 0);
    CheckSectionSavedAlone(table, dir + "/" + file.filename().string() + ".codes");
  }
  // A floor for the whole corpus, so the test cannot pass on files in which hardly a code list was
  // found.
  EXPECT_GT(codeLists, 10000u);
}
