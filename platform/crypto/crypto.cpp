// The base RSA provider over OpenSSL 3, in a library context of its own (the
// default and legacy providers loaded into it), so nothing else in the
// process sees the legacy algorithms. One lock guards the handle tables and
// every object: calls are short, RSA key generation aside.
#include "platform/crypto/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/crypto/keystore.h"

namespace tolvex::crypto {

namespace {

// ---- what the base provider fixes ----
constexpr int kRsaBits = 512;           // key-exchange and signature pairs
// This length also decides the salting: material of exactly 5 bytes gets the zero salt, and an
// imported key may not be shorter.
constexpr size_t kSessionKeyBytes = 5;  // 40-bit RC2 and RC4 keys
constexpr size_t kSaltBytes = 11;       // zero salt behind a 40-bit key
// Separate from the key length: RC2 is keyed with 16 bytes (5 of key, 11 of salt), yet its
// effective strength stays at 40 bits, for an imported 16-byte key as well.
constexpr size_t kRc2EffectiveBits = 40;
constexpr size_t kBlock = 8;       // RC2 block, IV and MAC length
constexpr size_t kBlobHeader = 8;  // BLOBHEADER
constexpr size_t kRsaPubKey = 12;  // RSAPUBKEY

// Filled once and kept until the process ends, so the ciphers are not freed. CryptAcquireContext
// tests ok before it hands out a handle, and the calls that create keys and hashes need such a
// handle.
struct Lib {
  OSSL_LIB_CTX* ctx = nullptr;
  EVP_CIPHER* rc2cbc = nullptr;
  EVP_CIPHER* rc2ecb = nullptr;
  EVP_CIPHER* rc4 = nullptr;
  bool ok = false;
};

const Lib& TheLib() {
  // A function-local static is initialised once even when threads race for it, which matters
  // because CryptAcquireContext comes here before it takes g_mutex. A failed load is kept too:
  // later calls see ok == false and do not try again.
  static const Lib lib = [] {
    Lib l;
    l.ctx = OSSL_LIB_CTX_new();
    if (!l.ctx) return l;
    // Loading a provider explicitly switches off OpenSSL's automatic fallback to the default one,
    // so both must be named: RC2 and RC4 come from legacy, RSA and the random generator from
    // default.
    if (!OSSL_PROVIDER_load(l.ctx, "default") || !OSSL_PROVIDER_load(l.ctx, "legacy")) {
      ERR_clear_error();
      return l;
    }
    l.rc2cbc = EVP_CIPHER_fetch(l.ctx, "RC2-CBC", nullptr);
    l.rc2ecb = EVP_CIPHER_fetch(l.ctx, "RC2-ECB", nullptr);
    l.rc4 = EVP_CIPHER_fetch(l.ctx, "RC4", nullptr);
    l.ok = l.rc2cbc && l.rc2ecb && l.rc4;
    ERR_clear_error();
    return l;
  }();
  return lib;
}

// Holds just the container name. Key pairs are read from the store each time they are needed, so a
// pair stored after the context was acquired is still found.
struct Provider {
  std::string container;
};

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// One type for both kinds of key; alg tells which group of fields counts. The table entry owns it,
// so erasing the handle frees the OpenSSL objects and wipes the session key bytes.
struct Key {
  uint32_t alg = 0;
  bool exportable = false;
  // Session keys.
  std::vector<uint8_t> material;
  uint32_t mode = CRYPT_MODE_CBC;
  uint8_t iv[kBlock] = {};
  CipherCtx ctx;  // running state between non-final calls
  // 1 while encrypting, 0 while decrypting, -1 when no message is under way; 1 and 0 are also what
  // OpenSSL expects as its encrypt argument. A call in the other direction drops the running state
  // and starts again from the IV.
  int direction = -1;
  // RSA keys.
  Pkey pkey;
  bool hasPrivate = false;

