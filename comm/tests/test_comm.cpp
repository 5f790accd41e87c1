// GetFile, PutFile and LastErrorCode against real local HTTP and FTP servers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "TolvexComm.h"
#include "platform/sys/sys.h"

using namespace commtest;

namespace {

// WinINet error numbers expected from LastErrorCode(). The same return value also carries HTTP
// statuses such as 404 and Win32 codes such as 2, so a test has to know which kind of failure it
// provoked.
constexpr uint32_t kCannotConnect = 12029;
constexpr uint32_t kNameNotResolved = 12007;
constexpr uint32_t kExtendedError = 12003;
constexpr uint32_t kLoginFailure = 12015;
constexpr uint32_t kInvalidUrl = 12005;
constexpr uint32_t kUnrecognizedScheme = 12006;

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// limits.
double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A name containing ".part" marks a download that was left unfinished; the tests call this after
// successes as well as failures to see that nothing stays behind.
bool HasPartFiles(const std::string& dir) {
  for (auto& n : ListDir(dir))
    if (n.find(".part") != std::string::npos) return true;
  return false;
}

// Captures the debug output while alive.
struct DebugCapture {
  // The capture callback holds this object's address and appends here, so the object must stay
  // where it is until its destructor removes the callback.
  std::string text;
  DebugCapture() {
    tolvex::SetDebugOutputCapture([this](const std::string& s) { text += s; });
  }
  ~DebugCapture() { tolvex::SetDebugOutputCapture(nullptr); }
};

}  // namespace

