// Every guideline of a folder (TOLVEX_SEF_CORPUS, default the shared corpus)
// loads without a report (but for code texts that no code value takes) and saves byte for byte the same (but for the
// empty lines, which the line reader passes over, a CR LF that every
// written line ends with, and the .CODES lines, which the writer gives in
// its own form: they must hold the same codes); a second load and save
// gives the first save's bytes. With
// TOLVEX_SEF_SAVE_DIR set each saved file is left there under its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "editor/SefCore_Global/SefEngine.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "support/code_facts.h"
#include "support/editor_files.h"
#include "support/recording_sink.h"
#include "platform/base/text.h"

namespace tolvex::editor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RecordingSink;

// The file as the writer gives it back: its lines cut at CR LF, the empty
// ones left out, each ended by CR LF.
std::string AsWritten(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.append(text, start, end - start).append("\r\n");
    start = end + 2;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines that differ: a .CODES line by its code facts, any other by its
// bytes. Empty when the two files are the same guideline.
std::string Differences(const std::string& saved, const std::string& expected) {
  const std::vector<std::string> a = Lines(saved), b = Lines(expected);
  if (a.size() != b.size()) return "line counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::string section;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!b[i].empty() && b[i][0] == '.') section = b[i];
    const bool same = a[i] == b[i] || (section == ".CODES" && a[i] != section &&
                                       testing::CodeLineFacts(a[i]) == testing::CodeLineFacts(b[i]));
    if (!same) return "line " + std::to_string(i + 1) + ": " + a[i] + "\n  expected: " + b[i];
  }
  return std::string();
}

std::vector<fs::path> CorpusFiles() {
  const char* env = std::getenv("TOLVEX_SEF_CORPUS");
  const fs::path root = env && *env ? fs::path(env) : fs::path(TOLVEX_CORPUS) / "sef";
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && EqualsNoCase(it->path().extension().string(), ".sef")) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// One test per guideline file, so that CTest can share them out among
// processes (the test's shards).
class EditorRoundTrip : public ::testing::TestWithParam<fs::path> {};

std::string CaseName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = std::to_string(info.index) + "_" + info.param.stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

TEST(EditorRoundTripCorpus, HoldsGuidelines) { ASSERT_FALSE(CorpusFiles().empty()); }

TEST_P(EditorRoundTrip, TheGuidelineLoadsCleanAndSavesTheSameBytes) {
  const fs::path& file = GetParam();
  const char* saveDir = std::getenv("TOLVEX_SEF_SAVE_DIR");
  testing::TempFolder temp;
  RecordingSink sink;
  CoSefEngine engine(&sink);
  engine.SetOption(kOptionOpened, 1);
  engine.SetOption(kOptionNoDirectory, 0);
  EXPECT_GE(engine.Import(file.string()), 0);
  const std::string out =
      saveDir && *saveDir ? (fs::path(saveDir) / file.filename()).string() : temp.File(file.filename().string());
  EXPECT_GE(engine.SaveToFile(out), 0);
  // Two corpus guidelines hold code texts for codes their lists lack
  // (639~03, 675~ZS): kept and written back, and reported as texts that
  // no code value takes. No other report.
  const std::string notTaken = "[CODE:" + std::to_string(sef::MessageNumber(0x800030D3u)) + "]";
  for (const std::string& message : sink.messages) EXPECT_NE(message.find(notTaken), std::string::npos) << message;
  const std::string first = ReadFile(out);
  EXPECT_EQ(Differences(first, AsWritten(ReadFile(file.string()))), "");
  CoSefEngine again(nullptr);
  ASSERT_GE(again.Import(out), 0);
  const std::string second = temp.File("again.sef");
  ASSERT_GE(again.SaveToFile(second), 0);
  EXPECT_TRUE(ReadFile(second) == first);
}

// The SEF engine, as an outside client uses it (registered, created by its
// ProgID, called by dispatch id): it reads the editor's saved file to the
// same guideline as the original, so its own saves of the two are equal
// (their .CODES lines in code facts: the editor writes codes sorted).
constexpr DispId kSefImport = 12;
constexpr DispId kSefOption = 13;
constexpr DispId kSefSave = 19;

bool RegisterSefEngine() {
  ModuleHandle h = LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/Tolvex_SEF.so");
  if (!h) return false;
  auto registerServer = reinterpret_cast<HResult (*)()>(GetProcAddress(h, "DllRegisterServer"));
  const bool ok = registerServer && registerServer() == S_OK;
  FreeLibrary(h);
  return ok;
}

std::string SefEngineSave(const std::string& in, const std::string& out) {
  ole::DispatchDriver engine;
  if (!engine.CreateDispatch("Tolvex.sefEngine")) return "<no engine>";
  engine.Put(kSefOption, int32_t(1), int16_t(1));  // keeps what it reads, for saving
  engine.InvokeHelper(kSefImport, ole::DISPATCH_METHOD, ole::VT_I4, {in});
  engine.InvokeHelper(kSefSave, ole::DISPATCH_METHOD, ole::VT_I4, {out});
  return ReadFile(out);
}

TEST_P(EditorRoundTrip, TheSefEngineReadsTheSavedFileToTheSameGuideline) {
  static const bool registered = RegisterSefEngine();  // once per process
  ASSERT_TRUE(registered);
  const fs::path& file = GetParam();
  testing::TempFolder temp;
  const std::string saved = temp.File("editor.sef");
  {
    CoSefEngine engine(nullptr);
    ASSERT_GE(engine.Import(file.string()), 0);
    ASSERT_GE(engine.SaveToFile(saved), 0);
  }
  const std::string fromOriginal = SefEngineSave(file.string(), temp.File("a.sef"));
  EXPECT_NE(fromOriginal, "<no engine>");
  EXPECT_EQ(Differences(SefEngineSave(saved, temp.File("b.sef")), fromOriginal), "");
  ole::FreeUnusedLibraries();
}

INSTANTIATE_TEST_SUITE_P(Corpus, EditorRoundTrip, ::testing::ValuesIn(CorpusFiles()), CaseName);

}  // namespace
}  // namespace tolvex::editor