  bool IsSession() const { return alg == CALG_RC2 || alg == CALG_RC4; }
  bool IsRsa() const { return alg == CALG_RSA_KEYX || alg == CALG_RSA_SIGN; }
  ~Key() {
    if (!material.empty()) OPENSSL_cleanse(material.data(), material.size());
  }
};

// A CBC-MAC in progress. Between calls pending holds the 0 to 7 bytes that do not yet fill a
// block, value the last ciphertext block, and done closes it to further data. The context carries
// its own key schedule, so the key handle may be destroyed while the hash is still in use.
struct Hash {
  uint32_t alg = CALG_MAC;
  CipherCtx ctx;
  std::vector<uint8_t> pending;
  uint8_t value[kBlock] = {};
  bool done = false;
  ~Hash() {
    if (!pending.empty()) OPENSSL_cleanse(pending.data(), pending.size());
  }
};

// Not recursive: the exported calls take it and the helpers above them run with it held, so a
// helper must neither lock it nor call an exported function that does.
std::mutex g_mutex;
// Starts at 1 so that 0 can stand for "no handle". One counter serves all three tables, so a key's
// number is not also a hash's, and a destroyed handle's number is not handed out again.
uint64_t g_next = 1;
std::unordered_map<uint64_t, std::unique_ptr<Provider>> g_provs;
std::unordered_map<uint64_t, std::unique_ptr<Key>> g_keys;
std::unordered_map<uint64_t, std::unique_ptr<Hash>> g_hashes;

// A handle is looked up, not cast to a pointer, so a stale or zero one gives nullptr. The pointer
// returned is borrowed from the table and holds good only while the lock is held and the entry
// exists.
template <class T>
T* Find(std::unordered_map<uint64_t, std::unique_ptr<T>>& table, uint64_t h) {
  auto it = table.find(h);
  return it == table.end() ? nullptr : it->second.get();
}

template <class T>
uint64_t Add(std::unordered_map<uint64_t, std::unique_ptr<T>>& table, std::unique_ptr<T> obj) {
  uint64_t h = g_next++;
  table.emplace(h, std::move(obj));
  return h;
}

// Two-step output: data == nullptr asks for the size.
HResult PutOut(const uint8_t* src, size_t n, uint8_t* data, uint32_t* len) {
  if (!len) return NTE_BAD_DATA;
  if (!data) {
    *len = static_cast<uint32_t>(n);
    return S_OK;
  }
  // A short buffer is left untouched and the needed size reported: 8 bytes for a *len of 5 sets
  // *len to 8 and returns CRYPT_E_MORE_DATA, so the caller can retry.
  if (*len < n) {
    *len = static_cast<uint32_t>(n);
    return CRYPT_E_MORE_DATA;
  }
  if (n) std::memcpy(data, src, n);
  *len = static_cast<uint32_t>(n);
  return S_OK;
}

// Splits the value by hand so the caller gets little-endian bytes whatever the host's order:
// 0x01020304 goes out as 04 03 02 01.
HResult PutU32Out(uint32_t v, uint8_t* data, uint32_t* len) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  return PutOut(b, 4, data, len);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Each byte is widened to uint32_t before the shift, since a plain uint8_t becomes an int and a
// shift by 24 could reach its sign bit. Reading single bytes also works at any alignment inside a
// blob.
uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The bytes the cipher is keyed with: the key, then its zero salt.
std::vector<uint8_t> CipherKeyBytes(const Key& k) {
  // A 5-byte key grows to 16 bytes, the last 11 zero; an imported key of 6 to 16 bytes is used as
  // it is. The result is a copy of the secret that the caller must wipe, as NewCipher does.
  std::vector<uint8_t> full = k.material;
  if (k.material.size() == kSessionKeyBytes) full.resize(kSessionKeyBytes + kSaltBytes, 0);
  return full;
}

// Must follow the same rule as CipherKeyBytes, because KP_SALT reports this length to callers who
// may rebuild the full key from it.
size_t SaltLength(const Key& k) { return k.material.size() == kSessionKeyBytes ? kSaltBytes : 0; }

// A fresh cipher state from the key and its IV; RC2-CBC always for a MAC.
CipherCtx NewCipher(const Key& k, int encrypt, bool forMac) {
  const Lib& lib = TheLib();
  const EVP_CIPHER* cipher = k.alg == CALG_RC4                       ? lib.rc4
                             : (!forMac && k.mode == CRYPT_MODE_ECB) ? lib.rc2ecb
                                                                     : lib.rc2cbc;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !cipher) return nullptr;
  std::vector<uint8_t> full = CipherKeyBytes(k);
  // The first init names the cipher without a key. Key length and effective bits shape the key
  // schedule, so both have to be set before the second init passes the key.
  bool ok = EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, encrypt, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(full.size())) == 1;
  if (ok && k.alg == CALG_RC2) {
    // The parameter array stores the address of bits, not its value, so the variable must live
    // until the set_params call is done. Without this step RC2 would run at the cipher's own
    // default strength, and its output would not match a 40-bit peer.
    size_t bits = kRc2EffectiveBits;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits), OSSL_PARAM_END};
    ok = EVP_CIPHER_CTX_set_params(ctx.get(), params) == 1;
  }
  // RC4 and ECB take no IV. A MAC is chained even when the key is set to ECB, so it gets the key's
  // IV all the same.
  const uint8_t* iv = (k.alg == CALG_RC2 && (forMac || k.mode != CRYPT_MODE_ECB)) ? k.iv : nullptr;
  // OpenSSL's padding stays off because CryptEncrypt, CryptDecrypt and CryptGetHashParam handle
  // the last block themselves. With it on, a decrypting context would hold back a block and
  // Update's length test would fail.
  ok = ok && EVP_CipherInit_ex2(ctx.get(), nullptr, full.data(), iv, encrypt, nullptr) == 1 &&
       EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
  // Comes before the test of ok so that the key copy is wiped on the failure path too.
  OPENSSL_cleanse(full.data(), full.size());
  if (!ok) {
    ERR_clear_error();
    return nullptr;
  }
  return ctx;
}

// In place (the buffers coincide exactly, which OpenSSL allows); padding is
// off, so whole blocks come back at once.
bool Update(EVP_CIPHER_CTX* ctx, uint8_t* data, size_t n) {
  // For RC2, n must be a multiple of 8: OpenSSL would keep a remainder inside the context and
  // return fewer bytes, which the length comparison turns into a failure.
  if (n == 0) return true;
  int outLen = 0;
  return EVP_CipherUpdate(ctx, data, &outLen, data, static_cast<int>(n)) == 1 && static_cast<size_t>(outLen) == n;
}

// Rounds up to whole bytes: 512 bits give 64, and 513 would give 65. This is also the length of an
// RSA ciphertext under the key.
int ModulusBytes(const EVP_PKEY* p) { return (EVP_PKEY_get_bits(p) + 7) / 8; }

Pkey GenerateRsa() {
  const Lib& lib = TheLib();
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(lib.ctx, "RSA", nullptr));
  EVP_PKEY* out = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kRsaBits) != 1 ||
      EVP_PKEY_generate(ctx.get(), &out) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  return Pkey(out);
}

// Given a null buffer pointer, i2d allocates the buffer, which is cleared as it is freed. The
// vector is a second copy of the private key and the caller's to wipe; an empty one means the
// encoding failed.
std::vector<uint8_t> PrivateDer(EVP_PKEY* p) {
  unsigned char* buf = nullptr;
  int n = i2d_PrivateKey(p, &buf);
  if (n <= 0) return {};
  std::vector<uint8_t> der(buf, buf + n);
  OPENSSL_clear_free(buf, static_cast<size_t>(n));
  return der;
}

