// Every guideline of the corpus loads, saves (A), loads again and saves (B):
// B equals A byte for byte, and the model of A is the model of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tolvex_SEF/tests/test_sef_corpus.h"
#include "Tolvex_SEF/tests/test_sefdoc_support.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;
namespace fs = std::filesystem;

namespace {

// Sections whose records write their lines in a form of their own (the line
// may differ from the input beyond trailing blanks). The sections not named
// here are kept as read.
const std::vector<std::string> kReformedSections = {".SEGS", ".COMS", ".CODES"};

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

}  // namespace

TEST(SefRoundTrip, CorpusIsThere) {
  EXPECT_FALSE(CorpusFiles().empty()) << "no .sef files in the corpus folder";
}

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

    // A is the input without its empty lines, up to trailing blanks, except
    // in sections whose records re-form their lines.
    std::vector<std::string> in = Lines(ReadAll(input)), out = Lines(textA);
    ASSERT_EQ(in.size(), out.size());
    std::string section;
    int differing = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      if (!in[i].empty() && in[i][0] == '.') section = in[i];
      bool reformed = std::find(kReformedSections.begin(), kReformedSections.end(), section) != kReformedSections.end();
      if (reformed) continue;
      if (TrimBlanksRight(in[i]) != TrimBlanksRight(out[i])) {
        if (++differing <= 5) ADD_FAILURE() << "line " << i + 1 << " differs:\n  " << in[i] << "\n  " << out[i];
      }
    }
    EXPECT_EQ(differing, 0);
  }
}
