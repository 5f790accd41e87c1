// Temporary storage and streams: names, the service string advice, copies in
// and out in 10,000-byte blocks, appends, clones, spilling to private files
// and the failures of the stream interface and of files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tests/support/TestContext.h"
#include "platform/fs/file.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::engine;
namespace codes = tolvex::engine::codes;

namespace {

// Runs streams of a CTempStorage through writes, appends, clones, copies to and from files,
// spilling and failures, then compares contents, sizes, reports and the files left on disk. Test
// data comes from Pattern, files go under TestDir, and Small gives limits low enough that a few
// thousand bytes leave memory for a spill file. Failures are injected into the storage layer just
// before the call that should meet them, or caused by real paths, locks and size limits. Errors
// reach the tests as return codes or exceptions and also as reports in the shared context, so many
// tests end by checking that list.
std::string TestDir() {
  const char* d = std::getenv("TOLVEX_TEST_TMP");
  return EnsureTrailingSlash(d && *d ? d : TempPath());
}

// Repeatable bytes from a linear congruential generator; the unsigned arithmetic wraps by
// definition. Bits 16 to 23 are taken because the low bits of such a generator repeat after short
// cycles. The same seed gives the same start at any length, and zero bytes can occur, so code that
// stops at a zero would lose data.
std::string Pattern(size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  unsigned v = seed;
  for (size_t i = 0; i < n; ++i) {
    v = v * 1103515245u + 12345u;
    s[i] = static_cast<char>(v >> 16);
  }
  return s;
}

// A helper that returns a value cannot use the ASSERT macros, so a failed write is recorded and
// the path is returned all the same.
std::string WriteFile(const std::string& name, const std::string& data) {
  std::string path = TestDir() + name;
  EXPECT_TRUE(WriteWholeFile(path, data));
  return path;
}

std::string ReadFile(const std::string& path) {
  std::string out;
  EXPECT_TRUE(ReadWholeFile(path, out)) << path;
  return out;
}

class TempStorageTest : public ::testing::Test {
 protected:
  // Injected failures live outside the fixture. One that a test did not use up would otherwise hit
  // the next test.
  void TearDown() override { ole::ClearStorageFailures(); }

  // A stream may hold 4096 bytes in memory and the whole storage 16384; what goes beyond either
  // moves to a file in the spill folder. Tests that need other limits change the returned copy.
  TempStorageSettings Small() {
    TempStorageSettings s;
    s.spillFolder = TestDir() + "spill";
    s.streamMemoryLimit = 4096;
    s.storageMemoryLimit = 16384;
    // The callback holds this and reads workingFolderResult when it is called, so a test can make
    // it fail after the storage was built. The settings must not outlive the fixture.
    s.workingFolder = [this](std::string& folder) {
      folder = TestDir() + "work";
      CreateDirectories(folder);
      return workingFolderResult;
    };
    return s;
  }

