// Every corpus guideline (EIDX 4010 and the converted HIPAA guidelines)
// through the guideline manager: each element definition the file's .ELMS
// section holds comes back from the element table as written, and the code
// made of the first value of each partition of every .CODES line is a member
// of that element's code list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/tests/support/GuideTestHost.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace fs = std::filesystem;

namespace {

struct ElementLine {
  std::string id, type;
  int32_t min, max;
};
struct CodeLine {
  std::string id, code;
};

// The .ELMS lines and, per .CODES line, its first plain code.
void ReadSections(const fs::path& file, std::vector<ElementLine>* elements, std::vector<CodeLine>* codes) {
  std::ifstream in(file, std::ios::binary);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') {
      section = line;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string id = line.substr(0, eq), rest = line.substr(eq + 1);
    if (section == ".ELMS") {
      size_t c1 = rest.find(','), c2 = rest.find(',', c1 + 1);
      if (c1 == std::string::npos || c2 == std::string::npos) continue;
      elements->push_back(
          {id, rest.substr(0, c1), std::stoi(rest.substr(c1 + 1, c2 - c1 - 1)), std::stoi(rest.substr(c2 + 1))});
    } else if (section == ".CODES") {
      // Partitions are separated by "|": a code is one value of each.
      std::string codesPart = rest.substr(0, rest.find('%')), code;
      bool plain = true;
      for (size_t start = 0; plain && start <= codesPart.size();) {
        size_t bar = codesPart.find('|', start);
        if (bar == std::string::npos) bar = codesPart.size();
        const std::string part = codesPart.substr(start, bar - start);
        const std::string first = part.substr(0, part.find_first_of(",:{["));
        plain = !first.empty();
        for (char ch : first) plain = plain && std::isalnum(static_cast<unsigned char>(ch));
        code += first;
        start = bar + 1;
      }
      if (plain) codes->push_back({id, code});
    }
  }
}

bool HasCarriageReturns(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {}).find('\r') != std::string::npos;
}

std::vector<fs::path> CorpusGuidelines() {
  std::vector<fs::path> files;
  for (const char* folder : {"eidx", "pyx12"})
    for (const auto& e : fs::directory_iterator(fs::path(kGuideCorpus) / folder)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(GuideCorpus, TablesGiveWhatEachGuidelineHolds) {
  ASSERT_TRUE(RegisterServerModule(kGuideSefModule));
  const std::vector<fs::path> files = CorpusGuidelines();
  ASSERT_EQ(files.size(), 41u);
  size_t elementsChecked = 0, codesChecked = 0, lfOnly = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::vector<ElementLine> elements;
    std::vector<CodeLine> codes;
    ReadSections(file, &elements, &codes);
    ASSERT_FALSE(elements.empty());
    GuideTestHost host;
    CImpGuideManager manager(&host);
    GuideTestUser user;
    CImpGuideSet* set = nullptr;
    ASSERT_EQ(manager.IncludeGuide(file.string(), 0, &user, &set), 0u);
    ASSERT_EQ(manager.ImportPendingGuides(false), 0u);
    ASSERT_TRUE(set->KeysSet());
    if (!HasCarriageReturns(file)) {
      // The SEF engine reads CR LF lines: a file with LF line ends only is
      // one line without sections (one corpus file).
      EXPECT_EQ(set->GetGuideObject()->GetAgency(), "");
      EXPECT_TRUE(set->TransactionsetIds().empty());
      ++lfOnly;
      continue;
    }
    EXPECT_EQ(set->GetGuideObject()->GetAgency(), "X");
    EXPECT_FALSE(set->TransactionsetIds().empty());
    CImpGuideObject* g = set->GetGuideObject();
    for (const ElementLine& e : elements) {
      const ElementDefinition* def = nullptr;
      ASSERT_EQ(g->LookupElement(e.id, def), 0u) << e.id;
      ASSERT_NE(def, nullptr) << e.id;
      EXPECT_EQ(def->dataType, e.type) << e.id;
      EXPECT_EQ(def->minLength, e.min) << e.id;
      EXPECT_EQ(def->maxLength, e.max) << e.id;
      ++elementsChecked;
    }
    for (const CodeLine& c : codes) {
      EXPECT_EQ(g->CodesTable()->IsCode(c.id, c.code), 1) << c.id << " " << c.code;
      ++codesChecked;
    }
    EXPECT_TRUE(host.serverErrors.empty()) << host.serverErrors.front().args[0];
    manager.ReleaseInterchange(&user);
  }
  EXPECT_EQ(lfOnly, 1u);
  EXPECT_GT(elementsChecked, 5000u);
  EXPECT_GT(codesChecked, 1000u);
  std::printf("%zu element definitions and %zu codes checked\n", elementsChecked, codesChecked);
}

}  // namespace
