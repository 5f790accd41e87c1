// Settings, temporary folder rule, AppendFile and Compress of Tolvex_Service.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "Tolvex_Service/tests/service_fixture.h"
#include "platform/registry/registry.h"

namespace service_test {
namespace {

// Runs the library's exports against real files below dir_ and checks both the return values and
// what is left on disk. The fixture points TMPDIR at a folder of its own, and SetTarget writes the
// registry value that names the install folder. The order in the folder tests is SetTarget or
// TMPDIR first, then InitDLL, then the question through TempFolder or TolvexTempPath. Environment
// and registry are state shared between tests, so TearDown restores TMPDIR and removes the Setup
// key. The archive test reads its result back with the unzip command through Shell and Quote.
constexpr char kSetupKey[] = "SOFTWARE\\Tolvex\\Setup";

// Sets (or with nullopt removes) the Setup key with its Target value.
void SetTarget(const std::optional<std::string>& target) {
  // Deleting the key first means no value of an earlier case survives, and with nullopt the
  // deletion is the whole job.
  tolvex::RegDeleteKey(tolvex::RegRoot::HKLM, kSetupKey);
  if (!target) return;
  tolvex::RegKey key;
  ASSERT_EQ(key.Create(tolvex::RegRoot::HKLM, kSetupKey), tolvex::ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Target", *target), tolvex::ERROR_SUCCESS);
}

class ServiceLibTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    const char* t = getenv("TMPDIR");
    // Stays nullopt when TMPDIR was not set, which TearDown needs to tell "unset it" from "set it
    // to an empty text".
    if (t) oldTmp_ = t;
    systemTemp_ = dir_ / "systemp";
    fs::create_directories(systemTemp_);
    setenv("TMPDIR", systemTemp_.c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_)
      setenv("TMPDIR", oldTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    SetTarget(std::nullopt);
    ServiceTest::TearDown();
  }

  // The folder TolvexTempPath reports, or nullopt when it fails.
  std::optional<std::string> TempFolder() {
    char buffer[261];
    // The export takes the address of the buffer pointer, so a separate pointer variable is
    // needed; an array has none to pass. The size given is one less than the array, as in the
    // core's call.
    char* p = buffer;
    if (TolvexTempPath(&p, 260) != 1) return std::nullopt;
    return std::string(buffer);
  }

  fs::path systemTemp_;
  std::optional<std::string> oldTmp_;
};

TEST_F(ServiceLibTest, OsVersionIsZeroUntilInitDLLThenNtFamily) {
  // This check must stay ahead of InitDLL, because afterwards the value is 3.
  EXPECT_EQ(OsVersion(), 0);
  EXPECT_EQ(InitDLL(), 1);
  EXPECT_EQ(OsVersion(), 3);
}

TEST_F(ServiceLibTest, TempFolderRule) {
  fs::create_directories(dir_ / "inst");
  fs::create_directories(dir_ / "Mixed" / "Case");
  fs::create_directories(dir_ / "hasfile");
  WriteFile(dir_ / "hasfile" / "TEMP", "a file, not a folder");
  // The expected texts end in a slash, since the export returns the folder with one. A Target that
  // already ends in a slash must not get a second: ".../Mixed/Case/" becomes
  // ".../Mixed/Case/TEMP/".
  const std::string fallback = systemTemp_.string() + "/TOLVEX/";
  struct Case {
    const char* what;
    std::optional<std::string> target;
    std::string expected;
  } cases[] = {
      {"lower-case folder without final slash", (dir_ / "inst").string(), (dir_ / "inst").string() + "/TEMP/"},
      {"case of the folder is kept", (dir_ / "Mixed" / "Case").string() + "/",
       (dir_ / "Mixed" / "Case").string() + "/TEMP/"},
      {"install folder missing", (dir_ / "missing" / "inst").string(), fallback},
      {"TEMP is a file", (dir_ / "hasfile").string(), fallback},
      {"empty Target", std::string(), fallback},
      {"no Setup key", std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTarget(c.target);
    // InitDLL is called again for every row, after SetTarget, so that the row's Target is in place
    // when it runs.
    ASSERT_EQ(InitDLL(), 1);
    auto folder = TempFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, c.expected);
    EXPECT_TRUE(fs::is_directory(*folder));
    // Asking again finds the folder made the first time.
    EXPECT_EQ(TempFolder(), folder);
  }
  // Our folder in the shared temporary folder is for the owner only.
  struct stat st {};
  // The folder exists by now because the last four rows all fell back to it. The mask 0777 drops
  // the file type bits from st_mode and leaves the permissions.
  ASSERT_EQ(stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The shared name in the system's temporary folder is used only when it is a
// real directory of this user closed to group and others; otherwise a folder
// of this user's own takes its place, and with neither the rule fails.
TEST_F(ServiceLibTest, SharedTempFolderOnlyWhenPrivate) {
  SetTarget(std::nullopt);
  const fs::path shared = systemTemp_ / "TOLVEX";
  const fs::path own = systemTemp_ / ("TOLVEX-" + std::to_string(geteuid()));
  fs::create_directories(dir_ / "elsewhere");
  // Each row starts with neither folder present. The error_code overload keeps a failed removal
  // from throwing, and remove_all deletes a symbolic link itself, so "elsewhere" survives the link
  // row.
  auto reset = [&] {
    std::error_code ec;
    fs::remove_all(shared, ec);
    fs::remove_all(own, ec);
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::optional<fs::path> expected;
  } cases[] = {
      {"private folder", [&] { ASSERT_EQ(mkdir(shared.c_str(), 0700), 0); }, shared},
      {"open to others",
       [&] {
         ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
         // The mode given to mkdir is reduced by the umask, which could silently take away the
         // very bits this row is about; chmod sets them exactly.
         chmod(shared.c_str(), 0777);
       },
       own},
      {"readable by the group",
       [&] {
         ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
         chmod(shared.c_str(), 0750);
       },
       own},
      {"a link to a private folder", [&] { fs::create_directory_symlink(dir_ / "elsewhere", shared); }, own},
      {"a file", [&] { WriteFile(shared, "x"); }, own},
      {"the own folder open to others",
       [&] {
         // A plain file under the shared name rules out the first choice, so the outcome depends
         // on the own folder alone. Its mode 0755 leaves 055 for group and others, and the call
         // has to fail.
         WriteFile(shared, "x");
         ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
         chmod(own.c_str(), 0755);
       },
       std::nullopt},
  };
  // The link's destination is itself private, so that row can be refused only for being a link,
  // not for its permissions.
  chmod((dir_ / "elsewhere").c_str(), 0700);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    c.make();
    ASSERT_EQ(InitDLL(), 1);
    auto folder = TempFolder();
    if (!c.expected) {
      // The streamed *folder is evaluated only when the check fails, that is when folder holds a
      // value, so an empty optional is not dereferenced.
      EXPECT_FALSE(folder) << *folder;
      continue;
    }
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, c.expected->string() + "/");
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link and report the directory behind it.
    ASSERT_EQ(lstat(c.expected->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 077 covers group and others: 0700 leaves 0, while 0750 would leave 050.
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
  reset();
}

TEST_F(ServiceLibTest, TempFolderFailsWithoutSystemTemp) {
  SetTarget(std::nullopt);
  // The parent "no" is missing as well, and without a Setup key there is no install folder to use
  // instead, so both ways to a folder are closed.
  setenv("TMPDIR", (dir_ / "no" / "such").c_str(), 1);
  InitDLL();
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  char* p = buffer;
  EXPECT_EQ(TolvexTempPath(&p, sizeof buffer), 0);
}

TEST_F(ServiceLibTest, TempPathBufferHandling) {
  fs::create_directories(dir_ / "inst");
  SetTarget((dir_ / "inst").string());
  InitDLL();
  const std::string full = (dir_ / "inst").string() + "/TEMP/";

  // A short buffer: zero-filled, the first n - 1 characters, nothing past n.
  char buffer[16];
  // The fill makes untouched bytes visible: an 'x' that is still there afterwards was not written.
  std::memset(buffer, 'x', sizeof buffer);
  char* p = buffer;
  EXPECT_EQ(TolvexTempPath(&p, 8), 1);
  EXPECT_EQ(std::string(buffer), full.substr(0, 7));
  EXPECT_EQ(buffer[7], '\0');
  EXPECT_EQ(std::string(buffer + 8, 8), std::string(8, 'x'));

  // Size 1 gives an empty text; size 0 writes nothing.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(TolvexTempPath(&p, 1), 1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(TolvexTempPath(&p, 0), 1);
  EXPECT_EQ(buffer[0], 'x');

  // Null pointers: 1 without writing.
  EXPECT_EQ(TolvexTempPath(nullptr, 260), 1);
  char* none = nullptr;
  // Differs from the call above: here the outer pointer is valid and the buffer pointer it leads
  // to is null.
  EXPECT_EQ(TolvexTempPath(&none, 260), 1);

  // The core's call: 261 bytes of which 260 may be filled.
  char big[261];
  std::memset(big, 'x', sizeof big);
  p = big;
  EXPECT_EQ(TolvexTempPath(&p, 260), 1);
  EXPECT_EQ(std::string(big), full);
  // Index 259 is the last of the 260 bytes and lies well behind the text, so its zero shows that
  // the rest of the buffer is cleared, not just ended with one NUL. Index 260 must keep its fill.
  EXPECT_EQ(big[259], '\0');
  EXPECT_EQ(big[260], 'x');
}

TEST_F(ServiceLibTest, SettingsAreReadFromAReadOnlyRegistry) {
  // Permission bits do not bind root, so the test would prove nothing there.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  fs::create_directories(dir_ / "inst");
  SetTarget((dir_ / "inst").string());
  fs::path registry = tolvex::RegistryFolder();
  std::vector<fs::path> hives;
  for (const auto& e : fs::directory_iterator(registry)) hives.push_back(e.path());
  for (const auto& h : hives) fs::permissions(h, fs::perms::owner_read);
  // The execute bit is needed to reach the files inside; without the write bit no file can be
  // created or replaced in the folder.
  fs::permissions(registry, fs::perms::owner_read | fs::perms::owner_exec);

  InitDLL();
  auto folder = TempFolder();

  // Permissions come back before the assertions, because a failed ASSERT leaves the test at once
  // and TearDown still has to change the registry through SetTarget.
  fs::permissions(registry, fs::perms::owner_all);
  for (const auto& h : hives) fs::permissions(h, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, (dir_ / "inst").string() + "/TEMP/");
}

TEST_F(ServiceLibTest, AppendFile) {
  std::string big;
  // As 7 is odd, every 256 steps run through all byte values once: i = 256 gives 1792, whose low
  // byte is 0 again.
  for (int i = 0; i < 25000; ++i) big += static_cast<char>(i * 7);  // crosses the copy buffer, holds NULs
  WriteFile(dir_ / "big.bin", big);
  WriteFile(dir_ / "empty", "");
  fs::create_directories(dir_ / "folder");

  // A failed append may still create the target: with both files missing the result is 0, yet an
  // empty target is expected. An existing target keeps its content in every failing row.
  struct Case {
    const char* what;
    std::optional<std::string> target;  // content before, nullopt: missing
    fs::path source;
    int result;
    std::optional<std::string> after;  // content after, nullopt: missing
  } cases[] = {
      {"onto an existing target", "HEAD\r\n", dir_ / "big.bin", 1, "HEAD\r\n" + big},
      {"target created", std::nullopt, dir_ / "big.bin", 1, big},
      {"empty source leaves target", "unchanged", dir_ / "empty", 1, "unchanged"},
      {"missing source, missing target", std::nullopt, dir_ / "nope", 0, ""},
      {"missing source, existing target", "keep", dir_ / "nope", 0, "keep"},
      {"source is a folder", "keep", dir_ / "folder", 0, "keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path target = dir_ / "target";
    // Removing a file that is not there is no error, so the first row needs no special case.
    fs::remove(target);
    if (c.target) WriteFile(target, *c.target);
    EXPECT_EQ(AppendFile(target.c_str(), c.source.c_str()), c.result);
    // Asserted before the content is compared, so ReadFile runs only on a file that exists.
    ASSERT_EQ(fs::exists(target), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(ReadFile(target), *c.after);
    }
  }

  // A file appended to itself would grow without end: refused.
  WriteFile(dir_ / "self", "abc");
  EXPECT_EQ(AppendFile((dir_ / "self").c_str(), (dir_ / "self").c_str()), 0);
  EXPECT_EQ(ReadFile(dir_ / "self"), "abc");
  // Target folder missing.
  EXPECT_EQ(AppendFile((dir_ / "no" / "t").c_str(), (dir_ / "big.bin").c_str()), 0);
  // A full disk is a failure, not a success.
  if (fs::exists("/dev/full")) {
    // Writes to this device fail with "no space left"; the test for its existence skips the check
    // on systems without it.
    EXPECT_EQ(AppendFile("/dev/full", (dir_ / "big.bin").c_str()), 0);
  }
  EXPECT_EQ(AppendFile(nullptr, (dir_ / "big.bin").c_str()), 0);
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Returns the command's exit status, or -1 when it could not be started or did not exit normally.
// The output is read to its end before pclose, so the command cannot block on a full pipe. Error
// text is dropped and does not reach out.
int Shell(const std::string& cmd, std::string* out) {
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  out->clear();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(ServiceLibTest, CompressAddsAndReplacesOneEntry) {
  fs::create_directories(dir_ / "in");
  fs::path file = dir_ / "in" / "data.edi";
  fs::path other = dir_ / "in" / "other.txt";
  fs::path archive = dir_ / "out.zip";
  WriteFile(file, std::string(5000, 'A') + "\r\nISA*00~");
  WriteFile(other, "other");
  // The zip command stores the path as given, without its leading '/'.
  const std::string entry = file.string().substr(1);
  const std::string otherEntry = other.string().substr(1);

  ASSERT_EQ(Compress(file.c_str(), archive.c_str()), 1);
  ASSERT_EQ(Compress(other.c_str(), archive.c_str()), 1);
  WriteFile(file, "replaced");
  // The third call must replace, not add: the listing below has two names, with the replaced entry
  // still first. The new content is much shorter than the old, so left-over bytes would show.
  ASSERT_EQ(Compress(file.c_str(), archive.c_str()), 1);

  std::string out;
  ASSERT_EQ(Shell("unzip -tq " + Quote(archive), &out), 0);
  ASSERT_EQ(Shell("unzip -Z1 " + Quote(archive), &out), 0);
  EXPECT_EQ(out, entry + "\n" + otherEntry + "\n");
  ASSERT_EQ(Shell("unzip -p " + Quote(archive) + " " + Quote(entry), &out), 0);
  EXPECT_EQ(out, "replaced");
  ASSERT_EQ(Shell("unzip -p " + Quote(archive) + " " + Quote(otherEntry), &out), 0);
  EXPECT_EQ(out, "other");
}

TEST_F(ServiceLibTest, CompressReportsFailure) {
  WriteFile(dir_ / "f.txt", "payload");
  WriteFile(dir_ / "bad.zip", "not a zip archive");
  EXPECT_EQ(Compress((dir_ / "missing.txt").c_str(), (dir_ / "a.zip").c_str()), 0);
  // A failed call must not leave a new archive behind, and the check on bad.zip below demands that
  // an unreadable one keeps its bytes.
  EXPECT_FALSE(fs::exists(dir_ / "a.zip"));
  EXPECT_EQ(Compress((dir_ / "f.txt").c_str(), (dir_ / "bad.zip").c_str()), 0);
  EXPECT_EQ(ReadFile(dir_ / "bad.zip"), "not a zip archive");
  EXPECT_EQ(Compress((dir_ / "f.txt").c_str(), (dir_ / "no" / "a.zip").c_str()), 0);
  EXPECT_EQ(Compress(nullptr, (dir_ / "a.zip").c_str()), 0);
  EXPECT_EQ(Compress((dir_ / "f.txt").c_str(), nullptr), 0);
}

}  // namespace
}  // namespace service_test
