// tolvex-doc-walk as a user runs it on the corpus interchanges, each with
// the guidelines that define its sets: one line per segment in file order
// with the segment's line and tag as an independent split of the file finds
// them. Every set of every file is defined by one of its guidelines (the
// sets no corpus guideline has by small ones of our own); a walk with one
// guideline passes over the sets of the others, so those are left out of
// what that walk is expected to give.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "DocumentClient.h"

namespace doctest {
namespace {

namespace fs = std::filesystem;

// The set identifiers a guideline defines (the names of its .SETS lines).
std::set<std::string> SetsOf(const std::string& sef) {
  std::set<std::string> ids;
  std::istringstream in(Slurp(sef));
  bool inSets = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') {
      inSets = line == ".SETS";
      continue;
    }
    if (inSets && line.find('=') != std::string::npos) ids.insert(line.substr(0, line.find('=')));
  }
  return ids;
}

// The guidelines for a file: by its sets' identifiers (EIDX 4010 for 810,
// 850, 855, 997; ours for 210, 214, 275 and 000), else by the group's
// version among the HIPAA guidelines (its industry part when it has one);
// the engine's own EDIFACT invoice and order guidelines, ours for the other
// messages; an X12 or EDIFACT one for the envelopes when none fits.
std::vector<std::string> GuidelinesFor(const std::vector<FileSegment>& segments) {
  std::vector<std::string> sefs;
  auto add = [&](const std::string& path) {
    if (fs::exists(path) && std::find(sefs.begin(), sefs.end(), path) == sefs.end()) sefs.push_back(path);
  };
  const bool edifact = !segments.empty() && segments.front().tag != "ISA";
  const std::map<std::string, std::string> bySet = {{"810", kCorpus + "/sef/eidx/ain4010x.sef"},
                                                    {"850", kCorpus + "/sef/eidx/apo4010x.sef"},
                                                    {"855", kCorpus + "/sef/eidx/apr4010x.sef"},
                                                    {"997", kCorpus + "/sef/eidx/afa4010x.sef"},
                                                    {"210", kFixtures + "/transport4010.sef"},
                                                    {"214", kFixtures + "/transport4010.sef"},
                                                    {"275", kFixtures + "/attachment5010.sef"},
                                                    {"000", kFixtures + "/attachment5010.sef"}};
  std::string version;
  for (const FileSegment& s : segments) {
    if (s.tag == "GS" && s.elements.size() >= 8) version = s.elements[7];
    if (s.tag == "ST" && !s.elements.empty()) {
      if (auto it = bySet.find(s.elements[0]); it != bySet.end()) {
        add(it->second);
      } else if (version.size() >= 6) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(kCorpus + "/sef/pyx12")) {
          const std::string n = entry.path().filename();
          if (n.rfind(s.elements[0] + "." + version.substr(2, 4), 0) == 0 &&
              (version.size() < 10 || n.find(version.substr(6, 4)) != n.npos))
            names.push_back(entry.path());
        }
        std::sort(names.begin(), names.end());
        if (!names.empty()) add(names.front());
      }
    }
    if (s.tag == "UNH" && s.elements.size() >= 2) {
      if (s.elements[1].rfind("INVOIC", 0) == 0) add(kEngineFixtures + "/invoic_d97b.sef");
      if (s.elements[1].rfind("ORDERS", 0) == 0) add(kEngineFixtures + "/orders_d96b.sef");
      for (const char* message : {"BAPLIE", "PNRGOV", "CUSTOM"})
        if (s.elements[1].rfind(message, 0) == 0) add(kFixtures + "/messages95b.sef");
    }
  }
  if (sefs.empty()) add(edifact ? kEngineFixtures + "/invoic_d97b.sef" : kCorpus + "/sef/eidx/afa4010x.sef");
  return sefs;
}

// The identifier of the set a header begins.
std::string SetIdOf(const FileSegment& s) {
  return s.tag == "ST" ? (s.elements.empty() ? "" : s.elements[0])
                       : (s.elements.size() < 2 ? "" : s.elements[1].substr(0, 6));
}

// "line<TAB>tag" of each segment expected: those of the sets that the
// guideline does not define are left out.
std::vector<std::string> Expected(const std::vector<FileSegment>& segments, const std::set<std::string>& defined) {
  std::vector<std::string> lines;
  bool skipping = false;
  for (const FileSegment& s : segments) {
    if (s.tag == "ST" || s.tag == "UNH") skipping = !defined.count(SetIdOf(s));
    // A segment of its tag alone is passed over by the engine (12377).
    if (s.elements.empty()) continue;
    if (!skipping) lines.push_back(std::to_string(s.line) + "\t" + s.tag);
    if (s.tag == "SE" || s.tag == "UNT") skipping = false;
  }
  return lines;
}

