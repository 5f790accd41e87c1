/*
 * Moves an account's key values between the registry and a file of tagged records, and writes keys
 * of the provider to blob files or registry values. An export streams records while it walks the
 * account's subkeys; an import goes through RecordReader, collects every key in memory and touches
 * the registry only once the file has been accepted. Functions with a result return 0 or the code
 * that the message store handed back, so a caller passes a non-zero code on without reporting it
 * again. The account must already exist for either import, so AddAccountEntry comes first.
 */
#include "crypt/CryptKeys.h"

#include <cstring>
#include <new>
#include <utility>

#include "crypt/CryptCodes.h"
#include "crypt/CryptMessages.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace tolvex::crypt {

namespace {

using namespace crypto;

// The value names of a key name, in the order of the export file.
constexpr const char* kExportedValues[] = {kValueMAC, kValueMACSession, kValueEncryption, kValueIV, kValueIVSession};

uint32_t Fail(uint32_t code) { return TheMessages().Report(code); }

// Writes the tag and length low byte first, whatever the machine's byte order. Tag 3 with 5 bytes
// of data gives the header 03 00 00 00 05 00 00 00. A length of 0 writes the header alone, so data
// is not looked at then.
bool WriteRecord(File& f, uint32_t tag, const void* data, size_t len) {
  uint8_t header[8];
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(tag >> (8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(len) >> (8 * i));
  }
  return f.Write(header, sizeof header) && (len == 0 || f.Write(data, len));
}

bool WriteRecord(File& f, uint32_t tag, const std::string& text) {
  return WriteRecord(f, tag, text.data(), text.size());
}

struct Record {
  uint32_t tag = 0;
  Bytes data;
  std::string Text() const { return std::string(data.begin(), data.end()); }
};

// Reads the next record into *r; *end at the end of the file. A record cut
// short or longer than the bound is refused (45).
class RecordReader {
 public:
  // Keeps a reference only: the file must stay open and outlive the reader.
  explicit RecordReader(File& f) : f_(f) {}
  uint32_t Next(Record* r, bool* end) {
    *end = false;
    uint8_t header[8];
    size_t n = f_.Read(header, sizeof header);
    if (f_.Error()) return Fail(MSG_READ_SOURCE);
    // Only an end exactly between two records is a normal end. One to seven header bytes mean a
    // cut file and are refused below. At the end *r keeps its previous contents.
    if (n == 0) {
      *end = true;
      return 0;
    }
    if (n < sizeof header) return Fail(MSG_IMPORT_FORMAT);
    // The top byte is cast first, because a byte of 0x80 or more shifted by 24 would not fit the
    // int it is promoted to.
    r->tag = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    const uint32_t len = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    // Headers count too: a record with 100 bytes of data adds 108 to the total.
    total_ += sizeof header + len;
    // Checked before the buffer is sized, so a header that claims gigabytes allocates nothing. A
    // length of exactly 65536 still passes.
    if (len > kMaxRecord || total_ > kMaxImport) return Fail(MSG_IMPORT_FORMAT);
    if (uint32_t e = Allocate(r->data, len, MSG_ALLOCATION)) return e;
    // A short read has two causes: a device error reports MSG_READ_SOURCE, a file that ends early
    // reports MSG_IMPORT_FORMAT.
    if (len && f_.Read(r->data.data(), len) != len) return Fail(f_.Error() ? MSG_READ_SOURCE : MSG_IMPORT_FORMAT);
    return 0;
  }
  // The next record, which must be there.
  uint32_t Required(Record* r) {
    bool end = false;
    if (uint32_t e = Next(r, &end)) return e;
    return end ? Fail(MSG_IMPORT_FORMAT) : 0;
  }

