// The buffered reader: windows and blocks, CR LF stripping, progress, block
// exports, and file failures reported to the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Tolvex_Core/BinaryFile.h"
#include "Tolvex_Core/Manager.h"
#include "host.h"
#include "testutil.h"

using namespace tolvex::core;
using namespace core_test;

namespace {

// The byte at i is (i * 7 + i / 26) % 26 past 'a'. 7 shares no factor with 26, so each run of 26
// bytes holds every letter once, and i / 26 shifts the next run by one letter. The text therefore
// repeats only after 26 * 26 = 676 bytes, and a lost or doubled block of 3333 or 10001 bytes,
// neither a multiple of 676, shows up in a comparison.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestTemp();
    SetCallerModule(HostModule());
    ClearHost();
    AnswerDefault();
    file_.SetEngine(&engine_);
  }
  // Runs after a failed ASSERT too, so a test that called AnswerZero cannot pass that answer on to
  // the next one.
  void TearDown() override { AnswerDefault(); }

  // EXPECT rather than ASSERT, because ASSERT can only return from a void function. A failed open
  // is recorded and the test goes on.
  std::string OpenWith(const std::string& content) {
    std::string path = dir_.File("input.edi", content);
    EXPECT_EQ(file_.Open(path), 0);
    return path;
  }

  // Members are destroyed in reverse order, so file_ goes while the engine it was given is still
  // there.
  TestDir dir_;
  CEngineInstance engine_{42};
  CBinaryFile file_;
};

TEST_F(ReaderTest, EmptyFileOpensAndItsFirstWindowIsTheEnd) {
  OpenWith("");
  EXPECT_TRUE(file_.IsOpen());
  EXPECT_EQ(file_.Length(), 0);
  EXPECT_EQ(file_.ReadFirstWindow(), kEndOfFile);
  EXPECT_TRUE(file_.atEnd());
  // A length of 0 leaves no share to divide by; such a file counts as fully read.
  EXPECT_EQ(file_.ComputePercent(), 100);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ReaderTest, FileOfExactlyOneWindowIsReadWhole) {
  std::string data = Pattern(CBinaryFile::kFirstWindow);
  OpenWith(data);
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  EXPECT_EQ(file_.view(), data);
  // A read that got all the bytes it asked for has not met the end yet. Only the next block, which
  // finds nothing, sets atEnd, and it leaves the window as it was.
  EXPECT_FALSE(file_.atEnd());
  EXPECT_EQ(file_.ReadBlock(), kEndOfFile);
  EXPECT_TRUE(file_.atEnd());
  EXPECT_EQ(file_.count(), data.size());
}

TEST_F(ReaderTest, BlocksAppendGrowAndShrinkWithoutLosingBytes) {
  std::string data = Pattern(40000);
  OpenWith(data);
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  EXPECT_EQ(file_.capacity(), 10001u);
  // Three blocks on a full window need a second 10,001 bytes of room.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(file_.ReadBlock(), 0);
  EXPECT_EQ(file_.count(), 10001u + 3 * 3333u);
  EXPECT_EQ(file_.capacity(), 20002u);
  EXPECT_EQ(file_.view(), data.substr(0, file_.count()));
  // Consume almost everything: the next block shrinks the window again.
  size_t consumed = file_.count() - 10;
  // The count is 10001 + 9999 = 20000, so 19990 bytes go and 10 stay. With the next 3333 that
  // makes 3343, which fits the smaller window.
  file_.Consume(consumed);
  ASSERT_EQ(file_.ReadBlock(), 0);
  EXPECT_EQ(file_.capacity(), 10001u);
  EXPECT_EQ(file_.view(), data.substr(consumed, 10 + 3333));
  // Read the rest block by block.
  std::string seen(file_.view());
  file_.ClearWindow();
  int32_t r;
  // 23333 bytes are read by now and 16667 are left: five blocks of 3333 and one of 2. That short
  // block must return 0 as well, since bytes arriving together with kEndOfFile would never reach
  // seen.
  while ((r = file_.ReadBlock()) == 0) {
    seen += file_.view();
    file_.ClearWindow();
  }
  EXPECT_EQ(r, kEndOfFile);
  EXPECT_EQ(data.substr(consumed), seen);
}

