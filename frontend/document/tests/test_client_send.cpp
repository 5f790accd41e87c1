// The document's sender as the file manager drives it: settings chosen and
// applied, then the loaded file sent to an FTP and an HTTP server on
// 127.0.0.1 (the transfer library's test servers); a changed file goes out
// as written, under its own name.
#include <sys/stat.h>

#include <filesystem>

#include "DocumentClient.h"
#include "ServerProcess.h"
#include "platform/net/mail.h"
#include "platform/registry/registry.h"

namespace doctest {
namespace {

namespace fs = std::filesystem;

// The FTP server starts with this pair and the tests pass it back to Send, so both sides read the
// same constants.
constexpr const char* kFtpUser = "edi";
constexpr const char* kFtpPassword = "s3nd-pa55";
// The mail pair goes both to the sink's --auth option and into the .netrc file, and the two must
// agree for the mail to be accepted.
constexpr const char* kMailLogin = "mailer";
constexpr const char* kMailPassword = "m41l-s3cret";

// The three servers and their folders live for the whole suite, while each test gets its own
// document object and event recorder. Files received in one test therefore stay there for the
// next, which is why the tests send under different file names.
class ClientSend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ftpRoot_ = commtest::MakeTempDir("document-ftp-root");
    httpRoot_ = commtest::MakeTempDir("document-http-root");
    std::string err;
    ftp_ = new commtest::ServerProcess;
    // The log is written beside the root folder, not in it, so it is never among the files the
    // server received.
    if (!ftp_->Start("ftp_server.py",
                     {"--root", ftpRoot_, "--user", kFtpUser, "--password", kFtpPassword, "--log", ftpRoot_ + ".log"},
                     &err))
      FAIL() << err;
    // FAIL returns from this function at once, so a server that does not start leaves the later
    // pointers null and SetUp stops on them.
    http_ = new commtest::ServerProcess;
    if (!http_->Start("http_server.py", {"--root", httpRoot_}, &err)) FAIL() << err;
    mailOut_ = commtest::MakeTempDir("document-smtp-out");
    smtp_ = new commtest::ServerProcess;
    if (!smtp_->Start("smtp_sink.py", {"--out", mailOut_, "--auth", std::string(kMailLogin) + ":" + kMailPassword},
                      &err))
      FAIL() << err;
    // The mail profile and the credentials of the sink, as the transfer
    // library's own tests set them (HOME stays on the test's folder).
    const std::string home = commtest::MakeTempDir("document-home");
    setenv("HOME", home.c_str(), 1);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the mode is changed and before anything reads it.
    std::ofstream(home + "/.netrc") << "machine 127.0.0.1\n  login " << kMailLogin << "\n  password " << kMailPassword
                                    << "\n";
    chmod((home + "/.netrc").c_str(), 0600);
    tolvex::RegKey key;
    // Each registry call gives 0 on success, and the chain stops at the first one that does not.
    if (key.Create(tolvex::RegRoot::HKLM, tolvex::mail::kMailProfileKey) != 0 ||
        key.SetString("SmtpUrl", "smtp://" + smtp_->Address()) != 0 ||
        key.SetString("From", "tolvex@example.test") != 0)
      FAIL() << "no mail profile";
  }
  static void TearDownTestSuite() {
    delete ftp_;
    delete http_;
    delete smtp_;
    ftp_ = http_ = smtp_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    ASSERT_NE(ftp_, nullptr);
    ASSERT_NE(http_, nullptr);
    ASSERT_NE(smtp_, nullptr);
    ASSERT_TRUE(RegisterServers());
    ASSERT_TRUE(document.CreateDispatch(kDocumentProgId));
    recorder = ole::MakeObject<Recorder>();
    ASSERT_EQ(ole::ConnectionAdvise(document.get(), kDocumentEventsIid, recorder.get(), true, &cookie), S_OK);
  }
  void TearDown() override {
    // The recorder is disconnected while the document is still held, because the call needs both
    // objects and the cookie SetUp received. The document is released before unused libraries are
    // freed, so it no longer keeps its own library in use.
    ole::ConnectionUnadvise(document.get(), kDocumentEventsIid, recorder.get(), true, cookie);
    document.ReleaseDispatch();
    ole::FreeUnusedLibraries();
  }
  int32_t Load(const std::string& file) {
    // The order matters: the document is prepared, then given its guideline, then told to load.
    // The temporary driver lets go of the returned guideline object straight away.
    document.Call<int32_t>(kDocBeforeLoad);
    DispatchDriver(
        document.Call<ComPtr<ole::Dispatch>>(kDocUseGuideline, kCorpus + "/sef/eidx/ain4010x.sef", int32_t(0)));
    return document.Call<int32_t>(kDocLoad, file);
  }
  // The file manager's send: settings chosen, filled, applied, then sent.
  int32_t Send(tolvex::DispId protocol, const std::string& user, const std::string& password,
               const std::string& address) {
    DispatchDriver sender(document.Call<ComPtr<ole::Dispatch>>(kDocSender));
    DispatchDriver settings(sender.Call<ComPtr<ole::Dispatch>>(kSenderSettings));
    settings.Call(protocol);
    settings.Put(kSettingsUser, user);
    settings.Put(kSettingsPassword, password);
    settings.Put(kSettingsAddress, address);
    // A failed apply is recorded but does not stop the helper, so the result of the send is still
    // returned to the test.
    EXPECT_EQ(settings.Call<int32_t>(kSettingsApply, Variant("")), 1);
    return sender.Call<int32_t>(kSenderSend);
  }

