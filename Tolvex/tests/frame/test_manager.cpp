// The manager against fake core, services, message and transfer libraries
// (this binary runs from their folder): start-up and stop order, counting,
// a core with an export missing, the debug log's two forms, the transfer's
// sends and the core's report exports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/tests/support/LogFolder.h"
#include "Tolvex/tests/support/RecordingEngine.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::engine;
using enginetest::RecordingEngine;

// The tests drive a CManager and judge it mostly by the lines that the fake libraries append to
// one journal file, whose path reaches them through an environment variable. The base fixture
// gives a test an emptied journal, a cleared registry tree and a current manager, but leaves
// Initialize to the test, so that settings can be written first. The sending fixture adds one
// initialized engine and empties the journal again, so that only transfer calls remain in it. A
// test that calls Initialize pairs it with Terminate before the manager is destroyed. The two
// functions declared here are called directly, as the core would call them.
extern "C" int32_t LogExternalError(int32_t, int32_t, const char*, const char*, int32_t, uint32_t, const char*,
                                    const char*, const char*, const char*);
extern "C" void LogExternalString(int32_t, int32_t, const char*, const char*, int32_t, const char*);

namespace {

// The null check is needed because a std::string cannot be built from a null pointer. A variable
// that is set but empty is used as it stands, which puts the journal at /journal.txt.
std::string TempDir() {
  const char* t = getenv("TOLVEX_TEST_TMP");
  return t ? t : "/tmp";
}

class FrameFakes : public ::testing::Test {
 protected:
  // Everything here has to be in place before Initialize: the fakes already write to the journal
  // while they are being loaded, as the core:load line shows.
  void SetUp() override {
    journal_ = TempDir() + "/journal.txt";
    setenv("TOLVEX_FAKE_JOURNAL", journal_.c_str(), 1);
    // The environment outlives a test. The failing-transfer tests set this variable and leave it
    // set, so without this line a later test in the same process would see its sends fail.
    unsetenv("TOLVEX_FAKE_COMM_RESULT");
    ClearJournal();
    // Settings such as EnableDebugLogging, written by an earlier test, would otherwise switch on
    // the log and add lines to journals that are compared whole.
    RegDeleteKeyTree(RegRoot::HKLM, "SOFTWARE\\Tolvex");
    manager_ = std::make_unique<CManager>();
    manager_->SetModuleHandle(ThisModule());
    SetTheManager(manager_.get());
  }
  // The global pointer is cleared before the manager is destroyed, so that it does not point at a
  // dead object in between.
  void TearDown() override {
    SetTheManager(nullptr);
    manager_.reset();
    unsetenv("TOLVEX_FAKE_JOURNAL");
  }
  // The file is opened anew at each call, so the result holds what has been written up to that
  // moment. A missing or empty file gives an empty list.
  std::vector<std::string> Journal() const {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The journal in one piece, for searches that do not care about line limits and for failure
  // messages.
  std::string JournalText() const {
    std::ifstream in(journal_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Opening with trunc empties the file or creates it; the temporary stream closes it again at the
  // end of the statement.
  void ClearJournal() { std::ofstream(journal_, std::ios::trunc); }
  // A failed ASSERT leaves only this helper, not the test that called it. The value is picked up
  // by the next Initialize, so call this before it.
  static void SetSetup(const std::string& name, const std::string& value) {
    RegKey k;
    ASSERT_EQ(k.Create(RegRoot::HKLM, kSetupKey), ERROR_SUCCESS);
    ASSERT_EQ(k.SetString(name, value), ERROR_SUCCESS);
  }
  // The journal's service:LogMessage lines, without their prefix.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    // rfind with position 0 matches only at the start of the line, which makes it a prefix test.
    // The prefix with its space has 19 characters, 8 for "service:" and 11 for "LogMessage ",
    // hence substr(19).
    for (const std::string& l : Journal())
      if (l.rfind("service:LogMessage ", 0) == 0) out.push_back(l.substr(19));
    return out;
  }

  std::string journal_;
  std::unique_ptr<CManager> manager_;
};

// The journal of a start-up with the log off. Tests compare it as a whole list, so an additional
// call fails them just as a missing or misplaced one does.
const std::vector<std::string> kStartOrder = {
    "core:load", "core:InitDLL LogExternalError", "service:load", "service:InitDLL", "sec:load", "comm:load"};
// The libraries go in the reverse of their start order, each one's closing call before its unload.
// ShutdownLogging is expected even if the log was never opened, as in the first test below.
const std::vector<std::string> kStopOrder = {"comm:unload",    "sec:unload",   "service:ShutdownLogging",
                                             "service:unload", "core:TermDLL", "core:unload"};

TEST_F(FrameFakes, FirstEngineStartsInOrderSecondOnlyCountsLastStopsInOrder) {
  RecordingEngine first, second;
  EXPECT_EQ(manager_->Initialize(&first), 1);
  EXPECT_EQ(Journal(), kStartOrder);
  EXPECT_EQ(manager_->GetInstallPath(), std::string(TOLVEX_FAKES_DIR) + "/");
  EXPECT_EQ(manager_->GetVersion(), "1.0.0.1");
  EXPECT_TRUE(CCoreServices::IsBound());
  EXPECT_TRUE(manager_->Services().IsBound());
  EXPECT_TRUE(manager_->ErrorTexts().IsLoaded());
  EXPECT_NE(manager_->GetCommServices(), nullptr);
  EXPECT_TRUE(IsWindowClassRegistered(kWindowClassName));

  ClearJournal();
  EXPECT_EQ(manager_->Initialize(&second), 1);
  EXPECT_EQ(manager_->EngineCount(), 2);
  EXPECT_EQ(manager_->Terminate(), 1);
  EXPECT_EQ(manager_->EngineCount(), 1);
  // One check covers two steps: the journal was last cleared before the second Initialize, so
  // neither that call nor the first Terminate may have reached a library.
  EXPECT_TRUE(Journal().empty()) << JournalText();
  EXPECT_NE(manager_->GetCommServices(), nullptr);

  EXPECT_EQ(manager_->Terminate(), 1);
  EXPECT_EQ(Journal(), kStopOrder);
  EXPECT_EQ(manager_->EngineCount(), 0);
  EXPECT_FALSE(IsWindowClassRegistered(kWindowClassName));
  // The transfer object ends with the last engine, so a pointer taken from GetCommServices earlier
  // must not be used after this point.
  EXPECT_EQ(manager_->GetCommServices(), nullptr);
  EXPECT_FALSE(manager_->Core().IsLoaded());
}

// The same manager object is started twice with the settings written in between. The first start
// reads none of them, so the values seen after the second one cannot be left over from it.
TEST_F(FrameFakes, NewEngineAfterFullStopStartsAgainAndRereadsTheRegistry) {
  RecordingEngine e;
  manager_->Initialize(&e);
  EXPECT_FALSE(manager_->IsDebugLoggingEnabled());
  EXPECT_EQ(manager_->GetTargetFolder(), "");
  manager_->Terminate();

  SetSetup("EnableDebugLogging", "yes");  // compared after upper-casing
  SetSetup("Target", "/opt/Tolvex");      // kept as written: it is a path
  {
    RegKey k;
    ASSERT_EQ(k.Create(RegRoot::HKLM, kSecurityKey), ERROR_SUCCESS);
    k.SetString("CreateableInstance", "Tolvex_VozaveVE.CryptEngine");
  }
  ClearJournal();
  EXPECT_EQ(manager_->Initialize(&e), 1);
  std::vector<std::string> j = Journal();
  // With the log on, its calls stand between the load lines. They are filtered out so that the
  // remaining order can be compared with the one of a start-up without a log.
  std::vector<std::string> calls;  // without the log's own calls
  for (const std::string& l : j)
    if (l.rfind("service:InitializeLogging", 0) != 0 && l.rfind("service:LogMessage", 0) != 0) calls.push_back(l);
  EXPECT_EQ(calls, kStartOrder);
  EXPECT_TRUE(manager_->IsDebugLoggingEnabled());
  EXPECT_EQ(manager_->GetTargetFolder(), "/opt/Tolvex");
  // This value comes back upper-cased, unlike the target folder above it, which keeps its case.
  EXPECT_EQ(manager_->GetCryptEngineProgId(), "TOLVEX_VOZAVEVE.CRYPTENGINE");

  // The first line after the settings opens the log, and is written itself.
  ASSERT_GE(j.size(), 6u);
  // Entries 0 to 4 are the start order up to sec:load, so the log opens after the message library
  // is loaded and before comm:load. A new call in the first steps shifts this index.
  EXPECT_EQ(j[5], "service:InitializeLogging Tolvex|1.0.0.1|" + clienttest::EngineLogFolder() + "/");
  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  // The long form starts with two hexadecimal parts, P and T, and ends with the method, file and
  // line in brackets. The line number is matched as \d+, so edits to Manager.cpp do not break the
  // test.
  const std::regex opened(R"(P[0-9A-F]+-T[0-9A-F]+\. \d{8}:\d\d:\d\d:\d\d  info: Logging enabled\. )"
                          R"(\[\(CManager::InitializeDebugLogging\)::Manager\.cpp:\d+\])");
  EXPECT_TRUE(std::regex_match(lines[0], opened)) << lines[0];
  EXPECT_NE(lines[1].find(" info: Successfully registered Tolvex Windows class. [(CManager::Initialize)::"),
            std::string::npos)
      << lines[1];
  // Without a security area the start-up takes the disabled path.
  EXPECT_NE(JournalText().find("No Security object was specified.  Security disabled."), std::string::npos);

  ClearJournal();
  manager_->Terminate();
  lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // The closing message has to be written while the log is still open, which makes it the last
  // LogMessage of the stop.
  EXPECT_NE(lines.back().find("Logging disabled."), std::string::npos);
  EXPECT_FALSE(manager_->IsDebugLoggingEnabled());
  EXPECT_EQ(manager_->IsDebugLogOpen(), 0);
}

TEST_F(FrameFakes, ShortFormWithoutTheSwitchDropsDebugOnlyLines) {
  RecordingEngine e;
  manager_->Initialize(&e);
  manager_->WriteDebugLogLine(kLogInfo, 0, "X::Y", "/src/a.cpp", 7, "dropped: log not open");
  // This opens the log without the registry switch. That combination gives the short form: no P
  // and T parts and no source position.
  manager_->SetDebugLogging(true);  // the engine's option 0
  ClearJournal();
  manager_->WriteDebugLogLine(kLogWarning, 0, "X::Y", "/src/a.cpp", 7, "kept");
  manager_->WriteDebugLogLine(kLogError, 1, "X::Y", "/src/a.cpp", 7, "debug only");
  manager_->WriteDebugLogLine(9, 0, "X::Y", "/src/a.cpp", 7, "no tag");
  std::vector<std::string> lines = LogLines();
  // Three calls leave two lines. The second call has 1 as its second argument, which marks it as
  // debug only, and the short form drops it.
  ASSERT_EQ(lines.size(), 2u) << JournalText();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{8}:\d\d:\d\d:\d\d  warn: kept)"))) << lines[0];
  // Level 9 is not a known one: the line is still written, but without a tag and with a single
  // space before the text, where a tagged line has two.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{8}:\d\d:\d\d:\d\d no tag)"))) << lines[1];
  manager_->SetDebugLogging(false);
  // Switching off closes the log at once and does not wait for Terminate.
  EXPECT_EQ(Journal().back(), "service:ShutdownLogging");
  manager_->Terminate();
}

TEST_F(FrameFakes, LongFormNamesTheSourceFileWithoutItsFolder) {
  SetSetup("EnableDebugLogging", "YES");
  RecordingEngine e;
  manager_->Initialize(&e);
  ClearJournal();
  // The second argument is 1 again, as in the line dropped by the test before. Here the registry
  // switch is on, so the line is written.
  manager_->WriteDebugLogLine(kLogError, 1, "CThing::Do", "/deep/folder/Thing.cpp", 42, "went wrong");
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" ERR!: went wrong [(CThing::Do)::Thing.cpp:42]"), std::string::npos) << lines[0];
  manager_->Terminate();
}