Pkey FromPrivateDer(const std::vector<uint8_t>& der) {
  // d2i moves the pointer it is given past the bytes it has read, so it gets a local copy. An
  // empty Pkey means the DER did not parse.
  const unsigned char* p = der.data();
  EVP_PKEY* k = d2i_AutoPrivateKey_ex(nullptr, &p, static_cast<long>(der.size()), TheLib().ctx, nullptr);
  if (!k) ERR_clear_error();
  return Pkey(k);
}

// RSA public key from modulus (little-endian bytes) and exponent.
Pkey FromPublicParts(const uint8_t* modulusLe, size_t n, uint32_t exponent) {
  Bn bnN(BN_lebin2bn(modulusLe, static_cast<int>(n), nullptr));
  Bn bnE(BN_new());
  if (!bnN || !bnE || !BN_set_word(bnE.get(), exponent)) return nullptr;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (!bld) return nullptr;
  OSSL_PARAM* params = nullptr;
  // The builder only refers to the bignums until to_param copies them into params, so bnN and bnE
  // must still be alive there. Afterwards the builder can go, while params has to last until
  // fromdata has run.
  if (OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bnN.get()) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, bnE.get()) == 1)
    params = OSSL_PARAM_BLD_to_param(bld);
  OSSL_PARAM_BLD_free(bld);
  if (!params) return nullptr;
  EVP_PKEY* out = nullptr;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(TheLib().ctx, "RSA", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_PUBLIC_KEY, params) != 1)
    out = nullptr;
  OSSL_PARAM_free(params);
  ERR_clear_error();
  return Pkey(out);
}

std::unique_ptr<Key> RsaKey(Pkey pkey, uint32_t keySpec, bool hasPrivate) {
  // exportable stays false here. That flag guards only SIMPLEBLOB, which is for session keys; the
  // public half of an RSA key can be exported regardless.
  auto k = std::make_unique<Key>();
  k->alg = keySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX;
  k->pkey = std::move(pkey);
  k->hasPrivate = hasPrivate;
  return k;
}

HResult LoadUserKey(const Provider& p, uint32_t keySpec, std::unique_ptr<Key>* out) {
  store::KeyPairs pairs;
  HResult hr = store::Load(p.container, &pairs);
  // A container that is not there is reported as a missing key, so callers get one code whether
  // the container or just the pair is absent.
  if (hr == NTE_BAD_KEYSET) return NTE_NO_KEY;
  if (hr != S_OK) return hr;
  auto it = pairs.find(keySpec);
  if (it == pairs.end()) return NTE_NO_KEY;
  Pkey pk = FromPrivateDer(it->second);
  // Wipes each pair that was loaded, not only the one asked for, and does so before pk is tested
  // so that an unparsable DER is covered.
  for (auto& [s, der] : pairs) OPENSSL_cleanse(der.data(), der.size());
  if (!pk) return NTE_KEYSET_ENTRY_BAD;
  *out = RsaKey(std::move(pk), keySpec, true);
  return S_OK;
}

// PKCS#1 v1.5 type-2 encryption under pub.
bool RsaEncrypt(EVP_PKEY* pub, const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(TheLib().ctx, pub, nullptr));
  size_t n = 0;
  // The call with a null output yields the size to reserve, the second one the real length. Type-2
  // padding takes at least 11 bytes, so a 512-bit key (64 bytes) can wrap up to 53, well above the
  // 16 a session key may have.
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_encrypt(ctx.get(), nullptr, &n, in.data(), in.size()) == 1;
  if (ok) {
    out->resize(n);
    ok = EVP_PKEY_encrypt(ctx.get(), out->data(), &n, in.data(), in.size()) == 1;
    out->resize(n);
  }
  ERR_clear_error();
  return ok;
}

bool RsaDecrypt(EVP_PKEY* priv, const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(TheLib().ctx, priv, nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    ERR_clear_error();
    return false;
  }
  // A wrong key must fail, not yield random bytes (newer releases would).
  unsigned int explicitReject = 0;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_uint("implicit-rejection", &explicitReject), OSSL_PARAM_END};
  // The result is not tested on purpose: a release that does not know this parameter has no such
  // behaviour to turn off.
  EVP_PKEY_CTX_set_params(ctx.get(), params);
  size_t n = 0;
  bool ok = EVP_PKEY_decrypt(ctx.get(), nullptr, &n, in.data(), in.size()) == 1;
  if (ok) {
    out->resize(n);
    ok = EVP_PKEY_decrypt(ctx.get(), out->data(), &n, in.data(), in.size()) == 1;
    // The size query gives an upper bound, the second call the true length. Under a 512-bit key a
    // 5-byte session key may first get a buffer of 64 bytes, then is cut to 5.
    out->resize(ok ? n : 0);
  }
  ERR_clear_error();
  return ok;
}

// Supplies the container name when the caller gives none, from the effective rather than the real
// user, so a process that changes its effective user sees another container.
std::string LoginName() {
  struct passwd* pw = getpwuid(geteuid());
  return pw && pw->pw_name ? pw->pw_name : "default";
}

}  // namespace

// ---------------------------------------------------------------- contexts

