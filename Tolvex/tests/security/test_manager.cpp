// The security manager against the real crypt engine: two machines (registry
// folder and key store each), the engine registered on both; and without a
// crypt engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/security/SecurityManager.h"
#include "Tolvex/tests/support/RecordingEngine.h"
#include "crypt/tests/crypt_client_fixture.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::crypt::testing;

namespace {

using Report = enginetest::RecordingEngine::Report;

// The managers of both machines report to the one engine_, so a test that expects failures clears
// the list between its steps. The managers are locals of the test bodies and are gone before
// engine_ is destroyed.
class SecurityManagerTest : public CryptClient {
 protected:
  // A security manager on machine m with its own key container.
  std::unique_ptr<CSecurityManager> Make(const Machine& m, const std::string& container) {
    // The current machine and the container name are settings of the process, so both are made
    // before the manager is created and initialised. They stay as the last call left them: after
    // Make for A and then B, B is current, and a test selects A again before using its manager.
    m.Use();
    SetSecurityKeyContainerName(container);
    auto sm = std::make_unique<CSecurityManager>(kProgId);
    EXPECT_EQ(sm->Initialize(&engine_), 0);
    return sm;
  }
  // Puts the name back for the tests that follow; SettingsHaveTheirDefaults expects the default at
  // its start.
  void TearDown() override {
    SetSecurityKeyContainerName(kDefaultKeyContainer);
    CryptClient::TearDown();
  }
  enginetest::RecordingEngine engine_;
};

}  // namespace

TEST(SecurityManagerDisabled, EveryCryptRequestIsRefusedWithoutAProgId) {
  enginetest::RecordingEngine engine;
  // Two ways to have no crypt engine: none named, which is silent, and a name that cannot be
  // created, which gives one report of severity 2 with that name as its text. Initialize must not
  // return -1 in either case.
  for (const char* progId : {"", "Tolvex_NoSuch.Engine"}) {
    engine.reports.clear();
    CSecurityManager sm{std::string(progId)};
    EXPECT_NE(sm.Initialize(&engine), -1);
    EXPECT_FALSE(sm.IsLoaded()) << progId;
    if (*progId) {
      ASSERT_EQ(engine.reports.size(), 1u);
      EXPECT_EQ(engine.reports[0].code, 0x80003033u);
      EXPECT_EQ(engine.reports[0].severity, 2);
      EXPECT_EQ(engine.reports[0].t1, progId);
    } else {
      EXPECT_TRUE(engine.reports.empty());
    }
    engine.reports.clear();
    EXPECT_EQ(sm.Encrypt("p", "c", "A", "K", "I"), static_cast<int32_t>(0x80003038u));
    EXPECT_EQ(sm.Decrypt("c", "p", "A", "K", "I"), static_cast<int32_t>(0x80003038u));
    EXPECT_EQ(sm.MacAuthenticate("f", "A", "K"), static_cast<int32_t>(0x80003038u));
    EXPECT_EQ(sm.MacVerify("f", "A", "K"), static_cast<int32_t>(0x80003038u));
    ASSERT_EQ(engine.reports.size(), 4u);
    // Listed in the order of the four calls above, as reports are compared by index. The MAC
    // requests are reported under the names of the crypt engine's methods, not those of the
    // manager.
    const char* methods[] = {"Encrypt", "Decrypt", "MACAuthenticateFile", "MACVerifyFile"};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(engine.reports[i].code, 0x80003038u);
      EXPECT_EQ(engine.reports[i].severity, 3);
      EXPECT_EQ(engine.reports[i].t1, methods[i]);
    }
    engine.reports.clear();
    // Ending a manager that loaded nothing must not add a report.
    sm.Terminate();
    EXPECT_TRUE(engine.reports.empty());
  }
}