  // Storages get a pointer to this member. They are locals of the test bodies, so they are gone
  // before it is destroyed.
  engine::testing::TestContext ctx;
  uint32_t workingFolderResult = 0;
};

TEST_F(TempStorageTest, StreamsAreNamedByPrefixAndOneCounter) {
  CTempStorage storage(&ctx);
  CTempStream* m = nullptr;
  CTempStream* g = nullptr;
  CTempStream* t = nullptr;
  ASSERT_EQ(storage.CreateStream("m", m), 0u);
  ASSERT_EQ(storage.CreateStream("g", g), 0u);
  ASSERT_EQ(storage.CreateStream("t", t), 0u);
  EXPECT_EQ(m->name(), "e~m1");
  EXPECT_EQ(g->name(), "e~g2");
  EXPECT_EQ(t->name(), "e~t3");
  EXPECT_TRUE(storage.storage()->HasElement("e~g2"));
  EXPECT_EQ(m->size(), 0u);
  EXPECT_FALSE(m->written());

  storage.DeleteStream(g);
  EXPECT_FALSE(storage.storage()->HasElement("e~g2"));
  EXPECT_EQ(storage.StreamCount(), 2u);
  CTempStream* u = nullptr;
  ASSERT_EQ(storage.CreateStream("u", u), 0u);
  // Number 2 is free again after the deletion but is not given twice: the counter only moves on,
  // whatever the prefix.
  EXPECT_EQ(u->name(), "e~u4");
}

TEST_F(TempStorageTest, ServiceStringAdviceIsNineBytes) {
  struct Case {
    const char* composite;
    const char* element;
    const char* decimal;
    const char* release;
    const char* segment;
    const char* expected;
  };
  const Case cases[] = {
      {":", "+", ".", "?", "'", "UNA:+.? '"},
      {"", "", "", "", "", "UNA      "},
      {":", "+", ",", "", "'", "UNA:+,  '"},
      // a longer text is appended whole
      {"::", "+", ".", "?", "'\r\n", "UNA::+.? '\r\n"},
  };
  for (const Case& c : cases) {
    CTempStorage storage(&ctx);
    CTempStream* s = nullptr;
    storage.CreateStream("m", s);
    // "UNA" is followed by the composite, element, decimal and release texts, a fixed space and
    // the segment text, 3 + 6 = 9 bytes. An empty text becomes one space, which keeps the places
    // behind it: with no release, "UNA:+,  '" has two spaces, the release's and the fixed one.
    ASSERT_EQ(s->WriteServiceStringSegment(c.composite, c.element, c.decimal, c.release, c.segment), 0u);
    EXPECT_EQ(s->Contents(), c.expected);
    EXPECT_EQ(s->size(), std::string(c.expected).size());
  }
}

TEST_F(TempStorageTest, FilesCopyInAndOutInWholeBlocks) {
  // Sizes around the 10,000-byte block: nothing, a part, one byte short, exactly one block, one
  // byte more, and three full blocks, where a loop could miss the end or copy a block too many.
  for (size_t n : {size_t(0), size_t(1), size_t(9999), size_t(10000), size_t(10001), size_t(30000)}) {
    SCOPED_TRACE(n);
    // The size is also the seed, so a file left by the previous round cannot pass for this round's
    // data.
    const std::string data = Pattern(n, static_cast<unsigned>(n));
    const std::string in = WriteFile("in.bin", data);
    CTempStorage storage(&ctx, Small());
    CTempStream* s = nullptr;
    storage.CreateStream("t", s);
    ASSERT_EQ(s->CopyFileToStream(in), 0u);
    EXPECT_EQ(s->size(), n);
    // An empty file counts as well: after a copy of 0 bytes the stream is marked as written.
    EXPECT_TRUE(s->written());
    EXPECT_EQ(s->Contents(), data);
    const std::string out = TestDir() + "out.bin";
    ASSERT_EQ(s->CopyStreamToFile(out), 0u);
    EXPECT_EQ(ReadFile(out), data);
  }
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(TempStorageTest, AppendsStreamsFilesAndBlocks) {
  CTempStorage storage(&ctx);
  CTempStream* a = nullptr;
  CTempStream* b = nullptr;
  CTempStream* empty = nullptr;
  storage.CreateStream("g", a);
  storage.CreateStream("t", b);
  storage.CreateStream("t", empty);
  a->WriteString("GS*PO~");
  b->WriteString("ST*850*0001~SE*2*0001~");

  EXPECT_EQ(a->AppendFile(*empty), 0u);  // nothing written: nothing appended
  EXPECT_EQ(a->size(), 6u);
  // The first 12 bytes of b are "ST*850*0001~". The AppendFile after it copies b from its start
  // again, so reading a block does not move where the next append begins.
  EXPECT_EQ(a->AppendBlock(*b, 12), 0u);
  EXPECT_EQ(a->AppendFile(*b), 0u);
  EXPECT_EQ(a->Contents(), "GS*PO~ST*850*0001~ST*850*0001~SE*2*0001~");
  EXPECT_EQ(a->size(), 6u + 12u + 22u);

  const std::string tail = WriteFile("tail.txt", "GE*1*1~");
  EXPECT_EQ(a->AppendFileByName(tail), 0u);
  EXPECT_EQ(a->Contents(), "GS*PO~ST*850*0001~ST*850*0001~SE*2*0001~GE*1*1~");

  // Copied over the start; the rest of the old content stays behind it.
  const std::string head = WriteFile("head.txt", "XX*");
  // The three bytes go over the first three of 22. Contents stays 22 bytes long while size becomes
  // 22 + 3 = 25, so after writing over old data size is not the length of the content.
  EXPECT_EQ(b->CopyFileByName(head), 0u);
  EXPECT_EQ(b->Contents(), "XX*850*0001~SE*2*0001~");
  EXPECT_EQ(b->size(), 25u);  // counts every byte written
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(TempStorageTest, ACloneSharesTheDataWithAPositionOfItsOwn) {
  CTempStorage storage(&ctx);
  CTempStream* a = nullptr;
  CTempStream* c = nullptr;
  storage.CreateStream("t", a);
  storage.CreateStream("c", c);
  a->WriteString("ABC");
  ASSERT_EQ(c->CloneFrom(*a), 0u);
  EXPECT_TRUE(c->written());
  EXPECT_EQ(c->size(), 3u);
  c->WriteString("D");  // at the clone's position, the end
  // The write went through the clone and is read through the original: both work on the same
  // bytes, and only their positions differ.
  EXPECT_EQ(a->Contents(), "ABCD");

  // The original's element goes: the clone is reverted.
  storage.DeleteStream(a);
  EXPECT_EQ(storage.MemoryInUse(), 0u);  // the bytes went with the element
  EXPECT_EQ(c->WriteString("E"), codes::kStreamFailure);
  EXPECT_EQ(ctx.Codes().back(), codes::kStreamFailure);
}

TEST_F(TempStorageTest, StreamInterfaceFailuresReport6071AndKeepTheSize) {
  CTempStorage storage(&ctx);
  CTempStream* a = nullptr;
  CTempStream* b = nullptr;
  storage.CreateStream("t", a);
  storage.CreateStream("t", b);
  a->WriteString("12345");
  b->WriteString("xyz");

  // Each injection is set right before the call it is meant for. The sizes checked after the
  // failed write and the failed append stay at 5, so bytes that did not arrive are not counted.
  ole::InjectStorageFailure(ole::StorageOp::Write, STG_E_MEDIUMFULL);
  EXPECT_EQ(a->WriteString("678"), codes::kStreamFailure);
  EXPECT_EQ(a->size(), 5u);
  ole::InjectStorageFailure(ole::StorageOp::CopyTo, STG_E_MEDIUMFULL);
  EXPECT_EQ(a->AppendFile(*b), codes::kStreamFailure);
  EXPECT_EQ(a->size(), 5u);
  ole::InjectStorageFailure(ole::StorageOp::Read, STG_E_MEDIUMFULL);
  EXPECT_EQ(a->CopyStreamToFile(TestDir() + "r.txt"), codes::kStreamFailure);
  ASSERT_EQ(ctx.reports.size(), 3u);
  for (const auto& r : ctx.reports) {
    EXPECT_EQ(r.code, codes::kStreamFailure);
    EXPECT_EQ(r.severity, 3);
  }

  a->Release();
  EXPECT_TRUE(a->released());
  // A released stream refuses a write with the same code as a failing one, so the code alone does
  // not tell the two apart.
  EXPECT_EQ(a->WriteString("x"), codes::kStreamFailure);
}

TEST_F(TempStorageTest, FileFailuresNameTheFileAndStopAtOnce) {
  CTempStorage storage(&ctx);
  CTempStream* s = nullptr;
  storage.CreateStream("m", s);
  s->WriteString("ISA~");
  const std::string missing = TestDir() + "no-such-file.edi";
  // The source file is opened before the stream is touched: after both failed copies the size is
  // still the 4 bytes of "ISA~".
  EXPECT_EQ(s->CopyFileToStream(missing), codes::kStreamFileNotOpened);
  EXPECT_EQ(s->AppendFileByName(missing), codes::kStreamFileNotOpened);
  const std::string badTarget = TestDir() + "no-such-folder/out.edi";
  EXPECT_EQ(s->CopyStreamToFile(badTarget), codes::kStreamFileNotOpened);
  EXPECT_FALSE(FileExists(badTarget));
  ASSERT_EQ(ctx.reports.size(), 3u);
  EXPECT_EQ(ctx.reports[0].texts[0], missing);
  EXPECT_EQ(ctx.reports[2].texts[0], badTarget);
  EXPECT_EQ(s->size(), 4u);

  // A file that takes the bytes but cannot keep them: the failed flush at
  // close is a failure, not a success.
  if (FileExists("/dev/full")) {
    // Clears the three reports from above, so that the list compared below holds this failure
    // alone and index 0 is its report.
    ctx.Clear();
    EXPECT_EQ(s->CopyStreamToFile("/dev/full"), codes::kStreamFileError);
    EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kStreamFileError});
    EXPECT_EQ(ctx.reports[0].texts[0], "/dev/full");
  }
}

TEST_F(TempStorageTest, FailedCreationReportsAndRaises) {
  ole::InjectStorageFailure(ole::StorageOp::CreateDocfile, STG_E_INSUFFICIENTMEMORY);
  // The failure is raised from the constructor, so no storage object exists afterwards. The report
  // has to be made before the throw, since it is the other trace that remains.
  EXPECT_THROW(CTempStorage storage(&ctx), ole::DispatchException);
  ASSERT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kStorageNotCreated});

  ctx.Clear();
  CTempStorage storage(&ctx);
  // Set only once the storage exists, so that it meets CreateStream. The failed creation must
  // leave the caller's pointer null and the stream count at 0.
  ole::InjectStorageFailure(ole::StorageOp::CreateStream, STG_E_INSUFFICIENTMEMORY);
  CTempStream* s = nullptr;
  try {
    storage.CreateStream("t", s);
    ADD_FAILURE() << "no exception";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), codes::kStreamNotCreated);
  }
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kStreamNotCreated});
  EXPECT_EQ(storage.StreamCount(), 0u);
}

