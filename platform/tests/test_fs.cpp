/*
 * Runs the file and path functions against real files and checks results, cause codes, permission
 * bits and what is left on disk. The tests built on FsTest work in a folder of their own under
 * TOLVEX_TEST_TMP, emptied before each run, so leftovers cannot decide an outcome. A File keeps
 * its last failure in cause() and osError(), which are read after the failing call, and a failed
 * write also shows in the result of Close. What was written is checked by a separate route, such
 * as reading the whole file again or calling stat.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/fs/file.h"

using namespace tolvex;

namespace {

// A fresh folder per test inside the binary's temporary folder.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TOLVEX_TEST_TMP");
    // A fatal failure here makes gtest skip the test body, so no test runs with an empty dir_.
    ASSERT_NE(base, nullptr);
    // The final slash lets Path simply append a name, and makes dir_ equal to what FolderOf
    // returns for a file in it.
    dir_ = std::string(base) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::error_code ec;
    // The error code overload does not throw, and a folder that is not there yet is no error.
    std::filesystem::remove_all(dir_, ec);
    ASSERT_TRUE(CreateDirectories(dir_));
  }
  std::string Path(const std::string& name) const { return dir_ + name; }
  std::string dir_;
};

// The result of the read is ignored, so a missing file gives the same empty string as an empty
// one. Where that difference matters, existence has to be tested separately.
std::string Slurp(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

}  // namespace

// The error number is passed in, so no real failure has to be provoked. Several numbers share one
// cause, and EEXIST and EINVAL have none of their own and give kCauseGeneric.
TEST(FileCause, FromErrno) {
  struct Case {
    int err, cause;
  };
  const Case cases[] = {{0, kCauseNone},
                        {ENOENT, kCauseFileNotFound},
                        {ENOTDIR, kCauseBadPath},
                        {ENAMETOOLONG, kCauseBadPath},
                        {EMFILE, kCauseTooManyOpenFiles},
                        {ENFILE, kCauseTooManyOpenFiles},
                        {EACCES, kCauseAccessDenied},
                        {EPERM, kCauseAccessDenied},
                        {EROFS, kCauseAccessDenied},
                        {EISDIR, kCauseAccessDenied},
                        {EBADF, kCauseInvalidFile},
                        {ESPIPE, kCauseBadSeek},
                        {EIO, kCauseHardIO},
                        {EBUSY, kCauseSharingViolation},
                        {ENOLCK, kCauseLockViolation},
                        {ENOSPC, kCauseDiskFull},
                        {EDQUOT, kCauseDiskFull},
                        {EEXIST, kCauseGeneric},
                        {EINVAL, kCauseGeneric}};
  for (const auto& c : cases) EXPECT_EQ(FileCauseFromErrno(c.err), c.cause) << c.err;
}

TEST_F(FsTest, ReadWriteSeekAndEof) {
  File f;
  ASSERT_TRUE(f.Open(Path("a.bin"), File::kWrite));
  // The length is given because the text holds a zero byte, where a plain literal would end. The
  // 16 bytes are "line one", CR, LF, the zero, 0xFF and " end", and must all survive unchanged.
  std::string data("line one\r\n\0\xFF end", 16);
  EXPECT_TRUE(f.Write(data));
  EXPECT_EQ(f.Length(), 16);
  EXPECT_EQ(f.Tell(), 16);
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen());

  // This mode keeps the contents, so writing at offset 5 replaces "one" in place and the length
  // stays 16.
  ASSERT_TRUE(f.Open(Path("a.bin"), File::kReadWrite));
  EXPECT_TRUE(f.Seek(5, SEEK_SET));
  EXPECT_TRUE(f.Write("ONE"));
  // C stdio requires a seek between writing and reading on a stream open for both.
  EXPECT_TRUE(f.Seek(-3, SEEK_END));
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 3u);  // short count at the end
  EXPECT_EQ(std::string(buf, 3), "end");
  EXPECT_TRUE(f.Eof());
  EXPECT_FALSE(f.Error());
  // A failed seek sets the error state, yet Close still succeeds, since no data was lost. A failed
  // write makes Close fail.
  EXPECT_FALSE(f.Seek(-1, SEEK_SET));
  EXPECT_EQ(f.cause(), kCauseBadSeek);
  EXPECT_TRUE(f.Error());
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(Slurp(Path("a.bin")), std::string("line ONE\r\n\0\xFF end", 16));

  ASSERT_TRUE(f.Open(Path("a.bin"), File::kAppend));
  EXPECT_TRUE(f.Write("+"));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(FileSize(Path("a.bin")), 17);
  EXPECT_TRUE(f.Open(Path("new.bin"), File::kAppend));  // created when missing
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(FileExists(Path("new.bin")));
}

TEST_F(FsTest, SixtyFourBitOffsets) {
  File f;
  ASSERT_TRUE(f.Open(Path("big.bin"), File::kWrite));
  // The shift is done in 64 bits, as 5 << 30 does not fit an int. The offset is 5368709127, so a
  // value cut to 32 bits anywhere on the way would show.
  const int64_t far = (int64_t{5} << 30) + 7;  // past 4 GiB, sparse
  ASSERT_TRUE(f.Seek(far, SEEK_SET));
  EXPECT_TRUE(f.Write("x"));
  EXPECT_EQ(f.Tell(), far + 1);
  EXPECT_EQ(f.Length(), far + 1);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(FileSize(Path("big.bin")), far + 1);
  // The folder is cleared only when this test is next set up, so the file is removed here.
  RemoveFile(Path("big.bin"));
}

TEST_F(FsTest, OpenFailuresGiveCauses) {
  WriteWholeFile(Path("exists.txt"), "x");
  CreateDirectories(Path("folder"));
  struct Case {
    std::string path;
    unsigned mode;
    int cause;
  };
  // A missing file and a missing folder both give ENOENT from the system, but only the second is a
  // bad path, so errno alone cannot decide the cause. Linux also lets a folder be opened for
  // reading, so that refusal takes more than a failed open.
  const Case cases[] = {
      {Path("missing.txt"), File::kRead, kCauseFileNotFound},
      {Path("missing.txt"), File::kReadWrite, kCauseFileNotFound},
      {Path("nofolder/x.txt"), File::kWrite, kCauseBadPath},
      {Path("exists.txt/x.txt"), File::kRead, kCauseBadPath},
      {Path("folder"), File::kRead, kCauseAccessDenied},
      {Path("folder"), File::kWrite, kCauseAccessDenied},
      {Path("exists.txt"), File::kWrite | File::kCreateNew, kCauseGeneric},
  };
  for (const auto& c : cases) {
    // A new File for each case, so that no cause is carried over from the one before.
    File f;
    EXPECT_FALSE(f.Open(c.path, c.mode)) << c.path;
    EXPECT_EQ(f.cause(), c.cause) << c.path;
    EXPECT_NE(f.osError(), 0) << c.path;
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_EQ(Slurp(Path("exists.txt")), "x");  // kCreateNew left it alone
  File f;
  EXPECT_TRUE(f.Open(Path("fresh.txt"), File::kWrite | File::kCreateNew));
  EXPECT_TRUE(f.Close());

  // Root is not bound by permission bits and could open the file, so the check holds only for
  // other users.
  if (geteuid() != 0) {
    WriteWholeFile(Path("locked.txt"), "x");
    chmod(Path("locked.txt").c_str(), 0);
    File g;
    EXPECT_FALSE(g.Open(Path("locked.txt"), File::kRead));
    EXPECT_EQ(g.cause(), kCauseAccessDenied);
  }
}

// A private opening gives the file to its user alone, whether it made the
// file or found it, keeps the stdio mode's meaning, and follows no link.
TEST_F(FsTest, PrivateFilesAreTheUsersOnly) {
  // Gives 0 when stat fails, which equals none of the modes expected below, so a missing file also
  // fails the comparison. It follows links.
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  WriteWholeFile(Path("old.txt"), "old");
  // The mode is set explicitly because the umask decides what a newly written file gets.
  chmod(Path("old.txt").c_str(), 0644);
  WriteWholeFile(Path("kept.txt"), "kept");
  chmod(Path("kept.txt").c_str(), 0644);
  struct Case {
    std::string path;
    unsigned mode;
    std::string kept;  // what the file still holds after the opening
  };
  // The three cases are a file that is created, one that is emptied and one that is appended to.
  // Each must end as 0600 with its kept text followed by "+".
  const Case cases[] = {
      {Path("new.txt"), File::kWrite | File::kPrivate, ""},
      {Path("old.txt"), File::kWrite | File::kPrivate, ""},
      {Path("kept.txt"), File::kAppend | File::kPrivate, "kept"},
  };
  for (const auto& c : cases) {
    File f;
    ASSERT_TRUE(f.Open(c.path, c.mode)) << c.path;
    EXPECT_TRUE(f.Write("+"));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(modeOf(c.path), 0600u) << c.path;
    EXPECT_EQ(Slurp(c.path), c.kept + "+") << c.path;
  }
  // "r+" makes no file, as without the flag.
  File missing;
  EXPECT_FALSE(missing.Open(Path("none.txt"), File::kReadWrite | File::kPrivate));
  EXPECT_EQ(missing.cause(), kCauseFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(Path("none.txt")));
  // A link is refused and what it points at stays as it was.
  WriteWholeFile(Path("target.txt"), "target");
  chmod(Path("target.txt").c_str(), 0644);
  std::filesystem::create_symlink(Path("target.txt"), Path("link.txt"));
  File link;
  // Opened through the link, the target would be emptied by the write mode and narrowed to 0600 by
  // the private flag. Its text and its mode are checked for these two effects.
  EXPECT_FALSE(link.Open(Path("link.txt"), File::kWrite | File::kPrivate));
  EXPECT_EQ(Slurp(Path("target.txt")), "target");
  EXPECT_EQ(modeOf(Path("target.txt")), 0644u);
}

TEST_F(FsTest, WriteFailuresAreReported) {
  // A full device: the buffered write only fails when flushed, so Close reports it.
  File full;
  ASSERT_TRUE(full.Open("/dev/full", File::kWrite));
  EXPECT_TRUE(full.Write("buffered"));
  EXPECT_FALSE(full.Close());
  EXPECT_EQ(full.cause(), kCauseDiskFull);
  EXPECT_EQ(full.osError(), ENOSPC);

  int cause = -1;
  // Four bytes stay in the buffer until the end, so the function can report the full device only
  // by checking the last flush as well. The -1 shows that the cause is really set.
  EXPECT_FALSE(WriteWholeFile("/dev/full", "data", &cause));
  EXPECT_EQ(cause, kCauseDiskFull);
  // The same object is opened again after its failure. This time Flush forces the buffered byte
  // out and meets the error before Close.
  ASSERT_TRUE(full.Open("/dev/full", File::kWrite));
  EXPECT_TRUE(full.Write("x"));
  EXPECT_FALSE(full.Flush());
  full.Close();

  // An injected failure is sticky: the file reports the error and Close fails.
  File f;
  ASSERT_TRUE(f.Open(Path("inj.txt"), File::kWrite));
  EXPECT_TRUE(f.Write("ok"));
  f.InjectWriteError(EIO);
  EXPECT_FALSE(f.Write("lost"));
  EXPECT_EQ(f.cause(), kCauseHardIO);
  EXPECT_TRUE(f.Error());
  EXPECT_TRUE(f.Write("more"));  // the injection hits one write only
  EXPECT_TRUE(f.Error());
  // The later write succeeded, but the lost one still counts. A caller can therefore write many
  // times and check only Close.
  EXPECT_FALSE(f.Close());

  // Writing a file opened for reading fails with a cause.
  File r;
  ASSERT_TRUE(r.Open(Path("inj.txt"), File::kRead));
  EXPECT_FALSE(r.Write("x"));
  EXPECT_NE(r.cause(), kCauseNone);
  // The refused write counts as a failure on a file opened for reading too, so Close reports it.
  EXPECT_FALSE(r.Close());

  File closed;
  EXPECT_FALSE(closed.Write("x"));
  EXPECT_EQ(closed.cause(), kCauseInvalidFile);
  // Closing a File that was never opened succeeds, even after a write to it has failed.
  EXPECT_TRUE(closed.Close());
}

TEST_F(FsTest, WholeFilesAndMoves) {
  std::string data;
  // Multiplying by 7 runs through all 256 byte values, zero included, before it repeats.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7);
  int cause = -1;
  EXPECT_TRUE(WriteWholeFile(Path("w.bin"), data, &cause));
  EXPECT_EQ(cause, kCauseNone);
  // The old text shows that a read replaces the string and does not append to it. A failed read
  // empties it, so earlier contents cannot pass for the file's.
  std::string back = "old";
  EXPECT_TRUE(ReadWholeFile(Path("w.bin"), back, &cause));
  EXPECT_EQ(back, data);
  EXPECT_FALSE(ReadWholeFile(Path("none.bin"), back, &cause));
  EXPECT_EQ(cause, kCauseFileNotFound);
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(ReadWholeFile(dir_, back, &cause));
  EXPECT_EQ(cause, kCauseAccessDenied);

  File a;
  ASSERT_TRUE(a.Open(Path("w.bin"), File::kRead));
  File b(std::move(a));
  // Reading a moved-from File is intended here: the move must leave it closed, so that only one
  // object owns the open file. The path moves along with it, as the check on c shows.
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  File c;
  c = std::move(b);
  char ch;
  EXPECT_EQ(c.Read(&ch, 1), 1u);
  EXPECT_EQ(c.path(), Path("w.bin"));
  EXPECT_TRUE(c.Close());
}

TEST(TempPathTest, FromTmpdirWithTrailingSlash) {
  const char* old = std::getenv("TMPDIR");
  // The value is copied first, because setenv may invalidate the pointer from getenv. Afterwards
  // old only tells whether the variable was set.
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(TempPath(), "/var/tmp/");
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(TempPath(), "/var/tmp/");
  // An empty variable counts as unset; otherwise the result would be no folder at all.
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempPath(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempPath(), "/tmp/");
  // If the variable was not set at the start, the unsetenv above has already restored that state.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(FsTest, TempFileNameUniqueAcrossThreads) {
  constexpr int kThreads = 8, kEach = 200;
  std::mutex m;
  std::vector<std::string> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // The name is made outside the lock, so the calls of the 8 threads can overlap. The lock
        // guards only the shared list.
        std::string n = TempFileName(dir_, "EDI");
        std::lock_guard<std::mutex> l(m);
        names.push_back(n);
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> unique(names.begin(), names.end());
  // A set drops duplicates, so equal sizes mean that all 1600 names differ. An empty string would
  // be a failed call.
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(unique.count(""), 0u);
  for (const auto& n : unique) {
    ASSERT_EQ(FolderOf(n), dir_);
    EXPECT_TRUE(StartsWithNoCase(FileNameOf(n), "EDI"));
    EXPECT_EQ(SplitPath(n).ext, ".tmp");
    // The call creates the file and does not merely suggest a name: it must exist, be empty and be
    // open to its user alone.
    struct stat st;
    ASSERT_EQ(stat(n.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  // Names are not reused after the files are removed either.
  for (const auto& n : unique) RemoveFile(n);
  // A search for the first free name would hand out a removed one again, so the numbering has to
  // go on.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(unique.count(TempFileName(dir_, "EDI")), 0u);
}

TEST_F(FsTest, TempFileNameNeverTakesOrFollowsExistingNames) {
  std::string first = TempFileName(dir_, "tv");
  ASSERT_FALSE(first.empty());
  // The names are "<prefix><8 hex digits>.tmp"; lay traps on the next ones.
  std::string hex = FileNameOf(first).substr(2, 8);
  uint32_t n = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
  auto nameAt = [&](uint32_t k) { return dir_ + "tv" + Format("%08X", n + k) + ".tmp"; };
  std::string target = Path("target.txt");
  std::string victim = Path("victim.txt");
  ASSERT_TRUE(WriteWholeFile(target, "precious"));
  ASSERT_TRUE(WriteWholeFile(nameAt(1), "existing"));
  ASSERT_EQ(symlink(target.c_str(), nameAt(2).c_str()), 0);
  // An existence test that follows links would call this name free, and creating a file through it
  // would make victim.txt. The check that victim.txt is absent catches that.
  ASSERT_EQ(symlink(victim.c_str(), nameAt(3).c_str()), 0);  // dangling
  ASSERT_EQ(mkdir(nameAt(4).c_str(), 0700), 0);

  std::string next = TempFileName(dir_, "tv");
  ASSERT_FALSE(next.empty());
  for (uint32_t k = 1; k <= 4; ++k) EXPECT_NE(next, nameAt(k));
  EXPECT_EQ(Slurp(target), "precious");
  EXPECT_EQ(Slurp(nameAt(1)), "existing");
  EXPECT_FALSE(FileExists(victim));
  EXPECT_EQ(FileSize(next), 0);
  struct stat st;
  // lstat looks at the name itself, so a link to a regular file would not pass.
  ASSERT_EQ(lstat(next.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  EXPECT_EQ(TempFileName(Path("no/such/folder"), "tv"), "");
  // Without a folder the name goes to the temporary folder.
  std::string inTmp = TempFileName("", "tvx");
  EXPECT_EQ(FolderOf(inTmp), TempPath());
  RemoveFile(inTmp);
}

TEST(Paths, SplitJoinAndNames) {
  struct Split {
    const char* in;
    const char* folder;
    const char* name;
    const char* ext;
  };
  // The extension starts at the last dot after the last slash, so a dot in a folder name does not
  // count and ".hidden" is all extension. Folder, name and extension joined always give back the
  // input.
  const Split cases[] = {
      {"/a/b/c.txt", "/a/b/", "c", ".txt"},
      {"c.tar.gz", "", "c.tar", ".gz"},
      {"/a.d/file", "/a.d/", "file", ""},
      {"/a/b/", "/a/b/", "", ""},
      {"/x", "/", "x", ""},
      {"", "", "", ""},
      {"dir/.hidden", "dir/", "", ".hidden"},
  };
  for (const auto& c : cases) {
    PathParts p = SplitPath(c.in);
    EXPECT_EQ(p.folder, c.folder) << c.in;
    EXPECT_EQ(p.name, c.name) << c.in;
    EXPECT_EQ(p.ext, c.ext) << c.in;
  }
  EXPECT_EQ(FolderOf("/opt/tolvex/bin/Tolvex.so"), "/opt/tolvex/bin/");
  EXPECT_EQ(FolderOf("Tolvex.so"), "");
  EXPECT_EQ(FileNameOf("/opt/tolvex/bin/Tolvex.so"), "Tolvex.so");
  EXPECT_EQ(FileNameOf("plain"), "plain");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  // Exactly one slash ends up between the parts, whether neither, one or both bring their own. An
  // empty part adds none.
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(JoinPath("/a", ""), "/a");
  EXPECT_EQ(EnsureTrailingSlash("/a"), "/a/");
  EXPECT_EQ(EnsureTrailingSlash("/a/"), "/a/");
  // A slash added to an empty path would turn the current folder into the root.
  EXPECT_EQ(EnsureTrailingSlash(""), "");
  EXPECT_EQ(ToSlashes("C:\\Tolvex\\SEF\\x.sef"), "C:/Tolvex/SEF/x.sef");
}

TEST_F(FsTest, ExistenceFoldersRemoveSize) {
  EXPECT_TRUE(CreateDirectories(Path("p/q/r")));
  EXPECT_TRUE(CreateDirectories(Path("p/q/r")));  // already there
  EXPECT_TRUE(DirectoryExists(Path("p/q")));
  EXPECT_FALSE(FileExists(Path("p/q")));
  WriteWholeFile(Path("p/f"), "12345");
  // A regular file stands where a folder is needed, so the call fails and leaves that file as it
  // was.
  EXPECT_FALSE(CreateDirectories(Path("p/f/sub")));
  EXPECT_TRUE(FileExists(Path("p/f")));
  EXPECT_FALSE(DirectoryExists(Path("p/f")));
  EXPECT_EQ(FileSize(Path("p/f")), 5);
  // -1 stands for both a missing file and a folder, which keeps 0 for a file that is really empty.
  EXPECT_EQ(FileSize(Path("p/none")), -1);
  EXPECT_EQ(FileSize(Path("p")), -1);
  EXPECT_TRUE(RemoveFile(Path("p/f")));
  // Removing a file that is already gone is reported as a failure.
  EXPECT_FALSE(RemoveFile(Path("p/f")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirectoryExists(""));
}