// Loads the library by path and looks the exports up as plain names, the way a host program would;
// a mangled or hidden name makes dlsym() return null.
TEST(CommExports, AreFoundByNameInTheLibrary) {
  void* h = dlopen(TOLVEX_BIN_DIR "/Tolvex_Comm.so", RTLD_NOW);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {"GetFile", "PutFile", "MailFile", "LastErrorCode"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  auto put = reinterpret_cast<TolvexPutFileFn>(dlsym(h, "PutFile"));
  ASSERT_NE(put, nullptr);
  // Mode 3 is refused before a server is contacted, so this proves the pointer can be called
  // without needing a server.
  EXPECT_EQ(put("x", "x", "127.0.0.1", "", "", 3, 2), TOLVEX_COMM_BAD_MODE);
  dlclose(h);
}

// ---------------------------------------------------------------- HTTP

class CommHttp : public ::testing::Test {
 protected:
  // One server serves the whole suite. Its password holds a space, a colon and a non-ASCII letter:
  // in basic authentication the first colon ends the user name, so later ones must survive as part
  // of the password.
  static void SetUpTestSuite() {
    root_ = MakeTempDir("comm-http-root");
    std::string err;
    auto* server = new ServerProcess;
    if (!server->Start("http_server.py", {"--root", root_, "--auth", "edi:pa ss:wörd"}, &err)) {
      delete server;
      // FAIL() returns with server_ still null, and the assertion in SetUp() then fails the
      // suite's tests before they can use the pointer.
      FAIL() << err;
    }
    server_ = server;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The local folder is new for each test, but root_ is shared by the suite, so a test that checks
  // for a missing remote file needs a name no other test stores.
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    local_ = MakeTempDir("comm-http-local");
  }
  std::string Url(const std::string& path) const { return "http://" + server_->Address() + path; }
  std::string Server() const { return server_->Address(); }

  static std::string root_;
  static ServerProcess* server_;
  std::string local_;
};
std::string CommHttp::root_;
ServerProcess* CommHttp::server_ = nullptr;

TEST_F(CommHttp, GetWritesTheWholeBody) {
  // 300 * 1024 + 17 is 307,217 bytes: large enough to arrive in several reads, with an odd
  // remainder so that a lost or padded last block shows.
  std::string data = TestBytes(300 * 1024 + 17, 1);
  ASSERT_TRUE(WriteFile(root_ + "/data.bin", data));
  std::string target = local_ + "/data.bin";
  EXPECT_EQ(GetFile(target.c_str(), Server().c_str(), "", "", Url("/data.bin").c_str(), TOLVEX_COMM_HTTP),
            TOLVEX_COMM_OK);
  EXPECT_EQ(LastErrorCode(), 0u);
  EXPECT_EQ(ReadFile(target), data);
  EXPECT_FALSE(HasPartFiles(local_));
}

TEST_F(CommHttp, GetOfAnEmptyBodyMakesAnEmptyFile) {
  ASSERT_TRUE(WriteFile(root_ + "/empty.txt", ""));
  std::string target = local_ + "/empty.txt";
  // The old content must disappear: a transfer that writes its file when the first data arrives
  // would leave it in place, as an empty body brings none.
  ASSERT_TRUE(WriteFile(target, "old content"));
  // The server argument is empty and the fetch still works, because in HTTP mode the URL names the
  // host.
  EXPECT_EQ(GetFile(target.c_str(), "", "", "", Url("/empty.txt").c_str(), TOLVEX_COMM_HTTP), TOLVEX_COMM_OK);
  EXPECT_TRUE(Exists(target));
  EXPECT_EQ(ReadFile(target), "");
}

// The server answers 404 with a body of its own, which must not end up in the local file. The
// existing target keeps its content, and the new one is not created.
TEST_F(CommHttp, NotFoundIsAFailureAndLeavesTheLocalFileAlone) {
  std::string kept = local_ + "/kept.txt";
  ASSERT_TRUE(WriteFile(kept, "earlier content"));
  EXPECT_EQ(GetFile(kept.c_str(), Server().c_str(), "", "", Url("/missing.txt").c_str(), TOLVEX_COMM_HTTP),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 404u);
  EXPECT_EQ(ReadFile(kept), "earlier content");

  std::string fresh = local_ + "/fresh.txt";
  EXPECT_EQ(GetFile(fresh.c_str(), Server().c_str(), "", "", Url("/missing.txt").c_str(), TOLVEX_COMM_HTTP),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_FALSE(Exists(fresh));
  EXPECT_FALSE(HasPartFiles(local_));
}

// Walks the last error through failure, success, failure and bad mode: 404, 0, 404, 0. The code
// before each clearing call is nonzero, so a zero afterwards can come only from that call.
TEST_F(CommHttp, LastErrorIsClearedByTheNextCall) {
  std::string target = local_ + "/x.txt";
  ASSERT_EQ(GetFile(target.c_str(), "", "", "", Url("/missing.txt").c_str(), TOLVEX_COMM_HTTP),
            TOLVEX_COMM_TRANSFER_FAILED);
  ASSERT_EQ(LastErrorCode(), 404u);
  EXPECT_EQ(LastErrorCode(), 404u);  // reading does not clear it
  ASSERT_TRUE(WriteFile(root_ + "/there.txt", "here"));
  EXPECT_EQ(GetFile(target.c_str(), "", "", "", Url("/there.txt").c_str(), TOLVEX_COMM_HTTP), TOLVEX_COMM_OK);
  EXPECT_EQ(LastErrorCode(), 0u);
  // A bad mode clears it as well.
  ASSERT_EQ(GetFile(target.c_str(), "", "", "", Url("/missing.txt").c_str(), TOLVEX_COMM_HTTP),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(PutFile(target.c_str(), "/x", Server().c_str(), "", "", 3, 2), TOLVEX_COMM_BAD_MODE);
  EXPECT_EQ(LastErrorCode(), 0u);
}

// Covers a local file, another protocol and a missing scheme. The target must stay absent, which
// shows that the file URL was not read from the local disk.
TEST_F(CommHttp, GetRefusesUrlsThatAreNotHttp) {
  std::string target = local_ + "/passwd";
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "127.0.0.1/x"}) {
    EXPECT_EQ(GetFile(target.c_str(), "", "", "", url, TOLVEX_COMM_HTTP), TOLVEX_COMM_TRANSFER_FAILED) << url;
    EXPECT_EQ(LastErrorCode(), kUnrecognizedScheme) << url;
  }
  EXPECT_FALSE(Exists(target));
}

TEST_F(CommHttp, PutSendsTheFileBytes) {
  struct Case {
    const char* remote;
    const char* stored;
    size_t size;
  } cases[] = {
      {"/in/order.edi", "in/order.edi", 200 * 1024 + 3},
      {"in/empty.edi", "in/empty.edi", 0},  // no leading slash; Content-Length 0
      {"/in/with space #1.edi", "in/with space #1.edi", 1000},
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    // The seed rises from 10 to 12 over the cases, so the bytes of one upload cannot pass for
    // those of another.
    std::string data = TestBytes(c.size, seed++);
    std::string file = local_ + "/upload.bin";
    ASSERT_TRUE(WriteFile(file, data));
    EXPECT_EQ(PutFile(file.c_str(), c.remote, Server().c_str(), "", "", TOLVEX_COMM_HTTP, TOLVEX_COMM_FTP_BINARY),
              TOLVEX_COMM_OK)
        << c.remote;
    EXPECT_EQ(LastErrorCode(), 0u);
    ASSERT_TRUE(Exists(root_ + "/" + c.stored)) << c.remote;
    EXPECT_EQ(ReadFile(root_ + "/" + c.stored), data) << c.remote;
  }
}

// The remote path goes out as given: "/../x" is not cut to "/x" (which the
// server would take as its own root); this server refuses a path above it.
TEST_F(CommHttp, PutSendsDotSegmentsAsGiven) {
  std::string file = local_ + "/dots.edi";
  ASSERT_TRUE(WriteFile(file, "dots"));
  EXPECT_EQ(PutFile(file.c_str(), "/../x", Server().c_str(), "", "", TOLVEX_COMM_HTTP, TOLVEX_COMM_FTP_BINARY),
            TOLVEX_COMM_TRANSFER_FAILED);
  // The 400 is the server's own answer, so the path did reach it with its dots. Cut to "/x", the
  // upload would have succeeded and left a file in the root.
  EXPECT_EQ(LastErrorCode(), 400u);
  EXPECT_FALSE(Exists(root_ + "/x"));
}

// The right password must store the file, and a wrong one must give 401 and store nothing. In HTTP
// mode the log-in is judged with the request, so the result is a failed transfer, not a failed
// connection.
TEST_F(CommHttp, PutWithUserAndPassword) {
  std::string file = local_ + "/secret.edi";
  ASSERT_TRUE(WriteFile(file, "ISA*00*"));
  EXPECT_EQ(PutFile(file.c_str(), "/private/a.edi", Server().c_str(), "edi", "pa ss:wörd", TOLVEX_COMM_HTTP, 2),
            TOLVEX_COMM_OK);
  EXPECT_EQ(ReadFile(root_ + "/private/a.edi"), "ISA*00*");

  EXPECT_EQ(PutFile(file.c_str(), "/private/b.edi", Server().c_str(), "edi", "wrong", TOLVEX_COMM_HTTP, 2),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 401u);
  EXPECT_FALSE(Exists(root_ + "/private/b.edi"));
}

// The connection and the upload work here and the server alone says no, so its status 403 must
// become the last error instead of passing as success.
TEST_F(CommHttp, PutRefusedByTheServerIsAFailure) {
  std::string file = local_ + "/a.edi";
  ASSERT_TRUE(WriteFile(file, "data"));
  EXPECT_EQ(PutFile(file.c_str(), "/forbidden/a.edi", Server().c_str(), "", "", TOLVEX_COMM_HTTP, 2),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 403u);
}

// The failure is local, so the code is a Win32 one and not an HTTP status. The check on the root
// shows that no empty file was stored in place of the missing one.
TEST_F(CommHttp, PutOfAMissingLocalFile) {
  std::string file = local_ + "/nothing-here.edi";
  EXPECT_EQ(PutFile(file.c_str(), "/in/nothing.edi", Server().c_str(), "", "", TOLVEX_COMM_HTTP, 2),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 2u);  // ERROR_FILE_NOT_FOUND
  EXPECT_FALSE(Exists(root_ + "/in/nothing.edi"));
}

// The remote file exists, so the missing local folder is the sole cause of failure; the transfer
// reports it and does not create the folder.
TEST_F(CommHttp, GetIntoAMissingFolder) {
  ASSERT_TRUE(WriteFile(root_ + "/there2.txt", "x"));
  std::string target = local_ + "/no/such/folder/x.txt";
  EXPECT_EQ(GetFile(target.c_str(), "", "", "", Url("/there2.txt").c_str(), TOLVEX_COMM_HTTP),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 3u);  // ERROR_PATH_NOT_FOUND
}

// Sizes run from 65,536 to 65,539 bytes and the seeds differ, so a mix-up between threads changes
// a length or the content.
TEST_F(CommHttp, TransfersOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::string> data(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    data[i] = TestBytes(64 * 1024 + static_cast<size_t>(i), 100 + static_cast<unsigned>(i));
    ASSERT_TRUE(WriteFile(root_ + "/par" + std::to_string(i), data[i]));
  }
  // -1 is none of the result codes, so a thread that never stored its result fails the check
  // below.
  std::vector<int32_t> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::string target = local_ + "/par" + std::to_string(i);
      // Each thread writes its own element, so no lock is needed. The last error is shared by the
      // process and another thread may have replaced it, so it is read here without checking its
      // value.
      results[i] = GetFile(target.c_str(), "", "", "", Url("/par" + std::to_string(i)).c_str(), TOLVEX_COMM_HTTP);
      (void)LastErrorCode();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], TOLVEX_COMM_OK);
    EXPECT_EQ(ReadFile(local_ + "/par" + std::to_string(i)), data[i]);
  }
}