 private:
  File& f_;
  size_t total_ = 0;
};

// The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 names, do not turn
// negative and count as control characters.
bool HasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A name that becomes one registry key below the account: one path part.
bool GoodKeyName(const std::string& s) {
  // A backslash would make "A\B" two nested keys instead of one. The longest accepted name has 255
  // characters.
  return !s.empty() && s.size() < kNameBuffer && s != "." && s != ".." && s.find('\\') == std::string::npos &&
         s.find('/') == std::string::npos && !HasControl(s);
}

// A value name is no path part, so unlike a key name it may contain '/' or consist of dots.
bool GoodValueName(const std::string& s) {
  return !s.empty() && s.size() < kNameBuffer && s.find('\\') == std::string::npos && !HasControl(s);
}

// One parsed key, waiting in memory until the whole file has been accepted. Names are already in
// capitals and empty values are left out.
struct ImportedKey {
  std::string name;
  std::vector<std::pair<std::string, Bytes>> values;
};

// A failed Close counts as a failed write, so 0 means that open, write and close all succeeded.
uint32_t WriteBlobFile(const std::string& file, const Bytes& blob) {
  File out;
  if (!out.Open(file, File::kWrite)) return Fail(MSG_OPEN_CIPHER);
  if (!out.Write(blob.data(), blob.size())) return Fail(MSG_WRITE_CIPHER);
  if (!out.Close()) return Fail(MSG_WRITE_CIPHER);
  return 0;
}

uint32_t ExchangePublicBlob(HCryptProv prov, Bytes* blob) {
  KeyHandle exchange;
  if (CryptGetUserKey(prov, AT_KEYEXCHANGE, exchange.Out()) != S_OK) return Fail(MSG_USER_KEY);
  // A PUBLICKEYBLOB is exported without a wrapping key, hence the 0.
  return ExportKeyBlob(exchange.get(), 0, PUBLICKEYBLOB, MSG_BLOB_LENGTH, MSG_OUT_OF_MEMORY, MSG_EXPORT_KEY, blob);
}

}  // namespace

// Writes stamp, security path and account first, the order in which ImportAccountKeys demands
// them. An account that does not exist still gives a file with these three records and the result
// 0.
uint32_t ExportAccountKeys(const std::string& account, const std::string& file) {
  File out;
  if (!out.Open(file, File::kWrite)) return TheMessages().Report(ARGS_S | MSG_CREATE_EXPORT, file);
  if (!WriteRecord(out, kTagStamp, kExportStamp) || !WriteRecord(out, kTagSecurityPath, kSecurityKey) ||
      !WriteRecord(out, kTagAccount, account))
    return Fail(MSG_WRITE_DESTINATION);
  RegKey accountKey;
  if (AccountFits(account) && accountKey.Open(RegRoot::HKLM, AccountPath(account), KEY_READ) == ERROR_SUCCESS) {
    std::string name;
    for (uint32_t i = 0; RegEnumKey(accountKey.get(), i, &name) == ERROR_SUCCESS && name.size() < kNameBuffer; ++i) {
      if (!WriteRecord(out, kTagKeyName, name)) return Fail(MSG_WRITE_DESTINATION);
      // Each key yields 11 records: its name, then a name and a value record for each of the five
      // value names. A missing value becomes a record of length 0, which the import skips.
      for (const char* valueName : kExportedValues) {
        Bytes value;  // empty when missing or unreadable
        ReadKeyValue(account, name, valueName, &value);
        if (!WriteRecord(out, kTagValueName, valueName) || !WriteRecord(out, kTagValue, value.data(), value.size()))
          return Fail(MSG_WRITE_DESTINATION);
      }
    }
  }
  if (!out.Close()) return Fail(MSG_WRITE_DESTINATION);
  return 0;
}

