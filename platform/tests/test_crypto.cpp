// The provider subset over OpenSSL: containers in the key store, key pairs,
// 40-bit session keys, block handling with the final flag, the MAC, the key
// blobs byte for byte, and the failure codes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/crypto/keystore.h"

using namespace tolvex;
using namespace tolvex::crypto;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes as a little-endian number, so 00 02 00 00 gives 512. The top byte is widened
// before the shift, since shifting a value of 0x80 or more by 24 would not fit an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Gives each test its own new container through prov_ and, once that is released, expects no live
// key or hash handles. The helpers use EXPECT rather than ASSERT because they return values, and
// gtest's fatal checks compile only in void functions.
class Crypto : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set once for the suite, before the first SetUp, so that the first container is already made
    // in this folder.
    std::string folder = std::string(getenv("TOLVEX_TEST_TMP")) + "/keys";
    setenv("TOLVEX_KEYSTORE", folder.c_str(), 1);
  }
  void SetUp() override {
    // gtest builds a new fixture object for each test, so the counter has to be static to go on
    // counting. A name used twice, or left in the same folder by an earlier run, would make
    // CRYPT_NEWKEYSET fail with NTE_EXISTS.
    static int n = 0;
    name_ = "test container " + std::to_string(++n);
    ASSERT_EQ(CryptAcquireContext(&prov_, name_, MS_DEF_PROV, PROV_RSA_FULL, CRYPT_NEWKEYSET), S_OK);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when prov_ may still be 0 and there is nothing to
    // release.
    if (prov_) {
      EXPECT_EQ(CryptReleaseContext(prov_, 0), S_OK);
    }
    // Checked per test, so a leaked handle is reported by the test that left it and not by a later
    // one.
    EXPECT_EQ(LiveKeys(), 0u);
    EXPECT_EQ(LiveHashes(), 0u);
  }

  // Session keys need the exportable flag before Export can wrap them in a SIMPLEBLOB. Callers
  // pass 0 for key pairs, whose public half exports without it, or to test the refusal.
  HCryptKey Gen(uint32_t alg, uint32_t flags = CRYPT_EXPORTABLE) {
    HCryptKey k = 0;
    EXPECT_EQ(CryptGenKey(prov_, alg, flags, &k), S_OK);
    return k;
  }
  Bytes Export(HCryptKey k, HCryptKey wrap, uint32_t type) {
    // The first call has no buffer and only asks for the size. The second fills the buffer and
    // sets len to the bytes written, to which the result is then cut.
    uint32_t len = 0;
    EXPECT_EQ(CryptExportKey(k, wrap, type, 0, nullptr, &len), S_OK);
    Bytes b(len);
    EXPECT_EQ(CryptExportKey(k, wrap, type, 0, b.data(), &len), S_OK);
    b.resize(len);
    return b;
  }
  // Encrypts in pieces of 'piece' bytes (whole blocks), the last one final.
  Bytes Encrypt(HCryptKey k, const Bytes& plain, size_t piece = 1000) {
    // The loop tests for the end after the call, so empty input still gets one final call and its
    // padding block. For 2500 bytes in pieces of 1000 the calls take 1000, 1000 and 500 bytes, and
    // only the third is final. When the size is a multiple of the piece, the last full piece is
    // the final one and no empty call follows.
    Bytes out;
    size_t pos = 0;
    do {
      size_t n = std::min(piece, plain.size() - pos);
      bool final = pos + n == plain.size();
      Bytes buf(plain.begin() + static_cast<ptrdiff_t>(pos), plain.begin() + static_cast<ptrdiff_t>(pos + n));
      // The cipher text replaces the plain text in the same buffer, and padding adds 1 to 8 bytes,
      // so 8 spare bytes are enough. len carries the data length in and the cipher length out,
      // while the last argument is the room available.
      buf.resize(n + 8);
      uint32_t len = static_cast<uint32_t>(n);
      EXPECT_EQ(CryptEncrypt(k, final, 0, buf.data(), &len, static_cast<uint32_t>(buf.size())), S_OK);
      // Only len bytes count; after a piece that is not final, the 8 spare bytes hold no cipher
      // text.
      out.insert(out.end(), buf.begin(), buf.begin() + len);
      pos += n;
      if (final) break;
    } while (true);
    return out;
  }
  // Decrypts in place on its own copy, so the caller's cipher text can be used again. The output
  // is assigned on success only, and the code is returned so that tests can expect a failure.
  HResult Decrypt(HCryptKey k, Bytes cipher, Bytes* plain) {
    uint32_t len = static_cast<uint32_t>(cipher.size());
    HResult hr = CryptDecrypt(k, true, 0, cipher.data(), &len);
    if (hr == S_OK) plain->assign(cipher.begin(), cipher.begin() + len);
    return hr;
  }

  std::string name_;
  HCryptProv prov_ = 0;
};

