// MailFile against a real local SMTP sink; credentials from a netrc file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "ServerProcess.h"
#include "TolvexComm.h"
#include "platform/net/mail.h"
#include "platform/registry/registry.h"

using namespace commtest;

namespace {

// The sink is started with this login pair and SetUp writes the same pair to the netrc file. The
// tests for absent and wrong credentials change only the netrc side.
constexpr const char* kNetrcLogin = "mailer";
constexpr const char* kNetrcPassword = "m41l-s3cret";
// Expected when the profile itself can't be used: it is absent, or its URL carries credentials.
constexpr uint32_t kLogonFailed = 0x80040111u;

// The registry calls return 0 on success, so true means that the key and both values were written.
// Tests call this again after SetUp to point the profile at another server.
bool SetProfile(const std::string& smtpUrl, const std::string& from) {
  tolvex::RegKey key;
  if (key.Create(tolvex::RegRoot::HKLM, tolvex::mail::kMailProfileKey) != 0) return false;
  return key.SetString("SmtpUrl", smtpUrl) == 0 && key.SetString("From", from) == 0;
}

void DeleteProfile() { tolvex::RegDeleteKey(tolvex::RegRoot::HKLM, tolvex::mail::kMailProfileKey); }

}  // namespace

// One sink process serves the whole suite and puts each message it accepts in a folder of its own
// under out_. HOME, the profile and the attachment folder are set up anew for each test. Since
// messages pile up over the suite, a test recognizes its own by comparing with the count taken in
// SetUp.
class CommMail : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = MakeTempDir("comm-smtp-out");
    std::string err;
    std::string auth = std::string(kNetrcLogin) + ":" + kNetrcPassword;
    auto* server = new ServerProcess;
    if (!server->Start("smtp_sink.py", {"--out", out_, "--auth", auth}, &err)) {
      delete server;
      FAIL() << err;
    }
    // Set only after a successful start. After a failed one server_ stays null, and the first
    // assertion of SetUp stops each test before it asks for the address.
    server_ = server;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    // The value is copied because setenv may invalidate the pointer from getenv. hadHome_ tells an
    // unset HOME from an empty one, which the saved string alone can't.
    const char* home = getenv("HOME");
    savedHome_ = home ? home : "";
    hadHome_ = home != nullptr;
    home_ = MakeTempDir("comm-home");
    setenv("HOME", home_.c_str(), 1);
    // A netrc entry is chosen by machine name, so this one applies only while the host in the SMTP
    // URL is 127.0.0.1.
    std::string netrc =
        "machine 127.0.0.1\n  login " + std::string(kNetrcLogin) + "\n  password " + kNetrcPassword + "\n";
    ASSERT_TRUE(WriteFile(home_ + "/.netrc", netrc));
    chmod((home_ + "/.netrc").c_str(), 0600);
    ASSERT_TRUE(SetProfile("smtp://" + server_->Address(), "tolvex@example.test"));
    files_ = MakeTempDir("comm-mail-files");
    // Messages of earlier tests are still in out_; NewMessage measures against this number.
    before_ = Messages().size();
  }
  void TearDown() override {
    if (hadHome_)
      setenv("HOME", savedHome_.c_str(), 1);
    else
      unsetenv("HOME");
    DeleteProfile();
  }

  static std::vector<std::string> Messages() {
    std::vector<std::string> m;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    for (auto& n : ListDir(out_))
      if (n.rfind("msg-", 0) == 0) m.push_back(n);
    // Sorted by the number after the four characters of "msg-": as text, msg-10 would come before
    // msg-9 and back() would give the wrong message.
    std::sort(m.begin(), m.end(),
              [](const std::string& a, const std::string& b) { return atoi(a.c_str() + 4) < atoi(b.c_str() + 4); });
    return m;
  }
  // The folder of the message sent last, "" when no new message came.
  std::string NewMessage() const {
    auto m = Messages();
    // Exactly one more is required, so a mail delivered twice also gives "" and fails the tests
    // that expect a message.
    if (m.size() != before_ + 1) return "";
    return out_ + "/" + m.back();
  }

  static std::string out_;
  static ServerProcess* server_;
  std::string home_, savedHome_, files_;
  bool hadHome_ = false;
  size_t before_ = 0;
};
std::string CommMail::out_;
ServerProcess* CommMail::server_ = nullptr;

