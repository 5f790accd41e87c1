// Every guideline of the corpus loads, saves (A), loads again and saves (B):
// B equals A byte for byte, and the model of A is the model of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tolvex_SEF/tests/support/test_sef_corpus.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusFiles() {
  const char* env = std::getenv("TOLVEX_SEF_CORPUS");
  return SefFiles(env && *env ? fs::path(env) : fs::path(TOLVEX_CORPUS) / "sef", true);
}

std::string ReadAll(const fs::path& p) {
  std::string s;
  EXPECT_TRUE(ReadWholeFile(p.string(), s)) << p;
  return s;
}

// The lines as the reader sees them: cut at CR LF, empty ones left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

// One section of a file as written: its keyword line and its body lines
// (trailing blanks cut). Lines before the first keyword form a section with
// an empty keyword.
struct Block {
  std::string header;
  std::vector<std::string> body;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsKeywordLine(const std::string& line) { return !line.empty() && line[0] == '.'; }

// The section name of a keyword line: ".TEXT,SETS", ".STD", ".PRIVATE" ...
std::string SectionOf(const std::string& header) {
  if (StartsWith(header, ".TEXT,")) return header.substr(0, header.find_first_of(" \t", 6));
  return header.substr(0, header.find_first_of(" ,\t"));
}

std::vector<Block> Blocks(const std::vector<std::string>& lines) {
  std::vector<Block> blocks(1);
  for (const std::string& raw : lines) {
    std::string line = TrimBlanksRight(raw);
    if (IsKeywordLine(line))
      blocks.push_back({line, {}});
    else
      blocks.back().body.push_back(line);
  }
  if (blocks.front().body.empty()) blocks.erase(blocks.begin());
  return blocks;
}

// Sections whose records write their lines in a form of their own.
bool Reforms(const std::string& section) {
  static const std::vector<std::string> kReformed = {".ELMS",      ".SEGS",      ".COMS",      ".SETS",     ".CODES",
                                                     ".TEXT,SETS", ".TEXT,SEGS", ".TEXT,COMS", ".TEXT,ELMS"};
  return std::find(kReformed.begin(), kReformed.end(), section) != kReformed.end();
}

// What names the record of a body line in its section: a re-formed line keeps
// it, and a later line with a name already read is dropped (the first record
// of a key wins).
std::string RecordName(const std::string& section, const std::string& line) {
  if (StartsWith(section, ".TEXT,")) {
    size_t first = line.find(',');
    size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    return line.substr(0, second);
  }
  if (section == ".OBJVARS") {
    size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(eq + 1);
  }
  return line.substr(0, line.find('='));
}

bool KeyedSection(const std::string& section) {
  return Reforms(section) || section == ".OBJVARS" || section == ".VALREFS" || section == ".SEMREFS";
}

// Compares the lines of a saved guideline with its input. The writer may only
//   - leave out empty lines and trailing blanks;
//   - write the one .INI record (its fields, which a second .INI line
//     overwrote) in place of the lines of each .INI section;
//   - drop a record line whose key its section has read before (the first
//     record of a key wins);
//   - re-form the record lines of .ELMS, .SEGS, .COMS, .SETS, .CODES and the
//     .TEXT sections (one for one, same record name, in order) and the .STD
//     (its flags in a fixed order) and .VER lines;
//   - write the values of a value list read in two places under the first.
// Everything else must come back as it was, in order. Gives the differences.
std::vector<std::string> CompareSaved(const std::vector<std::string>& input, const std::vector<std::string>& saved) {
  std::vector<std::string> faults;
  std::vector<Block> in = Blocks(input), out = Blocks(saved);
  // Value lists: every value of a list, in the order read, under its first
  // header; later headers of the same name add to it.
  std::map<std::string, std::vector<std::string>> listValues;
  std::set<std::string> seenKeys;
  size_t o = 0;
  for (const Block& b : in) {
    const std::string section = SectionOf(b.header);
    // The .STD and .VER lines are written by their records.
    const bool reformedHeader = section == ".STD" || section == ".VER";
    const bool paired =
        o < out.size() && (reformedHeader ? SectionOf(out[o].header) == section : out[o].header == b.header);
    if (!paired) {
      faults.push_back("section " + b.header + (o < out.size() ? " written as " + out[o].header : " lost"));
      continue;
    }
    const Block& w = out[o++];
    if (section == ".VALLISTS") {
      // Checked list by list below.
      std::string current;
      for (const std::string& line : b.body) {
        const bool value = line[0] == '\'' || line[0] == '"';
        if (!value) current = RecordName(section, line);
        if (value || !listValues.count(current)) listValues[current].push_back(line);
      }
      continue;
    }
    if (section == ".INI") {
      // The one .INI record, written where each .INI header stood: its first
      // body line is re-formed, a second one only overwrote its fields.
      if (b.body.empty() != w.body.empty() || w.body.size() > 1)
        faults.push_back("the .INI section is written with " + std::to_string(w.body.size()) + " lines");
      continue;
    }
    // The body, aligned line by line.
    size_t j = 0;
    for (const std::string& line : b.body) {
      const std::string name = RecordName(section, line);
      const bool keyed = KeyedSection(section);
      const bool known = keyed && !seenKeys.insert(section + "\n" + name).second;
      if (j < w.body.size() && w.body[j] == line) {
        ++j;
        continue;
      }
      if (known) continue;  // a second record of a key: dropped
      if (j < w.body.size() && Reforms(section) && RecordName(section, w.body[j]) == name) {
        ++j;
        continue;
      }
      faults.push_back("in " + b.header + ": line \"" + line + "\" lost or changed" +
                       (j < w.body.size() ? " (written: \"" + w.body[j] + "\")" : ""));
      if (faults.size() > 5) return faults;
    }
    for (; j < w.body.size(); ++j) faults.push_back("in " + b.header + ": extra line \"" + w.body[j] + "\"");
  }
  for (; o < out.size(); ++o) faults.push_back("extra section " + out[o].header);
  // Value lists as written: each list's values under its one header.
  std::map<std::string, std::vector<std::string>> writtenValues;
  for (const Block& w : out) {
    if (SectionOf(w.header) != ".VALLISTS") continue;
    std::string current;
    for (const std::string& line : w.body) {
      if (!line.empty() && line[0] != '\'' && line[0] != '"') current = RecordName(".VALLISTS", line);
      writtenValues[current].push_back(line);
    }
  }
  if (writtenValues != listValues) faults.push_back("value lists differ");
  return faults;
}

// Records the reports of an engine (EventNotify2).
class ReportSink : public ole::AutoObject {
 public:
  ReportSink() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        ole::DispatchMapBuilder<ReportSink>({kEngineEventsIid})
            .Method(8, "EventNotify2",
                    [](ReportSink& s, int32_t severity, int32_t code, std::string text) {
                      if (severity >= 3) s.errors.push_back(std::to_string(code) + " " + text);
                    })
            .Build();
    return map;
  }
  std::vector<std::string> errors;
};