TEST_F(Crypto, ContainersPersistInTheKeyStoreOnly) {
  HCryptKey k = 0;
  // A new container starts without key pairs; they exist only after CryptGenKey has made them.
  EXPECT_EQ(CryptGetUserKey(prov_, AT_KEYEXCHANGE, &k), NTE_NO_KEY);
  HCryptKey xchg = Gen(AT_KEYEXCHANGE, 0);
  HCryptKey sig = Gen(AT_SIGNATURE, 0);
  Bytes pubX = Export(xchg, 0, PUBLICKEYBLOB);
  Bytes pubS = Export(sig, 0, PUBLICKEYBLOB);
  EXPECT_NE(pubX, pubS);
  // This gives up the handles only. The pairs stay in the container, which is why the second
  // context below can still get the exchange key.
  CryptDestroyKey(xchg);
  CryptDestroyKey(sig);

  // A second context (as another process would) finds both pairs.
  HCryptProv again = 0;
  // CRYPT_NEWKEYSET never opens an existing container, so the same name succeeds only with flags
  // 0. An empty provider name is accepted as well as MS_DEF_PROV.
  EXPECT_EQ(CryptAcquireContext(&again, name_, "", PROV_RSA_FULL, CRYPT_NEWKEYSET), NTE_EXISTS);
  ASSERT_EQ(CryptAcquireContext(&again, name_, MS_DEF_PROV, PROV_RSA_FULL, 0), S_OK);
  ASSERT_EQ(CryptGetUserKey(again, AT_KEYEXCHANGE, &k), S_OK);
  EXPECT_EQ(Export(k, 0, PUBLICKEYBLOB), pubX);
  CryptDestroyKey(k);
  uint32_t len = 0;
  // The length reported includes the terminating zero, so the text read back is compared with the
  // name plus one zero byte.
  ASSERT_EQ(CryptGetProvParam(again, PP_CONTAINER, nullptr, &len, 0), S_OK);
  std::string got(len, '\0');
  ASSERT_EQ(CryptGetProvParam(again, PP_CONTAINER, reinterpret_cast<uint8_t*>(got.data()), &len, 0), S_OK);
  EXPECT_EQ(got, name_ + std::string(1, '\0'));
  EXPECT_EQ(CryptReleaseContext(again, 0), S_OK);
  EXPECT_EQ(CryptReleaseContext(again, 0), NTE_BAD_UID);

  // Folder 0700, files 0600.
  std::string folder = KeyStoreFolder();
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The mask 07777 also takes in the setuid, setgid and sticky bits, so these have to be clear
  // too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::string file = store::FileOf(name_);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());

  // A container file others can read is refused.
  chmod(file.c_str(), 0644);
  // A file with too wide a mode gets a different code from a container that does not exist, which
  // gives NTE_BAD_KEYSET below.
  EXPECT_EQ(CryptAcquireContext(&again, name_, "", PROV_RSA_FULL, 0), NTE_KEYSET_ENTRY_BAD);
  chmod(file.c_str(), 0600);

  EXPECT_EQ(CryptAcquireContext(&again, "never made", "", PROV_RSA_FULL, 0), NTE_BAD_KEYSET);

  // Any container name stays a file inside the store; a wider folder mode is
  // narrowed again.
  for (const char* odd : {"../../outside", "a/b", "", "\\\\server\\share"}) {
    // The search with rfind at position 0 is a prefix test. The second search starts just past the
    // folder's own separator, so a slash from the container name that survived into the file name
    // would be found.
    std::string f = store::FileOf(odd);
    EXPECT_EQ(f.rfind(folder + "/c", 0), 0u) << odd;
    EXPECT_EQ(f.find('/', folder.size() + 1), std::string::npos) << odd;
  }
  chmod(folder.c_str(), 0755);
  // The call itself puts the mode back from 0755 to 0700, so it has to come before the stat.
  EXPECT_EQ(KeyStoreFolder(), folder);
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(CryptAcquireContext(&again, name_, "Other Provider", PROV_RSA_FULL, 0), NTE_KEYSET_NOT_DEF);
  EXPECT_EQ(CryptAcquireContext(&again, name_, "", 24, 0), NTE_PROV_TYPE_NOT_DEF);
}