HResult CryptAcquireContext(HCryptProv* prov, const std::string& container, const std::string& provider,
                            uint32_t provType, uint32_t flags) {
  if (!prov) return NTE_BAD_DATA;
  *prov = 0;
  // An empty provider name stands for the default one; any other name must match it exactly.
  if (!provider.empty() && provider != MS_DEF_PROV) return NTE_KEYSET_NOT_DEF;
  if (provType != PROV_RSA_FULL) return NTE_PROV_TYPE_NOT_DEF;
  if (flags & ~CRYPT_NEWKEYSET) return NTE_BAD_FLAGS;
  if (!TheLib().ok) return NTE_PROV_DLL_NOT_FOUND;
  std::string name = container.empty() ? LoginName() : container;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (flags & CRYPT_NEWKEYSET) {
    // A new container starts without key pairs; CryptGenKey adds them later. If saving fails, no
    // handle is created and *prov stays 0.
    HResult hr = store::Save(name, {}, true);
    if (hr != S_OK) return hr;
  } else {
    // The load only proves that the container exists and can be read. The pairs are wiped at once,
    // before hr is looked at, because the context keeps nothing but the name.
    store::KeyPairs pairs;
    HResult hr = store::Load(name, &pairs);
    for (auto& [s, der] : pairs) OPENSSL_cleanse(der.data(), der.size());
    if (hr != S_OK) return hr;
  }
  auto p = std::make_unique<Provider>();
  p->container = name;
  *prov = Add(g_provs, std::move(p));
  return S_OK;
}

HResult CryptReleaseContext(HCryptProv prov, uint32_t flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (flags) return NTE_BAD_FLAGS;
  // Keys and hashes made through this context hold no reference to it, so they stay usable and
  // must be destroyed by their own calls.
  return g_provs.erase(prov) ? S_OK : NTE_BAD_UID;
}

HResult CryptGetProvParam(HCryptProv prov, uint32_t param, uint8_t* data, uint32_t* len, uint32_t flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Provider* p = Find(g_provs, prov);
  if (!p) return NTE_BAD_UID;
  if (flags) return NTE_BAD_FLAGS;
  if (param != PP_CONTAINER) return NTE_BAD_TYPE;
  // The length includes the terminating NUL: a container named "abc" reports 4 bytes.
  return PutOut(reinterpret_cast<const uint8_t*>(p->container.c_str()), p->container.size() + 1, data, len);
}

// ---------------------------------------------------------------- keys

HResult CryptGenKey(HCryptProv prov, uint32_t alg, uint32_t flags, HCryptKey* key) {
  if (!key) return NTE_BAD_DATA;
  *key = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  Provider* p = Find(g_provs, prov);
  if (!p) return NTE_BAD_UID;
  if (flags & ~CRYPT_EXPORTABLE) return NTE_BAD_FLAGS;
  // RSA pairs may be asked for by key spec or by algorithm id. Both are folded into a key spec,
  // which is what the store files them under and what RsaKey turns back into an algorithm id.
  if (alg == AT_KEYEXCHANGE || alg == AT_SIGNATURE || alg == CALG_RSA_KEYX || alg == CALG_RSA_SIGN) {
    uint32_t keySpec = (alg == AT_SIGNATURE || alg == CALG_RSA_SIGN) ? AT_SIGNATURE : AT_KEYEXCHANGE;
    Pkey pk = GenerateRsa();
    if (!pk) return NTE_FAIL;
    std::vector<uint8_t> der = PrivateDer(pk.get());
    // The pair goes to the store before it gets a handle, so a failed write leaves the caller with
    // *key == 0 instead of a pair that would be gone after the process ends.
    HResult hr = der.empty() ? NTE_FAIL : store::Put(p->container, keySpec, der);
    if (!der.empty()) OPENSSL_cleanse(der.data(), der.size());
    if (hr != S_OK) return hr;
    *key = Add(g_keys, RsaKey(std::move(pk), keySpec, true));
    return S_OK;
  }
  if (alg != CALG_RC2 && alg != CALG_RC4) return NTE_BAD_ALGID;
  auto k = std::make_unique<Key>();
  k->alg = alg;
  // Recorded for session keys only; the RSA branch above accepts the flag without keeping it.
  k->exportable = flags & CRYPT_EXPORTABLE;
  k->material.resize(kSessionKeyBytes);
  if (RAND_bytes_ex(TheLib().ctx, k->material.data(), kSessionKeyBytes, 0) != 1) {
    ERR_clear_error();
    return NTE_FAIL;
  }
  *key = Add(g_keys, std::move(k));
  return S_OK;
}

HResult CryptGetUserKey(HCryptProv prov, uint32_t keySpec, HCryptKey* key) {
  if (!key) return NTE_BAD_DATA;
  *key = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  Provider* p = Find(g_provs, prov);
  if (!p) return NTE_BAD_UID;
  if (keySpec != AT_KEYEXCHANGE && keySpec != AT_SIGNATURE) return NTE_BAD_KEY;
  std::unique_ptr<Key> k;
  // Each call parses the stored pair anew and returns its own handle, so destroying one affects
  // neither the others nor the store.
  HResult hr = LoadUserKey(*p, keySpec, &k);
  if (hr != S_OK) return hr;
  *key = Add(g_keys, std::move(k));
  return S_OK;
}

HResult CryptDestroyKey(HCryptKey key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_keys.erase(key) ? S_OK : NTE_BAD_KEY;
}