// The test uses a CCoreServices of its own, so the manager is never started and the journal holds
// this object's calls alone.
TEST_F(FrameFakes, CoreWithoutCloseCannotBeBoundAndEmptySlotsAreNeverCalled) {
  RecordingEngine e;
  CCoreServices core;
  EXPECT_EQ(core.LoadLibrary(ThisModule(), std::string(TOLVEX_FAKES_NOCLOSE_DIR) + "/"), codes::kExportMissing);
  // A failed binding does not unload the library. IsLoaded and IsBound therefore differ here, and
  // TermDLL is still needed to let the library go.
  EXPECT_TRUE(core.IsLoaded());
  EXPECT_FALSE(CCoreServices::IsBound());
  // Binding stopped at the missing name: InitDLL is not called.
  EXPECT_EQ(Journal(), std::vector<std::string>{"core:load"});

  // Exports bound before Translate_Close still work; those after it answer
  // without a call.
  void* reader = reinterpret_cast<void*>(0x10);
  EXPECT_EQ(core.Translate_Open(reader, "x.edi"), 0);
  EXPECT_EQ(core.EngineInstance(&e), static_cast<int32_t>(codes::kExportMissing));
  EXPECT_EQ(e.CoreHandle(), nullptr);
  void* made = nullptr;
  // A wrapper that cannot call leaves its out parameter alone, so the caller's null pointer stays
  // null.
  EXPECT_EQ(core.Translate_Init(&e, &made), static_cast<int32_t>(codes::kExportMissing));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(core.Translate_End(&e, reader), static_cast<int32_t>(codes::kExportMissing));
  // Queries answer 0 when their export is not bound. The error code would read as "open" here, or
  // as a huge progress value in the next call.
  EXPECT_EQ(core.Translate_IsOpen(reader), 0);
  EXPECT_EQ(core.Translate_GetProgress(reader), 0);
  EXPECT_EQ(core.Translate_SetProgressStep(reader, 5), static_cast<int32_t>(codes::kExportMissing));
  char version[30] = {};
  EXPECT_EQ(core.Translate_StandardVersion(reader, version), static_cast<int32_t>(codes::kExportMissing));
  core.Translate_StripCRLF(reader, 1);
  // Nine wrappers were called since the load, and only Translate_Open left a line.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"core:load", "core:Translate_Open"}));

  // TermDLL works on a half-bound core as well: it calls the export of that name and then unloads
  // the library.
  core.TermDLL();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"core:load", "core:Translate_Open", "core:TermDLL", "core:unload"}));
  EXPECT_FALSE(core.IsLoaded());
}