TEST_F(Crypto, PublicKeyBlobLayout) {
  HCryptKey xchg = Gen(AT_KEYEXCHANGE, 0);
  Bytes blob = Export(xchg, 0, PUBLICKEYBLOB);
  // 84 bytes: an 8-byte header, 12 bytes for magic, bit length and public exponent, and the
  // 64-byte modulus of a 512-bit key.
  ASSERT_EQ(blob.size(), 8u + 12u + 64u);
  EXPECT_EQ(blob[0], PUBLICKEYBLOB);
  EXPECT_EQ(blob[1], 2);
  EXPECT_EQ(blob[2] | blob[3], 0);
  EXPECT_EQ(Le32(&blob[4]), CALG_RSA_KEYX);
  EXPECT_EQ(std::string(blob.begin() + 8, blob.begin() + 12), "RSA1");
  EXPECT_EQ(Le32(&blob[12]), 512u);
  EXPECT_EQ(Le32(&blob[16]), 65537u);
  EXPECT_EQ(blob.back() & 0x80, 0x80);  // most significant byte last, top bit set
  EXPECT_EQ(blob[20] & 1, 1);           // least significant byte first: an odd modulus

  // Imported, it exports the same bytes; the RSA key length is 512.
  HCryptKey pub = 0;
  ASSERT_EQ(CryptImportKey(prov_, blob.data(), static_cast<uint32_t>(blob.size()), 0, 0, &pub), S_OK);
  EXPECT_EQ(Export(pub, 0, PUBLICKEYBLOB), blob);
  uint32_t bits = 0, len = 4;
  EXPECT_EQ(CryptGetKeyParam(pub, KP_KEYLEN, reinterpret_cast<uint8_t*>(&bits), &len, 0), S_OK);
  EXPECT_EQ(bits, 512u);

  // Damaged blobs.
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    HResult expected;
  } cases[] = {{"version", 1, 3, NTE_BAD_VER},
               {"algorithm", 5, 0x66, NTE_BAD_ALGID},
               {"magic", 11, '2', NTE_BAD_DATA},
               {"bit length", 13, 0x40, NTE_BAD_DATA},
               {"type", 0, 9, NTE_BAD_TYPE}};
  for (const Case& c : cases) {
    Bytes bad = blob;
    bad[c.offset] = c.value;
    HCryptKey k = 0;
    EXPECT_EQ(CryptImportKey(prov_, bad.data(), static_cast<uint32_t>(bad.size()), 0, 0, &k), c.expected) << c.what;
  }
  HCryptKey k = 0;
  // The modulus starts at offset 20, so a blob cut at 50 bytes holds only 30 of its 64 bytes.
  EXPECT_EQ(CryptImportKey(prov_, blob.data(), 50, 0, 0, &k), NTE_BAD_DATA);
  uint32_t small = 10;
  uint8_t buf[10];
  // When the buffer is too small, the length comes back as the size needed, so a caller can
  // allocate 84 bytes and try again.
  EXPECT_EQ(CryptExportKey(xchg, 0, PUBLICKEYBLOB, 0, buf, &small), CRYPT_E_MORE_DATA);
  EXPECT_EQ(small, 84u);
  CryptDestroyKey(pub);
  CryptDestroyKey(xchg);
}