HResult CryptExportKey(HCryptKey key, HCryptKey expKey, uint32_t blobType, uint32_t flags, uint8_t* data,
                       uint32_t* len) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Key* k = Find(g_keys, key);
  if (!k) return NTE_BAD_KEY;
  if (flags) return NTE_BAD_FLAGS;
  if (!len) return NTE_BAD_DATA;
  if (blobType == PUBLICKEYBLOB) {
    if (!k->IsRsa()) return NTE_BAD_KEY;
    if (expKey) return NTE_BAD_PUBLIC_KEY;
    const int n = ModulusBytes(k->pkey.get());
    // Layout: type at 0, version at 1, algorithm at 4, magic at 8, bit count at 12, exponent at
    // 16, modulus from 20. A 512-bit key makes 8 + 12 + 64 = 84 bytes; fields not written stay
    // zero.
    std::vector<uint8_t> blob(kBlobHeader + kRsaPubKey + static_cast<size_t>(n), 0);
    blob[0] = PUBLICKEYBLOB;
    blob[1] = CUR_BLOB_VERSION;
    PutLe32(&blob[4], k->alg);
    PutLe32(&blob[8], RSA1_MAGIC);
    PutLe32(&blob[12], static_cast<uint32_t>(EVP_PKEY_get_bits(k->pkey.get())));
    BIGNUM* bnN = nullptr;
    BIGNUM* bnE = nullptr;
    // Null bignum pointers make OpenSSL allocate them, hence the frees below, which accept null if
    // a step failed. The exponent must fit its 4-byte field, and the modulus is padded to exactly
    // n bytes so the blob length always agrees with the bit count.
    bool ok = EVP_PKEY_get_bn_param(k->pkey.get(), OSSL_PKEY_PARAM_RSA_N, &bnN) == 1 &&
              EVP_PKEY_get_bn_param(k->pkey.get(), OSSL_PKEY_PARAM_RSA_E, &bnE) == 1 && BN_num_bytes(bnE) <= 4 &&
              BN_bn2lebinpad(bnN, &blob[20], n) == n;
    if (ok) PutLe32(&blob[16], static_cast<uint32_t>(BN_get_word(bnE)));
    BN_free(bnN);
    BN_free(bnE);
    ERR_clear_error();
    if (!ok) return NTE_FAIL;
    return PutOut(blob.data(), blob.size(), data, len);
  }
  if (blobType == SIMPLEBLOB) {
    if (!k->IsSession()) return NTE_BAD_KEY;
    if (!k->exportable) return NTE_BAD_KEY_STATE;
    Key* wrap = Find(g_keys, expKey);
    // An expKey of 0 ends here too, since 0 is not a handle: a session key leaves only wrapped
    // under a key-exchange key. The public half is enough for that.
    if (!wrap || wrap->alg != CALG_RSA_KEYX) return NTE_BAD_PUBLIC_KEY;
    const size_t n = static_cast<size_t>(ModulusBytes(wrap->pkey.get()));
    const size_t size = kBlobHeader + 4 + n;
    // The size is known without encrypting: 8 + 4 + 64 = 76 bytes under a 512-bit key. Answering
    // here and in the next test avoids RSA work whose result would be thrown away.
    if (!data) return PutOut(nullptr, size, nullptr, len);
    if (*len < size) {
      *len = static_cast<uint32_t>(size);
      return CRYPT_E_MORE_DATA;
    }
    std::vector<uint8_t> wrapped;
    // Wraps the bare key without its zero salt; the importing side adds the salt again from the
    // length. The padding is random, so two exports of one key differ.
    if (!RsaEncrypt(wrap->pkey.get(), k->material, &wrapped) || wrapped.size() != n) return NTE_FAIL;
    std::vector<uint8_t> blob(size, 0);
    blob[0] = SIMPLEBLOB;
    blob[1] = CUR_BLOB_VERSION;
    PutLe32(&blob[4], k->alg);
    PutLe32(&blob[8], CALG_RSA_KEYX);
    std::reverse_copy(wrapped.begin(), wrapped.end(), blob.begin() + kBlobHeader + 4);  // little-endian
    return PutOut(blob.data(), blob.size(), data, len);
  }
  return NTE_BAD_TYPE;
}