// ---------------------------------------------------------------- FTP

class CommFtp : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "edi";
  static constexpr const char* kPassword = "s3cret!";
  static void SetUpTestSuite() {
    root_ = MakeTempDir("comm-ftp-root");
    // The log lies beside the root folder and not in it, so it is not among the files the server
    // offers.
    log_ = root_ + ".commands.log";
    std::string err;
    auto* server = new ServerProcess;
    std::vector<std::string> args = {"--root", root_, "--user", kUser, "--password", kPassword, "--log", log_};
    if (!server->Start("ftp_server.py", args, &err)) {
      delete server;
      FAIL() << err;
    }
    server_ = server;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    local_ = MakeTempDir("comm-ftp-local");
    // Empties the log, so a test does not find commands from the test before it.
    WriteFile(log_, "");
  }
  std::string Server() const { return server_->Address(); }
  int32_t Put(const std::string& file, const std::string& remote, int32_t flags = TOLVEX_COMM_FTP_BINARY,
              const char* password = kPassword) {
    return PutFile(file.c_str(), remote.c_str(), Server().c_str(), kUser, password, TOLVEX_COMM_FTP, flags);
  }
  int32_t Get(const std::string& file, const std::string& url, const char* password = kPassword) {
    return GetFile(file.c_str(), Server().c_str(), kUser, password, url.c_str(), TOLVEX_COMM_FTP);
  }

  static std::string root_, log_;
  static ServerProcess* server_;
  std::string local_;
};
std::string CommFtp::root_;
std::string CommFtp::log_;
ServerProcess* CommFtp::server_ = nullptr;

