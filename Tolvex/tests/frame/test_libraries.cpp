// The manager against the real libraries of build/bin: the start-up binds
// all of them, message texts and their fallbacks, a send by FTP to a local
// server, and an unsupported protocol.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/tests/support/RecordingEngine.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"

using namespace tolvex;
using namespace tolvex::engine;
using enginetest::RecordingEngine;

namespace {

// The process keeps its own reference to each library, as a host that uses
// them too would: the manager's unload then leaves them mapped, and the
// tables the core and the services library keep for the process's lifetime
// stay reachable.
struct HeldLibraries {
  HeldLibraries() {
    for (const char* name : {"Tolvex_Core.DLL", "Tolvex_Service.DLL", "Tolvex_Comm.DLL", "TOLVEX_SEC.DLL"})
      LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/" + name);
  }
} held;

class FrameLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_unique<CManager>();
    manager_->SetModuleHandle(ThisModule());
    SetTheManager(manager_.get());
    ASSERT_EQ(manager_->Initialize(&engine_), 1);
  }
  void TearDown() override {
    manager_->Terminate();
    SetTheManager(nullptr);
    manager_.reset();
  }
  RecordingEngine engine_;
  std::unique_ptr<CManager> manager_;
};

TEST_F(FrameLibraries, StartUpBindsEveryLibrary) {
  EXPECT_EQ(manager_->GetInstallPath(), std::string(TOLVEX_BIN_DIR) + "/");
  EXPECT_TRUE(CCoreServices::IsBound());
  EXPECT_TRUE(manager_->Services().IsBound());
  EXPECT_TRUE(manager_->ErrorTexts().IsLoaded());
  EXPECT_NE(manager_->GetCommServices(), nullptr);

  // The real core gives an engine handle under the engine's identity and
  // reports into it through this module's exports.
  CCoreServices& core = manager_->Core();
  EXPECT_EQ(core.EngineInstance(&engine_), 0);
  ASSERT_NE(engine_.CoreHandle(), nullptr);
  void* reader = nullptr;
  EXPECT_EQ(core.Translate_Init(&engine_, &reader), 0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(core.Translate_IsOpen(reader), 0);
  EXPECT_EQ(core.Translate_GetAgencyCode(reader), "");
  EXPECT_EQ(core.Translate_EndWithResult(&engine_, reader), 0);
  EXPECT_EQ(core.EngineTerminate(&engine_), 0);
  EXPECT_EQ(engine_.CoreHandle(), nullptr);
}

TEST_F(FrameLibraries, ErrorTextsAndTheirFallbacks) {
  int32_t severity = 1;
  std::string text;
  EXPECT_EQ(manager_->GetErrorText(12360, &severity, &text), 0u);
  EXPECT_EQ(text, "The file %s could not be sent.");
  EXPECT_EQ(severity, 1);  // left as it was
  EXPECT_EQ(manager_->GetErrorText(64999, &severity, &text), codes::kNoText);
  EXPECT_EQ(text, "[System Error: String resource not found for 64999]");
  EXPECT_EQ(severity, 1);

  CStandardErrorCodes unloaded;
  ASSERT_EQ(unloaded.LoadSECLibrary(ThisModule(), "/no/such/folder/"), 1);
  EXPECT_EQ(unloaded.GetErrorText(12360, &severity, &text), codes::kNoText);
  EXPECT_EQ(text, "Failed to load SEC library");
  EXPECT_EQ(severity, 3);
}

TEST_F(FrameLibraries, FormatErrorTextInsertsTextsAsTexts) {
  std::string text;
  EXPECT_EQ(FormatErrorText(&text, codes::kSendFailed, "in%d%n%s.x12"), 12360u);
  EXPECT_EQ(text, "The file in%d%n%s.x12 could not be sent.");
  EXPECT_EQ(FormatErrorText(&text, codes::kMailNoAddress, "ignored"), 12393u);
  EXPECT_EQ(text, "No mail address was given for the send.");
  EXPECT_EQ(FormatErrorText(&text, 0x80000000u | 64998u, "x"), codes::kNoText);
  EXPECT_EQ(text, "[System Error: String resource not found for 64998]");
  // Message and insertions over 4,096 characters.
  EXPECT_EQ(FormatErrorText(&text, codes::kSendFailed, std::string(4100, 'p')), 12360u);
  EXPECT_EQ(text, ("The file " + std::string(4100, 'p')).substr(0, 4096));
}

TEST_F(FrameLibraries, AResultWithoutReportNamesItsFile) {
  std::string text;
  // A file error of the core comes without its flag: the file is its insert.
  EXPECT_EQ(FormatResultText(&text, codes::kFileErrorBase + kCauseDiskFull, "in.x12"), 5014u);
  EXPECT_EQ(text, "The disk is full while writing in.x12.");
  EXPECT_EQ(FormatResultText(&text, codes::kFileErrorBase + kCauseAccessDenied, "in.x12"), 5006u);
  EXPECT_EQ(text, "Access to the file in.x12 was denied.");
  // Other results keep their own inserts.
  EXPECT_EQ(FormatResultText(&text, codes::kMailNoAddress, "in.x12"), 12393u);
  EXPECT_EQ(text, "No mail address was given for the send.");
}

TEST_F(FrameLibraries, UnsupportedProtocolReports12375) {
  TransferSettings s;
  s.protocol = "SFTP";
  EXPECT_EQ(manager_->GetCommServices()->Send(&engine_, s, "127.0.0.1", "/tmp/a.x12", ""),
            static_cast<int32_t>(codes::kUnknownProtocol));
  ASSERT_EQ(engine_.reports.size(), 1u);
  EXPECT_EQ(engine_.reports[0].code, 0x80003057u);
  EXPECT_EQ(engine_.reports[0].t1, "SFTP");
  std::string text;
  FormatErrorText(&text, engine_.reports[0].code, engine_.reports[0].t1);
  EXPECT_EQ(text, "The transfer protocol SFTP is not supported.");
}

TEST_F(FrameLibraries, FtpSendArrivesUnderTheNameOfEachSend) {
  const std::string root = commtest::MakeTempDir("engine-ftp-root");
  const std::string local = commtest::MakeTempDir("engine-ftp-local");
  commtest::ServerProcess server;
  std::string err;
  ASSERT_TRUE(server.Start("ftp_server.py",
                           {"--root", root, "--user", "edi", "--password", "s3cret!", "--log", root + ".log"}, &err))
      << err;
  ASSERT_TRUE(commtest::WriteFile(local + "/first.x12", "ISA*first~"));
  ASSERT_TRUE(commtest::WriteFile(local + "/second.x12", "ISA*second~"));

  CCommServices* comm = manager_->GetCommServices();
  ASSERT_NE(comm, nullptr);
  TransferSettings s;
  s.protocol = "ftp";
  s.userName = "edi";
  s.password = "s3cret!";
  EXPECT_EQ(comm->Send(&engine_, s, server.Address(), local + "/first.x12", ""), 0);
  EXPECT_EQ(comm->Send(&engine_, s, server.Address(), local + "/second.x12", ""), 0);
  s.remoteName = "chosen.x12";
  EXPECT_EQ(comm->Send(&engine_, s, server.Address(), local + "/second.x12", ""), 0);
  EXPECT_TRUE(engine_.reports.empty());
  EXPECT_EQ(commtest::ReadFile(root + "/first.x12"), "ISA*first~");
  EXPECT_EQ(commtest::ReadFile(root + "/second.x12"), "ISA*second~");
  EXPECT_EQ(commtest::ReadFile(root + "/chosen.x12"), "ISA*second~");

  // A wrong password: 0x80003048 with the file, the password in no text.
  s.password = "wrong-pw-7";
  s.remoteName.clear();
  EXPECT_EQ(comm->Send(&engine_, s, server.Address(), local + "/first.x12", ""),
            static_cast<int32_t>(codes::kSendFailed));
  ASSERT_EQ(engine_.reports.size(), 1u);
  EXPECT_EQ(engine_.reports[0].t1, local + "/first.x12");
}

}  // namespace