TEST_F(FrameFakes, MissingCoreFileLeavesEveryWrapperAnsweringWithoutACall) {
  RecordingEngine e;
  CCoreServices core;
  // A missing file answers 0, where a missing export answers kExportMissing. The result alone does
  // not show that no core is there; IsLoaded does.
  EXPECT_EQ(core.LoadLibrary(ThisModule(), TempDir() + "/no-such-folder/"), 0u);
  EXPECT_FALSE(core.IsLoaded());
  EXPECT_EQ(core.Translate_Open(nullptr, "x"), static_cast<int32_t>(codes::kExportMissing));
  EXPECT_EQ(core.Translate_NoMoreSegments(nullptr), 1);  // no reader loops on a missing core
  EXPECT_EQ(core.Translate_GetAgencyCode(nullptr), "");
  EXPECT_EQ(core.EngineTerminate(&e), 0);  // no handle: nothing to end
  // With nothing loaded TermDLL does nothing, so it may be called whatever LoadLibrary gave.
  core.TermDLL();
  EXPECT_TRUE(Journal().empty());
}

TEST_F(FrameFakes, CoreWrappersFollowTheirResultRules) {
  RecordingEngine e;
  ASSERT_EQ(manager_->Initialize(&e), 1);
  CCoreServices& core = manager_->Core();
  EXPECT_EQ(core.EngineInstance(&e), 0);
  EXPECT_NE(e.CoreHandle(), nullptr);
  // The core is handed the engine's number. It is the same number that LogExternalError later
  // takes to find the engine a report belongs to.
  EXPECT_EQ(Journal().back(), "core:EngineInstance " + std::to_string(e.EngineId()));
  EXPECT_EQ(core.Translate_GetAgencyCode(e.CoreHandle()), "");  // the fake leaves the pointer null
  // With a core present its own answer comes through, here 0. The 1 of the test before is given
  // only when there is nothing to call.
  EXPECT_EQ(core.Translate_NoMoreSegments(e.CoreHandle()), 0);
  EXPECT_EQ(core.EngineTerminate(&e), 0);
  // Clearing the handle is what makes the second EngineTerminate below harmless, as the wrapper
  // then has nothing to end.
  EXPECT_EQ(e.CoreHandle(), nullptr);
  EXPECT_EQ(Journal().back(), "core:EngineTerminate");
  ClearJournal();
  EXPECT_EQ(core.EngineTerminate(&e), 0);  // a second end calls nothing
  EXPECT_TRUE(Journal().empty());
  manager_->Terminate();
}