struct Loaded {
  ole::ComPtr<CsefEngine> engine;
  ole::ComPtr<ReportSink> sink;
  CediStandardExchangeFormat* doc = nullptr;
};

Loaded Load(const std::string& path) {
  Loaded l;
  l.engine = ole::MakeObject<CsefEngine>();
  l.sink = ole::MakeObject<ReportSink>();
  ole::ConnectionPoint* cp = nullptr;
  uint32_t cookie = 0;
  EXPECT_EQ(l.engine->FindConnectionPoint(kEngineEventsIid, &cp), S_OK);
  if (cp) {
    EXPECT_EQ(cp->Advise(l.sink.get(), &cookie), S_OK);
  }
  l.engine->SetOptionProperty(1, 1);
  EXPECT_NO_THROW(l.engine->Import(path)) << path;
  l.doc = dynamic_cast<CediStandardExchangeFormat*>(l.engine->GetDocument());
  for (const std::string& e : l.sink->errors) ADD_FAILURE() << path << ": error report " << e;
  return l;
}

std::string TempDir() {
  const char* t = std::getenv("TOLVEX_TEST_TMP");
  std::string dir = (t && *t ? std::string(t) : TempPath()) + "/roundtrip";
  CreateDirectories(dir);
  return dir;
}

// Saves the input (a guideline that loads without an error report) and
// compares the saved lines with it; also checks that a second save is stable
// and that the model of the saved file is the model of the input.
std::vector<std::string> SaveAndCompare(const std::string& name, const std::string& text) {
  const std::string dir = TempDir();
  const std::string input = dir + "/" + name, a = dir + "/A_" + name, b = dir + "/B_" + name;
  EXPECT_TRUE(WriteWholeFile(input, text));
  Loaded first = Load(input);
  if (!first.doc) return {"not loaded"};
  EXPECT_NO_THROW(first.engine->Save(a));
  Loaded second = Load(a);
  if (!second.doc) return {"saved file not loaded"};
  EXPECT_NO_THROW(second.engine->Save(b));
  EXPECT_EQ(DumpModel(*second.doc), DumpModel(*first.doc)) << name;
  EXPECT_TRUE(ReadAll(a) == ReadAll(b)) << name << ": saving is not stable";
  return CompareSaved(Lines(text), Lines(ReadAll(a)));
}