TEST_F(Crypto, SessionKeysAsTheBaseProviderMakesThem) {
  for (uint32_t alg : {CALG_RC2, CALG_RC4}) {
    HCryptKey k = Gen(alg);
    uint32_t v = 0, len = 4;
    ASSERT_EQ(CryptGetKeyParam(k, KP_KEYLEN, reinterpret_cast<uint8_t*>(&v), &len, 0), S_OK);
    EXPECT_EQ(v, 40u);
    // The buffer is larger than the salt, to show that len is set to the true size. The 5 key
    // bytes of a 40-bit key and 11 salt bytes make 16.
    Bytes salt(16);
    len = 16;
    ASSERT_EQ(CryptGetKeyParam(k, KP_SALT, salt.data(), &len, 0), S_OK);
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(Bytes(salt.begin(), salt.begin() + 11), Bytes(11, 0));
    // len is both input and output and still holds 11 from the salt query, so it is set again. RC4
    // reports CBC too, although it has no blocks to chain.
    len = 4;
    ASSERT_EQ(CryptGetKeyParam(k, KP_MODE, reinterpret_cast<uint8_t*>(&v), &len, 0), S_OK);
    EXPECT_EQ(v, CRYPT_MODE_CBC);
    CryptDestroyKey(k);
  }
  HCryptKey rc2 = Gen(CALG_RC2);
  uint32_t v = 0, len = 0;
  // Without a buffer only the length is returned: 8 bytes, one RC2 block.
  ASSERT_EQ(CryptGetKeyParam(rc2, KP_IV, nullptr, &len, 0), S_OK);
  EXPECT_EQ(len, 8u);
  len = 4;
  ASSERT_EQ(CryptGetKeyParam(rc2, KP_EFFECTIVE_KEYLEN, reinterpret_cast<uint8_t*>(&v), &len, 0), S_OK);
  EXPECT_EQ(v, 40u);
  HCryptKey k = 0;
  EXPECT_EQ(CryptGenKey(prov_, 0x6610, 0, &k), NTE_BAD_ALGID);
  CryptDestroyKey(rc2);
}

TEST_F(Crypto, PiecesAndTheFinalFlag) {
  HCryptKey k = Gen(CALG_RC2);
  // Empty input: one padding block.
  Bytes empty = Encrypt(k, {});
  EXPECT_EQ(empty.size(), 8u);
  Bytes out;
  EXPECT_EQ(Decrypt(k, empty, &out), S_OK);
  EXPECT_TRUE(out.empty());

  // Several pieces chain like one: the same cipher text as one call.
  Bytes plain(2500);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
  // Both runs use the same key handle. They can match only because a final call puts the chaining
  // back to its start; otherwise the second run would go on from the last cipher block of the
  // first.
  Bytes whole = Encrypt(k, plain, 4096);
  Bytes pieces = Encrypt(k, plain, 1000);
  EXPECT_EQ(whole, pieces);
  // 2500 leaves 4 bytes in the last block, so 4 padding bytes complete it to 2504.
  EXPECT_EQ(whole.size(), 2504u);
  // Non-final decryption gives back every byte it took.
  Bytes buf = whole;
  // The 2504 bytes are split at a block boundary, 1000 being 125 blocks. The chaining carries over
  // to the second call, which takes the other 1504 bytes and drops the 4 padding bytes.
  uint32_t len = 1000;
  ASSERT_EQ(CryptDecrypt(k, false, 0, buf.data(), &len), S_OK);
  EXPECT_EQ(len, 1000u);
  len = 1504;
  ASSERT_EQ(CryptDecrypt(k, true, 0, buf.data() + 1000, &len), S_OK);
  EXPECT_EQ(len, 1500u);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 2500), plain);

  // Errors: a part block before the end, no room for the padding, bad padding,
  // an empty final block.
  Bytes seven(16, 1);
  len = 7;
  EXPECT_EQ(CryptEncrypt(k, false, 0, seven.data(), &len, 16), NTE_BAD_DATA);
  // A full block still gets a whole padding block, so 8 bytes need room for 16. The failed call
  // reports that size in len.
  len = 8;
  EXPECT_EQ(CryptEncrypt(k, true, 0, seven.data(), &len, 8), CRYPT_E_MORE_DATA);
  EXPECT_EQ(len, 16u);
  // A byte of the block before the last flips the same byte of the last
  // plain block: its padding byte 4 becomes 0x51, never a valid padding.
  Bytes tampered = whole;
  // Index 2495 is the last byte of its block and so lines up with the last byte of the final
  // block, where the padding length stands.
  tampered[tampered.size() - 9] ^= 0x55;
  EXPECT_EQ(Decrypt(k, tampered, &out), NTE_BAD_DATA);
  len = 0;
  EXPECT_EQ(CryptDecrypt(k, true, 0, buf.data(), &len), NTE_BAD_DATA);

  // RC4: a stream, the length kept; KP_MODE is kept and ignored.
  HCryptKey rc4 = Gen(CALG_RC4);
  const uint32_t ecb = CRYPT_MODE_ECB;
  ASSERT_EQ(CryptSetKeyParam(rc4, KP_MODE, reinterpret_cast<const uint8_t*>(&ecb), 0), S_OK);
  Bytes iv = {9, 8, 7, 6, 5, 4, 3, 2};
  Bytes enc = iv;
  len = 8;
  // No padding is added, so a buffer of exactly 8 bytes is enough. The final flag restarts the key
  // stream, without which the decryption below would not give back the input.
  ASSERT_EQ(CryptEncrypt(rc4, true, 0, enc.data(), &len, 8), S_OK);
  EXPECT_EQ(len, 8u);
  EXPECT_NE(enc, iv);
  ASSERT_EQ(CryptDecrypt(rc4, true, 0, enc.data(), &len), S_OK);
  EXPECT_EQ(enc, iv);
  CryptDestroyKey(rc4);
  CryptDestroyKey(k);
}

