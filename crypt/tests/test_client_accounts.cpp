// Accounts through automation: the account-key export file byte for byte,
// imports of damaged and hostile files, and the account methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/tests/crypt_client_fixture.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::crypt::testing;

namespace {

// Drives account creation, key export, import and deletion on two engines, then reads the registry
// directly to see what each call stored or left alone. The helpers below work in HKLM of whichever
// machine is current, and every engine call switches that to its own machine. A direct read must
// therefore follow a Use() of, or a call on, the machine it means. Refused calls are checked
// twice: by the code they raise and by the registry they leave behind.
const std::string kSec = "SOFTWARE\\Tolvex\\Security\\";

bool KeyExists(const std::string& path) {
  RegKey k;
  return k.Open(RegRoot::HKLM, path) == ERROR_SUCCESS;
}

// A key that is missing and a key without subkeys both give an empty list, so a test that must
// tell them apart needs KeyExists or a value read as well.
std::vector<std::string> SubKeys(const std::string& path) {
  std::vector<std::string> names;
  RegKey k;
  if (k.Open(RegRoot::HKLM, path) != ERROR_SUCCESS) return names;
  std::string n;
  for (uint32_t i = 0; RegEnumKey(k.get(), i, &n) == ERROR_SUCCESS; ++i) names.push_back(n);
  return names;
}

// Returns void because ASSERT_EQ needs it; a failed assertion leaves only this helper, and the
// calling test runs on.
void MakeKey(const std::string& path) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKLM, path), 0u);
}

}  // namespace

