// Every corpus guideline loads without an error report, and its segment,
// composite and element tables hold what a plain count of the file's lines
// says; every definition line reads back from its written form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/tests/support/test_sef_corpus.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusFiles() { return SefFiles(fs::path(TOLVEX_CORPUS) / "sef", true); }

// Distinct ids of the body lines of .SEGS, .COMS and .ELMS outside private
// areas, the way the file's lines (cut at CR LF) show them.
struct Counts {
  std::set<std::string> segs, coms, elms;
  std::vector<std::string> segLines, comLines;
};

Counts CountLines(const std::string& text) {
  Counts c;
  std::string section;
  bool priv = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 2;
    if (line.empty() || line[0] == '*') continue;
    if (line[0] == '.') {
      section = line;
      if (line.rfind(".PRIVATE", 0) == 0) priv = true;
      if (line.rfind(".PUBLIC", 0) == 0) priv = false;
      continue;
    }
    if (priv) continue;
    const std::string id = line.substr(0, line.find('='));
    if (section == ".SEGS" && c.segs.insert(id).second) c.segLines.push_back(line);
    if (section == ".COMS" && c.coms.insert(id).second) c.comLines.push_back(line);
    if (section == ".ELMS") c.elms.insert(id);
  }
  return c;
}

TEST(SefCorpus, GuidelinesLoadWithTheirCountsAndNoErrors) {
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  int withSegments = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    TestDocument td;
    ASSERT_GE(td.Load(file.string()), 0);
    for (const auto& r : td.host->reports) {
      EXPECT_LT(r.severity, 3) << "report " << r.number << (r.args.empty() ? "" : ": " + r.args.back());
      if (r.number == 12450 || r.number == 12196 || r.number == 12498 || r.number == 12500)
        ADD_FAILURE() << "report " << r.number << ": " << (r.args.empty() ? "" : r.args.back());
    }
    std::string text;
    ASSERT_TRUE(ReadWholeFile(file.string(), text));
    const Counts c = CountLines(text);
    CoSegmentTable* segs = SegmentTableOf(td.doc.get());
    CoCompositeTable* coms = CompositeTableOf(td.doc.get());
    CoElementTable* elms = ElementTableOf(td.doc.get());
    ASSERT_TRUE(segs && coms && elms);
    EXPECT_EQ(segs->Count(), static_cast<int32_t>(c.segs.size()));
    EXPECT_EQ(coms->Count(), static_cast<int32_t>(c.coms.size()));
    std::set<std::string> all = c.elms;
    all.insert(c.coms.begin(), c.coms.end());
    EXPECT_EQ(elms->Count(), static_cast<int32_t>(all.size()));
    withSegments += !c.segs.empty();

    // Every position of every segment and composite has its element; the
    // written line of every definition reads back to the same positions.
    for (CoSectionTable* table : {static_cast<CoSectionTable*>(segs), static_cast<CoSectionTable*>(coms)}) {
      for (int32_t n = 1; n <= table->Count(); ++n) {
        CoObject* r = nullptr;
        table->GetByNum(n, &r);
        auto* d = static_cast<CComposite*>(r);
        for (int32_t k = 1; k <= d->GetElementsCount(); ++k)
          EXPECT_NE(d->GetExpandedByNum(k)->GetElement(), nullptr) << d->GetId() << " " << k;
        std::string written;
        d->FormatLine(written, 0);
        CoSegment again(nullptr);
        again.SetLine(td.doc.get(), written, 1);
        ASSERT_EQ(again.ParseLine(), 0) << written;
        again.Prepare();
        ASSERT_EQ(again.GetElementsCount(), d->GetElementsCount()) << written;
        for (int32_t k = 1; k <= d->GetElementsCount(); ++k) {
          std::string a, b;
          d->GetExpandedByNum(k)->FormatLine(a, 0);
          again.GetExpandedByNum(k)->FormatLine(b, 0);
          EXPECT_EQ(a, b) << written;
        }
      }
    }
  }
  // One corpus file has LF line ends only: read as one line, it has no
  // sections; all others have segments.
  EXPECT_GE(withSegments, static_cast<int>(files.size()) - 1);
}

}  // namespace
