// Digests, HMAC, Base64, SASLprep and NFKC against published vectors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "WireAuthPrimitives.h"
#include "WireSaslPrep.h"

namespace {

// Compares the primitives with tables of expected values and, where a table would cover too
// little, with an outside tool: openssl for MD5 padding, Python for NFKC over the whole code point
// range. Hex turns a raw digest into the lowercase text the tables hold, high nibble first, so
// byte 0x0b becomes "0b". Nfkc wraps the zero-terminated array interface in vectors for both NFKC
// tests. Random bytes have no expected value, so two draws are checked to differ.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

TEST(Md5, Rfc1321Vectors) {
  struct {
    std::string in, hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto& c : cases) {
    // 32 hex digits and the terminating zero.
    char hex[33];
    ASSERT_TRUE(wire_md5_hex(c.in.data(), c.in.size(), hex));
    EXPECT_EQ(c.hex, hex) << c.in;
  }
}

// MD5 appends one 0x80 byte and an 8-byte length, then fills up to a multiple of 64. With 55 bytes
// that is 55 + 1 + 8 = 64, exactly one block; 56 bytes spill into a second. 119 and 120 are the
// same edge one block later.
TEST(Md5, PaddingBoundariesMatchOpenssl) {
  // Independent check of the block padding via the openssl command.
  for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
    std::string dir = plenth_test::MakeTempDir("md5");
    std::string f = dir + "/in";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(f) << std::string(n, 'q');
    std::string out;
    ASSERT_EQ(0, plenth_test::RunCommand("openssl dgst -md5 -r " + f, &out));
    char hex[33];
    std::string in(n, 'q');
    ASSERT_TRUE(wire_md5_hex(in.data(), n, hex));
    // With -r the digest comes first on the line and the file name after it, so the first 32
    // characters are the digest.
    EXPECT_EQ(out.substr(0, 32), hex) << n;
  }
}

TEST(Md5, PasswordForm) {
  // "md5", 32 hex digits and the terminating zero make 36.
  char out[36];
  ASSERT_TRUE(wire_md5_password("md5_user_pw", "md5_user", 8, out));
  EXPECT_STREQ("md5f042c0caa03498ebbe99ad4b49ac7dc6", out);
}