HResult CryptImportKey(HCryptProv prov, const uint8_t* data, uint32_t len, HCryptKey pubKey, uint32_t flags,
                       HCryptKey* key) {
  if (!key) return NTE_BAD_DATA;
  *key = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  Provider* p = Find(g_provs, prov);
  if (!p) return NTE_BAD_UID;
  if (flags & ~CRYPT_EXPORTABLE) return NTE_BAD_FLAGS;
  // Has to precede the reads of the version and algorithm fields, which lie inside the 8-byte
  // header.
  if (!data || len < kBlobHeader) return NTE_BAD_DATA;
  if (data[1] != CUR_BLOB_VERSION) return NTE_BAD_VER;
  const uint32_t alg = GetLe32(data + 4);
  (void)GetLe16(data + 2);  // reserved
  if (data[0] == PUBLICKEYBLOB) {
    if (pubKey) return NTE_BAD_PUBLIC_KEY;
    if (alg != CALG_RSA_KEYX && alg != CALG_RSA_SIGN) return NTE_BAD_ALGID;
    if (len < kBlobHeader + kRsaPubKey || GetLe32(data + 8) != RSA1_MAGIC) return NTE_BAD_DATA;
    const uint32_t bits = GetLe32(data + 12);
    const uint32_t exponent = GetLe32(data + 16);
    // The range check on bits comes before its use as a length: at most 16384 / 8 = 2048 bytes, so
    // the sum cannot overflow. A 512-bit blob needs at least 84 bytes; extra bytes after the
    // modulus are tolerated here, unlike in a SIMPLEBLOB.
    if (bits < 384 || bits > 16384 || bits % 8 || exponent == 0 || exponent % 2 == 0 ||
        len < kBlobHeader + kRsaPubKey + bits / 8)
      return NTE_BAD_DATA;
    Pkey pk = FromPublicParts(data + kBlobHeader + kRsaPubKey, bits / 8, exponent);
    // A modulus with leading zero bits is shorter than the header claims and is refused, so later
    // sizes taken from the key match the blob.
    if (!pk || static_cast<uint32_t>(EVP_PKEY_get_bits(pk.get())) != bits) return NTE_BAD_DATA;
    *key = Add(g_keys, RsaKey(std::move(pk), alg == CALG_RSA_SIGN ? AT_SIGNATURE : AT_KEYEXCHANGE, false));
    return S_OK;
  }
  if (data[0] == SIMPLEBLOB) {
    if (alg != CALG_RC2 && alg != CALG_RC4) return NTE_BAD_ALGID;
    if (len < kBlobHeader + 4 || GetLe32(data + kBlobHeader) != CALG_RSA_KEYX) return NTE_BAD_ALGID;
    // Keeps a pair loaded from the container alive until the function returns; unwrap only
    // borrows, either from here or from the key table. With pubKey == 0 the container's
    // key-exchange pair is used.
    std::unique_ptr<Key> own;
    Key* unwrap = nullptr;
    if (pubKey) {
      unwrap = Find(g_keys, pubKey);
      if (!unwrap || !unwrap->IsRsa()) return NTE_BAD_PUBLIC_KEY;
    } else {
      HResult hr = LoadUserKey(*p, AT_KEYEXCHANGE, &own);
      if (hr != S_OK) return hr;
      unwrap = own.get();
    }
    if (!unwrap->hasPrivate) return NTE_NO_KEY;
    const size_t n = static_cast<size_t>(ModulusBytes(unwrap->pkey.get()));
    // An exact match, so the range copied below is one RSA block of n bytes, neither short nor
    // padded out.
    if (len != kBlobHeader + 4 + n) return NTE_BAD_DATA;
    std::vector<uint8_t> wrapped(data + kBlobHeader + 4, data + len);
    // The blob stores the ciphertext little-endian while OpenSSL expects the most significant byte
    // first; CryptExportKey reverses it the other way.
    std::reverse(wrapped.begin(), wrapped.end());
    std::vector<uint8_t> material;
    // Accepts 5 to 16 bytes, so the cipher key is between 6 and 16 bytes once a 5-byte key has
    // been salted to 16.
    if (!RsaDecrypt(unwrap->pkey.get(), wrapped, &material) || material.size() < kSessionKeyBytes ||
        material.size() > 16) {
      if (!material.empty()) OPENSSL_cleanse(material.data(), material.size());
      return NTE_BAD_DATA;
    }
    // Mode and IV do not travel in the blob: the new key starts with CBC and a zero IV, and the
    // caller must set the sender's values with CryptSetKeyParam before decrypting.
    auto k = std::make_unique<Key>();
    k->alg = alg;
    k->exportable = flags & CRYPT_EXPORTABLE;
    k->material = std::move(material);
    *key = Add(g_keys, std::move(k));
    return S_OK;
  }
  return NTE_BAD_TYPE;
}

HResult CryptGetKeyParam(HCryptKey key, uint32_t param, uint8_t* data, uint32_t* len, uint32_t flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Key* k = Find(g_keys, key);
  if (!k) return NTE_BAD_KEY;
  if (flags) return NTE_BAD_FLAGS;
  switch (param) {
    case KP_ALGID: return PutU32Out(k->alg, data, len);
    // Counts the key without its salt: a generated session key reports 40 bits although the cipher
    // is keyed with 128.
    case KP_KEYLEN:
      return PutU32Out(k->IsRsa() ? static_cast<uint32_t>(EVP_PKEY_get_bits(k->pkey.get()))
                                  : static_cast<uint32_t>(k->material.size() * 8),
                       data, len);
    // In bits, like the key length: 64 for RC2, the modulus size for RSA, and 0 for RC4 because a
    // stream cipher has no block.
    case KP_BLOCKLEN:
      return PutU32Out(k->IsRsa()           ? static_cast<uint32_t>(EVP_PKEY_get_bits(k->pkey.get()))
                       : k->alg == CALG_RC2 ? static_cast<uint32_t>(kBlock * 8)
                                            : 0,
                       data, len);
    case KP_EFFECTIVE_KEYLEN:
      if (k->alg != CALG_RC2) return NTE_BAD_TYPE;
      return PutU32Out(static_cast<uint32_t>(kRc2EffectiveBits), data, len);
    case KP_MODE:
      if (!k->IsSession()) return NTE_BAD_TYPE;
      return PutU32Out(k->mode, data, len);
    case KP_IV:
      if (!k->IsSession()) return NTE_BAD_TYPE;
      // An RC4 key succeeds with a length of 0 instead of failing, so callers can query both kinds
      // alike.
      return PutOut(k->iv, k->alg == CALG_RC2 ? kBlock : 0, data, len);
    case KP_SALT: {
      if (!k->IsSession()) return NTE_BAD_TYPE;
      const uint8_t zeros[kSaltBytes] = {};
      return PutOut(zeros, SaltLength(*k), data, len);
    }
    default: return NTE_BAD_TYPE;
  }
}

HResult CryptSetKeyParam(HCryptKey key, uint32_t param, const uint8_t* data, uint32_t flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Key* k = Find(g_keys, key);
  if (!k) return NTE_BAD_KEY;
  if (flags) return NTE_BAD_FLAGS;
  if (!data) return NTE_BAD_DATA;
  if (!k->IsSession()) return NTE_BAD_TYPE;
  // There is no length argument, so data must point to at least 4 bytes for KP_MODE and 8 for
  // KP_IV.
  if (param == KP_MODE) {
    uint32_t mode = GetLe32(data);
    if (mode != CRYPT_MODE_CBC && mode != CRYPT_MODE_ECB) return NTE_BAD_DATA;
    k->mode = mode;  // a stream cipher keeps it and ignores it
  } else if (param == KP_IV) {
    if (k->alg != CALG_RC2) return NTE_BAD_TYPE;
    std::memcpy(k->iv, data, kBlock);
  } else {
    return NTE_BAD_TYPE;
  }
  // A running context still has the old mode and IV built in. Dropping it makes the next call
  // start from the new ones, and also abandons a message that was only partly processed.
  k->ctx.reset();
  k->direction = -1;
  return S_OK;
}