TEST(SecurityManagerDisabled, SettingsHaveTheirDefaults) {
  // Holds only while no earlier test has left another name behind, so a test that changes a
  // setting has to restore it, as is done below for both.
  EXPECT_EQ(SecurityKeyContainerName(), "FUNCOT_MTZRYODOAWD");
  SetSecurityAccountName("PARTNER");
  EXPECT_EQ(SecurityAccountName(), "PARTNER");
  SetSecurityAccountName("");
  // No manager in this process: a new name only changes the setting.
  SetSecurityKeyContainerName("Other");
  EXPECT_EQ(SecurityKeyContainerName(), "Other");
  SetSecurityKeyContainerName(kDefaultKeyContainer);
}

TEST_F(SecurityManagerTest, LoadsTheCryptEngineAndLooksUpItsMethodsByName) {
  auto sm = Make(A(), "Container A");
  ASSERT_TRUE(sm->IsLoaded());
  EXPECT_TRUE(engine_.reports.empty());
  // The ids the crypt engine's interface gives these names.
  const DispId expected[] = {3, 4, 1, 2, 5, 6};
  for (int m = 0; m < CSecurityManager::kMethodCount; ++m)
    EXPECT_EQ(sm->Id(static_cast<CSecurityManager::Method>(m)), expected[m])
        << CSecurityManager::MethodName(static_cast<CSecurityManager::Method>(m));
  // After Terminate a manager answers like one that was never loaded: the request is refused with
  // the same code.
  sm->Terminate();
  EXPECT_FALSE(sm->IsLoaded());
  EXPECT_EQ(sm->Encrypt("p", "c", "B", "K", "I"), static_cast<int32_t>(0x80003038u));
}

TEST_F(SecurityManagerTest, EncryptsOnOneMachineAndDecryptsOnTheOther) {
  auto smA = Make(A(), "Container A");
  auto smB = Make(B(), "Container B");
  const Bytes plain = Pattern(2500, 7);
  WriteBytes(Tmp("sm.plain"), plain);
  // Making the second manager left B current, but the encryption has to use A's registry and keys.
  A().Use();
  ASSERT_EQ(smA->Encrypt(Tmp("sm.plain"), Tmp("sm.cipher"), "B", "SESSION", "IV"), 0);
  EXPECT_NE(ReadBytes(Tmp("sm.cipher")), plain);
  // Stands between the two halves because B can decrypt only with the session key that A used; the
  // last step shows the failure with a key name B does not have.
  CarryKeys();
  B().Use();
  ASSERT_EQ(smB->Decrypt(Tmp("sm.cipher"), Tmp("sm.back"), "B", "SESSION", "IV"), 0);
  EXPECT_EQ(ReadBytes(Tmp("sm.back")), plain);
  EXPECT_TRUE(engine_.reports.empty());

  // A key the other side lacks: the crypt engine's exception, one report.
  ASSERT_EQ(smB->Decrypt(Tmp("sm.cipher"), Tmp("sm.x"), "B", "NOSUCH", "IV"), static_cast<int32_t>(0x8000304Cu));
  ASSERT_EQ(engine_.reports.size(), 1u);
  EXPECT_EQ(engine_.reports[0].code, 0x8000304Cu);
  // The report wraps the exception's own description: it opens with this label and a quotation
  // mark and closes with a full stop.
  EXPECT_EQ(engine_.reports[0].t1.rfind("Description: \"", 0), 0u) << engine_.reports[0].t1;
  EXPECT_EQ(engine_.reports[0].t1.back(), '.');
}