TEST_F(FrameFakes, MessageTextsAreCutTo4095Characters) {
  RecordingEngine e;
  manager_->Initialize(&e);
  int32_t severity = 1;
  std::string text;
  EXPECT_EQ(manager_->GetErrorText(12901, &severity, &text), 0u);
  // 4094 characters and the final z make 4095, so the cut keeps the last place that is allowed.
  // The result stays 0: a cut text is not told apart from a whole one.
  EXPECT_EQ(text, std::string(4094, 'a') + "z");
  EXPECT_EQ(manager_->GetErrorText(12902, &severity, &text), 0u);
  EXPECT_EQ(text, std::string(4095, 'b'));
  EXPECT_EQ(manager_->GetErrorText(12360, &severity, &text), 0u);
  EXPECT_EQ(text, "fake: %s not sent");
  manager_->Terminate();
}

TEST_F(FrameFakes, ExceptionAndSystemErrorLines) {
  RecordingEngine e;
  manager_->Initialize(&e);
  manager_->SetDebugLogging(true);
  ClearJournal();
  ErrorHandler(std::runtime_error("disk on fire"), "CThing::Work");
  LastErrorDescription("(CThing::Open) Failed to open", 2, "/src/deep/Thing.cpp", 77);
  // A file name without a folder is kept whole. 4242 has no system text, which makes the line end
  // right after the number and its space.
  LastErrorDescription("(CThing::Other) Failed", 4242, "Other.cpp", 1);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" ERR!: EXCEPTION[EDI]: (CThing::Work) General Exception. disk on fire"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" ERR!: Thing.cpp [77]. (CThing::Open) Failed to open: (2) The system cannot find the file "
                          "specified."),
            std::string::npos)
      << lines[1];
  // No system text for the code: nothing follows the prefix.
  EXPECT_TRUE(lines[2].ends_with(" ERR!: Other.cpp [1]. (CThing::Other) Failed: (4242) ")) << lines[2];
  manager_->Terminate();
}

