/*
 * Checks the Base64, hex, string hash, digest and UUID helpers against fixed texts and against
 * Python's standard library, run as a child process. Inputs reach Python as files or as hex
 * arguments, and its answers are read back in the same order as the inputs. Random data comes from
 * generators with fixed seeds, except for the UUIDs under test. Tests that need digests or random
 * UUIDs use a fixture that sets up the crypto library first and releases it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "TestEnv.h"
#include "core/crypto/Factories.h"
#include "core/platform/FileSystem.h"
#include "core/utils/Base64.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/StringUtils.h"
#include "core/utils/UUID.h"
#include "core/utils/stream/SimpleStreamBuf.h"

namespace {

using Zyl::Utils::ByteBuffer;
using Zyl::Utils::HashingUtils;
using Zyl::Utils::UUID;
using Zyl::Utils::Base64::Base64;

// Takes pointer and length, so zero bytes inside the string are kept.
ByteBuffer Bytes(const std::string& s) {
  return ByteBuffer(reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size()));
}
std::string Text(const ByteBuffer& b) {
  // An empty buffer's pointer is never handed to std::string, whatever GetData returns for it.
  return b.GetSize() ? std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()) : std::string();
}

class SdkHashing : public ::testing::Test {
 protected:
  void SetUp() override { Zyl::Utils::Crypto::InitCrypto(); }
  void TearDown() override { Zyl::Utils::Crypto::CleanupCrypto(); }
};

TEST(SdkBase64, RfcTextsLengthsAndAlphabet) {
  const Base64 b64;
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, b64.Encode(Bytes(c.first)));
    EXPECT_EQ(c.first, Text(b64.Decode(c.second)));
    // The length is computed from the text alone: "Zg==" gives 3*4/4 - 2 = 1.
    EXPECT_EQ(std::string(c.first).size(), Base64::CalculateBase64DecodedLength(c.second));
  }
  EXPECT_EQ(0u, b64.Decode("Z").GetSize());
  // Here 3*2/4 = 1 is less than the two marks, so the length must stop at 0 instead of wrapping to
  // a huge unsigned number.
  EXPECT_EQ(0u, Base64::CalculateBase64DecodedLength("=="));
  const std::string url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // The bits of fb ff split into 62, 63 and 60, which this alphabet writes as '-', '_' and '8'. An
  // alphabet of 63 or 65 characters is not used, and the standard one gives "+/8=" below.
  EXPECT_EQ("-_8=", Base64(url.c_str()).Encode(Bytes("\xfb\xff")));
  EXPECT_EQ("+/8=", Base64(url.substr(1).c_str()).Encode(Bytes("\xfb\xff")));
  EXPECT_EQ("+/8=", Base64((url + "x").c_str()).Encode(Bytes("\xfb\xff")));
}

// The lenient decoder: foreign characters count 0, '=' ends its group, and
// nothing is written past the result's size.
TEST(SdkBase64, LenientDecodeTable) {
  const Base64 b64;
  // Only marks at the end shorten the result, and at most two of them: "Zg=A" keeps 3 bytes and
  // "====" keeps 1. For "=Q==" the first byte is (255 << 2) | (16 >> 4), whose low eight bits are
  // fd.
  const std::pair<const char*, const char*> cases[] = {
      {"AAAA=", "0000"},          // sized 3*5/4-1 = 2: the group's third byte is dropped
      {"Zg=A", "660000"},         // '=' ends the group, the rest stays zero
      {"Zm9v\nYg==", "666f6f01"},  // the line break takes a place in its group
      {"Z!==", "64"},             {"\xc3\xa9Zm", "000666"},  // high bytes count 0
      {"Zm9vYmFy!", "666f6f626172"},
      // A mark in the first two places counts 255: 'a' (26) and '=' give
      // (26 << 2) | (255 >> 4) = 0x6f.
      {"a===", "6f"}, {"====", "ff"}, {"=Q==", "fd"}};
  for (const auto& c : cases) EXPECT_EQ(c.second, HashingUtils::HexEncode(b64.Decode(c.first))) << c.first;
}

// Random byte strings against Python's base64.
TEST(SdkBase64, MatchesPython) {
  std::mt19937 gen(7);
  std::string lines, hexes;
  std::vector<ByteBuffer> inputs;
  for (int n = 0; n < 200; ++n) {
    // Lengths run from 0 to 66 and so meet all three padding cases. The last input, n = 199, has
    // 65 bytes more than 3 MiB to cover large buffers.
    std::string s(static_cast<size_t>(n % 67 + (n == 199 ? 3 * 1024 * 1024 : 0)), '\0');
    for (char& ch : s) ch = static_cast<char>(gen());
    inputs.push_back(Bytes(s));
    hexes += HashingUtils::HexEncode(inputs.back()) + "\n";
  }
  // The hex goes through a file because the large input would exceed the limit for command
  // arguments.
  const std::string in = plenth_test::MakeTempDir("b64") + "/in";
  FILE* f = std::fopen(in.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs(hexes.c_str(), f);
  std::fclose(f);
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand("/usr/bin/python3 -c 'import sys,base64\n"
                                       "for l in open(sys.argv[1]): print(base64.b64encode(bytes.fromhex(l.strip()))"
                                       ".decode())' " + in, &out));
  std::istringstream expected(out);
  for (const ByteBuffer& b : inputs) {
    std::string line;
    // getline keeps the blank lines that belong to empty inputs; reading with >> would skip them
    // and shift every later comparison.
    std::getline(expected, line);
    ASSERT_EQ(line, HashingUtils::Base64Encode(b));
    ASSERT_EQ(HashingUtils::HexEncode(b), HashingUtils::HexEncode(HashingUtils::Base64Decode(line)));
  }
}

TEST(SdkHashingUtils, HexAndHashString) {
  // The explicit length 2 is needed because the text starts with a zero byte.
  EXPECT_EQ("00ab", HashingUtils::HexEncode(Bytes(std::string("\x00\xab", 2))));
  EXPECT_EQ("", HashingUtils::HexEncode(ByteBuffer()));
  for (const char* t : {"0x00AB", "00ab", "00AB", "0X00aB"}) EXPECT_EQ("00ab", HashingUtils::HexEncode(HashingUtils::HexDecode(t))) << t;
  // An odd number of digits, a bare prefix and empty text all decode to an empty buffer.
  for (const char* t : {"abc", "a", "0x", ""}) EXPECT_EQ(0u, HashingUtils::HexDecode(t).GetSize()) << t;
  // High bytes are never letters: 0xE9 counts as its code minus 48.
  EXPECT_EQ(1u, HashingUtils::HexDecode("\xe9\xe9").GetSize());
  // 0xE9 - 48 = 185, and (185 << 4) + 185 = 3145 = 0xC49, of which the byte keeps 0x49.
  EXPECT_EQ(static_cast<unsigned char>(((0xE9 - 48) << 4) + (0xE9 - 48)), HashingUtils::HexDecode("\xe9\xe9")[0]);

  EXPECT_EQ(0, HashingUtils::HashString(nullptr));
  EXPECT_EQ(0, HashingUtils::HashString(""));
  EXPECT_EQ(97, HashingUtils::HashString("a"));
  // Each step is 31 * hash + byte: 97, then 31*97 + 98 = 3105, then 31*3105 + 99 = 96354.
  EXPECT_EQ(96354, HashingUtils::HashString("abc"));
  // Bytes count as signed, so 0xFF adds -1. The Python version below subtracts 256 from bytes
  // above 127 for the same reason.
  EXPECT_EQ(-1, HashingUtils::HashString("\xff"));
  // Against a Python version of the same hash over names that wrap.
  const char* names[] = {"InvalidParameterValue", "ThrottlingException", "\xc3\xa9t\xc3\xa9", "x"};
  std::string args;
  // Names travel as hex so that non-ASCII bytes do not depend on the shell or on Python's argument
  // decoding.
  for (const char* n : names) args += " " + HashingUtils::HexEncode(Bytes(n));
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand(
                   "/usr/bin/python3 -c 'import sys\n"
                   "for a in sys.argv[1:]:\n"
                   "  h=0\n"
                   "  for b in bytes.fromhex(a): h=(31*h+(b-256 if b>127 else b))&0xffffffff\n"
                   "  print(h-(1<<32) if h>=1<<31 else h)'" + args, &out));
  std::istringstream lines(out);
  for (const char* n : names) {
    int expected = 0;
    lines >> expected;
    EXPECT_EQ(expected, HashingUtils::HashString(n)) << n;
  }
}

// Digests of texts and streams (read from their middle) against hashlib and hmac,
// and the tree hash against a Python version.
TEST_F(SdkHashing, DigestsMatchPython) {
  const std::string dir = plenth_test::MakeTempDir("hash");
  std::mt19937 gen(3);
  const size_t MiB = 1024 * 1024;
  // The tree hash works on chunks of 1 MiB, so the sizes lie on and around that border. With 3 MiB
  // there are three leaves, and the odd one moves up a level without being hashed again.
  const size_t sizes[] = {0, 3, 64, 1000, MiB, MiB + 1, 3 * MiB, 2 * MiB + 5, 5 * MiB - 9};
  std::string script =
      "import sys,hashlib,hmac\n"
      "def tree(d):\n"
      "  if not d: return hashlib.sha256(b'').digest()\n"
      "  l=[hashlib.sha256(d[i:i+1048576]).digest() for i in range(0,len(d),1048576)]\n"
      "  while len(l)>1:\n"
      "    l=[hashlib.sha256(l[i]+l[i+1]).digest() if i+1<len(l) else l[i] for i in range(0,len(l),2)]\n"
      "  return l[0]\n"
      "for p in sys.argv[1:]:\n"
      "  d=open(p,'rb').read(); k=d[:70]\n"
      "  print(hashlib.md5(d).hexdigest(),hashlib.sha1(d).hexdigest(),hashlib.sha256(d).hexdigest(),\n"
      "        hmac.new(k,d,hashlib.sha256).hexdigest(),tree(d).hex())\n";
  const std::string py = dir + "/h.py";
  FILE* f = std::fopen(py.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs(script.c_str(), f);
  std::fclose(f);
  std::vector<std::string> datas;
  std::string cmd = "/usr/bin/python3 " + py;
  for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
    std::string d(sizes[i], '\0');
    for (char& ch : d) ch = static_cast<char>(gen());
    const std::string path = dir + "/d" + std::to_string(i);
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
    cmd += " " + path;
    datas.push_back(std::move(d));
  }
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand(cmd, &out));
  std::istringstream lines(out);
  for (const std::string& d : datas) {
    std::string md5, sha1, sha256, mac, tree;
    lines >> md5 >> sha1 >> sha256 >> mac >> tree;
    EXPECT_EQ(md5, HashingUtils::HexEncode(HashingUtils::CalculateMD5(d))) << d.size();
    EXPECT_EQ(sha1, HashingUtils::HexEncode(HashingUtils::CalculateSHA1(d))) << d.size();
    EXPECT_EQ(sha256, HashingUtils::HexEncode(HashingUtils::CalculateSHA256(d))) << d.size();
    EXPECT_EQ(tree, HashingUtils::HexEncode(HashingUtils::CalculateSHA256TreeHash(d))) << d.size();
    // The key is the first 70 bytes of the data, longer than SHA-256's 64-byte block, so HMAC has
    // to hash it first. The smaller inputs give an empty key, a 3-byte key and one of exactly 64
    // bytes.
    EXPECT_EQ(mac, HashingUtils::HexEncode(HashingUtils::CalculateSHA256HMAC(Bytes(d), Bytes(d.substr(0, 70)))))
        << d.size();

    Zyl::SimpleStringStream stream(d);
    stream.seekg(static_cast<std::streamoff>(d.size() / 2));
    const std::streampos middle = stream.tellg();
    // The stream stands in its middle, yet the digest must cover it from the start and then put
    // the read position back.
    EXPECT_EQ(md5, HashingUtils::HexEncode(HashingUtils::CalculateMD5(stream)));
    EXPECT_EQ(middle, stream.tellg());
    EXPECT_EQ(sha1, HashingUtils::HexEncode(HashingUtils::CalculateSHA1(stream)));
    EXPECT_EQ(tree, HashingUtils::HexEncode(HashingUtils::CalculateSHA256TreeHash(stream)));
    EXPECT_EQ(middle, stream.tellg());
    // A stream already read to its end is still hashed whole.
    std::string sink;
    // Random data contains zero bytes, so one getline may stop early; the loop goes on until the
    // end sets the stream's state bits. Hashing then has to clear them, because seeking and
    // reading fail on a stream in a failed state.
    std::getline(stream, sink, '\0');
    while (stream.good()) std::getline(stream, sink, '\0');
    EXPECT_EQ(sha256, HashingUtils::HexEncode(HashingUtils::CalculateSHA256(stream)));
  }
}

TEST_F(SdkHashing, UuidTextAndRandom) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  const std::string text = static_cast<std::string>(UUID(bytes));
  EXPECT_EQ("00010203-0405-0607-0809-0A0B0C0D0E0F", text);
  EXPECT_EQ(text, static_cast<std::string>(UUID(text)));
  EXPECT_EQ(text, static_cast<std::string>(UUID(Zyl::Utils::StringUtils::ToLower(text.c_str()))));
  // Longer decodings keep 16 bytes, shorter leave zeros.
  EXPECT_EQ(text, static_cast<std::string>(UUID(text + "-FFEE")));
  // Dashes are skipped, so "ab-cd" decodes to the two bytes AB CD and the other fourteen stay
  // zero.
  EXPECT_EQ("ABCD0000-0000-0000-0000-000000000000", static_cast<std::string>(UUID("ab-cd")));

  std::string lines;
  for (int i = 0; i < 64; ++i) {
    const std::string r = UUID::RandomUUID();
    ASSERT_EQ(36u, r.size());
    // Index 14 is the version digit. Index 19 holds the variant, whose top two bits are 10,
    // leaving 8, 9, A or B.
    EXPECT_EQ('4', r[14]);
    EXPECT_NE(std::string::npos, std::string("89AB").find(r[19])) << r;
    lines += " " + r;
  }
  // Python's uuid reads each as a version-4, RFC 4122 UUID with the same text.
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand("/usr/bin/python3 -c 'import sys,uuid\n"
                                       "for a in sys.argv[1:]:\n"
                                       "  u=uuid.UUID(a); assert u.version==4 and u.variant==uuid.RFC_4122\n"
                                       "  assert str(u).upper()==a\n"
                                       "print(\"ok\")'" + lines, &out));
  EXPECT_EQ("ok\n", out);

  const std::string path = Zyl::FileSystem::CreateTempFilePath();
  // The name is a 15-character time stamp with 'T' at index 8, the milliseconds, and a
  // 36-character UUID at the end, which is why the version digit is found by counting back from
  // the end.
  ASSERT_EQ(15u + 13u + 36u, path.size());  // 13 digits of milliseconds until 2286
  EXPECT_EQ('T', path[8]);
  EXPECT_EQ(std::string::npos, path.find('/'));
  EXPECT_EQ('4', path[path.size() - 36 + 14]);
  // Two calls can fall in the same millisecond, so it is the random UUID that keeps the names
  // apart.
  EXPECT_NE(path, Zyl::FileSystem::CreateTempFilePath());
}

}  // namespace
