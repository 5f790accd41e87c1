// The mail layer: profile and log-on, checks of the message fields, header
// encoding. Sending is tested with a real SMTP server by the transfer library.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/mail.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::mail;

namespace {

class MailProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { RegUseMemoryStore(true); }
  void TearDown() override { RegUseMemoryStore(false); }
  void SetProfile(const std::string& url, const std::string& from) {
    RegKey k;
    ASSERT_EQ(k.Create(RegRoot::HKLM, kMailProfileKey), 0u);
    ASSERT_EQ(k.SetString("SmtpUrl", url), 0u);
    ASSERT_EQ(k.SetString("From", from), 0u);
  }
};

}  // namespace

TEST_F(MailProfileTest, LogonNeedsAUsableProfile) {
  MailSession s;
  EXPECT_EQ(s.Logon(), MAPI_E_LOGON_FAILED);
  EXPECT_FALSE(s.LoggedOn());
  EXPECT_EQ(s.Submit(MailMessage{}), MAPI_E_LOGON_FAILED);

  struct {
    const char* url;
    const char* from;
    HResult expected;
  } cases[] = {
      {"smtp://mail.example.test", "edi@example.test", S_OK},
      {"smtps://mail.example.test:465", "edi@example.test", S_OK},
      {"smtp://relay@mail.example.test", "edi@example.test", S_OK},  // a netrc login name
      {"smtp://relay:secret@mail.example.test", "edi@example.test", MAPI_E_LOGON_FAILED},
      {"http://mail.example.test", "edi@example.test", MAPI_E_LOGON_FAILED},
      {"", "edi@example.test", MAPI_E_LOGON_FAILED},
      {"smtp://mail.example.test", "", MAPI_E_LOGON_FAILED},
      {"smtp://mail.example.test", "Edi <edi@example.test>", MAPI_E_LOGON_FAILED},
  };
  for (auto& c : cases) {
    SetProfile(c.url, c.from);
    EXPECT_EQ(s.Logon(), c.expected) << c.url << " " << c.from;
    EXPECT_EQ(s.LoggedOn(), c.expected == S_OK);
  }
  SetProfile("  smtp://mail.example.test  ", " edi@example.test ");
  ASSERT_EQ(s.Logon(), S_OK);
  EXPECT_EQ(s.profile().smtpUrl, "smtp://mail.example.test");
  s.Logoff();
  EXPECT_FALSE(s.LoggedOn());
}

TEST_F(MailProfileTest, UnusableMessagesAreRefusedBeforeSending) {
  MailSession s;
  ASSERT_EQ(s.Logon(MailProfile{"smtp://127.0.0.1:1", "edi@example.test"}), S_OK);
  MailMessage m;
  m.recipientAddress = "";
  EXPECT_EQ(s.Submit(m), MAPI_E_NO_RECIPIENTS);
  m.recipientAddress = "partner@example.test";
  m.addressType = "FAX";
  EXPECT_EQ(s.Submit(m), MAPI_E_INVALID_PARAMETER);
  m.addressType = "smtp";
  m.attachmentPath = "/no/such/file.edi";
  EXPECT_EQ(s.Submit(m), HResultFromWin32(2));
  EXPECT_EQ(s.lastError(), 2u);
  m.attachmentPath.clear();
  m.recipientName = std::string(kMaxDisplayNameLength + 1, 'n');
  EXPECT_EQ(s.Submit(m), MAPI_E_INVALID_PARAMETER);
}

TEST(MailText, Addresses) {
  struct {
    const char* address;
    bool ok;
  } cases[] = {
      {"a@b.test", true},
      {"first.last+tag@example.test", true},
      {"", false},
      {"nobody", false},
      {"@b.test", false},
      {"a@", false},
      {"a@b@c", false},
      {"a b@c.test", false},
      {"a@b.test\r\nX", false},
      {"<a@b.test>", false},
      {"a,b@c.test", false},
      {"\"a\"@b.test", false},
      {"m\xC3\xBC@b.test", false},
  };
  for (auto& c : cases) EXPECT_EQ(IsUsableAddress(c.address), c.ok) << c.address;
  EXPECT_FALSE(IsUsableAddress(std::string(250, 'a') + "@b.test"));
}

TEST(MailText, HeaderEncoding) {
  EXPECT_EQ(EncodeHeaderText("Interchange 0001"), "Interchange 0001");
  EXPECT_EQ(EncodeHeaderText(""), "");
  EXPECT_EQ(EncodeHeaderText("f\xC3\xBCr"), "=?utf-8?B?ZsO8cg==?=");
  EXPECT_EQ(EncodeHeaderText("f\xFCr"), "=?iso-8859-1?B?Zvxy?=");
  std::string injected = EncodeHeaderText("Hi\r\nBcc: x@y.test");
  EXPECT_EQ(injected.rfind("=?us-ascii?B?", 0), 0u);
  EXPECT_EQ(injected.find('\n'), std::string::npos);
  EXPECT_EQ(EncodeHeaderText("=?utf-8?B?eA==?=").rfind("=?us-ascii?B?", 0), 0u);  // not taken as encoded

  // Long text: folded words of at most 75 characters, characters never split.
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "\xC3\xA4";
  std::string folded = EncodeHeaderText(longText + std::string(900, 'x'));
  size_t start = 0;
  while (start < folded.size()) {
    size_t end = folded.find("\r\n ", start);
    std::string word = folded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(word.size(), 75u) << word;
    EXPECT_EQ(word.rfind("=?utf-8?B?", 0), 0u) << word;
    if (end == std::string::npos) break;
    start = end + 3;
  }
}

TEST(MailText, DisplayNamesAndCharsets) {
  EXPECT_EQ(EncodeDisplayName("Trading Partner"), "Trading Partner");
  EXPECT_EQ(EncodeDisplayName("Partner, Inc. \"EDI\""), "\"Partner, Inc. \\\"EDI\\\"\"");
  EXPECT_EQ(EncodeDisplayName("M\xC3\xBCller").rfind("=?utf-8?B?", 0), 0u);
  EXPECT_EQ(CharsetOf("plain"), "");
  EXPECT_EQ(CharsetOf("gr\xC3\xBC\xC3\x9F"), "utf-8");
  EXPECT_EQ(CharsetOf("gr\xFC\xDF"), "iso-8859-1");
  EXPECT_EQ(CharsetOf("\xC0\x80"), "iso-8859-1");      // overlong form
  EXPECT_EQ(CharsetOf("\xED\xA0\x80"), "iso-8859-1");  // surrogate
  EXPECT_EQ(CharsetOf("\xE2\x82"), "iso-8859-1");      // cut short
}