TEST_F(ReaderTest, StripRemovesOnlyAdjacentCrLfPairs) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A\r\nB\r\r\nC\n", "AB\rC\n"},  // the lone CR and the lone LF stay
      {"\r\r\n\n", ""},                // a pair that closes around a removed pair goes too
      {"\n\r", "\n\r"},
      {"no breaks", "no breaks"},
      {"X\r", "X\r"},
  };
  for (const auto& c : cases) {
    OpenWith(c.in);
    file_.ReadFirstWindow();
    file_.StripCRLF();
    EXPECT_EQ(file_.view(), c.out) << "input " << c.in.size() << " bytes";
    // Each round writes input.edi anew and opens it with the same reader, so the reader lets go of
    // it first.
    file_.Close();
  }
}

TEST_F(ReaderTest, CrAtTheWindowEdgeWaitsForItsLineFeed) {
  // The CR becomes byte 10001, the last of the first window, and the LF is the first byte of the
  // next block.
  std::string data = Pattern(CBinaryFile::kFirstWindow - 1) + "\r\nTAIL";
  OpenWith(data);
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  file_.StripCRLF();
  EXPECT_EQ(file_.count(), CBinaryFile::kFirstWindow);  // the CR stays, its LF is not read yet
  EXPECT_EQ(file_.view().back(), '\r');
  ASSERT_EQ(file_.ReadBlock(), 0);
  file_.StripCRLF();
  EXPECT_EQ(file_.view(), Pattern(CBinaryFile::kFirstWindow - 1) + "TAIL");
}

TEST_F(ReaderTest, PercentIsTheConsumedShareRoundedDownToTheStep) {
  OpenWith(Pattern(1000));
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  EXPECT_EQ(file_.ComputePercent(), 0);
  EXPECT_TRUE(file_.Changed());  // 0 differs from "none handed out yet"
  EXPECT_EQ(file_.TakePercent(), 0);
  EXPECT_FALSE(file_.Changed());
  // 370 of 1000 bytes are consumed, which is 37 percent. With a step of 5 this rounds down to 35.
  file_.Consume(370);  // 630 unread
  EXPECT_EQ(file_.ComputePercent(), 37);
  EXPECT_TRUE(file_.Changed());
  file_.SetStep(5);
  EXPECT_EQ(file_.ComputePercent(), 35);
  EXPECT_EQ(file_.TakePercent(), 35);
  EXPECT_EQ(file_.ComputePercent(), 35);
  // Changed compares with the value last handed out by TakePercent; computing the same 35 again
  // does not set it.
  EXPECT_FALSE(file_.Changed());
}

TEST_F(ReaderTest, SmallBlockOfExactlyTheUnreadBytesIsWritten) {
  OpenWith("0123456789");
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  std::string out = dir_ / "small.bin";
  EXPECT_EQ(file_.ExportSmallBlock(10, out), 0);
  EXPECT_EQ(ReadFile(out), "0123456789");
  EXPECT_EQ(file_.count(), 10u);  // the bytes stay in the window
  EXPECT_EQ(file_.ExportSmallBlock(4, out), 0);
  EXPECT_EQ(ReadFile(out), "0123");
  // One byte more than the file holds. The path still had "0123" from the export before, and the
  // failed export leaves it empty.
  EXPECT_EQ(file_.ExportSmallBlock(11, out), kEndOfFile);
  EXPECT_EQ(ReadFile(out), "");
}

TEST_F(ReaderTest, SmallBlockReadsOneMoreBlockWhenNeeded) {
  std::string data = Pattern(12000);
  OpenWith(data);
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  // One byte stays unread, so the 500 wanted need another block, and the 1999 bytes left in the
  // file supply it.
  file_.Consume(10000);
  std::string out = dir_ / "small.bin";
  EXPECT_EQ(file_.ExportSmallBlock(500, out), 0);
  EXPECT_EQ(ReadFile(out), data.substr(10000, 500));
}

TEST_F(ReaderTest, HugeBlockOfTheWholeWindowEmptiesIt) {
  OpenWith("ABCDEFGH");
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  std::string name;
  ASSERT_EQ(file_.ExportHugeBlock(8, name), 0);
  EXPECT_EQ(std::filesystem::path(name).filename().string().substr(0, 1), "x");
  EXPECT_EQ(ReadFile(name), "ABCDEFGH");
  // Unlike a small block, a huge block is taken out of the window.
  EXPECT_EQ(file_.count(), 0u);
  EXPECT_TRUE(HasLine("Filename created for the captured block " + name));
  std::filesystem::remove(name);
}