// ---- transfer ----

class FrameFakesSend : public FrameFakes {
 protected:
  // The base SetUp comes first because it creates the manager. The journal is cleared last, which
  // removes the start-up lines and lets the tests compare whole journals.
  void SetUp() override {
    FrameFakes::SetUp();
    ASSERT_EQ(manager_->Initialize(&engine_), 1);
    comm_ = manager_->GetCommServices();
    ASSERT_NE(comm_, nullptr);
    ClearJournal();
  }
  // Terminate has to precede the base TearDown, which destroys the manager.
  void TearDown() override {
    manager_->Terminate();
    FrameFakes::TearDown();
  }
  RecordingEngine engine_;
  // Owned by the manager and valid until the last Terminate.
  CCommServices* comm_ = nullptr;
};

TEST_F(FrameFakesSend, RemoteNameIsTheFilesOwnNameForEachSend) {
  TransferSettings s;
  s.protocol = "ftp";  // upper-cased before the comparison
  s.userName = "edi";
  s.password = "pw";
  EXPECT_EQ(comm_->Send(&engine_, s, "host", "/out/first.x12", ""), 0);
  // The settings still have no remote name here. The name derived for the first send must not
  // stick to them, or second.x12 would arrive as first.x12.
  EXPECT_EQ(comm_->Send(&engine_, s, "host", "/out/second.x12", ""), 0);
  s.remoteName = "chosen.edi";
  EXPECT_EQ(comm_->Send(&engine_, s, "host", "/out/third.x12", ""), 0);
  s.remoteName.clear();
  s.protocol = "Http";
  EXPECT_EQ(comm_->Send(&engine_, s, "http://host/in", "/out/fourth.x12", ""), 0);
  // The fields start with local file, remote name, destination and user. The fifth is 1 for FTP
  // and 0 for HTTP, and HTTP passes the whole address as its destination.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"comm:PutFile /out/first.x12|first.x12|host|edi|1|2",
                                                 "comm:PutFile /out/second.x12|second.x12|host|edi|1|2",
                                                 "comm:PutFile /out/third.x12|chosen.edi|host|edi|1|2",
                                                 "comm:PutFile /out/fourth.x12|fourth.x12|http://host/in|edi|0|2"}));
  EXPECT_TRUE(engine_.reports.empty());
}

