/*
 * Checks the OpenSSL-backed ciphers, key wrap, random source, factories and buffers against
 * published vectors, the openssl tool and a Python script. Most cases turn hex into buffers, run
 * them through a cipher in uneven pieces and compare the result as hex again. Failures are read in
 * three places: an empty result, the cipher's own flag and the captured log. The fixture brackets
 * its tests with InitCrypto and CleanupCrypto, which act on process-wide factories; the factory
 * test makes those calls itself. The last tests look at buffer storage at the moment it is freed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "CapturingLog.h"
#include "TestEnv.h"
#include "core/crypto/Factories.h"
#include "core/crypto/OpenSSL.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/threading/Executor.h"

namespace {

using namespace Zyl::Utils::Crypto;
using Zyl::Utils::ByteBuffer;
using Zyl::Utils::CryptoBuffer;
using Zyl::Utils::HashingUtils;

// The two overloads are inverses: text becomes a buffer, and a buffer becomes lower-case text,
// which is why the expected strings are in lower case.
CryptoBuffer Hex(const std::string& hex) { return CryptoBuffer(HashingUtils::HexDecode(hex)); }
std::string Hex(const ByteBuffer& bytes) { return HashingUtils::HexEncode(bytes); }

class SdkCrypto : public ::testing::Test {
 protected:
  void SetUp() override { InitCrypto(); }
  void TearDown() override { CleanupCrypto(); }
};

// A fixed seed gives the same bytes in each run, so a failure can be repeated. This generator is
// separate from the SDK's random source and keeps working when a test makes that source fail.
CryptoBuffer RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  CryptoBuffer b(static_cast<uint32_t>(n));
  for (uint32_t i = 0; i < b.GetSize(); ++i) b[i] = static_cast<unsigned char>(gen());
  return b;
}

// Whole-stream encryption through one cipher: every update plus the finalize.
CryptoBuffer Stream(SymmetricCipher& c, const CryptoBuffer& in, bool encrypt, size_t piece = 7) {
  std::string hex;
  // The default piece of 7 does not divide the 16-byte block, so the cipher has to carry partial
  // blocks between updates. For 64 bytes this makes nine pieces of 7 and one of 1. The piece must
  // be above zero or the loop would not advance.
  for (uint32_t at = 0; at < in.GetSize(); at += static_cast<uint32_t>(piece)) {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(piece), in.GetSize() - at);
    CryptoBuffer part(in.GetData() + at, n);
    hex += Hex(encrypt ? c.EncryptBuffer(part) : c.DecryptBuffer(part));
  }
  hex += Hex(encrypt ? c.FinalizeEncryption() : c.FinalizeDecryption());
  return Hex(hex);
}

const char* const KEY_256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char* const PLAIN_800_38A =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST_F(SdkCrypto, Sp800_38aVectors) {
  // CBC: the four blocks, then the full padding block that PKCS#7 adds.
  AES_CBC_Cipher_OpenSSL cbc(Hex(KEY_256), Hex("000102030405060708090a0b0c0d0e0f"));
  const CryptoBuffer cbcOut = Stream(cbc, Hex(PLAIN_800_38A), true);
  // The input is 64 bytes, a whole number of blocks, so PKCS#7 adds a full block: 64 + 16 = 80.
  ASSERT_EQ(80u, cbcOut.GetSize());
  // The published vector has no padding block, so the first 128 hex digits, which are 64 bytes,
  // are compared.
  EXPECT_EQ(
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
      Hex(cbcOut).substr(0, 128));
  // The same object decrypts after it has encrypted, without a Reset: the two directions keep
  // separate streams. Pieces of 13 put the cuts at other places than the encryption did.
  EXPECT_EQ(PLAIN_800_38A, Hex(Stream(cbc, cbcOut, false, 13)));
  EXPECT_TRUE(cbc);

  AES_CTR_Cipher_OpenSSL ctr(Hex(KEY_256), Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
  const CryptoBuffer ctrOut = Stream(ctr, Hex(PLAIN_800_38A), true, 5);
  // CTR adds no padding, so the whole output is compared.
  EXPECT_EQ(
      "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
      "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6",
      Hex(ctrOut));
  EXPECT_EQ(PLAIN_800_38A, Hex(Stream(ctr, ctrOut, false, 64)));
}

TEST_F(SdkCrypto, CbcAndCtrLengths) {
  const CryptoBuffer key = CryptoBuffer(RandomBytes(32, 1));
  AES_CBC_Cipher_OpenSSL cbc(key);
  // With a key alone, the constructor makes the IV itself.
  ASSERT_EQ(16u, cbc.GetIV().GetSize());
  // Five bytes do not fill a block, so the update returns nothing; the finalize pads them with 11
  // more and returns 16.
  EXPECT_EQ(0u, cbc.EncryptBuffer(RandomBytes(5, 2)).GetSize());
  EXPECT_EQ(16u, cbc.FinalizeEncryption().GetSize());
  // A finalize ends the stream, so the cipher is reset before it encrypts again.
  cbc.Reset();
  EXPECT_EQ(16u, cbc.EncryptBuffer(RandomBytes(16, 3)).GetSize());
  EXPECT_EQ(16u, cbc.FinalizeEncryption().GetSize());

  AES_CTR_Cipher_OpenSSL ctr(key);
  // The IV is 32 hex digits long, so the part from digit 24 is its last four bytes: a big-endian
  // counter that starts at 1.
  EXPECT_EQ("00000001", Hex(ctr.GetIV()).substr(24));
  // CTR returns as many bytes as it is given, even when the previous call stopped inside a block;
  // that leaves nothing for the finalize.
  for (size_t n : {1u, 15u, 16u, 33u}) EXPECT_EQ(n, ctr.EncryptBuffer(RandomBytes(n, 4)).GetSize());
  EXPECT_EQ(0u, ctr.FinalizeEncryption().GetSize());
}

// `openssl enc` over random data gives the same bytes.
TEST_F(SdkCrypto, MatchesOpensslEnc) {
  const std::string dir = plenth_test::MakeTempDir("enc");
  const CryptoBuffer key = RandomBytes(32, 11), iv = RandomBytes(16, 12);
  // 70001 is 4375 blocks of 16 plus one byte, so CBC has to pad and CTR has to end inside a block.
  const CryptoBuffer data = RandomBytes(70001, 13);
  const std::string in = dir + "/in";
  FILE* f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite(data.GetData(), 1, data.GetSize(), f);
  // The file is closed before openssl reads it, so that buffered bytes have reached it.
  std::fclose(f);
  for (const char* mode : {"cbc", "ctr"}) {
    std::string out;
    // The -v option stops od from shortening repeated rows to a star, and tr removes the blanks
    // and line ends, which leaves the same form as Hex.
    ASSERT_EQ(0, plenth_test::RunCommand(std::string("openssl enc -aes-256-") + mode + " -K " + Hex(key) + " -iv " +
                                             Hex(iv) + " -in " + in + " | od -An -v -tx1 | tr -d ' \\n'",
                                         &out));
    std::shared_ptr<SymmetricCipher> c = std::string(mode) == "cbc" ? CreateAES_CBCImplementation(key, iv)
                                                                     : CreateAES_CTRImplementation(key, iv);
    ASSERT_TRUE(c && *c);
    const CryptoBuffer mine = Stream(*c, data, true, 4096);
    EXPECT_EQ(out, Hex(mine)) << mode;
    EXPECT_EQ(Hex(data), Hex(Stream(*c, mine, false, 1000))) << mode;
  }
}

TEST_F(SdkCrypto, GcmVectorsAndTagChecks) {
  // GCM test cases 14 and 16 (AES-256).
  AES_GCM_Cipher_OpenSSL zero(Hex(std::string(64, '0')), Hex(std::string(24, '0')));
  EXPECT_EQ("cea7403d4d606b6e074ec5d3baf39d18", Hex(Stream(zero, Hex(std::string(32, '0')), true)));
  // The tag exists once encryption has been finalized, which Stream has done by now.
  EXPECT_EQ("d0d1c8a799996bf0265b98b5d48ab919", Hex(zero.GetTag()));

  const CryptoBuffer key = Hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const CryptoBuffer iv = Hex("cafebabefacedbaddecaf888");
  const CryptoBuffer aad = Hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const CryptoBuffer plain = Hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
      "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
  const std::string cipherHex =
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
      "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662";
  const std::string tagHex = "76fc6ece0f4e1768cddf8853bb2d551b";
  std::shared_ptr<SymmetricCipher> enc = CreateAES_GCMImplementation(key, iv, CryptoBuffer(), aad);
  // The plain text is 60 bytes, cut here into three pieces of 17 and one of 9. GCM does not pad,
  // so the cipher text is 60 bytes too.
  EXPECT_EQ(cipherHex, Hex(Stream(*enc, plain, true, 17)));
  EXPECT_EQ(tagHex, Hex(enc->GetTag()));

  // Builds a new cipher per call, because a failed check stays set in the object. The tag is
  // checked in the finalize, after the updates have returned their bytes, so the flag is what
  // tells genuine data from altered data.
  auto decrypt = [&](const std::string& c, const std::string& tag, const CryptoBuffer& a) {
    AES_GCM_Cipher_OpenSSL dec(key, iv, Hex(tag), a);
    CryptoBuffer out = Stream(dec, Hex(c), false, 9);
    return std::make_pair(static_cast<bool>(dec), Hex(out));
  };
  EXPECT_EQ(std::make_pair(true, Hex(plain)), decrypt(cipherHex, tagHex, aad));
  // Each of the three failing cases changes one input: the first tag digit from 7 to 8, the sixth
  // cipher digit from 1 to e, or the additional data.
  std::string badTag = tagHex;
  badTag[0] = '8';
  std::string badCipher = cipherHex;
  badCipher[5] = 'e';
  EXPECT_FALSE(decrypt(cipherHex, badTag, aad).first);
  EXPECT_FALSE(decrypt(badCipher, tagHex, aad).first);
  EXPECT_FALSE(decrypt(cipherHex, tagHex, Hex("feedface")).first);

  // The capture starts here so that log lines from the failed decryptions above are not kept.
  sdk_test::ScopedCapture capture;
  // An 8-byte tag is refused by the constructor, before there is data to decrypt.
  AES_GCM_Cipher_OpenSSL shortTag(key, iv, Hex("0011223344556677"), aad);
  EXPECT_FALSE(shortTag);
  EXPECT_EQ(1u, capture.log->Count(
                    "Illegal attempt to decrypt an AES GCM payload without a valid tag set: tag length=8"));
  // Random IV of the key-only form, and the pointer form copying the data.
  const CryptoBuffer aadCopy = aad;
  std::shared_ptr<SymmetricCipher> withAad = CreateAES_GCMImplementation(key, &aadCopy);
  EXPECT_EQ(12u, withAad->GetIV().GetSize());
  const CryptoBuffer sealed = Stream(*withAad, plain, true);
  // The tag is read after Stream has sealed the data. The additional data goes in by reference
  // here, so success shows that the pointer form used the same bytes.
  AES_GCM_Cipher_OpenSSL check(key, withAad->GetIV(), withAad->GetTag(), aad);
  EXPECT_EQ(Hex(plain), Hex(Stream(check, sealed, false)));
  EXPECT_TRUE(check);
}

TEST_F(SdkCrypto, FailedCipherTable) {
  sdk_test::ScopedCapture capture;
  // A 16-byte key where 32 are needed. The cipher is still constructed, but it is marked as
  // failed, and each later call logs and returns an empty buffer.
  AES_CBC_Cipher_OpenSSL bad(RandomBytes(16, 5));
  EXPECT_FALSE(bad);
  EXPECT_EQ(1u, capture.log->Count("Expected Key size is: 32 and expected IV size is: 16"));
  EXPECT_EQ(0u, bad.EncryptBuffer(RandomBytes(16, 6)).GetSize());
  EXPECT_EQ(0u, bad.DecryptBuffer(RandomBytes(16, 6)).GetSize());
  EXPECT_EQ(0u, bad.FinalizeEncryption().GetSize());
  EXPECT_EQ(0u, bad.FinalizeDecryption().GetSize());
  // The full stop after "encryption" keeps this text from also matching the line about encryption
  // finalization.
  EXPECT_EQ(1u, capture.log->Count("Cipher not properly initialized for encryption. Aborting"));
  EXPECT_EQ(1u, capture.log->Count("Cipher not properly initialized for decryption. Aborting"));
  EXPECT_EQ(1u, capture.log->Count("Cipher not properly initialized for encryption finalization. Aborting"));
  EXPECT_EQ(1u, capture.log->Count("Cipher not properly initialized for decryption finalization. Aborting"));
  // The key length is right; the IV has 16 bytes where GCM expects 12.
  AES_GCM_Cipher_OpenSSL gcm(RandomBytes(32, 7), RandomBytes(16, 7));
  EXPECT_FALSE(gcm);
  EXPECT_EQ(1u, capture.log->Count("Expected Key size is: 32 and expected IV size is: 12"));

  // A wrong padding fails the decrypt finalize; Reset clears the failure.
  AES_CBC_Cipher_OpenSSL cbc(RandomBytes(32, 8), RandomBytes(16, 9));
  // The seeds fix both key and data, so the padding is wrong in each run. With fresh random bytes
  // it would come out valid about once in 256 runs.
  cbc.DecryptBuffer(RandomBytes(32, 10));
  EXPECT_EQ(0u, cbc.FinalizeDecryption().GetSize());
  EXPECT_FALSE(cbc);
  EXPECT_EQ(1u, capture.log->Count("bad decrypt"));  // OpenSSL's text, logged by LogErrors
  cbc.Reset();
  EXPECT_TRUE(cbc);
  EXPECT_EQ(16u, Stream(cbc, RandomBytes(3, 1), true).GetSize());

  // A move carries the failure over and leaves the source's own flag alone.
  AES_CBC_Cipher_OpenSSL failedMove(std::move(bad));
  EXPECT_FALSE(failedMove);
  // Reading the moved-from cipher is deliberate: its flag has to survive the move.
  EXPECT_FALSE(bad);
}

TEST_F(SdkCrypto, MovedCipherContinuesItsStreams) {
  const CryptoBuffer key = RandomBytes(32, 11), iv = RandomBytes(16, 12), plain = RandomBytes(40, 13);
  AES_CBC_Cipher_OpenSSL whole(key, iv);
  const std::string expected = Hex(Stream(whole, plain, true, plain.GetSize()));
  AES_CBC_Cipher_OpenSSL first(key, iv);
  // Twenty bytes give one block of output and leave four bytes waiting inside the cipher. The move
  // has to carry those four along with the chaining state.
  std::string got = Hex(first.EncryptBuffer(CryptoBuffer(plain.GetData(), 20)));
  AES_CBC_Cipher_OpenSSL second(std::move(first));
  ASSERT_TRUE(second);
  // The 4 waiting bytes and 20 new ones make 24: one block comes out, and 8 bytes stay for the
  // finalize to pad, 48 bytes in all.
  got += Hex(second.EncryptBuffer(CryptoBuffer(plain.GetData() + 20, 20)));
  got += Hex(second.FinalizeEncryption());
  EXPECT_EQ(expected, got);
}

TEST_F(SdkCrypto, CounterIncrementAndIv) {
  // The last four bytes are a big-endian counter that wraps without a carry into the bytes before
  // it: 1 plus 0xFFFFFFFF gives 0. A buffer shorter than four bytes comes back unchanged.
  const struct {
    const char* in;
    uint32_t by;
    const char* out;
  } cases[] = {{"aabbccdd000000ff", 1, "aabbccdd00000100"},
               {"aabbccddffffffff", 1, "aabbccdd00000000"},
               {"0000000000000001", 0xFFFFFFFFu, "0000000000000000"},
               {"abcdef", 5, "abcdef"}};
  for (const auto& c : cases) EXPECT_EQ(c.out, Hex(IncrementCTRCounter(Hex(c.in), c.by))) << c.in;
  const CryptoBuffer iv = SymmetricCipher::GenerateIV(16, true);
  EXPECT_EQ("00000001", Hex(iv).substr(24));
  EXPECT_EQ(32u, SymmetricCipher::GenerateKey().GetSize());
  sdk_test::ScopedCapture capture;
  EXPECT_EQ(0u, SymmetricCipher::GenerateIV(0).GetSize());
  EXPECT_EQ(1u, capture.log->Count("Unable to generate iv of length 0"));

  SecureRandomBytes_OpenSSLImpl rng;
  // Asking for bytes without a buffer is logged but does not set the failure flag, so the
  // generator stays usable.
  rng.GetBytes(nullptr, 16);
  EXPECT_TRUE(rng);
  EXPECT_EQ(1u, capture.log->Count("Secure Random Bytes generator can't generate: 16 bytes with nullptr buffer."));
  unsigned char a[32] = {0}, b[32] = {0};
  rng.GetBytes(a, sizeof(a));
  rng.GetBytes(b, sizeof(b));
  EXPECT_TRUE(rng);
  // Two honest draws of 32 bytes are equal with a chance of 1 in 2 to the power of 256.
  EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
}

// Leaves the buffer untouched and sets the flag, which is what a caller has to look at.
class FailingRandom : public SecureRandomBytes {
 public:
  void GetBytes(unsigned char*, size_t) override { m_failure = true; }
};
class FailingRandomFactory : public SecureRandomFactory {
 public:
  std::shared_ptr<SecureRandomBytes> CreateImplementation() const override {
    return std::make_shared<FailingRandom>();
  }
};

TEST_F(SdkCrypto, FailingRandomSourceFailsTheCipher) {
  // Installed after SetUp has run InitCrypto and before the cipher is built, since the constructor
  // draws the IV.
  SetSecureRandomFactory(std::make_shared<FailingRandomFactory>());
  sdk_test::ScopedCapture capture;
  // The key has the right length, so the failure can come just from making the IV.
  AES_CBC_Cipher_OpenSSL cbc(RandomBytes(32, 1));
  EXPECT_FALSE(cbc);
  EXPECT_EQ(1u, capture.log->Count("Random Number generation failed. Abort all crypto operations."));
  EXPECT_EQ(0u, cbc.EncryptBuffer(RandomBytes(16, 2)).GetSize());
}

TEST_F(SdkCrypto, KeyWrapRfc3394) {
  const CryptoBuffer kek = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const CryptoBuffer keyData = Hex("00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f");
  const std::string wrapped = "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21";
  std::shared_ptr<SymmetricCipher> kw = CreateAES_KeyWrapImplementation(kek);
  ASSERT_TRUE(kw && *kw);
  // Key wrap collects its input and returns nothing until the finalize, because its rounds run
  // over the whole input.
  EXPECT_EQ(0u, kw->EncryptBuffer(CryptoBuffer(keyData.GetData(), 16)).GetSize());
  kw->EncryptBuffer(CryptoBuffer(keyData.GetData() + 16, 16));
  EXPECT_EQ(wrapped, Hex(kw->FinalizeEncryption()));
  // Wrapping leaves the collected input in place, so a second finalize gives the same bytes.
  EXPECT_EQ(wrapped, Hex(kw->FinalizeEncryption()));

  AES_KeyWrap_Cipher_OpenSSL unwrap(kek);
  unwrap.DecryptBuffer(Hex(wrapped));
  EXPECT_EQ(Hex(keyData), Hex(unwrap.FinalizeDecryption()));
  sdk_test::ScopedCapture capture;
  // Unwrapping differs: a second finalize no longer has the wrapped input to work on and fails the
  // integrity check.
  EXPECT_EQ(0u, unwrap.FinalizeDecryption().GetSize());
  EXPECT_FALSE(unwrap);
  EXPECT_EQ(1u, capture.log->Count("Integrity check failed for key wrap decryption."));

  std::string damaged = wrapped;
  // The digit is swapped for one that is sure to differ; here b becomes 0.
  damaged[10] = damaged[10] == '0' ? '1' : '0';
  // The right key with damaged data, then the wrong key with good data. Both fail in the same way,
  // which brings the count of log lines from 1 to 3.
  for (const auto& input : {std::make_pair(kek, damaged), std::make_pair(RandomBytes(32, 3), wrapped)}) {
    AES_KeyWrap_Cipher_OpenSSL other(input.first);
    other.DecryptBuffer(Hex(input.second));
    EXPECT_EQ(0u, other.FinalizeDecryption().GetSize());
    EXPECT_FALSE(other);
  }
  EXPECT_EQ(3u, capture.log->Count("Integrity check failed for key wrap decryption."));

  // Wrapping takes at least 16 bytes and unwrapping at least 24, in multiples of 8. So 8 and 16
  // are too short for their direction, while 20 and 36 are not multiples.
  const struct {
    size_t length;
    bool wrap;
  } badLengths[] = {{8, true}, {20, true}, {16, false}, {36, false}};
  for (const auto& c : badLengths) {
    AES_KeyWrap_Cipher_OpenSSL k(kek);
    // EncryptBuffer also feeds the unwrap cases: both directions read the same collected input,
    // and the length is judged in the finalize.
    k.EncryptBuffer(RandomBytes(c.length, 4));
    EXPECT_EQ(0u, (c.wrap ? k.FinalizeEncryption() : k.FinalizeDecryption()).GetSize());
    EXPECT_FALSE(k);
    // The four lengths differ, so each message appears once even though the capture is shared.
    EXPECT_EQ(1u, capture.log->Count("Incorrect input length of " + std::to_string(c.length))) << c.length;
    k.Reset();
    EXPECT_TRUE(k);
  }
  AES_KeyWrap_Cipher_OpenSSL shortKey(RandomBytes(16, 5));
  EXPECT_FALSE(shortKey);
  EXPECT_EQ(1u, capture.log->Count("Expected Key size is: 32 and expected IV size is: 0"));
}

// 43 semiblocks take t past 255; an RFC 3394 wrap in Python over `openssl enc
// -aes-256-ecb` as the block cipher agrees.
TEST_F(SdkCrypto, KeyWrapLongInputMatchesPython) {
  // The step counter t ends at 6 rounds times 43 semiblocks, 258, so it no longer fits in one byte
  // and the second byte has to be mixed in as well.
  const CryptoBuffer kek = RandomBytes(32, 21), data = RandomBytes(43 * 8, 22);
  AES_KeyWrap_Cipher_OpenSSL kw(kek);
  kw.EncryptBuffer(data);
  const CryptoBuffer wrapped = kw.FinalizeEncryption();
  ASSERT_EQ(data.GetSize() + 8, wrapped.GetSize());
  const std::string script = plenth_test::MakeTempDir("kw") + "/kw.py";
  FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(nullptr, f);
  // The script runs openssl once per step, on the eight-byte check value joined to one semiblock,
  // and mixes t into the first half of the result.
  std::fputs(
      "import subprocess,sys\n"
      "kek,p=sys.argv[1],bytes.fromhex(sys.argv[2])\n"
      "def enc(b): return subprocess.run(['openssl','enc','-aes-256-ecb','-nopad','-K',kek],input=b,"
      "capture_output=True,check=True).stdout\n"
      "n=len(p)//8; a=b'\\xa6'*8; r=[p[8*i:8*i+8] for i in range(n)]\n"
      "for j in range(6):\n"
      "  for i in range(n):\n"
      "    b=enc(a+r[i]); t=n*j+i+1\n"
      "    a=(int.from_bytes(b[:8],'big')^t).to_bytes(8,'big'); r[i]=b[8:]\n"
      "print((a+b''.join(r)).hex())\n",
      f);
  std::fclose(f);
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand("/usr/bin/python3 " + script + " " + Hex(kek) + " " + Hex(data), &out));
  // Python's print ends with a line break, which is cut off before the comparison.
  EXPECT_EQ(out.substr(0, out.find('\n')), Hex(wrapped));
  AES_KeyWrap_Cipher_OpenSSL unwrap(kek);
  unwrap.DecryptBuffer(wrapped);
  EXPECT_EQ(Hex(data), Hex(unwrap.FinalizeDecryption()));
}

// Makes real MD5 objects and counts the static set-up and clean-up calls it receives.
class CountingMD5Factory : public HashFactory {
 public:
  std::shared_ptr<Hash> CreateImplementation() const override { return std::make_shared<MD5OpenSSLImpl>(); }
  void InitStaticState() override { ++inits; }
  void CleanupStaticState() override { ++cleanups; }
  int inits = 0, cleanups = 0;
};

// Does without the fixture, because the factory and the flag have to be set before InitCrypto
// runs.
TEST(SdkCryptoFactories, InstallInitAndCleanup) {
  auto custom = std::make_shared<CountingMD5Factory>();
  SetMD5Factory(custom);
  SetInitCleanupOpenSSLFlag(true);
  InitCrypto();
  // InitCrypto keeps a factory that is already installed and sets it up once.
  EXPECT_EQ(1, custom->inits);
  EXPECT_TRUE(CreateMD5Implementation() != nullptr);
  EXPECT_TRUE(CreateSha1Implementation() && CreateSha256Implementation() && CreateSha256HMACImplementation() &&
              CreateSecureRandomBytesImplementation());
  EXPECT_TRUE(CreateAES_CBCImplementation(CryptoBuffer(32)) && CreateAES_CTRImplementation(CryptoBuffer(32)) &&
              CreateAES_GCMImplementation(CryptoBuffer(32)) && CreateAES_KeyWrapImplementation(CryptoBuffer(32)));

  // Eight default factories are in the OpenSSL room: entering runs nothing.
  int ran = 0;
  // The first to enter the room and the last to leave run their callbacks. With the default
  // factories inside, this pair is neither.
  Zyl::Utils::Crypto::OpenSSL::getTheLights().EnterRoom([&] { ++ran; });
  Zyl::Utils::Crypto::OpenSSL::getTheLights().LeaveRoom([&] { ++ran; });
  EXPECT_EQ(0, ran);
  CleanupCrypto();
  EXPECT_EQ(1, custom->cleanups);
  EXPECT_EQ(nullptr, CreateMD5Implementation());
  EXPECT_EQ(nullptr, CreateAES_CBCImplementation(CryptoBuffer(32)));
  // CleanupCrypto has emptied the room, so this pair is both first and last and both callbacks
  // run.
  Zyl::Utils::Crypto::OpenSSL::getTheLights().EnterRoom([&] { ++ran; });
  Zyl::Utils::Crypto::OpenSSL::getTheLights().LeaveRoom([&] { ++ran; });
  EXPECT_EQ(2, ran);
  // A wrapper over an empty slot fails instead of crashing.
  EXPECT_FALSE(Sha256().Calculate("abc").Succeeded());

  // With the flag off, the default factories stay out of the room. It is empty even after
  // InitCrypto, and the count goes from 2 to 4.
  SetInitCleanupOpenSSLFlag(false);
  InitCrypto();
  Zyl::Utils::Crypto::OpenSSL::getTheLights().EnterRoom([&] { ++ran; });
  Zyl::Utils::Crypto::OpenSSL::getTheLights().LeaveRoom([&] { ++ran; });
  EXPECT_EQ(4, ran);
  CleanupCrypto();
}

// The default key-wrap factory makes a cipher from a key only: its key and
// pointer creators give one, its four-buffer creators (by reference and by
// move) give none.
TEST_F(SdkCrypto, DefaultKeyWrapFactoryHasOnlyTheKeyCreators) {
  const std::shared_ptr<SymmetricCipherFactory> factory = GetAES_KeyWrapFactory();
  ASSERT_TRUE(factory);
  const CryptoBuffer key = RandomBytes(32, 7), iv = RandomBytes(8, 8), tag, aad = RandomBytes(4, 9);
  EXPECT_TRUE(factory->CreateImplementation(key));
  EXPECT_TRUE(factory->CreateImplementation(key, &aad));
  // Four buffers are refused even though the key alone is good.
  EXPECT_FALSE(factory->CreateImplementation(key, iv, tag, aad));
  EXPECT_FALSE(factory->CreateImplementation(CryptoBuffer(key), CryptoBuffer(iv), CryptoBuffer(), CryptoBuffer(aad)));
}

// The bytes a crypto buffer's storage holds when the allocator is given it
// back, seen through the sanitizer's free hook (run before the block is
// released), for the one block being watched.
struct FreedBytes {
  // These are atomic because the hook runs on whichever thread frees memory.
  static std::atomic<const volatile void*> watched;
  static std::atomic<size_t> size;
  static char bytes[64];
  static std::atomic<bool> freed;

  static void OnMalloc(const volatile void*, size_t) {}
  static void OnFree(const volatile void* in_block) {
    if (in_block == nullptr || in_block != watched.load()) return;
    // No allocation in here: the hook runs inside the allocator.
    const volatile unsigned char* block = static_cast<const volatile unsigned char*>(in_block);
    for (size_t i = 0; i < size.load() && i < sizeof bytes; ++i) bytes[i] = static_cast<char>(block[i]);
    // Ends the watch after one match, so a later block at the same address cannot overwrite what
    // was seen.
    watched = nullptr;
    freed = true;
  }
  static std::string Seen() { return std::string(bytes, size.load()); }
  static void Watch(const CryptoBuffer& in_buffer) {
    ASSERT_LE(in_buffer.GetSize(), sizeof bytes);
    // The filler is not zero, so zeros seen later must have come from the freed block.
    memset(bytes, 0x5a, sizeof bytes);
    freed = false;
    size = in_buffer.GetSize();
    // Set last, since it arms the hook; the size has to be in place by then.
    watched = in_buffer.GetData();
  }
};
std::atomic<const volatile void*> FreedBytes::watched{nullptr};
std::atomic<size_t> FreedBytes::size{0};
char FreedBytes::bytes[64];
std::atomic<bool> FreedBytes::freed{false};

}  // namespace

// A weak symbol has a null address when no sanitizer runtime is linked in, and the test below uses
// that to skip itself.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace {

TEST(SdkCryptoBuffer, StorageIsZeroWhenFreed) {
  if (&__sanitizer_install_malloc_and_free_hooks == nullptr) GTEST_SKIP() << "no sanitizer allocator hooks";
  // Static, so that running the test again in one process does not install the hooks twice. Zero
  // means that the installation failed.
  static const int installed = __sanitizer_install_malloc_and_free_hooks(&FreedBytes::OnMalloc, &FreedBytes::OnFree);
  ASSERT_NE(0, installed);
  {
    // The inner scope makes the destructor free the storage before the checks that follow.
    const CryptoBuffer secret = Hex("a148faa8d76b100a");
    FreedBytes::Watch(secret);
  }
  ASSERT_TRUE(FreedBytes::freed.load());
  EXPECT_EQ(std::string(8, '\0'), FreedBytes::Seen());
  // Assigning another buffer's contents, copied or moved, releases the old
  // storage wiped too.
  CryptoBuffer held = Hex("0102030405");
  const CryptoBuffer other = Hex("ff");
  FreedBytes::Watch(held);
  held = other;
  ASSERT_TRUE(FreedBytes::freed.load());
  EXPECT_EQ(std::string(5, '\0'), FreedBytes::Seen());
  CryptoBuffer moved = Hex("99887766");
  // After the copy, held owns a new block of one byte, so it has to be watched afresh and one zero
  // is expected.
  FreedBytes::Watch(held);
  held = std::move(moved);
  ASSERT_TRUE(FreedBytes::freed.load());
  EXPECT_EQ(std::string(1, '\0'), FreedBytes::Seen());
}

TEST(SdkCryptoBuffer, XorSliceAndWipe) {
  CryptoBuffer four = Hex("0f0f0f0f");
  // The operator changes its left side, over the length of the shorter operand: 0f with ff gives
  // f0 twice, and the last two bytes stay as they were.
  four ^ Hex("ffff");
  EXPECT_EQ("f0f00f0f", Hex(four));
  // The last slice holds the remainder, so 10 in fours gives 4, 4 and 2. A slice larger than the
  // buffer gives one piece; an empty buffer or a slice size of zero gives none.
  const struct {
    uint32_t length, slice;
    std::vector<uint32_t> sizes;
  } cases[] = {{10, 4, {4, 4, 2}}, {8, 4, {4, 4}}, {3, 8, {3}}, {0, 4, {}}, {5, 0, {}}};
  for (const auto& c : cases) {
    const CryptoBuffer b = RandomBytes(c.length, c.length);
    const Zyl::Utils::Array<CryptoBuffer> slices = b.Slice(c.slice);
    ASSERT_EQ(c.sizes.size(), slices.GetSize()) << c.length << "/" << c.slice;
    std::string joined;
    for (uint32_t i = 0; i < slices.GetSize(); ++i) {
      EXPECT_EQ(c.sizes[i], slices[i].GetSize());
      joined += Hex(slices[i]);
    }
    // With a slice size of zero nothing is joined although the buffer has 5 bytes, so the
    // comparison is left out.
    if (c.slice > 0) {
      EXPECT_EQ(Hex(b), joined);
    }
  }
  CryptoBuffer z = Hex("a1b2");
  z.Zero();
  // Zero clears the bytes but keeps the length of two.
  EXPECT_EQ("0000", Hex(z));
}

}  // namespace
