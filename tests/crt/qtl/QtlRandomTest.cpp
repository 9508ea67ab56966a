/*
 * Checks the library's random layer from several sides: a DRBG object fed with fixed entropy is
 * compared with a Python CTR_DRBG, then its byte counts, limits and modes are tested, then the
 * generators that each thread owns, their behaviour across fork, and libcrypto's use of them. The
 * entropy callbacks are state shared by the process, so a test that replaces them has to put them
 * back before others draw. Many checks rest on the bytes-used counters: a request costs a reseed,
 * its output rounded up to 16-byte blocks, and a final update.
 */
#include <gtest/gtest.h>

// Has to stand before the OpenSSL headers, which read it while they are being included.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/rand.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "utils/qtl_safety.h"

namespace {

class QtlRandom : public ::testing::Test {
 protected:
  void SetUp() override { qtl_test::InitQtl(); }
};

// Fixed entropy: the seed is one pattern, each mix call the next of a series.
int g_mix_calls = 0;
// The 32 seed bytes run from 0xA0 to 0xBF.
uint8_t SeedByte(uint32_t i) { return static_cast<uint8_t>(0xA0 + i); }
// Call 1, byte 2 gives 7 + 6 = 13. The test and the callback share this function, so the reference
// script receives the very bytes the DRBG drew.
uint8_t MixByte(int call, uint32_t i) { return static_cast<uint8_t>(call * 7 + i * 3); }
int FixedInit() { return 0; }
int FixedCleanup() { return 0; }
int FixedSeed(void* data, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) static_cast<uint8_t*>(data)[i] = SeedByte(i);
  return 0;
}
// The bytes use the count before it is raised, so the first call after a reset to 0 yields series
// 0.
int FixedMix(void* data, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) static_cast<uint8_t*>(data)[i] = MixByte(g_mix_calls, i);
  ++g_mix_calls;
  return 0;
}
// Puts the library's own sources back; mixing uses RDRAND where the CPU has it and urandom
// otherwise.
void RestoreEntropy() {
  qtl_rand_set_callbacks(qtl_rand_init_impl, qtl_rand_cleanup_impl, qtl_rand_urandom_impl,
                         qtl_cpu_supports_rdrand() ? qtl_rand_rdrand_impl : qtl_rand_urandom_impl);
}

TEST_F(QtlRandom, DrbgMatchesReferenceCtrDrbg) {
  ASSERT_EQ(qtl_rand_set_callbacks(FixedInit, FixedCleanup, FixedSeed, FixedMix), 0);
  // The script below is given series 0 to 4, so counting must start at 0 here.
  g_mix_calls = 0;
  const char ps_text[] = "personalisation!";
  // sizeof counts the terminating NUL, so the personalisation string is 17 bytes; the script gets
  // the same 17 in hex.
  qtl_blob ps{reinterpret_cast<uint8_t*>(const_cast<char*>(ps_text)), sizeof(ps_text), 0, 0};
  qtl_drbg drbg{};
  ASSERT_EQ(qtl_drbg_instantiate(&drbg, &ps, QTL_AES_128_CTR_NO_DF_PR), 0);
  // A part of a block, one whole block, two blocks and a byte, nothing at all, and six blocks and
  // four bytes.
  const uint32_t lengths[] = {8, 16, 33, 0, 100};
  std::vector<std::string> got;
  for (uint32_t n : lengths) {
    std::vector<uint8_t> out(n);
    qtl_blob b{out.data(), n, 0, 0};
    ASSERT_EQ(qtl_drbg_generate(&drbg, &b), 0);
    got.push_back(qtl_test::Hex(out.data(), n));
  }
  // The request for 0 bytes counts as a generation too.
  EXPECT_EQ(drbg.generation, 5u);
  qtl_drbg_wipe(&drbg);
  RestoreEntropy();

  std::string seed, mixes, lens;
  for (uint32_t i = 0; i < 32; ++i) {
    uint8_t b = SeedByte(i);
    seed += qtl_test::Hex(&b, 1);
  }
  // One 32-byte mix string per request, joined by commas; the lengths become "8,16,33,0,100".
  for (int c = 0; c < 5; ++c) {
    if (c) mixes += ",", lens += ",";
    for (uint32_t i = 0; i < 32; ++i) {
      uint8_t b = MixByte(c, i);
      mixes += qtl_test::Hex(&b, 1);
    }
    lens += std::to_string(lengths[c]);
  }
  std::string out;
  ASSERT_EQ(plenth_test::RunCommand(std::string("python3 ") + QTL_TEST_DIR + "/ctr_drbg.py " +
                                        qtl_test::Hex(ps.data, ps.size) + " " + seed + " " + mixes + " " + lens,
                                    &out),
            0);
  std::istringstream in(out);
  // The script prints one line per request, and an empty line is expected for the zero-length one.
  for (size_t i = 0; i < got.size(); ++i) {
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(got[i], line) << "output " << i;
  }
}

