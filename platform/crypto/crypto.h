#pragma once
// The cryptography subset the crypt engine calls, shaped like the base RSA
// provider of the Windows cryptography interface, over OpenSSL 3 (its
// legacy provider supplies RC2 and RC4).
//
// Every call returns S_OK or the provider's failure code (NTE_*, or
// HResultFromWin32(ERROR_MORE_DATA) when a buffer is too small; the size
// needed is then in *len). Two-step queries: data == nullptr gives the size.
//
// What the base provider does, and so what is done here (partners' files and
// stored key material depend on it):
//   - RSA key pairs of 512 bits, public exponent 65537;
//   - RC2 and RC4 session keys of 40 bits with 11 bytes of zero salt
//     appended (the cipher is keyed with 16 bytes); RC2 with 40 effective
//     key bits;
//   - RC2 in CBC mode with an IV of 8 zero bytes until KP_IV sets one; the
//     final block padded PKCS#5-style to 8 bytes (an empty input gives one
//     block); RC4 ignores KP_MODE;
//   - a non-final encryption or decryption needs whole blocks and gives back
//     as many bytes as it took; the final one pads or unpads and makes the
//     key start over from its IV;
//   - CALG_MAC: the last block of the RC2-CBC encryption of the padded data
//     (8 bytes), from the key's IV when the hash was created;
//   - SIMPLEBLOB: BLOBHEADER, the wrapping algorithm (CALG_RSA_KEYX), then
//     the PKCS#1 v1.5 type-2 encryption of the 5 key bytes (not the salt),
//     least significant byte first; PUBLICKEYBLOB: BLOBHEADER, RSAPUBKEY
//     {"RSA1", bit length, exponent}, the modulus least significant byte first.
//
// Key containers are files in the key store folder (TOLVEX_KEYSTORE, default
// ${XDG_DATA_HOME:-~/.local/share}/tolvex/keys; folder 0700, files 0600,
// owned by the user). Private keys never leave the store: there is no
// private-key blob.
#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace tolvex::crypto {

using HCryptProv = uint64_t;  // 0 is invalid; handles are never reused
using HCryptKey = uint64_t;
using HCryptHash = uint64_t;

inline constexpr const char* MS_DEF_PROV = "Microsoft Base Cryptographic Provider v1.0";
inline constexpr uint32_t PROV_RSA_FULL = 1;

// Flags
inline constexpr uint32_t CRYPT_EXPORTABLE = 0x1;
inline constexpr uint32_t CRYPT_NEWKEYSET = 0x8;

// Key specs
inline constexpr uint32_t AT_KEYEXCHANGE = 1;
inline constexpr uint32_t AT_SIGNATURE = 2;

// Algorithms
inline constexpr uint32_t CALG_RC2 = 0x6602;
inline constexpr uint32_t CALG_RC4 = 0x6801;
inline constexpr uint32_t CALG_MAC = 0x8005;
inline constexpr uint32_t CALG_RSA_KEYX = 0xA400;
inline constexpr uint32_t CALG_RSA_SIGN = 0x2400;

// Key blobs
inline constexpr uint8_t SIMPLEBLOB = 0x1;
inline constexpr uint8_t PUBLICKEYBLOB = 0x6;
inline constexpr uint8_t CUR_BLOB_VERSION = 2;
inline constexpr uint32_t RSA1_MAGIC = 0x31415352;  // "RSA1"

// Key parameters
inline constexpr uint32_t KP_IV = 1;
inline constexpr uint32_t KP_SALT = 2;
inline constexpr uint32_t KP_MODE = 4;
inline constexpr uint32_t KP_ALGID = 7;
inline constexpr uint32_t KP_BLOCKLEN = 8;
inline constexpr uint32_t KP_KEYLEN = 9;
inline constexpr uint32_t KP_EFFECTIVE_KEYLEN = 19;
inline constexpr uint32_t CRYPT_MODE_CBC = 1;
inline constexpr uint32_t CRYPT_MODE_ECB = 2;

// Hash parameters
inline constexpr uint32_t HP_ALGID = 1;
inline constexpr uint32_t HP_HASHVAL = 2;
inline constexpr uint32_t HP_HASHSIZE = 4;

// Provider parameters
inline constexpr uint32_t PP_CONTAINER = 6;