TEST_F(CryptClient, ExportFileLayoutByteForByte) {
  // Account "TWO" with two key names: K1 (the session key) and K2 (the IV).
  ASSERT_EQ(a_->Call(kAddAccountEntry, "TWO"), 0);
  // Encrypt wraps its keys with the account's PUBLIC_KEY, so TWO needs one before it can be used.
  ASSERT_EQ(a_->Call(kImportPublicKeyFromFile, "TWO", Tmp("B.pub")), 0);
  WriteBytes(Tmp("p"), Pattern(300));
  ASSERT_EQ(a_->Call(kEncrypt, Tmp("p"), Tmp("c"), "TWO", "K1", "K2"), 0);
  ASSERT_EQ(a_->Call(kExportAccountKeys, "TWO", Tmp("two.keys")), 0);

  Bytes file = ReadBytes(Tmp("two.keys"));
  std::vector<Rec> recs;
  ASSERT_TRUE(SplitRecords(file, &recs));
  // Three header records, then for each of two keys one name record and five pairs of value name
  // and data: 3 + 2 * (1 + 5 * 2) = 25.
  ASSERT_EQ(recs.size(), 25u);
  A().Use();
  Bytes expected;
  // The stamp is compared as fixed text, so the export must write these same characters whenever
  // it runs.
  PutRecord(expected, 1, "Thu Oct 25 20:10:16 2001");
  PutRecord(expected, 2, "SOFTWARE\\Tolvex\\Security");
  PutRecord(expected, 3, "TWO");
  for (const char* key : {"K1", "K2"}) {
    PutRecord(expected, 4, key);
    for (const char* value : {"MAC", "MACSession", "Encryption", "IV", "IVSession"}) {
      PutRecord(expected, 5, value);
      // RegValue gives no bytes for a value the key lacks, so the expected file still holds its
      // name, followed by a data record of length 0.
      Bytes v = RegValue(kSec + "TWO\\" + key, value);
      PutRecord(expected, 6, v, static_cast<uint32_t>(v.size()));
    }
  }
  EXPECT_EQ(file, expected);
  // K1's name is record 3 and its pairs start at 4, which puts Encryption at 8 and 9. K2's name is
  // record 14, its pairs start at 15, and IV lands at 21 and 22.
  EXPECT_EQ(recs[8].Text(), "Encryption");
  EXPECT_EQ(recs[9].data.size(), 76u) << "K1 Encryption";
  EXPECT_EQ(RegValue(kSec + "TWO\\K2", "IV").size(), 8u);
  EXPECT_EQ(recs[21].Text(), "IV");
  EXPECT_EQ(recs[22].data, RegValue(kSec + "TWO\\K2", "IV"));

  // An account that does not exist: three records, which an import refuses.
  ASSERT_EQ(a_->Call(kExportAccountKeys, "NOBODY", Tmp("nobody.keys")), 0);
  recs.clear();
  ASSERT_TRUE(SplitRecords(ReadBytes(Tmp("nobody.keys")), &recs));
  EXPECT_EQ(recs.size(), 3u);
  ASSERT_EQ(b_->Call(kAddAccountEntry, "NOBODY"), 0);
  std::string text;
  EXPECT_EQ(b_->Raised(&text, kImportAccountKeys, "NOBODY", Tmp("nobody.keys")), 999);
  EXPECT_EQ(text, "Security Engine failure");

  // Imported under the same account on the other side: both key names with
  // their values; empty values are not stored.
  ASSERT_EQ(b_->Call(kAddAccountEntry, "two"), 0);
  // The file names the account TWO and the caller says two: the comparison of the names must
  // ignore case.
  ASSERT_EQ(b_->Call(kImportAccountKeys, "two", Tmp("two.keys")), 0);
  B().Use();
  EXPECT_EQ(SubKeys(kSec + "TWO"), (std::vector<std::string>{"K1", "K2"}));
  A().Use();
  // Both values are copied while A is current; after the switch the same paths read B's registry.
  Bytes k1 = RegValue(kSec + "TWO\\K1", "Encryption"), k2 = RegValue(kSec + "TWO\\K2", "IVSession");
  B().Use();
  EXPECT_EQ(RegValue(kSec + "TWO\\K1", "ENCRYPTION"), k1);
  EXPECT_EQ(RegValue(kSec + "TWO\\K2", "IVSession"), k2);
  RegKey key;
  ASSERT_EQ(key.Open(RegRoot::HKLM, kSec + "TWO\\K1"), 0u);
  std::string name;
  uint32_t type = 0;
  Bytes data;
  EXPECT_EQ(RegEnumValue(key.get(), 0, &name, &type, &data), 0u);
  EXPECT_EQ(name, "ENCRYPTION");
  EXPECT_EQ(type, REG_BINARY);
  // ENCRYPTION is the only value under K1, so the four empty records of the file left nothing
  // behind.
  EXPECT_EQ(RegEnumValue(key.get(), 1, &name, &type, &data), ERROR_NO_MORE_ITEMS);

  // Under another account name; into an account not made yet.
  ASSERT_EQ(b_->Call(kAddAccountEntry, "OTHER"), 0);
  EXPECT_EQ(b_->Raised(&text, kImportAccountKeys, "OTHER", Tmp("two.keys")), 999);
  B().Use();
  EXPECT_TRUE(SubKeys(kSec + "OTHER").empty());
  ASSERT_EQ(a_->Call(kAddAccountEntry, "THREE"), 0);
  ASSERT_EQ(a_->Call(kImportPublicKeyFromFile, "THREE", Tmp("B.pub")), 0);
  ASSERT_EQ(a_->Call(kMACAuthenticateFile, Tmp("p"), "THREE", "M"), 0);
  ASSERT_EQ(a_->Call(kExportAccountKeys, "THREE", Tmp("three.keys")), 0);
  EXPECT_EQ(b_->Raised(&text, kImportAccountKeys, "THREE", Tmp("three.keys")), 999);
  B().Use();
  // The refused import must not create the account; once it is added, the very same file is
  // accepted.
  EXPECT_FALSE(KeyExists(kSec + "THREE"));
  ASSERT_EQ(b_->Call(kAddAccountEntry, "THREE"), 0);
  EXPECT_EQ(b_->Call(kImportAccountKeys, "THREE", Tmp("three.keys")), 0);
  // B can verify because A wrapped THREE's MAC session key with B's public key.
  EXPECT_EQ(b_->Call(kMACVerifyFile, Tmp("p"), "THREE", "M"), 0);
}