TEST_F(TempStorageTest, ADeletedStreamComesBackAsANewOne) {
  // Whatever the deleted stream was (a small one may be handed out again),
  // the next stream is new: its own name and element, empty, unwritten, and
  // the deleted one's element and bytes are gone.
  enum Kind { kWritten, kUnwritten, kReleased, kCloned, kClone, kLarge, kSpilled };
  for (Kind kind : {kWritten, kUnwritten, kReleased, kCloned, kClone, kLarge, kSpilled}) {
    SCOPED_TRACE(kind);
    TempStorageSettings settings = Small();
    // With 256 KiB for a stream, the 70000 bytes of kLarge stay in memory and the 300000 bytes of
    // kSpilled, above 262144, go to a file.
    settings.streamMemoryLimit = 256 * 1024;
    settings.storageMemoryLimit = 1024 * 1024;
    CTempStorage storage(&ctx, settings);
    CTempStream* other = nullptr;
    CTempStream* gone = nullptr;
    storage.CreateStream("o", other);
    storage.CreateStream("g", gone);
    other->WriteString("OTHER");
    switch (kind) {
      case kWritten: gone->WriteString("ST*850~"); break;
      case kUnwritten: break;
      case kReleased:
        gone->WriteString("ST*850~");
        gone->Release();
        break;
      // Here other takes over the data of the still empty gone and so gives up its own "OTHER". In
      // the next case gone shares other's bytes, and deleting gone must leave them in place.
      case kCloned: ASSERT_EQ(other->CloneFrom(*gone), 0u); break;
      case kClone: ASSERT_EQ(gone->CloneFrom(*other), 0u); break;
      case kLarge: gone->WriteString(Pattern(70000)); break;
      case kSpilled: gone->WriteString(Pattern(300000)); break;
    }
    const std::string goneName = gone->name();
    storage.DeleteStream(gone);
    EXPECT_FALSE(storage.storage()->HasElement(goneName));
    const uint64_t inUse = storage.MemoryInUse();
    // The 5 bytes are "OTHER". In the kCloned case other has no bytes of its own any more, and
    // what it shared went with gone.
    EXPECT_EQ(inUse, kind == kCloned ? 0u : 5u);
    CTempStream* fresh = nullptr;
    ASSERT_EQ(storage.CreateStream("n", fresh), 0u);
    EXPECT_EQ(fresh->name(), "e~n3");
    EXPECT_TRUE(storage.storage()->HasElement("e~n3"));
    EXPECT_EQ(storage.StreamCount(), 2u);
    EXPECT_EQ(fresh->size(), 0u);
    EXPECT_FALSE(fresh->written());
    EXPECT_FALSE(fresh->released());
    EXPECT_EQ(fresh->Contents(), "");
    EXPECT_EQ(fresh->SpillPath(), "");
    ASSERT_EQ(fresh->WriteString("SE*2~"), 0u);
    // Appending a stream to itself has to stop at the length it had at the start: 5 bytes become
    // 10, not an endless copy.
    ASSERT_EQ(fresh->AppendFile(*fresh), 0u);
    EXPECT_EQ(fresh->Contents(), "SE*2~SE*2~");
    EXPECT_EQ(storage.MemoryInUse(), inUse + 10u);
    // After kCloned the data behind other is gone, so it cannot be written to. In the other cases
    // it grows from 5 to 15 bytes, the amount still in use once fresh is deleted.
    if (kind != kCloned) {
      ASSERT_EQ(other->AppendFile(*fresh), 0u);
      EXPECT_EQ(other->Contents(), "OTHERSE*2~SE*2~");
    }
    // A stream deleted again goes as any other.
    storage.DeleteStream(fresh);
    EXPECT_FALSE(storage.storage()->HasElement("e~n3"));
    EXPECT_EQ(storage.MemoryInUse(), kind == kCloned ? 0u : 15u);
  }
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{});
}

