// The message store and the text builder; the import's refusal codes as the
// store holds them (the dispatch methods raise 999 over them).
#include <gtest/gtest.h>

#include <string>

#include "crypt/CryptCodes.h"
#include "crypt/CryptKeys.h"
#include "crypt/CryptMessages.h"
#include "crypt/CryptRegistry.h"
#include "crypt/tests/crypt_test_support.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::crypt;
using namespace tolvex::crypt::testing;

namespace {

// One row of the expected table: a message code and its template, where a %s marks the place for
// one string argument.
struct Message {
  uint32_t id;
  const char* text;
};

// The table as the design gives it.
const Message kMessages[] = {
    {1, "Failed opening plain text"},
    {2, "Failed opening cipher text"},
    {4, "Failed generating session key"},
    {7, "Out of memory"},
    {8, "Error exporting key"},
    {13, "Failed encrypting"},
    {14, "Failed writing the cipher text file"},
    {16, "Failed reading the plain text file"},
    {18, "Memory allocation error"},
    {19, "Failed importing key"},
    {20, "Error reading cipher text"},
    {21, "Error decrypting: %s"},
    {22, "Error writing plain text file"},
    {24, "Failed to generate random bytes"},
    {26, "Failed setting initialization vector"},
    {27, "Failed to get key parameter"},
    {28, "Error hashing data"},
    {29, "Error computing BLOB length"},
    {30, "Error setting cipher mode"},
    {31, "Failed to get user's key"},
    {32, "Error creating hash"},
    {33, "Memory exception"},
    {34, "General exception"},
    {35, "Interface call failed"},
    {36, "Failed to acquire security context"},
    {37, "Failed to get name of key container"},
    {38, "Invalid key type specified"},
    {39, "Error opening source file."},
    {40, "Error reading source file."},
    {41, "Error opening destination file"},
    {42, "Error writing destination file"},
    {43, "Failed to create exchange key pair in key container %s"},
    {44, "Failed to create export file %s."},
    {45, "Import file has invalid format."},
    {46, "Account '%s' does not exist."},
};

// Builds the expected text by replacing the first %s only; "Error decrypting: %s" with "ARG" gives
// "Error decrypting: ARG", and a template without %s comes back unchanged.
std::string Filled(const char* text, const std::string& arg) {
  std::string t = text;
  size_t at = t.find("%s");
  if (at != std::string::npos) t.replace(at, 2, arg);
  return t;
}

}  // namespace

// Walks the codes from one below the lowest row to one above the highest, so the gaps in the
// numbering are tested along with the real messages.
TEST(CryptMessages, EveryTextAndCode) {
  CCryptMessages store;
  for (uint32_t id = 0; id <= 47; ++id) {
    const Message* m = nullptr;
    for (const Message& x : kMessages)
      if (x.id == id) m = &x;
    // A code without a row, such as 3, still comes back as itself, and the stored text is a
    // placeholder that names the number.
    if (!m) {
      EXPECT_EQ(store.Report(id), id);
      EXPECT_EQ(store.LastText(), "[System Error: String resource not found for " + std::to_string(id) + "]");
      continue;
    }
    // Only templates with %s (21, 43, 44 and 46) get the ARGS_S bit. The argument is passed either
    // way, and the returned code must come back without the bit.
    const bool takesString = std::string(m->text).find("%s") != std::string::npos;
    EXPECT_EQ(store.Report(takesString ? (ARGS_S | id) : id, "ARG"), id) << id;
    EXPECT_EQ(store.LastCode(), id);
    EXPECT_EQ(store.LastText(), Filled(m->text, "ARG")) << id;
  }
  // Pins the table size: a row added or dropped here has to be matched by a change to this number.
  EXPECT_EQ(std::size(kMessages), 35u);
}

