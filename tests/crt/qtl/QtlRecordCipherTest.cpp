/*
 * Drives the record ciphers directly through their function tables, with no connection around
 * them, and compares them with outside results: the RFC 8439 vector, the openssl command, and a
 * MAC built separately. The fixture supplies two session keys; mostly a_ seals and b_ opens, and
 * the composite test turns this round halfway. A key is allocated, initialised for a cipher and
 * given an encryption or decryption key before it is used. The last test looks at the table of
 * record algorithms instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "crypto/qtl_record_algorithm.h"

namespace {

using qtl_test::FromHex;
// The tests write through the blob and then read the vector, so the vector must not be resized or
// destroyed while its blob is in use.
qtl_blob B(std::vector<uint8_t>& v) { return qtl_test::BlobOf(v); }

class QtlRecordCipherTest : public ::testing::Test {
 protected:
  // Allocation comes first; the tests then call init and set a key on a_ and b_, again for each
  // cipher they try.
  void SetUp() override {
    qtl_test::InitQtl();
    ASSERT_EQ(qtl_session_key_alloc(&a_), 0);
    ASSERT_EQ(qtl_session_key_alloc(&b_), 0);
  }
  void TearDown() override {
    qtl_session_key_free(&a_);
    qtl_session_key_free(&b_);
  }
  qtl_session_key a_{}, b_{};
};

TEST_F(QtlRecordCipherTest, ChaCha20Poly1305Rfc8439) {
  const qtl_cipher& c = qtl_chacha20_poly1305;
  std::vector<uint8_t> key = FromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  std::vector<uint8_t> iv = FromHex("070000004041424344454647"), aad = FromHex("50515253c0c1c2c3c4c5c6c7");
  const std::string text =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
  std::vector<uint8_t> buf(text.begin(), text.end());
  // The blob covers the text and 16 bytes for the tag, because encrypt works in place here and
  // puts the tag behind the ciphertext: 114 + 16 = 130 bytes.
  buf.resize(buf.size() + 16);
  qtl_blob k = B(key), ivb = B(iv), aadb = B(aad), io = B(buf);
  ASSERT_EQ(c.init(&a_), 0);
  ASSERT_EQ(c.set_encryption_key(&a_, &k), 0);
  ASSERT_EQ(c.init(&b_), 0);
  ASSERT_EQ(c.set_decryption_key(&b_, &k), 0);
  ASSERT_EQ(c.io.aead.encrypt(&a_, &ivb, &aadb, &io, &io), 0);
  EXPECT_EQ(qtl_test::Hex(buf.data(), buf.size()),
            "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e06"
            "0b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d265"
            "86cec64b6116"
            "1ae10b594f09e26a7e902ecbd0600691");
  // The output is 16 bytes shorter than the input, as the tag is checked and not copied out.
  std::vector<uint8_t> plain(text.size());
  qtl_blob pb = B(plain);
  ASSERT_EQ(c.io.aead.decrypt(&b_, &ivb, &aadb, &io, &pb), 0);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), text);
  // One changed ciphertext bit must fail the tag check.
  buf[5] ^= 1;
  EXPECT_QTL_ERROR(c.io.aead.decrypt(&b_, &ivb, &aadb, &io, &pb), QTL_ERR_DECRYPT);

  // Tag only, then a changed tag byte; an 8-byte IV.
  std::vector<uint8_t> tag_only(16), none;
  qtl_blob tb = B(tag_only), empty = B(none);
  // A 16-byte buffer has room for the tag alone, so this seals an empty message with no additional
  // data.
  ASSERT_EQ(c.io.aead.encrypt(&a_, &ivb, &empty, &tb, &tb), 0);
  EXPECT_NE(tag_only, std::vector<uint8_t>(16, 0));
  qtl_blob out0{plain.data(), 0, 0, 0};
  EXPECT_QTL_OK(c.io.aead.decrypt(&b_, &ivb, &empty, &tb, &out0));
  tag_only[15] ^= 0x80;
  EXPECT_QTL_ERROR(c.io.aead.decrypt(&b_, &ivb, &empty, &tb, &out0), QTL_ERR_DECRYPT);
  // This cipher takes a 12-byte IV; a shorter one is refused, not padded.
  std::vector<uint8_t> iv8(8);
  qtl_blob iv8b = B(iv8);
  EXPECT_QTL_ERROR(c.io.aead.encrypt(&a_, &iv8b, &empty, &tb, &tb), QTL_ERR_SAFETY);
}

// AES-CBC and 3DES against `openssl enc -nopad`.
TEST_F(QtlRecordCipherTest, CbcMatchesOpensslEnc) {
  struct {
    const qtl_cipher* cipher;
    // The name is passed to the openssl command as its option, so it has to be spelled the way
    // that command knows it.
    const char* name;
  } cases[] = {{&qtl_aes128, "aes-128-cbc"}, {&qtl_aes256, "aes-256-cbc"}, {&qtl_3des, "des-ede3-cbc"}};
  const std::string dir = plenth_test::MakeTempDir("cbc");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.cipher->is_available());
    std::vector<uint8_t> key = qtl_test::Pattern(c.cipher->key_material_size, 3);
    std::vector<uint8_t> iv = qtl_test::Pattern(c.cipher->io.cbc.record_iv_size, 4);
    // Five blocks, 80 bytes for AES and 40 for 3DES; with -nopad the openssl command accepts whole
    // blocks only.
    std::vector<uint8_t> plain = qtl_test::Pattern(c.cipher->io.cbc.block_size * 5, 5), out(plain.size());
    qtl_blob k = B(key), ivb = B(iv), in = B(plain), ob = B(out);
    ASSERT_EQ(c.cipher->init(&a_), 0);
    ASSERT_EQ(c.cipher->set_encryption_key(&a_, &k), 0);
    ASSERT_EQ(c.cipher->io.cbc.encrypt(&a_, &ivb, &in, &ob), 0);
    // The stream is a temporary, destroyed at the end of the statement, so the file is written out
    // and closed before openssl reads it.
    std::ofstream(dir + "/p.bin", std::ios::binary).write(reinterpret_cast<char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
    std::string theirs;
    ASSERT_EQ(plenth_test::RunCommand("openssl enc -" + std::string(c.name) + " -nopad -K " +
                                          qtl_test::Hex(key.data(), key.size()) + " -iv " + qtl_test::Hex(iv.data(), iv.size()) +
                                          " -in " + dir + "/p.bin | od -An -v -tx1 | tr -d ' \\n'",
                                      &theirs),
              0);
    EXPECT_EQ(qtl_test::Hex(out.data(), out.size()), theirs);
    ASSERT_EQ(c.cipher->init(&b_), 0);
    ASSERT_EQ(c.cipher->set_decryption_key(&b_, &k), 0);
    // One byte less than the input, to show that decrypt checks the room in its output.
    std::vector<uint8_t> back(out.size()), small(out.size() - 1);
    qtl_blob bb = B(back), sb = B(small);
    ASSERT_EQ(c.cipher->io.cbc.decrypt(&b_, &ivb, &ob, &bb), 0);  // in place works too, tested below
    EXPECT_EQ(back, plain);
    EXPECT_QTL_ERROR(c.cipher->io.cbc.decrypt(&b_, &ivb, &ob, &sb), QTL_ERR_SAFETY);
    // Decrypting in place destroys the ciphertext, so it comes after the other calls that read it.
    ASSERT_EQ(c.cipher->io.cbc.decrypt(&b_, &ivb, &ob, &ob), 0);
    EXPECT_EQ(out, plain);
    // Sizes of 8, 24 and 16 bytes. 24 would suit AES-192 and 16 two-key 3DES, yet the ciphers here
    // take their own size alone.
    std::vector<uint8_t> wrong(c.cipher->key_material_size - 8);
    qtl_blob wb = B(wrong);
    EXPECT_QTL_ERROR(c.cipher->set_encryption_key(&a_, &wb), QTL_ERR_SAFETY);
  }
}

// The stitched AES-CBC-HMAC-SHA1 cipher and separate AES-CBC plus HMAC open
// each other's TLS 1.2 records.
TEST_F(QtlRecordCipherTest, CompositeAgreesWithSeparateCbcAndHmac) {
  if (!qtl_aes128_sha.is_available()) GTEST_SKIP() << "no stitched AES-CBC-HMAC-SHA1 cipher on this machine";
  std::vector<uint8_t> key = qtl_test::Pattern(16, 1), mac_key = qtl_test::Pattern(20, 2), iv = qtl_test::Pattern(16, 3);
  std::vector<uint8_t> seq = FromHex("0000000000000007"), payload = qtl_test::Pattern(50, 4);
  qtl_blob k = B(key), ivb = B(iv);
  const uint8_t type = 23;
  // Computes the TLS 1.2 record MAC: HMAC-SHA1 over the 8-byte sequence number, type, version 3.3,
  // a big-endian length and the payload. For 50 bytes the length is 00 32. The length counts the
  // payload without IV, MAC or padding.
  auto mac_of = [&](const std::vector<uint8_t>& p) {
    qtl_hmac_state h{};
    EXPECT_EQ(qtl_hmac_new(&h), 0);
    EXPECT_EQ(qtl_hmac_init(&h, QTL_HMAC_SHA1, mac_key.data(), 20), 0);
    uint8_t hdr[13];
    memcpy(hdr, seq.data(), 8);
    hdr[8] = type;
    hdr[9] = 3;
    hdr[10] = 3;
    hdr[11] = static_cast<uint8_t>(p.size() >> 8);
    hdr[12] = static_cast<uint8_t>(p.size());
    EXPECT_EQ(qtl_hmac_update(&h, hdr, 13), 0);
    EXPECT_EQ(qtl_hmac_update(&h, p.data(), static_cast<uint32_t>(p.size())), 0);
    std::vector<uint8_t> mac(20);
    EXPECT_EQ(qtl_hmac_digest(&h, mac.data(), 20), 0);
    qtl_hmac_free(&h);
    return mac;
  };

  // Composite seals: explicit IV block, payload, room for MAC and padding.
  ASSERT_EQ(qtl_aes128_sha.init(&a_), 0);
  ASSERT_EQ(qtl_aes128_sha.set_encryption_key(&a_, &k), 0);
  ASSERT_EQ(qtl_aes128_sha.io.comp.set_mac_write_key(&a_, mac_key.data(), 20), 0);
  int extra = 0;
  // When sealing, the length passed is the explicit IV plus the payload, 66 bytes. The call
  // reports how much must follow: 20 + 10 brings the record to 96 bytes, six whole blocks.
  ASSERT_EQ(qtl_aes128_sha.io.comp.initial_hmac(&a_, seq.data(), type, 33, 16 + 50, &extra), 0) << qtl_strerror_name(qtl_errno) << qtl_debug_str;
  EXPECT_EQ(extra, 30);  // 20 MAC bytes and 10 of padding
  std::vector<uint8_t> record(16, 0xee);
  record.insert(record.end(), payload.begin(), payload.end());
  // The added 30 bytes are only room; the composite cipher fills in the MAC and the padding
  // itself.
  record.resize(16 + 50 + extra);
  qtl_blob rb = B(record);
  ASSERT_EQ(qtl_aes128_sha.io.comp.encrypt(&a_, &ivb, &rb, &rb), 0);

  ASSERT_EQ(qtl_aes128.init(&b_), 0);
  // b_ is a plain AES-CBC key here, so the decrypted MAC and padding stay visible for the checks.
  ASSERT_EQ(qtl_aes128.set_decryption_key(&b_, &k), 0);
  ASSERT_EQ(qtl_aes128.io.cbc.decrypt(&b_, &ivb, &rb, &rb), 0);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 16, record.begin() + 66), payload);
  // Bytes 16 to 65 are payload, 66 to 85 the MAC, and 86 to 95 ten bytes of value 9: nine of
  // padding and the length byte.
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 66, record.begin() + 86), mac_of(payload));
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 86, record.end()), std::vector<uint8_t>(10, 9));

  // The reverse: separate HMAC and CBC seal, the composite opens and checks.
  std::vector<uint8_t> plain(16, 0x11);
  plain.insert(plain.end(), payload.begin(), payload.end());
  std::vector<uint8_t> mac = mac_of(payload);
  plain.insert(plain.end(), mac.begin(), mac.end());
  // 16 + 50 + 20 = 86 bytes so far; growing to 96 with the value 9 appends valid padding.
  plain.resize(96, 9);
  qtl_blob pb = B(plain);
  ASSERT_EQ(qtl_aes128.set_encryption_key(&b_, &k), 0);
  ASSERT_EQ(qtl_aes128.io.cbc.encrypt(&b_, &ivb, &pb, &pb), 0);
  // Copied after the encryption in place and before the composite overwrites it, so it keeps the
  // ciphertext for the test with a changed bit.
  std::vector<uint8_t> sealed = plain;
  ASSERT_EQ(qtl_aes128_sha.set_decryption_key(&a_, &k), 0);
  ASSERT_EQ(qtl_aes128_sha.io.comp.set_mac_write_key(&a_, mac_key.data(), 20), 0);
  // When opening, the length is that of the whole fragment, 96, and the extra size comes back as
  // the 20 MAC bytes.
  ASSERT_EQ(qtl_aes128_sha.io.comp.initial_hmac(&a_, seq.data(), type, 33, 96, &extra), 0);
  EXPECT_EQ(extra, 20);
  ASSERT_EQ(qtl_aes128_sha.io.comp.decrypt(&a_, &ivb, &pb, &pb), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 16, plain.begin() + 66), payload);
  // A flipped ciphertext bit fails the stitched MAC check.
  sealed[40] ^= 1;
  qtl_blob sb = B(sealed);
  // The header goes into the MAC of one record, so this call is repeated before each one.
  ASSERT_EQ(qtl_aes128_sha.io.comp.initial_hmac(&a_, seq.data(), type, 33, 96, &extra), 0);
  EXPECT_QTL_ERROR(qtl_aes128_sha.io.comp.decrypt(&a_, &ivb, &sb, &sb), QTL_ERR_DECRYPT);
  EXPECT_QTL_ERROR(qtl_aes128_sha.io.comp.set_mac_write_key(&a_, mac_key.data(), 32), QTL_ERR_SAFETY);
}

TEST_F(QtlRecordCipherTest, AvailabilityAndRecordAlgorithms) {
  // RC4 lives in the legacy provider, which is not loaded.
  EXPECT_FALSE(qtl_rc4.is_available());
  EXPECT_TRUE(qtl_chacha20_poly1305.is_available());
  // 3DES key material is 24 bytes; the two-key form of 16 is refused.
  std::vector<uint8_t> des16(16);
  qtl_blob d = B(des16);
  ASSERT_EQ(qtl_3des.init(&a_), 0);
  EXPECT_QTL_ERROR(qtl_3des.set_encryption_key(&a_, &d), QTL_ERR_SAFETY);

  // The macro expands the library's own list into addresses, so a new algorithm joins the array by
  // itself and the count below has to follow.
  const qtl_record_algorithm* all[] = {
#define QTL_LIST_RECORD_ALG(name, cipher, mac, flags, limit) &name,
      QTL_RECORD_ALGORITHMS(QTL_LIST_RECORD_ALG)
#undef QTL_LIST_RECORD_ALG
  };
  EXPECT_EQ(sizeof(all) / sizeof(all[0]), 24u);
  EXPECT_EQ(qtl_tls13_record_alg_aes128_gcm.encryption_limit, 23726565u);
  // A limit of UINT64_MAX can't be passed by a 64-bit counter, unlike the finite one for
  // AES-128-GCM.
  EXPECT_EQ(qtl_tls13_record_alg_chacha20_poly1305.encryption_limit, UINT64_MAX);
  // The composite cipher computes the MAC inside itself, so the algorithm must not name a second
  // one.
  EXPECT_EQ(qtl_record_alg_aes128_sha_composite.hmac_alg, QTL_HMAC_NONE);
  EXPECT_EQ(qtl_record_alg_rc4_sslv3_md5.cipher, &qtl_rc4);
  EXPECT_EQ(qtl_record_alg_null.cipher, &qtl_null_cipher);
  EXPECT_EQ(qtl_record_alg_chacha20_poly1305.flags, static_cast<uint32_t>(QTL_TLS12_CHACHA_POLY_AEAD_NONCE));
}

}  // namespace