// Failure codes
inline constexpr HResult NTE_BAD_UID = static_cast<HResult>(0x80090001u);
inline constexpr HResult NTE_BAD_HASH = static_cast<HResult>(0x80090002u);
inline constexpr HResult NTE_BAD_KEY = static_cast<HResult>(0x80090003u);
inline constexpr HResult NTE_BAD_LEN = static_cast<HResult>(0x80090004u);
inline constexpr HResult NTE_BAD_DATA = static_cast<HResult>(0x80090005u);
inline constexpr HResult NTE_BAD_VER = static_cast<HResult>(0x80090007u);
inline constexpr HResult NTE_BAD_ALGID = static_cast<HResult>(0x80090008u);
inline constexpr HResult NTE_BAD_FLAGS = static_cast<HResult>(0x80090009u);
inline constexpr HResult NTE_BAD_TYPE = static_cast<HResult>(0x8009000Au);
inline constexpr HResult NTE_BAD_KEY_STATE = static_cast<HResult>(0x8009000Bu);
inline constexpr HResult NTE_BAD_HASH_STATE = static_cast<HResult>(0x8009000Cu);
inline constexpr HResult NTE_NO_KEY = static_cast<HResult>(0x8009000Du);
inline constexpr HResult NTE_NO_MEMORY = static_cast<HResult>(0x8009000Eu);
inline constexpr HResult NTE_EXISTS = static_cast<HResult>(0x8009000Fu);
inline constexpr HResult NTE_BAD_PUBLIC_KEY = static_cast<HResult>(0x80090015u);
inline constexpr HResult NTE_BAD_KEYSET = static_cast<HResult>(0x80090016u);
inline constexpr HResult NTE_PROV_TYPE_NOT_DEF = static_cast<HResult>(0x80090017u);
inline constexpr HResult NTE_KEYSET_NOT_DEF = static_cast<HResult>(0x80090019u);
inline constexpr HResult NTE_KEYSET_ENTRY_BAD = static_cast<HResult>(0x8009001Au);
inline constexpr HResult NTE_PROV_DLL_NOT_FOUND = static_cast<HResult>(0x8009001Eu);
inline constexpr HResult NTE_FAIL = static_cast<HResult>(0x80090020u);
inline constexpr HResult CRYPT_E_MORE_DATA = static_cast<HResult>(0x800700EAu);  // ERROR_MORE_DATA

// Contexts. flags 0 opens the container (NTE_BAD_KEYSET when it does not
// exist); CRYPT_NEWKEYSET creates it (NTE_EXISTS when it does). provider ""
// means the base provider; an empty container name is the user's login name.
HResult CryptAcquireContext(HCryptProv* prov, const std::string& container, const std::string& provider,
                            uint32_t provType, uint32_t flags);
HResult CryptReleaseContext(HCryptProv prov, uint32_t flags);
// PP_CONTAINER: the container name with a terminating zero.
HResult CryptGetProvParam(HCryptProv prov, uint32_t param, uint8_t* data, uint32_t* len, uint32_t flags);

// AT_KEYEXCHANGE / AT_SIGNATURE: a new key pair stored in the container;
// CALG_RC2 / CALG_RC4: a session key (CRYPT_EXPORTABLE lets it be exported).
HResult CryptGenKey(HCryptProv prov, uint32_t alg, uint32_t flags, HCryptKey* key);
// NTE_NO_KEY when the container has no key pair of that kind.
HResult CryptGetUserKey(HCryptProv prov, uint32_t keySpec, HCryptKey* key);
HResult CryptDestroyKey(HCryptKey key);
// SIMPLEBLOB of a session key wrapped under expKey (an RSA key), or
// PUBLICKEYBLOB of an RSA key (expKey 0).
HResult CryptExportKey(HCryptKey key, HCryptKey expKey, uint32_t blobType, uint32_t flags, uint8_t* data,
                       uint32_t* len);
// PUBLICKEYBLOB (pubKey 0), or SIMPLEBLOB unwrapped by pubKey's private part
// (0: the container's key-exchange pair).
HResult CryptImportKey(HCryptProv prov, const uint8_t* data, uint32_t len, HCryptKey pubKey, uint32_t flags,
                       HCryptKey* key);
HResult CryptGetKeyParam(HCryptKey key, uint32_t param, uint8_t* data, uint32_t* len, uint32_t flags);
// KP_MODE (a 32-bit mode), KP_IV (block-length bytes).
HResult CryptSetKeyParam(HCryptKey key, uint32_t param, const uint8_t* data, uint32_t flags);

// In place: *len bytes in, *len bytes out; bufLen is the buffer's size
// (the final padding needs room for one more block).
HResult CryptEncrypt(HCryptKey key, bool final, uint32_t flags, uint8_t* data, uint32_t* len, uint32_t bufLen);
HResult CryptDecrypt(HCryptKey key, bool final, uint32_t flags, uint8_t* data, uint32_t* len);

HResult CryptGenRandom(HCryptProv prov, uint32_t len, uint8_t* buffer);

// CALG_MAC keyed with a block-cipher session key.
HResult CryptCreateHash(HCryptProv prov, uint32_t alg, HCryptKey key, uint32_t flags, HCryptHash* hash);
HResult CryptHashData(HCryptHash hash, const uint8_t* data, uint32_t len, uint32_t flags);
// HP_HASHVAL ends the hash (no more data after it), HP_HASHSIZE, HP_ALGID.
HResult CryptGetHashParam(HCryptHash hash, uint32_t param, uint8_t* data, uint32_t* len, uint32_t flags);
HResult CryptDestroyHash(HCryptHash hash);

// The system's text for a failure code, for messages.
std::string CryptErrorText(HResult code);

// The key store folder in use (created 0700 when first needed).
std::string KeyStoreFolder();

// Live handles of each kind (tests check that nothing leaks).
size_t LiveContexts();
size_t LiveKeys();
size_t LiveHashes();

}  // namespace tolvex::crypto