TEST_F(ReaderTest, HugeBlockLargerThanTheWindowIsCopiedInPieces) {
  std::string data = Pattern(50000);
  OpenWith(data);
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  // 9901 unread bytes remain in the window, so 20099 of the 30000 have to come from the file.
  file_.Consume(100);
  std::string name;
  ASSERT_EQ(file_.ExportHugeBlock(30000, name), 0);
  EXPECT_EQ(ReadFile(name), data.substr(100, 30000));
  EXPECT_LE(file_.capacity(), 10001u);  // the window did not grow for the block
  // The window now begins with the bytes after the block.
  std::string rest(file_.view());
  // Nothing is consumed between these reads, so the blocks line up behind one another until the
  // window holds all 50000 - 30100 = 19900 bytes.
  while (file_.ReadBlock() == 0) {
  }
  rest = std::string(file_.view());
  EXPECT_EQ(rest, data.substr(30100));
  std::filesystem::remove(name);
}

TEST_F(ReaderTest, HugeBlockPastTheEndKeepsWhatThereWasAndSaysSo) {
  OpenWith("SHORT");
  ASSERT_EQ(file_.ReadFirstWindow(), 0);
  std::string name;
  // The file is created and named even when the data runs out, so the caller has to remove it in
  // this case too.
  EXPECT_EQ(file_.ExportHugeBlock(20000, name), kEndOfFile);
  EXPECT_EQ(ReadFile(name), "SHORT");
  EXPECT_TRUE(file_.atEnd());
  std::filesystem::remove(name);
  std::string empty;
  // Zero bytes are available even at the end of the file: the call succeeds and leaves an empty
  // file.
  EXPECT_EQ(file_.ExportHugeBlock(0, empty), 0);
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  std::filesystem::remove(empty);
}

TEST_F(ReaderTest, MissingFileIsReportedWithItsPathAndTheAnswerIsTheResult) {
  std::string path = dir_ / "missing.edi";
  int32_t r = file_.Open(path);
  EXPECT_EQ(static_cast<uint32_t>(r), 0x80000000u | 5003u);
  EXPECT_FALSE(file_.IsOpen());
  HostReport rep;
  ASSERT_TRUE(FindReport(0x80000000u | 5003u, &rep));
  EXPECT_EQ(rep.context, 42);
  EXPECT_EQ(rep.severity, 3);
  EXPECT_EQ(rep.t1, path);
  EXPECT_EQ(rep.text, "");
  // The line is written although the open fails.
  EXPECT_TRUE(HasLine("File opened for translate: " + path));
}

TEST_F(ReaderTest, FailedOpenIsAFailureEvenWhenTheEngineLetsItPass) {
  // The host now answers every report with 0. Open must not pass that on as its result, or the
  // caller would read from a file that is not open.
  AnswerZero();
  int32_t r = file_.Open(dir_ / "missing.edi");
  EXPECT_NE(r, 0);
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(file_.ReadBlock(), kBadFileHandle);  // never a read on a closed stream
  EXPECT_TRUE(file_.atEnd());
}

TEST_F(ReaderTest, ReadErrorIsReportedAndEndsTheRead) {
  // Reading a folder opened as a file fails with EISDIR.
  std::filesystem::create_directories(dir_.path() / "folder");
  if (file_.Open(dir_ / "folder") != 0) GTEST_SKIP() << "folders cannot be opened as files here";
  int32_t r = file_.ReadFirstWindow();
  EXPECT_EQ(static_cast<uint32_t>(r), 0x80000000u | 5002u);
  EXPECT_TRUE(file_.atEnd());
  AnswerZero();
  // A 0 here would keep a loop that reads while ReadBlock returns 0 running forever.
  EXPECT_NE(file_.ReadBlock(), 0);
}

TEST_F(ReaderTest, ErrnoMapGivesTheCoreCodes) {
  struct {
    int err;
    int32_t code;
  } cases[] = {{2, 5003}, {9, 5007}, {12, 6014}, {13, 5006}, {17, 5012}, {24, 5005}, {28, 5014}, {5, 5002}, {0, 5002}};
  // 0 gives the same code as 5, so a failure that left errno unset still has a code to report.
  for (auto c : cases) EXPECT_EQ(MapCRuntimeError(c.err), c.code) << c.err;
}

}  // namespace
