/*
 * Computes the MAC of a file under an RC2 session key and checks a file against a stored MAC. Both
 * directions run through Compute, which takes the session key as a blob wrapped for this
 * container, so sender and receiver hash in the same way. The results travel through the registry:
 * Authenticate writes the MAC and the wrapped key under the partner's account, and Verify reads
 * the same two values. The public methods only turn exceptions into a code around the Do methods.
 */
#include "crypt/CryptMAC.h"

#include <exception>
#include <new>

#include "crypt/CryptCodes.h"
#include "crypt/CryptMessages.h"
#include "platform/fs/file.h"

namespace tolvex::crypt {

namespace {

using namespace crypto;

constexpr size_t kPiece = 1000;

uint32_t Fail(uint32_t code) { return TheMessages().Report(code); }

}  // namespace

// Leaves *value empty whenever it returns a failure code.
uint32_t CCryptMAC::Compute(const std::string& file, const Bytes& blob, Bytes* value) {
  value->clear();
  File in;
  if (!in.Open(file, File::kRead)) return Fail(MSG_OPEN_PLAIN);
  KeyHandle exchange;
  if (CryptGetUserKey(prov_, AT_KEYEXCHANGE, exchange.Out()) != S_OK) return Fail(MSG_USER_KEY);
  KeyHandle session;
  // An empty blob, which is what a missing registry value reads as, is refused as MSG_IMPORT_KEY
  // before the provider is called.
  if (blob.empty() || CryptImportKey(prov_, blob.data(), static_cast<uint32_t>(blob.size()), exchange.get(),
                                     CRYPT_EXPORTABLE, session.Out()) != S_OK)
    return Fail(MSG_IMPORT_KEY);
  HashHandle hash;
  if (CryptCreateHash(prov_, CALG_MAC, session.get(), 0, hash.Out()) != S_OK) return Fail(MSG_CREATE_HASH);
  std::vector<uint8_t> buffer;
  if (uint32_t r = Allocate(buffer, kPiece, MSG_ALLOCATION)) return r;
  for (;;) {
    size_t n = in.Read(buffer.data(), kPiece);
    if (in.Error()) return Fail(MSG_READ_PLAIN);
    if (CryptHashData(hash.get(), buffer.data(), static_cast<uint32_t>(n), 0) != S_OK) return Fail(MSG_HASH_DATA);
    // Tested after hashing, so the short last piece counts: 2500 bytes go in as 1000, 1000 and
    // 500. An empty file hashes no bytes and still gets a MAC.
    if (in.Eof()) break;
  }
  uint32_t len = 0;
  // With a null buffer the call only returns the length needed; the second call fetches the hash.
  if (CryptGetHashParam(hash.get(), HP_HASHVAL, nullptr, &len, 0) != S_OK) return Fail(MSG_BLOB_LENGTH);
  if (uint32_t r = Allocate(*value, len, MSG_ALLOCATION)) return r;
  if (CryptGetHashParam(hash.get(), HP_HASHVAL, value->data(), &len, 0) != S_OK) {
    value->clear();
    return Fail(MSG_GET_KEY_PARAM);
  }
  value->resize(len);
  return 0;
}

// The new session key is exported twice: under the own exchange key, so that Compute can import it
// here, and under the partner's public key, so that only the partner's container can unwrap the
// stored copy.
uint32_t CCryptMAC::DoAuthenticate(const std::string& file, const std::string& account, const std::string& keyName) {
  KeyHandle session;
  Bytes ownBlob;
  {
    KeyHandle exchange;
    if (CryptGetUserKey(prov_, AT_KEYEXCHANGE, exchange.Out()) != S_OK) return Fail(MSG_USER_KEY);
    if (CryptGenKey(prov_, CALG_RC2, CRYPT_EXPORTABLE, session.Out()) != S_OK) return Fail(MSG_GENERATE_KEY);
    if (uint32_t r = ExportKeyBlob(session.get(), exchange.get(), SIMPLEBLOB, MSG_BLOB_LENGTH, MSG_MEMORY_EXCEPTION,
                                   MSG_EXPORT_KEY, &ownBlob))
      return r;
  }
  Bytes mac;
  if (uint32_t r = Compute(file, ownBlob, &mac)) return r;
  if (uint32_t r = WriteKeyValue(account, keyName, kValueMAC, mac)) return r;

  Bytes partnerBlob;
  if (uint32_t r = WrapForAccount(prov_, session.get(), account, MSG_MEMORY_EXCEPTION, &partnerBlob)) return r;
  return WriteKeyValue(account, keyName, kValueMACSession, partnerBlob);
}

uint32_t CCryptMAC::DoVerify(const std::string& file, const std::string& account, const std::string& keyName,
                             bool* match) {
  *match = true;
  Bytes stored, blob;
  // A missing value reads as empty with result 0. Without MACSession, Compute then fails with
  // MSG_IMPORT_KEY; without MAC, the computed bytes do not equal the empty stored ones.
  if (uint32_t r = ReadKeyValue(account, keyName, kValueMAC, &stored)) return r;
  if (uint32_t r = ReadKeyValue(account, keyName, kValueMACSession, &blob)) return r;
  Bytes computed;
  if (uint32_t r = Compute(file, blob, &computed)) {
    *match = false;
    return r;
  }
  *match = computed == stored;
  return 0;
}

// Handles held by DoAuthenticate are released while the exception unwinds.
uint32_t CCryptMAC::Authenticate(const std::string& file, const std::string& account, const std::string& keyName) {
  try {
    return DoAuthenticate(file, account, keyName);
  } catch (const std::exception&) {
    return MSG_GENERAL_EXCEPTION;  // code only, no new message
  }
}

uint32_t CCryptMAC::Verify(const std::string& file, const std::string& account, const std::string& keyName,
                           bool* match) {
  try {
    return DoVerify(file, account, keyName, match);
  } catch (const std::exception&) {
    *match = false;
    // Not reported, so the message store keeps its previous code and text.
    return MSG_GENERAL_EXCEPTION;
  }
}

}  // namespace tolvex::crypt
