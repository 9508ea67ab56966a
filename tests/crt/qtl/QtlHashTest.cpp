/*
 * Checks the library's hashing against Python's hashlib, both through the qtl_hash_* calls and
 * through the EVP table. The first test writes one data file for each length, runs a generated
 * script over them and compares its digests with those from HashBothWays. That helper feeds the
 * bytes in uneven pieces and forks the state on the way, so updating, copying and finishing are
 * tested together. The other two tests walk a single state through its legal and refused calls,
 * where the order of steps matters because each builds on the state left by the one before. A
 * python3 command has to be available.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "QtlTestSupport.h"
#include "TestEnv.h"

namespace {

// One algorithm with the Python expression for its hex digest and the digest's size in bytes. The
// combined entry joins two digests, so its size is 16 + 20 = 36.
struct Alg {
  qtl_hash_algorithm alg;
  const char* python;  // expression over the bytes d
  uint8_t size;
};
const Alg kAlgs[] = {
    {QTL_HASH_MD5, "hashlib.md5(d).hexdigest()", 16},
    {QTL_HASH_SHA1, "hashlib.sha1(d).hexdigest()", 20},
    {QTL_HASH_SHA224, "hashlib.sha224(d).hexdigest()", 28},
    {QTL_HASH_SHA256, "hashlib.sha256(d).hexdigest()", 32},
    {QTL_HASH_SHA384, "hashlib.sha384(d).hexdigest()", 48},
    {QTL_HASH_SHA512, "hashlib.sha512(d).hexdigest()", 64},
    {QTL_HASH_MD5_SHA1, "hashlib.md5(d).hexdigest()+hashlib.sha1(d).hexdigest()", 36},
};
// Chosen around the block sizes of 64 and 128 bytes. 55 is the longest input whose padding still
// fits one 64-byte block, as 55 + 1 + 8 = 64.
const size_t kLengths[] = {0, 1, 55, 64, 127, 128, 200, 1000, 16385};

// Python's hashlib digests of every length and algorithm, keyed "len/alg".
std::map<std::string, std::string> PythonDigests(const std::string& dir) {
  // The directory goes into the script between single quotes and into the shell command without
  // any, so its path must hold no quotes or spaces.
  std::ostringstream py;
  py << "import hashlib\n";
  for (size_t n : kLengths) {
    py << "d=open('" << dir << "/" << n << ".bin','rb').read()\n";
    // Each line has the key, a space and the hex digest, which the >> loop below splits. The
    // algorithm is printed as its enum number, the same form in which the caller builds its lookup
    // key.
    for (const Alg& a : kAlgs) py << "print('" << n << "/" << a.alg << "', " << a.python << ")\n";
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python is started.
  std::ofstream(dir + "/digests.py") << py.str();
  std::string out;
  // A failed run is reported but does not stop here. The map then comes back short, and the
  // caller's check of its size ends the test.
  EXPECT_EQ(plenth_test::RunCommand("python3 " + dir + "/digests.py", &out), 0);
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  std::string k, v;
  while (in >> k >> v) m[k] = v;
  return m;
}

using Impl = const qtl_hash*;

// Hashes data in uneven updates, forks the hash half way and finishes both.
void HashBothWays(Impl impl, const Alg& a, const std::vector<uint8_t>& d, std::string* whole, std::string* fork) {
  qtl_hash_state st{}, copy{};
  // A null impl means the public calls, which pick the table themselves. Otherwise both states are
  // tied to the given table before its alloc and init run on them.
  if (impl) {
    st.hash_impl = copy.hash_impl = impl;
    ASSERT_EQ(impl->alloc(&st), 0);
    ASSERT_EQ(impl->alloc(&copy), 0);
    ASSERT_EQ(impl->init(&st, a.alg), 0);
  } else {
    ASSERT_EQ(qtl_hash_new(&st), 0);
    ASSERT_EQ(qtl_hash_new(&copy), 0);
    ASSERT_EQ(qtl_hash_init(&st, a.alg), 0);
  }
  // Steps grow as 1, 4, 13, 40, 121, so the offsets are 0, 1, 5, 18, 58, 179. Pieces thus start
  // and end inside blocks and also span several of them.
  size_t half = d.size() / 2, off = 0, step = 1;
  bool copied = false;
  while (off < d.size()) {
    // The fork happens at the first piece boundary at or past the middle. For 200 bytes the middle
    // is 100 and the fork comes at 179, with 21 bytes still to go to both states.
    if (!copied && off >= half) {
      ASSERT_EQ(qtl_hash_copy(&copy, &st), 0);
      copied = true;
    }
    size_t n = std::min(step, d.size() - off);
    ASSERT_EQ(qtl_hash_update(&st, d.data() + off, static_cast<uint32_t>(n)), 0);
    if (copied) { ASSERT_EQ(qtl_hash_update(&copy, d.data() + off, static_cast<uint32_t>(n)), 0); }
    off += n;
    step = step * 3 + 1;
  }
  // Some lengths end before a boundary reaches the middle. With 55 bytes the last piece starts at
  // 18, below 27, so the copy is taken when the data is complete; with 0 bytes the loop does not
  // run at all.
  if (!copied) { ASSERT_EQ(qtl_hash_copy(&copy, &st), 0); }
  uint64_t total = 0, in_block = 0;
  // Asked of the copy, to show that the count of bytes hashed before the fork was carried over
  // too.
  ASSERT_EQ(qtl_hash_get_currently_in_hash_total(&copy, &total), 0);
  EXPECT_EQ(total, d.size());
  ASSERT_EQ(qtl_hash_const_time_get_currently_in_hash_block(&st, &in_block), 0);
  uint64_t block = 0;
  qtl_hash_block_size(a.alg, &block);
  // For 200 bytes this is 8 with a 64-byte block and 72 with a 128-byte block.
  EXPECT_EQ(in_block, d.size() % block);
  uint8_t out[64];
  ASSERT_EQ(qtl_hash_digest(&st, out, a.size), 0);
  *whole = qtl_test::Hex(out, a.size);
  // The fork is finished after the original. If the two shared their state, the first digest would
  // have disturbed this one.
  ASSERT_EQ(qtl_hash_digest(&copy, out, a.size), 0);
  *fork = qtl_test::Hex(out, a.size);
  // qtl_hash_free picks the implementation by FIPS mode, so the EVP table's
  // states are freed through the table itself.
  if (impl) {
    impl->free(&st);
    impl->free(&copy);
  } else {
    EXPECT_EQ(qtl_hash_free(&st), 0);
    EXPECT_EQ(qtl_hash_free(&copy), 0);
  }
}

TEST(QtlHash, BothTablesAgreeWithPythonHashlib) {
  std::string dir = plenth_test::MakeTempDir("hash");
  std::map<size_t, std::vector<uint8_t>> data;
  for (size_t n : kLengths) {
    data[n] = qtl_test::Pattern(n, static_cast<uint32_t>(n));
    std::ofstream(dir + "/" + std::to_string(n) + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data[n].data()), static_cast<std::streamsize>(n));
  }
  auto want = PythonDigests(dir);
  // 9 lengths times 7 algorithms make 63 digests. Without this check a missing key would be read
  // through operator[] as an empty string.
  ASSERT_EQ(want.size(), sizeof(kLengths) / sizeof(kLengths[0]) * (sizeof(kAlgs) / sizeof(kAlgs[0])));
  // The null entry runs the default path, which the next test shows to be the low-level table.
  for (Impl impl : {static_cast<Impl>(nullptr), &qtl_evp_hash}) {
    for (const Alg& a : kAlgs) {
      for (size_t n : kLengths) {
        std::string whole, fork;
        HashBothWays(impl, a, data[n], &whole, &fork);
        std::string key = std::to_string(n) + "/" + std::to_string(a.alg);
        EXPECT_EQ(whole, want[key]) << key << (impl ? " evp" : " low-level");
        EXPECT_EQ(fork, want[key]) << key << (impl ? " evp" : " low-level");
      }
    }
  }
}

// One state goes through all steps in order, so a step moved or removed changes what the later
// ones find.
TEST(QtlHash, StateRulesAndCounts) {
  qtl_hash_state st{};
  ASSERT_EQ(qtl_hash_new(&st), 0);
  EXPECT_EQ(st.hash_impl, &qtl_low_level_hash);
  EXPECT_QTL_ERROR(qtl_hash_update(&st, "x", 1), QTL_ERR_HASH_NOT_READY);
  ASSERT_EQ(qtl_hash_init(&st, QTL_HASH_SHA256), 0);
  // Null data is accepted when the size is 0 and refused when it is 1.
  EXPECT_QTL_OK(qtl_hash_update(&st, nullptr, 0));
  // Starts at 9, so that the 0 expected below must have been written by the call.
  uint64_t total = 9;
  EXPECT_QTL_OK(qtl_hash_get_currently_in_hash_total(&st, &total));
  EXPECT_EQ(total, 0u);
  EXPECT_QTL_ERROR(qtl_hash_update(&st, nullptr, 1), QTL_ERR_PRECONDITION_VIOLATION);
  std::vector<uint8_t> d(200, 'a');
  EXPECT_QTL_OK(qtl_hash_update(&st, d.data(), 200));
  uint64_t in_block = 0;
  EXPECT_QTL_OK(qtl_hash_const_time_get_currently_in_hash_block(&st, &in_block));
  // 200 bytes fill three blocks of 64 and leave 8. The refused update with null data has added
  // nothing.
  EXPECT_EQ(in_block, 8u);
  uint8_t out[65];
  EXPECT_QTL_ERROR(qtl_hash_digest(&st, out, 31), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_hash_digest(&st, out, 33), QTL_ERR_SAFETY);
  // A digest request of the wrong size, one byte too few or too many, must not finish the state:
  // it still takes input and gives its digest below.
  EXPECT_EQ(qtl_hash_is_ready_for_input(&st), 1);
  EXPECT_QTL_ERROR(qtl_hash_digest(nullptr, out, 32), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_hash_digest(&st, nullptr, 32), QTL_ERR_PRECONDITION_VIOLATION);
  EXPECT_QTL_OK(qtl_hash_digest(&st, out, 32));
  // A successful digest ends the state. Further digests and counts are refused until a reset or a
  // new init.
  EXPECT_QTL_ERROR(qtl_hash_digest(&st, out, 32), QTL_ERR_HASH_NOT_READY);
  EXPECT_QTL_ERROR(qtl_hash_get_currently_in_hash_total(&st, &total), QTL_ERR_HASH_NOT_READY);
  EXPECT_QTL_ERROR(qtl_hash_get_currently_in_hash_total(&st, nullptr), QTL_ERR_PRECONDITION_VIOLATION);
  // Reset restarts the same algorithm.
  EXPECT_QTL_OK(qtl_hash_reset(&st));
  EXPECT_QTL_OK(qtl_hash_update(&st, "abc", 3));
  EXPECT_QTL_OK(qtl_hash_digest(&st, out, 32));
  // The well-known SHA-256 digest of "abc", which also shows that nothing of the earlier 200 bytes
  // survived the reset.
  EXPECT_EQ(qtl_test::Hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  ASSERT_EQ(qtl_hash_init(&st, QTL_HASH_SHA512), 0);
  EXPECT_QTL_OK(qtl_hash_update(&st, d.data(), 200));
  EXPECT_QTL_OK(qtl_hash_const_time_get_currently_in_hash_block(&st, &in_block));
  // SHA-512 has blocks of 128 bytes, so 200 leaves 72.
  EXPECT_EQ(in_block, 72u);

  ASSERT_EQ(qtl_hash_init(&st, QTL_HASH_NONE), 0);
  EXPECT_QTL_OK(qtl_hash_update(&st, "abc", 3));
  EXPECT_QTL_OK(qtl_hash_digest(&st, out, 5));  // low-level NONE takes any size, writes nothing

  EXPECT_QTL_ERROR(qtl_hash_init(&st, QTL_HASH_SENTINEL), QTL_ERR_HASH_INVALID_ALGORITHM);
  uint8_t sz = 0;
  uint64_t bs = 0;
  EXPECT_QTL_ERROR(qtl_hash_digest_size(QTL_HASH_SENTINEL, &sz), QTL_ERR_HASH_INVALID_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_hash_block_size(QTL_HASH_SENTINEL, &bs), QTL_ERR_HASH_INVALID_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_hash_digest_size(QTL_HASH_SHA1, nullptr), QTL_ERR_PRECONDITION_VIOLATION);
  EXPECT_FALSE(qtl_hash_is_available(QTL_HASH_SENTINEL));
  EXPECT_TRUE(qtl_hash_is_available(QTL_HASH_MD5));
  EXPECT_QTL_OK(qtl_hash_block_size(QTL_HASH_NONE, &bs));
  EXPECT_EQ(bs, 64u);

  EXPECT_EQ(qtl_is_in_fips_mode(), 0);
  // The low-level table answers the MD5 allowance with a null error. The EVP table in the next
  // test reports a failure of its own kind.
  EXPECT_QTL_ERROR(qtl_hash_allow_md5_for_fips(&st), QTL_ERR_NULL);
  EXPECT_QTL_OK(qtl_hash_init(&st, QTL_HASH_MD5));
  EXPECT_QTL_OK(qtl_hash_free(&st));
  EXPECT_QTL_OK(qtl_hash_free(nullptr));
  EXPECT_QTL_ERROR(qtl_hash_is_ready_for_input(nullptr), QTL_ERR_NULL);
}

// Calls the table's functions directly, with no wrapper around them. The state therefore needs
// hash_impl and alloc before init.
TEST(QtlHash, EvpTableRulesOutsideFips) {
  qtl_hash_state st{};
  st.hash_impl = &qtl_evp_hash;
  ASSERT_EQ(qtl_evp_hash.alloc(&st), 0);
  ASSERT_EQ(qtl_evp_hash.init(&st, QTL_HASH_SHA1), 0);
  uint8_t out[20];
  // SHA-1 gives 20 bytes, so a request for 19 is refused.
  EXPECT_QTL_ERROR(qtl_evp_hash.digest(&st, out, 19), QTL_ERR_SAFETY);
  EXPECT_QTL_OK(qtl_evp_hash.reset(&st));
  EXPECT_QTL_OK(qtl_evp_hash.update(&st, "abc", 3));
  EXPECT_QTL_OK(qtl_evp_hash.digest(&st, out, 20));
  EXPECT_EQ(qtl_test::Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_QTL_ERROR(qtl_evp_hash.update(&st, "abc", 3), QTL_ERR_HASH_NOT_READY);
  ASSERT_EQ(qtl_evp_hash.init(&st, QTL_HASH_NONE), 0);
  EXPECT_QTL_ERROR(qtl_evp_hash.digest(&st, out, 1), QTL_ERR_SAFETY);  // EVP NONE wants size 0
  EXPECT_QTL_OK(qtl_evp_hash.digest(&st, out, 0));
  // The MD5 allowance exists only in FIPS mode.
  EXPECT_QTL_ERROR(qtl_evp_hash.allow_md5_for_fips(&st), QTL_ERR_ALLOW_MD5_FOR_FIPS_FAILED);
  // Starts at 1, so the 0 below must have been written by the call.
  uint8_t allowed = 1;
  EXPECT_QTL_OK(qtl_digest_is_md5_allowed_for_fips(&st.digest.high_level.evp, &allowed));
  EXPECT_EQ(allowed, 0);
  EXPECT_QTL_ERROR(qtl_digest_allow_md5_for_fips(nullptr), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_digest_is_md5_allowed_for_fips(nullptr, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_OK(qtl_evp_hash.free(&st));
  EXPECT_EQ(st.digest.high_level.evp.ctx, nullptr);
  // Freeing cleared the context, and a later init reports it as null. The state needs a new alloc
  // before it can be used again.
  EXPECT_QTL_ERROR(qtl_evp_hash.init(&st, QTL_HASH_SHA1), QTL_ERR_NULL);
}

}  // namespace