TEST_F(Crypto, SimpleBlobLayoutAndUnwrapping) {
  HCryptKey xchg = Gen(AT_KEYEXCHANGE, 0);
  HCryptKey k = Gen(CALG_RC2);
  Bytes blob = Export(k, xchg, SIMPLEBLOB);
  // 76 bytes: the 8-byte header, 4 bytes naming the wrapping algorithm, and one RSA block as long
  // as the 512-bit modulus.
  ASSERT_EQ(blob.size(), 8u + 4u + 64u);
  EXPECT_EQ(blob[0], SIMPLEBLOB);
  EXPECT_EQ(blob[1], 2);
  EXPECT_EQ(blob[2] | blob[3], 0);
  EXPECT_EQ(Le32(&blob[4]), CALG_RC2);
  EXPECT_EQ(Le32(&blob[8]), CALG_RSA_KEYX);

  Bytes plain = {'a', 'b', 'c'};
  HCryptKey same = 0;
  // With 0 as the unwrapping key, the container's own exchange pair is used. The new key is made
  // exportable because it is wrapped again below.
  ASSERT_EQ(CryptImportKey(prov_, blob.data(), static_cast<uint32_t>(blob.size()), 0, CRYPT_EXPORTABLE, &same), S_OK);
  // Equal cipher text shows that the two handles hold the same key and IV, without looking at the
  // key bytes.
  EXPECT_EQ(Encrypt(same, plain), Encrypt(k, plain));
  // Re-exported under a partner's public key (the import path of the engine).
  Bytes pubBlob = Export(xchg, 0, PUBLICKEYBLOB);
  HCryptKey pub = 0;
  ASSERT_EQ(CryptImportKey(prov_, pubBlob.data(), static_cast<uint32_t>(pubBlob.size()), 0, 0, &pub), S_OK);
  Bytes again = Export(same, pub, SIMPLEBLOB);
  EXPECT_NE(again, blob);  // fresh random padding
  HCryptKey third = 0;
  // pub is the public half of this container's own pair, so the same private key unwraps the
  // second blob too.
  ASSERT_EQ(CryptImportKey(prov_, again.data(), static_cast<uint32_t>(again.size()), 0, 0, &third), S_OK);
  EXPECT_EQ(Encrypt(third, plain), Encrypt(k, plain));

  // Not exportable; no private part; another container's key.
  HCryptKey fixed = Gen(CALG_RC2, 0);
  uint32_t len = 0;
  // Three separate refusals: the key was made without the exportable flag, no wrapping key is
  // given, and a session key has no public part to export.
  EXPECT_EQ(CryptExportKey(fixed, pub, SIMPLEBLOB, 0, nullptr, &len), NTE_BAD_KEY_STATE);
  EXPECT_EQ(CryptExportKey(k, 0, SIMPLEBLOB, 0, nullptr, &len), NTE_BAD_PUBLIC_KEY);
  EXPECT_EQ(CryptExportKey(k, 0, PUBLICKEYBLOB, 0, nullptr, &len), NTE_BAD_KEY);
  HCryptKey x = 0;
  EXPECT_EQ(CryptImportKey(prov_, blob.data(), static_cast<uint32_t>(blob.size()), pub, 0, &x), NTE_NO_KEY);
  HCryptProv other = 0;
  ASSERT_EQ(CryptAcquireContext(&other, name_ + " other", "", PROV_RSA_FULL, CRYPT_NEWKEYSET), S_OK);
  // The order matters here. The other container has no exchange pair yet, so the answer is
  // NTE_NO_KEY; once it has one, the same blob gives NTE_BAD_DATA, because it was wrapped for a
  // different pair.
  EXPECT_EQ(CryptImportKey(other, blob.data(), static_cast<uint32_t>(blob.size()), 0, 0, &x), NTE_NO_KEY);
  HCryptKey otherX = 0;
  ASSERT_EQ(CryptGenKey(other, AT_KEYEXCHANGE, 0, &otherX), S_OK);
  EXPECT_EQ(CryptImportKey(other, blob.data(), static_cast<uint32_t>(blob.size()), 0, 0, &x), NTE_BAD_DATA);
  Bytes shortBlob(blob.begin(), blob.end() - 1);
  EXPECT_EQ(CryptImportKey(prov_, shortBlob.data(), static_cast<uint32_t>(shortBlob.size()), 0, 0, &x), NTE_BAD_DATA);
  CryptDestroyKey(otherX);
  CryptReleaseContext(other, 0);
  // Each handle must still be valid, so none of the failed calls above may have released a key
  // passed to it.
  for (HCryptKey h : {fixed, third, pub, same, k, xchg}) EXPECT_EQ(CryptDestroyKey(h), S_OK);
}