// Accepts stamp, path and account, then one or more keys, each a name record followed by any
// number of value-name and value pairs. Any other order is refused with MSG_IMPORT_FORMAT.
uint32_t ImportAccountKeys(const std::string& account, const std::string& file) {
  const std::string target = ToUpper(AccountPath(account));
  File in;
  if (!in.Open(file, File::kRead)) return Fail(MSG_OPEN_SOURCE);
  RecordReader reader(in);
  Record stamp, path, name;
  if (uint32_t e = reader.Required(&stamp)) return e;
  if (stamp.tag != kTagStamp || stamp.data.size() > kMaxStampOrAccount) return Fail(MSG_IMPORT_FORMAT);
  if (uint32_t e = reader.Required(&path)) return e;
  if (path.tag != kTagSecurityPath || path.data.size() >= kNameBuffer) return Fail(MSG_IMPORT_FORMAT);
  if (uint32_t e = reader.Required(&name)) return e;
  // Path and account from the file must together name the target account, ignoring case. A file
  // exported for "bob" therefore imports into "BOB" but not into "alice".
  if (name.tag != kTagAccount || name.data.size() > kMaxStampOrAccount ||
      !EqualsNoCase(ToUpper(path.Text() + "\\" + name.Text()), target))
    return Fail(MSG_IMPORT_FORMAT);

  RegKey targetKey;
  // Opened only to prove that the account exists and can be written; the import does not add
  // accounts.
  if (!AccountFits(account) || targetKey.Open(RegRoot::HKLM, target, KEY_WRITE) != ERROR_SUCCESS)
    return TheMessages().Report(ARGS_S | MSG_NO_ACCOUNT, target);
  targetKey.Close();

  // The whole file is read and checked before anything is stored, so a
  // refused file changes nothing.
  std::vector<ImportedKey> keys;
  Record r;
  if (uint32_t e = reader.Required(&r)) return e;
  if (r.data.empty()) return Fail(MSG_IMPORT_FORMAT);
  bool end = false;
  // Each round starts with r already holding the record that should name a key. The inner loop
  // reads ahead until the end or a tag other than kTagValueName, and leaves that record for the
  // next round. With tags 4 5 6 4, the second 4 ends the first key and starts the second, which
  // has no values.
  while (!end) {
    if (r.tag != kTagKeyName || !GoodKeyName(r.Text())) return Fail(MSG_IMPORT_FORMAT);
    keys.push_back(ImportedKey{ToUpper(r.Text()), {}});
    for (;;) {
      if (uint32_t e = reader.Next(&r, &end)) return e;
      if (end || r.tag != kTagValueName) break;  // another tag begins the next key
      const std::string valueName = r.Text();
      if (!GoodValueName(valueName)) return Fail(MSG_IMPORT_FORMAT);
      if (uint32_t e = reader.Required(&r)) return e;
      if (r.tag != kTagValue) return Fail(MSG_IMPORT_FORMAT);
      // An empty value is dropped, so a value already in the registry under that name stays as it
      // is.
      if (!r.data.empty()) keys.back().values.emplace_back(ToUpper(valueName), std::move(r.data));
      // A moved-from vector has no specified contents; clearing it gives the next read a known
      // start.
      r.data.clear();
    }
  }
  in.Close();

  // Values not named in the file remain, and if a key occurs twice its later values win. A failed
  // write returns at once and leaves what was written before it.
  for (const ImportedKey& k : keys) {
    RegKey key;
    if (key.Create(RegRoot::HKLM, target + "\\" + k.name) != ERROR_SUCCESS) return Fail(MSG_GENERAL_EXCEPTION);
    for (const auto& [valueName, bytes] : k.values)
      if (RegSetValue(key.get(), valueName, REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size())) !=
          ERROR_SUCCESS)
        return Fail(MSG_GENERAL_EXCEPTION);
  }
  return 0;
}

uint32_t ExportPublicKeyToFile(HCryptProv prov, const std::string& file) {
  Bytes blob;
  // The blob is exported before the file is opened, so a provider failure leaves an existing file
  // untouched.
  if (uint32_t e = ExchangePublicBlob(prov, &blob)) return e;
  return WriteBlobFile(file, blob);
}

