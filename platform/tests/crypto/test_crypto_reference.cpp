// What a partner computes from our bytes, with OpenSSL used directly: the
// SIMPLEBLOB unwrapped by the container's private key gives 5 key bytes;
// RC2-CBC keyed with them and 11 zero bytes at 40 effective bits, and RC4
// keyed alike, give our cipher text; the MAC is the last cipher block.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/crypto/keystore.h"

using namespace tolvex;
using namespace tolvex::crypto;

namespace {

using Bytes = std::vector<uint8_t>;

// Encrypts the input with OpenSSL and returns the cipher text, or nothing if the cipher can't be
// fetched. RC2 and RC4 live in OpenSSL's legacy provider, so a separate library context loads that
// one beside the default provider. The context is built at the first call and kept for later ones.
Bytes Reference(const char* cipherName, const Bytes& key5, const uint8_t* iv, const Bytes& in) {
  static OSSL_LIB_CTX* lib = [] {
    OSSL_LIB_CTX* l = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(l, "default");
    OSSL_PROVIDER_load(l, "legacy");
    return l;
  }();
  EVP_CIPHER* c = EVP_CIPHER_fetch(lib, cipherName, nullptr);
  EXPECT_NE(c, nullptr);
  if (!c) return {};
  Bytes key = key5;
  key.resize(16, 0);  // the zero salt
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The cipher is chosen first without a key, because key length and RC2 strength must be in place
  // before the key is expanded. The second init call then supplies key and IV.
  EVP_CipherInit_ex2(ctx, c, nullptr, nullptr, 1, nullptr);
  EVP_CIPHER_CTX_set_key_length(ctx, 16);
  if (std::string(cipherName) == "RC2-CBC") {
    // RC2 takes its effective strength apart from the key length: the key is 16 bytes long, yet
    // only 40 bits count. At OpenSSL's default strength the same key would give other cipher text.
    size_t bits = 40;
    OSSL_PARAM p[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits), OSSL_PARAM_END};
    EVP_CIPHER_CTX_set_params(ctx, p);
  }
  EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv, 1, nullptr);
  // Leaves room for padding. With 1013 bytes in, RC2-CBC returns 1016 (three padding bytes) and
  // RC4, a stream cipher, returns 1013.
  Bytes out(in.size() + 16);
  int n1 = 0, n2 = 0;
  EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx, out.data() + n1, &n2);
  out.resize(static_cast<size_t>(n1 + n2));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(c);
  return out;
}

// The key bytes inside a SIMPLEBLOB, unwrapped with the container's
// key-exchange private key read from the key store.
Bytes Unwrap(const std::string& container, const Bytes& blob) {
  store::KeyPairs pairs;
  EXPECT_EQ(store::Load(container, &pairs), S_OK);
  const Bytes& der = pairs.at(AT_KEYEXCHANGE);
  // The decoder advances the pointer it is given, so it gets a copy and not the vector's own.
  const unsigned char* p = der.data();
  EVP_PKEY* pk = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
  EXPECT_NE(pk, nullptr);
  // A SIMPLEBLOB starts with an 8-byte header and a 4-byte algorithm id; the RSA-encrypted key
  // follows. CryptoAPI stores it least significant byte first while OpenSSL expects the opposite,
  // hence the reversal.
  Bytes wrapped(blob.begin() + 12, blob.end());
  std::reverse(wrapped.begin(), wrapped.end());
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pk, nullptr);
  EVP_PKEY_decrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  Bytes out(wrapped.size());
  // Goes in as the buffer's capacity and comes back as the length of the unwrapped key, which is
  // shorter than the RSA block.
  size_t n = out.size();
  EXPECT_EQ(EVP_PKEY_decrypt(ctx, out.data(), &n, wrapped.data(), wrapped.size()), 1);
  out.resize(n);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pk);
  return out;
}