std::string Crlf(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

}  // namespace

// The drops and re-formings the writer makes pass; a lost or changed line
// fails.
TEST(SefRoundTrip, ComparisonAllowsOnlyTheWritersNormalising) {
  const std::string normalised = Crlf({".VER  1.6",
                                       ".INI",
                                       "NAME,,004 010,X,X12-4010,Test",
                                       "OTHER,,,,,Second",
                                       ".INI",
                                       "THIRD,,004 010",
                                       ".STD ,FX,LS",
                                       ".PRIVATE ME",
                                       ".CTL",
                                       ".PUBLIC",
                                       ".PUBLIC",
                                       ".SETS",
                                       "850=^[ST,M][BEG,M]",
                                       "850=^[ST,M]",
                                       ".SEGS",
                                       "ST=[143,M][329,M]",
                                       "BEG=[353,M][92,M]",
                                       "ST=[143,M]",
                                       ".COMS",
                                       "C001=[355,M][1018]",
                                       ".ELMS",
                                       "143=ID,3,3",
                                       "329=AN,4,9",
                                       "353=ID,2,2",
                                       "92=ID,2,2",
                                       "355=ID,2,2",
                                       "1018=R,1,15",
                                       "143=AN,1,1",
                                       ".CODES",
                                       "353=00,01",
                                       "353=05",
                                       ".TEXT,SETS",
                                       "850,0,Purchase Order",
                                       "850,0,Again",
                                       ".VALLISTS",
                                       "V1=",
                                       "'A",
                                       "V2=",
                                       "'B",
                                       "V1=",
                                       "'C",
                                       ".OBJVARS",
                                       "850/010///02=PONumber",
                                       "*a comment",
                                       ".ZZZ",
                                       "kept as read"});
  std::vector<std::string> faults = SaveAndCompare("normalised.sef", normalised);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);

  // A writer that loses or changes a line is caught.
  const std::vector<std::string> input = Lines(normalised);
  std::vector<std::string> lost = input, changed = input;
  lost.erase(lost.begin() + 2);
  changed.back() = "kept as reaD";
  std::vector<std::string> moved = input;
  std::swap(moved[moved.size() - 1], moved[moved.size() - 3]);
  EXPECT_FALSE(CompareSaved(input, lost).empty());
  EXPECT_FALSE(CompareSaved(input, changed).empty());
  EXPECT_FALSE(CompareSaved(input, moved).empty());
  std::vector<std::string> reformedKey = input;
  *std::find(reformedKey.begin(), reformedKey.end(), "329=AN,4,9") = "328=AN,4,9";
  EXPECT_FALSE(CompareSaved(input, reformedKey).empty());
}

TEST(SefRoundTrip, CorpusIsThere) { EXPECT_FALSE(CorpusFiles().empty()) << "no .sef files in the corpus folder"; }

TEST(SefRoundTrip, EveryCorpusFileSavesStablyAndKeepsItsModel) {
  const std::string dir = TempDir();
  const char* saveDir = std::getenv("TOLVEX_SEF_SAVE_DIR");
  if (saveDir && *saveDir) CreateDirectories(saveDir);
  for (const fs::path& input : CorpusFiles()) {
    SCOPED_TRACE(input.string());
    const std::string a = dir + "/A_" + input.filename().string();
    const std::string b = dir + "/B_" + input.filename().string();

    Loaded first = Load(input.string());
    ASSERT_NE(first.doc, nullptr);
    ASSERT_NO_THROW(first.engine->Save(a));
    if (saveDir && *saveDir) {
      ASSERT_NO_THROW(first.engine->Save((fs::path(saveDir) / input.filename()).string()));
    }
    const std::string model = DumpModel(*first.doc);

    Loaded second = Load(a);
    ASSERT_NE(second.doc, nullptr);
    ASSERT_NO_THROW(second.engine->Save(b));
    EXPECT_EQ(DumpModel(*second.doc), model) << "the model of A differs from the model of the file";
    const std::string textA = ReadAll(a), textB = ReadAll(b);
    EXPECT_TRUE(textA == textB) << "saving is not stable";

    for (const std::string& fault : CompareSaved(Lines(ReadAll(input)), Lines(textA))) ADD_FAILURE() << fault;
  }
}