uint32_t ImportPublicKeyFromFile(const std::string& account, const std::string& file) {
  const std::string path = ToUpper(AccountPath(account));
  File in;
  if (!in.Open(file, File::kRead)) return Fail(MSG_OPEN_SOURCE);
  Bytes data;
  if (uint32_t r = Allocate(data, kPublicKeyFileLimit, MSG_ALLOCATION)) return r;
  size_t n = in.Read(data.data(), data.size());
  if (in.Error()) return Fail(MSG_READ_SOURCE);
  // Cuts the buffer to the bytes read; otherwise a file of 148 bytes would be stored with zeros up
  // to the full limit.
  data.resize(n);
  RegKey key;
  if (!AccountFits(account) || key.Open(RegRoot::HKLM, path, KEY_WRITE) != ERROR_SUCCESS)
    return TheMessages().Report(ARGS_S | MSG_NO_ACCOUNT, path);
  if (RegSetValue(key.get(), kValuePublicKey, REG_BINARY, data.data(), static_cast<uint32_t>(data.size())) !=
      ERROR_SUCCESS)
    return Fail(MSG_GENERAL_EXCEPTION);
  return 0;
}

uint32_t GenerateSessionKey(HCryptProv prov, const std::string& file) {
  // A session key leaves the provider only wrapped: a SIMPLEBLOB under the
  // container's own exchange key.
  KeyHandle session;
  // Without CRYPT_EXPORTABLE the provider would refuse the export below. The handle is destroyed
  // on return, so only the blob in the file remains of this key.
  if (CryptGenKey(prov, CALG_RC2, CRYPT_EXPORTABLE, session.Out()) != S_OK) return Fail(MSG_GENERATE_KEY);
  KeyHandle exchange;
  if (CryptGetUserKey(prov, AT_KEYEXCHANGE, exchange.Out()) != S_OK) return Fail(MSG_USER_KEY);
  Bytes blob;
  if (uint32_t e = ExportKeyBlob(session.get(), exchange.get(), SIMPLEBLOB, MSG_BLOB_LENGTH, MSG_OUT_OF_MEMORY,
                                 MSG_EXPORT_KEY, &blob))
    return e;
  return WriteBlobFile(file, blob);
}

uint32_t ExportPublicKey(HCryptProv prov, const std::string& account, const std::string& keyName,
                         const std::string& valueName) {
  Bytes blob;
  if (uint32_t e = ExchangePublicBlob(prov, &blob)) return e;
  return WriteKeyValue(account, keyName, valueName, blob);
}

void AddAccountEntry(const std::string& account) {
  RegKey key;
  key.Create(RegRoot::HKLM, AccountPath(account));
}

// An empty key name deletes nothing, because DeleteKeyTree refuses it.
void DeleteKey(const std::string& account, const std::string& keyName) {
  RegKey key;
  if (key.Open(RegRoot::HKLM, ToUpper(AccountPath(account)), KEY_WRITE) == ERROR_SUCCESS)
    DeleteKeyTree(key.get(), keyName);
}

void DeleteAllKeys(const std::string& account) {
  RegKey key;
  if (key.Open(RegRoot::HKLM, ToUpper(AccountPath(account)), KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  std::string name;
  // Takes the first subkey until none is left. A failed deletion must end the loop, since the same
  // subkey would come up again forever. The account key itself and its PUBLIC_KEY value stay.
  while (RegEnumKey(key.get(), 0, &name) == ERROR_SUCCESS && DeleteKeyTree(key.get(), name) == ERROR_SUCCESS) {
  }
}

// Deletes from the parent, so the account key goes along with its subkeys. DeleteKeyTree refuses
// an empty account, which protects the security key.
void RemoveAccount(const std::string& account) {
  RegKey key;
  if (key.Open(RegRoot::HKLM, kSecurityKey, KEY_WRITE) == ERROR_SUCCESS) DeleteKeyTree(key.get(), account);
}

}  // namespace tolvex::crypt