// Uploads 153,605 bytes and fetches them back twice, by plain path and by FTP URL. The stored file
// is also compared directly, since an upload and a download that change bytes in opposite ways
// would hide each other.
TEST_F(CommFtp, PutThenGetGivesTheSameBytes) {
  std::string data = TestBytes(150 * 1024 + 5, 7);
  std::string file = local_ + "/out.edi";
  ASSERT_TRUE(WriteFile(file, data));
  ASSERT_EQ(Put(file, "round.edi"), TOLVEX_COMM_OK);
  EXPECT_EQ(LastErrorCode(), 0u);
  EXPECT_EQ(ReadFile(root_ + "/round.edi"), data);

  std::string back = local_ + "/back.edi";
  ASSERT_EQ(Get(back, "round.edi"), TOLVEX_COMM_OK);
  EXPECT_EQ(ReadFile(back), data);
  // The same through an ftp URL of the server.
  std::string back2 = local_ + "/back2.edi";
  ASSERT_EQ(Get(back2, "ftp://" + Server() + "/round.edi"), TOLVEX_COMM_OK);
  EXPECT_EQ(ReadFile(back2), data);
  EXPECT_NE(ReadFile(log_).find("TYPE I"), std::string::npos);
}

TEST_F(CommFtp, TransferTypeFollowsTheFlags) {
  std::string file = local_ + "/t.txt";
  ASSERT_TRUE(WriteFile(file, "line 1\r\nline 2\r\n"));
  struct {
    int32_t flags;
    const char* type;
  } cases[] = {{TOLVEX_COMM_FTP_ASCII, "TYPE A"}, {TOLVEX_COMM_FTP_BINARY, "TYPE I"}, {0, "TYPE I"}};
  for (auto& c : cases) {
    // Without this, the search for STOR would stop at the upload of an earlier case and read that
    // case's type.
    WriteFile(log_, "");
    ASSERT_EQ(Put(file, "typed.txt", c.flags), TOLVEX_COMM_OK) << c.flags;
    std::string log = ReadFile(log_);
    // The entry sought has a leading slash that the given name lacks; the log's lines beginning
    // with SENT hold the path as the client wrote it.
    size_t stor = log.find("STOR /typed.txt");
    ASSERT_NE(stor, std::string::npos) << log;
    // Searches backwards from STOR, because the type in force is the last one set before it. Six
    // characters cover the word and its letter, as in "TYPE A".
    size_t type = log.rfind("TYPE ", stor);
    ASSERT_NE(type, std::string::npos) << log;
    EXPECT_EQ(log.substr(type, 6), c.type) << log;
  }
}