TEST_F(SecurityManagerTest, MacIsReadFromTheRegistryAndVerifiedOnTheOtherMachine) {
  auto smA = Make(A(), "Container A");
  auto smB = Make(B(), "Container B");
  WriteBytes(Tmp("sm.signed"), Pattern(333, 3));
  A().Use();
  std::vector<uint8_t> mac;
  ASSERT_EQ(smA->MacAuthenticateAndRead(Tmp("sm.signed"), "B", "MACKEY", &mac), 0);
  // The MAC is 8 bytes long, and the returned copy must equal the registry value stored under
  // account and key name.
  EXPECT_EQ(mac.size(), 8u);
  EXPECT_EQ(mac, RegValue("SOFTWARE\\Tolvex\\Security\\B\\MACKEY", "MAC"));
  CarryKeys();
  B().Use();
  EXPECT_EQ(smB->MacVerifyLocked(Tmp("sm.signed"), "B", "MACKEY"), 0);
  EXPECT_TRUE(engine_.reports.empty());

  // The MAC the trailer carries must be the one verified.
  EXPECT_EQ(smB->VerifyMacWithTrailer(Tmp("sm.signed"), "B", "MACKEY", MacToHex(mac)), 0);
  EXPECT_TRUE(engine_.reports.empty());
  std::string other = MacToHex(mac);
  // Changes one digit to another hexadecimal one, so the text keeps its form and only the
  // comparison can fail. An empty trailer value must fail as well, with the same code.
  other[0] = other[0] == 'A' ? 'B' : 'A';
  EXPECT_EQ(smB->VerifyMacWithTrailer(Tmp("sm.signed"), "B", "MACKEY", other), static_cast<int32_t>(0x40003037u));
  EXPECT_EQ(smB->VerifyMacWithTrailer(Tmp("sm.signed"), "B", "MACKEY", ""), static_cast<int32_t>(0x40003037u));
  ASSERT_EQ(engine_.reports.size(), 2u);
  EXPECT_EQ(engine_.reports[0].t2, "999");
  engine_.reports.clear();

  Bytes changed = Pattern(333, 3);
  // Flips the lowest bit of one byte in the middle of the 333 and keeps the length, so the content
  // alone makes the verification fail.
  changed[100] ^= 1;
  WriteBytes(Tmp("sm.changed"), changed);
  EXPECT_EQ(smB->MacVerify(Tmp("sm.changed"), "B", "MACKEY"), static_cast<int32_t>(0x40003037u));
  ASSERT_EQ(engine_.reports.size(), 1u);
  EXPECT_EQ(engine_.reports[0].t1, "MACVerifyFile");
  EXPECT_EQ(engine_.reports[0].t2, "999");
}

TEST_F(SecurityManagerTest, AMissingRegistryValueIsReportedAndCreatesNothing) {
  auto smA = Make(A(), "Container A");
  A().Use();
  // Filled beforehand, so that the check below shows the failed lookup emptying the vector.
  std::vector<uint8_t> mac{1, 2};
  EXPECT_EQ(smA->GetMac("B", "NOMAC", &mac), static_cast<int32_t>(0x4000304Au));
  EXPECT_TRUE(mac.empty());
  // One failure gives two reports: the first names the registry key and the value, the second the
  // key name that was asked for.
  ASSERT_EQ(engine_.reports.size(), 2u);
  EXPECT_EQ(engine_.reports[0].t1, "SOFTWARE\\Tolvex\\Security\\B\\NOMAC");
  EXPECT_EQ(engine_.reports[0].t2, "MAC");
  EXPECT_EQ(engine_.reports[1].t1, "NOMAC");
  RegKey k;
  // Opening must still fail, which proves that the lookup did not create the key on its way.
  EXPECT_NE(k.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Security\\B\\NOMAC"), 0u);

  // A value that is there.
  engine_.reports.clear();
  WriteBytes(Tmp("sm.f"), Pattern(10, 1));
  // Authentication is what puts the MAC under K2 into the registry; the lookup after it then finds
  // 8 bytes without a report.
  ASSERT_EQ(smA->MacAuthenticate(Tmp("sm.f"), "B", "K2"), 0);
  std::vector<uint8_t> blob;
  EXPECT_EQ(smA->GetBLOBFromRegistry("B", "K2", "MAC", &blob), 0);
  EXPECT_EQ(blob.size(), 8u);
  EXPECT_TRUE(engine_.reports.empty());
}