// Shows that the high bits of the code choose which arguments are used, while the low part is the
// message: 0x8000002E is ARGS_S with 0x2E, which is 46.
TEST(CryptMessages, ArgumentPatternsAndLimits) {
  CCryptMessages store;
  EXPECT_EQ(store.Report(0x8000002E, "SOFTWARE\\TOLVEX\\SECURITY\\ACME"), 46u);
  EXPECT_EQ(store.LastText(), "Account 'SOFTWARE\\TOLVEX\\SECURITY\\ACME' does not exist.");
  // Without its bit the text is not filled; with a two-string bit the first
  // string goes in; a number pattern fills nothing.
  store.Report(46, "X");
  EXPECT_EQ(store.LastText(), "Account '' does not exist.");
  store.Report(0x2000002E, "first", "second");
  EXPECT_EQ(store.LastText(), "Account 'first' does not exist.");
  store.Report(0x4000002E, "x", "", 12345);
  EXPECT_EQ(store.LastText(), "Account '' does not exist.");
  // Outside text is never a format.
  store.Report(ARGS_S | MSG_DECRYPT, "%s %d %n");
  // The argument's own percent signs must come through literally, so it may be inserted but never
  // formatted a second time.
  EXPECT_EQ(store.LastText(), "Error decrypting: %s %d %n");
  // Too long: the template alone behind the notice.
  EXPECT_EQ(store.Report(ARGS_S | MSG_NO_ACCOUNT, std::string(10000, 'x')), 46u);
  // The %s stays visible because the template is stored unfilled when the argument is too long.
  EXPECT_EQ(store.LastText(), "(Error message too long) Account '%s' does not exist.");
  store.Report(MSG_IMPORT_KEY, std::string(9990, 'x'));  // measured even when unused
  EXPECT_EQ(store.LastText(), "(Error message too long) Failed importing key");
  store.Report(ARGS_S | MSG_NO_ACCOUNT, std::string(9900, 'x'));
  // The accepted side of the limit: 26 characters of fixed text plus 9900 of argument, 9926 in
  // all, kept without truncation.
  EXPECT_EQ(store.LastText().size(), std::string("Account '' does not exist.").size() + 9900);
  EXPECT_EQ(SystemErrorText(static_cast<HResult>(0x80090005u)), "Bad data.");
}

// The order of steps matters: the same file is refused first for the missing account and then,
// once the account exists, for its contents.
TEST(CryptKeys, ImportRefusalsAreFormatAndAccountMessages) {
  // Set ahead of the key calls below so that the path lies under the test folder; the final 1
  // replaces a value already in the environment.
  setenv("TOLVEX_KEYSTORE", (TestTmp() + "/keys").c_str(), 1);
  const std::string file = TestTmp() + "/in.keys";
  Bytes f;
  PutRecord(f, 1, "Thu Oct 25 20:10:16 2001");
  PutRecord(f, 2, "SOFTWARE\\Tolvex\\Security");
  PutRecord(f, 3, "acme");
  PutRecord(f, 4, "..\\X");
  WriteBytes(file, f);
  // The account is reported before the bad key name "..\X" in record 4, so 46 hides the format
  // error until AddAccountEntry has run.
  EXPECT_EQ(ImportAccountKeys("ACME", file), 46u);
  EXPECT_EQ(TheMessages().LastText(), "Account 'SOFTWARE\\TOLVEX\\SECURITY\\ACME' does not exist.");
  AddAccountEntry("Acme");
  EXPECT_EQ(ImportAccountKeys("ACME", file), 45u);
  EXPECT_EQ(TheMessages().LastText(), "Import file has invalid format.");
  // Damaged records: each is a format failure.
  auto withKey = [&](uint32_t tag, const Bytes& data, uint32_t len) {
    // Writes three well-formed leading records and then the one under test, whose declared length
    // is given apart from its data so that the two can disagree.
    Bytes g;
    PutRecord(g, 1, "Thu Oct 25 20:10:16 2001");
    PutRecord(g, 2, "SOFTWARE\\Tolvex\\Security");
    PutRecord(g, 3, "ACME");
    PutRecord(g, tag, data, len);
    return g;
  };
  // In order: a length far beyond the data, a backslash in the name, a parent-folder name, a
  // length one byte too long, tag 6 where 4 stood, and an empty name.
  const Bytes cases[] = {withKey(4, {'K'}, 0x7FFFFFFF), withKey(4, {'A', '\\', 'B'}, 3),
                         withKey(4, {'.', '.'}, 2),     withKey(4, {'K', 'E', 'Y'}, 4),
                         withKey(6, {'K'}, 1),          withKey(4, {}, 0)};
  for (const Bytes& c : cases) {
    WriteBytes(file, c);
    EXPECT_EQ(ImportAccountKeys("ACME", file), 45u);
  }
  EXPECT_EQ(ImportAccountKeys("ACME", TestTmp() + "/missing"), 39u);
  EXPECT_EQ(ExportAccountKeys("ACME", TestTmp() + "/no/folder"), 44u);
  EXPECT_EQ(TheMessages().LastText(), "Failed to create export file " + TestTmp() + "/no/folder.");
  // The file still holds the last damaged case, yet the unknown account is what gets reported.
  EXPECT_EQ(ImportPublicKeyFromFile("NOBODY", file), 46u);

  EXPECT_EQ(DeleteKeyTree(0, ""), ERROR_BADKEY);
  // A key name of 300 characters ends as code 34 in the return value, not as an exception reaching
  // the caller.
  EXPECT_EQ(WriteKeyValue("ACME", std::string(300, 'k'), "V", {1}), 34u);
  EXPECT_EQ(TheMessages().LastText(), "General exception");
}