// An absolute and a relative path must reach the same folder, as the log-in folder is the server's
// root. The semicolon needs escaping where the path travels in an FTP URL, since there it can
// introduce a type suffix.
TEST_F(CommFtp, AbsoluteAndNestedRemotePaths) {
  ASSERT_EQ(mkdir((root_ + "/outbox").c_str(), 0755), 0);
  std::string file = local_ + "/n.edi";
  ASSERT_TRUE(WriteFile(file, "nested"));
  EXPECT_EQ(Put(file, "/outbox/abs.edi"), TOLVEX_COMM_OK);
  EXPECT_EQ(Put(file, "outbox/rel name;1.edi"), TOLVEX_COMM_OK);
  EXPECT_EQ(ReadFile(root_ + "/outbox/abs.edi"), "nested");
  EXPECT_EQ(ReadFile(root_ + "/outbox/rel name;1.edi"), "nested");
  std::string back = local_ + "/back.edi";
  EXPECT_EQ(Get(back, "/outbox/abs.edi"), TOLVEX_COMM_OK);
  EXPECT_EQ(ReadFile(back), "nested");
}

// FTP paths reach the server as the caller wrote them, "." and ".." included.
TEST_F(CommFtp, DotSegmentsReachTheServerAsGiven) {
  std::string file = local_ + "/d.edi";
  ASSERT_TRUE(WriteFile(file, "dots"));
  ASSERT_EQ(mkdir((root_ + "/box").c_str(), 0755), 0);
  // The results are ignored on purpose: the server may refuse these paths, and the test asks just
  // what was sent.
  Put(file, "../escape.bin");
  Put(file, "box/./inner/../d.edi");
  std::string back = local_ + "/back.edi";
  Get(back, "./box/d.edi");
  std::string log = ReadFile(log_);
  // The line end in the searched text pins the end of the path, so a longer path would not match.
  EXPECT_NE(log.find("SENT STOR ../escape.bin\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SENT STOR box/./inner/../d.edi\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SENT RETR ./box/d.edi\n"), std::string::npos) << log;
}