// ---------------------------------------------------------------- ciphers

HResult CryptEncrypt(HCryptKey key, bool final, uint32_t flags, uint8_t* data, uint32_t* len, uint32_t bufLen) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Key* k = Find(g_keys, key);
  if (!k) return NTE_BAD_KEY;
  if (!k->IsSession()) return NTE_BAD_KEY;
  if (flags) return NTE_BAD_FLAGS;
  if (!len) return NTE_BAD_DATA;
  const size_t n = *len;
  const bool block = k->alg == CALG_RC2;
  // Only the final call may carry a partial RC2 block, since padding is added there and nowhere
  // else.
  if (block && !final && n % kBlock) return NTE_BAD_DATA;
  // The final RC2 call always grows: 5 bytes become 8, 8 become 16 and 0 become 8. Otherwise a
  // message ending on a block boundary could not be told from a padded one. RC4 keeps its length.
  const size_t out = block && final ? (n / kBlock + 1) * kBlock : n;
  if (!data) {
    *len = static_cast<uint32_t>(out);
    return S_OK;
  }
  // Checked before the cipher state is touched, so after CRYPT_E_MORE_DATA the caller can repeat
  // the call with a larger buffer and the chain is intact.
  if (out > bufLen) {
    *len = static_cast<uint32_t>(out);
    return CRYPT_E_MORE_DATA;
  }
  // Reuses the state left by a previous non-final call so the chain or key stream continues;
  // otherwise a fresh one starts from the key and IV.
  if (!k->ctx || k->direction != 1) {
    k->ctx = NewCipher(*k, 1, false);
    k->direction = 1;
    if (!k->ctx) return NTE_FAIL;
  }
  // The fill byte is the number of bytes added: 5 bytes of data get 03 03 03, and a full last
  // block is followed by eight 08 bytes.
  if (out > n) std::memset(data + n, static_cast<int>(out - n), out - n);  // PKCS#5 padding
  bool ok = Update(k->ctx.get(), data, out);
  if (final || !ok) {
    k->ctx.reset();
    k->direction = -1;
  }
  if (!ok) return NTE_FAIL;
  *len = static_cast<uint32_t>(out);
  return S_OK;
}

HResult CryptDecrypt(HCryptKey key, bool final, uint32_t flags, uint8_t* data, uint32_t* len) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Key* k = Find(g_keys, key);
  if (!k) return NTE_BAD_KEY;
  if (!k->IsSession()) return NTE_BAD_KEY;
  if (flags) return NTE_BAD_FLAGS;
  if (!len || (!data && *len)) return NTE_BAD_DATA;
  const size_t n = *len;
  const bool block = k->alg == CALG_RC2;
  // Padding guarantees a final RC2 message at least one block, so an empty one is as wrong as a
  // broken length. If the call was final, the message ends here anyway and the next call starts
  // from the IV.
  if (block && (n % kBlock || (final && n == 0))) {
    if (final) {
      k->ctx.reset();
      k->direction = -1;
    }
    return NTE_BAD_DATA;
  }
  if (!k->ctx || k->direction != 0) {
    k->ctx = NewCipher(*k, 0, false);
    k->direction = 0;
    if (!k->ctx) return NTE_FAIL;
  }
  bool ok = Update(k->ctx.get(), data, n);
  // The state is dropped before the padding is judged, so bad padding does not carry over into the
  // next message.
  if (final || !ok) {
    k->ctx.reset();
    k->direction = -1;
  }
  if (!ok) return NTE_FAIL;
  size_t outLen = n;
  if (block && final) {
    const uint8_t pad = data[n - 1];
    // pad is limited to 1 to 8 first, and n is at least 8 here, so the loop stays inside the
    // buffer. For example, 16 bytes ending in 03 03 03 leave 13. On a mismatch *len is unchanged,
    // though data has already been decrypted in place.
    bool good = pad >= 1 && pad <= kBlock;
    for (size_t i = 0; good && i < pad; ++i) good = data[n - 1 - i] == pad;
    if (!good) return NTE_BAD_DATA;
    outLen = n - pad;
  }
  *len = static_cast<uint32_t>(outLen);
  return S_OK;
}

HResult CryptGenRandom(HCryptProv prov, uint32_t len, uint8_t* buffer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Find(g_provs, prov)) return NTE_BAD_UID;
  if (!buffer && len) return NTE_BAD_DATA;
  if (len && RAND_bytes_ex(TheLib().ctx, buffer, len, 0) != 1) {
    ERR_clear_error();
    return NTE_FAIL;
  }
  return S_OK;
}

// ---------------------------------------------------------------- MAC

HResult CryptCreateHash(HCryptProv prov, uint32_t alg, HCryptKey key, uint32_t flags, HCryptHash* hash) {
  if (!hash) return NTE_BAD_DATA;
  *hash = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Find(g_provs, prov)) return NTE_BAD_UID;
  if (flags) return NTE_BAD_FLAGS;
  if (alg != CALG_MAC) return NTE_BAD_ALGID;
  Key* k = Find(g_keys, key);
  // The MAC is the last block of an RC2-CBC encryption, so RC4 and RSA keys cannot serve.
  if (!k || k->alg != CALG_RC2) return NTE_BAD_KEY;
  auto h = std::make_unique<Hash>();
  h->ctx = NewCipher(*k, 1, true);
  if (!h->ctx) return NTE_FAIL;
  *hash = Add(g_hashes, std::move(h));
  return S_OK;
}

