// The corpus guidelines through the set model: every segment reference
// (area, position, ordinal, sequence, loop path, requirement, maximum use)
// matches a listing derived here from the .SETS lines by a reader of its
// own; each .SETS line is written back as read; every reference finds its
// segment; and the .TEXT,SETS texts find their places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/tests/support/test_sef_corpus.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const fs::path& p : SefFiles(fs::path(TOLVEX_CORPUS) / "sef" / "eidx", false)) files.push_back(p.string());
  return files;
}

// The body lines of a section, as in the file.
std::vector<std::string> SectionLines(const std::string& path, const std::string& keyword) {
  // Reads the raw file without the document loader, so that the expected lines do not depend on
  // the code under test. The keyword line must match exactly, so ".TEXT,SETS" does not open
  // ".SETS". Lines of repeated sections with the same keyword are collected together.
  std::string text;
  ReadWholeFile(path, text);
  std::vector<std::string> lines;
  bool in = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without a line break runs to the end of the text; start then passes the size and
    // the loop ends.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    if (line[0] == '.') {
      in = line == keyword;
      continue;
    }
    if (in) lines.push_back(line);
  }
  return lines;
}

// The listing of a .SETS line read token by token (no loop-sequence flag in
// the corpus): one row per reference.
std::vector<std::string> IndependentListing(const std::string& line) {
  // A second, deliberately simple reader to check the model against. It must not call the set
  // model, or a shared error would go unnoticed. Its rows have to match those of ModelListing
  // character for character.
  std::vector<std::string> rows;
  const std::string body = line.substr(line.find('=') + 1);
  // A run of "^" is one token and thus one area step. A loop's head takes in its tag and repeat up
  // to the first "[", "+" or "-", so an increment behind the head becomes a token of its own.
  static const std::regex token(R"(\^+|[+-]\d+|@\d+|\{[^\[+\-]*|\}|\[[^\]]*\])");
  int area = 1, position = 0, increment = 10, first = 0, sequence = 0, ordinal = 0;
  bool haveFirst = false, loopPending = false;
  std::vector<std::string> loops;
  size_t expected = 0;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), token); it != std::sregex_iterator(); ++it) {
    // The iterator silently skips text that matches no token. Comparing each token's start with
    // the end of the one before reveals such a gap, and the check after the loop does the same for
    // the end of the body.
    EXPECT_EQ(static_cast<size_t>(it->position()), expected) << "a character the listing does not know";
    expected = it->position() + it->length();
    const std::string t = it->str();
    if (t[0] == '^') {
      // A "^" at the very start stays in area 1. Later ones step the area, set the position to 0
      // and bring back the first increment: after 10 and +5, the next area begins with 10 again.
      if (it->position() != 0) ++area;
      position = 0;
      if (area == 1 && !haveFirst) first = increment, haveFirst = true;
      if (area > 1 && haveFirst) increment = first;
    } else if (t[0] == '+' || t[0] == '-') {
      increment = std::stoi(t);
      if (!haveFirst) first = increment, haveFirst = true;
    } else if (t[0] == '@') {
      // The counter is raised before it is used, so "@20" gives the next reference 21.
      ordinal = std::stoi(t.substr(1));
    } else if (t[0] == '{') {
      // The path needs the id of the loop's first reference, which is not known yet, so the loop
      // is pushed only when that reference arrives.
      loopPending = true;
    } else if (t[0] == '}') {
      loops.pop_back();
    } else {
      std::string inside = t.substr(1, t.size() - 2);
      if (std::string("!$&-.").find(inside[0]) != std::string::npos) inside.erase(0, 1);
      std::vector<std::string> fields;
      size_t from = 0;
      for (size_t comma; (comma = inside.find(',', from)) != std::string::npos; from = comma + 1)
        fields.push_back(inside.substr(from, comma - from));
      // The split loop stops at the last comma, so the remainder is added here. Without a comma,
      // this is the whole text, and requirement and maximum use stay empty.
      fields.push_back(inside.substr(from));
      const std::string id = fields[0].substr(0, fields[0].find_first_of("*@"));
      if (!haveFirst) first = increment, haveFirst = true;
      ++ordinal;
      position += increment;
      ++sequence;
      if (loopPending) loops.push_back(id), loopPending = false;
      std::string path;
      for (const std::string& l : loops) path += (path.empty() ? "" : ";") + l;
      rows.push_back(id + " area=" + std::to_string(area) + " pos=" + std::to_string(position) +
                     " ord=" + std::to_string(ordinal) + " seq=" + std::to_string(sequence) + " loop=" + path +
                     " req=" + (fields.size() > 1 ? fields[1] : "") + " max=" + (fields.size() > 2 ? fields[2] : ""));
    }
  }
  EXPECT_EQ(expected, body.size());
  return rows;
}

