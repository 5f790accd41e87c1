// The crypt engine as a client sees it: registration and dispatch ids, the
// partner exchange (public key, encryption, account keys, decryption), MACs,
// key-blob files, the object's life and the failures it raises.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypt/tests/crypt_client_fixture.h"
#include "platform/crypto/crypto.h"
#include "platform/crypto/keystore.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::crypt::testing;

namespace {

std::string HkcrDefault(const std::string& key) {
  RegKey k;
  if (k.Open(RegRoot::HKCR, key) != ERROR_SUCCESS) return "<missing>";
  std::string v;
  if (k.GetString("", &v) != ERROR_SUCCESS) return "<no value>";
  return v;
}

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void SetRegValue(const std::string& path, const std::string& name, const Bytes& value) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKLM, path), 0u);
  ASSERT_EQ(RegSetValue(k.get(), name, REG_BINARY, value.data(), static_cast<uint32_t>(value.size())), 0u);
}

const std::string kSec = "SOFTWARE\\Tolvex\\Security\\";

}  // namespace

TEST_F(CryptClient, RegisteredByProgIdWithTheDispatchIdsOfTheInterface) {
  A().Use();
  EXPECT_EQ(HkcrDefault(std::string(kProgId) + "\\CLSID"), "{B61B6322-D5C8-11D3-A1FC-921B1FB51008}");
  EXPECT_EQ(HkcrDefault("CLSID\\{B61B6322-D5C8-11D3-A1FC-921B1FB51008}\\ProgID"), kProgId);
  EXPECT_EQ(HkcrDefault("CLSID\\{B61B6322-D5C8-11D3-A1FC-921B1FB51008}\\InprocServer32"),
            GetModuleFileName(LoadLibrary(kModule)));
  RegKey lib;
  EXPECT_EQ(lib.Open(RegRoot::HKCR, "TypeLib\\{89A13141-D5D1-11D3-A1FC-921B1FB51008}"), 0u);

  // Every member of the written interface answers its id by name.
  std::ifstream in(std::string(TOLVEX_TESTDATA) + "/../crypt/interface/crypt_interface.txt");
  ASSERT_TRUE(in) << "interface description";
  std::string line;
  int members = 0;
  while (std::getline(in, line)) {
    if (line.size() < 3 || line[0] != ' ' || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
    std::istringstream ls(line);
    int id = 0;
    std::string bar, name;
    ls >> id >> bar >> name;
    EXPECT_EQ(a_->driver().GetIDOfName(name), id) << name;
    ++members;
  }
  EXPECT_EQ(members, 16);
  EXPECT_THROW(a_->driver().GetIDOfName("Encrypt2"), ole::OleException);
  EXPECT_EQ(Regsvr(kModule), 0);  // again: same keys
}

TEST_F(CryptClient, EncryptOnOneSideDecryptOnTheOther) {
  // Empty; one piece exactly (two steps); a cipher text of exactly one
  // piece; 1 MB.
  const size_t sizes[] = {0, 1000, 992, 1 << 20};
  const size_t cipherSizes[] = {8, 1008, 1000, (1 << 20) + 8};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    Bytes plain = Pattern(sizes[i], static_cast<unsigned>(i + 1));
    const std::string n = std::to_string(i);
    WriteBytes(Tmp("plain" + n), plain);
    ASSERT_EQ(a_->Call(kEncrypt, Tmp("plain" + n), Tmp("cipher" + n), "B", "SESSION" + n, "IV" + n), 0);
    EXPECT_EQ(ReadBytes(Tmp("cipher" + n)).size(), cipherSizes[i]) << sizes[i];
    A().Use();
    EXPECT_EQ(RegValue(kSec + "B\\SESSION" + n, "Encryption").size(), 76u);
    EXPECT_EQ(RegValue(kSec + "B\\IV" + n, "IVSession").size(), 76u);
    EXPECT_EQ(RegValue(kSec + "B\\IV" + n, "IV").size(), 8u);
  }
  CarryKeys();
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(b_->Call(kDecrypt, Tmp("cipher" + n), Tmp("back" + n), "B", "SESSION" + n, "IV" + n), 0);
    EXPECT_EQ(ReadBytes(Tmp("back" + n)), Pattern(sizes[i], static_cast<unsigned>(i + 1))) << sizes[i];
    struct stat st;
    ASSERT_EQ(stat(Tmp("back" + n).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "decrypted text is for this user only";
  }

  std::string text;
  // The sender cannot unwrap what it wrapped for its partner.
  EXPECT_EQ(a_->Raised(&text, kDecrypt, Tmp("cipher1"), Tmp("x"), "B", "SESSION1", "IV1"), 19);
  EXPECT_EQ(text, "Failed importing key");
  // No such key name.
  EXPECT_EQ(b_->Raised(&text, kDecrypt, Tmp("cipher1"), Tmp("x"), "B", "NOSUCH", "IV1"), 19);
  // A damaged cipher text (not whole blocks).
  Bytes cut = ReadBytes(Tmp("cipher1"));
  cut.pop_back();
  WriteBytes(Tmp("cut"), cut);
  EXPECT_EQ(b_->Raised(&text, kDecrypt, Tmp("cut"), Tmp("x"), "B", "SESSION1", "IV1"), 21);
  EXPECT_EQ(text, "Error decrypting: Bad data.");
  struct stat plain;
  EXPECT_NE(stat(Tmp("x").c_str(), &plain), 0) << "a failed decryption leaves no partial plain text";
  // A stored IV of any other length than 8 is refused.
  for (size_t len : {0u, 7u, 9u, 16u}) {
    B().Use();
    SetRegValue(kSec + "B\\IV1", "IV", Pattern(len));
    EXPECT_EQ(b_->Raised(&text, kDecrypt, Tmp("cipher1"), Tmp("x"), "B", "SESSION1", "IV1"), 19) << len;
  }
}

TEST_F(CryptClient, EncryptFailuresRaiseTheirMessage) {
  WriteBytes(Tmp("small"), Pattern(10));
  struct Case {
    const char* what;
    std::string plain, cipher, account;
    int code;
    const char* text;
  } cases[] = {
      {"missing plain file", Tmp("no such file"), Tmp("c"), "B", 1, "Failed opening plain text"},
      {"cipher file in a missing folder", Tmp("small"), Tmp("nofolder/c"), "B", 2, "Failed opening cipher text"},
      {"account without PUBLIC_KEY", Tmp("small"), Tmp("c"), "NOBODY", 29, "Error computing BLOB length"},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(a_->Raised(&text, kEncrypt, c.plain, c.cipher, c.account, "S", "I"), c.code) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
  // Key material that cannot be stored is a failure, not a success.
  std::string text;
  EXPECT_EQ(a_->Raised(&text, kEncrypt, Tmp("small"), Tmp("c"), "B", std::string(300, 'K'), "I"), 34);
  EXPECT_EQ(text, "General exception");
  // Before Initialize there is no key container.
  Engine fresh(A());
  EXPECT_EQ(fresh.Raised(&text, kEncrypt, Tmp("small"), Tmp("c"), "B", "S", "I"), 4);
  EXPECT_EQ(text, "Failed generating session key");
}

TEST_F(CryptClient, MacAuthenticatedOnOneSideVerifiedOnTheOther) {
  Bytes data = Pattern(2500, 7);
  WriteBytes(Tmp("signed"), data);
  WriteBytes(Tmp("empty"), {});
  ASSERT_EQ(a_->Call(kMACAuthenticateFile, Tmp("signed"), "B", "MACKEY"), 0);
  ASSERT_EQ(a_->Call(kMACAuthenticateFile, Tmp("empty"), "B", "EMPTYMAC"), 0);
  A().Use();
  EXPECT_EQ(RegValue(kSec + "B\\MACKEY", "MAC").size(), 8u);
  EXPECT_EQ(RegValue(kSec + "B\\MACKEY", "MACSession").size(), 76u);
  CarryKeys();
  EXPECT_EQ(b_->Call(kMACVerifyFile, Tmp("signed"), "B", "MACKEY"), 0);
  EXPECT_EQ(b_->Call(kMACVerifyFile, Tmp("empty"), "B", "EMPTYMAC"), 0);
  data[1234] ^= 1;
  WriteBytes(Tmp("changed"), data);
  EXPECT_EQ(b_->Call(kMACVerifyFile, Tmp("changed"), "B", "MACKEY"), 999);
  EXPECT_EQ(b_->Call(kMACVerifyFile, Tmp("empty"), "B", "MACKEY"), 999);

  std::string text;
  // No MACSession: the key cannot be imported.
  EXPECT_EQ(b_->Raised(&text, kMACVerifyFile, Tmp("signed"), "B", "NOSUCHKEY"), 19);
  EXPECT_EQ(text, "Security Engine failure");
  EXPECT_EQ(b_->Raised(&text, kMACVerifyFile, Tmp("no such file"), "B", "MACKEY"), 1);
  EXPECT_EQ(a_->Raised(&text, kMACAuthenticateFile, Tmp("no such file"), "B", "K"), 1);
  // MACSession without MAC: a mismatch, not a failure.
  B().Use();
  {
    RegKey k;
    ASSERT_EQ(k.Open(RegRoot::HKLM, kSec + "B\\MACKEY", KEY_ALL_ACCESS), 0u);
    ASSERT_EQ(RegDeleteValue(k.get(), "MAC"), 0u);
  }
  EXPECT_EQ(b_->Call(kMACVerifyFile, Tmp("signed"), "B", "MACKEY"), 999);
}

TEST_F(CryptClient, KeyBlobFiles) {
  Bytes pub = ReadBytes(Tmp("B.pub"));
  ASSERT_EQ(pub.size(), 84u);
  EXPECT_EQ(pub[0], 6);
  EXPECT_EQ(pub[1], 2);
  EXPECT_EQ(Le32(pub, 4), 0xA400u);
  EXPECT_EQ(Le32(pub, 8), 0x31415352u);  // "RSA1"
  EXPECT_EQ(Le32(pub, 12), 512u);
  EXPECT_EQ(Le32(pub, 16), 65537u);
  A().Use();
  EXPECT_EQ(RegValue(kSec + "B", "PUBLIC_KEY"), pub);
  // The same blob as a registry value.
  ASSERT_EQ(b_->Call(kExportPublicKey, "SELF", "PUB", "MyKey"), 0);
  B().Use();
  EXPECT_EQ(RegValue(kSec + "SELF\\PUB", "MyKey"), pub);

  // A session-key file: a SIMPLEBLOB under the container's exchange key.
  ASSERT_EQ(b_->Call(kGenerateSessionKey, Tmp("session.key")), 0);
  Bytes session = ReadBytes(Tmp("session.key"));
  ASSERT_EQ(session.size(), 76u);
  EXPECT_EQ(session[0], 1);
  EXPECT_EQ(session[1], 2);
  EXPECT_EQ(Le32(session, 4), 0x6602u);
  EXPECT_EQ(Le32(session, 8), 0xA400u);
  std::string text;
  EXPECT_EQ(b_->Raised(&text, kGenerateSessionKey, Tmp("nofolder/session.key")), 999);
  EXPECT_EQ(text, "Security Engine failure");

  // Only the first 64,000 bytes of a public-key file are stored.
  const Bytes big = Pattern(70000);
  WriteBytes(Tmp("big.pub"), big);
  ASSERT_EQ(a_->Call(kImportPublicKeyFromFile, "B", Tmp("big.pub")), 0);
  A().Use();
  EXPECT_EQ(RegValue(kSec + "B", "PUBLIC_KEY"), Bytes(big.begin(), big.begin() + 64000));
  // Into an account that does not exist: a failure, and no account appears.
  EXPECT_EQ(a_->Raised(&text, kImportPublicKeyFromFile, "NOACCOUNT", Tmp("B.pub")), 999);
  RegKey k;
  EXPECT_EQ(k.Open(RegRoot::HKLM, kSec + "NOACCOUNT"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(a_->Raised(&text, kImportPublicKeyFromFile, "B", Tmp("no such file")), 999);

  // Without a key container nothing can be exported.
  Engine fresh(A());
  EXPECT_EQ(fresh.Raised(&text, kExportPublicKeyToFile, Tmp("x.pub")), 999);
  EXPECT_EQ(fresh.Raised(&text, kGenerateSessionKey, Tmp("x.key")), 999);
  EXPECT_EQ(fresh.Raised(&text, kExportPublicKey, "B", "K", "V"), 999);
}

TEST_F(CryptClient, ObjectLifeAndTheKeyContainer) {
  using crypto::LiveContexts;
  const size_t before = LiveContexts();
  Bytes pub1 = ReadBytes(Tmp("B.pub"));
  B().Use();
  const std::string file = crypto::store::FileOf("Container B");
  Bytes store1 = ReadBytes(file);
  {
    // A second Initialize (on another object) finds both pairs and makes none.
    Engine again(B());
    ASSERT_EQ(again.Call(kInitialize, "Container B"), 0);
    EXPECT_EQ(LiveContexts(), before + 1);
    ASSERT_EQ(again.Call(kInitialize, "Container B"), 0);
    EXPECT_EQ(LiveContexts(), before + 1) << "a second Initialize keeps one context";
    ASSERT_EQ(again.Call(kExportPublicKeyToFile, Tmp("again.pub")), 0);
    EXPECT_EQ(ReadBytes(Tmp("again.pub")), pub1);
    EXPECT_EQ(ReadBytes(file), store1);
  }
  // Released without Terminate: the context goes with it.
  EXPECT_EQ(LiveContexts(), before);
  EXPECT_EQ(a_->Call(kTerminate), 0);
  EXPECT_EQ(a_->Call(kTerminate), 0);
  EXPECT_EQ(LiveContexts(), before - 1);

  // A key store that cannot be used: the container can be neither opened nor
  // made.
  WriteBytes(Tmp("not a folder"), {1});
  setenv("TOLVEX_KEYSTORE", Tmp("not a folder").c_str(), 1);
  ole::DispatchDriver d;
  ASSERT_TRUE(d.CreateDispatch(kProgId));
  try {
    d.Call<int32_t>(kInitialize, std::string("Broken"));
    ADD_FAILURE() << "Initialize did not fail";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), 43);
    EXPECT_EQ(e.description(), "Failed to create exchange key pair in key container Broken");
  }
  B().Use();
}

TEST_F(CryptClient, PrivateKeysStayInTheKeyStore) {
  // Material under an account on both machines, then look for private key
  // bytes in each registry file.
  WriteBytes(Tmp("p"), Pattern(100));
  ASSERT_EQ(a_->Call(kEncrypt, Tmp("p"), Tmp("c"), "B", "S", "I"), 0);
  ASSERT_EQ(a_->Call(kMACAuthenticateFile, Tmp("p"), "B", "M"), 0);
  CarryKeys();
  for (const auto& [machine, container] :
       {std::pair{&A(), std::string("Container A")}, std::pair{&B(), std::string("Container B")}}) {
    machine->Use();
    struct stat st;
    ASSERT_EQ(stat(machine->Keys().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const std::string file = crypto::store::FileOf(container);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());

    crypto::store::KeyPairs pairs;
    ASSERT_EQ(crypto::store::Load(container, &pairs), S_OK);
    ASSERT_EQ(pairs.size(), 2u);
    // The hive as hex digits only, against runs of each private key.
    Bytes hive = ReadBytes(machine->Registry() + "/HKLM.reg");
    ASSERT_FALSE(hive.empty());
    std::string hexOnly;
    for (uint8_t c : hive)
      if (std::isxdigit(c)) hexOnly += static_cast<char>(std::tolower(c));
    static const char* hex = "0123456789abcdef";
    for (const auto& [keySpec, der] : pairs) {
      for (size_t at = 40; at + 24 <= der.size(); at += 24) {
        std::string run;
        for (size_t i = at; i < at + 24; ++i) {
          run += hex[der[i] >> 4];
          run += hex[der[i] & 15];
        }
        EXPECT_EQ(hexOnly.find(run), std::string::npos) << "key " << keySpec << " bytes at " << at;
        EXPECT_EQ(std::search(hive.begin(), hive.end(), der.begin() + static_cast<ptrdiff_t>(at),
                              der.begin() + static_cast<ptrdiff_t>(at + 24)),
                  hive.end());
      }
    }
  }
}

// Run by KeysOutliveTheProcess in a child process of its own.
TEST(CryptChild, ExportsContainerBsPublicKey) {
  const char* out = getenv("TOLVEX_CRYPT_CHILD_OUT");
  if (!out) GTEST_SKIP() << "only as a child";
  // The test main gave this process a registry of its own: use the parent's.
  setenv("TOLVEX_REGISTRY", getenv("TOLVEX_CRYPT_CHILD_REGISTRY"), 1);
  ole::DispatchDriver d;
  ASSERT_TRUE(d.CreateDispatch(kProgId));
  ASSERT_EQ(d.Call<int32_t>(kInitialize, std::string("Container B")), 0);
  ASSERT_EQ(d.Call<int32_t>(kExportPublicKeyToFile, std::string(out)), 0);
  ASSERT_EQ(d.Call<int32_t>(kTerminate), 0);
}

TEST_F(CryptClient, KeysOutliveTheProcess) {
  B().Use();
  const std::string out = Tmp("child.pub");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back("TOLVEX_CRYPT_CHILD_OUT=" + out);
  env.push_back("TOLVEX_CRYPT_CHILD_REGISTRY=" + B().Registry());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=CryptChild.*";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Another process finds the same key pair: the same public key.
  EXPECT_EQ(ReadBytes(out), ReadBytes(Tmp("B.pub")));
}
