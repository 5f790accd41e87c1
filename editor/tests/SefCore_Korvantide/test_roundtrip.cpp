// Every guideline of a folder (TOLVEX_SEF_CORPUS, default the shared corpus)
// loads without a report and saves byte for byte the same (but for the
// empty lines, which the line reader passes over, and a CR LF that every
// written line ends with); with
// TOLVEX_SEF_SAVE_DIR set each saved file is left there under its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "editor/SefCore_Global/SefEngine.h"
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

TEST(EditorRoundTrip, EveryGuidelineLoadsCleanAndSavesTheSameBytes) {
  const std::vector<fs::path> files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  const char* saveDir = std::getenv("TOLVEX_SEF_SAVE_DIR");
  testing::TempFolder temp;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    RecordingSink sink;
    CoSefEngine engine(&sink);
    engine.SetOption(kOptionOpened, 1);
    engine.SetOption(kOptionNoDirectory, 0);
    EXPECT_GE(engine.Import(file.string()), 0);
    const std::string out =
        saveDir && *saveDir ? (fs::path(saveDir) / file.filename()).string() : temp.File(file.filename().string());
    EXPECT_GE(engine.SaveToFile(out), 0);
    EXPECT_TRUE(sink.messages.empty()) << sink.messages.front();
    EXPECT_TRUE(ReadFile(out) == AsWritten(ReadFile(file.string())));
  }
}

}  // namespace
}  // namespace tolvex::editor
