// Registry: text hives, concurrency between processes, malformed and
// unwritable hives, and tolvex-regsvr.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"

// Runs the registry API against two stores: text hives in a folder named by TOLVEX_REGISTRY, and a
// memory store that leaves no files. Check helpers shared by several tests read back what a test
// wrote, first through the cache already in use and then, for hives, after UseFreshCache has
// forced the file to be parsed again. Later tests damage hives, take away write permission, and
// let forked processes or threads compete for one hive. The last ones start tolvex-regsvr, which
// finds the test's folder through the inherited environment. Because the environment belongs to
// the whole process, tests in one process must run one after another.
extern char** environ;

using namespace tolvex;

namespace {

std::string ReadFile(const std::string& path) {
  // A file that is missing or cannot be opened reads as an empty string, so a caller's text checks
  // fail rather than this helper.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  // Overwrites the file in place without taking the registry's lock, as an edit by hand would. The
  // stream closes on return, so the next registry call sees the full text.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Text bytes with the terminating NUL.
std::vector<uint8_t> Sz(const std::string& s) {
  // Copies by length, so a NUL inside the string is kept: the three characters a, NUL, b become
  // four bytes.
  std::vector<uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// Each test gets its own registry folder below the binary's temp folder.
class RegistryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into saved_ at once, because a later setenv may invalidate the pointer
    // getenv returned.
    const char* saved = getenv("TOLVEX_REGISTRY");
    saved_ = saved ? saved : "";
    const char* tmp = getenv("TOLVEX_TEST_TMP");
    // A fatal failure here makes gtest skip the test body but still run TearDown, so saved_ has to
    // be filled before this line.
    ASSERT_NE(tmp, nullptr);
    folder_ = std::string(tmp) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // An existing folder is accepted and not emptied. TOLVEX_TEST_TMP therefore has to be new for
    // each run, or hives of an earlier run would be read and checks such as "HKCU.reg does not
    // exist" would fail.
    std::filesystem::create_directories(folder_);
    setenv("TOLVEX_REGISTRY", folder_.c_str(), 1);
  }
  void TearDown() override { setenv("TOLVEX_REGISTRY", saved_.c_str(), 1); }

  // Reads through a fresh cache: the same folder under another spelling.
  void UseFreshCache() {
    // The suffix grows with each call, "/." and then "/./.", so a second call in one test also
    // gets a spelling that has no cache yet.
    fresh_ += "/.";
    setenv("TOLVEX_REGISTRY", (folder_ + fresh_).c_str(), 1);
  }
  std::string Hklm() const { return folder_ + "/HKLM.reg"; }
  std::string Hkcu() const { return folder_ + "/HKCU.reg"; }

  std::string folder_, saved_, fresh_;
};

class RegistryMemory : public ::testing::Test {
 protected:
  void SetUp() override { RegUseMemoryStore(true); }
  // The switch applies to the whole process, so it has to be turned off again before a hive test
  // runs.
  void TearDown() override { RegUseMemoryStore(false); }
};

struct TypedCase {
  const char* name;
  uint32_t type;
  // The bytes expected on reading, so text cases include their terminating NUL.
  std::vector<uint8_t> data;
};

// Values picked for the places where a text format can lose something: quotes and backslashes,
// bytes that are not valid UTF-8, line breaks, an inner NUL, the unnamed default value, empty
// data, and a REG_DWORD of only two bytes. Multi is six bytes, its own five plus the NUL from Sz,
// and so ends in two NULs.
std::vector<TypedCase> TypedCases() {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  return {
      {"Plain", REG_SZ, Sz("C:\\Tolvex\\bin")},
      {"Quotes \"and\" \\slashes\\", REG_SZ, Sz(R"(say "hi" \\srv\"x"\)")},
      {"Unicode", REG_SZ, Sz("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xFF\x80")},
      {"Lines", REG_SZ, Sz("one\r\ntwo\n")},
      {"EmbeddedNul", REG_SZ, Sz(std::string("a\0b", 3))},
      {"", REG_SZ, Sz("default")},
      {"Empty", REG_SZ, Sz("")},
      {"Expand", REG_EXPAND_SZ, Sz("%HOME%/x")},
      {"Multi", REG_MULTI_SZ, Sz(std::string("a\0bc\0", 5))},
      {"Dword", REG_DWORD, {0x2a, 0x00, 0x00, 0x80}},
      {"ShortDword", REG_DWORD, {0x01, 0x02}},
      {"Binary", REG_BINARY, {0x01, 0x02}},
      {"AllBytes", REG_BINARY, all},
      {"EmptyBinary", REG_BINARY, {}},
      {"None", REG_NONE, {0xde, 0xad}},
      {"Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
}

// Queries twice, as API callers do: a null buffer returns the size, then a buffer of that size
// gets the data. The ASSERT macros leave only this helper, so the calling test goes on after a
// failure.
void ExpectValues(HKey k, const std::vector<TypedCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The type starts at a value no case uses, so a call that leaves it untouched is noticed.
    uint32_t type = 99, size = 0;
    ASSERT_EQ(RegQueryValue(k, c.name, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    // The spare byte keeps got.data() non-null for empty values; a null pointer would turn the
    // second call into another size query. The size passed in is still exact, so an exact fit has
    // to succeed.
    std::vector<uint8_t> got(size + 1, 0xEE);
    ASSERT_EQ(RegQueryValue(k, c.name, &type, got.data(), &size), ERROR_SUCCESS);
    got.resize(size);
    EXPECT_EQ(got, c.data);
  }
}

TEST_F(RegistryFiles, ValuesReadBackWithTypeAndBytes) {
  auto cases = TypedCases();
  {
    RegKey k;
    ASSERT_EQ(k.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), ERROR_SUCCESS);
    for (const auto& c : cases)
      ASSERT_EQ(RegSetValue(k.get(), c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
                ERROR_SUCCESS)
          << c.name;
    // Read through the handle that wrote them first, so a failure here points to the store and one
    // further down to the file format.
    ExpectValues(k.get(), cases);
  }
  std::string text = ReadFile(Hklm());
  // rfind with position 0 matches only at the start of the text, so this is a "begins with" test.
  EXPECT_EQ(text.rfind("REGEDIT4\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvex\\Setup]\n"), std::string::npos);
  // In the file each backslash is doubled, so the stored C:\Tolvex\bin appears as C:\\Tolvex\\bin
  // between the quotes.
  EXPECT_NE(text.find("\"Plain\"=\"C:\\\\Tolvex\\\\bin\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("Quotes \"and\" \\slashes\\"="say \"hi\" \\\\srv\\\"x\"\\")"
                      "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);
  // The bytes 2a 00 00 80 are taken as a little-endian number and written with eight digits,
  // giving 8000002a.
  EXPECT_NE(text.find("\"Dword\"=dword:8000002a\n"), std::string::npos);
  EXPECT_NE(text.find("\"Binary\"=hex:01,02\n"), std::string::npos);
  EXPECT_NE(text.find("\"Expand\"=hex(2):"), std::string::npos);
  // A type without a form of its own is written as hex with the type number in hexadecimal: 11
  // becomes b.
  EXPECT_NE(text.find("\"Qword\"=hex(b):01,02,03,04,05,06,07,08\n"), std::string::npos);
  // This is a REG_SZ, but its line breaks do not fit a quoted value on one line, so it is stored
  // as bytes with its type, 1, in brackets.
  EXPECT_NE(text.find("\"Lines\"=hex(1):"), std::string::npos);
  EXPECT_NE(text.find("\"EmptyBinary\"=hex:\n"), std::string::npos);

  // A fresh reader parses the file to the same values.
  UseFreshCache();
  RegKey r;
  // The path is spelled in another case than at creation, as are the value names below: lookups
  // ignore case.
  ASSERT_EQ(r.Open(RegRoot::HKLM, "software\\TOLVEX\\setup"), ERROR_SUCCESS);
  ExpectValues(r.get(), cases);
  std::string s;
  EXPECT_EQ(r.GetString("plain", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "C:\\Tolvex\\bin");
  uint32_t d = 0;
  EXPECT_EQ(r.GetDword("DWORD", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 0x8000002au);
  // The stored type is REG_DWORD but there are only two bytes, so the length is checked as well as
  // the type. The next line fails on the type alone.
  EXPECT_EQ(r.GetDword("ShortDword", &d), ERROR_INVALID_DATA);
  EXPECT_EQ(r.GetString("Binary", &s), ERROR_INVALID_DATA);
  EXPECT_EQ(r.GetString("Missing", &s), ERROR_FILE_NOT_FOUND);
}

// The same cases without a file in between, which shows that the memory store follows the same
// rules for types and bytes.
TEST_F(RegistryMemory, ValuesReadBackWithTypeAndBytes) {
  auto cases = TypedCases();
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKCU, "Software\\Tolvex"), ERROR_SUCCESS);
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValue(k.get(), c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())), ERROR_SUCCESS);
  ExpectValues(k.get(), cases);
}

TEST_F(RegistryMemory, TwoStepQuery) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), ERROR_SUCCESS);
  ASSERT_EQ(k.SetString("Target", "/opt/tolvex"), ERROR_SUCCESS);

  uint32_t type = 0, size = 0;
  EXPECT_EQ(RegQueryValue(k.get(), "Target", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // "/opt/tolvex" has 11 characters, and the NUL makes 12.
  EXPECT_EQ(size, 12u);  // counts the NUL

  // A buffer that is too small gives ERROR_MORE_DATA and sets size to the full 12 bytes, so the
  // caller can allocate and repeat the call.
  char small[4] = {'x', 'x', 'x', 'x'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValue(k.get(), "Target", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);

  std::string buf(size, 'x');
  EXPECT_EQ(RegQueryValue(k.get(), "Target", &type, buf.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);
  // buf is 12 long and includes the NUL, so it goes through c_str() to compare only the text
  // before it.
  EXPECT_EQ(std::string(buf.c_str()), "/opt/tolvex");
  EXPECT_EQ(buf[11], '\0');

  // A buffer without a size is refused, since nothing tells how much fits. With neither buffer nor
  // size the call is a plain test that the value exists.
  EXPECT_EQ(RegQueryValue(k.get(), "Target", &type, buf.data(), nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValue(k.get(), "Target", nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValue(k.get(), "Nope", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValue(k.get(), "", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);  // default not set

  // REG_SZ set without its NUL reads back terminated.
  ASSERT_EQ(RegSetValue(k.get(), "Raw", REG_SZ, "abc", 3), ERROR_SUCCESS);
  size = 0;
  EXPECT_EQ(RegQueryValue(k.get(), "Raw", &type, nullptr, &size), ERROR_SUCCESS);
  // Three bytes went in; the added NUL makes four, and the size query already counts it.
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(RegSetValue(k.get(), "Zero", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  // A nonzero start value, so the check below proves that the call sets the size to 0 for empty
  // data.
  size = 7;
  char one;
  EXPECT_EQ(RegQueryValue(k.get(), "Zero", &type, &one, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  // Null data is accepted with length 0, as just above, but not with a length that promises bytes.
  EXPECT_EQ(RegSetValue(k.get(), "Bad", REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
}

// Builds the key that ExpectEnumerationOrder reads, so it has to run first. Subkeys and values are
// added out of order on purpose: subkeys come back sorted, values in the order they were first
// set.
void CheckEnumerationOrder() {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKCU, "Software\\Tolvex\\Order"), ERROR_SUCCESS);
  for (const char* n : {"beta", "Alpha", "gamma", "ALPHA2", "a_b", "aab", "Delta"}) {
    HKey sub = 0;
    ASSERT_EQ(RegCreateSubKey(k.get(), n, &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  // Starts as true, so that the false expected below must come from the call.
  bool created = true;
  HKey again = 0;
  // BETA finds the existing beta: no second key is made, and the enumeration later still shows the
  // lower-case name.
  ASSERT_EQ(RegCreateKey(RegRoot::HKCU, "SOFTWARE\\tolvex\\order\\BETA", &again, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  RegCloseKey(again);
  for (const char* n : {"zeta", "Alpha", "mid", ""}) ASSERT_EQ(k.SetString(n, n), ERROR_SUCCESS);
  ASSERT_EQ(k.SetString("ALPHA", "changed"), ERROR_SUCCESS);  // keeps place and case
}

// Reads subkeys and values by rising index until the call stops succeeding, then checks that it
// stopped with ERROR_NO_MORE_ITEMS and not with another error.
void ExpectEnumerationOrder() {
  RegKey k;
  ASSERT_EQ(k.Open(RegRoot::HKCU, "software\\tolvex\\ORDER"), ERROR_SUCCESS);
  std::vector<std::string> keys;
  std::string name;
  uint32_t i = 0;
  Win32Error e;
  while ((e = RegEnumKey(k.get(), i++, &name)) == ERROR_SUCCESS) keys.push_back(name);
  EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
  // Compared as upper case ('A' < 'L' < '_'), not as lower case ('_' < 'a').
  EXPECT_EQ(keys, (std::vector<std::string>{"aab", "Alpha", "ALPHA2", "a_b", "beta", "Delta", "gamma"}));

  std::vector<std::string> values, texts;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  i = 0;
  while ((e = RegEnumValue(k.get(), i++, &name, &type, &data)) == ERROR_SUCCESS) {
    values.push_back(name);
    // Drops the terminating NUL. The data is never empty here, because even the empty string is
    // stored as one NUL byte.
    texts.push_back(std::string(data.begin(), data.end() - 1));
    EXPECT_EQ(type, REG_SZ);
  }
  EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
  // Values are not sorted: zeta stays first. Alpha keeps its place and spelling although it was
  // later set as ALPHA, and only its text became "changed".
  EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "mid", ""}));
  EXPECT_EQ(texts, (std::vector<std::string>{"zeta", "changed", "mid", ""}));
}

TEST_F(RegistryMemory, EnumerationOrder) {
  CheckEnumerationOrder();
  ExpectEnumerationOrder();
}

TEST_F(RegistryFiles, EnumerationOrderSurvivesTheFile) {
  CheckEnumerationOrder();
  ExpectEnumerationOrder();
  UseFreshCache();
  ExpectEnumerationOrder();
}

TEST_F(RegistryFiles, EmptyKeysAndClassesRoot) {
  RegKey k;
  // HKCR has no hive of its own. It is a view of HKLM\SOFTWARE\Classes, so the key shows up under
  // that path in HKLM.reg below.
  ASSERT_EQ(k.Create(RegRoot::HKCR, "Tolvex.sefEngine\\CLSID"), ERROR_SUCCESS);
  ASSERT_EQ(k.SetString("", "{11111111-2222-3333-4444-555555555555}"), ERROR_SUCCESS);
  RegKey empty;
  // A key without values still needs its own header line in the file, or it would be gone after
  // the next parse.
  ASSERT_EQ(empty.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Security\\Encryption"), ERROR_SUCCESS);
  std::string text = ReadFile(Hklm());
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Tolvex.sefEngine\\CLSID]\n@=\"{1111"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvex\\Security\\Encryption]\n"), std::string::npos);
  // Nothing has written to HKCU yet, and a hive file appears only with a write.
  EXPECT_EQ(std::filesystem::exists(Hkcu()), false);

  UseFreshCache();
  RegKey r;
  EXPECT_EQ(r.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Security\\ENCRYPTION"), ERROR_SUCCESS);
  EXPECT_EQ(r.Open(RegRoot::HKLM, "software\\classes\\TOLVEX.SEFENGINE\\clsid"), ERROR_SUCCESS);
  std::string s;
  EXPECT_EQ(r.GetString("", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "{11111111-2222-3333-4444-555555555555}");
  RegKey cr;
  ASSERT_EQ(cr.Open(RegRoot::HKCR, ""), ERROR_SUCCESS);
  std::string first;
  EXPECT_EQ(RegEnumKey(cr.get(), 0, &first), ERROR_SUCCESS);
  // Keeps the case used at creation, although the key was opened as TOLVEX.SEFENGINE above.
  EXPECT_EQ(first, "Tolvex.sefEngine");
  EXPECT_EQ(r.Open(RegRoot::HKCU, "Software"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryMemory, ClassesRootBeforeItExists) {
  RegKey cr;
  // Has to come before the Create below. The HKCR root opens even when SOFTWARE\Classes does not
  // exist and then lists no subkeys.
  ASSERT_EQ(cr.Open(RegRoot::HKCR, ""), ERROR_SUCCESS);
  std::string name;
  EXPECT_EQ(RegEnumKey(cr.get(), 0, &name), ERROR_NO_MORE_ITEMS);
  RegKey w;
  ASSERT_EQ(w.Create(RegRoot::HKCR, ""), ERROR_SUCCESS);
  ASSERT_EQ(w.SetString("x", "y"), ERROR_SUCCESS);
  RegKey lm;
  EXPECT_EQ(lm.Open(RegRoot::HKLM, "SOFTWARE\\Classes"), ERROR_SUCCESS);
  std::string s;
  EXPECT_EQ(lm.GetString("X", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "y");
}

TEST_F(RegistryMemory, DeleteKeyAndHandles) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Tree\\Child\\Leaf"), ERROR_SUCCESS);
  ASSERT_EQ(k.SetDword("n", 1), ERROR_SUCCESS);
  // Deletion is not recursive. A key with subkeys is refused, so the tree has to be removed from
  // the leaf upwards, as done below.
  EXPECT_EQ(RegDeleteKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Tree"), ERROR_KEY_HAS_CHILDREN);
  EXPECT_EQ(RegDeleteKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Tree\\Child"), ERROR_KEY_HAS_CHILDREN);
  EXPECT_EQ(RegDeleteKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Tree\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(RegRoot::HKLM, ""), ERROR_INVALID_PARAMETER);

  RegKey tree;
  ASSERT_EQ(tree.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Tree", KEY_ALL_ACCESS), ERROR_SUCCESS);
  // k still holds a handle to Leaf at this point, which does not prevent the deletion. The path is
  // relative to tree and ignores case.
  EXPECT_EQ(RegDeleteSubKey(tree.get(), "child\\LEAF"), ERROR_SUCCESS);
  // The handle of the deleted key is stale.
  EXPECT_EQ(k.SetDword("n", 2), ERROR_KEY_DELETED);
  uint32_t d;
  EXPECT_EQ(k.GetDword("n", &d), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteSubKey(tree.get(), "Child"), ERROR_SUCCESS);
  std::string name;
  EXPECT_EQ(RegEnumKey(tree.get(), 0, &name), ERROR_NO_MORE_ITEMS);

  // Deleting values.
  ASSERT_EQ(tree.SetString("a", "1"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(tree.get(), "A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(tree.get(), "A"), ERROR_FILE_NOT_FOUND);

  // Read-only handles refuse every change.
  RegKey ro;
  ASSERT_EQ(ro.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Tree", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(ro.SetString("a", "1"), ERROR_ACCESS_DENIED);
  // The value "a" is already gone, yet the answer is access denied and not "not found": the access
  // right is checked first.
  EXPECT_EQ(RegDeleteValue(ro.get(), "a"), ERROR_ACCESS_DENIED);
  HKey sub = 0;
  EXPECT_EQ(RegCreateSubKey(ro.get(), "x", &sub), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteSubKey(ro.get(), "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ro.GetString("a", &name), ERROR_FILE_NOT_FOUND);

  // Bad handles and names.
  EXPECT_EQ(RegCloseKey(0), ERROR_INVALID_HANDLE);
  HKey h = 0;
  ASSERT_EQ(RegOpenKey(RegRoot::HKLM, "SOFTWARE", KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  // A closed handle stays invalid: closing it twice, writing and enumerating all report it.
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetDword(h, "x", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegEnumKey(h, 0, &name), ERROR_INVALID_HANDLE);
  // Empty path parts are refused, here before a leading backslash and on the next line between
  // two. So is a line break in a name, which would split the key's header line in a hive.
  EXPECT_EQ(RegOpenKey(RegRoot::HKLM, "\\SOFTWARE", KEY_READ, &h), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKey(RegRoot::HKLM, "SOFTWARE\\\\x", &h), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKey(RegRoot::HKLM, "SOFTWARE\\a\nb", &h), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKey(RegRoot::HKLM, "SOFTWARE\\", KEY_READ, &h), ERROR_SUCCESS);  // trailing '\' is fine
  RegCloseKey(h);
  EXPECT_EQ(RegOpenKey(RegRoot::HKLM, "SOFTWARE", KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKey(static_cast<RegRoot>(7), "SOFTWARE", KEY_READ, &h), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryMemory, NoFilesWritten) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex"), ERROR_SUCCESS);
  ASSERT_EQ(k.SetDword("x", 1), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(RegistryFolder() + "/HKLM.reg"));
}

// Checks the order of choice: TOLVEX_REGISTRY, then XDG_CONFIG_HOME, then .config below HOME. The
// environment is read at each call. The checks are EXPECT and not ASSERT, so the restoring lines
// at the end run even after a failure.
TEST_F(RegistryFiles, FolderFromEnvironment) {
  EXPECT_EQ(RegistryFolder(), folder_);
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  std::string xdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  // Told apart from an empty value, so that a variable that was not set is left unset at the end.
  bool hadXdg = getenv("XDG_CONFIG_HOME") != nullptr;
  unsetenv("TOLVEX_REGISTRY");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(RegistryFolder(), "/cfg/tolvex/registry");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(RegistryFolder(), "/home/someone/.config/tolvex/registry");
  setenv("HOME", home.c_str(), 1);
  if (hadXdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  setenv("TOLVEX_REGISTRY", folder_.c_str(), 1);
}

// ---- malformed hives ----

struct BadHive {
  const char* text;
  // The line the parser has to name, counted from 1.
  int line;
};

TEST_F(RegistryFiles, MalformedHiveIsReportedAndNeverOverwritten) {
  const BadHive cases[] = {
      {"REGEDIT5\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", 1},
      {"REGEDIT4\n\n\"Orphan\"=\"x\"\n", 3},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"ok\"\n\"b\"=dword:xyz\n", 5},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=hex:01,2g\n", 4},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"open\n", 4},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"bad \\n escape\"\n", 4},
      {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n", 3},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\n", 3},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\nstray text\n", 4},
      {"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"a\"=hex:01,\\\r\n  02,zz\r\n", 4},
  };
  // HKCU is unaffected by a broken HKLM.
  {
    RegKey cu;
    ASSERT_EQ(cu.Create(RegRoot::HKCU, "Software\\Tolvex"), ERROR_SUCCESS);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(Hklm(), c.text);
    HKey h = 0;
    EXPECT_EQ(RegOpenKey(RegRoot::HKLM, "SOFTWARE", KEY_READ, &h), ERROR_BADDB);
    // The message has the form path:line:, so it leads straight to the place to repair.
    EXPECT_NE(RegLastParseError().find(Hklm() + ":" + std::to_string(c.line) + ":"), std::string::npos)
        << RegLastParseError();
    // Creating, opening for writing and deleting fail as reading does, and so does HKCR because it
    // lives in the same hive. Had one of them written, the user's text would be lost; the
    // comparison below checks that it is unchanged.
    EXPECT_EQ(RegCreateKey(RegRoot::HKLM, "SOFTWARE\\Tolvex", &h), ERROR_BADDB);
    EXPECT_EQ(RegOpenKey(RegRoot::HKLM, "SOFTWARE", KEY_ALL_ACCESS, &h), ERROR_BADDB);
    EXPECT_EQ(RegDeleteKey(RegRoot::HKLM, "SOFTWARE"), ERROR_BADDB);
    EXPECT_EQ(RegOpenKey(RegRoot::HKCR, "x", KEY_READ, &h), ERROR_BADDB);
    EXPECT_EQ(ReadFile(Hklm()), c.text);
    RegKey cu;
    EXPECT_EQ(cu.Open(RegRoot::HKCU, "Software\\Tolvex", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(cu.SetDword("still", 1), ERROR_SUCCESS);
  }

  // An open handle cannot write into a hive that went bad after it was opened.
  WriteFile(Hklm(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
  RegKey k;
  ASSERT_EQ(k.Open(RegRoot::HKLM, "SOFTWARE", KEY_ALL_ACCESS), ERROR_SUCCESS);
  // A successful parse clears the message left by the last broken case.
  EXPECT_EQ(RegLastParseError(), "");
  const std::string broken = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"x\"=dword:1\n\"y\"=\n";
  WriteFile(Hklm(), broken);
  // The handle was opened on a good hive, so this write must look at the file again. Writing from
  // the cached copy would replace the broken text.
  EXPECT_EQ(k.SetString("z", "1"), ERROR_BADDB);
  EXPECT_EQ(ReadFile(Hklm()), broken);
  EXPECT_NE(RegLastParseError().find("HKLM.reg:5:"), std::string::npos);

  // Fixed by hand: works again, hand-written forms included.
  WriteFile(Hklm(),
            "REGEDIT4\r\n\r\n; comment\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n  \"x\"=dword:1\r\n"
            "\"h\"=hex:01,\\\r\n  02\r\n[HKEY_CLASSES_ROOT\\.edi]\r\n@=\"EdiFile\"\r\n");
  // The handle from before the damage works again without being reopened. This write has to accept
  // what a person may type: CRLF, a comment, leading spaces, a hex value continued on the next
  // line, and a HKEY_CLASSES_ROOT header in the HKLM hive.
  EXPECT_EQ(k.SetString("z", "1"), ERROR_SUCCESS);
  EXPECT_EQ(RegLastParseError(), "");
  uint32_t d = 0;
  EXPECT_EQ(k.GetDword("x", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 1u);
  std::vector<uint8_t> h(2);
  uint32_t size = 2, type = 0;
  EXPECT_EQ(RegQueryValue(k.get(), "h", &type, h.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(h, (std::vector<uint8_t>{1, 2}));
  RegKey edi;
  // The key written under the HKEY_CLASSES_ROOT header is found through HKCR.
  ASSERT_EQ(edi.Open(RegRoot::HKCR, ".EDI"), ERROR_SUCCESS);
  std::string s;
  EXPECT_EQ(edi.GetString("", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "EdiFile");
}

// ---- unwritable folder ----

// Checks run in a process that cannot write the folder; returns a bit mask of failures.
int UnwritableChecks(const std::string& folder) {
  setenv("TOLVEX_REGISTRY", (folder + "/.").c_str(), 1);  // a fresh cache
  // One bit for each check, eight in all, so the result never exceeds 255 and fits a process exit
  // status.
  int bad = 0;
  HKey h = 0;
  // Setup exists and New does not. Both creations are refused, because creating asks for write
  // access even when the key is already there.
  if (RegCreateKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup", &h) != ERROR_ACCESS_DENIED) bad |= 1;
  if (RegCreateKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\New", &h) != ERROR_ACCESS_DENIED) bad |= 2;
  if (RegOpenKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup", KEY_WRITE, &h) != ERROR_ACCESS_DENIED) bad |= 4;
  if (RegOpenKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup", KEY_ALL_ACCESS, &h) != ERROR_ACCESS_DENIED) bad |= 8;
  if (RegDeleteKey(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup") != ERROR_ACCESS_DENIED) bad |= 16;
  RegKey r;
  std::string s;
  if (r.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup", KEY_READ) != ERROR_SUCCESS) {
    bad |= 32;
  } else if (r.GetString("Target", &s) != ERROR_SUCCESS || s != "/opt/tolvex") {
    bad |= 64;
  }
  if (r.SetString("Target", "x") != ERROR_ACCESS_DENIED) bad |= 128;
  return bad;
}

TEST(RegistryUnwritable, WriteOpensFailWithAccessDeniedReadsWork) {
  // Under /tmp itself (not the binary's 0700 temp folder) so that an
  // unprivileged user can reach it.
  std::string base = "/tmp/tolvex-regro-XXXXXX";
  // mkdtemp replaces the XXXXXX inside base, which from here on holds the real folder name.
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  chmod(base.c_str(), 0755);
  std::string folder = base + "/registry";
  // This test has no fixture, so it saves and restores the variable itself.
  const char* saved = getenv("TOLVEX_REGISTRY");
  std::string savedFolder = saved ? saved : "";
  setenv("TOLVEX_REGISTRY", folder.c_str(), 1);
  {
    RegKey k;
    // The registry folder does not exist yet; this first write creates it.
    ASSERT_EQ(k.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), ERROR_SUCCESS);
    ASSERT_EQ(k.SetString("Target", "/opt/tolvex"), ERROR_SUCCESS);
  }
  std::string before = ReadFile(folder + "/HKLM.reg");
  // The hive stays readable for others and the folder allows no new files. When the test is not
  // run by root, the owner may still write the hive itself, so the refusal has to come from the
  // folder.
  chmod((folder + "/HKLM.reg").c_str(), 0644);
  chmod(folder.c_str(), 0555);

  int bad = -1;
  if (geteuid() == 0) {
    // root ignores modes: check as an unprivileged user.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The order matters: groups and group id first, because after setuid the process has no
      // right to change them. The status 255 also fails the check below.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
      // _exit ends the child at once, so it does not go on to run the remaining tests as a second
      // copy of the test program.
      _exit(UnwritableChecks(folder));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    bad = WEXITSTATUS(status);
  } else {
    bad = UnwritableChecks(folder);
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(ReadFile(folder + "/HKLM.reg"), before);

  // Entries can be deleted only from a writable folder. An error in the cleanup goes into ec and
  // does not fail the test.
  chmod(folder.c_str(), 0755);
  setenv("TOLVEX_REGISTRY", savedFolder.c_str(), 1);
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}

// ---- concurrency ----

constexpr int kPerWriter = 120;

// Writes kPerWriter values named "<tag>-<i>"; returns the number of failures.
int WriteMany(const std::string& tag) {
  // Counts failures instead of using gtest macros, since this runs in forked children, whose
  // results reach the parent only through the exit status. The key is opened anew in each round,
  // so opening competes with the other writers too.
  int failures = 0;
  for (int i = 0; i < kPerWriter; ++i) {
    RegKey k;
    if (k.Create(RegRoot::HKCU, "Software\\Tolvex\\Race") != ERROR_SUCCESS) {
      ++failures;
      continue;
    }
    if (k.SetDword(tag + "-" + std::to_string(i), static_cast<uint32_t>(i)) != ERROR_SUCCESS) ++failures;
  }
  return failures;
}

void ExpectAllWritten(const std::vector<std::string>& tags) {
  RegKey k;
  ASSERT_EQ(k.Open(RegRoot::HKCU, "Software\\Tolvex\\Race"), ERROR_SUCCESS);
  std::set<std::string> seen;
  std::string name;
  for (uint32_t i = 0; RegEnumValue(k.get(), i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) seen.insert(name);
  // Three writers have to leave 360 names and four 480. A lost update lowers the count, an
  // unexpected value raises it.
  EXPECT_EQ(seen.size(), tags.size() * kPerWriter);
  for (const auto& t : tags)
    for (int i = 0; i < kPerWriter; ++i) {
      uint32_t d = 0;
      ASSERT_EQ(k.GetDword(t + "-" + std::to_string(i), &d), ERROR_SUCCESS) << t << i;
      EXPECT_EQ(d, static_cast<uint32_t>(i));
    }
}

TEST_F(RegistryFiles, ProcessesWritingTheSameHiveLoseNothing) {
  {
    RegKey k;  // the parent has the hive cached before the children change it
    ASSERT_EQ(k.Create(RegRoot::HKCU, "Software\\Tolvex\\Race"), ERROR_SUCCESS);
  }
  std::vector<std::string> tags = {"first", "second", "third"};
  std::vector<pid_t> pids;
  for (const auto& t : tags) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must end here; otherwise it would continue the loop and fork writers of its own.
    if (pid == 0) _exit(WriteMany(t) == 0 ? 0 : 1);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectAllWritten(tags);  // through the parent's refreshed cache
  UseFreshCache();
  ExpectAllWritten(tags);
  // No temp files left behind.
  for (const auto& e : std::filesystem::directory_iterator(folder_)) {
    std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "HKCU.reg" || n == "HKCU.reg.lock") << n;
  }
}

// A writer killed while it writes its temp file leaves it behind; the next
// write under the lock removes it (and nothing else of the folder).
TEST_F(RegistryFiles, TempFileOfAKilledWriterIsRemovedAtTheNextWrite) {
  {
    RegKey k;
    ASSERT_EQ(k.Create(RegRoot::HKCU, "Software\\Tolvex\\Killed"), ERROR_SUCCESS);
    ASSERT_EQ(k.SetString("Small", "kept"), ERROR_SUCCESS);
  }
  // Begins with "HKCU.reg." as the temp files do, so a cleanup that went by this prefix alone
  // would delete it.
  WriteFile(folder_ + "/HKCU.reg.notes", "not a temp file of a writer");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A file-size limit kills the writer (SIGXFSZ) in the middle of its temp file.
    struct rlimit none = {0, 0}, small = {64 * 1024, 64 * 1024};
    // No core dump, which SIGXFSZ would otherwise be able to cause. Both limits are set in the
    // child and end with it.
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &small);
    RegKey k;
    if (k.Open(RegRoot::HKCU, "Software\\Tolvex\\Killed", KEY_ALL_ACCESS) != ERROR_SUCCESS) _exit(2);
    // One MiB of data against a limit of 64 KiB: the signal arrives with part of the temp file
    // written and the hive not yet replaced.
    k.SetString("Big", std::string(1024 * 1024, 'x'));
    _exit(3);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // Lists the folder anew at each call. The hive itself does not match, as its name lacks the dot
  // after "reg".
  auto temps = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      std::string n = e.path().filename().string();
      if (n.rfind("HKCU.reg.", 0) == 0 && n != "HKCU.reg.lock" && n != "HKCU.reg.notes") found.push_back(n);
    }
    return found;
  };
  // Without a leftover file here, the check for none at the end would prove nothing.
  ASSERT_EQ(temps().size(), 1u) << "the killed writer's temp file";
  {
    RegKey k;
    ASSERT_EQ(k.Open(RegRoot::HKCU, "Software\\Tolvex\\Killed", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // Succeeds only if the lock of the killed writer no longer counts as held.
    ASSERT_EQ(k.SetString("Next", "write"), ERROR_SUCCESS);
    std::string v;
    ASSERT_EQ(k.GetString("Small", &v), ERROR_SUCCESS);
    // The interrupted write did not touch the hive: the earlier value is still there.
    EXPECT_EQ(v, "kept");
  }
  EXPECT_TRUE(temps().empty());
  EXPECT_EQ(ReadFile(folder_ + "/HKCU.reg.notes"), "not a temp file of a writer");
}

TEST_F(RegistryFiles, ThreadsWritingTheSameHiveLoseNothing) {
  std::vector<std::string> tags = {"t0", "t1", "t2", "t3"};
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<int> failures(tags.size());
  std::vector<std::thread> threads;
  // i is captured by value, because the loop changes it while threads are starting; the vectors
  // are captured by reference and outlive the threads.
  for (size_t i = 0; i < tags.size(); ++i) threads.emplace_back([&, i] { failures[i] = WriteMany(tags[i]); });
  for (auto& t : threads) t.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  UseFreshCache();
  ExpectAllWritten(tags);
}

// ---- tolvex-regsvr ----

struct RunResult {
  // Stays -1 when the tool could not be started, and becomes 128 when a signal ended it.
  int exitCode = -1;
  std::string output;
};

RunResult RunTool(const std::vector<std::string>& args) {
  std::string tool = std::string(TOLVEX_BIN_DIR) + "/tolvex-regsvr";
  std::vector<char*> argv;
  argv.push_back(tool.data());
  // argv needs pointers to writable characters, so they point into this copy, which has to stay
  // alive and unchanged until the spawn.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  RunResult r;
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output and standard error go into the same pipe, so output holds both.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid = 0;
  // Passing environ hands the tool the current TOLVEX_REGISTRY, so it works on the test's folder.
  int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end has to be closed before reading, or read would never report the end of
  // the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waits only after the output has been read to its end. In the other order, a tool that filled
  // the pipe would block, and both processes would wait forever.
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

TEST_F(RegistryFiles, RegsvrRegistersAndUnregisters) {
  std::string fixture = std::string(TOLVEX_BIN_DIR) + "/regsvr_fixture.so";
  RunResult r = RunTool({fixture});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("DllRegisterServer"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("succeeded"), std::string::npos) << r.output;
  RegKey k;
  // The key was written by another process; this one reads it from the hive in the shared folder.
  ASSERT_EQ(k.Open(RegRoot::HKCR, "Tolvex.RegsvrFixture\\CLSID"), ERROR_SUCCESS);
  std::string clsid;
  EXPECT_EQ(k.GetString("", &clsid), ERROR_SUCCESS);
  EXPECT_EQ(clsid, "{6B0E9C51-7A2D-4E8F-9C1B-3D5A7F2E8B40}");
  k.Close();

  // Options may follow the module. /u unregisters and /s suppresses the output, even the message
  // of success.
  r = RunTool({fixture, "/u", "/s"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "");
  // The parent key is gone as well, not just its CLSID subkey.
  EXPECT_EQ(k.Open(RegRoot::HKCR, "Tolvex.RegsvrFixture"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryFiles, RegsvrFailures) {
  std::string bin = TOLVEX_BIN_DIR;
  RunResult r = RunTool({bin + "/regsvr_noexports.so"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("DllRegisterServer"), std::string::npos) << r.output;
  // "-U" works like "/u", which shows in the message: it names the unregister function.
  r = RunTool({bin + "/regsvr_noexports.so", "-U"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("DllUnregisterServer"), std::string::npos) << r.output;

  r = RunTool({bin + "/no_such_module.so"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("no_such_module.so"), std::string::npos) << r.output;

  // Reaches the module through the tool's inherited environment, and is removed right after the
  // run so that later runs are unaffected.
  setenv("TOLVEX_REGSVR_FIXTURE_FAIL", "1", 1);
  r = RunTool({bin + "/regsvr_fixture.so"});
  unsetenv("TOLVEX_REGSVR_FIXTURE_FAIL");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("0x80004005"), std::string::npos) << r.output;
  RegKey k;
  // A failed registration leaves no key behind.
  EXPECT_EQ(k.Open(RegRoot::HKCR, "Tolvex.RegsvrFixture"), ERROR_FILE_NOT_FOUND);

  // With /s even errors are not printed, so the exit code is the only sign of failure.
  r = RunTool({bin + "/no_such_module.so", "/s"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.output, "");
  r = RunTool({});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("usage"), std::string::npos);
}

}  // namespace