TEST_F(CommFtp, EmptyFileBothWays) {
  std::string file = local_ + "/empty.edi";
  ASSERT_TRUE(WriteFile(file, ""));
  EXPECT_EQ(Put(file, "empty.edi"), TOLVEX_COMM_OK);
  // ReadFile() returns an empty text for a missing file too, so existence is checked before the
  // content.
  ASSERT_TRUE(Exists(root_ + "/empty.edi"));
  EXPECT_EQ(ReadFile(root_ + "/empty.edi"), "");
  std::string back = local_ + "/empty-back.edi";
  EXPECT_EQ(Get(back, "empty.edi"), TOLVEX_COMM_OK);
  EXPECT_TRUE(Exists(back));
}

// FTP logs in while the connection is opened, so a wrong password ends the call before a transfer
// starts: the result is no connection, where HTTP reports a failed transfer with 401.
TEST_F(CommFtp, WrongPasswordFailsTheConnection) {
  std::string file = local_ + "/w.edi";
  ASSERT_TRUE(WriteFile(file, "w"));
  EXPECT_EQ(Put(file, "w.edi", TOLVEX_COMM_FTP_BINARY, "not-it"), TOLVEX_COMM_NO_CONNECTION);
  EXPECT_EQ(LastErrorCode(), kLoginFailure);
  EXPECT_FALSE(Exists(root_ + "/w.edi"));
  std::string back = local_ + "/wb.edi";
  EXPECT_EQ(Get(back, "w.edi", "not-it"), TOLVEX_COMM_NO_CONNECTION);
  EXPECT_EQ(LastErrorCode(), kLoginFailure);
  EXPECT_FALSE(Exists(back));
}

TEST_F(CommFtp, MissingRemoteFileIsAnExtendedErrorWithTheServersReply) {
  std::string kept = local_ + "/kept.edi";
  ASSERT_TRUE(WriteFile(kept, "keep me"));
  // Must exist before the call, as the server's reply is written to the debug output while the
  // error is recorded. The password must not appear in that text.
  DebugCapture debug;
  EXPECT_EQ(Get(kept, "no-such-file.edi"), TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), kExtendedError);
  EXPECT_NE(debug.text.find("550"), std::string::npos) << debug.text;
  EXPECT_EQ(debug.text.find(kPassword), std::string::npos);
  EXPECT_EQ(ReadFile(kept), "keep me");
  EXPECT_FALSE(HasPartFiles(local_));
}

// The first URL has the right scheme but another host, the second the right host but the wrong
// scheme, so each check is seen alone through its own code.
TEST_F(CommFtp, UrlOfAnotherServerOrSchemeIsRefused) {
  std::string back = local_ + "/x.edi";
  EXPECT_EQ(Get(back, "ftp://elsewhere.invalid/round.edi"), TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), kInvalidUrl);
  EXPECT_EQ(Get(back, "http://" + Server() + "/round.edi"), TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), kUnrecognizedScheme);
  EXPECT_FALSE(Exists(back));
}

// ---------------------------------------------------------------- failures without a server