// The Send without engine and settings arguments works on the settings kept in the transfer
// object. The first send uses up once.edi, the second falls back to b.x12, and RemoteName then
// gives the name of the latest send.
TEST_F(FrameFakesSend, BindingSettingsNameTheRemoteFileForOneSendOnly) {
  comm_->Settings().protocol = "FTP";
  comm_->Settings().remoteName = "once.edi";
  EXPECT_EQ(comm_->Send("host", "/out/a.x12", ""), 0);
  EXPECT_EQ(comm_->Send("host", "/out/b.x12", ""), 0);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"comm:PutFile /out/a.x12|once.edi|host||1|2",
                                                 "comm:PutFile /out/b.x12|b.x12|host||1|2"}));
  EXPECT_EQ(comm_->RemoteName(), "b.x12");
}

TEST_F(FrameFakesSend, MailPassesAddressTypeAndOptionalAttachment) {
  TransferSettings s;
  // No protocol is set: default settings send by mail, with SMTP as the address type.
  s.subject = "Invoices";
  s.body = "Attached.";
  EXPECT_EQ(comm_->Send(&engine_, s, "edi@example.com", "/out/a.x12", "Partner"), 0);
  // The path is still passed to Send, but the library gets an empty file name and so mails the
  // text alone.
  s.mailWithoutFile = 1;
  EXPECT_EQ(comm_->Send(&engine_, s, "edi@example.com", "/out/a.x12", "Partner"), 0);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"comm:MailFile /out/a.x12|Partner|edi@example.com|SMTP|Invoices|Attached.",
                                      "comm:MailFile |Partner|edi@example.com|SMTP|Invoices|Attached."}));
}