TEST_F(CommMail, MessageArrivesWithSubjectBodyRecipientAndAttachment) {
  // 71681 bytes, an odd number above 64 KiB: an attachment cut off or rounded to a block size
  // would not compare equal.
  std::string data = TestBytes(70 * 1024 + 1, 3);
  std::string file = files_ + "/ORDERS 0001.edi";
  ASSERT_TRUE(WriteFile(file, data));
  std::string body = "Please find the interchange attached.\r\nSecond line.\r\n";
  // The address type is in lower case here and in upper case in the other tests; both spellings
  // have to be accepted.
  ASSERT_EQ(MailFile(file.c_str(), "Trading Partner", "partner@example.test", "smtp", "Interchange 0001", body.c_str()),
            0);
  EXPECT_EQ(LastErrorCode(), 0u);
  std::string msg = NewMessage();
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(ReadFile(msg + "/subject"), "Interchange 0001");
  EXPECT_EQ(ReadFile(msg + "/rcpt_tos"), "partner@example.test");
  EXPECT_EQ(ReadFile(msg + "/mail_from"), "tolvex@example.test");
  EXPECT_EQ(ReadFile(msg + "/to"), "Trading Partner <partner@example.test>");
  EXPECT_EQ(ReadFile(msg + "/from"), "tolvex@example.test");
  EXPECT_EQ(ReadFile(msg + "/body"), body);
  ASSERT_EQ(ListDir(msg + "/attachments").size(), 1u);
  EXPECT_EQ(ReadFile(msg + "/attachments/ORDERS 0001.edi"), data);
  // The login must be used for the SMTP session only and leave no trace in the message.
  EXPECT_EQ(ReadFile(msg + "/raw.eml").find(kNetrcPassword), std::string::npos);
}

TEST_F(CommMail, EmptyAttachmentPathSendsWithoutAttachment) {
  ASSERT_EQ(MailFile("", "", "partner@example.test", "SMTP", "No file", "Just text"), 0);
  std::string msg = NewMessage();
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(ReadFile(msg + "/subject"), "No file");
  EXPECT_EQ(ReadFile(msg + "/body"), "Just text");
  EXPECT_TRUE(ListDir(msg + "/attachments").empty());
}

TEST_F(CommMail, EightBitTextKeepsItsBytes) {
  std::string subject = "Rechnung f\xC3\xBCr M\xC3\xA4rz \xE2\x80\x93 " + std::string(80, 'x');  // long, folded
  // The literal is split before the "e" because a hex escape takes every hex digit that follows:
  // \x9Fe would be read as one value too large for a char. The equals sign and the 200 y's are
  // text that a mail encoding may have to escape or wrap, and none of that may show in the
  // received body.
  std::string body =
      "Gr\xC3\xBC\xC3\x9F"
      "e\nline two has = and a very long tail " +
      std::string(200, 'y') + "\n";
  ASSERT_EQ(MailFile("", "M\xC3\xBCller, \"Ops\"", "partner@example.test", "SMTP", subject.c_str(), body.c_str()), 0);
  std::string msg = NewMessage();
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(ReadFile(msg + "/subject"), subject);
  EXPECT_EQ(ReadFile(msg + "/body"), body);
  // A comma separates addresses in this header, so the name has to arrive quoted, with its own
  // quotes escaped by backslashes. The plain name in the first test arrives without quotes.
  EXPECT_EQ(ReadFile(msg + "/to"), "\"M\xC3\xBCller, \\\"Ops\\\"\" <partner@example.test>");
}

TEST_F(CommMail, HeaderInjectionStaysInsideTheSubject) {
  ASSERT_EQ(MailFile("", "", "partner@example.test", "SMTP", "Hi\r\nBcc: victim@example.test", "x"), 0);
  std::string msg = NewMessage();
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(ReadFile(msg + "/rcpt_tos"), "partner@example.test");
  std::string raw = ReadFile(msg + "/raw.eml");
  // The line break must not survive in front of "Bcc:", or the rest of the subject would be a
  // header of its own. The check after it makes sure that the text is kept and not dropped.
  EXPECT_EQ(raw.find("\r\nBcc:"), std::string::npos);
  EXPECT_NE(ReadFile(msg + "/subject").find("Bcc: victim"), std::string::npos);
}