TEST(CommFailures, RefusedConnectionAndUnknownHostAreQuick) {
  // Holds its port for the whole test, so no other program can take the port and accept the
  // connection.
  ClosedPort closed;
  std::string refused = "127.0.0.1:" + std::to_string(closed.port());
  std::string dir = MakeTempDir("comm-fail");
  std::string file = dir + "/f.edi";
  ASSERT_TRUE(WriteFile(file, "data"));
  std::string target = dir + "/got.edi";
  // putResult is expected from GetFile as well. FTP connects while the connection is opened and
  // gives no connection; HTTP connects when the request is sent and gives a failed transfer. The
  // code is the same for both.
  struct Case {
    const char* what;
    std::string server;
    int32_t mode;
    int32_t putResult;
    uint32_t code;
  } cases[] = {
      {"refused ftp", refused, TOLVEX_COMM_FTP, TOLVEX_COMM_NO_CONNECTION, kCannotConnect},
      {"refused http", refused, TOLVEX_COMM_HTTP, TOLVEX_COMM_TRANSFER_FAILED, kCannotConnect},
      {"unknown ftp", "no-such-host.invalid", TOLVEX_COMM_FTP, TOLVEX_COMM_NO_CONNECTION, kNameNotResolved},
      {"unknown http", "no-such-host.invalid", TOLVEX_COMM_HTTP, TOLVEX_COMM_TRANSFER_FAILED, kNameNotResolved},
  };
  for (const Case& c : cases) {
    // A refusal comes at once; a name lookup is bounded by the connect timeout.
    double limit = c.code == kCannotConnect ? 5.0 : 35.0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PutFile(file.c_str(), "f.edi", c.server.c_str(), "u", "p", c.mode, 2), c.putResult) << c.what;
    EXPECT_EQ(LastErrorCode(), c.code) << c.what;
    EXPECT_LT(SecondsSince(start), limit) << c.what;
    start = std::chrono::steady_clock::now();
    // An HTTP fetch needs a full URL, while FTP takes a plain path and finds the host in the
    // server argument.
    std::string url = c.mode == TOLVEX_COMM_HTTP ? "http://" + c.server + "/f.edi" : std::string("f.edi");
    int32_t get = GetFile(target.c_str(), c.server.c_str(), "u", "p", url.c_str(), c.mode);
    EXPECT_EQ(get, c.putResult) << c.what;
    EXPECT_EQ(LastErrorCode(), c.code) << c.what;
    EXPECT_LT(SecondsSince(start), limit) << c.what;
  }
  EXPECT_FALSE(Exists(target));
}

