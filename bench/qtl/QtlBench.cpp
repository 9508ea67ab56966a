// SHA-256 of 16 KB and 8 KB of private random bytes: the TLS library against
// OpenSSL's EVP digest and an OpenSSL CTR-DRBG (EVP_RAND, AES-128, no
// derivation function, prediction resistance like the library's generator).
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TimeKeepingReporter.h"
#include "crypto/qtl_hash.h"
#include "utils/qtl_random.h"

namespace {

// One fixed byte repeated is enough as hash input, since the work SHA-256 does depends on the
// length and not on the content.
const std::vector<unsigned char>& Data() {
  static std::vector<unsigned char> d(16 * 1024, 0x5A);
  return d;
}

void BM_QtlSha256(benchmark::State& state) {
  // The state is created once outside the timing; each pass starts it afresh with qtl_hash_init. A
  // nonzero return from any of the three calls ends the run with an error.
  qtl_hash_state st{};
  qtl_hash_new(&st);
  uint8_t out[32];
  for (auto _ : state) {
    if (qtl_hash_init(&st, QTL_HASH_SHA256) || qtl_hash_update(&st, Data().data(), Data().size()) ||
        qtl_hash_digest(&st, out, sizeof(out))) {
      state.SkipWithError("qtl hash failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  qtl_hash_free(&st);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().size()));
}

void BM_EvpSha256(benchmark::State& state) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char out[32];
  unsigned int n = 0;
  for (auto _ : state) {
    // Initialising again resets the context, so one allocation serves every pass, as on the qtl
    // side.
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, Data().data(), Data().size());
    EVP_DigestFinal_ex(ctx, out, &n);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().size()));
}

void BM_QtlPrivateRandom(benchmark::State& state) {
  std::vector<uint8_t> buf(8192);
  // The blob points at buf's memory, so buf must not be resized while it is in use. Each pass
  // overwrites the same 8192 bytes.
  qtl_blob b{buf.data(), static_cast<uint32_t>(buf.size()), 0, 0};
  for (auto _ : state) {
    if (qtl_get_private_random_data(&b) != 0) {
      state.SkipWithError("qtl random failed");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.size()));
}

void BM_EvpCtrDrbg(benchmark::State& state) {
  // The generator is chained to a seed source as its parent. If a fetch or a context fails, the
  // null carries through to drbg and is caught by the single test below.
  EVP_RAND* seed_alg = EVP_RAND_fetch(nullptr, "SEED-SRC", nullptr);
  EVP_RAND* ctr = EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr);
  EVP_RAND_CTX* seed = seed_alg ? EVP_RAND_CTX_new(seed_alg, nullptr) : nullptr;
  EVP_RAND_CTX* drbg = ctr && seed ? EVP_RAND_CTX_new(ctr, seed) : nullptr;
  char cipher[] = "AES-128-CTR";
  int no_df = 0;
  // The parameters hold pointers to cipher and no_df, so both must live until the generator is
  // instantiated. A size of 0 makes OpenSSL take the string's own length.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
                         OSSL_PARAM_construct_int(OSSL_DRBG_PARAM_USE_DF, &no_df), OSSL_PARAM_construct_end()};
  // The parent is instantiated first because the child draws its seed from it. The child is asked
  // for 128 bits of strength, matching its cipher.
  if (!drbg || EVP_RAND_instantiate(seed, 0, 0, nullptr, 0, nullptr) != 1 ||
      EVP_RAND_instantiate(drbg, 128, 0, nullptr, 0, params) != 1) {
    state.SkipWithError("EVP_RAND CTR-DRBG unavailable");
  } else {
    std::vector<unsigned char> buf(8192);
    for (auto _ : state) {
      // Reseed before every output, as the library's generator does.
      if (EVP_RAND_generate(drbg, buf.data(), buf.size(), 128, 1, nullptr, 0) != 1) {
        state.SkipWithError("EVP_RAND_generate failed");
        break;
      }
      benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.size()));
  }
  // Reached on success and failure alike; these functions accept null, so a partly built chain
  // needs no separate path.
  EVP_RAND_CTX_free(drbg);
  EVP_RAND_CTX_free(seed);
  EVP_RAND_free(ctr);
  EVP_RAND_free(seed_alg);
}

// The names must match the registered benchmarks. Both times must be positive, which also rules
// out dividing by zero; 30 against 20 prints 1.50, meaning qtl took longer.
void PrintRatio(const plenth_bench::TimeKeepingReporter& r, const char* what, const char* mine, const char* theirs) {
  double a = r.TimeOf(mine), b = r.TimeOf(theirs);
  if (a > 0 && b > 0) std::printf("%s: qtl / OpenSSL time = %.2f\n", what, a / b);
  else std::printf("%s: not measured\n", what);
}

}  // namespace

BENCHMARK(BM_QtlSha256);
BENCHMARK(BM_EvpSha256);
BENCHMARK(BM_QtlPrivateRandom);
BENCHMARK(BM_EvpCtrDrbg);

int main(int argc, char** argv) {
  // Set before the library's start-up calls so that it is in the environment when they run.
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  // Memory comes up before the random generator, and a failure of the first skips the second. No
  // benchmark runs unless both succeed.
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0) {
    std::fprintf(stderr, "qtl start-up failed: %s\n", qtl_strerror(qtl_errno, nullptr));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  // Declared here so that the times it keeps can still be read after the run.
  plenth_bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatio(reporter, "SHA-256 of 16 KB", "BM_QtlSha256", "BM_EvpSha256");
  PrintRatio(reporter, "8 KB private random bytes", "BM_QtlPrivateRandom", "BM_EvpCtrDrbg");
  benchmark::Shutdown();
  qtl_rand_cleanup();
  return 0;
}