TEST_F(FrameFakesSend, FailuresAreReportedWithTheirCodes) {
  struct Case {
    const char* protocol;
    const char* destination;
    uint32_t code;
    // The expected first insert of the report. For an unknown protocol it is the upper-cased name,
    // so "sftp" is reported as "SFTP".
    const char* argument;
  } cases[] = {
      {"SMTP", "", codes::kMailNoAddress, ""},   {"FTP", "", codes::kSendNoServer, ""},
      {"http", "", codes::kSendNoServer, ""},    {"sftp", "host", codes::kUnknownProtocol, "SFTP"},
      {"", "host", codes::kUnknownProtocol, ""},
  };
  for (const Case& c : cases) {
    // The engine is shared by all the cases, so its reports are cleared to let each case expect
    // exactly one.
    engine_.reports.clear();
    TransferSettings s;
    s.protocol = c.protocol;
    EXPECT_EQ(comm_->Send(&engine_, s, c.destination, "/out/a.x12", ""), static_cast<int32_t>(c.code)) << c.protocol;
    ASSERT_EQ(engine_.reports.size(), 1u) << c.protocol;
    EXPECT_EQ(engine_.reports[0].severity, 3);
    EXPECT_EQ(engine_.reports[0].code, c.code) << c.protocol;
    EXPECT_EQ(engine_.reports[0].t1, c.argument) << c.protocol;
  }
  EXPECT_TRUE(Journal().empty());  // nothing was sent

  // A transfer that fails: 0x80003048 with the file; an engine set not to
  // stop on errors gets the report and the send answers 0.
  setenv("TOLVEX_FAKE_COMM_RESULT", "4", 1);
  engine_.reports.clear();
  TransferSettings s;
  s.protocol = "FTP";
  s.password = "pw-SECRET-1";
  EXPECT_EQ(comm_->Send(&engine_, s, "host", "/out/a.x12", ""), static_cast<int32_t>(codes::kSendFailed));
  engine_.stopOnErrors = false;
  EXPECT_EQ(comm_->Send(&engine_, s, "host", "/out/a.x12", ""), 0);
  // Both sends filed a report. stopOnErrors changes only what Send answers, not whether the engine
  // is told.
  ASSERT_EQ(engine_.reports.size(), 2u);
  EXPECT_EQ(engine_.reports[0].code, codes::kSendFailed);
  EXPECT_EQ(engine_.reports[0].t1, "/out/a.x12");
}

// Two ways of failing are covered, a transfer that goes wrong and a protocol that is refused. The
// whole journal is searched, so the PutFile lines are checked along with the log lines.
TEST_F(FrameFakesSend, PasswordStaysOutOfTheLog) {
  manager_->SetDebugLogging(true);
  setenv("TOLVEX_FAKE_COMM_RESULT", "4", 1);
  TransferSettings s;
  s.protocol = "FTP";
  s.userName = "edi";
  s.password = "pw-SECRET-1";
  comm_->Send(&engine_, s, "host", "/out/a.x12", "");
  s.protocol = "SFTP";
  comm_->Send(&engine_, s, "host", "/out/a.x12", "");
  EXPECT_EQ(JournalText().find("pw-SECRET-1"), std::string::npos);
  // The four inserts are joined so that one search covers them all.
  for (const RecordingEngine::Report& r : engine_.reports)
    EXPECT_EQ((r.t1 + r.t2 + r.t3 + r.t4).find("pw-SECRET-1"), std::string::npos);
}

TEST_F(FrameFakesSend, ReportsOfTheFirstEngineStopWhenItIsGone) {
  // Sent without an engine: the first engine gets the report while it is
  // filed; once unfiled the send answers the code itself.
  manager_->RegisterEngine(&engine_);
  comm_->Settings().protocol = "SFTP";
  EXPECT_EQ(comm_->Send("host", "/out/a.x12", ""), static_cast<int32_t>(codes::kUnknownProtocol));
  EXPECT_EQ(engine_.reports.size(), 1u);
  // The engine must be unfiled before the fixture ends: a manager destroys the engines still filed
  // with it, and this one is a member of the fixture.
  manager_->UnregisterEngine(&engine_);
  EXPECT_EQ(comm_->Send("host", "/out/a.x12", ""), static_cast<int32_t>(codes::kUnknownProtocol));
  EXPECT_EQ(engine_.reports.size(), 1u);
}

// ---- the core's report exports, the engine map, notifications ----