// Builds the same row format from the model's getters. It uses the getters of the written fields,
// since those with defaults would return "O" or 1 where the line has nothing.
std::vector<std::string> ModelListing(const CoSets& set) {
  std::vector<std::string> rows;
  for (int32_t n = 1; n <= set.GetSegmentReferenceCount(); ++n) {
    const CoSetsSegment& r = *set.GetSegmentReferenceByNum(n);
    rows.push_back(r.GetSegmentId() + " area=" + std::to_string(r.GetArea()) +
                   " pos=" + std::to_string(r.GetPosition()) + " ord=" + std::to_string(r.GetOrdinal()) +
                   " seq=" + std::to_string(r.GetSequence()) + " loop=" + r.GetLoopSection() +
                   " req=" + r.GetRequirementField() + " max=" + r.GetMaximumUseField());
  }
  return rows;
}

}  // namespace

TEST(SefSetsCorpus, ListingsLinesSegmentsAndTexts) {
  const std::vector<std::string> files = CorpusFiles();
  // An absent or emptied corpus would otherwise let the test pass without checking anything.
  ASSERT_GE(files.size(), 2u);
  std::vector<std::string> setIds;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TestDocument d;
    ASSERT_GE(d.Load(file), 0);
    CoTransactionsetTable* table = TransactionsetTableOf(d.doc.get());
    ASSERT_NE(table, nullptr);
    const std::vector<std::string> lines = SectionLines(file, ".SETS");
    // The table drops a second line of the same set id, so equal counts also mean that each id
    // occurs once in the file.
    ASSERT_EQ(table->Count(), static_cast<int32_t>(lines.size()));
    for (const std::string& line : lines) {
      CoSets* set = table->GetTransactionset(line.substr(0, line.find('=')));
      ASSERT_NE(set, nullptr);
      setIds.push_back(set->GetTransactionSetId());
      const std::vector<std::string> expected = IndependentListing(line);
      // Guards against a listing and a model that agree only because both are nearly empty.
      EXPECT_GT(expected.size(), 5u);
      EXPECT_EQ(ModelListing(*set), expected);
      std::string written;
      set->FormatLine(written, 0);
      EXPECT_EQ(written, line);
      for (int32_t n = 1; n <= set->GetSegmentReferenceCount(); ++n) {
        const CoSetsSegment& r = *set->GetSegmentReferenceByNum(n);
        EXPECT_NE(r.GetDefinition(), nullptr) << r.GetSegmentId();
        EXPECT_GT(r.GetElementCount(), 0) << r.GetSegmentId();
      }
    }
    EXPECT_EQ(d.host->CountSevere(), 0);

    // The .TEXT,SETS texts find their places.
    CoObject* first = nullptr;
    d->GetCodeTable()->GetByNum(1, &first);
    // The type of the first entry shows whether the code lists of this file were parsed; with
    // none, the cast yields false.
    const bool codes = dynamic_cast<CoCode*>(first) != nullptr;
    int32_t untaken = 0;
    for (const Report& r : d.host->reports) untaken += r.number == 12501;
    // Code texts of a code-set implementation have no place (positions make
    // no implementation views); without parsed code lists no code text has.
    int32_t placeless = 0;
    CoTextSetsTable* all = d->GetTextSetsTable();
    for (int32_t n = 1; n <= all->Count(); ++n) {
      CoTextObj* t = all->GetTextObjectByNum(n);
      const bool code = t->GetLevel() == CoTextObj::kCode || t->IsCodeInElementText() || t->IsCodeInSubElementText();
      // Without parsed code lists, each code text counts as placeless. With them, only those whose
      // second extra part is a number of 1 or more do; atoi turns an empty part into 0.
      placeless += code && (!codes || std::atoi(t->GetExtraPart2().c_str()) >= 1);
    }
    EXPECT_EQ(untaken, placeless);
    // Texts at set, reference and element level are attached.
    CoTextSetsTable* texts = d->GetTextSetsTable();
    for (int32_t n = 1; n <= texts->Count(); ++n) {
      CoTextObj* t = texts->GetTextObjectByNum(n);
      // Code texts are already accounted for by the count above, so only the other levels must
      // have received a description type.
      if (t->GetLevel() == CoTextObj::kCode || t->IsCodeInElementText() || t->IsCodeInSubElementText()) continue;
      EXPECT_FALSE(t->GetDescriptionType().empty()) << t->GetKey();
    }
  }
  std::sort(setIds.begin(), setIds.end());
  // unique removes only neighbouring duplicates, so the sort has to come first. The check then
  // asks for at least two different set ids over all files together.
  setIds.erase(std::unique(setIds.begin(), setIds.end()), setIds.end());
  EXPECT_GE(setIds.size(), 2u);
}