TEST_F(CryptClient, DamagedAndHostileImportFilesChangeNothing) {
  B().Use();
  const std::string hive = B().Registry() + "/HKLM.reg";
  auto head = [](const std::string& account = "B") {
    Bytes f;
    PutRecord(f, 1, "Thu Oct 25 20:10:16 2001");
    PutRecord(f, 2, "SOFTWARE\\Tolvex\\Security");
    PutRecord(f, 3, account);
    return f;
  };
  // Takes and returns the file by value, so calls nest: goodKey(goodKey(head()), name) puts a
  // valid GOOD key in front of the one under test.
  auto goodKey = [](Bytes f, const std::string& name = "GOOD") {
    PutRecord(f, 4, name);
    PutRecord(f, 5, "MAC");
    PutRecord(f, 6, Bytes(8, 0x11), 8);
    return f;
  };
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  {
    Bytes f = head();
    // The data would start at byte 81 of an 82-byte file. In 32 bits 81 + 0xFFFFFFF0 wraps to 65,
    // so a check of position plus length against the file size would let it pass.
    PutRecord(f, 4, Bytes{'K'}, 0xFFFFFFF0u);  // a huge length, the data missing
    cases.push_back({"huge length", f});
  }
  {
    Bytes f = goodKey(head());
    PutRecord(f, 5, "IV");
    // All 65537 bytes are present, so only the size limit can refuse this record.
    PutRecord(f, 6, Bytes(65537, 1), 65537);
    cases.push_back({"a record over 64 KiB", f});
  }
  // The key name becomes part of a registry path, so separators, dot names, control characters and
  // an empty name must all be refused.
  for (const char* name : {"..\\EVIL", "A\\B", "..", ".", "", "a/b", "new\nline", "\x01"})
    cases.push_back({name, goodKey(goodKey(head()), name)});
  cases.push_back({"256-character key name", goodKey(goodKey(head()), std::string(256, 'N'))});
  {
    Bytes f = goodKey(head());
    PutRecord(f, 5, "IV");
    cases.push_back({"name without its value", f});
  }
  {
    Bytes f = goodKey(head());
    PutRecord(f, 5, "");
    PutRecord(f, 6, Bytes(8, 1), 8);
    cases.push_back({"empty value name", f});
  }
  {
    Bytes f = goodKey(head());
    PutRecord(f, 5, "BAD\\NAME");
    PutRecord(f, 6, Bytes(8, 1), 8);
    cases.push_back({"value name with a backslash", f});
  }
  {
    Bytes f = goodKey(head());
    // The last record still announces 8 bytes but only 5 remain.
    f.resize(f.size() - 3);
    cases.push_back({"cut short", f});
  }
  cases.push_back({"ends after the account", head()});
  cases.push_back({"another account", goodKey(head("C"))});
  {
    Bytes f = goodKey(head());
    // Tags are stored low byte first, so this turns the first tag from 1 into 9.
    f[0] = 9;
    cases.push_back({"wrong first tag", f});
  }
  {
    Bytes f = goodKey(head());
    PutRecord(f, 7, "X");
    cases.push_back({"an unknown tag as a key", f});
  }
  {
    Bytes f;
    // Well below 64 KiB, so the stamp needs a limit of its own to be refused.
    PutRecord(f, 1, std::string(10001, 'S'));
    PutRecord(f, 2, "SOFTWARE\\Tolvex\\Security");
    PutRecord(f, 3, "B");
    cases.push_back({"over-long stamp", goodKey(f)});
  }

  // A good file imports (the rule is not too strict).
  WriteBytes(Tmp("good.keys"), goodKey(goodKey(head()), "SECOND"));
  ASSERT_EQ(b_->Call(kImportAccountKeys, "B", Tmp("good.keys")), 0);
  B().Use();
  EXPECT_EQ(RegValue(kSec + "B\\SECOND", "MAC"), Bytes(8, 0x11));

  // Taken after the good import, so that its changes are part of the state each bad file must
  // preserve.
  const Bytes before = ReadBytes(hive);
  for (const Case& c : cases) {
    WriteBytes(Tmp("bad.keys"), c.file);
    std::string text;
    EXPECT_EQ(b_->Raised(&text, kImportAccountKeys, "B", Tmp("bad.keys")), 999) << c.what;
    // Comparing the whole hive file catches a change anywhere in HKLM, not just under account B.
    EXPECT_EQ(ReadBytes(hive), before) << c.what;
  }
  std::string text;
  EXPECT_EQ(b_->Raised(&text, kImportAccountKeys, "B", Tmp("no such file")), 999);
}

