/*
 * Drives the AES-GCM ciphers through their function tables with known vectors and refused sizes,
 * then checks the big-endian record sequence number and the null cipher. The fixture holds one
 * session key per direction: SetUp allocates both, Key() must load them before any encryption that
 * should succeed, and TearDown frees them. Blobs are views into vectors owned by the test, so a
 * later change to the vector is seen by the cipher.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "QtlTestSupport.h"
#include "crypto/qtl_cipher.h"

namespace {

using qtl_test::FromHex;
// Takes a non-const reference because the blob points into the vector; the vector must outlive the
// blob and must not be resized while it is in use.
qtl_blob B(std::vector<uint8_t>& v) { return qtl_test::BlobOf(v); }

class QtlAesGcmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitQtl();
    ASSERT_EQ(qtl_session_key_alloc(&enc_), 0);
    ASSERT_EQ(qtl_session_key_alloc(&dec_), 0);
  }
  void TearDown() override {
    EXPECT_EQ(qtl_session_key_free(&enc_), 0);
    EXPECT_EQ(qtl_session_key_free(&dec_), 0);
  }
  // Loads the same key for both directions, since GCM is symmetric. The key comes by value so that
  // B() has a named vector to point into. The vector test calls this once per case, so the same
  // two contexts are re-keyed between 128 and 256 bits.
  void Key(const qtl_cipher& c, std::vector<uint8_t> key) {
    qtl_blob k = B(key);
    ASSERT_EQ(c.init(&enc_), 0);
    ASSERT_EQ(c.init(&dec_), 0);
    ASSERT_EQ(c.set_encryption_key(&enc_, &k), 0);
    ASSERT_EQ(c.set_decryption_key(&dec_, &k), 0);
  }
  qtl_session_key enc_{}, dec_{};
};

// The published AES-GCM test cases 1 to 4 and 13 to 14.
TEST_F(QtlAesGcmTest, PublishedVectors) {
  const std::string k3 = "feffe9928665731c6d6a8f9467308308", iv3 = "cafebabefacedbaddecaf888";
  const std::string p3 = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
  const std::string c3 = "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985";
  // cipher_tag is the ciphertext followed by its 16-byte tag. The case with additional data keeps
  // 120 hex digits, 60 bytes, so its last AES block is partial: 60 = 3 * 16 + 12.
  struct {
    const qtl_cipher* cipher;
    std::string key, iv, aad, plain, cipher_tag;
  } cases[] = {
      {&qtl_aes128_gcm, std::string(32, '0'), std::string(24, '0'), "", "", "58e2fccefa7e3061367f1d57a4e7455a"},
      {&qtl_tls13_aes128_gcm, std::string(32, '0'), std::string(24, '0'), "", std::string(32, '0'),
       "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf"},
      {&qtl_aes128_gcm, k3, iv3, "", p3, c3 + "4d5c2af327cd64a62cf35abd2ba6fab4"},
      {&qtl_tls13_aes128_gcm, k3, iv3, "feedfacedeadbeeffeedfacedeadbeefabaddad2", p3.substr(0, 120),
       c3.substr(0, 120) + "5bc94fbc3221a5db94fae95ae7121a47"},
      {&qtl_aes256_gcm, std::string(64, '0'), std::string(24, '0'), "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {&qtl_tls13_aes256_gcm, std::string(64, '0'), std::string(24, '0'), "", std::string(32, '0'),
       "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.cipher_tag);
    Key(*c.cipher, FromHex(c.key));
    std::vector<uint8_t> iv = FromHex(c.iv), aad = FromHex(c.aad), buf = FromHex(c.plain);
    // Encryption writes the tag after the ciphertext, so the buffer needs 16 bytes more than the
    // plaintext; an empty plaintext still gives a 16-byte buffer. Resizing comes before B(buf)
    // because it may move the storage.
    buf.resize(buf.size() + 16);
    qtl_blob ivb = B(iv), aadb = B(aad), io = B(buf);
    ASSERT_EQ(c.cipher->io.aead.encrypt(&enc_, &ivb, &aadb, &io, &io), 0);  // in place
    EXPECT_EQ(qtl_test::Hex(buf.data(), buf.size()), c.cipher_tag);
    // The output is as long as the input, tag included, but only the bytes before the last 16 are
    // plaintext and compared.
    std::vector<uint8_t> plain(buf.size());
    qtl_blob pb = B(plain);
    ASSERT_EQ(c.cipher->io.aead.decrypt(&dec_, &ivb, &aadb, &io, &pb), 0);
    EXPECT_EQ(qtl_test::Hex(plain.data(), plain.size() - 16), c.plain);

    // A flipped tag bit or one changed byte of additional data.
    buf.back() ^= 1;
    EXPECT_QTL_ERROR(c.cipher->io.aead.decrypt(&dec_, &ivb, &aadb, &io, &pb), QTL_ERR_DECRYPT);
    buf.back() ^= 1;
    if (!aad.empty()) {
      aad[3] ^= 0x40;
      EXPECT_QTL_ERROR(c.cipher->io.aead.decrypt(&dec_, &ivb, &aadb, &io, &pb), QTL_ERR_DECRYPT);
      aad[3] ^= 0x40;
    }
    // With the bytes restored the record opens again, so a failed tag check must not spoil the key
    // or its context.
    EXPECT_QTL_OK(c.cipher->io.aead.decrypt(&dec_, &ivb, &aadb, &io, &pb));
  }
}

TEST_F(QtlAesGcmTest, RecordsAndRefusals) {
  // Both layouts give a 12-byte nonce: 4 fixed + 8 per record for TLS 1.2, 12 + 0 for TLS 1.3.
  EXPECT_EQ(qtl_aes128_gcm.io.aead.fixed_iv_size, 4);
  EXPECT_EQ(qtl_aes128_gcm.io.aead.record_iv_size, 8);
  EXPECT_EQ(qtl_tls13_aes256_gcm.io.aead.fixed_iv_size, 12);
  EXPECT_EQ(qtl_tls13_aes256_gcm.io.aead.record_iv_size, 0);
  EXPECT_EQ(qtl_tls13_aes256_gcm.key_material_size, 32);
  EXPECT_TRUE(qtl_aes256_gcm.is_available());

  // 24 bytes is a valid AES-192 key length, yet neither the 128-bit nor the 256-bit setter may
  // take it.
  std::vector<uint8_t> k24(24, 1);
  qtl_blob k = B(k24);
  EXPECT_QTL_ERROR(qtl_aead_cipher_aes128_gcm_set_encryption_key(&enc_, &k), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_aead_cipher_aes256_gcm_set_decryption_key(&dec_, &k), QTL_ERR_SAFETY);

  Key(qtl_aes128_gcm, std::vector<uint8_t>(16, 7));
  // Sizes just outside the limits: 15 bytes cannot hold a tag, a 39-byte output is one short of
  // the 40-byte input, and an 8-byte IV is not 12.
  std::vector<uint8_t> iv(12), iv8(8), in15(15), in(40), out39(39);
  qtl_blob ivb = B(iv), iv8b = B(iv8), aad{nullptr, 0, 0, 0}, in15b = B(in15), inb = B(in), out39b = B(out39);
  EXPECT_QTL_ERROR(qtl_aead_cipher_aes_gcm_encrypt(&enc_, &ivb, &aad, &in15b, &in15b), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_aead_cipher_aes_gcm_encrypt(&enc_, &ivb, &aad, &inb, &out39b), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_aead_cipher_aes_gcm_encrypt(&enc_, &iv8b, &aad, &inb, &inb), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_aead_cipher_aes_gcm_decrypt(&dec_, &iv8b, &aad, &inb, &inb), QTL_ERR_SAFETY);

  // The session key keeps its context on a second alloc; free twice is harmless.
  EVP_CIPHER_CTX* ctx = enc_.evp_cipher_ctx;
  EXPECT_QTL_ERROR(qtl_session_key_alloc(&enc_), QTL_ERR_SAFETY);
  EXPECT_EQ(enc_.evp_cipher_ctx, ctx);
  qtl_session_key extra{};
  ASSERT_EQ(qtl_session_key_alloc(&extra), 0);
  EXPECT_EQ(qtl_session_key_free(&extra), 0);
  EXPECT_EQ(qtl_session_key_free(&extra), 0);
  EXPECT_EQ(qtl_aead_cipher_aes_gcm_destroy_key(&enc_), 0);
}

TEST(QtlSequenceNumber, IncrementAndRead) {
  struct {
    std::string before, after;
    bool ok;
  } cases[] = {
      {"00000000000000ff", "0000000000000100", true},
      {"0000000000000000", "0000000000000001", true},
      {"00ffffffffffffff", "0100000000000000", true},
      {"ffffffffffffffff", "0000000000000000", false},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> v = FromHex(c.before);
    qtl_blob b = B(v);
    // The bytes are compared in both branches: at the maximum the counter wraps to zero and still
    // reports the record limit.
    if (c.ok) {
      EXPECT_QTL_OK(qtl_increment_sequence_number(&b));
    } else {
      EXPECT_QTL_ERROR(qtl_increment_sequence_number(&b), QTL_ERR_RECORD_LIMIT);
    }
    EXPECT_EQ(qtl_test::Hex(v.data(), v.size()), c.after);
  }
  // Big-endian: 1 * 2^32 + 2 = 4294967298.
  std::vector<uint8_t> v = FromHex("0000000100000002");
  qtl_blob b = B(v);
  uint64_t n = 0;
  ASSERT_EQ(qtl_sequence_number_to_uint64(&b, &n), 0);
  EXPECT_EQ(n, 4294967298ull);
  // An empty number has no byte to overflow, so incrementing succeeds and it reads as 0; a null
  // blob pointer is an error.
  qtl_blob empty{nullptr, 0, 0, 0};
  EXPECT_QTL_OK(qtl_increment_sequence_number(&empty));
  ASSERT_EQ(qtl_sequence_number_to_uint64(&empty, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_QTL_ERROR(qtl_sequence_number_to_uint64(nullptr, &n), QTL_ERR_NULL);
}

TEST(QtlNullCipher, CopiesOrLeavesInPlace) {
  EXPECT_EQ(qtl_null_cipher.type, QTL_STREAM);
  EXPECT_EQ(qtl_null_cipher.key_material_size, 0);
  EXPECT_TRUE(qtl_null_cipher.is_available());
  // The same blob as input and output stays unchanged, a separate output of equal size gets a
  // copy, and 99 bytes for 100 is refused. No session key is needed.
  std::vector<uint8_t> data = qtl_test::Pattern(100, 3), copy = data, out(100), short_out(99);
  qtl_blob in = B(data), o = B(out), s = B(short_out);
  EXPECT_EQ(qtl_null_cipher.io.stream.encrypt(nullptr, &in, &in), 0);
  EXPECT_EQ(data, copy);
  EXPECT_EQ(qtl_null_cipher.io.stream.decrypt(nullptr, &in, &o), 0);
  EXPECT_EQ(out, copy);
  EXPECT_QTL_ERROR(qtl_null_cipher.io.stream.encrypt(nullptr, &in, &s), QTL_ERR_SIZE_MISMATCH);
  EXPECT_EQ(qtl_null_cipher.init(nullptr), 0);
  EXPECT_EQ(qtl_null_cipher.set_encryption_key(nullptr, &in), 0);
  EXPECT_EQ(qtl_null_cipher.destroy_key(nullptr), 0);
}

}  // namespace