// A server that logs in and then keeps its replies going, a line every two
// seconds, moves no data: the call ends with the time-out after a minute.
TEST(CommFailures, TricklingServerIsStoppedWithTheTimeOut) {
  // Replies keep arriving, so a limit on silence alone would not end this call.
  ServerProcess trickle;
  std::string err;
  ASSERT_TRUE(trickle.Start("trickle_server.py", {"--every", "2"}, &err)) << err;
  std::string dir = MakeTempDir("comm-trickle");
  std::string file = dir + "/f.edi";
  ASSERT_TRUE(WriteFile(file, "data"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PutFile(file.c_str(), "f.edi", trickle.Address().c_str(), "u", "p", TOLVEX_COMM_FTP, 2),
            TOLVEX_COMM_TRANSFER_FAILED);
  double seconds = SecondsSince(start);
  EXPECT_EQ(LastErrorCode(), 12002u);  // ERROR_INTERNET_TIMEOUT
  // The lower bound shows that the call ended by the time-out and not by an earlier error; it lies
  // 5 s under the minute to allow for timing differences.
  EXPECT_GE(seconds, 55.0);
  EXPECT_LT(seconds, 120.0);
}

// The local file does not exist either, yet the last error stays 0, so the mode is judged before
// the file is opened.
TEST(CommFailures, BadModeContactsNoServer) {
  SilentServer listener;
  std::string server = "127.0.0.1:" + std::to_string(listener.port());
  std::string url = "http://" + server + "/x";
  for (int32_t mode : {3, 2, -1}) {
    EXPECT_EQ(PutFile("/nonexistent", "x", server.c_str(), "u", "p", mode, 2), TOLVEX_COMM_BAD_MODE);
    EXPECT_EQ(GetFile("/nonexistent", server.c_str(), "u", "p", url.c_str(), mode), TOLVEX_COMM_BAD_MODE);
    EXPECT_EQ(LastErrorCode(), 0u);
  }
  // A connection would wait in the listener's queue, so this also notices a client that connected
  // and left without sending anything.
  EXPECT_FALSE(listener.Pending(200));
}

TEST(CommFailures, OverLongInputIsRefusedNotCut) {
  std::string dir = MakeTempDir("comm-long");
  std::string file = dir + "/f.edi";
  ASSERT_TRUE(WriteFile(file, "data"));
  SilentServer listener;  // nothing may reach it
  std::string server = "127.0.0.1:" + std::to_string(listener.port());
  // 1,024 bytes is one more than the limit, so a check that is off by one would let it through.
  std::string longText(1024, 'u');
  // Credentials past 1,023 bytes: the connection is refused.
  EXPECT_EQ(PutFile(file.c_str(), "f", server.c_str(), longText.c_str(), "p", TOLVEX_COMM_FTP, 2),
            TOLVEX_COMM_NO_CONNECTION);
  EXPECT_EQ(LastErrorCode(), 87u);
  // Over-long credentials give no connection in HTTP mode too, although HTTP connects later: they
  // are refused while the connection is being set up.
  EXPECT_EQ(PutFile(file.c_str(), "f", server.c_str(), "u", longText.c_str(), TOLVEX_COMM_HTTP, 2),
            TOLVEX_COMM_NO_CONNECTION);
  EXPECT_EQ(LastErrorCode(), 87u);
  // A server name past its limit.
  std::string longServer(300, 'h');
  EXPECT_EQ(PutFile(file.c_str(), "f", longServer.c_str(), "u", "p", TOLVEX_COMM_FTP, 2), TOLVEX_COMM_NO_CONNECTION);
  EXPECT_EQ(LastErrorCode(), kInvalidUrl);
  // A URL past its limit.
  std::string longUrl = "http://" + server + "/" + std::string(9000, 'a');
  // The start of the URL names the listener, so a URL that was cut to fit would still reach it and
  // show up in the last check.
  EXPECT_EQ(GetFile((dir + "/g").c_str(), "", "", "", longUrl.c_str(), TOLVEX_COMM_HTTP), TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), kInvalidUrl);
  // A local path past its limit.
  std::string longPath = dir + "/" + std::string(5000, 'p');
  // The path is longer than the 4,095 bytes allowed. Code 206 is the Win32 error for a file name
  // that is too long, which tells this case from a file that is merely missing.
  EXPECT_EQ(PutFile(longPath.c_str(), "f", server.c_str(), "", "", TOLVEX_COMM_HTTP, 2), TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 206u);
  // A remote path past its limit.
  std::string longRemote(5000, 'r');
  EXPECT_EQ(PutFile(file.c_str(), longRemote.c_str(), server.c_str(), "", "", TOLVEX_COMM_HTTP, 2),
            TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 87u);
  // Covers all the calls above that name the listener: had one of them shortened its input and
  // gone on, a connection would be waiting here.
  EXPECT_FALSE(listener.Pending(100));
}

TEST(CommFailures, NullArgumentsAreEmptyTexts) {
  EXPECT_EQ(PutFile(nullptr, nullptr, nullptr, nullptr, nullptr, 3, 0), TOLVEX_COMM_BAD_MODE);
  // The empty server name does not stop an HTTP call at the connection, so the empty local path is
  // what fails, with code 3.
  EXPECT_EQ(PutFile(nullptr, nullptr, nullptr, nullptr, nullptr, TOLVEX_COMM_HTTP, 0), TOLVEX_COMM_TRANSFER_FAILED);
  EXPECT_EQ(LastErrorCode(), 3u);  // no local file named
  // FTP opens its connection before it looks at the local path, so here the empty server name is
  // reported first.
  EXPECT_EQ(GetFile(nullptr, nullptr, nullptr, nullptr, nullptr, TOLVEX_COMM_FTP), TOLVEX_COMM_NO_CONNECTION);
  EXPECT_EQ(LastErrorCode(), kInvalidUrl);
}