// The type the walk shows for a tag: the envelope's of the file's standard,
// else a data segment's (an IEA inside an EDIFACT message is data).
int32_t TypeOf(const std::string& tag, bool edifact) {
  static const std::map<std::string, int32_t> x12 = {
      {"ISA", kTypeInterchangeHeader}, {"GS", kTypeGroupHeader},         {"ST", kTypeSetHeader},
      {"SE", kTypeSetTrailer},         {"GE", kTypeGroupTrailer},        {"IEA", kTypeInterchangeTrailer},
      {"TA1", kTypeInterchangeAck},    {"ISB", kTypeGradeOfService},     {"ISE", kTypeDeferredDelivery}};
  static const std::map<std::string, int32_t> un = {
      {"UNB", kTypeInterchangeHeader}, {"UNG", kTypeGroupHeader},         {"UNH", kTypeSetHeader},
      {"UNT", kTypeSetTrailer},        {"UNE", kTypeGroupTrailer},        {"UNZ", kTypeInterchangeTrailer}};
  const auto& envelope = edifact ? un : x12;
  auto it = envelope.find(tag);
  return it == envelope.end() ? kTypeData : it->second;
}

class DocWalk : public ::testing::TestWithParam<std::string> {};

TEST_P(DocWalk, GivesEverySegmentOnceInFileOrder) {
  ASSERT_TRUE(RegisterServers());
  const std::string file = GetParam();
  // The EDIFACT split takes the message type with its version components.
  std::vector<FileSegment> segments = SplitFile(Slurp(file));
  for (FileSegment& s : segments)
    if (s.tag == "UNH" && s.elements.size() >= 2) s.elements[1] = s.elements[1].substr(0, s.elements[1].find(':'));
  ASSERT_FALSE(segments.empty());
  const std::vector<std::string> sefs = GuidelinesFor(segments);
  ASSERT_FALSE(sefs.empty());
  // Each set of the file reaches the document in the walk with its guideline.
  std::set<std::string> defined;
  for (const std::string& sef : sefs) defined.merge(SetsOf(sef));
  for (const FileSegment& s : segments) {
    if (s.tag == "ST" || s.tag == "UNH") {
      EXPECT_TRUE(defined.count(SetIdOf(s))) << "set " << SetIdOf(s) << " undefined";
    }
  }
  // The walk takes one guideline: a file with sets of two guidelines is
  // walked with each, the other's sets passed over.
  for (const std::string& sef : sefs) {
    SCOPED_TRACE(sef);
    std::string out;
    const int status = doctest::Run({kBin + "/tolvex-doc-walk", file, sef}, &out);
    ASSERT_TRUE(status == 0 || status == 1) << status << "\n" << out;
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    const std::string summary = lines.back();
    lines.pop_back();
    EXPECT_EQ(summary.rfind("segments " + std::to_string(lines.size()) + ", events: warnings ", 0), 0u) << summary;
    EXPECT_EQ(status == 1, summary.find(", severe 0") == std::string::npos) << summary;
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
      std::istringstream fields(line);
      std::string number, type, tag, loop, count;
      std::getline(fields, number, '\t');
      std::getline(fields, type, '\t');
      std::getline(fields, tag, '\t');
      std::getline(fields, loop, '\t');
      std::getline(fields, count, '\t');
      EXPECT_FALSE(count.empty()) << line;
      EXPECT_EQ(type, std::to_string(TypeOf(tag, segments.front().tag != "ISA"))) << line;
      shown.push_back(number + "\t" + tag);
    }
    EXPECT_EQ(shown, Expected(segments, SetsOf(sef)));
  }
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const char* folder : {"/edi/x12", "/edi/edifact"})
    for (const auto& entry : fs::directory_iterator(kCorpus + folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& param) {
  std::string name = fs::path(param.param).filename().string();
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, DocWalk, ::testing::ValuesIn(CorpusFiles()), CaseName);

TEST(DocWalkUse, WithoutTheFileOrTheObjectItCannotRun) {
  std::string out;
  EXPECT_EQ(doctest::Run({kBin + "/tolvex-doc-walk"}, &out), 2);
  EXPECT_EQ(doctest::Run({kBin + "/tolvex-doc-walk", "/nonexistent/file.edi"}, &out), 2);
}

}  // namespace
}  // namespace doctest
