/*
 * Checks the library's HMAC against outside references: MACs computed by a generated Python
 * script, two fixed SHA-256 answers, and direct looks at the state's counters. Inputs from Cases()
 * go both to PythonMacs(), which returns one flat list of hex strings, and to the fixture's Mac(),
 * which drives init, update, digest and reset on the shared st_. The two sides meet only by
 * position, so both must walk the cases and the algorithm table in the same nested order. The
 * remaining tests use st_ directly to pin size limits, block bookkeeping, error codes, copying and
 * the saving of hash handles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "crypto/qtl_hmac.h"

namespace {

struct HmacAlg {
  qtl_hmac_algorithm alg;
  const char* python;  // name of the hashlib constructor
};
// Both the script and the comparison loop walk this table, so its order fixes which output line
// belongs to which algorithm. The SSLv3 entries reuse the plain hash names because only the
// construction around the hash differs.
const HmacAlg kHmacAlgs[] = {
    {QTL_HMAC_MD5, "md5"},       {QTL_HMAC_SHA1, "sha1"},     {QTL_HMAC_SHA224, "sha224"},
    {QTL_HMAC_SHA256, "sha256"}, {QTL_HMAC_SHA384, "sha384"}, {QTL_HMAC_SHA512, "sha512"},
    {QTL_HMAC_SSLv3_MD5, "md5"}, {QTL_HMAC_SSLv3_SHA1, "sha1"},
};

struct Case {
  std::vector<uint8_t> key, data;
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// RFC 2202 / RFC 4231 inputs, then pattern keys of every length 0 to 200.
std::vector<Case> Cases() {
  // Seven fixed inputs and 201 pattern inputs make 208 cases, which over the eight algorithms
  // gives 1664 expected MACs.
  std::vector<Case> c;
  c.push_back({std::vector<uint8_t>(20, 0x0b), Bytes("Hi There")});
  c.push_back({Bytes("Jefe"), Bytes("what do ya want for nothing?")});
  c.push_back({std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd)});
  std::vector<uint8_t> k4;
  for (int i = 1; i <= 25; ++i) k4.push_back(static_cast<uint8_t>(i));
  c.push_back({k4, std::vector<uint8_t>(50, 0xcd)});
  c.push_back({std::vector<uint8_t>(131, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First")});
  c.push_back({std::vector<uint8_t>(131, 0xaa),
               Bytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
                     "needs to be hashed before being used by the HMAC algorithm.")});
  // Eighty bytes lie between the two block sizes: the key is hashed first for the hashes with
  // 64-byte blocks, but only padded for SHA-384 and SHA-512 with their 128-byte blocks.
  c.push_back({std::vector<uint8_t>(80, 0xaa), Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")});
  // Key lengths cross both block sizes, 64 and 128, one byte at a time. The data length wraps at
  // 301 so that it varies separately: n = 100 gives 300 bytes, n = 101 gives 303 % 301 = 2, and n
  // = 0 gives an empty key with empty data.
  for (uint32_t n = 0; n <= 200; n += 1) c.push_back({qtl_test::Pattern(n, n), qtl_test::Pattern(n * 3 % 301, n + 7)});
  return c;
}

std::string PyBytes(const std::vector<uint8_t>& v) { return "bytes.fromhex('" + qtl_test::Hex(v.data(), v.size()) + "')"; }

// Python's hmac for the RFC 2104 forms, and RFC 6101's MAC over hashlib for
// the SSLv3 forms (pad 48 bytes for MD5, 40 for SHA-1).
std::vector<std::string> PythonMacs(const std::vector<Case>& cases) {
  const std::string dir = plenth_test::MakeTempDir("hmac");
  std::ostringstream py;
  py << "import hashlib, hmac\n"
        "def ssl3(h, k, d):\n"
        "  n = 48 if h == 'md5' else 40\n"
        "  i = hashlib.new(h, k + b'\\x36' * n + d).digest()\n"
        "  return hashlib.new(h, k + b'\\x5c' * n + i).hexdigest()\n";
  // All cases go into one script, so Python starts once instead of once per MAC.
  for (const Case& c : cases) {
    py << "k=" << PyBytes(c.key) << "\nd=" << PyBytes(c.data) << "\n";
    for (const HmacAlg& a : kHmacAlgs) {
      // This relies on the SSLv3 values sorting after the plain ones in the enum; a plain
      // algorithm numbered above QTL_HMAC_SSLv3_MD5 would be sent to ssl3() by mistake.
      if (a.alg >= QTL_HMAC_SSLv3_MD5) py << "print(ssl3('" << a.python << "', k, d))\n";
      else py << "print(hmac.new(k, d, '" << a.python << "').hexdigest())\n";
    }
  }
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(dir + "/macs.py") << py.str();
  std::string out;
  // EXPECT is used because ASSERT macros need a void function. If the script fails, the caller's
  // check on the number of lines stops the test.
  EXPECT_EQ(plenth_test::RunCommand("python3 " + dir + "/macs.py", &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string l;
  while (in >> l) lines.push_back(l);
  return lines;
}

class QtlHmacTest : public ::testing::Test {
 protected:
  // The library has to be initialised before the state is created. Each test starts from a new
  // state that has no key yet.
  void SetUp() override {
    qtl_test::InitQtl();
    ASSERT_EQ(qtl_hmac_new(&st_), 0);
  }
  void TearDown() override { EXPECT_EQ(qtl_hmac_free(&st_), 0); }

  // Computes the MAC twice under one init, first in pieces through the ordinary digest and then in
  // one update through the two-round digest, and requires equal results. The hex form of the first
  // is returned for comparison with the reference.
  std::string Mac(qtl_hmac_algorithm alg, const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    // 64 bytes hold the longest digest here, SHA-512; size narrows it for the other algorithms.
    uint8_t size = 0, out[64];
    EXPECT_EQ(qtl_hmac_digest_size(alg, &size), 0);
    EXPECT_EQ(qtl_hmac_init(&st_, alg, key.data(), static_cast<uint32_t>(key.size())), 0);
    // Uneven pieces, so that block-boundary bookkeeping is exercised.
    size_t off = 0, piece = 1;
    // Pieces grow as 1, 4, 13, 40, 121 and so on, with the last one cut to what is left: 50 bytes
    // go in as 1, 4, 13 and 32. Empty data skips the loop, so the digest then follows init
    // directly.
    while (off < data.size()) {
      const size_t n = std::min(piece, data.size() - off);
      EXPECT_EQ(qtl_hmac_update(&st_, data.data() + off, static_cast<uint32_t>(n)), 0);
      off += n;
      piece = piece * 3 + 1;
    }
    EXPECT_EQ(qtl_hmac_digest(&st_, out, size), 0) << qtl_strerror_name(qtl_errno);
    // A second MAC after reset must repeat the first (the key blocks are reused).
    uint8_t again[64];
    EXPECT_EQ(qtl_hmac_reset(&st_), 0);
    EXPECT_EQ(qtl_hmac_update(&st_, data.data(), static_cast<uint32_t>(data.size())), 0);
    // The two-round variant may do extra work on the inner hash but must yield the same MAC, so
    // every case checks it too.
    EXPECT_EQ(qtl_hmac_digest_two_compression_rounds(&st_, again, size), 0);
    EXPECT_EQ(memcmp(out, again, size), 0);
    // Leaves the state keyed and ready, not finished, when the next init or the tear-down comes.
    EXPECT_EQ(qtl_hmac_reset(&st_), 0);
    return qtl_test::Hex(out, size);
  }

  qtl_hmac_state st_{};
};

TEST_F(QtlHmacTest, EveryAlgorithmMatchesPython) {
  const std::vector<Case> cases = Cases();
  const std::vector<std::string> expected = PythonMacs(cases);
  // Must stop the test on a mismatch, since the loop below indexes expected without a bounds
  // check.
  ASSERT_EQ(expected.size(), cases.size() * (sizeof(kHmacAlgs) / sizeof(kHmacAlgs[0])));
  size_t i = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    for (const HmacAlg& a : kHmacAlgs) {
      EXPECT_EQ(Mac(a.alg, cases[c].key, cases[c].data), expected[i]) << "case " << c << " alg " << a.alg;
      ++i;
    }
  }
}

// These answers are written out, so they hold the library to the RFC even apart from the Python
// comparison. The second key, at 131 bytes, takes the path that hashes the key first.
TEST_F(QtlHmacTest, Rfc4231Sha256) {
  EXPECT_EQ(Mac(QTL_HMAC_SHA256, std::vector<uint8_t>(20, 0x0b), Bytes("Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(Mac(QTL_HMAC_SHA256, std::vector<uint8_t>(131, 0xaa),
                Bytes("Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST_F(QtlHmacTest, KeyOfExactlyOneBlockIsUsedUnhashed) {
  // 64 bytes: HMAC(K) differs from HMAC(H(K)) only if K is not hashed first.
  const std::vector<uint8_t> key = qtl_test::Pattern(64, 9);
  uint8_t hk[32];
  qtl_hash_state h{};
  ASSERT_EQ(qtl_hash_new(&h), 0);
  ASSERT_EQ(qtl_hash_init(&h, QTL_HASH_SHA256), 0);
  ASSERT_EQ(qtl_hash_update(&h, key.data(), 64), 0);
  ASSERT_EQ(qtl_hash_digest(&h, hk, 32), 0);
  ASSERT_EQ(qtl_hash_free(&h), 0);
  // Were the 64-byte key hashed first, both calls would start from the same 32 bytes padded with
  // zeros and the MACs would be equal. Only keys longer than a block may behave that way.
  EXPECT_NE(Mac(QTL_HMAC_SHA256, key, Bytes("x")), Mac(QTL_HMAC_SHA256, std::vector<uint8_t>(hk, hk + 32), Bytes("x")));
}

TEST_F(QtlHmacTest, UpdateLimitAndBlockCount) {
  const uint8_t key[20] = {1};
  ASSERT_EQ(qtl_hmac_init(&st_, QTL_HMAC_SHA256, key, sizeof(key)), 0);
  EXPECT_EQ(st_.currently_in_hash_block, 0u);  // one whole 64-byte key block
  // 17536 is 274 blocks of 64 bytes and one byte more than a single update accepts for SHA-256.
  std::vector<uint8_t> big(17536, 0x42);
  uint64_t before = 0, after = 0;
  ASSERT_EQ(qtl_hash_get_currently_in_hash_total(&st_.inner, &before), 0);
  EXPECT_QTL_ERROR(qtl_hmac_update(&st_, big.data(), 17536), QTL_ERR_INTEGER_OVERFLOW);
  ASSERT_EQ(qtl_hash_get_currently_in_hash_total(&st_.inner, &after), 0);
  // The refused update must not have fed anything to the inner hash, or the state would be corrupt
  // after the error.
  EXPECT_EQ(before, after);
  EXPECT_QTL_OK(qtl_hmac_update(&st_, big.data(), 17535));
  // 17535 is 273 * 64 + 63, so 63 bytes wait in the open block.
  EXPECT_EQ(st_.currently_in_hash_block, 17535u % 64);

  ASSERT_EQ(qtl_hmac_reset(&st_), 0);
  ASSERT_EQ(qtl_hmac_update(&st_, big.data(), 13), 0);
  ASSERT_EQ(qtl_hmac_update(&st_, big.data(), 40), 0);
  // The count carries over between updates: 13 + 40 = 53 bytes.
  EXPECT_EQ(st_.currently_in_hash_block, 53u);
  uint8_t out[32];
  // SHA-256 padding needs at least 9 bytes, one marker and an 8-byte length. After 53 bytes it
  // still fits the same block (62 of 64), so the digest takes one round fewer and the call makes
  // up for it with a 64-byte block.
  ASSERT_EQ(qtl_hmac_digest_two_compression_rounds(&st_, out, 32), 0);
  // 53 <= 55: one more round was fed to the inner hash.
  EXPECT_TRUE(st_.inner.is_ready_for_input);
  uint64_t extra = 0;
  ASSERT_EQ(qtl_hash_get_currently_in_hash_total(&st_.inner, &extra), 0);
  EXPECT_EQ(extra, 64u);

  ASSERT_EQ(qtl_hmac_reset(&st_), 0);
  // 56 + 9 = 65 bytes no longer fit one block, so the padding itself costs the second round.
  // Nothing extra is fed, and the inner hash stays in its finished state.
  ASSERT_EQ(qtl_hmac_update(&st_, big.data(), 56), 0);
  ASSERT_EQ(qtl_hmac_digest_two_compression_rounds(&st_, out, 32), 0);
  EXPECT_FALSE(st_.inner.is_ready_for_input);

  ASSERT_EQ(qtl_hmac_init(&st_, QTL_HMAC_SSLv3_SHA1, key, 20), 0);
  // The SSLv3 form hashes the key followed by the pad without filling the block: 20 + 40 = 60
  // bytes.
  EXPECT_EQ(st_.currently_in_hash_block, 60u);
}

TEST_F(QtlHmacTest, AlgorithmMapsAndMisuse) {
  qtl_hmac_algorithm h;
  qtl_hash_algorithm a;
  // The joined MD5 and SHA-1 hash has no HMAC counterpart, so the mapping refuses it.
  EXPECT_QTL_ERROR(qtl_hash_hmac_alg(QTL_HASH_MD5_SHA1, &h), QTL_ERR_HASH_INVALID_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_hash_hmac_alg(QTL_HASH_SHA256, nullptr), QTL_ERR_PRECONDITION_VIOLATION);
  ASSERT_EQ(qtl_hash_hmac_alg(QTL_HASH_SHA384, &h), 0);
  EXPECT_EQ(h, QTL_HMAC_SHA384);
  ASSERT_EQ(qtl_hmac_hash_alg(QTL_HMAC_SSLv3_MD5, &a), 0);
  EXPECT_EQ(a, QTL_HASH_MD5);
  ASSERT_EQ(qtl_hmac_hash_alg(QTL_HMAC_SSLv3_SHA1, &a), 0);
  EXPECT_EQ(a, QTL_HASH_SHA1);
  EXPECT_QTL_ERROR(qtl_hmac_hash_alg(static_cast<qtl_hmac_algorithm>(9), &a), QTL_ERR_HMAC_INVALID_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_hmac_init(&st_, static_cast<qtl_hmac_algorithm>(9), "k", 1), QTL_ERR_HMAC_INVALID_ALGORITHM);
  uint16_t pad = 0;
  ASSERT_EQ(qtl_hmac_xor_pad_size(QTL_HMAC_SSLv3_MD5, &pad), 0);
  EXPECT_EQ(pad, 48);

  // Created but never keyed.
  qtl_hmac_state fresh{};
  ASSERT_EQ(qtl_hmac_new(&fresh), 0);
  // A state from qtl_hmac_new alone has no key block to return to, so reset and update are refused
  // until init has run.
  EXPECT_QTL_ERROR(qtl_hmac_reset(&fresh), QTL_ERR_PRECONDITION_VIOLATION);
  EXPECT_QTL_ERROR(qtl_hmac_update(&fresh, "x", 1), QTL_ERR_PRECONDITION_VIOLATION);
  EXPECT_QTL_ERROR(qtl_hmac_update(nullptr, "x", 1), QTL_ERR_NULL);
  EXPECT_EQ(qtl_hmac_free(&fresh), 0);
  EXPECT_EQ(qtl_hmac_free(nullptr), 0);

  uint8_t out[32];
  ASSERT_EQ(qtl_hmac_init(&st_, QTL_HMAC_SHA256, "k", 1), 0);
  ASSERT_EQ(qtl_hmac_digest(&st_, out, 32), 0);
  // A digest finishes the state; another one needs a reset or init first.
  EXPECT_QTL_ERROR(qtl_hmac_digest(&st_, out, 32), QTL_ERR_HASH_NOT_READY);
}

TEST_F(QtlHmacTest, CopyAndEvpSaveRestore) {
  const std::vector<uint8_t> key = qtl_test::Pattern(33, 1), data = qtl_test::Pattern(100, 2);
  ASSERT_EQ(qtl_hmac_init(&st_, QTL_HMAC_SHA512, key.data(), 33), 0);
  ASSERT_EQ(qtl_hmac_update(&st_, data.data(), 50), 0);
  qtl_hmac_state copy{};
  ASSERT_EQ(qtl_hmac_new(&copy), 0);
  // The copy is taken mid-message, after 50 of 100 bytes. Each state then gets the other half on
  // its own, so equal MACs show that key and partial data were both carried over.
  ASSERT_EQ(qtl_hmac_copy(&copy, &st_), 0);
  uint8_t a[64], b[64];
  ASSERT_EQ(qtl_hmac_update(&st_, data.data() + 50, 50), 0);
  ASSERT_EQ(qtl_hmac_update(&copy, data.data() + 50, 50), 0);
  ASSERT_EQ(qtl_hmac_digest(&st_, a, 64), 0);
  ASSERT_EQ(qtl_hmac_digest(&copy, b, 64), 0);
  EXPECT_EQ(memcmp(a, b, 64), 0);

  qtl_hmac_evp_backup backup{};
  ASSERT_EQ(qtl_hmac_save_evp_hash_state(&backup, &copy), 0);
  // A plain struct copy keeps every field, including the handles, so that the state can be put
  // back after the wipe.
  qtl_hmac_state wiped = copy;
  memset(&copy, 0, sizeof(copy));
  ASSERT_EQ(qtl_hmac_restore_evp_hash_state(&backup, &copy), 0);
  // The restore is checked on the inner hash's handles, the part a zeroed struct would have lost.
  EXPECT_EQ(memcmp(&copy.inner.digest.high_level, &wiped.inner.digest.high_level, sizeof(copy.inner.digest.high_level)), 0);
  // Brings back the remaining fields before the free. Both structs name the same underlying
  // objects, so only one of them may be freed.
  copy = wiped;
  EXPECT_EQ(qtl_hmac_free(&copy), 0);
  EXPECT_QTL_ERROR(qtl_hmac_save_evp_hash_state(nullptr, &st_), QTL_ERR_NULL);
}

TEST(QtlHmacVerify, ConstantTimeCompare) {
  // Cleared first because an earlier failure in the same process would leave its code here. A
  // mismatch is an ordinary answer, reported as -1 without setting qtl_errno; the arrays differ
  // only in the last byte, so the comparison has to reach it.
  qtl_errno = 0;
  const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
  EXPECT_EQ(qtl_hmac_digest_verify(a, a, 4), 0);
  EXPECT_EQ(qtl_hmac_digest_verify(a, b, 4), -1);
  EXPECT_EQ(qtl_errno, 0);
}

}  // namespace
