// The engine's file object: reading, creating (an existing file is emptied),
// the file error code of a failed open, and closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Tolvex/frame/TextFile.h"
#include "Tolvex/frame/ediEngine.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

std::string TempFolder() { return getenv("TOLVEX_TEST_TMP"); }

TEST(TextFile, OpensForReadingAndCreatesForWriting) {
  const std::string path = TempFolder() + "/data.txt";
  std::ofstream(path) << "ISA*00*";
  CTextFile reader(nullptr);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(reader.Close()) << "closing a file never opened";
  ASSERT_EQ(reader.Open(path, 0), 0u);
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.GetLength(), 7);
  EXPECT_EQ(reader.GetFileName(), path);
  EXPECT_TRUE(reader.Close());
  EXPECT_FALSE(reader.IsOpen());

  CTextFile writer(nullptr);
  ASSERT_EQ(writer.Open(path, 1), 0u);
  EXPECT_EQ(writer.GetLength(), 0);
  writer.Close();
  EXPECT_EQ(FileSize(path), 0) << "an existing file is emptied";
}

TEST(TextFile, AFailedOpenIsReportedWithTheFileErrorCode) {
  auto engine = ole::MakeObject<CediEngine>();
  const std::string missing = TempFolder() + "/missing.txt";
  CTextFile file(engine.get());
  EXPECT_EQ(file.Open(missing, 0), 5003u);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_EQ(engine->GetErrorList()->GetCount(), 1);
  const CInternalError* error = engine->GetErrorList()->ErrorAt(1);
  // (Without the message library the stored number is the fallback's.)
  EXPECT_EQ(error->GetSeverity(), 3);
  EXPECT_EQ(engine->IsFileExist(missing), 5003u);
  EXPECT_EQ(engine->GetErrorList()->GetCount(), 2);
  EXPECT_NE(file.Open(TempFolder() + "/no/such/folder/out.txt", 1), 0u);
}

}  // namespace