TEST_F(CommMail, NoProfileIsALogonFailure) {
  DeleteProfile();
  EXPECT_EQ(MailFile("", "", "partner@example.test", "SMTP", "s", "b"), -1);
  EXPECT_EQ(LastErrorCode(), kLogonFailed);
  EXPECT_TRUE(NewMessage().empty());
}

TEST_F(CommMail, CredentialsInTheProfileAreRefused) {
  // The sink would accept this login, so the failure has to come from how MailFile treats the URL
  // and not from the server.
  ASSERT_TRUE(
      SetProfile("smtp://mailer:" + std::string(kNetrcPassword) + "@" + server_->Address(), "tolvex@example.test"));
  EXPECT_EQ(MailFile("", "", "partner@example.test", "SMTP", "s", "b"), -1);
  EXPECT_EQ(LastErrorCode(), kLogonFailed);
  EXPECT_TRUE(NewMessage().empty());
}

// The recipient case comes first because it relies on the netrc file from SetUp, which the later
// steps remove and then replace.
TEST_F(CommMail, RefusedSendsAreFailures) {
  // The server refuses the recipient.
  EXPECT_EQ(MailFile("", "", "rejected@example.test", "SMTP", "s", "b"), -1);
  EXPECT_EQ(LastErrorCode(), 12003u);
  // No credentials: the server refuses to take mail.
  unlink((home_ + "/.netrc").c_str());
  EXPECT_EQ(MailFile("", "", "partner@example.test", "SMTP", "s", "b"), -1);
  EXPECT_NE(LastErrorCode(), 0u);
  // Wrong credentials.
  ASSERT_TRUE(WriteFile(home_ + "/.netrc", "machine 127.0.0.1 login mailer password wrong\n"));
  EXPECT_EQ(MailFile("", "", "partner@example.test", "SMTP", "s", "b"), -1);
  EXPECT_EQ(LastErrorCode(), 12015u);
  EXPECT_TRUE(NewMessage().empty());
}

TEST_F(CommMail, UnusableArgumentsAreRefusedBeforeSending) {
  // The profile and the sink are in order for all cases, so each failure comes from the arguments.
  // The long address, for instance, has 250 + 7 = 257 characters.
  struct Case {
    const char* what;
    std::string attachment, address, type;
    uint32_t code;
  } cases[] = {
      {"missing attachment", files_ + "/none.edi", "partner@example.test", "SMTP", 2},
      {"no address", "", "", "SMTP", static_cast<uint32_t>(tolvex::mail::MAPI_E_NO_RECIPIENTS)},
      {"address with a line break", "", "a@b.test\r\nRCPT TO:<x@y.test>", "SMTP", 87},
      {"other address type", "", "partner@example.test", "X400", 87},
      {"over-long address", "", std::string(250, 'a') + "@b.test", "SMTP", 87},
      {"over-long attachment path", files_ + "/" + std::string(5000, 'f'), "partner@example.test", "SMTP", 87},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailFile(c.attachment.c_str(), "", c.address.c_str(), c.type.c_str(), "s", "b"), -1) << c.what;
    EXPECT_EQ(LastErrorCode(), c.code) << c.what;
  }
  EXPECT_TRUE(NewMessage().empty());
}

TEST_F(CommMail, UnreachableServerIsQuick) {
  ClosedPort closed;
  ASSERT_TRUE(SetProfile("smtp://127.0.0.1:" + std::to_string(closed.port()), "tolvex@example.test"));
  // A steady clock isn't moved by changes of the system time. The limit of 40 seconds holds for
  // both attempts together.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MailFile("", "", "partner@example.test", "SMTP", "s", "b"), -1);
  EXPECT_EQ(LastErrorCode(), 12029u);
  // The .invalid domain is reserved and never resolves, so this attempt fails at the name lookup
  // and the one before at the connection.
  ASSERT_TRUE(SetProfile("smtp://no-such-host.invalid", "tolvex@example.test"));
  EXPECT_EQ(MailFile("", "", "partner@example.test", "SMTP", "s", "b"), -1);
  EXPECT_EQ(LastErrorCode(), 12007u);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 40.0);
}