  static std::string ftpRoot_, httpRoot_, mailOut_;
  static commtest::ServerProcess *ftp_, *http_, *smtp_;
  DispatchDriver document;
  ComPtr<Recorder> recorder;
  uint32_t cookie = 0;
};

std::string ClientSend::ftpRoot_, ClientSend::httpRoot_, ClientSend::mailOut_;
commtest::ServerProcess *ClientSend::ftp_ = nullptr, *ClientSend::http_ = nullptr, *ClientSend::smtp_ = nullptr;

TEST_F(ClientSend, TheLoadedFileGoesToAnFtpAndAnHttpServer) {
  const std::string file = std::string(getenv("TOLVEX_TEST_TMP")) + "/outgoing.edi";
  fs::copy_file(kCorpus + "/edi/x12/simple810.edi", file, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Load(file), 1);
  EXPECT_EQ(Send(kSettingsFtp, kFtpUser, kFtpPassword, ftp_->Address()), 1);
  EXPECT_EQ(Slurp(ftpRoot_ + "/outgoing.edi"), Slurp(file));
  EXPECT_EQ(Send(kSettingsHttp, "", "", http_->Address()), 1);
  EXPECT_EQ(Slurp(httpRoot_ + "/outgoing.edi"), Slurp(file));
  // By mail: the address only; the file goes as the attachment.
  EXPECT_EQ(Send(kSettingsSmtp, "", "", "partner@example.test"), 1);
  const std::vector<std::string> mails = commtest::ListDir(mailOut_);
  // This must stop the test on failure, since mails[0] is read next. One mail is expected because
  // no other test here sends by SMTP.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(Slurp(mailOut_ + "/" + mails[0] + "/rcpt_tos"), "partner@example.test");
  EXPECT_EQ(Slurp(mailOut_ + "/" + mails[0] + "/attachments/outgoing.edi"), Slurp(file));
  // A wrong password is a failure, told as a severe event.
  recorder->events.clear();
  // The same server accepted the right password above, so the 0 comes from the password alone.
  EXPECT_EQ(Send(kSettingsFtp, kFtpUser, "wrong", ftp_->Address()), 0);
  const std::vector<Event> severe = recorder->Notes(kSevere);
  ASSERT_FALSE(severe.empty());
  // The password used is the word "wrong" itself, so the event text may not contain that word for
  // any reason.
  EXPECT_EQ(severe.front().text.find("wrong"), std::string::npos) << "the password is not told";
}

TEST_F(ClientSend, AChangedFileIsSentAsWritten) {
  const std::string file = std::string(getenv("TOLVEX_TEST_TMP")) + "/changed.edi";
  fs::copy_file(kCorpus + "/edi/x12/simple810.edi", file, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Load(file), 1);
  // Segments count from 1 here: ISA, GS and ST come before BIG. The tag check stops the test if
  // the index points elsewhere.
  DispatchDriver big(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, 4));
  ASSERT_EQ(big.Get<std::string>(kSegTag), "BIG");
  // Element 2 is the one after the date, so the segment becomes BIG*19971211*SENT-1, the text
  // looked for in the sent file.
  DispatchDriver(big.Get<ComPtr<ole::Dispatch>>(kSegElement, 2)).Put(kElemValue, Variant("SENT-1"));
  EXPECT_EQ(Send(kSettingsFtp, kFtpUser, kFtpPassword, ftp_->Address()), 1);
  const std::string sent = Slurp(ftpRoot_ + "/changed.edi");
  EXPECT_NE(sent.find("BIG*19971211*SENT-1"), std::string::npos) << sent.substr(0, 300);
  EXPECT_EQ(Slurp(file), Slurp(kCorpus + "/edi/x12/simple810.edi")) << "the file read stays as it was";
  // Nothing of the send is left in the temporary folder.
  EXPECT_EQ(Slurp(file).find("SENT-1"), std::string::npos);
}

}  // namespace
}  // namespace doctest