TEST_F(QtlRandom, DrbgCountsLimitsAndModes) {
  qtl_drbg drbg{};
  qtl_blob ps{};
  ASSERT_EQ(qtl_drbg_instantiate(&drbg, &ps, QTL_AES_128_CTR_NO_DF_PR), 0);
  // Starts at 1 so that the 0 expected below proves the call wrote it.
  uint64_t used = 1;
  EXPECT_QTL_OK(qtl_drbg_bytes_used(&drbg, &used));
  EXPECT_EQ(used, 0u);
  uint8_t buf[8193];
  qtl_blob eight{buf, 8, 0, 0};
  EXPECT_QTL_OK(qtl_drbg_generate(&drbg, &eight));
  EXPECT_QTL_OK(qtl_drbg_bytes_used(&drbg, &used));
  EXPECT_EQ(used, 80u);  // 32 reseed + 16 partial block + 32 final update
  qtl_blob too_big{buf, 8193, 0, 0};
  EXPECT_QTL_ERROR(qtl_drbg_generate(&drbg, &too_big), QTL_ERR_DRBG_REQUEST_SIZE);
  EXPECT_QTL_OK(qtl_drbg_wipe(&drbg));
  qtl_drbg zero{};
  EXPECT_EQ(std::memcmp(&drbg, &zero, sizeof(zero)), 0);
  // A mode value of 2 must be refused with an error; the wipe that follows clears the object for
  // the AES-256 run.
  EXPECT_QTL_ERROR(qtl_drbg_instantiate(&drbg, &ps, static_cast<qtl_drbg_mode>(2)), QTL_ERR_DRBG);
  qtl_drbg_wipe(&drbg);
  EXPECT_QTL_OK(qtl_drbg_instantiate(&drbg, &ps, QTL_AES_256_CTR_NO_DF_PR));
  EXPECT_QTL_OK(qtl_drbg_generate(&drbg, &eight));
  EXPECT_QTL_OK(qtl_drbg_bytes_used(&drbg, &used));
  // AES-256 needs 48 bytes per reseed or update, a 32-byte key and a 16-byte block, so 8 bytes of
  // output cost 112.
  EXPECT_EQ(used, 48u + 16 + 48);
  qtl_drbg_wipe(&drbg);
  EXPECT_QTL_ERROR(qtl_drbg_bytes_used(nullptr, &used), QTL_ERR_NULL);

  uint8_t v1[16] = {};
  // The counter is big-endian: 0xFF in the last byte becomes 0 and carries 1 into byte 14.
  v1[15] = 0xFF;
  qtl_blob c1{v1, 16, 0, 0};
  EXPECT_QTL_OK(qtl_increment_drbg_counter(&c1));
  EXPECT_EQ(v1[14], 1);
  EXPECT_EQ(v1[15], 0);
  uint8_t v2[16];
  // With all bits set the counter wraps to zero and reports no error.
  std::memset(v2, 0xFF, 16);
  qtl_blob c2{v2, 16, 0, 0};
  EXPECT_QTL_OK(qtl_increment_drbg_counter(&c2));
  EXPECT_EQ(std::vector<uint8_t>(v2, v2 + 16), std::vector<uint8_t>(16, 0));
}

TEST_F(QtlRandom, PerThreadRequestsAndBounds) {
  uint64_t before = 0, after = 0;
  EXPECT_QTL_OK(qtl_get_private_random_bytes_used(&before));
  // The last part, 3616 bytes, is 226 whole blocks, so nothing is rounded up and the count rises
  // by 20192.
  std::vector<uint8_t> big(20000);
  qtl_blob b{big.data(), 20000, 0, 0};
  EXPECT_QTL_OK(qtl_get_private_random_data(&b));
  EXPECT_QTL_OK(qtl_get_private_random_bytes_used(&after));
  // Three requests (8192, 8192, 3616): each 32 + its blocks + 32.
  EXPECT_EQ(after - before, 3 * 64u + 8192 + 8192 + 3616);
  qtl_blob none{};
  EXPECT_QTL_OK(qtl_get_public_random_data(&none));

  uint64_t r = 5;
  EXPECT_QTL_ERROR(qtl_public_random(0, &r), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_public_random(-5, &r), QTL_ERR_SAFETY);
  // The bound itself is excluded, so a bound of 1 leaves 0 as the one result. The draws are
  // repeated because a single one could miss a range error.
  for (int i = 0; i < 20; ++i) {
    EXPECT_QTL_OK(qtl_public_random(1, &r));
    EXPECT_EQ(r, 0u);
    EXPECT_QTL_OK(qtl_public_random(6, &r));
    EXPECT_LT(r, 6u);
  }

  // A new thread starts with empty generators and builds its own.
  uint64_t fresh = 99, built = 0;
  std::vector<uint8_t> a(32), c(32);
  // Asking for the count must not build a generator; the draw does. The join comes before the
  // results are read, so the captured references need no lock.
  std::thread([&] {
    qtl_get_public_random_bytes_used(&fresh);
    qtl_blob tb{c.data(), 32, 0, 0};
    qtl_get_public_random_data(&tb);
    qtl_get_public_random_bytes_used(&built);
  }).join();
  EXPECT_EQ(fresh, 0u);
  EXPECT_GT(built, 0u);
  qtl_blob ab{a.data(), 32, 0, 0};
  EXPECT_QTL_OK(qtl_get_public_random_data(&ab));
  EXPECT_NE(a, c);

  EXPECT_QTL_ERROR(qtl_set_private_drbg_for_test(qtl_drbg{}), QTL_ERR_NOT_IN_UNIT_TEST);
  EXPECT_QTL_ERROR(qtl_rand_set_callbacks(FixedInit, nullptr, FixedSeed, FixedMix), QTL_ERR_NULL);
}