TEST_F(Crypto, MacIsTheLastCipherBlockOfThePaddedData) {
  HCryptKey k = Gen(CALG_RC2);
  Bytes data(1234);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  // Hashes the data in the given pieces, which must not add up to more than the data holds, and
  // returns the MAC. Reading the value closes the hash, so adding even one more byte afterwards is
  // refused.
  auto mac = [&](const std::vector<size_t>& pieces) {
    HCryptHash h = 0;
    EXPECT_EQ(CryptCreateHash(prov_, CALG_MAC, k, 0, &h), S_OK);
    size_t pos = 0;
    for (size_t n : pieces) {
      EXPECT_EQ(CryptHashData(h, data.data() + pos, static_cast<uint32_t>(n), 0), S_OK);
      pos += n;
    }
    uint32_t len = 0;
    EXPECT_EQ(CryptGetHashParam(h, HP_HASHVAL, nullptr, &len, 0), S_OK);
    Bytes v(len);
    EXPECT_EQ(CryptGetHashParam(h, HP_HASHVAL, v.data(), &len, 0), S_OK);
    EXPECT_EQ(CryptHashData(h, data.data(), 1, 0), NTE_BAD_HASH_STATE);
    CryptDestroyHash(h);
    return v;
  };
  Bytes one = mac({1234});
  ASSERT_EQ(one.size(), 8u);
  EXPECT_EQ(mac({1000, 234}), one);
  // Unlike the pieces given to Encrypt, these need not be whole blocks: 3 + 500 + 731 = 1234. The
  // empty piece at the end changes nothing.
  EXPECT_EQ(mac({3, 500, 731, 0}), one);
  Bytes cipher = Encrypt(k, data);
  // 1234 bytes are padded with 6 to 1240, and the last 8 of these cipher bytes are the MAC.
  EXPECT_EQ(Bytes(cipher.end() - 8, cipher.end()), one);
  // Empty data: the cipher of one padding block.
  Bytes emptyMac = mac({});
  EXPECT_EQ(emptyMac, Encrypt(k, {}));

  HCryptHash h = 0;
  HCryptKey rc4 = Gen(CALG_RC4);
  // The MAC is a cipher block, so a stream cipher key cannot make one.
  EXPECT_EQ(CryptCreateHash(prov_, CALG_MAC, rc4, 0, &h), NTE_BAD_KEY);
  EXPECT_EQ(CryptCreateHash(prov_, 0x8004, k, 0, &h), NTE_BAD_ALGID);
  CryptDestroyKey(rc4);
  CryptDestroyKey(k);
}

TEST_F(Crypto, RandomBytesAndErrorTexts) {
  uint8_t a[8] = {}, b[8] = {};
  ASSERT_EQ(CryptGenRandom(prov_, 8, a), S_OK);
  ASSERT_EQ(CryptGenRandom(prov_, 8, b), S_OK);
  // Two honest draws of 8 bytes are equal once in 2^64, so a match means that the generator
  // repeats itself.
  EXPECT_NE(std::memcmp(a, b, 8), 0);
  EXPECT_EQ(CryptGenRandom(0, 8, a), NTE_BAD_UID);
  EXPECT_EQ(CryptErrorText(NTE_BAD_DATA), "Bad data.");
  EXPECT_EQ(CryptErrorText(NTE_NO_KEY), "Key does not exist.");
  EXPECT_EQ(CryptErrorText(0x12345678), "Unknown error 0x12345678.");
}

}  // namespace