TEST_F(CryptClient, AccountMethods) {
  // Mixed case when made, capitals when used: one key.
  ASSERT_EQ(a_->Call(kAddAccountEntry, "MixedCase"), 0);
  ASSERT_EQ(a_->Call(kImportPublicKeyFromFile, "MIXEDCASE", Tmp("B.pub")), 0);
  WriteBytes(Tmp("p"), Pattern(50));
  ASSERT_EQ(a_->Call(kEncrypt, Tmp("p"), Tmp("c"), "MIXEDCASE", "S", "I"), 0);
  A().Use();
  int found = 0;
  for (const std::string& n : SubKeys("SOFTWARE\\Tolvex\\Security"))
    if (EqualsNoCase(n, "MixedCase")) ++found;
  // SubKeys returns names as stored, so a second spelling of the account would be counted here.
  EXPECT_EQ(found, 1);
  EXPECT_EQ(SubKeys(kSec + "MixedCase"), (std::vector<std::string>{"I", "S"}));

  // DeleteKey removes nested keys too.
  MakeKey(kSec + "MixedCase\\S\\deeper\\deepest");
  MakeKey(kSec + "MixedCase\\S\\other");
  ASSERT_EQ(a_->Call(kDeleteKey, "mixedcase", "s"), 0);
  A().Use();
  EXPECT_EQ(SubKeys(kSec + "MixedCase"), (std::vector<std::string>{"I"}));
  EXPECT_EQ(a_->Call(kDeleteKey, "mixedcase", ""), 0);  // nothing to delete
  // A missing account is no error for DeleteKey, unlike the empty account name further down.
  EXPECT_EQ(a_->Call(kDeleteKey, "NOACCOUNT", "X"), 0);

  // DeleteAllKeys keeps PUBLIC_KEY.
  MakeKey(kSec + "MixedCase\\A\\B");
  MakeKey(kSec + "MixedCase\\Z");
  ASSERT_EQ(a_->Call(kDeleteAllKeys, "MIXEDCASE"), 0);
  A().Use();
  EXPECT_TRUE(SubKeys(kSec + "MixedCase").empty());
  // An empty list alone would also fit a deleted account; reading PUBLIC_KEY shows that the
  // account key is still there.
  EXPECT_EQ(RegValue(kSec + "MixedCase", "PUBLIC_KEY"), ReadBytes(Tmp("B.pub")));

  // RemoveAccount.
  MakeKey(kSec + "MixedCase\\Again\\Nested");
  ASSERT_EQ(a_->Call(kRemoveAccount, "MixedCase"), 0);
  A().Use();
  EXPECT_FALSE(KeyExists(kSec + "MixedCase"));
  EXPECT_EQ(a_->Call(kRemoveAccount, "NoSuchAccount"), 0);
  EXPECT_TRUE(KeyExists("SOFTWARE\\Tolvex\\Security\\B"));

  // Names beyond their buffers are refused.
  const std::string longAccount(240, 'L');  // its path passes 255 characters
  std::string text;
  for (Id id : {kAddAccountEntry, kDeleteAllKeys, kRemoveAccount}) {
    // The prefix in kSec has 25 characters, so this path is 25 + 240 = 265 long.
    EXPECT_EQ(a_->Raised(&text, id, longAccount), 999) << id;
    EXPECT_EQ(text, "Security Engine failure");
  }
  EXPECT_EQ(a_->Raised(&text, kDeleteKey, "B", std::string(256, 'K')), 999);
  // An empty account is the security key itself: refused, every account stays.
  for (Id id : {kAddAccountEntry, kDeleteAllKeys, kRemoveAccount}) EXPECT_EQ(a_->Raised(&text, id, ""), 999) << id;
  // Joined without an account, the key name B would point at account B itself, and deleting it
  // would take the whole account.
  EXPECT_EQ(a_->Raised(&text, kDeleteKey, "", "B"), 999);
  A().Use();
  EXPECT_TRUE(KeyExists(kSec + "B"));
  EXPECT_EQ(a_->Raised(&text, kExportPublicKey, "B", std::string(256, 'K'), "V"), 999);
  EXPECT_EQ(a_->Raised(&text, kImportAccountKeys, longAccount, Tmp("x")), 999);
  A().Use();
  EXPECT_FALSE(KeyExists(kSec + longAccount));
  // 25 + 230 = 255, the longest path that must still be accepted.
  EXPECT_EQ(a_->Call(kAddAccountEntry, std::string(230, 'L')), 0);  // 255 characters fit
}