HResult CryptHashData(HCryptHash hash, const uint8_t* data, uint32_t len, uint32_t flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hash* h = Find(g_hashes, hash);
  if (!h) return NTE_BAD_HASH;
  if (flags) return NTE_BAD_FLAGS;
  if (h->done) return NTE_BAD_HASH_STATE;
  if (!data && len) return NTE_BAD_DATA;
  if (len) h->pending.insert(h->pending.end(), data, data + len);
  // Rounds down to whole blocks: 5 bytes pending plus 6 new make 11, of which 8 are encrypted now
  // and 3 wait. The caller may therefore split the data anywhere without changing the result.
  const size_t whole = h->pending.size() / kBlock * kBlock;
  if (whole) {
    if (!Update(h->ctx.get(), h->pending.data(), whole)) return NTE_FAIL;
    // Update has encrypted in place, so this reads ciphertext. Only the last block matters,
    // because chaining makes it depend on all the blocks before.
    std::memcpy(h->value, h->pending.data() + whole - kBlock, kBlock);
    h->pending.erase(h->pending.begin(), h->pending.begin() + static_cast<ptrdiff_t>(whole));
  }
  return S_OK;
}

HResult CryptGetHashParam(HCryptHash hash, uint32_t param, uint8_t* data, uint32_t* len, uint32_t flags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hash* h = Find(g_hashes, hash);
  if (!h) return NTE_BAD_HASH;
  if (flags) return NTE_BAD_FLAGS;
  switch (param) {
    case HP_ALGID: return PutU32Out(h->alg, data, len);
    case HP_HASHSIZE: return PutU32Out(static_cast<uint32_t>(kBlock), data, len);
    case HP_HASHVAL:
      // Asking for the size does not finish the hash, so more data may still be added afterwards.
      if (!data) return PutOut(nullptr, kBlock, nullptr, len);
      // The first request for the value finishes the hash, even if the buffer then proves too
      // short. done keeps the padding from being applied twice, so a retry returns the same stored
      // value.
      if (!h->done) {
        // The final block, padded like the cipher's final block.
        uint8_t last[kBlock];
        const size_t r = h->pending.size();
        if (r) std::memcpy(last, h->pending.data(), r);
        // r is 0 to 7, so there is always something to fill: 3 bytes left get five 05 bytes, none
        // left gives a whole block of 08.
        std::memset(last + r, static_cast<int>(kBlock - r), kBlock - r);
        if (!Update(h->ctx.get(), last, kBlock)) return NTE_FAIL;
        std::memcpy(h->value, last, kBlock);
        h->pending.clear();
        h->done = true;
      }
      return PutOut(h->value, kBlock, data, len);
    default: return NTE_BAD_TYPE;
  }
}

HResult CryptDestroyHash(HCryptHash hash) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_hashes.erase(hash) ? S_OK : NTE_BAD_HASH;
}

// ---------------------------------------------------------------- texts

std::string CryptErrorText(HResult code) {
  switch (code) {
    case NTE_BAD_UID: return "Bad provider handle.";
    case NTE_BAD_HASH: return "Bad hash handle.";
    case NTE_BAD_KEY: return "Bad key.";
    case NTE_BAD_LEN: return "Bad length.";
    case NTE_BAD_DATA: return "Bad data.";
    case NTE_BAD_VER: return "Bad version of the key blob.";
    case NTE_BAD_ALGID: return "Invalid algorithm specified.";
    case NTE_BAD_FLAGS: return "Invalid flags specified.";
    case NTE_BAD_TYPE: return "Invalid type specified.";
    case NTE_BAD_KEY_STATE: return "Key not valid for use in specified state.";
    case NTE_BAD_HASH_STATE: return "Hash not valid for use in specified state.";
    case NTE_NO_KEY: return "Key does not exist.";
    case NTE_NO_MEMORY: return "Insufficient memory available for the operation.";
    case NTE_EXISTS: return "Object already exists.";
    case NTE_BAD_PUBLIC_KEY: return "Bad public key.";
    case NTE_BAD_KEYSET: return "Keyset does not exist.";
    case NTE_PROV_TYPE_NOT_DEF: return "Provider type not defined.";
    case NTE_KEYSET_NOT_DEF: return "The keyset is not defined.";
    case NTE_KEYSET_ENTRY_BAD: return "Keyset as registered is invalid.";
    case NTE_PROV_DLL_NOT_FOUND: return "Provider DLL could not be found.";
    case NTE_FAIL: return "An internal error occurred.";
    case CRYPT_E_MORE_DATA: return "More data is available.";
    case S_OK: return "The operation completed successfully.";
    default: {
      char buf[48];
      // The cast makes the negative HResult match %X, which takes an unsigned value. The longest
      // text is 25 characters, so buf has room to spare.
      std::snprintf(buf, sizeof buf, "Unknown error 0x%08X.", static_cast<unsigned>(code));
      return buf;
    }
  }
}

std::string KeyStoreFolder() { return store::Folder(); }

// Counts handles not yet released, which lets a caller check for leaks. It takes the lock itself,
// so it must not be called with g_mutex held.
size_t LiveContexts() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_provs.size();
}
size_t LiveKeys() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_keys.size();
}
size_t LiveHashes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_hashes.size();
}

}  // namespace tolvex::crypto