TEST_F(FrameFakes, CoreReportsReachOnlyTheEngineTheContextNames) {
  RecordingEngine a, b;
  manager_->Initialize(&a);
  manager_->RegisterEngine(&a);
  manager_->RegisterEngine(&b);
  // The first argument picks the engine, and the answer is the code when one is found. The null
  // insert has to arrive as an empty text, because a std::string cannot be built from null.
  EXPECT_EQ(LogExternalError(b.EngineId(), 2, "CTranslator::Read", "reader.cpp", 12, 0x40002FC5u, "one", nullptr,
                             "three", ""),
            0x40002FC5);
  ASSERT_EQ(b.reports.size(), 1u);
  EXPECT_TRUE(a.reports.empty());
  EXPECT_EQ(b.reports[0].severity, 2);
  EXPECT_EQ(b.reports[0].method, "CTranslator::Read");
  EXPECT_EQ(b.reports[0].t1, "one");
  EXPECT_EQ(b.reports[0].t2, "");
  EXPECT_EQ(b.reports[0].t3, "three");
  EXPECT_EQ(LogExternalError(0, 3, "m", "f", 1, 12359, "", "", "", ""), 0);  // no engine under 0
  manager_->UnregisterEngine(&b);
  // The number of an engine that has been unfiled finds nothing: the answer is 0 and its report
  // count stays at 1.
  EXPECT_EQ(LogExternalError(b.EngineId(), 3, "m", "f", 1, 12359, "", "", "", ""), 0);
  EXPECT_EQ(b.reports.size(), 1u);

  manager_->SetDebugLogging(true);
  ClearJournal();
  // This export takes no engine number, only a level, and writes to the log. Level 3 comes out as
  // "warn".
  LogExternalString(3, 0, "CCore::Op", "core.cpp", 5, "from the core");
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_NE(LogLines()[0].find(" warn: from the core"), std::string::npos);
  manager_->UnregisterEngine(&a);
  manager_->Terminate();

  SetTheManager(nullptr);
  // The core may still report when no manager is current. Both exports must cope with that: one
  // answers 0, the other drops its line.
  EXPECT_EQ(LogExternalError(a.EngineId(), 3, "m", "f", 1, 12359, "", "", "", ""), 0);
  LogExternalString(1, 0, "m", "f", 1, "dropped");
}

TEST_F(FrameFakes, DestructionDestroysEnginesStillFiled) {
  RecordingEngine e;
  manager_->RegisterEngine(&e);
  SetTheManager(nullptr);
  // The engine lives on the stack and is not deleted; the recording engine just notes the call in
  // its flag. TearDown afterwards finds an empty pointer, and resetting that does nothing.
  manager_.reset();
  EXPECT_TRUE(e.destroyed);
}

TEST_F(FrameFakes, WindowProcedureFiresNotificationsAndFreesTheRecord) {
  RecordingEngine e;
  // The record is made with new because the window procedure takes ownership and deletes it. The
  // test must not touch it after the call.
  auto* record = new NotificationRecord{7, 8, "text one", "text two"};
  EXPECT_EQ(ManagerWindowProc(3034, record, &e), 0);
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_EQ(e.notes[0].message, 3034);
  EXPECT_EQ(e.notes[0].value1, 7);
  EXPECT_EQ(e.notes[0].text2, "text two");
  EXPECT_EQ(ManagerWindowProc(3025, new NotificationRecord{}, nullptr), 0);  // freed without an engine
  // A message that is not a notification carries no record. It is answered with 0 and the count
  // below stays at 1.
  EXPECT_EQ(ManagerWindowProc(15, nullptr, &e), 0);
  EXPECT_EQ(e.notes.size(), 1u);
}

TEST_F(FrameFakes, WindowClassNameIsRegisteredOncePerProcess) {
  uint16_t atom = 0;
  ASSERT_EQ(RegisterWindowClass("FrameTestClass", &atom), ERROR_SUCCESS);
  EXPECT_NE(atom, 0);
  // Names are compared without regard to case, so this is the same class and is refused with 1410.
  EXPECT_EQ(RegisterWindowClass("frametestclass", &atom), 1410u);
  // The name is given back because registrations last as long as the process; if it stayed, a
  // repeated run of this test in one process would fail.
  EXPECT_TRUE(UnregisterWindowClass("FrameTestClass"));
  EXPECT_FALSE(UnregisterWindowClass("FrameTestClass"));
}

}  // namespace