TEST_F(TempStorageTest, AStreamHandedOutAgainFailsItsCreationAsANewOne) {
  CTempStorage storage(&ctx);
  CTempStream* s = nullptr;
  storage.CreateStream("t", s);
  s->WriteString("ST~");
  storage.DeleteStream(s);
  ole::InjectStorageFailure(ole::StorageOp::CreateStream, STG_E_INSUFFICIENTMEMORY);
  s = nullptr;
  EXPECT_THROW(storage.CreateStream("t", s), ole::DispatchException);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ctx.Codes(), std::vector<uint32_t>{codes::kStreamNotCreated});
  EXPECT_EQ(storage.StreamCount(), 0u);
  EXPECT_FALSE(storage.storage()->HasElement("e~t2"));
  ASSERT_EQ(storage.CreateStream("t", s), 0u);
  // The failed creation used up number 2 although it left no element, so the next stream is number
  // 3.
  EXPECT_EQ(s->name(), "e~t3");
  EXPECT_EQ(s->Contents(), "");
}

TEST_F(TempStorageTest, PrepareToSendWritesIntoTheWorkingFolder) {
  CTempStorage storage(&ctx, Small());
  CTempStream* s = nullptr;
  storage.CreateStream("m", s);
  s->WriteString("ISA*00~IEA*1*1~");
  std::string full, name;
  // Only the file name is taken from the given path; its folder is dropped and the working folder
  // put in its place.
  ASSERT_EQ(s->PrepareToSend("/some/where/OUT.EDI", full, name), 0u);
  EXPECT_EQ(name, "OUT.EDI");
  EXPECT_EQ(full, TestDir() + "work/OUT.EDI");
  EXPECT_EQ(ReadFile(full), "ISA*00~IEA*1*1~");

  std::string temp;
  ASSERT_EQ(s->CopyStreamToTempFile(temp), 0u);
  // It may hold plain text: in the private folder, never the working one.
  EXPECT_EQ(FolderOf(temp), TestDir() + "spill/");
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  // The mask leaves the permission bits without the file type. Read and write for the owner alone
  // is what keeps the content from other users of the machine.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileNameOf(temp).substr(0, 3), "e~x");
  EXPECT_EQ(ReadFile(temp), "ISA*00~IEA*1*1~");

  workingFolderResult = 12285;
  // The code from the working folder callback comes back unchanged, and the stream writes no file
  // in that case.
  EXPECT_EQ(s->PrepareToSend("OUT2.EDI", full, name), 12285u);
  EXPECT_FALSE(FileExists(TestDir() + "work/OUT2.EDI"));
}