// Exports in two calls: the first, with a null buffer, yields only the size, and the second fills
// a buffer of that size.
Bytes ExportBlob(HCryptKey k, HCryptKey wrap, uint32_t type) {
  uint32_t len = 0;
  EXPECT_EQ(CryptExportKey(k, wrap, type, 0, nullptr, &len), S_OK);
  Bytes b(len);
  EXPECT_EQ(CryptExportKey(k, wrap, type, 0, b.data(), &len), S_OK);
  return b;
}

TEST(CryptoReference, CipherTextsAndMacAsAPartnerComputesThem) {
  // Must come before the container is created, so that its keys land in the test binary's
  // temporary folder.
  setenv("TOLVEX_KEYSTORE", (std::string(getenv("TOLVEX_TEST_TMP")) + "/keys").c_str(), 1);
  const std::string name = "reference";
  HCryptProv prov = 0;
  ASSERT_EQ(CryptAcquireContext(&prov, name, MS_DEF_PROV, PROV_RSA_FULL, CRYPT_NEWKEYSET), S_OK);
  HCryptKey xchg = 0;
  ASSERT_EQ(CryptGenKey(prov, AT_KEYEXCHANGE, 0, &xchg), S_OK);

  // 1013 is not a multiple of the 8-byte block (126 blocks and 5 bytes), so the padding is
  // compared as well.
  Bytes plain(1013);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);
  const uint8_t iv[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  const uint8_t zeroIv[8] = {};

  for (uint32_t alg : {CALG_RC2, CALG_RC4}) {
    HCryptKey k = 0;
    ASSERT_EQ(CryptGenKey(prov, alg, CRYPT_EXPORTABLE, &k), S_OK);
    if (alg == CALG_RC2) {
      // Only the block cipher in CBC mode takes an IV; RC4 has none, and its reference call passes
      // null.
      ASSERT_EQ(CryptSetKeyParam(k, KP_IV, iv, 0), S_OK);
    }
    Bytes key5 = Unwrap(name, ExportBlob(k, xchg, SIMPLEBLOB));
    ASSERT_EQ(key5.size(), 5u);

    Bytes buf = plain;
    // Encryption is done in place, so the buffer needs up to one spare block for padding. len goes
    // in as the plain text length and comes back as the cipher text length.
    buf.resize(plain.size() + 8);
    uint32_t len = static_cast<uint32_t>(plain.size());
    ASSERT_EQ(CryptEncrypt(k, true, 0, buf.data(), &len, static_cast<uint32_t>(buf.size())), S_OK);
    buf.resize(len);
    EXPECT_EQ(buf, Reference(alg == CALG_RC2 ? "RC2-CBC" : "RC4", key5, alg == CALG_RC2 ? iv : nullptr, plain));

    if (alg == CALG_RC2) {
      // The MAC of a key with the default (zero) IV.
      HCryptKey macKey = 0;
      // The blob carries the key but no IV, so the imported handle has the same key without the IV
      // set on k above.
      Bytes blob = ExportBlob(k, xchg, SIMPLEBLOB);
      ASSERT_EQ(CryptImportKey(prov, blob.data(), static_cast<uint32_t>(blob.size()), xchg, 0, &macKey), S_OK);
      HCryptHash h = 0;
      ASSERT_EQ(CryptCreateHash(prov, CALG_MAC, macKey, 0, &h), S_OK);
      ASSERT_EQ(CryptHashData(h, plain.data(), static_cast<uint32_t>(plain.size()), 0), S_OK);
      Bytes mac(8);
      len = 8;
      ASSERT_EQ(CryptGetHashParam(h, HP_HASHVAL, mac.data(), &len, 0), S_OK);
      // With a zero IV, the MAC equals the last 8 bytes of the padded cipher text, here bytes 1008
      // to 1015 of 1016.
      Bytes ref = Reference("RC2-CBC", key5, zeroIv, plain);
      EXPECT_EQ(mac, Bytes(ref.end() - 8, ref.end()));
      CryptDestroyHash(h);
      CryptDestroyKey(macKey);
    }
    CryptDestroyKey(k);
  }
  CryptDestroyKey(xchg);
  CryptReleaseContext(prov, 0);
}

}  // namespace
