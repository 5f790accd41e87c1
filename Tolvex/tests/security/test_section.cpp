// X12.58 security of a section through its own interface: the element map
// and codes, the plain form, refusals, and encryption and authentication by
// the real crypt engine (two machines, as in the crypt engine's tests).
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/security/Security.h"
#include "Tolvex/security/SecurityManager.h"
#include "Tolvex/tests/support/RecordingEngine.h"
#include "Tolvex/tests/support/UnitTestHost.h"
#include "crypt/tests/crypt_client_fixture.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::crypt::testing;
using tolvex::engine::testing::UnitTestHost;

namespace {

using E = UnitTestHost::E;

// A host whose guideline knows ST/SE, GS/GE and both security pairs.
struct Host : UnitTestHost {
  // Each element is given by its id, type, and least and greatest length. The values used by
  // Section below fit these limits, such as "850" for element 143 with exactly 3 characters.
  Host() {
    ctx.breakOnErrors = true;
    Segment("ST", {{"143", "AN", 3, 3}, {"329", "AN", 4, 9}});
    Segment("SE", {{"96", "N0", 1, 10}, {"329", "AN", 4, 9}});
    Segment("GS", {{"479", "AN", 2, 2}, {"28", "N0", 1, 9}});
    Segment("GE", {{"97", "N0", 1, 6}, {"28", "N0", 1, 9}});
    // Composites C031 and C032 stand as simple elements here (component 1 is
    // the element itself).
    const std::vector<E> pairOne = {{"990", "AN", 2, 2},   {"824", "AN", 1, 64}, {"825", "AN", 1, 64},
                                    {"995", "AN", 1, 64},  {"992", "AN", 1, 64}, {"1031", "AN", 1, 64},
                                    {"1032", "AN", 1, 64}, {"995", "AN", 1, 64}, {"996", "AN", 1, 64}};
    // The second pair is the first with two elements added, and the order of the inserts counts:
    // 1000 goes to the front, then index 6 is counted in the longer list and puts 1001 before
    // 1031. So 990 moves from position 1 to 2, the second 995 from 8 to 10 and 996 from 9 to 11,
    // the numbers the element map test expects.
    std::vector<E> pairTwo = pairOne;
    pairTwo.insert(pairTwo.begin(), E{"1000", "AN", 1, 10});
    pairTwo.insert(pairTwo.begin() + 6, E{"1001", "AN", 1, 10});
    for (const char* s : {"S1S", "S2S"}) Segment(s, pairOne);
    for (const char* s : {"S3S", "S4S"}) Segment(s, pairTwo);
    for (const char* s : {"S1E", "S2E", "S3E", "S4E"}) Segment(s, {{"993", "AN", 1, 64}, {"994", "AN", 1, 64}});
  }
  // Creates a segment from its definition and fills its elements in order; values[0] goes to
  // element 1, as positions count from 1.
  std::unique_ptr<CInternalDataSegment> Seg(const char* id, std::vector<std::string> values) {
    std::unique_ptr<CInternalDataSegment> s;
    EXPECT_EQ(PrepareSegment(id, &s), 0u);
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(s->SetElementValue(ole::Variant(static_cast<int32_t>(i + 1)), ole::Variant(values[i].c_str()),
                                   ole::Variant(), -1),
                0u);
    return s;
  }
  // Searches the reports of this host's own context. Those made by a security manager go to the
  // RecordingEngine instead and are not seen here.
  bool Reported(uint32_t code) const {
    for (const auto& r : ctx.reports)
      if (r.code == code) return true;
    return false;
  }
};

// A transaction set section: ST, a body, SE.
struct Section {
  // The two control segments are handed to sec as plain pointers. They are declared before it, so
  // they are destroyed after it and stay valid for its whole life.
  Host& host;
  std::unique_ptr<CInternalDataSegment> st, se;
  CSecurity sec;
  // The 1 selects X12; the EDIFACT test passes 2. Without a manager the section has no crypt
  // engine. An owner other than "ST" gives a GS and GE section. Initialize comes before the body
  // is written, and the body ends with a segment terminator.
  Section(Host& h, const char* header, const char* trailer, CSecurityManager* m = nullptr, const char* owner = "ST")
      : host(h), sec(&h, 1, m) {
    st = std::string(owner) == "ST" ? h.Seg("ST", {"850", "0001"}) : h.Seg("GS", {"PO", "7"});
    se = std::string(owner) == "ST" ? h.Seg("SE", {"3", "0001"}) : h.Seg("GE", {"1", "7"});
    EXPECT_EQ(sec.Initialize(header, trailer), 0u);
    sec.PlainText()->WriteString("N1*ST*ACME~REF*ZZ*1~");
  }
  // Binds the control segments and then composes the text. Binding freezes the security settings,
  // so a test makes its Enable, SetEncryption and SetAuthentication calls before this.
  uint32_t Commit(const std::string& account, const std::string& auth, const std::string& enc, const std::string& iv) {
    EXPECT_EQ(sec.SetControlSegments(st.get(), se.get()), 0u);
    return sec.ComposeText(account, auth, enc, iv, 0);
  }
  // A section that has no output yet counts as empty text, so a failed commit can be compared with
  // "".
  std::string Output() { return sec.Output() ? sec.Output()->Contents() : std::string(); }
};

// Counts just the names that begin with "e~" directly in the folder. A folder that cannot be
// opened gives 0.
size_t TempFilesLeft(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("e~", 0) == 0) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(SecurityElementMap, OneMappingForBothHeaderPairs) {
  // first, cipherSize and last are the expected positions of element 990, of the second 995 and of
  // 996. Tags without a mapping carry zeros, which are not compared.
  struct Case {
    const char* id;
    bool mapped;
    int32_t first, cipherSize, last;
  } cases[] = {{"S1S", true, 1, 8, 9},   {"S2S", true, 1, 8, 9},  {"S3S", true, 2, 10, 11},
               {"S4S", true, 2, 10, 11}, {"USH", false, 0, 0, 0}, {"S5S", false, 0, 0, 0}};
  for (const Case& c : cases) {
    SecurityElementMap m;
    ASSERT_EQ(BuildSecurityElementMap(c.id, &m), c.mapped) << c.id;
    if (!c.mapped) continue;
    EXPECT_EQ(m.PositionOf("990"), c.first) << c.id;
    EXPECT_EQ(m.PositionOf("995", 2), c.cipherSize) << c.id;
    EXPECT_EQ(m.PositionOf("996"), c.last) << c.id;
    EXPECT_EQ(m.last, c.last);
    // The first 995 stands three places after 990 in both layouts: 4 for S1S and S2S, 5 for S3S
    // and S4S.
    EXPECT_EQ(m.PositionOf("995"), c.first + 3);
  }
  // The index is the code number. 0 and 8 lie outside the seven codes and must give an empty text,
  // not an error.
  const char* codes[] = {"", "AA", "CC", "AC", "EE", "BB", "EC", "BC", ""};
  for (int32_t n = 0; n <= 8; ++n) EXPECT_EQ(SecurityCodeOf(n), codes[n]) << n;
  // The first flag stands for encryption and the second for authentication: encryption alone is
  // number 1, authentication alone 4 and both 5.
  EXPECT_EQ(SecurityCodeOf(SecurityCodeNumber(true, false)), "AA");
  EXPECT_EQ(SecurityCodeOf(SecurityCodeNumber(false, true)), "EE");
  EXPECT_EQ(SecurityCodeOf(SecurityCodeNumber(true, true)), "BB");
}

TEST(SecuritySection, PlainAndEnabledWithoutCryptWriteTheSectionUnchanged) {
  Host host;
  Section plain(host, "S2S", "S2E");
  ASSERT_EQ(plain.Commit("", "", "", ""), 0u);
  // The security is not enabled, so no S2S or S2E appears: the output is the ST, the body as
  // written and the SE.
  EXPECT_EQ(plain.Output(), "ST*850*0001~N1*ST*ACME~REF*ZZ*1~SE*3*0001~");
  // Generated once.
  EXPECT_EQ(plain.sec.ComposeText("", "", "", "", 0), 0u);
  EXPECT_EQ(plain.Output(), "ST*850*0001~N1*ST*ACME~REF*ZZ*1~SE*3*0001~");

  // An owner other than ST or GS writes nothing.
  Section other(host, "S2S", "S2E");
  // The tag is changed after the segment was built, to one that is neither ST nor GS. Composing
  // still succeeds, but gives no output and no report.
  other.st->SetSegmentId("N9");
  ASSERT_EQ(other.Commit("", "", "", ""), 0u);
  EXPECT_EQ(other.Output(), "");
  EXPECT_TRUE(host.ctx.reports.empty());
}

TEST(SecuritySection, SecurityNeedsALoadedCryptEngine) {
  Host host;
  CSecurityManager disabled{std::string()};
  // A missing manager and one that has loaded nothing must be treated alike: Enable fails and the
  // section stays disabled.
  for (CSecurityManager* m : {static_cast<CSecurityManager*>(nullptr), &disabled}) {
    Section s(host, "S2S", "S2E", m);
    EXPECT_EQ(s.sec.Enable(1), 12442u);
    EXPECT_FALSE(s.sec.Enabled());
    EXPECT_TRUE(host.Reported(12442u));
  }
}

TEST(SecuritySection, SettingsAreFrozenOnceBound) {
  Host host;
  Section s(host, "S2S", "S2E");
  // With the crypt steps off, Enable succeeds although the section has no manager.
  s.sec.SetCryptSteps(false);
  ASSERT_EQ(s.sec.Enable(1), 0u) << (host.ctx.reports.empty() ? 0u : host.ctx.reports[0].code)
                                 << (host.ctx.reports.empty() ? "" : host.ctx.reports[0].texts[0]);
  EXPECT_TRUE(s.sec.Enabled());
  EXPECT_NE(s.sec.SecurityHeader(), nullptr);
  ASSERT_EQ(s.sec.SetControlSegments(s.st.get(), s.se.get()), 0u);
  // After the binding each setter is refused with 12350 and the old value stays, even for an
  // attempt to switch the security off.
  EXPECT_EQ(s.sec.SetEncryption(1), 12350u);
  EXPECT_EQ(s.sec.SetAuthentication(1), 12350u);
  EXPECT_EQ(s.sec.Enable(0), 12350u);
  EXPECT_TRUE(s.sec.Enabled());
  EXPECT_FALSE(s.sec.Encryption());
}

TEST(SecuritySection, EdifactSecuredFormsAreRefused) {
  Host host;
  // With 2 as the standard, only switching a secured form on is refused; setting encryption to 0
  // is still accepted.
  CSecurity sec(&host, 2);
  ASSERT_EQ(sec.Initialize("USH", "UST"), 0u);
  EXPECT_EQ(sec.SetEncryption(1), 0x80003092u);
  EXPECT_EQ(sec.SetAuthentication(1), 0x80003092u);
  EXPECT_FALSE(sec.Encryption() || sec.Authentication());
  EXPECT_EQ(sec.SetEncryption(0), 0u);
}

TEST(SecuritySection, CipherTextGivenByFileIsWrittenUnderAFilledHeader) {
  Host host;
  Section s(host, "S2S", "S2E");
  // A file that cannot be read is refused at once, when it is set, not later at the commit.
  EXPECT_EQ(s.sec.SetCipherTextFile("/nonexistent"), 0x8000302Fu);
  s.sec.SetCryptSteps(false);
  ASSERT_EQ(s.sec.Enable(1), 0u);
  ASSERT_EQ(s.sec.SetEncryption(1), 0u);
  const std::string file = std::string(getenv("TOLVEX_TEST_TMP")) + "/given.cipher";
  WriteBytes(file, Bytes{'C', 'I', 'P', 'H', 'E', 'R'});
  ASSERT_EQ(s.sec.SetCipherTextFile(file), 0u);
  EXPECT_EQ(s.sec.CipherTextSize(), 6u);
  ASSERT_EQ(s.Commit("B", "", "ENCKEY", "IVKEY"), 0u);
  // The given text replaces the body between the security segments. In the header AA stands at
  // position 1, the key name at 6, the size of the 6 bytes at 8 and the vector name at 9, the
  // places the map gives for S2S. No authentication was asked for, so the trailer carries no MAC.
  EXPECT_EQ(s.Output(), "ST*850*0001~S2S*AA*****ENCKEY**6*IVKEY~CIPHER~S2E*~SE*3*0001~");

  // Without a cipher text: 12324.
  Host host2;
  Section empty(host2, "S2S", "S2E");
  // Encryption is on, but the crypt steps are off and no file was given, so there is nothing to
  // put under the header and the commit must fail.
  empty.sec.SetCryptSteps(false);
  ASSERT_EQ(empty.sec.Enable(1), 0u);
  ASSERT_EQ(empty.sec.SetEncryption(1), 0u);
  EXPECT_EQ(empty.Commit("B", "", "K", "I"), 12324u);
}

// Fixture with one manager for each machine, both reporting to engine_, which is declared before
// them and so outlives them.
class SecuritySectionCrypt : public CryptClient {
 protected:
  void SetUp() override {
    CryptClient::SetUp();
    tmp_ = Tmp("temp");
    mkdir(tmp_.c_str(), 0700);
    setenv("TMPDIR", tmp_.c_str(), 1);
    // Machine and container name are settings of the process, so each pair is set just before its
    // manager is built. At the end A is selected again, because the sections are written there.
    A().Use();
    SetSecurityKeyContainerName("Container A");
    smA_ = std::make_unique<CSecurityManager>(kProgId);
    ASSERT_EQ(smA_->Initialize(&engine_), 0);
    B().Use();
    SetSecurityKeyContainerName("Container B");
    smB_ = std::make_unique<CSecurityManager>(kProgId);
    ASSERT_EQ(smB_->Initialize(&engine_), 0);
    A().Use();
  }
  void TearDown() override {
    // The managers go first, while the container name, TMPDIR and the machines of the base class
    // are still in place.
    smA_.reset();
    smB_.reset();
    SetSecurityKeyContainerName(kDefaultKeyContainer);
    unsetenv("TMPDIR");
    CryptClient::TearDown();
  }
  std::string tmp_;
  enginetest::RecordingEngine engine_;
  std::unique_ptr<CSecurityManager> smA_, smB_;
};

TEST_F(SecuritySectionCrypt, EncryptedAndAuthenticatedSectionsDecryptAndVerifyOnThePartner) {
  // The code is compared only for encrypted sections, so the empty text in the last two rows
  // expects nothing. The owner has to fit the tags: S1S and S3S secure a group, S2S and S4S a set.
  struct Case {
    const char *header, *trailer, *owner, *code;
    bool encrypt, authenticate;
  } cases[] = {{"S4S", "S4E", "ST", "BB", true, true}, {"S2S", "S2E", "ST", "AA", true, false},
               {"S3S", "S3E", "GS", "BB", true, true}, {"S1S", "S1E", "GS", "AA", true, false},
               {"S2S", "S2E", "ST", "", false, true},  {"S1S", "S1E", "GS", "", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // An earlier pass may have left B as the current machine.
    A().Use();
    Host host;
    Section s(host, c.header, c.trailer, smA_.get(), c.owner);
    ASSERT_EQ(s.sec.Enable(1), 0u);
    ASSERT_EQ(s.sec.SetEncryption(c.encrypt), 0u);
    ASSERT_EQ(s.sec.SetAuthentication(c.authenticate), 0u);
    ASSERT_EQ(s.Commit("B", "MACKEY", "SESSION", "IV"), 0u)
        << (host.ctx.reports.empty() ? 0 : host.ctx.reports[0].code);
    const std::string out = s.Output();
    // Without the last terminator, although the section was given one: that terminator is not
    // encrypted but stands after the cipher text, so the decrypted bytes must end before it.
    const std::string body = "N1*ST*ACME~REF*ZZ*1";
    std::string ownerHeader = std::string(c.owner) == "ST" ? "ST*850*0001~" : "GS*PO*7~";
    ASSERT_EQ(out.rfind(ownerHeader + c.header + "*", 0), 0u) << out;
    EXPECT_EQ(TempFilesLeft(tmp_), 0u) << "plain or cipher text left in a temporary file";
    if (c.encrypt) {
      EXPECT_EQ(out.find(body), std::string::npos) << "plain text in the output";
      EXPECT_NE(out.find(std::string("*") + c.code + "*"), std::string::npos) << out;
      EXPECT_NE(out.find("SESSION"), std::string::npos);
      // The cipher text stands between the header's terminator and the one
      // before the trailer; its size is in the header.
      const size_t start = out.find('~', ownerHeader.size()) + 1;
      const size_t end = out.rfind(std::string("~") + c.trailer);
      const std::string cipher = out.substr(start, end - start);
      // Size and vector name are the last two elements of the header, so a cipher text of 24 bytes
      // gives "*24*IV~".
      EXPECT_NE(out.find("*" + std::to_string(cipher.size()) + "*IV~"), std::string::npos) << out;
      const std::string cipherFile = Tmp("section.cipher"), backFile = Tmp("section.back");
      WriteBytes(cipherFile, Bytes(cipher.begin(), cipher.end()));
      CarryKeys();
      B().Use();
      ASSERT_EQ(smB_->Decrypt(cipherFile, backFile, "B", "SESSION", "IV"), 0);
      const Bytes back = ReadBytes(backFile);
      EXPECT_EQ(std::string(back.begin(), back.end()), body);
    } else {
      EXPECT_NE(out.find(body + "~"), std::string::npos);
    }
    if (c.authenticate) {
      // The MAC (hexadecimal) in the trailer is the one the crypt engine
      // left in the registry.
      A().Use();
      const Bytes mac = RegValue("SOFTWARE\\Tolvex\\Security\\B\\MACKEY", "MAC");
      ASSERT_EQ(mac.size(), 8u);
      static const char kDigits[] = "0123456789ABCDEF";
      std::string hex;
      // The high half of the byte comes first: 0x3F gives 3 and then 15, the text "3F".
      for (uint8_t b : mac) hex += std::string{kDigits[b >> 4], kDigits[b & 15]};
      EXPECT_NE(out.find(std::string(c.trailer) + "*" + hex), std::string::npos) << out;
      EXPECT_NE(out.find("MACKEY"), std::string::npos);
      // The partner verifies the authenticated text; one changed byte fails.
      const std::string text = s.sec.AuthenticationText()->Contents();
      ASSERT_NE(text.find(body), std::string::npos);
      WriteBytes(Tmp("section.auth"), Bytes(text.begin(), text.end()));
      CarryKeys();
      B().Use();
      EXPECT_EQ(smB_->MacVerifyLocked(Tmp("section.auth"), "B", "MACKEY"), 0);
      Bytes changed(text.begin(), text.end());
      // Flips one bit in the middle and keeps the length; the file that was verified is
      // overwritten with the result.
      changed[changed.size() / 2] ^= 1;
      WriteBytes(Tmp("section.auth"), changed);
      EXPECT_EQ(smB_->MacVerify(Tmp("section.auth"), "B", "MACKEY"), static_cast<int32_t>(0x40003037u));
      ASSERT_EQ(engine_.reports.size(), 1u);
      EXPECT_EQ(engine_.reports[0].t2, "999");
      // The one expected report is removed, so that the check at the end of the pass sees only
      // unexpected ones.
      engine_.reports.clear();
    }
    EXPECT_TRUE(engine_.reports.empty()) << engine_.reports[0].code;
  }
}

TEST_F(SecuritySectionCrypt, AFailedEncryptionLeavesNoTemporaryFileAndFailsTheCommit) {
  Host host;
  Section s(host, "S2S", "S2E", smA_.get());
  ASSERT_EQ(s.sec.Enable(1), 0u);
  ASSERT_EQ(s.sec.SetEncryption(1), 0u);
  // Account "NOSUCH" has no public key on A: the crypt engine raises.
  EXPECT_NE(s.Commit("NOSUCH", "", "SESSION", "IV"), 0u);
  EXPECT_EQ(s.Output(), "");
  EXPECT_EQ(TempFilesLeft(tmp_), 0u);
  ASSERT_FALSE(engine_.reports.empty());
  EXPECT_EQ(engine_.reports[0].code, 0x8000304Bu);
}

TEST_F(SecuritySectionCrypt, CryptRequestsWithoutAnAccountOrKeyFailTheCommit) {
  // Encryption with an empty account, key or vector name, authentication
  // with an empty account or key: the commit fails and nothing is written.
  struct Case {
    // The four names are in the order of Commit's parameters. Each row leaves out one name that
    // its request needs; names of the request that is not made are empty too and are not the
    // reason for the failure.
    bool encrypt, authenticate;
    const char *account, *auth, *enc, *iv;
  } cases[] = {{true, false, "", "", "K", "I"},
               {true, false, "B", "", "", "I"},
               {true, false, "B", "", "K", ""},
               {false, true, "", "M", "", ""},
               {false, true, "B", "", "", ""}};
  for (const Case& c : cases) {
    Host host;
    Section s(host, "S2S", "S2E", smA_.get());
    ASSERT_EQ(s.sec.Enable(1), 0u);
    ASSERT_EQ(s.sec.SetEncryption(c.encrypt), 0u);
    ASSERT_EQ(s.sec.SetAuthentication(c.authenticate), 0u);
    EXPECT_EQ(s.Commit(c.account, c.auth, c.enc, c.iv), 0x80003066u) << c.account << c.enc << c.iv;
    EXPECT_TRUE(host.Reported(0x80003066u));
    EXPECT_EQ(s.Output(), "");
  }
}

TEST(SecuritySection, GroupsAndSetsTakeTheSecuredForm) {
  WireEngine();
  Host host;
  auto text = MakeSectionText(&host);
  // The factory returns an interface, so the cast also proves that the object behind it is a
  // CSecurity.
  auto* sec = dynamic_cast<CSecurity*>(text.get());
  ASSERT_NE(sec, nullptr);
  // The standard follows the header tag: an EDIFACT section refuses the
  // secured forms, an X12 one takes them.
  ASSERT_EQ(sec->Initialize("USH", "UST"), 0u);
  EXPECT_EQ(sec->SetEncryption(1), 0x80003092u);
  auto x12 = MakeSectionText(&host);
  ASSERT_EQ(x12->Initialize("S2S", "S2E"), 0u);
  // Accepted without a manager and without Enable: the setter checks the standard, while the need
  // for a crypt engine is checked by Enable.
  EXPECT_EQ(x12->SetEncryption(1), 0u);
}
