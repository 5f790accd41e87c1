/*
 * Encrypts files with a fresh RC2 key and decrypts them with the key material stored under an
 * account. Encrypt leaves three values there: the session key wrapped for the account, the IV
 * encrypted with an RC4 key, and that RC4 key wrapped for the account. Decrypt goes back along the
 * same chain, from the RC4 key to the IV and then to the data. Both pass the file through in
 * pieces and mark the last one, where the cipher adds or removes its padding. The first step that
 * fails reports its code and ends the call with it.
 */
#include "crypt/CryptFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "crypt/CryptCodes.h"
#include "crypt/CryptMessages.h"
#include "platform/fs/file.h"

namespace tolvex::crypt {

namespace {

using namespace crypto;

// Must be a multiple of the 8-byte RC2 block, because only the final call may take an incomplete
// one: 1000 is 125 blocks.
constexpr size_t kPiece = 1000;
constexpr uint32_t kCipherBuffer = 1008;  // a piece and the final padding block

uint32_t Fail(uint32_t code) { return TheMessages().Report(code); }

// True when nothing follows the read position (reads one byte ahead).
bool AtEnd(File& f) {
  if (f.Eof()) return true;
  // The end-of-file flag is set only once a read has run past the end, so one byte is read and put
  // back. EOF can also mean a read error, which is why the caller checks Error() afterwards.
  int c = std::fgetc(f.handle());
  if (c == EOF) return true;
  std::ungetc(c, f.handle());
  return false;
}

}  // namespace

// With draw the record gets a new random IV, for encryption; without it the IV already in the
// record is used, for decryption. Either way the key must have its IV before the first piece of
// data.
uint32_t CCryptFile::SetIV(HCryptKey key, IvRecord& record, bool draw) {
  if (draw && CryptGenRandom(prov_, sizeof record.iv, record.iv) != S_OK) return Fail(MSG_RANDOM);
  uint8_t mode[4];
  uint32_t len = sizeof mode;
  if (CryptGetKeyParam(key, KP_MODE, mode, &len, 0) != S_OK) return Fail(MSG_GET_KEY_PARAM);
  record.ivLength = 0;
  // A null buffer asks for the length only.
  if (CryptGetKeyParam(key, KP_IV, nullptr, &record.ivLength, 0) != S_OK) return Fail(MSG_RANDOM);
  // The provider's IV is one RC2 block; the record holds exactly that.
  if (record.ivLength != sizeof record.iv) return Fail(MSG_SET_IV);
  if (CryptSetKeyParam(key, KP_IV, record.iv, 0) != S_OK) return Fail(MSG_SET_IV);
  return 0;
}

// A fresh RC4 key, wrapped under the container's own exchange key into the
// record, encrypts the record's IV.
uint32_t CCryptFile::ProtectIV(IvRecord& record) {
  KeyHandle rc4;
  if (CryptGenKey(prov_, CALG_RC4, CRYPT_EXPORTABLE, rc4.Out()) != S_OK) return Fail(MSG_GENERATE_KEY);
  uint8_t mode[4];
  uint32_t len = sizeof mode;
  if (CryptGetKeyParam(rc4.get(), KP_MODE, mode, &len, 0) != S_OK) return Fail(MSG_GET_KEY_PARAM);
  const uint8_t ecb[4] = {CRYPT_MODE_ECB, 0, 0, 0};
  if (CryptSetKeyParam(rc4.get(), KP_MODE, ecb, 0) != S_OK) return Fail(MSG_SET_MODE);
  KeyHandle exchange;
  if (CryptGetUserKey(prov_, AT_KEYEXCHANGE, exchange.Out()) != S_OK) return Fail(MSG_USER_KEY);
  if (uint32_t r = ExportKeyBlob(rc4.get(), exchange.get(), SIMPLEBLOB, MSG_BLOB_LENGTH, MSG_OUT_OF_MEMORY,
                                 MSG_BLOB_LENGTH, &record.rc4Blob))
    return r;
  // Encrypts the IV in place, so the clear IV is gone from the record afterwards; SetIV must have
  // given it to the session key before. RC4 is a stream cipher: 8 bytes stay 8 and fit the field.
  len = sizeof record.iv;
  if (CryptEncrypt(rc4.get(), true, 0, record.iv, &len, sizeof record.iv) != S_OK) return Fail(MSG_ENCRYPT);
  return 0;
}

// The record's RC4 key goes under the partner's public key as IVSession,
// the encrypted IV as IV.
uint32_t CCryptFile::StoreIV(IvRecord& record, const std::string& account, const std::string& ivKeyName) {
  // The handle in ProtectIV closed when that method returned, so the key is brought back from its
  // blob. It has to be exportable again to be wrapped for the partner.
  KeyHandle rc4;
  if (CryptImportKey(prov_, record.rc4Blob.data(), static_cast<uint32_t>(record.rc4Blob.size()), 0, CRYPT_EXPORTABLE,
                     rc4.Out()) != S_OK)
    return Fail(MSG_IMPORT_KEY);
  Bytes blob;
  if (uint32_t r = WrapForAccount(prov_, rc4.get(), account, MSG_MEMORY_EXCEPTION, &blob)) return r;
  if (uint32_t r = WriteKeyValue(account, ivKeyName, kValueIVSession, blob)) return r;
  // SetIV has made sure that ivLength is 8, the length DecryptInto insists on.
  return WriteKeyValue(account, ivKeyName, kValueIV, Bytes(record.iv, record.iv + record.ivLength));
}

uint32_t CCryptFile::Encrypt(const std::string& plainFile, const std::string& cipherFile, const std::string& account,
                             const std::string& sessionKeyName, const std::string& ivKeyName) {
  File in, out;
  if (!in.Open(plainFile, File::kRead)) return Fail(MSG_OPEN_PLAIN);
  if (!out.Open(cipherFile, File::kWrite)) return Fail(MSG_OPEN_CIPHER);

  KeyHandle session;
  if (CryptGenKey(prov_, CALG_RC2, CRYPT_EXPORTABLE, session.Out()) != S_OK) return Fail(MSG_GENERATE_KEY);
  IvRecord record;
  if (uint32_t r = SetIV(session.get(), record, true)) return r;

  Bytes sessionBlob;
  // Done before the loop, so an account whose key can't be used ends the call before any data is
  // encrypted.
  if (uint32_t r = WrapForAccount(prov_, session.get(), account, MSG_OUT_OF_MEMORY, &sessionBlob)) return r;

  std::vector<uint8_t> buffer;
  if (uint32_t r = Allocate(buffer, kCipherBuffer, MSG_OUT_OF_MEMORY)) return r;
  for (;;) {
    size_t n = in.Read(buffer.data(), kPiece);
    if (in.Error()) return Fail(MSG_READ_PLAIN);
    // Set only when a read comes up short. A plain file of 2000 bytes gives pieces of 1000, 1000
    // and 0; the empty final one still produces a padding block, so the cipher text has 2008
    // bytes.
    const bool end = in.Eof();
    uint32_t len = static_cast<uint32_t>(n);
    if (CryptEncrypt(session.get(), end, 0, buffer.data(), &len, kCipherBuffer) != S_OK) return Fail(MSG_ENCRYPT);
    if (!out.Write(buffer.data(), len)) return Fail(MSG_WRITE_CIPHER);
    if (end) break;
  }
  std::memset(buffer.data(), 0, buffer.size());

  // The stored keys are replaced only after the last piece was written; a read or encryption error
  // leaves the earlier ones in place.
  if (uint32_t r = WriteKeyValue(account, sessionKeyName, kValueEncryption, sessionBlob)) return r;
  if (uint32_t r = ProtectIV(record)) return r;
  if (uint32_t r = StoreIV(record, account, ivKeyName)) return r;
  // Buffered data may reach the disk only now, so a full disk can show up here first.
  if (!out.Close()) return Fail(MSG_WRITE_CIPHER);
  in.Close();
  return 0;
}

uint32_t CCryptFile::Decrypt(const std::string& cipherFile, const std::string& plainFile, const std::string& account,
                             const std::string& sessionKeyName, const std::string& ivKeyName) {
  // A failure leaves no partial plain text behind.
  bool opened = false;
  const uint32_t r = DecryptInto(cipherFile, plainFile, account, sessionKeyName, ivKeyName, &opened);
  // opened is still false if the cipher text could not be opened, and a file that already bears
  // the plain file's name is then left alone.
  if (r != 0 && opened) ::unlink(plainFile.c_str());
  return r;
}

uint32_t CCryptFile::DecryptInto(const std::string& cipherFile, const std::string& plainFile,
                                 const std::string& account, const std::string& sessionKeyName,
                                 const std::string& ivKeyName, bool* opened) {
  File in, out;
  if (!in.Open(cipherFile, File::kRead)) return Fail(MSG_OPEN_CIPHER);
  CreatePrivateFile(plainFile);
  if (!out.Open(plainFile, File::kWrite)) return Fail(MSG_OPEN_PLAIN);
  *opened = true;

  KeyHandle session;
  Bytes blob;
  // The session key was wrapped for the account's public key, so the import works only in the
  // container that holds the matching private key.
  if (uint32_t r = ReadKeyValue(account, sessionKeyName, kValueEncryption, &blob)) return r;
  if (blob.empty() ||
      CryptImportKey(prov_, blob.data(), static_cast<uint32_t>(blob.size()), 0, 0, session.Out()) != S_OK)
    return Fail(MSG_IMPORT_KEY);

  IvRecord record;
  Bytes rc4Blob, iv;
  if (uint32_t r = ReadKeyValue(account, ivKeyName, kValueIVSession, &rc4Blob)) return r;
  if (uint32_t r = ReadKeyValue(account, ivKeyName, kValueIV, &iv)) return r;
  // The record holds one 8-byte IV: any other stored length is damaged.
  if (iv.size() != sizeof record.iv) return Fail(MSG_IMPORT_KEY);
  std::memcpy(record.iv, iv.data(), sizeof record.iv);
  {
    // The inner block closes the RC4 key as soon as the IV is clear.
    KeyHandle rc4;
    if (rc4Blob.empty() || CryptImportKey(prov_, rc4Blob.data(), static_cast<uint32_t>(rc4Blob.size()), 0,
                                          CRYPT_EXPORTABLE, rc4.Out()) != S_OK)
      return Fail(MSG_IMPORT_KEY);
    uint32_t len = sizeof record.iv;
    if (HResult hr = CryptDecrypt(rc4.get(), true, 0, record.iv, &len); hr != S_OK)
      return TheMessages().Report(ARGS_S | MSG_DECRYPT, SystemErrorText(hr));
  }
  // Drawing here would overwrite the IV just recovered. The decryption above has to come first, as
  // this hands the clear IV to the session key.
  if (uint32_t r = SetIV(session.get(), record, false)) return r;

  std::vector<uint8_t> buffer;
  if (uint32_t r = Allocate(buffer, kPiece, MSG_OUT_OF_MEMORY)) return r;
  for (;;) {
    // A cipher text of 2008 bytes comes as 1000, 1000 and 8. One of exactly 1000 bytes, from 999
    // bytes of plain text, is a single piece that is also the last.
    size_t n = in.Read(buffer.data(), kPiece);
    if (in.Error()) return Fail(MSG_READ_CIPHER);
    // The last piece is the one nothing follows, also when it is a whole
    // piece: only the final call removes the padding.
    const bool end = AtEnd(in);
    if (in.Error()) return Fail(MSG_READ_CIPHER);
    uint32_t len = static_cast<uint32_t>(n);
    if (HResult hr = CryptDecrypt(session.get(), end, 0, buffer.data(), &len); hr != S_OK)
      return TheMessages().Report(ARGS_S | MSG_DECRYPT, SystemErrorText(hr));
    if (!out.Write(buffer.data(), len)) return Fail(MSG_WRITE_PLAIN);
    if (end) break;
  }
  std::memset(buffer.data(), 0, buffer.size());
  // A failure here still counts as a failed decryption, and Decrypt then removes the plain file.
  if (!out.Close()) return Fail(MSG_WRITE_PLAIN);
  in.Close();
  return 0;
}

}  // namespace tolvex::crypt