TEST_F(QtlRandom, ForkedChildDrawsOtherBytes) {
  // The parent's generator must exist before the fork, otherwise the child would build a new one
  // in any case and the test would show nothing.
  std::vector<uint8_t> warm(16);
  qtl_blob wb{warm.data(), 16, 0, 0};
  ASSERT_EQ(qtl_get_public_random_data(&wb), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child reports through the pipe, 16 random bytes and then its 8-byte count, and leaves by
  // _exit so that exit handlers and buffers copied from the parent do not run here.
  if (pid == 0) {
    uint8_t out[24];
    uint64_t used = 0;
    qtl_blob ob{out, 16, 0, 0};
    int rc = qtl_get_public_random_data(&ob);
    qtl_get_public_random_bytes_used(&used);
    std::memcpy(out + 16, &used, 8);
    ssize_t w = write(fds[1], out, sizeof(out));
    _exit(rc == 0 && w == 24 ? 0 : 1);
  }
  // With the parent's write end closed, a child that dies early gives end of file instead of a
  // read that hangs.
  close(fds[1]);
  uint8_t child[24];
  ASSERT_EQ(read(fds[0], child, 24), 24);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  uint64_t child_used = 0;
  std::memcpy(&child_used, child + 16, 8);
  EXPECT_EQ(child_used, 64u + 16);  // fresh generator: one 16-byte request only
  std::vector<uint8_t> mine(16);
  qtl_blob mb{mine.data(), 16, 0, 0};
  ASSERT_EQ(qtl_get_public_random_data(&mb), 0);
  EXPECT_NE(std::vector<uint8_t>(child, child + 16), mine);
}

TEST_F(QtlRandom, LibcryptoDrawsFromThePrivateGenerator) {
  uint64_t before = 0, after = 0;
  unsigned char buf[32];
  qtl_get_private_random_bytes_used(&before);
  ASSERT_EQ(RAND_bytes(buf, sizeof(buf)), 1);
  ASSERT_EQ(RAND_priv_bytes(buf, sizeof(buf)), 1);
  qtl_get_private_random_bytes_used(&after);
  // Each call costs 32 + 32 + 32 = 96 bytes, and both RAND functions are expected to move the
  // private counter.
  EXPECT_EQ(after - before, 2 * (64u + 32));
  // Threads that draw only through libcrypto free their generators at exit
  // (AddressSanitizer's leak check would report the cipher contexts).
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] {
    unsigned char b[16];
    RAND_bytes(b, sizeof(b));
  });
  for (auto& t : threads) t.join();

  ASSERT_EQ(qtl_rand_cleanup(), 0);
  qtl_get_private_random_bytes_used(&before);
  // After cleanup libcrypto still delivers bytes, but no longer from this layer, so the counter
  // stays still.
  ASSERT_EQ(RAND_bytes(buf, sizeof(buf)), 1);
  qtl_get_private_random_bytes_used(&after);
  EXPECT_EQ(after, before);
  // Start the layer again for the tests that follow in this process.
  ASSERT_EQ(qtl_rand_init(), 0);
  qtl_get_private_random_bytes_used(&before);
  ASSERT_EQ(RAND_bytes(buf, sizeof(buf)), 1);
  qtl_get_private_random_bytes_used(&after);
  EXPECT_GT(after, before);
}

TEST_F(QtlRandom, EntropySources) {
  uint8_t a[40] = {}, b[40] = {};
  qtl_blob ab{a, 40, 0, 0}, bb{b, 40, 0, 0};
  EXPECT_QTL_OK(qtl_get_seed_entropy(&ab));
  EXPECT_QTL_OK(qtl_get_mix_entropy(&bb));
  EXPECT_NE(std::memcmp(a, b, 40), 0);
  EXPECT_QTL_ERROR(qtl_get_seed_entropy(nullptr), QTL_ERR_NULL);
  if (qtl_cpu_supports_rdrand()) {
    // 13 is no multiple of 8, so the last RDRAND word is needed only in part.
    uint8_t r[13] = {};
    EXPECT_QTL_OK(qtl_rand_rdrand_impl(r, sizeof(r)));
  }
}

}  // namespace