// ---- spilling ----

TEST_F(TempStorageTest, ALargeStreamSpillsToAPrivateFileAndReadsBackByteForByte) {
  const std::string data = Pattern(100000);
  std::string spill;
  {
    CTempStorage storage(&ctx, Small());
    CTempStream* s = nullptr;
    storage.CreateStream("m", s);
    // Writes of 37 bytes do not end on the 4096 limit: 110 of them make 4070 bytes and the next
    // one reaches 4107, so the move to the file happens in the course of a write. The last write
    // carries the 26 bytes left over.
    for (size_t at = 0; at < data.size(); at += 37)
      ASSERT_EQ(s->WriteBlock(data.data() + at, static_cast<uint32_t>(std::min<size_t>(37, data.size() - at))), 0u);
    spill = s->SpillPath();
    ASSERT_FALSE(spill.empty());
    EXPECT_EQ(FolderOf(spill), TestDir() + "spill/");
    struct stat st {};
    ASSERT_EQ(::stat(spill.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((TestDir() + "spill").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(storage.MemoryInUse(), 0u);
    EXPECT_EQ(s->size(), data.size());
    EXPECT_EQ(s->Contents(), data);

    // Written over in the middle, then copied out.
    const std::string head = WriteFile("head.bin", "HEAD");
    ASSERT_EQ(s->CopyFileByName(head), 0u);
    // The four bytes land at the start of the stream, so the rest of the data is expected from
    // offset 4 on.
    std::string expected = "HEAD" + data.substr(4);
    EXPECT_EQ(s->Contents(), expected);
    const std::string out = TestDir() + "spilled.bin";
    ASSERT_EQ(s->CopyStreamToFile(out), 0u);
    EXPECT_EQ(ReadFile(out), expected);

    // Releasing the stream deletes its file at once, while the storage still exists; the check
    // inside this block depends on that.
    s->Release();
    EXPECT_FALSE(FileExists(spill));
  }
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(TempStorageTest, SpillFilesGoWithTheStreamTheStorageAndAfterAFailedCopy) {
  const std::string data = Pattern(20000);
  std::string a, b, c;
  {
    CTempStorage storage(&ctx, Small());
    CTempStream* s1 = nullptr;
    CTempStream* s2 = nullptr;
    CTempStream* s3 = nullptr;
    storage.CreateStream("t", s1);
    storage.CreateStream("t", s2);
    storage.CreateStream("t", s3);
    // 20000 bytes are more than one stream may keep in memory, so a single write is enough to give
    // each of the three its own file.
    for (CTempStream* s : {s1, s2, s3}) ASSERT_EQ(s->WriteString(data), 0u);
    a = s1->SpillPath();
    b = s2->SpillPath();
    c = s3->SpillPath();
    for (const std::string& p : {a, b, c}) ASSERT_TRUE(FileExists(p)) << p;

    // A copy that fails leaves nothing of the spill behind once released.
    EXPECT_EQ(s1->CopyStreamToFile(TestDir() + "no-such-folder/x.edi"), codes::kStreamFileNotOpened);
    s1->Release();
    EXPECT_FALSE(FileExists(a));

    storage.DeleteStream(s2);
    EXPECT_FALSE(FileExists(b));
    EXPECT_TRUE(FileExists(c));
  }
  EXPECT_FALSE(FileExists(c));  // the storage deleted the stream still open
}

TEST_F(TempStorageTest, TheStorageBudgetSpillsStreamsThatAreEachSmall) {
  CTempStorage storage(&ctx, Small());
  std::vector<CTempStream*> streams(8);
  const std::string piece = Pattern(3000);
  for (auto& s : streams) {
    storage.CreateStream("t", s);
    ASSERT_EQ(s->WriteString(piece), 0u);
    // Checked after each write, so going over the budget for a moment and spilling later would
    // show. At 3000 bytes no stream reaches its own limit of 4096; a sixth in memory would make
    // 18000, above 16384.
    EXPECT_LE(storage.MemoryInUse(), storage.settings().storageMemoryLimit);
  }
  int spilled = 0;
  for (auto* s : streams) {
    spilled += s->SpillPath().empty() ? 0 : 1;
    EXPECT_EQ(s->Contents(), piece);
  }
  EXPECT_EQ(spilled, 3);  // 5 x 3000 fit in 16384
  // Freed memory is counted back.
  storage.DeleteStream(streams[0]);
  // The first stream was one of the five in memory, so deleting it takes 15000 down to 12000. Had
  // it been one of the spilled ones, the count would not have moved.
  EXPECT_EQ(storage.MemoryInUse(), 4u * 3000u);
}

TEST_F(TempStorageTest, AppendingAcrossMemoryAndFileKeepsEveryByte) {
  CTempStorage storage(&ctx, Small());
  CTempStream* big = nullptr;
  CTempStream* small = nullptr;
  CTempStream* target = nullptr;
  storage.CreateStream("u", big);
  storage.CreateStream("t", small);
  storage.CreateStream("m", target);
  const std::string large = Pattern(50000, 3);
  big->WriteString(large);
  small->WriteString("SE*9*0001~");
  ASSERT_FALSE(big->SpillPath().empty());

  ASSERT_EQ(target->WriteString("ISA~"), 0u);
  ASSERT_EQ(target->AppendFile(*big), 0u);  // the target spills on the way
  ASSERT_EQ(target->AppendFile(*small), 0u);
  ASSERT_EQ(big->AppendFile(*small), 0u);     // memory into file
  // The ten bytes are read from the start of the stream and written at its end, in the same file,
  // so the two positions must not disturb each other.
  ASSERT_EQ(big->AppendBlock(*big, 10), 0u);  // a stream onto itself
  EXPECT_FALSE(target->SpillPath().empty());
  EXPECT_EQ(target->Contents(), "ISA~" + large + "SE*9*0001~");
  EXPECT_EQ(big->Contents(), large + "SE*9*0001~" + large.substr(0, 10));
  EXPECT_EQ(target->size(), 4u + 50000u + 10u);

  // A clone of a spilled stream reads the same file.
  CTempStream* clone = nullptr;
  storage.CreateStream("c", clone);
  ASSERT_EQ(clone->CloneFrom(*target), 0u);
  EXPECT_EQ(clone->SpillPath(), target->SpillPath());
  EXPECT_EQ(clone->Contents(), target->Contents());
  EXPECT_TRUE(ctx.reports.empty());
}

TEST_F(TempStorageTest, SpilledStreamsCopyFileToFileAndAReleasedOneHandsItsFileOver) {
  CTempStorage storage(&ctx, Small());
  CTempStream* a = nullptr;
  CTempStream* b = nullptr;
  storage.CreateStream("a", a);
  storage.CreateStream("b", b);
  const std::string first = Pattern(30000, 5), second = Pattern(20000, 9);
  // Filled in pieces of 1000, this stream passes its limit with the fifth write, while b below
  // gets more than its limit in one write. Both ways of reaching the file are covered.
  for (size_t at = 0; at < first.size(); at += 1000) ASSERT_EQ(a->WriteString(first.substr(at, 1000)), 0u);
  ASSERT_EQ(b->WriteString(second), 0u);
  ASSERT_EQ(b->WriteString("TAIL"), 0u);  // still gathered, not in the file yet
  ASSERT_FALSE(a->SpillPath().empty());
  ASSERT_FALSE(b->SpillPath().empty());

  // The file of b alone would be short of "TAIL"; the append has to bring the gathered bytes along
  // and keep their order, and b itself must read the same afterwards.
  ASSERT_EQ(a->AppendFile(*b), 0u);
  const std::string joined = first + second + "TAIL";
  EXPECT_EQ(a->Contents(), joined);
  EXPECT_EQ(b->Contents(), second + "TAIL");
  const std::string out = TestDir() + "joined.bin";
  ASSERT_EQ(a->CopyStreamToFile(out), 0u);
  EXPECT_EQ(ReadFile(out), joined);

  // Into an empty stream a released one's file changes hands.
  CTempStream* empty = nullptr;
  storage.CreateStream("e", empty);
  const std::string file = a->SpillPath();
  // The caller gives up the source: a loses its file without a copy being made. Afterwards a has
  // no spill path, and the target has the size of the whole content.
  ASSERT_EQ(empty->AppendFileOfReleased(*a), 0u);
  EXPECT_EQ(empty->SpillPath(), file);
  EXPECT_EQ(a->SpillPath(), "");
  EXPECT_EQ(empty->size(), joined.size());
  // The file now belongs to the other stream, so deleting its former owner must leave it in place.
  // The write that follows has to continue behind the moved bytes.
  storage.DeleteStream(a);
  EXPECT_TRUE(FileExists(file));
  ASSERT_EQ(empty->WriteString("IEA~"), 0u);
  EXPECT_EQ(empty->Contents(), joined + "IEA~");

  // A target with bytes, or a source whose bytes a clone shares, is copied.
  CTempStream* header = nullptr;
  CTempStream* clone = nullptr;
  CTempStream* other = nullptr;
  storage.CreateStream("h", header);
  storage.CreateStream("c", clone);
  storage.CreateStream("o", other);
  ASSERT_EQ(header->WriteString("ISA~"), 0u);
  ASSERT_EQ(header->AppendFileOfReleased(*b), 0u);
  EXPECT_EQ(header->Contents(), "ISA~" + second + "TAIL");
  EXPECT_EQ(b->Contents(), second + "TAIL");
  ASSERT_EQ(clone->CloneFrom(*b), 0u);
  ASSERT_EQ(other->AppendFileOfReleased(*b), 0u);
  // The clone still reads b's file, so handing it over would pull the data from under the clone. A
  // second file shows that the bytes were copied.
  EXPECT_NE(other->SpillPath(), b->SpillPath());
  EXPECT_EQ(other->Contents(), second + "TAIL");
  EXPECT_EQ(clone->Contents(), second + "TAIL");

  storage.DeleteStream(empty);
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(ctx.reports.empty());
}

}  // namespace

// Streams handed out again are filed in the compound file only when a name
// is looked up, while every name there is the storage's own; a storage with
// a name of another's (or a prefix with a digit) files them at once. Both
// answer alike: names, order, look-ups, contents, and a name another took.
TEST_F(TempStorageTest, StreamsHandedOutAgainAnswerAsFiledOnes) {
  enum Kind { kOwnNames, kOtherName, kDigitPrefix };
  // Each run writes what it sees into a log: names, listings, look-ups, contents and final counts.
  // Comparing whole logs shows any difference between the two ways of working without spelling out
  // the expected names.
  auto run = [this](Kind kind) {
    std::vector<std::string> log;
    CTempStorage storage(&ctx);
    ole::ComPtr<ole::Stream> foreign;
    // The foreign element is destroyed again, so it appears in no listing. It was made on the
    // storage directly and takes no number from the counter, which keeps the names equal to those
    // of the first kind.
    if (kind == kOtherName) {
      EXPECT_EQ(storage.storage()->CreateStream("x", ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE, &foreign), S_OK);
      EXPECT_EQ(storage.storage()->DestroyElement("x"), S_OK);
    }
    if (kind == kDigitPrefix) {
      CTempStream* d = nullptr;
      storage.CreateStream("d1", d);
      storage.DeleteStream(d);
    }
    auto names = [&] {
      std::string all;
      for (const std::string& n : storage.storage()->ElementNames()) all += n + ",";
      log.push_back(all);
    };
    std::vector<CTempStream*> s(6, nullptr);
    for (int round = 0; round < 4; ++round) {
      for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(storage.CreateStream(i % 2 ? "s" : "t", s[i]), 0u);
        // Each stream holds its own name, so bytes left from a stream handed out earlier would
        // show. In the first round the fifth reads "e~t5e~s6" after the append below.
        s[i]->WriteString(s[i]->name());
        log.push_back(s[i]->name());
      }
      // Deleting before the look-up and again before the listing mixes removals with questions, so
      // an element filed late must still come in the right order and a deleted one must not
      // return.
      storage.DeleteStream(s[1]);
      log.push_back(storage.storage()->HasElement(s[2]->name()) ? "has" : "not");
      storage.DeleteStream(s[3]);
      names();
      s[4]->AppendFile(*s[5]);
      log.push_back(s[4]->Contents());
      for (size_t i : {0u, 2u, 4u, 5u}) storage.DeleteStream(s[i]);
      names();
    }
    // A name another takes before the storage gives it: made anew as before.
    const std::string next = "e~t" + std::to_string(storage.counter() + 1);
    EXPECT_EQ(storage.storage()->CreateStream(next, ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE, &foreign), S_OK);
    CTempStream* t = nullptr;
    // Both outcomes are logged rather than expected. What counts is that each kind of storage ends
    // the same way.
    try {
      storage.CreateStream("t", t);
      log.push_back(t->name() + ":" + t->Contents());
    } catch (const ole::DispatchException&) {
      log.push_back("refused");
    }
    names();
    log.push_back(std::to_string(storage.StreamCount()) + " " + std::to_string(storage.MemoryInUse()));
    return log;
  };
  const std::vector<std::string> filed = run(kOtherName);
  EXPECT_EQ(run(kOwnNames), filed);
  // The extra stream took number 1, so the names in this run are one higher and the logs cannot be
  // equal. Their length and the last entry, stream count and bytes in use, do not depend on names.
  const std::vector<std::string> digits = run(kDigitPrefix);
  ASSERT_EQ(digits.size(), filed.size());
  EXPECT_EQ(digits.back(), filed.back());
}

// Spill files a killed writer left (no one holds their lock) go at the next
// storage's first spill; a live writer's, a new one and other files stay.
TEST_F(TempStorageTest, StaleSpillFilesOfDeadWritersAreRemoved) {
  const std::string folder = TestDir() + "spill/";
  CreateDirectories(folder);
  auto make = [&](const std::string& name, bool old) {
    const std::string path = folder + name;
    { std::ofstream(path) << "left"; }
    if (old) {
      // The access time is left alone and the modification time set to an hour ago. The file is
      // written and closed before this, since a later write would set the time to now again.
      const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    return path;
  };
  // The next three files each differ from this one in a single point: a lock held, a recent time,
  // another form of name. If one of them disappears, that shows which condition is broken.
  const std::string stale = make("e~0000ABCD.tmp", true);
  const std::string held = make("e~0000ABCE.tmp", true);
  const std::string fresh = make("e~0000ABCF.tmp", false);
  const std::string other = make("e~x0000ABC.tmp", true);
  // The lock belongs to this open descriptor, not to the process, so the storage's own attempt on
  // the file is refused even within the same program. It has to stay open until the checks are
  // done.
  const int lock = ::open(held.c_str(), O_RDWR);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  {
    CTempStorage storage(&ctx, Small());
    CTempStream* s = nullptr;
    storage.CreateStream("m", s);
    // 10000 bytes pass the stream limit of 4096 and cause the first spill, which is when old files
    // are looked for.
    ASSERT_EQ(s->WriteString(Pattern(10000)), 0u);
    ASSERT_FALSE(s->SpillPath().empty());
  }
  EXPECT_FALSE(FileExists(stale));
  EXPECT_TRUE(FileExists(held));
  EXPECT_TRUE(FileExists(fresh));
  EXPECT_TRUE(FileExists(other));
  ::close(lock);
  for (const std::string& p : {held, fresh, other}) ::unlink(p.c_str());
}

// A file that fills up (here: the file size limit) fails the write with the
// file's name; an output keeps its old content and no partial one is left.
TEST_F(TempStorageTest, AFullDiskNamesTheFileAndLeavesNoPartialOutput) {
  // Lowers the file size limit for as long as the object lives. SIGXFSZ would by default end the
  // process, so it is ignored and the write fails with an error instead. The destructor lifts the
  // limit before it restores the old handler.
  struct Limit {
    rlimit old{};
    void (*handler)(int) = nullptr;
    explicit Limit(rlim_t bytes) {
      getrlimit(RLIMIT_FSIZE, &old);
      handler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      // Only the soft limit changes. A process without special rights cannot raise a lowered hard
      // limit again, and the tests that follow would keep the small one.
      small.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() {
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, handler);
    }
  };
  constexpr rlim_t kRoom = 8192;
  const std::string data = Pattern(3 * kRoom);
  const std::string out = TestDir() + "full_output.edi";
  { std::ofstream(out) << "OLD"; }
  {
    CTempStorage storage(&ctx);
    CTempStream* s = nullptr;
    storage.CreateStream("m", s);
    ASSERT_EQ(s->WriteString(data), 0u);
    // Comes after the data is in the stream, so the copy of 24576 bytes is what meets the
    // 8192-byte limit.
    Limit limit(kRoom);
    EXPECT_EQ(s->CopyStreamToFile(out), codes::kStreamFileError);
  }
  ASSERT_FALSE(ctx.reports.empty());
  EXPECT_EQ(ctx.reports.back().texts[0], out);
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OLD");
  // Looks for a leftover whose name is the output's plus a dot. rfind with position 0 tries the
  // start of the path alone, so npos means that the entry does not begin that way.
  for (const auto& entry : std::filesystem::directory_iterator(TestDir()))
    EXPECT_EQ(entry.path().string().rfind(out + ".", 0), std::string::npos) << entry.path();

  // A spilled stream whose file fills up names its file, not a stream failure.
  ctx.Clear();
  {
    CTempStorage storage(&ctx, Small());
    CTempStream* s = nullptr;
    storage.CreateStream("m", s);
    // Declared after the storage and so destroyed first: the old limit is back before the storage
    // cleans up.
    Limit limit(kRoom);
    uint32_t rc = 0;
    // Small writes gather in memory before they reach the file.
    constexpr int kMostWrites = 256;
    // The first error ends the loop. The bound of 256 writes, about 6 MB, ends it too if no write
    // ever fails, and the check on rc then reports that.
    for (int n = 0; rc == 0 && n < kMostWrites; ++n) rc = s->WriteString(data);
    EXPECT_EQ(rc, codes::kStreamFileError);
    ASSERT_FALSE(ctx.reports.empty());
    EXPECT_EQ(ctx.reports.back().texts[0], s->SpillPath());
  }
  ::unlink(out.c_str());
}