TEST(Sha2, AbcVectors) {
  // len is the digest size in bytes. The SHA-384 and SHA-512 entries hold just the first 32 and 64
  // of their 96 and 128 hex digits, which is why the check is on a prefix.
  struct {
    WireShaType t;
    size_t len;
    const char* hexPrefix;
  } cases[] = {
      {WIRE_SHA224, 28, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {WIRE_SHA256, 32, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {WIRE_SHA384, 48, "cb00753f45a35e8bb5a03d699ac65007"},
      {WIRE_SHA512, 64, "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"},
  };
  for (auto& c : cases) {
    WireShaCtx ctx;
    uint8_t out[64];
    ASSERT_TRUE(wire_sha_init(&ctx, c.t));
    // "abc" goes in as two pieces, so the test also covers input kept between update calls.
    ASSERT_TRUE(wire_sha_update(&ctx, "a", 1));
    ASSERT_TRUE(wire_sha_update(&ctx, "bc", 2));
    ASSERT_TRUE(wire_sha_final(&ctx, out));
    std::string h = Hex(out, c.len);
    // find gives 0 only when the digest starts with the expected text; a match further on or none
    // at all fails.
    EXPECT_EQ(0u, h.find(c.hexPrefix)) << h;
  }
}

// The expected values are HMAC-SHA-256, so each is 32 bytes or 64 hex digits.
TEST(Hmac, Rfc4231Vectors) {
  struct {
    std::string key, data, mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      // Key longer than the block: hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (auto& c : cases) {
    WireHmacCtx ctx;
    uint8_t out[32];
    ASSERT_TRUE(wire_hmac_init(&ctx, c.key.data(), c.key.size()));
    ASSERT_TRUE(wire_hmac_update(&ctx, c.data.data(), c.data.size()));
    ASSERT_TRUE(wire_hmac_final(&ctx, out));
    EXPECT_EQ(c.mac, Hex(out, 32)) << c.data;
  }
}

TEST(Base64, EncodeDecodeAndRejects) {
  // Three bytes become four characters, and a shorter last group is filled with "=". Bytes ff 00
  // 80 split into the 6-bit values 63, 48, 2, 0, which are "/wCA"; that entry gives its length
  // because the zero byte would otherwise end the string.
  struct {
    std::string raw, enc;
  } ok[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"y,,", "eSws"}, {"n,,", "biws"},
            {std::string("\xff\x00\x80", 3), "/wCA"}};
  for (auto& c : ok) {
    char enc[64];
    int n = wire_b64_encode(reinterpret_cast<const uint8_t*>(c.raw.data()), int(c.raw.size()), enc);
    // The text is built from the returned length, so the test does not depend on a terminating
    // zero.
    EXPECT_EQ(c.enc, std::string(enc, size_t(n)));
    // The length functions are used for sizing buffers, so they may exceed the real length but
    // never fall below it.
    EXPECT_LE(n, wire_b64_enc_len(int(c.raw.size())));
    uint8_t dec[64];
    int m = wire_b64_decode(c.enc.data(), int(c.enc.size()), dec);
    ASSERT_EQ(int(c.raw.size()), m) << c.enc;
    EXPECT_EQ(c.raw, std::string(reinterpret_cast<char*>(dec), size_t(m)));
    EXPECT_LE(m, wire_b64_dec_len(int(c.enc.size())));
  }
  // Covers missing or misplaced padding, whitespace, data after the padding and characters outside
  // the alphabet, among them one with the high bit set.
  for (const char* bad : {"YQ=", "Y Q==", "YQ=\n", "Y\tQ=", "YQ=a", "=QQQ", "YQ==YWJj", "YW\x7f" "j", "YW\xc3j", "Y*Jj"}) {
    uint8_t dec[64];
    EXPECT_EQ(-1, wire_b64_decode(bad, int(strlen(bad)), dec)) << bad;
  }
  uint8_t dec[8];
  // The length is given by hand, since strlen would stop at the embedded zero after two
  // characters.
  EXPECT_EQ(-1, wire_b64_decode("YW\0j", 4, dec));
}

TEST(StrongRandom, ProducesDistinctBytes) {
  uint8_t a[32], b[32];
  ASSERT_TRUE(wire_strong_random(a, sizeof a));
  ASSERT_TRUE(wire_strong_random(b, sizeof b));
  // Two equal draws of 32 random bytes have a chance of 1 in 2^256, so equality means the
  // generator is not working.
  EXPECT_NE(0, memcmp(a, b, sizeof a));
}

// rc is 0 on success, -2 for malformed UTF-8 and -3 for text that the profile forbids or that ends
// up empty; out is null where no result is expected.
struct PrepCase {
  const char* in;
  int rc;
  const char* out;
};

// Some literals are split after an escape, as in "\x80" "b": b is a hex digit and would otherwise
// be read as part of the escape.
TEST(SaslPrep, Rfc4013Cases) {
  const PrepCase cases[] = {
      {"I\xc2\xad" "X", 0, "IX"},           // soft hyphen maps to nothing
      {"user", 0, "user"},
      {"a b\x07", 0, "a b\x07"},            // ASCII-only is returned unchanged
      {"\xc2\xaa", 0, "a"},                 // U+00AA NFKC
      {"\xe2\x85\xa8", 0, "IX"},            // U+2168
      {"a\xe2\x80\x80" "b", 0, "a b"},      // U+2000 non-ASCII space
      {"\xc2\x85", -3, nullptr},            // U+0085 control character
      {"\xd8\xa7" "1", -3, nullptr},        // RandAL first, last not RandAL
      {"\xd8\xa7" "a\xd8\xa7", -3, nullptr},  // RandAL with an L character
      {"\xd8\xa7\xd8\xa8", 0, "\xd8\xa7\xd8\xa8"},
      {"\xc2\xad", -3, nullptr},            // nothing left after mapping
      {"\xc3", -2, nullptr},                // truncated sequence
      {"\xc0\xaf", -2, nullptr},            // overlong
      {"\xed\xa0\x80", -2, nullptr},        // surrogate
      {"\xf4\x90\x80\x80", -2, nullptr},    // beyond U+10FFFF
      {"\xf3\xa0\x80\x81" "x", -3, nullptr},  // U+E0001 language tag (C.9)
      {"\xc8\xb7", -3, nullptr},            // U+0237 unassigned in Unicode 3.2 (A.1)
      {"p\xc3\xa4ss", 0, "p\xc3\xa4ss"},
      {"pa\xcc\x88ss", 0, "p\xc3\xa4ss"},   // composed by NFKC
  };
  for (auto& c : cases) {
    // Starts as null so that the free below is harmless when the call fails and hands back
    // nothing.
    char* out = nullptr;
    int rc = wire_saslprep(c.in, &out);
    EXPECT_EQ(c.rc, rc) << c.in;
    if (c.out && rc == 0) {
      EXPECT_STREQ(c.out, out) << c.in;
    }
    if (rc != 0) {
      EXPECT_EQ(nullptr, out);
    }
    free(out);
  }
  // The limit lies at 1024 bytes: 1025 are refused, 1024 still pass.
  std::string longIn(1025, 'a');
  char* out = nullptr;
  EXPECT_EQ(WIRE_SASLPREP_TOO_LONG, wire_saslprep(longIn.c_str(), &out));
  EXPECT_EQ(nullptr, out);
  std::string edge(1024, 'a');
  EXPECT_EQ(0, wire_saslprep(edge.c_str(), &out));
  free(out);
}

// Takes its input by value because it appends the zero that ends the array. For the same reason
// U+0000 itself cannot be tested. The returned array belongs to the caller and is freed here.
std::vector<uint32_t> Nfkc(std::vector<uint32_t> in) {
  in.push_back(0);
  uint32_t* r = wire_unicode_nfkc(in.data());
  std::vector<uint32_t> out;
  for (uint32_t* p = r; *p; p++) out.push_back(*p);
  free(r);
  return out;
}

TEST(Nfkc, CompositionAndOrdering) {
  // Hangul is composed by arithmetic: the first case has lead 18, vowel 0 and tail 4, and 0xAC00 +
  // (18 * 21 + 0) * 28 + 4 = 0xD55C. In the case starting with 0x78, mark 0x327 has a lower
  // combining class and moves ahead, while 0x301 and 0x300 share a class and keep their order.
  struct {
    std::vector<uint32_t> in, out;
  } cases[] = {
      {{0xFB01}, {0x66, 0x69}},
      {{0x1112, 0x1161, 0x11AB}, {0xD55C}},  // Hangul LVT composed
      {{0xAC00, 0x11A8}, {0xAC01}},
      {{0x65, 0x301}, {0xE9}},
      {{0x1E9B, 0x323}, {0x1E69}},
      {{0x2126}, {0x3A9}},                  // singleton decomposition never recomposes
      {{0x41, 0x30A}, {0xC5}},
      {{0x61, 0x302, 0x323}, {0x1EAD}},     // marks reordered, then composed
      {{0x3300}, {0x30A2, 0x30D1, 0x30FC, 0x30C8}},
      {{0x958}, {0x915, 0x93C}},            // composition exclusion
      {{0x78, 0x301, 0x300, 0x327}, {0x78, 0x327, 0x301, 0x300}},
      {{0x301, 0x65}, {0x301, 0x65}},       // leading mark: nothing to compose with
      {{}, {}},
  };
  for (auto& c : cases) EXPECT_EQ(c.out, Nfkc(c.in));
}

// Every code point against Python's own NFKC when it has the table's Unicode version.
TEST(Nfkc, EveryCodePointMatchesPython) {
  std::string dir = plenth_test::MakeTempDir("nfkc");
  std::string script = dir + "/gen.py";
  // Prints the Unicode version, then a line for each code point that NFKC changes, such as "FB01
  // 66 69". Surrogates are left out because they are not characters.
  std::ofstream(script) << "import sys, unicodedata as u\n"
                           "print(u.unidata_version)\n"
                           "for cp in range(0x110000):\n"
                           "    if 0xD800 <= cp < 0xE000: continue\n"
                           "    n = u.normalize('NFKC', chr(cp))\n"
                           "    if n != chr(cp): print('%X %s' % (cp, ' '.join('%X' % ord(c) for c in n)))\n";
  std::string out;
  if (plenth_test::RunCommand("python3 " + script, &out) != 0) GTEST_SKIP() << "python3 not available";
  std::istringstream lines(out);
  std::string version;
  std::getline(lines, version);
  std::ifstream inc(std::string(PLENTH_WIRE_SOURCE_DIR) + "/WireUnicodeTables.inc");
  std::string l1, l2;
  std::getline(inc, l1);
  std::getline(inc, l2);
  // Normalization data differs between Unicode versions, so results are compared only if the
  // second line of the table file names Python's version.
  if (l2.find("Unicode " + version + " ") == std::string::npos) GTEST_SKIP() << "python has Unicode " << version;
  std::vector<bool> changed(0x110000, false);
  std::string line;
  int mismatches = 0;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string tok;
    f >> tok;
    uint32_t cp = uint32_t(std::stoul(tok, nullptr, 16));
    changed[cp] = true;
    std::vector<uint32_t> want;
    while (f >> tok) want.push_back(uint32_t(std::stoul(tok, nullptr, 16)));
    // Every mismatch is counted, but just the first nine are printed, so a broken table does not
    // flood the log.
    if (Nfkc({cp}) != want && ++mismatches < 10) ADD_FAILURE() << std::hex << "U+" << cp;
  }
  // Code points that Python did not list must map to themselves. The loop starts at 1 because 0
  // ends the array.
  for (uint32_t cp = 1; cp < 0x110000; cp++) {
    if ((cp >= 0xD800 && cp < 0xE000) || changed[cp]) continue;
    if (Nfkc({cp}) != std::vector<uint32_t>{cp} && ++mismatches < 10) ADD_FAILURE() << std::hex << "U+" << cp;
  }
  EXPECT_EQ(0, mismatches);
}

}  // namespace
